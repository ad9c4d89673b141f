#pragma once
// Counting the characters of a UTF-8 text, as a length limit of a field counts them.

#include <cstddef>
#include <string_view>

namespace kv {

// Every byte that is not a continuation byte (10xxxxxx) starts one character. So a lead byte cut
// short or any other invalid byte counts one, and a continuation byte without a lead byte counts
// nothing.
std::size_t CharacterCount(std::string_view text);

}  // namespace kv
