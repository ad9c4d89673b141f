/*
 * Escapes text for XML attributes and element content, derives integer ids from text and prints
 * XML with one indented tag or text piece per line. Escaping runs through one template that takes
 * two rules: which characters get a reference and which control characters stay. Attribute values
 * pass through XMLStrText, which keeps no control character below 32; element content passes
 * through XMLEscape, which keeps tabs and line breaks. The overloads for other argument types
 * convert their value and then join one of these two paths.
 */
#include "ddmodel/foundation/XmlText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"

namespace {

// Length of the valid UTF-8 sequence (2 to 4 bytes) starting at text[i], or 0 when the bytes
// there are no valid sequence (stray continuation byte, overlong form, surrogate, beyond U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // The bounds test comes first, so a sequence cut off by the end of the text counts as invalid
  // and is never read past.
  const auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return k < text.size() && byte(k) >= lo && byte(k) <= hi;
  };
  const unsigned lead = byte(i);
  // Leads 0xC0 and 0xC1 could only start overlong forms, so they fall through to 0 together with
  // stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    return cont(i + 1) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    // The second byte has a narrower range after two leads: below 0xA0 after 0xE0 the form would
    // be overlong, and above 0x9F after 0xED it would be a surrogate (ED A0 80 is U+D800).
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = lead == 0xED ? 0x9F : 0xBF;
    return cont(i + 1, lo, hi) && cont(i + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // The same for four bytes: F0 90 80 80 is U+10000, the smallest value that needs them, and F4
    // 8F BF BF is U+10FFFF, the largest allowed.
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;
    return cont(i + 1, lo, hi) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  }
  return 0;
}

// Escapes `text`: `reference` gives the replacement of an ASCII character (null: kept);
// control characters for which `keepControl` is false become a space; valid UTF-8 is kept and
// any other byte above 127 becomes a space.
template <class Reference, class KeepControl>
std::string escape(std::string_view text, Reference reference, KeepControl keepControl) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      const std::size_t n = utf8SequenceLength(text, i);
      // Only the one bad byte is consumed, and the next is judged afresh: E2 82 41 becomes two
      // blanks and "A", so a broken sequence never swallows a following markup character.
      if (n == 0) {
        out += ' ';
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    if (u < 32 && !keepControl(c)) {
      out += ' ';
    } else if (const char* ref = reference(c)) {
      out += ref;
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

// The ampersand is replaced too, so text must be escaped exactly once: a second pass turns "&#38;"
// into "&#38;#38;".
const char* markupReference(char c) {
  switch (c) {
    case '&': return "&#38;";
    case '"': return "&#34;";
    case '\'': return "&#39;";
    case '<': return "&#60;";
    case '>': return "&#62;";
    default: return nullptr;
  }
}

const char* attributeReference(char c) {
  switch (c) {
    case '/': return "&#47;";
    case '=': return "&#61;";
    default: return markupReference(c);
  }
}

std::string_view view(const CStrPP& text) { return std::string_view(text.ptr(), static_cast<std::size_t>(text.Len())); }

std::string_view view(const char* text) { return text == nullptr ? std::string_view() : std::string_view(text); }

// Only the value is escaped; the name goes out as given and must already be a valid XML name. Name
// id with value 5 gives id = "5" after a leading blank.
void writeAttribute(std::ostream& stream, const CStrPP& name, std::string_view value) {
  stream << ' ';
  stream.write(name.ptr(), name.Len());
  stream << " = \"" << XMLStrText(value) << '"';
}

}  // namespace

std::string XMLStrText(std::string_view text) {
  return escape(text, attributeReference, [](char) { return false; });
}

// The value is first turned into plain text, then escaped by the CStrPP overload. Null and
// date-time values give an empty text, and a kind not listed goes to ThrowWrongKind.
CStrPP XMLStr(const CDDCommonVariant& value) {
  CStrPP text;
  switch (value.getVariantType()) {
    case i_vtBoolean: text = value.getBool() ? "1" : "0"; break;
    case i_vtInteger: text = CStrPP(static_cast<int>(value.getInt())); break;
    case i_vtLong: text = CStrPP(static_cast<int>(value.getLong())); break;
    case i_vtUnsignedLong: text = CStrPP(static_cast<unsigned int>(value.getUnsignedLong())); break;
    case i_vtFloat: text = CStrPP(value.getFloat()); break;
    case i_vtDouble: text = CStrPP(value.getDouble()); break;
    case i_vtCurrency: text = CStrPP(static_cast<double>(value.getCurrency())); break;
    case i_vtString: text = value.getString(); break;
    case i_vtByte: text = CStrPP(value.getByte(), 1); break;
    case i_vtNull:
    case i_vtDateTime: break;
    default: ThrowWrongKind("CDDCommonVariant");
  }
  return XMLStr(text);
}

CStrPP XMLStr(const CStrPP& text) { return CStrPP(XMLStrText(view(text))); }

CStrPP XMLStr(const char* text) { return CStrPP(XMLStrText(view(text))); }

std::string XMLEscape(std::string_view text) {
  return escape(text, markupReference, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
}

std::string XMLEscape(const CStrPP& text) { return XMLEscape(view(text)); }

std::string XMLEscape(const char* text) { return XMLEscape(view(text)); }

void WriteXMLText(std::ostream& stream, std::string_view text) { stream << XMLEscape(text); }

void WriteXMLText(std::ostream& stream, const CStrPP& text) { stream << XMLEscape(view(text)); }

void WriteXMLText(std::ostream& stream, const char* text) { stream << XMLEscape(view(text)); }

void WriteXMLElement(std::ostream& stream, const char* tag, std::string_view text) {
  stream << '<' << tag << '>' << XMLEscape(text) << "</" << tag << '>';
}

void WriteXMLElement(std::ostream& stream, const char* tag, const CStrPP& text) {
  WriteXMLElement(stream, tag, view(text));
}

void WriteXMLElement(std::ostream& stream, const char* tag, const char* text) {
  WriteXMLElement(stream, tag, view(text));
}

void ConvertAttribute(std::ostream& stream, const CStrPP& name, const CStrPP& value) {
  writeAttribute(stream, name, view(value));
}

void ConvertAttributeSigned(std::ostream& stream, const CStrPP& name, long long value) {
  writeAttribute(stream, name, std::to_string(value));
}

void ConvertAttributeUnsigned(std::ostream& stream, const CStrPP& name, unsigned long long value) {
  writeAttribute(stream, name, std::to_string(value));
}

// Each step doubles the id and XORs in the next byte, so order matters: "ab" gives 97, then 98 ^
// 194 = 160. An empty text gives 0.
int32_t make_string_id(const CStrPP& text) {
  uint32_t id = 0;  // unsigned: the doubling wraps around instead of overflowing
  for (char c : view(text)) {
    // Going through signed char gives the same id whether plain char is signed or not. Bytes above
    // 127 become negative and set all upper bits: the single byte 0xE9 gives -23.
    const auto signedByte = static_cast<int32_t>(static_cast<signed char>(c));
    id = static_cast<uint32_t>(signedByte) ^ (id * 2u);
  }
  return static_cast<int32_t>(id);
}

// Written through stdio, as std::cout would be: without <iostream>, loading the library sets up no
// standard streams.
void MakeReadable(std::istream& input) {
  std::ostringstream readable;
  MakeReadable(input, readable);
  const std::string text = readable.str();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// For "<a><b>x</b></a>" the levels printed are 0, 1, 2, 1, 0. The input is read whole first, so
// pieces can be views into text.
void MakeReadable(std::istream& input, std::ostream& output) {
  const std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  int32_t level = 0;
  // Reads level at the time of the call, so a closing tag lowers it before printing and an opening
  // tag raises it afterwards.
  const auto line = [&](std::string_view piece) {
    output << std::string(static_cast<std::size_t>(level) * 2, ' ') << piece << '\n';
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      // The first '>' ends the tag, which suits attribute values escaped here because they hold
      // "&#62;" instead. Without a '>' the rest of the text is one tag.
      std::size_t end = text.find('>', i);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string_view tag(text.data() + i, end - i);
      const bool closing = tag.size() > 1 && tag[1] == '/';
      const bool standalone =
          tag.size() > 1 && (tag[1] == '?' || tag[1] == '!' || (tag.size() > 2 && tag[tag.size() - 2] == '/'));
      if (closing) {
        // Surplus closing tags stay at level 0; a negative level would become a huge width in the
        // cast to size_t.
        level = level > 0 ? level - 1 : 0;
        line(tag);
      } else {
        line(tag);
        if (!standalone) {
          ++level;
        }
      }
      i = end;
    } else {
      // npos is the largest size_t, so the minimum is the end of the text when no further tag
      // follows.
      const std::size_t end = std::min(text.find('<', i), text.size());
      std::size_t first = i;
      std::size_t last = end;
      while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) {
        ++first;
      }
      while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) {
        --last;
      }
      // Blanks between tags print nothing, so input that is already indented gains no empty lines.
      if (first < last) {
        line(std::string_view(text.data() + first, last - first));
      }
      i = end;
    }
  }
}
