#pragma once
// Reading the two-dimensional VT_ARRAY|VT_VARIANT tables that the presentation model and the
// observers hand over: rows and columns counted from 0 whatever the array's lower bounds.

#include <cstdint>
#include <string>

#include "platform/variant/Variant.h"

namespace kv::dtm {

// The number of rows of a VT_ARRAY|VT_VARIANT value; 0 for any other value.
int32_t TableRows(const Variant& table);
// Element (row, column); false when it cannot be read.
bool TableCell(const Variant& table, int32_t row, int32_t column, Variant* out);
// The text of a value ("" when it has none).
std::string VariantText(const Variant& value);
// The low 32 bits of a number (0 when the value is none).
int32_t VariantInt32(const Variant& value);

}  // namespace kv::dtm
