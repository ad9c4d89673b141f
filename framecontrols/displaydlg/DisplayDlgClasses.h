#pragma once
// Every class KvDisplayDlg registers (the display dialog and the type converter), for users that
// make them creatable without the registry (tests, benchmarks, in-process hosts).

#include <span>

#include "platform/com/ComServer.h"

namespace kv::fparts {

std::span<const kv::ComClassInfo> DisplayDlgClasses();

}  // namespace kv::fparts
