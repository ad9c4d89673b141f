#pragma once
// The readers of the device package's data files that the business object's shared procedures
// use, as functions over the file's text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kv::fdtbusiness {

// The supported languages when the package names none.
inline constexpr const char* kDefaultSupportedLanguages =
    "<fdt:SupportedLanguages><fdt:LanguageId languageId=\"1031\"/><fdt:LanguageId languageId=\"1033\"/>"
    "<fdt:LanguageId languageId=\"1036\"/></fdt:SupportedLanguages>";

// The fdt:SupportedLanguages element of a DtmSupportedLanguages.xml text: one fdt:LanguageId per
// LanguageId element (without prefix) whose languageId is a number other than 0, in document
// order; the default for an empty text or one that does not parse. Never raises.
std::string SupportedLanguagesElement(std::string_view fileText);

// Whether an SDKConf.xml text names the function among the GUI children of its root (found), and
// whether the last such node is printable. Identifiers outside 20000 to 23000 are never found.
// Never raises.
std::pair<bool, bool> SdkConfPrintable(std::string_view fileText, int32_t functionId);

}  // namespace kv::fdtbusiness
