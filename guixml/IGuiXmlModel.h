/*
 * Declares a reference-counted, COM-style interface of pure virtual calls over a described user
 * interface: its modules, menus, displays, parameters, header entries and labels. Initialize takes
 * the directory, files, language and function id, and most other calls take text ids and ask for
 * one part of the description. Answers come back through out pointers, while the HRESULT carries
 * just the status. Ids link the calls: a module id goes into the menu and display queries, and a
 * parameter id, mostly with its ParType, goes into the parameter queries.
 */
#pragma once
// IGuiXmlModel: the presentation-model interface of the user-interface description reader, as
// typed C++ (members in the order of the original dispatch ids 1 to 41). Every method answers
// S_OK or S_FALSE. Arrays come in a Variant of VT_ARRAY|VT_VARIANT: lists one-dimensional, tables
// two-dimensional (row, column), lower bounds 0. Out texts that the method may set to NULL are
// optional texts.

#include <optional>
#include <string>

#include "guixml/GuiXmlTypes.h"
#include "platform/com/ComBase.h"

// A forward declaration is enough because the interface passes Variant by pointer; code that reads
// the returned arrays has to include the full type itself.
class Variant;

namespace kv::guixml {

struct IProgressSink;

// The class, the library and the interface below each have a GUID of their own. COM clients bind
// to such values, so changing one cuts off those already built against it.
inline constexpr GUID kGuiXmlModelClassId = kv::MakeGuid("{C172CF59-B01F-4393-BBF3-46364CCB334B}");
inline constexpr const char* kGuiXmlModelProgId = "ORVGui.GuiXmlModel";
inline constexpr GUID kGuiXmlReaderLibId = kv::MakeGuid("{7AA63521-F860-481F-8D71-67725ADE8317}");

using Text = std::string;
using OptText = std::optional<std::string>;

// The order of the virtual methods fixes their slots in the virtual table, so inserting, removing
// or reordering one breaks clients that are already compiled. Texts cross the interface as
// std::string, which also requires both sides to be built with compatible compilers and standard
// libraries.
struct IGuiXmlModel : IUnknown {
  KV_INTERFACE_ID("{001D053E-7DE1-4177-BD29-AF31F85060AC}");

  virtual HRESULT Initialize(const Text& directory, const Text& xmlFile, const Text& localizedFile, const Text& langId,
                             int32_t functionId, IProgressSink* progress) = 0;
  virtual HRESULT GetLanguage(Text* langId) = 0;
  virtual HRESULT SetLanguage(const Text& langId) = 0;
  virtual HRESULT GetSupportedLanguages(Variant* languages) = 0;
  virtual HRESULT GetHelpFilePath(int32_t helpFileType, Text* path, AnchorType* anchor) = 0;
  virtual HRESULT GetTabModules(int32_t isTab, Variant* moduleIds) = 0;
  // OptText lets the answer tell a NULL text from an empty one, which a plain Text result cannot
  // do.
  virtual HRESULT GetModuleIcon(const Text& moduleId, OptText* iconPath) = 0;
  virtual HRESULT GetModuleRootMenus(const Text& moduleId, Variant* rootMenus) = 0;
  virtual HRESULT GetModuleTreeIconList(const Text& moduleId, Text* iconList) = 0;
  virtual HRESULT GetModuleInfo(const Text& moduleId, Text* name, Text* icon, Text* treeIcons, Text* helpFile) = 0;
  virtual HRESULT GetExternModulePath(const Text& moduleId, Text* path) = 0;
  virtual HRESULT GetMenuItems(const Text& moduleId, const Text& menuId, Variant* items) = 0;
  virtual HRESULT GetDisplayItems(const Text& moduleId, const Text& displayId, Text* imagePath, Variant* items,
                                  int32_t* rwroCond) = 0;
  virtual HRESULT GetDisplayInfo(const Text& moduleId, const Text& displayId, Text* label, DisplayType* type,
                                 Text* validId) = 0;
  virtual HRESULT GetDisplayButtonNav(const Text& moduleId, const Text& displayId, Text* first, Text* prev, Text* next,
                                      Text* last, Text* home) = 0;
  // An item is addressed by module, parent menu and item id together, since each Menu keeps its
  // own entries and the same reference may occur in several of them.
  virtual HRESULT GetItemInfo(const Text& moduleId, const Text& parentMenuId, const Text& itemId, Text* label,
                              int32_t* isConditionalLabel, int32_t* iconId, Text* displayId, ItemType* type) = 0;
  virtual HRESULT GetLogo(LogoType type, Variant* logos) = 0;
  virtual HRESULT GetMetaVarRef(Variant* refs) = 0;
  virtual HRESULT GetParameterType(const Text& parameterId, ParType parType, VarType* varType,
                                   HandlingType* handling) = 0;
  virtual HRESULT GetParameterInfo(const Text& parameterId, const Text& labelRef, const Text& legend, ParType parType,
                                   Text* value, Text* label, int32_t* isConditionalLabel, Text* toolTip,
                                   Text* helpTopic, Text* helpRef) = 0;
  virtual HRESULT GetParameterDatatype(const Text& parameterId, ParType parType, VarType* varType, int32_t* sizeInBit,
                                       int32_t* conditionalAttribute, Text* storage, Text* handling) = 0;
  virtual HRESULT GetParameterFormat(const Text& parameterId, ParType parType, Text* format, Text* alignment,
                                     DisplayCondition* displayCondition, Text* style, int32_t* isConditionalFormat) = 0;
  virtual HRESULT GetParameterEnumItems(const Text& parameterId, ParType parType, Variant* enumItems) = 0;
  virtual HRESULT GetHeaderVarRef(Mode mode, const Text& mapping, Text* parId, ParType* origin, Text* labelRef,
                                  Text* statusId, HeaderVarType* varType) = 0;
  virtual HRESULT GetParameterRef(const Text& parameterId, ParType parType, Text* ref) = 0;
  virtual HRESULT GetMenubarItems(Variant* items) = 0;
  virtual HRESULT GetExternModule(const Text& moduleId, Text* externModule, Text* label, Text* init) = 0;
  virtual HRESULT GetModulebarItems(const Text& moduleId, Variant* items) = 0;
  virtual HRESULT GetToolbarItems(Variant* items) = 0;
  virtual HRESULT GetToolbarIconsList(Text* path) = 0;
  virtual HRESULT OnLanguageIDChange(const Text& langId, IProgressSink* progress) = 0;
  virtual HRESULT GetConditionalLabelData(const Text& parameterId, Variant* labels) = 0;
  virtual HRESULT GetModuleFeature(const Text& moduleId, const Text& featureName, OptText* value) = 0;
  virtual HRESULT GetFunctionIdIsOnline(int32_t* online) = 0;
  virtual HRESULT GetHeaderRefs(const Text& moduleId, OptText* offline, OptText* online) = 0;
  virtual HRESULT GetHeaderCtrlInfo(Mode mode, const Text& mapping, Text* id, Text* progId, Text* init, int32_t* width,
                                    int32_t* height) = 0;
  virtual HRESULT GetGuiLabel(const Text& labelId, Text* labelText) = 0;
  virtual HRESULT SetSDKInitialization(const Text& sdkInitialization) = 0;
  virtual HRESULT GetSDKInitialization(Text* sdkInitialization) = 0;
  virtual HRESULT GetSDKInitHelp(Text* helpApplication, Text* helpParameter) = 0;
  virtual HRESULT ParseInitString(const Text& parameter, Text* value) = 0;

protected:
  // Protected and not virtual, so deleting through an interface pointer does not compile; a client
  // gives the object up with Release from IUnknown.
  ~IGuiXmlModel() = default;
};

// The value of key in an init text of bar-enclosed "key=value" entries ("||" a literal bar); empty
// when the text or the key is empty or the key is missing.
std::string InitStringValue(std::string_view text, std::string_view key);

}  // namespace kv::guixml
