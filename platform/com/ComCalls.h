#pragma once
// Calls of another object's interfaces from inside a library that raises its failures as
// exceptions. The library names how it raises them with a policy type:
//
//   struct Failure {
//     static void Raise(HRESULT hr);  // a failed call; the callee's error record is still set
//     static void RaiseMissing();     // a getter gave no object where the caller needs one
//   };
//
// Both throw the library's own exception, or do nothing in a library that lets such failures pass
// (IgnoreFailures, which traces a failed call): then a failed getter gives what it left in its
// result and a missing object gives the empty result. ComCalls<Failure> gives:
//   Check(hr)                  a failed HRESULT raised, else hr (as a plain int32_t: a call that is
//                              only checked stands alone as a statement)
//   NotNull(p)                 p, or the missing-object failure for null
//   Val<R>(p, &Itf::get_X)     a plain value of a getter (any arguments before the result)
//   Get<R>(p, &Itf::get_X)     an object of a getter, null when there is none
//   Elements<Itf>(list)        the elements of a list or set in its enumeration order

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/com/ComBase.h"
#include "platform/variant/EnumVariant.h"

namespace kv {

// The policy of a client that lets failed calls and missing objects pass; a failed call leaves a
// trace.
struct IgnoreFailures {
  static void Raise(HRESULT hr) { kv::IgnoreFailed(hr, "a call whose failure the client lets pass"); }
  static void RaiseMissing() {}
};

template <class Failure>
struct ComCalls {
  static std::int32_t Check(HRESULT hr) {
    if (FAILED(hr)) Failure::Raise(hr);
    return hr;
  }

  template <class T>
  static T* NotNull(T* object) {
    if (!object) Failure::RaiseMissing();
    return object;
  }
  template <class T>
  static T* NotNull(const ComPtr<T>& object) {
    return NotNull(object.Get());
  }

  template <class R, class Obj, class Itf, class... P, class... A>
  static R Val(Obj* object, HRESULT (Itf::*member)(P...), A&&... args) {
    R result{};
    if (Obj* present = NotNull(object)) Check((present->*member)(std::forward<A>(args)..., &result));
    return result;
  }
  template <class R, class Obj, class Itf, class... P, class... A>
  static R Val(const ComPtr<Obj>& object, HRESULT (Itf::*member)(P...), A&&... args) {
    return Val<R>(object.Get(), member, std::forward<A>(args)...);
  }

  template <class R, class Obj, class Itf, class... P, class... A>
  static ComPtr<R> Get(Obj* object, HRESULT (Itf::*member)(P...), A&&... args) {
    ComPtr<R> result;
    if (Obj* present = NotNull(object))
      Check((present->*member)(std::forward<A>(args)..., result.ReleaseAndGetAddressOf()));
    return result;
  }
  template <class R, class Obj, class Itf, class... P, class... A>
  static ComPtr<R> Get(const ComPtr<Obj>& object, HRESULT (Itf::*member)(P...), A&&... args) {
    return Get<R>(object.Get(), member, std::forward<A>(args)...);
  }

  // Elements that are no objects or do not offer Itf are left out.
  template <class Itf, class Container>
  static std::vector<ComPtr<Itf>> Elements(Container* container) {
    return CollectionElements<Itf>(container, [](HRESULT hr) { Check(hr); });
  }
};

}  // namespace kv
