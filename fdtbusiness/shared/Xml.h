#pragma once
// Reading FDT documents (clsXml's reading members on the platform's document facade: names are
// matched with their prefixes as written, "x-schema:" references are not validated) and writing
// values into them (VariantToXmlText, the enumerator entry).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlDocument.h"

class Variant;

namespace kv::fdtbusiness {

class clsXml {
public:
  // The folder of schema files (kept for the document writers; references are not followed).
  void SetSchemaPath(std::string path) { schemaPath_ = std::move(path); }
  const std::string& SchemaPath() const { return schemaPath_; }

  // Loads a document; a text that does not parse is reported (report file and message, see
  // fdtxml/XmlParseReport.h) and raises AutomationError E_FAIL (the content is then empty).
  void SetXmlStream(std::string_view text);
  // Loads a document; false when it does not parse (LastParseError then tells why).
  bool TryLoad(std::string_view text);
  // "line L, column C: reason" of the last load that failed.
  const std::string& LastParseError() const { return parseError_; }
  bool Loaded() const { return document_.Root() != nullptr; }
  const xml::Document& Document() const { return document_; }

  // The first element a path leads to from `start` (null: from the document, whose first step
  // names the root element); an empty path gives the start element or the root. Null when none.
  const xml::Element* GetFirstElement(std::string_view path, const xml::Element* start = nullptr) const;
  // The attribute named by the path's last step ("FDT/ReadResponse/errorCode"; split at the last
  // "\" when the path holds one, else at the last "/") of the element the rest selects; empty
  // text when the element or the attribute is missing.
  std::string GetInformation(std::string_view path, const xml::Element* start = nullptr) const;
  static std::string GetInformationByElement(const xml::Element* element, std::string_view attribute);

  // Every element of the document whose qualified name is tagName, in document order.
  std::vector<const xml::Element*> FindElements(std::string_view tagName) const;
  // The element's next sibling element; null after the last one (or for an element not in the
  // document).
  const xml::Element* GetNextElement(const xml::Element* element) const;
  // The first element the path selects from the document whose attribute of that name is the
  // text exactly; null when none.
  const xml::Element* SearchNodeWithAttrValue(std::string_view path, std::string_view attribute,
                                              std::string_view value) const;

private:
  std::string parseError_;
  std::string schemaPath_;
  xml::Document document_;
};

namespace xmlTools {
// A value as text for an XML attribute: numbers invariant, dates "yyyy-mm-dd", texts, Booleans
// ("True"/"False"), currency and single bytes (" 5") escaped; Empty, Null, arrays and other types
// empty text. Never fails.
std::string VariantToXmlText(const Variant& value);
// The escaping of VariantToXmlText for a text: control characters a blank (line feed and carriage
// return kept), " & ' / < = > as references, code points above 127 as "&#N;", a byte that is no
// UTF-8 "?".
std::string EscapeXmlText(std::string_view text);
// Creates or truncates the file and writes the text and a line break (CR LF); every failure is
// silent.
void PrintToFile(std::string_view text, const std::string& path);
}  // namespace xmlTools

// "<fdt:EnumeratorEntry index="N" name="..." descriptor="..."/>": the index unsigned, name and
// descriptor reduced to the current language and escaped, no descriptor attribute when it is empty.
std::string xmlConvertEnumeratorEntry(int32_t index, const std::string& name, const std::string& descriptor);

}  // namespace kv::fdtbusiness
