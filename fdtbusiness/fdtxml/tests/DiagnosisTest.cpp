/*
 * Checks which state and role pairs permit diagnosis, and which classification a device
 * description yields. The fake frame container records its events as strings, so the first test
 * can tell a silent refusal from one reported to the user.
 */
#include <gtest/gtest.h>

#include "fdtbusiness/fdtxml/Diagnosis.h"
#include "fdtmain/tests/FakeBusinessObject.h"

using namespace kv::fdtbusiness;

TEST(Diagnosis, AllowedInTheConfiguredAndOnlineStatesForEveryRoleButTheObserver) {
  auto frame = kv::MakeCom<kv::fdtmain::testing::FakeFrameContainer>();
  IUnknown* container = static_cast<IFdtContainer*>(frame.Get());
  for (int32_t state = 0; state <= 12; ++state) {
    const bool stateAllows = state == 5 || state == 6 || state == 7 || state == 8 || state == 10;
    for (int32_t role = 1; role <= 3; ++role)
      EXPECT_EQ(IsDiagnosisAllowed(state, role, container, "PT1"), stateAllows) << state << "/" << role;
  }
  // State 4 and role 0 would both refuse; the empty event list shows that the state is judged
  // first.
  EXPECT_FALSE(IsDiagnosisAllowed(4, 0, container, "PT1"));
  EXPECT_TRUE(frame->events.empty()) << "a state that refuses says nothing";

  EXPECT_FALSE(IsDiagnosisAllowed(7, 0, container, "PT1"));
  ASSERT_EQ(frame->events.size(), 1u);
  EXPECT_EQ(frame->events[0], "OnErrorMessage(PT1,User role too low to perform this operation.)");

  // With events off, and then with no container at all, the refusal must still hold, and the count
  // stays at the one earlier message.
  frame->withEvents = false;
  EXPECT_FALSE(IsDiagnosisAllowed(7, 0, container, "PT1"));
  EXPECT_FALSE(IsDiagnosisAllowed(7, 0, nullptr, "PT1"));
  EXPECT_EQ(frame->events.size(), 1u);
}

TEST(Diagnosis, ClassificationByTheFirstWordWithoutCase) {
  // The result carries the fixed spelling, not the input's: ANALOGINPUT yields analogInput.
  const std::pair<const char*, const char*> cases[] = {
      {"Pressure transmitter", "pressure"},
      {"   PRESSURE", "pressure"},
      {"Level", "level"},
      {"analogInput block", "analogInput"},
      {"ANALOGINPUT", "analogInput"},
      {"speeddrive x", "speedDrive"},
      {"Sensor", "dtmSpecific"},
      {"", "dtmSpecific"},
      {"   ", "dtmSpecific"},
      {"flow-meter", "dtmSpecific"},
      {"nc_rc", "nc_rc"},
  };
  for (const auto& [description, classification] : cases)
    EXPECT_EQ(GetDeviceClassification(description), classification) << description;
}
