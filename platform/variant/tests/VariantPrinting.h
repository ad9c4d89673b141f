/*
 * Prints the tag number, then the text form or, for VT_ERROR, the code in hex; values without a
 * text form show the tag alone.
 */
#pragma once
// Readable Variants in test failure messages.

#include "platform/variant/Variant.h"

#include <ostream>

inline void PrintTo(const Variant& v, std::ostream* os) {
  *os << "vt=" << v.Type();
  Variant text;
  if (SUCCEEDED(VariantChangeType(text, v, VT_BSTR)))
    *os << " \"" << text.Bstr() << '"';
  else if (v.Type() == VT_ERROR)
    *os << " hr=0x" << std::hex << static_cast<uint32_t>(v.Error()) << std::dec;
}
