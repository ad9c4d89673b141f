#pragma once
// Reading the library's registry settings, read straight from the platform registry: a value of
// a key, a value under the converter's Emulator key, and a value under a device key with a
// fall-back key. A missing key or value never raises; it selects the default (or Null).

#include <string>
#include <string_view>

#include "platform/variant/Variant.h"

namespace kv::fdtbusiness::RegUtil {

// The converter's base key, with leading and trailing backslash.
inline constexpr const char* kBaseKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Brantovaler\\PB\\";
// The common key of the DTMs; a device's own key is this, "\" and the device name.
inline constexpr const char* kDtmKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";

// The data of value `name` of the key `keyPath` (a full key path, "\HKEY_LOCAL_MACHINE\..." with
// or without trailing backslash), or `fallback` when anything fails. REG_SZ and REG_EXPAND_SZ
// give a text, REG_DWORD a 32-bit number, REG_BINARY a byte array, REG_MULTI_SZ an array of texts.
Variant GetKeyValue(const std::string& keyPath, const std::string& name, const Variant& fallback = Variant());
// The value under kBaseKey + "Emulator", or Null when the key or the value is missing.
Variant ReadEmulatorValue(const std::string& name);
// The value under primaryPath, else under fallbackPath, else `fallback`.
Variant ReadValue(const std::string& primaryPath, const std::string& fallbackPath, const std::string& name,
                  const Variant& fallback);
// True when `name` may join a key path as one key name: no "\\" or "/", no "..", no control
// character (an empty name holds none of these).
bool IsPlainKeyName(std::string_view name);
// ReadValue with the device's own key (kDtmKey + "\" + deviceName) and kDtmKey.
Variant ReadDeviceValue(const std::string& deviceName, const std::string& name, const Variant& fallback);

}  // namespace kv::fdtbusiness::RegUtil
