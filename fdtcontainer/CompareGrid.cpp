// ctrlGrid: a caption bar of three captions over a scrolled list of compare rows.
#include "fdtcontainer/CompareGrid.h"

#include "fdtcontainer/CompareWidget.h"

#include <QFont>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include "platform/com/ComServer.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtcontainer {
namespace {

// Position and size are truncated separately, so a converted right or bottom edge can lie a pixel
// short. A row of 400 twips becomes 26 pixels high, while the row tops fall at 0, 26, 53 and 80.
QRect PixelRect(const TwipRect& r) { return QRect(Pixels(r.left), Pixels(r.top), Pixels(r.width), Pixels(r.height)); }

// The counted reference ends with this function, so the plain pointer stays good only while the
// caller holds the row. An object without ICompareSelf gives null.
CompareRow* RowOf(IUnknown* row) {
  auto self = kv::QueryAs<ICompareSelf>(row);
  return self ? self->RowSelf() : nullptr;
}

}  // namespace

// Builds the widget tree once; later sizes and positions come from Relayout alone. The resize
// handler captures this without counting it, which is why the destructor calls Forget on the root
// before disposing of it.
CompareGrid::CompareGrid() {
  auto* root = new CompareWidget("ctrlGrid");
  root->onResize = [this] { Relayout(); };
  root->onPress = [] { HideCompareTip(); };
  root_ = root;
  root->resize(Pixels(5025), Pixels(4620));
  caption_ = new QWidget(root);
  caption_->setObjectName("picCaption");
  // A child widget paints no background of its own by default, so without this the palette colour
  // set below would not show.
  caption_->setAutoFillBackground(true);
  QPalette palette = caption_->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Dark));  // the application workspace's colour
  caption_->setPalette(palette);
  for (int i = 0; i < 3; ++i) {
    headers_[i] = new QWidget(caption_);
    headers_[i]->setObjectName(QString("picHeader%1").arg(i + 1));
    labels_[i] = new QLabel(headers_[i]);
    labels_[i]->setObjectName(QString("lblCaption%1").arg(i));
    QFont font = labels_[i]->font();
    font.setBold(true);
    labels_[i]->setFont(font);
    labels_[i]->move(0, Pixels(60));
  }
  area_ = new QScrollArea(root);
  area_->setObjectName("scrVertical");
  area_->setFrameShape(QFrame::NoFrame);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Qt is not left to decide about the bar: Relayout switches it on or off from the computed
  // geometry.
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Keeps the area from resizing the content to its viewport; Relayout sets the content size
  // itself.
  area_->setWidgetResizable(false);
  // 40 twips are 2 pixels and the page step of 80 twips is 5. The lower bound of 1 keeps the bar
  // moving if the steps are ever made smaller than a pixel.
  area_->verticalScrollBar()->setSingleStep(std::max(1, Pixels(40)));
  area_->verticalScrollBar()->setPageStep(std::max(1, Pixels(80)));
  // Created without a parent because setWidget takes ownership of it.
  content_ = new QWidget;
  content_->setObjectName("rows");
  area_->setWidget(content_);
  controls_ = std::make_unique<kv::gui::ControlCollection>(content_);
  // Qt holds back the resize event of a hidden widget until it is shown, so the first layout is
  // done by hand.
  Relayout();
}

// The order matters. Rows hold an uncounted pointer to this grid and may outlive it through other
// references, so they are detached first. The controls go while their parent widget still exists,
// and the root forgets its handlers before it is disposed of. The root may already be null if Qt
// deleted it with its parent.
CompareGrid::~CompareGrid() {
  for (const auto& row : rows_)
    if (CompareRow* r = RowOf(row.Get())) r->Detach();
  rows_.clear();
  hosts_.clear();
  controls_.reset();
  sink_ = nullptr;
  if (root_) static_cast<CompareWidget*>(root_.data())->Forget();
  kv::gui::DisposeWidget(root_.data());
}

HRESULT CompareGrid::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = root_.data();
  return root_ ? S_OK : E_UNEXPECTED;
}

HRESULT CompareGrid::StrToArray(const std::string& str, std::vector<std::string>* parts, const std::string& separator) {
  if (!parts) return E_POINTER;
  *parts = SplitTerminated(str, separator);
  return S_OK;
}

// The local reference keeps the sink alive during the call, even if the handler replaces or clears
// it through SetEventSink. Without a sink the event is dropped and counts as success.
HRESULT CompareGrid::First2Second(int32_t row) {
  kv::ComPtr<_ctrlGridEvents> sink = sink_;
  return sink ? sink->firstToSecond(row) : S_OK;
}

HRESULT CompareGrid::Second2First(int32_t row) {
  kv::ComPtr<_ctrlGridEvents> sink = sink_;
  return sink ? sink->SecondToFirst(row) : S_OK;
}

HRESULT CompareGrid::RowClick(int32_t row) {
  kv::ComPtr<_ctrlGridEvents> sink = sink_;
  return sink ? sink->Click(row) : S_OK;
}

HRESULT CompareGrid::SetEventSink(_ctrlGridEvents* sink) {
  sink_ = sink;
  return S_OK;
}

// GridCaptions returns exactly three entries, so the fixed loop is in range. The labels are in no
// Qt layout, so each must be fitted to its new text or a longer one would be cut off.
HRESULT CompareGrid::put_FormatString(const std::string& text) {
  const std::vector<std::string> captions = GridCaptions(text);
  for (int i = 0; i < 3; ++i) {
    labels_[i]->setText(QString::fromStdString(captions[i]));
    labels_[i]->adjustSize();
  }
  return S_OK;
}

std::string CompareGrid::Caption(int32_t column) const {
  return column >= 0 && column < 3 ? labels_[column]->text().toStdString() : std::string();
}

CompareRow* CompareGrid::Row(std::size_t position) const {
  return position < rows_.size() ? RowOf(rows_[position].Get()) : nullptr;
}

// Creates a row control, ties it to this grid and then gives it its values. The number is used up
// before anything can fail, so a failed creation leaves a gap, and row numbers can then differ
// from positions in rows_. If only SetValues fails, the row stays in the grid and the error is
// returned.
HRESULT CompareGrid::AddItem(ICDDVariable* first, ICDDVariable* second) {
  const int32_t n = count_++;
  HRESULT hr = S_OK;
  kv::gui::ControlHost* host = controls_->Add(kProgIdRow, "row" + std::to_string(n), content_, &hr);
  if (!host) return FAILED(hr) ? hr : E_FAIL;
  kv::ComPtr<_ctrlRow> row = host->As<_ctrlRow>();
  if (!row) return E_NOINTERFACE;
  // hosts_ and rows_ must grow together, because Relayout reads both with the same position.
  hosts_.push_back(host);
  rows_.push_back(row);
  kv::IgnoreFailed(row->Initialise(this, n), "Initialise");
  hr = row->SetValues(first, second);
  host->SetVisible(true);
  Relayout();
  return hr;
}

// Searches by the row's own number, not by position. The result is not counted; rows_ keeps it
// alive until Clear.
_ctrlRow* CompareGrid::FindRow(int32_t index) const {
  for (const auto& row : rows_) {
    int32_t i = -1;
    if (SUCCEEDED(row->get_index(&i)) && i == index) return row.Get();
  }
  return nullptr;
}

// An unknown row number is no error here: nothing changes and the result is S_OK.
HRESULT CompareGrid::SetItem(ICDDVariable* first, ICDDVariable* second, int32_t row) {
  _ctrlRow* r = FindRow(row);
  return r ? r->SetValues(first, second) : S_OK;
}

HRESULT CompareGrid::get_Equal(int32_t row, bool* equal) {
  if (!equal) return E_POINTER;
  *equal = false;
  if (_ctrlRow* r = FindRow(row)) return r->get_Equal(equal);
  return S_OK;
}

HRESULT CompareGrid::Syncronize(int32_t row, bool firstToSecond) {
  _ctrlRow* r = FindRow(row);
  return r ? r->Synchronize(firstToSecond) : S_OK;
}

// Detaches the rows, removes their controls and starts the numbering again at 0. Both lists must
// be empty before Relayout, which would otherwise use hosts that are gone.
HRESULT CompareGrid::Clear() {
  for (const auto& row : rows_)
    if (CompareRow* r = RowOf(row.Get())) r->Detach();
  // The names are collected first, since removing a control while walking the collection by
  // position would shift the ones that follow.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < controls_->Count(); ++i) {
    const std::string& name = controls_->Item(i)->Name();
    if (name.rfind("row", 0) == 0) names.push_back(name);
  }
  for (const std::string& name : names) kv::IgnoreFailed(controls_->Remove(name), "Remove");
  count_ = 0;
  hosts_.clear();
  rows_.clear();
  Relayout();
  return S_OK;
}

HRESULT CompareGrid::get_Count(int32_t* count) {
  if (!count) return E_POINTER;
  *count = count_;
  return S_OK;
}

HRESULT CompareGrid::RemoveChangedFlag() {
  for (const auto& row : rows_) kv::IgnoreFailed(row->RemoveChangedFlag(), "RemoveChangedFlag");
  return S_OK;
}

// Turns the widget's pixels into twips, has LayoutCompareGrid do the arithmetic and turns the
// result back into pixels. Does nothing once the root widget is gone.
void CompareGrid::Relayout() {
  if (!root_) return;
  const int32_t width = root_->width() * kTwipsPerPixel, height = root_->height() * kTwipsPerPixel;
  // The last headers go back in, so a grid narrowed to 5415 twips or less keeps the header widths
  // it had before.
  geometry_ = LayoutCompareGrid(width, height, static_cast<int32_t>(rows_.size()), geometry_.headers);
  caption_->setGeometry(0, 0, root_->width(), Pixels(kCaptionHeight));
  const TwipRect* boxes[3] = {&geometry_.headers.first, &geometry_.headers.second, &geometry_.headers.third};
  for (int i = 0; i < 3; ++i) headers_[i]->setGeometry(PixelRect(*boxes[i]));
  area_->setGeometry(0, Pixels(kCaptionHeight), root_->width(), std::max(0, root_->height() - Pixels(kCaptionHeight)));
  // Without a bar the user could not scroll back, so an old offset must not stay.
  if (!geometry_.scrollVisible) area_->verticalScrollBar()->setValue(0);
  area_->setVerticalScrollBarPolicy(geometry_.scrollVisible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  content_->resize(Pixels(50 + geometry_.rowWidth), Pixels(geometry_.contentHeight));
  for (std::size_t i = 0; i < hosts_.size(); ++i) {
    // The position serves as the number if get_index fails. The place follows the number: row 3
    // starts at 1200 twips, which is pixel 80.
    int32_t index = static_cast<int32_t>(i);
    kv::IgnoreFailed(rows_[i]->get_index(&index), "get_index");
    hosts_[i]->Move(Pixels(50), Pixels(index * kRowHeight), Pixels(geometry_.rowWidth), Pixels(kRowHeight));
  }
}

HRESULT CreateCompareGrid(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<CompareGrid>(outer, iid, ppv);
}

}  // namespace kv::fdtcontainer
