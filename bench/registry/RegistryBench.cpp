// The registry's text file read into a tree (RegTree::FromText), as the first look-up of every
// process does it (a frame's first CLSIDFromProgID), on a registry shaped like the build tree's:
// about 800 keys of registered classes, their servers and ProgIDs. Budget 500 us per read.
// Baseline in the same run: copying the tree read, which makes the same keys, values and names
// without reading any text. Each read is checked: the text parses and the tree writes it back.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/registry/Registry.h"

namespace {

using kv::RegTree;
using kv::RegValue;

constexpr int kClasses = 80;

// The registrations of kClasses classes, written as the registry writes its file.
std::string RegistryText() {
  RegTree tree;
  for (int c = 0; c < kClasses; ++c) {
    char clsid[40];
    std::snprintf(clsid, sizeof clsid, "{%08X-3B5E-4FED-BA8A-%012X}", 0x05BC8C95u * (c + 1), 0x8611FE5Fu + c);
    const std::string name = "KvLibrary" + std::to_string(c % 9) + ".Class" + std::to_string(c);
    const std::string key = std::string("CLSID\\") + clsid;
    tree.SetValue(HKEY_CLASSES_ROOT, key, "", RegValue::Sz("Class " + std::to_string(c) + " Class"));
    tree.SetValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "",
                  RegValue::Sz("/home/user/build/lib/libKvLibrary" + std::to_string(c % 9) + ".so"));
    tree.SetValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", RegValue::Sz("Apartment"));
    tree.SetValue(HKEY_CLASSES_ROOT, key + "\\ProgID", "", RegValue::Sz(name + ".1"));
    tree.SetValue(HKEY_CLASSES_ROOT, key + "\\VersionIndependentProgID", "", RegValue::Sz(name));
    for (const std::string& progId : {name, name + ".1"}) {
      tree.SetValue(HKEY_CLASSES_ROOT, progId, "", RegValue::Sz("Class " + std::to_string(c) + " Class"));
      tree.SetValue(HKEY_CLASSES_ROOT, progId + "\\CLSID", "", RegValue::Sz(clsid));
    }
    tree.SetValue(HKEY_CLASSES_ROOT, name + "\\CurVer", "", RegValue::Sz(name + ".1"));
  }
  return tree.ToText();
}

const std::string& Text() {
  static const std::string text = RegistryText();
  return text;
}

// The tree of Text(), read once; false when it does not read or does not write the same text.
bool ReadChecked(RegTree& tree) {
  std::string error;
  return RegTree::FromText(Text(), "registry.reg", tree, error) && tree.ToText() == Text();
}

void BM_ReadRegistryText(benchmark::State& state) {
  RegTree check;
  if (!ReadChecked(check)) state.SkipWithError("the registry text does not read back as written");
  for (auto _ : state) {
    RegTree tree;
    std::string error;
    if (!RegTree::FromText(Text(), "registry.reg", tree, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(tree);
  }
  state.counters["text_KB"] = static_cast<double>(Text().size()) / 1024;
  state.counters["budget_us"] = 500;
}
BENCHMARK(BM_ReadRegistryText)->Unit(benchmark::kMicrosecond);

void BM_CopyTree_Baseline(benchmark::State& state) {
  RegTree tree;
  if (!ReadChecked(tree)) state.SkipWithError("the registry text does not read back as written");
  for (auto _ : state) {
    RegTree copy(tree);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyTree_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
