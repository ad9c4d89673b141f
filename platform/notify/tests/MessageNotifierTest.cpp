/*
 * Compares formatted lines with fixed texts, then follows four messages through nested scopes on
 * two threads. The recorder stores each message as its formatted line, so the routing test also
 * depends on the formatter.
 */
#include "platform/notify/MessageNotifier.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace kv;

namespace {

struct Recorder final : MessageNotifier {
  std::vector<std::string> lines;
  void Notify(NotifyIcon icon, const std::string& title, const std::string& text) override {
    lines.push_back(NotifyLine(icon, title, text));
  }
};

}  // namespace

TEST(MessageNotifier, TheDefaultLineKeepsAMessageOnOneLine) {
  struct Case {
    NotifyIcon icon;
    const char* text;
    const char* line;
  } cases[] = {
      {NotifyIcon::Information, "plain", "[information] T: plain"},
      {NotifyIcon::Warning, "a\r\nb\nc\rd", "[warning] T: a | b | c | d"},
      {NotifyIcon::Error, "", "[error] T: "},
  };
  for (const Case& c : cases) EXPECT_EQ(NotifyLine(c.icon, "T", c.text), c.line);
}

TEST(MessageNotifier, ScopesNestAndStayOnTheirThread) {
  // Declared before the scopes, so the recorders outlive every pointer to them.
  Recorder outer, inner, other;
  {
    ScopedMessageNotifier a(&outer);
    NotifyMessage(NotifyIcon::Information, "T", "1");
    {
      ScopedMessageNotifier b(&inner);
      NotifyMessage(NotifyIcon::Information, "T", "2");
      // A new thread starts with an empty slot, so its scope leaves inner installed here; "3" must
      // reach other alone.
      std::thread([&] {
        ScopedMessageNotifier c(&other);
        NotifyMessage(NotifyIcon::Information, "T", "3");
      }).join();
    }
    // Inner's scope has ended, so "4" shows that outer was put back.
    NotifyMessage(NotifyIcon::Information, "T", "4");
  }
  EXPECT_EQ(outer.lines, (std::vector<std::string>{"[information] T: 1", "[information] T: 4"}));
  EXPECT_EQ(inner.lines, (std::vector<std::string>{"[information] T: 2"}));
  EXPECT_EQ(other.lines, (std::vector<std::string>{"[information] T: 3"}));
}
