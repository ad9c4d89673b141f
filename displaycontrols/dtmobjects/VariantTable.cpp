/*
 * Element reads and number and text conversions that fall back instead of passing on an error: a
 * wrong type or a failed conversion gives 0, false or "". Conversions work on a copy, so the
 * caller's value keeps its type.
 */
#include "displaycontrols/dtmobjects/VariantTable.h"

namespace kv::dtm {

int32_t TableRows(const Variant& table) {
  if (table.Type() != (VT_ARRAY | VT_VARIANT)) return 0;
  return static_cast<int32_t>(table.Array().Count());
}

bool TableCell(const Variant& table, int32_t row, int32_t column, Variant* out) {
  if (table.Type() != (VT_ARRAY | VT_VARIANT)) return false;
  const SafeArray& array = table.Array();
  if (array.Dimensions() != 2) return false;
  // Added in 64 bits, so an index near INT32_MAX cannot overflow before the check below. With a
  // lower bound of 1, row 2 reads element 3.
  const int64_t r = static_cast<int64_t>(array.DimensionBound(0).lowerBound) + row;
  const int64_t c = static_cast<int64_t>(array.DimensionBound(1).lowerBound) + column;
  if (r > INT32_MAX || c > INT32_MAX) return false;
  return SUCCEEDED(array.GetElement(static_cast<int32_t>(r), static_cast<int32_t>(c), *out));
}

std::string VariantText(const Variant& value) {
  if (value.Type() == VT_BSTR) return value.Bstr();
  Variant copy = value;
  if (FAILED(copy.ChangeType(VT_BSTR))) return {};
  return copy.Bstr();
}

int32_t VariantInt32(const Variant& value) {
  if (value.Type() == VT_I4) return value.I4();
  Variant copy = value;
  // The cast keeps the low 32 bits: 4294967295 becomes -1.
  if (SUCCEEDED(copy.ChangeType(VT_I8))) return static_cast<int32_t>(static_cast<uint32_t>(copy.I8()));
  copy = value;
  if (SUCCEEDED(copy.ChangeType(VT_UI8))) return static_cast<int32_t>(static_cast<uint32_t>(copy.UI8()));
  return 0;
}

}  // namespace kv::dtm
