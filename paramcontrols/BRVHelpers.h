#pragma once
// Small text helpers of the parameter controls: line counts, tokens of range rules, list
// lookup and the bit strings of bit-field rows (bit i is the character at position Len - i,
// so entry 0 is the last character).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::brv {

// The number of CR LF pairs plus one (an empty text gives 1).
int32_t CountLines(std::string_view text);
// The text before the first separator character, trimmed of blanks; text keeps what follows
// the separator without leading blanks. Without a separator: the whole text, trimmed, and text
// becomes empty.
std::string NextToken(std::string& text, char separator);
// Index of the first entry equal to text (case-sensitive), -1 when none.
int16_t FindListIndex(const std::vector<std::string>& entries, std::string_view text);
// True when i < length and the character at position Len - i is "1".
bool GetBit(std::string_view bits, int32_t i);
// Sets bit i: "0"s are put in front up to length i, then the bit in front when the length is i;
// otherwise the character at position Len - i is replaced.
void SetBit(std::string& bits, int32_t i, bool state);

}  // namespace kv::brv
