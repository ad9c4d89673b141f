/*
 * Tests the byte form of a property bag, written by BagToBytes and read by BagFromBytes. A sample
 * bag of many value types goes through both directions, and its bytes are then damaged in several
 * ways that must be refused. The damage offsets rest on the layout that the small one-property
 * test spells out.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/com/BagBytes.h"
#include "platform/variant/Variant.h"

namespace {

using kv::BagFromBytes;
using kv::BagToBytes;
using kv::ComPtr;

// Includes values that a wrong width or sign would spoil, such as 60000 and 4000000000. The text
// is 10 bytes long: ü and ß take two each in UTF-8, and the zero inside must not end it. "Empty"
// has to stay first, because the damage test counts offsets from it.
std::vector<std::pair<std::string, Variant>> SampleProperties() {
  return {{"Empty", Variant()},
          {"Null", Variant::Null()},
          {"I1", Variant(int8_t{-5})},
          {"UI1", Variant(uint8_t{200})},
          {"I2", Variant(int16_t{-300})},
          {"UI2", Variant(uint16_t{60000})},
          {"Bool", Variant(true)},
          {"False", Variant(false)},
          {"I4", Variant(int32_t{-70000})},
          {"UI4", Variant(uint32_t{4000000000u})},
          {"Int", Variant::FromInt(7)},
          {"UInt", Variant::FromUInt(8)},
          {"Error", Variant::FromError(E_FAIL)},
          {"R4", Variant(1.5f)},
          {"I8", Variant(int64_t{-1} << 40)},
          {"UI8", Variant(uint64_t{1} << 63)},
          {"R8", Variant(0.1)},
          {"Cy", Variant::FromCurrency(123456)},
          {"Date", Variant::FromDate(45000.25)},
          {"Text", Variant(std::string("Grüße \0x", 10))},
          {"Bytes", Variant(SafeArray::FromBytes(std::vector<uint8_t>{1, 2, 0, 255}, 1))},
          {"NoBytes", Variant(SafeArray::FromBytes(std::vector<uint8_t>{}))}};
}

std::vector<uint8_t> SampleBytes() {
  auto bag = kv::CreateMemoryPropertyBag();
  for (const auto& [name, value] : SampleProperties()) EXPECT_EQ(bag->Write(name, value), S_OK);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(BagToBytes(bag.Get(), &bytes), S_OK);
  return bytes;
}

TEST(BagBytes, RoundTripKeepsEveryValueItsTypeAndTheOrder) {
  const std::vector<uint8_t> bytes = SampleBytes();
  ComPtr<IPropertyBag> back;
  ASSERT_EQ(BagFromBytes(bytes, &back), S_OK);
  std::vector<std::string> names;
  ASSERT_EQ(kv::QueryAs<IPropertyBagContents>(back.Get())->Names(&names), S_OK);
  const auto sample = SampleProperties();
  ASSERT_EQ(names.size(), sample.size());
  for (std::size_t i = 0; i < sample.size(); ++i) {
    EXPECT_EQ(names[i], sample[i].first);
    Variant value;
    ASSERT_EQ(back->Read(sample[i].first, value, nullptr), S_OK);
    EXPECT_EQ(value.Type(), sample[i].second.Type()) << names[i];
    EXPECT_TRUE(value == sample[i].second) << names[i];
  }
  // Encoding the decoded bag again must give the same bytes, which also catches differences that
  // the comparison of values would not show.
  std::vector<uint8_t> again;
  ASSERT_EQ(BagToBytes(back.Get(), &again), S_OK);
  EXPECT_EQ(again, bytes);
}

TEST(BagBytes, LayoutIsLittleEndianWithMagicVersionAndCount) {
  auto bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(bag->Write("A", Variant(int32_t{0x01020304})), S_OK);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(BagToBytes(bag.Get(), &bytes), S_OK);
  // Four bytes of magic, two of version and four of count make a 10-byte header. Then come a
  // four-byte name length, the name, a two-byte type tag and the value, low byte first.
  const std::vector<uint8_t> expected = {'K', 'V', 'P', 'B', 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'A', VT_I4, 0, 4, 3, 2, 1};
  EXPECT_EQ(bytes, expected);
}

TEST(BagBytes, ObjectReferencesHaveNoByteForm) {
  auto bag = kv::CreateMemoryPropertyBag();
  auto object = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(bag->Write("Obj", Variant(static_cast<IUnknown*>(object.Get()))), S_OK);
  // The 9 is a marker: a failed call must leave the output as it was.
  std::vector<uint8_t> bytes = {9};
  EXPECT_EQ(BagToBytes(bag.Get(), &bytes), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bytes, std::vector<uint8_t>{9});
}

TEST(BagBytes, DamagedContentsAreRefused) {
  const std::vector<uint8_t> good = SampleBytes();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The count starts at byte 6 and the first name length at byte 10. Setting byte 12 to 0x10 turns
  // the length 5 into 1048581. The tag of "Empty" follows its five letters, at 10 + 4 + 5 = 19.
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"foreign magic", [](auto& b) { b[0] = 'X'; }},
      {"other version", [](auto& b) { b[4] = 2; }},
      {"count beyond the values", [](auto& b) { b[6] += 1; }},
      {"count beyond the limit", [](auto& b) { b[9] = 0x7F; }},
      {"trailing byte", [](auto& b) { b.push_back(0); }},
      {"unknown tag", [](auto& b) { b[10 + 4 + 5] = 0x44; }},
      {"name longer than the rest", [](auto& b) { b[12] = 0x10; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(BagFromBytes(bytes, &bag), E_FAIL) << c.what;
    EXPECT_FALSE(bag) << c.what;
  }
  // Tries every shorter prefix, from no bytes to all but the last one.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(BagFromBytes(std::span(good).first(cut), &bag), E_FAIL) << "cut at " << cut;
  }
}

TEST(BagBytes, RepeatedNameIsRefused) {
  auto bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(bag->Write("a", Variant(int16_t{1})), S_OK);
  ASSERT_EQ(bag->Write("b", Variant(int16_t{2})), S_OK);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(BagToBytes(bag.Get(), &bytes), S_OK);
  // Header 10, name length 4, name 1, tag 2, 16-bit value 2 and the next name length 4 put the
  // second name at byte 23.
  bytes[10 + 4 + 1 + 2 + 2 + 4] = 'A';  // second name becomes "A", the same key as "a"
  ComPtr<IPropertyBag> back;
  EXPECT_EQ(BagFromBytes(bytes, &back), E_FAIL);
}

}  // namespace
