// The header panel: its control by ProgID, the data set it shows, and its replacement on a
// connection change when the header references differ.

#include <gtest/gtest.h>

#include <QWidget>

#include "genericframe/HeaderHost.h"
#include "genericframe/testsupport/FramePartFakes.h"

namespace {

using namespace kv::gframe;
using kv::gftest::FramePartLog;

// The members are destroyed in reverse order, so the host goes before the panel it stands on and
// before the registered classes. The host has no control until a test calls CreateControl().
struct HeaderFixture : ::testing::Test {
  kv::gftest::FramePartClasses parts;
  QWidget panel;
  CGuiHeaderHost host{&panel, nullptr};
  // The log and the control's script are shared by all tests, so what an earlier one left has to
  // be cleared.
  void SetUp() override {
    FramePartLog().Clear();
    kv::gftest::HeaderControlScript() = {};
  }
  // Hands out the calls and empties the log, so each check sees only what came since the last one.
  std::vector<std::string> Calls() {
    auto calls = FramePartLog().Calls();
    FramePartLog().Clear();
    return calls;
  }
  HRESULT Init(int32_t accessMode, int32_t connection) {
    return host.InitializeHeader(nullptr, nullptr, nullptr, accessMode, connection, &panel, true, false, 0x12, "Module",
                                 20000);
  }
};

TEST_F(HeaderFixture, InitialisedWithPicturesAndStatus) {
  host.CreateControl();
  ASSERT_NE(host.Control(), nullptr);
  EXPECT_EQ(Init(1, 2), S_OK);
  // The resources must be set before Initialize, and the status follows last. The colour 0x12
  // appears in the log as 18.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Header.SetResourceInstance(202)",
                                               "Header.Initialize(1,10,18,Module,20000)", "Header.SetOnline()"}));
  EXPECT_EQ(host.ControlState(), kHeaderInitialised);
  EXPECT_EQ(host.GetNeededHeight(), 50);
  // Disconnecting takes the state back from initialised to created. The control itself stays, so
  // ConnectHeader() can use it again without another CreateControl(); the resources are set anew
  // before the connect.
  host.DisconnectHeader(true);
  EXPECT_EQ(host.ControlState(), kHeaderCreated);
  EXPECT_EQ(host.ConnectHeader(nullptr, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Header.Disconnect(1)", "Header.SetResourceInstance(202)",
                                               "Header.Connect(0)", "Header.SetOffline()"}));
}

// A replacement happens only if both references are given and differ. With an empty online
// reference the status is 1 right after the initialisation, although the connection is offline,
// and no replacement follows.
TEST_F(HeaderFixture, ReplacedOnlyWhenDifferingReferencesSwitch) {
  struct Case {
    const char *offline, *online;
    int32_t statusAfterInit;  // online function, offline connection
    int32_t replacementsOnOnline;
  };
  const Case cases[] = {
      {"OFFLINE", "ONLINE", 0, 1}, {"OFFLINE", "OFFLINE", 0, 0}, {"ONLINE", "", 1, 0}, {"", "", 1, 0}};
  for (const Case& c : cases) {
    CGuiHeaderHost header(&panel, nullptr);
    header.SetHeaderRefs(c.offline, c.online);
    header.CreateControl();
    EXPECT_EQ(header.InitializeHeader(nullptr, nullptr, nullptr, 1, 2, &panel, true, true, 0, "M", 1), S_OK);
    EXPECT_EQ(header.Status(), c.statusAfterInit) << c.offline << "/" << c.online;
    FramePartLog().Clear();
    // The same status is sent twice on purpose: the second call must not replace the control
    // again.
    header.OnConnectionStatusChange(nullptr, nullptr, nullptr, "bus", 0);
    header.OnConnectionStatusChange(nullptr, nullptr, nullptr, "bus", 0);
    // A replaced control leaves a "Header.Disconnect(0)" in the log, so counting these lines
    // counts the replacements.
    const auto disconnects = FramePartLog().CallsOf("Header.Disconnect(0)");
    EXPECT_EQ(static_cast<int32_t>(disconnects.size()), c.replacementsOnOnline) << c.offline << "/" << c.online;
    if (c.replacementsOnOnline) {
      EXPECT_EQ(header.Status(), 1);
      EXPECT_EQ(header.ControlState(), kHeaderInitialised);
      header.OnConnectionStatusChange(nullptr, nullptr, nullptr, "bus", 2);
      EXPECT_EQ(header.Status(), 0);
    }
  }
}

TEST_F(HeaderFixture, WithoutControlEveryCallAnswersOne) {
  CGuiHeaderHost empty(nullptr, nullptr);
  // The answer 1 equals S_FALSE, which FAILED() does not catch; a caller has to compare with S_OK
  // to notice the absent control. The needed height is a size and answers 0 instead.
  EXPECT_EQ(empty.InitializeHeader(nullptr, nullptr, nullptr, 1, 0, nullptr, true, true, 0, "M", 1), 1);
  EXPECT_EQ(empty.SetHeaderStatus(1), 1);
  EXPECT_EQ(empty.GetNeededHeight(), 0);
  EXPECT_EQ(empty.LockGUI(), 1);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
