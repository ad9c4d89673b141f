/*
 * Builds the page of a display dialog from the model's rows, places and scrolls the controls on
 * it, and keeps them in step with notifications. Initialize runs build passes, in which BuildRow
 * turns a row into an item with its hosted control; LayoutDisplay then computes rectangles, moves
 * the hosts and settles the scroll bars. owned_ holds the items, list_ gives their slots and map_
 * finds them by id; an item taken off leaves a null slot and waits in removed_. Call-backs change
 * single items or start a rebuild, and what they let go of waits in releases_ until the outermost
 * CallScope ends.
 */
#include "framecontrols/displaydlg/DisplayDlgControl.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "displaycontrols/dtmobjects/EntryMatch.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "displaycontrols/dtmobjects/VariantTable.h"
#include "displaycontrols/static/StaticCallbacks.h"
#include "framecontrols/displaydlg/TypeConverter.h"
#include "guixml/IGuiXmlModel.h"
#include "guixml/ReaderServices.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/Keys.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::fparts {

using kv::dtm::TableCell;
using kv::dtm::TableRows;
using kv::dtm::VariantInt32;
using kv::dtm::VariantText;
using namespace kv::guixml;

namespace {

// Columns of a display row as BuildRow reads them: 0 id, 1 label reference, 2 legend, 3 display
// condition, 4 alignment, 5 format control, 6 parameter type, 7 style, 8 to 14 the font values.
constexpr int32_t kRowColumns = 15;

// Frees what the dialog let go of once the outermost call into it has returned.
class CallScope {
public:
  // Scopes nest: an inner one only raises and lowers the depth, so a control let go of deep inside
  // a call-back stays alive until the outer member function is done with it.
  explicit CallScope(ReleaseQueue& queue) : queue_(queue) { queue_.Enter(); }
  ~CallScope() { queue_.Leave(); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

private:
  ReleaseQueue& queue_;
};

// The progress display the frame hands over: a reader progress sink, else a progress bar.
class Progress {
public:
  // At most one of the two pointers is set, so a window that is both kinds is not advanced twice.
  // Both casts give null for a null window, and then the calls do nothing.
  explicit Progress(QWidget* window)
      : sink_(dynamic_cast<IProgressSink*>(window)), bar_(sink_ ? nullptr : qobject_cast<QProgressBar*>(window)) {}
  void SetRange(int32_t low, int32_t high) {
    if (sink_) sink_->SetRange(low, high);
    if (bar_) bar_->setRange(low, high);
  }
  void SetStep(int32_t step) {
    if (sink_) sink_->SetStep(step);
    step_ = step;
  }
  void StepIt() {
    if (sink_) sink_->StepIt();
    // A QProgressBar ignores values above its maximum, hence the clamp: at value 9 of 10 with step
    // 3 the bar goes to 10 instead of staying at 9.
    if (bar_) bar_->setValue(std::min(bar_->value() + step_, bar_->maximum()));
  }
  void SetPos(int32_t pos) {
    if (sink_) sink_->SetPos(pos);
    if (bar_) bar_->setValue(pos);
  }
  bool Any() const { return sink_ || bar_; }

private:
  IProgressSink* sink_;
  QProgressBar* bar_;
  int32_t step_ = 1;
};

// The call-backs answer S_OK whatever happens inside them.
template <class Body>
HRESULT Swallowing(Body body) {
  try {
    // A return inside the body leaves only the body, so the early exits of the call-backs end in
    // S_OK as well. Exceptions stop here because they must not cross a COM interface.
    body();
  } catch (...) {
    kv::IgnoreFailure();
  }
  return S_OK;
}

// Translates Qt slider actions into Windows scroll codes, so that bars, keys and wheel share one
// set of scroll rules. The vertical names serve the horizontal bar too, since Windows gives
// SB_LINEUP and SB_LINELEFT, for instance, the same value. Actions without a counterpart become
// SB_ENDSCROLL.
int32_t ScrollCodeOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return SB_ENDSCROLL;
  }
}

}  // namespace

// The page: a scroll area whose client area holds the items' controls at their scrolled places.
// Bar actions, keys and the wheel go through the dialog's scroll rules.
class DisplayDlgWidget final : public QAbstractScrollArea {
public:
  explicit DisplayDlgWidget(CDisplayDlgControl* owner) : owner_(owner) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Qt must not decide by itself when a bar shows. ApplyScrollBars sets the policies from
    // scroll_, and ClientSize relies on those same flags.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resize(600, 420);  // 400 x 259 dialog units
    // When this signal arrives, sliderPosition() already holds Qt's proposed place while value()
    // is still the old one. The proposal is read first and then taken back, so only the dialog
    // moves the bar. With value 40 and a drag to 90, thumb becomes 90, the slider returns to 40,
    // and OnHScroll decides where it ends.
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
      QScrollBar* bar = horizontalScrollBar();
      const int32_t code = ScrollCodeOf(action);
      const int thumb = bar->sliderPosition();
      bar->setSliderPosition(bar->value());
      if (owner_) owner_->OnHScroll(code, thumb);
    });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
      QScrollBar* bar = verticalScrollBar();
      const int32_t code = ScrollCodeOf(action);
      const int thumb = bar->sliderPosition();
      bar->setSliderPosition(bar->value());
      if (owner_) owner_->OnVScroll(code, thumb);
    });
  }
  // Either side may go first. If the widget is deleted by its parent, the dialog learns of it
  // here; if the dialog goes first, it has called Release and owner_ is null, so nothing calls
  // into a dying object.
  ~DisplayDlgWidget() override {
    if (owner_) owner_->WidgetGone();
  }
  void Release() { owner_ = nullptr; }
  QSize sizeHint() const override {
    if (!owner_) return QAbstractScrollArea::sizeHint();
    const PageSize need = owner_->NeededSize();
    return {need.width, need.height};
  }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    // A key that scrolls nothing is ignored, which makes Qt offer it to the parent widget.
    if (owner_ && owner_->OnKeyDown(kv::gui::VirtualKeyOf(event->key()), ctrl))
      event->accept();
    else
      event->ignore();
  }
  void wheelEvent(QWheelEvent* event) override {
    if (owner_) kv::IgnoreFailed(owner_->MouseWheel(event->angleDelta().y(), 0), "MouseWheel");
    // Accepted even when nothing scrolled, so that the wheel does not move a scroll area around
    // this page.
    event->accept();
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    if (owner_) owner_->OnSize();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    event->accept();
  }
  void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }
  // The items are placed by the dialog: nothing moves with the bars by itself.
  void scrollContentsBy(int, int) override {}

private:
  CDisplayDlgControl* owner_;
};

struct CDisplayDlgControl::FocusMemory {
  // A QPointer turns null when its widget is deleted. The remembered field often belongs to a
  // control that is about to be replaced, and a plain pointer would dangle.
  QPointer<QWidget> remembered;
};

// ---------------------------------------------------------------------------------------------
// ObjectObserverBinding

ObjectObserverBinding::~ObjectObserverBinding() { Detach(); }

// Binds one mode's observer but leaves it disabled; Switch turns it on. Manager, call-back and
// object are taken from the first call that supplies them and kept until Detach, so later
// arguments do not replace them. Returns S_FALSE when the manager or call-back is missing or the
// index is out of range.
HRESULT ObjectObserverBinding::Attach(ISDKDDObjectID* object, ISDKManager* manager, ISDKObserverCallback* callback,
                                      int32_t index) {
  try {
    if (!manager_) manager_ = manager;
    if (!callback_) callback_ = callback;
    if (!manager_ || !callback_ || !Valid(index)) return S_FALSE;
    Mode& m = modes_[index];
    if (!m.object) m.object = object;
    if (m.observer) {
      // The old observer has to be disabled and detached with its own handle before that handle is
      // cleared. After this, a failure at any later step leaves the mode without an observer, and
      // Switch passes over it.
      if (m.enabled) kv::IgnoreFailed(m.observer->Disable(m.handle), "Disable");
      kv::IgnoreFailed(m.observer->Detach(m.handle), "Detach");
    }
    m.observer.Reset();
    m.objectObserver.Reset();
    m.enabled = false;
    m.handle = 0;
    HRESULT hr = manager_->GetObjectObserver(m.object.Get(), m.objectObserver.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !m.objectObserver) return FAILED(hr) ? hr : E_FAIL;
    hr = m.objectObserver->GetObserver(kind_, m.observer.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !m.observer) {
      m.observer.Reset();
      return FAILED(hr) ? hr : E_FAIL;
    }
    hr = m.observer->Attach(0, callback_.Get(), &m.handle);
    if (FAILED(hr)) m.observer.Reset();
    return hr;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;
  }
}

// Keeps at most one mode enabled. The mode already enabled is left alone, without a new Enable
// call. A mode that has no observer ends with none enabled, still with S_OK, and a failed Enable
// leaves the flag false so that the next call tries again.
HRESULT ObjectObserverBinding::Switch(int32_t index) {
  if (!Valid(index) || modes_[index].enabled) return S_OK;
  DisableAll();
  Mode& m = modes_[index];
  if (m.observer && SUCCEEDED(m.observer->Enable(m.handle))) m.enabled = true;
  return S_OK;
}

void ObjectObserverBinding::DisableAll() {
  for (Mode& m : modes_) {
    if (m.observer && m.enabled) kv::IgnoreFailed(m.observer->Disable(m.handle), "Disable");
    m.enabled = false;
  }
}

// Clears the objects, manager and call-back too, so a later Attach can bind to new ones. A second
// call finds nothing left to do, which lets both Disconnect and the destructor use it.
void ObjectObserverBinding::Detach() {
  DisableAll();
  for (Mode& m : modes_) {
    if (m.observer) kv::IgnoreFailed(m.observer->Detach(m.handle), "Detach");
    m = Mode{};
  }
  manager_.Reset();
  callback_.Reset();
}

// ---------------------------------------------------------------------------------------------
// CDisplayDlgControl

CDisplayDlgControl::CDisplayDlgControl() : focus_(std::make_unique<FocusMemory>()) {
  widget_ = new DisplayDlgWidget(this);
}

CDisplayDlgControl::~CDisplayDlgControl() {
  // Disconnect comes first because the items' controls live in the page and the call-backs still
  // point to this object. Release then cuts the widget's way back before the widget is disposed
  // of.
  kv::IgnoreFailed(Disconnect(), "Disconnect");
  if (widget_) {
    widget_->Release();
    kv::gui::DisposeWidget(widget_);
    widget_ = nullptr;
  }
}

QWidget* CDisplayDlgControl::Page() const { return widget_ ? widget_->viewport() : nullptr; }

// Computed from the outer widget and the flags in scroll_, not from the viewport: while
// UpdateScrollBars is deciding, the flags are new but the Qt policies are still the old ones. A
// widget 600 wide with a vertical bar of 16 gives 584.
void CDisplayDlgControl::ClientSize(int32_t* width, int32_t* height) const {
  *width = *height = 0;
  if (!widget_) return;
  *width = widget_->width() - (scroll_.vertical.shown ? widget_->verticalScrollBar()->sizeHint().width() : 0);
  *height = widget_->height() - (scroll_.horizontal.shown ? widget_->horizontalScrollBar()->sizeHint().height() : 0);
}

HRESULT CDisplayDlgControl::GetControlWindow(QWidget** window) {
  if (!window) return E_POINTER;
  *window = widget_;
  return S_OK;
}

// Status 1 has a slot of its own and any other status shares slot 0. It returns a reference so
// that BuildPass can fill the slot, which is why the status must be set before this is called.
kv::ComPtr<ISDKDDObjectID>& CDisplayDlgControl::MenuObjectSlot() { return menuObject_[Status() == 1 ? 1 : 0]; }

// The pointers are borrowed from the members without a reference of their own, so a binding is for
// immediate use and must not outlast a Disconnect.
DisplayBinding CDisplayDlgControl::Binding() {
  DisplayBinding b;
  b.model = model_.Get();
  b.manager = manager_.Get();
  b.processing = processing_.Get();
  b.owner = static_cast<IBaseDisplayDlg*>(this);
  b.menuObject = MenuObjectSlot().Get();
  b.status = Status();
  return b;
}

// --- The build --------------------------------------------------------------------------------

namespace {
// A failure that ends Initialize (not only the pass).
struct EndInitialize {
  HRESULT hr;
};
}  // namespace

HRESULT CDisplayDlgControl::Initialize(const std::string& moduleId, const std::string& menuId,
                                       const std::string& displayId, IUnknown* model, IUnknown* sdkManager,
                                       IUnknown* ddProcessing, IUnknown* menuObject,
                                       kv::gui::FrameCommandSink* commandSink, QWidget* progress, int32_t status) {
  // A call that arrives while a build is running, for example from SetType, must not tear down the
  // lists under it. It only marks a rebuild and returns S_FALSE; the outer call then runs another
  // pass. The nested arguments are dropped, as a rebuild works from the stored members.
  if (++buildDepth_ > 1) {
    rebuildPending_ = true;
    --buildDepth_;
    return S_FALSE;
  }
  CallScope scope(releases_);
  HRESULT hr = S_FALSE;
  try {
    for (int32_t pass = 1;; ++pass) {
      hr = BuildPass(moduleId, menuId, displayId, model, sdkManager, ddProcessing, menuObject, commandSink, progress,
                     status);
      if (!rebuildPending_) break;
      // Cleared before the next pass, so that only a request made during that pass asks for one
      // more. A pass that leaves nothing pending ends the loop with its own result, even when it
      // is the last one allowed.
      rebuildPending_ = false;
      // Each pass can provoke the next one (a notification that arrives while it builds); a
      // display that never settles ends with a failure instead of rebuilding for ever.
      if (pass == kMaxBuildPasses) {
        kv::SetErrorInfo(kv::dtm::kDisplayDlgControlProgId, kNoSettledBuild);
        hr = E_FAIL;
        break;
      }
    }
  } catch (const EndInitialize& end) {
    // The pending mark is dropped with the failed build; otherwise the next Initialize would run a
    // pass nobody asked for. Since the exception skips the end of BuildPass, a first build stays a
    // first build and reads its arguments again next time.
    hr = end.hr;
    rebuildPending_ = false;
  } catch (...) {
    kv::IgnoreFailure();
    hr = E_FAIL;
    rebuildPending_ = false;
  }
  --buildDepth_;
  return hr;
}

HRESULT CDisplayDlgControl::BuildPass(const std::string& moduleId, const std::string& menuId,
                                      const std::string& displayId, IUnknown* model, IUnknown* sdkManager,
                                      IUnknown* ddProcessing, IUnknown* menuObject,
                                      kv::gui::FrameCommandSink* commandSink, QWidget* progressWindow, int32_t status) {
  ++passes_;
  if (firstBuild_) {
    // Set before the queries below, because MenuObjectSlot picks its slot by the status.
    status_.SetStatus(status);
    moduleId_ = moduleId;
    menuId_ = menuId;
    displayId_ = displayId;
    commands_ = commandSink;
    progress_ = progressWindow;
    HRESULT hr = kv::display::QueryOptional(model, model_);
    if (SUCCEEDED(hr)) hr = kv::display::QueryOptional(sdkManager, manager_);
    if (SUCCEEDED(hr)) hr = kv::display::QueryOptional(ddProcessing, processing_);
    if (SUCCEEDED(hr)) hr = kv::display::QueryOptional(menuObject, MenuObjectSlot());
    if (FAILED(hr)) throw EndInitialize{hr};
  }
  // Model, manager and processing are required, while a missing menu object is accepted. Returning
  // here leaves firstBuild_ true, so a later Initialize can still supply them.
  if (!model_ || !manager_ || !processing_) return S_FALSE;
  if (firstBuild_) {
    const HRESULT hr = ReadModuleFeaturesAndMenu();
    if (FAILED(hr)) throw EndInitialize{hr};
  }

  kv::ComPtr<ITypeConverter> converter;
  HRESULT result = kv::CreateInstance(kTypeConverterProgId, &converter);
  if (FAILED(result)) return result;
  if (!converter) return E_FAIL;

  std::string imagePath;
  Variant rows;
  int32_t condition = 0;
  result = model_->GetDisplayItems(moduleId_, displayId_, &imagePath, &rows, &condition);
  rwCondition_ = condition != 0;
  if (FAILED(result)) throw EndInitialize{result};
  if (rows.Type() == (VT_ARRAY | VT_VARIANT) && rows.Array().Dimensions() == 2) {
    const int32_t count = TableRows(rows);
    // The old controls go only after the new rows have been read and have the right shape. An
    // answer that is no two-dimensional table leaves the present page standing.
    DestroyControls();
    Progress progress(progress_);
    progress.SetRange(0, count);
    progress.SetStep(1);
    for (int32_t r = 0; r < count; ++r)
      if (BuildRow(*converter, rows, r) == S_OK) progress.StepIt();
    // Ties menu entries to the variables of this display by index. SetMenuItemsExt needs that link
    // later, when the ids have changed and comparing texts would no longer find the variable.
    if (firstBuild_ && placeholders_) {
      for (CDisplayMenuEntry& entry : menuEntries_) {
        if (!entry.refersToDisplay) continue;
        for (const auto& variable : variables_)
          if (variable->varId == entry.itemId) {
            entry.displayVariableIndex = variable->index;
            break;
          }
      }
    }
    // Rows that got no item made no step, so the display is moved to the end here: with 10 rows
    // and 2 skipped, it would otherwise stop two steps short.
    progress.SetPos(count);
    result = S_OK;
  }
  if (!FAILED(result)) {
    result = ComputeLayout();
    // Switch does nothing for a mode that is already enabled. Turning the menu observer off here
    // is what makes EnableAllObservers enable it afresh after a rebuild.
    if (SUCCEEDED(result) && !firstBuild_) menuObserver_.DisableAll();
  }
  firstBuild_ = false;
  if (!FAILED(result)) {
    EnableAllObservers();
    result = LayoutDisplay();
  }
  return result;
}

HRESULT CDisplayDlgControl::ReadModuleFeaturesAndMenu() {
  OptText value;
  HRESULT hr = model_->GetModuleFeature(moduleId_, "DisplayConfirmation", &value);
  if (FAILED(hr)) return hr;
  // Only S_OK brings a value; another success code keeps the present setting. The text is reset
  // before it is used for the second feature, so that the first one cannot show through.
  if (hr == S_OK) confirmation_ = DisplayConfirmationFeature(value);
  value.reset();
  hr = model_->GetModuleFeature(moduleId_, "DisplayMaxValueUnitWidth", &value);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) maxValueUnit_ = MaxValueUnitWidthFeature(value, maxValueUnit_);

  Variant items;
  hr = model_->GetMenuItems(moduleId_, menuId_, &items);
  if (FAILED(hr)) return hr;
  // A first build that ended early and is run again starts its lists afresh.
  menuEntries_.clear();
  const int32_t count = TableRows(items);
  for (int32_t r = 0; r < count; ++r) {
    Variant id, reference;
    if (!TableCell(items, r, 0, &id)) continue;
    const std::string itemId = VariantText(id);
    std::string label, itemDisplay;
    int32_t conditional = 0, icon = 0xFFFF;
    ItemType type = ITEM_UNKNOWN;
    // Entries that cannot be read or are no variables are left out without failing the build.
    if (FAILED(model_->GetItemInfo(moduleId_, menuId_, itemId, &label, &conditional, &icon, &itemDisplay, &type)) ||
        type != ITEM_VARIABLE)
      continue;
    kv::Discard(TableCell(items, r, 1, &reference));
    CDisplayMenuEntry entry;
    entry.itemId = itemId;
    entry.refersToDisplay = VariantText(reference) == displayId_;
    entry.numbered = kv::dtm::ParseUnderscoreNumber(itemId, &entry.number);
    // Unnumbered entries carry -1, whatever the parse left in the field.
    if (!entry.numbered) entry.number = -1;
    menuEntries_.push_back(std::move(entry));
  }

  // Made once, so a repeated first build keeps the existing call-back. It is told its window
  // before it is attached, and the observer stays disabled until the page is built. If any of this
  // fails, the dialog still works, only without menu notifications.
  if (!menuCallback_) {
    kv::ComPtr<IStaticStatusCallback> callback;
    if (SUCCEEDED(kv::CreateInstance(kv::display::kStaticStatusCallbackProgId, &callback)) && callback) {
      menuCallback_ = callback;
      kv::IgnoreFailed(menuCallback_->SetMenuItemsExtWindow(static_cast<IBaseDisplayDlg*>(this)),
                       "SetMenuItemsExtWindow");
      kv::IgnoreFailed(menuObserver_.Attach(MenuObjectSlot().Get(), manager_.Get(),
                                            QueryAs<ISDKObserverCallback>(menuCallback_.Get()).Get(), Status()),
                       "Attach");
    }
  }
  return S_OK;
}

// Makes one item from one row. S_OK means an item was added, S_FALSE that the row was passed over,
// and E_INVALIDARG that a cell is missing; BuildPass goes on with the next row in each case. A
// failure to read the type or the control class throws and ends Initialize.
HRESULT CDisplayDlgControl::BuildRow(ITypeConverter& converter, const Variant& rows, int32_t r) {
  Variant cells[kRowColumns];
  for (int32_t c = 0; c < kRowColumns; ++c)
    if (!TableCell(rows, r, c, &cells[c])) return E_INVALIDARG;
  const int32_t parType = VariantInt32(cells[6]);
  const int32_t style = VariantInt32(cells[7]);
  std::string varId = VariantText(cells[0]);
  int32_t varType = TYPE_UNKNOWN;
  int32_t handling = kREADWRITE;
  HRESULT hr = S_OK;
  if (parType == PAR_METHODE || parType == PAR_VARIABLE) {
    VarType type = TYPE_UNKNOWN;
    HandlingType handlingType = kREADWRITE;
    hr = model_->GetParameterType(varId, static_cast<ParType>(parType), &type, &handlingType);
    if (FAILED(hr)) throw EndInitialize{hr};
    varType = type;
    handling = handlingType;
    if (parType == PAR_VARIABLE) {
      // Variable rows are recorded even if they get no control below. Suppose row 4 has a numbered
      // placeholder id: the first build skips it but keeps its entry. SetMenuItemsExt later gives
      // the entry a real id, SetType stores the reported type and starts a rebuild, and the other
      // branch then builds row 4 from the entry.
      if (firstBuild_) {
        if (r == 0) {
          // A first build that ended early and is run again starts its lists afresh.
          for (auto& entry : variables_) DetachTypeObserver(*entry);
          variables_.clear();
        }
        auto entry = std::make_unique<CDisplayVariableEntry>();
        entry->row = r;
        entry->varId = varId;
        entry->varType = varType;
        entry->numbered = kv::dtm::ParseUnderscoreNumber(varId, &entry->number);
        if (!entry->numbered) entry->number = -1;
        entry->index = static_cast<int32_t>(variables_.size());
        if (entry->numbered) placeholders_ = true;
        variables_.push_back(std::move(entry));
      } else {
        for (auto it = variables_.rbegin(); it != variables_.rend(); ++it) {
          if ((*it)->row != r) continue;
          // Only placeholder entries override the model's row. For other variables the id and type
          // just read remain in force.
          if ((*it)->numbered) {
            varType = (*it)->varType;
            varId = (*it)->varId;
          }
          break;
        }
      }
    }
  }
  const RowMapping m = MapDisplayRow(parType, style, varType, handling);
  if (m.result != S_OK) hr = m.result;
  const bool layoutOnly = parType >= PAR_MODULE && parType <= PAR_HEADLINE;
  int32_t number = 0;
  // A variable id gets one item, the first row winning, whereas rows from PAR_MODULE to
  // PAR_HEADLINE may repeat. An id that still parses as a placeholder gets no control until it has
  // been replaced.
  if ((!layoutOnly && map_.count(varId)) || kv::dtm::ParseUnderscoreNumber(varId, &number) || FAILED(hr))
    return FAILED(hr) ? hr : S_FALSE;

  std::string controlClass;
  hr = converter.GetControlProgID(m.varType, m.handlingType, &controlClass);
  if (FAILED(hr)) throw EndInitialize{hr};

  CDisplayControl::Row texts{varId,
                             VariantText(cells[1]),
                             VariantText(cells[2]),
                             VariantInt32(cells[3]),
                             VariantText(cells[4]),
                             VariantText(cells[5]),
                             moduleId_,
                             menuId_,
                             displayId_,
                             controlClass};
  auto item = std::make_unique<CDisplayControl>(Page(), std::move(texts), releases_);
  item->handlingType = m.handlingType;
  FontInfo font;
  for (size_t f = 0; f < font.size(); ++f) font[f] = cells[8 + f];
  // Costs only this row, not the page. The item goes through DestroyControl because it may already
  // be partly connected when a step fails.
  if (FAILED(ConfigureItem(*item, parType, m, font))) {
    DestroyControl(std::move(item));
    return S_FALSE;
  }
  if (parType != PAR_EMPTYELEMENT) map_.emplace(varId, item.get());
  // The index equals the item's slot in list_ for as long as the item lives; Restore depends on it
  // to put the item back in its place. list_ and map_ hold plain pointers, which stay valid
  // because moving the unique_ptr does not move the item.
  item->index = static_cast<int32_t>(list_.size());
  list_.push_back(item.get());
  owned_.push_back(std::move(item));
  return S_OK;
}

HRESULT CDisplayDlgControl::ConfigureItem(CDisplayControl& item, int32_t parType, const RowMapping& m,
                                          const FontInfo& font) {
  // A control may exist even though creation reports a failure. It is given its owner in that case
  // too, and the failure is returned right after.
  const HRESULT created = item.CreateControlWindow();
  if (item.Control())
    kv::IgnoreFailed(item.SetBaseDisplayDlg(static_cast<IBaseDisplayDlg*>(this)), "SetBaseDisplayDlg");
  if (FAILED(created)) return created;
  HRESULT hr = item.SetTypeInfo(parType, m.varType, m.controlType);
  if (FAILED(hr)) return hr;
  hr = item.SetCmdHandlerWindow(commands_);
  if (FAILED(hr)) return hr;
  // The write denial and the handling type must be in the item before SendHandlingType, which
  // works out from them whether the control may write.
  item.writeDenied = writeDenied_;
  item.handlingType = m.handlingType;
  hr = item.SendHandlingType();
  item.HandlingByDisplay();
  if (FAILED(hr)) return hr;
  if (parType == PAR_HEADLINE || parType == PAR_MODULE) {
    hr = item.SetFontInfo(font);
    if (FAILED(hr)) return hr;
  }
  if (parType == PAR_MODULE) {
    hr = item.SendConnectionStatus(busId_, connection_);
    if (FAILED(hr)) return hr;
    hr = item.SendFunctionID(functionId_);
    if (FAILED(hr)) return hr;
  }
  hr = item.ConnectControl(Binding());
  if (FAILED(hr)) return hr;
  // From here on the control is connected and usable, so a failure is only noted. The steps above
  // return their failures, and BuildRow then drops the item.
  kv::IgnoreFailed(item.SendDisplayStyle(displayStyle_), "SendDisplayStyle");
  kv::IgnoreFailed(item.SendDisplayConfirmation(confirmation_), "SendDisplayConfirmation");
  kv::IgnoreFailed(item.EnableObservers(Status()), "EnableObservers");
  return S_OK;
}

void CDisplayDlgControl::DestroyControl(std::unique_ptr<CDisplayControl> item) {
  if (!item) return;
  // Disconnecting and releasing the observers come before queueing, so the item waits there
  // detached. It is not deleted directly because the present call may have come from that very
  // item.
  kv::IgnoreFailed(item->DisconnectControl(true), "DisconnectControl");
  item->ReleaseObservers();
  releases_.Later(std::move(item));
}

void CDisplayDlgControl::DestroyControls() {
  // The lists are emptied before the first item is disconnected. A call that comes back in during
  // the disconnect finds no items rather than half-destroyed ones.
  auto owned = std::move(owned_);
  owned_.clear();
  list_.clear();
  map_.clear();
  removed_.clear();
  for (auto& item : owned) DestroyControl(std::move(item));
}

CDisplayControl* CDisplayDlgControl::Removed(const std::string& varId) const {
  const auto it = removed_.find(varId);
  return it == removed_.end() ? nullptr : it->second;
}

// map_ keeps items that have been taken off, so finding one here does not mean it is on the page;
// Removed answers that.
CDisplayControl* CDisplayDlgControl::Item(const std::string& varId) const {
  const auto it = map_.find(varId);
  return it == map_.end() ? nullptr : it->second;
}

HRESULT CDisplayDlgControl::Disconnect() {
  CallScope scope(releases_);
  // Observers are cut first, then the call-back loses its pointer to this dialog, and only then is
  // it queued, because it may be the caller. The manager and model go last, after the items and
  // type observers that were bound through them. Running it twice does no harm, as the destructor
  // may follow an explicit call.
  menuObserver_.DisableAll();
  menuObserver_.Detach();
  if (menuCallback_) {
    kv::IgnoreFailed(menuCallback_->SetMenuItemsExtWindow(nullptr), "SetMenuItemsExtWindow");
    releases_.Later(kv::ComPtr<IUnknown>(menuCallback_.Get()));
    menuCallback_.Reset();
  }
  navigate_.Reset();
  DestroyControls();
  while (!variables_.empty()) {
    DetachTypeObserver(*variables_.back());
    variables_.pop_back();
  }
  menuEntries_.clear();
  model_.Reset();
  manager_.Reset();
  processing_.Reset();
  menuObject_[0].Reset();
  menuObject_[1].Reset();
  return S_OK;
}

// --- Members passed on to the items -------------------------------------------------------------

HRESULT CDisplayDlgControl::OnLanguageIDChange(IUnknown* model) {
  CallScope scope(releases_);
  // Counts by index and reads the size anew because a call into a control can come back and empty
  // a slot or rebuild list_, which would break an iterator. Null slots belong to items taken off.
  for (size_t i = 0; i < list_.size(); ++i)
    if (CDisplayControl* item = list_[i]; item && !item->EmptyElement())
      kv::IgnoreFailed(item->LanguageChange(model), "LanguageChange");
  return S_OK;
}

HRESULT CDisplayDlgControl::SetDisplayStyle(int32_t style) {
  CallScope scope(releases_);
  // The controls get the style even when it is unchanged, but only a change can alter their
  // dimensions and so calls for a new layout.
  const bool changed = style != displayStyle_;
  displayStyle_ = style;
  for (size_t i = 0; i < list_.size(); ++i)
    if (CDisplayControl* item = list_[i]) kv::IgnoreFailed(item->SendDisplayStyle(style), "SendDisplayStyle");
  if (changed) {
    kv::IgnoreFailed(ComputeLayout(), "ComputeLayout");
    kv::IgnoreFailed(LayoutDisplay(), "LayoutDisplay");
  }
  return S_OK;
}

HRESULT CDisplayDlgControl::OnConnectionStatusChange(const std::string& busId, int32_t status) {
  CallScope scope(releases_);
  // Kept so that module rows built later start with the current status; ConfigureItem sends it to
  // them.
  busId_ = busId;
  connection_ = status;
  for (size_t i = 0; i < list_.size(); ++i)
    if (CDisplayControl* item = list_[i]; item && item->ControlType() == CONTROL_MODULE)
      kv::IgnoreFailed(item->SendConnectionStatus(busId, status), "SendConnectionStatus");
  return S_OK;
}

HRESULT CDisplayDlgControl::SetFunctionID(int32_t functionId) {
  // Takes effect when module rows are next configured; existing controls are not told.
  functionId_ = functionId;
  return S_OK;
}

HRESULT CDisplayDlgControl::LockModules(bool lock) {
  CallScope scope(releases_);
  for (size_t i = 0; i < list_.size(); ++i)
    if (CDisplayControl* item = list_[i]; item && item->ControlType() == CONTROL_MODULE && item->Control())
      kv::IgnoreFailed(item->Lock(lock), "Lock");
  return S_OK;
}

HRESULT CDisplayDlgControl::SetGenericDtmGuiPtr(IUnknown* genericDtmGui) {
  if (genericDtmGui) navigate_ = QueryAs<ISTDGUIModuleNavigateCB>(genericDtmGui);
  return S_OK;
}

HRESULT CDisplayDlgControl::NavigateToPath(const std::string& path) {
  // The local reference keeps the frame alive during the call, even if navigating leads to
  // Disconnect, which clears navigate_.
  if (kv::ComPtr<ISTDGUIModuleNavigateCB> frame = navigate_)
    kv::IgnoreFailed(frame->NavigateToPath(path), "NavigateToPath");
  return S_OK;
}

// --- Layout and scrolling ----------------------------------------------------------------------

HRESULT CDisplayDlgControl::ComputeLayout() {
  std::vector<ILayoutItem*> items(list_.begin(), list_.end());
  const PageSize before = NeededSize();
  // The current scroll positions go in, so the rectangles come out already scrolled and Place
  // needs no further offset. The content size is handed to scroll_ for the bar decision that
  // follows.
  layout_ = ComputeColumns(items, maxValueUnit_, scroll_.horizontal.pos, scroll_.vertical.pos);
  scroll_.contentWidth = layout_.contentWidth;
  scroll_.contentHeight = layout_.contentHeight;
  if (widget_ && NeededSize() != before) widget_->updateGeometry();  // the frame may make room
  return layout_.result;
}

HRESULT CDisplayDlgControl::ArrangeControls() {
  if (!widget_) return S_FALSE;
  QWidget* page = Page();
  // Painting is held back while the hosts move one after another, so the page does not show
  // half-finished states.
  page->setUpdatesEnabled(false);
  kv::IgnoreFailed(ComputeLayout(), "ComputeLayout");
  HRESULT hr = S_OK;
  for (size_t i = 0; i < list_.size(); ++i) {
    CDisplayControl* item = list_[i];
    if (!item) continue;
    int32_t parType = 0, varType = 0, controlType = 0;
    hr = item->GetType(&parType, &varType, &controlType);
    if (FAILED(hr) || controlType == CONTROL_NEWCOLUMN || controlType == CONTROL_EMPTYFIELD) continue;
    item->Place();
  }
  page->setUpdatesEnabled(true);
  return hr;
}

HRESULT CDisplayDlgControl::LayoutDisplay() {
  if (!widget_) return S_FALSE;
  CallScope scope(releases_);
  // The bars depend on the content size, and the placement depends on the scroll positions. So the
  // page is arranged, the bars are settled, and the page is arranged once more if the bars ask for
  // it. The second answer is discarded on purpose, so two states cannot alternate without end.
  const HRESULT hr = ArrangeControls();
  if (UpdateScrollBars()) {
    kv::IgnoreFailed(ArrangeControls(), "ArrangeControls");
    kv::Discard(UpdateScrollBars());
  }
  if (widget_) widget_->viewport()->update();
  return hr;
}

bool CDisplayDlgControl::UpdateScrollBars() {
  int32_t width = 0, height = 0;
  ClientSize(&width, &height);
  const bool h = scroll_.horizontal.shown, v = scroll_.vertical.shown;
  bool reset = kv::fparts::UpdateScrollBars(scroll_, width, height);
  // One bar can force the other. Take a client area 600 wide and content 590 wide: it fits until a
  // vertical bar of 16 leaves 584.
  if (h != scroll_.horizontal.shown || v != scroll_.vertical.shown) {
    // A bar that came or went changed the client area: decide once more on the new one.
    ClientSize(&width, &height);
    // The call stands to the left of the || so that it runs even when the first round already
    // asked for a reset.
    reset = kv::fparts::UpdateScrollBars(scroll_, width, height) || reset;
  }
  ApplyScrollBars();
  return reset;
}

void CDisplayDlgControl::ApplyScrollBars() {
  if (!widget_) return;
  const auto apply = [](QScrollBar* bar, const ScrollBarState& s) {
    const QSignalBlocker block(bar);
    // max is the end of the content, while Qt wants the last scroll position. With min 0, max 1000
    // and page 400 the range is 0 to 600; with max 300 it collapses to 0 to 0. The range is set
    // before the value because Qt clamps the value to it, and the blocker keeps these changes from
    // being reported as user scrolling.
    bar->setRange(s.min, std::max(s.min, s.max - s.page));
    bar->setPageStep(std::max(s.page, 1));
    bar->setSingleStep(std::max(s.page / 4, 1));
    bar->setValue(s.pos);
  };
  apply(widget_->horizontalScrollBar(), scroll_.horizontal);
  apply(widget_->verticalScrollBar(), scroll_.vertical);
  widget_->setHorizontalScrollBarPolicy(scroll_.horizontal.shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  widget_->setVerticalScrollBarPolicy(scroll_.vertical.shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Scrolling means a full layout at the new position, since the widget moves nothing by itself.
// Keys and the wheel pass 0 as thumb because no thumb is being dragged.
void CDisplayDlgControl::OnHScroll(int32_t code, int32_t thumb) {
  int32_t width = 0, height = 0;
  ClientSize(&width, &height);
  scroll_.horizontal.pos = HorizontalScrollTo(code, thumb, scroll_.horizontal, width);
  ApplyScrollBars();
  kv::IgnoreFailed(LayoutDisplay(), "LayoutDisplay");
}

void CDisplayDlgControl::OnVScroll(int32_t code, int32_t thumb) {
  int32_t width = 0, height = 0;
  ClientSize(&width, &height);
  scroll_.vertical.pos = VerticalScrollTo(code, thumb, scroll_.vertical, height);
  ApplyScrollBars();
  kv::IgnoreFailed(LayoutDisplay(), "LayoutDisplay");
}

bool CDisplayDlgControl::OnKeyDown(int32_t virtualKey, bool ctrl) {
  // Bar 1 is horizontal, 2 vertical and 0 none; the answer tells the widget whether the key was
  // used.
  const KeyScroll key = ScrollForKey(virtualKey, ctrl, scroll_.horizontal.shown, scroll_.vertical.shown);
  if (key.bar == 1) OnHScroll(key.code, 0);
  if (key.bar == 2) OnVScroll(key.code, 0);
  return key.bar != 0;
}

HRESULT CDisplayDlgControl::MouseWheel(int32_t delta, int32_t) {
  OnVScroll(WheelScrollCode(delta), 0);
  return S_OK;
}

void CDisplayDlgControl::OnSize() {
  // The columns do not depend on the window size, so a resize needs a new layout only if the bars
  // ask for it or the style differs from the one at the last such layout.
  if (UpdateScrollBars() || displayStyle_ != lastSizeStyle_) {
    lastSizeStyle_ = displayStyle_;
    kv::IgnoreFailed(LayoutDisplay(), "LayoutDisplay");
  }
}

HRESULT CDisplayDlgControl::RestoreFocus(QWidget* fromWindow) {
  // Two uses in one: a window is remembered, and null gives the focus back to it. The memory
  // serves once and is cleared even when the widget is hidden and gets no focus.
  if (fromWindow) {
    focus_->remembered = fromWindow;
    return S_OK;
  }
  QWidget* remembered = focus_->remembered;
  if (remembered && remembered->isVisible() && commands_)
    commands_->SetFocusWindow(QApplication::focusWidget(), remembered);
  focus_->remembered = nullptr;
  return S_OK;
}

// --- Call-backs and item visibility ------------------------------------------------------------

void CDisplayDlgControl::EnableAllObservers() {
  // Goes over map_ rather than list_, so it also reaches items that are off the page. Empty
  // elements are not in map_ and are left out.
  for (const auto& [id, item] : map_) {
    if (!item) continue;
    kv::IgnoreFailed(item->validityObserver.ActivateAccess(item->GetStatus()), "ActivateAccess");
    kv::IgnoreFailed(item->handlingObserver.ActivateAccess(item->GetStatus()), "ActivateAccess");
  }
  kv::IgnoreFailed(menuObserver_.Switch(Status()), "Switch");
}

HRESULT CDisplayDlgControl::RecreateControl(CDisplayControl* item, int32_t status) {
  QWidget* focused = QApplication::focusWidget();
  // Replacing the control can destroy the field that has the focus. A window remembered earlier
  // has precedence.
  if (focused && Page() && Page()->isAncestorOf(focused) && !focus_->remembered) focus_->remembered = focused;
  HRESULT hr = item->CreateControlWindow();
  if (FAILED(hr)) return hr;
  QWidget* host = item->HostWidget();
  // A new widget joins Qt's tab chain at the end. That suits the last slot, but any other item has
  // to be put back among its neighbours.
  if (host && item->index >= 0 && static_cast<size_t>(item->index) + 1 < list_.size()) {
    QWidget* before = nullptr;
    // Looks backwards past empty slots and items without a window: for index 5 with slot 4 null
    // and slot 3 windowless, slot 2 is used.
    for (int32_t j = item->index - 1; j >= 0 && !before; --j)
      if (list_[j] && list_[j]->HostWidget()) before = list_[j]->HostWidget();
    if (before)
      host->stackUnder(before);
    else
      host->raise();
    ChainTabOrder();
  }
  // Replays for the new control what ConfigureItem did for the first one, this time from the
  // values stored in the item. Handling again comes before ConnectControl, and the observers are
  // enabled last.
  if (FAILED(hr = item->SendTypeInfo())) return hr;
  if (FAILED(hr = item->SendCmdHandlerWindow())) return hr;
  if (FAILED(hr = item->SendHandlingType())) return hr;
  item->HandlingByDisplay();
  if (FAILED(hr = item->SendFontInfo())) return hr;
  if (item->Control())
    kv::IgnoreFailed(item->SetBaseDisplayDlg(static_cast<IBaseDisplayDlg*>(this)), "SetBaseDisplayDlg");
  DisplayBinding binding = Binding();
  binding.status = status;
  if (FAILED(hr = item->ConnectControl(binding))) return hr;
  kv::IgnoreFailed(item->SendDisplayStyle(displayStyle_), "SendDisplayStyle");
  kv::IgnoreFailed(item->SendDisplayConfirmation(confirmation_), "SendDisplayConfirmation");
  item->Place();
  return item->EnableObservers(status);
}

void CDisplayDlgControl::ChainTabOrder() {
  // The keyboard stops of every control in item order; a control's own widget may take no focus
  // while the fields inside it do.
  QWidget* previous = nullptr;
  for (CDisplayControl* item : list_) {
    QWidget* host = item ? item->HostWidget() : nullptr;
    if (!host) continue;
    std::vector<QWidget*> stops;
    // Policies such as Qt::StrongFocus contain the TabFocus bit, so the bit is tested rather than
    // the whole value. The host comes before the fields inside it, and the last stop of one item
    // links to the first of the next.
    if (host->focusPolicy() & Qt::TabFocus) stops.push_back(host);
    for (QWidget* child : host->findChildren<QWidget*>())
      if (child->focusPolicy() & Qt::TabFocus) stops.push_back(child);
    for (QWidget* stop : stops) {
      if (previous) QWidget::setTabOrder(previous, stop);
      previous = stop;
    }
  }
}

void CDisplayDlgControl::Restore(CDisplayControl* item) {
  if (item->index < 0 || static_cast<size_t>(item->index) >= list_.size()) return;
  // Back into its own slot, so the order on the page is unchanged. The lists are corrected before
  // the control is made, so a call-back during creation finds the item as shown. Callers check
  // first that the item is both valid and listed.
  list_[item->index] = item;
  removed_.erase(item->VarId());
  kv::IgnoreFailed(RecreateControl(item, Status()), "RecreateControl");
  kv::IgnoreFailed(LayoutDisplay(), "LayoutDisplay");
}

// Empties the slot instead of erasing it: with items 0, 1 and 2, taking off 1 leaves item 2 at
// index 2. The item remains in owned_ and map_, and its observers are not released here. The
// caller lays out the page afterwards.
void CDisplayDlgControl::TakeOff(CDisplayControl* item, size_t slot) {
  kv::IgnoreFailed(item->DisconnectControl(true), "DisconnectControl");
  removed_[item->VarId()] = item;
  list_[slot] = nullptr;
}

HRESULT CDisplayDlgControl::SetValidity(const std::string& varId, const Variant& valid) {
  // Holds the dialog alive in case the work drops the last outside reference. It is declared
  // before the scope so that it is released after it, because the scope's end still uses
  // releases_.
  kv::ComPtr<CDisplayDlgControl> self(this);
  CallScope scope(releases_);
  return Swallowing([&] {
    Variant flag = valid;
    if (FAILED(flag.ChangeType(VT_BOOL))) return;
    // An item shows only while it is both valid and listed. Turning valid brings it back only if
    // the menu lists it; otherwise just the flag is kept for ShowMenuItem. A value that cannot be
    // read as a boolean changes nothing.
    if (flag.Bool()) {
      if (CDisplayControl* item = Removed(varId)) {
        item->valid = true;
        if (item->listed) Restore(item);
      }
      return;
    }
    bool found = false;
    for (size_t slot = 0; slot < list_.size() && !found; ++slot) {
      CDisplayControl* item = list_[slot];
      if (!item || item->VarId() != varId) continue;
      item->valid = false;
      TakeOff(item, slot);
      found = true;
    }
    if (!found)
      if (CDisplayControl* item = Removed(varId)) item->valid = false;
    kv::IgnoreFailed(LayoutDisplay(), "LayoutDisplay");
  });
}

HRESULT CDisplayDlgControl::SetHandling(const std::string& varId, const Variant& handling) {
  kv::ComPtr<CDisplayDlgControl> self(this);
  CallScope scope(releases_);
  return Swallowing([&] { UpdateControlHandling(varId, VariantInt32(handling), Mode::kHandling); });
}

// Common path for the three things that decide handling: the variable's own handling, the menu
// flags and the write denial. An item off the page only stores the new state, which takes effect
// when Restore makes its control again. A shown item gets a new control, but only if the change
// matters.
void CDisplayDlgControl::UpdateControlHandling(const std::string& varId, int32_t value, Mode mode) {
  CallScope scope(releases_);
  const auto handlingBits = [](const Variant& v) {
    Variant copy = v;
    return SUCCEEDED(copy.ChangeType(VT_UI4)) ? static_cast<int32_t>(copy.UI4()) : 0;
  };
  if (CDisplayControl* item = Removed(varId)) {
    Variant next = mode == Mode::kHandling ? Variant(static_cast<uint32_t>(value)) : item->handling;
    if (mode == Mode::kMenuFlags) item->menuItemFlags = value;
    if (mode == Mode::kWriteDenial) item->writeDenied = value;
    kv::IgnoreFailed(item->ResetHandling(next), "ResetHandling");
    return;
  }
  CDisplayControl* item = nullptr;
  for (CDisplayControl* candidate : list_)
    if (candidate && candidate->VarId() == varId) {
      item = candidate;
      break;
    }
  if (!item) return;
  bool changed = false;
  switch (mode) {
    case Mode::kHandling: changed = value != handlingBits(item->handling); break;
    case Mode::kMenuFlags:
      // Only a flip of MENUITEM_READONLY needs a new control. Changes in other bits are stored
      // without one.
      changed = ((value ^ item->menuItemFlags) & MENUITEM_READONLY) != 0;
      item->menuItemFlags = value;
      break;
    case Mode::kWriteDenial:
      changed = value != item->writeDenied;
      item->writeDenied = value;
      break;
  }
  if (!changed) return;
  const Variant next = mode == Mode::kHandling ? Variant(static_cast<uint32_t>(value)) : item->handling;
  // Must precede RecreateControl, which sends the new control the handling stored in the item.
  kv::IgnoreFailed(item->ResetHandling(next), "ResetHandling");
  kv::IgnoreFailed(RecreateControl(item, Status()), "RecreateControl");
  kv::IgnoreFailed(LayoutDisplay(), "LayoutDisplay");
}

HRESULT CDisplayDlgControl::SetDTMWriteHandling(bool writable) {
  CallScope scope(releases_);
  const int32_t denied = writable ? 0 : 1;
  if (denied == writeDenied_) return S_OK;
  writeDenied_ = denied;
  // The ids are copied first because a call into an item may change removed_ while it is being
  // walked. The new denial is already in writeDenied_, so rows configured meanwhile get it too.
  std::vector<std::string> removed;
  for (const auto& [id, item] : removed_) removed.push_back(id);
  for (const std::string& id : removed) UpdateControlHandling(id, denied, Mode::kWriteDenial);
  for (size_t i = 0; i < list_.size(); ++i)
    if (CDisplayControl* item = list_[i]) UpdateControlHandling(item->VarId(), denied, Mode::kWriteDenial);
  return S_OK;
}

void CDisplayDlgControl::ShowMenuItem(const std::string& varId, bool show) {
  CallScope scope(releases_);
  // Counterpart of SetValidity for the menu's side: listing an item brings it back only if it is
  // also valid. An item already on the page is left alone.
  if (show) {
    if (CDisplayControl* item = Removed(varId)) {
      item->listed = true;
      if (item->valid) Restore(item);
    }
    return;
  }
  for (size_t slot = 0; slot < list_.size(); ++slot) {
    CDisplayControl* item = list_[slot];
    if (!item || item->VarId() != varId) continue;
    const int32_t parType = item->ParType();
    // Module, image and headline rows are not hidden by the menu. The search goes on instead of
    // stopping, since such rows may share an id with another item.
    if (parType == PAR_MODULE || parType == PAR_IMAGE || parType == PAR_HEADLINE) continue;
    item->listed = false;
    TakeOff(item, slot);
    kv::IgnoreFailed(LayoutDisplay(), "LayoutDisplay");
    return;
  }
  if (CDisplayControl* item = Removed(varId)) item->listed = false;
}

HRESULT CDisplayDlgControl::SetMenuItemsExt(const Variant& menuItemsExt) {
  kv::ComPtr<CDisplayDlgControl> self(this);
  CallScope scope(releases_);
  return Swallowing([&] {
    if (menuItemsExt.Type() != (VT_ARRAY | VT_VARIANT)) return;
    if (!map_.empty()) {
      std::map<std::string, int32_t> flags;
      const int32_t count = TableRows(menuItemsExt);
      for (int32_t r = 0; r < count; ++r) {
        Variant id, bits;
        if (!TableCell(menuItemsExt, r, 0, &id) || !TableCell(menuItemsExt, r, 1, &bits)) continue;
        // The low 16 bits are kept, so 0x10002 becomes 2. If an id occurs twice, emplace keeps the
        // first row.
        flags.emplace(VariantText(id), VariantInt32(bits) & 0xFFFF);
      }
      // Showing, hiding or recreating a control can lead back into the dialog and change map_, so
      // the loop runs over a copy of the ids.
      std::vector<std::string> ids;
      for (const auto& [id, item] : map_) ids.push_back(id);
      for (const std::string& id : ids) {
        const auto row = flags.find(id);
        const bool listed = row != flags.end();
        // An id that the table does not mention is hidden, just like one flagged MENUITEM_HIDDEN.
        ShowMenuItem(id, listed && (row->second & MENUITEM_HIDDEN) == 0);
        // Looked up afresh, because the call above may have removed the item. Menu flags affect
        // handling only if the model reported the condition for this display.
        if (rwCondition_ && listed && Item(id)) UpdateControlHandling(id, row->second, Mode::kMenuFlags);
      }
    }
    if (placeholders_) {
      std::vector<kv::dtm::CDtmEntryInfo> entries;
      for (const CDisplayMenuEntry& menuEntry : menuEntries_) {
        kv::dtm::CDtmEntryInfo info;
        info.placeholder = menuEntry.numbered ? 1 : 0;
        info.group = menuEntry.number;
        info.text = menuEntry.itemId;
        entries.push_back(std::move(info));
      }
      // entries has the same order as menuEntries_, so index i means the same entry in both. The
      // returned count lets the loop stop early: with 2 changes it ends after the second.
      int32_t changed = kv::dtm::MatchEntryTexts(menuItemsExt, entries);
      for (size_t i = 0; i < entries.size() && i < menuEntries_.size() && changed > 0; ++i) {
        if (!entries[i].changed) continue;
        menuEntries_[i].itemId = entries[i].text;
        const int32_t d = menuEntries_[i].displayVariableIndex;
        if (d >= 0 && static_cast<size_t>(d) < variables_.size()) {
          CDisplayVariableEntry& entry = *variables_[d];
          // The new id is stored before the observer is attached, because a type report can start
          // a rebuild that reads it. The old observer must go first, as AttachTypeObserver does
          // nothing while a call-back is set.
          entry.varId = entries[i].text;
          DetachTypeObserver(entry);
          AttachTypeObserver(entry, entries[i].text);
        }
        --changed;
      }
    }
  });
}

void CDisplayDlgControl::AttachTypeObserver(CDisplayVariableEntry& entry, const std::string& varId) {
  if (entry.typeCallback) return;
  // Forgetting the old type makes a known type reported for the new id count as a change in
  // SetType, even if it equals the old one.
  entry.varType = TYPE_UNKNOWN;
  entry.typeObserver.SetObserverKind(13);
  kv::ComPtr<IStaticStatusCallback> callback;
  if (FAILED(kv::CreateInstance(kv::display::kStaticStatusCallbackProgId, &callback)) || !callback) return;
  entry.typeCallback = callback;
  // The call-back learns its dialog and index before it is attached, so the first report can
  // already be passed on.
  kv::IgnoreFailed(callback->SetTypeWindow(static_cast<IBaseDisplayDlg*>(this), entry.index), "SetTypeWindow");
  kv::IgnoreFailed(entry.typeObserver.AttachObserver(varId, manager_.Get(),
                                                     QueryAs<ISDKObserverCallback>(callback.Get()).Get(), Status()),
                   "AttachObserver");
  kv::IgnoreFailed(entry.typeObserver.ActivateAccess(Status()), "ActivateAccess");
}

void CDisplayDlgControl::DetachTypeObserver(CDisplayVariableEntry& entry) {
  if (!entry.typeCallback) return;
  // Observers are stopped before the call-back loses its window. It is then queued rather than
  // dropped, since this may be running inside one of its own calls.
  kv::IgnoreFailed(entry.typeObserver.DisableObservers(), "DisableObservers");
  kv::IgnoreFailed(entry.typeObserver.DetachObservers(), "DetachObservers");
  kv::IgnoreFailed(entry.typeCallback->SetTypeWindow(nullptr, 0), "SetTypeWindow");
  releases_.Later(kv::ComPtr<IUnknown>(entry.typeCallback.Get()));
  entry.typeCallback.Reset();
}

HRESULT CDisplayDlgControl::SetType(int32_t varType, int32_t index) {
  kv::ComPtr<CDisplayDlgControl> self(this);
  CallScope scope(releases_);
  return Swallowing([&] {
    // The index is the entry's place in variables_, which rebuilds leave untouched; only an empty
    // list or a late report can miss it.
    if (index < 0 || static_cast<size_t>(index) >= variables_.size()) return;
    CDisplayVariableEntry& entry = *variables_[index];
    const int32_t stored = VarTypeOfTypeCode(varType);
    // An unchanged type must not start a rebuild, or repeated reports would keep the dialog
    // building.
    if (stored == entry.varType) return;
    // Stored before Initialize because BuildRow takes the type of a placeholder row from here. If
    // a build is already running, the call only marks another pass, which then reads this value.
    entry.varType = stored;
    kv::IgnoreFailed(Initialize(moduleId_, menuId_, displayId_, model_.Get(), manager_.Get(), processing_.Get(),
                                MenuObjectSlot().Get(), commands_, progress_, Status()),
                     "Initialize");
  });
}

}  // namespace kv::fparts
