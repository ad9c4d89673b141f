// The user-interface description reader: a description that reads (with validation against the
// installation's schema when the input starts with 'V', else without, so the walk sees anything
// the parser accepts) is written back and reads to the same store.
#include <filesystem>

#include "fuzz/common/FuzzSupport.h"
#include "guixml/DescriptionParser.h"
#include "guixml/testsupport/ReaderFiles.h"
#include "guixml/testsupport/RoundTrip.h"
#include "guixml/testsupport/StoreWriter.h"

using namespace kv::guixml;

extern "C" const char* __asan_default_options() {
  return "max_malloc_fill_size=0:allocator_release_to_os_interval_ms=100000";
}

namespace {
const testsupport::ScratchFolder& Folder() {
  static const testsupport::ScratchFolder folder(KV_GUIXML_DATA_DIR,
                                                 std::filesystem::exists("/dev/shm") ? "/dev/shm" : "");
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool validate = size > 0 && data[0] == 'V';
  const std::string text(reinterpret_cast<const char*>(data) + (validate ? 1 : 0), size - (validate ? 1 : 0));
  const auto r = testsupport::DescriptionRoundTrip(Folder(), text, validate);
  if (r.read && !r.equal) {
    std::fprintf(stderr, "first:\n%s\nagain:\n%s\n", r.first.c_str(), r.second.c_str());
    KV_FUZZ_CHECK(r.equal);
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const std::string sample = testsupport::DescriptionText(testsupport::kSampleDescriptionBody);
  // What the store writer makes of the sample.
  SetValidationForTesting(false);
  CDDParserXML store;
  store.Parse(Folder().Write("seed.xml", sample), Folder().Write("seedloc.xml", testsupport::LocalizedText("")), "en",
              20000, nullptr);
  SetValidationForTesting(true);
  const std::string written = testsupport::WriteDescription(store, 20000);
  return {KvFuzzBytes("V" + sample), KvFuzzBytes(sample), KvFuzzBytes(written),
          KvFuzzBytes(testsupport::DescriptionText("<VAR_DEC VAR_ID=\"__1ab\"/><VAR_DEC VAR_ID=\"x\"> </VAR_DEC>"))};
}
