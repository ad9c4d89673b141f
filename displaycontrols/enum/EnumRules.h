#pragma once
// The rules of the enumeration control that decide what a person sees, apart from any widget:
// the state the state icon shows, the letter search of the drop-down list, the check boxes of a
// bit value and the column positions of a row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::display {

// Requests of the state icon beside the variable's own states.
inline constexpr int32_t kEnumStateMissing = 15;    // the value is none of the shown entries
inline constexpr int32_t kEnumStateConfirmed = 16;  // a selection is being written
inline constexpr int32_t kEnumStatePending = 17;    // a selection waits for Enter
inline constexpr int32_t kEnumStateRestore = 99;    // back to the variable's state

// What the state icon shows: control-made states (missing value, confirmation) override the
// variable's state until 99 restores it; offline, the busy states 6 and 7 show as 5; while a value
// is missing most states show as 15.
class EnumStateIcon {
public:
  void SetOffline(bool offline) { offline_ = offline; }
  void SetMissing(bool missing) { missing_ = missing; }
  bool Missing() const { return missing_; }
  bool Override() const { return override_; }
  int32_t BaseState() const { return base_; }
  // The state to show for a request, or nothing when the icon stays as it is.
  std::optional<int32_t> Request(int32_t request);

private:
  bool offline_ = false;
  bool missing_ = false;
  bool override_ = false;
  int32_t base_ = 0;
};

// The entry the letter search selects: from the one after current on, wrapping round and never
// stopping on current, the first whose display text (leading blanks and control characters
// skipped) starts with the typed letter in either case. Nothing for a character that is no letter
// or when no other entry matches.
std::optional<int32_t> FindByLetter(const std::vector<std::string>& texts, int32_t current, char32_t typed);

// Whether the character starts the letter search (A to Z in either case).
bool IsSearchLetter(char32_t typed);

// Per entry, whether its check box is checked for a bit value: all of its bits are set.
std::vector<bool> CheckedBoxes(const std::vector<int32_t>& entryValues, int32_t value);

// The positions of the row's pieces for the widths of a layout.
struct EnumRowLayout {
  int32_t labelRight = 0;
  int32_t valueLeft = 0;
  int32_t valueRight = 0;
  int32_t unitLeft = 0;
  int32_t unitRight = 0;
  int32_t iconLeft = 0;
};
EnumRowLayout ComputeEnumRowLayout(int32_t labelWidth, int32_t valueWidth, int32_t unitWidth);

}  // namespace kv::display
