// The XML document facade: whatever it reads, written back, reads back as the same tree.
#include "fuzz/common/FuzzSupport.h"
#include "platform/xml/XmlDocument.h"

using kv::xml::Document;
using kv::xml::Element;

// Every parse allocates the XML parser's large read buffer; under AddressSanitizer, filling and
// returning such blocks to the system dominates the run time.
extern "C" const char* __asan_default_options() {
  return "max_malloc_fill_size=0:allocator_release_to_os_interval_ms=100000";
}

namespace {
// Whether a tree holds a control character that only XML 1.1 carries (as a character reference):
// the writer, which writes XML 1.0, puts "?" in its place.
bool HoldsXml11Controls(const Element& e) {
  const auto control = [](const std::string& text) {
    for (const char c : text)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    return false;
  };
  if (control(e.Text())) return true;
  for (const auto& a : e.Attributes())
    if (control(a.value)) return true;
  for (const auto& child : e.Children())
    if (HoldsXml11Controls(*child)) return true;
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto doc = Document::Parse(text);
  if (!doc) return 0;
  const std::string written = doc->ToText();
  std::string error;
  const auto again = Document::Parse(written, &error);
  KV_FUZZ_CHECK(again);
  if (HoldsXml11Controls(*doc->Root())) {
    KV_FUZZ_CHECK(!HoldsXml11Controls(*again->Root()));
  } else {
    KV_FUZZ_CHECK(*again == *doc);
  }
  KV_FUZZ_CHECK(again->ToText() == written);
  // Paths never fail on any tree.
  (void)doc->SelectAll("//a");
  (void)doc->AttributeAt("FDT/ReadResponse/errorCode");
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  Element root("FDT");
  root.SetAttribute("xmlns:fdt", "x-schema:FDTDataTypesSchema.xml");
  Element& read = root.AddChild("ReadResponse");
  read.AddChild("fdt:CommunicationData").SetAttribute("byteArray", "0A0B");
  Element& odd = root.AddChild("x");
  odd.SetAttribute("v", "\"<&>'\t\r\n\xC3\xA4");
  odd.AppendText("text & <more>\r\n");
  return {
      KvFuzzBytes(Document(std::make_unique<Element>(std::move(root))).ToText()),
      KvFuzzBytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b='\xe4'><![CDATA[<x>]]><!-- c --><?pi x?></a>"),
      KvFuzzBytes("<a><b><c d=\"&#65;&#x42;\"/></b></a>")};
}
