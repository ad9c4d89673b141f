#include "platform/text/WholeFile.h"

#include <array>
#include <fstream>

namespace kv {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content;
  std::array<char, 64 * 1024> chunk;
  // istream::read turns a failing read (a folder, an I/O error) into badbit instead of throwing.
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
    content.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return content;
}

}  // namespace kv
