/*
 * Wraps a parsed XML document with path queries and turns values into XML text. A clsXml is filled
 * by SetXmlStream or TryLoad; its queries then read document_ and hand out pointers to elements of
 * that tree, while a missing element or attribute gives null or empty text instead of an error.
 * The xmlTools functions hold no state, and texts bound for XML go through EscapeXmlText, also
 * from VariantToXmlText and xmlConvertEnumeratorEntry.
 */
#include "fdtbusiness/shared/Xml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdtbusiness/shared/XmlParseReport.h"
#include "fdttools/FdtXmlWriter.h"
#include "platform/text/Utf16.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

void clsXml::SetXmlStream(std::string_view text) {
  if (TryLoad(text)) return;
  // The exception carries no description, so the details of the parse error go only to this
  // report.
  ReportXmlParseFailure(text, parseError_);
  throw AutomationError(E_FAIL, kErrorSource, "");
}

bool clsXml::TryLoad(std::string_view text) {
  parseError_.clear();
  std::optional<xml::Document> parsed = xml::Document::Parse(text, &parseError_);
  // A failed parse empties the document too, so later queries find nothing instead of answering
  // from the previous text. Element pointers taken before a load must not be used after it.
  document_ = parsed ? std::move(*parsed) : xml::Document();
  return parsed.has_value();
}

const xml::Element* clsXml::GetFirstElement(std::string_view path, const xml::Element* start) const {
  // An empty path stands for the starting point itself: the root without a start element, else
  // start.
  if (!start) {
    if (path.empty()) return document_.Root();
    return document_.Select(path);
  }
  return path.empty() ? start : start->Select(path);
}

std::string clsXml::GetInformation(std::string_view path, const xml::Element* start) const {
  // The part after the last separator is the attribute: "a/b/id" reads "id" of the element "a/b".
  // A path without a separator names an attribute of start itself; without start as well, no
  // element is chosen and the result is empty.
  std::size_t cut = path.rfind('\\');
  if (cut == std::string_view::npos) cut = path.rfind('/');
  const std::string_view elementPath = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
  const std::string_view attribute = cut == std::string_view::npos ? path : path.substr(cut + 1);
  const xml::Element* element = nullptr;
  if (!start)
    element = elementPath.empty() ? nullptr : document_.Select(elementPath);
  else
    element = elementPath.empty() ? start : start->Select(elementPath);
  return GetInformationByElement(element, attribute);
}

std::string clsXml::GetInformationByElement(const xml::Element* element, std::string_view attribute) {
  if (!element) return {};
  const std::string* value = element->FindAttribute(attribute);
  // An attribute that is missing and one that is present but empty look the same to the caller.
  return value ? *value : std::string();
}

std::vector<const xml::Element*> clsXml::FindElements(std::string_view tagName) const {
  // The name is put behind "//" to search the whole tree; a slash inside would make it a longer
  // path, so such a name finds nothing.
  if (tagName.empty() || tagName.find('/') != std::string_view::npos) return {};
  return document_.SelectAll("//" + std::string(tagName));
}

namespace {
// Finds the element by its address in a depth-first walk below parent and returns the child after
// it. Null means either that it is the last child or that it is not in this tree.
const xml::Element* NextSiblingOf(const xml::Element& parent, const xml::Element* element) {
  const auto& children = parent.Children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children[i].get() == element) return i + 1 < children.size() ? children[i + 1].get() : nullptr;
    if (const xml::Element* next = NextSiblingOf(*children[i], element)) return next;
  }
  return nullptr;
}
}  // namespace

const xml::Element* clsXml::GetNextElement(const xml::Element* element) const {
  if (!element || !document_.Root()) return nullptr;
  // The walk begins with the root's children, so the root itself has no next element.
  return NextSiblingOf(*document_.Root(), element);
}

const xml::Element* clsXml::SearchNodeWithAttrValue(std::string_view path, std::string_view attribute,
                                                    std::string_view value) const {
  for (const xml::Element* e : document_.SelectAll(path)) {
    const std::string* found = e->FindAttribute(attribute);
    if (found && *found == value) return e;
  }
  return nullptr;
}

// ---- xmlTools

void xmlTools::PrintToFile(std::string_view text, const std::string& path) {
  // Binary mode writes the text's line ends unchanged. An existing file is overwritten, and a file
  // that cannot be opened drops the text silently.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fputs("\r\n", file);
  std::fclose(file);
}

std::string xmlTools::EscapeXmlText(std::string_view text) {
  // The FDT escaping rule, except that line feed and carriage return stay as they are.
  // A byte that starts no UTF-8 sequence stands for no character: "?".
  // Most texts (references, names, numbers) have nothing to escape: they stay as they are.
  const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n' || c == '\r') return true;
    // Bytes of 0x80 and above and the remaining control characters also leave the short way, since
    // they may need repair or escaping.
    return c >= 0x20 && c < 0x80 && std::string_view("\"&'/<=>").find(ch) == std::string_view::npos;
  });
  if (plain) return std::string(text);
  std::string valid;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : DecodeUtf8At(text, i, cp);
    // Only the one bad byte is replaced, and decoding resumes at the next, so the text behind it
    // is kept.
    if (len == 0) {
      valid.push_back('?');
      ++i;
    } else {
      valid.append(text.substr(i, len));
      i += len;
    }
  }
  // From here text is a view of valid, which must therefore live until the function ends.
  text = valid;
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  // The loop runs one step past the last character to flush the piece behind the last line break.
  // "a<", line feed, "b" is escaped as two pieces with the line feed copied between them.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    fdttools::AppendEscaped(out, text.substr(from, i - from));
    if (i < text.size()) out.push_back(text[i]);
    from = i + 1;
  }
  return out;
}

namespace {

std::string Invariant(double value, int digits) {
  if (std::isinf(value) || std::isnan(value)) return {};
  char text[64];
  // The callers ask for 7 digits for a float and 15 for a double, which hides binary rounding: 0.1
  // prints as "0.1", not "0.10000000000000001".
  std::snprintf(text, sizeof text, "%.*G", digits, value);
  std::string out = text;
  // %G writes "1E+20"; the platform writes "1E+20" as well, so only a trailing point is cut.
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::string DateText(DATE date) {
  DateTimeParts parts;
  if (!PartsFromDate(date, parts)) return {};
  char text[48];
  // Only the day is written; a time of day in the value is dropped.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(parts.year), static_cast<int>(parts.month),
                static_cast<int>(parts.day));
  return text;
}

}  // namespace

// Arrays, types without a case and failed conversions all give empty text, which the caller cannot
// tell from an empty string.
std::string xmlTools::VariantToXmlText(const Variant& value) {
  try {
    if (value.IsArray()) return {};
    switch (value.Type()) {
      case VT_I2: return std::to_string(value.I2());
      case VT_I4: return std::to_string(value.I4());
      case VT_R4: return Invariant(value.R4(), 7);
      case VT_R8: return Invariant(value.R8(), 15);
      case VT_DATE: return DateText(value.Date());
      case VT_BSTR: return EscapeXmlText(value.Bstr());
      case VT_BOOL: return value.Bool() ? "True" : "False";
      // A byte gets a leading blank, unlike the other integers: 5 gives " 5".
      case VT_UI1: return " " + std::to_string(value.UI1());
      case VT_CY: {
        // ChangeType converts in place, so it works on a copy and leaves the caller's value alone.
        Variant text = value;
        if (FAILED(text.ChangeType(VT_BSTR))) return {};
        return EscapeXmlText(text.Bstr());
      }
      default: return {};
    }
  } catch (...) {
    kv::IgnoreFailure();
    return {};
  }
}

std::string xmlConvertEnumeratorEntry(int32_t index, const std::string& name, const std::string& descriptor) {
  // The index is written as unsigned: -1 becomes "4294967295".
  std::string out = "<fdt:EnumeratorEntry index=\"" + ResourceUtil::UnsignedToString(index) + "\"";
  // The language filter runs before the escaping, so it sees the text and its language tags
  // unaltered.
  out += " name=\"" + xmlTools::EscapeXmlText(modStdResources::FilterLanguageText(name)) + "\"";
  if (!descriptor.empty())
    out += " descriptor=\"" + xmlTools::EscapeXmlText(modStdResources::FilterLanguageText(descriptor)) + "\"";
  return out + "/>";
}

}  // namespace kv::fdtbusiness
