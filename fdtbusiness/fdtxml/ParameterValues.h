#pragma once
// Reading values back from FDT documents: the value an fdt:Variant carries (as the variable
// converter writes it), and the fitting of a tag to the device's text encoding.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/variant/Variant.h"

namespace kv::xml {
class Element;
}

namespace kv::fdtbusiness {

// The value an fdt:DtmVariable (or an fdt:Variant itself) carries, by its dataType: texts, dates
// and binary data as written; "float"/"double" from the leading number ("." always, none: 0);
// "int"/"unsigned"/"index" and enumerator indexes as 16-bit integers, their text when they do not
// fit; bit enumerations as the OR of their entries' indexes. A missing attribute gives Null.
// Nullopt when nothing can be determined (no fdt:Variant, an unknown dataType, no value element,
// no readable index).
std::optional<Variant> ReadFdtVariantValue(const xml::Element& element);

// Whether a value read back may be stored into a password variable: the mask the writer put in
// place of the secret leaves the variable unchanged.
bool IsMaskedPassword(const Variant& value);

// The tag as a device variable of that kind and size holds it: upper case, cut to the smaller of
// size and the tag's length; for ascii (7) every character outside printable ASCII, for packed
// ascii (8) every character outside blank to "_", becomes "?". Other kinds keep the tag.
// Nullopt when the cut length exceeds 255.
std::optional<std::string> FitTag(const std::string& tag, int32_t kind, int32_t size);

}  // namespace kv::fdtbusiness
