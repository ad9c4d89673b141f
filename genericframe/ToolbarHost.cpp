/*
 * Builds two toolbar controls in one panel, fills the main one from a fixed table and splits the
 * panel's width between them. CreateControls makes the hosts and their interfaces, Initialize
 * turns the main bar on or off by whether a model came in, and Resize stores the panel size. All
 * three end in Layout, which works from the shared shown flag, the stored size and the main
 * control's own width. The remaining calls mostly forward to a control and have a fixed answer
 * when it does not exist.
 */
#include "genericframe/ToolbarHost.h"

#include <algorithm>
#include <array>

#include "genericframe/FrameResources.h"
#include "platform/gui/ControlHost.h"

namespace kv::gframe {

namespace {

constexpr int32_t kToolbarInitialWidth = 3000;
constexpr int32_t kToolbarInitialHeight = 31;
constexpr int32_t kToolStripGrow = 8;

// The main tool bar's buttons, left to right (a separator carries no command window).
struct MainButton {
  int32_t image;
  int32_t command;
  const char* name;
  int32_t state;
  int32_t style;
};
constexpr std::array<MainButton, 5> kMainButtons{{
    {12, kToggleTreeCommand, "toolBarToggleTree", kButtonEnabled | kButtonChecked, kStyleCheck},
    {13, kToggleHeaderCommand, "toolBarToggleHeader", kButtonEnabled | kButtonChecked, kStyleCheck},
    {14, kTogglePicturesCommand, "toolBarTogglePictures", kButtonEnabled | kButtonChecked, kStyleCheck},
    {0, 0, "", 0, kStyleSeparator},
    {10, kDtmHelpCommand, "toolBarDtmHelp", kButtonEnabled, kStyleButton},
}};

// Host and interface can fail apart: without a host, *control stays as it was, and a host may
// exist whose control does not answer IToolbarControl. CreateControls therefore tests the pointers
// separately.
std::unique_ptr<kv::gui::ControlHost> MakeToolbar(QWidget* container, kv::ComPtr<IToolbarControl>* control) {
  auto host = kv::gui::ControlHost::Create(kToolbarControlProgId, container);
  if (!host) return host;
  *control = host->As<IToolbarControl>();
  host->Move(0, 0, kToolbarInitialWidth, kToolbarInitialHeight);
  return host;
}

}  // namespace

CGuiToolbarHost::CGuiToolbarHost(QWidget* container, kv::gui::FrameCommandSink* frame)
    : container_(container), frame_(frame) {}

CGuiToolbarHost::~CGuiToolbarHost() { DestroyControls(); }

void CGuiToolbarHost::CreateControls() {
  DestroyControls();
  moduleHost_ = MakeToolbar(container_, &module_);
  mainHost_ = MakeToolbar(container_, &main_);
  if (moduleHost_) moduleHost_->SetVisible(true);
  if (module_) kv::IgnoreFailed(ResetModuleToolbar(), "ResetModuleToolbar");
  if (main_ && SUCCEEDED(main_->LoadImageList(&FrameResources(), kMainToolbarStrip, kStripImageSide, kStripImageSide,
                                              kToolStripGrow, kStripMask))) {
    bool added = true;
    for (const MainButton& b : kMainButtons) {
      kv::gui::FrameCommandSink* sink = b.style == kStyleSeparator ? nullptr : frame_;
      added = SUCCEEDED(main_->AddButton(b.image, b.command, b.name, sink, b.state, b.style));
      // The first refused button ends the filling, and the resource instance is then not set
      // either.
      if (!added) break;
    }
    if (added) kv::IgnoreFailed(main_->SetResourceInstance(&FrameResources()), "SetResourceInstance");
  }
  // mainShown_ survives DestroyControls, so controls built again after a model was given come up
  // visible.
  ShowMainToolbar();
}

bool CGuiToolbarHost::Initialize(IUnknown* model) {
  bool ok = true;
  if (main_) ok = SUCCEEDED(main_->Initialize(model, frame_));
  // Depends on the model alone, so a main bar whose Initialize failed is still shown when a model
  // was given.
  mainShown_ = model != nullptr;
  ShowMainToolbar();
  return ok;
}

HRESULT CGuiToolbarHost::ResetModuleToolbar() {
  // 1 equals S_FALSE, a success code, so FAILED does not catch a missing module bar.
  if (!module_) return 1;
  const HRESULT hr = module_->LoadImageList(&FrameResources(), kModuleToolbarStrip, kStripImageSide, kStripImageSide,
                                            kToolStripGrow, kStripMask);
  if (FAILED(hr)) return hr;
  return module_->AddButton(0, kModuleToolbarPlaceholder, "", nullptr, kButtonHidden, kStyleButton);
}

void CGuiToolbarHost::ShowMainToolbar() {
  if (mainHost_) mainHost_->SetVisible(mainShown_);
  Layout();
}

void CGuiToolbarHost::AddUIHelpButton(int32_t image) {
  if (main_)
    kv::IgnoreFailed(main_->AddButton(image, kUiHelpCommand, "toolBarUIHelp", frame_, kButtonEnabled, kStyleButton),
                     "AddButton");
  ShowMainToolbar();
}

bool CGuiToolbarHost::LoadModuleToolbar(int32_t toolbarId, const kv::gui::ResourceModule* resources,
                                        kv::gui::FrameCommandSink* commandSink, IUnknown* resourceInfo) {
  return module_ && SUCCEEDED(module_->LoadModuleToolbar(toolbarId, resources, commandSink, resourceInfo, !mainShown_));
}

HRESULT CGuiToolbarHost::SetWriteHandling(bool writable) { return main_ ? main_->SetWriteHandling(writable) : S_FALSE; }

HRESULT CGuiToolbarHost::SetDisabledFunctionIds(const std::string& ids) {
  return main_ ? main_->SetDisabledFunctionIds(ids) : S_FALSE;
}

HRESULT CGuiToolbarHost::OnConnectionStatusChange(const std::string& busId, int32_t state) {
  return main_ ? main_->OnConnectionStatusChange(busId, state) : S_FALSE;
}

void CGuiToolbarHost::Resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  Layout();
}

void CGuiToolbarHost::Layout() {
  int32_t mainWidth = 0;
  if (mainShown_ && main_ && mainHost_) {
    int32_t h = 0;
    // Only the width is used; the height comes from the panel. A failed query counts as width 0,
    // which gives the module bar the whole panel.
    if (FAILED(main_->GetMaxSize(&mainWidth, &h))) mainWidth = 0;
    mainHost_->Move(0, 0, mainWidth, height_);
  }
  // With a panel 1000 wide and a main bar of 300, the module bar starts at 300 and gets 700. With
  // a panel of 200 the difference is -100, so the width is held at 0.
  if (moduleHost_) moduleHost_->Move(mainWidth, 0, std::max(0, width_ - mainWidth), height_);
}

void CGuiToolbarHost::DestroyControls() {
  // The interface pointers go before the hosts they were taken from. Pointers that are already
  // empty do no harm, so CreateControls can run this before anything exists.
  main_.Reset();
  module_.Reset();
  mainHost_.reset();
  moduleHost_.reset();
}

QWidget* CGuiToolbarHost::MainWidget() const { return mainHost_ ? mainHost_->Widget() : nullptr; }
QWidget* CGuiToolbarHost::ModuleWidget() const { return moduleHost_ ? moduleHost_->Widget() : nullptr; }

}  // namespace kv::gframe
