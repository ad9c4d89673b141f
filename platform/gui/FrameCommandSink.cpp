/*
 * Turns each command call into a closure on a message loop, so the sender returns before the
 * target acts. Each override of the posting sink copies its arguments into a lambda and hands it
 * to Queue, which adds a liveness check and posts it. When the loop runs the closure, the same
 * method is called on the target with the stored values.
 */
#include "platform/gui/FrameCommandSink.h"

#include <QPointer>
#include <QWidget>

#include "platform/loop/MessageLoop.h"

namespace kv::gui {

FrameCommandSink::~FrameCommandSink() = default;

void FrameCommandSink::ExecuteCommand(int32_t /*id*/, bool /*checked*/) {}
void FrameCommandSink::LanguageChanged(const std::string& languageCode) { SetLanguage(languageCode); }
void FrameCommandSink::MouseWheel(int32_t /*delta*/) {}

PostingFrameCommandSink::PostingFrameCommandSink(FrameCommandSink& target, MessageLoop& loop)
    : target_(target), loop_(loop), alive_(std::make_shared<bool>(true)) {}

PostingFrameCommandSink::~PostingFrameCommandSink() { *alive_ = false; }

template <class Call>
void PostingFrameCommandSink::Queue(Call call) {
  // The closure holds the target's address and its own share of the flag, not this, so it can
  // still run after the sink is destroyed: it reads false and drops the call. The target is not
  // owned and must exist for as long as the sink does.
  loop_.Post([alive = alive_, target = &target_, call = std::move(call)]() {
    if (*alive) call(*target);
  });
}

void PostingFrameCommandSink::ShowModule(const std::string& moduleId) {
  Queue([text = moduleId](FrameCommandSink& t) { t.ShowModule(text); });
}
void PostingFrameCommandSink::SetLanguage(const std::string& languageCode) {
  Queue([text = languageCode](FrameCommandSink& t) { t.SetLanguage(text); });
}
void PostingFrameCommandSink::CallFunction(const std::string& functionId) {
  Queue([text = functionId](FrameCommandSink& t) { t.CallFunction(text); });
}
void PostingFrameCommandSink::Help(int64_t parameter) {
  Queue([parameter](FrameCommandSink& t) { t.Help(parameter); });
}
void PostingFrameCommandSink::MenuHeightChanged(int32_t height) {
  Queue([height](FrameCommandSink& t) { t.MenuHeightChanged(height); });
}
// Windows travel as guarded pointers: one that is gone by delivery arrives as null.
void PostingFrameCommandSink::SaveLastActiveWindow(QWidget* sender) {
  Queue([w = QPointer<QWidget>(sender)](FrameCommandSink& t) { t.SaveLastActiveWindow(w.data()); });
}
void PostingFrameCommandSink::ActivateChildOf(QWidget* sender) {
  Queue([w = QPointer<QWidget>(sender)](FrameCommandSink& t) { t.ActivateChildOf(w.data()); });
}
void PostingFrameCommandSink::SetFocusWindow(QWidget* focusNow, QWidget* remembered) {
  // Each window is guarded separately, so one may arrive null while the other is still valid.
  Queue([a = QPointer<QWidget>(focusNow), b = QPointer<QWidget>(remembered)](FrameCommandSink& t) {
    t.SetFocusWindow(a.data(), b.data());
  });
}
void PostingFrameCommandSink::Navigate(int32_t message, int32_t moduleId, uint64_t item) {
  Queue([=](FrameCommandSink& t) { t.Navigate(message, moduleId, item); });
}
void PostingFrameCommandSink::ExecuteCommand(int32_t id, bool checked) {
  Queue([=](FrameCommandSink& t) { t.ExecuteCommand(id, checked); });
}
void PostingFrameCommandSink::LanguageChanged(const std::string& languageCode) {
  // Delivered as LanguageChanged, so a target that overrides it sees the difference; otherwise the
  // base version turns it into SetLanguage on delivery.
  Queue([text = languageCode](FrameCommandSink& t) { t.LanguageChanged(text); });
}
void PostingFrameCommandSink::MouseWheel(int32_t delta) {
  Queue([delta](FrameCommandSink& t) { t.MouseWheel(delta); });
}

}  // namespace kv::gui
