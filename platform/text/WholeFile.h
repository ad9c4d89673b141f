#pragma once
// Reading a whole file into memory as it is, byte for byte.

#include <filesystem>
#include <optional>
#include <string>

namespace kv {

// The file's bytes; nullopt when it cannot be opened or reading it fails.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace kv
