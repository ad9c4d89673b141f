#include "platform/com/ComBase.h"

#include <cstdint>
#include <random>

namespace kv {

namespace {

// The 36 characters of a GUID without braces, upper-case hex digits written in place: a new invoke
// id for every device transaction is made from this text, and a formatted print costs many times
// more.
void WriteGuid(char* text, const GUID& g) {
  std::size_t at = 0;
  const auto hex = [&](uint64_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text[at++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
  };
  hex(g.Data1, 8);
  text[at++] = '-';
  hex(g.Data2, 4);
  text[at++] = '-';
  hex(g.Data3, 4);
  text[at++] = '-';
  hex(g.Data4[0], 2);
  hex(g.Data4[1], 2);
  text[at++] = '-';
  for (int i = 2; i < 8; ++i) hex(g.Data4[i], 2);
}

constexpr std::size_t kGuidChars = 36;

}  // namespace

std::string GuidToString(const GUID& g) {
  std::string text(kGuidChars + 2, '{');
  WriteGuid(text.data() + 1, g);
  text.back() = '}';
  return text;
}

GUID NewGuid() {
  thread_local std::mt19937_64 gen = [] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }();
  const uint64_t a = gen();
  const uint64_t b = gen();
  GUID g;
  g.Data1 = static_cast<uint32_t>(a >> 32);
  g.Data2 = static_cast<uint16_t>(a >> 16);
  g.Data3 = static_cast<uint16_t>((a & 0x0FFF) | 0x4000);  // version 4
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(b >> (56 - 8 * i));
  g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return g;
}

std::string NewGuidText() {
  std::string text(kGuidChars, '-');
  WriteGuid(text.data(), NewGuid());
  return text;
}

std::size_t HashGuid(const GUID& g) noexcept {
  // FNV-1a over the fields.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  mix(g.Data1, 4);
  mix(g.Data2, 2);
  mix(g.Data3, 2);
  for (uint8_t b : g.Data4) mix(b, 1);
  return static_cast<std::size_t>(h);
}

}  // namespace kv
