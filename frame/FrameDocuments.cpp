/*
 * Builds by string joining the small XML documents that the project hands to a DTM, and lifts the
 * device type out of the DTM's own information document. The two device-type functions share one
 * root text, so a copied element and a newly made one end up in the same surroundings. Nothing is
 * kept between calls.
 */
#include "frame/FrameDocuments.h"

#include "platform/xml/XmlDocument.h"

namespace kv::frame {

namespace {
constexpr const char* kDeclaration = "<?xml version=\"1.0\"?>";
// The root declares the fdt prefix because the element placed below it, copied or made, is written
// as fdt:DtmDeviceType.
constexpr const char* kDeviceTypeRoot =
    "<FDT xmlns=\"x-schema:DTMInformationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";
}  // namespace

std::optional<std::string> DeviceTypeFromInformation(const std::string& information) {
  const auto doc = xml::Document::Parse(information);
  if (!doc) return std::nullopt;
  // Text that does not parse and a document without the element both give nullopt, so the caller
  // cannot tell them apart.
  const xml::Element* type = doc->Select("FDT//fdt:DtmDeviceType");
  if (!type) return std::nullopt;
  std::string out = std::string(kDeclaration) + kDeviceTypeRoot;
  type->WriteTo(out);
  out += "</FDT>";
  return out;
}

std::string DeviceTypeDocument(const std::string& subDeviceType) {
  return std::string(kDeclaration) + kDeviceTypeRoot + "<fdt:DtmDeviceType subDeviceType=\"" +
         xml::Escape(subDeviceType) + "\"/></FDT>";
}

std::string UserInformationDocument(fdt::UserRole role, const std::string& projectName, const std::string& userName) {
  return std::string(kDeclaration) +
         "<FDT xmlns=\"x-schema:FDTUserInformationSchema.xml\"><FDTUserInformation userLevel=\"" +
         std::string(fdt::UserLevelText(role)) + "\" projectName=\"" + xml::Escape(projectName) + "\" userName=\"" +
         xml::Escape(userName) + "\"/></FDT>";
}

std::string OperationStateDocument(const std::string& operationPhase) {
  return std::string(kDeclaration) + "<FDT xmlns=\"x-schema:FDTOperationPhaseSchema.xml\" operationPhase=\"" +
         xml::Escape(operationPhase) + "\"/>";
}

std::string FunctionCallDocument(int32_t functionId) {
  return std::string(kDeclaration) +
         "<FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" xmlns:func=\"x-schema:DTMFunctionsSchema.xml\" "
         "xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\" xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\" >"
         "<FDTFunctionCall func:functionId=\"" +
         std::to_string(functionId) + "\"/></FDT>";
}

}  // namespace kv::frame
