// The frame stand-in drives the DTM main object as the build tree installed it, with the fixture
// business object under the family's MainLib, the real engine and device package, the wrapper and
// the job handler, against the simulated transmitter; the CONNECT job makes the connection.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "ddmodel/context/tests/ContextFakes.h"
#include "fdtbusiness/jobs/tests/FixtureBusinessObject.h"
#include "fdtbusiness/jobs/tests/JobRig.h"
#include "fdtbusiness/jobs/tests/OfflineWrite.h"
#include "fdtmain/FdtMainInterfaces.h"
#include "fdtmain/tests/BuildRegistry.h"
#include "frame/FrameProject.h"
#include "frame/ProjectFile.h"

namespace {

using kv::frame::FrameProject;
using kv::frame::PersistKind;
using kv::frame::ProjectFile;
using kv::frame::ProjectSettings;

// The position of the first request to the transmitter that contains `text` (the log's size when none).
std::size_t FirstRequest(const kv::devicesim::Transmitter& transmitter, const std::string& text) {
  const auto& log = transmitter.Log();
  const auto at = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
    return line.rfind("> ", 0) == 0 && line.find(text) != std::string::npos;
  });
  return static_cast<std::size_t>(at - log.begin());
}

std::size_t Position(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

struct DtmEndToEnd : ::testing::Test {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop scopedLoop{loop};
  std::shared_ptr<jobstest::FixtureJournal> journal = std::make_shared<jobstest::FixtureJournal>();
  std::unique_ptr<contexttest::ScopedClass> business;
  std::shared_ptr<kv::devicesim::Transmitter> transmitter = std::make_shared<kv::devicesim::Transmitter>();

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(kv::fdtmain::testing::LoadBuildRegistry(registry, KV_BUILD_REGISTRY, error)) << error;
    registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB", "Timeout", kv::RegValue::Dword(5000));
    const auto mainLib = registry.GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV", "MainLib");
    ASSERT_TRUE(mainLib);
    auto j = journal;
    business = std::make_unique<contexttest::ScopedClass>(
        mainLib->c_str(), "{5E0C2F61-3A7B-4D19-8C42-9F1E6B0D7A35}",
        [j] { return kv::ComPtr<IUnknown>(static_cast<IDtm*>(kv::MakeCom<jobstest::FixtureBusinessObject>(j).Get())); });
  }

  ProjectSettings Settings() {
    ProjectSettings s;
    s.dtm = kv::GuidToString(kv::fdtmain::kClassId);
    s.timeoutMs = 20000;
    return s;
  }

  void SetOffline(const char* name, const Variant& value) { jobstest::SetOffline(journal->context, name, value); }

  // A variable's value in a data set of the live fixture.
  Variant ValueOf(const char* name, i_enumDDAccessType access) {
    return contexttest::StoredValue(journal->context, name, access);
  }
};

TEST_F(DtmEndToEnd, UploadsDownloadsReleasesCommunicationAndRestoresItsData) {
  ProjectFile file;
  {
    FrameProject project(loop, transmitter, Settings());
    const auto started = project.CreateNew();
    ASSERT_TRUE(started) << started.message << "\n" << project.Log().Text();
    ASSERT_TRUE(journal->context);
    // The channel is set: communication set, not connected.
    EXPECT_EQ(journal->services->fdtState, 10);
    EXPECT_EQ(ValueOf("__BRV__DTMOnlineState", i_ddmaTOnline), Variant(int32_t{1}));

    const std::size_t beforeUpload = project.Log().Size();
    const auto uploaded = project.Upload();
    ASSERT_TRUE(uploaded) << uploaded.message << "\n" << project.Log().Text(beforeUpload);
    const auto& log = project.Log();
    // The CONNECT job ran first: connect, the device's directory, the identity reads, then online.
    const std::size_t connect = FirstRequest(*transmitter, "<ConnectRequest ");
    const std::size_t directory = FirstRequest(*transmitter, "<ReadRequest slot=\"1\" index=\"0\"");
    EXPECT_EQ(connect, 0u);
    EXPECT_EQ(directory, 3u);  // after the connect's note and answer
    EXPECT_LT(directory + 4, FirstRequest(*transmitter, "<ReadRequest slot=\"1\" index=\"39\""));
    const auto& calls = journal->services->calls;
    EXPECT_LT(Position(calls, "FDTDTMState(8)"), Position(calls, "FDTDTMState(7)"));
    EXPECT_LT(Position(calls, "FDTDTMState(7)"), calls.size());
    const auto online = log.Find("OnOnlineStateChanged", beforeUpload);
    ASSERT_TRUE(online);
    EXPECT_EQ(log.Entries()[*online].arguments.back(), "True");
    EXPECT_LT(*online, *log.Find("OnProgress", beforeUpload));
    const auto finished = log.Find("OnUploadFinished", beforeUpload);
    ASSERT_TRUE(finished);
    EXPECT_EQ(log.Entries()[*finished].arguments.back(), "True") << log.Text(beforeUpload);
    // Reads one at a time with rising progress.
    int previous = -1;
    std::size_t shown = 0;
    for (std::size_t i = beforeUpload; i < *finished; ++i) {
      const auto& entry = log.Entries()[i];
      if (entry.member != "OnProgress") continue;
      const int percent = std::stoi(entry.arguments[2]);
      EXPECT_GT(percent, previous);
      previous = percent;
      ++shown;
    }
    EXPECT_GT(shown, 10u);
    const auto hidden = log.Find("OnProgress", *finished);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(log.Entries()[*hidden].arguments.back(), "False");
    EXPECT_EQ(ValueOf("func1_pv_upper_range_value", i_ddmaTOffline), Variant(10.0f));
    EXPECT_EQ(ValueOf("func1_hi_lim", i_ddmaTOffline), Variant(9.0f));

    // The download writes the offline values; a changed limit reaches the device's memory.
    SetOffline("func1_hi_lim", Variant(8.5f));
    const std::size_t beforeDownload = log.Size();
    const auto downloaded = project.Download();
    ASSERT_TRUE(downloaded) << downloaded.message << "\n" << log.Text(beforeDownload);
    const auto downloadEnd = log.Find("OnDownloadFinished", beforeDownload);
    ASSERT_TRUE(downloadEnd);
    EXPECT_EQ(log.Entries()[*downloadEnd].arguments.back(), "True") << log.Text(beforeDownload);
    EXPECT_EQ(transmitter->GetMemory().Peek(kv::devicesim::BlockType::Function, 1, 23),
              (std::vector<uint8_t>{0x41, 0x08, 0x00, 0x00}));
    EXPECT_NE(std::find_if(transmitter->Log().begin(), transmitter->Log().end(),
                           [](const std::string& line) {
                             return line.find("<WriteRequest slot=\"1\" index=\"39\"") != std::string::npos &&
                                    line.find("byteArray=\"41080000\"") != std::string::npos;
                           }),
              transmitter->Log().end());

    ASSERT_TRUE(project.Invoke(10010)) << log.Text(beforeDownload);
    ASSERT_TRUE(project.Invoke(10009)) << log.Text(beforeDownload);

    const std::size_t beforeRelease = log.Size();
    const auto released = project.ReleaseCommunication();
    ASSERT_TRUE(released) << released.message << "\n" << log.Text(beforeRelease);
    const auto offline = log.Find("OnOnlineStateChanged", beforeRelease);
    ASSERT_TRUE(offline);
    EXPECT_EQ(log.Entries()[*offline].arguments.back(), "False");
    EXPECT_TRUE(log.Find("OnPreparedToReleaseCommunication", *offline));
    // The disconnect carries the connect's reference; the DTM is back in online state 1.
    EXPECT_LT(FirstRequest(*transmitter, "<DisconnectRequest api=\"0\" busAddress=\"0\" communicationReference=\"KVSIM-1\""),
              transmitter->Log().size());
    EXPECT_NE(std::find(journal->calls.begin(), journal->calls.end(), "online state 1"), journal->calls.end());
    std::vector<std::string> states;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(states),
                 [](const std::string& call) { return call.rfind("FDTDTMState(", 0) == 0; });
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[states.size() - 2], "FDTDTMState(10)");  // by the job's end, before the release's 5

    const auto saved = project.Save(PersistKind::Bag, file);
    ASSERT_TRUE(saved) << saved.message << "\n" << log.Text(beforeRelease);
    const auto down = project.Teardown();
    EXPECT_TRUE(down) << down.message << "\n" << log.Text(beforeRelease);
  }
  EXPECT_FALSE(journal->context);

  FrameProject project(loop, transmitter, Settings());
  const auto opened = project.Open(file);
  ASSERT_TRUE(opened) << opened.message << "\n" << project.Log().Text();
  ASSERT_TRUE(journal->context);
  EXPECT_EQ(ValueOf("func1_pv_upper_range_value", i_ddmaTOffline), Variant(10.0f));
  EXPECT_EQ(ValueOf("func1_hi_lim", i_ddmaTOffline), Variant(8.5f));
  EXPECT_TRUE(project.ReleaseCommunication());
  EXPECT_TRUE(project.Teardown());
}

}  // namespace

// A connect the device refuses: the wrapper fails the queued upload (FailTransferJobs), which
// reports the failure to the frame without reading anything.
TEST_F(DtmEndToEnd, AFailedConnectFailsTheQueuedUpload) {
  transmitter->Faults().Add(
      {kv::devicesim::RequestKind::Connect, {}, {}, 0, kv::devicesim::FaultAction::ErrorCode, "1F", 0});
  FrameProject project(loop, transmitter, Settings());
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  const std::size_t before = project.Log().Size();
  EXPECT_FALSE(project.Upload());
  const auto& log = project.Log();
  const auto finished = log.Find("OnUploadFinished", before);
  ASSERT_TRUE(finished) << log.Text(before);
  EXPECT_EQ(log.Entries()[*finished].arguments.back(), "False");
  EXPECT_FALSE(log.Find("OnProgress", before) && *log.Find("OnProgress", before) < *finished);
  EXPECT_EQ(FirstRequest(*transmitter, "<ReadRequest "), transmitter->Log().size());
  const auto& calls = journal->services->calls;
  EXPECT_EQ(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& call) { return call.rfind("StartOnlineAction", 0) == 0; }),
            calls.end());  // failed while queued: never started
  EXPECT_EQ(ValueOf("__BRV__DTMOnlineState", i_ddmaTOnline), Variant(int32_t{1}));  // through NoDevice
  EXPECT_TRUE(project.Teardown());
}
