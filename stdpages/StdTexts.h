#pragma once
// The library's texts in the apartment's language (platform/com/ApartmentLanguage.h; the pages set
// it from LanguageIdentifier): the language filter of multilingual texts ("default|de|Deutsch")
// and the standard strings of the object model's string table, both through the model's resource
// provider, and the printf-style value formatter.

#include <cstdint>
#include <string>

class Variant;
struct IResourceProvider;

namespace kv::stdpages {

// The thread's resource provider (ThreadResourceProvider in ddmodel/context/ResourceProvider.h),
// shared with the other libraries on the thread. A failure to make it raises.
IResourceProvider* Resources();
std::string FilterLanguageText(const std::string& text);
std::string GetStdString(int32_t id);
// The value formatted by format ("%" put in front when it does not start with one; the caller's
// format comes back with it); for floating values every "." becomes the locale's decimal
// separator. Raises when the format fits no conversion or gives no text.
std::string FormatValue(std::string& format, const Variant& value);

}  // namespace kv::stdpages
