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
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ddmodel/foundation/StringTable.h"
#include "devicesim/Transmitter.h"
#include "fdtbusiness/jobs/tests/JobRig.h"
#include "fdtbusiness/jobs/tests/OfflineWrite.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "platform/trace/IgnoreFailed.h"

namespace {

using kv::devicesim::BlockType;
using kv::devicesim::FaultAction;
using kv::devicesim::Request;
using kv::devicesim::RequestKind;
using kv::frame::FrameProject;
using kv::sdktest::FakeProtocolData;
using kv::sdktest::RecordingAsyncStatus;
using namespace kv::realdtm::testing;

// Block-relative indexes of the function block's limits (the transmitter's parameters).
constexpr int32_t kHiHiIndex = 21;
constexpr int32_t kLoLoIndex = 27;
constexpr const char* kLimitNames[] = {"func1_hi_hi_lim", "func1_lo_lo_lim"};
constexpr const char* kLimitLabels[] = {"Upper Limit Alarm", "Lower Limit Alarm"};
// The device variables the download may owe the device, in the order they are put back.
constexpr const char* kOwedNames[] = {"func1_hi_hi_lim", "func1_lo_lo_lim", "phys_target_mode", "trans1_target_mode",
                                      "func1_target_mode"};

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

// The line of a message that starts with `start` (without its line end); empty when none does.
std::string LineOf(const std::string& text, const std::string& start) {
  const std::size_t at = text.find(start);
  if (at == std::string::npos) return {};
  const std::size_t end = text.find_first_of("\r\n", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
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
    for (const char* name : kOwedNames) owed.push_back(IsOwed(context.Get(), name));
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
  // A new DTM in the frame, its data uploaded from the transmitter.
  void StartUploaded(const kv::frame::ProjectSettings& settings) {
    project = std::make_unique<FrameProject>(loop, transmitter, settings);
    ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
    context = ContextOf(*project);
    ASSERT_TRUE(project->Upload()) << project->Log().Text();
  }
  // A download of edited limits whose connection ends at the write of the real upper limit: both
  // limits are left switched off and owed. The frame's log from where it started.
  std::size_t FailAtTheUpperLimit(float step, Written& written) {
    EditLimits(ReadDevice(*transmitter), step, written);
    transmitter->Faults().Add({RequestKind::Write, 1, 16 + kHiHiIndex, 2, FaultAction::AbortCurrent, "", 0});
    const std::size_t from = project->Log().Size();
    EXPECT_FALSE(project->Download());
    transmitter->Faults().Clear();
    return from;
  }
  // Saved in `kind`, the DTM released and ended.
  void SaveAndEnd(kv::frame::PersistKind kind, kv::frame::ProjectFile& file) {
    ASSERT_TRUE(project->ReleaseCommunication());
    ASSERT_TRUE(project->Save(kind, file));
    ASSERT_TRUE(project->Teardown());
    context = nullptr;
    project.reset();
  }
  // An SDK module's write by slot and index: the status it ended with (5 done, -1 failed) and its
  // error text.
  struct SdkOutcome {
    int32_t status = 0;
    std::string error;
  };
  SdkOutcome SdkWrite(int32_t slot, int32_t index, const std::vector<uint8_t>& bytes) {
    SdkOutcome outcome;
    kv::ComPtr<ISDK2StdCode> sdk;
    EXPECT_EQ(context->get_SDKManager(sdk.ReleaseAndGetAddressOf()), S_OK);
    kv::ComPtr<ISDKManager> manager = sdk ? kv::QueryAs<ISDKManager>(sdk.Get()) : nullptr;
    kv::ComPtr<ISDKCommServer> server;
    if (manager) {
      EXPECT_EQ(manager->CreateCommunicationObject(server.ReleaseAndGetAddressOf()), S_OK);
    }
    if (!server) {
      ADD_FAILURE() << "no SDK communication server";
      return outcome;
    }
    auto data = kv::MakeCom<FakeProtocolData>();
    data->protocolType = 1;
    data->slot = slot;
    data->index = index;
    data->data = Variant(SafeArray::FromBytes(bytes));
    auto status = kv::MakeCom<RecordingAsyncStatus>();
    EXPECT_EQ(server->AsynchronousTransaction(status.Get(), Variant(static_cast<IUnknown*>(data.Get()))), S_OK);
    RunUntil([&] { return status->status == 5 || status->status == -1; }, 10000);
    kv::IgnoreFailed(server->Detach(), "Detach");
    outcome.status = status->status;
    outcome.error = status->errorText;
    return outcome;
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
  StartUploaded(settings);
  if (HasFatalFailure()) return;
  Written written;
  const std::size_t from = FailAtTheUpperLimit(1.0f, written);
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
  EXPECT_NE(told.find("Obere Alarmgrenze (Function Block 1)"), std::string::npos) << told;
  EXPECT_EQ(told.find(kLimitLabels[0]), std::string::npos) << told;
  EXPECT_NE(told.find(german(idOwedSwitchedOff)), std::string::npos) << told;
}

// The message a person reads: each limit with a blank before its block, "switched off" instead of
// the number, the value to put back with its unit, a refused put-back said as refused, told once
// per state and after "Download Failed!".
TEST_F(OwedToDevice, TheMessageSaysEachValueOnceWithItsUnit) {
  StartUploaded(Settings());
  if (HasFatalFailure()) return;
  Written written;
  std::size_t from = FailAtTheUpperLimit(1.0f, written);
  std::string told = ErrorMessages(project->Log(), from);
  const std::string owedText = EnglishStdText(idOwedNotPutBack);
  // "Upper Limit Alarm (Function Block 1): switched off, to be put back: 95 %"
  const std::string toPutBack = EnglishStdText(idOwedToPutBack);
  for (const char* label : kLimitLabels) {
    const std::string line = LineOf(told, std::string(label) + " (Function Block 1): ");
    EXPECT_EQ(line.find(": " + EnglishStdText(idOwedSwitchedOff) + ", " + toPutBack + " "), line.find(": ")) << line;
    EXPECT_EQ(line.substr(line.size() - 2), " %") << line;
  }
  EXPECT_EQ(told.find("E+38"), std::string::npos) << told;
  EXPECT_LT(told.find("Download Failed!"), told.find(owedText)) << "the boxes in the order of the events\n" << told;
  EXPECT_EQ(told.find(owedText), told.rfind(owedText)) << "told once\n" << told;

  // Every write of the upper limit refused: the put-back says so, once, on an upload too.
  Fresh();
  transmitter->Faults().Add({RequestKind::Write, 1, 16 + kHiHiIndex, 0, FaultAction::ErrorCode, "B5", 0});
  from = project->Log().Size();
  EXPECT_TRUE(project->Upload());
  RunUntil([] { return false; }, 500);
  transmitter->Faults().Clear();
  told = ErrorMessages(project->Log(), from);
  // The refused value once, said as refused: "switched off, to be put back: 95 % (the device refused the write)".
  const std::string upper = LineOf(told, std::string(kLimitLabels[0]) + " (Function Block 1): ");
  const std::string refused = " (" + EnglishStdText(idOwedWriteRefused) + ")";
  ASSERT_GT(upper.size(), refused.size()) << told;
  EXPECT_EQ(upper.substr(upper.size() - refused.size()), refused) << upper;
  const std::size_t owedAt = upper.find(toPutBack) + toPutBack.size();
  const std::string owedValue = upper.substr(owedAt, upper.size() - refused.size() - owedAt);
  EXPECT_EQ(upper.find(owedValue), owedAt) << "the value once: " << upper;
  EXPECT_NE(told.find(owedText), std::string::npos) << told;
  EXPECT_EQ(told.find(owedText), told.rfind(owedText)) << "told once\n" << told;
  const std::vector<uint8_t> modes = TargetModes(*transmitter);
  EXPECT_EQ(modes[2], 0x80) << "a limit not put back keeps its block out of service";
}

// What is owed survives save and open in every persistence form, whatever the value the device
// held: an ordinary one, +-inf, the switched-off +-3.4E38. The opened DTM owes exactly that value
// and puts it back before its upload.
TEST_F(OwedToDevice, OwedValuesSurviveSaveAndOpenInEveryForm) {
  const float values[] = {95.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          3.4E38f, -3.4E38f};
  for (const kv::frame::PersistKind kind :
       {kv::frame::PersistKind::Bag, kv::frame::PersistKind::Stream, kv::frame::PersistKind::Storage}) {
    for (const float held : values) {
      SCOPED_TRACE(std::string(kv::frame::PersistKindName(kind)) + ", the device held " + std::to_string(held));
      kv::frame::ProjectFile file;
      StartUploaded(Settings());
      if (HasFatalFailure()) return;
      ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Function, 1, kHiHiIndex, held));
      Written written;
      // The user's limits, whatever the device held.
      for (std::size_t l = 0; l < 2; ++l)
        jobstest::SetOffline(context.Get(), kLimitNames[l], Variant(l == 0 ? 50.0f : -50.0f));
      transmitter->Faults().Add({RequestKind::Write, 1, 16 + kHiHiIndex, 2, FaultAction::AbortCurrent, "", 0});
      EXPECT_FALSE(project->Download());
      transmitter->Faults().Clear();
      ASSERT_TRUE(Owed()[0]);
      SaveAndEnd(kind, file);
      if (HasFatalFailure()) return;
      project = std::make_unique<FrameProject>(loop, transmitter, Settings());
      const auto opened = project->Open(file);
      ASSERT_TRUE(opened) << opened.message << "\n" << project->Log().Text();
      context = ContextOf(*project);
      const std::vector<OwedDeviceValue> owed = OwedValues(context.Get());
      ASSERT_FALSE(owed.empty());
      EXPECT_TRUE(owed[0].real);
      EXPECT_EQ(static_cast<float>(owed[0].value), held);
      EXPECT_TRUE(project->Upload());
      EXPECT_EQ(ReadDevice(*transmitter).limits[0], held) << "put back as the device held it";
      EXPECT_EQ(Owed(), std::vector<bool>(5, false));
      context = nullptr;
      EndOnlineProject(project);
      if (HasFailure()) return;
    }
  }
}

// A saved DTM that owes the device a value it cannot hold (NaN; an older save keeps what is owed as
// a marked kept variable) is refused at the load with a word to the frame, in every form; an
// ordinary value kept that way is taken over as owed.
TEST_F(OwedToDevice, ASavedNaNIsRefusedWithAWordToTheFrame) {
  for (const kv::frame::PersistKind kind :
       {kv::frame::PersistKind::Bag, kv::frame::PersistKind::Stream, kv::frame::PersistKind::Storage}) {
    for (const float kept : {std::numeric_limits<float>::quiet_NaN(), 95.0f}) {
      SCOPED_TRACE(std::string(kv::frame::PersistKindName(kind)) + ", kept " + std::to_string(kept));
      kv::frame::ProjectFile file;
      {
        project = std::make_unique<FrameProject>(loop, transmitter, Settings());
        ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
        context = ContextOf(*project);
        jobstest::SetOffline(context.Get(), "kept_func1_hi_hi_lim", Variant(kept));
        kv::ComPtr<IDDStatus> offline;
        ASSERT_EQ(context->get_Status(i_ddmaTOffline, offline.ReleaseAndGetAddressOf()), S_OK);
        kv::ComPtr<ICDDDefinition> definition;
        ASSERT_EQ(offline->get_Definition("kept_func1_hi_hi_lim", definition.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(offline->SetVariableToBeWritten(definition.Get(), true), S_OK);
        SaveAndEnd(kind, file);
        if (HasFatalFailure()) return;
      }
      project = std::make_unique<FrameProject>(loop, transmitter, Settings());
      const auto opened = project->Open(file);
      if (std::isnan(kept)) {
        EXPECT_FALSE(opened);
        EXPECT_NE(project->Log().Text().find(EnglishStdText(idOwedLoadRefused)), std::string::npos)
            << project->Log().Text();
        project->Teardown();
        project.reset();
      } else {
        ASSERT_TRUE(opened) << opened.message;
        context = ContextOf(*project);
        EXPECT_TRUE(Owed()[0]);
        EXPECT_FALSE(ToBeWritten(context.Get(), 1, "kept_func1_hi_hi_lim"));
        context = nullptr;
        EndOnlineProject(project);
      }
      if (HasFailure()) return;
    }
  }
}

// An SDK module's write of the upper limit by slot and index that the device takes settles what
// the failed download owed: the next connection leaves the module's value in the device.
TEST_F(OwedToDevice, AnSdkWriteBySlotAndIndexSettles) {
  StartUploaded(Settings());
  if (HasFatalFailure()) return;
  Written written;
  FailAtTheUpperLimit(1.0f, written);
  ASSERT_TRUE(Owed()[0]);
  // The next connection's put-back of the upper limit is refused: it stays owed.
  Fresh();
  transmitter->Faults().Add({RequestKind::Write, 1, 16 + kHiHiIndex, 0, FaultAction::ErrorCode, "B5", 0});
  std::size_t from = project->Log().Size();
  ASSERT_TRUE(project->Invoke(10009));
  RunUntil([&] { return !ErrorMessages(project->Log(), from).empty(); }, 10000);
  transmitter->Faults().Clear();
  ASSERT_TRUE(Owed()[0]);

  const float module = 90.25f;
  uint32_t bits = 0;
  std::memcpy(&bits, &module, 4);
  const SdkOutcome byModule =
      SdkWrite(1, 16 + kHiHiIndex, {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
  ASSERT_EQ(byModule.status, 5) << byModule.error;
  EXPECT_EQ(PeekFloat(*transmitter, BlockType::Function, 1, kHiHiIndex), module);
  EXPECT_FALSE(Owed()[0]) << "the module's write settled the upper limit";

  Fresh();
  from = project->Log().Size();
  EXPECT_TRUE(project->Invoke(10009));
  RunUntil([&] { return Owed() == std::vector<bool>(5, false); }, 10000);
  EXPECT_EQ(PeekFloat(*transmitter, BlockType::Function, 1, kHiHiIndex), module) << ErrorMessages(project->Log(), from);
}

// A write of the function block's mode to AUTO (the online view's write through the model, an SDK
// module's by slot and index) while an alarm limit of the block is still owed would measure with
// that alarm switched off: it is refused, says why and names the limit, and the block stays out of
// service. Once the limit is put back, or with nothing owed, the same write is taken.
TEST_F(OwedToDevice, AModeWriteWaitsForTheLimitsOfItsBlock) {
  constexpr int32_t kModeIndex = 16 + 5;
  constexpr uint8_t kAuto = 0x08, kOutOfService = 0x80;
  const std::string refusalText = EnglishStdText(idOwedHeldOutOfService);
  enum class Path { Model, Sdk };
  enum class Owing { LimitOwed, LimitPutBack, Nothing };
  struct Case {
    const char* name;
    Path path;
    Owing owing;
  };
  const Case kCases[] = {
      {"online write, a limit owed", Path::Model, Owing::LimitOwed},
      {"SDK write, a limit owed", Path::Sdk, Owing::LimitOwed},
      {"online write, the limit put back at the next connection", Path::Model, Owing::LimitPutBack},
      {"SDK write, the limit put back at the next connection", Path::Sdk, Owing::LimitPutBack},
      {"online write, nothing owed", Path::Model, Owing::Nothing},
      {"SDK write, nothing owed", Path::Sdk, Owing::Nothing},
  };
  // Each case starts from the transmitter as it came, every block in AUTO.
  const kv::devicesim::Memory baseline = transmitter->GetMemory();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TearDown();
    transmitter->GetMemory() = baseline;
    StartUploaded(Settings());
    if (HasFatalFailure()) return;
    if (c.owing != Owing::Nothing) {
      Written written;
      FailAtTheUpperLimit(1.0f, written);
      // The next connection cannot put the upper limit back: it stays owed, the blocks out of service.
      Fresh();
      transmitter->Faults().Add({RequestKind::Write, 1, 16 + kHiHiIndex, 0, FaultAction::ErrorCode, "B5", 0});
      const std::size_t from = project->Log().Size();
      ASSERT_TRUE(project->Invoke(10009));
      RunUntil([&] { return !ErrorMessages(project->Log(), from).empty(); }, 10000);
      transmitter->Faults().Clear();
      ASSERT_TRUE(Owed()[0]);
      ASSERT_EQ(ReadDevice(*transmitter).modes[2], kOutOfService);
      if (c.owing == Owing::LimitPutBack) {
        Fresh();
        ASSERT_TRUE(project->Invoke(10009));
        RunUntil([&] { return Owed() == std::vector<bool>(5, false); }, 10000);
        ASSERT_EQ(Owed(), std::vector<bool>(5, false));
      }
    }
    const bool refused = c.owing == Owing::LimitOwed;
    transmitter->ClearLog();
    std::string told;
    if (c.path == Path::Model) {
      // The online view's write is synchronous by the model's contract.
      const NoNestedDeviceWaits::SynchronousCall synchronous(noNestedDeviceWaits);
      const jobstest::WriteOutcome outcome =
          jobstest::WriteValue(context.Get(), i_ddmaTOnline, "func1_target_mode", Variant(int32_t{kAuto}));
      EXPECT_EQ(outcome.result == i_BI_SUCCESS, !refused) << outcome.result;
      if (outcome.variable) {
        EXPECT_EQ(outcome.variable->get_ErrorText(&told), S_OK);
      }
    } else {
      const SdkOutcome outcome = SdkWrite(1, kModeIndex, {kAuto});
      EXPECT_EQ(outcome.status, refused ? -1 : 5) << outcome.error;
      told = outcome.error;
    }
    const std::vector<Request> requests = RequestsInLog(*transmitter);
    const bool sent = std::any_of(requests.begin(), requests.end(), [](const Request& r) {
      return r.kind == RequestKind::Write && r.slot == 1 && r.index == kModeIndex;
    });
    EXPECT_EQ(sent, !refused) << "the mode write reaches the device";
    EXPECT_EQ(ReadDevice(*transmitter).modes[2], refused ? kOutOfService : kAuto);
    if (refused) {
      EXPECT_NE(told.find(refusalText), std::string::npos) << told;
      EXPECT_NE(told.find(kLimitLabels[0]), std::string::npos) << told;
      EXPECT_TRUE(Owed()[0] && Owed()[4]) << "the limit and the mode stay owed";
    }
  }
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
    for (const char* name : kOwedNames) owed.push_back(IsOwed(rig.model.context.Get(), name));
    for (std::size_t l = 0; l < 2; ++l) written.took[l] = !marked(kLimitNames[l]);
    Judge("after the cancel", ReadDevice(*rig.transmitter), before, written, told, owed, Settled::Everything);
    if (HasFailure()) return;
  }
}

}  // namespace
