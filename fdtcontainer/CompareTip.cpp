/*
 * Keeps one popup form for all compare rows in function-local statics: a guarded pointer to the
 * form and a plain count of its users. ShowCompareTip makes the form on demand, refills the hosted
 * tool tip and moves the form beside the cursor. The last CompareTipUse to go disposes of the
 * form. The count has no lock and the form is a widget, so all of this belongs on the GUI thread.
 */
#include "fdtcontainer/CompareTip.h"

#include <memory>

#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

#include "fdtcontainer/CompareLayout.h"
#include "paramcontrols/BRVControls.h"
#include "paramcontrols/Module.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::fdtcontainer {
namespace {

// The form: the tool tip fills it; a popup, so that the next press elsewhere closes it.
class TipForm final : public QWidget {
public:
  TipForm() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName("frmTip");
    resize(Pixels(kTipWidth), Pixels(kTipHeight));
    kv::ComPtr<IUnknown> control;
    if (SUCCEEDED(kv::brv::CreateBRVToolTip(nullptr, IUnknown::kIid, control.ReleaseAndGetVoidAddressOf())))
      host_ = kv::gui::ControlHost::Adopt(control.Get(), this);
    if (host_) {
      host_->Move(0, 0, width(), height());
      host_->SetVisible(true);
      tip_ = host_->As<IBRVToolTip>();
    }
  }
  // The interface is released before the host that owns the control's window, and both go before
  // QWidget's destructor deletes the child widgets.
  ~TipForm() override {
    tip_ = nullptr;
    host_.reset();
  }
  IBRVToolTip* Tip() const { return tip_.Get(); }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // host_ stays null when the control could not be made; the form then still works as an empty
    // popup.
    if (host_) host_->Move(0, 0, width(), height());
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    hide();
  }

private:
  std::unique_ptr<kv::gui::ControlHost> host_;
  kv::ComPtr<IBRVToolTip> tip_;
};

// A QPointer turns null by itself when the widget is destroyed elsewhere, so SharedForm makes a
// new form instead of using a dangling one.
QPointer<TipForm>& Form() {
  static QPointer<TipForm> form;
  return form;
}
int32_t& Users() {
  static int32_t users = 0;
  return users;
}

TipForm* SharedForm() {
  if (!Form()) Form() = new TipForm();
  return Form();
}

}  // namespace

CompareTipUse::CompareTipUse() { ++Users(); }

CompareTipUse::~CompareTipUse() {
  // The decrement stands first so that it runs even when no form was ever shown. From two users,
  // the first to go leaves 1 and keeps the form; the second leaves 0 and disposes of it.
  if (--Users() > 0 || !Form()) return;
  kv::gui::DisposeWidget(Form().data());
  Form() = nullptr;
}

void ShowCompareTip(int32_t side, const std::string& name, const std::string& valueText, const std::string& help,
                    int32_t cursorX, int32_t cursorY) {
  TipForm* form = SharedForm();
  if (IBRVToolTip* tip = form->Tip()) {
    const Variant end;
    // The form is reused, so the previous parameter's text goes first, and bold is switched on
    // again because the last fill ended with it off.
    kv::IgnoreFailed(tip->put_Text(""), "put_Text");
    kv::IgnoreFailed(tip->put_ParagraphAlignment(Variant(int32_t(0))), "put_ParagraphAlignment");
    kv::IgnoreFailed(tip->put_FontName(Variant(std::string("Arial"))), "put_FontName");
    kv::IgnoreFailed(tip->put_FontSize(Variant(int32_t(10))), "put_FontSize");
    kv::IgnoreFailed(tip->put_FontBold(Variant(true)), "put_FontBold");
    kv::IgnoreFailed(tip->AddText("Parameter '" + name + "'", end), "AddText");
    kv::IgnoreFailed(tip->AddText("\r\n", end), "AddText");
    kv::IgnoreFailed(tip->put_FontBold(Variant(false)), "put_FontBold");
    kv::IgnoreFailed(tip->put_ParagraphBullet(Variant(true)), "put_ParagraphBullet");
    kv::IgnoreFailed(tip->AddText("Value: " + valueText, end), "AddText");
    kv::IgnoreFailed(tip->AddText("\r\n", end), "AddText");
    kv::IgnoreFailed(tip->put_ParagraphBullet(Variant(true)), "put_ParagraphBullet");
    kv::IgnoreFailed(tip->AddText("Description: " + help, end), "AddText");
  }
  // The place comes back in twips, while move takes pixels.
  const TwipRect place = TipPlace(cursorX, cursorY, side);
  form->move(Pixels(place.left), Pixels(place.top));
  form->show();
}

void HideCompareTip() {
  if (Form() && Form()->isVisible()) Form()->hide();
}

QWidget* CompareTipForm() { return Form().data(); }

IBRVToolTip* CompareTipControl() { return Form() ? Form()->Tip() : nullptr; }

}  // namespace kv::fdtcontainer
