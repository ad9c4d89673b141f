/*
 * Shows one message box inside a fixed-size modal dialog and turns the way it ended into a result
 * code. CreateMsgBox keeps the arguments, creates the box, starts a 100 ms timer, lets Activate
 * fill the box and then blocks in RunModal. A click, the timer or a call from outside ends that
 * wait through Close. The flags unloaded_ and started_ tell these paths whether the window is gone
 * and whether the countdown runs.
 */
#include "fdtcontainer/ModalForm.h"

#include <QDialog>
#include <QLocale>
#include <QPushButton>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "fdtcontainer/ContainerTexts.h"
#include "fdtcontainer/Support.h"
#include "paramcontrols/PageControls.h"
#include "platform/com/ComCreate.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/IgnoreFailed.h"
#include "stdpages/StdControls.h"

namespace kv::fdtcontainer {
namespace {

int32_t NextFormNumber() {
  static int32_t number = 0;
  return ++number;
}

// Passes clicks on to a replaceable function. The form empties that function in its destructor, so
// a box that still holds the sink can no longer reach a form that is gone.
class BoxEvents final : public kv::ComObject<BoxEvents, IMsgBoxEvents> {
public:
  std::function<void(int32_t)> onClick;
  HRESULT ButtonClick(int32_t code) override {
    auto handler = onClick;  // the handler may close the form that owns this sink
    if (handler) handler(code);
    return S_OK;
  }
};

}  // namespace

struct ModalForm::Impl {
  std::unique_ptr<QDialog> dialog;
  // Built on the dialog's pointer and declared after the dialog, so it is destroyed first.
  std::unique_ptr<kv::gui::ControlCollection> controls;
  kv::ComPtr<IMsgBox> box;
  kv::ComPtr<BoxEvents> events;
  kv::MessageLoop* loop = nullptr;
  kv::TimerId timer = 0;
  ComPtr<ICDDVariable> input;
};

ModalForm::ModalForm(const std::string& caption, bool topmost)
    : impl_(std::make_unique<Impl>()), key_("H" + std::to_string(NextFormNumber())), topmost_(topmost) {
  impl_->dialog = std::make_unique<QDialog>();
  QDialog& d = *impl_->dialog;
  d.setObjectName("frmModalMessage");
  d.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  d.resize(340, 218);
  d.setWindowTitle(QString::fromStdString(caption));
  impl_->controls = std::make_unique<kv::gui::ControlCollection>(&d);
  impl_->events = kv::MakeCom<BoxEvents>();
  impl_->events->onClick = [this](int32_t code) { ButtonClick(code); };
}

ModalForm::~ModalForm() {
  impl_->events->onClick = nullptr;
  Close();
}

QDialog* ModalForm::Dialog() const { return impl_->dialog.get(); }

void ModalForm::CreateMsgBox(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                             const std::string& help, int32_t delay, ICDDVariable* input) {
  // Stays as the result unless a button, the countdown or a failure writes another one.
  result_ = -6;
  unloaded_ = false;
  icon_ = icon;
  title_ = title;
  prompt_ = prompt;
  help_ = help;
  // 0 and 1 become 2, while -1 and 5 stay as they are. This also keeps zero out of the division in
  // Tick.
  delay_ = (delay < 0 || delay > 1) ? delay : 2;
  impl_->input = input;
  if (FAILED(kv::CreateInstance(kProgIdMsgBox, &impl_->box)) || !impl_->box) {
    result_ = -2;
    Close();
    return;
  }
  kv::IgnoreFailed(impl_->box->SetEventSink(impl_->events.Get()), "SetEventSink");
  impl_->loop = kv::MessageLoop::Current();
  if (impl_->loop) impl_->timer = impl_->loop->StartTimer(100, [this] { Tick(); });
  Activate();
  // Activate may already have closed the form after a failure; the dialog was not visible then, so
  // RunModal would have nothing left to end it.
  if (!unloaded_) (void)kv::gui::Ui().RunModal(*impl_->dialog);
  // The title bar's close button ends RunModal without passing through Close, so the timer, the
  // box and the input are released here.
  if (!unloaded_) Close();
}

void ModalForm::Activate() {
  if (topmost_) (void)SetTopmost(impl_->dialog.get(), true);
  std::string help = help_;
  const HRESULT hr =
      impl_->box->CreateMsgBox(impl_->controls.get(), icon_, title_, prompt_, &help, delay_, impl_->input.Get(), true);
  if (FAILED(hr)) {
    // A box that can't be filled ends like a press of a button other than OK, with -2.
    ButtonClick(2);
    return;
  }
  started_ = true;
  startTick_ = impl_->loop ? impl_->loop->GetTickCount() : 0;
}

std::string ModalForm::OkCaption() const {
  kv::ComPtr<IBRVButton> ok;
  QPushButton* button = nullptr;
  if (!impl_->box || FAILED(impl_->box->get_OkButton(ok.ReleaseAndGetAddressOf())) || !ok ||
      FAILED(ok->get_Control(&button)) || !button)
    return {};
  return button->text().toStdString();
}

void ModalForm::Tick() {
  if (!started_ || delay_ < 0 || unloaded_ || !impl_->loop) return;
  const uint32_t elapsed = kv::TickDiff(startTick_, impl_->loop->GetTickCount()) / 1000;
  kv::ComPtr<IBRVButton> ok;
  QPushButton* button = nullptr;
  if (impl_->box && SUCCEEDED(impl_->box->get_OkButton(ok.ReleaseAndGetAddressOf())) && ok)
    kv::IgnoreFailed(ok->get_Control(&button), "get_Control");
  // Whole seconds and strictly greater: with delay_ 2 the caption shows 0.0%, 50.0% and 100.0%,
  // and the window closes on the first tick at 3000 ms or later.
  if (static_cast<int64_t>(elapsed) > delay_) {
    if (button) {
      button->setEnabled(true);
      button->setText(QString::fromStdString(GetStdString(1362)));
    }
    result_ = 0;
    Close();
    return;
  }
  if (button) button->setText(QLocale::system().toString(double(elapsed) * 100.0 / delay_, 'f', 1) + "%");
}

void ModalForm::ButtonClick(int32_t code) {
  result_ = code == 1 ? 0 : -2;
  Close();
}

// May run more than once, since each resource is tested and then cleared. The sink is detached
// before the box is removed, so the removal can't report a click.
void ModalForm::Close() {
  if (impl_->loop && impl_->timer) impl_->loop->StopTimer(impl_->timer);
  impl_->timer = 0;
  if (impl_->box) {
    kv::IgnoreFailed(impl_->box->SetEventSink(nullptr), "SetEventSink");
    kv::IgnoreFailed(impl_->box->RemoveMsgBox(impl_->controls.get()), "RemoveMsgBox");
    impl_->box = nullptr;
  }
  impl_->input = nullptr;
  if (impl_->dialog && impl_->dialog->isVisible()) impl_->dialog->done(QDialog::Accepted);
  unloaded_ = true;
  started_ = false;
}

}  // namespace kv::fdtcontainer
