// The parameter page (KvParamControls.BRVDisplay): its widgets, properties, title bar, painting,
// keys, layout of items and frame, scrolling, tool tips and the bookkeeping behind its events.
#include "paramcontrols/DisplayControl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <cmath>

#include "paramcontrols/BagKeys.h"
#include "paramcontrols/Module.h"
#include "paramcontrols/StockPictures.h"
#include "paramcontrols/WinSDK.h"
#include "platform/com/ComServer.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/Keys.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::brv {

// ---------------------------------------------------------------- widgets

class DisplayWidget final : public QWidget {
public:
  // Installing the filter on qApp instead of on one widget makes Qt show it the events of every
  // object in the application, so eventFilter has to pick out the keys meant for this page.
  explicit DisplayWidget(BRVDisplay& page) : page_(&page) {
    setAutoFillBackground(true);
    qApp->installEventFilter(this);
  }
  // The widget can go before the page. OnWidgetGoing is called while page_ is still set, and
  // Detach then cuts the link. If Detach has already run, page_ is null and neither step does
  // anything.
  ~DisplayWidget() override {
    if (page_) page_->OnWidgetGoing();
    Detach();
  }
  // The page is gone; the widget waits for its deletion and passes nothing on.
  void Detach() {
    // Testing page_ first makes a second Detach harmless: the destructor calls it again after
    // ~BRVDisplay has already done so.
    if (page_) qApp->removeEventFilter(this);
    page_ = nullptr;
  }
  BRVDisplay* Page() const { return page_; }

protected:
  void paintEvent(QPaintEvent*) override {
    if (!page_) return;
    QPainter p(this);
    page_->Paint(p);
  }
  void resizeEvent(QResizeEvent*) override {
    if (page_) page_->OnResize();
  }
  void showEvent(QShowEvent*) override {
    if (page_) page_->OnShow();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (page_ && e->button() == Qt::LeftButton) page_->OnBackgroundClick();
  }
  // Key preview: the page sees the keys of every control inside it before the control does.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // Qt also offers key events to the window object that hosts the widgets. The widget test drops
    // that pass and makes the static_cast below valid.
    if (!page_ || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // Qt hands an unaccepted key on to the parent widgets, and this filter sees each of those
    // deliveries too. Accepting only the focused widget means the page handles a key once, and the
    // ancestor test leaves other pages' keys alone.
    if (w != QApplication::focusWidget() || (w != this && !isAncestorOf(w))) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    int16_t code = kv::gui::VirtualKeyOf(key->key());
    int16_t shift = kv::gui::ShiftStateOf(int(key->modifiers()));
    BRVDisplay& page = *page_;
    if (event->type() == QEvent::KeyRelease) {
      // OnKeyUp takes the code by reference and a handler may set it to zero. The value from
      // before the call tells a cleared code from a key that had no virtual-key code to begin
      // with.
      const int16_t before = code;
      page.OnKeyUp(code, shift);
      return before != 0 && code == 0;
    }
    // A key is swallowed only when a handler cleared a code it had; keys without a virtual-key
    // code (".", "-", ",") pass on to the control.
    const int16_t before = code;
    page.OnKeyDown(code, shift);
    if (before != 0 && code == 0) return true;
    // The character step runs only if the key-down step did not swallow the key. Just the first
    // character counts, and only codes 1 to 255 are passed on: "A" gives 65, while a character
    // such as U+20AC goes straight to the control. Returning true keeps the key from the control.
    const QString text = key->text();
    if (!text.isEmpty() && text.at(0).unicode() != 0 && text.at(0).unicode() < 256) {
      int16_t ascii = int16_t(text.at(0).unicode());
      if (!page.OnKeyPress(ascii)) return true;
    }
    return false;
  }

private:
  BRVDisplay* page_;
};

namespace {

// The title label covers part of the page, so mouse presses on it do not reach DisplayWidget by
// themselves. It passes them on as background clicks and adds the title double click. Page() is
// tested each time because it turns null once the page has detached.
class TitleBarLabel final : public QLabel {
public:
  explicit TitleBarLabel(DisplayWidget* root) : QLabel(root), root_(*root) {}

protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (root_.Page() && e->button() == Qt::LeftButton) root_.Page()->OnBackgroundClick();
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (root_.Page() && e->button() == Qt::LeftButton) root_.Page()->OnTitleDoubleClick();
  }

private:
  DisplayWidget& root_;
};

// The item area: the items sit on a canvas that moves with the scroll position, so an item's
// top is its place in the whole list; the scroll bar keeps its column at the right.
class ItemArea final : public QWidget {
public:
  explicit ItemArea(DisplayWidget* root) : QWidget(root), root_(*root) {
    // Area() finds this widget by the name "pbxContainer" and then casts it without a check, so
    // the name must stay the same in both places and belong to no other direct child of the page
    // widget.
    setObjectName(QStringLiteral("pbxContainer"));
    setFocusPolicy(Qt::NoFocus);
    canvas = new QWidget(this);
    canvas->setObjectName(QStringLiteral("canvas"));
    scrollBar = new QScrollBar(Qt::Vertical, this);
    scrollBar->setObjectName(QStringLiteral("sbrVertical"));
    // The bar starts empty and hidden. LayoutControls gives it a range and shows it once the items
    // need scrolling.
    scrollBar->setRange(0, 0);
    scrollBar->setSingleStep(1);
    scrollBar->hide();
    // valueChanged also fires when code moves the bar, as when RaiseItemGotFocus calls setValue or
    // a smaller maximum pulls the value down. OnScroll is therefore the one place that has to move
    // the canvas along.
    QObject::connect(scrollBar, &QScrollBar::valueChanged, this, [this](int v) {
      if (root_.Page()) root_.Page()->OnScroll(v);
    });
  }
  QWidget* canvas;
  QScrollBar* scrollBar;

protected:
  // Each new size of the item area leads to LayoutControls(false). That is how the items follow a
  // change of frame without LayoutFrame calling the item layout itself.
  void resizeEvent(QResizeEvent*) override {
    if (root_.Page()) root_.Page()->OnContainerResize();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (root_.Page() && e->button() == Qt::LeftButton) root_.Page()->OnBackgroundClick();
  }

private:
  DisplayWidget& root_;
};

// The strip that carries the page's buttons. ButtonsBar() creates it on first use, and a change of
// its size places the buttons again through LayoutButtons.
class ButtonsBarWidget final : public QWidget {
public:
  explicit ButtonsBarWidget(DisplayWidget* root) : QWidget(root), root_(*root) {
    setObjectName(QStringLiteral("pbxButtons"));
    setFocusPolicy(Qt::NoFocus);
  }

protected:
  void resizeEvent(QResizeEvent*) override {
    if (root_.Page()) root_.Page()->OnButtonsResize();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (root_.Page() && e->button() == Qt::LeftButton) root_.Page()->OnBackgroundClick();
  }

private:
  DisplayWidget& root_;
};

// The title-bar icons' clicks.
class IconEvents final : public kv::ComObject<IconEvents, IBRVMenuItemEvents> {
public:
  // The page is held through a GuardedRef tied to its Anchor, not by a counted reference, so the
  // sink does not keep the page alive. Get() must be tested on each use.
  IconEvents(BRVDisplay& page, bool close) : close_(close) { page_.Set(&page, &page.Anchor()); }
  HRESULT Click() override {
    // One class serves both icons: close_ decides whether a click means close or the
    // maximize/restore toggle.
    if (BRVDisplay* page = page_.Get()) close_ ? page->OnCloseClick() : page->OnMaxRstClick();
    return S_OK;
  }
  HRESULT MenuClick(int16_t) override { return S_OK; }
  HRESULT KeyDown(int16_t, int16_t) override { return S_OK; }
  HRESULT KeyPress(int16_t) override { return S_OK; }
  HRESULT KeyUp(int16_t, int16_t) override { return S_OK; }

private:
  GuardedRef<BRVDisplay> page_;
  bool close_;
};

// Passes the tool tip's two events to the page. DisplayToolTip creates one for each tip, and
// RemoveToolTip disconnects it before the tip control is removed.
class ToolTipEvents final : public kv::ComObject<ToolTipEvents, IBRVToolTipEvents> {
public:
  explicit ToolTipEvents(BRVDisplay& page) { page_.Set(&page, &page.Anchor()); }
  HRESULT AppLostFocus() override {
    if (BRVDisplay* page = page_.Get()) page->OnToolTipAppLostFocus();
    return S_OK;
  }
  HRESULT TTClose() override {
    if (BRVDisplay* page = page_.Get()) page->OnToolTipClose();
    return S_OK;
  }

private:
  GuardedRef<BRVDisplay> page_;
};

// Returns null when the page widget is gone, which is why callers test the result. The cast relies
// on the object name set in the ItemArea constructor.
ItemArea* Area(const QPointer<DisplayWidget>& w) {
  QWidget* area = w ? w->findChild<QWidget*>(QStringLiteral("pbxContainer"), Qt::FindDirectChildrenOnly) : nullptr;
  return static_cast<ItemArea*>(area);
}

// True when w is outer itself or lies anywhere inside it. A null on either side gives false, so
// callers can pass the null widget that Qt reports when nothing has the focus.
bool Holds(const QWidget* outer, const QWidget* w) { return outer && w && (outer == w || outer->isAncestorOf(w)); }

// Builds one title-bar icon as a hosted menu item of 16 by 16 pixels without caption or margin. A
// failing step throws, so the page constructor does not go on with a half-made icon.
std::unique_ptr<kv::gui::ControlHost> MakeIcon(QWidget* parent) {
  kv::ComPtr<IUnknown> object;
  ThrowIfFailed(CreateBRVMenuItem(nullptr, IUnknown::kIid, object.ReleaseAndGetVoidAddressOf()));
  HRESULT hr = S_OK;
  auto host = kv::gui::ControlHost::Adopt(object.Get(), parent, &hr);
  ThrowIfFailed(host ? S_OK : hr);
  auto item = host->As<IBRVMenuItem>();
  // InitNew puts the control into its default state, so the caption and margin have to be set
  // after it.
  ThrowIfFailed(host->As<IPersistPropertyBag>()->InitNew());
  ThrowIfFailed(item->put_Caption(""));
  ThrowIfFailed(item->put_Margin(0));
  host->Move(0, 0, 16, 16);
  return host;
}

}  // namespace

// ---------------------------------------------------------------- life

BRVDisplay::BRVDisplay() {
  widget_ = new DisplayWidget(*this);
  // The collection is built on the page widget, so the widget must exist first. The destructor
  // takes the two down in the opposite order.
  controls_ = std::make_unique<kv::gui::ControlCollection>(widget_);
  auto* title = new TitleBarLabel(widget_);
  title->setObjectName(QStringLiteral("lblTitle"));
  title->setText(QStringLiteral("Title"));
  auto* area = new ItemArea(widget_);
  // The item area stays hidden until ShowContents has laid out the frame, so it does not appear at
  // a provisional place.
  area->hide();
  close_ = MakeIcon(widget_);
  maxRst_ = MakeIcon(widget_);
  close_->SetName("imgClose");
  maxRst_->SetName("imgMaxRst");
  kv::IgnoreFailed(close_->As<IBRVMenuItem>()->put_Icon(TitleGlyphPicture(TitleGlyph::Close, false)), "put_Icon");
  kv::IgnoreFailed(close_->As<IBRVMenuItem>()->put_IconDisabled(TitleGlyphPicture(TitleGlyph::Close, true)),
                   "put_IconDisabled");
  // Must run before the two calls below, which hand over the pictures it loads.
  TakeMaximizeGlyphs();
  kv::IgnoreFailed(maxRst_->As<IBRVMenuItem>()->put_Icon(maximizeGlyph_), "put_Icon");
  kv::IgnoreFailed(maxRst_->As<IBRVMenuItem>()->put_IconDisabled(maximizeGlyphDisabled_), "put_IconDisabled");
  // Two sinks of the same class are attached, with true for the close icon and false for
  // maximize/restore. A failure here is only noted and the page is still created.
  kv::IgnoreFailed(close_->As<IBRVMenuItem>()->SetEventSink(kv::MakeCom<IconEvents>(*this, true).Get()),
                   "SetEventSink");
  kv::IgnoreFailed(maxRst_->As<IBRVMenuItem>()->SetEventSink(kv::MakeCom<IconEvents>(*this, false).Get()),
                   "SetEventSink");
  close_->SetVisible(true);
  maxRst_->SetVisible(true);
  items_ = kv::MakeCom<ItemCollection>();
  items_->SetDisplay(this, &Anchor());
  // The widget is the context object, so Qt drops the connection when the widget dies. The handle
  // is kept because the page can go first, and the lambda holds a bare pointer to it.
  focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, widget_,
                                 [this](QWidget* old, QWidget* now) { OnFocusChanged(old, now); });
}

// The order matters: EndPage empties the page while its widgets still exist, the focus connection
// goes next, the icons lose their sinks before they are freed, and the control collection goes
// before its widget. Detach comes before DisposeWidget so that a widget still awaiting deletion
// does not call into a destroyed page.
BRVDisplay::~BRVDisplay() {
  EndPage();
  QObject::disconnect(focusWatch_);
  for (auto* icon : {close_.get(), maxRst_.get()})
    if (icon) kv::IgnoreFailed(icon->As<IBRVMenuItem>()->SetEventSink(nullptr), "SetEventSink");
  close_.reset();
  maxRst_.reset();
  controls_.reset();
  if (widget_) widget_->Detach();
  kv::gui::DisposeWidget(widget_);
}

void BRVDisplay::EndPage() {
  // Set before anything is removed. Removing controls can move the focus, and OnFocusChanged
  // returns at once when it finds this flag.
  ending_ = true;
  // Passing null removes the image store if the page made it, and merely lets go of one supplied
  // from outside.
  kv::IgnoreFailed(put_ImageList(nullptr), "put_ImageList");
  kv::IgnoreFailed(RemoveToolTip(false), "RemoveToolTip");
  // The item controls go with the page's control collection, at once and before its widget.
  if (items_) items_->DetachEverything();
  if (buttons_) kv::IgnoreFailed(buttons_->RemoveAll(), "RemoveAll");
  if (buttonsBar_) buttonsBar_->deleteLater();
}

HRESULT BRVDisplay::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_;
  return widget_ ? S_OK : E_UNEXPECTED;
}

// A new site can bring other ambient values, so they are handed to the control collection at once.
// OnShow does so again, in case they have changed by the time the page appears.
HRESULT BRVDisplay::SetSite(kv::gui::IControlSite* site) {
  site_.Set(site);
  if (controls_) {
    kv::gui::AmbientProperties a = site_.Ambient();
    controls_->SetAmbient(a);
  }
  return S_OK;
}

HRESULT BRVDisplay::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = kClassId;
  return S_OK;
}

QWidget* BRVDisplay::PageWidget() const { return widget_; }
QWidget* BRVDisplay::ItemCanvas() const { return Area(widget_) ? Area(widget_)->canvas : nullptr; }
QWidget* BRVDisplay::TitleLabel() const {
  return widget_ ? widget_->findChild<QLabel*>(QStringLiteral("lblTitle")) : nullptr;
}
// Turns the stored font text into a QFont, with the application font as the fallback. Layout and
// spacing measure with this font, so it has to match the one ApplyFont gives the widgets.
QFont BRVDisplay::PageFont() const { return kv::gui::FontFromText(font_, QApplication::font()); }

// Creates the bar on first use. The Apply functions reach only a bar that already exists, so a new
// one has to pick up the current colour, font and enabled state here. It starts hidden, and
// LayoutFrame decides whether it shows.
QWidget* BRVDisplay::ButtonsBar() {
  if (!buttonsBar_) {
    auto* bar = new ButtonsBarWidget(widget_);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, kv::gui::OleColor(backColor_));
    bar->setPalette(pal);
    bar->setFont(PageFont());
    bar->setEnabled(enabled_ && active_);
    bar->hide();
    buttonsBar_ = bar;
  }
  return buttonsBar_;
}

// Returns the store supplied through put_ImageList or, if there is none, adds one as the control
// "imlImages" and marks it as the page's own. The returned pointer is not counted for the caller;
// get_ImageList adds that reference.
IBRVImageList* BRVDisplay::ImageStore() {
  if (!imageList_) {
    HRESULT hr = S_OK;
    kv::gui::ControlHost* host = controls_->Add(kProgIdBRVImageList, "imlImages", widget_, &hr);
    // E_FAIL covers the case where no host came back although hr reports success; without it
    // ThrowIfFailed would let a null host through.
    if (!host) ThrowIfFailed(FAILED(hr) ? hr : E_FAIL);
    imageList_ = host->As<IBRVImageList>();
    ownImageList_ = true;
  }
  return imageList_.Get();
}

HRESULT BRVDisplay::SetEventSink(IBRVDisplayEvents* sink) {
  sink_ = sink;
  return S_OK;
}

// Converts a copy, so the caller's variant keeps its type. A value that does not convert to a
// 32-bit integer becomes a type mismatch. That error, like a BRVError from the event handler, ends
// in ShowError and does not reach the caller.
void BRVDisplay::Callback(Variant& code) {
  try {
    Variant v = code;
    if (FAILED(v.ChangeType(VT_I4))) RaiseError(kErrTypeMismatch);
    const int32_t index = v.I4();
    Raise([&](IBRVDisplayEvents* s) { return s->ButtonClick(index); });
  } catch (const BRVError& e) {
    ShowError(e);
  }
}

// ---------------------------------------------------------------- properties

std::string BRVDisplay::Title() const {
  const auto* label = static_cast<QLabel*>(TitleLabel());
  return label ? label->text().toStdString() : std::string();
}

void BRVDisplay::SetTitle(const std::string& v) {
  auto* label = static_cast<QLabel*>(TitleLabel());
  if (!label || label->text() == QString::fromStdString(v)) return;
  label->setText(QString::fromStdString(v));
  Changed("Title");
}

// Used when loading from a property bag: unlike SetTitle it does not call Changed, because
// restoring a saved value is not an edit. The other Stored and Apply functions follow the same
// split.
void BRVDisplay::SetTitleStored(const std::string& v) {
  if (auto* label = static_cast<QLabel*>(TitleLabel())) label->setText(QString::fromStdString(v));
}

void BRVDisplay::SetBackColor(uint32_t v) {
  if (v == backColor_) return;
  ApplyBackColor(v);
  Changed("BackColor");
  Invalidate();
}

void BRVDisplay::SetForeColor(uint32_t v) {
  if (v == foreColor_) return;
  ApplyForeColor(v);
  Changed("ForeColor");
  Invalidate();
}

// Unlike the neighbouring setters this one does not compare with the old value, so each call
// reports a change and lays out the frame again. The layout is needed because the title height
// comes from the font.
void BRVDisplay::SetFont(const std::string& v) {
  ApplyFont(v);
  Changed("Font");
  LayoutFrame();
}

void BRVDisplay::SetBorderStyle(int32_t v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  Changed("BorderStyle");
  Invalidate();
}

bool BRVDisplay::Enabled() const { return enabled_; }

void BRVDisplay::SetEnabled(bool v) {
  if (v == enabled_) return;
  ApplyEnabled(v);
  Changed("Enabled");
  // Only in the dialog style does Paint use a caption colour that depends on the enabled state, so
  // the other styles need no repaint of the page here.
  if (titleStyle_ == brvTitleDialog) Invalidate();
}

void BRVDisplay::SetMaximized(bool v) {
  if (v == maximized_) return;
  ApplyMaximized(v);
  Changed("Maximized");
}

void BRVDisplay::SetIconCloseHidden(bool v) {
  if (v == closeHidden_) return;
  ApplyIconCloseHidden(v);
  Changed("IconCloseHidden");
}

void BRVDisplay::SetIconMaxRstHidden(bool v) {
  if (v == maxRstHidden_) return;
  ApplyIconMaxRstHidden(v);
  Changed("IconMaxRstHidden");
}

void BRVDisplay::SetTitleStyle(int32_t v) {
  if (v == titleStyle_) return;
  ApplyTitleStyle(v);
  Changed("TitleStyle");
  LayoutFrame();
}

bool BRVDisplay::Redraw() const {
  site_.RequireUserMode(true, kSource);
  return shown_;
}

// Turning redraw off hides the items and also stops LayoutFrame, which returns while shown_ is
// false. Turning it on again goes through ShowContents, so margins or styles changed in between
// take effect then.
void BRVDisplay::SetRedraw(bool v) {
  site_.RequireUserMode(false, kSource);
  if (v && !shown_) return ShowContents();
  shown_ = v;
  if (ItemArea* area = Area(widget_)) area->setVisible(v);
}

void BRVDisplay::SetMaxButtonToolTip(const std::string& v) {
  if (v == maxTip_) return;
  // The apply function sets both tips at once, so the unchanged one is passed along to keep it.
  ApplyMaxRstToolTips(v, rstTip_);
  Changed("MaxButtonToolTip");
}

void BRVDisplay::SetRstButtonToolTip(const std::string& v) {
  if (v == rstTip_) return;
  ApplyMaxRstToolTips(maxTip_, v);
  Changed("RstButtonToolTip");
}

void BRVDisplay::SetCloseButtonToolTip(const std::string& v) {
  if (v == closeTip_) return;
  ApplyCloseToolTip(v);
  Changed("CloseButtonToolTip");
}

// The index runs 0 left, 1 top, 2 right, 3 bottom. LayoutFrame and the bag keys use the same
// numbers.
void BRVDisplay::SetMargin(int index, int32_t v, const char* name) {
  if (margins_[index] == v) return;
  margins_[index] = v;
  Changed(name);
  LayoutFrame();
}

// Stores the value and reports it, but starts no layout itself. The next LayoutControls reads the
// spacing members through EffectiveSpacing.
void BRVDisplay::SetSpacing(int32_t& member, int32_t v, const char* name) {
  if (member == v) return;
  member = v;
  Changed(name);
}

void BRVDisplay::SetActive(bool v) {
  if (v == active_) return;
  ApplyActive(v);
  Changed("Active");
  if (titleStyle_ == brvTitleDialog) Invalidate();
}

void BRVDisplay::SetButtonsAlignment(int32_t v) {
  if (v == buttonsAlignment_) return;
  buttonsAlignment_ = v;
  Changed("ButtonsAlignment");
  // LayoutButtons returns failures as an HRESULT; they are turned back into an exception here
  // because a setter has no result to report them with.
  ThrowIfFailed(LayoutButtons());
}

// The caller receives its own reference and must release it. get_ControlsCollection below hands
// out a plain pointer that stays the page's property.
HRESULT BRVDisplay::get_Items(IBRVCollection** items) {
  if (!items) return E_POINTER;
  *items = items_.Get();
  items_->AddRef();
  return S_OK;
}

HRESULT BRVDisplay::get_ControlsCollection(kv::gui::ControlCollection** controls) {
  if (!controls) return E_POINTER;
  *controls = controls_.get();
  return S_OK;
}

HRESULT BRVDisplay::get_ControlsContainer(QWidget** container) {
  if (!container) return E_POINTER;
  *container = Area(widget_);
  return S_OK;
}

HRESULT BRVDisplay::get_ButtonsContainer(QWidget** container) {
  if (!container) return E_POINTER;
  return Guard([&] { *container = ButtonsBar(); });
}

HRESULT BRVDisplay::get_ImageList(IBRVImageList** store) {
  if (!store) return E_POINTER;
  return Guard([&] {
    *store = ImageStore();
    (*store)->AddRef();
  });
}

// Null is allowed and puts the page back to having no store, after which ImageStore makes a new
// one on demand.
HRESULT BRVDisplay::put_ImageList(IBRVImageList* store) {
  return Guard([&] {
    // Only a store the page made is removed from the control collection; one that came from
    // outside belongs to its supplier. The ownership flag must be cleared before the new store is
    // taken, or a later call would treat that one as the page's own.
    if (imageList_ && ownImageList_) {
      kv::IgnoreFailed(controls_->Remove("imlImages"), "Remove");
      imageList_ = nullptr;
    }
    ownImageList_ = false;
    imageList_ = store;
  });
}

HRESULT BRVDisplay::get_Buttons(IBRVButtons** buttons) {
  if (!buttons) return E_POINTER;
  return Guard([&] {
    ButtonCollection& b = ButtonsImpl();
    *buttons = &b;
    b.AddRef();
  });
}

// ---------------------------------------------------------------- applying properties

void BRVDisplay::UpdateTitleColours() {
  auto* label = TitleLabel();
  if (!label) return;
  // The caption colours need all three conditions. A disabled or inactive page in the dialog style
  // falls back to its own back and fore colours. Paint reads the result back from the label, so
  // the bar and the label match.
  const bool caption = titleStyle_ == brvTitleDialog && enabled_ && active_;
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, kv::gui::OleColor(caption ? 0x80000002u : backColor_));
  pal.setColor(QPalette::WindowText, kv::gui::OleColor(caption ? 0x80000009u : foreColor_));
  label->setPalette(pal);
}

// The icons are embossed only in the dialog style on an enabled page and flat in all other cases.
// Both style and enabled state feed into this, so ApplyTitleStyle and ApplyEnabled each call it.
void BRVDisplay::UpdateTitleButtonMode() {
  const int32_t mode = titleStyle_ == brvTitleDialog && enabled_ ? brvButtonEmbossed : brvButtonFlat;
  for (auto* icon : {close_.get(), maxRst_.get()})
    kv::IgnoreFailed(icon->As<IBRVMenuItem>()->put_ButtonMode(mode), "put_ButtonMode");
}

// Items and buttons accept input only when the page is both enabled and active, so a change of
// either flag has to come through here.
void BRVDisplay::UpdateContainersEnabled() {
  if (ItemArea* area = Area(widget_)) area->setEnabled(enabled_ && active_);
  if (buttonsBar_) buttonsBar_->setEnabled(enabled_ && active_);
}

void BRVDisplay::ApplyBackColor(uint32_t colour) {
  backColor_ = colour;
  for (QWidget* w : {static_cast<QWidget*>(widget_.data()), static_cast<QWidget*>(Area(widget_)), buttonsBar_.data()}) {
    // The buttons bar is created on demand and may not exist yet; ButtonsBar() gives a later one
    // this colour.
    if (!w) continue;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, kv::gui::OleColor(colour));
    w->setPalette(pal);
  }
  for (auto* icon : {close_.get(), maxRst_.get()})
    kv::IgnoreFailed(icon->As<IBRVMenuItem>()->put_BackColor(colour), "put_BackColor");
  UpdateTitleColours();
}

void BRVDisplay::ApplyForeColor(uint32_t colour) {
  foreColor_ = colour;
  for (QWidget* w : {static_cast<QWidget*>(widget_.data()), static_cast<QWidget*>(Area(widget_))}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, kv::gui::OleColor(colour));
    w->setPalette(pal);
  }
  UpdateTitleColours();
}

void BRVDisplay::ApplyFont(const std::string& font) {
  font_ = font;
  const QFont f = PageFont();
  widget_->setFont(f);
  if (auto* label = TitleLabel()) {
    QFont t = label->font();
    t.setFamily(f.family());
    // A font sized in pixels reports a point size of -1. The label then keeps the size it has.
    if (f.pointSizeF() > 0) t.setPointSizeF(f.pointSizeF());
    t.setItalic(f.italic());
    // Bold in the title marks the active page, so the weight in the font text is not carried over
    // to the label.
    t.setBold(active_);
    label->setFont(t);
  }
  if (ItemArea* area = Area(widget_)) area->setFont(f);
  if (buttonsBar_) buttonsBar_->setFont(f);
}

void BRVDisplay::ApplyEnabled(bool enabled) {
  // The member is set first because the three Update calls at the end read it.
  enabled_ = enabled;
  widget_->setEnabled(enabled);
  if (ItemArea* area = Area(widget_)) area->scrollBar->setEnabled(enabled);
  for (auto* icon : {close_.get(), maxRst_.get()})
    kv::IgnoreFailed(icon->As<IBRVMenuItem>()->put_Enabled(enabled), "put_Enabled");
  UpdateContainersEnabled();
  UpdateTitleColours();
  UpdateTitleButtonMode();
}

void BRVDisplay::ApplyActive(bool active) {
  active_ = active;
  if (auto* label = TitleLabel()) {
    QFont t = label->font();
    t.setBold(active);
    label->setFont(t);
  }
  UpdateContainersEnabled();
  UpdateTitleColours();
  // An inactive page hides both icons. Without a title bar they are hidden already, and activating
  // the page must not bring them back, hence the test of the style.
  if (titleStyle_ == brvTitleStandard || titleStyle_ == brvTitleDialog) {
    maxRst_->SetVisible(!maxRstHidden_ && active);
    close_->SetVisible(!closeHidden_ && active);
  }
}

// Keeps the normal and the disabled maximize picture, so that ApplyMaximized can return to them
// after showing the restore picture.
void BRVDisplay::TakeMaximizeGlyphs() {
  maximizeGlyph_ = TitleGlyphPicture(TitleGlyph::Maximize, false);
  maximizeGlyphDisabled_ = TitleGlyphPicture(TitleGlyph::Maximize, true);
}

// Picture and tip follow the state together: a maximized page shows the restore picture with the
// restore tip, otherwise the maximize pair. It raises no event and does not change the page's
// size.
void BRVDisplay::ApplyMaximized(bool maximized) {
  maximized_ = maximized;
  const auto icon = maxRst_->As<IBRVMenuItem>();
  kv::IgnoreFailed(icon->put_Icon(maximized ? TitleGlyphPicture(TitleGlyph::Restore, false) : maximizeGlyph_),
                   "put_Icon");
  kv::IgnoreFailed(
      icon->put_IconDisabled(maximized ? TitleGlyphPicture(TitleGlyph::Restore, true) : maximizeGlyphDisabled_),
      "put_IconDisabled");
  if (QWidget* w = maxRst_->Widget()) w->setToolTip(QString::fromStdString(maximized ? rstTip_ : maxTip_));
}

void BRVDisplay::ApplyIconMaxRstHidden(bool hidden) {
  maxRstHidden_ = hidden;
  // Three conditions must hold together: there is a title bar, the icon is not hidden by its
  // property, and the page is active. The flag is stored even when the icon stays invisible, so
  // that a later change of style or activity can use it.
  maxRst_->SetVisible(titleStyle_ != brvTitleNone && !hidden && active_);
}

void BRVDisplay::ApplyIconCloseHidden(bool hidden) {
  closeHidden_ = hidden;
  close_->SetVisible(titleStyle_ != brvTitleNone && !hidden && active_);
}

void BRVDisplay::ApplyMaxRstToolTips(const std::string& maxText, const std::string& rstText) {
  maxTip_ = maxText;
  rstTip_ = rstText;
  if (QWidget* w = maxRst_->Widget()) w->setToolTip(QString::fromStdString(maximized_ ? rstTip_ : maxTip_));
}

void BRVDisplay::ApplyCloseToolTip(const std::string& text) {
  closeTip_ = text;
  if (QWidget* w = close_->Widget()) w->setToolTip(QString::fromStdString(text));
}

// Sets what is visible but places nothing; SetTitleStyle follows it with LayoutFrame. The icons
// come back only as far as their hidden flags and the active state allow.
void BRVDisplay::ApplyTitleStyle(int32_t style) {
  titleStyle_ = style;
  QWidget* label = TitleLabel();
  if (style == brvTitleNone) {
    label->hide();
    maxRst_->SetVisible(false);
    close_->SetVisible(false);
  } else if (style == brvTitleStandard || style == brvTitleDialog) {
    label->show();
    maxRst_->SetVisible(!maxRstHidden_ && active_);
    close_->SetVisible(!closeHidden_ && active_);
  }
  UpdateTitleColours();
  UpdateTitleButtonMode();
}

void BRVDisplay::Invalidate() {
  ++invalidations_;
  InvalidateWindow(widget_);
}

// ---------------------------------------------------------------- persistence

namespace {

using Page = BRVDisplay;
// These macros shorten the table rows to lambdas that capture nothing. KEY_APPLY bodies see the
// page as p and the loaded value as v, KEY_VALUE expressions see only p, and KEY_DEFAULT ignores
// the page. They are undefined again after the table.
#define KEY_DEFAULT(value) [](const Page&) { return Variant(value); }
#define KEY_APPLY(body) [](Page& p, const Variant& v) { body; }
#define KEY_VALUE(expr) [](Page& p) { return Variant(expr); }

// Each row gives the saved name, the default, the variant type, how to apply a loaded value and
// how to read the current one. Rows apply through the Stored and Apply functions, so loading does
// not report changes as the public setters do. A new persistent property needs a row here to be
// loaded, saved and listed by BagKeyNames.
const BagKey<Page> kDisplayKeys[] = {
    {"MenuItemHeight", KEY_DEFAULT(int16_t(-1)), VT_I4, KEY_APPLY(p.SetMenuItemHeightStored(v.I4())),
     KEY_VALUE(p.MenuItemHeight())},
    {"VerticalSpacing", KEY_DEFAULT(int16_t(-1)), VT_I4, KEY_APPLY(p.SetVerticalSpacingStored(v.I4())),
     KEY_VALUE(p.VerticalSpacing())},
    {"HorizontalSpacing", KEY_DEFAULT(int16_t(-1)), VT_I4, KEY_APPLY(p.SetHorizontalSpacingStored(v.I4())),
     KEY_VALUE(p.HorizontalSpacing())},
    {"LeftMargin", KEY_DEFAULT(int16_t(5)), VT_I4, KEY_APPLY(p.SetMarginStored(0, v.I4())), KEY_VALUE(p.LeftMargin())},
    {"TopMargin", KEY_DEFAULT(int16_t(5)), VT_I4, KEY_APPLY(p.SetMarginStored(1, v.I4())), KEY_VALUE(p.TopMargin())},
    {"RightMargin", KEY_DEFAULT(int16_t(5)), VT_I4, KEY_APPLY(p.SetMarginStored(2, v.I4())),
     KEY_VALUE(p.RightMargin())},
    {"BottomMargin", KEY_DEFAULT(int16_t(5)), VT_I4, KEY_APPLY(p.SetMarginStored(3, v.I4())),
     KEY_VALUE(p.BottomMargin())},
    {"Title", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(p.SetTitleStored(v.Bstr())), KEY_VALUE(p.Title())},
    {"BackColor", KEY_DEFAULT(int32_t(0x8000000F)), VT_I4, KEY_APPLY(p.ApplyBackColor(uint32_t(v.I4()))),
     KEY_VALUE(int32_t(p.BackColor()))},
    {"ForeColor", KEY_DEFAULT(int32_t(0x80000012)), VT_I4, KEY_APPLY(p.ApplyForeColor(uint32_t(v.I4()))),
     KEY_VALUE(int32_t(p.ForeColor()))},
    {"Font", [](const Page& p) { return Variant(p.AmbientFontText()); }, VT_BSTR, KEY_APPLY(p.ApplyFont(v.Bstr())),
     KEY_VALUE(p.Font())},
    {"BorderStyle", KEY_DEFAULT(int32_t(brvEdgeEngraved)), VT_I4, KEY_APPLY(p.SetBorderStyleStored(v.I4())),
     KEY_VALUE(p.BorderStyle())},
    {"Enabled", KEY_DEFAULT(true), VT_BOOL, KEY_APPLY(p.ApplyEnabled(v.Bool())), KEY_VALUE(p.Enabled())},
    {"Maximized", KEY_DEFAULT(false), VT_BOOL, KEY_APPLY(p.ApplyMaximized(v.Bool())), KEY_VALUE(p.Maximized())},
    {"IconMaxRstHidden", KEY_DEFAULT(false), VT_BOOL, KEY_APPLY(p.ApplyIconMaxRstHidden(v.Bool())),
     KEY_VALUE(p.IconMaxRstHidden())},
    {"IconCloseHidden", KEY_DEFAULT(false), VT_BOOL, KEY_APPLY(p.ApplyIconCloseHidden(v.Bool())),
     KEY_VALUE(p.IconCloseHidden())},
    {"TitleStyle", KEY_DEFAULT(int32_t(brvTitleStandard)), VT_I4, KEY_APPLY(p.ApplyTitleStyle(v.I4())),
     KEY_VALUE(p.TitleStyle())},
    {"MaxButtonToolTip", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(p.ApplyMaxRstToolTips(v.Bstr(), p.RstButtonToolTip())),
     KEY_VALUE(p.MaxButtonToolTip())},
    {"RstButtonToolTip", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(p.ApplyMaxRstToolTips(p.MaxButtonToolTip(), v.Bstr())),
     KEY_VALUE(p.RstButtonToolTip())},
    {"CloseButtonToolTip", KEY_DEFAULT(""), VT_BSTR, KEY_APPLY(p.ApplyCloseToolTip(v.Bstr())),
     KEY_VALUE(p.CloseButtonToolTip())},
    {"Active", KEY_DEFAULT(true), VT_BOOL, KEY_APPLY(p.ApplyActive(v.Bool())), KEY_VALUE(p.Active())},
    {"ButtonsAlignment", KEY_DEFAULT(int32_t(1)), VT_I4, KEY_APPLY(p.SetButtonsAlignmentStored(v.I4())),
     KEY_VALUE(p.ButtonsAlignment())},
};

#undef KEY_DEFAULT
#undef KEY_APPLY
#undef KEY_VALUE

}  // namespace

std::vector<std::string> BRVDisplay::BagKeyNames() {
  std::vector<std::string> names;
  for (const auto& k : kDisplayKeys) names.emplace_back(k.name);
  return names;
}

std::string BRVDisplay::AmbientFontText() const { return site_.Ambient().font; }

// Sets up a page that has no saved state. Colours and font come from the site's ambient values,
// not from the fixed colour defaults in the key table.
HRESULT BRVDisplay::InitNew() {
  return Guard([&] {
    // Must come before ApplyMaximized(false), which puts these pictures on the icon. Load fetches
    // them first for the same reason.
    TakeMaximizeGlyphs();
    // A value of -1 is stored as it is; EffectiveSpacings receives it together with the font's
    // measurements whenever a layout needs real distances.
    menuItemHeight_ = vSpacing_ = hSpacing_ = -1;
    for (int32_t& m : margins_) m = 5;
    const kv::gui::AmbientProperties a = site_.Ambient();
    ApplyBackColor(a.backColor);
    ApplyForeColor(a.foreColor);
    ApplyFont(a.font);
    ApplyMaximized(false);
    borderStyle_ = brvEdgeEngraved;
    ApplyIconMaxRstHidden(false);
    ApplyIconCloseHidden(false);
    ApplyTitleStyle(brvTitleStandard);
    ApplyMaxRstToolTips("", "");
    ApplyCloseToolTip("");
    ApplyActive(true);
    buttonsAlignment_ = 1;
  });
}

HRESULT BRVDisplay::Load(IPropertyBag* bag, IErrorLog*) {
  TakeMaximizeGlyphs();
  return LoadBagKeys<BRVDisplay>(bag, *this, kDisplayKeys, TolerantKeys());
}

HRESULT BRVDisplay::Save(IPropertyBag* bag, bool, bool) {
  // The order is simply 0, 1, 2 and so on, so the keys are saved in table order.
  std::vector<std::size_t> order(std::size(kDisplayKeys));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  return SaveBagKeys<BRVDisplay>(bag, *this, kDisplayKeys, order, TolerantKeys());
}

// ---------------------------------------------------------------- frame and items

Spacings BRVDisplay::EffectiveSpacing() const {
  const QFontMetrics fm(PageFont());
  return EffectiveSpacings(hSpacing_, vSpacing_, menuItemHeight_, fm.horizontalAdvance(QLatin1Char('0')), fm.height());
}

// This and the next two functions return the computed distance, not the stored setting.
HRESULT BRVDisplay::GetHorizontalSpacing(int32_t* value) {
  return Get(value, [&] { return EffectiveSpacing().horizontal; });
}
HRESULT BRVDisplay::GetVerticalSpacing(int32_t* value) {
  return Get(value, [&] { return EffectiveSpacing().vertical; });
}
HRESULT BRVDisplay::GetMenuItemHeight(int32_t* value) {
  return Get(value, [&] { return EffectiveSpacing().menuItemHeight; });
}

// Collects the measurements, lets the free function of the same name compute the rectangles and
// then moves the widgets. While the contents are not shown it does nothing; ShowContents makes up
// for that later.
void BRVDisplay::LayoutFrame() {
  if (!shown_ || !widget_) return;
  ItemArea* area = Area(widget_);
  FrameInput in;
  in.width = widget_->width();
  in.height = widget_->height();
  in.titleBar = titleStyle_ != brvTitleNone;
  in.textHeight = QFontMetrics(PageFont()).height();
  in.closeWidth = close_->Width();
  in.closeHeight = close_->Height();
  in.maxRstWidth = maxRst_->Width();
  in.maxRstHeight = maxRst_->Height();
  in.closeHidden = closeHidden_;
  in.maxRstHidden = maxRstHidden_;
  in.leftMargin = margins_[0];
  in.topMargin = margins_[1];
  in.rightMargin = margins_[2];
  in.bottomMargin = margins_[3];
  // Without buttons the height keeps its initial value in FrameInput.
  if (HasButtons()) in.buttonHeight = buttons_->FirstButtonHeight();
  // The qualified name is needed because the member function hides the free one.
  const FrameResult r = kv::brv::LayoutFrame(in);
  if (in.titleBar) {
    close_->Move(r.close.left, r.close.top, r.close.width, r.close.height);
    maxRst_->Move(r.maxRst.left, r.maxRst.top, r.maxRst.width, r.maxRst.height);
    TitleLabel()->setGeometry(r.title.left, r.title.top, r.title.width, r.title.height);
  }
  // Setting the geometry is what starts the item layout: a changed size sends ItemArea a resize
  // event. Qt holds that event back for a hidden widget until it is shown, so the first layout
  // comes with area->show().
  area->setGeometry(r.items.left, r.items.top, r.items.width, r.items.height);
  if (buttonsBar_) {
    buttonsBar_->setVisible(r.buttonsShown);
    if (r.buttonsShown) buttonsBar_->setGeometry(r.buttons.left, r.buttons.top, r.buttons.width, r.buttons.height);
  }
  // Comes after the item area has moved, because the tip is placed relative to its item.
  PositionToolTip();
  Invalidate();
}

void BRVDisplay::ShowContents() {
  if (shown_) return;
  // Has to be set before LayoutFrame, which returns at once while it is false. The area is shown
  // last, when its place is known.
  shown_ = true;
  LayoutFrame();
  if (ItemArea* area = Area(widget_)) area->show();
}

void BRVDisplay::OnShow() {
  controls_->SetAmbient(site_.Ambient());
  // Outside user mode the page is being designed, so it gets a sample action, a sample parameter
  // and an OK button to give an impression of the layout. A sample that cannot be made is left out
  // and the page still shows.
  if (!site_.UserMode()) {
    kv::ComPtr<IBRVAction> action;
    kv::ComPtr<IBRVParam> param;
    kv::ComPtr<IBRVButton> button;
    kv::gui::ControlHost* host = nullptr;
    if (SUCCEEDED(items_->AddAction("", ddtypeMenu, Variant(), action.ReleaseAndGetAddressOf())) && action &&
        SUCCEEDED(action->get_Control(&host)) && host)
      host->SetVisible(true);
    if (SUCCEEDED(items_->AddParameter("", brvTypeString, Variant(), param.ReleaseAndGetAddressOf())) && param &&
        SUCCEEDED(param->get_Control(&host)) && host)
      host->SetVisible(true);
    kv::IgnoreFailed(ButtonsImpl().AddButton("", "OK", Variant(), button.ReleaseAndGetAddressOf()), "AddButton");
  }
  ShowContents();
}

void BRVDisplay::OnContainerResize() { kv::IgnoreFailed(LayoutControls(false), "LayoutControls"); }
void BRVDisplay::OnButtonsResize() { kv::IgnoreFailed(LayoutButtons(), "LayoutButtons"); }

// The frame goes first because the button height decides how much room the bar gets; only then can
// the buttons be placed inside it.
void BRVDisplay::ButtonsChanged() {
  LayoutFrame();
  kv::IgnoreFailed(LayoutButtons(), "LayoutButtons");
}

// Stores the new column weights and lays out at once. A failure in the layout is thrown again so
// that the caller gets it as the result.
HRESULT BRVDisplay::SetColumnLayout(int32_t labelWeight, int32_t valueWeight, int32_t unitWeight, float tolerance) {
  return Guard([&] {
    columns_ = MakeColumnLayout(labelWeight, valueWeight, unitWeight, tolerance);
    ThrowIfFailed(LayoutControls(false));
  });
}

// Works in three stages: it measures every item, lets LayoutItems compute all places, and then
// moves the controls and sets the canvas and scroll bar. With adjustParamsOnly the current column
// widths are passed in as well, and LayoutItems may answer that nothing has changed.
HRESULT BRVDisplay::LayoutControls(bool adjustParamsOnly) {
  return Guard([&] {
    ItemArea* area = Area(widget_);
    if (!area) return;
    QScrollBar* bar = area->scrollBar;
    const int32_t barWidth = bar->sizeHint().width();
    ItemsInput in;
    in.containerWidth = area->width();
    in.containerHeight = area->height();
    in.scrollBarWidth = barWidth;
    in.columns = columns_;
    in.spacings = EffectiveSpacing();
    in.adjustParamsOnly = adjustParamsOnly;
    // The bar takes the right edge over the full height: with an area 300 wide and a bar 16 wide
    // it starts at x = 284. It is placed even while hidden.
    bar->setGeometry(area->width() - barWidth, 0, barWidth, area->height());
    // A weight of zero or less in any column makes the minimum widths of hidden parameters count
    // too. With weights 0, 2, 1 they are fetched for every parameter that has a host; with 1, 2, 1
    // only for the visible ones.
    const bool anyAuto = columns_.label <= 0 || columns_.value <= 0 || columns_.unit <= 0;
    for (int32_t i = 1; i <= items_->Size(); ++i) {
      PageItem* item = items_->At(i);
      LayoutItem li;
      li.action = item->IsAction();
      kv::gui::ControlHost* host = item->Host();
      // isHidden asks about the control's own state. isVisible would also be false while the item
      // area itself is hidden, and the items would then be left out of the layout.
      li.visible = host && host->Widget() && !host->Widget()->isHidden();
      if (!li.action && host) {
        const auto edit = host->As<IBRVEdit>();
        if (anyAuto || li.visible) {
          ThrowIfFailed(edit->GetMinLabelWidth(&li.minLabel));
          ThrowIfFailed(edit->GetMinValueWidth(&li.minValue));
          ThrowIfFailed(edit->GetMinUnitWidth(&li.minUnit));
        }
        if (li.visible) {
          ThrowIfFailed(edit->GetMinBruttoWidth(&li.brutto));
          ThrowIfFailed(edit->GetMinHeight(&li.minHeight));
          ThrowIfFailed(edit->get_UnitVisible(&li.unitVisible));
        }
        if (adjustParamsOnly) {
          ThrowIfFailed(edit->get_LabelWidth(&li.labelWidth));
          ThrowIfFailed(edit->get_ValueWidth(&li.valueWidth));
          ThrowIfFailed(edit->get_UnitWidth(&li.unitWidth));
        }
      }
      // An entry is added even for an item without a host, so that places[i - 1] below still
      // belongs to item i.
      in.items.push_back(li);
    }
    const ItemsResult r = LayoutItems(in);
    // Nothing is touched in this case, neither the controls nor the canvas nor the scroll bar.
    if (r.unchanged) return;
    for (int32_t i = 1; i <= items_->Size() && std::size_t(i) <= r.places.size(); ++i) {
      const ItemPlace& place = r.places[std::size_t(i - 1)];
      kv::gui::ControlHost* host = items_->At(i)->Host();
      // Items that were given no place keep their old position and tab index.
      if (!place.placed || !host) continue;
      if (items_->At(i)->IsAction()) {
        const auto line = host->As<IBRVMenuItem>();
        // Redraw is switched off before the margin and position change and on again after them.
        // The two calls belong together, and so do those in the parameter branch below.
        ThrowIfFailed(line->put_Redraw(false));
        ThrowIfFailed(line->put_Margin(in.spacings.horizontal));
        host->Move(place.rect.left, place.rect.top, place.rect.width, place.rect.height);
        ThrowIfFailed(line->put_Redraw(true));
      } else {
        const auto edit = host->As<IBRVEdit>();
        // The spacing and the three column widths are set before the move, so that they are in
        // place by the time the control gets its new size.
        ThrowIfFailed(edit->put_Redraw(false));
        ThrowIfFailed(edit->put_HorizontalSpacing(in.spacings.horizontal));
        ThrowIfFailed(edit->put_LabelWidth(place.labelWidth));
        ThrowIfFailed(edit->put_ValueWidth(place.valueWidth));
        ThrowIfFailed(edit->put_UnitWidth(place.unitWidth));
        host->Move(place.rect.left, place.rect.top, place.rect.width, place.rect.height);
        ThrowIfFailed(edit->put_Redraw(true));
      }
      // Tab positions count from 1 in the layout result and from 0 in the collection, so position
      // 1 becomes index 0. The index is written only if it differs.
      if (controls_->TabIndex(host->Name()) != place.tabIndex - 1)
        controls_->SetTabIndex(host->Name(), place.tabIndex - 1);
    }
    // The canvas is at least as high as the area. In an area 200 high, content of 120 gives a
    // canvas of 200 and content of 500 one of 500.
    area->canvas->resize(area->width(), std::max(r.contentHeight, area->height()));
    if (!r.scroll.shown) {
      // Lowering the maximum to 0 also pulls the value to 0, which scrolls the list back to the
      // top.
      bar->setMaximum(0);
      bar->setEnabled(false);
      bar->hide();
    } else {
      bar->setMaximum(r.scroll.max);
      bar->setPageStep(r.scroll.largeChange);
      bar->setSingleStep(r.scroll.smallChange);
      bar->setEnabled(enabled_);
      bar->show();
      // The canvas is as wide as the area and lies under the bar's column, so the bar has to stay
      // in front.
      bar->raise();
    }
    // Brings the canvas in line with the bar in every case, since valueChanged stays silent when
    // the new range leaves the value alone. A value of 40 puts the canvas at y = -40.
    area->canvas->move(0, -bar->value());
  });
}

HRESULT BRVDisplay::LayoutButtons() {
  return Guard([&] {
    // Returning early also avoids creating the bar, which the call to ButtonsBar() below would do.
    if (!buttons_ || buttons_->Size() == 0) return;
    PlaceButtons(*this, *buttons_, ButtonsBar(), buttonsAlignment_);
  });
}

HRESULT BRVDisplay::RemoveControls() {
  return Guard([&] {
    items_->RemoveEverything();
    if (ItemArea* area = Area(widget_)) {
      // With no items left there is nothing to scroll. A maximum of 0 brings the value, and
      // through OnScroll the canvas, back to the top.
      area->scrollBar->setMaximum(0);
      area->scrollBar->setEnabled(false);
      area->scrollBar->hide();
    }
  });
}

// The canvas moves up by the scroll value. An open tool tip is a child of the page, not of the
// canvas, so it has to be moved separately to stay with its item.
void BRVDisplay::OnScroll(int32_t value) {
  if (ItemArea* area = Area(widget_)) area->canvas->move(0, -value);
  PositionToolTip();
}

int32_t BRVDisplay::ScrollPosition() const {
  const ItemArea* area = Area(widget_);
  return area ? area->scrollBar->value() : 0;
}

ScrollRange BRVDisplay::CurrentScrollRange() const {
  const ItemArea* area = Area(widget_);
  if (!area) return {};
  const QScrollBar* b = area->scrollBar;
  // The fields are shown, maximum, large step and small step. As in LayoutControls, isHidden gives
  // the bar's own state even if the page is not on screen. Without an item area the caller gets a
  // default range.
  return {!b->isHidden(), b->maximum(), b->pageStep(), b->singleStep()};
}

// ---------------------------------------------------------------- title bar, clicks and keys

void BRVDisplay::RaiseDisplayClick() {
  kv::IgnoreFailed(RemoveToolTip(false), "RemoveToolTip");
  Raise([](IBRVDisplayEvents* s) { return s->Click(); });
}

void BRVDisplay::OnCloseClick() {
  if (closeHidden_) return;
  try {
    Raise([](IBRVDisplayEvents* s) { return s->DisplayClose(); });
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
}

void BRVDisplay::OnMaxRstClick() {
  if (maxRstHidden_) return;
  try {
    // Only the matching event is raised and maximized_ is not changed here. The icon changes once
    // SetMaximized or ApplyMaximized is called.
    if (maximized_)
      Raise([](IBRVDisplayEvents* s) { return s->DisplayRestore(); });
    else
      Raise([](IBRVDisplayEvents* s) { return s->DisplayMaximize(); });
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
}

// Both arguments can be changed by the handler, and a key code of 0 means the key is used up.
// eventFilter looks at the code itself; the return value says the same for other callers.
bool BRVDisplay::OnKeyDown(int16_t& keyCode, int16_t& shift) {
  try {
    // A plain Escape with a tool tip open closes the tip and gives the focus back to its item. No
    // KeyDown event is raised, and the cleared code keeps the key from the control.
    if (keyCode == kv::gui::VK_ESCAPE && shift == 0 && toolTip_) {
      keyCode = 0;
      kv::IgnoreFailed(RemoveToolTip(true), "RemoveToolTip");
      return false;
    }
    Raise([&](IBRVDisplayEvents* s) { return s->KeyDown(keyCode, shift); });
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
  return keyCode != 0;
}

bool BRVDisplay::OnKeyPress(int16_t& keyAscii) {
  try {
    // The Escape character is swallowed while a tip is open or the close icon is not hidden by its
    // property. With a tip open, Shift+Escape gets past the key-down test, which wants no
    // modifiers, and is stopped here without a KeyPress event.
    if (keyAscii == 27 && (toolTip_ || !closeHidden_)) {
      keyAscii = 0;
      return false;
    }
    Raise([&](IBRVDisplayEvents* s) { return s->KeyPress(keyAscii); });
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
  return keyAscii != 0;
}

void BRVDisplay::OnKeyUp(int16_t& keyCode, int16_t& shift) {
  try {
    Raise([&](IBRVDisplayEvents* s) { return s->KeyUp(keyCode, shift); });
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
}

void BRVDisplay::Paint(QPainter& painter) {
  using kv::gui::SystemColor;
  const int32_t sw = widget_->width(), sh = widget_->height();
  // Joins the points one after another with lines one pixel wide, so an edge with corners is drawn
  // in one call.
  auto line = [&](const QColor& c, std::initializer_list<QPoint> points) {
    painter.setPen(QPen(c, 1));
    const QPoint* prev = nullptr;
    for (const QPoint& p : points) {
      if (prev) painter.drawLine(*prev, p);
      prev = &p;
    }
  };
  // Starts at the lower left corner and returns to it, which is why the first point is listed
  // twice.
  auto rectangle = [&](const QColor& c, int x1, int y1, int x2, int y2) {
    line(c, {{x1, y2}, {x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
  };
  const QColor shadow = SystemColor(kv::gui::COLOR_BTNSHADOW), highlight = SystemColor(kv::gui::COLOR_3DHIGHLIGHT);
  const ItemArea* area = Area(widget_);
  // The title bar ends where the top margin of the item area begins. With the area at y = 25 and a
  // top margin of 5 this gives 20: the shadow line is drawn at 19 and the highlight at 20.
  const int32_t y = area ? area->y() - margins_[1] : 0;
  if (titleStyle_ == brvTitleDialog) {
    // Taken from the label so that the bar around it has the same colour. The fill comes before
    // the lines and the border, which are drawn over it.
    const QColor caption = TitleLabel()->palette().color(QPalette::Window);
    painter.setPen(caption);
    painter.setBrush(caption);
    painter.drawRect(QRect(QPoint(1, 1), QPoint(sw - 2, y - 2)));
    painter.setBrush(Qt::NoBrush);
  }
  if (titleStyle_ != brvTitleNone) {
    line(shadow, {{0, y - 1}, {sw - 1, y - 1}});
    line(highlight, {{1, y}, {sw, y}});
  }
  switch (borderStyle_) {
    case brvEdgeSimple: rectangle(kv::gui::OleColor(foreColor_), 0, 0, sw - 1, sh - 1); break;
    case brvEdgeSunken:
      line(shadow, {{0, sh - 1}, {0, 0}, {sw - 1, 0}});
      line(highlight, {{sw - 1, 0}, {sw - 1, sh - 1}, {0, sh - 1}});
      break;
    case brvEdgeEngraved:
      // Two rectangles shifted by one pixel make the groove. At 100 by 50 the highlight spans
      // (1,1) to (99,49) and the shadow (0,0) to (98,48). The shadow is drawn second and wins
      // where they cross.
      rectangle(highlight, 1, 1, sw - 1, sh - 1);
      rectangle(shadow, 0, 0, sw - 2, sh - 2);
      break;
    case brvEdgeBorder:
      line(SystemColor(kv::gui::COLOR_3DLIGHT), {{0, sh - 1}, {0, 0}, {sw - 1, 0}});
      line(SystemColor(kv::gui::COLOR_3DDKSHADOW), {{sw - 1, 0}, {sw - 1, sh - 1}, {0, sh - 1}});
      // The second pair of lines lies one pixel inside the first, which makes this border two
      // pixels wide.
      line(highlight, {{1, sh - 2}, {1, 1}, {sw - 2, 1}});
      line(shadow, {{sw - 2, 1}, {sw - 2, sh - 2}, {1, sh - 2}});
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- tool tips, focus, item events

HRESULT BRVDisplay::DisplayToolTip(const Variant& relatedItem, float estimatedLines, IBRVToolTip** toolTip) {
  if (!toolTip) return E_POINTER;
  *toolTip = nullptr;
  const HRESULT hr = RemoveToolTip(false);
  if (FAILED(hr)) return hr;
  kv::gui::ControlHost* host = controls_->Add(kProgIdBRVToolTip, "ctlToolTip", widget_);
  if (!host) return S_OK;
  toolTip_ = host->As<IBRVToolTip>();
  if (!toolTip_) {
    kv::IgnoreFailed(controls_->Remove(host->Name()), "Remove");
    return S_OK;
  }
  toolTipName_ = host->Name();
  toolTipShown_ = true;
  editHold_.SetToolTipShown(true);
  // PositionToolTip reads the related item back from the tip, so it has to be set before that
  // call.
  kv::IgnoreFailed(toolTip_->put_RelatedControl(relatedItem), "put_RelatedControl");
  // Estimates below one line count as one: 0.4 becomes 1, while 3.5 stays as it is.
  toolTipLines_ = estimatedLines >= 1 ? estimatedLines : 1.0f;
  toolTipEvents_ = kv::MakeCom<ToolTipEvents>(*this);
  kv::IgnoreFailed(toolTip_->SetEventSink(toolTipEvents_.Get()), "SetEventSink");
  PositionToolTip();
  // The tip is placed and brought to the front before it becomes visible, and it takes the focus
  // last. From then on OnFocusChanged removes it when the focus leaves it.
  host->ZOrder(0);
  host->SetVisible(true);
  kv::Discard(host->SetFocus());
  return toolTip_.CopyTo(toolTip);
}

// Finds the related item, converts its position to page coordinates and lets PlaceToolTip choose
// the rectangle. It runs again after scrolling and after a frame layout. If a lookup raises a
// BRVError the tip stays where it is.
void BRVDisplay::PositionToolTip() {
  if (!toolTipShown_ || !toolTip_) return;
  try {
    Variant related;
    ThrowIfFailed(toolTip_->get_RelatedControl(&related));
    kv::gui::ControlHost* item = items_->At(items_->IndexOf(related))->Host();
    kv::gui::ControlHost* tip = controls_->Item(toolTipName_);
    if (!item || !item->Widget() || !tip) return;
    // mapTo includes the scroll offset. An item at 100 on a canvas at -40 in an area at 25 comes
    // out at y = 85.
    const QPoint at = item->Widget()->mapTo(widget_.data(), QPoint(0, 0));
    ToolTipPlaceInput in;
    in.item = {at.x(), at.y(), item->Width(), item->Height()};
    in.pageHeight = widget_->height();
    in.textHeight = QFontMetrics(PageFont()).height();
    in.estimatedLines = toolTipLines_;
    const Rect r = PlaceToolTip(in);
    tip->Move(r.left, r.top, r.width, r.height);
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
}

HRESULT BRVDisplay::RemoveToolTip(bool restoreFocus) {
  // Moving the focus or removing the control can lead back here through OnFocusChanged. The flag
  // ends such a nested call at once.
  if (removingToolTip_) return S_OK;
  removingToolTip_ = true;
  if (toolTipShown_ && toolTip_) {
    // The focus is returned while the tip still exists, because the tip is what knows the related
    // item.
    if (restoreFocus) {
      try {
        Variant related;
        ThrowIfFailed(toolTip_->get_RelatedControl(&related));
        if (kv::gui::ControlHost* item = items_->At(items_->IndexOf(related))->Host()) (void)item->SetFocus();
      } catch (const BRVError&) {
        kv::IgnoreFailure();
      }
    }
    // The sink is detached and both pointers are cleared before the control is removed, so that
    // events and focus changes during the removal no longer find a tip.
    kv::IgnoreFailed(toolTip_->SetEventSink(nullptr), "SetEventSink");
    toolTip_ = nullptr;
    toolTipEvents_ = nullptr;
    kv::IgnoreFailed(controls_->Remove(toolTipName_), "Remove");
  }
  toolTipShown_ = false;
  editHold_.SetToolTipShown(false);
  removingToolTip_ = false;
  return S_OK;
}

void BRVDisplay::OnToolTipAppLostFocus() {
  kv::IgnoreFailed(RemoveToolTip(false), "RemoveToolTip");
  try {
    // The tip has to be gone first. After that the edit events that editHold_ kept back are
    // raised.
    DeliverEditEvents(editHold_.DeliverHeld());
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
}

void BRVDisplay::OnFocusChanged(QWidget* old, QWidget* now) {
  // While the page is being taken down the items are disappearing, so focus changes no longer
  // concern them.
  if (ending_ || !widget_) return;
  if (toolTip_) {
    kv::gui::ControlHost* tip = controls_->Item(toolTipName_);
    QWidget* tw = tip ? tip->Widget() : nullptr;
    // Moving between widgets inside the tip keeps it open. A null new widget counts as outside, so
    // the tip also goes when nothing in the application has the focus.
    if (Holds(tw, old) && !Holds(tw, now)) kv::IgnoreFailed(RemoveToolTip(false), "RemoveToolTip");
  }
  // Event handlers may release the last outside reference to the page. This one keeps it alive
  // until the function returns.
  const kv::ComPtr<IUnknown> keep(static_cast<IBRVDisplay*>(this));
  const int32_t before = items_->ItemOfWidget(old);
  // An item can consist of several widgets, and moving between them is not a change of item. Index
  // 0 means the widget belongs to no item.
  if (before && before == items_->ItemOfWidget(now)) return;
  // The item losing the focus is told before the one gaining it, so the end of one comes ahead of
  // the start of the next.
  if (before) items_->At(before)->FocusChanged(false);
  if (const int32_t after = items_->ItemOfWidget(now)) items_->At(after)->FocusChanged(true);
}

// Scrolls the item into view and then raises the event. A BRVError while scrolling is put aside,
// so the event is still raised.
void BRVDisplay::RaiseItemGotFocus(int32_t item) {
  try {
    ItemArea* area = Area(widget_);
    kv::gui::ControlHost* host = items_->At(item)->Host();
    if (area && host) {
      const int32_t p = area->scrollBar->value();
      const int32_t q = ScrollIntoView(p, host->Top(), host->Height(), area->height());
      if (q != p) area->scrollBar->setValue(q);
    }
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
  Raise([&](IBRVDisplayEvents* s) { return s->ItemGotFocus(item); });
}

// Raises the events in the order editHold_ returned them. A BRVError from a handler ends the loop
// and goes to the caller.
void BRVDisplay::DeliverEditEvents(const std::vector<EditHold::Event>& events) {
  for (const EditHold::Event& e : events) {
    if (e.start)
      Raise([&](IBRVDisplayEvents* s) { return s->ParameterStartEdit(e.item); });
    else
      Raise([&](IBRVDisplayEvents* s) { return s->ParameterEndEdit(e.item, e.changed); });
  }
}

void BRVDisplay::RaiseParameterStartEdit(int32_t item) {
  // A tool tip that no longer holds the focus has lost it to this row: it goes first, as its
  // focus loss comes before the row's start of edit.
  if (toolTip_) {
    kv::gui::ControlHost* tip = controls_->Item(toolTipName_);
    if (!Holds(tip ? tip->Widget() : nullptr, QApplication::focusWidget()))
      kv::IgnoreFailed(RemoveToolTip(false), "RemoveToolTip");
  }
  // Start and End return the events that are due now, so what gets raised is decided by editHold_
  // and not by the row's call alone.
  DeliverEditEvents(editHold_.Start(item));
}

void BRVDisplay::RaiseParameterEndEdit(int32_t item, bool changed) { DeliverEditEvents(editHold_.End(item, changed)); }

HRESULT BRVDisplay::SetItemFocus(const Variant& selector) {
  // The contents are shown first because a control in a hidden area cannot receive the focus.
  ShowContents();
  try {
    kv::gui::ControlHost* host = items_->At(items_->IndexOf(selector))->Host();
    if (host && host->SetFocus()) return S_OK;
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
  // Reached when the selector finds no item, the item has no host or it refuses the focus. The
  // item area takes the focus instead, and the result is S_OK in both cases.
  if (ItemArea* area = Area(widget_)) area->setFocus();
  return S_OK;
}

// The item holding the focus wins and ends the search. A visible item under the mouse is only
// remembered: with the mouse over item 2 and the focus in item 5, the result is 5. If neither
// applies it is 0.
HRESULT BRVDisplay::GetActiveItem(bool acceptMouseHit, int32_t* item) {
  if (!item) return E_POINTER;
  *item = 0;
  const QWidget* focus = QApplication::focusWidget();
  for (int32_t i = 1; i <= items_->Size(); ++i) {
    const kv::gui::ControlHost* host = items_->At(i)->Host();
    const QWidget* w = host ? host->Widget() : nullptr;
    if (!w) continue;
    if (Holds(w, focus)) {
      *item = i;
      return S_OK;
    }
    if (acceptMouseHit && host->Visible() && IsMouseOverWindow(w)) *item = i;
  }
  return S_OK;
}

HRESULT CreateBRVDisplay(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<BRVDisplay>(outer, iid, ppv);
}

}  // namespace kv::brv
