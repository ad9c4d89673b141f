#pragma once
// The device image of the simulated transmitter: where its blocks lie (slot, start index,
// parameter count) and the bytes of each parameter, with whether it may be written. Read from
// and written to a text file (data/devicesim/transmitter.txt):
//
//   block TYPE NUMBER slot SLOT start INDEX parameters COUNT
//   param TYPE NUMBER RELATIVE-INDEX ACCESS VALUE...
//
// TYPE is Physical, Transducer or Function; ACCESS is r or rw. A parameter's bytes are its
// VALUEs one after another: u8:N u16:N u32:N i8:N i16:N i32:N (big-endian; N decimal or 0x hex),
// f32:X (IEEE, big-endian), text:N:"..." (the text padded with blanks to N bytes; a backslash
// escapes a quote or a backslash), hex:HEX. "#" starts a comment. Blocks come first, the blocks
// of a type numbered from 1 in order, then the parameters of blocks already named. Every number
// is checked: slots and indexes 0 to 254, a parameter 1 to 240 bytes, no two blocks (nor a block
// and the directory) over one address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::devicesim {

enum class BlockType : int32_t { Physical = 0, Transducer = 1, Function = 2 };
inline constexpr BlockType kBlockTypes[] = {BlockType::Physical, BlockType::Transducer, BlockType::Function};

const char* BlockTypeName(BlockType type);
std::optional<BlockType> BlockTypeFromName(std::string_view name);

// The largest slot and index of a PROFIBUS DP/V1 address, and the most data one request carries.
inline constexpr int32_t kMaxSlot = 254;
inline constexpr int32_t kMaxIndex = 254;
inline constexpr std::size_t kMaxDataBytes = 240;
// The directory occupies slot 1 from index 0 (the header) through this index.
inline constexpr int32_t kDirectorySlot = 1;
inline constexpr int32_t kDirectoryLastIndex = 3;

struct BlockLayout {
  BlockType type = BlockType::Physical;
  int32_t number = 1;  // within its type, from 1
  int32_t slot = 0;
  int32_t start = 0;  // absolute index of the block header (relative index 0)
  int32_t count = 0;  // the directory's parameter count: the highest relative index addressed
  friend bool operator==(const BlockLayout&, const BlockLayout&) = default;
};

struct ParameterImage {
  BlockType type = BlockType::Physical;
  int32_t number = 1;
  int32_t relativeIndex = 0;
  bool writable = false;
  std::vector<uint8_t> bytes;
  friend bool operator==(const ParameterImage&, const ParameterImage&) = default;
};

struct Image {
  std::vector<BlockLayout> blocks;         // in file order
  std::vector<ParameterImage> parameters;  // in file order

  const BlockLayout* FindBlock(BlockType type, int32_t number) const;

  // Reads an image; on failure returns false and sets error to "<origin>:<line>: <reason>".
  static bool Parse(std::string_view text, std::string_view origin, Image& out, std::string& error);
  // Reads a file; an unreadable file gives "<path>: cannot be read".
  static bool Load(const std::string& path, Image& out, std::string& error);
  // The image as text that Parse reads back equal (every parameter as hex).
  std::string ToText() const;

  friend bool operator==(const Image&, const Image&) = default;
};

// The image the simulator starts from when nobody gives it one (the text of
// data/devicesim/transmitter.txt, built into the library).
const std::string& DefaultImageText();
const Image& DefaultImage();

}  // namespace kv::devicesim
