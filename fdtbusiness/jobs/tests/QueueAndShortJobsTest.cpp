// The queue and pump, the sink's answers, and the short jobs (connect, refresh, reconnect,
// prepare to release communication, release) on the real engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fdtbusiness/jobs/tests/JobRig.h"

namespace {

using jobstest::JobRig;

TEST(JobQueue, ADuplicateIdentifierKeepsTheFirstJobAndJobsBeforeBindingWait) {
  JobRig rig;
  EXPECT_EQ(rig.handler->StartJob("R", 4), "R");
  EXPECT_EQ(rig.handler->StartJob("R", 0), "R");
  ASSERT_EQ(rig.handler->JobCount(), 1u);
  EXPECT_EQ(rig.handler->GetJob("R")->Kind, 4);
  rig.loop.AdvanceTime(3000);  // not bound: nothing runs
  EXPECT_EQ(rig.handler->GetJob("R")->JobStatus, 0);
  rig.Bind();
  rig.RunJobs();
  EXPECT_EQ(rig.handler->JobCount(), 0u);
  EXPECT_EQ(rig.Calls("OnInvokedFunctionFinished").size(), 1u);
}

TEST(JobQueue, AConnectJobRunsFirstAndTheSinkAnswersTheDisconnectQuestion) {
  JobRig rig;
  rig.Bind();
  bool may = false;
  ASSERT_EQ(rig.handler->QueryDisconnect(&may), S_OK);
  EXPECT_TRUE(may);
  rig.handler->StartJob("U1", 0);
  rig.handler->StartJob("CONNECT", 3);
  ASSERT_EQ(rig.handler->QueryDisconnect(&may), S_OK);
  EXPECT_FALSE(may);
  EXPECT_TRUE(rig.handler->HasConnectJob());
  rig.handler->ProcessNextJob();  // the connect job's start: FDT state Online, no request
  EXPECT_EQ(rig.handler->GetJob("CONNECT")->JobStatus, 2);
  EXPECT_EQ(rig.handler->GetJob("U1")->JobStatus, 0);
  EXPECT_FALSE(rig.handler->PumpBusy());
  EXPECT_FALSE(rig.handler->ConnectPumpBusy());
  rig.handler->ProcessNextJob();  // online state not connecting: the connect job ends
  EXPECT_FALSE(rig.handler->JobExists("CONNECT"));
  rig.handler->CancelAction("never queued");
  rig.handler->CancelAction("U1");
  rig.RunJobs();
  EXPECT_EQ(rig.Calls("OnUploadFinished").size(), 1u);
  ASSERT_EQ(rig.handler->QueryDisconnect(&may), S_OK);
  EXPECT_TRUE(may);
  rig.handler->StartJob("PrepareToRelease", 2);
  ASSERT_EQ(rig.handler->QueryDisconnect(&may), S_OK);
  EXPECT_TRUE(may);
}

// The pump's timer runs while a restore is due or jobs are queued; an idle connected DTM does
// not wake its thread, and a new job starts the timer again.
TEST(JobQueue, ThePumpTimerRunsOnlyWhileJobsOrARestoreAreDue) {
  JobRig rig;
  rig.Bind();
  EXPECT_TRUE(rig.handler->PumpTimerRunning()) << "a restore is due until the first connection";
  rig.handler->StartJob("U1", 0);
  rig.RunJobs();
  ASSERT_EQ(rig.Entries("OnUploadFinished").size(), 1u) << rig.log.Text();
  rig.Run(5000, [&] { return !rig.handler->PumpTimerRunning(); });
  EXPECT_FALSE(rig.handler->PumpTimerRunning()) << "connected, restored and without jobs";
  rig.handler->StartJob("U2", 0);
  rig.loop.RunPending();
  EXPECT_TRUE(rig.handler->PumpTimerRunning());
  rig.RunJobs();
  const auto finished = rig.Entries("OnUploadFinished");
  ASSERT_EQ(finished.size(), 2u) << rig.log.Text();
  EXPECT_EQ(finished[1]->arguments, (std::vector<std::string>{"U2", "True"}));
}

TEST(JobQueue, FailTransferJobsFailsUploadsAndDownloadsOnly) {
  JobRig rig;
  rig.handler->StartJob("U1", 0);
  rig.handler->StartJob("D1", 1);
  rig.handler->StartJob("F1", 4);
  EXPECT_EQ(rig.handler->FailTransferJobs(), S_OK);
  EXPECT_EQ(rig.handler->GetJob("U1")->JobStatus, -1);
  EXPECT_EQ(rig.handler->GetJob("D1")->JobStatus, -1);
  EXPECT_EQ(rig.handler->GetJob("F1")->JobStatus, 0);
  rig.Bind();
  rig.RunJobs();
  EXPECT_EQ(rig.Entries("OnUploadFinished")[0]->arguments[1], "False");
  EXPECT_EQ(rig.Entries("OnDownloadFinished")[0]->arguments[1], "False");
}

TEST(RefreshJob, MakesOnlineValuesUnavailableAndTellsOnlyTheFrameOfItsOwnIds) {
  struct Case {
    const char* id;
    std::size_t notified;
  } cases[] = {{"F1", 1}, {"INTERNAL_REFRESH_INVOKED_BY_SDK", 0}, {"xINTERNALx", 0}, {"internal", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    JobRig rig;
    rig.Bind();
    rig.handler->StartJob(c.id, 4);
    rig.RunJobs();
    EXPECT_EQ(rig.Calls("OnInvokedFunctionFinished").size(), c.notified);
    bool available = true;
    ASSERT_EQ(
        rig.model.Status(i_ddmaTOnline)->GetVariableAvailable(rig.model.Definition("phys_diagnosis").Get(), &available),
        S_OK);
    EXPECT_FALSE(available);
  }
}

TEST(ReconnectJob, ReportsTrueAfterTheConnectionAttempt) {
  JobRig rig;
  rig.business->fdtState = 10;  // CommunicationSet: the job asks the communication to connect
  rig.Bind();
  rig.handler->StartJob("R1", 5);
  rig.RunJobs();
  const auto finished = rig.Entries("OnInvokedFunctionFinished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]->arguments, (std::vector<std::string>{"R1", "True"}));
}

// A reconnect while connected makes the connection anew (a disconnect, then a connect that checks
// the device), so that True means the device is there now; the frame's tag keeps its FDT state.
TEST(ReconnectJob, WhileConnectedItConnectsAnewAndReportsTrue) {
  JobRig rig;
  rig.Bind();
  const std::size_t before = rig.transmitter->Log().size();
  rig.handler->StartJob("R1", 5);
  rig.RunJobs();
  const auto finished = rig.Entries("OnInvokedFunctionFinished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]->arguments, (std::vector<std::string>{"R1", "True"}));
  const auto sent = [&](const char* request) {
    return std::count_if(
        rig.transmitter->Log().begin() + static_cast<std::ptrdiff_t>(before), rig.transmitter->Log().end(),
        [&](const std::string& line) { return line.rfind("> ", 0) == 0 && line.find(request) != std::string::npos; });
  };
  EXPECT_EQ(sent("<DisconnectRequest "), 1);
  EXPECT_EQ(sent("<ConnectRequest "), 1);
  EXPECT_EQ(rig.wrapper->DTMOnlineState(0), kv::fdtbusiness::DTMOnlineStateConnected);
}

// A reconnect that does not end with the device connected and checked reports False: the connect
// refused by the channel, failed by the device, never answered, or another device.
TEST(ReconnectJob, AFailedConnectIsReportedAsTheFailureItIs) {
  using kv::devicesim::FaultAction;
  using kv::devicesim::RequestKind;
  struct Case {
    const char* name;
    std::function<void(kv::devicesim::Transmitter&)> fault;
  } cases[] = {
      {"refused",
       [](auto& t) {
         t.Faults().Add({RequestKind::Connect, {}, {}, 0, FaultAction::Refuse});
       }},
      {"failed",
       [](auto& t) {
         t.Faults().Add({RequestKind::Connect, {}, {}, 0, FaultAction::ErrorCode, "1"});
       }},
      {"never answered",
       [](auto& t) {
         t.Faults().Add({RequestKind::Connect, {}, {}, 0, FaultAction::NoAnswer});
       }},
      // The physical block's identity number of another device.
      {"another device",
       [](auto& t) {
         t.GetMemory().Poke(kv::devicesim::BlockType::Physical, 1, 10, {0x00, 0x27});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRig rig;
    rig.Bind();
    c.fault(*rig.transmitter);
    const uint32_t start = rig.loop.GetTickCount();
    rig.handler->StartJob("R1", 5);
    rig.RunJobs();
    const auto finished = rig.Entries("OnInvokedFunctionFinished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0]->arguments, (std::vector<std::string>{"R1", "False"}));
    // The device time-out and one time-out scan bound even the connect that is never answered.
    EXPECT_LE(rig.loop.GetTickCount() - start, 5000u + 2000u + 2000u);
  }
}

TEST(PrepareToReleaseCommunication, WithoutADeviceItStillLocksAndNotifies) {
  JobRig rig;
  rig.business->fdtState = 10;
  rig.SetOnlineValue("__BRV__DTMOnlineState", Variant(int32_t{2}));
  rig.Bind();
  rig.handler->StartJob("PREPARETORELEASECOMMUNICATION", 6);
  rig.RunJobs();
  EXPECT_TRUE(rig.wrapper->ConnectionLocked());
  const auto changed = rig.Entries("OnOnlineStateChanged");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]->arguments, (std::vector<std::string>{"PT<1>", "False"}));
  EXPECT_LT(*rig.log.Find("OnOnlineStateChanged"), *rig.log.Find("OnPreparedToReleaseCommunication"));
  EXPECT_EQ(rig.business->fdtState, 10);
}

TEST(ReleaseJob, WaitsForTheFrameOnlyUpToTheTimeoutThenReleases) {
  JobRig rig;
  rig.Bind();
  rig.frame->Settings().closeControlAnswer = false;
  rig.handler->StartJob("PrepareToRelease", 2);
  rig.RunJobs(3000);
  EXPECT_EQ(rig.handler->JobCount(), 0u);  // no control open: the release runs through
  EXPECT_EQ(rig.business->fdtState, 11);
  EXPECT_EQ(rig.Calls("OnPreparedToRelease").size(), 1u);
  EXPECT_FALSE(rig.handler->Bound());
  const auto& calls = rig.business->calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ReleaseFrameReferences"), calls.end());
}

TEST(ReleaseJob, AsksTheFrameToSaveModifiedDataOnlyOutsideDestroyed) {
  struct Case {
    bool modified;
    int32_t fdtState;
    std::size_t saves;
  } cases[] = {{true, 5, 1}, {false, 5, 0}, {true, 9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fdtState);
    JobRig rig;
    rig.business->fdtState = c.fdtState;
    rig.Bind();
    ASSERT_EQ(rig.model.model->put_Modified(c.modified), S_OK);
    rig.handler->StartJob("PrepareToRelease", 2);
    rig.RunJobs();
    EXPECT_EQ(rig.Calls("SaveRequest").size(), c.saves);
    EXPECT_EQ(rig.Calls("OnPreparedToRelease").size(), 1u);
  }
}

// Each step of a release and of a prepare to release communication follows the one before at once:
// no step waits for the pump's timer (1000 ms).
TEST(ReleaseJob, StepsFollowEachOtherWithoutWaitingForTheTimer) {
  struct Case {
    int32_t kind;
    bool modified;
    const char* finished;
  } cases[] = {{2, true, "OnPreparedToRelease"},
               {2, false, "OnPreparedToRelease"},
               {6, false, "OnPreparedToReleaseCommunication"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.modified ? " modified" : ""));
    JobRig rig;
    rig.Bind();
    ASSERT_EQ(rig.model.model->put_Modified(c.modified), S_OK);
    // The frame saves in the call it posts from SaveRequest, before the DTM has prepared its release.
    int saves = 0;
    rig.frame->SetSaveHandler([&](const std::string&) {
      EXPECT_EQ(rig.Calls(c.finished).size(), 0u) << "saved after the release";
      ++saves;
    });
    // Further events of the handler already queued (a repeated start signals again) do not make the
    // release overtake the frame's save.
    for (int i = 0; i < 3; ++i) rig.handler->StartJob("JOB", c.kind);
    rig.loop.AdvanceTime(50);
    EXPECT_EQ(rig.handler->JobCount(), 0u);
    EXPECT_EQ(rig.Calls(c.finished).size(), 1u);
    EXPECT_EQ(rig.Calls("SaveRequest").size(), c.modified ? 1u : 0u);
    EXPECT_EQ(saves, c.modified ? 1 : 0);
    rig.frame->SetSaveHandler(nullptr);
  }
}

TEST(ReleaseJob, AModelRefusingTheDisconnectIsWaitedForOnlyUpToTheTimeout) {
  JobRig rig;  // Timeout 5000 ms
  rig.Bind();
  auto refusing = kv::MakeCom<contexttest::RecordingGUISink>();
  refusing->queryDisconnectAnswer = false;
  kv::ComPtr<IDDGUI> gui;
  ASSERT_EQ(rig.model.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
  int32_t cookie = 0;
  ASSERT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->AdviseDirect(refusing.Get(), &cookie), S_OK);
  rig.handler->StartJob("PrepareToRelease", 2);
  rig.loop.AdvanceTime(4000);
  EXPECT_EQ(rig.handler->JobCount(), 1u);
  EXPECT_EQ(rig.Calls("OnPreparedToRelease").size(), 0u);
  rig.loop.AdvanceTime(4000);
  EXPECT_EQ(rig.handler->JobCount(), 0u);
  EXPECT_EQ(rig.Calls("OnPreparedToRelease").size(), 1u);
}

TEST(JobPump, AStepThatRaisesEndsItsJobAndFreesThePump) {
  JobRig rig;
  auto events = kv::MakeCom<businesstest::FailingDtmEvents>();
  events->failing = {"OnUploadFinished"};
  rig.handler->Connect(rig.business->systemTag, rig.business.Get(), rig.model.context.Get(), events.Get());
  rig.handler->StartJob("U1", 0);
  rig.handler->CancelAction("U1");  // the end step reports to the frame, which fails
  rig.handler->StartJob("F1", 4);
  rig.RunJobs();
  EXPECT_EQ(rig.handler->JobCount(), 0u);
  EXPECT_FALSE(rig.handler->PumpBusy());
  EXPECT_FALSE(rig.handler->ConnectPumpBusy());
  const auto& calls = events->calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "OnUploadFinished(U1)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "OnInvokedFunctionFinished(F1)"), calls.end());
}

TEST(JobPump, TheBusyFlagsDecideWhatAnEventDuringAStepRuns) {
  struct Case {
    const char* what;
    bool connectQueuedDuringTheStep;
    const char* watched;
    int32_t watchedStatus;  // after the nested event
  } cases[] = {{"ordinary job waiting: nothing runs", false, "F2", 0},
               {"connect job queued: its start runs", true, "CONNECT", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobRig rig;
    rig.Bind();
    // A user interface whose refresh (during the refresh job's start) lets the loop run a pass.
    auto view = kv::MakeCom<contexttest::RecordingGUISink>();
    bool nested = false, busyInside = false;
    int32_t statusAfter = -9;
    view->onCall = [&](const std::string& call) {
      if (call != "RefreshView" || nested) return;
      nested = true;
      if (c.connectQueuedDuringTheStep) rig.handler->StartJob("CONNECT", 3);
      busyInside = rig.handler->PumpBusy();
      rig.handler->ProcessNextJob();
      statusAfter = rig.handler->GetJob(c.watched)->JobStatus;
    };
    kv::ComPtr<IDDGUI> gui;
    ASSERT_EQ(rig.model.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
    int32_t cookie = 0;
    ASSERT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->AdviseDirect(view.Get(), &cookie), S_OK);
    rig.handler->StartJob("F1", 4);
    rig.handler->StartJob("F2", 4);
    rig.handler->ProcessNextJob();  // F1's start
    EXPECT_TRUE(nested);
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(statusAfter, c.watchedStatus);
    EXPECT_EQ(rig.handler->GetJob("F1")->JobStatus, 2);
    EXPECT_FALSE(rig.handler->PumpBusy());
    EXPECT_FALSE(rig.handler->ConnectPumpBusy());
    ASSERT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->UnAdviseDirect(cookie), S_OK);
  }
}

TEST(JobPump, CancelInEachStateEndsTheTransferWithoutSuccess) {
  struct Case {
    const char* what;
    int32_t kind;
    int32_t statusBefore;  // -9: run the start first
  } cases[] = {{"queued upload", 0, 0},
               {"failed upload", 0, -1},
               {"running upload", 0, -9},
               {"queued download", 1, 0},
               {"running download", 1, -9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobRig rig;
    rig.Bind();
    rig.handler->StartJob("T1", c.kind);
    if (c.statusBefore == -9)
      rig.handler->ProcessNextJob();
    else
      rig.handler->GetJob("T1")->JobStatus = c.statusBefore;
    rig.handler->CancelAction("T1");
    rig.RunJobs();
    EXPECT_EQ(rig.handler->JobCount(), 0u);
    const char* finished = c.kind == 0 ? "OnUploadFinished" : "OnDownloadFinished";
    ASSERT_EQ(rig.Entries(finished).size(), 1u) << rig.log.Text();
    EXPECT_EQ(rig.Entries(finished)[0]->arguments[1], "False");
    EXPECT_EQ(rig.Entries("OnErrorMessage").size(), 0u);
    EXPECT_FALSE(rig.Available("func1_hi_lim"));
  }
}

}  // namespace
