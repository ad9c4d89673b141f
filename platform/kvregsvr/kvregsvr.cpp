// kvregsvr [-u] LIBRARY... | --merge FILE.reg...: registers (or with -u unregisters)
// deliverable operands, or merges registry export files, in the registry file named by
// KV_REGISTRY (else the user's file).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/dynlib/DynLib.h"
#include "platform/kvregsvr/RegMerge.h"
#include "platform/registry/Registry.h"
#include "platform/text/WholeFile.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kvregsvr [-u] LIBRARY...\n"
               "       kvregsvr --merge FILE.reg...\n"
               "  registers deliverable operands in the registry file (KV_REGISTRY)\n"
               "  -u       unregister instead\n"
               "  --merge  merge registry export files into it, as the registry editor imports them\n");
  return 2;
}

// Libraries are never unloaded: unloading one would also unload what it pulled in (Qt's
// dependencies among them), and their start-up allocations would then count as leaks of this
// tool. The list is deliberately never destroyed, so no library is closed at exit either.
std::vector<kv::DynLib>& LoadedLibraries() {
  static auto* libraries = new std::vector<kv::DynLib>();
  return *libraries;
}

bool Process(const std::string& arg, bool unregister) {
  char resolved[PATH_MAX];
  if (!::realpath(arg.c_str(), resolved)) {
    std::fprintf(stderr, "kvregsvr: %s: %s\n", arg.c_str(), std::strerror(errno));
    return false;
  }
  kv::DynLib lib;
  std::string error;
  if (!lib.Open(resolved, &error)) {
    std::fprintf(stderr, "kvregsvr: %s\n", error.c_str());
    return false;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  KvDllRegisterServerFn fn = nullptr;
  if (!lib.Bind(entry, fn, &error)) {
    std::fprintf(stderr, "kvregsvr: %s\n", error.c_str());
    return false;
  }
  kv::ClearErrorInfo();
  const HRESULT hr = fn();
  if (FAILED(hr)) {
    const auto info = kv::GetErrorInfo();
    std::fprintf(stderr, "kvregsvr: %s: %s failed (0x%08X)%s%s\n", resolved, entry, static_cast<uint32_t>(hr),
                 info ? ": " : "", info ? info->description.c_str() : "");
    return false;
  }
  std::printf("kvregsvr: %s %s in %s\n", unregister ? "unregistered" : "registered", resolved,
              kv::DefaultRegistryPath().c_str());
  LoadedLibraries().push_back(std::move(lib));
  return true;
}

bool Merge(const std::string& path) {
  const std::optional<std::string> text = kv::ReadWholeFile(path);
  if (!text) {
    std::fprintf(stderr, "kvregsvr: %s: cannot read the file\n", path.c_str());
    return false;
  }
  std::string error;
  if (kv::MergeRegText(kv::CurrentRegistry(), *text, path, error) != ERROR_SUCCESS) {
    std::fprintf(stderr, "kvregsvr: %s\n", error.c_str());
    return false;
  }
  std::printf("kvregsvr: merged %s into %s\n", path.c_str(), kv::DefaultRegistryPath().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  bool merge = false;
  std::vector<std::string> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-u" || a == "/u") {
      unregister = true;
    } else if (a == "--merge") {
      merge = true;
    } else if (a == "--") {
      for (++i; i < argc; ++i) operands.push_back(argv[i]);
    } else if (!a.empty() && a.front() == '-') {
      std::fprintf(stderr, "kvregsvr: unknown option %s\n", a.c_str());
      return Usage();
    } else {
      operands.push_back(a);
    }
  }
  if (operands.empty() || (merge && unregister)) return Usage();
  bool ok = true;
  for (const std::string& l : operands) ok = (merge ? Merge(l) : Process(l, unregister)) && ok;
  return ok ? 0 : 1;
}
