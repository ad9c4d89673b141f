/*
 * Checks how engine options are read from the registry, using an in-memory kv::Registry that each
 * test fills itself. Three rules are covered: per-device values that may fall back to the base
 * key, trace settings with fixed defaults, and one option read from the base key alone.
 * Table-driven cases write only the keys and values they name, call the reader and compare, so a
 * missing value and a stored 0 remain different inputs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/foundation/CStrPP.h"
#include "platform/registry/Registry.h"

namespace {

const std::string kBase = kDeviceOptionsBaseKey;
// Built from kBase, so it must stay below it: constants of one source file are initialized from
// top to bottom.
const std::string kDevice = kBase + "\\PT-100";

// ---- the per-device fallback rule ----

struct FallbackCase {
  // Printed when the expectation fails, to tell which row it was.
  const char* what;
  bool deviceKey;
  // Empty means that the value is not written at all, which is not the same as a stored 0: a
  // stored 0 wins over the base value.
  std::optional<kv::RegValue> deviceValue;
  std::optional<kv::RegValue> baseValue;
  uint32_t expected;
};

class PerDeviceValue : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(PerDeviceValue, FollowsTheFallbackRule) {
  const FallbackCase& c = GetParam();
  kv::Registry registry;
  registry.CreateKey(HKEY_LOCAL_MACHINE, kBase);
  if (c.deviceKey) registry.CreateKey(HKEY_LOCAL_MACHINE, kDevice);
  if (c.deviceValue) registry.SetValue(HKEY_LOCAL_MACHINE, kDevice, "RereadAllItemsInMenu", *c.deviceValue);
  if (c.baseValue) registry.SetValue(HKEY_LOCAL_MACHINE, kBase, "RereadAllItemsInMenu", *c.baseValue);

  // The default 7 is stored by no case, so a result of 7 proves that the default was used and not
  // a value from either key.
  EXPECT_EQ(ReadPerDeviceValue(registry, CStrPP("PT-100"), "RereadAllItemsInMenu", 7), c.expected) << c.what;
}

using V = kv::RegValue;
// A device value of the wrong size ends the search: with 8 bytes the answer is 7, although the
// base holds 1. Size counts, not type: "abc" and its end are the bytes 61 62 63 00, which read
// with the lowest byte first give 0x00636261.
INSTANTIATE_TEST_SUITE_P(
    Cases, PerDeviceValue,
    ::testing::Values(FallbackCase{"no device key: base ignored", false, std::nullopt, V::Dword(1), 7},
                      FallbackCase{"device key without value: base used", true, std::nullopt, V::Dword(1), 1},
                      FallbackCase{"device key without value, base without value", true, std::nullopt, std::nullopt, 7},
                      FallbackCase{"device value wins over base", true, V::Dword(0), V::Dword(1), 0},
                      FallbackCase{"device value 2", true, V::Dword(2), std::nullopt, 2},
                      FallbackCase{"device value of 8 bytes: default, base not read", true,
                                   V::Binary({1, 0, 0, 0, 0, 0, 0, 0}), V::Dword(1), 7},
                      FallbackCase{"device value of 2 bytes", true, V::Binary({1, 0}), std::nullopt, 7},
                      FallbackCase{"base value of wrong size", true, std::nullopt, V::Binary({1, 0, 0}), 7},
                      FallbackCase{"type not examined: 4 binary bytes", true, V::Binary({1, 0, 0, 0}), std::nullopt, 1},
                      FallbackCase{"type not examined: text of 3 characters and its end", true, V::Sz("abc"),
                                   std::nullopt, 0x00636261u}));

// The base key holds 1 and the default is 0, so a name that wrongly reached the base value would
// give 1. The key a\b really exists here, which shows that a name with a separator is refused even
// then.
TEST(PerDeviceValue, UnusableDeviceNamesCountAsMissingKey) {
  kv::Registry registry;
  registry.SetValue(HKEY_LOCAL_MACHINE, kBase, "DisableUnitRecalculation", V::Dword(1));
  registry.SetValue(HKEY_LOCAL_MACHINE, kBase + "\\a\\b", "Other", V::Dword(1));
  for (const char* name : {"", ".", "..", "a\\b", "a/b"}) {
    EXPECT_EQ(ReadPerDeviceValue(registry, CStrPP(name), "DisableUnitRecalculation", 0), 0u) << name;
  }
}

// ---- the processing model's options: on exactly when the value is 1 ----

TEST(ProcessingModelOptions, EachOptionIsOnOnlyForOne) {
  kv::Registry registry;
  registry.SetValue(HKEY_LOCAL_MACHINE, kDevice, "RereadAllItemsInMenu", V::Dword(1));
  // The value 2 is not 0 and still leaves the option off, since only 1 switches it on.
  registry.SetValue(HKEY_LOCAL_MACHINE, kDevice, "RereadAllItemsInMenuAfterENTER", V::Dword(2));
  registry.SetValue(HKEY_LOCAL_MACHINE, kBase, "DisableUnitRecalculation", V::Dword(1));

  const ProcessingModelOptions options = ReadProcessingModelOptions(registry, CStrPP("PT-100"));
  EXPECT_TRUE(options.rereadAllItemsInMenu);
  EXPECT_FALSE(options.rereadAllItemsInMenuAfterEnter);
  EXPECT_TRUE(options.disableUnitRecalculation);  // device key present, value from the base key

  const ProcessingModelOptions unknown = ReadProcessingModelOptions(registry, CStrPP("Other"));
  EXPECT_FALSE(unknown.rereadAllItemsInMenu);
  EXPECT_FALSE(unknown.disableUnitRecalculation);  // no device key: the base key is not read
}

TEST(ProcessingModelOptions, UsesTheCurrentRegistry) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  // Written after the scope was opened, so the test also expects the reader to see the live
  // registry and not a copy taken earlier.
  registry.SetValue(HKEY_LOCAL_MACHINE, kDevice, "RereadAllItemsInMenuAfterENTER", V::Dword(1));
  EXPECT_TRUE(ReadProcessingModelOptions(CStrPP("PT-100")).rereadAllItemsInMenuAfterEnter);
}

// ---- trace settings ----

struct TraceCase {
  const char* what;
  bool key;
  std::optional<kv::RegValue> level;
  std::optional<kv::RegValue> infoLevel;
  uint32_t expectedLevel;
  uint32_t expectedInfoLevel;
};

// Each row gives both levels, because one may be stored while the other falls back to its own
// default.
class TraceSettings : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceSettings, ReadWithDefaults) {
  const TraceCase& c = GetParam();
  kv::Registry registry;
  if (c.key) registry.CreateKey(HKEY_LOCAL_MACHINE, kDebugTracerKey);
  if (c.level) registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceLevel", *c.level);
  if (c.infoLevel) registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceInfoLevel", *c.infoLevel);
  const EngineTraceSettings s = ReadEngineTraceSettings(registry);
  EXPECT_EQ(s.traceLevel, c.expectedLevel) << c.what;
  EXPECT_EQ(s.traceInfoLevel, c.expectedInfoLevel) << c.what;
}

// The defaults are 1 for the level and 0 for the info level. The text "65" would be 0x41 if it
// were parsed; the expected 1 shows that it is not converted and that the default applies.
INSTANTIATE_TEST_SUITE_P(Cases, TraceSettings,
                         ::testing::Values(TraceCase{"no key", false, std::nullopt, std::nullopt, 1, 0},
                                           TraceCase{"key without values", true, std::nullopt, std::nullopt, 1, 0},
                                           TraceCase{"both values", true, V::Dword(0x41), V::Dword(3), 0x41, 3},
                                           TraceCase{"a text is not a DWORD", true, V::Sz("65"), std::nullopt, 1, 0}));

// ---- AvailabilityReadOnly: base key only, true when not 0 ----

TEST(AvailabilityReadOnly, ReadFromTheBaseKeyOnly) {
  // Unlike the options above, 5 also counts as on. The 5-byte value contains a 1 but has the wrong
  // size, so it is treated as absent and gives false.
  struct Case {
    std::optional<kv::RegValue> value;
    bool expected;
  } cases[] = {
      {std::nullopt, false},
      {V::Dword(0), false},
      {V::Dword(1), true},
      {V::Dword(5), true},
      {V::Binary({0, 0, 0, 0, 1}), false},
  };
  for (const Case& c : cases) {
    // A new registry for each case keeps the value of one row from reaching the next, which
    // matters for the row that writes none.
    kv::Registry registry;
    registry.CreateKey(HKEY_LOCAL_MACHINE, kBase);
    if (c.value) registry.SetValue(HKEY_LOCAL_MACHINE, kBase, "AvailabilityReadOnly", *c.value);
    EXPECT_EQ(ReadAvailabilityReadOnly(registry), c.expected);
  }

  kv::Registry registry;
  registry.SetValue(HKEY_LOCAL_MACHINE, kDevice, "AvailabilityReadOnly", V::Dword(1));
  EXPECT_FALSE(ReadAvailabilityReadOnly(registry));  // a device key is not consulted
  kv::Registry empty;
  EXPECT_FALSE(ReadAvailabilityReadOnly(empty));  // no base key
}

}  // namespace
