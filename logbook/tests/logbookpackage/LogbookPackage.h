#pragma once
// A small device package for the logbook page's tests: the menu Page_logbook, the logbook methods
// and variables, and message texts read from the device. The logbook's entries come from a fixed
// table (kEntries); a cursor variable says which entry method_logbook_single hands out next.
//
//   menu       Page_logbook
//   methods    start_logbook, resume_logbook (LB_state := 1), stop_logbook (LB_state := 0),
//              reset_logbook (no entries left, turn number + 1, cursor 0), reset_actual_pr_number
//              (cursor 0), method_logbook_single (the cursor's entry into the post-read variables,
//              cursor + 1; past the end all zero)
//   variables  func1_LB_number_of_entries (3), func1_LB_turn_number (2), LB_cursor, LB_state,
//              func1_LB_post_read_entry_time_1..4, func1_LB_post_read_entry_active,
//              func1_LB_post_read_entry_value: Local 16-bit integers, read and written in the
//              data set only
//              trans_alarm_bm_<n>_text for n = 7, 12 and -3: 16-character texts of the device, each
//              read by its own command (numbers in kMessages)
// Standard menu entry 11: "Page_logbook [KvStdControlsExt.ctrlLogbook]".

#include <cstdint>

namespace logbookpackage {

struct Entry {
  int16_t time[4];  // index 0 to 3
  int16_t active;
  int16_t message;
};
inline constexpr Entry kEntries[] = {
    {{0, 125, 0, 0}, 1, 7},
    {{1, 0, 0, 0}, 0, -3},
    {{0, 0, 1, 0}, 2, 12},
};
inline constexpr int32_t kEntryCount = 3;
inline constexpr int32_t kTurnNumber = 2;

struct Message {
  int16_t number;
  int32_t command;  // the command that reads the text
};
inline constexpr Message kMessages[] = {{7, 107}, {12, 112}, {-3, 97}};
inline constexpr int32_t kMessageSize = 16;

inline constexpr const char kDeviceName[] = "KvTest Logbook Device";

}  // namespace logbookpackage
