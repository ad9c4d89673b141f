#pragma once
// Services of the controls that have nothing to do with parameters:
//   WindowWatcher  the activation and closing of the top-level window that holds a widget, and
//                  the application's activation
//   PostCode       work run after the current event has ended (a click is never reported from
//                  inside the click): each post delivers its own code once, to a target that
//                  is still alive; CancelPostCode drops what is pending
//   WeakAnchor     what a target carries so that references to it can tell it is gone
//   SendTrace      text for the debug trace sink, when one is installed
//   IsDesignEnvironment  always false in the built library

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include "platform/variant/Variant.h"

class QWidget;

namespace kv::brv {

// A token that lives as long as its owner; copies get a token of their own.
class WeakAnchor {
public:
  WeakAnchor() : token_(std::make_shared<char>(0)) {}
  WeakAnchor(const WeakAnchor&) : WeakAnchor() {}
  WeakAnchor& operator=(const WeakAnchor&) { return *this; }
  std::weak_ptr<char> Token() const { return token_; }

private:
  std::shared_ptr<char> token_;
};

// A reference that keeps its object neither alive nor dangling: Get() is null once the
// object's anchor is gone.
template <class T>
class GuardedRef {
public:
  void Set(T* object, const WeakAnchor* anchor) {
    object_ = object;
    token_ = anchor ? anchor->Token() : std::weak_ptr<char>();
  }
  void Reset() { Set(nullptr, nullptr); }
  T* Get() const { return token_.expired() ? nullptr : object_; }

private:
  T* object_ = nullptr;
  std::weak_ptr<char> token_;
};

class WindowWatcher final : public QObject {
public:
  struct Handlers {
    std::function<void()> activate, deactivate, appGotFocus, appLostFocus;
  };
  explicit WindowWatcher(Handlers handlers);
  ~WindowWatcher() override;

  // Watches the top-level window of widget (null: nothing).
  void SetWindow(QWidget* widget);
  QWidget* Window() const { return window_; }
  // Activate and Deactivate are raised only while this is set.
  void SetHandleActivate(bool on) { handleActivate_ = on; }
  bool HandleActivate() const { return handleActivate_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  Handlers handlers_;
  QPointer<QWidget> window_;
  QMetaObject::Connection appState_;
  bool handleActivate_ = false;
};

// What a deferred call is delivered to.
class PostCodeTarget {
public:
  virtual void Callback(Variant& code) = 0;
  const WeakAnchor& Anchor() const { return anchor_; }

protected:
  ~PostCodeTarget() = default;

private:
  WeakAnchor anchor_;
};

class PostCode {
public:
  // Delivers code to target's Callback after the current event, on the thread's loop.
  void PostThisCode(PostCodeTarget& target, const Variant& code);
  // Drops every call posted and not yet delivered.
  void CancelPostCode();

private:
  std::shared_ptr<uint64_t> generation_ = std::make_shared<uint64_t>(0);
};

using TraceSink = std::function<void(const std::string& text, int32_t level, const std::string& title)>;
// Installs the trace sink (empty: none; nothing is traced then).
void SetTraceSink(TraceSink sink);
// Hands text and level to the sink, with the application's title followed by ": ".
void SendTrace(const std::string& text, int32_t level);

inline bool IsDesignEnvironment() { return false; }

}  // namespace kv::brv
