/*
 * Writes files into a temporary folder and reads them back, with a missing file and the folder
 * itself as the reads that must fail.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/text/WholeFile.h"

namespace {

TEST(WholeFile, ReadsEveryByteAndRefusesWhatCannotBeRead) {
  // The process id in the name keeps test processes that run at once apart.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kv-wholefile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The length of 12 keeps the zero byte and what follows it.
  const std::string bytes("line\r\n\0\xff end", 12);
  {
    // The enclosing block closes both streams, and so flushes them, before the files are read.
    std::ofstream out(folder / "data.bin", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream empty(folder / "empty.bin", std::ios::binary);
  }
  EXPECT_EQ(kv::ReadWholeFile(folder / "data.bin"), bytes);
  EXPECT_EQ(kv::ReadWholeFile(folder / "empty.bin"), std::string());
  EXPECT_EQ(kv::ReadWholeFile(folder / "missing.bin"), std::nullopt);
  EXPECT_EQ(kv::ReadWholeFile(folder), std::nullopt);  // a folder cannot be read as a file
  std::filesystem::remove_all(folder);
}

}  // namespace
