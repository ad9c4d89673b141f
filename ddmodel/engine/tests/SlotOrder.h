#pragma once
// Checks of the slot order of binary interfaces that separately compiled libraries (device
// packages) call: the vtable entry that a pointer to a virtual member designates.

#include <cstddef>
#include <cstring>

namespace enginetest {

// The g++ ABI stores a pointer to a virtual member as the entry's byte offset plus one. The
// destructor takes two entries (slot 0), so the member in slot n is entry n + 1.
template <class M>
std::ptrdiff_t VtableEntry(M member) {
  struct {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adjust;
  } raw;
  static_assert(sizeof(member) == sizeof(raw));
  std::memcpy(&raw, &member, sizeof raw);
  return (raw.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// One row of a slot table: the member, the entry it has and the slot it must have.
struct SlotRow {
  const char* name;
  std::ptrdiff_t entry;
  int slot;
};

}  // namespace enginetest

// A row for member `name` of class `cls` that must sit in slot `slot`.
#define KV_SLOT(cls, name, slot) \
  enginetest::SlotRow { #name, enginetest::VtableEntry(&cls::name), slot }
