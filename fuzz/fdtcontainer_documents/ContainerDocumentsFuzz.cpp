// The function identifier of a function-call document and the SDKConf.xml GUI entries: whatever
// is read is written again as a document of the same kind and must read back the same.

#include <string>

#include "fdtcontainer/ContainerRules.h"
#include "fdtcontainer/SdkConfEntries.h"
#include "fuzz/common/FuzzSupport.h"

namespace {

using kv::fdtcontainer::SdkGuiSettings;

// Makes text fit for an attribute value in double quotes, which is how Entry uses it; an
// apostrophe can therefore stay as it is. One pass over the input, so the ampersands it writes are
// not escaped again.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only the two texts go through Escape: the numbers and the 1 or 0 hold no character that needs
// it. Modal is fixed and is not compared after reading back.
std::string Entry(int32_t id, const std::string& label, const SdkGuiSettings& s) {
  return "<SDKConf><GUI functionID=\"" + std::to_string(id) + "\"><Label value=\"" + Escape(label) +
         "\"/><ProgID value=\"" + Escape(s.progId) + "\"/><RequiresOnline value=\"" + (s.requiresOnline ? "1" : "0") +
         "\"/><BottomBarStyle value=\"" + std::to_string(s.barStyle) + "\"/><Modal value=\"1\"/></GUI></SDKConf>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The parsed result is compared as an optional, so a written document that no longer parses
  // fails the check too.
  if (const std::optional<int32_t> id = kv::fdtcontainer::ParseFunctionId(text))
    KV_FUZZ_CHECK(kv::fdtcontainer::ParseFunctionId(kv::fdtcontainer::FunctionCallDocument(*id)) == *id);
  for (int32_t id : {2, 4, 10007}) {
    const std::optional<SdkGuiSettings> settings = kv::fdtcontainer::SdkGuiSettingsOf(text, id, 1);
    if (!settings) continue;
    const std::string label = kv::fdtcontainer::SdkGuiEntryOf(text, id);
    // Texts that XML cannot carry as they are (control characters, line ends) are left out.
    bool plain = true;
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61, below 0x20, and
    // texts with such letters would be skipped.
    for (char c : label + settings->progId)
      if (static_cast<unsigned char>(c) < 0x20) plain = false;
    if (!plain) continue;
    const std::string again = Entry(id, label, *settings);
    const std::optional<SdkGuiSettings> back = kv::fdtcontainer::SdkGuiSettingsOf(again, id, 1);
    KV_FUZZ_CHECK(back);
    KV_FUZZ_CHECK(back->progId == settings->progId);
    KV_FUZZ_CHECK(back->requiresOnline == settings->requiresOnline);
    KV_FUZZ_CHECK(back->barStyle == settings->barStyle);
    // The settings carry no label, so it is read and compared on its own.
    KV_FUZZ_CHECK(kv::fdtcontainer::SdkGuiEntryOf(again, id) == label);
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  SdkGuiSettings module{"KvSdk.Module", false, 2};
  // The two entries differ in requiresOnline, and the second has an empty progId and a label that
  // Escape changes.
  return {
      KvFuzzBytes(kv::fdtcontainer::FunctionCallDocument(2)),
      KvFuzzBytes(kv::fdtcontainer::FunctionCallDocument(10007)),
      KvFuzzBytes("<FDT><FDTFunctionCall func:functionId='12abc'/></FDT>"),
      KvFuzzBytes(Entry(2, "Online parameter", module)),
      KvFuzzBytes(Entry(4, "A & B", SdkGuiSettings{"", true, 0})),
  };
}
