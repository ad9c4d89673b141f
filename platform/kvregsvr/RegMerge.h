#pragma once
// Merging a registry export file (.reg) into a registry, as the registry editor imports one: keys
// and values are added or replaced, "[-KEY]" removes a key with everything below it and
// "Name"=- removes a value.

#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

namespace kv {

// Merges `text` in one registry edit. A file that does not parse changes nothing: the result is
// ERROR_BADDB and `error` names `origin` and the line.
LSTATUS MergeRegText(Registry& registry, std::string_view text, std::string_view origin, std::string& error);

}  // namespace kv
