#pragma once
// The classes of KvStdControls (for programs that link the library and make them creatable in
// process: tests, benchmarks).

#include <span>

#include "platform/com/ComServer.h"

namespace kv::stdpages {
std::span<const kv::ComClassInfo> StdControlClasses();
}
