/*
 * Flattens the DTM's function document into a list and answers from it what a person may see and
 * start. ParseFunctions fills the FrameFunction entries; OfferedFunctions and OfferedFunctionsText
 * filter them for display. WhyNotStartable looks an id up through FindFunction and falls back on
 * StandardFunctionName for ids the list lacks. Nothing is cached, so an answer is only as current
 * as the vector passed in.
 */
#include "frame/FunctionList.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "platform/xml/XmlDocument.h"

namespace kv::frame {
namespace {

// A flag attribute: "1"/"true" set, "0"/"false" clear, anything else the default.
bool Flag(const xml::Element& element, const char* name, bool fallback) {
  const std::string* value = element.FindAttribute(name);
  if (!value) return fallback;
  if (*value == "1" || *value == "true") return true;
  if (*value == "0" || *value == "false") return false;
  return fallback;
}

// An element is appended before its children are walked, and the walk goes on below a function
// too, so nested functions land in the same flat list.
void CollectFunctions(const xml::Element& element, std::vector<FrameFunction>& out) {
  if (const std::string* id = element.FindAttribute("functionId")) {
    FrameFunction f;
    f.id = *id;
    f.name = element.AttributeOr("name");
    // The children are a fallback for a missing or empty name: the first to yield a non-empty one
    // wins, and a child's text counts only when it has no name attribute.
    for (const auto& child : element.Children()) {
      if (!f.name.empty()) break;
      f.name = child->AttributeOr("name", child->Text());
    }
    f.hidden = Flag(element, "hidden", false);
    f.enabled = Flag(element, "enabled", true);
    f.separator = Flag(element, "separator", false);
    f.hasGui = Flag(element, "hasGUI", true);
    out.push_back(std::move(f));
  }
  for (const auto& child : element.Children()) CollectFunctions(*child, out);
}

}  // namespace

std::string StandardFunctionName(int32_t functionId) {
  static const char* const kNames[] = {"Online Parameterize",
                                       "Online Compare",
                                       "Offline Parameterize",
                                       "Offline Compare",
                                       "Observe",
                                       "Management",
                                       "Force",
                                       "Diagnosis",
                                       "Configuration",
                                       "Audit Trail",
                                       "Asset Management",
                                       "Adjust Set Value"};
  constexpr int32_t kFirst = 2;
  // Ids map to the table by offset: 2 gives index 0 and 13 gives index 11, while 14 gives 12, the
  // table's size, and so an empty string.
  const int32_t at = functionId - kFirst;
  return at >= 0 && at < static_cast<int32_t>(std::size(kNames)) ? kNames[at] : std::string();
}

std::vector<FrameFunction> ParseFunctions(const std::string& document) {
  std::vector<FrameFunction> out;
  const auto doc = xml::Document::Parse(document);
  if (doc && doc->Root()) CollectFunctions(*doc->Root(), out);
  return out;
}

std::vector<FrameFunction> OfferedFunctions(const std::vector<FrameFunction>& functions) {
  std::vector<FrameFunction> out;
  for (const FrameFunction& f : functions)
    if (!f.hidden && !f.separator) out.push_back(f);
  return out;
}

std::string OfferedFunctionsText(const std::vector<FrameFunction>& functions) {
  std::string text = "functions a frame offers:\n";
  std::string hidden;
  for (const FrameFunction& f : functions) {
    if (f.separator) continue;
    if (f.hidden) {
      hidden += (hidden.empty() ? "" : ", ") + f.id + (f.name.empty() ? "" : " " + f.name);
      continue;
    }
    std::string id = f.id;
    // Pads short ids to six characters without cutting longer ones: 10007 gets one blank here and
    // a second from the literal below.
    id.resize(std::max<std::size_t>(id.size(), 6), ' ');
    text += "  " + id + " " + f.name + (f.enabled ? "" : "  (disabled)") + "\n";
  }
  if (!hidden.empty()) text += "hidden: " + hidden + "\n";
  return text;
}

std::string FunctionLabel(const std::string& name, const std::string& id) {
  return name.empty() ? id : name + " (" + id + ")";
}

const FrameFunction* FindFunction(const std::vector<FrameFunction>& functions, const std::string& id) {
  const FrameFunction* entry = nullptr;
  for (const FrameFunction& f : functions) {
    if (f.id != id) continue;
    // A separator is held only until a later match replaces it; the first real function ends the
    // search. The pointer leads into the caller's vector and is valid only while that stays
    // unchanged.
    if (!entry || entry->separator) entry = &f;
    if (!f.separator) break;
  }
  return entry;
}

std::optional<std::string> WhyNotStartable(const std::vector<FrameFunction>& functions, const std::string& id) {
  const FrameFunction* entry = FindFunction(functions, id);
  if (!entry) {
    // The frame starts the FDT standard functions itself (the online compare); anything else it
    // offers only as the DTM lists it.
    int32_t number = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), number);
    // The whole id must be a number: 3 passes as Online Compare, 3x stops before its end and is
    // refused, and 10007 is refused because it has no standard name.
    if (ec == std::errc() && end == id.data() + id.size() && !StandardFunctionName(number).empty()) return std::nullopt;
    return "function " + id + " is not in the DTM's function list now";
  }
  const std::string named = "function " + id + (entry->name.empty() ? "" : " (" + entry->name + ")");
  if (entry->separator) return "function " + id + " is a separator of the DTM's function list, no function";
  if (entry->hidden) return named + " is hidden in the DTM's function list: a frame does not offer it";
  if (!entry->enabled) return named + " is disabled in the DTM's function list now";
  return std::nullopt;
}

}  // namespace kv::frame
