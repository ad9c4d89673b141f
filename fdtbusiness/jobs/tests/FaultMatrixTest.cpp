// The real DTM under device faults: one table over the operations (upload, download, reconnect),
// the request a fault hits (the connect, the directory's first read, the first, middle and last of
// the operation's own reads or writes) and every fault the simulated transmitter offers. Each cell
// starts from a channel set and no connection, as the frame leaves a DTM, with the device as the
// clean runs left it; every request must end, the operation within the device time-out and one
// time-out scan more than it takes without the fault, and the frame must hear the truth. A failed
// upload changes no offline value and leaves the persisted DTM as it was; a failed download leaves
// each value it did not write marked to be written, and the device's blocks in the modes they had
// before it, or tells the frame which block may be left in which mode; a clean upload afterwards
// succeeds without the frame's help and finds every block in its mode again, and the next clean
// download sends every write of a clean run.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddmodel/items/CDDMethod.h"  // the access values
#include "devicesim/Transmitter.h"
#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/jobs/tests/OfflineWrite.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"

namespace {

using kv::devicesim::FaultAction;
using kv::devicesim::Request;
using kv::devicesim::RequestKind;
using kv::frame::FrameProject;
using kv::frame::StepResult;
using namespace kv::realdtm::testing;

constexpr const char* kUploadMenu = "download_variables";  // read from the device
constexpr const char* kDownloadMenu = "upload_variables";  // written to it
constexpr uint32_t kDeviceTimeout = 5000;                  // the rig's registry Timeout
// What an operation may take beyond its clean run: the device time-out and one time-out scan.
constexpr uint32_t kFaultAllowance = kDeviceTimeout + kv::fdtbusiness::CDDCommWrapper::kScanInterval;

enum class Operation { Upload, Download, Reconnect };
enum class Target { Connect, Directory, First, Middle, Last };

const char* Name(Operation o) {
  return o == Operation::Upload ? "upload" : o == Operation::Download ? "download" : "reconnect";
}
const char* Name(Target t) {
  static constexpr const char* kNames[] = {"connect", "directory", "first", "middle", "last"};
  return kNames[static_cast<int>(t)];
}

struct FaultCase {
  const char* name;
  FaultAction action;
  std::string text = {};
  int32_t number = 0;
};

// Every fault the transmitter offers; a late answer comes after the time-out scan has ended its
// request, whenever the scan runs.
const std::vector<FaultCase>& Faults() {
  static const std::vector<FaultCase> faults = {
      {"error code", FaultAction::ErrorCode, "B5"},
      {"communication error", FaultAction::CommunicationError, "busy"},
      {"unprefixed communication error", FaultAction::UnprefixedCommunicationError, "unknownError"},
      {"empty answer", FaultAction::EmptyAnswer},
      {"malformed answer", FaultAction::MalformedAnswer},
      {"stray character in the bytes", FaultAction::StrayCharacter},
      {"other bus address", FaultAction::OtherBusAddress, "", 9},
      {"other reference", FaultAction::Reference, "KVSIM-OTHER"},
      {"no answer", FaultAction::NoAnswer},
      {"duplicate answer", FaultAction::DuplicateAnswer},
      {"late answer", FaultAction::LateAnswer, "", static_cast<int32_t>(kFaultAllowance + 100)},
      {"other invoke id", FaultAction::OtherInvokeId},
      {"refused", FaultAction::Refuse},
      {"request call fails", FaultAction::FailHresult},
      {"abort", FaultAction::AbortCurrent},
      {"abort without reference", FaultAction::AbortEmpty},
      {"abort with a stale reference", FaultAction::AbortStale},
  };
  return faults;
}

// Whether the fault changes anything for a request of that kind: another bus address or reference
// is content of a connect answer only, and only a read answer carries bytes.
bool Applies(FaultAction action, RequestKind kind) {
  switch (action) {
    case FaultAction::OtherBusAddress:
    case FaultAction::Reference: return kind == RequestKind::Connect;
    case FaultAction::StrayCharacter: return kind == RequestKind::Read;
    default: return true;
  }
}

// Whether the fault makes the request fail: a duplicate answer is dropped, and another bus address
// or reference in a connect answer is taken as the channel gives it.
bool Fails(FaultAction action) {
  return action != FaultAction::DuplicateAnswer && action != FaultAction::OtherBusAddress &&
         action != FaultAction::Reference;
}

// The same request kind to the same address (the connection's reference differs from run to run).
bool SameAddress(const Request& a, const Request& b) {
  return a.kind == b.kind && a.slot == b.slot && a.index == b.index;
}

// The writes among requests, by address and bytes.
std::vector<std::string> Writes(const std::vector<Request>& requests) {
  std::vector<std::string> writes;
  for (const Request& r : requests)
    if (r.kind == RequestKind::Write)
      writes.push_back(std::to_string(r.slot) + "/" + std::to_string(r.index) + " " +
                       std::to_string(r.data ? r.data->size() : 0) + " bytes");
  return writes;
}

// One operation's clean run: the requests it sends and the virtual time it takes.
struct CleanRun {
  std::vector<Request> requests;
  std::size_t connectRequests = 0;  // the leading requests that connect and check the device
  uint32_t duration = 0;
};

struct FaultMatrix : RealDtmTest {
  std::unique_ptr<FrameProject> project;
  kv::ComPtr<IDDContext> context;
  // Variables of both transfer lists that take an offline edit and are written by a download.
  std::vector<std::string> edited;
  std::vector<float> original;

  void TearDown() override {
    context = nullptr;
    EndOnlineProject(project);
  }

  // From any state back to what the frame leaves: communication released and the channel set again.
  void Fresh() {
    const std::size_t from = project->Log().Size();
    const StepResult released = project->ReleaseCommunication();
    ASSERT_TRUE(released) << released.message << "\n" << project->Log().Text(from);
    ASSERT_TRUE(project->SetCommunication()) << project->Log().Text(from);
  }

  // The edit of the n-th cell: each value differs from what the device holds.
  void Edit(int cell) {
    for (std::size_t i = 0; i < edited.size(); ++i) {
      jobstest::SetOffline(context.Get(), edited[i].c_str(), Variant(EditedValue(i, cell)));
    }
  }
  // The clean runs edit with cell 0; the device holds that edit at each cell's start.
  float EditedValue(std::size_t i, int cell) const {
    return original[i] + 0.25f * static_cast<float>(cell == 0 ? 1 : 2 + cell % 2);
  }

  // Runs the operation; the finished event's result ("True", "False" or "none") and its tick.
  std::pair<std::string, uint32_t> Run(Operation operation) {
    const std::size_t from = project->Log().Size();
    const StepResult result = operation == Operation::Upload     ? project->Upload()
                              : operation == Operation::Download ? project->Download()
                                                                 : project->Invoke(10009);
    const char* event = operation == Operation::Upload     ? "OnUploadFinished"
                        : operation == Operation::Download ? "OnDownloadFinished"
                                                           : "OnInvokedFunctionFinished";
    const auto at = project->Log().Find(event, from);
    if (result.outcome == kv::frame::Outcome::TimedOut || !at) return {"none", loop.GetTickCount()};
    const kv::frame::LogEntry& entry = project->Log().Entries()[*at];
    return {entry.arguments.size() >= 2 ? entry.arguments[1] : "?", entry.tick};
  }

  CleanRun Measure(Operation operation, const CleanRun* connect) {
    CleanRun run;
    Fresh();
    if (operation == Operation::Download) Edit(0);
    transmitter->ClearLog();
    const uint32_t start = loop.GetTickCount();
    const auto [result, end] = Run(operation);
    EXPECT_EQ(result, "True") << Name(operation) << "\n" << project->Log().Text();
    run.duration = end - start;
    run.requests = RequestsInLog(*transmitter);
    run.connectRequests = connect ? connect->requests.size() : run.requests.size();
    if (connect) {
      // An operation from a channel without connection connects first, as the reconnect does.
      EXPECT_GT(run.requests.size(), run.connectRequests) << Name(operation);
      for (std::size_t i = 0; i < run.connectRequests && i < run.requests.size(); ++i)
        EXPECT_TRUE(SameAddress(run.requests[i], connect->requests[i])) << Name(operation) << " request " << i;
    }
    return run;
  }

  // The request a target names in an operation's clean run: the connect, the directory's first
  // read, or the first, middle or last of the operation's own requests of its kind (an upload's
  // reads, a download's writes; a reconnect's requests).
  static std::size_t Position(const CleanRun& run, Target target, Operation operation) {
    if (target == Target::Connect) return 0;
    if (target == Target::Directory) {
      const auto header = std::find_if(run.requests.begin(), run.requests.end(), [](const Request& r) {
        return r.kind == RequestKind::Read && r.slot == 1 && r.index == 0;
      });
      return static_cast<std::size_t>(header - run.requests.begin());
    }
    std::vector<std::size_t> own;
    const std::size_t from = operation == Operation::Reconnect ? 0 : run.connectRequests;
    const RequestKind kind = operation == Operation::Download ? RequestKind::Write : RequestKind::Read;
    for (std::size_t i = from; i < run.requests.size(); ++i)
      if (operation == Operation::Reconnect || run.requests[i].kind == kind) own.push_back(i);
    if (own.empty()) return 0;
    return target == Target::First ? own.front() : target == Target::Middle ? own[own.size() / 2] : own.back();
  }
};

TEST_F(FaultMatrix, EveryRequestEndsAndEveryOperationTellsTheTruth) {
  project = std::make_unique<FrameProject>(loop, transmitter, Settings());
  ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
  context = ContextOf(*project);
  ASSERT_TRUE(context);
  ASSERT_TRUE(project->Upload()) << project->Log().Text();

  // The edited variables: floats of both lists whose offline edit is marked to be written.
  const std::vector<std::string> read = MenuVariables(context.Get(), kUploadMenu);
  for (const std::string& name : MenuVariables(context.Get(), kDownloadMenu)) {
    if (std::find(read.begin(), read.end(), name) == read.end()) continue;
    const Variant value = OfflineValue(context.Get(), name);
    if (value.Type() != VT_R4) continue;
    jobstest::SetOffline(context.Get(), name.c_str(), Variant(value.R4() + 0.25f));
    if (OfflineValue(context.Get(), name) == Variant(value.R4() + 0.25f) && ToBeWritten(context.Get(), 1, name)) {
      edited.push_back(name);
      original.push_back(value.R4());
    }
    jobstest::SetOffline(context.Get(), name.c_str(), value);
  }
  ASSERT_GE(edited.size(), 3u) << "too few variables to watch the download";

  const CleanRun reconnect = Measure(Operation::Reconnect, nullptr);
  const CleanRun upload = Measure(Operation::Upload, &reconnect);
  const CleanRun download = Measure(Operation::Download, &reconnect);
  ASSERT_FALSE(HasFailure());
  // Each cell starts with the device as the clean runs left it: a failed download may leave a
  // block out of service, which would change the requests the next cell sends.
  const kv::devicesim::Memory device = transmitter->GetMemory();

  int cell = 0;
  for (Operation operation : {Operation::Upload, Operation::Download, Operation::Reconnect}) {
    const CleanRun& clean = operation == Operation::Upload     ? upload
                            : operation == Operation::Download ? download
                                                               : reconnect;
    std::vector<std::size_t> hit;
    for (Target target : {Target::Connect, Target::Directory, Target::First, Target::Middle, Target::Last}) {
      const std::size_t position = Position(clean, target, operation);
      if (std::find(hit.begin(), hit.end(), position) != hit.end()) continue;  // the same request as another target
      hit.push_back(position);
      const Request& request = clean.requests.at(position);
      for (const FaultCase& fault : Faults()) {
        if (!Applies(fault.action, request.kind)) continue;
        ++cell;
        SCOPED_TRACE(std::string(Name(operation)) + ", " + Name(target) + " request (" + std::to_string(position) +
                     ", " + kv::devicesim::RequestKindName(request.kind) + "), " + fault.name);
        Fresh();
        if (HasFatalFailure()) return;
        transmitter->GetMemory() = device;
        Edit(cell);
        const std::map<std::string, Variant> before =
            operation == Operation::Upload ? OfflineValues(context.Get()) : std::map<std::string, Variant>{};
        const std::vector<uint8_t> persisted =
            operation == Operation::Upload ? PersistedDtm(*project, true) : std::vector<uint8_t>{};
        const std::vector<uint8_t> modesBefore = TargetModes(*transmitter);
        transmitter->Faults().Clear();
        transmitter->ClearLog();
        transmitter->Faults().Add(FaultOn(clean.requests, position, fault.action, fault.text, fault.number));
        const std::size_t from = project->Log().Size();
        const uint32_t start = loop.GetTickCount();
        const auto [result, end] = Run(operation);
        transmitter->Faults().Clear();
        const bool fails = Fails(fault.action);

        // It ends, in time, and tells the truth.
        EXPECT_EQ(result, fails ? "False" : "True") << project->Log().Text(from);
        // A late answer holds the serial link until it comes: a disconnect after the failure is
        // answered only after it.
        const uint32_t heldLink =
            fault.action == FaultAction::LateAnswer
                ? static_cast<uint32_t>(fault.number) - kFaultAllowance + 2 * project->Settings().channel.latency
                : 0;
        EXPECT_LE(end - start, clean.duration + kFaultAllowance + heldLink) << "clean run: " << clean.duration << " ms";
        if (operation != Operation::Reconnect) {
          const char* failed = operation == Operation::Upload ? "Upload Failed!" : "Download Failed!";
          const auto& entries = project->Log().Entries();
          const bool told = std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end(),
                                        [&](const kv::frame::LogEntry& e) {
                                          return e.member == "OnErrorMessage" && e.arguments.size() == 2 &&
                                                 e.arguments[1].find(failed) != std::string::npos;
                                        });
          EXPECT_EQ(told, fails) << project->Log().Text(from);
        }
        // A failed upload changes no offline value, nor anything else of the persisted DTM.
        if (operation == Operation::Upload && fails) {
          EXPECT_EQ(OfflineValues(context.Get()), before);
          EXPECT_TRUE(PersistedDtm(*project, true) == persisted) << "the persisted DTM changed";
        }
        // A download leaves every block in the mode it had before, or tells the frame which block
        // may be left in which mode.
        if (operation == Operation::Download) {
          const std::vector<uint8_t> modesAfter = TargetModes(*transmitter);
          const std::string told = ErrorMessages(project->Log(), from);
          for (std::size_t b = 0; b < modesAfter.size(); ++b) {
            if (modesAfter[b] == modesBefore[b]) continue;
            EXPECT_NE(told.find("could be put back"), std::string::npos)
                << kBlockNames[b] << " left in mode " << int(modesAfter[b]) << " untold\n"
                << project->Log().Text(from);
            EXPECT_NE(told.find(kBlockNames[b]), std::string::npos)
                << kBlockNames[b] << " left in mode " << int(modesAfter[b]) << " not named\n"
                << told;
          }
        }
        // A failed download leaves what it did not write marked to be written.
        std::vector<bool> marked;
        for (const std::string& name : edited) marked.push_back(ToBeWritten(context.Get(), 1, name));

        // The next clean upload succeeds without the frame's help, and shows what the device holds.
        const StepResult recovered = project->Upload();
        EXPECT_TRUE(recovered) << recovered.message << "\n" << project->Log().Text(from);
        if (operation == Operation::Download && recovered) {
          for (std::size_t i = 0; i < edited.size(); ++i) {
            const bool written = OfflineValue(context.Get(), edited[i]) == Variant(EditedValue(i, cell));
            EXPECT_TRUE(written || marked[i]) << edited[i] << " neither written nor marked to be written";
            if (!fails) {
              EXPECT_TRUE(written) << edited[i];
            }
          }
          // Every block is in its mode again, and the next clean download sends every write a
          // clean run sends: none is skipped for a block the failed one left out of service.
          EXPECT_EQ(TargetModes(*transmitter), modesBefore) << project->Log().Text(from);
          transmitter->ClearLog();
          const StepResult again = project->Download();
          EXPECT_TRUE(again) << again.message << "\n" << project->Log().Text(from);
          EXPECT_EQ(Writes(RequestsInLog(*transmitter)), Writes(clean.requests));
          EXPECT_EQ(TargetModes(*transmitter), modesBefore);
        }
        if (HasFailure()) return;  // one cell's story is enough to read
      }
    }
  }
  RecordProperty("cells", cell);
}

}  // namespace
