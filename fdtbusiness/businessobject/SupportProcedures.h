#pragma once
// The reader of the SDK configuration (SDKConf.xml of the device package's data folder) that the
// printable test uses, as a function over the file's text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kv::fdtbusiness {

// Whether an SDKConf.xml text names the function among the GUI children of its root (found), and
// whether the last such node is printable. Identifiers outside 20000 to 23000 are never found.
// Never raises.
std::pair<bool, bool> SdkConfPrintable(std::string_view fileText, int32_t functionId);

}  // namespace kv::fdtbusiness
