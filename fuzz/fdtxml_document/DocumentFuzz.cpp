// The FDT document reader (clsXml) and the attribute escaping: every attribute value read from a
// document, escaped and put into a new document, reads back as the parser normalises it; any text
// at all, escaped, makes a well-formed attribute.
#include <string>

#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/shared/Xml.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/xml/XmlDocument.h"

using kv::fdtbusiness::clsXml;
using kv::fdtbusiness::clsXmlConverter;
namespace xmlTools = kv::fdtbusiness::xmlTools;

extern "C" const char* __asan_default_options() {
  return "max_malloc_fill_size=0:allocator_release_to_os_interval_ms=100000";
}

namespace {

// What an attribute value becomes when read: line ends and other white space are blanks.
std::string Normalised(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;  // CR LF is one line end
    out.push_back(c < 0x20 ? ' ' : static_cast<char>(c));
  }
  return out;
}

void CheckValueRoundTrip(const std::string& name, const std::string& value) {
  const std::string document = "<FDT><fdt:V" + clsXmlConverter::xmlConvertAttribute("fdt:" + name, Variant(value)) +
                               "/></FDT>";
  clsXml again;
  KV_FUZZ_CHECK(again.TryLoad(document));
  KV_FUZZ_CHECK(again.GetInformation("FDT/fdt:V/fdt:" + name) == Normalised(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Any text, escaped, is a well-formed attribute value.
  {
    clsXml escaped;
    KV_FUZZ_CHECK(escaped.TryLoad("<a v=\"" + xmlTools::EscapeXmlText(text) + "\"/>"));
  }

  clsXml xml;
  if (!xml.TryLoad(text)) return 0;
  const kv::xml::Element* root = xml.GetFirstElement("");
  KV_FUZZ_CHECK(root != nullptr);
  const auto all = xml.FindElements(root->Name());
  KV_FUZZ_CHECK(!all.empty() && all.front() == root);
  std::size_t checked = 0;
  for (const kv::xml::Element* e : root->SelectAll(".//*")) {
    for (const auto& attribute : e->Attributes()) {
      // The first element of that name holding that value is found by its value.
      const kv::xml::Element* found = xml.SearchNodeWithAttrValue("//" + e->Name(), attribute.name, attribute.value);
      KV_FUZZ_CHECK(found != nullptr);
      KV_FUZZ_CHECK(clsXml::GetInformationByElement(found, attribute.name) == attribute.value);
      if (attribute.name.find_first_of("/\\") == std::string::npos)
        KV_FUZZ_CHECK(xml.GetInformation("./" + attribute.name, e) == attribute.value);
      if (++checked <= 8) CheckValueRoundTrip("a", attribute.value);
    }
    if (const kv::xml::Element* next = xml.GetNextElement(e)) KV_FUZZ_CHECK(next != e);
  }
  (void)xml.GetInformation("*/*/name");
  (void)xml.GetFirstElement(".//*");
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const std::string variable =
      "<fdt:DtmVariable" + clsXmlConverter::xmlConvertAttribute("name", Variant("A<&B")) + ">" +
      "<fdt:Value  writeAccess=\"1\"><fdt:Variant dataType=\"float\"><fdt:NumberData number=\"1.5\"/></fdt:Variant>"
      "</fdt:Value>" +
      "<fdt:StatusInformation>" + clsXmlConverter::xmlConvertEnumeratorEntry(-1, "Warning5", "x\r\ny \xE2\x82\xAC") +
      "</fdt:StatusInformation></fdt:DtmVariable>";
  return {
      KvFuzzBytes("<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMParameterSchema.xml\" "
                  "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmDevice>" + variable + "\r\n  " + variable +
                  "</DtmDevice></FDT>"),
      KvFuzzBytes(clsXmlConverter::xmlAUTAuditTrailFunctionEvents("Reset \"done\" / 1=2")),
      KvFuzzBytes("<a b='\t\r\n'><c d=\"&#233;\"/><!-- x --><c d=\"2\"/></a>"),
  };
}
