/*
 * Fetches the library's texts and formats values through the thread's resource provider. Standard
 * strings are loaded by id and then passed through the language filter. Check raises on a failed
 * call, so callers get plain results.
 */
#include "stdpages/StdTexts.h"

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ResourceProvider.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/gui/GuiServices.h"
#include "platform/variant/Variant.h"
#include "stdpages/ModelAccess.h"

namespace kv::stdpages {

IResourceProvider* Resources() {
  IResourceProvider* provider = nullptr;
  Check(ThreadResourceProvider(provider));
  return provider;
}

std::string FilterLanguageText(const std::string& text) {
  std::string result;
  Check(Resources()->FilterLanguageText(text, kv::ApartmentLanguage(), &result));
  return result;
}

std::string GetStdString(int32_t id) {
  std::string text;
  Check(Resources()->LoadStdString(static_cast<enumStringConstants>(id), &text));
  return FilterLanguageText(text);
}

std::string FormatValue(std::string& format, const Variant& value) {
  if (format.empty() || format[0] != '%') format = "%" + format;
  std::string text;
  Check(Resources()->PrintF(format, value, &text));
  const VARTYPE type = value.Type();
  // Currency counts as floating here; other types keep their dots. With a comma as separator
  // "12.50" becomes "12,50". The separator is appended as a string, so it may be longer than one
  // character.
  if (type == VT_R8 || type == VT_R4 || type == VT_CY) {
    const std::string separator = kv::gui::Locale().Numbers().decimal;
    std::string out;
    for (char c : text) {
      if (c == '.') {
        out += separator;
      } else {
        out += c;
      }
    }
    text = std::move(out);
  }
  return text;
}

}  // namespace kv::stdpages
