#pragma once
// Test rig for driving the real DTM ("KvFdtMainOem.CFDT12BO" with the business object, engine,
// device package and communication behind it) under the frame stand-in, against the simulated
// transmitter, on the virtual loop. The registry is a copy of the one the build tree wrote, so
// every deliverable is created by ProgID as installed; every wait is bounded in virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "devicesim/Transmitter.h"
#include "frame/FrameProject.h"
#include "platform/loop/Fiber.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"

namespace kv::realdtm::testing {

// Loads the build tree's registry into `registry` and sets the device time-out; false with `error`.
bool LoadBuildRegistry(kv::Registry& registry, std::string& error);

// Frame settings for the real main object with a frame time-out well above the device's.
kv::frame::ProjectSettings RealDtmSettings();

// The model of the DTM, as the main object hands out its business object's context; null when
// there is none.
kv::ComPtr<IDDContext> ContextOf(kv::frame::FrameProject& project);

// The value of a variable in the given data set (i_ddmaTOnline / i_ddmaTOffline) as a Variant
// (empty when the variable or its value cannot be had; the failing step is reported to gtest).
Variant ValueOf(IDDContext* context, int32_t access, const std::string& name);
inline Variant OfflineValue(IDDContext* context, const std::string& name) { return ValueOf(context, 1, name); }
// The DTM's FDT state (__BRV__FDTDTMState), -1 when unreadable.
int32_t FdtStateOf(IDDContext* context);

// Writes the float's big-endian bytes over the first four bytes of a parameter in the
// transmitter's memory, keeping what follows (a status byte); false when there is no such
// parameter of at least four bytes.
bool PokeFloat(kv::devicesim::Transmitter& transmitter, kv::devicesim::BlockType type, int32_t number,
               int32_t relativeIndex, float value);
// The float in the first four bytes of a parameter (big-endian); nullopt when there is none.
std::optional<float> PeekFloat(const kv::devicesim::Transmitter& transmitter, kv::devicesim::BlockType type,
                               int32_t number, int32_t relativeIndex);

// The three blocks' target modes as the transmitter holds them (physical, transducer, function
// block; 0 for one it lacks), and how the DTM names each block to the frame.
std::vector<uint8_t> TargetModes(const kv::devicesim::Transmitter& transmitter);
inline constexpr const char* kBlockNames[] = {"Physical Block", "Transducer Block", "Function Block"};
// The frame's error messages from log entry `from` on, one after another, each ended by a line feed.
std::string ErrorMessages(const kv::frame::EventLog& log, std::size_t from);
// The English text of an entry of the object model's string table (the part before its first bar).
std::string EnglishStdText(uint32_t id);

// ---- the data sets, as a test compares them around an operation
// Every variable's value in the offline data set but the DTM's own reserved ones ("__BRV__..."),
// by name: what an upload may change only when it succeeds.
std::map<std::string, Variant> OfflineValues(IDDContext* context);
// Whether a variable is marked to be written in a data set (i_ddmaTOnline / i_ddmaTOffline).
bool ToBeWritten(IDDContext* context, int32_t access, const std::string& name);
// What the DTM owes the device (the engine's state), in the order it is put back; and whether the
// named device variable is owed something.
std::vector<OwedDeviceValue> OwedValues(IDDContext* context);
bool IsOwed(IDDContext* context, const std::string& name);
// The names of a menu's variable items, in menu order (offline access).
std::vector<std::string> MenuVariables(IDDContext* context, const std::string& menu);

// ---- the persisted DTM
// The business object's private data of the DTM saved as a property bag (empty, with a gtest
// failure, when the save fails). With `maskStamps` the availability and the last-set time are
// zeroed in the records of the DTM's own variables: the reserved "__BRV__..." ones, whose values
// follow its operations (connection, FDT state, progress) and are zeroed too, and the bus
// parameters "_BRVGSD_...", whose single storage the online data set shares (a connection marks
// them to be read again) and whose channel protection each save's channel set-up reads, stamping
// it with the time of the save. So saves of a DTM whose data did not change compare equal.
std::vector<uint8_t> PersistedDtm(kv::frame::FrameProject& project, bool maskStamps);

// ---- the requests an operation sends, and a fault on one of them
// The requests the transmitter took from log line `from` on (its "> " lines), as read; requests it
// could not read are left out.
std::vector<kv::devicesim::Request> RequestsInLog(const kv::devicesim::Transmitter& transmitter, std::size_t from = 0);
// A fault on the request at `position` of `requests`, the requests of a run that is repeated with
// the fault added just before it: the same kind and address, and the occurrence counted from the
// run's start.
kv::devicesim::Fault FaultOn(const std::vector<kv::devicesim::Request>& requests, std::size_t position,
                             kv::devicesim::FaultAction action, std::string text = {}, int32_t number = 0);

// Advances the virtual loop in steps of `stepMs` until `done` holds or `timeoutMs` have passed;
// whether `done` held.
bool RunUntil(kv::VirtualLoop& loop, const std::function<bool()>& done, uint32_t timeoutMs, uint32_t stepMs = 10);

// Fails the test for each device wait that nested on the thread's stack during its life: such a
// wait holds a frame that waits nested on the DTM until the frame's own time-out. A call the test
// makes and waits for itself, synchronous by its contract (the engine's ReadVariable), may wait
// nested for its scope (SynchronousCall).
class NoNestedDeviceWaits {
public:
  NoNestedDeviceWaits()
      : previous_(kv::SetNestedDeviceWaitHandler([this](const char* at) {
          if (synchronousCalls_ == 0) where_.emplace_back(at ? at : "");
        })) {}
  NoNestedDeviceWaits(const NoNestedDeviceWaits&) = delete;
  NoNestedDeviceWaits& operator=(const NoNestedDeviceWaits&) = delete;
  ~NoNestedDeviceWaits() {
    kv::SetNestedDeviceWaitHandler(std::move(previous_));
    for (const std::string& where : where_) {
      if (tolerated_.empty())
        ADD_FAILURE() << "a device wait nested on the thread's stack in " << where;
      else
        std::fprintf(stderr, "a device wait nested on the thread's stack in %s (%s)\n", where.c_str(),
                     tolerated_.c_str());
    }
  }
  // For a test that drives paths whose synchronous device reads still wait nested (named in `why`):
  // each such wait is written to standard error instead of failing the test.
  void Tolerate(std::string why) { tolerated_ = std::move(why); }

  class SynchronousCall {
  public:
    explicit SynchronousCall(NoNestedDeviceWaits& owner) : owner_(owner) { ++owner_.synchronousCalls_; }
    ~SynchronousCall() { --owner_.synchronousCalls_; }
    SynchronousCall(const SynchronousCall&) = delete;
    SynchronousCall& operator=(const SynchronousCall&) = delete;

  private:
    NoNestedDeviceWaits& owner_;
  };

private:
  kv::NestedDeviceWaitHandler previous_;
  std::vector<std::string> where_;
  std::string tolerated_;
  int synchronousCalls_ = 0;
};

// A frame that waits nested on the DTM from a callback of its loop while the device answers a
// request late: from construction the device answers the request `late` describes late (the log
// cleared first), and once that request reached the device the frame asks for the release of
// communication and waits for it (release), or opens a modal box that closes once `done` holds
// (given the log's length when the box opened). Stop (or the end) ends the watch and the fault;
// times are the loop's (virtual) ones.
class NestedFrameWaitWatch {
public:
  NestedFrameWaitWatch(kv::VirtualLoop& loop, kv::frame::FrameProject& project, kv::devicesim::Transmitter& transmitter,
                       bool release, const kv::devicesim::Fault& late, std::function<bool(std::size_t sentBefore)> done,
                       uint32_t timeoutMs = 60000)
      : loop_(loop), transmitter_(transmitter) {
    transmitter.ClearLog();
    transmitter.Faults().Add(late);
    auto asked = [late](const kv::devicesim::Request& r) {
      return r.kind == late.kind && (!late.slot || r.slot == *late.slot) && (!late.index || r.index == *late.index);
    };
    timer_ = loop.StartTimer(10, [this, &project, release, asked, done = std::move(done), timeoutMs] {
      const std::vector<kv::devicesim::Request> requests = RequestsInLog(transmitter_);
      if (started || std::none_of(requests.begin(), requests.end(), asked)) return;
      started = true;
      startedAt = loop_.Elapsed();
      if (release) {
        released = project.ReleaseCommunication();
        ended = static_cast<bool>(released);
      } else {
        const std::size_t sent = requests.size();
        ended = kv::WaitUntil(
                    loop_, [&] { return done(sent); }, timeoutMs) == kv::WaitResult::Done;
      }
      endedAt = loop_.Elapsed();
    });
  }
  ~NestedFrameWaitWatch() { Stop(); }
  NestedFrameWaitWatch(const NestedFrameWaitWatch&) = delete;
  NestedFrameWaitWatch& operator=(const NestedFrameWaitWatch&) = delete;

  void Stop() {
    if (timer_) (void)loop_.StopTimer(timer_);
    timer_ = 0;
    transmitter_.Faults().Clear();
  }
  // Whether the frame's wait started and has ended (by its event or its time-out).
  bool Over() const { return started && endedAt != 0; }
  uint64_t Took() const { return endedAt - startedAt; }

  bool started = false;
  bool ended = false;  // by the frame's event: the release done, or the box closed
  uint64_t startedAt = 0;
  uint64_t endedAt = 0;
  kv::frame::StepResult released;

private:
  kv::VirtualLoop& loop_;
  kv::devicesim::Transmitter& transmitter_;
  kv::TimerId timer_ = 0;
};

// Fixture base: an in-memory registry loaded from the build tree, the virtual loop as the current
// loop, and a fresh simulated transmitter; a device wait nested on the thread's stack fails the test.
struct RealDtmTest : ::testing::Test {
  NoNestedDeviceWaits noNestedDeviceWaits;
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop scopedLoop{loop};
  std::shared_ptr<kv::devicesim::Transmitter> transmitter = std::make_shared<kv::devicesim::Transmitter>();

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(LoadBuildRegistry(registry, error)) << error;
  }

  static kv::frame::ProjectSettings Settings() { return RealDtmSettings(); }
  static kv::ComPtr<IDDContext> ContextOf(kv::frame::FrameProject& project) {
    return kv::realdtm::testing::ContextOf(project);
  }
  static Variant Offline(IDDContext* context, const char* name) { return OfflineValue(context, name); }
  static int32_t FdtState(IDDContext* context) { return FdtStateOf(context); }
  bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMs, uint32_t stepMs = 10) {
    return kv::realdtm::testing::RunUntil(loop, done, timeoutMs, stepMs);
  }
  // Ends a project that went online: communication released, the DTM torn down, the project gone.
  static void EndOnlineProject(std::unique_ptr<kv::frame::FrameProject>& project) {
    if (project) {
      EXPECT_TRUE(project->ReleaseCommunication());
      EXPECT_TRUE(project->Teardown());
    }
    project.reset();
  }
};

}  // namespace kv::realdtm::testing
