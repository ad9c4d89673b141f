#pragma once
// The container library's texts: the standard strings of the object model's string table reduced
// to the apartment's language (platform/com/ApartmentLanguage.h), and the language filter.
// Failures of the resource provider give the text unfiltered (or empty), never an exception.

#include <cstdint>
#include <string>

struct IDDContext;

namespace kv::fdtcontainer {

// The context's language becomes the apartment's (a page the frame hosts without the container takes
// the session's language this way); unchanged without a context or when it names none.
void FollowContextLanguage(IDDContext* context);
std::string FilterLanguageText(const std::string& text);
std::string GetStdString(int32_t id);
std::string GetStdStringRaw(int32_t id);

}  // namespace kv::fdtcontainer
