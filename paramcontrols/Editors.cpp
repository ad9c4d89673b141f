/*
 * Implements the COM controls that serve as a row's editors: a check box, a drop-down list, a list
 * of bits and an array control with an empty surface. Each one creates its Qt widget in the
 * constructor and hands it out through the methods of BRV_WIDGET_CONTROL. The first three also
 * give direct access to the Qt control inside, which a FillWidget keeps fitted to the surface. The
 * widgets are held in QPointers, so a getter can notice that Qt has already deleted one and answer
 * E_UNEXPECTED. DropListCombo adds the drop-down notice and the locked state that the drop list
 * needs.
 */
#include "paramcontrols/Editors.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QResizeEvent>
#include <QWidget>

#include "paramcontrols/BRVErrors.h"
#include "platform/com/ComServer.h"
#include "platform/gui/WidgetDisposal.h"

namespace kv::brv {

// The notice comes before the list opens, so a handler can still change the entries that are about
// to be shown. A locked combo neither opens nor notifies.
void DropListCombo::showPopup() {
  if (locked_) return;
  if (onDropDown) {
    // Calling a copy keeps the function object alive even if the handler replaces or clears
    // onDropDown while it runs.
    auto call = onDropDown;
    call();
  }
  QComboBox::showPopup();
}

void DropListCombo::mousePressEvent(QMouseEvent* e) {
  // The base class would open the list. The press is consumed instead and the focus set by hand,
  // so a locked combo can still be reached with the mouse.
  if (locked_) {
    e->accept();
    setFocus(Qt::MouseFocusReason);
    return;
  }
  QComboBox::mousePressEvent(e);
}

void DropListCombo::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  // Keys that could alter the selection: those that step through entries, those that open the
  // list, and keys with text, because typing searches the entries.
  const bool changes = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown ||
                       k == Qt::Key_Home || k == Qt::Key_End || k == Qt::Key_F4 || k == Qt::Key_Space ||
                       !e->text().isEmpty();
  // Tab, Escape and Enter carry text as well, so they count as changing above and need this
  // exemption. A locked combo swallows "a" but still passes Tab on.
  if (locked_ && changes && k != Qt::Key_Tab && k != Qt::Key_Backtab && k != Qt::Key_Escape && k != Qt::Key_Return &&
      k != Qt::Key_Enter) {
    e->accept();
    return;
  }
  QComboBox::keyPressEvent(e);
}

void DropListCombo::wheelEvent(QWheelEvent* e) {
  // The wheel would step the selection even with the list closed.
  if (locked_) return;
  QComboBox::wheelEvent(e);
}

namespace {

// A widget that lays its children over its whole area, or only over its width.
class FillWidget final : public QWidget {
public:
  enum class Fill { Both, WidthOnly };
  FillWidget() = default;
  // Takes the child over as a Qt child of this widget. The order of calls matters where children
  // overlap, since a later one lies above an earlier one. The child gets its geometry at the next
  // resize, not here.
  void Add(QWidget* child, Fill fill) {
    children_.push_back({child, fill});
    child->setParent(this);
  }

protected:
  void resizeEvent(QResizeEvent*) override {
    for (const auto& c : children_)
      if (c.widget) {
        // With WidthOnly the child keeps its preferred height at the top: a combo that prefers 22
        // pixels on a surface of 100 by 40 becomes 100 by 22.
        const int h = c.fill == Fill::Both ? height() : c.widget->sizeHint().height();
        c.widget->setGeometry(0, 0, width(), h);
      }
  }

private:
  struct Child {
    // Becomes null when the child is deleted elsewhere, and resizeEvent then skips the entry.
    QPointer<QWidget> widget;
    Fill fill;
  };
  std::vector<Child> children_;
};

// A check box laid over a background label of the same size. The tool tip text has no field of its
// own: it is kept on the label and reads as empty once the label is gone.
class BRVCheck final : public kv::ComObject<BRVCheck, IBRVCheck, IWidgetControl> {
public:
  BRVCheck() : widget_(new FillWidget) {
    auto* back = new QLabel;
    back->setObjectName("lblBack");
    check_ = new QCheckBox;
    check_->setObjectName("chkValue");
    widget_->Add(back, FillWidget::Fill::Both);
    widget_->Add(check_, FillWidget::Fill::Both);
    back_ = back;
  }
  ~BRVCheck() override { kv::gui::DisposeWidget(widget_); }
  BRV_WIDGET_CONTROL(widget_.data())
  HRESULT put_ScaleMode(int32_t mode) override {
    scaleMode_ = int16_t(mode);
    return S_OK;
  }
  HRESULT get_Check(QCheckBox** check) override {
    if (!check) return E_POINTER;
    *check = check_;
    // The caller gets a borrowed pointer, which is null together with E_UNEXPECTED when the check
    // box no longer exists.
    return check_ ? S_OK : E_UNEXPECTED;
  }
  HRESULT get_ToolTipText(std::string* text) override {
    if (!text) return E_POINTER;
    *text = back_ ? back_->toolTip().toStdString() : std::string();
    return S_OK;
  }
  HRESULT put_ToolTipText(const std::string& text) override {
    if (back_) back_->setToolTip(QString::fromStdString(text));
    return S_OK;
  }

private:
  SiteLink site_;
  QPointer<FillWidget> widget_;
  QPointer<QCheckBox> check_;
  QPointer<QLabel> back_;
  int16_t scaleMode_ = kScalePixels;
};

class BRVDropList final : public kv::ComObject<BRVDropList, IBRVDropList, IWidgetControl> {
public:
  BRVDropList() : widget_(new FillWidget) {
    // Created without a parent because Add gives it one.
    combo_ = new DropListCombo(nullptr);
    combo_->setObjectName("cboValue");
    widget_->Add(combo_, FillWidget::Fill::WidthOnly);
  }
  ~BRVDropList() override { kv::gui::DisposeWidget(widget_); }
  BRV_WIDGET_CONTROL(widget_.data())
  HRESULT put_ScaleMode(int32_t mode) override {
    scaleMode_ = int16_t(mode);
    return S_OK;
  }
  HRESULT get_Combo(QComboBox** combo) override {
    if (!combo) return E_POINTER;
    *combo = combo_;
    return combo_ ? S_OK : E_UNEXPECTED;
  }
  HRESULT put_Locked(bool locked) override {
    // Locking differs from disabling: the combo still takes the focus and passes Tab on, but
    // refuses changes by the user.
    if (combo_) combo_->SetLocked(locked);
    return S_OK;
  }

private:
  SiteLink site_;
  QPointer<FillWidget> widget_;
  QPointer<DropListCombo> combo_;
  int16_t scaleMode_ = kScalePixels;
};

// Gives the list's first entry the focus rectangle when the list gets the focus without one.
class FirstEntryOnFocus final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn)
      if (auto* list = qobject_cast<QListWidget*>(watched); list && list->currentRow() < 0 && list->count() > 0) {
        // Placing the focus rectangle is no user action, so the list's signals are held back while
        // the current row moves.
        const QSignalBlocker block(list);
        // NoUpdate moves the current entry without selecting it.
        list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
      }
    // False lets the list go on with its own focus handling.
    return false;
  }
};

class BRVBitList final : public kv::ComObject<BRVBitList, IBRVBitList, IWidgetControl> {
public:
  BRVBitList() : widget_(new FillWidget) {
    list_ = new QListWidget;
    list_->setObjectName("lstBits");
    // With selection off, the current entry is the mark that shows where the keyboard is, which is
    // why the filter below sets one.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is the filter's parent and deletes it along with itself.
    list_->installEventFilter(new FirstEntryOnFocus(list_));
    widget_->Add(list_, FillWidget::Fill::Both);
  }
  ~BRVBitList() override { kv::gui::DisposeWidget(widget_); }
  BRV_WIDGET_CONTROL(widget_.data())
  HRESULT get_List(QListWidget** list) override {
    if (!list) return E_POINTER;
    *list = list_;
    return list_ ? S_OK : E_UNEXPECTED;
  }

private:
  SiteLink site_;
  QPointer<FillWidget> widget_;
  QPointer<QListWidget> list_;
};

class BRVArray final : public kv::ComObject<BRVArray, IBRVArray, IWidgetControl> {
public:
  BRVArray() : widget_(new QWidget) {}
  ~BRVArray() override { kv::gui::DisposeWidget(widget_); }
  BRV_WIDGET_CONTROL(widget_.data())
  HRESULT get_FlexGrid(IUnknown** grid) override { return NoObject(grid); }
  HRESULT get_TextBox(IUnknown** textBox) override { return NoObject(textBox); }

private:
  // Success with a null object: callers of these getters must test the pointer, not only the
  // result code.
  static HRESULT NoObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  SiteLink site_;
  QPointer<QWidget> widget_;
};

}  // namespace

HRESULT CreateBRVCheck(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<BRVCheck>(outer, iid, ppv);
}
HRESULT CreateBRVDropList(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<BRVDropList>(outer, iid, ppv);
}
HRESULT CreateBRVBitList(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<BRVBitList>(outer, iid, ppv);
}
HRESULT CreateBRVArray(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<BRVArray>(outer, iid, ppv);
}

}  // namespace kv::brv
