// The user-interface description reader: a description that reads (validated against the
// installation's schema when the input starts with 'V', else not) is written back and reads to the
// same store.
#include "fuzz/common/FuzzSupport.h"
#include "guixml/DescriptionParser.h"
#include "guixml/testsupport/ReaderFiles.h"
#include "guixml/testsupport/RoundTrip.h"
#include "guixml/testsupport/StoreWriter.h"

using namespace kv::guixml;

extern "C" const char* __asan_default_options() {
  return "max_malloc_fill_size=0:allocator_release_to_os_interval_ms=100000";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto r = testsupport::FuzzRoundTrip(&testsupport::DescriptionRoundTrip, data, size);
  KV_FUZZ_CHECK(!r.read || r.equal);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const std::string sample = testsupport::DescriptionText(testsupport::kSampleDescriptionBody);
  // What the store writer makes of the sample.
  SetValidationForTesting(false);
  CDDParserXML store;
  store.Parse(testsupport::FuzzFolder().Write("seed.xml", sample),
              testsupport::FuzzFolder().Write("seedloc.xml", testsupport::LocalizedText("")), "en", 20000, nullptr);
  SetValidationForTesting(true);
  const std::string written = testsupport::WriteDescription(store, 20000);
  return {KvFuzzBytes("V" + sample), KvFuzzBytes(sample), KvFuzzBytes(written),
          KvFuzzBytes(testsupport::DescriptionText("<VAR_DEC VAR_ID=\"__1ab\"/><VAR_DEC VAR_ID=\"x\"> </VAR_DEC>"))};
}
