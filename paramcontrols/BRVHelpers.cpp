/*
 * Plain functions on strings that keep no state between calls. NextToken eats its way through the
 * caller's text, so repeated calls walk a separated list. GetBit and SetBit number bits from the
 * right end, which lets a bit string grow at the front without renumbering the bits it already
 * holds.
 */
#include "paramcontrols/BRVHelpers.h"
#include "platform/text/Trim.h"

namespace kv::brv {

int32_t CountLines(std::string_view text) {
  int32_t n = 1;
  for (std::size_t p = text.find("\r\n"); p != std::string_view::npos; p = text.find("\r\n", p + 2)) ++n;
  return n;
}

std::string NextToken(std::string& text, char separator) {
  const std::size_t p = text.find(separator);
  std::string token;
  if (p == std::string::npos) {
    token = text;
    text.clear();
  } else {
    token = text.substr(0, p);
    std::size_t rest = p + 1;
    while (rest < text.size() && text[rest] == ' ') ++rest;
    text.erase(0, rest);
  }
  return kv::Trim(token);
}

int16_t FindListIndex(const std::vector<std::string>& entries, std::string_view text) {
  for (std::size_t i = 0; i < entries.size() && i < 32768; ++i)
    if (entries[i] == text) return int16_t(i);
  return -1;
}

bool GetBit(std::string_view bits, int32_t i) {
  if (i < 0 || std::size_t(i) >= bits.size()) return false;
  return bits[bits.size() - 1 - std::size_t(i)] == '1';
}

void SetBit(std::string& bits, int32_t i, bool state) {
  if (i < 0) return;
  const std::size_t index = std::size_t(i);
  // With bits "1" and i = 3, two zeros give "001"; the length is now 3, so the new bit goes in
  // front: "1001".
  if (index > bits.size()) bits.insert(0, index - bits.size(), '0');
  if (index == bits.size())
    bits.insert(0, 1, state ? '1' : '0');
  else
    bits[bits.size() - 1 - index] = state ? '1' : '0';
}

}  // namespace kv::brv
