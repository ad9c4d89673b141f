/*
 * Finds the outermost characters that are not blank and copies the text between them.
 */
#include "platform/text/Trim.h"

namespace kv {

std::string Trim(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // A character to keep exists here, so the search from the end finds one too.
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

std::string TrimStart(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

}  // namespace kv
