#pragma once
// The frame's record of every call between it and the DTM: one entry per call, with the loop's
// tick, the direction, the interface, the member, its arguments and its result.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop/MessageLoop.h"
#include "platform/notify/MessageNotifier.h"

namespace kv::frame {

struct LogEntry {
  enum class Direction { ToDtm, FromDtm, Note };
  uint32_t tick = 0;
  Direction direction = Direction::Note;
  std::string interfaceName;           // "IDtmEvents"
  std::string member;                  // "OnUploadFinished"
  std::vector<std::string> arguments;  // as given (texts unquoted)
  std::string result;                  // "True", a text, an HRESULT name; empty for events
  std::string text;                    // the whole line as printed
};

class EventLog {
public:
  explicit EventLog(MessageLoop& loop) : loop_(loop) {}

  // Arguments and results are given as they print: texts quoted with Quote, flags with Flag.
  // Returns the entry's position, for SetResult.
  std::size_t Call(LogEntry::Direction direction, std::string interfaceName, std::string member,
                   std::vector<std::string> arguments, std::vector<std::string> printed, std::string result = {});
  // Adds the result of a call logged before it was made (what happened inside follows it).
  void SetResult(std::size_t entry, std::string result);
  void Note(std::string text);

  const std::vector<LogEntry>& Entries() const { return entries_; }
  std::size_t Size() const { return entries_.size(); }
  // The first entry from `from` on that is a call of that member (the interface may be empty:
  // any), and whose arguments begin with `leading`.
  std::optional<std::size_t> Find(std::string_view member, std::size_t from = 0,
                                  const std::vector<std::string>& leading = {}) const;
  std::size_t Count(std::string_view member) const;
  // Every line, each ending with a line feed.
  std::string Text(std::size_t from = 0) const;

  // Printed forms: a text in double quotes with \" \\ \r \n \t and \xHH escapes; a flag as
  // True/False.
  static std::string Quote(std::string_view text);
  static std::string Flag(int16_t value) { return value ? "True" : "False"; }
  static std::string Hresult(int32_t hr);

private:
  MessageLoop& loop_;
  std::vector<LogEntry> entries_;
};

// Records every message the DTM shows a person (the message notifier) as an entry
// "MessageNotifier.Notify(icon, "title", "text")" from the DTM, while it is installed.
class LogNotifier final : public MessageNotifier {
public:
  explicit LogNotifier(EventLog& log) : log_(log), scope_(this) {}
  void Notify(NotifyIcon icon, const std::string& title, const std::string& text) override;

private:
  EventLog& log_;
  ScopedMessageNotifier scope_;
};

}  // namespace kv::frame
