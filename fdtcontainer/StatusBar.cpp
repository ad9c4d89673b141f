// ctrlDTMStatus: a connection-state icon and a bar with a status text, a determinate fill and an
// indeterminate moving block. The arithmetic lives in ContainerRules; the pictures are drawn here.
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/ContainerRules.h"
#include "fdtcontainer/ContainerServer.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/variant/Variant.h"

namespace kv::fdtcontainer {
namespace {

// A widget whose painting and resize reaction are handed in as functions, so the parts of the bar
// need no classes of their own. Either function may be empty: the root has no paint function, and
// the children set no onResize.
class Painted final : public QWidget {
public:
  Painted(QWidget* parent, std::function<void(QPainter&, QWidget&)> paint)
      : QWidget(parent), paint_(std::move(paint)) {}
  std::function<void()> onResize;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (paint_) paint_(p, *this);
  }
  void resizeEvent(QResizeEvent*) override {
    if (onResize) onResize();
  }

private:
  std::function<void(QPainter&, QWidget&)> paint_;
};

// One frame of the icon strip: 0 a computer, 1 grey, 2 red, 3 green plug connectors.
void DrawStatusIcon(QPainter& p, int32_t frame) {
  p.setRenderHint(QPainter::Antialiasing, false);
  // Every frame outside 1 to 3, negative ones included, shows the computer.
  if (frame <= 0 || frame > 3) {
    p.setPen(Qt::black);
    p.setBrush(QColor(180, 200, 230));
    p.drawRect(2, 2, 11, 8);
    p.drawLine(7, 11, 7, 12);
    p.drawRect(3, 13, 9, 1);
    return;
  }
  static const QColor kColours[] = {QColor(128, 128, 128), QColor(220, 0, 0), QColor(0, 170, 0)};
  // The frame is 1 to 3 here, so the index stays within 0 to 2.
  const QColor c = kColours[frame - 1];
  p.setPen(Qt::black);
  p.setBrush(c);
  p.drawRect(1, 5, 5, 6);
  p.drawRect(9, 5, 5, 6);
  // The pins start at the left connector's edge, x = 6. In frame 3 they run on to x = 9, where the
  // right connector begins, so the plug looks closed; in the others they end at 7 and leave a gap.
  p.drawLine(6, 7, frame == 3 ? 9 : 7, 7);
  p.drawLine(6, 9, frame == 3 ? 9 : 7, 9);
}

class StatusBar final : public kv::ComObject<StatusBar, IctrlDTMStatus, IWidgetControl> {
public:
  StatusBar() {
    root_ = new Painted(nullptr, {});
    root_->setObjectName("ctrlDTMStatus");
    root_->onResize = [this] { Layout(); };
    // The function reads the frame number at each paint, so put_StatusIcon has only to store it
    // and ask for a repaint.
    icon_ = new Painted(root_, [this](QPainter& p, QWidget& w) {
      p.fillRect(w.rect(), QColor(224, 224, 224));
      p.translate(10, 2);
      DrawStatusIcon(p, icon);
    });
    icon_->setObjectName("picIcon");
    bar_ = new Painted(root_, [this](QPainter& p, QWidget& w) {
      p.fillRect(w.rect(), QColor(192, 192, 192));
      DrawText(p, QPoint(1, 1), w.width());
    });
    bar_->setObjectName("picBar");
    // The fill covers the left part of the bar and would hide the text there, so it draws the same
    // text again from the same origin and with the bar's width. The widget clips it at its own
    // edge, and the text reads on without a break.
    fill_ = new Painted(bar_, [this](QPainter& p, QWidget& w) {
      p.fillRect(w.rect(), QColor(0, 255, 255));
      DrawText(p, QPoint(1, 1), bar_->width());
    });
    fill_->setObjectName("picProgress");
    fill_->hide();
    block_ = new Painted(bar_, [this](QPainter& p, QWidget&) {
      // Four columns of 8 pixels in two halves of 16 give a 32 by 32 picture. The upper half gets
      // lighter from left to right, from (40, 80, 255) to (190, 200, 255), and the lower half runs
      // the other way.
      for (int i = 0; i < 4; ++i) {
        p.fillRect(i * 8, 0, 8, 16, QColor(40 + 50 * i, 80 + 40 * i, 255));
        p.fillRect(i * 8, 16, 8, 16, QColor(190 - 50 * i, 200 - 40 * i, 255));
      }
      // The block's own position is taken off so that the text stays still while the block moves:
      // with the block at x = 50 the text starts at -49 inside it, which is 1 in the bar.
      DrawText(p, QPoint(1 - block_->x(), 1 - block_->y()), bar_->width());
    });
    block_->setObjectName("picAutoProgress");
    block_->hide();
    root_->resize(200, 22);
    // Qt holds back the resize event of a widget that is not yet visible, so the first layout is
    // asked for here. It needs all the children created above.
    Layout();
  }
  ~StatusBar() override {
    if (root_) {
      // The callback holds this object's address, so it is cleared before the widget is handed
      // over for disposal.
      root_->onResize = nullptr;
      kv::gui::DisposeWidget(root_.data());
    }
  }

  // ---- IWidgetControl
  HRESULT GetWidget(QWidget** widget) override {
    if (!widget) return E_POINTER;
    *widget = root_.data();
    // Once the widget has been deleted from elsewhere, the caller gets a null pointer together
    // with E_UNEXPECTED.
    return root_ ? S_OK : E_UNEXPECTED;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // ---- IctrlDTMStatus
  HRESULT get_Value(double* v) override { return Out(v, value_); }
  HRESULT put_Value(double v) override {
    value_ = v;
    // A determinate value puts the block's position back to its start, -1; a negative value leaves
    // the position as it is.
    if (v >= 0) position_ = -1;
    RedrawFill();
    return S_OK;
  }
  HRESULT get_StatusIcon(int32_t* f) override { return Out(f, icon); }
  HRESULT put_StatusIcon(int32_t f) override {
    icon = f;
    if (root_) icon_->update();
    return S_OK;
  }
  HRESULT get_Text(std::string* t) override { return Out(t, text_); }
  HRESULT put_Text(const std::string& t) override {
    text_ = t;
    return TextChanged();
  }
  HRESULT get_AltText(std::string* t) override { return Out(t, altText_); }
  HRESULT put_AltText(const std::string& t) override {
    altText_ = t;
    return TextChanged();
  }
  HRESULT get_DoubleHeight(bool* v) override { return Out(v, doubleHeight_); }
  HRESULT put_DoubleHeight(bool v) override {
    doubleHeight_ = v;
    Layout();
    return S_OK;
  }
  HRESULT put_EnableProgressBar(bool v) override {
    enabled_ = v;
    // Only stored: the fill takes it into account at the next RedrawFill, such as the one
    // put_Value makes.
    return S_OK;
  }
  HRESULT get_IconToolTipText(std::string* t) override {
    if (!t) return E_POINTER;
    *t = root_ ? icon_->toolTip().toStdString() : std::string();
    return S_OK;
  }
  HRESULT put_IconToolTipText(const std::string& t) override {
    if (root_) icon_->setToolTip(QString::fromStdString(t));
    return S_OK;
  }
  HRESULT AutoProgress(const Variant* step) override {
    // Three states go to StatusAutoProgress: nullopt without a step, true for a step that counts
    // as empty, false for another one.
    std::optional<bool> empty;
    if (step) {
      bool isEmpty = step->IsEmpty();
      Variant number = *step;
      // The conversion works on a copy, so the caller's step keeps its type and can still be read
      // as text below. A step of 0 counts as empty; the text "abc" does not convert and counts as
      // not empty, because it has characters.
      if (!isEmpty && SUCCEEDED(number.ChangeType(VT_R8)))
        isEmpty = number.R8() == 0;
      else if (!isEmpty && step->Type() == VT_BSTR)
        isEmpty = step->Bstr().empty();
      else if (!isEmpty)
        isEmpty = true;  // cannot be compared with an empty value
      empty = isEmpty;
    }
    position_ = StatusAutoProgress(position_, value_, empty);
    RedrawBlock();
    return S_OK;
  }

private:
  template <class T>
  static HRESULT Out(T* slot, const T& value) {
    if (!slot) return E_POINTER;
    *slot = value;
    return S_OK;
  }
  // The alternative text takes the place of the normal one as long as it is not empty; clearing it
  // brings the normal text back.
  const std::string& Shown() const { return altText_.empty() ? text_ : altText_; }
  void DrawText(QPainter& p, QPoint at, int32_t width) {
    p.setPen(Qt::black);
    p.drawText(QRect(at.x(), at.y(), width, 18), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(Shown()));
  }
  HRESULT TextChanged() {
    // A new text ends the run of the moving block: its position goes back to -1 and it is hidden
    // directly. The bar and the fill both draw the text, so both are repainted.
    position_ = -1;
    if (!root_) return S_OK;
    block_->hide();
    root_->update();
    bar_->update();
    fill_->update();
    return S_OK;
  }
  void Layout() {
    if (!root_) return;
    const StatusGeometry g = StatusLayout(root_->width(), doubleHeight_);
    if (root_->height() != g.height) {
      // On a visible widget this comes back here through onResize; the inner call finds the height
      // already right and does not resize again.
      root_->resize(root_->width(), g.height);
      if (root_->height() != g.height) return;  // a fixed size: lay out what there is
    }
    icon_->setGeometry(1, 1, 35, 20);
    bar_->setGeometry(g.bar.left, g.bar.top, std::max(0, g.bar.width), g.bar.height);
    bar_->setVisible(g.barVisible);
    // Comes after the bar's geometry is set, because the widths of the fill and the block are
    // worked out from bar_->width().
    RedrawFill();
  }
  void RedrawFill() {
    if (!root_) return;
    const std::optional<int32_t> w = StatusFillWidth(bar_->width(), value_, enabled_);
    // Without a width the fill keeps its old geometry and is just hidden.
    if (w) fill_->setGeometry(0, 0, *w, bar_->height());
    fill_->setVisible(w.has_value());
    fill_->update();
    // The block also depends on value_ and the bar's width, so it is brought up to date whenever
    // the fill is.
    RedrawBlock();
  }
  void RedrawBlock() {
    if (!root_) return;
    const std::optional<Rect> r = StatusBlock(bar_->width(), value_, position_);
    if (r) block_->setGeometry(r->left, r->top, r->width, r->height);
    block_->setVisible(r.has_value());
    block_->update();
  }

public:
  int32_t icon = 0;

private:
  // Becomes null when the widget is deleted from outside. The four plain pointers below are its
  // descendants and die with it, so test root_ before using them in a method.
  QPointer<Painted> root_;
  Painted* icon_ = nullptr;
  Painted* bar_ = nullptr;
  Painted* fill_ = nullptr;
  Painted* block_ = nullptr;
  double value_ = -1;
  double position_ = -1;
  std::string text_, altText_;
  bool doubleHeight_ = false;
  bool enabled_ = true;
};

}  // namespace

HRESULT CreateStatusBar(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<StatusBar>(outer, iid, ppv);
}

}  // namespace kv::fdtcontainer
