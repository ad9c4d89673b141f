// The page stack (KvParamControls.BRVDisplayStack): pages cascaded by level, the top one active,
// modal pages disabling the pages below, closing with the host's consent, and the pages' events
// raised again with the page's index in front.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <optional>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BagKeys.h"
#include "paramcontrols/ControlSupport.h"
#include "paramcontrols/DeferredCalls.h"
#include "paramcontrols/Editors.h"
#include "paramcontrols/KeyedList.h"
#include "paramcontrols/Module.h"
#include "paramcontrols/PageControls.h"
#include "paramcontrols/PageLayout.h"
#include "platform/com/ComServer.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::brv {

class BRVDisplayStack;

namespace {

// Passes resizing, showing and left clicks on to the stack. The widget can outlive its stack,
// because the destructor hands it to DisposeWidget; Detach clears stack_ first, and each handler
// tests the pointer.
class StackWidget final : public QWidget {
public:
  // Without the automatic fill Qt would not paint a child widget's Window colour, and the colour
  // set by put_BackColor would not show.
  explicit StackWidget(BRVDisplayStack& stack) : stack_(&stack) { setAutoFillBackground(true); }
  // The stack is gone; the widget waits for its deletion and passes nothing on.
  void Detach() { stack_ = nullptr; }

protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

private:
  BRVDisplayStack* stack_;
};

// One page of the stack: hears the page's events and raises them on the stack with its index.
class DisplayPage final : public kv::ComObject<DisplayPage, IBRVDisplayEvents> {
public:
  void Attach(BRVDisplayStack& stack, const WeakAnchor& anchor, kv::gui::ControlHost* host, int32_t index);
  void Detach();
  kv::gui::ControlHost* Control() const { return host_; }
  // Raises instead of returning null, so callers can use the result directly. After Detach host_
  // is null and the call raises; code that must not raise has to ask the host itself.
  kv::ComPtr<IBRVDisplay> Page() const {
    kv::ComPtr<IBRVDisplay> page = host_ ? host_->As<IBRVDisplay>() : nullptr;
    if (!page) RaiseError(kErrObjectNotSet);
    return page;
  }

  // This and the forwards below put the page's index in front of the arguments: ItemGotFocus(5)
  // from page 2 reaches the stack's sink as ItemGotFocus(2, 5).
  HRESULT ItemGotFocus(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ItemGotFocus(p, item); });
  }
  HRESULT ItemLostFocus(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ItemLostFocus(p, item); });
  }
  HRESULT ItemMenuClick(int32_t item, int32_t menu) override {
    return Re([=](auto s, int32_t p) { return s->ItemMenuClick(p, item, menu); });
  }
  HRESULT ItemKeyDown(int32_t item, int16_t code, int16_t shift) override {
    return Re([=](auto s, int32_t p) { return s->ItemKeyDown(p, item, code, shift); });
  }
  HRESULT ItemKeyPress(int32_t item, int16_t ascii) override {
    return Re([=](auto s, int32_t p) { return s->ItemKeyPress(p, item, ascii); });
  }
  HRESULT ItemKeyUp(int32_t item, int16_t code, int16_t shift) override {
    return Re([=](auto s, int32_t p) { return s->ItemKeyUp(p, item, code, shift); });
  }
  HRESULT ActionLayout(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ActionLayout(p, item); });
  }
  HRESULT ActionClick(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ActionClick(p, item); });
  }
  HRESULT ParameterLayout(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ParameterLayout(p, item); });
  }
  HRESULT ParameterChange(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ParameterChange(p, item); });
  }
  HRESULT ParameterItemCheck(int32_t item, int16_t entry) override {
    return Re([=](auto s, int32_t p) { return s->ParameterItemCheck(p, item, entry); });
  }
  HRESULT ParameterIcon1Click(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ParameterIcon1Click(p, item); });
  }
  HRESULT ParameterIcon2Click(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ParameterIcon2Click(p, item); });
  }
  HRESULT ParameterClick(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ParameterClick(p, item); });
  }
  HRESULT ParameterStartEdit(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ParameterStartEdit(p, item); });
  }
  HRESULT ParameterEndEdit(int32_t item, bool changed) override {
    return Re([=](auto s, int32_t p) { return s->ParameterEndEdit(p, item, changed); });
  }
  HRESULT ParameterStatusChange(int32_t item) override {
    return Re([=](auto s, int32_t p) { return s->ParameterStatusChange(p, item); });
  }
  HRESULT ButtonLayout(int32_t button) override {
    return Re([=](auto s, int32_t p) { return s->ButtonLayout(p, button); });
  }
  HRESULT ButtonClick(int32_t button) override {
    return Re([=](auto s, int32_t p) { return s->ButtonClick(p, button); });
  }
  // The host's changes of the key arguments go back into the page's event.
  HRESULT KeyDown(int16_t& code, int16_t& shift) override {
    // Capturing by reference is possible because Re calls the lambda before it returns, while the
    // caller's variables still exist.
    return Re([&](auto s, int32_t p) { return s->KeyDown(p, code, shift); });
  }
  HRESULT KeyPress(int16_t& ascii) override {
    return Re([&](auto s, int32_t p) { return s->KeyPress(p, ascii); });
  }
  HRESULT KeyUp(int16_t& code, int16_t& shift) override {
    return Re([&](auto s, int32_t p) { return s->KeyUp(p, code, shift); });
  }
  // These four do not go through Re. They make the stack act, and the host hears of it through the
  // events that the stack raises on the way.
  HRESULT Click() override;
  HRESULT DisplayClose() override;
  HRESULT DisplayRestore() override;
  HRESULT DisplayMaximize() override;

private:
  template <class F>
  HRESULT Re(F&& event);

  GuardedRef<BRVDisplayStack> stack_;
  kv::gui::ControlHost* host_ = nullptr;
  // Set once in Attach and not renumbered later. It stays right as long as pages leave from the
  // top, which is the order in which ActivatePage and the destructor remove them.
  int32_t index_ = 0;
};

}  // namespace

class BRVDisplayStack final : public kv::ComObject<BRVDisplayStack, IBRVDisplayStack, IWidgetControl,
                                                   IPersistPropertyBag, kv::ComVia<IPersist, IPersistPropertyBag>> {
public:
  static constexpr const char* kSource = "BRVDisplayStack";

  // The widget has to exist first, because the control collection made in the body takes it as the
  // parent.
  BRVDisplayStack() : widget_(new StackWidget(*this)) {
    controls_ = std::make_unique<kv::gui::ControlCollection>(widget_);
    // A failure here does not stop the stack from being made, so imageList_ may be null when
    // AddPage passes it on.
    kv::IgnoreFailed(CreateBRVImageList(nullptr, IBRVImageList::kIid, imageList_.ReleaseAndGetVoidAddressOf()),
                     "CreateBRVImageList");
  }
  ~BRVDisplayStack() override {
    // Goes from the top down, as ActivatePage does, but raises no PageClose: the host cannot
    // refuse the end of the stack.
    for (int32_t i = pages_.Count(); i >= 1; --i) {
      const kv::ComPtr<DisplayPage> page = pages_.At(i);
      const std::string name = pages_.KeyAt(i);
      // Must come before the control is removed, because Detach still goes through the host to
      // clear the page's sink.
      page->Detach();
      kv::IgnoreFailed(controls_->Remove(name), "Remove");
      pages_.RemoveAt(i);
    }
    // The pages' controls were created inside widget_, so their collection goes before the widget
    // does.
    controls_.reset();
    if (widget_) widget_->Detach();
    kv::gui::DisposeWidget(widget_);
  }
  const WeakAnchor& Anchor() const { return anchor_; }

  HRESULT GetWidget(QWidget** out) override {
    if (!out) return E_POINTER;
    *out = widget_;
    // The pointer is null when Qt has already deleted the widget, for instance with its parent;
    // the caller then gets a failure along with the null.
    return *out ? S_OK : E_UNEXPECTED;
  }
  // The host's ambient properties (user mode among them) reach the pages.
  HRESULT SetSite(kv::gui::IControlSite* site) override {
    site_.Set(site);
    if (controls_) controls_->SetAmbient(site_.Ambient());
    return S_OK;
  }
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_BRVDisplayStack;
    return S_OK;
  }
  // The same numbers stand in the field initialisers and as defaults in kStackKeys; a new default
  // has to be changed in all three places.
  HRESULT InitNew() override {
    leftIndent_ = 10;
    topIndent_ = 20;
    hideDisabled_ = true;
    return S_OK;
  }
  HRESULT Load(IPropertyBag* bag, IErrorLog*) override;
  HRESULT Save(IPropertyBag* bag, bool, bool) override;

  HRESULT get_ExtraData(Variant* v) override { return Out(v, extraData_); }
  HRESULT put_ExtraData(const Variant& v) override {
    extraData_ = v;
    return S_OK;
  }
  // A string selects by key and anything else is converted to a position counted from 1. The text
  // "2" therefore finds the page named 2, not the second page.
  HRESULT Pages(const Variant& selector, kv::gui::ControlHost** page) override {
    if (!page) return E_POINTER;
    return Guard([&] {
      if (selector.Type() == VT_BSTR) {
        *page = pages_.ByKey(selector.Bstr())->Control();
      } else {
        // ChangeType converts in place, so it needs a copy of the caller's constant value.
        Variant v = selector;
        if (FAILED(v.ChangeType(VT_I4))) RaiseError(kErrTypeMismatch);
        *page = pages_.At(v.I4())->Control();
      }
    });
  }
  HRESULT Count(int32_t* count) override { return Out(count, pages_.Count()); }
  HRESULT get_LeftIndent(int32_t* v) override { return Out(v, leftIndent_); }
  HRESULT put_LeftIndent(int32_t v) override { return SetIndent(leftIndent_, v, "LeftIndent"); }
  HRESULT get_TopIndent(int32_t* v) override { return Out(v, topIndent_); }
  HRESULT put_TopIndent(int32_t v) override { return SetIndent(topIndent_, v, "TopIndent"); }
  HRESULT get_HideDisabledControls(bool* v) override { return Out(v, hideDisabled_); }
  // Nothing is hidden or shown at this point; AddPage reads the flag when it covers a page with a
  // new one.
  HRESULT put_HideDisabledControls(bool v) override {
    hideDisabled_ = v;
    site_.Changed("HideDisabledControls");
    return S_OK;
  }
  HRESULT ActivatePage(int32_t pageIndex) override;
  HRESULT AddPage(const std::string& name, const std::string& title, bool modal, kv::gui::ControlHost** page) override;
  HRESULT get_Enabled(bool* v) override { return Out(v, enabled_); }
  HRESULT put_Enabled(bool v) override {
    if (v == enabled_) return S_OK;
    return Guard([&] {
      SetEnabledState(v);
      site_.Changed("Enabled");
    });
  }
  // As long as no font is set, the host's ambient font is reported, so the answer can change with
  // the site.
  HRESULT get_Font(std::string* v) override { return Out(v, font_.empty() ? site_.Ambient().font : font_); }
  HRESULT put_Font(const std::string& v) override {
    return Guard([&] {
      font_ = v;
      widget_->setFont(kv::gui::FontFromText(v, QApplication::font()));
      for (int32_t i = 1; i <= pages_.Count(); ++i) ThrowIfFailed(pages_.At(i)->Page()->put_Font(v));
    });
  }
  HRESULT get_BackColor(uint32_t* v) override { return Out(v, backColor_); }
  HRESULT put_BackColor(uint32_t v) override {
    if (v == backColor_) return S_OK;
    return Guard([&] {
      backColor_ = v;
      QPalette pal = widget_->palette();
      // An OLE colour may name a system colour by index instead of holding RGB, as the default
      // backColor_ with its high bit does, so it must be translated before Qt can use it.
      pal.setColor(QPalette::Window, kv::gui::OleColor(v));
      widget_->setPalette(pal);
      for (int32_t i = 1; i <= pages_.Count(); ++i) ThrowIfFailed(pages_.At(i)->Page()->put_BackColor(v));
    });
  }
  HRESULT SetEventSink(IBRVDisplayStackEvents* sink) override {
    sink_ = sink;
    return S_OK;
  }

  // What the pages call.
  template <class F>
  void Raise(F&& call) {
    if (!sink_) return;
    // The handler may release the stack or connect another sink. These two references keep both
    // objects alive until the call is over.
    const kv::ComPtr<IUnknown> keep(static_cast<IBRVDisplayStack*>(this));
    const kv::ComPtr<IBRVDisplayStackEvents> sink = sink_;
    ThrowIfFailed(call(sink.Get()));
  }
  // Closing a page means activating the one below it: ClosePage(3) calls ActivatePage(2), which
  // closes from the top down to page 3. ClosePage(1) empties the stack, unless the host refuses.
  // An index of 0, which a page has before Attach, is ignored.
  void ClosePage(int32_t index) {
    if (index >= 1) ThrowIfFailed(ActivatePage(index - 1));
  }
  void RestorePages(int32_t index) {
    // Page 1 is laid out just when it is itself the one restored. For index 3 the loop runs over
    // pages 2 and 3, for index 1 over page 1 alone.
    for (int32_t i = index == 1 ? 1 : 2; i <= index; ++i) LayoutPage(i, false);
  }
  void MaximizePages(int32_t index) {
    // The same pages as in RestorePages, from the top down: index 3 gives 3, then 2.
    for (int32_t i = index; i >= (index == 1 ? 1 : 2); --i) LayoutPage(i, true);
  }

  // Events of the widget.
  void OnResize() {
    // With nullopt the pages keep their own maximized state and just get a new rectangle. The
    // error is caught here because Qt does not allow an exception to leave an event handler.
    try {
      for (int32_t i = 1; i <= pages_.Count(); ++i) LayoutPage(i, std::nullopt);
    } catch (const BRVError&) {
      kv::IgnoreFailure();
    }
  }
  void OnShow() {
    // Just outside user mode does the stack fill itself, with two pages. Their names are empty, so
    // AddPage makes the keys.
    if (site_.UserMode()) return;
    for (const char* title : {"Page1", "Page2"}) {
      kv::gui::ControlHost* page = nullptr;
      if (SUCCEEDED(AddPage("", title, false, &page)) && page) page->SetVisible(true);
    }
  }
  // A click outside every page: with a dialog page open, the stack beeps.
  void OnBackgroundClick() {
    try {
      // The return ends the search at the first dialog page from the top, so one click gives one
      // beep however many dialogs are open.
      for (int32_t i = pages_.Count(); i >= 1; --i) {
        int32_t style = 0;
        ThrowIfFailed(pages_.At(i)->Page()->get_TitleStyle(&style));
        if (style == brvTitleDialog) return kv::gui::Ui().Beep(kv::gui::BeepKind::Plain);
      }
    } catch (const BRVError&) {
      kv::IgnoreFailure();
    }
  }

  int32_t LeftIndent() const { return leftIndent_; }
  int32_t TopIndent() const { return topIndent_; }
  bool HideDisabled() const { return hideDisabled_; }
  bool EnabledState() const { return enabled_; }
  // For the bag keys: these store without laying out pages or telling the site, unlike the put_
  // methods.
  void SetLeftIndentStored(int32_t v) { leftIndent_ = v; }
  void SetTopIndentStored(int32_t v) { topIndent_ = v; }
  void SetHideDisabledStored(bool v) { hideDisabled_ = v; }
  // Also used by Load, which is why the change note is left to put_Enabled.
  void SetEnabledState(bool v) {
    enabled_ = v;
    widget_->setEnabled(v);
    EnablePages(v);
  }

private:
  template <class T>
  static HRESULT Out(T* out, const T& value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  HRESULT SetIndent(int32_t& member, int32_t v, const char* name) {
    if (member == v) return S_OK;
    return Guard([&] {
      // Stored before the loop, because LayoutPage reads the indents from the members.
      member = v;
      site_.Changed(name);
      for (int32_t i = 1; i <= pages_.Count(); ++i) LayoutPage(i, std::nullopt);
    });
  }
  kv::ComPtr<IBRVDisplay> PageAt(int32_t index) const { return pages_.At(index)->Page(); }

  void EnablePages(bool enabled) {
    // Runs from the top down to the first dialog page and includes it. With three pages of which
    // page 2 is a dialog, pages 3 and 2 are set and page 1 keeps the disabled state that AddPage
    // gave it.
    for (int32_t i = pages_.Count(); i >= 1; --i) {
      const auto page = PageAt(i);
      ThrowIfFailed(page->put_Enabled(enabled));
      int32_t style = 0;
      ThrowIfFailed(page->get_TitleStyle(&style));
      if (style == brvTitleDialog) break;
    }
  }

  // An inactive page's items cannot be operated (its item area is disabled), so Tab passes them.
  void SetPageActive(int32_t index, bool active) { ThrowIfFailed(PageAt(index)->put_Active(active)); }

  // A given value places the page in that state and stores it there. With nullopt the page's own
  // state is read and left as it is.
  void LayoutPage(int32_t index, std::optional<bool> maximized) {
    const auto page = PageAt(index);
    bool max = false;
    if (maximized)
      max = *maximized;
    else
      ThrowIfFailed(page->get_Maximized(&max));
    int32_t style = 0, itemHeight = 0;
    ThrowIfFailed(page->get_TitleStyle(&style));
    ThrowIfFailed(page->GetMenuItemHeight(&itemHeight));
    PagePlaceInput in;
    in.pageIndex = index;
    in.maximized = max;
    in.stackWidth = widget_->width();
    in.stackHeight = widget_->height();
    in.leftIndent = leftIndent_;
    in.topIndent = topIndent_;
    in.dialog = style == brvTitleDialog;
    in.menuItemHeight = itemHeight;
    const Rect r = PlacePage(in);
    pages_.At(index)->Control()->Move(r.left, r.top, r.width, r.height);
    // Comes after Move, so the page already has its new size when its state changes.
    if (maximized) ThrowIfFailed(page->put_Maximized(*maximized));
  }

  SiteLink site_;
  WeakAnchor anchor_;
  QPointer<StackWidget> widget_;
  std::unique_ptr<kv::gui::ControlCollection> controls_;
  kv::ComPtr<IBRVImageList> imageList_;
  kv::ComPtr<IBRVDisplayStackEvents> sink_;
  // The position is the level: 1 is the bottom page and Count() the top one. The keys are the same
  // as in controls_, so one name removes a page from both.
  KeyedList<kv::ComPtr<DisplayPage>> pages_;
  Variant extraData_;
  int32_t leftIndent_ = 10, topIndent_ = 20;
  bool hideDisabled_ = true, enabled_ = true;
  std::string font_;
  uint32_t backColor_ = 0x8000000F;
};

namespace {

void StackWidget::resizeEvent(QResizeEvent*) {
  if (stack_) stack_->OnResize();
}
void StackWidget::showEvent(QShowEvent*) {
  if (stack_) stack_->OnShow();
}
void StackWidget::mousePressEvent(QMouseEvent* e) {
  if (stack_ && e->button() == Qt::LeftButton) stack_->OnBackgroundClick();
}

void DisplayPage::Attach(BRVDisplayStack& stack, const WeakAnchor& anchor, kv::gui::ControlHost* host, int32_t index) {
  stack_.Set(&stack, &anchor);
  host_ = host;
  index_ = index;
  // Has to be last: Page() needs host_, and once connected the page may raise events, which need
  // stack_ and index_.
  ThrowIfFailed(Page()->SetEventSink(this));
}

void DisplayPage::Detach() {
  // Asks the host directly, since Page() would raise and Detach also runs in the stack's
  // destructor. A second call finds host_ null and changes nothing.
  if (host_)
    if (auto page = host_->As<IBRVDisplay>()) kv::IgnoreFailed(page->SetEventSink(nullptr), "SetEventSink");
  host_ = nullptr;
  stack_.Reset();
}

// Errors while forwarding a page event end the event.
template <class F>
HRESULT DisplayPage::Re(F&& event) {
  // The host's handler may close this very page. That clears the page's sink and drops the list
  // entry, so without this reference the object could end while its method is still running.
  const kv::ComPtr<IBRVDisplayEvents> keep(this);
  try {
    if (BRVDisplayStack* stack = stack_.Get())
      stack->Raise([&](IBRVDisplayStackEvents* s) { return event(s, index_); });
  } catch (const BRVError&) {
    kv::IgnoreFailure();
  }
  // Reported even after a BRVError, so the page's own Raise does not throw for a failure of the
  // stack's host.
  return S_OK;
}

HRESULT DisplayPage::Click() {
  const kv::ComPtr<IBRVDisplayEvents> keep(this);
  // A click on a lower page closes those above it. On the top page ActivatePage returns at once,
  // as index_ is already the count.
  if (BRVDisplayStack* stack = stack_.Get()) kv::IgnoreFailed(stack->ActivatePage(index_), "ActivatePage");
  return S_OK;
}

HRESULT DisplayPage::DisplayClose() {
  const kv::ComPtr<IBRVDisplayEvents> keep(this);
  // ClosePage raises on failure, so Guard turns that into a result code; Click needs no Guard
  // because ActivatePage has its own.
  if (BRVDisplayStack* stack = stack_.Get()) kv::IgnoreFailed(Guard([&] { stack->ClosePage(index_); }), "Guard");
  return S_OK;
}

HRESULT DisplayPage::DisplayRestore() {
  const kv::ComPtr<IBRVDisplayEvents> keep(this);
  if (BRVDisplayStack* stack = stack_.Get()) kv::IgnoreFailed(Guard([&] { stack->RestorePages(index_); }), "Guard");
  return S_OK;
}

HRESULT DisplayPage::DisplayMaximize() {
  const kv::ComPtr<IBRVDisplayEvents> keep(this);
  if (BRVDisplayStack* stack = stack_.Get()) kv::IgnoreFailed(Guard([&] { stack->MaximizePages(index_); }), "Guard");
  return S_OK;
}

using Stack = BRVDisplayStack;
// Each row gives the key, its default, the type of the value, the setter for loading and the
// getter for saving. The setter of Enabled takes effect on the widget and pages at once, while the
// other three just store.
const BagKey<Stack> kStackKeys[] = {
    {"LeftIndent", [](const Stack&) { return Variant(int32_t(10)); }, VT_I4,
     [](Stack& s, const Variant& v) { s.SetLeftIndentStored(v.I4()); },
     [](Stack& s) { return Variant(s.LeftIndent()); }},
    {"TopIndent", [](const Stack&) { return Variant(int32_t(20)); }, VT_I4,
     [](Stack& s, const Variant& v) { s.SetTopIndentStored(v.I4()); }, [](Stack& s) { return Variant(s.TopIndent()); }},
    {"HideDisabledControls", [](const Stack&) { return Variant(true); }, VT_BOOL,
     [](Stack& s, const Variant& v) { s.SetHideDisabledStored(v.Bool()); },
     [](Stack& s) { return Variant(s.HideDisabled()); }},
    {"Enabled", [](const Stack&) { return Variant(true); }, VT_BOOL,
     [](Stack& s, const Variant& v) { s.SetEnabledState(v.Bool()); },
     [](Stack& s) { return Variant(s.EnabledState()); }},
};

}  // namespace

HRESULT BRVDisplayStack::Load(IPropertyBag* bag, IErrorLog*) {
  return LoadBagKeys<BRVDisplayStack>(bag, *this, kStackKeys, TolerantKeys());
}

HRESULT BRVDisplayStack::Save(IPropertyBag* bag, bool, bool) {
  // The numbers are positions in kStackKeys, so a row added to the table needs its position here
  // to be saved.
  return SaveBagKeys<BRVDisplayStack>(bag, *this, kStackKeys, {0, 1, 2, 3}, TolerantKeys());
}

HRESULT BRVDisplayStack::AddPage(const std::string& name, const std::string& title, bool modal,
                                 kv::gui::ControlHost** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  const kv::ComPtr<IUnknown> keep(static_cast<IBRVDisplayStack*>(this));
  return Guard([&] {
    // A generated key stands in for an empty name. The control and the page entry both go under
    // this key, which ActivatePage later uses to remove them.
    const std::string key = name.empty() ? pages_.UniqueKey("Page") : name;
    controls_->SetAmbient(site_.Ambient());
    kv::gui::ControlHost* host = controls_->Add(kProgIdBRVDisplay, key, widget_);
    if (!host) return;
    if (auto persist = host->As<IPersistPropertyBag>()) ThrowIfFailed(persist->InitNew());
    const auto binding = kv::MakeCom<DisplayPage>();
    pages_.Insert(key, binding);
    // Read after the insertion, so it is the new page's own index, the top of the stack.
    const int32_t index = pages_.Count();
    binding->Attach(*this, anchor_, host, index);
    *result = host;
    const auto page = binding->Page();
    ThrowIfFailed(page->put_ImageList(imageList_.Get()));
    // The bottom page gets a close icon just when it is modal; pages from 2 up get one in either
    // case.
    ThrowIfFailed(page->put_IconCloseHidden(index == 1 && !modal));
    ThrowIfFailed(page->put_IconMaxRstHidden(index == 1));
    ThrowIfFailed(page->put_Title(title));
    ThrowIfFailed(page->put_BorderStyle(modal ? brvEdgeBorder : brvEdgeEngraved));
    ThrowIfFailed(page->put_TitleStyle(modal ? brvTitleDialog : brvTitleStandard));
    // Raised when the stack's defaults are set but the page is not yet placed, so the host can
    // still change them: LayoutPage reads the title style and the item height afresh.
    Raise([&](IBRVDisplayStackEvents* s) { return s->PageLayout(index); });
    host->ZOrder(0);
    if (index == 1) {
      LayoutPage(1, false);
    } else {
      bool prevMax = false;
      const auto prev = PageAt(index - 1);
      ThrowIfFailed(prev->get_Maximized(&prevMax));
      // The new page takes over the maximized state of the page it covers.
      LayoutPage(index, prevMax);
      // ActivatePage shows these items again when the page returns to the top.
      if (hideDisabled_) {
        QWidget* items = nullptr;
        ThrowIfFailed(prev->get_ControlsContainer(&items));
        if (items) items->hide();
      }
      SetPageActive(index - 1, false);
      Raise([&](IBRVDisplayStackEvents* s) { return s->PageDeactivate(index - 1); });
    }
    // A modal page disables the pages below it down to page 1. EnablePages lifts this again after
    // the dialog is closed, down to the next dialog.
    if (modal)
      for (int32_t i = index - 1; i >= 1; --i) ThrowIfFailed(PageAt(i)->put_Enabled(false));
    Raise([&](IBRVDisplayStackEvents* s) { return s->PageActivate(index); });
  });
}

// Brings a page to the top by closing those above it, from the top down. With four pages,
// ActivatePage(2) sets lowest to 3 and closes 4, then 3. An index equal to the count or higher
// changes nothing and raises no event.
HRESULT BRVDisplayStack::ActivatePage(int32_t pageIndex) {
  const kv::ComPtr<IUnknown> keep(static_cast<IBRVDisplayStack*>(this));
  return Guard([&] {
    if (pageIndex >= pages_.Count()) return;
    // A negative index closes as 0 does: there is no page 0 to close.
    const int32_t lowest = std::max(pageIndex, 0) + 1;
    bool closed = false;
    for (int32_t i = pages_.Count(); i >= lowest; --i) {
      bool cancel = false;
      Raise([&](IBRVDisplayStackEvents* s) { return s->PageClose(i, cancel); });
      // If the host refuses the first close, nothing has changed and no event follows. If it
      // refuses later, the rest still has to be activated: with page 4 closed and page 3 refused,
      // page 3 becomes the top.
      if (cancel) {
        if (!closed) return;
        break;
      }
      if (i > pages_.Count()) continue;  // the host closed it meanwhile
      // A copy, because the key is still needed after the control is removed, and RemoveAt drops
      // the entry it came from.
      const std::string key = pages_.KeyAt(i);
      SendTrace("Close Page =" + std::to_string(i) + " " + key, 0);
      // Detached before the control goes, so that events raised during its removal no longer reach
      // the host.
      pages_.At(i)->Detach();
      kv::IgnoreFailed(controls_->Remove(key), "Remove");
      pages_.RemoveAt(i);
      SendTrace("Close Page done", 0);
      closed = true;
    }
    // Counted again instead of taken from pageIndex, since a refusal or a handler that closed
    // pages itself can leave another page on top.
    const int32_t top = pages_.Count();
    if (top < 1) return;
    EnablePages(true);
    const auto page = PageAt(top);
    SetPageActive(top, true);
    QWidget* items = nullptr;
    ThrowIfFailed(page->get_ControlsContainer(&items));
    if (items) items->show();
    // Must follow the enabling, activating and showing above, since Qt gives no focus to a
    // disabled widget.
    ThrowIfFailed(page->SetItemFocus(Variant(int32_t(0))));
    SendTrace("RaiseEvent PageActivate", 0);
    Raise([&](IBRVDisplayStackEvents* s) { return s->PageActivate(top); });
    SendTrace("RaiseEvent PageActivate DONE", 0);
  });
}

HRESULT CreateBRVDisplayStack(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<BRVDisplayStack>(outer, iid, ppv);
}

}  // namespace kv::brv
