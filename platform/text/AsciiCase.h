#pragma once
// Case folding of ASCII letters only, for names compared without regard to case (registry keys,
// storage element names); other bytes stay as they are.

#include <string>
#include <string_view>

namespace kv {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLowered(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

}  // namespace kv
