// Help path templates. Input: the template, then NUL-separated "name=value" environment entries.
// The expansion ends, grows at most by the bounded number of variable values, leaves no language or help-path
// placeholder, and gives a template without placeholders back unchanged.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/common/FuzzSupport.h"
#include "genericframe/PresentationModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\0');
  const std::string templ = input.substr(0, end);
  std::map<std::string, std::string> environment;
  std::size_t longest = 0;
  for (std::size_t at = end; at != std::string::npos && at < input.size();) {
    const std::size_t next = input.find('\0', at + 1);
    const std::string entry = input.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) {
      environment[entry.substr(0, eq)] = entry.substr(eq + 1);
      longest = std::max(longest, entry.size() - eq - 1);
    }
    at = next;
  }
  const kv::gframe::EnvironmentLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  };
  const std::string language = "en", path = "help.pdf";
  const std::string out = kv::gframe::ExpandHelpTemplate(templ, lookup, language, path);
  // Each expansion replaces at least "[ENV:]" by one value; the other placeholders only shrink.
  KV_FUZZ_CHECK(out.size() <= templ.size() + kv::gframe::kMaxEnvironmentExpansions * longest);
  KV_FUZZ_CHECK(out.find("[LANGID]") == std::string::npos);
  KV_FUZZ_CHECK(out.find("[HELPFILEPATHNAME]") == std::string::npos);
  if (templ.find('[') == std::string::npos) KV_FUZZ_CHECK(out == templ);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  using namespace std::string_literals;
  return {KvFuzzBytes("[ENV:ROOT]\\[LANGID]\\[HELPFILEPATHNAME]\0ROOT=/opt/help"s),
          KvFuzzBytes("[ENV:SELF]\0SELF=[ENV:SELF]x"s), KvFuzzBytes("[ENV:ROOT/a"s), KvFuzzBytes("plain/path.pdf"s),
          KvFuzzBytes("[ENV:A][ENV:B]\0A=[ENV:B]\0B=b"s)};
}
