/*
 * Turns a byte buffer into big-endian numbers and hexadecimal text and back. Reads outside the
 * buffer give an empty result, while writes enlarge it. SetHexString relies on ParseHexBytes,
 * which builds a separate vector, so a bad text never reaches the buffer.
 */
#include "fdtbusiness/shared/ByteStream.h"

namespace kv::fdtbusiness {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<uint32_t> ByteStream::Value(std::size_t position, std::size_t size) const {
  // The position is checked first so that the subtraction cannot wrap. With 3 bytes, position 2
  // and size 2, 2 > 1 gives nullopt.
  if (size == 0 || size > 4 || position > bytes_.size() || size > bytes_.size() - position) return std::nullopt;
  uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes_[position + i];
  return value;
}

void ByteStream::SetValue(std::size_t position, std::size_t size, uint32_t value) {
  if (size == 0 || size > 4) return;
  // Bytes between the old end and position become zero.
  if (bytes_.size() < position + size) bytes_.resize(position + size);
  // Fills from the last byte backwards: 0x1234 with size 2 puts 0x34 at position + 1, then 0x12 at
  // position.
  for (std::size_t i = 0; i < size; ++i) bytes_[position + size - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string ByteStream::HexString(std::size_t start, int64_t count) const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (start >= bytes_.size()) return {};
  std::size_t end = bytes_.size();
  if (count >= 0 && static_cast<uint64_t>(count) < end - start) end = start + static_cast<std::size_t>(count);
  std::string text;
  text.reserve((end - start) * 3);
  for (std::size_t i = start; i < end; ++i) {
    if (i > start) text.push_back(' ');
    text.push_back(kDigits[bytes_[i] >> 4]);
    text.push_back(kDigits[bytes_[i] & 0x0F]);
  }
  return text;
}

bool ByteStream::SetHexString(std::string_view text) {
  std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(text);
  if (!bytes) return false;
  bytes_ = std::move(*bytes);
  return true;
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // A single digit left at the end is refused. A blank within a pair fails as well, since
    // HexDigit gives -1 for it; "0A1B" without a blank is accepted.
    if (i + 1 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

}  // namespace kv::fdtbusiness
