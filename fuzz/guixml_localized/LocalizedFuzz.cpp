// The localized text file reader: a localized file that reads against the sample description
// (validated when the input starts with 'V') is written back and gives every record the same texts.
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
  const auto r = testsupport::FuzzRoundTrip(&testsupport::LocalizedRoundTrip, data, size);
  KV_FUZZ_CHECK(!r.read || r.equal);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const std::string sample = testsupport::LocalizedText(testsupport::kSampleLocalizedBody);
  SetValidationForTesting(false);
  CDDParserXML store;
  store.Parse(
      testsupport::FuzzFolder().Write("seed.xml", testsupport::DescriptionText(testsupport::kSampleDescriptionBody)),
      testsupport::FuzzFolder().Write("seedloc.xml", sample), "en", 20000, nullptr);
  SetValidationForTesting(true);
  return {KvFuzzBytes("V" + sample), KvFuzzBytes(sample), KvFuzzBytes(testsupport::WriteLocalizedFile(store)),
          KvFuzzBytes(testsupport::LocalizedText("<LANG ID=\"de\"><SCOPE ID=\"GLOBAL\"><ID NAME=\"v\">"
                                                 "<ENUM ID=\"1\">Eins</ENUM></ID></SCOPE></LANG>"))};
}
