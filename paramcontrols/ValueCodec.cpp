/*
 * Translates between typed values and the content of the editors that show them. ReadValue turns
 * an editor's content into a value and an error code, passing strings through ValidateText and
 * most numeric types through ValidateNumber. PlanWrite goes the other way and returns the content
 * to show, for most types with a snapshot of what was written. Reading reports a failure as a
 * code, while writing raises it as an error. The functions share no state: rules and number
 * symbols come in with each call.
 */
#include "paramcontrols/ValueCodec.h"

#include <cmath>
#include <cstdio>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BRVHelpers.h"
#include "platform/text/CharacterCount.h"
#include "platform/text/Trim.h"
#include "platform/variant/VariantTags.h"

namespace kv::brv {

namespace {

constexpr int32_t kErrInvalidPattern = 93;

// Gives nullopt instead of raising, so each caller chooses its own error. Empty counts as 0, and a
// date gives its serial day number: noon on 31 December 1899 is 1.5.
std::optional<double> AsDouble(const Variant& v) {
  if (v.IsEmpty()) return 0.0;
  if (!kv::IsNumericTag(v.Type())) return std::nullopt;
  Variant d = v;
  if (v.Type() == VT_DATE) return v.Date();
  if (FAILED(d.ChangeType(VT_R8))) return std::nullopt;
  return d.R8();
}

// The run time's number of a value: numbers as they are, texts read in the user's form.
// Raises 94 for Null and 13 for anything that is no number.
double NumberOf(const Variant& v, const vbrt::NumberSymbols& symbols) {
  if (v.IsNull()) RaiseError(kErrInvalidUseOfNull);
  if (v.Type() == VT_BSTR) {
    // Tells a text that is a number but too large from one that is no number, since ParseNumber
    // returns nothing for both.
    bool overflow = false;
    const auto d = vbrt::ParseNumber(v.Bstr(), symbols, &overflow);
    if (!d) RaiseError(overflow ? kErrOverflow : kErrTypeMismatch);
    return *d;
  }
  const auto d = AsDouble(v);
  if (!d) RaiseError(kErrTypeMismatch);
  return *d;
}

int32_t LongOf(const Variant& v, const vbrt::NumberSymbols& symbols) {
  Variant d(NumberOf(v, symbols));
  // Infinity and NaN are stopped before the conversion and raise the same overflow as a number
  // beyond 32 bits, such as 3000000000.
  if (!std::isfinite(d.R8()) || FAILED(d.ChangeType(VT_I4))) RaiseError(kErrOverflow);
  return d.I4();
}

// A text counts as numeric when it parses, so PlanWrite takes the text 2 as a list index and not
// as the name of an entry.
bool IsNumeric(const Variant& v, const vbrt::NumberSymbols& symbols) {
  if (v.IsEmpty() || kv::IsNumericTag(v.Type())) return true;
  return v.Type() == VT_BSTR && vbrt::ParseNumber(v.Bstr(), symbols).has_value();
}

// The special text for a value that is infinite or not a number, recognised by the value
// itself or by the printed forms "1.#..." / "1,#..." in its text.
std::optional<std::string> SpecialText(const Variant& v, const std::string& text) {
  // The value itself is tested first, because a format may have turned it into a text that no
  // longer shows what it is.
  if (v.Type() == VT_R8 || v.Type() == VT_R4) {
    const double d = v.Type() == VT_R8 ? v.R8() : double(v.R4());
    if (std::isnan(d)) return std::string(kIeeeNotANumber);
    if (std::isinf(d)) return std::string(d < 0 ? kIeeeMinusInfinite : kIeeePlusInfinite);
  }
  if (text.find("1.#") == std::string::npos && text.find("1,#") == std::string::npos) return std::nullopt;
  // Any such form without #INF counts as not a number: -1.#IND does, while 1.#INF is plus and
  // -1.#INF minus infinity.
  if (text.find("#INF") == std::string::npos) return std::string(kIeeeNotANumber);
  return std::string(!text.empty() && text[0] == '-' ? kIeeeMinusInfinite : kIeeePlusInfinite);
}

// The cast shows negative numbers as their 32-bit pattern, so -1 gives FFFFFFFF and 255 gives FF.
// Eight digits are the most there can be, which fits the buffer.
std::string HexDigits(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(v));
  return buf;
}

bool IsSpecialText(const std::string& t) {
  return t == kIeeePlusInfinite || t == kIeeeMinusInfinite || t == kIeeeNotANumber;
}

// Reads a number row's text (types that cannot read it give a code and no value).
ReadResult ReadNumber(const ValueRules& rules, const EditorContent& content, const Variant& rawValue) {
  ReadResult r{Variant::Null(), brvErrorNone};
  const std::string& text = content.text;
  const int32_t type = rules.valueType;
  // The special texts stand for values that cannot be parsed back, so the raw value is returned as
  // it is, without a range check.
  if (type == brvTypeDouble && IsSpecialText(text)) return {rawValue, brvErrorNone};
  // A blank field is no value and not a zero: it reads Null with a code of its own.
  if (kv::Trim(text, kv::kBlankOrTab).empty()) return {Variant::Null(), brvErrorUnknown};
  Variant value;
  if (type == brvTypeHexadecimal) {
    const vbrt::HexReading h = vbrt::ReadHex(text);
    if (h.status == vbrt::HexStatus::BadDigit) return {Variant::Null(), brvErrorTypeMismatch};
    if (h.status == vbrt::HexStatus::Overflow) return {Variant::Null(), brvErrorRange};
    value = Variant(h.value);
  } else if (type == brvTypeDate) {
    DATE d = 0;
    if (!kv::DateFromText(text, d)) return {Variant::Null(), brvErrorTypeMismatch};
    value = Variant::FromDate(d);
  } else {
    bool overflow = false;
    const auto d = vbrt::ParseNumber(text, rules.symbols, &overflow);
    if (!d) return {Variant::Null(), overflow ? brvErrorRange : brvErrorTypeMismatch};
    value = Variant(*d);
    // Narrowing is what enforces the type's range: 40000 parses but does not fit the 16 bits of
    // VT_I2, so an integer field reports brvErrorRange. Decimal stays a double, like
    // brvTypeDouble.
    const VARTYPE target = type == brvTypeInteger    ? VT_I2
                           : type == brvTypeLong     ? VT_I4
                           : type == brvTypeCurrency ? VT_CY
                                                     : VT_R8;
    if (target != VT_R8 && FAILED(value.ChangeType(target))) return {Variant::Null(), brvErrorRange};
    // Currency returns here, before the range rule is looked at.
    if (type == brvTypeCurrency) return {value, brvErrorNone};
  }
  int32_t error = brvErrorNone;
  // The check sees a date as its plain day number, while the result keeps the date type.
  const Variant checked = value.Type() == VT_DATE ? Variant(value.Date()) : value;
  // When the check fails the value stays Null and only the code is returned.
  if (ValidateNumber(checked, rules, error)) r.value = value;
  r.error = error;
  return r;
}

}  // namespace

// Eight value types share the text editor and differ only in how their text is read and written;
// an unknown type gets no editor.
EditorKind EditorKindOf(int32_t valueType) {
  switch (valueType) {
    case brvTypeString:
    case brvTypeInteger:
    case brvTypeLong:
    case brvTypeDouble:
    case brvTypeDecimal:
    case brvTypeDate:
    case brvTypeCurrency:
    case brvTypeHexadecimal: return EditorKind::Text;
    case brvTypeBoolean: return EditorKind::Check;
    case brvTypeList: return EditorKind::DropList;
    case brvTypeBitfield: return EditorKind::BitList;
    case brvTypeArray: return EditorKind::Array;
    default: return EditorKind::None;
  }
}

// Tests length, then allowed characters, then the pattern; the first test that fails sets the
// code. Null fails without touching error, so the caller must initialise it.
bool ValidateText(const Variant& value, const ValueRules& rules, int32_t& error) {
  if (value.IsNull()) return false;
  const auto text = vbrt::DefaultText(value, rules.symbols);
  if (!text) RaiseError(kErrTypeMismatch);
  const std::string& s = *text;
  // A limit of 0 or less means no limit.
  if (rules.maxLength > 0 && kv::CharacterCount(s) > std::size_t(rules.maxLength)) {
    error = brvErrorLength;
    return false;
  }
  if (!rules.charSet.empty()) {
    // The set becomes a one-character Like pattern: 0-9 turns into [0-9], and each character is
    // matched on its own.
    const std::string pattern = "[" + rules.charSet + "]";
    for (std::size_t i = 0; i < s.size();) {
      // Collects one UTF-8 character, as bytes of the form 10xxxxxx continue the one before. The
      // bytes C3 A9 are matched together as a single character.
      std::size_t n = 1;
      while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
      const auto match = vbrt::Like(std::string_view(s).substr(i, n), pattern);
      // No result means that the pattern itself is malformed. That is an error in the rules and
      // not in the text, so it is raised instead of reported as a code.
      if (!match) RaiseError(kErrInvalidPattern, std::nullopt, std::string("Invalid pattern string"));
      if (!*match) {
        error = brvErrorCharSet;
        return false;
      }
      i += n;
    }
  }
  if (!rules.rule.empty()) {
    const auto match = vbrt::Like(s, rules.rule);
    if (!match) RaiseError(kErrInvalidPattern, std::nullopt, std::string("Invalid pattern string"));
    if (!*match) {
      error = brvErrorSyntax;
      return false;
    }
  }
  return true;
}

bool ValidateNumber(const Variant& value, const ValueRules& rules, int32_t& error) {
  if (value.IsNull()) return false;
  // Text is refused even when it holds digits; callers have to parse it first.
  const auto number = value.Type() == VT_BSTR ? std::optional<double>() : AsDouble(value);
  if (!number) {
    error = brvErrorTypeMismatch;
    return false;
  }
  // A rule without two dots sets no range, so every number passes.
  if (rules.rule.find("..") == std::string::npos) return true;
  // Ranges are tried from left to right until one fits. With 1..5;10.. the number 12 misses the
  // first and passes the second, while 7 misses both, and the emptied rule ends the loop with
  // brvErrorRange.
  std::string rest = rules.rule;
  while (true) {
    if (rest.empty()) {
      error = brvErrorRange;
      return false;
    }
    const std::string part = NextToken(rest, ';');
    const std::size_t dots = part.find("..");
    // A part without dots is skipped, so a single number in the rule allows nothing by itself.
    if (dots == std::string::npos) continue;
    const std::string low = part.substr(0, dots), high = part.substr(dots + 2);
    std::optional<double> lo, hi;
    // A missing bound stays unset and leaves that side open; bounds that are given are inclusive.
    if (!low.empty()) lo = vbrt::Val(low);
    if (!high.empty()) hi = vbrt::Val(high);
    if ((!low.empty() && !lo) || (!high.empty() && !hi)) continue;  // a bound that cannot be read
    if ((!lo || *number >= *lo) && (!hi || *number <= *hi)) return true;
  }
}

// With asText the strings and the decimal number types return the editor's text unchecked; without
// it the text is parsed and tested against the rules. The error code comes with the value, and a
// failed check gives Null.
ReadResult ReadValue(bool asText, const ValueRules& rules, const EditorContent& content, const Variant& rawValue) {
  const int32_t type = rules.valueType;
  // A malformed pattern raised by ValidateText ends as brvErrorUnknown, since only overflow and
  // type mismatch have codes of their own.
  try {
    switch (type) {
      case brvTypeString: {
        if (asText) return {Variant(content.text), brvErrorNone};
        int32_t error = brvErrorNone;
        const bool ok = ValidateText(Variant(content.text), rules, error);
        return {ok ? Variant(content.text) : Variant::Null(), error};
      }
      case brvTypeInteger:
      case brvTypeLong:
      case brvTypeDouble:
      case brvTypeDecimal:
      case brvTypeDate:
      case brvTypeCurrency:
        if (asText) return {Variant(content.text), brvErrorNone};
        return ReadNumber(rules, content, rawValue);
      case brvTypeHexadecimal: {
        if (!asText) return ReadNumber(rules, content, rawValue);
        // The number in decimal digits; a text that is no number (an empty one included) gives "".
        const vbrt::HexReading h = vbrt::ReadHex(content.text);
        // The hexadecimal text 1F gives the text 31.
        if (h.status == vbrt::HexStatus::Ok) return {Variant(std::to_string(h.value)), brvErrorNone};
        const int32_t code = h.status == vbrt::HexStatus::Overflow ? brvErrorRange
                             : h.status == vbrt::HexStatus::Empty  ? brvErrorUnknown
                                                                   : brvErrorTypeMismatch;
        return {Variant(std::string()), code};
      }
      case brvTypeBoolean: {
        const bool b = content.checkValue != 0;
        return {asText ? Variant(std::string(b ? "True" : "False")) : Variant(b), brvErrorNone};
      }
      case brvTypeList: return {asText ? Variant(content.text) : Variant(content.listIndex), brvErrorNone};
      case brvTypeBitfield: {
        std::string bits;
        // The position of an entry in the list is its bit number.
        for (std::size_t i = 0; i < content.bits.size(); ++i) SetBit(bits, int32_t(i), content.bits[i]);
        return {Variant(bits), brvErrorNone};
      }
      case brvTypeArray: {
        // Without a function to supply the array the value is Empty, not Null.
        const Variant v = content.arrayValue ? content.arrayValue() : Variant();
        if (!asText) return {v, brvErrorNone};
        const auto text = vbrt::DefaultText(v, rules.symbols);
        if (!text) return {Variant(std::string()), v.IsNull() ? brvErrorUnknown : brvErrorTypeMismatch};
        return {Variant(*text), brvErrorNone};
      }
      default: return {asText ? Variant(std::string()) : Variant::Null(), brvErrorNone};
    }
  } catch (const BRVError& e) {
    // The content could not be read or checked: the start value, and a code for the error.
    const int32_t code = e.Number() == kErrOverflow       ? brvErrorRange
                         : e.Number() == kErrTypeMismatch ? brvErrorTypeMismatch
                                                          : brvErrorUnknown;
    return {asText ? Variant(std::string()) : Variant::Null(), code};
  }
}

std::string ValueText(const Variant& value, const ValueRules& rules) {
  if (value.IsNull()) RaiseError(kErrInvalidUseOfNull);
  std::string text;
  if (!rules.format.empty()) {
    // Refused before Format is called, with the same error that a value without a default text
    // raises below.
    if (value.IsArray() || value.Type() == VT_UNKNOWN || value.Type() == VT_ERROR) RaiseError(kErrTypeMismatch);
    text = vbrt::Format(value, rules.format, rules.symbols);
  } else {
    const auto t = vbrt::DefaultText(value, rules.symbols);
    if (!t) RaiseError(kErrTypeMismatch);
    text = *t;
  }
  const int32_t type = rules.valueType;
  const bool numeric = type == brvTypeInteger || type == brvTypeLong || type == brvTypeDouble ||
                       type == brvTypeDecimal || type == brvTypeDate || type == brvTypeCurrency;
  // Only number fields are replaced by a special text; a string that happens to contain 1.# stays
  // as it is.
  if (numeric)
    if (const auto special = SpecialText(value, text)) return *special;
  return text;
}

// Fills only the fields the value type uses. A value that does not fit raises before a plan is
// returned, so the caller never gets half a plan.
WritePlan PlanWrite(const Variant& value, const ValueRules& rules, const std::vector<std::string>& listEntries) {
  WritePlan plan;
  switch (rules.valueType) {
    case brvTypeString: {
      if (value.IsNull()) RaiseError(kErrInvalidUseOfNull);
      const auto t = vbrt::DefaultText(value, rules.symbols);
      if (!t) RaiseError(kErrTypeMismatch);
      plan.text = *t;
      plan.snapshot = Variant(plan.text);
      break;
    }
    case brvTypeBoolean: {
      if (value.IsNull()) RaiseError(kErrInvalidUseOfNull);
      Variant b = value;
      if (FAILED(b.ChangeType(VT_BOOL))) RaiseError(kErrTypeMismatch);
      plan.checkValue = b.Bool() ? 1 : 0;
      // The snapshot is the check value 1 or 0, not a Boolean.
      plan.snapshot = Variant(int16_t(plan.checkValue));
      break;
    }
    case brvTypeList: {
      int32_t index = -1;
      if (IsNumeric(value, rules.symbols)) {
        index = LongOf(value, rules.symbols);
        // -1 is accepted and stands for no entry; with three entries the valid indexes are -1 to
        // 2.
        if (index < -1 || index >= int32_t(listEntries.size())) RaiseError(kErrInvalidPropertyValue);
      } else {
        if (value.IsNull()) RaiseError(kErrInvalidUseOfNull);
        const auto t = vbrt::DefaultText(value, rules.symbols);
        if (!t) RaiseError(kErrTypeMismatch);
        index = FindListIndex(listEntries, *t);
      }
      plan.listIndex = index;
      plan.snapshot = Variant(index);
      break;
    }
    case brvTypeBitfield: {
      if (value.IsNull()) RaiseError(kErrInvalidUseOfNull);
      const auto t = vbrt::DefaultText(value, rules.symbols);
      if (!t) RaiseError(kErrTypeMismatch);
      // Only the bits are filled in; the snapshot stays as the plan was created.
      plan.bits = *t;
      break;
    }
    case brvTypeArray:
      plan.snapshot = Variant(ValueText(value, rules));
      plan.arrayValue = plan.snapshot;
      break;
    case brvTypeHexadecimal: {
      // Without a format the snapshot is the value itself. With one it is the formatted text,
      // which LongOf must be able to read as a number again for the digits to be made from it.
      plan.snapshot = rules.format.empty() ? value : Variant(ValueText(value, rules));
      plan.text = HexDigits(LongOf(plan.snapshot, rules.symbols));
      break;
    }
    case brvTypeInteger:
    case brvTypeLong:
    case brvTypeDouble:
    case brvTypeDecimal:
    case brvTypeDate:
    case brvTypeCurrency:
      plan.text = ValueText(value, rules);
      plan.snapshot = Variant(plan.text);
      break;
    default: break;
  }
  return plan;
}

// Gives nullopt where no comparison is possible: for Null, for a text that is no number against a
// number, and for types without a number.
std::optional<bool> SameValue(const Variant& a, const Variant& b, const vbrt::NumberSymbols& symbols) {
  if (a.IsNull() || b.IsNull()) return std::nullopt;
  const bool aText = a.Type() == VT_BSTR, bText = b.Type() == VT_BSTR;
  if (a.IsEmpty() && b.IsEmpty()) return true;
  // Two texts are compared character by character, with Empty as the empty text, so 01 and 1
  // differ here.
  if ((aText || a.IsEmpty()) && (bText || b.IsEmpty()))
    return (aText ? a.Bstr() : std::string()) == (bText ? b.Bstr() : std::string());
  if (aText != bText) {
    const Variant& text = aText ? a : b;
    const Variant& number = aText ? b : a;
    const auto n = AsDouble(number);
    // Against a number the text is parsed, so here the text 01 equals the number 1.
    const auto t = vbrt::ParseNumber(text.Bstr(), symbols);
    if (!n || !t) return std::nullopt;
    return *n == *t;
  }
  // Empty beside a number arrives here and counts as 0. NaN equals nothing, not even another NaN.
  const auto x = AsDouble(a), y = AsDouble(b);
  if (!x || !y) return std::nullopt;
  return *x == *y;
}

}  // namespace kv::brv
