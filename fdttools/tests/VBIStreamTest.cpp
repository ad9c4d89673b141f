/*
 * Drives `VBIStream` through in-memory streams and pins down the record layout byte by byte. The
 * fixture's `Written` and `Read` turn byte vectors into streams and back, `ByteArray` and `Bytes`
 * do the same for variants, and `Header` supplies the expected prefix. Input without that prefix
 * must come back as the whole stream, while a damaged record must fail and leave the caller's
 * variant alone. `ShortStream` stands in for a stream whose reads stop early.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fdttools/VBIStream.h"
#include "platform/com/Persist.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::fdttools;
using kv::ComPtr;

// Builds a one-dimensional array with lower bound 0. For VT_I1 each byte is reinterpreted as
// signed first, so 0xFF goes in as -1 rather than 255; every other type gets the plain value 0 to
// 255. Passing VT_I2 or VT_I4 yields arrays that Write has to refuse.
Variant ByteArray(const std::vector<uint8_t>& bytes, VARTYPE type = VT_UI1) {
  SafeArray a(type, static_cast<uint32_t>(bytes.size()), 0);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    EXPECT_EQ(a.PutElement(static_cast<int32_t>(i),
                           Variant(type == VT_I1 ? int32_t(static_cast<int8_t>(bytes[i])) : int32_t(bytes[i]))),
              S_OK);
  return Variant(std::move(a));
}

// Also checks the shape: whatever array type or lower bound was written, what is read must be
// unsigned bytes starting at index 0.
std::vector<uint8_t> Bytes(const Variant& v) {
  EXPECT_EQ(v.Type(), VT_ARRAY | VT_UI1);
  EXPECT_EQ(v.Array().LowerBound(), 0);
  std::vector<uint8_t> out;
  for (const Variant& e : v.Array().Elements()) out.push_back(e.UI1());
  return out;
}

std::vector<uint8_t> Header() {
  // The length 46 counts the text in two-byte characters with its terminator: 22 * 2 + 2. The four
  // length bytes themselves are not counted, so the header takes 50 bytes.
  std::vector<uint8_t> b = {46, 0, 0, 0};
  for (const char c : std::string("KvFdtTools.Stream V0.0")) b.insert(b.end(), {static_cast<uint8_t>(c), 0});
  b.insert(b.end(), {0, 0});
  return b;
}

struct StreamWrapper : ::testing::Test {
  ComPtr<VBIStream> wrapper = kv::MakeCom<VBIStream>();
  std::vector<uint8_t> Written(const Variant& buffer) {
    const auto stream = kv::CreateMemoryStream();
    EXPECT_EQ(wrapper->Write(stream.Get(), buffer), S_OK);
    // If the stream's bytes cannot be had, the empty vector makes the caller's comparison fail
    // instead of throwing here.
    return kv::StreamBytes(stream.Get()).value_or(std::vector<uint8_t>{});
  }
  // `at` is where the stream stands when the wrapper gets it, which matters because a record is
  // looked for at the current position and not at the start.
  std::vector<uint8_t> Read(std::vector<uint8_t> bytes, int64_t at = 0) {
    const auto stream = kv::CreateMemoryStream(std::move(bytes));
    EXPECT_EQ(stream->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
    Variant buffer;
    EXPECT_EQ(wrapper->Read(stream.Get(), &buffer), S_OK);
    return Bytes(buffer);
  }
};

TEST_F(StreamWrapper, RecordsAndTheirRoundTrip) {
  std::vector<uint8_t> empty = Header();
  empty.insert(empty.end(), {0, 0, 0, 0});
  EXPECT_EQ(Written(ByteArray({})), empty);
  // 50 header bytes plus a four-byte data length of zero.
  EXPECT_EQ(empty.size(), 54u);
  EXPECT_EQ(Read(empty), std::vector<uint8_t>{});

  const std::vector<uint8_t> three = Written(ByteArray({1, 2, 3}));
  ASSERT_EQ(three.size(), 57u);
  // The tail is the data length 3, low byte first, followed by the three bytes.
  EXPECT_EQ(std::vector<uint8_t>(three.end() - 7, three.end()), (std::vector<uint8_t>{3, 0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(Read(three), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Written(ByteArray({0xFF}, VT_I1)).back(), 0xFF);  // signed bytes are bytes too
  // A record read from where it starts, after other data.
  std::vector<uint8_t> behind = {9, 9};
  behind.insert(behind.end(), three.begin(), three.end());
  EXPECT_EQ(Read(behind, 2), (std::vector<uint8_t>{1, 2, 3}));
}

// Whatever Write is given, the stream holds afterwards either a record that reads back as the
// given bytes or nothing: a refused array leaves no stray bytes before the next record.
TEST_F(StreamWrapper, WriteTakesOnlyOneDimensionalByteArrays) {
  // Makes a 2 by 3 array holding 0, 1, 2 and 10, 11, 12, values that fit signed and unsigned bytes
  // alike, so only the number of dimensions can cause the refusal.
  const auto table = [](VARTYPE type) {
    SafeArray a(type, SafeArray::Bound{2, 0}, SafeArray::Bound{3, 0});
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(a.PutElement(r, c, Variant(int32_t(10 * r + c))), S_OK);
    return Variant(std::move(a));
  };
  // `readBack` matters only where `taken` is true. The empty table has no elements at all and is
  // still refused, so the dimensions decide and not the element count.
  const struct {
    const char* what;
    Variant buffer;
    bool taken;
    std::vector<uint8_t> readBack;
  } cases[] = {
      {"bytes", ByteArray({1, 2, 0xFF}), true, {1, 2, 0xFF}},
      {"signed bytes", ByteArray({0x80, 0x7F}, VT_I1), true, {0x80, 0x7F}},
      {"empty bytes", ByteArray({}), true, {}},
      {"bytes with lower bound 5", Variant(SafeArray::FromBytes(std::vector<uint8_t>{4, 5}, 5)), true, {4, 5}},
      {"table of bytes", table(VT_UI1), false, {}},
      {"table of signed bytes", table(VT_I1), false, {}},
      {"empty table of bytes", Variant(SafeArray(VT_UI1, SafeArray::Bound{0, 0}, SafeArray::Bound{0, 0})), false, {}},
      {"16-bit numbers", ByteArray({1, 2}, VT_I2), false, {}},
      {"32-bit numbers", ByteArray({1, 2}, VT_I4), false, {}},
      {"texts", Variant(SafeArray(VT_BSTR, 2, 0)), false, {}},
      {"variants", Variant(SafeArray(VT_VARIANT, 2, 0)), false, {}},
      {"a number", Variant(int32_t(7)), false, {}},
      {"empty", Variant(), false, {}},
  };
  const std::vector<uint8_t> next = {9, 8, 7};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto stream = kv::CreateMemoryStream();
    EXPECT_EQ(wrapper->Write(stream.Get(), c.buffer), c.taken ? S_OK : E_FAIL);
    uint64_t size = 0;
    ASSERT_EQ(stream->GetSize(&size), S_OK);
    // Three bytes taken give 54 + 3 = 57; a refused array must leave the stream at size 0.
    EXPECT_EQ(size, c.taken ? 54u + c.readBack.size() : 0u);
    // The record that follows reads back whole after this one.
    ASSERT_EQ(wrapper->Write(stream.Get(), ByteArray(next)), S_OK);
    // There is no seek between the two writes, so the second record lands where the first ended.
    // After this rewind the reads follow on in the same way, which works only if Read stops
    // exactly behind the record it took.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    if (c.taken) {
      Variant first;
      ASSERT_EQ(wrapper->Read(stream.Get(), &first), S_OK);
      EXPECT_EQ(Bytes(first), c.readBack);
    }
    Variant second;
    ASSERT_EQ(wrapper->Read(stream.Get(), &second), S_OK);
    EXPECT_EQ(Bytes(second), next);
  }
}

TEST_F(StreamWrapper, AnythingElseIsReadWholeFromTheStart) {
  const std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // From position 4 the next four bytes are 5, 6, 7, 8, which do not start a header. The result is
  // all ten bytes, including the four before the starting position.
  EXPECT_EQ(Read(raw, 4), raw);
  std::vector<uint8_t> other = Header();
  // Index 4 holds the low byte of the first character and 6 that of the second. The length 46
  // stays right, so only a comparison of the text can tell this from a record.
  other[6] = 'w';  // one character of the header differs
  other.insert(other.end(), {1, 0, 0, 0, 0x42});
  EXPECT_EQ(Read(other), other);
  EXPECT_EQ(Read({}), std::vector<uint8_t>{});
  // Header lengths that are no header of ours: odd, huge, beyond the stream.
  for (uint32_t length : {45u, 0x7FFFFFFFu, 48u, 0u}) {
    // The length is laid out low byte first with only two bytes behind it. Thus 48 is even and
    // small but still runs past the end of this six-byte stream.
    std::vector<uint8_t> b = {static_cast<uint8_t>(length),
                              static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length >> 16),
                              static_cast<uint8_t>(length >> 24),
                              7,
                              7};
    EXPECT_EQ(Read(b), b) << length;
  }
}

TEST_F(StreamWrapper, HostileDataLengthsAreRefusedBeforeAllocation) {
  // Three data bytes follow the length, so 4 is the smallest claim that is too large; the other
  // two are far beyond the stream.
  for (uint32_t n : {4u, 0x10000000u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> b = Header();
    b.insert(b.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                       static_cast<uint8_t>(n >> 24), 1, 2, 3});
    // A value that Read would not produce, so any write to the buffer before the failure shows.
    Variant buffer(int32_t(5));
    EXPECT_EQ(wrapper->Read(kv::CreateMemoryStream(b).Get(), &buffer), E_FAIL) << n;
    EXPECT_EQ(buffer, Variant(int32_t(5)));  // unchanged
  }
}

// A stream over bytes that hands out only the first `budget` of them: past that its read fails, or
// (`fails` false) gives fewer bytes than asked with S_OK, as a stream whose size promises more than
// it can read.
class ShortStream final : public kv::ComObject<ShortStream, IStream, kv::ComVia<ISequentialStream, IStream>> {
public:
  // `budget` counts bytes over all reads together. Seek does not restore it, so bytes read a
  // second time are charged again.
  ShortStream(std::vector<uint8_t> bytes, uint32_t budget, bool fails)
      : inner_(kv::CreateMemoryStream(std::move(bytes))), budget_(budget), fails_(fails) {}
  HRESULT Read(void* pv, uint32_t cb, uint32_t* bytesRead) override {
    uint32_t got = 0;
    // The count goes into a local because the caller may pass null for `bytesRead`, and the budget
    // must shrink either way.
    const HRESULT hr = inner_->Read(pv, std::min(cb, budget_), &got);
    budget_ -= got;
    if (bytesRead) *bytesRead = got;
    // With 2 bytes of budget left and 4 asked, the caller gets 2 bytes and a count of 2 in both
    // modes; `fails_` only decides whether the result is STG_E_READFAULT or the inner stream's
    // own.
    return got < cb && fails_ ? STG_E_READFAULT : hr;
  }
  HRESULT Write(const void* pv, uint32_t cb, uint32_t* bytesWritten) override {
    return inner_->Write(pv, cb, bytesWritten);
  }
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* at) override { return inner_->Seek(move, origin, at); }
  HRESULT SetSize(uint64_t size) override { return inner_->SetSize(size); }
  HRESULT GetSize(uint64_t* size) override { return inner_->GetSize(size); }

private:
  ComPtr<IStream> inner_;
  uint32_t budget_;
  bool fails_;
};

TEST_F(StreamWrapper, AFailedOrShortReadFailsAndLeavesTheBufferAsItWas) {
  std::vector<uint8_t> record = Header();  // 50 bytes, then the length 3 and the bytes 1 2 3
  record.insert(record.end(), {3, 0, 0, 0, 1, 2, 3});
  const std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const struct {
    const char* name;
    const std::vector<uint8_t>& bytes;
    // 52 ends after two of the four length bytes (50 + 2), 56 after two of the three data bytes
    // (54 + 2), and 5 halfway through the ten raw bytes.
    uint32_t budget;
  } cases[] = {
      {"inside the length", record, 52}, {"inside the bytes", record, 56}, {"a stream without header", raw, 5}};
  for (const auto& c : cases) {
    for (const bool fails : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (fails ? ", failing" : ", short"));
      const auto stream = kv::MakeCom<ShortStream>(c.bytes, c.budget, fails);
      Variant buffer(int32_t(5));
      EXPECT_EQ(wrapper->Read(stream.Get(), &buffer), E_FAIL);
      EXPECT_EQ(buffer, Variant(int32_t(5)));
    }
  }
  // The whole stream within the budget reads as before.
  Variant buffer;
  // The budget equals the record, 50 + 4 + 3 = 57, so a request reaching even one byte further
  // would get STG_E_READFAULT.
  ASSERT_EQ(wrapper->Read(kv::MakeCom<ShortStream>(record, 57, true).Get(), &buffer), S_OK);
  EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(StreamWrapper, RefusedArgumentsWriteNothing) {
  const auto stream = kv::CreateMemoryStream();
  for (const Variant& bad : {Variant(int32_t(3)), ByteArray({1, 2}, VT_I4), Variant(std::string("text"))})
    EXPECT_EQ(wrapper->Write(stream.Get(), bad), E_FAIL);
  // Starts at 1 so that the zero checked below must have come from GetSize.
  uint64_t size = 1;
  EXPECT_EQ(stream->GetSize(&size), S_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(wrapper->Write(nullptr, ByteArray({1})), E_FAIL);
  Variant buffer;
  EXPECT_EQ(wrapper->Read(nullptr, &buffer), E_FAIL);
  // A missing stream gives E_FAIL, a missing result variant E_POINTER.
  EXPECT_EQ(wrapper->Read(stream.Get(), nullptr), E_POINTER);
}

}  // namespace
