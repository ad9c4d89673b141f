/*
 * Turns the current value of a variable into display text, choosing the rule by the kind of the
 * variable's type. Numbers are multiplied by the type's scaling factor and then go through its
 * display format if that fits, while enumerators and array indexes are looked up in the sets the
 * type refers to. Dates and times are split into calendar fields by one shared helper, which the
 * two public date and time functions also use. The functions keep no state between calls.
 */
#include "ddmodel/engine/ValueTexts.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/CheckedFormat.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// Truncation toward zero that stays defined for every double: NaN gives 0, values outside the
// target's range saturate.
int32_t TruncateInt32(double d) {
  if (std::isnan(d)) return 0;
  // Both limits are tested before the cast because converting an out-of-range double to an integer
  // is undefined behaviour in C++.
  if (d <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(d);
}

// Negative products become 0 instead of wrapping round, so a value of 5 with a scaling factor of
// -1 gives 0.
uint32_t TruncateUInt32(double d) {
  if (std::isnan(d) || d <= 0.0) return 0;
  if (d >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(d);
}

// Date and time of day of seconds since 1970-01-01 UTC.
struct Broken {
  int64_t year;
  int32_t month, day, hour, minute, second;
};

Broken BreakDown(int32_t time) {
  const int64_t t = time;
  int64_t days = t / 86400;
  int64_t rest = t % 86400;
  // C++ division truncates toward zero, so times before 1970 leave a negative remainder. For -1
  // the quotient is 0 and the rest -1; the correction gives day -1 and second 86399, which is
  // 31-12-1969 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from a day count (proleptic Gregorian calendar, eras of 400 years).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Years are counted from 1 March, which puts the leap day at the end of a year. For time 0, doe
  // is 135080, yoe 369, doy 306 and mp 10, giving 1 January 1970.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  Broken b{};
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  b.year = yoe + era * 400 + (m <= 2 ? 1 : 0);
  b.month = static_cast<int32_t>(m);
  b.day = static_cast<int32_t>(d);
  b.hour = static_cast<int32_t>(rest / 3600);
  b.minute = static_cast<int32_t>((rest / 60) % 60);
  b.second = static_cast<int32_t>(rest % 60);
  return b;
}

// Expects n from 0 to 99; a negative number would get its zero in front of the minus sign.
void AppendTwoDigits(CStrPP& text, int32_t n) {
  if (n < 10) text << '0';
  text << n;
}

// Number kinds without a (fitting) display format: the string class's float format.
CStrPP FloatText(double d) { return CStrPP(d); }

}  // namespace

CStrPP FormatDate(int32_t time) {
  const Broken b = BreakDown(time);
  CStrPP text;
  AppendTwoDigits(text, b.day);
  text << '-';
  AppendTwoDigits(text, b.month);
  text << '-' << static_cast<long long>(b.year);
  return text;
}

CStrPP FormatTime(int32_t time) {
  const Broken b = BreakDown(time);
  CStrPP text;
  AppendTwoDigits(text, b.hour);
  text << ':';
  AppendTwoDigits(text, b.minute);
  text << ':';
  AppendTwoDigits(text, b.second);
  return text;
}

CStrPP FormatVariableValue(CDDVariable& variable) {
  const CDDType* type = variable.getcTypeInfo();
  if (!type) return CStrPP();
  const CDDCommonVariant& value = *variable.getValue();
  const CStrPP displayFormat = type->getDisplayFormat();
  const bool hasFormat = displayFormat.Len() > 0;
  // Points into the local displayFormat, which must therefore live until the formatting is done.
  const char* format = displayFormat.ptr();
  const double scaling = type->getScalingFactor();

  switch (type->getKind()) {
    case ddvTFloat:
    case ddvTDouble: {
      const double number = type->getKind() == ddvTFloat ? static_cast<double>(value.getFloat()) : value.getDouble();
      const double product = scaling * number;
      if (hasFormat && FormatFitsFloat(format)) return CStrPP(CheckedFormat(format, product));
      return FloatText(product);
    }
    case ddvTInt: {
      const int32_t product = TruncateInt32(scaling * static_cast<double>(value.getInt()));
      if (hasFormat && FormatFitsInteger(format)) return CStrPP(CheckedFormat(format, static_cast<int64_t>(product)));
      return CStrPP(product);
    }
    case ddvTUnsigned: {
      const double product = scaling * static_cast<double>(value.getUnsignedLong());
      if (hasFormat && FormatFitsInteger(format)) {
        // The fraction is dropped only on this path: a product of 1.5 is formatted as 1 here, but
        // keeps its fraction in the fallback below.
        return CStrPP(CheckedFormatUnsigned(format, TruncateUInt32(product)));
      }
      return FloatText(product);
    }
    case ddvTEnumerator: {
      const CDDEnumeratorSet* set = type->getcEnumeratorSet();
      const CDDEnumerator* entry = set ? set->getcItem(value.getLong()) : nullptr;
      return entry ? entry->getDescription() : CStrPP();
    }
    case ddvTBitEnumerator: {
      const CDDBitEnumeratorSet* set = type->getcBitEnumeratorSet();
      const uint32_t bits = static_cast<uint32_t>(value.getLong());
      CStrPP text;
      if (set) {
        for (const auto& entry : *set) {
          const uint32_t mask = static_cast<uint32_t>(entry.second.getValue());
          // A mask of several bits needs all of them: mask 6 with bits 2 gives 0. A mask of 0
          // gives 1 for every value.
          text << ((bits & mask) == mask ? '1' : '0');
        }
      }
      return text;
    }
    case ddvTIndex: {
      const CDDItemArray* array = type->getcArrayObject();
      const CDDElementSet* elements = array ? array->getcElementSet() : nullptr;
      const CDDElement* element = elements ? elements->getcItem(value.getInt()) : nullptr;
      return element ? element->getDescription() : CStrPP();
    }
    case ddvTASCII:
    case ddvTPackedASCII:
    case ddvTBitString: return value.getString();
    case ddvTPassword: return CStrPP('*', value.getString().Len());
    case ddvTDate: return FormatDate(value.getDateTime());
    case ddvTTime: return FormatTime(value.getDateTime());
    case ddvTDateAndTime: {
      const int32_t time = value.getDateTime();
      CStrPP text = FormatDate(time);
      text << ' ' << FormatTime(time);
      return text;
    }
    case ddvTDuration: return CStrPP(value.getDateTime());
    default: return CStrPP();
  }
}
