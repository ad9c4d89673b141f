/*
 * Walks the family keys in the registry to answer two questions: which families there are, and
 * which business object serves a sub device type. Both go through ForEachFamily, which opens each
 * subkey, filters it with IsFamily and hands the open key to a visitor that ends the walk by
 * answering true. The registry is read anew on every call, and a key that cannot be read yields
 * nothing instead of an error.
 */
#include "fdtmain/FamilyRegistry.h"

#include "platform/registry/Registry.h"

namespace kv::fdtmain {

namespace {

constexpr std::size_t kNameLimit = 200;  // names of this many characters end an enumeration
constexpr std::size_t kValueLimit = 99;  // longer values count as missing
constexpr const char* kFamilyName = "QPB";

// Skips UTF-8 continuation bytes (10xxxxxx), so the limits count code points: the two bytes C3 A9
// are one character.
std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The subkey names up to the first one that is too long.
std::vector<std::string> EnumeratedSubKeys(const RegKey& key) {
  std::vector<std::string> names;
  if (key.SubKeys(names) != ERROR_SUCCESS) return {};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A name of 199 characters still passes; the names behind the first too long one are dropped
    // as well, however short.
    if (Characters(names[i]) >= kNameLimit) {
      names.resize(i);
      break;
    }
  }
  return names;
}

// A missing value, one that is no text and one that is too long all give nullopt, on which the
// callers fall back to the key name.
std::optional<std::string> TextValue(const RegKey& key, const char* name) {
  RegValue value;
  if (key.QueryValue(name, value) != ERROR_SUCCESS) return std::nullopt;
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return std::nullopt;
  if (Characters(value.text) > kValueLimit) return std::nullopt;
  return value.text;
}

// A readable Family value decides alone, even against the name. Without one, "QPB" and "QPB2" pass
// and "QPB12" does not.
bool IsFamily(const RegKey& key, const std::string& name) {
  if (const auto family = TextValue(key, "Family")) return *family == kFamilyName;
  return name.rfind(kFamilyName, 0) == 0 && Characters(name) <= Characters(kFamilyName) + 1;
}

std::string BusinessProgId(const RegKey& key, const std::string& name) {
  if (const auto mainLib = TextValue(key, "MainLib")) return *mainLib;
  return "BRVPB" + name + "FDT12Lib.clsFDT12BusinessObject";
}

// Calls visit(key, name) for every family key until it answers true.
template <class Visit>
void ForEachFamily(Visit&& visit) {
  RegKey dtms;
  if (dtms.Open(RegRoot::LocalMachine, kDtmsKey) != ERROR_SUCCESS) return;
  for (const std::string& name : EnumeratedSubKeys(dtms)) {
    RegKey family;
    if (family.Open(dtms, name) != ERROR_SUCCESS || !IsFamily(family, name)) continue;
    if (visit(family, name)) return;
  }
}

}  // namespace

std::vector<Family> Families() {
  std::vector<Family> families;
  ForEachFamily([&](const RegKey& key, const std::string& name) {
    families.push_back({name, BusinessProgId(key, name)});
    return false;
  });
  return families;
}

std::optional<std::string> FindBusinessProgId(const std::string& subDeviceType) {
  std::optional<std::string> progId;
  ForEachFamily([&](const RegKey& key, const std::string& name) {
    for (const std::string& sub : EnumeratedSubKeys(key)) {
      if (sub == subDeviceType) {
        progId = BusinessProgId(key, name);
        // True ends the outer walk too, so a later family with the same subkey is not looked at.
        return true;
      }
    }
    return false;
  });
  return progId;
}

}  // namespace kv::fdtmain
