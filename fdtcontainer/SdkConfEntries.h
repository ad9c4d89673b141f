#pragma once
// The container's readers of the GUI entries of a device's SDKConf.xml.

#include <cstdint>
#include <optional>
#include <string>

namespace kv::fdtcontainer {

// The label of the first GUI entry with this functionID (compared as a number) whose Modal value
// is 1; empty when none or when the text is no document.
std::string SdkGuiEntryOf(const std::string& configuration, int32_t functionId);

// What the first GUI entry whose functionID is the identifier's decimal text says about the
// function's module; nullopt without such an entry. barStyle keeps `currentStyle` unless the
// entry names one; requiresOnline is true unless the entry's value is 0 (or no number).
struct SdkGuiSettings {
  std::string progId;
  bool requiresOnline = true;
  int32_t barStyle = 0;
};
std::optional<SdkGuiSettings> SdkGuiSettingsOf(const std::string& configuration, int32_t functionId,
                                               int32_t currentStyle);

}  // namespace kv::fdtcontainer
