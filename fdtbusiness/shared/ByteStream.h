#pragma once
// A byte buffer read and written as the library's communication code needs it: the byte count,
// big-endian (PROFIBUS order) unsigned numbers at a position, and hexadecimal text (two upper-case
// digits per byte, bytes separated by one blank).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::fdtbusiness {

class ByteStream {
public:
  ByteStream() = default;
  explicit ByteStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t Count() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void SetBytes(std::vector<uint8_t> bytes) { bytes_ = std::move(bytes); }

  // The unsigned number of `size` (1 to 4) bytes from `position`, most significant first;
  // nullopt when they are not all there.
  std::optional<uint32_t> Value(std::size_t position, std::size_t size) const;
  // Writes the low `size` bytes of value at `position`, most significant first, growing the
  // buffer as needed.
  void SetValue(std::size_t position, std::size_t size, uint32_t value);

  // The bytes from `start`, `count` of them (-1: up to the end), as "0A 1B ..."; empty text
  // outside the buffer.
  std::string HexString(std::size_t start = 0, int64_t count = -1) const;
  // Replaces the content by the bytes of a hexadecimal text: pairs of digits (either case),
  // blanks allowed between bytes. False (content unchanged) for anything else.
  bool SetHexString(std::string_view text);

private:
  std::vector<uint8_t> bytes_;
};

// The bytes of a hexadecimal text as SetHexString reads it; nullopt when it is not one.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);

}  // namespace kv::fdtbusiness
