/*
 * Keeps the values that device variables still have to be given back, and saves and loads them as
 * a record. Bind sets which variables may be owed and in what order; Owe adds or overwrites a
 * value, Settle removes it, and PutBackWaitsFor uses the order to hold back a write that comes too
 * early. The record functions know nothing of the bound items: ReadOwedRecord yields plain values,
 * which Replace checks before taking them. Bind must come first, since without items Owe and
 * Replace refuse every value.
 */
#include "ddmodel/engine/OwedToDevice.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "ddmodel/foundation/StreamIO.h"

namespace {

constexpr int32_t kOwedRecordVersion = 1;

// These kinds share one form in the record, a 32-bit integer. A kind that is neither listed here
// nor a real can be neither owed nor read back.
bool IsIntegerKind(enumVariantType type) {
  return type == i_vtBoolean || type == i_vtInteger || type == i_vtLong || type == i_vtByte ||
         type == i_vtUnsignedLong || type == i_vtUnsignedInteger;
}

CDDCommonVariant IntegerOfType(enumVariantType type, int32_t v) {
  switch (type) {
    case i_vtBoolean: return CDDCommonVariant(v != 0);
    case i_vtInteger: return CDDCommonVariant(static_cast<int>(v));
    case i_vtByte: return CDDCommonVariant(static_cast<char>(v));
    // The step through uint32_t prevents sign extension where unsigned long has 64 bits:
    // 4000000000 is read from the record as -294967296 and must become 4000000000 again.
    case i_vtUnsignedLong: return CDDCommonVariant(static_cast<unsigned long>(static_cast<uint32_t>(v)));
    case i_vtUnsignedInteger: return CDDCommonVariant(static_cast<unsigned int>(v));
    default: return CDDCommonVariant(static_cast<long>(v));
  }
}

// Two values the device holds alike: equal numbers, whatever their kinds (a mode written as an
// enumerator, owed as an integer).
bool SameNumber(const CDDCommonVariant& a, const CDDCommonVariant& b) {
  if (!DeviceCanHold(a) || !DeviceCanHold(b)) return false;
  const bool real = a.getVariantType() == i_vtFloat || a.getVariantType() == i_vtDouble ||
                    b.getVariantType() == i_vtFloat || b.getVariantType() == i_vtDouble;
  // One real operand is enough to compare both as doubles, so 3 equals 3.0 but not 3.5. Two
  // integers are compared without that detour.
  return real ? a.getDouble() == b.getDouble() : a.getLong() == b.getLong();
}

}  // namespace

bool DeviceCanHold(const CDDCommonVariant& value) {
  if (value.IsPointer()) return false;
  const enumVariantType type = value.getVariantType();
  // NaN is unequal even to itself, so a write putting it back could never be recognised by
  // comparing values.
  if (type == i_vtFloat || type == i_vtDouble) return !std::isnan(value.getDouble());
  return IsIntegerKind(type);
}

void OwedToDevice::Bind(std::span<const PackageOwedItem> items, int32_t putBackMethod) {
  m_Items.assign(items.begin(), items.end());
  m_PutBackMethod = putBackMethod;
  // The old values go with the old items, which keeps the rule that m_Owed holds only bound
  // variables, in their order.
  m_Owed.clear();
}

bool OwedToDevice::IsItem(int32_t device) const {
  return std::any_of(m_Items.begin(), m_Items.end(), [device](const PackageOwedItem& i) { return i.device == device; });
}

bool OwedToDevice::Owe(int32_t device, const CDDCommonVariant& value) {
  if (!IsItem(device) || !DeviceCanHold(value)) return false;
  for (OwedValue& owed : m_Owed) {
    if (owed.device != device) continue;
    // The order depends on the device alone, so an overwritten value keeps its place and no sort
    // is needed.
    owed.value = value;
    return true;
  }
  m_Owed.push_back({device, value});
  // In the items' order: the order in which they are put back.
  const auto rank = [this](int32_t id) {
    return std::find_if(m_Items.begin(), m_Items.end(), [id](const PackageOwedItem& i) { return i.device == id; }) -
           m_Items.begin();
  };
  // With items 10, 20, 30 and values owed for 10 and 30, owing 20 first gives 10, 30, 20 and then
  // 10, 20, 30. IsItem has passed for every entry, so rank always finds its item.
  std::stable_sort(m_Owed.begin(), m_Owed.end(),
                   [&](const OwedValue& a, const OwedValue& b) { return rank(a.device) < rank(b.device); });
  return true;
}

std::optional<CDDCommonVariant> OwedToDevice::Owed(int32_t device) const {
  for (const OwedValue& owed : m_Owed)
    if (owed.device == device) return owed.value;
  return std::nullopt;
}

// Example: 20 and then 10 are owed, both in block (1, 5). Writing the owed value to 10 returns 20;
// after Settle(20) the same write returns nothing and may go.
std::optional<int32_t> OwedToDevice::PutBackWaitsFor(int32_t device, const CDDCommonVariant& value,
                                                     const BlockOf& blockOf) const {
  const auto at =
      std::find_if(m_Owed.begin(), m_Owed.end(), [device](const OwedValue& o) { return o.device == device; });
  if (at == m_Owed.end() || !SameNumber(at->value, value)) return std::nullopt;
  const std::optional<std::pair<int32_t, int32_t>> block = blockOf(device);
  // Needed for the comparison below: two empty results compare equal, so variables without a block
  // would seem to share one.
  if (!block) return std::nullopt;
  // m_Owed is in the put-back order: what comes before `device` is put back before it.
  for (auto earlier = m_Owed.begin(); earlier != at; ++earlier)
    if (blockOf(earlier->device) == block) return earlier->device;
  return std::nullopt;
}

bool OwedToDevice::Settle(int32_t device) {
  const auto found =
      std::find_if(m_Owed.begin(), m_Owed.end(), [device](const OwedValue& owed) { return owed.device == device; });
  if (found == m_Owed.end()) return false;
  // Erasing keeps the order of the rest, so no sort is needed.
  m_Owed.erase(found);
  return true;
}

bool OwedToDevice::Replace(const std::vector<OwedValue>& values) {
  // The values are collected in a scratch object with the same items, so a refusal halfway leaves
  // this one untouched. Owed is asked before Owe, which would silently overwrite a duplicate. Owe
  // also sorts, so the order of the input does not matter.
  OwedToDevice taken;
  taken.m_Items = m_Items;
  for (const OwedValue& owed : values)
    if (taken.Owed(owed.device) || !taken.Owe(owed.device, owed.value)) return false;
  m_Owed = std::move(taken.m_Owed);
  return true;
}

void WriteOwedRecord(std::ostream& stream, const std::vector<OwedValue>& values) {
  WriteInt32(stream, kOwedRecordSignature);
  WriteInt32(stream, kOwedRecordVersion);
  WriteInt32(stream, static_cast<int32_t>(values.size()));
  for (const OwedValue& owed : values) {
    const enumVariantType type = owed.value.getVariantType();
    WriteInt32(stream, owed.device);
    // The enumerator's number is part of the saved format; renumbering enumVariantType would make
    // existing records unreadable or change their meaning.
    WriteInt32(stream, type);
    if (type == i_vtFloat)
      WriteFloat(stream, owed.value.getFloat());
    else if (type == i_vtDouble)
      WriteDouble(stream, owed.value.getDouble());
    else
      WriteInt32(stream, owed.value.getLong());
  }
}

bool OwedRecordFollows(std::istream& stream) {
  if (StreamBytesLeft(stream) < 4) return false;
  const std::istream::pos_type at = stream.tellg();
  const int32_t signature = ReadInt32(stream);
  // Goes back to the start of the record, because ReadOwedRecord reads the signature itself.
  stream.seekg(at);
  return signature == kOwedRecordSignature;
}

std::vector<OwedValue> ReadOwedRecord(std::istream& stream) {
  if (ReadInt32(stream) != kOwedRecordSignature) ThrowSerializeError("owed values: unknown record");
  if (ReadInt32(stream) != kOwedRecordVersion) ThrowSerializeError("owed values: unknown version");
  const int32_t count = ReadInt32(stream);
  // Each value takes at least 12 bytes.
  if (count < 0) ThrowSerializeError("owed values: impossible count");
  // Comes before the reserve, so that a damaged count is measured against the stream before memory
  // is requested for it. The product is formed in 64 bits: 200000000 values need 2400000000 bytes,
  // too many for int32_t.
  RequireBytes(stream, int64_t{count} * 12, "owed values");
  std::vector<OwedValue> values;
  values.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    OwedValue owed;
    owed.device = ReadInt32(stream);
    const auto type = static_cast<enumVariantType>(ReadInt32(stream));
    if (type == i_vtFloat) {
      owed.value = CDDCommonVariant(ReadFloat(stream));
    } else if (type == i_vtDouble) {
      owed.value = CDDCommonVariant(ReadDouble(stream));
    } else if (IsIntegerKind(type)) {
      owed.value = IntegerOfType(type, ReadInt32(stream));
    } else {
      ThrowSerializeError("owed values: unknown type");
    }
    values.push_back(std::move(owed));
  }
  return values;
}
