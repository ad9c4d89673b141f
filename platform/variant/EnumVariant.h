#pragma once
// IEnumVARIANT: walks a sequence of values one or a few at a time (the collections of the
// automation interfaces hand one out for their _NewEnum). CreateEnumVariant makes the standard
// enumerator over a snapshot: the values are copied once, later changes of their source do not
// show, and clones share the snapshot but keep their own position.

#include <cstdint>
#include <vector>

#include "platform/com/ComBase.h"
#include "platform/variant/Variant.h"

struct IEnumVARIANT : IUnknown {
  KV_INTERFACE_ID("{00020404-0000-0000-C000-000000000046}");

  // Copies up to `count` values from the current position into items[0 .. count-1] and moves
  // on. S_OK when all `count` were there, S_FALSE when fewer (0 at the end). `fetched` gets the
  // number copied; it may be null only when count is 1 (else E_INVALIDARG). items null: E_POINTER.
  virtual HRESULT Next(uint32_t count, Variant* items, uint32_t* fetched) = 0;
  // Moves on by `count`; S_FALSE when that passes the end (the position is then the end).
  virtual HRESULT Skip(uint32_t count) = 0;
  // Back to the first value.
  virtual HRESULT Reset() = 0;
  // A new enumerator over the same values at the same position.
  virtual HRESULT Clone(IEnumVARIANT** result) = 0;

protected:
  ~IEnumVARIANT() = default;
};

namespace kv {

// The standard enumerator over a snapshot of `items`, with one reference.
ComPtr<IEnumVARIANT> CreateEnumVariant(std::vector<Variant> items);

// The elements of a collection (anything with get__NewEnum), in its order, as Itf; elements that
// are no objects or do not offer Itf are left out. `check` gets get__NewEnum's result (it throws
// the caller's error for a failure).
template <class Itf, class Container, class CheckFn>
std::vector<ComPtr<Itf>> CollectionElements(Container* container, CheckFn&& check) {
  std::vector<ComPtr<Itf>> out;
  if (!container) return out;
  ComPtr<IUnknown> unknown;
  check(container->get__NewEnum(unknown.ReleaseAndGetAddressOf()));
  ComPtr<IEnumVARIANT> enumerator = QueryAs<IEnumVARIANT>(unknown.Get());
  if (!enumerator) return out;
  for (;;) {
    Variant item;
    uint32_t fetched = 0;
    if (enumerator->Next(1, &item, &fetched) != S_OK || fetched == 0) break;
    if (item.Type() != VT_UNKNOWN) continue;
    if (ComPtr<Itf> element = QueryAs<Itf>(item.Unknown())) out.push_back(std::move(element));
  }
  return out;
}

}  // namespace kv
