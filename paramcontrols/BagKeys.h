#pragma once
// Persisted properties of a control as one table walked by one loop: each key with its
// default (the same on both sides), the type it is read as, how it is applied and where its
// saved value comes from. A missing key reads as its default; a value equal to its default is
// not written.

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BRVTypes.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/PropertyBags.h"

namespace kv::brv {

template <class C>
struct BagKey {
  const char* name;
  Variant (*defaultOf)(const C&);
  VARTYPE readAs;  // VT_EMPTY: as stored
  void (*apply)(C&, const Variant&);
  Variant (*value)(C&);
};

// An OLE colour as a bag holds it (a 4-byte integer), and back.
inline Variant OleVariant(uint32_t colour) { return Variant(static_cast<int32_t>(colour)); }
inline uint32_t OleOf(const Variant& v) { return static_cast<uint32_t>(v.I4()); }

// A stored picture; a value that holds none is the run time's type mismatch.
inline kv::gui::Picture PictureOf(const Variant& v) {
  const auto p = kv::gui::Picture::FromVariant(v);
  if (!p) RaiseError(kErrTypeMismatch);
  return *p;
}

// Which keys (by index) ignore their own errors; the others end the load or save at the first.
using TolerantKeys = std::function<bool(std::size_t index)>;

namespace detail {
// A stored value that does not convert: the run time's error for it.
inline HRESULT ConversionError(HRESULT hr) {
  return Guard([hr] { RaiseError(hr == DISP_E_OVERFLOW ? kErrOverflow : kErrTypeMismatch); });
}
}  // namespace detail

// Reads the keys in table order and applies them.
template <class C>
HRESULT LoadBagKeys(IPropertyBag* bag, C& control, std::span<const BagKey<C>> keys, const TolerantKeys& tolerant) {
  if (!bag) return E_POINTER;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const BagKey<C>& key = keys[i];
    const bool ignore = tolerant && tolerant(i);
    Variant value;
    HRESULT hr = kv::gui::ReadBagProperty(bag, key.name, key.defaultOf(control), key.readAs, value);
    if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) hr = detail::ConversionError(hr);
    if (SUCCEEDED(hr)) hr = Guard([&] { key.apply(control, value); });
    if (FAILED(hr) && !ignore) return hr;
  }
  return S_OK;
}

// Writes the keys in the order given (indexes into the table).
template <class C>
HRESULT SaveBagKeys(IPropertyBag* bag, C& control, std::span<const BagKey<C>> keys,
                    const std::vector<std::size_t>& order, const TolerantKeys& tolerant) {
  if (!bag) return E_POINTER;
  for (const std::size_t i : order) {
    const BagKey<C>& key = keys[i];
    const bool ignore = tolerant && tolerant(i);
    Variant value;
    HRESULT hr = Guard([&] { value = key.value(control); });
    if (SUCCEEDED(hr)) hr = kv::gui::WriteBagProperty(bag, key.name, value, key.defaultOf(control));
    if (FAILED(hr) && !ignore) return hr;
  }
  return S_OK;
}

}  // namespace kv::brv
