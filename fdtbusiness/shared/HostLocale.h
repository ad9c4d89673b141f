#pragma once
// The host's nation as a geographical identifier (the nation class of the system's locale data):
// the Settings value HostGeoId when present, else the territory of the process locale by a small
// table, else 0.

#include <cstdint>
#include <string_view>

namespace kv::fdtbusiness {

// The identifier of a locale name's territory ("de_DE.UTF-8" -> 94); 0 when unknown.
int32_t GeoIdOfLocaleName(std::string_view localeName);
int32_t HostGeoId();

}  // namespace kv::fdtbusiness
