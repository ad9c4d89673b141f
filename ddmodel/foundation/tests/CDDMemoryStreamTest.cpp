/*
 * Exercises the in-memory stream buffer and the output, input and two-way streams built on it. The
 * buffer tracks a block, the count of bytes written, a growth increment and whether it owns the
 * block. Writing past the end moves the data into a larger block, so a pointer taken from str()
 * can go stale with the next write. The tests cover growth, blocks lent by a caller or another
 * buffer, switching from writing to reading, and seeking.
 */
#include "ddmodel/foundation/CDDMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"

namespace {

// Neighbouring bytes differ and the values repeat only after 256 bytes, so lost or shifted bytes
// show up. The offset lets a piece continue a longer pattern: Pattern(2, 3) gives 24 and 31, the
// last two bytes of Pattern(5).
std::string Pattern(size_t n, size_t offset = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    s[i] = static_cast<char>((i + offset) * 7 + 3);
  }
  return s;
}

TEST(MemoryStream, FirstGrowthAtTheByteBeyondTheBlock) {
  CDDOMemoryStream out(4096, 4096);
  const std::string data = Pattern(4097);
  // Fills the block exactly, which must not make it grow yet.
  out.write(data.data(), 4096);
  EXPECT_EQ(out.rdbuf()->getBlockSize(), 4096u);
  EXPECT_EQ(out.pcount(), 4096);
  out.put(data[4096]);
  ASSERT_TRUE(out.good());
  EXPECT_EQ(out.rdbuf()->getBlockSize(), 8192u);
  EXPECT_EQ(out.pcount(), 4097);
  // The block grew by the old increment, 4096 + 4096 = 8192, and the increment was doubled
  // afterwards for the next time.
  EXPECT_EQ(out.rdbuf()->getGrowth(), 8192);
  EXPECT_EQ(std::string(out.str(), 4097), data);
}

TEST(MemoryStream, GrowsPastFourMegabytesWithoutLosingBytes) {
  // Increments double up to 4 MB and then stay there; every block holds what was written.
  CDDOMemoryStream out(4096, 4096);
  std::vector<int32_t> increments;
  const size_t total = 20u << 20;  // 20 MB, beyond the 8 MB where a zero increment would appear
  const size_t chunk = 4096;       // at most one growth per write
  for (size_t written = 0; written < total; written += chunk) {
    const std::string data = Pattern(chunk, written);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << written;
    ASSERT_LE(static_cast<size_t>(out.pcount()), out.rdbuf()->getBlockSize());
    // Only changes are recorded, so the 4 MB increment appears once although several growths use
    // it.
    if (increments.empty() || increments.back() != out.rdbuf()->getGrowth()) {
      increments.push_back(out.rdbuf()->getGrowth());
    }
  }
  ASSERT_EQ(out.pcount(), static_cast<std::streamsize>(total));
  EXPECT_EQ(std::string(out.str(), total), Pattern(total));
  std::vector<int32_t> expected;
  // Eleven values from 4096 to 4 MB, each twice the one before.
  for (int32_t g = 4096; g <= 0x400000; g *= 2) {
    expected.push_back(g);
  }
  EXPECT_EQ(increments, expected);
  EXPECT_EQ(out.rdbuf()->getGrowth(), 0x400000);
}

TEST(MemoryStream, StrAndPcountAfterAWrite) {
  CDDOMemoryStream out(4096, 4096);
  out.write("0123456789", 10);
  EXPECT_EQ(out.pcount(), 10);
  // The length is given explicitly because the block is raw bytes, with no terminating zero to
  // rely on.
  EXPECT_EQ(std::string(out.str(), 10), "0123456789");
  EXPECT_TRUE(out.rdbuf()->ownsBlock());
  EXPECT_EQ(out.tellp(), std::streampos(10));
}

TEST(MemoryStream, InputOverCallersBlockReadsExactlyItsBytes) {
  const char block[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  CDDIMemoryStream in(block, sizeof block);
  EXPECT_EQ(in.str(), block);  // read in place, not copied
  EXPECT_FALSE(in.rdbuf()->ownsBlock());
  EXPECT_EQ(StreamBytesLeft(in), 12);
  char got[13] = {};
  in.read(got, 12);
  EXPECT_EQ(in.gcount(), 12);
  EXPECT_EQ(std::memcmp(got, block, 12), 0);
  // Reading exactly 12 bytes does not set the end state. Only this further attempt finds nothing
  // and sets it.
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
  EXPECT_TRUE(in.eof());
}

TEST(MemoryStream, ReadersSeeTheRemainingBytes) {
  // The explicit length is needed because the literal contains zero bytes, which would otherwise
  // end the string after its first byte.
  const std::string bytes("\x01\x00\x00\x00\x02\x00\x00\x00", 8);
  CDDIMemoryStream in(bytes.data(), bytes.size());
  EXPECT_EQ(ReadInt32(in), 1);
  EXPECT_EQ(StreamBytesLeft(in), 4);
  // Asking for 5 bytes with 4 left throws without consuming any, so the next read still finds the
  // 2.
  EXPECT_THROW(RequireBytes(in, 5, "block"), ECommonException);
  EXPECT_EQ(ReadInt32(in), 2);
  EXPECT_THROW(ReadInt32(in), ECommonException);
}

TEST(MemoryStream, OutputOverCallersBlockMovesToItsOwnWhenFull) {
  // The stream is given only the first 8 of these 16 bytes, and the filler shows any write beyond
  // them.
  char area[16];
  std::memset(area, '#', sizeof area);
  {
    CDDOMemoryStream out(area, 8, 8);
    out.write("abcde", 5);
    EXPECT_EQ(std::string(area, 5), "abcde");  // written in place
    EXPECT_EQ(out.str(), area);
    // Three of the ten bytes still fit, which completes the caller's area to abcdefgh. The rest go
    // to a block of the buffer's own, which also has to receive the first eight.
    out.write("fghijklmno", 10);
    ASSERT_TRUE(out.good());
    EXPECT_NE(out.str(), area);
    EXPECT_TRUE(out.rdbuf()->ownsBlock());
    EXPECT_EQ(out.pcount(), 15);
    EXPECT_EQ(std::string(out.str(), 15), "abcdefghijklmno");
  }
  EXPECT_EQ(std::string(area, 16), "abcdefgh########");  // nothing beyond the 8 bytes given
}

TEST(MemoryStream, WithoutGrowthAFullBlockRefusesFurtherBytes) {
  char area[8];
  std::memset(area, '#', sizeof area);
  CDDOMemoryStream out(area, 4, 0);
  // Four bytes are stored and two refused. The short count makes the stream set its bad state, but
  // the stored bytes remain.
  out.write("abcdef", 6);
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(out.pcount(), 4);
  EXPECT_EQ(std::string(area, 8), "abcd####");
}

TEST(MemoryStream, SyncMakesTheWrittenBytesReadableFromTheStart) {
  CDDMemoryStream io(16, 16);
  io.write("hello", 5);
  // The result is 1 here, not the -1 that signals failure. The call also cuts the readable area to
  // the 5 written bytes, where a fresh 16-byte stream reports all 16 as readable.
  EXPECT_EQ(io.rdbuf()->pubsync(), 1);
  EXPECT_EQ(StreamBytesLeft(io), 5);
  char got[6] = {};
  io.read(got, 5);
  EXPECT_STREQ(got, "hello");
  EXPECT_EQ(io.get(), std::char_traits<char>::eof());
}

TEST(MemoryStream, ReadAfterGrowthContinuesWhereReadingStopped) {
  CDDMemoryStream io(8, 8);
  const std::string data = Pattern(40);
  io.write(data.data(), 20);  // grows once: the get area ends at the put position of that growth
  std::string got(40, '\0');
  io.read(&got[0], 12);
  ASSERT_EQ(io.gcount(), 12);
  io.write(data.data() + 20, 20);
  // Reading resumes at byte 12 and must also see bytes written since the last read, so 40 - 12 =
  // 28 are available.
  io.read(&got[12], 28);
  ASSERT_EQ(io.gcount(), 28);
  EXPECT_EQ(got, data);
  EXPECT_EQ(io.get(), std::char_traits<char>::eof());
}

TEST(MemoryStream, SeekingTheGetPosition) {
  const std::string bytes = Pattern(10);
  CDDIMemoryStream in(bytes.data(), bytes.size());
  in.seekg(6);
  EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[6]));
  // Two before the end of 10 bytes is position 8, whatever was read before.
  in.seekg(-2, std::ios_base::end);
  EXPECT_EQ(in.tellg(), std::streampos(8));
  // One position beyond the end at 10, so the seek is refused.
  in.seekg(11);
  EXPECT_TRUE(in.fail());
}

// Every constructor form of the three streams.
struct ConstructorCase {
  const char* name;
  // Returns the common stream base so that one table can hold all three stream types. The caller's
  // block has 24 bytes, and the other buffer has a 32-byte block with increment 64.
  std::function<std::unique_ptr<std::ios>(char* callerBlock, CDDMemoryStreamBuf* other)> make;
  std::streamsize pcount;
  std::streamsize readable;  // in_avail of the fresh buffer
  size_t blockSize;
  int32_t growth;
  bool owned;
  bool overCaller;  // the block is the caller's block
  bool overOther;   // the block is the other buffer's block
};

class ConstructorTest : public ::testing::TestWithParam<ConstructorCase> {};

TEST_P(ConstructorTest, BlockPutAndGetAreas) {
  const ConstructorCase& c = GetParam();
  char caller[24] = {};
  // Declared before the stream, so the stream is destroyed first and never outlives the memory it
  // points to.
  CDDMemoryStreamBuf other(32, 64);
  std::unique_ptr<std::ios> stream = c.make(caller, &other);
  // The common stream base only gives a plain buffer pointer, so the cast is needed to reach the
  // block's size, growth and ownership.
  auto* buf = dynamic_cast<CDDMemoryStreamBuf*>(stream->rdbuf());
  ASSERT_NE(buf, nullptr);
  EXPECT_TRUE(stream->good());
  EXPECT_EQ(buf->pcount(), c.pcount);
  EXPECT_EQ(buf->in_avail(), c.readable);
  EXPECT_EQ(buf->getBlockSize(), c.blockSize);
  EXPECT_EQ(buf->getGrowth(), c.growth);
  EXPECT_EQ(buf->ownsBlock(), c.owned);
  EXPECT_EQ(buf->str() == caller, c.overCaller);
  EXPECT_EQ(buf->str() == other.str(), c.overOther);
}

// Input streams over existing bytes count the whole block as written, while output and two-way
// streams start at 0. Streams over another buffer take its size and increment but do not own the
// block. Input forms given no increment use 30000.
INSTANTIATE_TEST_SUITE_P(
    Forms, ConstructorTest,
    ::testing::Values(
        ConstructorCase{"OutOwned",
                        [](char*, CDDMemoryStreamBuf*) { return std::make_unique<CDDOMemoryStream>(4096, 4096); }, 0,
                        4096, 4096, 4096, true, false, false},
        ConstructorCase{"OutCaller",
                        [](char* b, CDDMemoryStreamBuf*) { return std::make_unique<CDDOMemoryStream>(b, 24, 100); }, 0,
                        24, 24, 100, false, true, false},
        ConstructorCase{"OutOther", [](char*, CDDMemoryStreamBuf* o) { return std::make_unique<CDDOMemoryStream>(o); },
                        0, 32, 32, 64, false, false, true},
        ConstructorCase{"InCaller",
                        [](char* b, CDDMemoryStreamBuf*) { return std::make_unique<CDDIMemoryStream>(b, 24); }, 24, 24,
                        24, 30000, false, true, false},
        ConstructorCase{"InOwned",
                        [](char*, CDDMemoryStreamBuf*) { return std::make_unique<CDDIMemoryStream>(size_t{50}); }, 0,
                        50, 50, 30000, true, false, false},
        ConstructorCase{"InOther", [](char*, CDDMemoryStreamBuf* o) { return std::make_unique<CDDIMemoryStream>(o); },
                        32, 32, 32, 64, false, false, true},
        ConstructorCase{"IoOwned", [](char*, CDDMemoryStreamBuf*) { return std::make_unique<CDDMemoryStream>(16, 8); },
                        0, 16, 16, 8, true, false, false},
        ConstructorCase{"IoCaller",
                        [](char* b, CDDMemoryStreamBuf*) { return std::make_unique<CDDMemoryStream>(b, 24, 8); }, 0, 24,
                        24, 8, false, true, false},
        ConstructorCase{"IoOther", [](char*, CDDMemoryStreamBuf* o) { return std::make_unique<CDDMemoryStream>(o); }, 0,
                        32, 32, 64, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryStream, StreamsOverAnotherBuffer) {
  CDDOMemoryStream out(64, 64);
  out.write("payload", 7);

  // An input stream over it reads the whole block: the written bytes, then the rest of the block.
  CDDIMemoryStream in(out.rdbuf());
  // Filled with x so that the zeros found after the payload must have come from the block itself,
  // 64 - 7 = 57 of them.
  std::string got(64, 'x');
  in.read(&got[0], 64);
  EXPECT_EQ(in.gcount(), 64);
  EXPECT_EQ(got, std::string("payload") + std::string(57, '\0'));
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());

  // An output stream over it writes into the same block from its start.
  {
    CDDOMemoryStream over(out.rdbuf());
    over.write("PAY", 3);
  }
  // The inner stream has been destroyed by now, and the block survives because that stream did not
  // own it.
  EXPECT_EQ(std::string(out.str(), 7), "PAYload");

  // A null buffer gives an empty stream, not a crash.
  CDDIMemoryStream empty(static_cast<CDDMemoryStreamBuf*>(nullptr));
  EXPECT_EQ(empty.get(), std::char_traits<char>::eof());
}

TEST(MemoryStream, HandingABlockOnAsTheSystemDoes) {
  CDDOMemoryStream out(4096, 4096);
  // Writes 3000 * 4 = 12000 bytes, more than the first block holds, so the integers have to
  // survive growth.
  for (int32_t i = 0; i < 3000; ++i) {
    WriteInt32(out, i * 3);
  }
  // Copies up to the written count, not the block size, so reading ends exactly after the last
  // integer. The input stream reads this copy in place, so the copy must outlive it.
  std::vector<char> copy(out.str(), out.str() + out.pcount());
  CDDIMemoryStream in(copy.data(), copy.size());
  for (int32_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(ReadInt32(in), i * 3);
  }
  EXPECT_EQ(StreamBytesLeft(in), 0);
}

}  // namespace
