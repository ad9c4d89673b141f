/*
 * Applies the default-value rule on both sides of a property bag: reading fills in what is absent,
 * writing leaves out what equals the default.
 */
#include "platform/gui/PropertyBags.h"
#include "platform/variant/VariantTags.h"

namespace kv::gui {

HRESULT ReadBagProperty(IPropertyBag* bag, const std::string& name, const Variant& def, VARTYPE vt, Variant& out) {
  if (!bag) return E_POINTER;
  Variant v;
  const HRESULT hr = bag->Read(name, v, nullptr);
  // Only this code counts as absent; the default then takes the same path as a stored value, so a
  // default of 6 as VT_I2 read with VT_R4 comes out as 6.0f.
  if (hr == E_INVALIDARG)
    v = def;  // no such property
  else if (FAILED(hr))
    return hr;
  if (vt != VT_EMPTY && v.Type() != vt) {
    const HRESULT c = v.ChangeType(vt);
    if (FAILED(c)) return c;
  }
  // Assigned last, so each failure above leaves the caller's value alone.
  out = std::move(v);
  return S_OK;
}

std::vector<std::pair<std::string, Variant>> BagContents(IPropertyBag* bag) {
  std::vector<std::pair<std::string, Variant>> out;
  std::vector<std::string> names;
  const auto contents = kv::QueryAs<IPropertyBagContents>(bag);
  if (!contents || FAILED(contents->Names(&names))) return out;
  for (const std::string& n : names) {
    Variant v;
    // A property that fails to read is skipped and the rest are still listed.
    if (SUCCEEDED(bag->Read(n, v, nullptr))) out.emplace_back(n, std::move(v));
  }
  return out;
}

namespace {

// Numbers other than dates compare by value across their tags.
bool IsNumberButDate(VARTYPE t) { return t != VT_DATE && IsNumericTag(t); }

bool SameValue(const Variant& a, const Variant& b) {
  if (a.Type() == b.Type() || !IsNumberButDate(a.Type()) || !IsNumberButDate(b.Type())) return a == b;
  Variant x = a, y = b;
  // Both sides are converted as copies to VT_R8; a failed conversion counts as different, so the
  // value is written.
  return SUCCEEDED(x.ChangeType(VT_R8)) && SUCCEEDED(y.ChangeType(VT_R8)) && x.R8() == y.R8();
}

}  // namespace

HRESULT WriteBagProperty(IPropertyBag* bag, const std::string& name, const Variant& value, const Variant& def) {
  if (!bag) return E_POINTER;
  if (SameValue(value, def)) return S_OK;
  return bag->Write(name, value);
}

}  // namespace kv::gui
