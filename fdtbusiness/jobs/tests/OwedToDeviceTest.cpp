// What a failed download may leave changed in the device: the alarm limits its hysteresis write
// switches off and the block modes it takes out of service. One judge, read from the simulated
// transmitter's memory, for a table of (request of the download × fault): right after the failed
// download every limit and mode is back, or the frame is told which one may be left changed and it
// stays owed; the next connection puts every owed value back before anything else; an upload never
// takes a switched-off limit into the DTM's data; a DTM saved and opened again between the failure
// and the next connection puts the owed values back too. A cancel at each write and two failures in
// a row are judged the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ddmodel/foundation/StringTable.h"
#include "devicesim/Transmitter.h"
#include "fdtbusiness/jobs/tests/JobRig.h"
#include "fdtbusiness/jobs/tests/OfflineWrite.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"

namespace {

using kv::devicesim::BlockType;
using kv::devicesim::FaultAction;
using kv::devicesim::Request;
using kv::devicesim::RequestKind;
using kv::frame::FrameProject;
using namespace kv::realdtm::testing;

// Block-relative indexes of the function block's limits (the transmitter's parameters).
constexpr int32_t kHiHiIndex = 21;
constexpr int32_t kLoLoIndex = 27;
constexpr const char* kLimitNames[] = {"func1_hi_hi_lim", "func1_lo_lo_lim"};
constexpr const char* kLimitLabels[] = {"Upper Limit Alarm", "Lower Limit Alarm"};
constexpr const char* kKeptNames[] = {"kept_func1_hi_hi_lim", "kept_func1_lo_lo_lim", "current_device_mode_phys",
                                      "current_device_mode_trans", "current_device_mode_func"};

bool SwitchedOff(float limit) { return std::isinf(limit) || std::fabs(limit) >= 3.0e38f; }

// What the device holds of everything the download changes for a while.
struct DeviceState {
  float limits[2] = {};
  uint8_t modes[3] = {};
  bool operator==(const DeviceState&) const = default;
};

DeviceState ReadDevice(const kv::devicesim::Transmitter& transmitter) {
  DeviceState state;
  state.limits[0] = PeekFloat(transmitter, BlockType::Function, 1, kHiHiIndex).value_or(0.0f);
  state.limits[1] = PeekFloat(transmitter, BlockType::Function, 1, kLoLoIndex).value_or(0.0f);
  const std::vector<uint8_t> modes = TargetModes(transmitter);
  std::copy(modes.begin(), modes.end(), state.modes);
  return state;
}

std::string Describe(const DeviceState& s) {
  return "limits " + std::to_string(s.limits[0]) + " / " + std::to_string(s.limits[1]) + ", modes " +
         std::to_string(s.modes[0]) + " " + std::to_string(s.modes[1]) + " " + std::to_string(s.modes[2]);
}

// What a moment must have settled: nothing owed any more and nothing left changed.
enum class Settled { Nothing, Limits, Everything };

// What the download wrote of the limits: the user's values, and whether its own write of each went
// through (its offline mark cleared); one whose write did not go through is owed what the device held.
struct Written {
  float limits[2] = {};
  bool took[2] = {};
};

// The judge of one moment: every limit and mode is as before or as the download's own write left
// it, and one that differs from both, a switched-off limit above all, has been told to the frame as
// still owed, with its name; so has every owed limit. What a moment settled is back: a limit as the
// device held it before, or the user's value where the download's own write of it went through.
void Judge(const char* moment, const DeviceState& device, const DeviceState& before, const Written& written,
           const std::string& told, const std::vector<bool>& owed, Settled settled) {
  SCOPED_TRACE(moment);
  const bool toldOwed = told.find(EnglishStdText(idOwedNotPutBack)) != std::string::npos;
  for (std::size_t l = 0; l < 2; ++l) {
    const float limit = device.limits[l];
    const bool owedLimit = owed[l];
    if (settled != Settled::Nothing) {
      EXPECT_FALSE(owedLimit) << kLimitLabels[l];
      EXPECT_EQ(limit, written.took[l] ? written.limits[l] : before.limits[l])
          << kLimitLabels[l] << ": " << Describe(device);
    }
    if (limit != before.limits[l] && limit != written.limits[l]) {
      EXPECT_TRUE(owedLimit && toldOwed && told.find(kLimitLabels[l]) != std::string::npos)
          << kLimitLabels[l] << " left at " << limit << " untold\n"
          << told;
    }
    if (owedLimit) {
      EXPECT_NE(told.find(kLimitLabels[l]), std::string::npos) << kLimitLabels[l] << " owed untold";
    }
  }
  for (std::size_t b = 0; b < 3; ++b) {
    if (settled == Settled::Everything) {
      EXPECT_FALSE(owed[2 + b]) << kBlockNames[b];
      EXPECT_EQ(device.modes[b], before.modes[b]) << kBlockNames[b];
    }
    if (device.modes[b] != before.modes[b]) {
      EXPECT_TRUE(owed[2 + b] && toldOwed && told.find(kBlockNames[b]) != std::string::npos)
          << kBlockNames[b] << " left in mode " << int(device.modes[b]) << " untold\n"
          << told;
    }
  }
}

struct FaultKind {
  const char* name;
  FaultAction action;
  std::string text = {};
};
const FaultKind kFaults[] = {
    {"refused by a device error code", FaultAction::ErrorCode, "B5"},
    {"never answered (the device took it)", FaultAction::NoAnswer},
    {"the connection aborted", FaultAction::AbortCurrent},
};

// The addresses (slot, absolute index) of what the download changes for a while: the three target
// modes, the hysteresis and the four limits.
bool Watched(const Request& r) {
  const std::pair<int32_t, int32_t> at{r.slot, r.index};
  static const std::pair<int32_t, int32_t> kWatched[] = {{0, 16 + 5},  {0, 60 + 5},  {1, 16 + 5},  {1, 16 + 19},
                                                         {1, 16 + 21}, {1, 16 + 23}, {1, 16 + 25}, {1, 16 + 27}};
  return (r.kind == RequestKind::Write || r.kind == RequestKind::Read) &&
         std::find(std::begin(kWatched), std::end(kWatched), at) != std::end(kWatched);
}

struct OwedToDevice : RealDtmTest {
  std::unique_ptr<FrameProject> project;
  kv::ComPtr<IDDContext> context;

  void TearDown() override {
    context = nullptr;
    EndOnlineProject(project);
  }

  std::vector<bool> Owed() {
    std::vector<bool> owed;
    for (const char* name : kKeptNames) owed.push_back(ToBeWritten(context.Get(), 1, name));
    return owed;
  }
  float Offline(std::size_t limit) { return OfflineValue(context.Get(), kLimitNames[limit]).R4(); }
  // The user's edit of the limits: each differs from what the device holds.
  void EditLimits(const DeviceState& device, float step, Written& written) {
    written.limits[0] = device.limits[0] - step;
    written.limits[1] = device.limits[1] + step;
    for (std::size_t l = 0; l < 2; ++l) jobstest::SetOffline(context.Get(), kLimitNames[l], Variant(written.limits[l]));
  }
  // After a download: which of the limits' own writes went through.
  void NoteWrites(Written& written) {
    for (std::size_t l = 0; l < 2; ++l) written.took[l] = !ToBeWritten(context.Get(), 1, kLimitNames[l]);
  }
  void Fresh() {
    ASSERT_TRUE(project->ReleaseCommunication()) << project->Log().Text();
    ASSERT_TRUE(project->SetCommunication()) << project->Log().Text();
  }
  // The offline data never holds a switched-off limit.
  void ExpectOfflineLimitsReal(const char* moment) {
    for (std::size_t l = 0; l < 2; ++l) EXPECT_FALSE(SwitchedOff(Offline(l))) << moment << ": " << kLimitLabels[l];
  }
};

TEST_F(OwedToDevice, EveryFailedDownloadLeavesNothingChangedUntold) {
  project = std::make_unique<FrameProject>(loop, transmitter, Settings());
  ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
  context = ContextOf(*project);
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  const kv::devicesim::Memory baseline = transmitter->GetMemory();
  const DeviceState before = ReadDevice(*transmitter);
  ASSERT_FALSE(SwitchedOff(before.limits[0]));
  ASSERT_FALSE(SwitchedOff(before.limits[1]));

  // The clean download: its requests name the cells.
  Written written;
  Fresh();
  EditLimits(before, 1.0f, written);
  transmitter->ClearLog();
  ASSERT_TRUE(project->Download()) << project->Log().Text();
  const std::vector<Request> clean = RequestsInLog(*transmitter);
  const DeviceState cleanDevice = ReadDevice(*transmitter);
  EXPECT_EQ(cleanDevice.limits[0], written.limits[0]);
  EXPECT_EQ(cleanDevice.limits[1], written.limits[1]);
  EXPECT_EQ(Owed(), std::vector<bool>(5, false));
  // The limits are read before they are switched off: the device is owed what it held.
  const auto firstWrite = std::find_if(clean.begin(), clean.end(), [](const Request& r) {
    return r.kind == RequestKind::Write && r.slot == 1 && r.index == 16 + kHiHiIndex;
  });
  ASSERT_NE(firstWrite, clean.end());
  EXPECT_TRUE(std::any_of(clean.begin(), firstWrite, [](const Request& r) {
    return r.kind == RequestKind::Read && r.slot == 1 && r.index == 16 + kHiHiIndex;
  }));

  int cells = 0;
  for (std::size_t position = 0; position < clean.size(); ++position) {
    if (!Watched(clean[position])) continue;
    for (const FaultKind& fault : kFaults) {
      ++cells;
      SCOPED_TRACE("request " + std::to_string(position) + " (" + RequestKindName(clean[position].kind) + " " +
                   std::to_string(clean[position].slot) + "/" + std::to_string(clean[position].index) + "), " +
                   fault.name);
      Fresh();
      if (HasFatalFailure()) return;
      transmitter->GetMemory() = baseline;
      EditLimits(before, 1.0f + 0.5f * static_cast<float>(cells % 4), written);
      transmitter->Faults().Clear();
      transmitter->Faults().Add(FaultOn(clean, position, fault.action, fault.text));
      std::size_t from = project->Log().Size();
      const auto downloaded = project->Download();
      transmitter->Faults().Clear();
      EXPECT_FALSE(downloaded) << project->Log().Text(from);
      NoteWrites(written);

      // Right after the failure: back, else told and owed. A refused write leaves the connection,
      // and no fault of this table hits a write that puts a limit back: the limits are back.
      Judge("after the failed download", ReadDevice(*transmitter), before, written, ErrorMessages(project->Log(), from),
            Owed(), fault.action == FaultAction::ErrorCode ? Settled::Limits : Settled::Nothing);
      ExpectOfflineLimitsReal("after the failed download");
      for (std::size_t l = 0; l < 2; ++l) EXPECT_EQ(Offline(l), written.limits[l]) << "the user's edit is kept";

      // The next connection puts back what is owed before anything else.
      Fresh();
      transmitter->ClearLog();
      from = project->Log().Size();
      const auto reconnected = project->Invoke(10009);
      EXPECT_TRUE(reconnected) << reconnected.message << "\n" << project->Log().Text(from);
      RunUntil([&] { return Owed() == std::vector<bool>(5, false); }, 10000);
      Judge("after the next connection", ReadDevice(*transmitter), before, written, ErrorMessages(project->Log(), from),
            Owed(), Settled::Everything);
      // An upload takes what the device holds now, never a switched-off limit.
      const auto uploaded = project->Upload();
      EXPECT_TRUE(uploaded) << uploaded.message;
      ExpectOfflineLimitsReal("after the upload");
      const DeviceState device = ReadDevice(*transmitter);
      for (std::size_t l = 0; l < 2; ++l) EXPECT_EQ(Offline(l), device.limits[l]) << kLimitLabels[l];
      if (HasFailure()) return;  // one cell's story is enough to read
    }
  }
  RecordProperty("cells", cells);
  EXPECT_GE(cells, 30);
}

// A failed download that leaves the limits switched off (its connection aborted after the preset),
// a second failure at the put-back on the next connection, a DTM saved and opened again (a new
// main object and engine): the opened DTM puts the limits back first, and an upload never takes the
// switched-off limits as the DTM's own.
TEST_F(OwedToDevice, OwedLimitsSurviveASecondFailureAndASaveAndOpen) {
  kv::frame::ProjectFile file;
  DeviceState before;
  Written written;
  {
    project = std::make_unique<FrameProject>(loop, transmitter, Settings());
    ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
    context = ContextOf(*project);
    ASSERT_TRUE(project->Upload()) << project->Log().Text();
    before = ReadDevice(*transmitter);
    EditLimits(before, 2.0f, written);
    // The connection ends at the write of the real upper limit: both are left switched off.
    transmitter->Faults().Add({RequestKind::Write, 1, 16 + kHiHiIndex, 2, FaultAction::AbortCurrent, "", 0});
    std::size_t from = project->Log().Size();
    EXPECT_FALSE(project->Download());
    transmitter->Faults().Clear();
    NoteWrites(written);
    DeviceState device = ReadDevice(*transmitter);
    ASSERT_TRUE(SwitchedOff(device.limits[0]) && SwitchedOff(device.limits[1])) << Describe(device);
    Judge("after the failed download", device, before, written, ErrorMessages(project->Log(), from), Owed(),
          Settled::Nothing);
    ASSERT_TRUE(Owed()[0] && Owed()[1]);

    // The next connection's put-back of the upper limit is refused: still owed, told again.
    Fresh();
    transmitter->Faults().Add({RequestKind::Write, 1, 16 + kHiHiIndex, 1, FaultAction::ErrorCode, "B5", 0});
    from = project->Log().Size();
    EXPECT_TRUE(project->Invoke(10009));
    RunUntil([&] { return !ErrorMessages(project->Log(), from).empty(); }, 10000);
    transmitter->Faults().Clear();
    device = ReadDevice(*transmitter);
    EXPECT_TRUE(SwitchedOff(device.limits[0]));
    Judge("after a second failure", device, before, written, ErrorMessages(project->Log(), from), Owed(),
          Settled::Nothing);
    EXPECT_TRUE(Owed()[0]);
    ExpectOfflineLimitsReal("after a second failure");

    ASSERT_TRUE(project->ReleaseCommunication());
    ASSERT_TRUE(project->Save(kv::frame::PersistKind::Bag, file));
    ASSERT_TRUE(project->Teardown());
    context = nullptr;
    project.reset();
  }
  project = std::make_unique<FrameProject>(loop, transmitter, Settings());
  const auto opened = project->Open(file);
  ASSERT_TRUE(opened) << opened.message << "\n" << project->Log().Text();
  context = ContextOf(*project);
  EXPECT_TRUE(Owed()[0]) << "the owed limit is kept with the DTM";
  transmitter->ClearLog();
  const std::size_t from = project->Log().Size();
  const auto uploaded = project->Upload();
  EXPECT_TRUE(uploaded) << uploaded.message << "\n" << project->Log().Text(from);
  Judge("after the opened DTM's upload", ReadDevice(*transmitter), before, written, ErrorMessages(project->Log(), from),
        Owed(), Settled::Everything);
  EXPECT_EQ(ReadDevice(*transmitter).limits[0], before.limits[0]) << "the limit the device held is back";
  // The put-back writes went before the upload's first read (of the tag description; a put-back
  // reads the variable it assigns first).
  const std::vector<Request> requests = RequestsInLog(*transmitter);
  const auto firstUploadRead = std::find_if(requests.begin(), requests.end(), [](const Request& r) {
    return r.kind == RequestKind::Read && r.slot == 0 && r.index == 16 + 2;
  });
  const auto lastWrite =
      std::find_if(requests.rbegin(), requests.rend(), [](const Request& r) { return r.kind == RequestKind::Write; });
  ASSERT_NE(lastWrite, requests.rend());
  ASSERT_NE(firstUploadRead, requests.end());
  EXPECT_LT(requests.rend() - lastWrite - 1, firstUploadRead - requests.begin());
  ExpectOfflineLimitsReal("after the opened DTM's upload");
  for (std::size_t l = 0; l < 2; ++l) EXPECT_EQ(Offline(l), ReadDevice(*transmitter).limits[l]);
}

// An upload while the limits cannot be put back (the device refuses the upper one, and the
// put-back stops there, leaving the blocks out of service rather than measuring with an alarm off)
// keeps the DTM's own values of the limits, and their marks, instead of the switched-off values the
// device reports; the frame hears both.
TEST_F(OwedToDevice, AnUploadKeepsTheOfflineValuesOfTheLimitsStillOwed) {
  project = std::make_unique<FrameProject>(loop, transmitter, Settings());
  ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
  context = ContextOf(*project);
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  const DeviceState before = ReadDevice(*transmitter);
  Written written;
  EditLimits(before, 3.0f, written);
  transmitter->Faults().Add({RequestKind::Write, 1, 16 + kHiHiIndex, 2, FaultAction::AbortCurrent, "", 0});
  EXPECT_FALSE(project->Download());
  transmitter->Faults().Clear();
  ASSERT_TRUE(Owed()[0] && Owed()[1]);
  Fresh();
  // Every write of the upper limit is refused from now on.
  transmitter->Faults().Add({RequestKind::Write, 1, 16 + kHiHiIndex, 0, FaultAction::ErrorCode, "B5", 0});
  const std::size_t from = project->Log().Size();
  const auto uploaded = project->Upload();
  EXPECT_TRUE(uploaded) << uploaded.message << "\n" << project->Log().Text(from);
  const DeviceState device = ReadDevice(*transmitter);
  const std::string told = ErrorMessages(project->Log(), from);
  for (std::size_t l = 0; l < 2; ++l) {
    EXPECT_TRUE(SwitchedOff(device.limits[l])) << kLimitLabels[l];
    EXPECT_TRUE(Owed()[l]) << kLimitLabels[l];
    EXPECT_NE(told.find(kLimitLabels[l]), std::string::npos) << told;
    EXPECT_EQ(Offline(l), written.limits[l]) << kLimitLabels[l];
    EXPECT_TRUE(ToBeWritten(context.Get(), 1, kLimitNames[l])) << kLimitLabels[l];
  }
  EXPECT_EQ(device.modes[2], 0x80) << "the function block stays out of service";
  // Once the device takes the limits, the next connection puts everything back.
  transmitter->Faults().Clear();
  Fresh();
  EXPECT_TRUE(project->Invoke(10009));
  RunUntil([&] { return Owed() == std::vector<bool>(5, false); }, 10000);
  NoteWrites(written);
  Judge("after the device takes the limits", ReadDevice(*transmitter), before, written,
        ErrorMessages(project->Log(), from), Owed(), Settled::Everything);
}

// A German frame hears what the device is still owed in German.
TEST_F(OwedToDevice, TheFrameHearsWhatIsOwedInTheSessionsLanguage) {
  kv::frame::ProjectSettings settings = Settings();
  settings.language = 1031;
  project = std::make_unique<FrameProject>(loop, transmitter, settings);
  ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
  context = ContextOf(*project);
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  Written written;
  EditLimits(ReadDevice(*transmitter), 1.0f, written);
  transmitter->Faults().Add({RequestKind::Write, 1, 16 + kHiHiIndex, 2, FaultAction::AbortCurrent, "", 0});
  const std::size_t from = project->Log().Size();
  EXPECT_FALSE(project->Download());
  transmitter->Faults().Clear();
  const std::string told = ErrorMessages(project->Log(), from);
  const auto german = [](uint32_t id) {
    const std::string entry = FindStdString(id);
    const std::size_t at = entry.find("|de|") + 4;
    return entry.substr(at, entry.find('|', at) - at);
  };
  for (uint32_t id : {idOwedNotPutBack, idOwedMayBeLeftChanged, idOwedToPutBack, idOwedKeptForNextConnection}) {
    EXPECT_NE(told.find(german(id)), std::string::npos) << id << "\n" << told;
    EXPECT_EQ(told.find(EnglishStdText(id)), std::string::npos) << id << "\n" << told;
  }
  // The parameter in German too, its block kind as the package's German names it.
  EXPECT_NE(told.find("Obere Alarmgrenze(Function Block 1)"), std::string::npos) << told;
  EXPECT_EQ(told.find(kLimitLabels[0]), std::string::npos) << told;
}

// A cancel at each write of the download (the job handler on the real engine and package): every
// limit and mode is back at once.
TEST(OwedToDeviceCancel, ACancelAtAnyWritePutsEverythingBack) {
  // The clean download: its writes, and the limits it writes (the offline data set's).
  std::vector<Request> clean;
  Written written;
  {
    jobstest::JobRig rig;
    rig.Bind();
    rig.handler->StartJob("D0", 1);
    rig.RunJobs();
    clean = RequestsInLog(*rig.transmitter);
    const DeviceState device = ReadDevice(*rig.transmitter);
    written.limits[0] = device.limits[0];
    written.limits[1] = device.limits[1];
  }
  const std::size_t writes = static_cast<std::size_t>(
      std::count_if(clean.begin(), clean.end(), [](const Request& r) { return r.kind == RequestKind::Write; }));
  ASSERT_GT(writes, 10u);
  for (std::size_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("cancelled after write " + std::to_string(n));
    jobstest::JobRig rig;
    const DeviceState before = ReadDevice(*rig.transmitter);
    rig.Bind();
    rig.handler->StartJob("D1", 1);
    const auto writesSeen = [&] {
      const std::vector<Request> requests = RequestsInLog(*rig.transmitter);
      return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                    [](const Request& r) { return r.kind == RequestKind::Write; }));
    };
    rig.Run(60000, [&] { return writesSeen() >= n || rig.handler->JobCount() == 0; });
    rig.handler->CancelAction("D1");
    rig.RunJobs();
    const std::string told = ErrorMessages(rig.log, 0);
    const auto marked = [&](const char* name) {
      bool value = false;
      EXPECT_EQ(rig.model.Status(i_ddmaTOffline)->GetVariableToBeWritten(rig.model.Definition(name).Get(), &value),
                S_OK);
      return value;
    };
    std::vector<bool> owed;
    for (const char* name : kKeptNames) owed.push_back(marked(name));
    for (std::size_t l = 0; l < 2; ++l) written.took[l] = !marked(kLimitNames[l]);
    Judge("after the cancel", ReadDevice(*rig.transmitter), before, written, told, owed, Settled::Everything);
    if (HasFailure()) return;
  }
}

}  // namespace
