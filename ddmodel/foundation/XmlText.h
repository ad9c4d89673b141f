// XML text form of the model classes, and the helpers every ToString/ToXML uses.
//
// ToString(level): empty at level <= 0; at 1 the kind word in capitals, "{", the identifying part
// (for an item "Definition:" and its definition's text) and "}"; from level 2 all fields as
// ", Name:value" in the class's order, nested objects at level - 1.
//
// ToXML(stream): one element named after the kind in capitals; simple fields as attributes
// (ConvertAttribute) or child elements; sub-objects by their own ToXML. Every text written into
// XML is escaped (ConvertAttribute/XMLStr for attribute values, WriteXMLText or XMLEscape
// otherwise), and every element opened is closed.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

class CStrPP;
class CDDCommonVariant;

// The value as escaped XML text. Boolean "1"/"0"; Integer, Long, UnsignedLong in decimal;
// Float, Double, Currency in the string class's default float format; String as it is; Byte its
// one character; Null and DateTime empty. Other types (UnsignedInteger) throw ECommonException
// E_UNEXPECTED, source "CDDCommonVariant", "The Object has the wrong kind for that action!".
// A by-pointer value fails as its conversions do. The text is escaped by XMLStrText.
CStrPP XMLStr(const CDDCommonVariant& value);
// The same for a text taken as a string value.
CStrPP XMLStr(const CStrPP& text);
CStrPP XMLStr(const char* text);

// Escaping rule of XMLStr: & " ' < > / = become "&#38;" "&#34;" "&#39;" "&#60;" "&#62;" "&#47;"
// "&#61;"; characters below 32 become a space; valid UTF-8 sequences are kept; a byte that is
// not part of a valid UTF-8 sequence becomes a space.
std::string XMLStrText(std::string_view text);

// Escaping for texts in element content or attributes not written by ConvertAttribute:
// & < > " ' become "&#38;" "&#60;" "&#62;" "&#34;" "&#39;"; characters below 32 other than tab,
// line feed and carriage return become a space (XML cannot hold them); invalid UTF-8 bytes
// become a space.
std::string XMLEscape(std::string_view text);
std::string XMLEscape(const CStrPP& text);
std::string XMLEscape(const char* text);
// Writes XMLEscape(text).
void WriteXMLText(std::ostream& stream, std::string_view text);
void WriteXMLText(std::ostream& stream, const CStrPP& text);
void WriteXMLText(std::ostream& stream, const char* text);
// Writes "<tag>", the escaped text and "</tag>".
void WriteXMLElement(std::ostream& stream, const char* tag, const CStrPP& text);
void WriteXMLElement(std::ostream& stream, const char* tag, std::string_view text);
void WriteXMLElement(std::ostream& stream, const char* tag, const char* text);

// Writes a blank, the name, " = ", a double quote, XMLStr of the value and a double quote.
// A double value is written in the string class's default float format.
void ConvertAttribute(std::ostream& stream, const CStrPP& name, const CStrPP& value);
// The same with an integer value in decimal (bool as 1 or 0; a char as its character).
void ConvertAttributeSigned(std::ostream& stream, const CStrPP& name, long long value);
void ConvertAttributeUnsigned(std::ostream& stream, const CStrPP& name, unsigned long long value);
template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
void ConvertAttribute(std::ostream& stream, const CStrPP& name, I value) {
  if constexpr (std::is_same_v<I, char>) {
    ConvertAttribute(stream, name, CStrPP(value, 1));  // a character as itself
  } else if constexpr (std::is_signed_v<I>) {
    ConvertAttributeSigned(stream, name, static_cast<long long>(value));
  } else {
    ConvertAttributeUnsigned(stream, name, static_cast<unsigned long long>(value));
  }
}

// Starting from 0, for each character taken as a signed byte: id = character XOR (2 * id),
// computed in 32 bits with wrap-around.
int32_t make_string_id(const CStrPP& text);

// Writes the XML text read from `input` one tag per line, indented by two spaces per nesting
// level; text between tags on its own line one level deeper. The first form writes to stdout.
void MakeReadable(std::istream& input);
void MakeReadable(std::istream& input, std::ostream& output);
