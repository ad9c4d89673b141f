// A page's items: the collection, the parameter rows (state display, reading the row back,
// values with the dynamic phase) and the action lines, and the forwarding of their controls'
// events to the page.
#include <QWidget>

#include "paramcontrols/DisplayControl.h"
#include "paramcontrols/ItemState.h"
#include "platform/gui/ControlHost.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/EnumVariant.h"

namespace kv::brv {

namespace {

constexpr const char* kCollectionSource = "clsBRVCollection";

// A failed lookup in the page's image store becomes an exception, so each caller decides what a
// missing picture means: ShowState tolerates it for the state picture, while SetDefaultLayout lets
// it end the call.
kv::gui::Picture ImageOf(BRVDisplay& page, int32_t id) {
  kv::gui::Picture picture;
  ThrowIfFailed(page.ImageStore()->get_Image(id, &picture));
  return picture;
}

BRVDisplay& Require(BRVDisplay* page) {
  if (!page) RaiseError(kErrObjectNotSet);
  return *page;
}

}  // namespace

// ---------------------------------------------------------------- what items share

int32_t PageItem::Index() const {
  // The index is searched for on each call and not stored, because inserts and removals shift it:
  // a row at 3 is at 4 once something is put before it. The 1-based list uses 0 for "not found",
  // which is raised as an error so that no event goes out with index 0.
  BRVDisplay& page = Require(Page());
  const int32_t i = page.ItemsImpl().IndexOfItem(this);
  if (i == 0) RaiseError(kErrNotInCollection, std::string(kCollectionSource));
  return i;
}

// Forwards one event of the item's control to the page: errors end the event, shown to the user
// or dropped.
template <class F>
void PageItem::Forward(bool showErrors, F&& raise) {
  // Holds the item for the whole call. A handler may remove this very item, which drops the list's
  // reference while code further up the stack still uses its members.
  const kv::ComPtr<IUnknown> keep(Identity());
  try {
    // Once the page is gone the event is dropped without an error.
    if (Page()) raise(*Page());
  } catch (const BRVError& e) {
    if (showErrors) ShowError(e);
  } catch (const std::exception& e) {
    // Other exceptions are wrapped because ShowError takes a BRVError. Both handlers keep the
    // error from reaching the control that fired the event.
    if (showErrors) ShowError(BRVError(kErrObjectNotSet, "KvParamControls", e.what()));
  }
}

void PageItem::FocusChanged(bool got) {
  Forward(true, [&](BRVDisplay& page) {
    const int32_t i = Index();
    if (got)
      page.RaiseItemGotFocus(i);
    else
      page.Raise([&](IBRVDisplayEvents* s) { return s->ItemLostFocus(i); });
  });
}

// ---------------------------------------------------------------- parameter rows

class ParamItem final : public kv::ComObject<ParamItem, IBRVParam, IBRVEditEvents>, public PageItem {
public:
  // The cast names IBRVParam because the class has two COM interfaces as bases, and a direct
  // conversion to IUnknown would be ambiguous.
  IUnknown* Identity() override { return static_cast<IBRVParam*>(this); }
  bool IsAction() const override { return false; }
  // The sink is cleared while host_ can still reach the control. A client may hold the item after
  // its removal; with host_ null, Edit() then raises kErrObjectNotSet and ShowState does nothing.
  void Detach() override {
    if (host_)
      if (auto edit = host_->As<IBRVEdit>()) kv::IgnoreFailed(edit->SetEventSink(nullptr), "SetEventSink");
    host_ = nullptr;
  }
  // Needs page_ set and the item already in the list, since ShowState(true) looks up the index to
  // raise ParameterStatusChange. A new row therefore raises that event before its ParameterLayout.
  void Bind(kv::gui::ControlHost* host) {
    host_ = host;
    ThrowIfFailed(Edit()->SetEventSink(this));
    ShowState(true);
  }

  HRESULT get_Tag(Variant* v) override { return Out(v, tag_); }
  HRESULT put_Tag(const Variant& v) override {
    tag_ = v;
    return S_OK;
  }
  HRESULT get_Control(kv::gui::ControlHost** extender) override {
    // The extender is a plain pointer without a reference of its own, and is null after Detach.
    if (!extender) return E_POINTER;
    *extender = host_;
    return S_OK;
  }
  HRESULT SetDefaultLayout(int32_t paramType) override {
    return Guard([&] {
      const auto edit = Edit();
      ThrowIfFailed(edit->put_ValueType(paramType));
      ThrowIfFailed(edit->put_Icon1Column(0));
      ThrowIfFailed(edit->put_Icon2Column(4));
      ThrowIfFailed(edit->put_Icon2ButtonMode(brvButtonFlat));
      // The event comes after the defaults are written, so what a ParameterLayout handler sets on
      // the control is not overwritten here.
      const int32_t i = Index();
      Require(Page()).Raise([&](IBRVDisplayEvents* s) { return s->ParameterLayout(i); });
    });
  }
  HRESULT get_ParamState(int32_t* v) override { return Out(v, state_); }
  HRESULT put_ParamState(int32_t v) override {
    return Guard([&] {
      // Writing the current state does nothing, so a handler of ParameterStatusChange that writes
      // the same state again does not start a loop.
      if (v == state_) return;
      state_ = v;
      ShowState(true);
    });
  }
  // Clients can only read the error; it changes when ReadEditState takes it from the control.
  HRESULT get_ParamError(int32_t* v) override { return Out(v, error_); }
  HRESULT get_ParamValue(Variant* v) override {
    if (!v) return E_POINTER;
    return Guard([&] { ThrowIfFailed(Edit()->get_Value(v)); });
  }
  HRESULT put_ParamValue(const Variant& v) override {
    return Guard([&] {
      // The phase flips between 0 and 1 with each write, whatever the state, and
      // ChooseStateDisplay uses it to pick the display. Only a row with the dynamic bit is redrawn
      // for it, and without ParameterStatusChange, because the state itself is the same.
      phase_ = (phase_ + 1) % 2;
      ThrowIfFailed(Edit()->put_Value(v));
      if (state_ & brvStateDynamic) ShowState(false);
    });
  }
  HRESULT get_ParamArrayValue(int32_t index, Variant* v) override {
    if (!v) return E_POINTER;
    return Guard([&] { ThrowIfFailed(Edit()->get_ArrayValue(index, v)); });
  }
  HRESULT put_ParamArrayValue(int32_t index, const Variant& v) override {
    return Guard([&] {
      // Elements share the row's one phase: starting from 0, writing three elements gives 1, 0, 1,
      // with a redraw after each on a dynamic row.
      phase_ = (phase_ + 1) % 2;
      ThrowIfFailed(Edit()->put_ArrayValue(index, v));
      if (state_ & brvStateDynamic) ShowState(false);
    });
  }

  // IBRVEditEvents: errors of a row's events are dropped.
  HRESULT Change() override {
    // Goes through Read, so the handler finds ParamState and ParamError already matching the new
    // value.
    return Read([](int32_t i, IBRVDisplayEvents* s) { return s->ParameterChange(i); });
  }
  HRESULT ItemCheck(int16_t item) override {
    return Read([item](int32_t i, IBRVDisplayEvents* s) { return s->ParameterItemCheck(i, item); });
  }
  // Clicks on the background, label or unit count as clicks on the page and carry no item index.
  HRESULT BackgroundClick() override { return PageClick(); }
  HRESULT LabelClick() override { return PageClick(); }
  HRESULT UnitClick() override { return PageClick(); }
  HRESULT Icon1Click() override {
    return Plain([](int32_t i, IBRVDisplayEvents* s) { return s->ParameterIcon1Click(i); });
  }
  HRESULT Icon2Click() override {
    return Plain([](int32_t i, IBRVDisplayEvents* s) { return s->ParameterIcon2Click(i); });
  }
  HRESULT MenuClick(int16_t index) override {
    return Plain([index](int32_t i, IBRVDisplayEvents* s) { return s->ItemMenuClick(i, index); });
  }
  HRESULT Click() override {
    return Read([](int32_t i, IBRVDisplayEvents* s) { return s->ParameterClick(i); });
  }
  HRESULT StartEdit() override {
    Forward(false, [&](BRVDisplay& page) { page.RaiseParameterStartEdit(Index()); });
    return S_OK;
  }
  HRESULT EndEdit(bool changed) override {
    Forward(false, [&](BRVDisplay& page) {
      // Reading first means that a ParameterStatusChange caused by the edit arrives before
      // ParameterEndEdit.
      ReadEditState();
      page.RaiseParameterEndEdit(Index(), changed);
    });
    return S_OK;
  }
  HRESULT KeyDown(int16_t code, int16_t shift) override {
    return Plain([=](int32_t i, IBRVDisplayEvents* s) { return s->ItemKeyDown(i, code, shift); });
  }
  HRESULT KeyPress(int16_t ascii) override {
    return Plain([=](int32_t i, IBRVDisplayEvents* s) { return s->ItemKeyPress(i, ascii); });
  }
  HRESULT KeyUp(int16_t code, int16_t shift) override {
    return Plain([=](int32_t i, IBRVDisplayEvents* s) { return s->ItemKeyUp(i, code, shift); });
  }
  HRESULT StatusChange() override {
    // Raises nothing by itself; ReadEditState notifies the page only when the state or the error
    // differs from before.
    Forward(false, [&](BRVDisplay&) { ReadEditState(); });
    return S_OK;
  }

private:
  template <class T>
  static HRESULT Out(T* out, const T& value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  // For callers that cannot go on without the control: an unbound or detached row raises an error
  // here.
  kv::ComPtr<IBRVEdit> Edit() const {
    kv::ComPtr<IBRVEdit> edit = host_ ? host_->As<IBRVEdit>() : nullptr;
    if (!edit) RaiseError(kErrObjectNotSet);
    return edit;
  }
  // For events that need no fresh validation: looks up the index and passes the event on. The
  // control gets S_OK even when the event failed.
  template <class F>
  HRESULT Plain(F&& event) {
    Forward(false, [&](BRVDisplay& page) {
      const int32_t i = Index();
      page.Raise([&](IBRVDisplayEvents* s) { return event(i, s); });
    });
    return S_OK;
  }
  // Like Plain, but takes the row's validation back before the event.
  template <class F>
  HRESULT Read(F&& event) {
    Forward(false, [&](BRVDisplay& page) {
      ReadEditState();
      // Looked up only after ReadEditState, which may run a ParameterStatusChange handler. If that
      // handler inserts an item before row 2, the event must carry 3; if it removes the row, Index
      // raises and the event is dropped.
      const int32_t i = Index();
      page.Raise([&](IBRVDisplayEvents* s) { return event(i, s); });
    });
    return S_OK;
  }
  HRESULT PageClick() {
    Forward(false, [](BRVDisplay& page) { page.RaiseItemBackgroundClick(); });
    return S_OK;
  }

  // Shows the state on the row: the second icon's picture, the value colour and the lock.
  void ShowState(bool notify) {
    // Without a control there is nothing to show, so this returns quietly where Edit() would
    // raise.
    const kv::ComPtr<IBRVEdit> edit = host_ ? host_->As<IBRVEdit>() : nullptr;
    if (!edit) return;
    BRVDisplay& page = Require(Page());
    const StateDisplay d = ChooseStateDisplay(state_, phase_);
    kv::gui::Picture picture;
    try {
      picture = ImageOf(page, d.imageId);
    } catch (const BRVError&) {
      // A state picture that cannot be loaded leaves picture empty, and the icon is then hidden
      // below.
      kv::IgnoreFailure();
    }
    // The colour is only cosmetic, so its failure is ignored; a failure to set the lock is not,
    // because the lock decides whether the user can edit.
    kv::IgnoreFailed(edit->put_ValueForeColor(d.colour), "put_ValueForeColor");
    ThrowIfFailed(edit->put_Locked(d.locked));
    // The icon is shown only after it has its new picture, and hidden before the blank one
    // replaces the old, so no outdated picture appears.
    if (!picture.IsNone()) {
      ThrowIfFailed(edit->put_Icon2Picture(picture));
      ThrowIfFailed(edit->put_Icon2Hidden(false));
    } else {
      ThrowIfFailed(edit->put_Icon2Hidden(true));
      ThrowIfFailed(edit->put_Icon2Picture(ImageOf(page, brvImageBlank)));
    }
    // Raised last, when the control already shows the new state.
    if (notify) {
      const int32_t i = Index();
      page.Raise([&](IBRVDisplayEvents* s) { return s->ParameterStatusChange(i); });
    }
  }

  // Takes the row's validation back into the state; shows it when something changed.
  void ReadEditState() {
    const auto edit = Edit();
    const int32_t oldState = state_, oldError = error_;
    int32_t error = 0;
    bool changed = false;
    ThrowIfFailed(edit->get_ValueError(&error));
    error_ = error;
    ThrowIfFailed(edit->get_ValueChanged(&changed));
    state_ = StateAfterReading(state_, error_, changed);
    // Both values are compared because one error can replace another while the state stays equal.
    // They are stored before ShowState, so the handler reads the new ones.
    if (state_ != oldState || error_ != oldError) ShowState(true);
  }

  // A set of bits, tested with & for brvStateDynamic.
  int32_t state_ = brvStateNormal;
  int32_t error_ = brvErrorNone;
  int32_t phase_ = 0;
};

// ---------------------------------------------------------------- action lines

class ActionItem final : public kv::ComObject<ActionItem, IBRVAction, IBRVMenuItemEvents>, public PageItem {
public:
  IUnknown* Identity() override { return static_cast<IBRVAction*>(this); }
  bool IsAction() const override { return true; }
  void Detach() override {
    if (host_)
      if (auto line = host_->As<IBRVMenuItem>()) kv::IgnoreFailed(line->SetEventSink(nullptr), "SetEventSink");
    host_ = nullptr;
  }
  // An action line has no state to show, so unlike a parameter row it raises no event here.
  void Bind(kv::gui::ControlHost* host) {
    host_ = host;
    ThrowIfFailed(Line()->SetEventSink(this));
  }

  HRESULT get_Tag(Variant* v) override {
    if (!v) return E_POINTER;
    *v = tag_;
    return S_OK;
  }
  HRESULT put_Tag(const Variant& v) override {
    tag_ = v;
    return S_OK;
  }
  HRESULT get_Control(kv::gui::ControlHost** extender) override {
    if (!extender) return E_POINTER;
    *extender = host_;
    return S_OK;
  }
  HRESULT SetDefaultLayout(int32_t actionType) override {
    return Guard([&] {
      BRVDisplay& page = Require(Page());
      // An action type outside these three gives -1, which leaves the line's icon as it is. For a
      // known type the picture must load, or the call fails before ActionLayout is raised.
      const int32_t id = actionType == ddtypeMenu      ? brvImageFolder
                         : actionType == ddtypeMethod  ? brvImageMethod
                         : actionType == ddtypeEditBox ? brvImageDialog
                                                       : -1;
      if (id >= 0) ThrowIfFailed(Line()->put_Icon(ImageOf(page, id)));
      const int32_t i = Index();
      page.Raise([&](IBRVDisplayEvents* s) { return s->ActionLayout(i); });
    });
  }

  // IBRVMenuItemEvents: errors are shown to the user.
  HRESULT Click() override {
    Forward(true, [&](BRVDisplay& page) {
      int32_t mode = brvbuttonNone;
      ThrowIfFailed(Line()->get_ButtonMode(&mode));
      // A line without a button mode is plain text to the user: its click goes to the page as a
      // background click, and no ActionClick is raised.
      if (mode == brvbuttonNone) return page.RaiseItemBackgroundClick();
      const int32_t i = Index();
      page.Raise([&](IBRVDisplayEvents* s) { return s->ActionClick(i); });
    });
    return S_OK;
  }
  HRESULT MenuClick(int16_t index) override {
    return Shown([index](int32_t i, IBRVDisplayEvents* s) { return s->ItemMenuClick(i, index); });
  }
  HRESULT KeyDown(int16_t code, int16_t shift) override {
    return Shown([=](int32_t i, IBRVDisplayEvents* s) { return s->ItemKeyDown(i, code, shift); });
  }
  HRESULT KeyPress(int16_t ascii) override {
    return Shown([=](int32_t i, IBRVDisplayEvents* s) { return s->ItemKeyPress(i, ascii); });
  }
  HRESULT KeyUp(int16_t code, int16_t shift) override {
    return Shown([=](int32_t i, IBRVDisplayEvents* s) { return s->ItemKeyUp(i, code, shift); });
  }

private:
  kv::ComPtr<IBRVMenuItem> Line() const {
    kv::ComPtr<IBRVMenuItem> line = host_ ? host_->As<IBRVMenuItem>() : nullptr;
    if (!line) RaiseError(kErrObjectNotSet);
    return line;
  }
  // The counterpart of Plain for action lines, with errors shown instead of dropped.
  template <class F>
  HRESULT Shown(F&& event) {
    Forward(true, [&](BRVDisplay& page) {
      const int32_t i = Index();
      page.Raise([&](IBRVDisplayEvents* s) { return event(i, s); });
    });
    return S_OK;
  }
};

// ---------------------------------------------------------------- the collection

namespace {

enum class SelectorKind { Object, Index, Key };

// A string is a key even if it looks like a number: "2" finds the item named 2, not the second
// item. Whatever is neither object nor string is treated as an index.
SelectorKind KindOf(const Variant& selector) {
  switch (selector.Type()) {
    case VT_UNKNOWN: return SelectorKind::Object;
    case VT_BSTR: return SelectorKind::Key;
    default: return SelectorKind::Index;
  }
}

int32_t IndexValue(const Variant& selector) {
  // Converts a copy, because ChangeType works in place and the caller's selector must stay
  // unchanged.
  Variant v = selector;
  if (FAILED(v.ChangeType(VT_I4))) RaiseError(kErrTypeMismatch);
  return v.I4();
}

// Automation passes an omitted optional argument as VT_ERROR, so it counts as missing just like
// Empty.
bool Missing(const Variant& position) { return position.IsEmpty() || (position.Type() == VT_ERROR); }

}  // namespace

// Creates the control, then the item, puts the item in the list and binds the two. Returns null
// when no control was made but no failure was reported; AddAction and AddParameter then succeed
// with a null result.
template <class T>
kv::ComPtr<T> ItemCollection::Add(std::string name, const char* progId, const char* prefix, const Variant& atPosition) {
  BRVDisplay& page = Require(display_.Get());
  // The name is settled first because it serves both as the control's name and as the list key;
  // RemoveAt relies on the two being equal.
  if (name.empty()) name = list_.UniqueKey(prefix);
  HRESULT hr = S_OK;
  kv::gui::ControlHost* host = page.Controls().Add(progId, name, page.ItemCanvas(), &hr);
  if (!host) {
    if (FAILED(hr)) ThrowIfFailed(hr);
    return nullptr;
  }
  // A control that persists through a property bag expects InitNew when it starts without stored
  // properties, so this precedes other use of it.
  if (auto persist = host->As<IPersistPropertyBag>()) ThrowIfFailed(persist->InitNew());
  auto item = kv::MakeCom<T>();
  item->page_.Set(&page, &page.Anchor());
  // 0 appends, also when the position cannot be resolved. With items A, B, C and position 2 the
  // list becomes A, new, B, C.
  int32_t position = 0;
  if (!Missing(atPosition)) {
    try {
      position = IndexOf(atPosition);
    } catch (const BRVError&) {
      position = 0;
    }
  }
  // The identity holds the reference that keeps the item alive; the raw pointer beside it gives
  // direct access to the PageItem methods and is valid only as long as that reference.
  list_.Insert(name, ItemRef{kv::QueryAs<IUnknown>(item->Identity()), item.Get()}, position);
  // Must follow Insert, since binding a parameter row already asks for its index.
  item->Bind(host);
  return item;
}

HRESULT ItemCollection::AddAction(const std::string& name, int32_t actionType, const Variant& atPosition,
                                  IBRVAction** action) {
  if (!action) return E_POINTER;
  *action = nullptr;
  return Guard([&] {
    auto item = Add<ActionItem>(name, kProgIdBRVMenuItem, "Action", atPosition);
    if (!item) return;
    *action = item.Get();
    // The caller's own reference, besides the one held by the list; the local pointer gives up its
    // reference on return.
    item->AddRef();
    ThrowIfFailed(item->SetDefaultLayout(actionType));
  });
}

HRESULT ItemCollection::AddParameter(const std::string& name, int32_t paramType, const Variant& atPosition,
                                     IBRVParam** param) {
  if (!param) return E_POINTER;
  *param = nullptr;
  return Guard([&] {
    auto item = Add<ParamItem>(name, kProgIdBRVEdit, "Parameter", atPosition);
    if (!item) return;
    *param = item.Get();
    item->AddRef();
    ThrowIfFailed(item->SetDefaultLayout(paramType));
  });
}

// Turns each kind of selector into an object identity and searches for that. Lookup errors are
// swallowed on the way, so a bad index, an unknown key and a foreign object all end in the same
// "not in collection" error.
int32_t ItemCollection::IndexOf(const Variant& selector) const {
  kv::ComPtr<IUnknown> candidate;
  try {
    switch (KindOf(selector)) {
      case SelectorKind::Object: candidate = kv::QueryAs<IUnknown>(selector.Unknown()); break;
      case SelectorKind::Key: candidate = list_.ByKey(selector.Bstr()).identity; break;
      case SelectorKind::Index: candidate = list_.At(IndexValue(selector)).identity; break;
    }
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
  const int32_t i = candidate ? list_.IndexOf(ItemRef{candidate, nullptr}) : 0;
  if (i == 0) RaiseError(kErrNotInCollection, std::string(kCollectionSource));
  return i;
}

// Compares item pointers and returns 0 instead of raising, leaving the choice of error to the
// caller.
int32_t ItemCollection::IndexOfItem(const PageItem* item) const {
  for (int32_t i = list_.Count(); i >= 1; --i)
    if (list_.At(i).item == item) return i;
  return 0;
}

// Matches the item's widget or one nested inside it, so a widget deep within a row still leads to
// that row. Null and unrelated widgets give 0.
int32_t ItemCollection::ItemOfWidget(const QWidget* widget) const {
  if (!widget) return 0;
  for (int32_t i = 1; i <= list_.Count(); ++i) {
    const kv::gui::ControlHost* host = list_.At(i).item->Host();
    const QWidget* w = host ? host->Widget() : nullptr;
    if (w && (w == widget || w->isAncestorOf(widget))) return i;
  }
  return 0;
}

void ItemCollection::RemoveAt(int32_t index) {
  // A bad index raises here, before anything is changed. The copy also keeps the item alive until
  // the end, after the list has dropped its entry.
  const ItemRef ref = list_.At(index);
  const std::string name = list_.KeyAt(index);
  if (BRVDisplay* page = display_.Get()) kv::IgnoreFailed(page->Controls().Remove(name), "Remove");
  ref.item->Detach();
  list_.RemoveAt(index);
}

void ItemCollection::RemoveEverything() {
  // Runs from the end so that the indexes still to be visited do not shift.
  for (int32_t i = list_.Count(); i >= 1; --i) RemoveAt(i);
}

// Unlike RemoveEverything, this leaves the controls in the page's control collection and only cuts
// the items loose from them.
void ItemCollection::DetachEverything() {
  for (int32_t i = list_.Count(); i >= 1; --i) {
    list_.At(i).item->Detach();
    list_.RemoveAt(i);
  }
}

HRESULT ItemCollection::Remove(const Variant& selector) {
  return Guard([&] {
    switch (KindOf(selector)) {
      case SelectorKind::Object: {
        const ItemRef probe{kv::QueryAs<IUnknown>(selector.Unknown()), nullptr};
        // An object that is not in the list is ignored without an error, whereas an unknown key or
        // index raises one.
        if (const int32_t i = probe.identity ? list_.IndexOf(probe) : 0) RemoveAt(i);
        return;
      }
      case SelectorKind::Key: return RemoveAt(list_.IndexOfKey(selector.Bstr()));
      case SelectorKind::Index: return RemoveAt(IndexValue(selector));
    }
  });
}

HRESULT ItemCollection::RemoveAll() {
  return Guard([&] { RemoveEverything(); });
}

HRESULT ItemCollection::Count(int32_t* count) {
  if (!count) return E_POINTER;
  *count = list_.Count();
  return S_OK;
}

HRESULT ItemCollection::NewEnum(IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  // The enumerator works on a snapshot with its own references, so removing items during a loop
  // does not disturb it.
  std::vector<Variant> items;
  for (int32_t i = 1; i <= list_.Count(); ++i) items.emplace_back(list_.At(i).identity);
  return kv::ComPtr<IUnknown>(kv::CreateEnumVariant(std::move(items))).CopyTo(enumerator);
}

HRESULT ItemCollection::GetIndexOf(const Variant& selector, int32_t* index) {
  if (!index) return E_POINTER;
  return Guard([&] { *index = IndexOf(selector); });
}

HRESULT ItemCollection::Item(const Variant& selector, IUnknown** item) {
  if (!item) return E_POINTER;
  // Only the object case goes through IndexOf and its uniform error; keys and indexes ask the list
  // directly, so the list's own errors reach the caller.
  return Guard([&] {
    switch (KindOf(selector)) {
      case SelectorKind::Object: kv::IgnoreFailed(list_.At(IndexOf(selector)).identity.CopyTo(item), "CopyTo"); return;
      case SelectorKind::Key: kv::IgnoreFailed(list_.ByKey(selector.Bstr()).identity.CopyTo(item), "CopyTo"); return;
      case SelectorKind::Index:
        kv::IgnoreFailed(list_.At(IndexValue(selector)).identity.CopyTo(item), "CopyTo");
        return;
    }
  });
}

}  // namespace kv::brv
