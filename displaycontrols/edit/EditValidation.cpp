/*
 * Decides whether a typed text may be written and what value it yields. ValidateEditText picks the
 * rule by the variable's EditClass, reads the text and compares it with the limits and ranges of
 * the control in EditCheck, then fills either the value or the feedback of the verdict. Plain
 * refusals return early; those with a hint pass through Refuse and share the end of the function,
 * where the range text is appended and the hint cut to length. No state is kept between calls.
 */
#include "displaycontrols/edit/EditValidation.h"

#include <bit>
#include <limits>

#include "displaycontrols/base/CVQDtmBase.h"
#include "displaycontrols/controlbase/CRangeDisplayCtrl.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/text/CharacterCount.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::display {

using namespace kv::guixml;

// The position is the only link between an id, its default text and its HintLabel, so all three
// lists must change together.
const std::array<const char*, kHintCount> kHintLabelIds = {
    "toolInfoRange",      "toolInfoRanges",     "toolInfoRangeTo",          "toolInfoRangeRest",
    "toolInfoPressEnter", "toolInfoOutOfRange", "toolInfoInvalidCharacter", "toolInfoCharactersAllowed",
    "toolInfoDateFormat"};

// Blanks at the ends belong to the text: "up to " + "8" + " characters allowed" is joined without
// adding any. An entry left out would be a null pointer, which DefaultHintTexts cannot turn into a
// string.
const std::array<const char*, kHintCount> kHintDefaultTexts = {"Range:",
                                                               "Ranges:",
                                                               "up to ",
                                                               " characters allowed",
                                                               "Press Enter to confirm",
                                                               "Out of range.",
                                                               "Invalid character",
                                                               "0..9, A..Z are allowed",
                                                               "Format: DD.MM.YYYY (Year 1900 .. 2155)"};

HintTexts DefaultHintTexts() {
  HintTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = kHintDefaultTexts[i];
  return texts;
}

EditClass EditClassOf(int32_t t) {
  switch (CategoryOf(t)) {
    case ValueCategory::Real: return EditClass::Floating;
    case ValueCategory::Signed: return EditClass::Signed;
    case ValueCategory::Unsigned: return EditClass::Unsigned;
    case ValueCategory::Date: return EditClass::Date;
    case ValueCategory::Text: return t == TYPE_DD_VISIBLE_STR_PACKED ? EditClass::PackedText : EditClass::Text;
    case ValueCategory::AlwaysValid: break;
  }
  return EditClass::Other;
}

// Only years 1900 to 2155 fit the lowest byte; others would spill into the month. 29.02.2000 gives
// 29 × 65536 + 2 × 256 + 100 = 1901156.
int32_t EncodeDate(int32_t day, int32_t month, int32_t year) { return day * 65536 + month * 256 + (year - 1900); }

namespace {

constexpr const char* kNewLine = "\r\n";

// Keeps the first `count` characters.
void CutToCharacters(std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes are not counted, so the cut falls on the first byte of a character
    // and cannot split one. With count 2, "aéb" is cut to its first three bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) {
      text.resize(i);
      return;
    }
  }
}

// One whole decimal integer: leading blanks, a minus sign when allowed, digits and nothing
// else; false beyond 64 bits.
bool ReadWholeInteger(const std::string& text, bool allowSign, int64_t* value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (allowSign && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // Reached with nothing left for an empty text, blanks only or a lone minus sign; without this
  // test they would read as 0.
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    // Tested before the multiplication, because signed overflow is undefined. The value is built
    // as a positive number, so the smallest 64-bit integer is refused too.
    if (v > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return false;
    v = v * 10 + (c - '0');
  }
  *value = negative ? -v : v;
  return true;
}

// The IEEE texts and what they write.
bool IeeeValue(const std::string& text, double* value) {
  if (text == CVQDtmBase::ccInfinitePlus || text == CVQDtmBase::ccInfinitePlusShort) {
    *value = std::numeric_limits<double>::infinity();
  } else if (text == CVQDtmBase::ccInfiniteMinus || text == CVQDtmBase::ccInfiniteMinusShort) {
    *value = -std::numeric_limits<double>::infinity();
  } else if (text == CVQDtmBase::ccNaN) {
    *value = static_cast<double>(std::bit_cast<float>(uint32_t{0x7FC00000}));
  } else {
    return false;
  }
  return true;
}

std::string FormatBound(const CRangeDisplayCtrl& ranges, const Variant& bound) {
  const CDisplayVariable& v = ranges.Variable();
  std::string text;
  // Text that FormatValue left behind is used even when the call reports failure; the plain form
  // is only for an empty result.
  if (SUCCEEDED(kv::dtm::FormatValue(kv::dtm::ValueFormat{v.varType, v.format, v.conditionalFormat}, bound, &text)) ||
      !text.empty())
    return text;
  // A bound the variable's format does not take is still shown, in its plain form, rather than as a
  // blank that reads as no limit.
  Variant plain;
  if (SUCCEEDED(VariantChangeType(plain, bound, VT_BSTR))) return plain.Bstr();
  return "?";
}

template <class T, class Make>
void AppendBounds(std::string& text, const std::vector<std::pair<T, T>>& list, const HintTexts& hints,
                  const CRangeDisplayCtrl& ranges, Make make) {
  if (list.empty()) return;
  if (list.size() > 1)
    text += hints[kHintRanges] + kNewLine;
  else
    text += hints[kHintRange];
  // Counts bounds, not ranges: even i is the first bound of range i / 2, odd i the second. One
  // range reads "Range:0.00 .. 10.00"; with several, the heading and each range stand on lines of
  // their own.
  for (std::size_t i = 0; i < 2 * list.size(); ++i) {
    if (i % 2 == 1)
      text += " .. ";
    else if (i > 0)
      text += kNewLine;
    const auto& range = list[i / 2];
    text += FormatBound(ranges, make(i % 2 == 0 ? range.first : range.second));
  }
}

void Refuse(EditVerdict& verdict, const EditCheck& check, HintLabel label, bool rangeError) {
  verdict.accepted = false;
  verdict.rangeError = rangeError;
  verdict.showHint = true;
  verdict.hint = check.hints[label];
}

}  // namespace

std::string AppendRangeText(const EditCheck& check, std::string text) {
  const CRangeDisplayCtrl& r = check.ranges;
  const EditClass cls = EditClassOf(r.Variable().varType);
  // Leaves before the separator is added, so a date hint does not end in a blank line. A number
  // type without ranges does get the separator with nothing after it.
  if (cls == EditClass::Date || cls == EditClass::Other) return text;
  if (!text.empty()) text += "\r\n\r\n";
  switch (cls) {
    case EditClass::Floating:
      AppendBounds(text, r.RealRanges(), check.hints, r, [](double b) { return Variant(b); });
      break;
    case EditClass::Signed:
      AppendBounds(text, r.SignedRanges(), check.hints, r, [](int32_t b) { return Variant(b); });
      break;
    case EditClass::Unsigned:
      AppendBounds(text, r.UnsignedRanges(), check.hints, r, [](uint32_t b) { return Variant(b); });
      break;
    default: text += check.hints[kHintRangeTo] + std::to_string(check.maxLength) + check.hints[kHintRangeRest]; break;
  }
  return text;
}

EditVerdict ValidateEditText(const EditCheck& check, const std::string& text) {
  EditVerdict verdict;
  const CRangeDisplayCtrl& r = check.ranges;
  switch (EditClassOf(r.Variable().varType)) {
    case EditClass::Floating: {
      double value = 0;
      // Comes before the number parser and the limits, so an accepted infinity or NaN is not
      // compared with any range.
      if (check.ieeeInput && IeeeValue(text, &value)) {
        verdict.value.floating = value;
        return verdict;
      }
      if (!ParseRealText(text, &value)) {
        verdict.accepted = false;
        verdict.plainFeedback = true;
        return verdict;
      }
      const auto [low, high] = r.RealLimits();
      // Written as a negated "inside" test: a NaN fails both comparisons and is therefore refused,
      // which value < low || value > high would let through.
      if (!(value >= low && value <= high) || !r.InRealRanges(value))
        Refuse(verdict, check, kHintOutOfRange, true);
      else
        verdict.value.floating = value;
      break;
    }
    case EditClass::Signed: {
      if (text.empty()) {
        verdict.accepted = false;
        verdict.plainFeedback = true;
        return verdict;
      }
      int64_t value = 0;
      const auto [low, high] = r.SignedLimits();
      // The order matters: the limits are tested on the 64-bit value, and only what passes them is
      // narrowed for the range lookup.
      if (!ReadWholeInteger(text, true, &value) || value < low || value > high || kv::CharacterCount(text) > 175 ||
          !r.InSignedRanges(static_cast<int32_t>(value)))
        Refuse(verdict, check, kHintOutOfRange, true);
      else
        verdict.value.signedValue = static_cast<int32_t>(value);
      break;
    }
    case EditClass::Unsigned: {
      if (text.empty()) {
        verdict.accepted = false;
        verdict.plainFeedback = true;
        return verdict;
      }
      int64_t value = 0;
      const auto [low, high] = r.UnsignedLimits();
      // The length counts as well as the value: twelve characters such as "000000000001" are
      // refused although they read as 1.
      if (!ReadWholeInteger(text, false, &value) || value < low || value > high || kv::CharacterCount(text) > 11 ||
          !r.InUnsignedRanges(static_cast<uint32_t>(value)))
        Refuse(verdict, check, kHintOutOfRange, true);
      else
        verdict.value.unsignedValue = static_cast<uint32_t>(value);
      break;
    }
    case EditClass::Date: {
      DateParts date;
      if (ParseDate(text, &date)) {
        verdict.value.signedValue = EncodeDate(date.day, date.month, date.year);
      } else {
        Refuse(verdict, check, kHintOutOfRange, false);
        // A date has no range text, so the expected format takes its place in the hint.
        verdict.hint += std::string(kNewLine) + kNewLine + check.hints[kHintDateFormat];
      }
      break;
    }
    case EditClass::Text: {
      const std::size_t length = kv::CharacterCount(text);
      // For texts the unsigned ranges hold permitted lengths, not values.
      if (length > check.maxLength || !r.InUnsignedRanges(static_cast<uint32_t>(length)))
        Refuse(verdict, check, kHintOutOfRange, true);
      else
        verdict.value.text = text;
      break;
    }
    case EditClass::PackedText: {
      const std::size_t length = kv::CharacterCount(text);
      bool inSet = true;
      for (const char c : text)
        if (c < 32 || c > 95) inSet = false;
      // Excess length is tested first, so a text that is both too long and outside the set gets
      // the range feedback, not the character hint.
      if (length > check.maxLength) {
        Refuse(verdict, check, kHintOutOfRange, true);
      } else if (!r.InUnsignedRanges(static_cast<uint32_t>(length)) || !inSet) {
        Refuse(verdict, check, kHintInvalidCharacter, false);
        verdict.hint += kNewLine + check.hints[kHintCharactersAllowed];
      } else {
        verdict.value.text = text;
      }
      break;
    }
    case EditClass::Other: verdict.value.text = text; break;
  }
  if (verdict.showHint) {
    // The cut comes after the range text is appended, since a long list of ranges is what can make
    // the hint grow.
    verdict.hint = AppendRangeText(check, std::move(verdict.hint));
    CutToCharacters(verdict.hint, kMaxHintLength);
  }
  return verdict;
}

}  // namespace kv::display
