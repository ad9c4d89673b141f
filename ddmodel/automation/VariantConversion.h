#pragma once
// Values and texts across the automation boundary.
//
// Writing (VariantToCDDCommonVariant): the incoming value is changed into the automation type of
// the target kind's row and a tagged value of the row's result kind is built from it. The caller
// passes the kind of the value it writes into, so writing changes some kinds:
//   Boolean -> VT_BOOL -> Boolean          Integer -> VT_I4 -> Long     Long -> VT_I4 -> Long
//   Float -> VT_R4 -> Float                Double -> VT_R8 -> Double    Currency -> VT_R8 -> Currency
//   DateTime -> VT_R8 -> Double            String -> VT_BSTR -> String  Byte -> VT_UI1 -> Integer (0 ... 255)
//   UnsignedLong -> VT_UI4 -> UnsignedLong UnsignedInteger -> VT_UI4 -> UnsignedLong
//   Null or any other kind: nothing is converted, the result is Null.
// A value that cannot be changed into the row's type ("abc" into a Long, -1 into an UnsignedLong)
// gives the change's error and no result, so that the member writing it fails and changes nothing.
//
// Reading (CDDCommonVariantToVariant), by kind:
//   Boolean VT_BOOL (-1/0); Integer, Long VT_I4; Float VT_R4; Double VT_R8; Currency VT_R8;
//   DateTime VT_R8 holding the raw count (not an automation date); String VT_BSTR;
//   Byte VT_I4 read as a signed 8-bit number (200 reads -56); UnsignedLong VT_I4 with the same
//   32 bits (above 2147483647 reads negative); UnsignedInteger VT_I4 read as signed; Null and any
//   other VT_EMPTY.
//
// Texts are UTF-8 and handed out as stored (a multilingual text is not reduced to one language);
// a text ends at its first NUL.

#include <string>

#include "platform/com/ComBase.h"

class CDDCommonVariant;
class CStrPP;
class Variant;
enum enumVariantType : int32_t;

// S_OK with the converted value in `result`, or the conversion's error with `result` unchanged.
HRESULT VariantToCDDCommonVariant(const Variant& value, enumVariantType kind, CDDCommonVariant& result);
// Never fails: a value the model refuses to read (a by-pointer value) gives VT_EMPTY.
Variant CDDCommonVariantToVariant(const CDDCommonVariant& value);

namespace kv::automation {

std::string TextOut(const CStrPP& text);
CStrPP TextIn(const std::string& text);

}  // namespace kv::automation
