/*
 * Reads and writes an array row's elements by index, ignoring writes to an unusable one. SetSize
 * must have made storage once before CurrentValue can answer.
 */
#include "paramcontrols/ArrayValues.h"

#include "paramcontrols/BRVErrors.h"

namespace kv::brv {

namespace {
constexpr int32_t kErrOutOfMemory = 7;
}

Variant ArrayValues::CurrentValue() const {
  if (!made_ || values_.empty()) RaiseError(kErrSubscript);
  return Usable(current_) ? values_[std::size_t(current_)] : values_[0];
}

void ArrayValues::SetCurrentValue(const Variant& value) {
  if (Usable(current_)) values_[std::size_t(current_)] = value;
}

void ArrayValues::SetSize(int32_t n) {
  // Checked before size_ changes, so a refused size leaves the row untouched. RunTimeErrorText has
  // no entry for 7, hence the explicit text.
  if (n > kMaxSize) RaiseError(kErrOutOfMemory, std::nullopt, std::string("Out of memory"));
  size_ = n;
  if (n >= 1) {
    values_.assign(std::size_t(n), Variant());
    made_ = true;
  }
}

Variant ArrayValues::Value(int32_t index) const {
  return Usable(index) ? values_[std::size_t(index)] : Variant::Null();
}

void ArrayValues::SetValue(int32_t index, const Variant& value) {
  if (Usable(index)) values_[std::size_t(index)] = value;
}

}  // namespace kv::brv
