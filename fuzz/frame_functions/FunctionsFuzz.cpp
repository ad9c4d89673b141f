// The DTM's function document as the frame reads it: the functions read, written back as
// a document, read back to the same list.
#include <string>
#include <vector>

#include "frame/FunctionList.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/xml/XmlDocument.h"

namespace {

std::string Write(const std::vector<kv::frame::FrameFunction>& functions) {
  std::string out = "<?xml version=\"1.0\"?><FDT><DtmFunctions>";
  for (const auto& f : functions)
    out += "<Function functionId=\"" + kv::xml::Escape(f.id) + "\" name=\"" + kv::xml::Escape(f.name) + "\"/>";
  return out + "</DtmFunctions></FDT>";
}

bool Same(const std::vector<kv::frame::FrameFunction>& a, const std::vector<kv::frame::FrameFunction>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].name != b[i].name) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto functions = kv::frame::ParseFunctions(text);
  if (functions.empty()) return 0;
  const std::string written = Write(functions);
  const auto again = kv::frame::ParseFunctions(written);
  KV_FUZZ_CHECK(Same(functions, again));
  KV_FUZZ_CHECK(Write(again) == written);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(KvFuzzBytes(Write({{"10009", "Fake DTM: Reconnect", ""}, {"10010", "Fake DTM: Refresh", ""}})));
  seeds.push_back(KvFuzzBytes(Write({{"1", "Online \"parameterize\" & <more>\t", ""}, {"10000", "", ""}})));
  seeds.push_back(
      KvFuzzBytes("<FDT><DtmFunctions><Group><Function functionId=\"3\"><fdt:Label name=\"Compare\"/></Function>"
                  "<Function functionId=\"5\">Text name</Function></Group></DtmFunctions></FDT>"));
  seeds.push_back(
      KvFuzzBytes("<FDT><DtmFunctions><Function functionId=\"2\" name=\"Online\"/>"
                  "<Function functionId=\"0\" name=\"\" separator=\"1\" hasGUI=\"0\"/></DtmFunctions></FDT>"));
  return seeds;
}
