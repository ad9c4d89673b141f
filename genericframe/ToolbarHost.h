#pragma once
// The frame's tool-bar panel: two tool bar controls side by side, the main tool bar (toggles of
// tree, header and pictures, help) at the left once a description model was given, and the
// module tool bar of the current display filling the rest. Without a control every call answers
// 1 or false; a failing control's answer is returned (the bool members report it as false).

#include <cstdint>
#include <memory>
#include <string>

#include "genericframe/ToolbarControl.h"

class QWidget;

namespace kv::gui {
class ControlHost;
class FrameCommandSink;
class ResourceModule;
}  // namespace kv::gui

namespace kv::gframe {

// The main tool bar's commands.
inline constexpr int32_t kToggleTreeCommand = 32771;
inline constexpr int32_t kToggleHeaderCommand = 32783;
inline constexpr int32_t kTogglePicturesCommand = 32784;
inline constexpr int32_t kUiHelpCommand = 32785;
inline constexpr int32_t kDtmHelpCommand = 57670;
// The module tool bar's hidden placeholder.
inline constexpr int32_t kModuleToolbarPlaceholder = 32768;

class CGuiToolbarHost {
public:
  // container: the panel; frame: the buttons' command window.
  CGuiToolbarHost(QWidget* container, kv::gui::FrameCommandSink* frame);
  ~CGuiToolbarHost();
  CGuiToolbarHost(const CGuiToolbarHost&) = delete;
  CGuiToolbarHost& operator=(const CGuiToolbarHost&) = delete;

  // Makes both tool bars (module first), resets the module tool bar and fills the main one;
  // the main tool bar stays hidden until Initialize gets a model.
  void CreateControls();
  // false when the main tool bar fails; the main tool bar is shown after whether a model was given.
  bool Initialize(IUnknown* model);
  // The module tool bar's strip (204) and its hidden placeholder; 1 without module tool bar.
  HRESULT ResetModuleToolbar();
  // Shows or hides the main tool bar after MainShown() and lays both out again.
  void ShowMainToolbar();
  void AddUIHelpButton(int32_t image);
  bool LoadModuleToolbar(int32_t toolbarId, const kv::gui::ResourceModule* resources,
                         kv::gui::FrameCommandSink* commandSink, IUnknown* resourceInfo);
  HRESULT SetWriteHandling(bool writable);
  HRESULT SetDisabledFunctionIds(const std::string& ids);
  HRESULT OnConnectionStatusChange(const std::string& busId, int32_t state);
  void Resize(int32_t width, int32_t height);
  void DestroyControls();

  IToolbarControl* MainToolbar() const { return main_.Get(); }
  IToolbarControl* ModuleToolbar() const { return module_.Get(); }
  QWidget* MainWidget() const;
  QWidget* ModuleWidget() const;
  bool MainShown() const { return mainShown_; }

private:
  void Layout();

  QWidget* container_;
  kv::gui::FrameCommandSink* frame_;
  std::unique_ptr<kv::gui::ControlHost> moduleHost_, mainHost_;
  kv::ComPtr<IToolbarControl> module_, main_;
  bool mainShown_ = false;
  int32_t width_ = 0, height_ = 0;
};

}  // namespace kv::gframe
