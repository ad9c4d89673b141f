/*
 * Builds the status and compare answers by reading a template and replacing marker texts in it.
 * Every document goes through RequiredTemplate, so an absent template becomes an exception instead
 * of an empty answer. The two Get functions first ask PBDeviceStatus for the current status and
 * pass the result to the matching builder.
 */
#include "fdtbusiness/fdtxml/OnlineDiagnosis.h"

#include "fdtbusiness/comm/DeviceStatus.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdtbusiness/shared/Xml.h"

namespace kv::fdtbusiness {

namespace {

constexpr const char* kStatusPlaceholder = "$(STATUS_INFORMATION)";

// An empty text is treated as a missing template. Callers that give no source or description raise
// an error carrying only E_FAIL.
std::string RequiredTemplate(const char* name, const char* source = "", const std::string& description = {}) {
  std::string text = FDT12Utils::ReadTextFile(name);
  if (text.empty()) throw AutomationError(E_FAIL, source, description);
  return text;
}

}  // namespace

std::string DeviceStatusDocument(const std::string& statusInformation, const std::string& statusFlag) {
  // This template's marker stands for the whole element, so the tags are added here, and empty
  // information removes the element altogether.
  const std::string information = statusInformation.empty()
                                      ? std::string()
                                      : "<fdt:StatusInformation>" + statusInformation + "</fdt:StatusInformation>";
  const std::string flag = statusFlag.empty() ? "ok" : statusFlag;
  const std::string text = RequiredTemplate(kDeviceStatusTemplate, "IDtmOnlineDiagnosis_GetDeviceStatus",
                                            "Cannot load XML Template: DtmOnlineDeviceStatus.xml");
  return STRING_UTIL::FillTemplate(text, {{kStatusPlaceholder, information}, {"$(STATUS_FLAG)", flag}});
}

std::string GetDeviceStatusDocument(IDDContext* context) {
  std::string flag;
  // The call also fills the flag, so it has to finish before the document is built.
  const std::string information = PBDeviceStatus().GetCurrentDeviceStatus(context, flag);
  return DeviceStatusDocument(information, flag);
}

std::string CompareEqualDocument() { return RequiredTemplate(kCompareEqualTemplate); }

std::string CompareComErrorDocument(const std::string& systemTag) {
  // The tag is the frame's text: escaped, so that any tag leaves the document well-formed.
  return STRING_UTIL::ReplaceAll(RequiredTemplate(kCompareComErrorTemplate), kSampleSystemTag,
                                 xmlTools::EscapeXmlText(systemTag));
}

std::string CompareNotEqualDocument(const std::string& statusInformation) {
  std::string text = RequiredTemplate(kCompareNotEqualTemplate);
  if (!statusInformation.empty()) return STRING_UTIL::ReplaceAll(text, kStatusPlaceholder, statusInformation);
  // This template already contains the tags around the marker. With no information, marker and
  // tags are removed one by one, matched by exact text.
  for (const char* gone : {kStatusPlaceholder, "<fdt:StatusInformation>", "</fdt:StatusInformation>"})
    text = STRING_UTIL::ReplaceAll(text, gone, "");
  return text;
}

std::string GetCompareNotEqualDocument(IDDContext* context) {
  // The flag is required by the call but not used, as the not-equal answer has no place for it.
  std::string flag;
  return CompareNotEqualDocument(PBDeviceStatus().GetCurrentDeviceStatus(context, flag));
}

}  // namespace kv::fdtbusiness
