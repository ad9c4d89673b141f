#pragma once
// The frame's widgets: the menu bar, tool bar and header bands, the tree splitter (navigation
// tree | display splitter) and the display splitter (displays above the navigation bar), each
// band carrying its host. It is the panel manager's view of the panels (PanelHosts.h): every
// call goes to the host that carries the control.

#include <cstdint>
#include <memory>
#include <string>

#include "genericframe/PanelHosts.h"

class QSplitter;
class QWidget;

namespace kv::gui {
class FrameCommandSink;
}

namespace kv::gframe {

class CGuiDisplayHost;
class CGuiDisplayNavbarHost;
class CGuiHeaderHost;
class CGuiMenubarHost;
class CGuiNavigationHost;
class CGuiToolbarHost;

class FramePanels final : public FrameWindowPanels,
                          public MenuPanel,
                          public ToolPanel,
                          public DisplayPanel,
                          public NavbarPanel {
public:
  // frame: the frame control's widget; sink: the command window every control reports to.
  FramePanels(QWidget* frame, kv::gui::FrameCommandSink* sink);
  ~FramePanels() override;
  FramePanels(const FramePanels&) = delete;
  FramePanels& operator=(const FramePanels&) = delete;

  // Makes the hosts' controls (the menu bar's during the build) with the tree hidden.
  void CreatePanels();
  // The panel set for the panel manager (frame side given by the caller).
  PanelSet Set(FrameSide* frameSide);
  bool UserMovedSplitter() const { return userMovedSplitter_; }
  QSplitter* TreeSplitter() const { return treeSplitter_; }
  QWidget* NavigationPanel() const { return navPanel_; }
  QWidget* DisplayArea() const { return displayPanel_; }
  QWidget* HeaderArea() const { return headerPanel_; }
  CGuiHeaderHost& Header() { return *header_; }
  CGuiDisplayHost& Displays() { return *display_; }
  CGuiNavigationHost& Navigation() { return *navigation_; }
  // The frame's size with every panel's content whole (the frame widget's size hint).
  PanelSize NeededSize() const;

  // FrameWindowPanels
  bool ClientSize(int32_t* width, int32_t* height) const override;
  void Place(const PanelLayout& layout, bool menuBarEnabled, int32_t navbarHeight) override;
  void ShowTreePane(bool shown) override;
  void AutoPositionTreeSplitter() override;
  void SetDisconnected(bool disconnected, bool treeShown) override;
  QWidget* FocusNavigation() override;
  void Repaint() override;
  void DestroyPanels() override;
  // MenuPanel
  bool Create() override;
  HRESULT Initialize(IUnknown* model, IUnknown* sdkManager, int32_t status) override;
  bool LoadDtmMenu(IUnknown* model, int32_t* menuHeight) override;
  bool LoadModuleMenu(IUnknown* model, const std::string& displayId, kv::gui::FrameCommandSink* window) override;
  bool Disconnect() override;
  bool TranslateAccelerator(QKeyEvent* key) override;
  // ToolPanel
  bool Initialize(IUnknown* model) override;
  HRESULT ResetModuleToolbar() override;
  void AddUIHelpButton(int32_t imageIndex) override;
  void SetWriteHandling(bool writable) override;
  void SetDisabledFunctionIds(const std::string& ids) override;
  void OnConnectionStatusChange(const std::string& busId, int32_t state) override;
  void EnableButton(int32_t commandId, bool enabled) override;
  void CheckButton(int32_t commandId, bool checked) override;
  // DisplayPanel
  bool HasDisplay(const std::string& displayId) const override;
  HRESULT CreateDisplay(const DisplayRequest& request, bool external) override;
  HRESULT ActivateDisplay(const std::string& displayId) override;
  void DestroyDisplay(const std::string& displayId) override;
  std::string CurrentDisplay() const override;
  void HideCurrent() override;
  void ReleaseCurrent() override;
  kv::gui::FrameCommandSink* CommandWindow(const std::string& displayId) override;
  void SetDisplayStyle(int32_t style) override;
  void SetModuleStatus(const std::string& moduleItemId, int32_t status, const std::string& busId,
                       int32_t state) override;
  void SetConnectionStatus(const std::string& busId, int32_t state) override;
  void DisconnectDisplays() override;
  void Lock(bool lock, bool wholeFrame) override;
  int32_t QueryRelease(const std::string* moduleId) override;
  HRESULT GetHostedModules(Variant* modules) override;
  void Relay(int32_t first, int32_t second) override;
  void SetGuiWritable(bool writable) override;
  void OnLanguageIDChange(IUnknown* model, const std::string& languageId) override;
  void MouseWheel(int32_t delta) override;
  QWidget* DisplayWindow(bool* isModule) const override;
  void SetNavigationOptions(ISDKManager* manager, IUnknown* model, const std::string& moduleId) override;
  // NavbarPanel
  void SetServices(ISDKManager* manager, const std::string& moduleId) override;
  void EnableButtons(const std::array<bool, 5>& enabled) override;
  int32_t NeededHeight() const override;

private:
  QWidget* frame_;
  kv::gui::FrameCommandSink* sink_;
  QWidget* menuPanel_;
  QWidget* toolPanel_;
  QWidget* headerPanel_;
  QSplitter* treeSplitter_;
  QWidget* navPanel_;
  QSplitter* displaySplitter_;
  QWidget* displayPanel_;
  QWidget* navbarPanel_;
  std::unique_ptr<CGuiHeaderHost> header_;
  std::unique_ptr<CGuiMenubarHost> menu_;
  std::unique_ptr<CGuiToolbarHost> tool_;
  std::unique_ptr<CGuiNavigationHost> navigation_;
  std::unique_ptr<CGuiDisplayNavbarHost> navbar_;
  std::unique_ptr<CGuiDisplayHost> display_;
  bool userMovedSplitter_ = false;
  // From the last placing: the bands above the main area, and the navigation bar's height (-1:
  // none).
  int32_t bandsHeight_ = 0;
  int32_t navbarHeight_ = 0;
};

}  // namespace kv::gframe
