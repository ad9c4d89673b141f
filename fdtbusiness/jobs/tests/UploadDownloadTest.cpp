// Upload and download jobs against the simulated transmitter through the real wrapper.

#include <gtest/gtest.h>

#include <algorithm>

#include "fdtbusiness/jobs/tests/JobRig.h"
#include "platform/com/ApartmentLanguage.h"

namespace {

using jobstest::JobRig;

// Progress rises while reading, and the last progress call hides it after the finished report.
void ExpectProgressRisesThenHides(JobRig& rig, const char* finished) {
  const auto progress = rig.Entries("OnProgress");
  // A failed ASSERT here leaves only this helper, not the calling test. It guards progress.back()
  // below, and three entries mean at least two rising percentages plus the hiding call.
  ASSERT_GE(progress.size(), 3u) << rig.log.Text();
  int previous = -1;
  // The bound leaves out the last entry: it is the hiding call with percentage 0, which would
  // break the strict rise. previous starts at -1 so that a first report of 0 passes.
  for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
    const int percent = std::stoi(progress[i]->arguments[2]);
    EXPECT_GT(percent, previous);
    previous = percent;
  }
  EXPECT_EQ(progress.back()->arguments, (std::vector<std::string>{"PT<1>", "", "0", "False"}));
  // The inner search starts at the finished report, so it finds a progress call made after it. A
  // search from the beginning would find the first progress report instead, which comes earlier.
  EXPECT_LT(*rig.log.Find(finished), *rig.log.Find("OnProgress", *rig.log.Find(finished)));
}

// The transmitter answers the first read of PV_SCALE (slot 1, index 27) with an error.
void FailScaleRead(JobRig& rig) {
  rig.transmitter->Faults().Add(
      {kv::devicesim::RequestKind::Read, 1, 27, 1, kv::devicesim::FaultAction::ErrorCode, "B00000", 0});
}

TEST(UploadJob, ReadsTheMenuOneTransactionAtATimeAndCopiesItOffline) {
  JobRig rig;
  rig.Bind();
  // Counted after Bind, so that requests made while binding do not help to meet the minimum
  // checked below.
  const uint32_t before = rig.channel->RequestsTaken();
  rig.handler->StartJob("U1", 0);
  rig.RunJobs();
  ASSERT_EQ(rig.handler->JobCount(), 0u);
  EXPECT_EQ(rig.Entries("OnErrorMessage").size(), 0u) << rig.log.Text();
  const auto finished = rig.Entries("OnUploadFinished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]->arguments, (std::vector<std::string>{"U1", "True"}));
  EXPECT_GT(rig.channel->RequestsTaken(), before + 10);
  ExpectProgressRisesThenHides(rig, "OnUploadFinished");
  // The recorded text holds the invoke identifier, the kind (0 for this upload, as given to
  // StartJob) and the success flag. Being the last call, it shows that nothing else is asked of
  // the business object after the action ends.
  EXPECT_EQ(rig.business->calls.back(), "EndOnlineAction(U1,0,1)");
  // The device's values are the offline values now.
  EXPECT_EQ(rig.ValueOf("func1_pv_upper_range_value", i_ddmaTOffline), Variant(10.0f));
  EXPECT_EQ(rig.ValueOf("func1_hi_hi_lim", i_ddmaTOffline), Variant(95.0f));
  EXPECT_EQ(rig.ValueOf("func1_hi_lim", i_ddmaTOffline), Variant(90.0f));
}

// The online progress variable holds each percentage the frame is told, through two uploads.
TEST(UploadJob, TheProgressVariableHoldsEachReportedPercentage) {
  JobRig rig;
  rig.Bind();
  // It lives outside the loop because the log keeps the entries of both uploads. Starting empty
  // again for U2 would make the size comparison below true at once and pair old reports with the
  // variable.
  std::vector<std::pair<int, Variant>> seen;  // each newest report's percentage beside the variable's value
  for (const char* job : {"U1", "U2"}) {
    rig.handler->StartJob(job, 0);
    // The condition doubles as a probe: on each evaluation it notes at most one pair, the newest
    // report and the value held at that moment. It has to sample during the run, since the
    // variable keeps only its latest value.
    rig.Run(120000, [&] {
      const auto progress = rig.Entries("OnProgress");
      if (progress.size() > seen.size())
        seen.emplace_back(std::stoi(progress.back()->arguments[2]), rig.ValueOf("__BRV__ProgressValue", i_ddmaTOnline));
      return rig.handler->JobCount() == 0;
    });
  }
  ASSERT_GE(seen.size(), 8u) << rig.log.Text();
  for (const auto& [percent, held] : seen) {
    // ChangeType converts in place and held is const here, so a copy is converted. Comparing as
    // VT_I4 keeps the check independent of the type in which the variable holds its number.
    Variant number = held;
    ASSERT_TRUE(SUCCEEDED(number.ChangeType(VT_I4)));
    EXPECT_EQ(number.I4(), percent);
  }
  // The last pair belongs to the call that hides the progress, so the variable must have gone back
  // to 0 with it.
  EXPECT_EQ(seen.back().first, 0);
}

TEST(UploadJob, ADeviceErrorEndsTheUploadWithTheFailedVariable) {
  JobRig rig;
  FailScaleRead(rig);
  rig.Bind();
  // Read before the job starts and compared at the end. It is a different variable from the one
  // whose read fails, so the check covers values the failure did not touch directly.
  const Variant offlineBefore = rig.ValueOf("phys_manufacturer_id", i_ddmaTOffline);
  EXPECT_EQ(rig.handler->StartJob("U1", 0), "U1");
  rig.RunJobs();
  ASSERT_EQ(rig.handler->JobCount(), 0u);
  const auto progress = rig.Entries("OnProgress");
  EXPECT_EQ(progress.front()->arguments[1], "Read From Device");
  ExpectProgressRisesThenHides(rig, "OnUploadFinished");
  const auto errors = rig.Entries("OnErrorMessage");
  ASSERT_EQ(errors.size(), 1u) << rig.log.Text();
  // rfind with position 0 matches only at the start of the text, so a result of 0 means "begins
  // with". The variable's label, which follows this prefix, is left open, and the next check picks
  // up again at its name.
  EXPECT_EQ(errors[0]->arguments[1].rfind("Upload Failed!\r\nVARIABLE: ", 0), 0u) << errors[0]->arguments[1];
  EXPECT_NE(errors[0]->arguments[1].find("(func1_pv_upper_range_value)\r\nERROR  :"), std::string::npos);
  EXPECT_EQ(rig.Entries("OnUploadFinished")[0]->arguments, (std::vector<std::string>{"U1", "False"}));
  // The closing 0 is the success flag: a failed upload must still end the online action it
  // started.
  EXPECT_EQ(rig.business->calls.back(), "EndOnlineAction(U1,0,0)");
  // The offline data set keeps its values on failure.
  EXPECT_EQ(rig.ValueOf("phys_manufacturer_id", i_ddmaTOffline), offlineBefore);
}

// The error a failed upload leaves in the online variable is cleared as the next upload starts:
// that upload reads the variable again, succeeds, and the offline data set takes the value.
TEST(UploadJob, TheNextUploadClearsTheErrorAFailedOneLeft) {
  JobRig rig;
  FailScaleRead(rig);
  rig.Bind();
  // Reads the error code from the online data set's object for the variable. The code stays 0 when
  // the object is not a variable, so the nonzero result expected after U1 also proves that this
  // path reaches a real code.
  const auto onlineErrorCode = [&] {
    kv::ComPtr<ICDDObject> object;
    EXPECT_EQ(
        rig.model.Status(i_ddmaTOnline)
            ->ReadObject(rig.model.Definition("func1_pv_upper_range_value").Get(), object.ReleaseAndGetAddressOf()),
        S_OK);
    kv::ComPtr<ICDDVariable> variable;
    int32_t code = 0;
    if (object && SUCCEEDED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) && variable) {
      EXPECT_EQ(variable->get_ErrorCode(&code), S_OK);
    }
    return code;
  };
  for (const char* job : {"U1", "U2"}) {
    rig.handler->StartJob(job, 0);
    rig.RunJobs();
    ASSERT_EQ(rig.handler->JobCount(), 0u) << job;
    // job is a char pointer, so a string is built to compare the text and not the address. The
    // check has to stand between the two uploads, because U2 clears the code.
    if (std::string(job) == "U1") {
      EXPECT_NE(onlineErrorCode(), 0);  // the failed read's
    }
  }
  const auto finished = rig.Entries("OnUploadFinished");
  ASSERT_EQ(finished.size(), 2u) << rig.log.Text();
  EXPECT_EQ(finished[0]->arguments, (std::vector<std::string>{"U1", "False"}));
  EXPECT_EQ(finished[1]->arguments, (std::vector<std::string>{"U2", "True"}));
  EXPECT_EQ(onlineErrorCode(), 0);
  EXPECT_EQ(rig.ValueOf("func1_pv_upper_range_value", i_ddmaTOffline), Variant(10.0f));
}

TEST(UploadJob, ContinuingAfterErrorsReadsEveryItemAndReportsOnlyTheFailure) {
  // This rig gives the baseline: the same fault and the same job without the setting. Both request
  // counts include what Bind took, so the totals can be compared directly.
  JobRig stopping;
  FailScaleRead(stopping);
  stopping.Bind();
  stopping.handler->StartJob("U1", 0);
  stopping.RunJobs();
  const uint32_t readsWhenStopping = stopping.channel->RequestsTaken();

  JobRig rig({{"ContinueUploadAfterError", 1}});
  FailScaleRead(rig);
  rig.Bind();
  rig.handler->StartJob("U1", 0);
  rig.RunJobs();
  EXPECT_GT(rig.channel->RequestsTaken(), readsWhenStopping);
  const auto errors = rig.Entries("OnErrorMessage");
  ASSERT_EQ(errors.size(), 1u) << rig.log.Text();
  // The whole text is compared here. With the setting on, the message carries no VARIABLE or ERROR
  // part, unlike that of an upload which stops at the failed variable.
  EXPECT_EQ(errors[0]->arguments[1], "Upload Failed!");
  EXPECT_EQ(rig.Entries("OnUploadFinished")[0]->arguments, (std::vector<std::string>{"U1", "False"}));
}

// Each step's progress title is the standard text in the apartment's language of that step: a
// language chosen while the upload runs shows from the next step on.
TEST(UploadJob, TheProgressTitleFollowsALanguageChosenDuringTheUpload) {
  // Restores the language on every way out, including the return of a failed ASSERT. Other tests
  // here expect the English titles. The object must be created before the language is set, since
  // its member captures the language to return to.
  struct LanguageBack {
    std::string language = kv::ApartmentLanguage();
    ~LanguageBack() { kv::SetApartmentLanguage(language); }
  } back;
  kv::SetApartmentLanguage("en");
  JobRig rig;
  rig.Bind();
  rig.handler->StartJob("U1", 0);
  // Advances in small steps only until two reports are there, so that the upload is still under
  // way when the language changes. The limit of ten rounds keeps a stalled job from looping
  // forever.
  for (int i = 0; i < 10 && rig.Entries("OnProgress").size() < 2; ++i) rig.loop.AdvanceTime(10);
  const std::size_t before = rig.Entries("OnProgress").size();
  ASSERT_GE(before, 2u) << rig.log.Text();
  kv::SetApartmentLanguage("de");
  rig.RunJobs();
  const auto progress = rig.Entries("OnProgress");
  // Two more entries are the least needed: one step in the new language and the hiding call. With
  // before = 2, entry 1 is the last English title and entry 2 the first German one; size() - 2 is
  // the last step before the hiding call.
  ASSERT_GE(progress.size(), before + 2) << rig.log.Text();
  EXPECT_EQ(progress[before - 1]->arguments[1], "Read From Device");
  EXPECT_EQ(progress[before]->arguments[1], "Lesen vom Gerät");
  EXPECT_EQ(progress[progress.size() - 2]->arguments[1], "Lesen vom Gerät");
  EXPECT_EQ(rig.Entries("OnUploadFinished")[0]->arguments, (std::vector<std::string>{"U1", "True"}));
}

TEST(UploadJob, CancelDuringTheUploadStopsReadingAndAnswersTheFrame) {
  JobRig rig;
  rig.Bind();
  rig.handler->StartJob("U1", 0);
  for (int i = 0; i < 10 && rig.Entries("OnProgress").size() < 2; ++i) rig.loop.AdvanceTime(10);
  // Confirms that the job is still listed and in progress, so that the cancel below meets a
  // running upload and not one that waits or has ended.
  ASSERT_EQ(rig.handler->GetJob("U1")->JobStatus, 2);
  rig.handler->CancelAction("U1");
  rig.RunJobs();
  const uint32_t taken = rig.channel->RequestsTaken();
  // Time goes on after the job has ended; an unchanged count shows that no read was left
  // scheduled.
  rig.loop.AdvanceTime(5000);
  EXPECT_EQ(rig.channel->RequestsTaken(), taken);
  EXPECT_EQ(rig.Entries("OnErrorMessage").size(), 0u);
  EXPECT_EQ(rig.Entries("OnUploadFinished")[0]->arguments, (std::vector<std::string>{"U1", "False"}));
  const auto progress = rig.Entries("OnProgress");
  ASSERT_GE(progress.size(), 2u);
  // The last report before the hiding call has "True" as its fourth argument, and the hiding call
  // sets it back to "False".
  EXPECT_EQ(progress[progress.size() - 2]->arguments[3], "True");
  EXPECT_EQ(progress.back()->arguments[3], "False");
  // Starts as true, so that an IsLocked that left the flag untouched would fail the check below.
  bool locked = true;
  kv::ComPtr<IDDGUI> gui;
  ASSERT_EQ(rig.model.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->IsLocked(&locked), S_OK);
  EXPECT_FALSE(locked);
}

TEST(DownloadJob, WritesThePreparedItemsAndReportsTheEnd) {
  for (uint32_t version : {0u, 1u}) {
    SCOPED_TRACE(version);
    JobRig rig({{"DownloadVersion", version}, {"ContinueDownloadAfterError", 1}});
    rig.Bind();
    EXPECT_EQ(rig.handler->DownloadVersion(), static_cast<int16_t>(version));
    const uint32_t before = rig.channel->RequestsTaken();
    rig.handler->StartJob("D1", 1);
    rig.RunJobs();
    ASSERT_EQ(rig.handler->JobCount(), 0u) << rig.log.Text();
    EXPECT_GT(rig.channel->RequestsTaken(), before) << rig.log.Text();
    EXPECT_EQ(rig.Entries("OnProgress").front()->arguments[1], "Write To Device");
    ASSERT_EQ(rig.Entries("OnDownloadFinished").size(), 1u) << rig.log.Text();
    const auto& calls = rig.business->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StartOnlineAction(D1,1)"), calls.end());
    // Only the beginning is compared, which leaves the success flag open: the test holds that the
    // action is ended, whatever its result.
    EXPECT_EQ(calls.back().rfind("EndOnlineAction(D1,1,", 0), 0u);
  }
}

TEST(DownloadJob, TheAuditTrailRecordsTheStartTheWrittenVariablesAndTheResult) {
  JobRig rig({{"AuditTrailEnabled", 1}});
  rig.Bind();
  rig.handler->StartJob("D1", 1);
  rig.RunJobs();
  const auto start = rig.log.Find("StartTransaction");
  const auto end = rig.log.Find("EndTransaction");
  ASSERT_TRUE(start && end) << rig.log.Text();
  const auto events = rig.Entries("AuditTrailEvent");
  // Three is the least for a complete trail: the start, one written variable and the result. It
  // also makes events[1] below a variable's entry and not the result.
  ASSERT_GE(events.size(), 3u);
  EXPECT_NE(events.front()->arguments[1].find("Download started"), std::string::npos);
  EXPECT_NE(events.back()->arguments[1].find("Download finished (success)"), std::string::npos);
  EXPECT_LT(*start, *end);
  // The frame hears of the end of the download while the transaction is still open.
  EXPECT_LT(*rig.log.Find("OnDownloadFinished"), *end);
  // Between them, one variable event per written variable.
  EXPECT_NE(events[1]->arguments[1].find("<AuditTrailVariableEvent "), std::string::npos) << events[1]->arguments[1];
}

TEST(DownloadJob, TheStartMarksWhatIsWrittenByVersionAndSetting) {
  struct Case {
    uint32_t version;
    uint32_t writeNotAvailable;
    bool unavailableMarked;  // an item that is not available offline
    bool madeAvailable;      // ... and marked available online
  } cases[] = {{0, 0, false, false}, {0, 1, true, true}, {1, 0, true, false}, {1, 1, true, true}, {2, 0, false, false}};
  // For example, version 1 with setting 0 marks the unavailable item for writing, while version 0
  // does so only with setting 1. Where madeAvailable is false, the online availability is not
  // checked at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.writeNotAvailable));
    JobRig rig({{"DownloadVersion", c.version}, {"WriteNotAvailableVariablesToDevice", c.writeNotAvailable}});
    // Only func1_hi_lim is made unavailable, before Bind. func1_lo_lim serves as the control and
    // must be marked in each case.
    ASSERT_EQ(rig.model.Status(i_ddmaTOffline)->SetVariableAvailable(rig.model.Definition("func1_hi_lim").Get(), false),
              S_OK);
    rig.Bind();
    rig.handler->StartJob("D1", 1);
    // RunJobs would carry the job to its end; a single call lets the marks be read as the start
    // step left them.
    rig.handler->ProcessNextJob();  // the start step only
    ASSERT_EQ(rig.handler->GetJob("D1")->JobStatus, 2);
    const auto toBeWritten = [&](const char* name) {
      bool flag = false;
      EXPECT_EQ(rig.model.Status(i_ddmaTOnline)->GetVariableToBeWritten(rig.model.Definition(name).Get(), &flag), S_OK);
      return flag;
    };
    EXPECT_EQ(toBeWritten("func1_hi_lim"), c.unavailableMarked);
    EXPECT_TRUE(toBeWritten("func1_lo_lim"));
    if (c.madeAvailable) {
      EXPECT_TRUE(rig.Available("func1_hi_lim"));
    }
  }
}

}  // namespace
