#pragma once
// The frame's presentation model: creates and initialises the description reader, turns its tab
// modules, root menus and menu items into modules and tree items of the navigation control,
// keeps a record per module and item (looked up by module number and item handle), labels the
// tree again after a language change, and works out the two help paths.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "genericframe/GuiRecords.h"
#include "guixml/IGuiXmlModel.h"

struct ISDKManager;

namespace kv::gui {
class ResourceModule;
}

namespace kv::gframe {

// The help path of a template: "[ENV:name]" becomes the variable's value (values holding "[ENV:"
// expand in turn, at most 16 expansions in all; from an "[ENV:" without "]" on, and beyond the
// limit, the rest stays as written), "[LANGID]" the language, "[HELPFILEPATHNAME]" the path.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
std::string ExpandHelpTemplate(std::string text, const EnvironmentLookup& environment, const std::string& language,
                               const std::string& helpPath);
inline constexpr int kMaxEnvironmentExpansions = 16;

class TreeItemVisitor {
public:
  virtual ~TreeItemVisitor();
  virtual void VisitTreeItem(CGuiTreeItem& item, int64_t a, int64_t b) = 0;
};

class CGuiPresentationModel {
public:
  CGuiPresentationModel();
  virtual ~CGuiPresentationModel();
  CGuiPresentationModel(const CGuiPresentationModel&) = delete;
  CGuiPresentationModel& operator=(const CGuiPresentationModel&) = delete;

  // 0 when a control is held afterwards, 1 when none is.
  virtual int32_t SetNavigationCtrl(kv::dtm::INavigationCtrl* navigation);
  virtual HRESULT CreateModel(const std::string& directory, const std::string& descriptionFile,
                              const std::string& localizedFile, const std::string& language, int32_t functionId,
                              kv::guixml::IProgressSink* progress, const std::string& sdkInitialization);
  virtual HRESULT LoadModules(ISDKManager* manager, const std::string& language);
  virtual HRESULT GetItemCopy(int32_t moduleNumber, int32_t itemHandle, CGuiTreeItem* record);
  // E_POINTER when the module or the item is not there.
  virtual HRESULT GetItem(int32_t moduleNumber, int32_t itemHandle, CGuiTreeItem** record);
  virtual HRESULT GetModuleId(int32_t moduleNumber, std::string* moduleId);
  virtual HRESULT GetActiveItem(CGuiTreeItem* record);
  // The first item registered for the display id; -1 when there is none (0 is a real handle).
  virtual int32_t FindItemByDisplay(int32_t moduleNumber, int32_t unused, const std::string& displayId);
  virtual int32_t GetActiveModuleNumber() { return activeModule_; }
  virtual int32_t GetActiveItemHandle() { return activeItem_; }
  virtual HRESULT OnLanguageIDChange(const std::string& language, kv::guixml::IProgressSink* progress);
  virtual HRESULT UnsupportedOperation(int32_t, int32_t, int32_t) { return E_FAIL; }
  virtual HRESULT LoadRootMenus(int32_t moduleNumber, ISDKManager* manager);
  virtual void AddItem(int32_t moduleNumber, int32_t itemHandle, const CGuiTreeItem& record);
  // Stores the active pair; writes 1 and answers S_FALSE.
  virtual HRESULT SetActiveItem(int32_t moduleNumber, int32_t itemHandle, int32_t* result);

  kv::ComPtr<kv::guixml::IGuiXmlModel> GetGuiXmlModel() const { return model_; }
  void GetHelpFile(int32_t helpType, std::string* path, int32_t* anchorType) const;
  void GetHelpApplication(int32_t helpType, std::string* application);
  HRESULT SetConditionalLabels(const std::string& itemId, int32_t moduleNumber, int32_t itemHandle);
  void ReleaseItems(int32_t accessMode);
  void ResumeItems(int32_t accessMode);
  void VisitModuleItems(int32_t accessMode, TreeItemVisitor& visitor, int64_t a, int64_t b);

  // The frame's own pictures (bitmap 254: the standard tree icons); none in tests.
  void SetResourceModule(const kv::gui::ResourceModule* resources) { resources_ = resources; }
  const std::map<int32_t, CGuiModuleInfo>& Modules() const { return modules_; }

private:
  HRESULT LoadMenuItems(int32_t moduleNumber, int32_t parentHandle, ISDKManager* manager);
  void UpdateHelpPaths();
  std::string ExpandHelpPath(int32_t helpType, const std::string& path);
  void RelabelAll(const std::string& language);
  kv::guixml::IGuiXmlModel& Model() const;
  kv::dtm::INavigationCtrl& Navigation() const;

  kv::ComPtr<kv::guixml::IGuiXmlModel> model_;
  kv::ComPtr<kv::dtm::INavigationCtrl> navigation_;
  std::map<int32_t, CGuiModuleInfo> modules_;
  int32_t activeModule_ = -1;
  int32_t activeItem_ = -1;
  std::string dtmHelpPath_;
  int32_t dtmHelpAnchor_ = 1;
  std::string uiHelpPath_;
  int32_t uiHelpAnchor_ = 1;
  int32_t firstRootModule_ = -1;
  int32_t firstRootItem_ = -1;
  const kv::gui::ResourceModule* resources_ = nullptr;
};

}  // namespace kv::gframe
