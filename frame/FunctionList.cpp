#include "frame/FunctionList.h"

#include <iterator>

#include "platform/xml/XmlDocument.h"

namespace kv::frame {
namespace {

void CollectFunctions(const xml::Element& element, std::vector<FrameFunction>& out) {
  const std::string* id = element.FindAttribute("functionId");
  if (id && element.AttributeOr("separator") != "1") {
    FrameFunction f;
    f.id = *id;
    f.name = element.AttributeOr("name");
    for (const auto& child : element.Children()) {
      if (!f.name.empty()) break;
      f.name = child->AttributeOr("name", child->Text());
    }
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
  const int32_t at = functionId - kFirst;
  return at >= 0 && at < static_cast<int32_t>(std::size(kNames)) ? kNames[at] : std::string();
}

std::vector<FrameFunction> ParseFunctions(const std::string& document) {
  std::vector<FrameFunction> out;
  const auto doc = xml::Document::Parse(document);
  if (doc && doc->Root()) CollectFunctions(*doc->Root(), out);
  return out;
}

}  // namespace kv::frame
