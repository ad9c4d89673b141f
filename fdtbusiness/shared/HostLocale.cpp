/*
 * Finds the host's geographical identifier: a stored setting comes first, then the territory part
 * of the locale named in the environment, looked up in a fixed table.
 */
#include "fdtbusiness/shared/HostLocale.h"

#include <array>
#include <cstdlib>
#include <string>
#include <utility>

#include "fdtbusiness/shared/RegUtil.h"

namespace kv::fdtbusiness {

namespace {

constexpr std::array<std::pair<std::string_view, int32_t>, 6> kTerritories{{
    {"DE", 94},
    {"AT", 14},
    {"CH", 223},
    {"FR", 84},
    {"GB", 242},
    {"US", 244},
}};

}  // namespace

int32_t GeoIdOfLocaleName(std::string_view localeName) {
  // language[_TERRITORY][.codeset][@modifier]
  const auto underscore = localeName.find('_');
  if (underscore == std::string_view::npos) return 0;
  std::string_view territory = localeName.substr(underscore + 1);
  // "de_CH.UTF-8" leaves "CH.UTF-8" after the underscore and "CH" after this cut, which gives 223.
  territory = territory.substr(0, territory.find_first_of(".@"));
  for (const auto& [name, id] : kTerritories)
    if (territory == name) return id;
  return 0;
}

int32_t HostGeoId() {
  Variant stored = RegUtil::GetKeyValue(std::string(RegUtil::kBaseKey) + "Settings", "HostGeoId", Variant());
  if (!stored.IsEmpty() && SUCCEEDED(stored.ChangeType(VT_I4))) return stored.I4();
  // The first variable that is not empty decides, even if its territory is unknown: LC_ALL=C gives
  // 0 without a look at LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return GeoIdOfLocaleName(value);
  }
  return 0;
}

}  // namespace kv::fdtbusiness
