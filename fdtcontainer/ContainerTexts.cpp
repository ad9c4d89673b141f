#include "fdtcontainer/ContainerTexts.h"

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/shared/StdResources.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtcontainer {
namespace {
std::string& Language() {
  thread_local std::string language = "en";
  return language;
}
}  // namespace

const std::string& ContainerLanguage() { return Language(); }
void SetContainerLanguage(std::string language) { Language() = std::move(language); }

void FollowContextLanguage(IDDContext* context) {
  std::string language;
  if (context && SUCCEEDED(context->get_LanguageIdentifier(&language)) && !language.empty())
    SetContainerLanguage(std::move(language));
}

std::string FilterLanguageText(const std::string& text) {
  std::string result;
  try {
    if (SUCCEEDED(kv::fdtbusiness::modStdResources::Provider()->FilterLanguageText(text, Language(), &result)))
      return result;
  } catch (...) {
    kv::IgnoreFailure();
  }
  return text;
}

std::string GetStdStringRaw(int32_t id) {
  try {
    return kv::fdtbusiness::modStdResources::GetStdStringRaw(id);
  } catch (...) {
    return {};
  }
}

std::string GetStdString(int32_t id) { return FilterLanguageText(GetStdStringRaw(id)); }

}  // namespace kv::fdtcontainer
