#pragma once
// The package library that the build made, by its real path (as its registration writes it).

#include <climits>
#include <cstdlib>
#include <string>

namespace packagetest {

inline std::string PackageLibraryPath() {
  char resolved[PATH_MAX];
  return ::realpath(KV_DEVICE_PACKAGE_PATH, resolved) ? std::string(resolved) : std::string();
}

}  // namespace packagetest
