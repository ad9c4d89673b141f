// ctrlRow: one parameter's two values in locked editors, and the copy buttons between them.
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QToolButton>
#include <QWidget>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "fdtcontainer/CompareGrid.h"
#include "fdtcontainer/CompareWidget.h"
#include "fdtcontainer/ContainerTexts.h"
#include "paramcontrols/BRVControls.h"
#include "paramcontrols/Module.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"
#include "stdpages/ModelAccess.h"

namespace kv::fdtcontainer {
namespace {

using kv::stdpages::Elements;
using kv::stdpages::Get;
using kv::stdpages::Val;

// Blue marks the text of a row whose two values differ, black that of a row whose values agree or
// were just copied. Read as RGB, 0xFF0000 would be red.
constexpr uint32_t kBlue = 0xFF0000;  // OLE colours are BGR
constexpr uint32_t kBlack = 0;

// The copy buttons' pictures: an arrow to the right (first to second) or to the left.
QIcon ArrowIcon(bool right) {
  QPixmap p(16, 16);
  // A new QPixmap starts with undefined pixels, so it is cleared before painting. The button's own
  // background then shows around the arrow.
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0, 96, 0));
  QPolygon arrow;
  // Each arrow has seven points: a shaft from y 6 to 10 and a head whose tip lies at half height.
  // The left arrow mirrors the right one about x = 8, so x becomes 16 - x: the tip at (14, 8)
  // moves to (2, 8).
  if (right)
    arrow << QPoint(2, 6) << QPoint(8, 6) << QPoint(8, 2) << QPoint(14, 8) << QPoint(8, 14) << QPoint(8, 10)
          << QPoint(2, 10);
  else
    arrow << QPoint(14, 6) << QPoint(8, 6) << QPoint(8, 2) << QPoint(2, 8) << QPoint(8, 14) << QPoint(8, 10)
          << QPoint(14, 10);
  g.drawPolygon(arrow);
  return QIcon(p);
}

// An editor's events: StatusChange (and the information icon's click) open the tip.
class EditorEvents final : public kv::ComObject<EditorEvents, IBRVEditEvents> {
public:
  // The row is held as a plain pointer without a reference, so the row must call Forget before it
  // goes. The side is 1 or 2, as CompareRow::Editor counts.
  EditorEvents(CompareRow* row, int32_t side) : row_(row), side_(side) {}
  void Forget() { row_ = nullptr; }
  HRESULT Change() override { return S_OK; }
  HRESULT ItemCheck(int16_t) override { return S_OK; }
  HRESULT BackgroundClick() override { return S_OK; }
  HRESULT LabelClick() override { return S_OK; }
  HRESULT UnitClick() override { return S_OK; }
  HRESULT Icon1Click() override { return S_OK; }
  HRESULT Icon2Click() override { return Open(); }
  HRESULT MenuClick(int16_t) override { return S_OK; }
  HRESULT Click() override { return S_OK; }
  HRESULT StartEdit() override { return S_OK; }
  HRESULT EndEdit(bool) override { return S_OK; }
  HRESULT KeyDown(int16_t, int16_t) override { return S_OK; }
  HRESULT KeyPress(int16_t) override { return S_OK; }
  HRESULT KeyUp(int16_t, int16_t) override { return S_OK; }
  HRESULT StatusChange() override { return Open(); }

private:
  // After Forget an event that still arrives does nothing and reports success.
  HRESULT Open() {
    if (row_) row_->OpenTip(side_);
    return S_OK;
  }
  CompareRow* row_;
  int32_t side_;
};

}  // namespace

// Builds the whole row once: the root widget with its callbacks, an editor with an event sink for
// each side, then the copy buttons. A side whose control can't be created or hosted is skipped.
// Editor then returns null for it and SetValues answers E_UNEXPECTED.
CompareRow::CompareRow() {
  auto* root = new CompareWidget("ctrlRow");
  root->onResize = [this] { Relayout(); };
  root->onPress = [this] { Pressed(); };
  root_ = root;
  root->resize(Pixels(kRowDesignWidth), Pixels(kRowHeight));
  for (int32_t side = 0; side < 2; ++side) {
    kv::ComPtr<IUnknown> control;
    if (FAILED(kv::brv::CreateBRVEdit(nullptr, IUnknown::kIid, control.ReleaseAndGetVoidAddressOf()))) continue;
    editors_[side] = kv::gui::ControlHost::Adopt(control.Get(), root);
    if (!editors_[side]) continue;
    editors_[side]->SetName(side == 0 ? "editFirst" : "editSecond");
    editors_[side]->SetVisible(true);
    // The arrays count sides from 0, while Editor, the sinks and the tip count them from 1.
    IBRVEdit* edit = Editor(side + 1);
    kv::IgnoreFailed(edit->put_LabelWidth(side == 0 ? 84 : 41), "put_LabelWidth");
    // Only the first editor shows a label, since both sides hold the same parameter.
    kv::IgnoreFailed(edit->put_LabelVisible(side == 0), "put_LabelVisible");
    kv::IgnoreFailed(edit->put_Icon1Visible(false), "put_Icon1Visible");
    kv::IgnoreFailed(edit->put_Icon2ToolTip("Additional variable information"), "put_Icon2ToolTip");
    kv::IgnoreFailed(edit->put_Icon2ButtonMode(2), "put_Icon2ButtonMode");
    kv::IgnoreFailed(edit->put_ValueWidth(78), "put_ValueWidth");
    kv::IgnoreFailed(edit->put_UnitWidth(71), "put_UnitWidth");
    kv::IgnoreFailed(edit->put_UnitVisible(false), "put_UnitVisible");
    // Laid out from now on, also before the row is first shown.
    kv::IgnoreFailed(edit->put_Redraw(true), "put_Redraw");
    auto sink = kv::MakeCom<EditorEvents>(this, side + 1);
    kv::IgnoreFailed(edit->SetEventSink(sink.Get()), "SetEventSink");
    // The sink is kept so that the destructor can call Forget on it. It is stored by way of
    // IBRVEditEvents, and the destructor must cast back along the same path to reach the
    // EditorEvents object.
    sinks_[side] = kv::ComPtr<IUnknown>(static_cast<IBRVEditEvents*>(sink.Get()));
  }
  firstToSecond_ = new QToolButton(root);
  firstToSecond_->setObjectName("btFirstToSecond");
  secondToFirst_ = new QToolButton(root);
  secondToFirst_->setObjectName("btSecondToFirst");
  // With root as the context object, Qt drops these connections when the widget is destroyed, so
  // the captured row pointer isn't used through them afterwards.
  QObject::connect(firstToSecond_, &QToolButton::clicked, root, [this] { Copy(true); });
  QObject::connect(secondToFirst_, &QToolButton::clicked, root, [this] { Copy(false); });
  // Besides placing the children this sets valueWidth_, which Bind needs later.
  Relayout();
}

// The order matters: each sink forgets the row first, so an event raised while the editor is being
// detached or released finds no row to call. The root widget goes last, after the editors it
// hosted.
CompareRow::~CompareRow() {
  for (int32_t side = 0; side < 2; ++side) {
    if (auto* sink = static_cast<EditorEvents*>(static_cast<IBRVEditEvents*>(sinks_[side].Get()))) sink->Forget();
    if (IBRVEdit* edit = Editor(side + 1)) kv::IgnoreFailed(edit->SetEventSink(nullptr), "SetEventSink");
    editors_[side].reset();
  }
  images_ = nullptr;
  if (root_) static_cast<CompareWidget*>(root_.data())->Forget();
  kv::gui::DisposeWidget(root_.data());
}

// Returns a borrowed pointer: the reference taken by QueryAs ends with this statement, and only
// the host in editors_ keeps the control alive. Callers must not release it or keep it past the
// row. Sides other than 1 and 2, and a side without a control, give null.
IBRVEdit* CompareRow::Editor(int32_t side) const {
  if (side < 1 || side > 2 || !editors_[side - 1]) return nullptr;
  return static_cast<IBRVEdit*>(kv::QueryAs<IBRVEdit>(editors_[side - 1]->Object()).Get());
}

QToolButton* CompareRow::CopyButton(bool firstToSecond) const {
  return firstToSecond ? firstToSecond_ : secondToFirst_;
}

HRESULT CompareRow::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = root_.data();
  return root_ ? S_OK : E_UNEXPECTED;
}

// Ties the row to its grid and to the index it passes back with each click or copy. The image list
// is created only once, so a repeated call reuses it. Both editors show brvImageNeeded until Bind
// picks an image from the variable's state.
HRESULT CompareRow::Initialise(_ctrlGrid* grid, int32_t index) {
  grid_ = grid;
  index_ = index;
  firstToSecond_->setIcon(ArrowIcon(true));
  secondToFirst_->setIcon(ArrowIcon(false));
  if (!images_) kv::IgnoreFailed(kv::CreateInstance("KvParamControls.BRVImageList", &images_), "CreateInstance");
  if (images_)
    for (int32_t side = 1; side <= 2; ++side) ShowImage(Editor(side), brvImageNeeded);
  return S_OK;
}

void CompareRow::ShowImage(IBRVEdit* edit, int32_t imageId) {
  if (!images_ || !edit) return;
  kv::gui::Picture picture;
  if (SUCCEEDED(images_->get_Image(imageId, &picture)))
    kv::IgnoreFailed(edit->put_Icon2Picture(picture), "put_Icon2Picture");
  // Callers pass an editor and not a side, so the side is found by comparing pointers before the
  // image id is recorded for it.
  for (int32_t side = 1; side <= 2; ++side)
    if (Editor(side) == edit) shownImages_[side - 1] = imageId;
}

// Fills one editor from a variable. The value type is set first, then the width and the choices
// that go with it, and the value last.
void CompareRow::Bind(IBRVEdit* edit, ICDDVariable* variable) {
  kv::IgnoreFailed(edit->put_LabelText(FilterLanguageText(Val<std::string>(variable, &ICDDVariable::get_Label))),
                   "put_LabelText");
  kv::ComPtr<ICDDType> type = Get<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
  // A variable without type information gets kind -1, which CompareValueType maps like the other
  // kinds.
  const int32_t kind = type ? static_cast<int32_t>(Val<i_enumDDVariableType>(type, &ICDDType::get_Kind)) : -1;
  const int32_t valueType = CompareValueType(kind);
  kv::IgnoreFailed(edit->put_ValueType(valueType), "put_ValueType");
  kv::IgnoreFailed(edit->put_ValueWidth(valueWidth_), "put_ValueWidth");  // the new value type's editor
  // A row is bound again by every compare: the list starts empty each time.
  if (valueType == brvTypeList || valueType == brvTypeBitfield) {
    kv::IgnoreFailed(edit->put_ValueCount(0), "put_ValueCount");
    auto add = [&](const std::string& description) {
      kv::IgnoreFailed(edit->put_ValueNames(-1, Variant(FilterLanguageText(description))), "put_ValueNames");
    };
    // Plain lists take their texts from the enumerators, bit fields from the bit enumerators. Both
    // are added in the order of the set.
    if (valueType == brvTypeList) {
      for (const auto& e : Elements<ICDDEnumerator>(Get<ICDDEnumeratorSet>(type, &ICDDType::get_EnumeratorSet).Get()))
        add(Val<std::string>(e, &ICDDEnumerator::get_Description));
    } else {
      for (const auto& e :
           Elements<ICDDBitEnumerator>(Get<ICDDBitEnumeratorSet>(type, &ICDDType::get_BitEnumeratorSet).Get()))
        add(Val<std::string>(e, &ICDDBitEnumerator::get_Description));
    }
  }
  ShowImage(edit, CompareStateImage(Val<bool>(variable, &ICDDVariable::get_Available),
                                    Val<bool>(variable, &ICDDVariable::get_ToBeWritten)));
  // The formatted display string is shown here, not the raw value. SetValues compares the raw
  // values separately.
  kv::IgnoreFailed(
      edit->put_Value(Variant(FilterLanguageText(Val<std::string>(variable, &ICDDVariable::get_DisplayString)))),
      "put_Value");
}

// Shows a pair of variables, either of which may be null, and decides whether the row counts as
// equal. With a null first and a given second variable, the first editor takes over the second's
// label but is disabled, and both copy buttons are off.
HRESULT CompareRow::SetValues(ICDDVariable* first, ICDDVariable* second) {
  IBRVEdit* edits[2] = {Editor(1), Editor(2)};
  if (!edits[0] || !edits[1]) return E_UNEXPECTED;
  return kv::brv::Guard([&] {
    ICDDVariable* variables[2] = {first, second};
    for (int side = 0; side < 2; ++side) {
      if (!variables[side]) continue;
      Bind(edits[side], variables[side]);
      // The first editor's label, the help and the name follow the last variable given.
      kv::IgnoreFailed(
          edits[0]->put_LabelText(FilterLanguageText(Val<std::string>(variables[side], &ICDDVariable::get_Label))),
          "put_LabelText");
      help_ = FilterLanguageText(Val<std::string>(variables[side], &ICDDVariable::get_Help));
      kv::ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(variables[side], &ICDDObject::get_Definition);
      // With both variables given, the second overwrites the name and help taken from the first.
      // OpenTip uses these for either side.
      name_ = definition ? Val<std::string>(definition, &ICDDDefinition::get_Name) : std::string();
    }
    if (!first || !second) {
      if (!first) kv::IgnoreFailed(edits[0]->put_Enabled(false), "put_Enabled");
      if (!second) kv::IgnoreFailed(edits[1]->put_Enabled(false), "put_Enabled");
      // Without a counterpart there is nothing to copy, so the row counts as equal and the buttons
      // stay disabled.
      equal_ = true;
    } else {
      Variant values[2];
      for (int side = 0; side < 2; ++side) {
        kv::ComPtr<ICDDCommonVariant> value = Get<ICDDCommonVariant>(variables[side], &ICDDVariable::get_Value);
        if (value) kv::stdpages::Check(value->get_ValueAsVariant(&values[side]));
      }
      // The values are compared, not their display strings, so two sides that read alike after
      // formatting can still differ and turn blue.
      equal_ = values[0] == values[1];
      for (IBRVEdit* edit : edits) {
        kv::IgnoreFailed(edit->put_ForeColor(equal_ ? kBlack : kBlue), "put_ForeColor");
        kv::IgnoreFailed(edit->put_ValueForeColor(equal_ ? kBlack : kBlue), "put_ValueForeColor");
        kv::IgnoreFailed(edit->put_Enabled(true), "put_Enabled");
      }
    }
    firstToSecond_->setEnabled(!equal_);
    secondToFirst_->setEnabled(!equal_);
    // Locking applies to both branches: the user can't type here, and values change only through
    // Bind and Synchronize.
    for (IBRVEdit* edit : edits) kv::IgnoreFailed(edit->put_Locked(true), "put_Locked");
  });
}

// Gives the result of the last SetValues; Synchronize leaves it as it was.
HRESULT CompareRow::get_Equal(bool* equal) {
  if (!equal) return E_POINTER;
  *equal = equal_;
  return S_OK;
}

// Updates only what the row shows and writes no variable. With firstToSecond true, editor 1 is
// read and editor 2 gets its text and the changed image. Both buttons go off until a later
// SetValues finds a difference.
HRESULT CompareRow::Synchronize(bool firstToSecond) {
  IBRVEdit* from = Editor(firstToSecond ? 1 : 2);
  IBRVEdit* to = Editor(firstToSecond ? 2 : 1);
  if (!from || !to) return E_UNEXPECTED;
  // The text as shown, so that both sides read alike.
  std::string text;
  if (SUCCEEDED(from->get_ValueText(&text))) kv::IgnoreFailed(to->put_Value(Variant(text)), "put_Value");
  ShowImage(to, brvImageChanged);
  firstToSecond_->setEnabled(false);
  secondToFirst_->setEnabled(false);
  for (IBRVEdit* edit : {from, to}) {
    kv::IgnoreFailed(edit->put_ForeColor(kBlack), "put_ForeColor");
    kv::IgnoreFailed(edit->put_ValueForeColor(kBlack), "put_ValueForeColor");
  }
  return S_OK;
}

HRESULT CompareRow::get_index(int32_t* index) {
  if (!index) return E_POINTER;
  *index = index_;
  return S_OK;
}

// Both sides get the information image, whichever one was the target of a copy.
HRESULT CompareRow::RemoveChangedFlag() {
  for (int32_t side = 1; side <= 2; ++side) ShowImage(Editor(side), brvImageInfo);
  return S_OK;
}

// Runs at construction and again on each resize. The layout is computed in twips, so the pixel
// width is converted on the way in and each rectangle on the way back.
void CompareRow::Relayout() {
  if (!root_) return;
  const RowGeometry g = LayoutCompareRow(root_->width() * kTwipsPerPixel);
  auto place = [](QWidget* w, const TwipRect& r) {
    w->setGeometry(Pixels(r.left), Pixels(r.top), Pixels(r.width), Pixels(r.height));
  };
  if (editors_[0])
    editors_[0]->Move(Pixels(g.editFirst.left), Pixels(g.editFirst.top), Pixels(g.editFirst.width),
                      Pixels(g.editFirst.height));
  if (editors_[1])
    editors_[1]->Move(Pixels(g.editSecond.left), Pixels(g.editSecond.top), Pixels(g.editSecond.width),
                      Pixels(g.editSecond.height));
  place(firstToSecond_, g.firstToSecond);
  place(secondToFirst_, g.secondToFirst);
  // Kept because Bind must set the width again after changing an editor's value type.
  valueWidth_ = g.valueWidth;
  for (int32_t side = 1; side <= 2; ++side)
    if (IBRVEdit* edit = Editor(side)) kv::IgnoreFailed(edit->put_ValueWidth(valueWidth_), "put_ValueWidth");
}

// The button doesn't copy by itself: it passes the row's index to the grid. Before Initialise
// there is no grid and a click has no effect.
void CompareRow::Copy(bool firstToSecond) {
  kv::ComPtr<_ctrlRow> keep(this);  // the grid's owner may clear the grid meanwhile
  if (!grid_) return;
  if (firstToSecond)
    kv::IgnoreFailed(grid_->First2Second(index_), "First2Second");
  else
    kv::IgnoreFailed(grid_->Second2First(index_), "Second2First");
}

// The value is read from the editor at this moment, so after a copy the tip shows the copied text.
// It opens at the mouse position in screen coordinates.
void CompareRow::OpenTip(int32_t side) {
  IBRVEdit* edit = Editor(side);
  std::string valueText;
  if (edit) kv::IgnoreFailed(edit->get_ValueText(&valueText), "get_ValueText");
  const QPoint cursor = QCursor::pos();
  ShowCompareTip(side, name_, valueText, help_, cursor.x(), cursor.y());
}

// The tip is hidden even when the row has no grid to tell about the click.
void CompareRow::Pressed() {
  HideCompareTip();
  if (grid_) kv::IgnoreFailed(grid_->RowClick(index_), "RowClick");
}

HRESULT CreateCompareRow(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<CompareRow>(outer, iid, ppv);
}

}  // namespace kv::fdtcontainer
