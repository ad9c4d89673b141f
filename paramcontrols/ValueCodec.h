#pragma once
// How a parameter row's value reaches its editor and comes back, as plain functions:
//   PlanWrite     what a value write shows in the editor and keeps as the row's snapshot;
//                 every conversion is checked before anything changes (a failing write leaves
//                 the row as it was)
//   ReadValue     the editor's content as text, or as a typed value checked against the
//                 row's maximum length, character set and rule, with a brvErrorCode
//   ValidateText, ValidateNumber  the two checks
// Numbers shown and typed use the user's number symbols; "." is the decimal point of rules.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "paramcontrols/BRVTypes.h"
#include "platform/variant/Variant.h"
#include "platform/vbrt/VbRuntime.h"

namespace kv::brv {

// The editor a value type needs; two types share an editor when their kinds are equal.
enum class EditorKind : int32_t { None = 0, Text = 1, Check = 2, DropList = 3, BitList = 4, Array = 5 };
EditorKind EditorKindOf(int32_t valueType);

// The texts shown in place of infinite and not-a-number values.
inline constexpr const char* kIeeePlusInfinite = "IEEE#: +INFINITE";
inline constexpr const char* kIeeeMinusInfinite = "IEEE#: -INFINITE";
inline constexpr const char* kIeeeNotANumber = "IEEE#: NOT A NUMBER";

struct ValueRules {
  int32_t valueType = brvTypeString;
  std::string format;         // ValueFormat; empty: the default text
  int32_t maxLength = 65535;  // 0: no limit
  std::string charSet;        // allowed characters, the inside of a "[...]" pattern list
  std::string rule;           // pattern (texts) or ranges "lo..hi;..." (numbers)
  vbrt::NumberSymbols symbols;
};

// What the editor holds, in the terms the reading needs.
struct EditorContent {
  std::string text;                     // text box text; for a drop list the shown entry
  int32_t checkValue = 0;               // check box: 0 unchecked, 1 checked, 2 grey
  int32_t listIndex = -1;               // drop list: selected entry
  std::vector<bool> bits;               // bit list: check state of entry 0, 1, ...
  std::function<Variant()> arrayValue;  // array rows: the current element (may raise)
};

struct ReadResult {
  Variant value;
  int32_t error = brvErrorNone;
};

// asText: the content as text (also when it is not valid); otherwise the typed value, Null
// with an error code when the content is not valid. rawValue is the value last written (a
// Double row showing an infinite text gives it back unchecked).
ReadResult ReadValue(bool asText, const ValueRules& rules, const EditorContent& content, const Variant& rawValue);

// True when the value passes; otherwise the error code is set (a Null value fails and leaves
// it). A malformed pattern raises the run time's error 93.
bool ValidateText(const Variant& value, const ValueRules& rules, int32_t& error);
bool ValidateNumber(const Variant& value, const ValueRules& rules, int32_t& error);

struct WritePlan {
  Variant snapshot;        // the row's new m_Value
  std::string text;        // text rows: the text box's text
  int32_t checkValue = 0;  // Boolean rows
  int32_t listIndex = -1;  // List rows
  std::string bits;        // Bitfield rows: the written value as a bit string
  Variant arrayValue;      // Array rows: the current element's new value
};
// A write of value to a row of rules.valueType whose drop list has these entries. Raises the
// run time's errors (13 type mismatch, 6 overflow, 94 invalid use of Null, 380 an index outside
// -1 ... count - 1) before anything is changed.
WritePlan PlanWrite(const Variant& value, const ValueRules& rules, const std::vector<std::string>& listEntries);

// The text of a value: formatted with rules.format, or its default text; the special texts for
// infinite and not-a-number values of the numeric types. Raises 94 for Null, 13 for values
// without a text.
std::string ValueText(const Variant& value, const ValueRules& rules);

// The comparison of a snapshot with the editor's content "as the run time compares a value with
// a text or a number": nullopt when they cannot be compared (Null, a text that is no number).
std::optional<bool> SameValue(const Variant& snapshot, const Variant& content, const vbrt::NumberSymbols& symbols);

}  // namespace kv::brv
