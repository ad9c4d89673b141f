/*
 * Adds one for each byte whose top two bits are not 10, without decoding.
 */
#include "platform/text/CharacterCount.h"

namespace kv {

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace kv
