#pragma once
// Reading model objects inside the library: one property (its failure raised as the model's
// error, AutomationError), the tolerant look-up of a response code, and the tests the compares
// share (class Dynamic or Local, validity, equal values, equal to what the device holds).

#include <cstdint>
#include <string>
#include <string_view>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "platform/com/ComBase.h"

namespace kv::fdtbusiness {

// Obj may be an interface derived from the one that declares the getter.
template <class T, class Obj, class Declaring>
T Read(Obj* object, HRESULT (Declaring::*getter)(T*)) {
  T value{};
  Check((object->*getter)(&value));
  return value;
}

template <class Itf, class Obj, class Declaring>
ComPtr<Itf> ReadObject(Obj* object, HRESULT (Declaring::*getter)(Itf**)) {
  ComPtr<Itf> value;
  Check((object->*getter)(value.ReleaseAndGetAddressOf()));
  return value;
}

// The code of that value among the variable's response codes; null when not listed or when any
// step of the look-up fails.
inline ComPtr<ICDDResponseCode> FindResponseCode(ICDDVariable* variable, int32_t code) {
  ComPtr<ICDDResponseCodeSpecifier> specifier;
  ComPtr<ICDDResponseCodeSet> set;
  ComPtr<ICDDResponseCode> found;
  if (FAILED(variable->get_ResponseCodes(specifier.ReleaseAndGetAddressOf())) || !specifier ||
      FAILED(specifier->get_ResponseCodeSet(set.ReleaseAndGetAddressOf())) || !set ||
      FAILED(set->get_Item(code, found.ReleaseAndGetAddressOf())))
    return nullptr;
  return found;
}

// Whether a variable or array is of the class Dynamic or Local: never value-compared.
template <class Itf>
bool IsDynamicOrLocal(Itf* object) {
  ComPtr<ICDDVariableClass> variableClass;
  Check(object->get_Class(variableClass.ReleaseAndGetAddressOf()));
  if (!variableClass) return false;
  bool dynamic = false;
  bool local = false;
  Check(variableClass->get_ClassInfo(i_ddvCDynamic, &dynamic));
  Check(variableClass->get_ClassInfo(i_ddvCLocal, &local));
  return dynamic || local;
}

template <class Itf>
bool Valid(Itf* object) {
  bool valid = false;
  Check(object->get_Validity(&valid));
  return valid;
}

// Whether two variables hold equal values (two without value count as equal).
inline bool SameValue(ICDDVariable* a, ICDDVariable* b) {
  ComPtr<ICDDCommonVariant> left;
  ComPtr<ICDDCommonVariant> right;
  Check(a->get_Value(left.ReleaseAndGetAddressOf()));
  Check(b->get_Value(right.ReleaseAndGetAddressOf()));
  if (!left || !right) return !left && !right;
  bool same = false;
  Check(left->CompareToCDDCommonVariant(right.Get(), &same));
  return same;
}

// Whether the value read from the device equals the data set's as the device holds it. A text
// field keeps a shorter text padded with blanks to its size, so a text read back counts as equal
// to the stored one when the two differ only by blanks at the end.
inline bool SameDeviceValue(ICDDVariable* device, ICDDVariable* stored) {
  if (SameValue(device, stored)) return true;
  ComPtr<ICDDCommonVariant> read;
  ComPtr<ICDDCommonVariant> held;
  Check(device->get_Value(read.ReleaseAndGetAddressOf()));
  Check(stored->get_Value(held.ReleaseAndGetAddressOf()));
  if (!read || !held) return false;
  Variant readValue;
  Variant heldValue;
  Check(read->get_ValueAsVariant(&readValue));
  Check(held->get_ValueAsVariant(&heldValue));
  if (readValue.Type() != VT_BSTR || heldValue.Type() != VT_BSTR) return false;
  const auto unpadded = [](const std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    return std::string_view(text).substr(0, end == std::string::npos ? 0 : end + 1);
  };
  return unpadded(readValue.Bstr()) == unpadded(heldValue.Bstr());
}

}  // namespace kv::fdtbusiness
