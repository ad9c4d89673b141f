#pragma once
// Registry settings of the processing engine, all under HKEY_LOCAL_MACHINE:
// - the trace settings (SOFTWARE\Brantovaler\PB\DebugTracer: TraceLevel, TraceInfoLevel);
// - per-device options, read under SOFTWARE\Brantovaler\PB\DTMs\ORV\<device name> with a fallback
//   to SOFTWARE\Brantovaler\PB\DTMs\ORV that applies only when the device key exists but lacks
//   the value; a missing device key gives the default;
// - AvailabilityReadOnly, read under SOFTWARE\Brantovaler\PB\DTMs\ORV only.
// A missing key or value is never an error: the default holds.

#include <cstdint>

class CStrPP;

namespace kv {
class Registry;
}

inline constexpr const char kDebugTracerKey[] = "SOFTWARE\\Brantovaler\\PB\\DebugTracer";
inline constexpr const char kDeviceOptionsBaseKey[] = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";

// Calls are traced only when a trace viewer is connected and the trace level has this bit.
constexpr uint32_t kTraceLevelEngineCalls = 0x40;

struct EngineTraceSettings {
  uint32_t traceLevel = 1;      // default: no engine call is traced
  uint32_t traceInfoLevel = 0;  // default: no "In:"/"Out:" lines
};

// The trace settings; the current registry when none is given.
EngineTraceSettings ReadEngineTraceSettings();
EngineTraceSettings ReadEngineTraceSettings(kv::Registry& registry);

// A per-device DWORD setting by the fallback rule above. Only data of exactly 4 bytes counts (read
// as a little-endian number whatever the value's type); other data gives the default. A device
// name that cannot name a single key (empty, "." or "..", or holding a path separator) counts as
// a missing device key.
uint32_t ReadPerDeviceValue(kv::Registry& registry, const CStrPP& deviceName, const char* valueName,
                            uint32_t defaultValue);

// The options of the processing model; each is on exactly when its value reads 1.
struct ProcessingModelOptions {
  bool rereadAllItemsInMenu = false;            // RereadAllItemsInMenu
  bool rereadAllItemsInMenuAfterEnter = false;  // RereadAllItemsInMenuAfterENTER
  bool disableUnitRecalculation = false;        // DisableUnitRecalculation
};
ProcessingModelOptions ReadProcessingModelOptions(const CStrPP& deviceName);
ProcessingModelOptions ReadProcessingModelOptions(kv::Registry& registry, const CStrPP& deviceName);

// AvailabilityReadOnly under the base key: true when present and not 0. Data longer than 4 bytes
// does not fit the value and reads as missing.
bool ReadAvailabilityReadOnly();
bool ReadAvailabilityReadOnly(kv::Registry& registry);
