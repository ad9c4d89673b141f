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
#include "platform/variant/Variant.h"
#include "stdpages/ModelAccess.h"

namespace kv::fdtcontainer {
namespace {

using kv::stdpages::Elements;
using kv::stdpages::Get;
using kv::stdpages::Val;

constexpr uint32_t kBlue = 0xFF0000;  // OLE colours are BGR
constexpr uint32_t kBlack = 0;

// The copy buttons' pictures: an arrow to the right (first to second) or to the left.
QIcon ArrowIcon(bool right) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0, 96, 0));
  QPolygon arrow;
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
  HRESULT Open() {
    if (row_) row_->OpenTip(side_);
    return S_OK;
  }
  CompareRow* row_;
  int32_t side_;
};

}  // namespace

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
    IBRVEdit* edit = Editor(side + 1);
    (void)edit->put_LabelWidth(side == 0 ? 84 : 41);
    (void)edit->put_LabelVisible(side == 0);
    (void)edit->put_Icon1Visible(false);
    (void)edit->put_Icon2ToolTip("Additional variable information");
    (void)edit->put_Icon2ButtonMode(2);
    (void)edit->put_ValueWidth(78);
    (void)edit->put_UnitWidth(71);
    (void)edit->put_UnitVisible(false);
    // Laid out from now on, also before the row is first shown.
    (void)edit->put_Redraw(true);
    auto sink = kv::MakeCom<EditorEvents>(this, side + 1);
    (void)edit->SetEventSink(sink.Get());
    sinks_[side] = kv::ComPtr<IUnknown>(static_cast<IBRVEditEvents*>(sink.Get()));
  }
  firstToSecond_ = new QToolButton(root);
  firstToSecond_->setObjectName("btFirstToSecond");
  secondToFirst_ = new QToolButton(root);
  secondToFirst_->setObjectName("btSecondToFirst");
  QObject::connect(firstToSecond_, &QToolButton::clicked, root, [this] { Copy(true); });
  QObject::connect(secondToFirst_, &QToolButton::clicked, root, [this] { Copy(false); });
  Relayout();
}

CompareRow::~CompareRow() {
  for (int32_t side = 0; side < 2; ++side) {
    if (auto* sink = static_cast<EditorEvents*>(static_cast<IBRVEditEvents*>(sinks_[side].Get()))) sink->Forget();
    if (IBRVEdit* edit = Editor(side + 1)) (void)edit->SetEventSink(nullptr);
    editors_[side].reset();
  }
  images_ = nullptr;
  if (root_) static_cast<CompareWidget*>(root_.data())->Forget();
  kv::gui::DisposeWidget(root_.data());
}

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

HRESULT CompareRow::Initialise(_ctrlGrid* grid, int32_t index) {
  grid_ = grid;
  index_ = index;
  firstToSecond_->setIcon(ArrowIcon(true));
  secondToFirst_->setIcon(ArrowIcon(false));
  if (!images_) (void)kv::CreateInstance("KvParamControls.BRVImageList", &images_);
  if (images_)
    for (int32_t side = 1; side <= 2; ++side) ShowImage(Editor(side), brvImageNeeded);
  return S_OK;
}

void CompareRow::ShowImage(IBRVEdit* edit, int32_t imageId) {
  if (!images_ || !edit) return;
  kv::gui::Picture picture;
  if (SUCCEEDED(images_->get_Image(imageId, &picture))) (void)edit->put_Icon2Picture(picture);
  for (int32_t side = 1; side <= 2; ++side)
    if (Editor(side) == edit) shownImages_[side - 1] = imageId;
}

void CompareRow::Bind(IBRVEdit* edit, ICDDVariable* variable) {
  (void)edit->put_LabelText(FilterLanguageText(Val<std::string>(variable, &ICDDVariable::get_Label)));
  kv::ComPtr<ICDDType> type = Get<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
  const int32_t kind = type ? static_cast<int32_t>(Val<i_enumDDVariableType>(type, &ICDDType::get_Kind)) : -1;
  const int32_t valueType = CompareValueType(kind);
  (void)edit->put_ValueType(valueType);
  (void)edit->put_ValueWidth(valueWidth_);  // the new value type's editor
  // A row is bound again by every compare: the list starts empty each time.
  if (valueType == brvTypeList || valueType == brvTypeBitfield) {
    (void)edit->put_ValueCount(0);
    auto add = [&](const std::string& description) {
      (void)edit->put_ValueNames(-1, Variant(FilterLanguageText(description)));
    };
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
  (void)edit->put_Value(Variant(FilterLanguageText(Val<std::string>(variable, &ICDDVariable::get_DisplayString))));
}

HRESULT CompareRow::SetValues(ICDDVariable* first, ICDDVariable* second) {
  IBRVEdit* edits[2] = {Editor(1), Editor(2)};
  if (!edits[0] || !edits[1]) return E_UNEXPECTED;
  return kv::brv::Guard([&] {
    ICDDVariable* variables[2] = {first, second};
    for (int side = 0; side < 2; ++side) {
      if (!variables[side]) continue;
      Bind(edits[side], variables[side]);
      // The first editor's label, the help and the name follow the last variable given.
      (void)edits[0]->put_LabelText(FilterLanguageText(Val<std::string>(variables[side], &ICDDVariable::get_Label)));
      help_ = FilterLanguageText(Val<std::string>(variables[side], &ICDDVariable::get_Help));
      kv::ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(variables[side], &ICDDObject::get_Definition);
      name_ = definition ? Val<std::string>(definition, &ICDDDefinition::get_Name) : std::string();
    }
    if (!first || !second) {
      if (!first) (void)edits[0]->put_Enabled(false);
      if (!second) (void)edits[1]->put_Enabled(false);
      equal_ = true;
    } else {
      Variant values[2];
      for (int side = 0; side < 2; ++side) {
        kv::ComPtr<ICDDCommonVariant> value = Get<ICDDCommonVariant>(variables[side], &ICDDVariable::get_Value);
        if (value) kv::stdpages::Check(value->get_ValueAsVariant(&values[side]));
      }
      equal_ = values[0] == values[1];
      for (IBRVEdit* edit : edits) {
        (void)edit->put_ForeColor(equal_ ? kBlack : kBlue);
        (void)edit->put_ValueForeColor(equal_ ? kBlack : kBlue);
        (void)edit->put_Enabled(true);
      }
    }
    firstToSecond_->setEnabled(!equal_);
    secondToFirst_->setEnabled(!equal_);
    for (IBRVEdit* edit : edits) (void)edit->put_Locked(true);
  });
}

HRESULT CompareRow::get_Equal(bool* equal) {
  if (!equal) return E_POINTER;
  *equal = equal_;
  return S_OK;
}

HRESULT CompareRow::Synchronize(bool firstToSecond) {
  IBRVEdit* from = Editor(firstToSecond ? 1 : 2);
  IBRVEdit* to = Editor(firstToSecond ? 2 : 1);
  if (!from || !to) return E_UNEXPECTED;
  // The text as shown, so that both sides read alike.
  std::string text;
  if (SUCCEEDED(from->get_ValueText(&text))) (void)to->put_Value(Variant(text));
  ShowImage(to, brvImageChanged);
  firstToSecond_->setEnabled(false);
  secondToFirst_->setEnabled(false);
  for (IBRVEdit* edit : {from, to}) {
    (void)edit->put_ForeColor(kBlack);
    (void)edit->put_ValueForeColor(kBlack);
  }
  return S_OK;
}

HRESULT CompareRow::get_index(int32_t* index) {
  if (!index) return E_POINTER;
  *index = index_;
  return S_OK;
}

HRESULT CompareRow::RemoveChangedFlag() {
  for (int32_t side = 1; side <= 2; ++side) ShowImage(Editor(side), brvImageInfo);
  return S_OK;
}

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
  valueWidth_ = g.valueWidth;
  for (int32_t side = 1; side <= 2; ++side)
    if (IBRVEdit* edit = Editor(side)) (void)edit->put_ValueWidth(valueWidth_);
}

void CompareRow::Copy(bool firstToSecond) {
  kv::ComPtr<_ctrlRow> keep(this);  // the grid's owner may clear the grid meanwhile
  if (!grid_) return;
  if (firstToSecond)
    (void)grid_->First2Second(index_);
  else
    (void)grid_->Second2First(index_);
}

void CompareRow::OpenTip(int32_t side) {
  IBRVEdit* edit = Editor(side);
  std::string valueText;
  if (edit) (void)edit->get_ValueText(&valueText);
  const QPoint cursor = QCursor::pos();
  ShowCompareTip(side, name_, valueText, help_, cursor.x(), cursor.y());
}

void CompareRow::Pressed() {
  HideCompareTip();
  if (grid_) (void)grid_->RowClick(index_);
}

HRESULT CreateCompareRow(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<CompareRow>(outer, iid, ppv);
}

}  // namespace kv::fdtcontainer
