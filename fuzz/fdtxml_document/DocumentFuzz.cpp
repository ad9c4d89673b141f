// The FDT document reader (clsXml), the fdt:Variant value reader and the attribute escaping: every
// attribute value read from a document, escaped and put into a new document, reads back as the
// parser normalises it; any text at all, escaped, makes a well-formed attribute; a value read from
// an fdt:Variant, written again as the converter writes it, reads back the same. The bytes as a
// device package's data file (GSD, ident data) become UTF-8 that makes a well-formed attribute, and
// a device-type template splits around its bus categories without losing a byte. A channel name
// written as a channel reference reads back as from any escaped attribute.
#include <string>

#include "fdtbusiness/fdtxml/DeviceTypeFiles.h"
#include "fdtbusiness/fdtxml/ParameterValues.h"
#include "fdtbusiness/fdtxml/VariableChannel.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Xml.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/text/Utf16.h"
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
  const std::string document =
      "<FDT><fdt:V" + clsXmlConverter::xmlConvertAttribute("fdt:" + name, Variant(value)) + "/></FDT>";
  clsXml again;
  KV_FUZZ_CHECK(again.TryLoad(document));
  KV_FUZZ_CHECK(again.GetInformation("FDT/fdt:V/fdt:" + name) == Normalised(value));
}

// A 16-bit number, a text and a bit pattern read from a document write and read back unchanged.
void CheckVariantRoundTrip(const kv::xml::Element& dtmVariable) {
  const std::optional<Variant> value = kv::fdtbusiness::ReadFdtVariantValue(dtmVariable);
  if (!value) return;
  std::string rewritten;
  if (value->Type() == VT_I2) {
    rewritten = "<fdt:Variant dataType=\"int\">" + clsXmlConverter::xmlConvertNumberData(*value) + "</fdt:Variant>";
  } else if (value->Type() == VT_I4) {
    rewritten = "<fdt:Variant dataType=\"bitEnumerator\"><fdt:BitEnumeratorVariable><fdt:BitVariable>" +
                clsXmlConverter::xmlConvertEnumeratorEntry(value->I4(), "b", "") +
                "</fdt:BitVariable></fdt:BitEnumeratorVariable></fdt:Variant>";
  } else if (value->Type() == VT_BSTR) {
    rewritten =
        "<fdt:Variant dataType=\"ascii\">" + clsXmlConverter::xmlConvertStringData(value->Bstr()) + "</fdt:Variant>";
  } else {
    return;
  }
  clsXml again;
  KV_FUZZ_CHECK(again.TryLoad("<fdt:DtmVariable>" + rewritten + "</fdt:DtmVariable>"));
  const std::optional<Variant> back = kv::fdtbusiness::ReadFdtVariantValue(*again.GetFirstElement(""));
  KV_FUZZ_CHECK(back.has_value());
  if (value->Type() == VT_BSTR) {
    KV_FUZZ_CHECK(back->Type() == VT_BSTR &&
                  back->Bstr() == Normalised(kv::fdtbusiness::modStdResources::FilterLanguageText(value->Bstr())));
  } else {
    KV_FUZZ_CHECK(back->Type() == value->Type());
    KV_FUZZ_CHECK(value->Type() == VT_I2 ? back->I2() == value->I2() : back->I4() == value->I4());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Any text, escaped, is a well-formed attribute value.
  {
    clsXml escaped;
    KV_FUZZ_CHECK(escaped.TryLoad("<a v=\"" + xmlTools::EscapeXmlText(text) + "\"/>"));
  }

  // The bytes as a data file's text: UTF-8 (unchanged when they were), readable from an attribute.
  {
    const std::string utf8 = kv::fdtbusiness::TextFromFileBytes(text);
    bool valid = true;
    for (std::size_t i = 0; i < utf8.size() && valid;) {
      char32_t codePoint = 0;
      const std::size_t length = kv::DecodeUtf8At(utf8, i, codePoint);
      valid = length > 0;
      i += length;
    }
    KV_FUZZ_CHECK(valid);
    if (utf8.size() == text.size()) KV_FUZZ_CHECK(utf8 == text);
    clsXml escaped;
    KV_FUZZ_CHECK(escaped.TryLoad("<a v=\"" + xmlTools::EscapeXmlText(utf8) + "\"/>"));
    const kv::fdtbusiness::BusCategoriesSplit split = kv::fdtbusiness::SplitBusCategories(text);
    KV_FUZZ_CHECK(split.before + split.block + split.after == text);

    // A channel name as a range reference of the variable channel reads back as the same text
    // does from any escaped attribute.
    clsXml reference;
    KV_FUZZ_CHECK(
        reference.TryLoad("<FDT>" + kv::fdtbusiness::clsXmlChannelConverter::xmlConvertUnit(utf8) + "</FDT>"));
    KV_FUZZ_CHECK(reference.GetInformation("FDT/fdt:Unit/fdt:ChannelReference/idref") == escaped.GetInformation("a/v"));
  }

  clsXml xml;
  if (!xml.TryLoad(text)) return 0;
  const kv::xml::Element* root = xml.GetFirstElement("");
  KV_FUZZ_CHECK(root != nullptr);
  const auto all = xml.FindElements(root->Name());
  KV_FUZZ_CHECK(!all.empty() && all.front() == root);
  std::size_t checked = 0;
  for (const kv::xml::Element* e : root->SelectAll(".//*")) {
    if (checked > 64) break;  // enough per document: the searches walk the whole tree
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
    if (e->Name() == "fdt:DtmVariable") CheckVariantRoundTrip(*e);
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
                  "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmDevice>" +
                  variable + "\r\n  " + variable + "</DtmDevice></FDT>"),
      KvFuzzBytes(clsXmlConverter::xmlAUTAuditTrailFunctionEvents("Reset \"done\" / 1=2")),
      KvFuzzBytes("<a b='\t\r\n'><c d=\"&#233;\"/><!-- x --><c d=\"2\"/></a>"),
      KvFuzzBytes("<FDT><fdt:DtmVariable name=\"B\"><fdt:Value><fdt:Variant dataType=\"bitEnumerator\">"
                  "<fdt:BitEnumeratorVariable><fdt:BitVariable>\r\n\t" +
                  clsXmlConverter::xmlConvertEnumeratorEntry(1, "Low", "") + "\r\n\t" +
                  clsXmlConverter::xmlConvertEnumeratorEntry(INT32_MIN, "High", "") +
                  "</fdt:BitVariable></fdt:BitEnumeratorVariable></fdt:Variant></fdt:Value></fdt:DtmVariable>"
                  "<fdt:DtmVariable name=\"E\"><fdt:Variant dataType=\"enumerator\"><fdt:EnumeratorVariable>"
                  "<fdt:Variable>" +
                  clsXmlConverter::xmlConvertEnumeratorEntry(40000, "x", "") +
                  "</fdt:Variable></fdt:EnumeratorVariable></fdt:Variant></fdt:DtmVariable>"
                  "<fdt:DtmVariable name=\"S\"><fdt:Variant dataType=\"password\"><fdt:StringData string=\"a|de|b\"/>"
                  "</fdt:Variant></fdt:DtmVariable></FDT>"),
  };
}
