// GetChannels: offered only in the states with channels, built anew on every call from the real
// device package (its GSD set-up, so no collection is held) and its data folder only, and the
// channel classes creatable by their ProgIDs.

#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/businessobject/tests/InformationOverride.h"
#include "fdtbusiness/fdtxml/ChannelSetup.h"
#include "fdtbusiness/fdtxml/Channels.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/com/ComCreate.h"

namespace botest {
namespace {

using BusinessChannels = BusinessRig;

ComPtr<ChannelCollectionFdtView> Channels(clsFDT12BusinessObject* bo) {
  ComPtr<ChannelCollectionFdtView> channels;
  EXPECT_EQ(bo->GetChannels(channels.ReleaseAndGetAddressOf()), S_OK);
  return channels;
}

TEST_F(BusinessChannels, OnlyTheStatesWithChannelsGetACollection) {
  auto bo = NewBusinessObject();
  TestAccess(bo).SetSystemTag("PT 1");
  for (int32_t state = 0; state <= 11; ++state) {
    ASSERT_EQ(bo->put_FDTDTMState(state), S_OK);
    const bool offered = state == 4 || state == 5 || state == 7 || state == 8 || state == 10;
    EXPECT_EQ(static_cast<bool>(Channels(bo.Get())), offered) << state;
  }
}

TEST_F(BusinessChannels, EveryCallBuildsNewChannelsFromTheGsdSetup) {
  auto bo = NewBusinessObject();
  TestAccess(bo).SetSystemTag("PT 1");
  ASSERT_EQ(bo->put_FDTDTMState(5), S_OK);
  ComPtr<ChannelCollectionFdtView> first = Channels(bo.Get());
  ComPtr<ChannelCollectionFdtView> second = Channels(bo.Get());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.Get(), second.Get());
  int32_t count = 0;
  ASSERT_EQ(first->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  ComPtr<IFdtChannel> a;
  ComPtr<IFdtChannel> b;
  ASSERT_EQ(first->get_Item(Variant(1), a.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(second->get_Item(Variant(1), b.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_NE(a.Get(), b.Get());
  std::string path;
  EXPECT_EQ(a->GetChannelPath(&path), S_OK);
  EXPECT_EQ(path, "PT 1/AI_OUT");
  // A GSD set-up leaves the business object without a collection of its own.
  EXPECT_FALSE(bo->IDtmChannel_GetChannelCollection());
}

// The channel files are read from the package's data folder only: when the package information
// cannot name it, reading the set-up fails with that failure (GetChannels then gives the frame no
// collection) instead of reading files from some other folder.
TEST_F(BusinessChannels, ADataFolderThatCannotBeResolvedIsAFailure) {
  ScopedOverridingContexts scoped;
  auto bo = NewBusinessObject();
  TestAccess(bo).SetSystemTag("PT 1");
  ASSERT_EQ(bo->put_FDTDTMState(5), S_OK);
  ASSERT_TRUE(Channels(bo.Get()));
  scoped.overrides->dataPathFailure = E_ACCESSDENIED;
  EXPECT_FALSE(Channels(bo.Get()));
  try {
    kv::fdtbusiness::ReadChannelConfiguration(bo->ComponentModel().Get(), "PT 1", "");
    ADD_FAILURE() << "no failure";
  } catch (const kv::fdtbusiness::AutomationError& e) {
    EXPECT_EQ(e.Number(), E_ACCESSDENIED);
  }
  scoped.overrides->dataPathFailure = S_OK;
  EXPECT_TRUE(Channels(bo.Get()));
}

TEST_F(BusinessChannels, TheChannelClassesAreCreatableByProgId) {
  for (const char* progId : {kv::fdtbusiness::kSimpleChannelProgId, kv::fdtbusiness::kDummyChannelProgId}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
    ComPtr<IFdtChannel> channel;
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IFdtChannel::kIid, channel.ReleaseAndGetVoidAddressOf()),
        S_OK)
        << progId;
    EXPECT_TRUE(channel) << progId;
  }
}

}  // namespace
}  // namespace botest
