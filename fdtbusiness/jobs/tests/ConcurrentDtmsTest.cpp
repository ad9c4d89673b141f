// Several real DTMs on one thread, each with its own transmitter and link: the waits one DTM's
// communication starts do not hold back another's. The output value's post-read action reads three
// more values from the device, synchronously; a connect on demand waits for the device as well.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "devicesim/SimChannel.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"
#include "platform/loop/Fiber.h"

namespace {

using kv::frame::FrameProject;

struct ConcurrentDtms : kv::realdtm::testing::RealDtmTest {
  struct Dtm {
    std::shared_ptr<kv::devicesim::Transmitter> transmitter = std::make_shared<kv::devicesim::Transmitter>();
    std::unique_ptr<FrameProject> project;
    kv::ComPtr<IDDStatus> online;
    kv::ComPtr<IDDProcessingModel> model;

    kv::ComPtr<ICDDDefinition> Definition(const char* name) {
      kv::ComPtr<ICDDDefinition> definition;
      EXPECT_EQ(online->get_Definition(name, definition.ReleaseAndGetAddressOf()), S_OK) << name;
      return definition;
    }
    // Starts an asynchronous read of a value; whether the engine took it.
    bool StartRead(const char* name) {
      const kv::ComPtr<ICDDDefinition> definition = Definition(name);
      i_enumDDBuiltinResponses response = i_BI_ERROR;
      return definition && SUCCEEDED(online->SetVariableAvailable(definition.Get(), false)) &&
             SUCCEEDED(model->AsyncReadVariable(i_ddmaTOnline, definition.Get(), &response)) &&
             response == i_BI_SUCCESS;
    }
    bool Available(const char* name) {
      const kv::ComPtr<ICDDDefinition> definition = Definition(name);
      bool available = false;
      return definition && SUCCEEDED(online->GetVariableAvailable(definition.Get(), &available)) && available;
    }
    uint32_t Requests() const { return project->Channel() ? project->Channel()->RequestsTaken() : 0; }
  };

  // A new DTM, not connected, whose link answers after `latencyMs`.
  std::unique_ptr<Dtm> NewDtm(uint32_t latencyMs) {
    auto dtm = std::make_unique<Dtm>();
    kv::frame::ProjectSettings settings = Settings();
    settings.channel.latency = latencyMs;
    dtm->project = std::make_unique<FrameProject>(loop, dtm->transmitter, settings);
    const kv::frame::StepResult created = dtm->project->CreateNew();
    EXPECT_TRUE(created) << dtm->project->Log().Text();
    const kv::ComPtr<IDDContext> context = ContextOf(*dtm->project);
    EXPECT_TRUE(context);
    if (context) {
      EXPECT_EQ(context->get_Status(i_ddmaTOnline, dtm->online.ReleaseAndGetAddressOf()), S_OK);
      EXPECT_EQ(context->get_ProcessingModel(dtm->model.ReleaseAndGetAddressOf()), S_OK);
    }
    return dtm;
  }

  void End(std::vector<std::unique_ptr<Dtm>>& dtms) {
    for (auto& dtm : dtms) {
      dtm->online = nullptr;
      dtm->model = nullptr;
      EndOnlineProject(dtm->project);
    }
  }
};

constexpr const char* kOutput = "func1_out_value";

// The slow DTM's answer arrives while the fast DTM's post-read action waits for its first read;
// the fast DTM's action goes on with its next reads as their answers come, not once the slow
// DTM's action has ended.
TEST_F(ConcurrentDtms, OnePostReadActionDoesNotWaitForAnotherDtms) {
  std::vector<std::unique_ptr<Dtm>> dtms;
  dtms.push_back(NewDtm(200));
  dtms.push_back(NewDtm(20));
  Dtm& slow = *dtms[0];
  Dtm& fast = *dtms[1];
  // Connected, the units known, the first action done.
  for (Dtm* dtm : {&slow, &fast}) {
    ASSERT_TRUE(dtm->StartRead(kOutput));
    ASSERT_TRUE(RunUntil([&] { return dtm->Available(kOutput); }, 20000));
  }
  RunUntil([] { return false; }, 2000);  // both first actions end

  const uint32_t slowBefore = slow.Requests();
  ASSERT_TRUE(slow.StartRead(kOutput));
  loop.AdvanceTime(170);
  const uint32_t fastBefore = fast.Requests();
  const uint64_t fastStart = loop.Elapsed();
  ASSERT_TRUE(fast.StartRead(kOutput));
  // The fast read is answered at about 20 ms, the slow one at about 30 ms; the fast action's
  // three reads take 20 ms each. Had the slow action held it back, its second read would go out
  // only after the slow action's three reads of 200 ms each.
  ASSERT_TRUE(RunUntil([&] { return fast.Requests() - fastBefore >= 4; }, 5000));
  EXPECT_LE(loop.Elapsed() - fastStart, 150u) << "the read and the three reads of its action";
  EXPECT_TRUE(RunUntil([&] { return fast.Available(kOutput); }, 100));
  ASSERT_TRUE(RunUntil([&] { return slow.Available(kOutput); }, 5000));
  RunUntil([] { return false; }, 1000);
  EXPECT_EQ(slow.Requests() - slowBefore, 4u);
  End(dtms);
}

// A synchronous read of the frame's (the engine's ReadVariable, which waits nested on the thread's
// stack) while the output value's post-read action waits on its fiber for its first read: the
// action is held back while the nested read runs, and goes on with its next reads as soon as that
// ends, not at its own wait's time-out.
TEST_F(ConcurrentDtms, APostReadActionHeldBackByANestedReadGoesOnOnceItEnds) {
  std::vector<std::unique_ptr<Dtm>> dtms;
  dtms.push_back(NewDtm(20));
  Dtm& dtm = *dtms[0];
  ASSERT_TRUE(dtm.StartRead(kOutput));
  ASSERT_TRUE(RunUntil([&] { return dtm.Available(kOutput); }, 20000));
  RunUntil([] { return false; }, 2000);  // the first action ends

  ASSERT_TRUE(dtm.StartRead(kOutput));
  uint64_t nestedEnded = 0;
  uint32_t requestsAfterNested = 0;
  kv::TimerId timer = 0;
  // The output's answer comes at about 20 ms, the action's first read at about 40 ms.
  timer = loop.StartTimer(30, [&] {
    loop.StopTimer(timer);
    const kv::realdtm::testing::NoNestedDeviceWaits::SynchronousCall call(noNestedDeviceWaits);
    const kv::ComPtr<ICDDDefinition> definition = dtm.Definition("func1_hi_lim");
    EXPECT_EQ(dtm.online->SetVariableAvailable(definition.Get(), false), S_OK);
    kv::ComPtr<ICDDVariable> read;
    EXPECT_EQ(dtm.model->ReadVariable(i_ddmaTOnline, definition.Get(), read.ReleaseAndGetAddressOf()), S_OK);
    nestedEnded = loop.Elapsed();
    requestsAfterNested = dtm.Requests();
  });
  ASSERT_TRUE(RunUntil([&] { return nestedEnded != 0; }, 5000));
  ASSERT_TRUE(RunUntil([&] { return dtm.Requests() - requestsAfterNested >= 2; }, 5000));
  EXPECT_LE(loop.Elapsed() - nestedEnded, 100u) << "the action's last two reads";
  End(dtms);
}

// DTMs not yet connected, each asked for a value at once: they connect side by side, so that the
// last value is in after about one connect, not after one connect per DTM.
TEST_F(ConcurrentDtms, DtmsConnectingOnDemandConnectSideBySide) {
  constexpr uint32_t kLatency = 100;
  constexpr const char* kDiagnosis = "phys_diagnosis";  // no unit: nothing else is read first
  std::vector<std::unique_ptr<Dtm>> dtms;
  dtms.push_back(NewDtm(kLatency));
  // One DTM alone: how long its connect and read take.
  const uint64_t soloStart = loop.Elapsed();
  ASSERT_TRUE(dtms[0]->StartRead(kDiagnosis));
  ASSERT_TRUE(RunUntil([&] { return dtms[0]->Available(kDiagnosis); }, 60000));
  const uint64_t solo = loop.Elapsed() - soloStart;

  for (int i = 0; i < 5; ++i) dtms.push_back(NewDtm(kLatency));
  const uint64_t start = loop.Elapsed();
  for (std::size_t i = 1; i < dtms.size(); ++i) ASSERT_TRUE(dtms[i]->StartRead(kDiagnosis));
  ASSERT_TRUE(RunUntil(
      [&] {
        for (std::size_t i = 1; i < dtms.size(); ++i)
          if (!dtms[i]->Available(kDiagnosis)) return false;
        return true;
      },
      60000));
  EXPECT_LE(loop.Elapsed() - start, 2 * solo) << "one DTM alone: " << solo << " ms";
  End(dtms);
}

// A connect on demand that fails ends the read it was started for with the failure: the value
// does not become available, and nothing waits for the connect any more.
TEST_F(ConcurrentDtms, AFailedConnectOnDemandEndsTheReadAsFailed) {
  std::vector<std::unique_ptr<Dtm>> dtms;
  dtms.push_back(NewDtm(20));
  Dtm& dtm = *dtms[0];
  dtm.transmitter->Faults().Add({kv::devicesim::RequestKind::Connect, {}, {}, 0, kv::devicesim::FaultAction::NoAnswer});
  // Refused at once or ended later: either way it ends, as a failure.
  dtm.StartRead("phys_diagnosis");
  RunUntil([] { return false; }, 60000);
  EXPECT_FALSE(dtm.Available("phys_diagnosis"));
  EXPECT_EQ(kv::WaitingFibers(loop), 0) << "the read still waits";
  End(dtms);
}

// A DTM whose connect on demand waits on a fiber when the frame takes back its channel, or releases
// the DTM altogether (channel, DTM and unused libraries): the wait ends, the read it was started for
// ends unread, and nothing the fiber holds is used after the DTM's objects are gone (the sanitizer
// build reports any such use).
TEST_F(ConcurrentDtms, ADtmReleasedWhileItsConnectOnDemandWaitsEndsCleanly) {
  for (const bool releaseDtm : {false, true}) {
    SCOPED_TRACE(releaseDtm ? "the DTM" : "its channel");
    std::vector<std::unique_ptr<Dtm>> dtms;
    dtms.push_back(NewDtm(20));
    Dtm& dtm = *dtms[0];
    dtm.transmitter->Faults().Add(
        {kv::devicesim::RequestKind::Connect, {}, {}, 0, kv::devicesim::FaultAction::NoAnswer});
    ASSERT_TRUE(dtm.StartRead("phys_diagnosis"));
    RunUntil([] { return false; }, 100);
    ASSERT_EQ(kv::WaitingFibers(loop), 1) << "the connect on demand does not wait";
    if (releaseDtm) {
      dtm.online = nullptr;
      dtm.model = nullptr;
      EXPECT_TRUE(dtm.project->Teardown()) << dtm.project->Log().Text();
      dtm.project.reset();
    } else {
      EXPECT_TRUE(dtm.project->ReleaseCommunication()) << dtm.project->Log().Text();
    }
    EXPECT_TRUE(RunUntil([&] { return kv::WaitingFibers(loop) == 0; }, 60000)) << "the connect still waits";
    RunUntil([] { return false; }, 1000);
    if (!dtm.project) continue;
    EXPECT_FALSE(dtm.Available("phys_diagnosis"));
    dtm.online = nullptr;
    dtm.model = nullptr;
    EXPECT_TRUE(dtm.project->Teardown());
  }
}

}  // namespace
