/*
 * Saves a named variant to a property bag as NAME, TYPE and DATA and restores it from there,
 * stopping at the first failed write.
 */
#include "fdtbusiness/businessobject/PersistData.h"

namespace kv::fdtbusiness {

HRESULT clsFDT12PersistData::WriteProperties(IPropertyBag* bag) const {
  if (!bag) return E_POINTER;
  HRESULT hr = bag->Write("NAME", Variant(name_));
  if (SUCCEEDED(hr)) hr = bag->Write("TYPE", Variant(static_cast<int32_t>(data_.Type())));
  if (SUCCEEDED(hr)) hr = bag->Write("DATA", data_);
  return hr;
}

HRESULT clsFDT12PersistData::ReadProperties(IPropertyBag* bag) {
  if (!bag) return E_POINTER;
  Variant name{std::string()};
  // A missing name or type falls back to a default, whereas DATA is required and its error is
  // returned.
  if (FAILED(bag->Read("NAME", name, nullptr))) name = Variant(std::string());
  Variant type{int16_t{0}};
  if (FAILED(bag->Read("TYPE", type, nullptr))) type = Variant(int16_t{0});
  Variant value;
  const HRESULT hr = bag->Read("DATA", value, nullptr);
  if (FAILED(hr)) return hr;
  // A reference (type 9) comes back as the object itself; anything else as its value.
  if (type.I2() == 9 && value.Type() != VT_UNKNOWN) return E_INVALIDARG;
  // Both members change only after every check has passed, so a failed read leaves the object as
  // it was.
  name_ = name.Bstr();
  data_ = std::move(value);
  return S_OK;
}

}  // namespace kv::fdtbusiness
