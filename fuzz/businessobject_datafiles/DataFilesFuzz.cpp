// The business object's reader of the SDK configuration (SDKConf.xml): the printable flag of a
// function found in a configuration survives writing that configuration back.

#include <string>

#include "fdtbusiness/businessobject/SupportProcedures.h"
#include "fuzz/common/FuzzSupport.h"

using kv::fdtbusiness::SdkConfPrintable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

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
      KvFuzzBytes("<SDKConf><GUI functionID=\"20001\"><IsPrintable value=\"1\"/></GUI><GUI functionID=\"20001\"/>"
                  "</SDKConf>"),
      // "<S" selects the function 20301.
      KvFuzzBytes("<SDKConf><GUI functionID=\"20301\"><IsPrintable value=\"-1\"/></GUI><Other/></SDKConf>"),
  };
}
