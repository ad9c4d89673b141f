// A page's button bar: the buttons with their default widths, the deferred click, and the
// automatic firing of a button after a delay on the page's 100 ms timer.
#include <QFontMetrics>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <cmath>

#include "paramcontrols/DisplayControl.h"
#include "platform/com/ComIdentity.h"
#include "platform/gui/ControlHost.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/EnumVariant.h"

namespace kv::brv {

namespace {

constexpr const char* kButtonsSource = "clsBRVButtons";
// Both the timer's period and the amount Tick takes off each delay, so delays count in
// milliseconds only while the two stay the same value.
constexpr uint32_t kFireInterval = 100;

}  // namespace

// One entry of the bar. The push button is held weakly, since its parent bar may destroy it first,
// so uses of button_ must allow for null. A negative autoFire_ means that no automatic firing is
// pending.
class PageButton final : public kv::ComObject<PageButton, IBRVButton> {
public:
  ~PageButton() override {
    // A click still waiting to be delivered must not outlive this object. The widget goes by
    // deleteLater because the last reference may be dropped while its own signal is being handled.
    post_.CancelPostCode();
    if (button_) button_->deleteLater();
  }
  void Bind(BRVDisplay& page, QPushButton* button) {
    page_.Set(&page, &page.Anchor());
    button_ = button;
    // The button is also the connection's context, so the connection ends when the button is
    // destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
  }
  // Cuts the entry off from page and widget when it leaves the collection. A caller may still hold
  // it: get_Control then yields null, and Click shows an object-not-set error instead of reaching
  // the page.
  void Detach() {
    post_.CancelPostCode();
    if (button_) button_->deleteLater();
    button_ = nullptr;
    page_.Reset();
  }
  QPushButton* Button() const { return button_; }
  int32_t Delay() const { return autoFire_; }
  // Stores the countdown without side effects; put_AutoFireDelay clicks when given 0.
  void SetDelay(int32_t delay) { autoFire_ = delay; }

  HRESULT get_Tag(Variant* v) override { return Out(v, tag_); }
  HRESULT put_Tag(const Variant& v) override {
    tag_ = v;
    return S_OK;
  }
  HRESULT get_AutoFireDelay(int32_t* v) override { return Out(v, autoFire_); }
  HRESULT put_AutoFireDelay(int32_t v) override {
    autoFire_ = v;
    // Zero means fire now, and Click then sets the delay back to -1.
    if (v == 0) Click();
    return S_OK;
  }
  HRESULT get_MinWidth(int32_t* v) override { return Out(v, minWidth_); }
  HRESULT put_MinWidth(int32_t v) override {
    minWidth_ = v;
    return S_OK;
  }
  HRESULT get_StdWidth(int32_t* v) override { return Out(v, stdWidth_); }
  HRESULT put_StdWidth(int32_t v) override {
    stdWidth_ = v;
    return S_OK;
  }
  // Takes the index in the form Click packs it and raises ButtonClick with it. The index is not
  // looked up again, so it tells the button's position at the time of the click. Errors are shown,
  // not returned.
  HRESULT Callback(const Variant& code) override {
    Shown([&](BRVDisplay& page) {
      Variant v = code;
      if (FAILED(v.ChangeType(VT_I4))) RaiseError(kErrTypeMismatch);
      const int32_t index = v.I4();
      page.Raise([&](IBRVDisplayEvents* s) { return s->ButtonClick(index); });
    });
    return S_OK;
  }
  HRESULT get_Control(QPushButton** button) override {
    if (!button) return E_POINTER;
    *button = button_;
    return S_OK;
  }
  // Sizes the button from the bar's font and then lets the page's listener react. It needs a bound
  // entry that is already in the collection, because Index fails otherwise.
  HRESULT SetDefaultLayout(const std::string& caption) override {
    return Guard([&] {
      BRVDisplay* page = page_.Get();
      if (!page || !button_) RaiseError(kErrObjectNotSet);
      const QFontMetrics fm(page->ButtonsBar()->font());
      button_->resize(button_->width(), fm.height() + 10);
      // Twelve times the width of "a": at 7 pixels this is 84. If "&Close" measures 38 as
      // "Closea", minWidth_ becomes 48 and the button is made 84 wide.
      stdWidth_ = int32_t(std::nearbyint(fm.horizontalAdvance(QStringLiteral("a")) * 12.0));
      QString plain = QString::fromStdString(caption);
      // The mnemonic marker is not drawn as a character, so it must not add to the measured width.
      plain.remove(QLatin1Char('&'));
      minWidth_ = int32_t(std::nearbyint(fm.horizontalAdvance(plain + QLatin1Char('a')) + 10.0));
      button_->resize(std::max(stdWidth_, minWidth_), button_->height());
      button_->setText(QString::fromStdString(caption));
      const int32_t index = Index(*page);
      page->Raise([&](IBRVDisplayEvents* s) { return s->ButtonLayout(index); });
    });
  }

  // The button's click: a pending automatic firing ends, and the page hears of the click
  // after the current event.
  void Click() {
    // Cleared before anything can fail, so a click that ends in an error is not repeated on the
    // next tick.
    autoFire_ = -1;
    Shown([&](BRVDisplay& page) { post_.PostThisCode(page, Variant(Index(page))); });
  }

private:
  template <class T>
  static HRESULT Out(T* out, const T& value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  int32_t Index(BRVDisplay& page) const {
    const int32_t i = page.ButtonsImpl().IndexOfButton(this);
    if (i == 0) RaiseError(kErrNotInCollection, std::string(kButtonsSource));
    return i;
  }
  // Runs body with the page and shows a BRVError instead of passing it on, for paths such as a Qt
  // signal where no caller could take the error. The extra reference keeps this entry alive if the
  // body leads to its removal.
  template <class F>
  void Shown(F&& body) {
    const kv::ComPtr<IBRVButton> keep(this);
    try {
      BRVDisplay* page = page_.Get();
      if (!page) RaiseError(kErrObjectNotSet);
      body(*page);
    } catch (const BRVError& e) {
      ShowError(e);
    }
  }

  GuardedRef<BRVDisplay> page_;
  QPointer<QPushButton> button_;
  Variant tag_;
  int32_t autoFire_ = -1;
  int32_t minWidth_ = 0, stdWidth_ = 0;
  PostCode post_;
};

// The timer's callback captures a raw this, so it must be stopped before the collection goes.
ButtonCollection::~ButtonCollection() { StopAutoFire(); }

// Creates the collection on first use; SetDisplay also starts its timer, before there are any
// buttons.
ButtonCollection& BRVDisplay::ButtonsImpl() {
  if (!buttons_) {
    buttons_ = kv::MakeCom<ButtonCollection>();
    buttons_->SetDisplay(this, &Anchor());
  }
  return *buttons_;
}

void ButtonCollection::SetDisplay(BRVDisplay* display, const WeakAnchor* anchor) {
  display_.Set(display, anchor);
  StartAutoFire();
}

void ButtonCollection::StartAutoFire() {
  // A nonzero timer_ means it is running, which makes repeated calls harmless. Without a current
  // message loop nothing starts, and a later call tries again.
  if (timer_) return;
  loop_ = kv::MessageLoop::Current();
  if (loop_) timer_ = loop_->StartTimer(kFireInterval, [this] { Tick(); });
}

void ButtonCollection::StopAutoFire() {
  // Stops the timer on the loop that started it, whichever loop is current now.
  if (timer_ && loop_) loop_->StopTimer(timer_);
  timer_ = 0;
  loop_ = nullptr;
}

// Counts down each pending delay. With 250 the ticks leave 150, then 50, and the third fires; 100
// fires on the first. Walking a copy with references held keeps the loop valid if firing changes
// the list.
void ButtonCollection::Tick() {
  const kv::ComPtr<IBRVButtons> keep(this);
  std::vector<kv::ComPtr<PageButton>> buttons;
  for (int32_t i = 1; i <= list_.Count(); ++i) buttons.push_back(list_.At(i));
  for (const auto& b : buttons) {
    if (b->Delay() < 0) continue;
    const int32_t remaining = b->Delay() - int32_t(kFireInterval);
    if (remaining < 1)
      kv::IgnoreFailed(b->put_AutoFireDelay(0), "put_AutoFireDelay");
    else
      b->SetDelay(remaining);
  }
}

int32_t ButtonCollection::FirstButtonHeight() const {
  const QPushButton* first = list_.Count() > 0 ? list_.At(1)->Button() : nullptr;
  return first ? first->height() : 0;
}

// Positions count from 1, which leaves 0 free to mean not found.
int32_t ButtonCollection::IndexOfButton(const PageButton* button) const {
  for (int32_t i = list_.Count(); i >= 1; --i)
    if (list_.At(i).Get() == button) return i;
  return 0;
}

// A caller's object may be any implementation of IBRVButton: it is found by its identity.
int32_t ButtonCollection::IndexOfObject(IUnknown* object) const {
  for (int32_t i = list_.Count(); i >= 1; --i)
    if (kv::IsSameObject(list_.At(i)->GetUnknown(), object)) return i;
  return 0;
}

// Resolves an object, a key or a number to a position. Failed lookups and failed conversions all
// end in the same not-in-collection error.
int32_t ButtonCollection::IndexOf(const Variant& selector) const {
  int32_t i = 0;
  try {
    if (selector.Type() == VT_UNKNOWN) {
      i = IndexOfObject(selector.Unknown());
    } else {
      const PageButton* candidate = nullptr;
      if (selector.Type() == VT_BSTR) {
        candidate = list_.ByKey(selector.Bstr()).Get();
      } else {
        Variant v = selector;
        if (SUCCEEDED(v.ChangeType(VT_I4))) candidate = list_.At(v.I4()).Get();
      }
      i = candidate ? IndexOfButton(candidate) : 0;
    }
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
  if (i == 0) RaiseError(kErrNotInCollection, std::string(kButtonsSource));
  return i;
}

HRESULT ButtonCollection::AddButton(const std::string& name, const std::string& caption, const Variant& atPosition,
                                    IBRVButton** button) {
  if (!button) return E_POINTER;
  *button = nullptr;
  return Guard([&] {
    BRVDisplay* page = display_.Get();
    if (!page) RaiseError(kErrObjectNotSet);
    const std::string key = name.empty() ? list_.UniqueKey("Button") : name;
    // Button names share the page's name space with its controls.
    if (page->Controls().Item(key)) RaiseError(kErrKeyTaken);
    int32_t position = 0;
    // An omitted optional argument arrives as VT_ERROR. A position that cannot be resolved is no
    // error either: it stays 0, as if none were given.
    if (!atPosition.IsEmpty() && atPosition.Type() != VT_ERROR) {
      try {
        position = IndexOf(atPosition);
      } catch (const BRVError&) {
        kv::IgnoreFailure();
      }
    }
    auto entry = kv::MakeCom<PageButton>();
    // The entry must be in the list before SetDefaultLayout, which looks up its index for the
    // ButtonLayout event.
    list_.Insert(key, entry, position);
    auto* widget = new QPushButton(page->ButtonsBar());
    widget->setObjectName(QString::fromStdString(key));
    widget->show();
    entry->Bind(*page, widget);
    // A button added after the bar was emptied fires automatically again.
    StartAutoFire();
    *button = entry.Get();
    // This reference belongs to the caller.
    entry->AddRef();
    ThrowIfFailed(entry->SetDefaultLayout(caption));
    page->ButtonsChanged();
  });
}

void ButtonCollection::RemoveAt(int32_t index) {
  // The local reference keeps the entry alive after the list lets go of it, so that Detach can
  // still run.
  const kv::ComPtr<PageButton> entry = list_.At(index);
  list_.RemoveAt(index);
  entry->Detach();
}

HRESULT ButtonCollection::Remove(const Variant& selector) {
  return Guard([&] {
    if (selector.Type() == VT_UNKNOWN) {
      if (const int32_t i = IndexOfObject(selector.Unknown())) {
        RemoveAt(i);
        return;
      }
    } else {
      int32_t i = 0;
      if (selector.Type() == VT_BSTR) {
        i = list_.IndexOfKey(selector.Bstr());
      } else {
        Variant v = selector;
        if (FAILED(v.ChangeType(VT_I4))) RaiseError(kErrTypeMismatch);
        i = v.I4();
        kv::Discard(list_.At(i));
      }
      RemoveAt(i);
    }
    if (list_.Count() == 0) StopAutoFire();
    if (BRVDisplay* page = display_.Get()) page->ButtonsChanged();
  });
}

HRESULT ButtonCollection::RemoveAll() {
  return Guard([&] {
    // Going from the end keeps the remaining positions valid.
    for (int32_t i = list_.Count(); i >= 1; --i) RemoveAt(i);
    StopAutoFire();
  });
}

HRESULT ButtonCollection::Count(int32_t* count) {
  if (!count) return E_POINTER;
  *count = list_.Count();
  return S_OK;
}

HRESULT ButtonCollection::NewEnum(IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  // The enumerator gets its own list, so later additions or removals do not disturb a running
  // enumeration.
  std::vector<Variant> items;
  for (int32_t i = 1; i <= list_.Count(); ++i) items.emplace_back(static_cast<IUnknown*>(list_.At(i).Get()));
  return kv::ComPtr<IUnknown>(kv::CreateEnumVariant(std::move(items))).CopyTo(enumerator);
}

HRESULT ButtonCollection::GetIndexOf(const Variant& selector, int32_t* index) {
  if (!index) return E_POINTER;
  return Guard([&] { *index = IndexOf(selector); });
}

HRESULT ButtonCollection::Item(const Variant& selector, IBRVButton** button) {
  if (!button) return E_POINTER;
  return Guard([&] {
    kv::ComPtr<PageButton> entry;
    if (selector.Type() == VT_UNKNOWN) {
      entry = list_.At(IndexOf(selector));
    } else if (selector.Type() == VT_BSTR) {
      // Unlike IndexOf, errors from the key and number lookups reach the caller unchanged.
      entry = list_.ByKey(selector.Bstr());
    } else {
      Variant v = selector;
      if (FAILED(v.ChangeType(VT_I4))) RaiseError(kErrTypeMismatch);
      entry = list_.At(v.I4());
    }
    *button = entry.Get();
    entry->AddRef();
  });
}

// What the page's bar shows: the buttons side by side, the tab order after the items.
void PlaceButtons(BRVDisplay& page, ButtonCollection& buttons, QWidget* bar, int32_t alignment) {
  if (buttons.Size() == 0) return;
  std::vector<ButtonSize> sizes;
  for (int32_t i = 1; i <= buttons.Size(); ++i) {
    int32_t minWidth = 0, stdWidth = 0;
    kv::IgnoreFailed(buttons.At(i)->get_MinWidth(&minWidth), "get_MinWidth");
    kv::IgnoreFailed(buttons.At(i)->get_StdWidth(&stdWidth), "get_StdWidth");
    sizes.push_back({minWidth, stdWidth});
  }
  QPushButton* first = buttons.At(1)->Button();
  const auto places =
      LayoutButtons(sizes, first ? first->height() : 0, bar->width(), alignment, page.ItemsImpl().Size());
  QWidget* previous = nullptr;
  const int32_t items = page.ItemsImpl().Size();
  // Finds the last item that has a host widget, so that tabbing goes from it to the first button.
  for (int32_t i = items; i >= 1 && !previous; --i)
    if (kv::gui::ControlHost* h = page.ItemsImpl().At(i)->Host()) previous = h->Widget();
  for (std::size_t i = 0; i < places.size(); ++i) {
    QPushButton* b = buttons.At(int32_t(i + 1))->Button();
    if (!b) continue;
    b->setGeometry(places[i].left, 0, places[i].width, b->height());
    // Qt can only order widgets of the same window, hence the check; each button then becomes the
    // predecessor of the next.
    if (previous && previous->window() == b->window()) QWidget::setTabOrder(previous, b);
    previous = b;
  }
}

}  // namespace kv::brv
