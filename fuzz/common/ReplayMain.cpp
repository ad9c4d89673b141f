// Replays a fuzz target's seeds, and any files or folders named on the command line, through its
// entry point once. Used where libFuzzer is not available (the normal g++ build and CI).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/common/FuzzSupport.h"

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Run(const std::vector<uint8_t>& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  size_t runs = 0;
  for (const auto& seed : KvFuzzSeeds()) {
    Run(seed);
    ++runs;
  }
  for (int i = 1; i < argc; ++i) {
    fs::path arg(argv[i]);
    if (fs::is_directory(arg)) {
      for (const auto& entry : fs::directory_iterator(arg)) {
        if (entry.is_regular_file()) {
          Run(ReadFile(entry.path()));
          ++runs;
        }
      }
    } else {
      Run(ReadFile(arg));
      ++runs;
    }
  }
  std::printf("replayed %zu inputs\n", runs);
  return 0;
}
