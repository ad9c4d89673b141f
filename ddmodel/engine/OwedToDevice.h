#pragma once
// What the DTM owes the device: device variables that the package's write actions change in the
// device for a while (a block taken out of service, an alarm limit switched off), each with the
// value to put back. The package names the variables that may be owed and the method that puts
// them back (its exports GetOwedItems and GetPutBackMethod); its actions owe a value just before
// their write goes out; every write of the variable that the device takes settles it; the state is
// saved with the DTM in a record of its own (WriteOwedRecord).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ddmodel/engine/PackageOwedItem.h"
#include "ddmodel/foundation/CDDCommonVariant.h"

struct OwedValue {
  int32_t device = 0;
  CDDCommonVariant value;
};

// A value a device variable can be given back: a number (an integer kind or a real that is not
// NaN). Infinities and the switched-off limits (+-3.4E38) are values like any other.
bool DeviceCanHold(const CDDCommonVariant& value);

class OwedToDevice {
public:
  // The package's owed items (in the order they are put back) and its put-back method (item ID, 0:
  // none). Nothing is owed after a binding.
  void Bind(std::span<const PackageOwedItem> items, int32_t putBackMethod);
  std::span<const PackageOwedItem> Items() const { return m_Items; }
  int32_t PutBackMethod() const { return m_PutBackMethod; }
  bool IsItem(int32_t device) const;

  // The device is owed `value` for the variable; false (nothing changes) for a variable that is
  // no owed item or a value the device cannot hold.
  bool Owe(int32_t device, const CDDCommonVariant& value);
  std::optional<CDDCommonVariant> Owed(int32_t device) const;
  // A write of the variable that the device took; true when it was owed.
  bool Settle(int32_t device);
  // The block a device variable belongs to (what addresses its writes), or none.
  using BlockOf = std::function<std::optional<std::pair<int32_t, int32_t>>(int32_t device)>;
  // What a write of `device` with `value` must wait for: an item of the same block that is still
  // owed and comes before `device` in the put-back order, when the write puts back what `device` is
  // owed (a block's mode back in service while one of its alarm limits is still switched off).
  // Nothing when the write may go: `device` is owed nothing or something else than `value`.
  std::optional<int32_t> PutBackWaitsFor(int32_t device, const CDDCommonVariant& value, const BlockOf& blockOf) const;
  // Everything owed, in the items' order.
  const std::vector<OwedValue>& Values() const { return m_Owed; }
  bool Empty() const { return m_Owed.empty(); }
  // Takes `values` whole (a loaded record): false, and nothing changes, when one names no owed
  // item, names one twice or holds a value the device cannot hold.
  bool Replace(const std::vector<OwedValue>& values);
  // Whether the last load was refused because it owed the device a value the device cannot hold.
  bool LoadRefusedValue() const { return m_LoadRefusedValue; }
  void NoteLoadRefusedValue(bool refused) { m_LoadRefusedValue = refused; }

private:
  bool m_LoadRefusedValue = false;
  std::vector<PackageOwedItem> m_Items;
  int32_t m_PutBackMethod = 0;
  std::vector<OwedValue> m_Owed;  // in m_Items' order
};

// The saved record (little-endian): signature "OWED" (0x4445574F), version 1, count, then per value
// the device variable's ID, the value's type (enumVariantType) and the value: 4 bytes IEEE for a
// Float, 8 for a Double, a signed 32-bit integer for every integer kind.
constexpr int32_t kOwedRecordSignature = 0x4445574F;
void WriteOwedRecord(std::ostream& stream, const std::vector<OwedValue>& values);
// True when the stream's next four bytes are the record's signature (nothing is consumed).
bool OwedRecordFollows(std::istream& stream);
// Reads a record whole; ESerializeException on damage and on a type it does not write. Whether the
// device can hold each value is the taker's question (DeviceCanHold).
std::vector<OwedValue> ReadOwedRecord(std::istream& stream);
