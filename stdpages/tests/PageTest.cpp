// The standard parameter page against the real context and engine with the device package.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <tuple>

#include "devicepackage/tests/PackagePath.h"
#include "paramcontrols/BRVControls.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/ToolsModule.h"
#include "stdpages/tests/PageWalk.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::stdpages {
namespace {

class StdPage : public ::testing::Test {
protected:
  test::StdPagesRig rig{packagetest::PackageLibraryPath()};

  kv::ComPtr<IBRVDisplayStack> StackOf(const char* name) {
    test::PageHost::Page* page = rig.host->Find(name);
    kv::ComPtr<IBRVDisplayStack> stack;
    if (auto own = page ? page->host->As<IStdParamPage>() : nullptr)
      (void)own->get_StackObj(stack.ReleaseAndGetAddressOf());
    return stack;
  }
};

TEST_F(StdPage, ShowsTheStartMenusOfOnlineAndOfflineParameterization) {
  for (const auto& [name, menu] : {std::pair{"offline", "DTM_OFFLINE_MENU"}, std::pair{"online", "DTM_ONLINE_MENU"}}) {
    const auto access = std::string(name) == "online" ? kOnline : kOffline;
    const HRESULT hr = rig.host->AddPage(kProgIdStdParam, name, access, menu);
    auto record = kv::GetErrorInfo();
    ASSERT_EQ(hr, S_OK) << (record ? record->description : "");
    test::PageHost::Page* page = rig.host->Find(name);
    ASSERT_TRUE(page);
    std::string title;
    ASSERT_EQ(page->ctrl->get_Title(&title), S_OK);
    EXPECT_FALSE(title.empty());
    kv::gui::test::GrabPng(page->host->Widget(), std::string("stdpages_start_") + name);
  }
}

TEST_F(StdPage, EnabledOnlyEnablesWhileTheLoopIsNestedAndOfflinePagesCollectNothing) {
  ASSERT_EQ(rig.host->AddPage(kProgIdStdParam, "p", kOffline, "DTM_OFFLINE_MENU"), S_OK);
  test::PageHost::Page* page = rig.host->Find("p");
  auto own = page->host->As<IStdParamPage>();
  bool enabled = false;
  rig.loop.Post([&] { (void)own->put_Enabled(false); });
  ASSERT_TRUE(rig.loop.ProcessPending());  // the call runs inside a nested dispatch
  ASSERT_EQ(own->get_Enabled(&enabled), S_OK);
  EXPECT_TRUE(enabled);
  ASSERT_EQ(own->put_Enabled(false), S_OK);
  ASSERT_EQ(own->get_Enabled(&enabled), S_OK);
  EXPECT_FALSE(enabled);
  bool mayDisconnect = true;
  ASSERT_EQ(page->gui->QueryDisconnect(&mayDisconnect), S_OK);
  EXPECT_FALSE(mayDisconnect);  // the control's enabled state
  ASSERT_EQ(own->put_Enabled(true), S_OK);
  ASSERT_EQ(page->gui->NotifyConnectionStatusChange(true), S_OK);
  EXPECT_TRUE(rig.host->RefreshCycle(kOnline).empty());
}

TEST_F(StdPage, AnUnknownStartMenuIsRefusedAndThePageRemoved) {
  EXPECT_EQ(rig.host->AddPage(kProgIdStdParam, "p", kOffline, "NO_SUCH_MENU"), E_NOTIMPL);
  auto record = kv::GetErrorInfo();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->source, "KvPbControls.OCX");
  EXPECT_EQ(record->description, "DD-Object NO_SUCH_MENU not found");
  EXPECT_EQ(rig.host->Find("p"), nullptr);
}

}  // namespace
}  // namespace kv::stdpages

namespace kv::stdpages {
namespace {

TEST_F(StdPage, EveryMenuAndEditDisplayReachableThroughActionRowsOpens) {
  for (const auto& [name, menu, access] :
       {std::tuple{"offline", "DTM_OFFLINE_MENU", kOffline}, std::tuple{"online", "DTM_ONLINE_MENU", kOnline}}) {
    ASSERT_EQ(rig.host->AddPage(kProgIdStdParam, name, access, menu), S_OK);
    ComPtr<IBRVDisplayStack> stack = StackOf(name);
    ASSERT_TRUE(stack);
    ASSERT_EQ(PageCount(stack.Get()), 1);
    test::PageWalk walk;
    walk.stack = stack.Get();
    walk.settle = [&] { rig.loop.RunPending(); };
    walk.grabRoot = rig.window.window();
    walk.grabPrefix = "stdpages_walk_";
    walk.From(0);
    EXPECT_TRUE(walk.errors.empty()) << ::testing::PrintToString(walk.errors);
    EXPECT_GT(walk.seen.size(), 3u) << name;
  }
}

}  // namespace
}  // namespace kv::stdpages
