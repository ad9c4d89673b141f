// IDtmInformation::GetInformation as the business object builds it: one context per registered
// device package, initialised with the package, its information read into a device-type entry and
// disconnected again. The device package is registered under 1, 4 and 8 family subkeys.
// Baseline in the same run: the same contexts opened and disconnected without a document, so the
// difference is the document's own cost (templates, data files, replacements). Budget: 50 ms with
// four packages; above it, entries would be cached per package (path and file date).

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "ddmodel/context/Context.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/fdtxml/InformationDocument.h"
#include "platform/registry/Registry.h"

namespace {

using kv::ComPtr;

std::string PackagePath() {
  char resolved[PATH_MAX];
  return ::realpath(KV_DEVICE_PACKAGE_PATH, resolved) ? std::string(resolved) : std::string();
}

ComPtr<IDDContext> OpenPackage(const std::string& path) {
  ComPtr<IDDContext> context;
  if (FAILED(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf()))) return nullptr;
  if (FAILED(context->Init(path))) {
    (void)context->Disconnect();
    return nullptr;
  }
  return context;
}

struct Family {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  explicit Family(int64_t packages) {
    for (int64_t i = 0; i < packages; ++i)
      registry.SetValue(kv::RegRoot::LocalMachine, "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV\\Device" + std::to_string(i),
                        "DLLPATH", kv::RegValue::Sz(PackagePath()));
  }
};

void InformationDocument(benchmark::State& state) {
  Family family(state.range(0));
  kv::fdtbusiness::DtmInformationDocument builder(OpenPackage, [](IDDInformation*) { return std::string(); });
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string document = builder.GetInformation(5, nullptr, "TAG");
    if (document.empty()) state.SkipWithError("no document");
    size = document.size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(InformationDocument)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void ContextsAlone(benchmark::State& state) {
  Family family(state.range(0));
  const std::string path = PackagePath();
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      ComPtr<IDDContext> context = OpenPackage(path);
      if (!context) state.SkipWithError("the package does not open");
      ComPtr<IDDInformation> information;
      if (context) {
        (void)context->get_Information(information.ReleaseAndGetAddressOf());
        (void)context->Disconnect();
      }
    }
  }
}
BENCHMARK(ContextsAlone)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
