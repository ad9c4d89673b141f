/*
 * Implements a button-like menu item as a COM control that draws itself. MenuItemWidget receives
 * the Qt events and passes them to BRVMenuItem, which records the interaction in flags_, raises
 * events on the host's sink and asks for repaints. PaintPlan gathers size, font, icon and flags
 * into one input for PlanMenuItemPaint, and Paint draws the plan that comes back. The property
 * setters store a value, tell the site and repaint, and the table kMenuItemKeys drives both
 * loading and saving through them and their getters. The mode brvbuttonNone turns off clicks and
 * the hover, Space and focus looks, while key events and the context menu go on working.
 */
#include "paramcontrols/MenuItemControl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "paramcontrols/BagKeys.h"
#include "paramcontrols/Module.h"
#include "paramcontrols/WinSDK.h"
#include "platform/com/ComServer.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/Keys.h"
#include "platform/gui/WidgetDisposal.h"

namespace kv::brv {

namespace {
constexpr const char* kMenuItemSource = "BRVMenuItem";
}  // namespace

// The control's surface: forwards its events to the control.
class MenuItemWidget final : public QWidget {
public:
  explicit MenuItemWidget(BRVMenuItem* owner) : owner_(owner) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Paint fills the whole area first, so Qt need not erase it beforehand. If that fill were
    // dropped, old pixels could show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // The widget may still get events after its control has gone, so the handlers that use owner_
  // test it first.
  void Detach() { owner_ = nullptr; }

protected:
  void paintEvent(QPaintEvent*) override {
    if (!owner_) return;
    QPainter p(this);
    owner_->Paint(p);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (owner_) owner_->OnMouseMove(int32_t(e->position().x()), int32_t(e->position().y()));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (owner_) owner_->OnMouseDown(kv::gui::MouseButtonOf(e->button()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (owner_)
      owner_->OnMouseUp(kv::gui::MouseButtonOf(e->button()), int32_t(e->position().x()), int32_t(e->position().y()));
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!owner_) return;
    BRVMenuItem* o = owner_;
    // A host handler run by OnKeyDown may release the control. This reference and the local
    // pointer keep the object valid for the OnKeyPress call that follows.
    const kv::ComPtr<IUnknown> keep(o->GetUnknown());
    o->OnKeyDown(kv::gui::VirtualKeyOf(e->key()), kv::gui::ShiftStateOf(int(e->modifiers())));
    if (!e->text().isEmpty()) o->OnKeyPress(int16_t(e->text().at(0).unicode()));
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    // OnKeyUp fires the click for Space, so letting repeated releases through would click again
    // and again while the key is held.
    if (owner_ && !e->isAutoRepeat())
      owner_->OnKeyUp(kv::gui::VirtualKeyOf(e->key()), kv::gui::ShiftStateOf(int(e->modifiers())));
  }
  void focusInEvent(QFocusEvent* e) override {
    // The reason decides whether the focus cue appears: focus taken with the mouse shows none.
    if (owner_) owner_->OnGotFocus(e->reason() == Qt::MouseFocusReason);
  }
  void focusOutEvent(QFocusEvent*) override {
    if (owner_) owner_->OnLostFocus();
  }
  void showEvent(QShowEvent*) override {
    if (owner_) owner_->OnShow();
  }
  // Calls update directly, so a resize is not counted in paintRequests_.
  void resizeEvent(QResizeEvent*) override { update(); }

private:
  BRVMenuItem* owner_;
};

BRVMenuItem::BRVMenuItem() : widget_(new MenuItemWidget(this)), hoverTimer_([this] { OnHitTimer(); }) {
  widget_->resize(90, 24);
  ApplySurface();
}

BRVMenuItem::~BRVMenuItem() {
  // The timer's callback uses this object, so it is stopped first. Detaching before the disposal
  // keeps late widget events away from a control that is being destroyed.
  hoverTimer_.Stop();
  if (widget_) widget_->Detach();
  kv::gui::DisposeWidget(widget_);
}

HRESULT BRVMenuItem::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_;
  return widget_ ? S_OK : E_UNEXPECTED;
}

// ---------------------------------------------------------------- properties

namespace {
// Common body of the simple getters: a null target gives E_POINTER, otherwise the value is copied
// out.
template <class T>
HRESULT Out(T* out, const T& value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}
}  // namespace

HRESULT BRVMenuItem::get_Caption(std::string* v) { return Out(v, caption_); }
HRESULT BRVMenuItem::put_Caption(const std::string& v) {
  // Setting the value it already has neither notifies the site nor repaints; most setters below
  // follow this pattern.
  if (v != caption_) {
    caption_ = v;
    site_.Changed("Caption");
    Repaint();
  }
  return S_OK;
}
HRESULT BRVMenuItem::get_BackColor(uint32_t* v) { return Out(v, backColor_); }
HRESULT BRVMenuItem::put_BackColor(uint32_t v) {
  if (v != backColor_) {
    backColor_ = v;
    ApplySurface();
    site_.Changed("BackColor");
    Repaint();
  }
  return S_OK;
}
HRESULT BRVMenuItem::get_Font(std::string* v) { return Out(v, kv::gui::FontToText(CurrentFont())); }
HRESULT BRVMenuItem::put_Font(const std::string& v) {
  // The text is kept in the form FontToText writes, so reading the property back may give other
  // wording than was set. There is no comparison with the old font, so each call notifies the
  // site.
  font_ = kv::gui::FontToText(kv::gui::FontFromText(v, CurrentFont()));
  ApplySurface();
  site_.Changed("Font");
  Repaint();
  return S_OK;
}
HRESULT BRVMenuItem::get_ForeColor(uint32_t* v) { return Out(v, foreColor_); }
HRESULT BRVMenuItem::put_ForeColor(uint32_t v) {
  if (v != foreColor_) {
    foreColor_ = v;
    site_.Changed("ForeColor");
    Repaint();
  }
  return S_OK;
}

// Getter and setter for properties that are a plain field without side effects beyond notice and
// repaint. #Name turns the property name into the string the site is told, so it must match the
// name the site knows. ButtonMode and Enabled are written out because setting them does more.
#define BRV_STORED_PROPERTY(Type, Name, member)                       \
  HRESULT BRVMenuItem::get_##Name(Type* v) { return Out(v, member); } \
  HRESULT BRVMenuItem::put_##Name(Type v) {                           \
    if (v != member) {                                                \
      member = v;                                                     \
      site_.Changed(#Name);                                           \
      Repaint();                                                      \
    }                                                                 \
    return S_OK;                                                      \
  }
BRV_STORED_PROPERTY(int32_t, Alignment, alignment_)
BRV_STORED_PROPERTY(bool, ShowFocusRect, showFocusRect_)
BRV_STORED_PROPERTY(int32_t, Margin, margin_)
BRV_STORED_PROPERTY(int16_t, BorderStyle, borderStyle_)
BRV_STORED_PROPERTY(int32_t, IconAlignment, iconAlignment_)
BRV_STORED_PROPERTY(bool, AutoShadeIcon, autoShadeIcon_)
#undef BRV_STORED_PROPERTY

HRESULT BRVMenuItem::get_Enabled(bool* v) { return Out(v, !widget_ || !widget_->testAttribute(Qt::WA_ForceDisabled)); }
HRESULT BRVMenuItem::put_Enabled(bool v) {
  bool current = true;
  // The getter reads WA_ForceDisabled, which is the widget's own setting. isEnabled would also be
  // false under a disabled parent, and the property would then seem to change with its container.
  kv::IgnoreFailed(get_Enabled(&current), "get_Enabled");
  if (v != current) {
    if (widget_) widget_->setEnabled(v);
    site_.Changed("Enabled");
    Repaint();
  }
  return S_OK;
}
HRESULT BRVMenuItem::get_ButtonMode(int32_t* v) { return Out(v, buttonMode_); }
HRESULT BRVMenuItem::put_ButtonMode(int32_t v) {
  if (v != buttonMode_) {
    SetButtonMode(v);
    site_.Changed("ButtonMode");
    Repaint();
  }
  return S_OK;
}
HRESULT BRVMenuItem::get_Icon(kv::gui::Picture* v) { return Out(v, icon_); }
HRESULT BRVMenuItem::put_Icon(const kv::gui::Picture& v) {
  // Pictures are not compared, so each call notifies the site and repaints, even with the same
  // picture.
  icon_ = v;
  site_.Changed("Icon");
  Repaint();
  return S_OK;
}
HRESULT BRVMenuItem::get_IconDisabled(kv::gui::Picture* v) { return Out(v, iconDisabled_); }
HRESULT BRVMenuItem::put_IconDisabled(const kv::gui::Picture& v) {
  iconDisabled_ = v;
  site_.Changed("IconDisabled");
  Repaint();
  return S_OK;
}
HRESULT BRVMenuItem::get_Redraw(bool* v) {
  if (!v) return E_POINTER;
  return Guard([&] {
    site_.RequireUserMode(true, kMenuItemSource);
    *v = redraw_;
  });
}
HRESULT BRVMenuItem::put_Redraw(bool v) {
  return Guard([&] {
    site_.RequireUserMode(false, kMenuItemSource);
    // Only the step from off to on repaints, to catch up with changes made in between; the other
    // cases just store the value.
    if (v && !redraw_) {
      redraw_ = true;
      Repaint();
    } else {
      redraw_ = v;
    }
  });
}
HRESULT BRVMenuItem::SetEventSink(IBRVMenuItemEvents* sink) {
  // A null sink turns the events off, because Raise then returns at once.
  sink_ = sink;
  return S_OK;
}

// ---------------------------------------------------------------- persistence

namespace {

using Item = BRVMenuItem;
// One entry for each stored property: its name, default, variant type, setter and getter. Loading
// goes through the put_ methods, so their side effects apply, such as SetButtonMode resetting
// flags. A new persistent property needs an entry here, and a fixed default such as the margin of
// 6 also appears in InitNew, so the two have to be changed together.
const BagKey<Item> kMenuItemKeys[] = {
    {"Caption", [](const Item&) { return Variant("Menu"); }, VT_BSTR,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_Caption(v.Bstr())); },
     [](Item& c) {
       std::string s;
       kv::IgnoreFailed(c.get_Caption(&s), "get_Caption");
       return Variant(s);
     }},
    {"BackColor", [](const Item&) { return Variant(int32_t(0x8000000F)); }, VT_I4,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_BackColor(OleOf(v))); },
     [](Item& c) {
       uint32_t x = 0;
       kv::IgnoreFailed(c.get_BackColor(&x), "get_BackColor");
       return OleVariant(x);
     }},
    {"Font", [](const Item& c) { return Variant(c.AmbientFontText()); }, VT_BSTR,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_Font(v.Bstr())); },
     [](Item& c) {
       std::string s;
       kv::IgnoreFailed(c.get_Font(&s), "get_Font");
       return Variant(s);
     }},
    {"ForeColor", [](const Item&) { return Variant(int32_t(0x80000012)); }, VT_I4,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_ForeColor(OleOf(v))); },
     [](Item& c) {
       uint32_t x = 0;
       kv::IgnoreFailed(c.get_ForeColor(&x), "get_ForeColor");
       return OleVariant(x);
     }},
    {"Alignment", [](const Item&) { return Variant(int32_t(0)); }, VT_I4,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_Alignment(v.I4())); },
     [](Item& c) {
       int32_t x = 0;
       kv::IgnoreFailed(c.get_Alignment(&x), "get_Alignment");
       return Variant(x);
     }},
    {"ShowFocusRect", [](const Item&) { return Variant(false); }, VT_BOOL,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_ShowFocusRect(v.Bool())); },
     [](Item& c) {
       bool x = false;
       kv::IgnoreFailed(c.get_ShowFocusRect(&x), "get_ShowFocusRect");
       return Variant(x);
     }},
    {"Margin", [](const Item&) { return Variant(int32_t(6)); }, VT_I4,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_Margin(v.I4())); },
     [](Item& c) {
       int32_t x = 0;
       kv::IgnoreFailed(c.get_Margin(&x), "get_Margin");
       return Variant(x);
     }},
    {"BorderStyle", [](const Item&) { return Variant(int16_t(0)); }, VT_I2,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_BorderStyle(v.I2())); },
     [](Item& c) {
       int16_t x = 0;
       kv::IgnoreFailed(c.get_BorderStyle(&x), "get_BorderStyle");
       return Variant(x);
     }},
    {"Enabled", [](const Item&) { return Variant(true); }, VT_BOOL,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_Enabled(v.Bool())); },
     [](Item& c) {
       bool x = true;
       kv::IgnoreFailed(c.get_Enabled(&x), "get_Enabled");
       return Variant(x);
     }},
    {"ButtonMode", [](const Item&) { return Variant(int32_t(1)); }, VT_I4,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_ButtonMode(v.I4())); },
     [](Item& c) {
       int32_t x = 0;
       kv::IgnoreFailed(c.get_ButtonMode(&x), "get_ButtonMode");
       return Variant(x);
     }},
    {"Icon", [](const Item&) { return Variant(); }, VT_EMPTY,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_Icon(PictureOf(v))); },
     [](Item& c) {
       kv::gui::Picture p;
       kv::IgnoreFailed(c.get_Icon(&p), "get_Icon");
       return p.ToVariant();
     }},
    {"IconDisabled", [](const Item&) { return Variant(); }, VT_EMPTY,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_IconDisabled(PictureOf(v))); },
     [](Item& c) {
       kv::gui::Picture p;
       kv::IgnoreFailed(c.get_IconDisabled(&p), "get_IconDisabled");
       return p.ToVariant();
     }},
    {"IconAlignment", [](const Item&) { return Variant(int32_t(0)); }, VT_I4,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_IconAlignment(v.I4())); },
     [](Item& c) {
       int32_t x = 0;
       kv::IgnoreFailed(c.get_IconAlignment(&x), "get_IconAlignment");
       return Variant(x);
     }},
    {"AutoShadeIcon", [](const Item&) { return Variant(false); }, VT_BOOL,
     [](Item& c, const Variant& v) { ThrowIfFailed(c.put_AutoShadeIcon(v.Bool())); },
     [](Item& c) {
       bool x = false;
       kv::IgnoreFailed(c.get_AutoShadeIcon(&x), "get_AutoShadeIcon");
       return Variant(x);
     }},
};

}  // namespace

HRESULT BRVMenuItem::InitNew() {
  return Guard([&] {
    // The fields are written directly and not through the setters, so a new control does not
    // report changes to its site.
    caption_ = "Menu";
    // Colours and font start from the container's ambient values, not from the fixed defaults in
    // the key table.
    const kv::gui::AmbientProperties a = site_.Ambient();
    backColor_ = a.backColor;
    foreColor_ = a.foreColor;
    font_ = a.font;
    alignment_ = 0;
    showFocusRect_ = false;
    margin_ = 6;
    SetButtonMode(brvButtonFlat);
    icon_ = {};
    iconDisabled_ = {};
    iconAlignment_ = 0;
    autoShadeIcon_ = false;
    // Has to follow the assignment of font_, which it applies to the widget.
    ApplySurface();
  });
}

HRESULT BRVMenuItem::Load(IPropertyBag* bag, IErrorLog*) {
  return LoadBagKeys<BRVMenuItem>(bag, *this, kMenuItemKeys, TolerantKeys());
}

HRESULT BRVMenuItem::Save(IPropertyBag* bag, bool, bool) {
  // The order is simply 0, 1, 2 and so on, so the keys are written in the order of the table.
  std::vector<std::size_t> order(std::size(kMenuItemKeys));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  return SaveBagKeys<BRVMenuItem>(bag, *this, kMenuItemKeys, order, TolerantKeys());
}

// ---------------------------------------------------------------- behaviour

std::string BRVMenuItem::AmbientFontText() const { return site_.Ambient().font; }

QFont BRVMenuItem::CurrentFont() const {
  // An empty font_ means that none was set, and the container's ambient font is used. The
  // application font is the fallback handed to the parser.
  return kv::gui::FontFromText(font_.empty() ? site_.Ambient().font : font_, QApplication::font());
}

void BRVMenuItem::ApplySurface() {
  if (!widget_) return;
  widget_->setFont(CurrentFont());
}

void BRVMenuItem::SetButtonMode(int32_t mode) {
  buttonMode_ = mode;
  // In this mode the hover and focus handlers return early and would not clear these flags, so a
  // look left from before would stay. leftDown and rightDown are left alone, because OnMouseUp
  // still clears them in this mode.
  if (mode == brvbuttonNone) {
    flags_.mouseOver = false;
    flags_.spaceDown = false;
    flags_.hasFocus = false;
    flags_.focusCue = false;
  }
}

void BRVMenuItem::Repaint() {
  ++paintRequests_;
  InvalidateWindow(widget_);
}

// Unlike the Enabled property this is the effective state, so a disabled parent counts too.
bool BRVMenuItem::IsControlEnabled() const { return widget_ && widget_->isEnabled(); }

bool BRVMenuItem::IsMouseOver() const { return IsControlEnabled() && IsMouseOverWindow(widget_); }

// The right and bottom edges are outside: at 90 by 24, x runs from 0 to 89 and y from 0 to 23.
bool BRVMenuItem::Inside(int32_t x, int32_t y) const {
  return widget_ && x >= 0 && y >= 0 && x < widget_->width() && y < widget_->height();
}

template <class F>
void BRVMenuItem::Raise(F&& call) {
  if (!sink_) return;
  // Holds the sink for the length of the call, so a handler may replace or clear the control's
  // sink while it runs.
  const kv::ComPtr<IBRVMenuItemEvents> sink = sink_;
  kv::IgnoreFailed(call(sink.Get()), "the host's handler");  // errors of the host's handlers are ignored
}

void BRVMenuItem::FireClick() {
  // Mouse, Space and Enter all click through here, so one test keeps a disabled control or one in
  // mode brvbuttonNone from clicking.
  if (IsControlEnabled() && buttonMode_ != brvbuttonNone) Raise([](IBRVMenuItemEvents* s) { return s->Click(); });
}

void BRVMenuItem::ShowContextMenu(bool fromKeyboard) {
  // The result is empty when no entry was chosen, and then no MenuClick is raised.
  if (const auto chosen = menu_.ShowFor(widget_, fromKeyboard)) {
    const int16_t index = *chosen;
    Raise([index](IBRVMenuItemEvents* s) { return s->MenuClick(index); });
  }
}

void BRVMenuItem::OnMouseMove(int32_t x, int32_t y) {
  if (buttonMode_ == brvbuttonNone) return;
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  // With a button held Qt keeps sending moves from outside the widget, so the coordinates can lie
  // beyond it and end the hover here.
  flags_.mouseOver = Inside(x, y);
  // The running timer doubles as the sign that the hover look is on. A repaint therefore comes
  // only on entering or leaving, not on each move.
  if (flags_.mouseOver && !hoverTimer_.Running()) {
    hoverTimer_.Start();
    Repaint();
  } else if (!flags_.mouseOver && hoverTimer_.Running()) {
    hoverTimer_.Stop();
    Repaint();
  }
}

void BRVMenuItem::OnHitTimer() {
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  // A pointer that leaves without a button held sends no further move event, so the timer looks up
  // the real position until the pointer has gone. Disabling the control ends the hover as well, as
  // IsMouseOver includes that test.
  flags_.mouseOver = IsMouseOver();
  if (!flags_.mouseOver) {
    hoverTimer_.Stop();
    Repaint();
  }
}

void BRVMenuItem::OnMouseDown(int32_t button) {
  // Button 1 is the left and 2 the right one. The down flags are set in every mode, because
  // OnMouseUp acts only on a press that began on this control.
  if (button == 1) {
    flags_.leftDown = true;
    if (buttonMode_ != brvbuttonNone) {
      // Pressing the mouse takes away the keyboard cue, and with it the click on Enter.
      flags_.focusCue = false;
      Repaint();
    }
  } else if (button == 2) {
    flags_.rightDown = true;
  }
}

void BRVMenuItem::OnMouseUp(int32_t button, int32_t x, int32_t y) {
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  const bool inside = Inside(x, y);
  if (button == 1 && flags_.leftDown) {
    // Cleared before the click is raised, so a handler that leads to a repaint already finds the
    // button up.
    flags_.leftDown = false;
    if (buttonMode_ != brvbuttonNone) {
      // Letting go outside cancels the click: pressing at (10, 10) and releasing at (200, 10) on
      // an item 90 wide only repaints.
      if (inside) FireClick();
      Repaint();
    }
  } else if (button == 2 && flags_.rightDown) {
    flags_.rightDown = false;
    // The context menu opens on release and does not depend on the button mode.
    if (inside) ShowContextMenu(false);
  }
}

void BRVMenuItem::OnKeyDown(int16_t keyCode, int16_t shift) {
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  // The shift state must be Shift alone, so Ctrl+Shift+F10 is an ordinary key. The menu key itself
  // is used up here and the host gets no KeyDown for it.
  if (keyCode == kv::gui::VK_F10 && shift == kv::gui::kShiftMask) {
    ShowContextMenu(true);
    return;
  }
  if (keyCode == kv::gui::VK_SPACE && buttonMode_ != brvbuttonNone) {
    // Pressing Space only sets the pressed look; the click waits for OnKeyUp.
    flags_.spaceDown = true;
    Repaint();
  }
  Raise([=](IBRVMenuItemEvents* s) { return s->KeyDown(keyCode, shift); });
}

void BRVMenuItem::OnKeyUp(int16_t keyCode, int16_t shift) {
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  if (keyCode == kv::gui::VK_SPACE && buttonMode_ != brvbuttonNone) {
    // The click comes before the KeyUp event, so the host sees KeyDown, KeyPress, Click and KeyUp
    // for a press of Space.
    FireClick();
    flags_.spaceDown = false;
    Repaint();
  }
  Raise([=](IBRVMenuItemEvents* s) { return s->KeyUp(keyCode, shift); });
}

void BRVMenuItem::OnKeyPress(int16_t keyAscii) {
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  // 13 is Enter, which clicks on the press and not on the release. It needs the focus cue: after
  // Tab onto the item Enter clicks, but after a mouse press the host gets just the KeyPress.
  if (keyAscii == 13 && buttonMode_ != brvbuttonNone && flags_.hasFocus && flags_.focusCue) FireClick();
  Raise([=](IBRVMenuItemEvents* s) { return s->KeyPress(keyAscii); });
}

void BRVMenuItem::OnGotFocus(bool byMouse) {
  if (buttonMode_ == brvbuttonNone || !IsWindowShown(widget_)) return;
  // The cue marks focus that came by keyboard or from code. A button that is already down counts
  // as the mouse even when the reason says otherwise.
  flags_.focusCue = !flags_.leftDown && !flags_.rightDown && !byMouse;
  flags_.hasFocus = true;
  Repaint();
}

void BRVMenuItem::OnLostFocus() {
  if (buttonMode_ == brvbuttonNone) return;
  flags_.focusCue = false;
  flags_.hasFocus = false;
  // The release of Space would now go to another widget, so the pressed look has to end here.
  flags_.spaceDown = false;
  Repaint();
}

void BRVMenuItem::OnShow() {
  // Showing the control switches drawing back on if the host had left it off.
  if (!redraw_) redraw_ = true;
}

// Collects what the layout depends on and leaves the decisions to PlanMenuItemPaint. No painter is
// needed, because text is measured through the font metrics, so a plan can be made without
// drawing.
MenuItemPaintPlan BRVMenuItem::PaintPlan() const {
  MenuItemPaintInput in;
  if (widget_) {
    in.width = widget_->width();
    in.height = widget_->height();
  }
  const QFontMetricsF fm(CurrentFont());
  in.margin = margin_;
  // Halves go to the even neighbour: 14.5 becomes 14 and 15.5 becomes 16.
  in.lineHeight = RoundHalfEven(fm.height());
  in.disabled = !widget_ || !widget_->isEnabled();
  // A disabled item uses its disabled picture if it has one, else the normal icon. Paint repeats
  // this choice, and the two must agree, since the icon position is planned from this picture's
  // size.
  const kv::gui::Picture& picture = in.disabled && !iconDisabled_.IsNone() ? iconDisabled_ : icon_;
  in.iconWidth = picture.Width();
  in.iconHeight = picture.Height();
  in.iconAlignment = iconAlignment_;
  in.alignment = alignment_;
  in.autoShadeIcon = autoShadeIcon_;
  in.buttonMode = buttonMode_;
  in.mouseOver = flags_.mouseOver;
  in.leftDown = flags_.leftDown;
  in.spaceDown = flags_.spaceDown;
  in.hasFocus = flags_.hasFocus;
  in.focusCue = flags_.focusCue;
  in.showFocusRect = showFocusRect_;
  in.caption = QString::fromStdString(caption_);
  return PlanMenuItemPaint(in, [&fm](const QString& s) { return fm.horizontalAdvance(s); });
}

void BRVMenuItem::Paint(QPainter& p) {
  if (!widget_) return;
  const int W = widget_->width(), H = widget_->height();
  // Covers the whole widget, as the WA_OpaquePaintEvent setting requires.
  p.fillRect(0, 0, W, H, kv::gui::OleColor(backColor_));
  const MenuItemPaintPlan plan = PaintPlan();
  const bool disabled = !widget_->isEnabled();
  const kv::gui::Picture& picture = disabled && !iconDisabled_.IsNone() ? iconDisabled_ : icon_;
  if (plan.drawIcon && picture.Image()) {
    p.drawImage(QPointF(RoundHalfEven(plan.iconLeft), RoundHalfEven(plan.iconTop)), *picture.Image());
    // Shading sets the top bit of each colour channel and then clears the low five, which leaves
    // only 128, 160, 192 and 224. A channel of 0 becomes 128, 40 becomes 160 and 255 becomes 224,
    // so the icon looks pale and low in contrast. The saved painter state brings the normal
    // drawing mode back for the text.
    if (plan.shadeIcon) {
      const QRect r = ToQRect(plan.shadeRect);
      p.save();
      p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
      p.fillRect(r, QColor(128, 128, 128));
      p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      p.fillRect(r, QColor(224, 224, 224));
      p.restore();
    }
  }
  p.setFont(CurrentFont());
  p.setPen(plan.grayText ? kv::gui::SystemColor(kv::gui::COLOR_GRAYTEXT) : kv::gui::OleColor(foreColor_));
  const QFontMetricsF fm(CurrentFont());
  // drawText expects the baseline while the plan gives the top of the line, hence the ascent: a
  // top of 5 with an ascent of 11 draws at 16.
  for (const PaintLine& line : plan.lines) p.drawText(QPointF(line.left, line.top + fm.ascent()), line.text);
  if (borderStyle_ == 1) {
    p.setPen(kv::gui::SystemColor(kv::gui::COLOR_WINDOWFRAME));
    // A one-pixel pen draws one pixel beyond the given width and height, so 89 by 23 just fits an
    // item of 90 by 24.
    p.drawRect(0, 0, W - 1, H - 1);
  }
  if (plan.frame != FrameLook::None) {
    // Light seems to fall from the top left: a sunken frame is dark along the left and top and
    // light along the right and bottom, and a raised one the reverse. It runs over the same pixels
    // as the border above and covers it.
    const bool pressed = plan.frame == FrameLook::Sunken;
    const QColor a = kv::gui::SystemColor(pressed ? kv::gui::COLOR_BTNSHADOW : kv::gui::COLOR_3DHIGHLIGHT);
    const QColor b = kv::gui::SystemColor(pressed ? kv::gui::COLOR_3DHIGHLIGHT : kv::gui::COLOR_BTNSHADOW);
    p.setPen(a);
    p.drawLine(0, H - 1, 0, 0);
    p.drawLine(0, 0, W - 1, 0);
    // Drawn second, so this colour wins at the two corners that both pairs of lines share.
    p.setPen(b);
    p.drawLine(W - 1, 0, W - 1, H - 1);
    p.drawLine(W - 1, H - 1, 0, H - 1);
  }
  // Comes last, so the focus rectangle lies on top of text, icon and frame.
  if (plan.focusRect) DrawFocusRectangle(p, plan.focus);
}

HRESULT CreateBRVMenuItem(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<BRVMenuItem>(outer, iid, ppv);
}

}  // namespace kv::brv
