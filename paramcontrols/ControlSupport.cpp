/*
 * Connects controls to their host site, the application's focus changes, the thread's message loop
 * and a popup menu. Focus handling compares the chain of scopes around the old and the new widget
 * and calls those present in just one of them. The menu keeps its entries as component objects in
 * a map by index and builds a Qt menu from them only when it is shown, so changes made to an entry
 * appear at the next popup.
 */
#include "paramcontrols/ControlSupport.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "paramcontrols/BRVErrors.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/GuiServices.h"

namespace kv::brv {

kv::gui::AmbientProperties SiteLink::Ambient() const {
  kv::gui::AmbientProperties a = site_ ? site_->Ambient() : kv::gui::AmbientProperties();
  if (a.font.empty()) a.font = kv::gui::ApplicationFontText();
  return a;
}

void SiteLink::Changed(std::string_view property) const {
  if (site_) site_->PropertyChanged(property);
}

// The ambient properties are read afresh on each call, so a host that changes its mode is obeyed
// at once.
void SiteLink::RequireUserMode(bool reading, const char* source) const {
  if (!UserMode()) RaiseError(reading ? kErrGetAtDesignTime : kErrSetAtDesignTime, std::string(source));
}

namespace {

// The focus scopes whose widgets hold w, innermost first.
std::vector<QPointer<QWidget>> ScopesHolding(QWidget* w) {
  // Guarded pointers, because a focus handler may destroy widgets that come later in the list.
  std::vector<QPointer<QWidget>> scopes;
  // The walk starts at w itself, so a scope that has the focus directly counts as holding it.
  for (; w; w = w->parentWidget())
    if (dynamic_cast<FocusScope*>(w)) scopes.emplace_back(w);
  return scopes;
}

bool Holds(const std::vector<QPointer<QWidget>>& scopes, const QWidget* w) {
  for (const auto& s : scopes)
    if (s == w) return true;
  return false;
}

}  // namespace

FocusScope::FocusScope() {
  // The first scope built makes the connection and later ones return early. The application object
  // must exist by then, since it owns the tracker and sends the signal.
  static QObject* tracker = nullptr;
  if (tracker) return;
  tracker = new QObject(qApp);
  QObject::connect(qApp, &QApplication::focusChanged, tracker, [](QWidget* old, QWidget* now) {
    // Both chains are taken before a handler runs. Moving between two children of one scope leaves
    // that scope in both, so it hears nothing; scopes that lost the focus are told before those
    // that gained it.
    const auto before = ScopesHolding(old), after = ScopesHolding(now);
    for (const auto& w : before)
      if (w && !Holds(after, w)) dynamic_cast<FocusScope*>(w.data())->FocusLeft();
    for (const auto& w : after)
      if (w && !Holds(before, w)) dynamic_cast<FocusScope*>(w.data())->FocusEntered();
  });
}

void HoverTimer::Start() {
  if (id_) return;
  // The loop is remembered so that Stop ends the timer where it was started. Without a current
  // loop id_ stays 0, and a later Start tries again.
  loop_ = kv::MessageLoop::Current();
  if (!loop_) return;
  id_ = loop_->StartTimer(kInterval, [this] {
    if (tick_) tick_();
  });
}

void HoverTimer::Stop() {
  if (id_ && loop_) loop_->StopTimer(id_);
  id_ = 0;
  loop_ = nullptr;
}

namespace {

// Holds the state of one entry and nothing of the Qt menu. Getters go through Out, which answers a
// null target with E_POINTER; setters go through In and store the value as given.
class MenuEntry final : public kv::ComObject<MenuEntry, IBRVMenuEntry> {
public:
  MenuEntry(int16_t index, std::string caption) : index_(index), caption_(std::move(caption)) {}
  HRESULT get_Index(int16_t* v) override { return Out(v, index_); }
  HRESULT get_Caption(std::string* v) override { return Out(v, caption_); }
  HRESULT put_Caption(const std::string& v) override { return In(caption_, v); }
  HRESULT get_Enabled(bool* v) override { return Out(v, enabled_); }
  HRESULT put_Enabled(bool v) override { return In(enabled_, v); }
  HRESULT get_Checked(bool* v) override { return Out(v, checked_); }
  HRESULT put_Checked(bool v) override { return In(checked_, v); }
  HRESULT get_Visible(bool* v) override { return Out(v, visible_); }
  HRESULT put_Visible(bool v) override { return In(visible_, v); }

private:
  template <class T>
  static HRESULT Out(T* out, const T& value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  template <class T>
  static HRESULT In(T& member, const T& value) {
    member = value;
    return S_OK;
  }
  int16_t index_;
  std::string caption_;
  bool enabled_ = true, checked_ = false, visible_ = true;
};

}  // namespace

ContextMenu::ContextMenu() { entries_[0] = kv::ComPtr<IBRVMenuEntry>(new MenuEntry(0, "&Help")); }
ContextMenu::~ContextMenu() = default;

kv::ComPtr<IBRVMenuEntry> ContextMenu::Add(const std::string& caption) {
  // The count serves as the next index. After entry 1 of 0, 1, 2 is removed the count is 2, which
  // is still taken, so entry 2 gets the new caption and keeps its other settings.
  const int32_t n = Count();
  if (n > 32767) return {};
  const auto index = int16_t(n);
  if (const auto it = entries_.find(index); it != entries_.end()) {
    kv::IgnoreFailed(it->second->put_Caption(caption), "put_Caption");  // the index is taken: that entry is reused
    return it->second;
  }
  kv::ComPtr<IBRVMenuEntry> entry(new MenuEntry(index, caption));
  entries_[index] = entry;
  return entry;
}

kv::ComPtr<IBRVMenuEntry> ContextMenu::Get(int32_t index) const {
  // The range is checked before narrowing: 65536 cast to 16 bits would be 0 and return the
  // template.
  if (index < -32768 || index > 32767) return {};
  const auto it = entries_.find(int16_t(index));
  return it == entries_.end() ? kv::ComPtr<IBRVMenuEntry>() : it->second;
}

void ContextMenu::Remove(int32_t index) {
  // The lower bound of 1 protects the template; an index without an entry is ignored.
  if (index >= 1 && index <= 32767) entries_.erase(int16_t(index));
}

void ContextMenu::RemoveAll() {
  for (int32_t k = Count() - 1; k > 0; --k) Remove(k);
}

std::optional<int16_t> ContextMenu::Show(QWidget* owner, QPoint global) const {
  if (Count() <= 1) return std::nullopt;
  QMenu menu(owner);
  // Maps menu positions back to entry indexes. With entries 0, 2 and 5, position 1 stands for
  // index 5. Invisible entries are recorded too, so the positions stay in step with the actions.
  std::vector<int16_t> indexes;
  for (const auto& [index, entry] : entries_) {
    if (index == 0) continue;  // the template stays hidden
    std::string caption;
    // These values stand in for a getter that fails.
    bool enabled = true, checked = false, visible = true;
    kv::IgnoreFailed(entry->get_Caption(&caption), "get_Caption");
    kv::IgnoreFailed(entry->get_Enabled(&enabled), "get_Enabled");
    kv::IgnoreFailed(entry->get_Checked(&checked), "get_Checked");
    kv::IgnoreFailed(entry->get_Visible(&visible), "get_Visible");
    QAction* action = menu.addAction(QString::fromStdString(caption));
    action->setEnabled(enabled);
    action->setCheckable(checked);
    action->setChecked(checked);
    action->setVisible(visible);
    indexes.push_back(index);
  }
  const int32_t chosen = kv::gui::Ui().PopupMenu(menu, global);
  if (chosen < 0 || std::size_t(chosen) >= indexes.size()) return std::nullopt;
  return indexes[std::size_t(chosen)];
}

std::optional<int16_t> ContextMenu::ShowFor(QWidget* control, bool fromKeyboard) const {
  if (Count() <= 1 || !control) return std::nullopt;
  const QPoint global = fromKeyboard ? control->mapToGlobal(KeyboardMenuPoint(control->width(), control->height()))
                                     : kv::gui::Cursor().ScreenPos();
  return Show(control, global);
}

// Doubling before dividing loses less to rounding: a size of 100 by 20 gives (33, 13), while 2 *
// (20 / 3) would give 12.
QPoint KeyboardMenuPoint(int32_t width, int32_t height) { return QPoint(width / 3, (2 * height) / 3); }

}  // namespace kv::brv
