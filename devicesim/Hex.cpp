/*
 * Converts bytes to hex digits and back, high digit first. ParseHex collects into a local vector
 * and hands it over after the last pair, so a failure midway leaves the caller's bytes alone.
 */
#include "devicesim/Hex.h"

namespace kv::devicesim {

namespace {
int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::string ToHex(std::span<const uint8_t> bytes, bool spaced) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * (spaced ? 3 : 2));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (spaced && i > 0) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

bool ParseHex(std::string_view text, std::vector<uint8_t>& out, bool allowBlanks) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size();) {
    if (allowBlanks && text[i] == ' ') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return false;
    const int hi = Digit(text[i]);
    const int lo = Digit(text[i + 1]);
    // Digit gives -1 for a blank too, so "0 1" is refused even with allowBlanks: blanks are
    // skipped just where a pair would begin.
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    i += 2;
  }
  out = std::move(bytes);
  return true;
}

}  // namespace kv::devicesim
