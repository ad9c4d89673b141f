#pragma once
// The standard strings of the object model's string table, reduced to the apartment's language
// (platform/com/ApartmentLanguage.h; the business object sets "de", "en" or "fr"), and the language
// filter for the device description's multi-language texts, through the thread's resource provider
// (ThreadResourceProvider in ddmodel/context/ResourceProvider.h).

#include <cstdint>
#include <string>
#include <string_view>

struct IResourceProvider;

namespace kv::fdtbusiness::modStdResources {

// The thread's resource provider; a failure to make it raises AutomationError.
IResourceProvider* Provider();

// The entry reduced to the current language. A failure of the provider raises AutomationError.
std::string GetStdString(int32_t id);
// The entry with all its languages.
std::string GetStdStringRaw(int32_t id);
std::string FilterLanguageText(const std::string& text);
// The text before the first "[", trimmed of blanks; the whole text trimmed when it has none.
std::string StripBracketSuffix(std::string_view text);

}  // namespace kv::fdtbusiness::modStdResources
