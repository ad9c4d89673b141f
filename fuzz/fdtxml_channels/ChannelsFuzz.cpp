// The channels' readers: reference lines (name and direction written back and read again), channel
// templates (identifier and bit length written back and read again), and channel documents (the
// protection stamped into the document, written and read back with the rest unchanged).
#include <string>
#include <string_view>

#include "fdtbusiness/fdtxml/Channels.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/xml/XmlDocument.h"

using namespace kv::fdtbusiness;

namespace {

// Cuts the text at each line feed and parses each piece by itself. A carriage return before the
// line feed stays in the piece, so the parser has to cope with it.
void ReferenceLines(std::string_view text) {
  std::size_t start = 0;
  // The bound includes text.size(), so empty text and the piece after a final line feed are parsed
  // too. "X\n" gives "X" at 0 and an empty piece at 2, then start becomes 3 and the loop ends.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::optional<ChannelReference> reference = ParseChannelReference(text.substr(start, end - start));
    if (reference) {
      KV_FUZZ_CHECK(!reference->name.empty());
      // The rewritten line has a blank before the first comma, a middle field and a direction in
      // either case. An output named AO becomes "AO , x, OUTPUT", which must still give AO and
      // false.
      const std::string line = reference->name + " , x, " + (reference->isInput ? "input" : "OUTPUT");
      const std::optional<ChannelReference> again = ParseChannelReference(line);
      KV_FUZZ_CHECK(again && again->name == reference->name && again->isInput == reference->isInput);
    }
    start = end + 1;
  }
}

void Template(std::string_view text) {
  const ChannelTemplateFields fields = ParseChannelTemplate(text);
  // The missing id is tested first because the other two conditions dereference it. A quote would
  // end the rewritten attribute early, and an id containing "bitLength" could be confused with the
  // attribute of that name.
  if (!fields.id || fields.id->find('"') != std::string::npos || fields.id->find("bitLength") != std::string::npos)
    return;
  const std::string length = fields.bitLength.value_or("");
  // An absent length, or one holding a quote, is left out of the rewritten element; then only the
  // id is compared.
  const bool lengthFits = fields.bitLength && length.find('"') == std::string::npos;
  const std::string written = "<FDTChannel fdt:id = \"" + *fields.id + "\"" +
                              (lengthFits ? " bitLength=\"" + length + "\"" : std::string()) + "/>";
  const ChannelTemplateFields again = ParseChannelTemplate(written);
  KV_FUZZ_CHECK(again.id == fields.id);
  if (lengthFits) KV_FUZZ_CHECK(again.bitLength == fields.bitLength);
}

void ChannelDocument(std::string_view text) {
  std::optional<kv::xml::Document> document = kv::xml::Document::Parse(text);
  if (!document) return;
  // Select returns a pointer to const, but the document is a non-const local, so changing the
  // element through the cast is allowed. The pointer refers into that document, which therefore
  // has to stay alive.
  auto* channel = const_cast<kv::xml::Element*>(document->Select("//FDTChannel"));
  if (!channel) return;
  const std::string id = channel->AttributeOr("fdt:id");
  channel->SetAttribute("protectedByChannelAssignment", "1");
  const std::optional<kv::xml::Document> again = kv::xml::Document::Parse(document->ToText());
  KV_FUZZ_CHECK(again);
  const kv::xml::Element* read = again->Select("//FDTChannel");
  KV_FUZZ_CHECK(read && read->AttributeOr("protectedByChannelAssignment") == "1" && read->AttributeOr("fdt:id") == id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no selector, and size - 1 would wrap round to a huge length.
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The remainder picks the reader and the other bytes are its text: a first byte of 5 gives 2 and
  // so runs ChannelDocument.
  switch (data[0] % 3) {
    case 0: ReferenceLines(text); break;
    case 1: Template(text); break;
    default: ChannelDocument(text); break;
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const std::string channel =
      "<?xml version=\"1.0\"?><FDT xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><FDTChannel fdt:id=\"AI_OUT\" "
      "protectedByChannelAssignment=\"0\" bitLength=\"40\" bitPosition=\"$(BITPOSITION)\"/></FDT>";
  // The selector is built as a one-character string because a NUL inside a plain literal would end
  // the text there.
  return {KvFuzzBytes(std::string(1, '\0') + "AI_OUT, INPUT\r\nAO, float, OUTPUT\n , INPUT\nX"),
          KvFuzzBytes(std::string(1, '\1') + channel),
          KvFuzzBytes(std::string(1, '\1') + "<FDTChannel fdt:id = 'B' bitLength = '8'/>"),
          KvFuzzBytes(std::string(1, '\2') + channel)};
}
