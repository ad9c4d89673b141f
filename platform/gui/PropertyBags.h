#pragma once
// Reading and writing persisted properties the way controls do: every read and write names a
// default; a missing property reads as the default, and a value equal to its default is not
// written.

#include <string>
#include <utility>
#include <vector>

#include "platform/com/Persist.h"
#include "platform/variant/Variant.h"

namespace kv::gui {

// Reads name: the stored value, or def when the bag has no such property. With vt other than
// VT_EMPTY the value is converted to vt; a value that does not convert gives
// DISP_E_TYPEMISMATCH (or the conversion's error) and leaves out unchanged. Other failures of
// the bag are returned as they are.
HRESULT ReadBagProperty(IPropertyBag* bag, const std::string& name, const Variant& def, VARTYPE vt, Variant& out);

// Every property of a bag that lists its contents (IPropertyBagContents) with its value, in the
// order first written; empty for a bag that does not list them.
std::vector<std::pair<std::string, Variant>> BagContents(IPropertyBag* bag);

// Writes name unless value equals def: the same value, numbers compared by value whatever
// their types (2 as VT_I4 equals the default 2 as VT_I2).
HRESULT WriteBagProperty(IPropertyBag* bag, const std::string& name, const Variant& value, const Variant& def);

}  // namespace kv::gui
