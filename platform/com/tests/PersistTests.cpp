/*
 * Checks the in-memory persistence objects: a seekable byte stream, a property bag that converts
 * values on reading, and a storage of named streams. Reads and writes start at the stream's
 * current position and move it, so the steps of the stream tests depend on their order. ReadAll
 * collects what remains of a stream, and RecordingLog captures the errors that the bag reports.
 */
#include <gtest/gtest.h>

#include "platform/com/Persist.h"
#include "platform/variant/Variant.h"

using kv::ComPtr;

namespace {

// Reads from the current position, not from the start, and advances it. A single Read of at most
// 64 bytes is made, which is enough for the short streams here; longer content would be cut off.
std::vector<uint8_t> ReadAll(IStream* s) {
  std::vector<uint8_t> out(64);
  uint32_t n = 0;
  EXPECT_EQ(S_OK, s->Read(out.data(), static_cast<uint32_t>(out.size()), &n));
  out.resize(n);
  return out;
}

// Keeps name and code in the order of the calls and drops the description, so tests can match each
// failed read to its entry.
class RecordingLog : public kv::ComObject<RecordingLog, IErrorLog> {
public:
  HRESULT AddError(const std::string& name, HRESULT hr, const std::string&) override {
    entries.emplace_back(name, hr);
    return S_OK;
  }
  std::vector<std::pair<std::string, HRESULT>> entries;
};

}  // namespace

TEST(MemoryStream, ReadsWritesAndSeeks) {
  ComPtr<IStream> s = kv::CreateMemoryStream({1, 2, 3});
  uint64_t pos = 99;
  ASSERT_EQ(S_OK, s->Seek(0, STREAM_SEEK_END, &pos));
  EXPECT_EQ(3u, pos);
  const uint8_t more[] = {4, 5};
  uint32_t n = 0;
  ASSERT_EQ(S_OK, s->Write(more, 2, &n));
  EXPECT_EQ(2u, n);
  // Five bytes with the position at the end: 5 - 4 = 1, so the next read starts at the second
  // byte.
  ASSERT_EQ(S_OK, s->Seek(-4, STREAM_SEEK_CUR, &pos));
  EXPECT_EQ(1u, pos);
  EXPECT_EQ((std::vector<uint8_t>{2, 3, 4, 5}), ReadAll(s.Get()));
  // Reading at the end gives nothing, still S_OK.
  EXPECT_TRUE(ReadAll(s.Get()).empty());
  // Writing past the end fills the gap with zeros.
  ASSERT_EQ(S_OK, s->Seek(7, STREAM_SEEK_SET, nullptr));
  // The stream held five bytes and the position is 7, so bytes 5 and 6 become zero and the new one
  // lands at 7, giving eight.
  ASSERT_EQ(S_OK, s->Write(more, 1, nullptr));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 4}), kv::StreamBytes(s.Get()));
  // A move of zero from the current position only asks where the stream stands.
  ASSERT_EQ(S_OK, s->Seek(0, STREAM_SEEK_CUR, &pos));
  EXPECT_EQ(8u, pos);  // StreamBytes keeps the position
  ASSERT_EQ(S_OK, s->SetSize(2));
  uint64_t size = 0;
  ASSERT_EQ(S_OK, s->GetSize(&size));
  EXPECT_EQ(2u, size);
  // ISequentialStream reaches the same object.
  EXPECT_TRUE(s.As<ISequentialStream>());
  EXPECT_EQ(s.As<IUnknown>(), s.As<ISequentialStream>().As<IUnknown>());
}

TEST(MemoryStream, RefusesBadSeeksAndOversizedWrites) {
  ComPtr<IStream> s = kv::CreateMemoryStream({1, 2, 3});
  uint64_t pos = 0;
  EXPECT_EQ(s->Seek(2, STREAM_SEEK_SET, &pos), S_OK);
  // With three bytes and the position at 2, the first three moves each land on -1: 0 - 1, 2 - 3
  // and 3 - 4. Then come an unknown origin, a target one past the limit, and INT64_MIN, which has
  // no positive counterpart and would overflow if negated.
  const struct {
    int64_t move;
    uint32_t origin;
  } bad[] = {{-1, STREAM_SEEK_SET},
             {-3, STREAM_SEEK_CUR},
             {-4, STREAM_SEEK_END},
             {0, 3},
             {int64_t(kv::kMaxMemoryStreamSize) + 1, STREAM_SEEK_SET},
             {INT64_MIN, STREAM_SEEK_END}};
  for (const auto& b : bad) {
    EXPECT_EQ(STG_E_INVALIDFUNCTION, s->Seek(b.move, b.origin, nullptr)) << b.move << " " << b.origin;
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(2u, pos);  // unchanged
  }
  // Seeking exactly to the limit is allowed even though the stream holds three bytes; it is the
  // write of one more byte that exceeds it.
  ASSERT_EQ(S_OK, s->Seek(int64_t(kv::kMaxMemoryStreamSize), STREAM_SEEK_SET, nullptr));
  const uint8_t one = 1;
  EXPECT_EQ(STG_E_MEDIUMFULL, s->Write(&one, 1, nullptr));
  EXPECT_EQ(STG_E_MEDIUMFULL, s->SetSize(kv::kMaxMemoryStreamSize + 1));
  EXPECT_EQ(STG_E_INVALIDPOINTER, s->Read(nullptr, 1, nullptr));
}

TEST(MemoryPropertyBag, RoundTripsAndConverts) {
  ComPtr<IPropertyBag> bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(S_OK, bag->Write("Text", Variant("12")));
  ASSERT_EQ(S_OK, bag->Write("Number", Variant(int32_t(7))));
  ASSERT_EQ(S_OK, bag->Write("Flag", Variant(true)));
  ASSERT_EQ(S_OK, bag->Write("NUMBER", Variant(int32_t(8))));  // same property, other case

  Variant v;  // empty: as stored
  ASSERT_EQ(S_OK, bag->Read("number", v, nullptr));
  EXPECT_EQ(Variant(int32_t(8)), v);
  // The type already in the variant chooses the conversion, its value does not matter: the text
  // "12" comes back as the number 12.
  Variant asInt = Variant(int32_t(0));
  ASSERT_EQ(S_OK, bag->Read("Text", asInt, nullptr));  // converted to the type asked for
  EXPECT_EQ(Variant(int32_t(12)), asInt);
  Variant asText = Variant("");
  ASSERT_EQ(S_OK, bag->Read("Flag", asText, nullptr));
  EXPECT_EQ(Variant("True"), asText);

  auto log = kv::MakeCom<RecordingLog>();
  // Both failed reads below must leave this 5 untouched, so a caller can preset a default. Each
  // one also adds an entry to the log.
  Variant keep = Variant(int32_t(5));
  EXPECT_EQ(E_INVALIDARG, bag->Read("Missing", keep, log.Get()));
  EXPECT_EQ(Variant(int32_t(5)), keep);
  ASSERT_EQ(S_OK, bag->Write("Word", Variant("not a number")));
  EXPECT_EQ(DISP_E_TYPEMISMATCH, bag->Read("Word", keep, log.Get()));
  EXPECT_EQ(Variant(int32_t(5)), keep);
  ASSERT_EQ(2u, log->entries.size());
  EXPECT_EQ("Missing", log->entries[0].first);
  EXPECT_EQ(DISP_E_TYPEMISMATCH, log->entries[1].second);

  std::vector<std::string> names;
  ASSERT_EQ(S_OK, bag.As<IPropertyBagContents>()->Names(&names));
  // Names come in the order of their first write. "Number" keeps its first spelling although
  // "NUMBER" later replaced its value.
  EXPECT_EQ((std::vector<std::string>{"Text", "Number", "Flag", "Word"}), names);
}

TEST(MemoryStorage, NamedStreamsRoundTrip) {
  ComPtr<IStorage> stg = kv::CreateMemoryStorage();
  {
    // The stream is released at the end of this block, so the later opens show that the storage
    // itself keeps the bytes.
    ComPtr<IStream> s;
    ASSERT_EQ(S_OK, stg->CreateStream("Contents", false, s.ReleaseAndGetAddressOf()));
    const uint8_t data[] = {9, 8, 7};
    ASSERT_EQ(S_OK, s->Write(data, 3, nullptr));
  }
  ComPtr<IStream> a, b;
  ASSERT_EQ(S_OK, stg->OpenStream("CONTENTS", a.ReleaseAndGetAddressOf()));
  ASSERT_EQ(S_OK, stg->OpenStream("contents", b.ReleaseAndGetAddressOf()));
  EXPECT_EQ((std::vector<uint8_t>{9, 8, 7}), ReadAll(a.Get()));
  EXPECT_EQ((std::vector<uint8_t>{9, 8, 7}), ReadAll(b.Get()));  // each open has its own position
  ComPtr<IStream> dup;
  // With false, an existing name is an error, and the comparison ignores case. With true, as
  // further down, the old stream is replaced by an empty one.
  EXPECT_EQ(STG_E_FILEALREADYEXISTS, stg->CreateStream("contents", false, dup.ReleaseAndGetAddressOf()));
  ASSERT_EQ(S_OK, stg->CreateStream("Another", false, dup.ReleaseAndGetAddressOf()));
  std::vector<std::string> names;
  ASSERT_EQ(S_OK, stg->EnumElements(&names));
  // "Another" comes first although it was created second, so the list does not follow the order of
  // creation.
  EXPECT_EQ((std::vector<std::string>{"Another", "Contents"}), names);
  ASSERT_EQ(S_OK, stg->CreateStream("contents", true, dup.ReleaseAndGetAddressOf()));  // replaced, empty
  ASSERT_EQ(S_OK, stg->OpenStream("Contents", a.ReleaseAndGetAddressOf()));
  EXPECT_TRUE(ReadAll(a.Get()).empty());
  EXPECT_EQ(S_OK, stg->DestroyElement("Another"));
  EXPECT_EQ(STG_E_FILENOTFOUND, stg->DestroyElement("Another"));
  EXPECT_EQ(STG_E_FILENOTFOUND, stg->OpenStream("Another", a.ReleaseAndGetAddressOf()));
  // The variable held a stream before the failed open; it must end up empty and not keep the old
  // one.
  EXPECT_FALSE(a);
}

TEST(MemoryStorage, RefusesBadNames) {
  ComPtr<IStorage> stg = kv::CreateMemoryStorage();
  for (const std::string& name : {std::string(""), std::string(32, 'x'), std::string("a/b"), std::string("a\\b"),
                                  std::string("a:b"), std::string("a!b"), std::string("a\nb"), std::string("..\\x")}) {
    ComPtr<IStream> s;
    EXPECT_EQ(STG_E_INVALIDNAME, stg->CreateStream(name, true, s.ReleaseAndGetAddressOf())) << name;
    EXPECT_EQ(STG_E_INVALIDNAME, stg->OpenStream(name, s.ReleaseAndGetAddressOf())) << name;
  }
  ComPtr<IStream> s;
  EXPECT_EQ(S_OK, stg->CreateStream(std::string(31, 'x'), false, s.ReleaseAndGetAddressOf()));
}
