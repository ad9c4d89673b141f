#pragma once
// Helpers of the tests that load libraries by path: the folder of a path, whether a library is
// mapped into this process, and the engine error that a call raises.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ddmodel/foundation/Exceptions.h"

#ifdef KV_ENGINE_TEST_LIBRARY
// The engine's test library by its absolute path.
inline const std::string kTestLibrary = KV_ENGINE_TEST_LIBRARY;
#endif

namespace librarytest {

inline std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// True when the file is mapped into this process.
inline bool IsMapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(path) != std::string::npos) return true;
  }
  return false;
}

// Runs f and returns the engine error it raises (a test failure when it raises none).
template <class F>
ECommonException CatchError(F f) {
  try {
    f();
  } catch (const ECommonException& e) {
    return e;
  }
  ADD_FAILURE() << "no error raised";
  return ECommonException();
}

}  // namespace librarytest
