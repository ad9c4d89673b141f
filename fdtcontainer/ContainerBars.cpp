// The container's bottom bars, its layout and its button actions: the bars' buttons and drawn
// indicator strips, which of them are enabled and shown, and where the pages, tabs, bars, status
// bar and online-state pane go.
#include <algorithm>
#include <initializer_list>

#include <QLabel>
#include <QPainter>
#include <QSize>
#include <QStyle>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QWidget>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtcontainer/ContainerLayout.h"
#include "fdtcontainer/ContainerTexts.h"
#include "fdtcontainer/GUIContainer.h"
#include "fdtcontainer/Support.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtcontainer {
namespace {

// Frame strips of the indicators, drawn in code: a walking figure (8 frames), a radar sweep
// (20 frames) and the small indicator's idle and busy columns (8 frames each). The big
// indicator is 42 pixels high and its frames 38, so it shows the top 4 rows of the next frame
// below the current one: every frame leaves them blank and draws in the rows below.
constexpr int kFrameHeight = 38, kIndicatorHeight = 42;
constexpr int kFrameTop = kIndicatorHeight - kFrameHeight;  // first row a frame draws in
QPixmap ManStrip() {
  QPixmap p(74, kFrameHeight * 8);
  p.fill(Qt::black);
  QPainter g(&p);
  g.setPen(QPen(QColor(0, 220, 0), 3));
  for (int f = 0; f < 8; ++f) {
    const int y = kFrameHeight * f + kFrameTop;  // the figure spans rows y + 1 .. y + 32
    // Runs through -8, -4, 0 and 4 and then repeats for frames 4 to 7, so the strip holds two
    // equal cycles. Each limb is drawn once with +swing and once with -swing, which keeps the
    // figure symmetrical.
    const int swing = (f % 4 - 2) * 4;
    g.drawEllipse(QPoint(37, y + 5), 3, 3);
    g.drawLine(37, y + 8, 37, y + 20);
    g.drawLine(37, y + 20, 37 + swing, y + 30);
    g.drawLine(37, y + 20, 37 - swing, y + 30);
    g.drawLine(37, y + 11, 37 - swing, y + 17);
    g.drawLine(37, y + 11, 37 + swing, y + 17);
  }
  return p;
}
QPixmap RadarStrip() {
  QPixmap p(46, kFrameHeight * 20);
  p.fill(Qt::black);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  for (int f = 0; f < 20; ++f) {
    // The circle of frame f covers rows 38 * f + 5 to 38 * f + 36, for frame 1 rows 43 to 74. That
    // leaves the first 4 rows of the frame blank, as the taller indicator needs.
    const QRect r(5, kFrameHeight * f + kFrameTop + 1, 32, 32);
    g.setPen(QColor(0, 120, 0));
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(r);
    g.setBrush(QColor(0, 220, 0));
    g.setPen(Qt::NoPen);
    // Qt counts pie angles in sixteenths of a degree, counter-clockwise, so the negative start
    // turns the 30 degree wedge clockwise. Twenty steps of 18 degrees make a full turn, and frame
    // 19 runs into frame 0 without a jump.
    g.drawPie(r, -f * 18 * 16, 30 * 16);
  }
  return p;
}
// Each cell is 16 by 16. The left column has the same grey dot in every frame; in the right one
// the green dot's radius goes 2, 3, 4, 5, twice over the strip.
QPixmap SmallStrip() {
  QPixmap p(32, 16 * 8);
  p.fill(QColor(192, 192, 192));
  QPainter g(&p);
  for (int f = 0; f < 8; ++f) {
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(120, 120, 120));
    g.drawEllipse(QPoint(8, 16 * f + 8), 5, 5);
    g.setBrush(QColor(0, 200, 0));
    g.drawEllipse(QPoint(16 + 8, 16 * f + 8), 2 + f % 4, 2 + f % 4);
  }
  return p;
}

}  // namespace

// Builds one bar, hidden, with the same buttons in either size. root_ must exist already. The
// positions are left to ArrangeBar, and the enabled states to EnableDisableManagement.
void GUIContainer::BuildBar(Bar& bar, bool big) {
  bar.big = big;
  // Keeps the object names of the two bars apart under the same root: cmdPrint is the big bar's
  // button, cmdPrintS the small one's. BarButton depends on this.
  const char* suffix = big ? "" : "S";
  bar.bar = new QWidget(root_);
  bar.bar->setObjectName(big ? "BigBar" : "SmallBar");
  bar.bar->setAutoFillBackground(true);
  bar.bar->hide();
  auto button = [&](const char* name, QStyle::StandardPixmap picture, int w, int h, Button action) {
    auto* b = new QToolButton(bar.bar);
    b->setObjectName(QString(name) + suffix);
    b->setIcon(root_->style()->standardIcon(picture));
    b->setIconSize(big ? QSize(32, 32) : QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->resize(w, h);
    b->setAutoRaise(!big);
    // root_ is the context object, so the connection ends with root_ as well as with the button.
    // The handler uses this container, which must therefore outlive both.
    QObject::connect(b, &QToolButton::clicked, root_, [this, action] { Click(action); });
    return b;
  };
  // In the big bar all buttons are 44 pixels square. In the small one the left-hand buttons are 46
  // by 22, and print and help are 22 square.
  const int bw = big ? 44 : 46, bh = big ? 44 : 22, rw = big ? 44 : 22;
  bar.setDefault = button("cmdSetDefault", QStyle::SP_DialogResetButton, bw, bh, Button::SetDefault);
  bar.upload = button("cmdUpload", QStyle::SP_ArrowUp, bw, bh, Button::Upload);
  bar.download = button("cmdDownload", QStyle::SP_ArrowDown, bw, bh, Button::Download);
  bar.refresh = button("cmdRefresh", QStyle::SP_BrowserReload, bw, bh, Button::Refresh);
  bar.reconnect = button("cmdReconnect", QStyle::SP_DriveNetIcon, bw, bh, Button::Reconnect);
  bar.print = button("cmdPrint", QStyle::SP_FileDialogDetailedView, rw, rw, Button::Print);
  bar.help = button("cmdHelp", QStyle::SP_DialogHelpButton, rw, rw, Button::Help);
  bar.help->setEnabled(false);
  bar.indicator = new QWidget(bar.bar);
  bar.indicator->setObjectName(big ? "Indicator" : "IndicatorS");
  bar.indicator->resize(big ? 124 : 16, big ? kIndicatorHeight : 16);
  bar.strip = new QLabel(bar.indicator);
  bar.strip->setObjectName(big ? "imgMan" : "imgIndicatorS");
  bar.strip->setPixmap(big ? ManStrip() : SmallStrip());
  // The label is as large as the whole strip; its parent, the indicator, clips it to one frame.
  // Moving the label is what changes the picture.
  bar.strip->resize(bar.strip->pixmap().size());
  if (big) {
    auto* fill = new QWidget(bar.indicator);
    fill->setStyleSheet("background: black");
    fill->resize(bar.indicator->size());
    // The man is 74 pixels wide and the radar 46, which leaves 4 of the indicator's 124 columns
    // uncovered. The black fill behind the labels closes that gap.
    fill->lower();
    bar.radar = new QLabel(bar.indicator);
    bar.radar->setObjectName("imgRadar");
    bar.radar->setPixmap(RadarStrip());
    bar.radar->resize(bar.radar->pixmap().size());
    bar.strip->move(0, 0);
    bar.radar->move(74, 0);
  }
  // Only a starting size; Relayout gives the bar in use the container's width and its buttons'
  // height.
  bar.bar->resize(big ? 441 : 425, big ? 49 : 25);
}

// Answers null before the root exists and for an unknown name. The small bar's buttons need the S
// at the end of the name.
QToolButton* GUIContainer::BarButton(const std::string& name) const {
  return root_ ? root_->findChild<QToolButton*>(QString::fromStdString(name)) : nullptr;
}

// Moves only what has a new position, and the big pictures only vertically. A top of -38 brings
// frame 1 of the man or radar into view; for the small strip, a left of -16 shows the busy column
// and a top of -32 its frame 2.
void GUIContainer::ApplyIndicator(const IndicatorPictures& p) {
  if (p.radarTop && big_.radar) big_.radar->move(big_.radar->x(), *p.radarTop);
  if (p.manTop) big_.strip->move(big_.strip->x(), *p.manTop);
  if (p.smallLeft && p.smallTop) small_.strip->move(*p.smallLeft, *p.smallTop);
}

// A missing context or communication object counts as offline.
bool GUIContainer::DeviceOnline() const {
  if (!context_) return false;
  kv::ComPtr<IDDCommunication> communication;
  bool online = false;
  if (SUCCEEDED(context_->get_Communication(communication.ReleaseAndGetAddressOf())) && communication)
    kv::IgnoreFailed(communication->IsOnline(&online), "IsOnline");
  return online;
}

// No value means that the state could not be read, which callers can tell from a state of 0.
std::optional<int32_t> GUIContainer::OnlineStateValue() const {
  if (!onlineStateVar_) return std::nullopt;
  kv::ComPtr<ICDDCommonVariant> value;
  int32_t state = 0;
  if (FAILED(onlineStateVar_->get_Value(value.ReleaseAndGetAddressOf())) || !value || FAILED(value->get_Int(&state)))
    return std::nullopt;
  return state;
}

// Collects the current state, lets EnableDisable decide on it and applies the answer to both bars,
// so the hidden bar is up to date when the style changes. While the GUI is locked nothing is
// touched, and the widgets keep their last state until a later call.
void GUIContainer::EnableDisableManagement() {
  if (!HasProcessingModel() || !dtm_ || guiLocked_) return;
  if (!onlineStateVar_) InitOnlineStateVariable();
  BarInputs in;
  in.online = DeviceOnline();
  in.onlineRequired = onlineRequired_;
  in.requiresOnline = sdkRequiresOnline_;
  // Starts as false, so a DTM that does not offer the provider interface leaves help disabled even
  // when there is a help file.
  VARIANT_BOOL privateDialogs = 0;
  if (auto provider = kv::QueryAs<IFdtModelProvider>(dtm_.Get()))
    kv::IgnoreFailed(provider->get_PrivateDialogsEnabled(&privateDialogs), "get_PrivateDialogsEnabled");
  in.helpAvailable = !helpFile_.empty() && privateDialogs != 0;
  in.printShown = printAllowed_;
  in.printDisabledForFunction = printDisabledForFunction_;
  in.tabCount = tabs_->count();
  const BarStates s = EnableDisable(in);
  for (Bar* bar : {&big_, &small_}) {
    // Upload and download stay hidden whatever the state is; only their enabled flag follows it.
    bar->upload->hide();
    bar->download->hide();
    bar->upload->setEnabled(s.uploadEnabled);
    bar->download->setEnabled(s.downloadEnabled);
    bar->help->setEnabled(s.helpEnabled);
    bar->setDefault->setEnabled(s.setDefaultEnabled);
    bar->refresh->setEnabled(s.refreshEnabled);
    bar->reconnect->setEnabled(s.reconnectEnabled);
    bar->print->setVisible(s.printVisible);
    bar->print->setEnabled(s.printEnabled);
  }
  if (tabs_->count() > 0) {
    const std::string selected = SelectedKey();
    tabs_->setVisible(s.tabsVisible);
    for (int i = 0; i < tabs_->count(); ++i) {
      // The tab's data carries the page key, which ties the tab to its entry; the tab's index has
      // no meaning in the page lists. A key found in pages_ is not looked up in sdkPages_.
      const std::string key = tabs_->tabData(i).toString().toStdString();
      auto find = [&](const std::vector<PageEntry>& list) -> const PageEntry* {
        for (const PageEntry& p : list)
          if (p.key == key) return &p;
        return nullptr;
      };
      if (const PageEntry* page = find(pages_)) {
        // A page from pages_ needs both the selection and selectedPageVisible, while one from
        // sdkPages_ is shown by the selection alone.
        if (page->host) page->host->SetVisible(key == selected && s.selectedPageVisible);
      } else if (const PageEntry* module = find(sdkPages_)) {
        if (module->host) module->host->SetVisible(key == selected);
      }
    }
  }
  onlinePane_->setVisible(s.onlinePaneVisible);
  if (s.onlinePaneVisible)
    ShowOnlineStatusPage();
  else
    DetachOnlineStateBrowser();
  ArrangeBar(big_);
  ArrangeBar(small_);
}

// Measures the bar's widgets, has the arrangement computed from the numbers and then moves the
// widgets without resizing them. The bar must have its final width before the call. The
// set-default button's size stands for all left-hand buttons, and the resulting left width is kept
// for Relayout.
void GUIContainer::ArrangeBar(Bar& bar) {
  BarMetrics m;
  m.barWidth = bar.bar->width();
  m.buttonWidth = bar.setDefault->width();
  m.buttonHeight = bar.setDefault->height();
  m.rightButtonWidth = bar.help->width();
  m.indicatorWidth = bar.indicator->width();
  m.indicatorHeight = bar.indicator->height();
  const BarArrangement a = bar.big ? ArrangeBigBar(m, printAllowed_, onlineRequired_, OnlineStateValue())
                                   : ArrangeSmallBar(m, printAllowed_, onlineRequired_);
  auto place = [](QWidget* w, const Rect& r) { w->move(r.left, r.top); };
  place(bar.help, a.help);
  if (printAllowed_) place(bar.print, a.print);
  place(bar.indicator, a.indicator);
  place(bar.setDefault, a.setDefault);
  place(bar.refresh, a.refresh);
  place(bar.reconnect, a.reconnect);
  bar.upload->move(0, 0);
  bar.setDefault->setVisible(a.setDefaultVisible);
  bar.refresh->setVisible(a.refreshVisible);
  bar.reconnect->setVisible(a.reconnectVisible);
  (bar.big ? bigLeftWidth_ : smallLeftWidth_) = a.leftWidth;
}

// Leaves indicatorLeft, leftWidth and offlineRequired at their defaults; Relayout fills them in,
// and the minimum size does not depend on them. The bar heights are taken from the buttons, so the
// big bar counts as 44 pixels, not the 49 it was built with.
LayoutInputs GUIContainer::SizeInputs() const {
  LayoutInputs in;
  in.width = root_->width();
  in.height = root_->height();
  in.style = bottomBarStyle_;
  in.smallBarHeight = small_.setDefault->height();
  in.bigBarHeight = big_.setDefault->height();
  in.tabCount = tabs_->count();
  in.tabBarHeight = tabs_->sizeHint().height();
  in.minPageWidth = minPageWidth_;
  in.minPageHeight = minPageHeight_;
  return in;
}

namespace {

// The size the container's layout grows to from nothing when every page gets at least what `hint`
// says of it.
template <class Pages>
QSize GrownAround(LayoutInputs in, std::initializer_list<const Pages*> lists, QSize (QWidget::*hint)() const) {
  for (const Pages* list : lists)
    for (const auto& page : *list) {
      // Pages without a host or widget have no say in the size.
      const QWidget* widget = page.host ? page.host->Widget() : nullptr;
      if (!widget) continue;
      // The hints are virtual, so the call through the member pointer still reaches the widget's
      // own override. A widget without a hint answers -1, which std::max drops against a minimum
      // of 0 or more.
      const QSize size = (widget->*hint)();
      in.minPageWidth = std::max(in.minPageWidth, size.width());
      in.minPageHeight = std::max(in.minPageHeight, size.height());
    }
  // From zero size, each positive minimum comes back as a grown size. Pages of 300 by 200 with a
  // 22 pixel bar and two tabs 24 high give 300 by 246. A minimum of zero is not reported and
  // becomes 0 below.
  in.width = in.height = 0;
  const LayoutResult r = ComputeLayout(in);
  return {r.grownWidth.value_or(0), r.grownHeight.value_or(0)};
}

}  // namespace

// The preferred size, from each page's sizeHint. Without a root the answer is an invalid QSize of
// -1 by -1, not an empty one.
QSize GUIContainer::NeededSize() const {
  return root_ ? GrownAround(SizeInputs(), {&pages_, &sdkPages_}, &QWidget::sizeHint) : QSize();
}

// The same sum over minimumSizeHint: the size below which some page would get less than it needs.
QSize GUIContainer::LeastSize() const {
  return root_ ? GrownAround(SizeInputs(), {&pages_, &sdkPages_}, &QWidget::minimumSizeHint) : QSize();
}

// Arranges the bar in use, computes the layout from the measured values and then applies it to the
// widgets. If the container is smaller than its minimum, it is only enlarged here, and the placing
// is left to the pass that the resize starts.
void GUIContainer::Relayout() {
  if (!dtm_ || !HasProcessingModel()) return;
  Bar* shown = bottomBarStyle_ == i_bbsBig ? &big_ : bottomBarStyle_ == i_bbsSmall ? &small_ : nullptr;
  LayoutInputs in = SizeInputs();
  if (shown) {
    // The bar's own arrangement first: it decides the left-hand width and the indicator's place.
    shown->bar->resize(in.width, shown->setDefault->height());
    ArrangeBar(*shown);
    in.indicatorLeft = shown->indicator->x();
    in.leftWidth = shown->big ? bigLeftWidth_ : smallLeftWidth_;
  }
  // The function needs the device but it is offline: the layout then moves the pages out of view
  // and leaves the room to the online-state pane.
  in.offlineRequired = !DeviceOnline() && onlineRequired_;
  const LayoutResult r = ComputeLayout(in);
  // Either side may be too small alone; the other keeps its size. At the new size neither is below
  // its minimum, so the next pass gets beyond this point and the resizing ends.
  if (r.grownWidth || r.grownHeight) {
    // The resize event lays the control out again at the new size.
    root_->resize(r.grownWidth.value_or(in.width), r.grownHeight.value_or(in.height));
    return;
  }
  // An unset value means no decision: for an unknown bar style both bars stay as they are.
  if (r.smallBarVisible) small_.bar->setVisible(*r.smallBarVisible);
  if (r.bigBarVisible) big_.bar->setVisible(*r.bigBarVisible);
  if (shown) shown->bar->setGeometry(r.bar.left, r.bar.top, r.bar.width, r.bar.height);
  if (statusHost_) {
    // Hidden belongs to the style without a bar. ShownInPlace means there is no room between
    // buttons and indicator, so the status bar keeps its old rectangle. Unchanged is left for an
    // unknown style.
    switch (r.status) {
      case LayoutResult::Status::Hidden: statusHost_->SetVisible(false); break;
      case LayoutResult::Status::Placed:
        if (statusBar_) kv::IgnoreFailed(statusBar_->put_DoubleHeight(r.doubleHeight), "put_DoubleHeight");
        // The height follows the DoubleHeight just set, not the height in statusRect.
        statusHost_->Move(r.statusRect.left, r.statusRect.top, r.statusRect.width, r.doubleHeight ? 44 : 22);
        // The bottom bar covers the same rows over the full width, so the status bar has to lie
        // above it to be seen.
        if (QWidget* w = statusHost_->Widget()) w->raise();
        statusHost_->SetVisible(true);
        break;
      case LayoutResult::Status::ShownInPlace: statusHost_->SetVisible(true); break;
      case LayoutResult::Status::Unchanged: break;
    }
  }
  // The strip's rectangle covers the page area as well; the tab bar takes only its own height from
  // it.
  tabs_->setGeometry(r.tabStrip.left, r.tabStrip.top, r.tabStrip.width, in.tabBarHeight);
  onlinePane_->setGeometry(r.pane.left, r.pane.top, r.pane.width, r.pane.height);
  // Reads the pane's size, so it has to follow the pane's setGeometry.
  LayoutOnlinePane();
  tabs_->setVisible(r.tabsVisible);
  if (!in.offlineRequired) tabs_->lower();
  // Hidden pages get the rectangle too, so that a change of tab only has to switch visibility.
  for (const auto* list : {&pages_, &sdkPages_})
    for (const PageEntry& page : *list)
      if (page.host) page.host->Move(r.pages.left, r.pages.top, r.pages.width, r.pages.height);
  if (msgBox_) kv::IgnoreFailed(msgBox_->SetPosition(), "SetPosition");
}

// Browser and picture share the pane: the browser fills it, and the picture keeps its natural size
// in the centre.
void GUIContainer::LayoutOnlinePane() {
  browser_->setGeometry(0, 0, onlinePane_->width(), onlinePane_->height());
  const QSize picture = imgOnline_->sizeHint();
  const Rect r = CentrePicture(onlinePane_->width(), onlinePane_->height(), picture.width(), picture.height());
  imgOnline_->setGeometry(r.left, r.top, r.width, r.height);
}

// The small bar copies the big bar's texts, so each text is looked up once and the two bars agree.
// Print gets its tip only while printing is allowed.
void GUIContainer::SetToolTips() {
  auto tip = [](QToolButton* b, const std::string& text) { b->setToolTip(QString::fromStdString(text)); };
  tip(big_.setDefault, GetStdString(1612));
  tip(big_.refresh, ContainerText(text::kRefresh));
  tip(big_.reconnect, ContainerText(text::kReconnect));
  tip(big_.help, GetStdString(1614));
  small_.setDefault->setToolTip(big_.setDefault->toolTip());
  small_.refresh->setToolTip(big_.refresh->toolTip());
  small_.reconnect->setToolTip(big_.reconnect->toolTip());
  small_.help->setToolTip(big_.help->toolTip());
  if (printAllowed_) {
    tip(big_.print, GetStdString(1610));
    small_.print->setToolTip(big_.print->toolTip());
  }
}

// Serves the buttons of both bars. A request whose interface the DTM does not offer is dropped
// silently, and the results of the requests are not used.
void GUIContainer::Click(Button button) {
  switch (button) {
    case Button::Upload:
    case Button::Download:
      if (auto online = kv::QueryAs<IDtmOnlineParameter>(dtm_.Get())) {
        VARIANT_BOOL ignored = 0;
        if (button == Button::Upload)
          kv::IgnoreFailed(online->UploadRequest(NewGuidString(), "FDT", &ignored), "UploadRequest");
        else
          kv::IgnoreFailed(online->DownloadRequest(NewGuidString(), "FDT", &ignored), "DownloadRequest");
      }
      break;
    case Button::SetDefault: SetDefaultValues(); break;
    case Button::Refresh:
    case Button::Reconnect:
      // Both buttons send the same kind of function call under a fresh GUID and differ only in the
      // number: 10010 for Refresh, 10009 for Reconnect.
      if (auto dtm = kv::QueryAs<IDtm>(dtm_.Get())) {
        VARIANT_BOOL ignored = 0;
        kv::IgnoreFailed(
            dtm->InvokeFunctionRequest(NewGuidString() + "INTERNAL",
                                       FunctionCallDocument(button == Button::Refresh ? 10010 : 10009), &ignored),
            "InvokeFunctionRequest");
      }
      break;
    case Button::Print: kv::IgnoreFailed(DoPrint(), "DoPrint"); break;
    case Button::Help:
      if (helpFile_.empty()) break;
      if (!ShellOpen(helpFile_))
        kv::gui::Ui().MessageBox({ContainerText(text::kFailedToOpen) + helpFile_, "", kv::gui::MB_ICONHAND, root_});
      break;
  }
}

// Answers S_OK in every case: a failed print is reported through the context's error handler, not
// to the caller. Without a context the failure goes unreported.
HRESULT GUIContainer::DoPrint() {
  if (!dtmEvents_) return S_OK;
  const HRESULT hr = dtmEvents_->OnPrint(systemTag_, functionCall_);
  if (FAILED(hr) && context_) {
    // Read before the next interface calls, which could replace the error record of the failed
    // print.
    const std::optional<kv::ErrorRecord> record = kv::GetErrorInfo();
    kv::ComPtr<IDDError> errors;
    i_enumHandlerResult ignored = i_ddhrStandard;
    if (SUCCEEDED(context_->get_ErrorHandler(errors.ReleaseAndGetAddressOf())) && errors)
      kv::IgnoreFailed(
          errors->EvaluationError(
              ContainerText(text::kErrorOnPrinting) + (record ? record->description : std::string()), &ignored),
          "EvaluationError");
  }
  return S_OK;
}

}  // namespace kv::fdtcontainer
