// A frame that waits nested on the DTM, from a callback of its loop, while the device takes its
// time over the DTM's current request: the frame asks for the release of communication and waits
// for it, or opens a modal box that closes once the DTM goes on. The DTM's device requests wait on
// fibers, never under the frame's wait, so the frame's wait ends with its event within the
// device's answer time and a second (virtual time), at every moment where the DTM writes for a
// while: a download's pre-write actions, the put-back at a failed download's end, the put-back at
// the next connection; where a measured value's read connects on demand; and where the frame's
// synchronous online compare reads the device. A release cancels a running transfer,
// which puts back what it changed, and the release succeeds; no device wait of the DTM nests on the thread's stack (the
// fixture fails the test for one).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "devicesim/Transmitter.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"

namespace {

using kv::devicesim::Fault;
using kv::devicesim::FaultAction;
using kv::devicesim::Request;
using kv::devicesim::RequestKind;
using kv::frame::FrameProject;
using kv::frame::StepResult;
using namespace kv::realdtm::testing;

constexpr uint32_t kAnswerMs = 2000;  // how much later than usual the device answers the request
constexpr uint32_t kLatencyMs = 5;    // the channel's usual answer time
constexpr uint32_t kFrameWaitMs = 60000;
// Block-relative index of the function block's upper limit, and absolute index of the physical
// block's target mode.
constexpr int32_t kUpperLimitIndex = 16 + 21;
constexpr int32_t kPhysicalModeIndex = 16 + 5;

enum class FrameWait { Release, ModalBox };
const char* Name(FrameWait wait) { return wait == FrameWait::Release ? "release" : "modal box"; }

std::size_t Matching(const std::vector<Request>& requests, const Fault& at) {
  return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const Request& r) {
    return r.kind == at.kind && (!at.slot || r.slot == *at.slot) && (!at.index || r.index == *at.index);
  }));
}

// One moment: what brings the DTM there (on a fresh, uploaded project), the request the device
// answers late (its occurrence counted from the fault's start), and the frame's operation that
// runs meanwhile.
struct Moment {
  const char* name;
  bool uploaded;  // the DTM has uploaded (and stays connected) before the moment
  std::function<void(FrameProject&, kv::devicesim::Transmitter&)> prepare;
  Fault late;
  std::function<StepResult(FrameProject&)> operation;
};

// A failed download whose connection ends after the limits were switched off: the limits and the
// blocks' modes are owed to the device.
void LeaveValuesOwed(FrameProject& project, kv::devicesim::Transmitter& transmitter) {
  transmitter.Faults().Add({RequestKind::Write, 1, kUpperLimitIndex, 2, FaultAction::AbortCurrent, "", 0});
  EXPECT_FALSE(project.Download());
  transmitter.Faults().Clear();
  ASSERT_TRUE(project.ReleaseCommunication()) << project.Log().Text();
  ASSERT_TRUE(project.SetCommunication()) << project.Log().Text();
}

// A measured value's read as the online view's refresh starts it, from a callback of the loop, on
// a DTM not connected yet: its unit is read first, with a connect on demand. Ends once the value is
// read or the channel is released.
StepResult ReadMeasuredValue(FrameProject& project) {
  const kv::ComPtr<IDDContext> context = ContextOf(project);
  kv::ComPtr<IDDStatus> online;
  kv::ComPtr<IDDProcessingModel> model;
  kv::ComPtr<ICDDDefinition> definition;
  if (!context || FAILED(context->get_Status(i_ddmaTOnline, online.ReleaseAndGetAddressOf())) ||
      FAILED(context->get_ProcessingModel(model.ReleaseAndGetAddressOf())) ||
      FAILED(online->get_Definition("trans1_primary_value", definition.ReleaseAndGetAddressOf())) || !definition)
    return {kv::frame::Outcome::Failed, "no measured value", {}};
  i_enumDDBuiltinResponses response = i_BI_ERROR;
  kv::MessageLoop::Current()->Post([&] {
    if (FAILED(model->AsyncReadVariable(i_ddmaTOnline, definition.Get(), &response))) response = i_BI_ERROR;
  });
  const bool ended = project.RunUntil(
      [&](const kv::frame::EventLog&) {
        bool available = false;
        return !project.Channel() ||
               (SUCCEEDED(online->GetVariableAvailable(definition.Get(), &available)) && available);
      },
      kFrameWaitMs);
  if (!ended) return {kv::frame::Outcome::TimedOut, "the measured value was never read", {}};
  if (response != i_BI_SUCCESS) return {kv::frame::Outcome::Failed, "the read was refused", {}};
  return {};
}

// The DTM's online compare as the frame calls it (synchronous: it answers once the device's values
// are read): fails unless it answers with a compare result.
StepResult CompareOnline(FrameProject& project) {
  std::string document;
  if (FAILED(kv::QueryAs<IDtmOnlineDiagnosis>(project.Dtm())->Compare(&document)))
    return {kv::frame::Outcome::Failed, "the compare failed", {}};
  if (document.find("<CompareResult result=") == std::string::npos)
    return {kv::frame::Outcome::Failed, "no compare result in: " + document, {}};
  return {kv::frame::Outcome::Ok, {}, document};
}

const Moment kMoments[] = {
    {"a download's pre-write actions (blocks out of service)",
     true,
     nullptr,
     {RequestKind::Write, 0, kPhysicalModeIndex, 1, FaultAction::LateAnswer, "", kAnswerMs},
     [](FrameProject& p) { return p.Download(); }},
    {"the put-back at a failed download's end",
     true,
     [](FrameProject&, kv::devicesim::Transmitter& t) {
       // The device refuses the upper limit's own write: the download fails and puts back.
       t.Faults().Add({RequestKind::Write, 1, kUpperLimitIndex, 2, FaultAction::ErrorCode, "B5", 0});
     },
     {RequestKind::Write, 0, kPhysicalModeIndex, 2, FaultAction::LateAnswer, "", kAnswerMs},
     [](FrameProject& p) { return p.Download(); }},
    {"the put-back at the next connection",
     true,
     LeaveValuesOwed,
     {RequestKind::Write, 0, kPhysicalModeIndex, 1, FaultAction::LateAnswer, "", kAnswerMs},
     [](FrameProject& p) { return p.Invoke(10009); }},
    {"a connect on demand started by a measured value's read",
     false,
     nullptr,
     {RequestKind::Connect, {}, {}, 1, FaultAction::LateAnswer, "", kAnswerMs},
     ReadMeasuredValue},
    {"the online compare's reads",
     true,
     nullptr,
     {RequestKind::Read, {}, {}, 1, FaultAction::LateAnswer, "", kAnswerMs},
     CompareOnline},
};

struct NestedFrameWait : RealDtmTest {
  std::unique_ptr<FrameProject> project;

  void TearDown() override { EndOnlineProject(project); }

  kv::frame::ProjectSettings CellSettings() {
    kv::frame::ProjectSettings settings = Settings();
    settings.timeoutMs = kFrameWaitMs;
    settings.channel.latency = kLatencyMs;
    return settings;
  }
};

TEST_F(NestedFrameWait, EndsWithTheFramesEventWithinTheDevicesAnswerTime) {
  for (const Moment& moment : kMoments) {
    for (FrameWait wait : {FrameWait::Release, FrameWait::ModalBox}) {
      SCOPED_TRACE(std::string(moment.name) + " x " + Name(wait));
      project = std::make_unique<FrameProject>(loop, transmitter, CellSettings());
      ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
      if (moment.uploaded) {
        ASSERT_TRUE(project->Upload()) << project->Log().Text();
      }
      const std::vector<uint8_t> modesBefore = TargetModes(*transmitter);
      if (moment.prepare) moment.prepare(*project, *transmitter);
      if (HasFatalFailure()) return;
      transmitter->ClearLog();
      transmitter->Faults().Add(moment.late);

      // The frame's wait starts from a callback of its loop once the late request reached the device.
      bool started = false, ended = false;
      uint64_t startedAt = 0, endedAt = 0;
      StepResult released;
      const kv::TimerId watch = loop.StartTimer(10, [&] {
        const std::vector<Request> requests = RequestsInLog(*transmitter);
        if (started || Matching(requests, moment.late) < static_cast<std::size_t>(moment.late.occurrence)) return;
        started = true;
        startedAt = loop.Elapsed();
        const std::size_t sent = requests.size();
        if (wait == FrameWait::Release) {
          released = project->ReleaseCommunication();
          ended = true;
        } else {
          // The box closes once the DTM goes on: its next request reaches the device.
          ended = kv::WaitUntil(
                      loop, [&] { return RequestsInLog(*transmitter).size() > sent; }, kFrameWaitMs) ==
                  kv::WaitResult::Done;
        }
        endedAt = loop.Elapsed();
      });
      const StepResult operation = moment.operation(*project);
      (void)loop.StopTimer(watch);
      transmitter->Faults().Clear();
      EXPECT_NE(operation.outcome, kv::frame::Outcome::TimedOut) << operation.message;

      ASSERT_TRUE(started) << "the late request never reached the device\n" << project->Log().Text();
      EXPECT_TRUE(ended) << project->Log().Text();
      EXPECT_LE(endedAt - startedAt, kAnswerMs + kLatencyMs + 1000u) << project->Log().Text();
      if (wait == FrameWait::Release) {
        EXPECT_TRUE(released) << released.message << "\n" << project->Log().Text();
        ASSERT_TRUE(project->SetCommunication()) << project->Log().Text();
      }
      // What the DTM changed for a while is back, the release's cancel included.
      RunUntil([&] { return TargetModes(*transmitter) == modesBefore; }, 10000);
      EXPECT_EQ(TargetModes(*transmitter), modesBefore);
      EndOnlineProject(project);
      if (HasFailure()) return;  // one cell's story is enough to read
    }
  }
}

// A release of communication while the online compare reads ends the compare with the
// communication-error result; the compare does not hang.
TEST_F(NestedFrameWait, AReleaseDuringTheOnlineCompareEndsItWithTheCommunicationError) {
  project = std::make_unique<FrameProject>(loop, transmitter, CellSettings());
  ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  NestedFrameWaitWatch frame(loop, *project, *transmitter, /*release=*/true,
                             {RequestKind::Read, {}, {}, 1, FaultAction::LateAnswer, "", kAnswerMs},
                             [](std::size_t) { return false; });
  const StepResult compared = CompareOnline(*project);
  frame.Stop();
  ASSERT_TRUE(frame.started) << project->Log().Text();
  EXPECT_TRUE(frame.ended) << frame.released.message << "\n" << project->Log().Text();
  EXPECT_TRUE(compared) << compared.message;
  EXPECT_NE(compared.document.find("result=\"communicationError\""), std::string::npos) << compared.document;
  ASSERT_TRUE(project->SetCommunication()) << project->Log().Text();
}

}  // namespace
