#pragma once
// Bytes as hexadecimal text and back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::devicesim {

// Two upper-case digits per byte; with `spaced`, bytes separated by one blank ("01 0A").
std::string ToHex(std::span<const uint8_t> bytes, bool spaced = false);

// Reads pairs of hex digits (either case). With `allowBlanks`, blanks may stand between bytes.
// False (out unchanged) for an odd digit count, any other character, or a blank inside a byte.
bool ParseHex(std::string_view text, std::vector<uint8_t>& out, bool allowBlanks = false);

}  // namespace kv::devicesim
