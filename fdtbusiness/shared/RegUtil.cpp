/*
 * Reads registry values and hands them out as Variants. The readers all go through Lookup, which
 * parses the key path, fetches the value from the current registry and converts it by its type; an
 * empty optional means that the path did not parse or the read failed. Each public reader then
 * decides what stands in for a miss: the caller's fallback, Null, or a second key.
 */
#include "fdtbusiness/shared/RegUtil.h"

#include <optional>

#include "platform/registry/Registry.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtbusiness::RegUtil {
namespace {

std::optional<Variant> Lookup(const std::string& keyPath, const std::string& name) {
  const std::optional<RegPath> path = ParseRegPath(keyPath);
  if (!path) return std::nullopt;
  RegValue value;
  if (CurrentRegistry().GetValue(path->root, path->subKey, name, value) != ERROR_SUCCESS) return std::nullopt;
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return Variant(value.text);
    // The bits are kept in a signed number, so 0xFFFFFFFF comes out as -1.
    case REG_DWORD: return Variant(static_cast<int32_t>(value.dword));
    case REG_MULTI_SZ: {
      SafeArray array(VT_BSTR, static_cast<uint32_t>(value.strings.size()));
      for (std::size_t i = 0; i < value.strings.size(); ++i)
        kv::IgnoreFailed(array.PutElement(static_cast<int32_t>(i), Variant(value.strings[i])), "PutElement");
      return Variant(std::move(array));
    }
    default: {
      // Any type without a case above, not only REG_BINARY, comes out as its raw bytes.
      return Variant(SafeArray::FromBytes(value.bytes));
    }
  }
}

}  // namespace

Variant GetKeyValue(const std::string& keyPath, const std::string& name, const Variant& fallback) {
  std::optional<Variant> value = Lookup(keyPath, name);
  return value ? std::move(*value) : fallback;
}

Variant ReadEmulatorValue(const std::string& name) {
  std::optional<Variant> value = Lookup(std::string(kBaseKey) + "Emulator", name);
  return value ? std::move(*value) : Variant::Null();
}

Variant ReadValue(const std::string& primaryPath, const std::string& fallbackPath, const std::string& name,
                  const Variant& fallback) {
  // Only a failed lookup moves on to the next path: a value that exists but holds an empty text
  // still wins.
  if (std::optional<Variant> value = Lookup(primaryPath, name)) return std::move(*value);
  if (std::optional<Variant> value = Lookup(fallbackPath, name)) return std::move(*value);
  return fallback;
}

Variant ReadDeviceValue(const std::string& deviceName, const std::string& name, const Variant& fallback) {
  return ReadValue(std::string(kDtmKey) + "\\" + deviceName, kDtmKey, name, fallback);
}

bool IsPlainKeyName(std::string_view name) {
  if (name.find("..") != std::string_view::npos) return false;
  // The cast to unsigned keeps bytes of 0x80 and above from comparing as negative and being
  // refused as control characters.
  for (char c : name)
    if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

}  // namespace kv::fdtbusiness::RegUtil
