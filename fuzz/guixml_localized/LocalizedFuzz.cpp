// The localized text file reader: a localized file that reads (against a sample description; with
// validation when the input starts with 'V') is written back and gives every record the same texts.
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
  const auto r = testsupport::LocalizedRoundTrip(Folder(), text, validate);
  if (r.read && !r.equal) {
    std::fprintf(stderr, "first:\n%s\nagain:\n%s\n", r.first.c_str(), r.second.c_str());
    KV_FUZZ_CHECK(r.equal);
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const std::string sample = testsupport::LocalizedText(testsupport::kSampleLocalizedBody);
  SetValidationForTesting(false);
  CDDParserXML store;
  store.Parse(Folder().Write("seed.xml", testsupport::DescriptionText(testsupport::kSampleDescriptionBody)),
              Folder().Write("seedloc.xml", sample), "en", 20000, nullptr);
  SetValidationForTesting(true);
  return {KvFuzzBytes("V" + sample), KvFuzzBytes(sample), KvFuzzBytes(testsupport::WriteLocalizedFile(store)),
          KvFuzzBytes(testsupport::LocalizedText("<LANG ID=\"de\"><SCOPE ID=\"GLOBAL\"><ID NAME=\"v\">"
                                                 "<ENUM ID=\"1\">Eins</ENUM></ID></SCOPE></LANG>"))};
}
