#pragma once
// Cutting blanks off the ends of a text. Each caller names the characters it counts as blank.

#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kBlank = " ";
inline constexpr std::string_view kBlankOrTab = " \t";
inline constexpr std::string_view kBlankOrLineBreak = " \t\r\n";
// What std::isspace knows in the C locale.
inline constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

// The text without the characters of `blanks` at its start and its end.
std::string Trim(std::string_view text, std::string_view blanks = kBlank);
// The text without the characters of `blanks` at its start.
std::string TrimStart(std::string_view text, std::string_view blanks = kBlank);

}  // namespace kv
