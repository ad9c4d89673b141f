#pragma once
// clsFDT12PersistData: one named value that persists itself in a property bag ("NAME", "TYPE",
// "DATA"). An object reference is kept by reference: a bag holding one has no byte form.

#include <cstdint>
#include <string>

#include "platform/com/Persist.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

class clsFDT12PersistData {
public:
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const Variant& data() const { return data_; }
  void Setdata(Variant value) { data_ = std::move(value); }

  // Failures of the bag are returned.
  HRESULT WriteProperties(IPropertyBag* bag) const;
  // A missing NAME reads empty, a missing TYPE as 0; a missing DATA fails the load (E_INVALIDARG)
  // and leaves the value as it was.
  HRESULT ReadProperties(IPropertyBag* bag);

private:
  std::string name_;
  Variant data_;
};

}  // namespace kv::fdtbusiness
