/*
 * Reads the engine's registry settings afresh on each call; a setting that cannot be read falls
 * back to its default. The trace settings go through QueryDword, while the per-device options and
 * the availability flag go by a value's raw bytes: DataBytes lays them out, their count decides
 * whether they are usable, and LittleEndian makes the number. The processing model options are
 * looked up one by one through ReadPerDeviceValue, under the device's key first and then the base
 * key.
 */
#include "ddmodel/engine/EngineOptions.h"

#include <optional>
#include <string>
#include <vector>

#include "ddmodel/foundation/CStrPP.h"
#include "platform/registry/Registry.h"

namespace {

// The value's data as the byte-oriented registry functions hand it out: a DWORD as 4 little-endian
// bytes, texts with their terminating zero, a multi-string list with one more zero at its end.
std::vector<uint8_t> DataBytes(const kv::RegValue& value) {
  std::vector<uint8_t> bytes;
  switch (value.type) {
    case REG_DWORD:
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value.dword >> shift));
      break;
    case REG_SZ:
    case REG_EXPAND_SZ:
      bytes.assign(value.text.begin(), value.text.end());
      // The terminating zero counts towards the length FourByteValue tests: the text "abc" has 4
      // bytes and reads as 0x00636261, while "1" has 2 and is refused.
      bytes.push_back(0);
      break;
    case REG_MULTI_SZ:
      for (const std::string& s : value.strings) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
      }
      bytes.push_back(0);
      break;
    default: bytes = value.bytes; break;
  }
  return bytes;
}

uint32_t LittleEndian(const std::vector<uint8_t>& bytes) {
  uint32_t v = 0;
  // Runs from the last byte down: 02 01 gives 1, then 1 * 256 + 2 = 258. No bytes give 0. Both
  // callers keep the count to 4 at most, the width of the result.
  for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

// The value's data when it is exactly 4 bytes long.
std::optional<uint32_t> FourByteValue(const kv::RegKey& key, const char* name) {
  kv::RegValue value;
  if (key.QueryValue(name, value) != ERROR_SUCCESS) return std::nullopt;
  const std::vector<uint8_t> bytes = DataBytes(value);
  if (bytes.size() != 4) return std::nullopt;
  return LittleEndian(bytes);
}

// The name is appended to the base path, so one with a separator, such as "A\B", would lead to a
// key further down.
bool UsableKeyName(const CStrPP& name) {
  const std::string s = name.str();
  if (s.empty() || s == "." || s == "..") return false;
  return s.find('\\') == std::string::npos && s.find('/') == std::string::npos;
}

uint32_t ReadTraceDword(const kv::RegKey& key, const char* name, uint32_t defaultValue) {
  uint32_t v = 0;
  return key.QueryDword(name, v) == ERROR_SUCCESS ? v : defaultValue;
}

}  // namespace

EngineTraceSettings ReadEngineTraceSettings() { return ReadEngineTraceSettings(kv::CurrentRegistry()); }

EngineTraceSettings ReadEngineTraceSettings(kv::Registry& registry) {
  EngineTraceSettings settings;
  kv::RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kDebugTracerKey, registry) != ERROR_SUCCESS) return settings;
  settings.traceInfoLevel = ReadTraceDword(key, "TraceInfoLevel", settings.traceInfoLevel);
  settings.traceLevel = ReadTraceDword(key, "TraceLevel", settings.traceLevel);
  return settings;
}

uint32_t ReadPerDeviceValue(kv::Registry& registry, const CStrPP& deviceName, const char* valueName,
                            uint32_t defaultValue) {
  if (!UsableKeyName(deviceName)) return defaultValue;
  const std::string deviceKeyPath = std::string(kDeviceOptionsBaseKey) + "\\" + deviceName.str();
  kv::RegKey deviceKey;
  if (deviceKey.Open(HKEY_LOCAL_MACHINE, deviceKeyPath, registry) != ERROR_SUCCESS) return defaultValue;

  // Presence is tested apart from length because FourByteValue answers the same for a missing and
  // an unfit value. A 2-byte value in the device key thus gives the default, even if the base key
  // holds 1.
  kv::RegValue probe;
  if (deviceKey.QueryValue(valueName, probe) == ERROR_SUCCESS)
    return FourByteValue(deviceKey, valueName).value_or(defaultValue);
  deviceKey.Close();

  kv::RegKey baseKey;
  if (baseKey.Open(HKEY_LOCAL_MACHINE, kDeviceOptionsBaseKey, registry) != ERROR_SUCCESS) return defaultValue;
  return FourByteValue(baseKey, valueName).value_or(defaultValue);
}

ProcessingModelOptions ReadProcessingModelOptions(const CStrPP& deviceName) {
  return ReadProcessingModelOptions(kv::CurrentRegistry(), deviceName);
}

ProcessingModelOptions ReadProcessingModelOptions(kv::Registry& registry, const CStrPP& deviceName) {
  ProcessingModelOptions options;
  options.rereadAllItemsInMenu = ReadPerDeviceValue(registry, deviceName, "RereadAllItemsInMenu", 0) == 1;
  options.rereadAllItemsInMenuAfterEnter =
      ReadPerDeviceValue(registry, deviceName, "RereadAllItemsInMenuAfterENTER", 0) == 1;
  options.disableUnitRecalculation = ReadPerDeviceValue(registry, deviceName, "DisableUnitRecalculation", 0) == 1;
  return options;
}

bool ReadAvailabilityReadOnly() { return ReadAvailabilityReadOnly(kv::CurrentRegistry()); }

bool ReadAvailabilityReadOnly(kv::Registry& registry) {
  kv::RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kDeviceOptionsBaseKey, registry) != ERROR_SUCCESS) return false;
  kv::RegValue value;
  if (key.QueryValue("AvailabilityReadOnly", value) != ERROR_SUCCESS) return false;
  const std::vector<uint8_t> bytes = DataBytes(value);
  // Shorter data counts here, unlike for the per-device options: a single byte 1 gives true, and
  // empty data gives 0, so false.
  if (bytes.size() > 4) return false;
  return LittleEndian(bytes) != 0;
}
