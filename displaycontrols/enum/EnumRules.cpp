/*
 * Computes what the control shows from plain numbers and texts. Only the icon state keeps anything
 * between calls: its offline, missing, override and base values. Request reads the flags as they
 * stand, so SetMissing and SetOffline take effect from the next request on. The other functions
 * work from their arguments alone.
 */
#include "displaycontrols/enum/EnumRules.h"

#include <cstddef>

namespace kv::display {

std::optional<int32_t> EnumStateIcon::Request(int32_t request) {
  const int32_t previousBase = base_;
  int32_t shown = 0;
  switch (request) {
    case kEnumStateMissing:
      if (!missing_) override_ = true;
      shown = kEnumStateMissing;
      break;
    case kEnumStateConfirmed:
      override_ = false;
      shown = kEnumStateConfirmed;
      break;
    case kEnumStatePending:
      override_ = true;
      shown = kEnumStatePending;
      break;
    case kEnumStateRestore:
      override_ = false;
      shown = base_;
      break;
    default:
      if (override_) return std::nullopt;
      base_ = request;
      shown = request;
      break;
  }
  // base_ already holds the new state here, so the earlier base tells whether 5 is showing: after
  // base 2 a 6 gives 5, and a 7 following it changes nothing.
  if (offline_ && (shown == 6 || shown == 7)) {
    if (previousBase == 6 || previousBase == 7) return std::nullopt;
    shown = 5;
  }
  // With a missing value, 2 becomes 15, 9 stays 9 and 20 becomes 14.
  if (!override_ && missing_) {
    const bool keep = shown == 1 || shown == 8 || shown == 9;
    const bool replace = shown == 0 || (shown >= 2 && shown <= 7) || (shown >= 10 && shown <= 17) || shown == 99;
    if (!keep) shown = replace ? kEnumStateMissing : 14;
  }
  return shown;
}

bool IsSearchLetter(char32_t typed) {
  const char32_t upper = typed & 0xDFu;
  return typed < 0x80 && upper >= U'A' && upper <= U'Z';
}

std::optional<int32_t> FindByLetter(const std::vector<std::string>& texts, int32_t current, char32_t typed) {
  if (!IsSearchLetter(typed) || texts.empty()) return std::nullopt;
  const int32_t count = static_cast<int32_t>(texts.size());
  const auto wanted = static_cast<unsigned char>(typed & 0xDFu);
  for (int32_t k = 1; k <= count; ++k) {
    // The double modulo keeps the index in range for current -1: with three entries the first step
    // gives 0.
    const int32_t index = ((current + k) % count + count) % count;
    if (index == current) continue;
    const std::string& text = texts[static_cast<size_t>(index)];
    size_t pos = 0;
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= 32) ++pos;
    if (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xDFu) == wanted) return index;
  }
  return std::nullopt;
}

std::vector<bool> CheckedBoxes(const std::vector<int32_t>& entryValues, int32_t value) {
  std::vector<bool> checked;
  checked.reserve(entryValues.size());
  // An entry of value 0 is checked for every value.
  for (const int32_t entry : entryValues) checked.push_back((entry & value) == entry);
  return checked;
}

// Widths 80, 100 and 30 put the unit at 190 and the icon at 225.
EnumRowLayout ComputeEnumRowLayout(int32_t labelWidth, int32_t valueWidth, int32_t unitWidth) {
  EnumRowLayout l;
  l.labelRight = labelWidth;
  l.valueLeft = labelWidth + 5;
  l.valueRight = labelWidth + valueWidth + 5;
  l.unitLeft = l.valueRight + (unitWidth > 0 ? 5 : 0);
  l.unitRight = l.unitLeft + unitWidth;
  l.iconLeft = l.unitRight + 5;
  return l;
}

}  // namespace kv::display
