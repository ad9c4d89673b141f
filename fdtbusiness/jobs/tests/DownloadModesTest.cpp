// The device's block modes around a download: the download menu's pre-write actions take the
// three blocks out of service, its post-write actions put them back whatever happened in between;
// a block that cannot be put back is named to the frame and stays owed to the device, kept with
// the DTM's data, until the next connection or upload puts it back (OwedToDeviceTest.cpp judges the
// alarm limits and the modes together under every fault).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddmodel/foundation/StringTable.h"
#include "fdtbusiness/jobs/tests/JobRig.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"

namespace {

using jobstest::JobRig;
using kv::devicesim::BlockType;
using kv::devicesim::FaultAction;
using kv::devicesim::RequestKind;

constexpr uint8_t kAuto = 0x08;
constexpr uint8_t kManual = 0x10;
constexpr uint8_t kOutOfService = 0x80;
// Where the function block's target mode lies.
constexpr int32_t kFunctionSlot = 1;
constexpr int32_t kTargetIndex = 16 + 5;
// The sentence that opens the message about what the device is still owed.
const std::string kNotPutBack = kv::realdtm::testing::EnglishStdText(idOwedNotPutBack);

std::vector<uint8_t> ModesOf(JobRig& rig) { return kv::realdtm::testing::TargetModes(*rig.transmitter); }
std::string FrameErrors(JobRig& rig) { return kv::realdtm::testing::ErrorMessages(rig.log, 0); }

// Which blocks are owed their modes, as the engine keeps it with the DTM's data.
std::vector<bool> OwedBlocks(JobRig& rig) {
  std::vector<bool> owed;
  for (const char* name : {"phys_target_mode", "trans1_target_mode", "func1_target_mode"})
    owed.push_back(kv::realdtm::testing::IsOwed(rig.model.context.Get(), name));
  return owed;
}

std::string DownloadEnd(JobRig& rig) {
  const auto finished = rig.Entries("OnDownloadFinished");
  return finished.empty() ? "none" : finished.back()->arguments[1];
}

// Every way a download can fail after its pre-write actions started ends with the blocks in their
// modes again, put back on the connection the download has.
TEST(DownloadModes, AFailedDownloadPutsEveryBlockBack) {
  struct Case {
    const char* name;
    kv::devicesim::Fault fault;
  };
  const Case cases[] = {
      {"the transducer block's out-of-service write is refused",
       {RequestKind::Write, 0, 60 + 5, 1, FaultAction::ErrorCode, "B00000", 0}},
      {"the transducer block's out-of-service write is never answered",
       {RequestKind::Write, 0, 60 + 5, 1, FaultAction::NoAnswer, "", 0}},
      {"the first parameter write is refused", {RequestKind::Write, 0, 16 + 2, 1, FaultAction::ErrorCode, "B00000", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRig rig;
    rig.transmitter->Faults().Add(c.fault);
    rig.Bind();
    rig.handler->StartJob("D1", 1);
    rig.RunJobs();
    EXPECT_EQ(DownloadEnd(rig), "False") << rig.log.Text();
    EXPECT_EQ(ModesOf(rig), (std::vector<uint8_t>{kAuto, kAuto, kAuto})) << rig.log.Text();
    EXPECT_EQ(FrameErrors(rig).find(kNotPutBack), std::string::npos) << FrameErrors(rig);
    EXPECT_EQ(OwedBlocks(rig), (std::vector<bool>{false, false, false}));
  }
}

TEST(DownloadModes, ACancelledDownloadPutsEveryBlockBack) {
  JobRig rig;
  rig.Bind();
  rig.handler->StartJob("D1", 1);
  for (int i = 0; i < 200 && rig.Entries("OnProgress").size() < 4; ++i) rig.loop.AdvanceTime(10);
  ASSERT_EQ(rig.handler->GetJob("D1")->JobStatus, 2);
  ASSERT_EQ(ModesOf(rig), (std::vector<uint8_t>{kOutOfService, kOutOfService, kOutOfService}));
  rig.handler->CancelAction("D1");
  rig.RunJobs();
  EXPECT_EQ(DownloadEnd(rig), "False");
  EXPECT_EQ(ModesOf(rig), (std::vector<uint8_t>{kAuto, kAuto, kAuto})) << rig.log.Text();
  EXPECT_EQ(OwedBlocks(rig), (std::vector<bool>{false, false, false}));
}

// The function block's put-back writes are refused: the frame hears which mode it may be left in,
// the mode stays owed with the DTM's data, and the next upload puts it back before it reads.
TEST(DownloadModes, ABlockThatCannotBePutBackIsNamedAndPutBackFirstByTheNextUpload) {
  struct Case {
    const char* name;
    int32_t failingWrite;  // of the function block's target mode: 1 out of service, 2 MAN, 3 its mode
    uint8_t leftIn;
    const char* told;
  };
  const Case cases[] = {
      {"the write of MAN is refused", 2, kOutOfService, "Out of Service (O/S)"},
      {"the write of the kept mode is refused", 3, kManual, "MAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRig rig;
    rig.transmitter->Faults().Add(
        {RequestKind::Write, kFunctionSlot, kTargetIndex, c.failingWrite, FaultAction::ErrorCode, "B00000", 0});
    rig.Bind();
    rig.handler->StartJob("D1", 1);
    rig.RunJobs();
    EXPECT_EQ(DownloadEnd(rig), "False");
    EXPECT_EQ(ModesOf(rig), (std::vector<uint8_t>{kAuto, kAuto, c.leftIn}));
    EXPECT_EQ(OwedBlocks(rig), (std::vector<bool>{false, false, true}));
    const std::string told = FrameErrors(rig);
    const auto at = told.find(kNotPutBack);
    ASSERT_NE(at, std::string::npos) << rig.log.Text();
    const std::string line = told.substr(told.find("\r\n", at) + 2,
                                         told.find("\r\n", told.find("\r\n", at) + 2) - told.find("\r\n", at) - 2);
    EXPECT_NE(line.find("Function Block"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(": ") + c.told), std::string::npos) << line;
    EXPECT_EQ(told.find("Physical Block"), std::string::npos) << "the physical block is back: " << told;
    EXPECT_EQ(OwedBlocks(rig), (std::vector<bool>{false, false, true}));

    rig.transmitter->Faults().Clear();
    rig.transmitter->ClearLog();
    rig.handler->StartJob("U1", 0);
    rig.RunJobs();
    EXPECT_EQ(rig.Entries("OnUploadFinished").back()->arguments[1], "True") << rig.log.Text();
    EXPECT_EQ(ModesOf(rig), (std::vector<uint8_t>{kAuto, kAuto, kAuto}));
    EXPECT_EQ(OwedBlocks(rig), (std::vector<bool>{false, false, false}));
    // The put-back writes went first (after a read of the target mode the method assigns), the
    // function block through MAN; the upload itself writes nothing.
    const std::vector<kv::devicesim::Request> requests = kv::realdtm::testing::RequestsInLog(*rig.transmitter);
    std::vector<std::vector<uint8_t>> written;
    bool uploadStarted = false;
    for (const kv::devicesim::Request& r : requests) {
      const bool targetMode = r.slot == kFunctionSlot && r.index == kTargetIndex;
      if (r.kind != RequestKind::Write) {
        uploadStarted = uploadStarted || !targetMode;
        continue;
      }
      EXPECT_TRUE(targetMode) << r.slot << "/" << r.index;
      EXPECT_FALSE(uploadStarted) << "a put-back write after the upload's reads";
      written.push_back(r.data.value_or(std::vector<uint8_t>{}));
    }
    EXPECT_EQ(written, (std::vector<std::vector<uint8_t>>{{kManual}, {kAuto}}));
  }
}

// A download that starts while a block is still owed its mode keeps the owed mode, not the
// out-of-service mode the device reports, and puts it back at its end.
TEST(DownloadModes, TheNextDownloadKeepsAnOwedModeAndPutsItBack) {
  JobRig rig;
  rig.transmitter->Faults().Add(
      {RequestKind::Write, kFunctionSlot, kTargetIndex, 2, FaultAction::ErrorCode, "B00000", 0});
  rig.Bind();
  rig.handler->StartJob("D1", 1);
  rig.RunJobs();
  ASSERT_EQ(ModesOf(rig), (std::vector<uint8_t>{kAuto, kAuto, kOutOfService}));
  rig.transmitter->Faults().Clear();
  rig.handler->StartJob("D2", 1);
  rig.RunJobs();
  EXPECT_EQ(DownloadEnd(rig), "True") << rig.log.Text();
  EXPECT_EQ(ModesOf(rig), (std::vector<uint8_t>{kAuto, kAuto, kAuto}));
  EXPECT_EQ(OwedBlocks(rig), (std::vector<bool>{false, false, false}));
}

// The real DTM: a mode owed when the DTM is saved comes back with it, and the opened DTM's first
// connection puts it back before its upload reads.
struct OwedModesSaved : kv::realdtm::testing::RealDtmTest {};

TEST_F(OwedModesSaved, AModeOwedWhenTheDtmIsSavedIsPutBackByTheOpenedDtm) {
  kv::frame::ProjectFile file;
  {
    kv::frame::FrameProject project(loop, transmitter, Settings());
    ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
    ASSERT_TRUE(project.Upload()) << project.Log().Text();
    transmitter->Faults().Add(
        {RequestKind::Write, kFunctionSlot, kTargetIndex, 2, FaultAction::ErrorCode, "B00000", 0});
    (void)project.Download();
    transmitter->Faults().Clear();
    ASSERT_EQ(transmitter->GetMemory().Peek(BlockType::Function, 1, 5), std::vector<uint8_t>{kOutOfService});
    ASSERT_TRUE(project.ReleaseCommunication());
    ASSERT_TRUE(project.Save(kv::frame::PersistKind::Bag, file));
    ASSERT_TRUE(project.Teardown());
  }
  kv::frame::FrameProject restored(loop, transmitter, Settings());
  const auto opened = restored.Open(file);
  ASSERT_TRUE(opened) << opened.message << "\n" << restored.Log().Text();
  transmitter->ClearLog();
  const auto uploaded = restored.Upload();
  EXPECT_TRUE(uploaded) << uploaded.message << "\n" << restored.Log().Text();
  EXPECT_EQ(transmitter->GetMemory().Peek(BlockType::Function, 1, 5), std::vector<uint8_t>{kAuto});
  std::vector<std::vector<uint8_t>> written;
  for (const kv::devicesim::Request& r : kv::realdtm::testing::RequestsInLog(*transmitter))
    if (r.kind == RequestKind::Write) written.push_back(r.data.value_or(std::vector<uint8_t>{}));
  EXPECT_EQ(written, (std::vector<std::vector<uint8_t>>{{kManual}, {kAuto}}));
  EXPECT_TRUE(restored.ReleaseCommunication());
  EXPECT_TRUE(restored.Teardown());
}

}  // namespace
