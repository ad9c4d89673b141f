#include "fuzz/common/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void KvFuzzFail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

#ifdef KV_LIBFUZZER
// With KV_FUZZ_SEED_DIR set, libFuzzer's start writes the target's seeds into that folder, which
// scripts/fuzz.sh then hands to libFuzzer as the corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("KV_FUZZ_SEED_DIR");
  if (dir == nullptr || *dir == '\0') return 0;
  int n = 0;
  for (const auto& seed : KvFuzzSeeds()) {
    std::string path = std::string(dir) + "/seed-" + std::to_string(n++);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }
  return 0;
}
#endif
