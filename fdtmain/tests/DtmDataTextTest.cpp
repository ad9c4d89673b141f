#include <gtest/gtest.h>

#include <numeric>

#include "fdtmain/DtmDataText.h"

namespace {

using namespace kv::fdtmain;

std::vector<uint8_t> Bytes(std::size_t n) {
  std::vector<uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x9D * (i + 1));
  return b;
}

TEST(DtmDataText, TheExampleOfTwoBytes) {
  const std::vector<uint8_t> data{0x61, 0x62};
  EXPECT_EQ(EncodeDtmData(data), (std::u16string{0x4104, 0xC4C3, 0x0001, 0xFFFF}));
  EXPECT_EQ(DecodeDtmData(std::u16string{0x4104, 0xC4C3, 0x0001, 0xFFFF}), data);
}

TEST(DtmDataText, LengthsUnitsAndFillers) {
  struct Case {
    std::size_t length;
    std::size_t units;  // header and terminator included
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
    const std::size_t dataUnits = (8 * even + 14) / 15;
    ASSERT_EQ(text.size() - dataUnits - 2, even != 0 && even % 30 == 0 ? 1u : 0u) << length;
    ASSERT_EQ(DecodedDtmDataLength(kDtmDataPacked, 2 * (text.size() - 1)), even) << length;
    const auto back = DecodeDtmData(text);
    ASSERT_TRUE(back && back->size() == even && std::equal(data.begin(), data.end(), back->begin())) << length;
  }
}

TEST(DtmDataText, ByteModeIsReadAndWritten) {
  const std::vector<uint8_t> data{0x00, 0x5A, 0xFF};
  const std::u16string text = EncodeDtmData(data, kDtmDataBytes);
  EXPECT_EQ(text, (std::u16string{0x4004, 0x4004, 0x4A54, 0x4FF4}));
  EXPECT_EQ(DecodeDtmData(text), data);
  EXPECT_EQ(DecodedDtmDataLength(kDtmDataBytes, 6), 3u);
}

TEST(DtmDataText, HostileTextsDecodeWithinTheirLength) {
  // No header, or a mode that is neither 0 nor 1: no data at all.
  EXPECT_FALSE(DecodeDtmData(u""));
  EXPECT_FALSE(DecodeDtmData(std::u16string{ByteForm(2), 0x0001}));
  // The header alone, and a text cut short, decode to what their length allows.
  EXPECT_EQ(DecodeDtmData(std::u16string{0x4104}), std::vector<uint8_t>{});
  EXPECT_EQ(DecodeDtmData(std::u16string{0x4104, 0xFFFF, 0xFFFF, 0xFFFF}), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(DecodedDtmDataLength(kDtmDataPacked, 0), 0u);
  EXPECT_EQ(DecodedDtmDataLength(kDtmDataPacked, 2), 0u);
}

}  // namespace
