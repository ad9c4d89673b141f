#include "platform/gui/PropertyBags.h"

namespace kv::gui {

HRESULT ReadBagProperty(IPropertyBag* bag, const std::string& name, const Variant& def, VARTYPE vt, Variant& out) {
  if (!bag) return E_POINTER;
  Variant v;
  const HRESULT hr = bag->Read(name, v, nullptr);
  if (hr == E_INVALIDARG)
    v = def;  // no such property
  else if (FAILED(hr))
    return hr;
  if (vt != VT_EMPTY && v.Type() != vt) {
    const HRESULT c = v.ChangeType(vt);
    if (FAILED(c)) return c;
  }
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
    if (SUCCEEDED(bag->Read(n, v, nullptr))) out.emplace_back(n, std::move(v));
  }
  return out;
}

namespace {

bool IsNumber(VARTYPE t) {
  switch (t) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_BOOL: return true;
    default: return false;
  }
}

bool SameValue(const Variant& a, const Variant& b) {
  if (a.Type() == b.Type() || !IsNumber(a.Type()) || !IsNumber(b.Type())) return a == b;
  Variant x = a, y = b;
  return SUCCEEDED(x.ChangeType(VT_R8)) && SUCCEEDED(y.ChangeType(VT_R8)) && x.R8() == y.R8();
}

}  // namespace

HRESULT WriteBagProperty(IPropertyBag* bag, const std::string& name, const Variant& value, const Variant& def) {
  if (!bag) return E_POINTER;
  if (SameValue(value, def)) return S_OK;
  return bag->Write(name, value);
}

}  // namespace kv::gui
