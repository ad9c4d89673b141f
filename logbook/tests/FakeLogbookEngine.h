#pragma once
// A recording fake of the logbook page's engine calls: the data set's integers and texts by name,
// the device's texts, and a logbook of entries that method_logbook_single hands out one by one
// (reset_actual_pr_number starts again at the first). Every call is recorded ("Run(start_logbook)",
// "Int(func1_LB_number_of_entries)", "Text(...)", "Read(...)", "DeviceName"); a call in `failOn`
// fails, and `during` runs inside every call before it answers (a test dispatches there, as the
// engine does while it waits for the device).

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "logbook/Logbook.h"
#include "platform/com/ErrorInfo.h"

namespace kv::logbook::test {

class FakeLogbookEngine final : public LogbookEngine {
public:
  struct Entry {
    int32_t time[4];
    int32_t active;
    int32_t message;
  };
  std::vector<Entry> entries;
  std::map<std::string, int32_t> ints;
  std::map<std::string, std::string> texts;   // text values that are not the integer's digits
  std::map<std::string, std::string> device;  // what ReadText answers
  std::string deviceName = "XY";
  std::vector<std::string> calls;
  std::set<std::string> failOn;
  std::function<void(const std::string&)> during;

  // The entries, their number and a turn number in the data set.
  void SetLogbook(std::vector<Entry> e, int32_t turn = 5) {
    entries = std::move(e);
    ints["func1_LB_number_of_entries"] = static_cast<int32_t>(entries.size());
    ints["func1_LB_turn_number"] = turn;
  }
  // The calls recorded so far, then forgotten.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }

  std::string DeviceName() override {
    Note("DeviceName");
    return deviceName;
  }
  void RunMethod(const std::string& method) override {
    Note("Run(" + method + ")");
    if (method == "reset_actual_pr_number") cursor_ = 0;
    if (method != "method_logbook_single") return;
    const Entry none{};
    const Entry& e = cursor_ < entries.size() ? entries[cursor_] : none;
    for (int k = 0; k < 4; ++k) ints["func1_LB_post_read_entry_time_" + std::to_string(k + 1)] = e.time[k];
    ints["func1_LB_post_read_entry_active"] = e.active;
    ints["func1_LB_post_read_entry_value"] = e.message;
    ++cursor_;
  }
  int32_t IntValue(const std::string& variable) override {
    Note("Int(" + variable + ")");
    return Known(ints, variable);
  }
  std::string TextValue(const std::string& variable) override {
    Note("Text(" + variable + ")");
    if (auto it = texts.find(variable); it != texts.end()) return it->second;
    return std::to_string(Known(ints, variable));
  }
  std::string ReadText(const std::string& variable) override {
    Note("Read(" + variable + ")");
    return Known(device, variable);
  }

private:
  void Note(const std::string& call) {
    calls.push_back(call);
    if (during) during(call);
    if (failOn.count(call)) Fail("failed: " + call);
  }
  template <class Map>
  typename Map::mapped_type Known(const Map& map, const std::string& name) {
    auto it = map.find(name);
    if (it == map.end()) Fail("DD-Object " + name + " not found");
    return it->second;
  }
  [[noreturn]] static void Fail(const std::string& why) {
    throw LogbookFailure{kv::ReportError(E_FAIL, "FakeLogbookEngine", why)};
  }

  std::size_t cursor_ = 0;
};

}  // namespace kv::logbook::test
