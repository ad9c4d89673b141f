#pragma once
// The values of an array row: elements 0 ... Size - 1, one of them current, and the element
// type the host declares (carried only).

#include <cstdint>
#include <vector>

#include "paramcontrols/BRVTypes.h"
#include "platform/variant/Variant.h"

namespace kv::brv {

class ArrayValues {
public:
  // Most elements an array row holds; a larger Size raises the run time's out-of-memory error.
  static constexpr int32_t kMaxSize = 1 << 20;

  int32_t ArrayType() const { return type_; }
  void SetArrayType(int32_t type) { type_ = type; }
  int32_t CurrentIndex() const { return current_; }
  void SetCurrentIndex(int32_t index) { current_ = index; }
  // The current element when its index is usable, else element 0; raises 9 (subscript out of
  // range) when no storage was ever made.
  Variant CurrentValue() const;
  // Stored into the current element when its index is usable, else ignored.
  void SetCurrentValue(const Variant& value);
  int32_t Size() const { return size_; }
  // n >= 1 makes the storage anew, every element Empty; a smaller n keeps the storage while no
  // index is usable.
  void SetSize(int32_t n);
  // Null unless index is usable.
  Variant Value(int32_t index) const;
  void SetValue(int32_t index, const Variant& value);

private:
  bool Usable(int32_t index) const { return index >= 0 && index < size_; }

  std::vector<Variant> values_;
  bool made_ = false;
  int32_t size_ = 0;
  int32_t current_ = -1;
  int32_t type_ = brvTypeString;
};

}  // namespace kv::brv
