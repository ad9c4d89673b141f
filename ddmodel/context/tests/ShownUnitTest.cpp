// The unit beside a device value (kv::context::ShownUnit) on the engine's test package, whose
// PRESSURE takes its unit from PRESSURE_UNIT: a view of the online data set shows no variable unit
// until the unit variable holds a value from the device (a put stamps its last set time, as a read,
// an upload or a write does); any other view shows the variable unit as it stands.

#include <string>

#include <gtest/gtest.h>

#include "ddmodel/context/ShownUnit.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "ddmodel/variables/TickClock.h"
#include "platform/variant/Variant.h"

using contexttest::ContextRig;
using contexttest::kOff;
using contexttest::kOn;
using kv::ComPtr;

namespace {

// The clock of the last-set stamps: 0 while the context starts (values given at its start carry no
// stamp, as before an upload), a time once the test sets a value.
uint32_t g_tick = 0;
uint32_t Tick() { return g_tick; }

struct ShownUnitTest : ::testing::Test {
  ComPtr<ICDDObject> Object(i_enumDDAccessType access, const char* name) {
    ComPtr<ICDDObject> object;
    EXPECT_EQ(rig.Status(access)->ReadObject(rig.Definition(name, access).Get(), object.ReleaseAndGetAddressOf()),
              S_OK);
    return object;
  }
  // The variable as the engine gives it, its attributes evaluated (its unit by its unit relation).
  ComPtr<ICDDVariable> Variable(i_enumDDAccessType access, const char* name) {
    ComPtr<ICDDVariable> variable;
    EXPECT_EQ(rig.model->get_Variable(access, rig.Definition(name, access).Get(), variable.ReleaseAndGetAddressOf()),
              S_OK);
    return variable;
  }
  static std::string VariableUnit(ICDDVariable* variable) {
    std::string unit;
    EXPECT_EQ(variable->get_VariableUnit(&unit), S_OK);
    return unit;
  }
  static std::string ConstantUnit(ICDDVariable* variable) {
    std::string unit;
    EXPECT_EQ(variable->get_ConstantUnit(&unit), S_OK);
    return unit;
  }

  DDScopedTickCountSource clock{(g_tick = 0, &Tick)};
  ContextRig rig{KV_TEST_PACKAGE_PATH};
};

TEST_F(ShownUnitTest, TheOnlineViewShowsTheVariableUnitOnlyOnceTheUnitVariableHoldsADeviceValue) {
  const ComPtr<IDDStatus> online = kv::context::OnlineStatus(rig.context.Get());
  ASSERT_TRUE(online);
  const ComPtr<ICDDDefinition> unitVariable = rig.Definition("PRESSURE_UNIT", kOn);
  ASSERT_TRUE(unitVariable);
  ComPtr<ICDDVariable> pressure = Variable(kOn, "PRESSURE");
  ASSERT_TRUE(pressure);
  const std::string defaultUnit = VariableUnit(pressure.Get());
  ASSERT_FALSE(defaultUnit.empty()) << "the unit relation gives the unit variable's default text";
  const ComPtr<ICDDVariable> offlinePressure = Variable(kOff, "PRESSURE");

  // Before: only the constant unit in the online view; every other view as it stands.
  EXPECT_FALSE(kv::context::UnitVariableSet(online.Get(), unitVariable.Get()));
  const struct {
    ICDDVariable* variable;
    IDDStatus* online;
    std::string shown;
  } before[] = {
      {pressure.Get(), online.Get(), ConstantUnit(pressure.Get())},
      {pressure.Get(), nullptr, defaultUnit},
      {offlinePressure.Get(), nullptr, VariableUnit(offlinePressure.Get())},
  };
  for (const auto& c : before) EXPECT_EQ(kv::context::ShownUnit(c.variable, c.online), c.shown);
  EXPECT_NE(kv::context::ShownUnit(pressure.Get(), online.Get()), defaultUnit);

  // The unit variable gets a value as a read from the device gives it.
  g_tick = 1000;
  const ComPtr<ICDDObject> unitObject = Object(kOn, "PRESSURE_UNIT");
  ASSERT_TRUE(unitObject);
  ComPtr<ICDDVariable> unit;
  ASSERT_EQ(unitObject->get_CastToVariable(unit.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDCommonVariant> value;
  ASSERT_EQ(unit->get_Value(value.ReleaseAndGetAddressOf()), S_OK);
  Variant held;
  ASSERT_EQ(value->get_ValueAsVariant(&held), S_OK);
  ASSERT_EQ(unit->put_ValueAsVariant(held), S_OK);
  bool done = false;
  ASSERT_EQ(online->WriteObject(unitObject.Get(), &done), S_OK);
  EXPECT_TRUE(kv::context::UnitVariableSet(online.Get(), unitVariable.Get()));
  pressure = Variable(kOn, "PRESSURE");
  EXPECT_EQ(kv::context::ShownUnit(pressure.Get(), online.Get()), VariableUnit(pressure.Get()));
  EXPECT_FALSE(kv::context::ShownUnit(pressure.Get(), online.Get()).empty());

  // Nothing to look at shows as before.
  EXPECT_TRUE(kv::context::UnitVariableSet(nullptr, unitVariable.Get()));
  EXPECT_TRUE(kv::context::UnitVariableSet(online.Get(), nullptr));
  EXPECT_EQ(kv::context::ShownUnit(static_cast<ICDDVariable*>(nullptr), online.Get()), "");
}

}  // namespace
