/*
 * Converts between the three ways a data type is named: the description's text, the VarType
 * number, and the object model's type kind with a size in bits. Each function scans constant
 * tables from the front and keeps no state, so calls may come in any order. Input without a match
 * gives a neutral value, not an error.
 */
#include "guixml/GuiXmlTypes.h"

#include <array>
#include <utility>

namespace kv::guixml {

namespace {

// Read in both directions, so texts and numbers must both stay unique, or the first entry would
// win. Types such as TYPE_DD_BITSTRING and TYPE_DD_BUTTON have no entry. The array size must be
// raised when an entry is added.
constexpr std::array<std::pair<std::string_view, VarType>, 35> kTypeTexts{{
    {"DD_FLOAT", TYPE_DD_FLOAT},
    {"DD_DOUBLE", TYPE_DD_DOUBLE},
    {"DD_INT8", TYPE_DD_INT8},
    {"DD_INT16", TYPE_DD_INT16},
    {"DD_INT24", TYPE_DD_INT24},
    {"DD_INT32", TYPE_DD_INT32},
    {"DD_UINT8", TYPE_DD_UINT8},
    {"DD_UINT16", TYPE_DD_UINT16},
    {"DD_UINT24", TYPE_DD_UINT24},
    {"DD_UINT32", TYPE_DD_UINT32},
    {"DD_ULONG", TYPE_DD_ULONG},
    {"DD_ENUM8", TYPE_DD_ENUM8},
    {"DD_ENUM16", TYPE_DD_ENUM16},
    {"DD_ENUM24", TYPE_DD_ENUM24},
    {"DD_ENUM32", TYPE_DD_ENUM32},
    {"DD_BIT_ENUM8", TYPE_DD_BIT_ENUM8},
    {"DD_BIT_ENUM16", TYPE_DD_BIT_ENUM16},
    {"DD_BIT_ENUM24", TYPE_DD_BIT_ENUM24},
    {"DD_BIT_ENUM32", TYPE_DD_BIT_ENUM32},
    {"DD_DATE", TYPE_DD_DATE},
    {"DD_TIME", TYPE_DD_TIME},
    {"DD_DATETIME", TYPE_DD_DATETIME},
    {"DD_TIMEVALUE", TYPE_DD_TIMEVALUE},
    {"DD_INDEX", TYPE_DD_INDEX},
    {"DD_VISIBLE_STR", TYPE_DD_VISIBLE_STR},
    {"DD_VISIBLE_STR_PACKED", TYPE_DD_VISIBLE_STR_PACKED},
    {"DD_INT8_FP", TYPE_DD_INT8_FP},
    {"DD_INT16_FP", TYPE_DD_INT16_FP},
    {"DD_INT24_FP", TYPE_DD_INT24_FP},
    {"DD_INT32_FP", TYPE_DD_INT32_FP},
    {"DD_UINT8_FP", TYPE_DD_UINT8_FP},
    {"DD_UINT16_FP", TYPE_DD_UINT16_FP},
    {"DD_UINT24_FP", TYPE_DD_UINT24_FP},
    {"DD_UINT32_FP", TYPE_DD_UINT32_FP},
    {"DD_PASSWORD", TYPE_DD_PASSWORD},
}};

// Type kinds of the object model whose number depends on the size: the numbers for 8, 16, 24 and
// any other size in bits.
struct SizedKind {
  int32_t kind;
  std::array<int32_t, 4> bySize;
};
// These kinds must not also appear in kPlainKinds, since this table is searched first and would
// hide the plain entry.
constexpr SizedKind kSizedKinds[] = {
    {2, {TYPE_DD_INT8, TYPE_DD_INT16, TYPE_DD_INT24, TYPE_DD_INT32}},
    {3, {TYPE_DD_UINT8, TYPE_DD_UINT16, TYPE_DD_UINT24, TYPE_DD_UINT32}},
    {4, {TYPE_DD_ENUM8, TYPE_DD_ENUM16, TYPE_DD_ENUM24, TYPE_DD_ENUM32}},
    {5, {TYPE_DD_BIT_ENUM8, TYPE_DD_BIT_ENUM16, TYPE_DD_BIT_ENUM24, TYPE_DD_BIT_ENUM32}},
};
// Type kinds with one number whatever their size.
constexpr std::pair<int32_t, int32_t> kPlainKinds[] = {
    {0, TYPE_DD_FLOAT},       {1, TYPE_DD_DOUBLE},     {6, TYPE_DD_INDEX}, {7, TYPE_DD_VISIBLE_STR},
    {8, TYPE_DD_VISIBLE_STR}, {10, TYPE_DD_BITSTRING}, {14, TYPE_DD_DATE}, {15, TYPE_DD_TIME},
    {16, TYPE_DD_DATETIME},   {17, TYPE_DD_TIME},
};

}  // namespace

VarType VarTypeFromText(std::string_view text) {
  for (const auto& [t, type] : kTypeTexts)
    if (t == text) return type;
  return TYPE_UNKNOWN;
}

std::string_view VarTypeText(VarType type) {
  for (const auto& [t, ty] : kTypeTexts)
    if (ty == type) return t;
  // Reached for TYPE_UNKNOWN too, so text that was not recognised does not survive a round trip.
  return {};
}

int32_t VarTypeOf(int32_t typeKind, int32_t sizeInBits) {
  for (const SizedKind& k : kSizedKinds) {
    if (k.kind != typeKind) continue;
    // Every branch returns, so a matching kind never reaches the plain table. Kind 2 with 16 bits
    // gives TYPE_DD_INT16, which is 4; kind 3 with 12 bits takes the default and gives
    // TYPE_DD_UINT32, which is 10.
    switch (sizeInBits) {
      case 8: return k.bySize[0];
      case 16: return k.bySize[1];
      case 24: return k.bySize[2];
      default: return k.bySize[3];
    }
  }
  for (const auto& [kind, number] : kPlainKinds)
    if (kind == typeKind) return number;
  // Same value as TYPE_UNKNOWN; kinds 9 and 11 end here, for example.
  return 0;
}

}  // namespace kv::guixml
