/*
 * Builds the result in one pass of searches from left to right.
 */
#include "platform/text/ReplaceAll.h"

namespace kv {

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
  // An empty find would match at the same place again and again, and the loop would not end.
  if (find.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(find, from)) != std::string_view::npos; from = at + find.size()) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace kv
