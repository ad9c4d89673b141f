/*
 * Checks the binary stream helpers in both directions: fixed little-endian bytes on writing, the
 * same values on reading, and one uniform exception when data runs out or a length makes no sense.
 * The short-read and length cases go through ExpectSerializeError, which feeds a byte string to a
 * read call and compares error number, source and text. Two hand-made stream buffers stand for
 * streams that cannot seek: one shows its remaining size through the get area, the other cannot
 * tell it, so the length checks run with and without a known size.
 */
#include "ddmodel/foundation/StreamIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>

#include "ddmodel/foundation/Exceptions.h"

namespace {

TEST(StreamIOTest, ScalarsAreLittleEndianFixedWidth) {
  std::ostringstream out;
  WriteInt32(out, 0x01020304);
  WriteInt16(out, -2);
  WriteUInt8(out, 0xAB);
  WriteUInt32(out, 0xFFFFFFFEu);
  WriteInt64(out, -1);
  WriteDouble(out, 1.0);
  WriteFloat(out, -2.0f);
  const std::string bytes = out.str();
  // The lengths are spelled out because a plain literal would end at its first zero byte. Traced:
  // -2 in 16 bits is 0xFFFE, stored as FE FF; 1.0 is 0x3FF0000000000000, so F0 3F come last; -2.0f
  // is 0xC0000000.
  const std::string expected = std::string("\x04\x03\x02\x01", 4) + std::string("\xFE\xFF", 2) + "\xAB" +
                               std::string("\xFE\xFF\xFF\xFF", 4) + std::string(8, '\xFF') +
                               std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8) + std::string("\x00\x00\x00\xC0", 4);
  EXPECT_EQ(bytes, expected);
}

TEST(StreamIOTest, RoundTrip) {
  std::stringstream s;
  WriteInt8(s, -128);
  WriteUInt16(s, 65535);
  WriteInt32(s, std::numeric_limits<int32_t>::min());
  WriteUInt64(s, std::numeric_limits<uint64_t>::max());
  WriteDouble(s, -0.1);
  WriteFloat(s, 3.5f);
  WriteDouble(s, std::numeric_limits<double>::infinity());
  WriteBytes(s, "xyz", 3);
  EXPECT_EQ(ReadInt8(s), -128);
  EXPECT_EQ(ReadUInt16(s), 65535);
  EXPECT_EQ(ReadInt32(s), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ReadUInt64(s), std::numeric_limits<uint64_t>::max());
  // The comparison is exact, since a double travels as its eight bytes without rounding.
  EXPECT_EQ(ReadDouble(s), -0.1);
  EXPECT_EQ(ReadFloat(s), 3.5f);
  EXPECT_TRUE(std::isinf(ReadDouble(s)));
  char text[3];
  ReadBytes(s, text, 3);
  EXPECT_EQ(std::string(text, 3), "xyz");
  EXPECT_EQ(StreamBytesLeft(s), 0);
}

// f is a plain function pointer, so the lambdas passed in cannot capture anything. A normal return
// counts as a failure, and an exception not derived from ECommonException leaves the helper and
// fails the calling test.
void ExpectSerializeError(void (*f)(std::istream&), const std::string& bytes, const char* description) {
  std::istringstream in(bytes);
  try {
    f(in);
    ADD_FAILURE() << "no error for " << bytes.size() << " bytes";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x80005000u);
    EXPECT_STREQ(e.getErrorSource(), "Deserialize");
    EXPECT_STREQ(e.getErrorDescription(), description);
  }
}

TEST(StreamIOTest, ShortReadsThrow) {
  ExpectSerializeError([](std::istream& s) { ReadInt32(s); }, "", "stream ends early");
  ExpectSerializeError([](std::istream& s) { ReadInt32(s); }, "abc", "stream ends early");
  ExpectSerializeError([](std::istream& s) { ReadInt16(s); }, "a", "stream ends early");
  ExpectSerializeError([](std::istream& s) { ReadDouble(s); }, "1234567", "stream ends early");
  ExpectSerializeError([](std::istream& s) { ReadUInt8(s); }, "", "stream ends early");
  ExpectSerializeError(
      [](std::istream& s) {
        char buf[8];
        ReadBytes(s, buf, sizeof buf);
      },
      "1234", "stream ends early");
}

TEST(StreamIOTest, RequireBytesRefusesImpossibleAndMissingLengths) {
  ExpectSerializeError([](std::istream& s) { RequireBytes(s, 5, "list"); }, "1234", "list: stream ends early");
  ExpectSerializeError([](std::istream& s) { RequireBytes(s, -1, "list"); }, "1234", "list: impossible length");
  // The stream is empty, yet the expected text is "impossible length": the upper limit has to be
  // tested before the bytes left.
  ExpectSerializeError([](std::istream& s) { RequireBytes(s, kMaxStreamLength + 1, "string"); }, "",
                       "string: impossible length");
  std::istringstream in("1234");
  EXPECT_NO_THROW(RequireBytes(in, 4, "list"));
  EXPECT_NO_THROW(RequireBytes(in, 0, "list"));
}

TEST(StreamIOTest, BytesLeftFollowsReads) {
  std::istringstream in(std::string(10, 'x'));
  EXPECT_EQ(StreamBytesLeft(in), 10);
  ReadInt32(in);
  EXPECT_EQ(StreamBytesLeft(in), 6);
  EXPECT_THROW(ReadDouble(in), ESerializeException);
  EXPECT_EQ(StreamBytesLeft(in), 0);  // a failed stream has nothing left
}

// A stream buffer whose get area is the whole block and that cannot seek, like the memory streams.
class BlockBuf : public std::streambuf {
public:
  // setg needs writable pointers, hence the non-const reference. The block is not copied and must
  // outlive the buffer. Seeking keeps the base class behaviour, which is to fail.
  explicit BlockBuf(std::string& block) { setg(block.data(), block.data(), block.data() + block.size()); }
};

// A stream buffer that hands out one byte at a time and cannot tell how much is left.
class TrickleBuf : public std::streambuf {
public:
  explicit TrickleBuf(std::string text) : mText(std::move(text)) {}

protected:
  // Exposes the next byte as a get area of length one over mChar, so the stream has to come back
  // here for the following byte. Past the end it reports eof.
  int_type underflow() override {
    if (mPos >= mText.size()) return traits_type::eof();
    mChar = mText[mPos++];
    setg(&mChar, &mChar, &mChar + 1);
    return traits_type::to_int_type(mChar);
  }

private:
  std::string mText;
  size_t mPos = 0;
  char mChar = 0;
};

TEST(StreamIOTest, BytesLeftOfUnseekableStreams) {
  std::string block(12, 'b');
  BlockBuf blockBuf(block);
  std::istream memory(&blockBuf);
  EXPECT_EQ(StreamBytesLeft(memory), 12);
  ReadInt64(memory);
  EXPECT_EQ(StreamBytesLeft(memory), 4);

  TrickleBuf trickle("abcdef");
  std::istream unknown(&trickle);
  EXPECT_EQ(StreamBytesLeft(unknown), -1);
  EXPECT_NO_THROW(RequireBytes(unknown, 100, "block"));  // cannot tell, so the read decides
}

TEST(StreamIOTest, ByteBlockReadsPiecewiseWhenTheSizeIsUnknown) {
  TrickleBuf trickle("abcdef");
  std::istream in(&trickle);
  EXPECT_EQ(ReadByteBlock(in, 4, "block"), "abcd");
  try {
    // Two bytes, "ef", are left after the first read, so this request must fail once they run out,
    // with the block's name in front of the text.
    ReadByteBlock(in, 1000000, "block");
    ADD_FAILURE() << "no error";
  } catch (const ESerializeException& e) {
    EXPECT_STREQ(e.getErrorDescription(), "block: stream ends early");
  }
  std::istringstream known("abc");
  EXPECT_THROW(ReadByteBlock(known, 4, "block"), ESerializeException);
}

TEST(StreamIOTest, ThrowSerializeErrorCarriesTheSystemNumber) {
  try {
    ThrowSerializeError("impossible length");
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x80005000u);
    EXPECT_STREQ(e.getErrorSource(), "Deserialize");
    EXPECT_STREQ(e.getErrorDescription(), "impossible length");
  }
}

}  // namespace
