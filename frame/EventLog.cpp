/*
 * Turns calls and notes into log entries that hold both the separate fields, for searching, and
 * the finished line, for printing. Entries are only ever appended, so a position returned by
 * `Call` stays valid for `SetResult` and as a starting point for `Find` and `Text`. Ticks come
 * from the message loop.
 */
#include "frame/EventLog.h"

#include "frame/QuotedText.h"

#include <charconv>
#include <cstdio>

namespace kv::frame {

namespace {

// The tick as every line begins: right-aligned in ten places, then a space.
void AppendTick(std::string& text, uint32_t tick) {
  // The largest 32-bit tick, 4294967295, has exactly ten digits, so the conversion always fits.
  // Tick 1234 becomes six spaces, the digits and a space.
  char digits[10];
  const std::size_t length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, tick).ptr - digits);
  text.append(sizeof digits - length, ' ');
  text.append(digits, length);
  text += ' ';
}

}  // namespace

std::size_t EventLog::Call(LogEntry::Direction direction, std::string interfaceName, std::string member,
                           std::vector<std::string> arguments, std::vector<std::string> printed, std::string result) {
  LogEntry e;
  e.tick = loop_.GetTickCount();
  e.direction = direction;
  // Tick column 11, arrow 3, the dot, two parentheses, two per argument for separators, and " = "
  // before a result. It is only a reservation and may be slightly high.
  std::size_t length = 11 + 3 + interfaceName.size() + 1 + member.size() + 2 + 2 * printed.size() +
                       (result.empty() ? 0 : 3 + result.size());
  for (const std::string& argument : printed) length += argument.size();
  e.text.reserve(length);
  AppendTick(e.text, e.tick);
  e.text += direction == LogEntry::Direction::ToDtm ? "-> " : "<- ";
  e.text += interfaceName;
  e.text += '.';
  e.text += member;
  e.text += '(';
  for (std::size_t i = 0; i < printed.size(); ++i) {
    if (i > 0) e.text += ", ";
    e.text += printed[i];
  }
  e.text += ')';
  if (!result.empty()) {
    e.text += " = ";
    e.text += result;
  }
  // The strings are moved only now, because the line above was built from them.
  e.interfaceName = std::move(interfaceName);
  e.member = std::move(member);
  e.arguments = std::move(arguments);
  e.result = std::move(result);
  entries_.push_back(std::move(e));
  return entries_.size() - 1;
}

// Appends to the finished line, so it is meant for an entry logged without a result. An unknown
// position is ignored.
void EventLog::SetResult(std::size_t entry, std::string result) {
  if (entry >= entries_.size()) return;
  LogEntry& e = entries_[entry];
  e.text += " = " + result;
  e.result = std::move(result);
}

void EventLog::Note(std::string text) {
  LogEntry e;
  e.tick = loop_.GetTickCount();
  AppendTick(e.text, e.tick);
  // Three spaces fill the arrow's column, keeping notes aligned with calls.
  e.text += "   ";
  e.text += text;
  e.member = std::move(text);
  entries_.push_back(std::move(e));
}

std::optional<std::size_t> EventLog::Find(std::string_view member, std::size_t from,
                                          const std::vector<std::string>& leading) const {
  for (std::size_t i = from; i < entries_.size(); ++i) {
    const LogEntry& e = entries_[i];
    // Notes keep their text in `member`, so without this test a note could pass for a call.
    if (e.direction == LogEntry::Direction::Note || e.member != member) continue;
    if (leading.size() > e.arguments.size()) continue;
    bool match = true;
    // Compares the unquoted arguments: `leading` {"a"} matches a call with "a", "b".
    for (std::size_t k = 0; k < leading.size() && match; ++k) match = e.arguments[k] == leading[k];
    if (match) return i;
  }
  return std::nullopt;
}

std::size_t EventLog::Count(std::string_view member) const {
  std::size_t n = 0;
  for (const LogEntry& e : entries_)
    if (e.direction != LogEntry::Direction::Note && e.member == member) ++n;
  return n;
}

std::string EventLog::Text(std::size_t from) const {
  std::string out;
  for (std::size_t i = from; i < entries_.size(); ++i) {
    out += entries_[i].text;
    out += '\n';
  }
  return out;
}

std::string EventLog::Quote(std::string_view text) { return QuoteText(text); }

std::string EventLog::Hresult(int32_t hr) {
  if (hr == 0) return "S_OK";
  if (hr == 1) return "S_FALSE";
  char text[16];
  // The cast makes a negative code print as eight hex digits: E_FAIL gives 0x80004005.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(hr));
  return text;
}

void LogNotifier::Notify(NotifyIcon icon, const std::string& title, const std::string& text) {
  const std::string iconName = NotifyIconName(icon);
  log_.Call(LogEntry::Direction::FromDtm, "MessageNotifier", "Notify", {iconName, title, text},
            {iconName, EventLog::Quote(title), EventLog::Quote(text)});
}

}  // namespace kv::frame
