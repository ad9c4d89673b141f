#pragma once
// The navigation bar below the displays, left to right: an optional logo, the navigation tool bar
// (home, start, back, forward, last; commands to the frame), the current display's caption and an
// optional Close button at the right edge that ends the frame's module through the SDK manager.
// A wheel turned over the bar goes to the frame. The row's arithmetic is CalculateNavbarLayout.

#include <cstdint>
#include <memory>
#include <string>

#include <QPointer>

#include "genericframe/PanelLayout.h"
#include "genericframe/ToolbarControl.h"

#include <QLabel>
#include <QPushButton>
struct ISDKManager;

namespace kv::gui {
class ControlHost;
class CTransparentImage;
class FrameCommandSink;
}  // namespace kv::gui

namespace kv::gframe {

// The navigation tool bar's commands.
inline constexpr int32_t kNavHomeCommand = 32782;
inline constexpr int32_t kNavStartCommand = 32781;
inline constexpr int32_t kNavBackCommand = 32778;
inline constexpr int32_t kNavForwardCommand = 32780;
inline constexpr int32_t kNavLastCommand = 32779;
// Width and height the tool bar control gets before the layout (its window's first size).
inline constexpr int32_t kNavToolbarInitialWidth = 6000;
inline constexpr int32_t kNavToolbarInitialHeight = 31;

class CGuiDisplayNavbarHost {
public:
  // container: the bar's panel (label, button and logo are made in it); frame: the tool bar's
  // command window and the wheel's receiver.
  CGuiDisplayNavbarHost(QWidget* container, kv::gui::FrameCommandSink* frame);
  ~CGuiDisplayNavbarHost();
  CGuiDisplayNavbarHost(const CGuiDisplayNavbarHost&) = delete;
  CGuiDisplayNavbarHost& operator=(const CGuiDisplayNavbarHost&) = delete;

  // Makes label, Close button (hidden), logo (hidden) and the tool bar with its five buttons.
  void CreateControls();

  HRESULT EnableHome(bool enable) { return EnableButton(kNavHomeCommand, enable); }
  HRESULT EnableStart(bool enable) { return EnableButton(kNavStartCommand, enable); }
  HRESULT EnableBack(bool enable) { return EnableButton(kNavBackCommand, enable); }
  HRESULT EnableForward(bool enable) { return EnableButton(kNavForwardCommand, enable); }
  HRESULT EnableLast(bool enable) { return EnableButton(kNavLastCommand, enable); }
  // The tool bar's answer; E_POINTER without tool bar.
  HRESULT EnableButton(int32_t commandId, bool enable);

  void SetLabel(const std::string& caption);
  void SetCloseText(const std::string& text);
  // Hands the model to the tool bar (its tool tips); nothing without model or tool bar.
  void SetModel(IUnknown* model);
  // The logo is shown only when logoPath names a readable picture file.
  void SetOptions(const std::string& logoPath, bool toolbarShown, bool closeShown);
  // manager: asked for ISDKManager (none: Close does nothing); an error other than E_NOINTERFACE is returned.
  HRESULT SetSdkManager(IUnknown* manager, const std::string& moduleId);
  int32_t GetNeededHeight() const;
  // The row's width with the label whole.
  int32_t NeededWidth() const;
  void DestroyControl();

  // The bar's events: Close pressed, a wheel turn over the bar, a new size of the panel.
  void OnClose();
  void OnMouseWheel(int32_t delta);
  void Resize(int32_t width, int32_t height);

  // For the frame and tests.
  IToolbarControl* Toolbar() const { return toolbar_.Get(); }
  QWidget* ToolbarWidget() const;
  QLabel* Label() const { return label_; }
  QPushButton* CloseButton() const { return close_; }
  kv::gui::CTransparentImage* Logo() const;
  bool LogoShown() const { return logoShown_; }
  bool CloseShown() const { return closeShown_; }
  bool ToolbarShown() const { return toolbarShown_; }
  const NavbarLayout& Layout() const { return layout_; }

private:
  class Events;
  void OnSize();
  NavbarLayoutInput LayoutInput() const;

  QPointer<QWidget> container_;
  kv::gui::FrameCommandSink* frame_;
  std::unique_ptr<kv::gui::ControlHost> toolbarHost_;
  kv::ComPtr<IToolbarControl> toolbar_;
  // Children of the panel: gone with it.
  QPointer<QLabel> label_;
  QPointer<QPushButton> close_;
  QPointer<kv::gui::CTransparentImage> logo_;
  std::unique_ptr<Events> events_;
  bool closeShown_ = false, logoShown_ = false, logoLoaded_ = false, toolbarShown_ = true;
  kv::ComPtr<ISDKManager> sdkManager_;
  std::string moduleId_;
  int32_t width_ = 0, height_ = 0;
  NavbarLayout layout_;
};

}  // namespace kv::gframe
