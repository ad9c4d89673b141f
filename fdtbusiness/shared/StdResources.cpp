/*
 * Fetches texts through the thread's resource provider and cuts multi-language texts down to the
 * apartment's language. GetStdString chains the two steps, the raw entry by its id and then the
 * language filter. The provider is asked for anew at each call, not kept.
 */
#include "fdtbusiness/shared/StdResources.h"

#include "ddmodel/context/ResourceProvider.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "platform/com/ApartmentLanguage.h"

namespace kv::fdtbusiness::modStdResources {

IResourceProvider* Provider() {
  IResourceProvider* provider = nullptr;
  Check(ThreadResourceProvider(provider));
  return provider;
}

std::string GetStdStringRaw(int32_t id) {
  std::string text;
  Check(Provider()->LoadStdString(static_cast<enumStringConstants>(id), &text));
  return text;
}

std::string FilterLanguageText(const std::string& text) {
  std::string result;
  Check(Provider()->FilterLanguageText(text, kv::ApartmentLanguage(), &result));
  return result;
}

std::string GetStdString(int32_t id) { return FilterLanguageText(GetStdStringRaw(id)); }

std::string StripBracketSuffix(std::string_view text) {
  const std::size_t bracket = text.find('[');
  // Without a bracket, find gives npos and substr takes the whole text; "Speed [rpm]" gives
  // "Speed".
  std::string_view head = text.substr(0, bracket);
  const std::size_t first = head.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = head.find_last_not_of(' ');
  return std::string(head.substr(first, last - first + 1));
}

}  // namespace kv::fdtbusiness::modStdResources
