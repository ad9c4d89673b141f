// The business object's readers of the device package's data files: DtmSupportedLanguages.xml and
// SDKConf.xml. The languages element, written back as a languages file, reads to itself; the
// printable flag of a function found in a configuration survives writing that configuration back.

#include <string>

#include "fdtbusiness/businessobject/SupportProcedures.h"
#include "fuzz/common/FuzzSupport.h"

using kv::fdtbusiness::SdkConfPrintable;
using kv::fdtbusiness::SupportedLanguagesElement;

namespace {

// The languages element as a languages file: its fdt:LanguageId elements without the prefix.
std::string AsLanguagesFile(const std::string& element) {
  std::string file = element;
  for (std::size_t at = 0; (at = file.find("fdt:", at)) != std::string::npos;) file.erase(at, 4);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string element = SupportedLanguagesElement(text);
  KV_FUZZ_CHECK(element.rfind("<fdt:SupportedLanguages>", 0) == 0);
  const std::string again = SupportedLanguagesElement(AsLanguagesFile(element));
  KV_FUZZ_CHECK(again == element);

  // The function id is taken from the input's first bytes, so that it can match.
  const int32_t id = 20000 + static_cast<int32_t>(size > 1 ? (data[0] | (data[1] << 8)) % 3001 : 1);
  const auto [found, printable] = SdkConfPrintable(text, id);
  KV_FUZZ_CHECK(found || !printable);
  if (found) {
    const std::string written = "<SDKConf><GUI functionID=\"" + std::to_string(id) + "\">" +
                                (printable ? "<IsPrintable value=\"1\"/>" : "") + "</GUI></SDKConf>";
    const auto back = SdkConfPrintable(written, id);
    KV_FUZZ_CHECK(back.first && back.second == printable);
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  return {
      KvFuzzBytes("<Languages><LanguageId languageId=\"1031\"/><LanguageId languageId=\"1036\"/></Languages>"),
      KvFuzzBytes(kv::fdtbusiness::kDefaultSupportedLanguages),
      KvFuzzBytes("<SDKConf><GUI functionID=\"20001\"><IsPrintable value=\"1\"/></GUI><GUI functionID=\"20001\"/>"
                  "</SDKConf>"),
      KvFuzzBytes("\x21\x4e<SDKConf><GUI functionID=\"20001\"><IsPrintable value=\"-1\"/></GUI></SDKConf>"),
  };
}
