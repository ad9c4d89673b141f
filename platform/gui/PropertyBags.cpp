#include "platform/gui/PropertyBags.h"

namespace kv::gui {

HRESULT ReadBagProperty(IPropertyBag* bag, const std::string& name, const Variant& def, VARTYPE vt, Variant& out) {
  if (!bag) return E_POINTER;
  Variant v;
  const HRESULT hr = bag->Read(name, v, nullptr);
  if (hr == E_INVALIDARG) v = def;  // no such property
  else if (FAILED(hr)) return hr;
  if (vt != VT_EMPTY && v.Type() != vt) {
    const HRESULT c = v.ChangeType(vt);
    if (FAILED(c)) return c;
  }
  out = std::move(v);
  return S_OK;
}

HRESULT WriteBagProperty(IPropertyBag* bag, const std::string& name, const Variant& value, const Variant& def) {
  if (!bag) return E_POINTER;
  if (value == def) return S_OK;
  return bag->Write(name, value);
}

}  // namespace kv::gui
