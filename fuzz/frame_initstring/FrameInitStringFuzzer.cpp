// The frame's init text. Input: a key, NUL, a value, NUL, the rest an arbitrary init text.
// An entry written with its bars doubled is read back unchanged, also when the arbitrary text
// follows it; any text is looked up without fault, and every option reader takes any value.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/common/FuzzSupport.h"
#include "genericframe/FrameOptions.h"

namespace {

std::string Escape(const std::string& value) {
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '|') out += '|';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::gframe;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  const std::size_t second = first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
  const std::string key = input.substr(0, first);
  const std::string value = first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1);
  const std::string rest = second == std::string::npos ? std::string() : input.substr(second + 1);

  (void)GetInitValue(input, key);
  (void)GetInitValue(rest, value);
  (void)MaxMruDisplays(value);
  (void)UIHelpButtonIconIndex(value);
  (void)HeaderBackgroundColor(value);
  (void)RequiresOnline(value);
  const std::string path = NormaliseDataPath(value);
  KV_FUZZ_CHECK(!path.empty() && (path.back() == '/' || path.back() == '\\'));
  KV_FUZZ_CHECK(NormaliseDataPath(path) == path);

  const int32_t mru = MaxMruDisplays(value);
  KV_FUZZ_CHECK(mru >= 1 && mru <= kMostMruDisplays);

  if (!key.empty() && key.find('|') == std::string::npos && key.find('=') == std::string::npos) {
    const std::string entry = "|" + key + "=" + Escape(value) + "|";
    KV_FUZZ_CHECK(GetInitValue(entry, key) == value);
    KV_FUZZ_CHECK(GetInitValue(entry + rest, key) == value || rest.empty() || rest[0] == '|');
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  using namespace std::string_literals;
  return {KvFuzzBytes("DuvoveLocName\0dianavloc.xml\0|DuvoveName=duvove.xml|DuvoveLocName=dianavloc.xml|"s),
          KvFuzzBytes("P\0x|y\0|P=x||||y|"s), KvFuzzBytes("LockGui\0all\0LockGui=all|DuvoveName=device.xml"s),
          KvFuzzBytes("MaxMRUdisplays\x00"
                      "25\0|B=2|"s),
          KvFuzzBytes("HeaderBackgroundColor\0ff0000\0"s)};
}
