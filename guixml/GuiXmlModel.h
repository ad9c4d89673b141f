/*
 * Declares one COM class that answers queries about a user-interface description from a
 * parser-backed store it owns. Callers pass text ids and enumeration values; results come back
 * through out pointers, with the HRESULT left to report success or failure. Besides the store, the
 * object keeps the directory that Prefixed puts before file references, the SDK and
 * help-application strings, and a small set of help-path cache fields. These fields belong to the
 * object rather than to a call, so one call can affect what a later one sees.
 */
#pragma once
// GuiXmlModel ("ORVGui.GuiXmlModel"): the presentation-model object that reads one user-interface
// description with its localized file and answers IGuiXmlModel from the store.

#include <memory>
#include <string>

#include "guixml/IGuiXmlModel.h"
#include "platform/com/ErrorInfo.h"

namespace kv::guixml {

// A forward declaration keeps the parser's header out of every file that includes this one. The
// type is incomplete here, so code needing its members or its size must include its definition.
class CDDParserXML;

// The class passes itself to ComObject as the first template argument, followed by the interfaces
// it implements. A new interface has to be added to this list as well as overridden below.
class GuiXmlModel final : public ComObject<GuiXmlModel, IGuiXmlModel, ISupportErrorInfo> {
public:
  GuiXmlModel();
  // Must be defined where CDDParserXML is complete, because destroying store_ deletes the parser.
  // Defaulting it in this header would break compilation of files that see just the forward
  // declaration.
  ~GuiXmlModel();

  // The store, for tests and the store writer.
  const CDDParserXML& Store() const { return *store_; }

  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  HRESULT Initialize(const Text& directory, const Text& xmlFile, const Text& localizedFile, const Text& langId,
                     int32_t functionId, IProgressSink* progress) override;
  HRESULT GetLanguage(Text* langId) override;
  HRESULT SetLanguage(const Text& langId) override;
  HRESULT GetSupportedLanguages(Variant* languages) override;
  HRESULT GetHelpFilePath(int32_t helpFileType, Text* path, AnchorType* anchor) override;
  HRESULT GetTabModules(int32_t isTab, Variant* moduleIds) override;
  HRESULT GetModuleIcon(const Text& moduleId, OptText* iconPath) override;
  HRESULT GetModuleRootMenus(const Text& moduleId, Variant* rootMenus) override;
  HRESULT GetModuleTreeIconList(const Text& moduleId, Text* iconList) override;
  HRESULT GetModuleInfo(const Text& moduleId, Text* name, Text* icon, Text* treeIcons, Text* helpFile) override;
  HRESULT GetExternModulePath(const Text& moduleId, Text* path) override;
  HRESULT GetMenuItems(const Text& moduleId, const Text& menuId, Variant* items) override;
  HRESULT GetDisplayItems(const Text& moduleId, const Text& displayId, Text* imagePath, Variant* items,
                          int32_t* rwroCond) override;
  HRESULT GetDisplayInfo(const Text& moduleId, const Text& displayId, Text* label, DisplayType* type,
                         Text* validId) override;
  HRESULT GetDisplayButtonNav(const Text& moduleId, const Text& displayId, Text* first, Text* prev, Text* next,
                              Text* last, Text* home) override;
  HRESULT GetItemInfo(const Text& moduleId, const Text& parentMenuId, const Text& itemId, Text* label,
                      int32_t* isConditionalLabel, int32_t* iconId, Text* displayId, ItemType* type) override;
  HRESULT GetLogo(LogoType type, Variant* logos) override;
  HRESULT GetMetaVarRef(Variant* refs) override;
  // Handling is returned as a HandlingType number here, whereas GetParameterDatatype returns it as
  // text.
  HRESULT GetParameterType(const Text& parameterId, ParType parType, VarType* varType, HandlingType* handling) override;
  HRESULT GetParameterInfo(const Text& parameterId, const Text& labelRef, const Text& legend, ParType parType,
                           Text* value, Text* label, int32_t* isConditionalLabel, Text* toolTip, Text* helpTopic,
                           Text* helpRef) override;
  HRESULT GetParameterDatatype(const Text& parameterId, ParType parType, VarType* varType, int32_t* sizeInBit,
                               int32_t* conditionalAttribute, Text* storage, Text* handling) override;
  HRESULT GetParameterFormat(const Text& parameterId, ParType parType, Text* format, Text* alignment,
                             DisplayCondition* displayCondition, Text* style, int32_t* isConditionalFormat) override;
  HRESULT GetParameterEnumItems(const Text& parameterId, ParType parType, Variant* enumItems) override;
  HRESULT GetHeaderVarRef(Mode mode, const Text& mapping, Text* parId, ParType* origin, Text* labelRef, Text* statusId,
                          HeaderVarType* varType) override;
  HRESULT GetParameterRef(const Text& parameterId, ParType parType, Text* ref) override;
  HRESULT GetMenubarItems(Variant* items) override;
  HRESULT GetExternModule(const Text& moduleId, Text* externModule, Text* label, Text* init) override;
  HRESULT GetModulebarItems(const Text& moduleId, Variant* items) override;
  HRESULT GetToolbarItems(Variant* items) override;
  HRESULT GetToolbarIconsList(Text* path) override;
  // Takes a progress sink as Initialize does; SetLanguage has none.
  HRESULT OnLanguageIDChange(const Text& langId, IProgressSink* progress) override;
  HRESULT GetConditionalLabelData(const Text& parameterId, Variant* labels) override;
  HRESULT GetModuleFeature(const Text& moduleId, const Text& featureName, OptText* value) override;
  HRESULT GetFunctionIdIsOnline(int32_t* online) override;
  HRESULT GetHeaderRefs(const Text& moduleId, OptText* offline, OptText* online) override;
  HRESULT GetHeaderCtrlInfo(Mode mode, const Text& mapping, Text* id, Text* progId, Text* init, int32_t* width,
                            int32_t* height) override;
  HRESULT GetGuiLabel(const Text& labelId, Text* labelText) override;
  HRESULT SetSDKInitialization(const Text& sdkInitialization) override;
  HRESULT GetSDKInitialization(Text* sdkInitialization) override;
  HRESULT GetSDKInitHelp(Text* helpApplication, Text* helpParameter) override;
  HRESULT ParseInitString(const Text& parameter, Text* value) override;

private:
  // The description directory followed by the reference; nothing for an empty reference.
  std::string Prefixed(const std::string& reference) const {
    return reference.empty() ? std::string() : directory_ + reference;
  }

  // Sole owner of the store, which also makes the object non-copyable. Store() dereferences it
  // unchecked, so it must not be null when that is called, and the reference handed out lasts no
  // longer than this store.
  std::unique_ptr<CDDParserXML> store_;
  std::string directory_, xmlFile_;
  std::string sdkInit_, helpApplication_, helpParameter_;
  std::string helpCachePath_, helpCacheLanguage_, defaultHelpPath_;
  // Starts false so that the empty cache strings of a new object do not pass for a cached result.
  bool helpCacheValid_ = false;
  bool helpFileExists_ = true;
};

}  // namespace kv::guixml
