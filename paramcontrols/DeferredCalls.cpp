/*
 * Turns Qt window and application events into plain callbacks, runs posted code later on the
 * thread's loop, and passes trace text to one sink shared by the process. Posted calls check at
 * delivery time whether they were cancelled or their target has gone.
 */
#include "paramcontrols/DeferredCalls.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "platform/loop/MessageLoop.h"

namespace kv::brv {

WindowWatcher::WindowWatcher(Handlers handlers) : handlers_(std::move(handlers)) {
  appState_ =
      QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const auto& h = state == Qt::ApplicationActive ? handlers_.appGotFocus : handlers_.appLostFocus;
        if (window_ && h) h();
      });
}

WindowWatcher::~WindowWatcher() {
  QObject::disconnect(appState_);
  SetWindow(nullptr);
}

void WindowWatcher::SetWindow(QWidget* widget) {
  // The filter leaves the old window first, so just one window is watched. The top-level window is
  // looked up here once; a widget moved to another window later needs a new call.
  if (window_) window_->removeEventFilter(this);
  window_ = widget ? widget->window() : nullptr;
  if (window_) window_->installEventFilter(this);
}

bool WindowWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  // The watcher never changes or swallows an event; a handler may end the watcher, so the
  // handler is copied before it runs.
  std::function<void()> h;
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (handleActivate_) h = handlers_.activate;
      break;
    case QEvent::WindowDeactivate:
      if (handleActivate_) h = handlers_.deactivate;
      break;
    // Closing is reported whether or not handleActivate_ is set.
    case QEvent::Close: h = handlers_.appLostFocus; break;
    default: break;
  }
  if (h) h();
  return false;
}

void PostCode::PostThisCode(PostCodeTarget& target, const Variant& code) {
  kv::MessageLoop* loop = kv::MessageLoop::Current();
  if (!loop) return;
  // The counter is shared but its present value is copied. Two calls posted at 0 are both dropped
  // once a cancel makes it 1, while a call posted afterwards carries 1 and runs.
  loop->Post(
      [token = target.Anchor().Token(), object = &target, code, generation = generation_, posted = *generation_]() {
        if (*generation != posted || token.expired()) return;
        // Callback takes a modifiable Variant, and the captured one is const here.
        Variant copy = code;
        object->Callback(copy);
      });
}

void PostCode::CancelPostCode() { ++*generation_; }

namespace {
TraceSink& Sink() {
  static TraceSink sink;
  return sink;
}
}  // namespace

void SetTraceSink(TraceSink sink) { Sink() = std::move(sink); }

void SendTrace(const std::string& text, int32_t level) {
  if (!Sink()) return;
  const std::string title = QApplication::applicationName().toStdString() + ": ";
  Sink()(text, level, title);
}

}  // namespace kv::brv
