// What the DTM owes the device, saved with the model's persistent data and loaded again, on the
// real engine and package: the record of its own carries every value the device can hold; a save
// of the older form (a marked kept variable) is taken over; a load that owes the device a value it
// cannot hold (NaN) is refused whole, leaving the data sets and what is owed as they were.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "ddmodel/foundation/Exceptions.h"
#include "devicepackage/tests/PackageTestEngine.h"

namespace {

constexpr int32_t kHiHi = 134;      // func1_hi_hi_lim
constexpr int32_t kKeptHiHi = 421;  // kept_func1_hi_hi_lim
constexpr int32_t kFuncMode = 112;  // func1_target_mode

struct OwedState : ::testing::Test {
  packagetest::PackageEngine<> engine;
  void SetUp() override { ASSERT_TRUE(engine.StartInProcess()); }

  std::string Saved() {
    std::stringstream saved;
    engine.model->SerializePersistentData(saved);
    return saved.str();
  }
  void Load(const std::string& bytes) {
    std::stringstream saved(bytes);
    engine.model->DeSerializePersistentData(saved);
  }
  // An older save's form of what is owed: the kept variable's value, marked to be written.
  void KeepTheOlderWay(int32_t kept, const CDDCommonVariant& value) {
    engine.SetValue(DD_ACCESS_OFFLINE, kept, value);
    engine.offline.SetVariableToBeWritten(true, engine.Definition(kept).get());
  }
  bool Marked(int32_t id) { return engine.StoredVariable(DD_ACCESS_OFFLINE, id)->getToBeWritten(); }
};

TEST_F(OwedState, EveryValueTheDeviceCanHoldSurvivesSaveAndLoad) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const float value : {95.0f, 0.0f, inf, -inf, 3.4E38f, -3.4E38f}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(engine.model->OweValue(kHiHi, CDDCommonVariant(value)));
    ASSERT_TRUE(engine.model->OweValue(kFuncMode, CDDCommonVariant(8L)));
    const std::string saved = Saved();
    engine.model->Owed().Settle(kHiHi);
    engine.model->Owed().Settle(kFuncMode);
    Load(saved);
    CDDCommonVariant owed;
    ASSERT_TRUE(engine.model->GetOwedValue(kHiHi, &owed));
    EXPECT_EQ(owed.getVariantType(), i_vtFloat);
    EXPECT_EQ(owed.getFloat(), value);
    ASSERT_TRUE(engine.model->GetOwedValue(kFuncMode, &owed));
    EXPECT_EQ(owed.getLong(), 8);
  }
  // The device cannot be owed what it cannot hold.
  EXPECT_FALSE(engine.model->OweValue(kHiHi, CDDCommonVariant(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_FALSE(engine.model->OweValue(kKeptHiHi, CDDCommonVariant(1.0f))) << "no owed item";
}

TEST_F(OwedState, AnOlderSaveIsTakenOverAndASavedNaNIsRefusedWhole) {
  struct Case {
    const char* name;
    float kept;
    bool loads;
  };
  const Case cases[] = {
      {"an ordinary value", 95.0f, true},
      {"+inf", std::numeric_limits<float>::infinity(), true},
      {"NaN", std::numeric_limits<float>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.SetValue(DD_ACCESS_OFFLINE, kHiHi, CDDCommonVariant(50.0f));
    engine.model->Owed().Settle(kHiHi);
    KeepTheOlderWay(kKeptHiHi, CDDCommonVariant(c.kept));
    const std::string saved = Saved();
    // The model as it is before the load: another limit, owed another value, nothing marked.
    engine.SetValue(DD_ACCESS_OFFLINE, kHiHi, CDDCommonVariant(70.0f));
    engine.offline.SetVariableToBeWritten(false, engine.Definition(kKeptHiHi).get());
    ASSERT_TRUE(engine.model->OweValue(kHiHi, CDDCommonVariant(12.5f)));
    CDDCommonVariant owed;
    if (c.loads) {
      Load(saved);
      EXPECT_FALSE(engine.model->Owed().LoadRefusedValue());
      EXPECT_FLOAT_EQ(engine.Held(DD_ACCESS_OFFLINE, kHiHi).getFloat(), 50.0f);
      ASSERT_TRUE(engine.model->GetOwedValue(kHiHi, &owed));
      EXPECT_EQ(owed.getFloat(), c.kept);
      EXPECT_FALSE(Marked(kKeptHiHi)) << "the mark is taken over, not kept";
    } else {
      EXPECT_THROW(Load(saved), ECommonException);
      EXPECT_TRUE(engine.model->Owed().LoadRefusedValue());
      EXPECT_FLOAT_EQ(engine.Held(DD_ACCESS_OFFLINE, kHiHi).getFloat(), 70.0f) << "nothing half-taken";
      ASSERT_TRUE(engine.model->GetOwedValue(kHiHi, &owed));
      EXPECT_EQ(owed.getFloat(), 12.5f);
      EXPECT_FALSE(Marked(kKeptHiHi));
    }
  }
}

}  // namespace
