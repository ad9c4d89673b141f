// The SDK manager as the real DTM runs it: the main object under the frame stand-in, online with
// the simulated transmitter. Observers of a device variable hear the device's value, processing
// requests on a page menu write the device (and the audit trail reaches the frame), and an
// exclusive request through a pass-through server stops the observers' reads until its release.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "platform/sdk/SdkComm.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "sdkmanager/SDKManager.h"

namespace {

using kv::ComPtr;
using kv::devicesim::BlockType;
using kv::frame::FrameProject;
using kv::realdtm::testing::PeekFloat;
using kv::realdtm::testing::PokeFloat;
using kv::sdktest::RecordingAsyncStatus;

constexpr int32_t kOnlineSet = 0;
constexpr int32_t kValueKind = 1;

// The values an attribute observer delivered, in order.
class HeardValues final : public kv::ComObject<HeardValues, ISDKObserverCallback> {
public:
  HRESULT ObserverNotify(int32_t, const Variant& value) override {
    values.push_back(value);
    return S_OK;
  }
  // The last value as a float, NaN when none or not a number.
  float Last() const {
    if (values.empty()) return std::numeric_limits<float>::quiet_NaN();
    Variant v = values.back();
    return SUCCEEDED(v.ChangeType(VT_R4)) ? v.R4() : std::numeric_limits<float>::quiet_NaN();
  }
  std::vector<Variant> values;
};

struct RealDtmSdk : kv::realdtm::testing::RealDtmTest {
  // Starts the DTM and takes it online; options are written under the device's manager key first.
  void Start(bool auditTrail = false) {
    if (auditTrail)
      registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kv::sdk::kSdkOptionsKey) + "\\" + DeviceName(),
                        "AuditTrailEnabled", kv::RegValue::Dword(1));
    project = std::make_unique<FrameProject>(loop, transmitter, Settings());
    ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
    ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // online
    context = ContextOf(*project);
    ASSERT_TRUE(context);
    ComPtr<ISDK2StdCode> sdk;
    ASSERT_EQ(context->get_SDKManager(sdk.ReleaseAndGetAddressOf()), S_OK);
    manager = kv::QueryAs<ISDKManager>(sdk.Get());
    ASSERT_TRUE(manager);
  }
  void TearDown() override {
    observer = nullptr;
    manager = nullptr;
    context = nullptr;
    EndOnlineProject(project);
  }
  // The device name as the package's information gives it (the key of the device's options).
  std::string DeviceName() {
    kv::frame::FrameProject probe(loop, transmitter, Settings());
    EXPECT_TRUE(probe.CreateNew());
    std::string name;
    if (ComPtr<IDDContext> c = ContextOf(probe)) {
      ComPtr<IDDInformation> information;
      if (SUCCEEDED(c->get_Information(information.ReleaseAndGetAddressOf())) && information)
        (void)information->get_DeviceName(&name);
    }
    EXPECT_TRUE(probe.Teardown());
    return name;
  }
  ComPtr<ISDKDDObjectID> Id(const char* name) {
    ComPtr<ISDKDDObjectID> id;
    EXPECT_EQ(manager->GetObjectID(kOnlineSet, name, id.ReleaseAndGetAddressOf()), S_OK) << name;
    return id;
  }
  // Observes the online value of a variable; the client's values.
  ComPtr<HeardValues> Observe(const char* name) {
    ComPtr<ISDKObjectObserver> objectObserver;
    EXPECT_EQ(manager->GetObjectObserver(Id(name).Get(), objectObserver.ReleaseAndGetAddressOf()), S_OK);
    if (!objectObserver) return nullptr;
    EXPECT_EQ(objectObserver->GetObserver(kValueKind, observer.ReleaseAndGetAddressOf()), S_OK);
    if (!observer) return nullptr;
    auto heard = kv::MakeCom<HeardValues>();
    EXPECT_EQ(observer->Attach(11, heard.Get(), &handle), S_OK);
    EXPECT_EQ(observer->Enable(handle), S_OK);
    return heard;
  }
  ComPtr<ISDKDDProcessing> Processing() {
    ComPtr<ISDKDDProcessing> processing;
    EXPECT_EQ(manager->get_DDProcessing(processing.ReleaseAndGetAddressOf()), S_OK);
    return processing;
  }
  std::size_t DeviceReads() const {
    return static_cast<std::size_t>(
        std::count_if(transmitter->Log().begin(), transmitter->Log().end(),
                      [](const std::string& l) { return l.find("<ReadRequest ") != std::string::npos; }));
  }

  std::unique_ptr<FrameProject> project;
  ComPtr<IDDContext> context;
  ComPtr<ISDKManager> manager;
  ComPtr<ISDKObserver> observer;
  int32_t handle = 0;
};

TEST_F(RealDtmSdk, ObserversOfTheOnlinePrimaryValueHearTheDevicesValue) {
  Start();
  ComPtr<HeardValues> heard = Observe("trans1_primary_value");
  ASSERT_TRUE(heard);
  for (float value : {3.5f, -1.25f, 7.0f}) {
    ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Transducer, 1, 19, value));
    EXPECT_TRUE(RunUntil([&] { return heard->Last() == value; }, 10000))
        << value << " heard " << heard->Last() << " after " << heard->values.size() << " values";
  }
  EXPECT_EQ(observer->Detach(handle), S_OK);
}

TEST_F(RealDtmSdk, MenuRequestsWriteTheDeviceAndTheAuditTrailReachesTheFrame) {
  Start(/*auditTrail=*/true);
  // A module that edits the limit watches it too (and so has the manager's services active).
  ComPtr<HeardValues> heard = Observe("func1_hi_lim");
  ASSERT_TRUE(heard);
  ComPtr<ISDKDDProcessing> processing = Processing();
  ASSERT_TRUE(processing);
  ComPtr<ISDKDDObjectID> menu = Id("Tab_s_output_limits"), item = Id("func1_hi_lim");
  ASSERT_TRUE(menu && item);
  auto started = kv::MakeCom<RecordingAsyncStatus>(), entered = kv::MakeCom<RecordingAsyncStatus>(),
       executed = kv::MakeCom<RecordingAsyncStatus>(), left = kv::MakeCom<RecordingAsyncStatus>();
  const std::size_t before = project->Log().Size();
  ASSERT_EQ(processing->StartMenu(menu.Get(), started.Get()), S_OK);
  ASSERT_EQ(processing->EnterMenuObject(menu.Get(), item.Get(), entered.Get()), S_OK);
  ASSERT_EQ(processing->ExecuteMenuObject(menu.Get(), item.Get(), Variant(6.5f), executed.Get()), S_OK);
  ASSERT_EQ(processing->ExitMenuObject(menu.Get(), item.Get(), left.Get()), S_OK);
  ASSERT_TRUE(RunUntil([&] { return left->status != 0 && left->status != 2; }, 10000)) << left->status;
  for (const auto* s : {started.Get(), entered.Get(), executed.Get(), left.Get()})
    EXPECT_EQ(s->status, 5) << ::testing::PrintToString(s->calls);
  EXPECT_NE(executed->value, Variant(int16_t{0}));  // the write from a started menu
  EXPECT_EQ(PeekFloat(*transmitter, BlockType::Function, 1, 23), 6.5f);
  ASSERT_EQ(processing->ExitMenu(menu.Get(), nullptr), S_OK);
  loop.RunPending();
  // The frame heard the change with the old (online) and the new value.
  const auto event = project->Log().Find("AuditTrailEvent", before);
  ASSERT_TRUE(event) << project->Log().Text(before);
  const std::string& document = project->Log().Entries()[*event].arguments.at(1);
  EXPECT_NE(document.find("<AuditTrailVariableEvent fdt:name=\"Upper Limit Warning"), std::string::npos) << document;
  EXPECT_NE(document.find("<ChangedFrom><AuditTrailVariable  fdt:display=\"90\""), std::string::npos) << document;
  EXPECT_NE(document.find("<ChangedTo><AuditTrailVariable  fdt:display=\"6.5\""), std::string::npos) << document;
  EXPECT_TRUE(project->Log().Find("StartTransaction", before));
  EXPECT_TRUE(project->Log().Find("EndTransaction", before));
  EXPECT_TRUE(RunUntil([&] { return heard->Last() == 6.5f; }, 10000)) << heard->Last();
  EXPECT_EQ(observer->Detach(handle), S_OK);
}

// A frame that waits nested on the DTM from a callback of its loop (it asks for the release of
// communication, or opens a modal box that closes once the request has ended) while the device
// answers a module's write of the limit 2 s late: the request's step waits on a fiber, so the
// frame's wait ends within the answer time and a second (virtual time).
TEST_F(RealDtmSdk, AFrameWaitingNestedDuringAMenuRequestsWriteEndsWithinTheDevicesAnswerTime) {
  constexpr uint32_t kAnswerMs = 2000;
  constexpr int32_t kLimitIndex = 16 + 23;  // the function block's limit, absolute
  for (const bool release : {true, false}) {
    SCOPED_TRACE(release ? "release" : "modal box");
    Start();
    // A module that edits the limit watches it too (and so has the manager's services active).
    ASSERT_TRUE(Observe("func1_hi_lim"));
    ComPtr<ISDKDDProcessing> processing = Processing();
    ASSERT_TRUE(processing);
    ComPtr<ISDKDDObjectID> menu = Id("Tab_s_output_limits"), item = Id("func1_hi_lim");
    ASSERT_TRUE(menu && item);
    auto started = kv::MakeCom<RecordingAsyncStatus>(), executed = kv::MakeCom<RecordingAsyncStatus>();
    ASSERT_EQ(processing->StartMenu(menu.Get(), started.Get()), S_OK);
    ASSERT_EQ(processing->EnterMenuObject(menu.Get(), item.Get(), nullptr), S_OK);
    ASSERT_TRUE(RunUntil([&] { return started->status == 5; }, 10000)) << started->status;
    kv::realdtm::testing::NestedFrameWaitWatch frame(
        loop, *project, *transmitter, release,
        {kv::devicesim::RequestKind::Write, 1, kLimitIndex, 1, kv::devicesim::FaultAction::LateAnswer, "", kAnswerMs},
        [&](std::size_t) { return executed->status != 0 && executed->status != 2; });
    const float value = release ? 7.0f : 8.0f;
    ASSERT_EQ(processing->ExecuteMenuObject(menu.Get(), item.Get(), Variant(value), executed.Get()), S_OK);
    EXPECT_TRUE(RunUntil([&] { return frame.Over(); }, 90000));
    frame.Stop();
    EXPECT_TRUE(frame.ended) << frame.released.message << "\n" << project->Log().Text();
    EXPECT_LE(frame.Took(), kAnswerMs + Settings().channel.latency + 1000u) << project->Log().Text();
    if (release) {
      ASSERT_TRUE(project->SetCommunication()) << project->Log().Text();
    } else {
      EXPECT_EQ(PeekFloat(*transmitter, BlockType::Function, 1, 23), value);
    }
    EXPECT_EQ(observer->Detach(handle), S_OK);
    processing = nullptr;
    TearDown();
    if (HasFailure()) return;
  }
}

// An online method run from a page menu: its audit trail starts and finishes when the device
// answers; when the device refuses the method's reads, the run fails, the trail's transaction
// ends without the "finished" event, and the module hears FALSE.
TEST_F(RealDtmSdk, OnlineMenuMethodRunsAreAuditedAndAFailedRunReportsFalse) {
  Start(/*auditTrail=*/true);
  ComPtr<HeardValues> heard = Observe("current_device_mode_func");
  ASSERT_TRUE(heard);
  ComPtr<ISDKDDProcessing> processing = Processing();
  ASSERT_TRUE(processing);
  ComPtr<ISDKDDObjectID> menu = Id("DTM_test"), method = Id("meth_set_device_in_OOS");
  auto started = kv::MakeCom<RecordingAsyncStatus>();
  ASSERT_EQ(processing->StartMenu(menu.Get(), started.Get()), S_OK);
  struct Case {
    bool refuseReads;
    Variant heard;
    bool finished;
  };
  for (const Case& c : {Case{false, Variant(int16_t{-1}), true}, Case{true, Variant(int16_t{0}), false}}) {
    SCOPED_TRACE(c.refuseReads);
    if (c.refuseReads)
      for (auto kind : {kv::devicesim::RequestKind::Read, kv::devicesim::RequestKind::Write})
        transmitter->Faults().Add(
            {.kind = kind, .action = kv::devicesim::FaultAction::CommunicationError, .text = "busy"});
    const std::size_t before = project->Log().Size();
    auto ran = kv::MakeCom<RecordingAsyncStatus>();
    ASSERT_EQ(processing->EnterMenuObject(menu.Get(), method.Get(), nullptr), S_OK);
    ASSERT_EQ(processing->ExecuteMenuObject(menu.Get(), method.Get(), Variant(), ran.Get()), S_OK);
    ASSERT_TRUE(RunUntil([&] { return ran->status != 0 && ran->status != 2; }, 30000)) << ran->status;
    EXPECT_EQ(ran->value, c.heard) << ::testing::PrintToString(ran->calls);
    ASSERT_EQ(processing->ExitMenuObject(menu.Get(), method.Get(), nullptr), S_OK);
    loop.RunPending();
    const auto& log = project->Log();
    std::vector<std::string> trail;
    for (std::size_t i = before; i < log.Size(); ++i) {
      const auto& entry = log.Entries()[i];
      if (entry.interfaceName != "IFdtAuditTrail") continue;
      std::string line = entry.member;
      if (entry.member == "AuditTrailEvent" && entry.arguments.size() > 1)
        line += entry.arguments[1].find(" finished") != std::string::npos  ? "(finished)"
                : entry.arguments[1].find(" started") != std::string::npos ? "(started)"
                                                                           : "(?)";
      trail.push_back(line);
    }
    std::vector<std::string> expected{"StartTransaction", "AuditTrailEvent(started)"};
    if (c.finished) expected.push_back("AuditTrailEvent(finished)");
    expected.push_back("EndTransaction");
    EXPECT_EQ(trail, expected) << log.Text(before);
    transmitter->Faults().Clear();
  }
  ASSERT_EQ(processing->ExitMenu(menu.Get(), nullptr), S_OK);
  loop.RunPending();
  EXPECT_EQ(observer->Detach(handle), S_OK);
}

TEST_F(RealDtmSdk, ExclusiveUseStopsTheObserversReadsAndItsReleaseReadsAgain) {
  Start();
  ComPtr<HeardValues> heard = Observe("trans1_primary_value");
  ASSERT_TRUE(heard);
  ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Transducer, 1, 19, 2.0f));
  ASSERT_TRUE(RunUntil([&] { return heard->Last() == 2.0f; }, 10000));

  ComPtr<ISDKCommServer> server;
  ASSERT_EQ(manager->CreateCommunicationObject(server.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(server);
  auto status = kv::MakeCom<RecordingAsyncStatus>();
  ASSERT_EQ(server->RequestExclusive(status.Get()), S_OK);
  loop.AdvanceTime(500);  // a read under way ends
  const std::size_t reads = DeviceReads();
  ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Transducer, 1, 19, 8.0f));
  loop.AdvanceTime(5000);
  EXPECT_EQ(DeviceReads(), reads) << "the observers read while another module had the device";
  EXPECT_EQ(heard->Last(), 2.0f);

  ASSERT_EQ(server->ReleaseExclusive(), S_OK);
  EXPECT_TRUE(RunUntil([&] { return heard->Last() == 8.0f; }, 10000)) << heard->Last();
  EXPECT_GT(DeviceReads(), reads);
  EXPECT_EQ(server->Detach(), S_OK);
  server = nullptr;
  EXPECT_EQ(observer->Detach(handle), S_OK);
}

}  // namespace
