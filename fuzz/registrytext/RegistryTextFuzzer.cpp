// The registry's text file. Text that parses writes back; that text parses, holds the same keys
// and values and writes the same text again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common/FuzzSupport.h"
#include "platform/registry/Registry.h"

using kv::RegTree;
using kv::RegValue;

namespace {

// Every key and value below a key of the tree, as pairs of path and value (key paths have an
// empty value name and type REG_NONE).
void Collect(const RegTree& tree, kv::RegRoot root, const std::string& path,
             std::vector<std::pair<std::string, RegValue>>& out) {
  std::vector<std::pair<std::string, RegValue>> values;
  tree.Values(root, path, values);
  for (auto& [name, value] : values) out.emplace_back(path + "\\\\" + name, value);
  std::vector<std::string> keys;
  tree.SubKeys(root, path, keys);
  for (const std::string& key : keys) {
    const std::string child = path.empty() ? key : path + "\\" + key;
    RegValue marker;
    marker.type = REG_NONE;
    out.emplace_back(child, marker);
    Collect(tree, root, child, out);
  }
}

std::vector<std::pair<std::string, RegValue>> Contents(const RegTree& tree) {
  std::vector<std::pair<std::string, RegValue>> out;
  for (kv::RegRoot root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) Collect(tree, root, "", out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RegTree first;
  std::string error;
  if (!RegTree::FromText(text, "fuzz", first, error)) {
    KV_FUZZ_CHECK(error.rfind("fuzz:", 0) == 0);  // a refusal names the line
    return 0;
  }
  const std::string written = first.ToText();
  RegTree second;
  KV_FUZZ_CHECK(RegTree::FromText(written, "fuzz", second, error));
  KV_FUZZ_CHECK(Contents(second) == Contents(first));
  KV_FUZZ_CHECK(second.ToText() == written);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  RegTree tree;
  tree.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv\\EDD", "", RegValue::Sz("default"));
  tree.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv\\EDD", "Path", RegValue::Sz("C:\\dir \"q\" \xC2\xB0"));
  tree.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv\\EDD", "Lines", RegValue::Sz("one\r\ntwo"));
  tree.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv\\EDD", "Timeout", RegValue::Dword(60));
  tree.SetValue(HKEY_CURRENT_USER, "Software\\Kv", "Blob", RegValue::Binary(std::vector<uint8_t>(40, 0xab)));
  tree.SetValue(HKEY_CURRENT_USER, "Software\\Kv", "Exp", RegValue::ExpandSz("%HOME%/x"));
  tree.SetValue(HKEY_CURRENT_USER, "Software\\Kv", "Multi", RegValue::MultiSz({"a", "", "b"}));
  RegValue other;
  other.type = 11;
  other.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  tree.SetValue(HKEY_CLASSES_ROOT, "Kv.Thing\\CLSID", "Q", other);
  std::vector<std::vector<uint8_t>> seeds = {KvFuzzBytes(tree.ToText())};
  // Forms the registry editor writes that the writer does not: removals and comments.
  seeds.push_back(
      KvFuzzBytes("Windows Registry Editor Version 5.00\r\n; comment\r\n[-HKEY_CURRENT_USER\\Old]\r\n"
                  "[HKCU\\K]\r\n\"v\"=-\r\n@=hex(2):41,00,00,00\r\n\"w\"=hex:01,\\\r\n  02\r\n"));
  return seeds;
}
