// The frame's project file: a file it reads, written back, reads back to the same text.
#include "frame/ProjectFile.h"
#include "fuzz/common/FuzzSupport.h"

using kv::frame::PersistKind;
using kv::frame::ProjectFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ProjectFile file;
  std::string error;
  // The second argument labels the source, and a refusal must start its message with that label
  // and a colon. rfind from position 0 tests only the beginning of the message.
  if (!ProjectFile::Parse(text, "fuzz", file, error)) {
    KV_FUZZ_CHECK(error.rfind("fuzz:", 0) == 0);
    return 0;
  }
  std::string written;
  KV_FUZZ_CHECK(file.ToText(written, error));
  ProjectFile again;
  KV_FUZZ_CHECK(ProjectFile::Parse(written, "again", again, error));
  std::string rewritten;
  KV_FUZZ_CHECK(again.ToText(rewritten, error));
  // The input itself is not compared, as its layout may differ from what ToText writes. One write
  // has to settle the form: writing what was read back must give identical text.
  KV_FUZZ_CHECK(rewritten == written);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  ProjectFile bag;
  bag.dtm = "KvFakeDtm.FakeDtm";
  bag.classId = "{F09CA1CF-15F2-4AA1-839F-C5FE196874EB}";
  bag.tag = "KV_DTM_1";
  // The array's lower bound is 1, so the loop runs from 1 to 3 and stores 60, 120 and 180.
  SafeArray bytes(VT_UI1, 3, 1);
  for (int32_t i = 1; i <= 3; ++i) KV_FUZZ_CHECK(bytes.PutElement(i, Variant(uint8_t(i * 60))) == S_OK);
  bag.properties = {{"FakeSubDeviceType", Variant(std::string("FAKE \"PT\"\n"))},
                    {"Version", Variant(int32_t(1))},
                    {"Ratio", Variant(0.25)},
                    {"Flag", Variant(true)},
                    {"Nothing", Variant::Null()},
                    {"Bytes", Variant(std::move(bytes))}};
  // Copied after the properties are filled, so they have to be cleared for the stream form. The
  // storage seed in turn copies this one and keeps its stream bytes beside its elements.
  ProjectFile stream = bag;
  stream.kind = PersistKind::Stream;
  stream.properties.clear();
  stream.stream = {0x46, 0x61, 0x6B, 0x65};
  ProjectFile storage = stream;
  storage.kind = PersistKind::Storage;
  storage.elements = {{"Contents", {1, 2, 3}}};
  for (const ProjectFile* f : {&bag, &stream, &storage}) {
    std::string text, error;
    f->ToText(text, error);
    seeds.push_back(KvFuzzBytes(text));
  }
  return seeds;
}
