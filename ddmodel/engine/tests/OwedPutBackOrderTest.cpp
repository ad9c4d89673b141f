// A write that puts back what a device variable is owed waits for the items of its block that come
// before it in the put-back order: a block's mode does not go back to AUTO while an alarm limit of
// that block is still switched off.

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "ddmodel/engine/OwedToDevice.h"

namespace {

// Two limits of the function block, then the modes of the physical and the function block.
constexpr int32_t kHiHi = 134, kLoLo = 137, kPhysMode = 19, kFuncMode = 112;
constexpr PackageOwedItem kItems[] = {{421, kHiHi}, {422, kLoLo}, {269, kPhysMode}, {271, kFuncMode}};
constexpr long kAuto = 8, kManual = 16, kOutOfService = 128;

std::optional<std::pair<int32_t, int32_t>> BlockOf(int32_t device) {
  if (device == kPhysMode) return std::pair<int32_t, int32_t>(0, 1);
  if (device == kHiHi || device == kLoLo || device == kFuncMode) return std::pair<int32_t, int32_t>(2, 1);
  return std::nullopt;
}

struct Case {
  const char* name;
  bool hiHiOwed;
  bool loLoOwed;
  int32_t written;
  CDDCommonVariant value;
  std::optional<int32_t> waitsFor;
};

TEST(OwedPutBackOrder, AModeWaitsForTheLimitsOfItsBlockOnly) {
  const Case kCases[] = {
      {"the function block's mode to AUTO, the upper limit owed", true, false, kFuncMode, CDDCommonVariant(kAuto),
       kHiHi},
      {"the same, the mode written as another integer kind", true, false, kFuncMode,
       CDDCommonVariant(static_cast<int>(kAuto)), kHiHi},
      {"the function block's mode to AUTO, the lower limit owed", false, true, kFuncMode, CDDCommonVariant(kAuto),
       kLoLo},
      {"the function block's mode out of service (the download's own write)", true, true, kFuncMode,
       CDDCommonVariant(kOutOfService), std::nullopt},
      {"the function block's mode to AUTO, no limit owed", false, false, kFuncMode, CDDCommonVariant(kAuto),
       std::nullopt},
      {"another block's mode to AUTO, a limit owed", true, true, kPhysMode, CDDCommonVariant(kAuto), std::nullopt},
      {"a limit put back, the other owed (it comes later)", true, true, kHiHi, CDDCommonVariant(95.0f), std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OwedToDevice owed;
    owed.Bind(kItems, 0);
    ASSERT_TRUE(owed.Owe(kPhysMode, CDDCommonVariant(kAuto)));
    ASSERT_TRUE(owed.Owe(kFuncMode, CDDCommonVariant(kAuto)));
    if (c.hiHiOwed) {
      ASSERT_TRUE(owed.Owe(kHiHi, CDDCommonVariant(95.0f)));
    }
    if (c.loLoOwed) {
      ASSERT_TRUE(owed.Owe(kLoLo, CDDCommonVariant(-5.0f)));
    }
    EXPECT_EQ(owed.PutBackWaitsFor(c.written, c.value, BlockOf), c.waitsFor);
  }
}

TEST(OwedPutBackOrder, AVariableOwedNothingWaitsForNothing) {
  OwedToDevice owed;
  owed.Bind(kItems, 0);
  ASSERT_TRUE(owed.Owe(kHiHi, CDDCommonVariant(95.0f)));
  // The mode is owed nothing: no write of it puts anything back.
  EXPECT_EQ(owed.PutBackWaitsFor(kFuncMode, CDDCommonVariant(kManual), BlockOf), std::nullopt);
  // A value of another kind than a number is never what is owed.
  ASSERT_TRUE(owed.Owe(kFuncMode, CDDCommonVariant(kAuto)));
  EXPECT_EQ(owed.PutBackWaitsFor(kFuncMode, CDDCommonVariant("AUTO"), BlockOf), std::nullopt);
}

}  // namespace
