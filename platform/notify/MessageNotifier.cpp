/*
 * Routes each message to the notifier in the calling thread's slot, or to one fallback shared by
 * the threads when the slot is null. A scope saves the slot's pointer and puts it back at its end,
 * so nested scopes must end in reverse order, on the thread that opened them.
 */
#include "platform/notify/MessageNotifier.h"

#include <cstdio>

namespace kv {

namespace {

class StandardErrorNotifier final : public MessageNotifier {
public:
  void Notify(NotifyIcon icon, const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "%s\n", NotifyLine(icon, title, text).c_str());
  }
};

// Returns a reference so that scopes can assign the slot itself.
MessageNotifier*& Installed() {
  thread_local MessageNotifier* installed = nullptr;
  return installed;
}

}  // namespace

const char* NotifyIconName(NotifyIcon icon) {
  switch (icon) {
    case NotifyIcon::Warning: return "warning";
    case NotifyIcon::Error: return "error";
    case NotifyIcon::Information: break;
  }
  return "information";
}

std::string NotifyLine(NotifyIcon icon, const std::string& title, const std::string& text) {
  std::string line = std::string("[") + NotifyIconName(icon) + "] " + title + ": ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // The LF adds the separator on the next turn; LF CR, in contrast, gives two.
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one break
      line += " | ";
    } else if (text[i] == '\n') {
      line += " | ";
    } else {
      line.push_back(text[i]);
    }
  }
  return line;
}

void NotifyMessage(NotifyIcon icon, const std::string& title, const std::string& text) {
  static StandardErrorNotifier fallback;
  MessageNotifier* notifier = Installed();
  (notifier ? *notifier : static_cast<MessageNotifier&>(fallback)).Notify(icon, title, text);
}

// Not owned: the notifier must outlive the scope.
ScopedMessageNotifier::ScopedMessageNotifier(MessageNotifier* notifier) : previous_(Installed()) {
  Installed() = notifier;
}

ScopedMessageNotifier::~ScopedMessageNotifier() { Installed() = previous_; }

}  // namespace kv
