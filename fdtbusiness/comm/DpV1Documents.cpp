#include "fdtbusiness/comm/DpV1Documents.h"

#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"

namespace kv::fdtbusiness {
namespace {

constexpr const char* kReadTemplate =
    "<?xml version=\"1.0\"?>\r\n"
    "<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n"
    "<ReadRequest slot=\"$SLOT\" index=\"$INDEX\" communicationReference=\"$REF\"/>\r\n"
    "</FDT>";

}  // namespace

std::string BuildReadRequest(int32_t slot, int32_t index, const std::string& communicationReference) {
  return STRING_UTIL::FillTemplate(kReadTemplate, {{"$SLOT", std::to_string(slot)},
                                                   {"$INDEX", std::to_string(index)},
                                                   {"$REF", xmlTools::EscapeXmlText(communicationReference)}});
}

}  // namespace kv::fdtbusiness

#include "fdtbusiness/shared/ByteStream.h"

namespace kv::fdtbusiness {

ReadResponse ParseReadResponse(std::string_view document) {
  ReadResponse response;
  clsXml xml;
  if (!xml.TryLoad(document)) return response;
  std::string code = xml.GetInformation("FDT/ReadResponse/errorCode");
  const std::size_t first = code.find_first_not_of(" \t\r\n");
  code = first == std::string::npos ? std::string() : code.substr(first, code.find_last_not_of(" \t\r\n") - first + 1);
  response.errorCode = code.empty() ? 0 : FDT12Utils::HexToLong(code);
  const xml::Element* data = xml.GetFirstElement("FDT/ReadResponse/fdt:CommunicationData");
  if (data) response.data = ParseHexBytes(clsXml::GetInformationByElement(data, "byteArray"));
  return response;
}

}  // namespace kv::fdtbusiness
