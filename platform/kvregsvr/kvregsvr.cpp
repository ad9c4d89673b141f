// kvregsvr [-u] LIBRARY...: registers (or with -u unregisters) deliverable
// libraries in the registry file named by KV_REGISTRY (else the user's file).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/dynlib/DynLib.h"
#include "platform/registry/Registry.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kvregsvr [-u] LIBRARY...\n"
                       "  registers deliverable libraries in the registry file (KV_REGISTRY)\n"
                       "  -u  unregister instead\n");
  return 2;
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
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  std::vector<std::string> libraries;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-u" || a == "/u") {
      unregister = true;
    } else if (a == "--") {
      for (++i; i < argc; ++i) libraries.push_back(argv[i]);
    } else if (!a.empty() && a.front() == '-') {
      std::fprintf(stderr, "kvregsvr: unknown option %s\n", a.c_str());
      return Usage();
    } else {
      libraries.push_back(a);
    }
  }
  if (libraries.empty()) return Usage();
  bool ok = true;
  for (const std::string& l : libraries) ok = Process(l, unregister) && ok;
  return ok ? 0 : 1;
}
