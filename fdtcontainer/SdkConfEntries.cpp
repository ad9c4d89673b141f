/*
 * Finds the entry of one function among the GUI elements of a configuration text. Both readers
 * parse the text anew through Load and return from the first entry that qualifies, so nothing is
 * kept between calls. They match functionID differently: SdkGuiEntryOf compares numbers,
 * SdkGuiSettingsOf compares the exact text, so "10.0" is function 10 for the first and no match
 * for the second.
 */
#include "fdtcontainer/SdkConfEntries.h"

#include <cmath>

#include "fdtcontainer/ContainerRules.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/xml/XmlDocument.h"

namespace kv::fdtcontainer {
namespace {

// The text as a decimal number (blanks around allowed); nullopt for anything else.
std::optional<double> Number(const std::string& text) {
  std::string work = text;
  const std::string trimmed = SplitOff(work, std::string(1, '\0'), nullptr, true);
  if (trimmed.empty() || trimmed.size() > 40) return std::nullopt;
  std::size_t used = 0;
  try {
    const double value = std::stod(trimmed, &used);
    // std::stod stops at the first character it cannot use and accepts "inf" and "nan"; "12abc"
    // uses 2 of 5 characters and is refused here.
    if (used != trimmed.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  } catch (...) {
    // std::stod throws for text without a number and for one out of range, such as "1e999".
    kv::IgnoreFailure();
    return std::nullopt;
  }
}

std::optional<kv::xml::Document> Load(const std::string& configuration) {
  if (configuration.empty()) return std::nullopt;
  std::optional<kv::xml::Document> document = kv::xml::Document::Parse(configuration);
  if (!document || !document->Root()) return std::nullopt;
  return document;
}

}  // namespace

std::string SdkGuiEntryOf(const std::string& configuration, int32_t functionId) {
  const std::optional<kv::xml::Document> document = Load(configuration);
  if (!document) return {};
  for (const kv::xml::Element* gui : document->SelectAll("//GUI")) {
    // An entry with a missing or unreadable functionID gives nullopt, which is unequal to every
    // number, so it is skipped.
    if (Number(gui->AttributeOr("functionID")) != double(functionId)) continue;
    std::string label;
    bool modal = false;
    for (const auto& child : gui->Children()) {
      if (child->Name() == "Label") label = child->AttributeOr("value");
      if (child->Name() == "Modal") modal = Number(child->AttributeOr("value")) == 1.0;
    }
    // A matching entry that is not modal does not end the search; a later one with the same
    // functionID may still answer.
    if (modal) return label;
  }
  return {};
}

std::optional<SdkGuiSettings> SdkGuiSettingsOf(const std::string& configuration, int32_t functionId,
                                               int32_t currentStyle) {
  const std::optional<kv::xml::Document> document = Load(configuration);
  if (!document) return std::nullopt;
  const std::string wanted = std::to_string(functionId);
  for (const kv::xml::Element* gui : document->SelectAll("//GUI")) {
    if (gui->AttributeOr("functionID") != wanted) continue;
    SdkGuiSettings settings;
    settings.barStyle = currentStyle;
    for (const auto& child : gui->Children()) {
      const std::string value = child->AttributeOr("value");
      const std::optional<double> number = Number(value);
      if (child->Name() == "ProgID") settings.progId = value;
      if (child->Name() == "RequiresOnline") settings.requiresOnline = number && *number != 0;
      // The bound keeps the rounded value within int32_t; 3000000000 leaves currentStyle in place.
      if (child->Name() == "BottomBarStyle" && number && std::abs(*number) < 2147483647.0)
        settings.barStyle = static_cast<int32_t>(std::lround(*number));
    }
    return settings;
  }
  return std::nullopt;
}

}  // namespace kv::fdtcontainer
