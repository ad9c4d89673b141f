// The four limit-alarm records of the analog-input block, read from the simulated transmitter
// through the real device package: unacknowledged (1 byte), state (1), time stamp (8, a time
// value), subcode (2) and value (4, float) follow each other, 16 bytes as a device of this profile
// sends them, so the fields after the stamp land in their own variables.

#include <gtest/gtest.h>

#include <cstring>

#include "fdtbusiness/tests/WrapperRig.h"

namespace {

using businesstest::WrapperRig;
using kv::ComPtr;
using kv::devicesim::BlockType;

// A field of the record as the engine holds it after the read.
Variant Read(WrapperRig& rig, int32_t id) {
  ComPtr<ICDDDefinition> definition = rig.Definition(id);
  EXPECT_TRUE(definition) << id;
  Variant value;
  if (!definition) return value;
  ComPtr<ICDDCommonVariant> held;
  EXPECT_EQ(rig.model.model->ReadVariableValue(i_ddmaTOnline, definition.Get(), held.ReleaseAndGetAddressOf()), S_OK);
  if (held) {
    EXPECT_EQ(held->get_ValueAsVariant(&value), S_OK);
  }
  return value;
}

// The field's display text as the engine holds it.
std::string DisplayText(WrapperRig& rig, int32_t id) {
  ComPtr<ICDDDefinition> definition = rig.Definition(id);
  ComPtr<ICDDVariable> variable;
  if (!definition ||
      FAILED(rig.model.model->get_Variable(i_ddmaTOnline, definition.Get(), variable.ReleaseAndGetAddressOf())) ||
      !variable)
    return "(none)";
  std::string text;
  EXPECT_EQ(variable->get_DisplayString(&text), S_OK);
  return text;
}

int32_t ReadNumber(WrapperRig& rig, int32_t id) {
  Variant v = Read(rig, id);
  EXPECT_EQ(v.ChangeType(VT_I4), S_OK) << id;
  return v.Type() == VT_I4 ? v.I4() : -1;
}

TEST(AlarmRecordTest, EachFieldAfterTheTimeStampLandsInItsVariable) {
  WrapperRig rig;
  const struct {
    const char* record;
    int32_t relativeIndex;
    int32_t firstItem;  // unacknowledged; state, time stamp, subcode and value follow
  } records[] = {
      {"upper alarm", 30, 138},
      {"upper warning", 31, 143},
      {"lower warning", 32, 148},
      {"lower alarm", 33, 153},
  };
  uint8_t n = 0;
  for (const auto& r : records) {
    SCOPED_TRACE(r.record);
    ++n;
    // The transmitter's record has the layout the package reads.
    std::optional<std::vector<uint8_t>> bytes =
        rig.transmitter->GetMemory().Peek(BlockType::Function, 1, r.relativeIndex);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 16u);
    const float value = 12.5f * n;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    // Unacknowledged, state, the stamp (1234 ms, 5 min, 14 h, day n with day of week 2, month 7,
    // year 2021, one further octet), subcode 0xA0nn, the value big-endian.
    const uint8_t stamp[8] = {0xD2, 0x04, 5, 14, static_cast<uint8_t>(n | (2 << 5)), 7, 121, 0x5A};
    *bytes = {n, static_cast<uint8_t>(n + 1)};
    bytes->insert(bytes->end(), stamp, stamp + 8);
    bytes->insert(bytes->end(), {0xA0, n});
    for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back(static_cast<uint8_t>(bits >> shift));
    ASSERT_TRUE(rig.transmitter->GetMemory().Poke(BlockType::Function, 1, r.relativeIndex, *bytes));

    EXPECT_EQ(ReadNumber(rig, r.firstItem), n);
    EXPECT_EQ(ReadNumber(rig, r.firstItem + 1), n + 1);
    // The stamp's eight bytes in a double's memory image, shown as a date and time.
    Variant held = Read(rig, r.firstItem + 2);
    ASSERT_EQ(held.Type(), VT_R8);
    const double d = held.R8();
    uint8_t image[8];
    std::memcpy(image, &d, 8);
    EXPECT_EQ(std::vector<uint8_t>(image, image + 8), std::vector<uint8_t>(stamp, stamp + 8));
    EXPECT_EQ(DisplayText(rig, r.firstItem + 2), "0" + std::to_string(n) + "-07-2021 thue 14:05,1234");
    EXPECT_EQ(ReadNumber(rig, r.firstItem + 3), 0xA000 + n);
    Variant read = Read(rig, r.firstItem + 4);
    ASSERT_EQ(read.ChangeType(VT_R8), S_OK);
    EXPECT_FLOAT_EQ(static_cast<float>(read.R8()), value);
  }
}

}  // namespace
