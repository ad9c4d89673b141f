#pragma once
// What the panel manager needs of the frame's panels, as small interfaces: the frame window with
// its splitters, the menu bar, the tool bars, the display area and the navigation bar below it.
// The navigation tree is reached through its control's interface and the header through
// CGuiHeaderHost. NullPanels answers every call as a panel without control does, so that a
// frame runs with any panel missing.

#include <array>
#include <cstdint>
#include <string>

#include "genericframe/PanelLayout.h"
#include "platform/com/ComBase.h"

class QKeyEvent;
class QWidget;
class Variant;
struct ISDKDDObjectID;
struct ISDKManager;

namespace kv::gui {
class FrameCommandSink;
}

namespace kv::dtm {
struct INavigationCtrl;
}

namespace kv::gframe {

class CGuiHeaderHost;

// The frame window and its two splitters (tree | displays, display above navigation bar).
class FrameWindowPanels {
public:
  virtual ~FrameWindowPanels();
  // The frame's client size; false while there is no frame window.
  virtual bool ClientSize(int32_t* width, int32_t* height) const = 0;
  // Moves the bands; navbarHeight < 0 hides the navigation bar (module mode).
  virtual void Place(const PanelLayout& layout, bool menuBarEnabled, int32_t navbarHeight) = 0;
  // Both panes with the tree visible and enabled, or the display pane alone.
  virtual void ShowTreePane(bool shown) = 0;
  // The tree takes a fifth of the width, at least what it needs, until the user dragged the
  // splitter.
  virtual void AutoPositionTreeSplitter() = 0;
  // A disconnect that may reconnect hides and disables the tree and the frame; false shows them
  // again (the tree only when treeShown).
  virtual void SetDisconnected(bool disconnected, bool treeShown) = 0;
  // Gives the navigation tree the focus; the widget that got it (null: none).
  virtual QWidget* FocusNavigation() = 0;
  virtual void Repaint() = 0;
  virtual void DestroyPanels() = 0;
};

class MenuPanel {
public:
  virtual ~MenuPanel();
  // Makes the menu bar's host and control (during the build); false when there is none.
  virtual bool Create() = 0;
  virtual HRESULT Initialize(IUnknown* model, IUnknown* sdkManager, int32_t status) = 0;
  // Errors are answered false.
  virtual bool LoadDtmMenu(IUnknown* model, int32_t* menuHeight) = 0;
  virtual bool LoadModuleMenu(IUnknown* model, const std::string& displayId,
                              kv::gui::FrameCommandSink* commandWindow) = 0;
  virtual bool Disconnect() = 0;
  // A key no panel took; true when the menu bar translated it.
  virtual bool TranslateAccelerator(QKeyEvent* key) = 0;
};

class ToolPanel {
public:
  virtual ~ToolPanel();
  virtual bool Initialize(IUnknown* model) = 0;
  virtual HRESULT ResetModuleToolbar() = 0;
  virtual void AddUIHelpButton(int32_t imageIndex) = 0;
  virtual void SetWriteHandling(bool writable) = 0;
  virtual void SetDisabledFunctionIds(const std::string& ids) = 0;
  virtual void OnConnectionStatusChange(const std::string& busId, int32_t state) = 0;
  virtual void EnableButton(int32_t commandId, bool enabled) = 0;
  virtual void CheckButton(int32_t commandId, bool checked) = 0;
};

// Navigation targets of a display, in this order.
enum DisplayTarget : int32_t { kTargetHome, kTargetFirst, kTargetPrevious, kTargetNext, kTargetLast };

// What a new display is made from.
struct DisplayRequest {
  std::string displayId;
  std::string moduleId;  // the tree module's id (description displays)
  std::string path;      // the navigation bar's caption path
  std::array<std::string, 5> targets;
  std::string progId, initString;  // external SDK modules
  ISDKDDObjectID* menuObject = nullptr;
  IUnknown* model = nullptr;  // the description reader
  IUnknown* sdkManager = nullptr;
  IUnknown* ddProcessing = nullptr;
  IUnknown* frame = nullptr;  // the frame control (IVQGenericDtmGui)
  int32_t accessMode = 0;
  int32_t functionId = 0;
  std::string busId;
  int32_t connectionState = 2;
  std::string languageId;
};

class DisplayPanel {
public:
  virtual ~DisplayPanel();
  virtual bool HasDisplay(const std::string& displayId) const = 0;
  // A display dialog of the description (external false) or an SDK module: the request's ProgID,
  // or the description's module of that id when it has none.
  virtual HRESULT CreateDisplay(const DisplayRequest& request, bool external) = 0;
  // S_OK when the display is shown.
  virtual HRESULT ActivateDisplay(const std::string& displayId) = 0;
  virtual void DestroyDisplay(const std::string& displayId) = 0;
  virtual std::string CurrentDisplay() const = 0;
  virtual void HideCurrent() = 0;
  virtual void ReleaseCurrent() = 0;
  // The window that executes a display's module menu (null: the frame's).
  virtual kv::gui::FrameCommandSink* CommandWindow(const std::string& displayId) = 0;
  virtual void SetDisplayStyle(int32_t style) = 0;
  virtual void SetModuleStatus(const std::string& moduleItemId, int32_t status, const std::string& busId,
                               int32_t state) = 0;
  virtual void SetConnectionStatus(const std::string& busId, int32_t state) = 0;
  virtual void DisconnectDisplays() = 0;
  // Hosted SDK modules always; with wholeFrame the display dialogs too.
  virtual void Lock(bool lock, bool wholeFrame) = 0;
  // The hosted modules' answer (4 when none is hosted); null moduleId asks QueryDisconnect.
  virtual int32_t QueryRelease(const std::string* moduleId) = 0;
  virtual HRESULT GetHostedModules(Variant* modules) = 0;
  virtual void Relay(int32_t first, int32_t second) = 0;
  virtual void SetGuiWritable(bool writable) = 0;
  virtual void OnLanguageIDChange(IUnknown* model, const std::string& languageId) = 0;
  virtual void MouseWheel(int32_t delta) = 0;
  // The active display's window and whether it is a hosted SDK module.
  virtual QWidget* DisplayWindow(bool* isModule) const = 0;
  virtual void SetNavigationOptions(ISDKManager* manager, IUnknown* model, const std::string& moduleId) = 0;
};

class NavbarPanel {
public:
  virtual ~NavbarPanel();
  virtual void SetServices(ISDKManager* manager, const std::string& moduleId) = 0;
  // home, first, previous, next, last.
  virtual void EnableButtons(const std::array<bool, 5>& enabled) = 0;
  virtual int32_t NeededHeight() const = 0;
};

// The frame control's own part of the command window.
class FrameSide {
public:
  virtual ~FrameSide();
  virtual void ActivateEnclosingChild() = 0;
  virtual void MoveFocus(QWidget* from, QWidget* to) = 0;
};

// Every panel answering as one without control.
class NullPanels final : public FrameWindowPanels,
                         public MenuPanel,
                         public ToolPanel,
                         public DisplayPanel,
                         public NavbarPanel,
                         public FrameSide {
public:
  bool ClientSize(int32_t*, int32_t*) const override { return false; }
  void Place(const PanelLayout&, bool, int32_t) override {}
  void ShowTreePane(bool) override {}
  void AutoPositionTreeSplitter() override {}
  void SetDisconnected(bool, bool) override {}
  QWidget* FocusNavigation() override { return nullptr; }
  void Repaint() override {}
  void DestroyPanels() override {}

  bool Create() override { return false; }
  HRESULT Initialize(IUnknown*, IUnknown*, int32_t) override { return S_FALSE; }
  bool LoadDtmMenu(IUnknown*, int32_t*) override { return false; }
  bool LoadModuleMenu(IUnknown*, const std::string&, kv::gui::FrameCommandSink*) override { return false; }
  bool Disconnect() override { return false; }
  bool TranslateAccelerator(QKeyEvent*) override { return false; }

  bool Initialize(IUnknown*) override { return false; }
  HRESULT ResetModuleToolbar() override { return S_FALSE; }
  void AddUIHelpButton(int32_t) override {}
  void SetWriteHandling(bool) override {}
  void SetDisabledFunctionIds(const std::string&) override {}
  void OnConnectionStatusChange(const std::string&, int32_t) override {}
  void EnableButton(int32_t, bool) override {}
  void CheckButton(int32_t, bool) override {}

  bool HasDisplay(const std::string&) const override { return false; }
  HRESULT CreateDisplay(const DisplayRequest&, bool) override { return E_FAIL; }
  HRESULT ActivateDisplay(const std::string&) override { return S_FALSE; }
  void DestroyDisplay(const std::string&) override {}
  std::string CurrentDisplay() const override { return {}; }
  void HideCurrent() override {}
  void ReleaseCurrent() override {}
  kv::gui::FrameCommandSink* CommandWindow(const std::string&) override { return nullptr; }
  void SetDisplayStyle(int32_t) override {}
  void SetModuleStatus(const std::string&, int32_t, const std::string&, int32_t) override {}
  void SetConnectionStatus(const std::string&, int32_t) override {}
  void DisconnectDisplays() override {}
  void Lock(bool, bool) override {}
  int32_t QueryRelease(const std::string*) override { return 4; }
  HRESULT GetHostedModules(Variant*) override { return E_FAIL; }
  void Relay(int32_t, int32_t) override {}
  void SetGuiWritable(bool) override {}
  void OnLanguageIDChange(IUnknown*, const std::string&) override {}
  void MouseWheel(int32_t) override {}
  QWidget* DisplayWindow(bool* isModule) const override {
    if (isModule) *isModule = false;
    return nullptr;
  }
  void SetNavigationOptions(ISDKManager*, IUnknown*, const std::string&) override {}

  void SetServices(ISDKManager*, const std::string&) override {}
  void EnableButtons(const std::array<bool, 5>&) override {}
  int32_t NeededHeight() const override { return kHeightNavibar; }

  void ActivateEnclosingChild() override {}
  void MoveFocus(QWidget*, QWidget*) override {}
};

// The panels a panel manager talks to; a null member stands for a panel without control.
struct PanelSet {
  FrameWindowPanels* window = nullptr;
  MenuPanel* menu = nullptr;
  ToolPanel* tool = nullptr;
  DisplayPanel* display = nullptr;
  NavbarPanel* navbar = nullptr;
  kv::dtm::INavigationCtrl* navigation = nullptr;
  CGuiHeaderHost* header = nullptr;
  FrameSide* frame = nullptr;
  QWidget* frameWindow = nullptr;  // handed to the header control
};

}  // namespace kv::gframe
