/*
 * Embeds COM controls as widgets in a container and manages them as a named, ordered set. A
 * ControlHost creates or adopts an object, takes its widget, moves it into the container and
 * registers itself as the control's site; property changes then travel from the control through
 * the host's handler to the collection's handler. The collection owns its hosts and keeps a second
 * list of plain pointers for the tab order, so both lists have to change together. Widgets may be
 * destroyed by their Qt parent before the host, which is why each access goes through Widget() and
 * copes with null.
 */
#include "platform/gui/ControlHost.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "platform/com/ComCreate.h"
#include "platform/com/ErrorInfo.h"
#include "platform/loop/MessageLoop.h"

namespace kv::gui {

// QPointer turns null by itself when the widget is destroyed, for instance together with its
// container, so the host never holds a dangling widget pointer.
struct ControlHost::Guard {
  QPointer<QWidget> widget;
};

namespace {
constexpr const char* kSource = "ControlHost";
}

std::unique_ptr<ControlHost> ControlHost::Create(std::string_view progIdOrClsid, QWidget* container, HRESULT* hr) {
  ComPtr<IUnknown> object;
  const HRESULT created = CreateInstance(progIdOrClsid, &object);
  if (FAILED(created) || !object) {
    // A creation that reports success but delivers no object is turned into a failure, so a null
    // host never comes with a success code.
    if (hr) *hr = FAILED(created) ? created : E_UNEXPECTED;
    return nullptr;
  }
  return Host(std::move(object), container, hr);
}

std::unique_ptr<ControlHost> ControlHost::Adopt(IUnknown* control, QWidget* container, HRESULT* hr) {
  if (!control) {
    if (hr) *hr = E_POINTER;
    return nullptr;
  }
  return Host(ComPtr<IUnknown>(control), container, hr);
}

std::unique_ptr<ControlHost> ControlHost::Host(ComPtr<IUnknown> object, QWidget* container, HRESULT* hr) {
  std::unique_ptr<ControlHost> host(new ControlHost());
  host->object_ = std::move(object);
  host->control_ = QueryAs<IWidgetControl>(host->object_.Get());
  QWidget* widget = nullptr;
  // All three ways to fail, no control interface, a failed GetWidget and a null widget, are
  // reported alike as E_NOINTERFACE.
  if (!host->control_ || FAILED(host->control_->GetWidget(&widget)) || !widget) {
    if (hr) *hr = ReportError(E_NOINTERFACE, kSource, "the object is no control");
    // Without this the destructor, which runs on the return below, would call SetSite on a control
    // that was never given a site.
    host->control_.Reset();
    return nullptr;
  }
  host->widget_ = std::make_unique<Guard>();
  host->widget_->widget = widget;
  widget->hide();
  widget->setParent(container);
  // An explicitly hidden child stays hidden when its container is shown, so the control appears
  // only after SetVisible(true).
  widget->hide();
  // The control gets a plain pointer to the host, which the destructor withdraws. No change
  // handler is set yet, so a property change reported during this call goes nowhere.
  kv::IgnoreFailed(host->control_->SetSite(host.get()), "SetSite");
  if (hr) *hr = S_OK;
  return host;
}

// The site is withdrawn first, so that the control no longer reports to a host being torn down;
// the references are released last. The widget is hidden here, not deleted.
ControlHost::~ControlHost() {
  if (control_) kv::IgnoreFailed(control_->SetSite(nullptr), "SetSite");
  if (QWidget* w = Widget()) w->hide();
  control_.Reset();
  object_.Reset();
}

QWidget* ControlHost::Widget() const { return widget_ ? widget_->widget.data() : nullptr; }

void ControlHost::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Negative sizes, as a layout computes them in a very small window, become 0.
  if (QWidget* w = Widget()) w->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
}
int32_t ControlHost::Left() const { return Widget() ? Widget()->x() : 0; }
int32_t ControlHost::Top() const { return Widget() ? Widget()->y() : 0; }
int32_t ControlHost::Width() const { return Widget() ? Widget()->width() : 0; }
int32_t ControlHost::Height() const { return Widget() ? Widget()->height() : 0; }

void ControlHost::SetVisible(bool visible) {
  if (QWidget* w = Widget()) w->setVisible(visible);
}
// Tells the control's own setting, not whether it is on screen: a shown control in a hidden
// container still counts as visible.
bool ControlHost::Visible() const { return Widget() && !Widget()->isHidden(); }

bool ControlHost::SetFocus() {
  QWidget* w = Widget();
  if (!w || !w->isEnabled()) return false;
  w->setFocus(Qt::OtherFocusReason);
  return true;
}

// 0 brings the control to the front of its siblings; any other value sends it to the back.
void ControlHost::ZOrder(int32_t position) {
  if (QWidget* w = Widget()) {
    if (position == 0)
      w->raise();
    else
      w->lower();
  }
}

QWidget* ControlHost::Container() const { return Widget() ? Widget()->parentWidget() : nullptr; }

void ControlHost::PropertyChanged(std::string_view name) {
  if (onChanged_) onChanged_(name);
}

// Folds only the ASCII letters, independent of the locale: "Edit1" equals "EDIT1", while other
// bytes must match exactly.
bool SameControlName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

ControlCollection::ControlCollection(QWidget* parent, MessageLoop* loop) : parent_(parent), loop_(loop) {}

ControlCollection::~ControlCollection() {
  // These pointers refer to the hosts destroyed next, so they go first.
  tabOrder_.clear();
  // Last added first, as a form unloads its controls.
  while (!hosts_.empty()) hosts_.pop_back();
}

ControlHost* ControlCollection::Add(std::string_view progIdOrClsid, std::string_view name, QWidget* container,
                                    HRESULT* hr) {
  // Names must be unique regardless of case, because Item and Remove act on the first match. An
  // empty name is refused with the same error.
  if (name.empty() || Item(name)) {
    if (hr) *hr = ReportError(E_INVALIDARG, kSource, "a control named \"" + std::string(name) + "\" exists already");
    return nullptr;
  }
  std::unique_ptr<ControlHost> host = ControlHost::Create(progIdOrClsid, container ? container : parent_, hr);
  if (!host) return nullptr;
  host->SetName(std::string(name));
  host->SetAmbient(ambient_);
  ControlHost* raw = host.get();
  // The host lives on the heap, so `raw` stays valid when hosts_ grows. The collection's handler
  // is looked up at each event, so one set later also serves controls added earlier.
  host->SetPropertyChangedHandler([this, raw](std::string_view property) {
    if (onChanged_) onChanged_(raw->Name(), property);
  });
  hosts_.push_back(std::move(host));
  tabOrder_.push_back(raw);
  ChainTabOrder();
  return raw;
}

HRESULT ControlCollection::Remove(std::string_view name) {
  const auto it =
      std::find_if(hosts_.begin(), hosts_.end(), [&](const auto& h) { return SameControlName(h->Name(), name); });
  if (it == hosts_.end()) return ReportError(E_INVALIDARG, kSource, "no control named \"" + std::string(name) + "\"");
  // Shared ownership because the posted closure has to be copyable to fit a std::function. The
  // move must come before the erase, which would otherwise destroy the host at once.
  std::shared_ptr<ControlHost> host(std::move(*it));
  hosts_.erase(it);
  tabOrder_.erase(std::remove(tabOrder_.begin(), tabOrder_.end(), host.get()), tabOrder_.end());
  // The handler refers to this collection, which may be gone by the time the posted release runs.
  host->SetPropertyChangedHandler({});
  host->SetVisible(false);
  MessageLoop* loop = loop_ ? loop_ : MessageLoop::Current();
  // Destruction waits for the loop, so a control can be removed from within one of its own events
  // without vanishing under the running call. With no loop at hand, the host is destroyed when
  // this function returns.
  if (loop) loop->Post([host]() mutable { host.reset(); });
  return S_OK;
}

ControlHost* ControlCollection::Item(std::string_view name) const {
  for (const auto& h : hosts_)
    if (SameControlName(h->Name(), name)) return h.get();
  return nullptr;
}

ControlHost* ControlCollection::Item(std::size_t index) const {
  return index < hosts_.size() ? hosts_[index].get() : nullptr;
}

void ControlCollection::SetTabIndex(std::string_view name, int32_t index) {
  ControlHost* host = Item(name);
  if (!host) return;
  tabOrder_.erase(std::remove(tabOrder_.begin(), tabOrder_.end(), host), tabOrder_.end());
  // The position counts in the list without the control itself: moving A in A, B, C to index 2
  // gives B, C, A, and an index of 9 is cut to 2 as well.
  const auto pos = std::clamp<int32_t>(index, 0, int32_t(tabOrder_.size()));
  tabOrder_.insert(tabOrder_.begin() + pos, host);
  ChainTabOrder();
}

int32_t ControlCollection::TabIndex(std::string_view name) const {
  for (std::size_t i = 0; i < tabOrder_.size(); ++i)
    if (SameControlName(tabOrder_[i]->Name(), name)) return int32_t(i);
  return -1;
}

void ControlCollection::ChainTabOrder() {
  QWidget* previous = nullptr;
  for (ControlHost* h : tabOrder_) {
    QWidget* w = h->Widget();
    if (!w) continue;
    // Qt can chain only widgets of the same window. A pair in different windows is skipped, and
    // the chain goes on from the later widget.
    if (previous && previous->window() == w->window()) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

void ControlCollection::SetAmbient(const AmbientProperties& ambient) {
  // Kept as well as passed on, so that Add can give later controls the same values.
  ambient_ = ambient;
  for (const auto& h : hosts_) h->SetAmbient(ambient);
}

void ControlCollection::SetPropertyChangedHandler(
    std::function<void(std::string_view control, std::string_view property)> handler) {
  onChanged_ = std::move(handler);
}

}  // namespace kv::gui
