/*
 * Checks the DTM data encoder and decoder against written-out units, unit counts and each other.
 * Packed mode pads the bytes to an even count and spreads their bits, lowest first, over units of
 * fifteen data bits above a set bit 0, between a header and a terminator; byte mode spends one
 * unit per byte. The last test fixes which altered texts are refused and which still decode.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <optional>

#include "fdtmain/DtmDataText.h"

namespace {

using namespace kv::fdtmain;

// The factor is odd, so the first zero byte comes at index 255; in shorter data a zero at the end
// can only be padding.
std::vector<uint8_t> Bytes(std::size_t n) {
  std::vector<uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x9D * (i + 1));
  return b;
}

// Read as 0x6261, the bytes shifted left by one with bit 0 set give 0xC4C3; the top bit, 0, moves
// into the next unit, leaving 0x0001.
TEST(DtmDataText, TheExampleOfTwoBytes) {
  const std::vector<uint8_t> data{0x61, 0x62};
  EXPECT_EQ(EncodeDtmData(data), (std::u16string{0x4104, 0xC4C3, 0x0001, 0xFFFF}));
  EXPECT_EQ(DecodeDtmData(std::u16string{0x4104, 0xC4C3, 0x0001, 0xFFFF}), data);
}

TEST(DtmDataText, LengthsUnitsAndFillers) {
  struct Case {
    std::size_t length;
    std::size_t units;  // header and terminator included
    // Expected when the padded length is a nonzero multiple of 30: 29 becomes 30, whose 240 bits
    // fill 16 units exactly.
    bool filler;
  } cases[] = {
      {0, 2, false},  {1, 4, false},   {2, 4, false},  {29, 19, true},
      {30, 19, true}, {31, 20, false}, {59, 35, true}, {60, 35, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::vector<uint8_t> data = Bytes(c.length);
    const std::u16string text = EncodeDtmData(data);
    ASSERT_EQ(text.size(), c.units);
    EXPECT_EQ(text.front(), 0x4104);
    EXPECT_EQ(text[text.size() - (c.filler ? 2 : 1)], kDtmDataTerminator);
    if (c.filler) {
      EXPECT_EQ(text.back(), kDtmDataFiller);
    }
    EXPECT_EQ(2 * (text.size() - 1), EncodedDtmDataLength(kDtmDataPacked, c.length));
    // The terminator 0xFFFF is odd too, so a data unit of fifteen set bits looks the same; only
    // its position tells them apart.
    for (const char16_t u : text.substr(1, text.size() - (c.filler ? 3 : 2))) EXPECT_EQ(u & 1, 1);

    const auto back = DecodeDtmData(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), c.length + (c.length & 1));  // an odd length brings one padding byte
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back->begin()));
    if (c.length & 1) {
      EXPECT_EQ(back->back(), 0);
    }
  }
}

TEST(DtmDataText, EveryLengthComesBackAndHasAtMostOneFiller) {
  for (std::size_t length = 0; length <= 400; ++length) {
    const std::vector<uint8_t> data = Bytes(length);
    const std::u16string text = EncodeDtmData(data);
    const std::size_t even = length + (length & 1);
    // Bits divided by 15, rounded up: 32 bytes have 256 bits and need 18 units.
    const std::size_t dataUnits = (8 * even + 14) / 15;
    ASSERT_EQ(text.size() - dataUnits - 2, even != 0 && even % 30 == 0 ? 1u : 0u) << length;
    ASSERT_EQ(DecodedDtmDataLength(kDtmDataPacked, 2 * (text.size() - 1)), even) << length;
    const auto back = DecodeDtmData(text);
    ASSERT_TRUE(back && back->size() == even && std::equal(data.begin(), data.end(), back->begin())) << length;
    // A store that cuts texts at a zero unit drops a zero filler: the data still comes back.
    if (text.back() != kDtmDataTerminator) {
      ASSERT_EQ(DecodeDtmData(std::u16string_view(text).substr(0, text.size() - 1)), back) << length;
    }
  }
}

// A byte's low nibble goes to bits 8 to 11 and its high nibble to bits 4 to 7, so 0x5A becomes
// 0x4A54. Three bytes stay three: this mode has neither padding nor terminator.
TEST(DtmDataText, ByteModeIsReadAndWritten) {
  const std::vector<uint8_t> data{0x00, 0x5A, 0xFF};
  const std::u16string text = EncodeDtmData(data, kDtmDataBytes);
  EXPECT_EQ(text, (std::u16string{0x4004, 0x4004, 0x4A54, 0x4FF4}));
  EXPECT_EQ(DecodeDtmData(text), data);
  EXPECT_EQ(DecodedDtmDataLength(kDtmDataBytes, 6), 3u);
}

TEST(DtmDataText, OnlyTextsTheEncoderCanMakeDecode) {
  const std::u16string two = EncodeDtmData(std::vector<uint8_t>{0x61, 0x62});  // 4104 C4C3 0001 FFFF
  // Units 1 to 16 hold the data. With one removed, the remaining fifteen would fit 28 bytes, a
  // length that takes no filler, yet the filler is still there.
  const std::u16string thirty = EncodeDtmData(Bytes(30));                      // ends in FFFF 0001
  const auto with = [](std::u16string text, std::size_t at, char16_t unit) {
    text[at] = unit;
    return text;
  };
  struct Case {
    const char* what;
    std::u16string text;
    std::optional<std::vector<uint8_t>> data;
  } cases[] = {
      {"no header", u"", std::nullopt},
      {"a mode of 2", std::u16string{ByteForm(2), 0x0001}, std::nullopt},
      {"a header that is no byte form", with(two, 0, 0x4105), std::nullopt},
      {"an even data unit", with(two, 1, 0xC4C2), std::nullopt},
      {"no terminator", two.substr(0, 3), std::nullopt},
      {"a unit after the terminator", two + u'\x0001', std::nullopt},
      {"a data unit cut away", two.substr(0, 2) + u'\xFFFF', std::nullopt},
      {"a flipped terminator", with(two, 3, 0xFFFE), std::nullopt},
      {"a mode-0 unit that is no byte form", std::u16string{ByteForm(0), 0x4005}, std::nullopt},
      {"a text of thirty bytes cut by a data unit", thirty.substr(0, 16) + thirty.substr(17), std::nullopt},
      {"the header alone", std::u16string{0x4104}, std::vector<uint8_t>{}},
      {"no data", std::u16string{0x4104, 0xFFFF}, std::vector<uint8_t>{}},
      // Padding bits and the filler were never fixed: whatever they hold, the data comes back.
      {"padding bits set", with(two, 2, 0xFFFD), std::vector<uint8_t>{0x61, 0x62}},
      {"another filler", with(thirty, 18, 0x1234), Bytes(30)},
  };
  // In 0xFFFD bit 1, the sixteenth data bit, is still 0; only the padding above it changed, so the
  // same two bytes return.
  for (const Case& c : cases) EXPECT_EQ(DecodeDtmData(c.text), c.data) << c.what;
  EXPECT_EQ(DecodedDtmDataLength(kDtmDataPacked, 0), 0u);
  EXPECT_EQ(DecodedDtmDataLength(kDtmDataPacked, 2), 0u);
}

}  // namespace
