#pragma once
// Every class KvStaticDisplay registers: the static display control and its four callback classes.
// Users that need them creatable without the registry (tests, in-process hosts) register this list.

#include <span>

#include "platform/com/ComServer.h"

namespace kv::display {

std::span<const kv::ComClassInfo> StaticDisplayClasses();

}  // namespace kv::display
