// The frame stand-in drives the DTM main object as the build tree installed it, with the real
// business object, engine and device package, the wrapper and the job handler, against the
// simulated transmitter: the order of the CONNECT job's requests, the upload's progress, the
// download's write, the release of the channel and the data restored from the saved bag; and a
// connect the device refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fdtbusiness/jobs/tests/OfflineWrite.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "fdtmain/FdtMainInterfaces.h"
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

struct DtmEndToEnd : kv::realdtm::testing::RealDtmTest {
  // Created by the main object's class id, as a stored project names it.
  static ProjectSettings Settings() {
    ProjectSettings s = RealDtmTest::Settings();
    s.dtm = kv::GuidToString(kv::fdtmain::kClassId);
    return s;
  }
  static Variant OnlineState(IDDContext* context) {
    return kv::realdtm::testing::ValueOf(context, i_ddmaTOnline, "__BRV__DTMOnlineState");
  }
};

TEST_F(DtmEndToEnd, UploadsDownloadsReleasesCommunicationAndRestoresItsData) {
  ProjectFile file;
  {
    FrameProject project(loop, transmitter, Settings());
    const auto started = project.CreateNew();
    ASSERT_TRUE(started) << started.message << "\n" << project.Log().Text();
    kv::ComPtr<IDDContext> context = ContextOf(project);
    ASSERT_TRUE(context);
    // The channel is set: communication set, not connected.
    EXPECT_EQ(FdtState(context.Get()), 10);
    EXPECT_EQ(OnlineState(context.Get()), Variant(int32_t{1}));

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
    EXPECT_EQ(FdtState(context.Get()), 7);  // online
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
    EXPECT_EQ(Offline(context.Get(), "func1_pv_upper_range_value"), Variant(10.0f));
    EXPECT_EQ(Offline(context.Get(), "func1_hi_lim"), Variant(90.0f));

    // The download writes the offline values; a changed limit reaches the device's memory.
    jobstest::SetOffline(context.Get(), "func1_hi_lim", Variant(8.5f));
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
    EXPECT_LT(
        FirstRequest(*transmitter, "<DisconnectRequest api=\"0\" busAddress=\"0\" communicationReference=\"KVSIM-1\""),
        transmitter->Log().size());
    EXPECT_EQ(FdtState(context.Get()), 5);  // the channel given back
    context = nullptr;

    const auto saved = project.Save(PersistKind::Bag, file);
    ASSERT_TRUE(saved) << saved.message << "\n" << log.Text(beforeRelease);
    const auto down = project.Teardown();
    EXPECT_TRUE(down) << down.message << "\n" << log.Text(beforeRelease);
  }

  FrameProject project(loop, transmitter, Settings());
  const auto opened = project.Open(file);
  ASSERT_TRUE(opened) << opened.message << "\n" << project.Log().Text();
  kv::ComPtr<IDDContext> context = ContextOf(project);
  ASSERT_TRUE(context);
  EXPECT_EQ(Offline(context.Get(), "func1_pv_upper_range_value"), Variant(10.0f));
  EXPECT_EQ(Offline(context.Get(), "func1_hi_lim"), Variant(8.5f));
  context = nullptr;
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
  // Failed while queued: never started, so the frame's data-set lock was never asked for.
  EXPECT_FALSE(log.Find("LockDataSet", before)) << log.Text(before);
  kv::ComPtr<IDDContext> context = ContextOf(project);
  ASSERT_TRUE(context);
  EXPECT_EQ(OnlineState(context.Get()), Variant(int32_t{1}));  // through NoDevice
  context = nullptr;
  EXPECT_TRUE(project.Teardown());
}

// Why a device was refused reaches the frame's error message, not only the user interfaces (no
// control is open here): another device's identity, and a directory the device does not give.
TEST_F(DtmEndToEnd, TheReasonOfARefusedDeviceReachesTheFrame) {
  struct Case {
    const char* name;
    std::function<void(kv::devicesim::Transmitter&)> fault;
    const char* reason;
  } cases[] = {
      {"another device",
       [](kv::devicesim::Transmitter& t) {
         t.GetMemory().Poke(kv::devicesim::BlockType::Physical, 1, 10, {0x00, 0x27});
       },
       "The connected device does not match with associated DTM!"},
      {"no directory",
       [](kv::devicesim::Transmitter& t) {
         t.Faults().Add({kv::devicesim::RequestKind::Read, 1, 0, 1, kv::devicesim::FaultAction::ErrorCode, "B0"});
       },
       "Profibus Directory Service"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transmitter = std::make_shared<kv::devicesim::Transmitter>();
    c.fault(*transmitter);
    FrameProject project(loop, transmitter, Settings());
    ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
    const std::size_t before = project.Log().Size();
    EXPECT_FALSE(project.Upload());
    const auto& entries = project.Log().Entries();
    const auto told = std::find_if(entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end(),
                                   [&](const kv::frame::LogEntry& e) {
                                     return e.member == "OnErrorMessage" && e.arguments.size() == 2 &&
                                            e.arguments[1].find(c.reason) != std::string::npos;
                                   });
    EXPECT_NE(told, entries.end()) << project.Log().Text(before);
    EXPECT_TRUE(project.ReleaseCommunication());
    EXPECT_TRUE(project.Teardown());
  }
}
