#pragma once
// Messages the library shows to a person in place of message boxes: one replaceable notifier
// (icon, title, text). The default writes one line to standard error; the frame stand-in and
// tests install their own for a scope.

#include <string>

namespace kv::fdtbusiness {

enum class NotifyIcon { Information, Warning, Error };

class MessageNotifier {
public:
  virtual ~MessageNotifier() = default;
  virtual void Notify(NotifyIcon icon, const std::string& title, const std::string& text) = 0;
};

// Shows a message through the installed notifier.
void NotifyMessage(NotifyIcon icon, const std::string& title, const std::string& text);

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

}  // namespace kv::fdtbusiness
