#pragma once
// The edit field's check of typed text: which texts of a variable type may be written, the
// value each writes, the feedback for a refused text, the range text of the hints, and the nine
// hint labels.

#include <array>
#include <cstdint>
#include <string>

namespace kv::display {

class CRangeDisplayCtrl;

// How a variable type's input is checked and written.
enum class EditClass { Floating, Signed, Unsigned, Date, Text, PackedText, Other };
EditClass EditClassOf(int32_t varType);

// The nine hint labels, in the order of kHintLabelIds.
enum HintLabel : int32_t {
  kHintRange,
  kHintRanges,
  kHintRangeTo,
  kHintRangeRest,
  kHintPressEnter,
  kHintOutOfRange,
  kHintInvalidCharacter,
  kHintCharactersAllowed,
  kHintDateFormat,
  kHintCount
};
extern const std::array<const char*, kHintCount> kHintLabelIds;
// The presentation model's built-in English texts of the labels.
extern const std::array<const char*, kHintCount> kHintDefaultTexts;
using HintTexts = std::array<std::string, kHintCount>;
HintTexts DefaultHintTexts();

// A hint is cut to this many characters.
inline constexpr std::size_t kMaxHintLength = 8191;

// day × 65536 + month × 256 + (year − 1900).
int32_t EncodeDate(int32_t day, int32_t month, int32_t year);

// The accepted value, in the field of the variable's class.
struct EditValue {
  double floating = 0;
  int32_t signedValue = 0;  // signed types and the encoded date
  uint32_t unsignedValue = 0;
  std::string text;
};

struct EditVerdict {
  bool accepted = true;
  EditValue value;
  // Feedback of a refused text: a plain beep with the focus back and the hint hidden; a beep
  // with the focus back for a range error; the hint (range text included) at the state icon.
  bool plainFeedback = false;
  bool rangeError = false;
  bool showHint = false;
  std::string hint;
};

struct EditCheck {
  const CRangeDisplayCtrl& ranges;  // the variable (type, format) with its limits and ranges
  uint32_t maxLength = 0;           // characters
  bool ieeeInput = false;           // "WriteIEEEValue" is "Always"
  const HintTexts& hints;
};

EditVerdict ValidateEditText(const EditCheck& check, const std::string& text);

// text with the variable's range information appended (a blank line first when text is not
// empty): the ranges of a number type as bounds in the display format, the length of a text.
std::string AppendRangeText(const EditCheck& check, std::string text);

}  // namespace kv::display
