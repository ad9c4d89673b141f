#pragma once
// Display texts of variable values, as the engine writes them into messages, unit texts, the
// data-set stream and transactions.

#include <cstdint>

class CStrPP;
class CDDVariable;

// The display text of the variable's current value (an empty value is first replaced by the
// variable's default), by the kind of its type:
//   Float, Double   value x scaling factor, through the display format, or without one (or with
//                   one that does not fit a floating-point number) in the string class's float format
//   Int             value x scaling factor truncated toward zero, through the display format, or its
//                   decimal text
//   Unsigned        as Int, unsigned; without a fitting format the product in the float format
//   Enumerator      the description of the enumerator of that value (empty when none)
//   BitEnumerator   per bit enumerator in ascending value order "1" when all its bits are set, else "0"
//   Index           the description of the item-array element of that index (empty when none)
//   ASCII, PackedASCII, BitString  the text; Password one "*" per character
//   Date, Time      FormatDate / FormatTime of the date-time value; DateAndTime both, joined by a blank
//   Duration        the decimal text of the date-time value
//   other kinds     the empty text
// Display formats go through the checked formatter; raises only what the value conversions raise.
CStrPP FormatVariableValue(CDDVariable& variable);

// Seconds since 1970-01-01 00:00 UTC as "DD-MM-YYYY" (day and month two digits, the year as it
// is). Times before 1970 follow the proleptic Gregorian calendar.
CStrPP FormatDate(int32_t time);
// The time of day of the same value as "hh:mm:ss".
CStrPP FormatTime(int32_t time);
