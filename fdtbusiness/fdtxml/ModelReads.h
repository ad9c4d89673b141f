#pragma once
// Reading model objects inside the library: one property (its failure raised as the model's
// error, AutomationError), the tolerant look-up of a response code, and the tests the compares
// share (class Dynamic or Local, validity, equal values).

#include <cstdint>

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

}  // namespace kv::fdtbusiness
