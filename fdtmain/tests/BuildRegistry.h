#pragma once
// Tests that run the main object as the build tree installed it work on a copy of the build tree's
// registry (the text file the build writes), so that they change nothing there.

#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/Registry.h"

namespace kv::fdtmain::testing {

// Replaces the registry's whole tree with the one in the text file at `path`; false with
// `error` set when the file cannot be read or parsed.
inline bool LoadBuildRegistry(kv::Registry& registry, const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  kv::RegTree built;
  if (!kv::RegTree::FromText(text.str(), path, built, error)) return false;
  registry.Edit([&](kv::RegTree& tree) {
    tree = built;
    return ERROR_SUCCESS;
  });
  return true;
}

}  // namespace kv::fdtmain::testing
