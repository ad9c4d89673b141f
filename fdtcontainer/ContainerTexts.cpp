/*
 * Turns multilingual texts and string-table entries into text in the apartment's language.
 * FollowContextLanguage sets that language, and FilterLanguageText reads it on each call, so a
 * change affects only texts fetched afterwards. GetStdString, ContainerText and ErrorBoxText all
 * pass through that filter.
 */
#include "fdtcontainer/ContainerTexts.h"

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/shared/StdResources.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/text/ReplaceAll.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtcontainer {

void FollowContextLanguage(IDDContext* context) {
  std::string language;
  if (context && SUCCEEDED(context->get_LanguageIdentifier(&language)) && !language.empty())
    kv::SetApartmentLanguage(std::move(language));
}

std::string FilterLanguageText(const std::string& text) {
  std::string result;
  try {
    if (SUCCEEDED(
            kv::fdtbusiness::modStdResources::Provider()->FilterLanguageText(text, kv::ApartmentLanguage(), &result)))
      return result;
  } catch (...) {
    kv::IgnoreFailure();
  }
  // Reached both on a failed result and after an exception, so callers get the whole multilingual
  // text.
  return text;
}

std::string GetStdStringRaw(int32_t id) {
  try {
    return kv::fdtbusiness::modStdResources::GetStdStringRaw(id);
  } catch (...) {
    kv::IgnoreFailure();
    return {};
  }
}

std::string GetStdString(int32_t id) { return FilterLanguageText(GetStdStringRaw(id)); }

std::string ContainerText(const char* text, const std::string& argument) {
  // Filtering comes first, so the argument is inserted as given and never passes through the
  // language filter.
  return kv::ReplaceAll(FilterLanguageText(text), "%{0}", argument);
}

std::string ErrorBoxText(HRESULT hr, const std::string& description, const std::string& source, const char* tail) {
  // The code appears as a signed decimal: 0x80004005 reads -2147467259.
  return ContainerText(text::kError) + " " + std::to_string(hr) + " : " + description + "\r\n" +
         ContainerText(text::kIn) + " " + source + "\r\n" + ContainerText(tail);
}

}  // namespace kv::fdtcontainer
