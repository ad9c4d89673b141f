#pragma once
// What every control of the library shares: the link to its host site (ambient properties,
// user mode, change notes), the hover timer, and the context menu with its template entry.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <QPoint>

#include "paramcontrols/BRVControls.h"
#include "platform/com/Persist.h"
#include "platform/gui/WidgetControl.h"
#include "platform/loop/MessageLoop.h"

class QWidget;

namespace kv::brv {

class SiteLink {
public:
  void Set(kv::gui::IControlSite* site) { site_ = site; }
  // The host's ambient properties (defaults without a host: user mode, button face and text,
  // the application's font).
  kv::gui::AmbientProperties Ambient() const;
  bool UserMode() const { return Ambient().userMode; }
  // Tells the host that a persisted property changed.
  void Changed(std::string_view property) const;
  // Properties that exist only at run time: reading raises 394, writing 383 while the host is
  // not in user mode, with the control as source.
  void RequireUserMode(bool reading, const char* source) const;

private:
  kv::gui::IControlSite* site_ = nullptr;
};

// A widget whose control wants to know when the focus enters or leaves its widget tree (the
// user control's EnterFocus and ExitFocus). One watch of the application's focus serves all.
class FocusScope {
public:
  virtual void FocusEntered() = 0;
  virtual void FocusLeft() = 0;

protected:
  FocusScope();
  ~FocusScope() = default;
};

// The 70 ms hover timer: exists only while it runs, on the thread's current loop.
class HoverTimer {
public:
  static constexpr uint32_t kInterval = 70;
  explicit HoverTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  ~HoverTimer() { Stop(); }
  HoverTimer(const HoverTimer&) = delete;
  HoverTimer& operator=(const HoverTimer&) = delete;
  void Start();
  void Stop();
  bool Running() const { return id_ != 0; }

private:
  std::function<void()> tick_;
  kv::MessageLoop* loop_ = nullptr;
  kv::TimerId id_ = 0;
};

// A context menu: entry 0 is the template "&Help", never offered and never removed; entries 1
// and up are added at run time. The methods never fail: a failing step is skipped.
class ContextMenu {
public:
  ContextMenu();
  ~ContextMenu();
  kv::ComPtr<IBRVMenuEntry> Add(const std::string& caption);
  kv::ComPtr<IBRVMenuEntry> Get(int32_t index) const;
  void Remove(int32_t index);
  void RemoveAll();
  int32_t Count() const { return int32_t(entries_.size()); }
  // Pops the entries but the template up at a global point (nothing when there is no such
  // entry); the chosen entry's index, nullopt when none was chosen or nothing was shown.
  std::optional<int16_t> Show(QWidget* owner, QPoint global) const;
  // The same for a control: at the mouse position, or from the keyboard at a third of its
  // width and two thirds of its height.
  std::optional<int16_t> ShowFor(QWidget* control, bool fromKeyboard) const;

private:
  std::map<int16_t, kv::ComPtr<IBRVMenuEntry>> entries_;
};

// The popup position of a menu opened from the keyboard: a third of the width, two thirds of
// the height (integer divisions of the rounded size).
QPoint KeyboardMenuPoint(int32_t width, int32_t height);

// What the library's hosted controls share: the component object with the control's main
// interface, IWidgetControl and IPersistPropertyBag, the host site and the context menu.
// Derived provides kClassId, GetWidget, the persistence members and OnSiteChanged.
template <class Derived, class Main>
class BRVControl : public kv::ComObject<Derived, Main, IWidgetControl, IPersistPropertyBag,
                                        kv::ComVia<IBRVContextMenu, Main>, kv::ComVia<IPersist, IPersistPropertyBag>> {
public:
  HRESULT SetSite(kv::gui::IControlSite* site) override {
    site_.Set(site);
    static_cast<Derived*>(this)->OnSiteChanged();
    return S_OK;
  }
  HRESULT AddMenuItem(const std::string& caption, IBRVMenuEntry** entry) override {
    if (!entry) return E_POINTER;
    return menu_.Add(caption).CopyTo(entry);
  }
  HRESULT GetMenuItem(int32_t index, IBRVMenuEntry** entry) override {
    if (!entry) return E_POINTER;
    return menu_.Get(index).CopyTo(entry);
  }
  HRESULT RemoveMenuItem(int32_t index) override {
    menu_.Remove(index);
    return S_OK;
  }
  HRESULT RemoveMenu() override {
    menu_.RemoveAll();
    return S_OK;
  }
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = Derived::kClassId;
    return S_OK;
  }

protected:
  SiteLink site_;
  ContextMenu menu_;
};

}  // namespace kv::brv
