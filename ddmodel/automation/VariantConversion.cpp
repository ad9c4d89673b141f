/*
 * Converts values and texts between automation's Variant and the model's tagged values. Writing
 * takes two steps: RowType picks the automation type for the target kind, the platform changes the
 * value into it, and Build makes the tagged value from the outcome. Reading is a single switch on
 * the stored kind. Both directions catch exceptions, but only writing can report an error.
 */
#include "ddmodel/automation/VariantConversion.h"

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "platform/variant/Variant.h"

namespace {

// The automation type each target kind is changed into; VT_EMPTY: no conversion.
VARTYPE RowType(enumVariantType kind) {
  switch (kind) {
    case i_vtBoolean: return VT_BOOL;
    case i_vtInteger:
    case i_vtLong: return VT_I4;
    case i_vtFloat: return VT_R4;
    case i_vtDouble:
    case i_vtCurrency:
    case i_vtDateTime: return VT_R8;
    case i_vtString: return VT_BSTR;
    case i_vtByte: return VT_UI1;
    case i_vtUnsignedLong:
    case i_vtUnsignedInteger: return VT_UI4;
    default: return VT_EMPTY;
  }
}

// Must stay in step with RowType: each case reads the Variant through the accessor of the type
// RowType chose for that kind. A kind added to one switch needs its counterpart in the other.
CDDCommonVariant Build(enumVariantType kind, const Variant& v) {
  switch (kind) {
    case i_vtBoolean: return CDDCommonVariant(v.Bool());
    case i_vtInteger:
    case i_vtLong: return CDDCommonVariant(static_cast<long>(v.I4()));
    case i_vtFloat: return CDDCommonVariant(v.R4());
    case i_vtDouble:
    case i_vtDateTime: return CDDCommonVariant(v.R8());
    // The casts in this switch select the constructor and thereby the resulting kind: long double
    // gives Currency, where a plain double would give Double.
    case i_vtCurrency: return CDDCommonVariant(static_cast<long double>(v.R8()));
    case i_vtString: return CDDCommonVariant(kv::automation::TextIn(v.Bstr()));
    case i_vtByte: return CDDCommonVariant(static_cast<int>(v.UI1()));
    case i_vtUnsignedLong:
    case i_vtUnsignedInteger: return CDDCommonVariant(static_cast<unsigned long>(v.UI4()));
    default: return CDDCommonVariant();
  }
}

}  // namespace

HRESULT VariantToCDDCommonVariant(const Variant& value, enumVariantType kind, CDDCommonVariant& result) {
  const VARTYPE type = RowType(kind);
  // Decided before the value is looked at, so even "abc" written to a Null value succeeds and
  // leaves Null.
  if (type == VT_EMPTY) {
    result = CDDCommonVariant();
    return S_OK;
  }
  try {
    Variant converted;
    // The change goes into a local, and the result is assigned only after Build has returned, so
    // an error leaves the caller's value alone.
    const HRESULT hr = VariantChangeType(converted, value, type);
    if (FAILED(hr)) return hr;
    result = Build(kind, converted);
    return S_OK;
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

Variant CDDCommonVariantToVariant(const CDDCommonVariant& value) {
  try {
    switch (value.getVariantType()) {
      case i_vtBoolean: return Variant(value.getBool());
      case i_vtInteger:
      // Both kinds are read through getInt, so an UnsignedInteger of 4294967295 comes out as -1.
      case i_vtUnsignedInteger: return Variant(static_cast<int32_t>(value.getInt()));
      case i_vtLong: return Variant(static_cast<int32_t>(value.getLong()));
      case i_vtFloat: return Variant(value.getFloat());
      case i_vtDouble: return Variant(value.getDouble());
      case i_vtCurrency: return Variant(static_cast<double>(value.getCurrency()));
      case i_vtDateTime: return Variant(static_cast<double>(value.getDateTime()));
      case i_vtString: return Variant(kv::automation::TextOut(value.getString()));
      // The inner cast makes the byte signed before it is widened: 200 is the bit pattern of -56,
      // and -56 is what the 32-bit result holds.
      case i_vtByte: return Variant(static_cast<int32_t>(static_cast<signed char>(value.getByte())));
      // Keeps the 32 bits and changes their meaning: 3000000000 reads as 3000000000 - 4294967296 =
      // -1294967296.
      case i_vtUnsignedLong: return Variant(static_cast<int32_t>(value.getUnsignedLong()));
      default: return Variant();
    }
  } catch (...) {
    TraceCaughtFailure();
    return Variant();
  }
}

namespace kv::automation {

std::string TextOut(const CStrPP& text) { return std::string(text.ptr()); }

// Passing a bare pointer drops the length, so a string holding "ab", a NUL and "cd" is stored as
// "ab".
CStrPP TextIn(const std::string& text) { return CStrPP(text.c_str()); }

}  // namespace kv::automation
