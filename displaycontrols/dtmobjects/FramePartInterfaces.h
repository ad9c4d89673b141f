#pragma once
// The frame part controls as the generic frame drives them: the navigation tree, the menu bar,
// the header and the display dialog. Windows are widgets, the command window is the frame's
// command sink, a (library, resource id) pair is a ResourceModule and an id. A module number
// is a module's position from 0 in the order of AddModule; an item handle is what AddRootMenu
// or InsertTreeItem returned for a row of that module.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/ComBase.h"

class QWidget;
class Variant;

namespace kv::gui {
class FrameCommandSink;
class ResourceModule;
}  // namespace kv::gui

// The menu of a hosted module's own resources, and the module that executes its commands.
struct ModuleMenuDescription;
struct IModuleMenuTarget;

// One position of a module's menu: a command (id != 0), a separator, or a popup of positions.
struct ModuleMenuItem {
  std::string text;
  int32_t commandId = 0;
  bool separator = false;
  std::vector<ModuleMenuItem> children;  // a popup when not empty
  bool IsPopup() const { return !children.empty(); }
};

// A key of a module's accelerator table ("Ctrl+F5", in QKeySequence's portable text) and the
// command it gives.
struct ModuleAccelerator {
  std::string key;
  int32_t commandId = 0;
};

// What a module brings instead of a menu and an accelerator resource: the menu of resource id
// menuId (its top-level positions) and the accelerator table of resource id acceleratorId.
struct ModuleMenuDescription {
  int32_t menuId = 0;
  std::vector<ModuleMenuItem> positions;
  int32_t acceleratorId = 0;
  std::vector<ModuleAccelerator> accelerators;
};

struct IModuleMenuTarget : IUnknown {
  KV_INTERFACE_ID("{704C562E-5678-41AC-A436-6545A77F7C9A}");
  virtual HRESULT ExecuteCommand(int16_t commandId) = 0;
  // check, enable: VARIANT_BOOL answers (the caller presets false and true).
  virtual HRESULT GetCommandState(int32_t commandId, int16_t* check, int16_t* enable) = 0;

protected:
  ~IModuleMenuTarget() = default;
};

namespace kv::dtm {

inline constexpr const char* kNavigationCtrlProgId = "ORVGui.NavigationCtrl";
inline constexpr const char* kMenuBarCtrlProgId = "ORVGui.MenuBarCtrl";
inline constexpr const char* kHeaderControlProgId = "ORVGui.HeaderControl";
inline constexpr const char* kDisplayDlgControlProgId = "ORVGui.DisplayDlgControl";

// What the navigation tree reports to its command window (FrameCommandSink::Navigate).
enum NavigationMessage : int32_t {
  WM_SELCHANGED = 1125,
  WM_ITEMEXPANDED = 1126,
  WM_ITEMCOLLAPSED = 1127,
  WM_ITEMGOTMENU = 1130,
  WM_DISPLAYVALIDITYSET = 1131,
  WM_DISPLAYVALIDITYRESET = 1132,
};

struct INavigationCtrl : IUnknown {
  KV_INTERFACE_ID("{5E70651B-0181-457B-9771-C0092F7A2D8E}");
  // The menu's rows (name, flags, kind); kept for GetLastMenu when a command window is set.
  virtual HRESULT UpdateMenu(int32_t moduleId, int32_t itemHandle, const Variant& items) = 0;
  virtual HRESULT UpdateVariable(int32_t moduleId, int32_t itemHandle, const std::string& value) = 0;
  // *moduleNumber: the number of modules added before.
  virtual HRESULT AddModule(const std::string& iconPath, const std::string& label, int32_t imageListId,
                            const std::string& language, const std::string& moduleId, int32_t* moduleNumber) = 0;
  virtual HRESULT LoadStdImageList(const kv::gui::ResourceModule* resources, int32_t resourceId, uint32_t mask) = 0;
  virtual HRESULT LoadUserImageList(const kv::gui::ResourceModule* resources, int32_t resourceId, uint32_t mask,
                                    int32_t* imageListId) = 0;
  // S_FALSE with -1 when the bitmap cannot be loaded.
  virtual HRESULT LoadUserImageListFromFile(const std::string& bitmapPath, uint32_t mask, int32_t* imageListId) = 0;
  virtual HRESULT SetActiveModule(int32_t moduleId) = 0;
  virtual HRESULT GetActiveModule(int32_t* moduleId) = 0;
  // S_FALSE (handle unwritten) for an unknown module or a failed insertion.
  virtual HRESULT AddRootMenu(int32_t moduleId, const std::string& id, const std::string& label, int32_t iconId,
                              int32_t type, int32_t* itemHandle) = 0;
  virtual HRESULT InsertTreeItem(int32_t moduleId, int32_t parentItem, const std::string& id, const std::string& label,
                                 int32_t iconId, int32_t type, int32_t* itemHandle) = 0;
  virtual HRESULT UpdateVariableUnit(int32_t moduleId, int32_t itemHandle, const std::string& unit) = 0;
  virtual HRESULT SetCmdHandlerWnd(kv::gui::FrameCommandSink* commandSink) = 0;
  virtual HRESULT SelectTreeItem(int32_t moduleId, int32_t treeItem, int32_t forward) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT SetStatus(int32_t status) = 0;
  virtual HRESULT GetControlWindow(QWidget** window) = 0;
  virtual HRESULT VQSetFocus() = 0;
  virtual HRESULT OnLanguageIDChangeTreeItem(int32_t moduleId, int32_t treeItem, const std::string& label) = 0;
  virtual HRESULT UpdateValidity(int32_t moduleId, int32_t itemHandle, bool valid) = 0;
  virtual HRESULT ExpandRoot(int32_t moduleId) = 0;
  virtual HRESULT OnLanguageIDChangeModuleItem(int32_t moduleId, const std::string& label,
                                               const std::string& language) = 0;
  virtual HRESULT SetConditionalLabels(int32_t moduleId, int32_t treeItem, const Variant& labels) = 0;
  virtual HRESULT UpdateLabelRef(int32_t moduleId, int32_t treeItem, const Variant& labelRef) = 0;
  virtual HRESULT GetLastMenu(Variant* menu) = 0;
  virtual HRESULT UpdateLabel(int32_t moduleId, int32_t treeItem, const std::string& label) = 0;
  virtual HRESULT Initialize(IUnknown* model, IUnknown* sdkManager) = 0;
  virtual HRESULT UpdateDisplayValidity(int32_t moduleId, int32_t itemHandle, bool valid) = 0;
  virtual HRESULT UpdateIcon(int32_t moduleId, int32_t treeItem, uint16_t icon) = 0;
  virtual HRESULT UpdateMenuVisibilty(int32_t moduleId, int32_t treeItem, bool visible) = 0;
  virtual HRESULT ExpandTreePath(const std::string& treePath) = 0;

protected:
  ~INavigationCtrl() = default;
};

struct IMenuBarCtrl : IUnknown {
  KV_INTERFACE_ID("{8A309B33-F14A-4899-83D8-060E0630CB4D}");
  virtual HRESULT Initialize(IUnknown* model, IUnknown* sdkManager, int32_t status) = 0;
  virtual HRESULT LoadDtmMenu(IUnknown* model, kv::gui::FrameCommandSink* commandSink, int32_t* menuHeight) = 0;
  virtual HRESULT LoadModuleMenu(IUnknown* model, kv::gui::FrameCommandSink* commandSink,
                                 const std::string& moduleId) = 0;
  virtual HRESULT LoadModuleMenuH(const kv::gui::ResourceModule* resources, int32_t menuId, int32_t acceleratorId,
                                  const ModuleMenuDescription* menu, IModuleMenuTarget* target) = 0;
  virtual HRESULT GetControlWindow(QWidget** window) = 0;
  virtual HRESULT GetMaxSize(int32_t* width, int32_t* height) = 0;
  virtual HRESULT Disconnect() = 0;
  // Drops the module command target; the bar keeps the module's popup.
  virtual HRESULT RemoveModuleMenu(const std::string& moduleId) = 0;
  // The tool-bar variant: a tool bar with an image list of 'imageWidth'-wide images cut from a
  // picture of resources, buttons from the menu rows (LoadImageList), text and image buttons.
  virtual HRESULT LoadImageList(IUnknown* model, kv::gui::FrameCommandSink* commandSink,
                                const kv::gui::ResourceModule* resources, int32_t resourceId, int32_t imageWidth,
                                int32_t grow, uint32_t mask) = 0;
  virtual HRESULT AddButton(const std::string& item, int32_t commandId, kv::gui::FrameCommandSink* commandSink,
                            uint8_t state, uint8_t style) = 0;
  virtual HRESULT LoadToolbarImageList(kv::gui::FrameCommandSink* commandSink, const kv::gui::ResourceModule* resources,
                                       int32_t resourceId, int32_t imageWidth, int32_t grow, uint32_t mask) = 0;
  virtual HRESULT AddToolbarButton(int32_t imageId, int32_t commandId, kv::gui::FrameCommandSink* commandSink,
                                   uint8_t state, uint8_t style) = 0;

protected:
  ~IMenuBarCtrl() = default;
};

// Offered by a menu bar control that keeps accelerators of its own: the frame's key routing
// (message 256 to 264, the key as QKeyCombination::toCombined()). *translated: the key was used.
struct IMenuKeyTranslation : IUnknown {
  KV_INTERFACE_ID("{3B7E9D21-6A4C-4F85-9C12-8E0D5A7B3F64}");
  virtual HRESULT TranslateAccelerator(int32_t message, int32_t keyCombination, bool* translated) = 0;

protected:
  ~IMenuKeyTranslation() = default;
};

struct IHeaderControl : IUnknown {
  KV_INTERFACE_ID("{CA44D700-5CB4-4527-B3F2-3FA2AE7F3530}");
  virtual HRESULT Initialize(IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing, int32_t status,
                             QWidget* hostWindow, bool leftLogoOnTop, bool rightLogoOnTop, int32_t backgroundColor,
                             const std::string& moduleId, int32_t functionId) = 0;
  virtual HRESULT SetOnline() = 0;
  virtual HRESULT SetOffline() = 0;
  virtual HRESULT Disconnect(bool enableReconnect) = 0;
  virtual HRESULT SetResourceInstance(const kv::gui::ResourceModule* resources, kv::gui::FrameCommandSink* commandSink,
                                      int32_t resourceId) = 0;
  virtual HRESULT OnLanguageIDChange(IUnknown* model) = 0;
  virtual HRESULT Connect(int32_t status) = 0;
  virtual HRESULT GetNeededHeight(int32_t* height) = 0;
  virtual HRESULT LockGUI() = 0;
  virtual HRESULT UnlockGUI() = 0;

protected:
  ~IHeaderControl() = default;
};

struct IDisplayDlgControl : IUnknown {
  KV_INTERFACE_ID("{9945B1F8-C38F-45FC-9F65-59A5B63162C9}");
  virtual HRESULT Initialize(const std::string& moduleId, const std::string& menuId, const std::string& displayId,
                             IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing, IUnknown* menuObject,
                             kv::gui::FrameCommandSink* commandSink, QWidget* progress, int32_t status) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT GetControlWindow(QWidget** window) = 0;
  virtual HRESULT Display() = 0;
  virtual HRESULT OnLanguageIDChange(IUnknown* model) = 0;
  virtual HRESULT SetDisplayStyle(int32_t style) = 0;
  virtual HRESULT OnConnectionStatusChange(const std::string& busId, int32_t status) = 0;
  virtual HRESULT SetFunctionID(int32_t functionId) = 0;
  virtual HRESULT SetDTMWriteHandling(bool writable) = 0;
  // delta < 0: the wheel turned towards the user (scroll down).
  virtual HRESULT MouseWheel(int32_t delta, int32_t modifiers) = 0;
  virtual HRESULT LockGUI() = 0;
  virtual HRESULT UnlockGUI() = 0;
  virtual HRESULT SetGenericDtmGuiPtr(IUnknown* genericDtmGui) = 0;

protected:
  ~IDisplayDlgControl() = default;
};

}  // namespace kv::dtm
