#pragma once
// Replacing every occurrence of a piece of text, as the templates and placeholders of the system need.

#include <string>
#include <string_view>

namespace kv {

// Every occurrence of `find` replaced, left to right, continuing after each replacement (a
// replacement is never searched again, so occurrences do not overlap); an empty `find` changes
// nothing.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);

}  // namespace kv
