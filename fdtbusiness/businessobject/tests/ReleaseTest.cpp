// The release of the DTM from every state that accepts it: the frame always gets
// OnPreparedToRelease once, and the DTM ends in Zombie, also before a model exists.

#include "fdtbusiness/businessobject/tests/FrameMembersRig.h"

namespace {

using namespace botest;
using namespace kv::fdtbusiness;

class ReleaseInState : public FrameMembersRig, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ReleaseInState, EndsInZombieWithOnPreparedToRelease) {
  Reach(GetParam());
  VARIANT_BOOL accepted = VARIANT_FALSE;
  ASSERT_EQ(bo->PrepareToRelease(&accepted), S_OK);
  EXPECT_NE(accepted, VARIANT_FALSE);
  // The end event comes later, never inside the call.
  EXPECT_EQ(log.Count("OnPreparedToRelease"), 0u);
  loop.AdvanceTime(2000);
  EXPECT_EQ(log.Count("OnPreparedToRelease"), 1u) << log.Text();
  EXPECT_TRUE(log.Find("OnPreparedToRelease", 0, {kTag})) << log.Text();
  EXPECT_EQ(bo->FDTDTMState(), fdtZombie);
  // A second request finds the Zombie and is refused.
  ASSERT_EQ(bo->PrepareToRelease(&accepted), S_OK);
  EXPECT_EQ(accepted, VARIANT_FALSE);
  loop.AdvanceTime(2000);
  EXPECT_EQ(log.Count("OnPreparedToRelease"), 1u);
}

INSTANTIATE_TEST_SUITE_P(States, ReleaseInState, ::testing::Values(fdtNewEnabled, fdtConfigured, fdtDestroyed),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
