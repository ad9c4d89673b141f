/*
 * Sends a message to the notifier installed on the calling thread, or to a fallback that writes
 * one line to standard error when none is installed.
 */
#include "fdtbusiness/fdtxml/MessageNotifier.h"

#include <cstdio>

namespace kv::fdtbusiness {

namespace {

class StandardErrorNotifier final : public MessageNotifier {
public:
  void Notify(NotifyIcon icon, const std::string& title, const std::string& text) override {
    // Indexed by the NotifyIcon value, so the order must follow the enum.
    static constexpr const char* kIcons[] = {"information", "warning", "error"};
    // One line: the text's line breaks become " | ".
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Dropping the carriage return turns a CR LF pair into a single separator.
      if (text[i] == '\r') continue;
      if (text[i] == '\n')
        line += " | ";
      else
        line.push_back(text[i]);
    }
    std::fprintf(stderr, "[%s] %s: %s\n", kIcons[static_cast<int>(icon)], title.c_str(), line.c_str());
  }
};

MessageNotifier*& Installed() {
  thread_local MessageNotifier* installed = nullptr;
  return installed;
}

}  // namespace

void NotifyMessage(NotifyIcon icon, const std::string& title, const std::string& text) {
  static StandardErrorNotifier fallback;
  MessageNotifier* notifier = Installed();
  (notifier ? *notifier : static_cast<MessageNotifier&>(fallback)).Notify(icon, title, text);
}

// Scopes must end in reverse order on the thread that opened them, since each puts back the
// pointer it found.
ScopedMessageNotifier::ScopedMessageNotifier(MessageNotifier* notifier) : previous_(Installed()) {
  Installed() = notifier;
}

ScopedMessageNotifier::~ScopedMessageNotifier() { Installed() = previous_; }

}  // namespace kv::fdtbusiness
