/*
 * Turns text into a double-quoted form and back, so that it fits on one line and survives a round
 * trip byte for byte. QuoteText escapes quotes, backslashes and control bytes; TakeQuotedText
 * undoes those escapes and takes the text off the front of a larger line, so that a caller can go
 * on parsing the rest. The two must change together, since the reader refuses an escape it doesn't
 * know.
 */
#include "frame/QuotedText.h"

#include <cstdio>

namespace kv::frame {

std::string QuoteText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t plainFrom = 0;  // the characters from here on are copied as they are, in one piece
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Taken as unsigned so that bytes from 0x80 up pass the test against 0x20 and stay in the
    // plain run.
    const auto c = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\r': escape = "\\r"; break;
      case '\n': escape = "\\n"; break;
      case '\t': escape = "\\t"; break;
      default:
        if (c >= 0x20 && c != 0x7F) continue;
    }
    // For a, tab, b this appends "a" at i = 1, then the escape; the "b" follows after the loop.
    out.append(text.substr(plainFrom, i - plainFrom));
    plainFrom = i + 1;
    if (escape != nullptr) {
      out += escape;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  out.append(text.substr(plainFrom));
  out += '"';
  return out;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> TakeQuotedText(std::string_view& in) {
  if (in.empty() || in.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < in.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '"') {
      // This is the one place that changes `in`, so each failing return leaves it whole.
      in.remove_prefix(i + 1);
      return out;
    }
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (++i >= in.size()) return std::nullopt;
    switch (in[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (i + 2 >= in.size()) return std::nullopt;
        const int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace kv::frame
