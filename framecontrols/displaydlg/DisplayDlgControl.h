#pragma once
// CDisplayDlgControl ("ORVGui.DisplayDlgControl"): the generic frame's display panel. It builds
// one display of the user-interface description from value controls (one per row, of the class
// the type converter names), lays them out in columns on a scrolled page, and follows its
// variables: invalid or hidden variables leave the page and come back, handling changes and the
// DTM's write denial recreate a control, and numbered placeholder rows are resolved to the
// variables the display's menu lists, rebuilding the page when their types arrive.
//
// A build runs in passes: a build asked for while one runs (a nested loop, a type notification)
// answers S_FALSE and makes the running build do exactly one more pass.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "displaycontrols/dtmobjects/DtmObject.h"
#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "framecontrols/displaydlg/DisplayControl.h"
#include "framecontrols/displaydlg/DisplayLayout.h"
#include "platform/com/ComBase.h"
#include "platform/gui/WidgetControl.h"
#include "platform/sdk/SdkModule.h"

struct ISDKDDObjectID;
struct ISDKDDProcessing;
struct ISDKManager;
struct ISDKObjectObserver;
struct ISDKObserver;
struct IStaticStatusCallback;
struct ITypeConverter;

namespace kv::guixml {
struct IGuiXmlModel;
struct IProgressSink;
}  // namespace kv::guixml

namespace kv::fparts {

inline constexpr CLSID kDisplayDlgControlClsid = kv::MakeGuid("{1A763C6B-11F3-4463-A417-8E071453137A}");

// The menu-items-ext observer: bound to an object identifier the caller has (the display's
// menu), not looked up by name; one binding per access mode.
class ObjectObserverBinding {
public:
  explicit ObjectObserverBinding(int32_t kind) : kind_(kind) {}
  ~ObjectObserverBinding();
  // Takes manager and call-back when it holds none; keeps the first object of a mode; attaches a
  // fresh observer. The last step's result, S_FALSE without manager or call-back.
  HRESULT Attach(ISDKDDObjectID* object, ISDKManager* manager, ISDKObserverCallback* callback, int32_t index);
  HRESULT Switch(int32_t index);  // makes index the one enabled mode
  void DisableAll();
  void Detach();
  bool IsEnabled(int32_t index) const { return Valid(index) && modes_[index].enabled; }
  bool IsAttached(int32_t index) const { return Valid(index) && modes_[index].observer; }

private:
  static bool Valid(int32_t index) { return index == 0 || index == 1; }
  struct Mode {
    kv::ComPtr<ISDKDDObjectID> object;
    kv::ComPtr<ISDKObjectObserver> objectObserver;
    kv::ComPtr<ISDKObserver> observer;
    int32_t handle = 0;
    bool enabled = false;
  };
  int32_t kind_;
  kv::ComPtr<ISDKManager> manager_;
  kv::ComPtr<ISDKObserverCallback> callback_;
  Mode modes_[2];
};

// A variable item of the display's parent menu.
struct CDisplayMenuEntry {
  bool numbered = false;
  int32_t number = -1;
  bool refersToDisplay = false;
  int32_t displayVariableIndex = -1;
  std::string itemId;
};

// A variable row of the display, with the type observer of the variable that resolves it.
struct CDisplayVariableEntry {
  bool numbered = false;
  int32_t number = -1;
  int32_t index = 0;
  int32_t row = 0;
  std::string varId;
  int32_t varType = 0;
  kv::dtm::CTreeDtmObject typeObserver{13};
  kv::ComPtr<IStaticStatusCallback> typeCallback;
};

class DisplayDlgWidget;

class CDisplayDlgControl final : public kv::ComObject<CDisplayDlgControl, kv::dtm::IDisplayDlgControl, IBaseDisplayDlg,
                                                      ISTDGUIModuleNavigateCB, IWidgetControl> {
public:
  // Passes one Initialize makes at most while notifications during a pass ask for another.
  static constexpr int32_t kMaxBuildPasses = 10;
  static constexpr const char* kNoSettledBuild = "The display was still changing after the last build pass.";

  CDisplayDlgControl();
  ~CDisplayDlgControl() override;

  // IDisplayDlgControl
  HRESULT Initialize(const std::string& moduleId, const std::string& menuId, const std::string& displayId,
                     IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing, IUnknown* menuObject,
                     kv::gui::FrameCommandSink* commandSink, QWidget* progress, int32_t status) override;
  HRESULT Disconnect() override;
  HRESULT GetControlWindow(QWidget** window) override;
  HRESULT Display() override { return S_OK; }
  HRESULT OnLanguageIDChange(IUnknown* model) override;
  HRESULT SetDisplayStyle(int32_t style) override;
  HRESULT OnConnectionStatusChange(const std::string& busId, int32_t status) override;
  HRESULT SetFunctionID(int32_t functionId) override;
  HRESULT SetDTMWriteHandling(bool writable) override;
  HRESULT MouseWheel(int32_t delta, int32_t modifiers) override;
  HRESULT LockGUI() override { return LockModules(true); }
  HRESULT UnlockGUI() override { return LockModules(false); }
  HRESULT SetGenericDtmGuiPtr(IUnknown* genericDtmGui) override;

  // IBaseDisplayDlg
  HRESULT SetValidity(const std::string& varId, const Variant& valid) override;
  HRESULT UpdateMenuItems(const Variant&) override { return E_NOTIMPL; }
  HRESULT SetHandling(const std::string& varId, const Variant& handling) override;
  HRESULT LayoutDisplay() override;
  HRESULT RestoreFocus(QWidget* fromWindow) override;
  HRESULT SetMenuItemsExt(const Variant& menuItemsExt) override;
  HRESULT SetType(int32_t varType, int32_t index) override;

  // ISTDGUIModuleNavigateCB
  HRESULT ReleaseNavigate() override { return S_OK; }
  HRESULT NavigateToPath(const std::string& path) override;

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override { return GetControlWindow(widget); }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // The page's own handlers (scroll bars, keys, wheel, size).
  void OnHScroll(int32_t code, int32_t thumb);
  void OnVScroll(int32_t code, int32_t thumb);
  bool OnKeyDown(int32_t virtualKey, bool ctrl);
  void OnSize();

  // State for the page's widgets and tests.
  enum class Mode { kHandling, kMenuFlags, kWriteDenial };
  void UpdateControlHandling(const std::string& varId, int32_t value, Mode mode);
  void ShowMenuItem(const std::string& varId, bool show);
  const std::vector<CDisplayControl*>& Items() const { return list_; }
  CDisplayControl* Removed(const std::string& varId) const;
  CDisplayControl* Item(const std::string& varId) const;  // the item map's
  const std::vector<std::unique_ptr<CDisplayVariableEntry>>& VariableEntries() const { return variables_; }
  const std::vector<CDisplayMenuEntry>& MenuEntries() const { return menuEntries_; }
  const ScrollState& Scroll() const { return scroll_; }
  const ColumnLayout& Layout() const { return layout_; }
  int32_t BuildPasses() const { return passes_; }
  bool DisplayConfirmation() const { return confirmation_; }
  int32_t MaxValueUnitWidth() const { return maxValueUnit_; }
  bool ConditionalReadWrite() const { return rwCondition_; }
  bool HasPlaceholders() const { return placeholders_; }
  const ObjectObserverBinding& MenuItemsExtObserver() const { return menuObserver_; }
  int32_t Status() const { return status_.GetStatus(); }
  QWidget* Page() const;  // where the items' controls live (the page's client area)
  void ClientSize(int32_t* width, int32_t* height) const;
  // The page's size with every item whole and no scroll bar (its widget's size hint).
  PageSize NeededSize() const { return DisplayNeededSize(layout_); }
  void WidgetGone() { widget_ = nullptr; }

private:
  HRESULT BuildPass(const std::string& moduleId, const std::string& menuId, const std::string& displayId,
                    IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing, IUnknown* menuObject,
                    kv::gui::FrameCommandSink* commandSink, QWidget* progress, int32_t status);
  HRESULT ReadModuleFeaturesAndMenu();
  // One description row: S_OK when its item was added.
  HRESULT BuildRow(ITypeConverter& converter, const Variant& rows, int32_t row);
  HRESULT ConfigureItem(CDisplayControl& item, int32_t parType, const RowMapping& mapping, const FontInfo& font);
  DisplayBinding Binding();
  // The menu object of the status index (an index other than 1 counts as offline).
  kv::ComPtr<ISDKDDObjectID>& MenuObjectSlot();
  void DestroyControl(std::unique_ptr<CDisplayControl> item);
  void DestroyControls();
  HRESULT ComputeLayout();
  bool UpdateScrollBars();
  HRESULT RecreateControl(CDisplayControl* item, int32_t status);
  // Puts a removed item back into its slot with a new control.
  void Restore(CDisplayControl* item);
  void TakeOff(CDisplayControl* item, size_t slot);
  void ChainTabOrder();
  void EnableAllObservers();
  void AttachTypeObserver(CDisplayVariableEntry& entry, const std::string& varId);
  void DetachTypeObserver(CDisplayVariableEntry& entry);
  HRESULT ArrangeControls();
  HRESULT LockModules(bool lock);
  void ApplyScrollBars();

  // Build state.
  std::string moduleId_, menuId_, displayId_;
  kv::ComPtr<kv::guixml::IGuiXmlModel> model_;
  kv::ComPtr<ISDKManager> manager_;
  kv::ComPtr<ISDKDDProcessing> processing_;
  kv::ComPtr<ISDKDDObjectID> menuObject_[2];
  kv::dtm::QXStatus status_;
  kv::gui::FrameCommandSink* commands_ = nullptr;
  QWidget* progress_ = nullptr;
  bool firstBuild_ = true;
  int32_t buildDepth_ = 0;
  bool rebuildPending_ = false;
  int32_t passes_ = 0;
  bool confirmation_ = true;
  int32_t maxValueUnit_ = 2147483647;
  bool rwCondition_ = false;
  int32_t displayStyle_ = 0;
  int32_t functionId_ = 0;
  int32_t writeDenied_ = 0;
  std::string busId_;
  int32_t connection_ = 2;
  kv::ComPtr<ISTDGUIModuleNavigateCB> navigate_;
  kv::ComPtr<IStaticStatusCallback> menuCallback_;
  ObjectObserverBinding menuObserver_{12};
  bool placeholders_ = false;
  std::vector<CDisplayMenuEntry> menuEntries_;
  std::vector<std::unique_ptr<CDisplayVariableEntry>> variables_;

  // Items: released last (the queue outlives every item it frees).
  ReleaseQueue releases_;
  std::vector<std::unique_ptr<CDisplayControl>> owned_;
  std::vector<CDisplayControl*> list_;
  std::map<std::string, CDisplayControl*> map_;
  std::map<std::string, CDisplayControl*> removed_;

  // Layout and scrolling.
  ColumnLayout layout_;
  ScrollState scroll_;
  int32_t lastSizeStyle_ = -1;
  DisplayDlgWidget* widget_ = nullptr;  // owned; disposed of with the control
  struct FocusMemory;
  std::unique_ptr<FocusMemory> focus_;
};

}  // namespace kv::fparts
