// The DTM's function document as the frame reads it: the functions read with their flags, written
// back as a document, read back to the same list, which refuses the same functions; what a frame
// offers of it holds no hidden function and no separator.
#include <string>
#include <vector>

#include "frame/FunctionList.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/xml/XmlDocument.h"

namespace {

const char* Bit(bool on) { return on ? "1" : "0"; }

// Puts the functions into one flat list, in order, with every flag spelled 1 or 0. Groups and
// other spellings in the input are gone after this, so the comparison is between parsed lists, not
// document texts. Ids and names are escaped because they may hold quotes or ampersands.
std::string Write(const std::vector<kv::frame::FrameFunction>& functions) {
  std::string out = "<?xml version=\"1.0\"?><FDT><DtmFunctions>";
  for (const auto& f : functions)
    out += "<Function functionId=\"" + kv::xml::Escape(f.id) + "\" name=\"" + kv::xml::Escape(f.name) + "\" hidden=\"" +
           Bit(f.hidden) + "\" enabled=\"" + Bit(f.enabled) + "\" separator=\"" + Bit(f.separator) + "\" hasGUI=\"" +
           Bit(f.hasGui) + "\"/>";
  return out + "</DtmFunctions></FDT>";
}

// Order counts, since entries are compared by position. The size test comes first so that b[i]
// stays in range. A field added to Write needs a comparison here as well, or its loss would go
// unnoticed.
bool Same(const std::vector<kv::frame::FrameFunction>& a, const std::vector<kv::frame::FrameFunction>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].hidden != b[i].hidden || a[i].enabled != b[i].enabled ||
        a[i].separator != b[i].separator || a[i].hasGui != b[i].hasGui)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto functions = kv::frame::ParseFunctions(text);
  // A text that yields no functions ends here, so the round trip below always has at least one
  // entry.
  if (functions.empty()) return 0;
  const std::string written = Write(functions);
  const auto again = kv::frame::ParseFunctions(written);
  KV_FUZZ_CHECK(Same(functions, again));
  KV_FUZZ_CHECK(Write(again) == written);
  for (const auto& f : kv::frame::OfferedFunctions(functions)) KV_FUZZ_CHECK(!f.hidden && !f.separator);
  // Each id is asked of the complete list, not of its own entry, so a repeated id simply puts the
  // same question again. Both lists must give the same answer.
  for (const auto& f : functions)
    KV_FUZZ_CHECK(kv::frame::WhyNotStartable(functions, f.id) == kv::frame::WhyNotStartable(again, f.id));
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  // These two seeds go through Write, so they already have the form the target produces; flags not
  // given here take the defaults of FrameFunction.
  seeds.push_back(KvFuzzBytes(Write({{"10009", "Fake DTM: Reconnect", ""}, {"10010", "Fake DTM: Refresh", ""}})));
  seeds.push_back(KvFuzzBytes(Write({{"1", "Online \"parameterize\" & <more>\t", ""}, {"10000", "", ""}})));
  // Hand-written form that Write never produces: functions inside a group, with the name in a
  // label child or in the element's text.
  seeds.push_back(
      KvFuzzBytes("<FDT><DtmFunctions><Group><Function functionId=\"3\"><fdt:Label name=\"Compare\"/></Function>"
                  "<Function functionId=\"5\">Text name</Function></Group></DtmFunctions></FDT>"));
  // Mixes flag spellings (1, 0, true, false, yes), leaves some flags out and uses a second element
  // name.
  seeds.push_back(
      KvFuzzBytes("<FDT><DtmFunctions><Function functionId=\"10001\" name=\"Simulation\" hidden=\"1\" enabled=\"1\"/>"
                  "<StandardFunction functionId=\"2\" name=\"Online\" hidden=\"false\" enabled=\"0\"/>"
                  "<Function functionId=\"7\" hidden=\"yes\" enabled=\"true\" separator=\"0\"/></DtmFunctions></FDT>"));
  seeds.push_back(
      KvFuzzBytes("<FDT><DtmFunctions><Function functionId=\"2\" name=\"Online\"/>"
                  "<Function functionId=\"0\" name=\"\" separator=\"1\" hasGUI=\"0\"/></DtmFunctions></FDT>"));
  return seeds;
}
