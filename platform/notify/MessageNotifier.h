#pragma once
// Messages shown to a person in place of message boxes: one replaceable notifier per thread
// (icon, title, text). The default writes one line to standard error; the frame stand-in records
// them in its event log, and tests install their own for a scope. Lives in the platform library so
// that a host and the libraries it loads share the one installed notifier.

#include <string>

namespace kv {

enum class NotifyIcon { Information, Warning, Error };

class MessageNotifier {
public:
  virtual ~MessageNotifier() = default;
  virtual void Notify(NotifyIcon icon, const std::string& title, const std::string& text) = 0;
};

// Shows a message through the notifier installed on this thread.
void NotifyMessage(NotifyIcon icon, const std::string& title, const std::string& text);

// "information", "warning" or "error".
const char* NotifyIconName(NotifyIcon icon);
// The message as one line: "[icon] title: text", the text's line breaks as " | ".
std::string NotifyLine(NotifyIcon icon, const std::string& title, const std::string& text);

// Installs a notifier for its lifetime (null: the default), restoring the previous one after.
class ScopedMessageNotifier {
public:
  explicit ScopedMessageNotifier(MessageNotifier* notifier);
  ~ScopedMessageNotifier();
  ScopedMessageNotifier(const ScopedMessageNotifier&) = delete;
  ScopedMessageNotifier& operator=(const ScopedMessageNotifier&) = delete;

private:
  MessageNotifier* previous_;
};

}  // namespace kv
