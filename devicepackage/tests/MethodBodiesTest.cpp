// The seven method bodies in the real engine with the real built-in library (watched by a thin
// subclass) against the scripted device: main paths, failing commands in normal and abort runs.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/builtins/CBuiltinLibrary.h"
#include "devicepackage/tests/PackageTestEngine.h"
#include "devicepackage/tests/TransferLists.h"

namespace {

using packagetest::PackageEngine;

// What the watched library objects saw, in order.
std::vector<std::string>* g_Seen = nullptr;

// The real library; records the run's commands, assignments of limits, Abort and SaveValues.
class WatchedLibrary : public CBuiltinLibrary {
public:
  void ReadCommand(const CStrPP& name) override {
    g_Seen->push_back("Read:" + name.str());
    CBuiltinLibrary::ReadCommand(name);
  }
  void WriteCommand(const CStrPP& name) override {
    g_Seen->push_back("Write:" + name.str());
    CBuiltinLibrary::WriteCommand(name);
  }
  bool AssignFloat(const CStrPP& name, float value) override {
    g_Seen->push_back("AssignFloat:" + name.str() + "=" + std::to_string(value));
    return CBuiltinLibrary::AssignFloat(name, value);
  }
  bool Abort(bool show) override {
    g_Seen->push_back("Abort");
    return CBuiltinLibrary::Abort(show);
  }
  using CBuiltinLibrary::Abort;
  int32_t SaveValues() override {
    g_Seen->push_back("SaveValues");
    return CBuiltinLibrary::SaveValues();
  }
};

IBRVBuiltinLibrary* MakeWatchedLibrary(int32_t) { return new WatchedLibrary(); }

class MethodBodies : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(engine.StartInProcess());
    engine.SetFDTState(7);
    engine.bridge.deviceValues = packagetest::DeviceState();
    g_Seen = &seen;
    SetBuiltinLibraryFactory(&MakeWatchedLibrary);
  }
  void TearDown() override {
    SetBuiltinLibraryFactory(nullptr);
    g_Seen = nullptr;
  }

  // Variable `id` with its attributes calculated and `value` held in the online data set.
  void Hold(int32_t id, const CDDCommonVariant& value) {
    engine.Get<CDDVariable>(DD_ACCESS_ONLINE, id, &IProcessingModel::GetVariable);
    engine.SetValue(DD_ACCESS_ONLINE, id, value);
  }
  CDDCommonVariant Held(int32_t id) { return engine.Held(DD_ACCESS_ONLINE, id); }
  bool ToBeWritten(int32_t id) { return engine.StoredVariable(DD_ACCESS_ONLINE, id)->getToBeWritten(); }
  // What the methods owe the device, as the engine keeps it; a test names an owed item by the
  // package's kept variable of it.
  static int32_t DeviceOf(int32_t kept) {
    for (const PackageOwedItem& item : devicepackage::OwedItems())
      if (item.kept == kept) return item.device;
    ADD_FAILURE() << kept << " keeps no owed item";
    return 0;
  }
  void Owe(int32_t id, int value) { OweValue(id, CDDCommonVariant(value)); }
  void Settle(int32_t id) { engine.model->Owed().Settle(DeviceOf(id)); }
  std::optional<int> Owed(int32_t id) {
    const std::optional<CDDCommonVariant> owed = OwedValue(id);
    return owed ? std::optional<int>(static_cast<int>(owed->getLong())) : std::nullopt;
  }
  std::optional<float> OwedFloat(int32_t id) {
    const std::optional<CDDCommonVariant> owed = OwedValue(id);
    return owed ? std::optional<float>(owed->getFloat()) : std::nullopt;
  }
  std::optional<CDDCommonVariant> OwedValue(int32_t id) {
    CDDCommonVariant value;
    if (!engine.model->GetOwedValue(DeviceOf(id), &value)) return std::nullopt;
    return value;
  }
  void OweValue(int32_t id, const CDDCommonVariant& value) { EXPECT_TRUE(engine.model->OweValue(DeviceOf(id), value)); }
  // From now on `command` fails on the bus (0: every command succeeds).
  void FailOnly(int32_t command) {
    engine.bridge.rules.clear();
    if (command == 0) return;
    FakeBridge::Answer failed;
    failed.ok = false;
    failed.result = BI_COMM_ERR;
    engine.bridge.AddRule(command, -1, failed);
  }
  // Runs method `method` through the engine for the variable `object` as the data set holds it
  // (0: no object); the bridge's log and the library's record start empty.
  int32_t Run(int32_t method, int32_t object, bool isAbort = false) {
    engine.bridge.calls.clear();
    seen.clear();
    std::unique_ptr<CDDObject> bound;
    if (object != 0) {
      std::unique_ptr<CDDDefinition> definition = engine.Definition(object, DD_ACCESS_ONLINE);
      bound.reset(engine.online.ReadObject(*definition));
    }
    std::unique_ptr<CDDDefinition> definition = engine.Definition(method, DD_ACCESS_ONLINE);
    return engine.model->ExecuteMethod(DD_ACCESS_ONLINE, definition.get(), bound.get(), isAbort);
  }
  std::vector<const FakeBridge::Call*> Writes() {
    std::vector<const FakeBridge::Call*> out;
    for (const FakeBridge::Call& call : engine.bridge.calls) {
      if (call.operation == i_ddcoTWrite) out.push_back(&call);
    }
    return out;
  }
  std::vector<int32_t> Commands() {
    std::vector<int32_t> out;
    for (const FakeBridge::Call& call : engine.bridge.calls) out.push_back(call.commandId);
    return out;
  }
  std::vector<int32_t> WrittenCommands() {
    std::vector<int32_t> out;
    for (const FakeBridge::Call* call : Writes()) out.push_back(call->commandId);
    return out;
  }
  bool Saved() { return !seen.empty() && seen.back() == "SaveValues"; }
  bool Aborted() { return !seen.empty() && seen.back() == "Abort"; }
  // A run that ends normally saves its values last; a stopped one aborts last.
  void ExpectEndOf(int32_t result) {
    EXPECT_EQ(Saved(), result == BI_SUCCESS);
    EXPECT_EQ(Aborted(), result == BI_ABORT);
  }

  PackageEngine<> engine;
  std::vector<std::string> seen;
};

TEST_F(MethodBodies, SimulationCheckWithoutItsVariableChangesNothing) {
  Hold(35, CDDCommonVariant(0x10000200L));
  EXPECT_EQ(Run(36, 0), BI_SUCCESS);
  EXPECT_EQ(Held(35).getLong(), 0x10000200L);
  EXPECT_EQ(seen, (std::vector<std::string>{"SaveValues"}));
  EXPECT_TRUE(engine.bridge.calls.empty());
}

TEST_F(MethodBodies, FactoryResetWritesAChosenResetAtOnce) {
  const struct {
    int choice;
    bool failWrite, isAbort;
    int32_t result;
    bool written;
    int selectorAfter;
  } cases[] = {
      {0, false, false, BI_SUCCESS, false, 0}, {1, false, false, BI_SUCCESS, true, 0},
      {4, false, false, BI_SUCCESS, true, 0},  {1, true, false, BI_ABORT, true, 1},
      {4, true, true, BI_SUCCESS, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.choice) + (c.failWrite ? " failing" : "") + (c.isAbort ? " abort run" : ""));
    FailOnly(c.failWrite ? 299 : 0);
    Hold(39, CDDCommonVariant(c.choice));
    EXPECT_EQ(Run(40, 39, c.isAbort), c.result);
    const std::vector<const FakeBridge::Call*> writes = Writes();
    ASSERT_EQ(writes.size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(writes[0]->commandId, 299);
      EXPECT_EQ(writes[0]->request.at(38).getLong(), c.choice);
    }
    EXPECT_EQ(Held(39).getLong(), c.selectorAfter);
    ExpectEndOf(c.result);
  }
}

TEST_F(MethodBodies, AdjustIndexReplacesOnlyTheDevicesPercentCode) {
  const struct {
    const char* name;
    int unit;
    bool withObject;
    int expected;
    bool saved;
  } cases[] = {
      {"1342", 1342, true, 57, true},
      {"57", 57, true, 57, false},
      {"another code", 1130, true, 1130, false},
      {"no object", 1342, false, 1342, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hold(128, CDDCommonVariant(c.unit));
    EXPECT_EQ(Run(129, c.withObject ? 128 : 0), BI_SUCCESS);
    EXPECT_EQ(Held(128).getLong(), c.expected);
    EXPECT_EQ(Saved(), c.saved);
    EXPECT_TRUE(engine.bridge.calls.empty());
  }
}

// The preset of the alarm limits: each limit the device held is read and owed to it from before
// its switched-off value goes out; the data set keeps the limits it held (the values a download
// writes later), to be written. A failed command switches no further limit off.
TEST_F(MethodBodies, PresetAlarmOwesTheDeviceTheLimitsItSwitchesOff) {
  constexpr int32_t kHiHi = 134, kLoLo = 137, kKeptHiHi = 421, kKeptLoLo = 422;
  const struct {
    const char* name;
    int32_t failing;
    bool isAbort;
    std::optional<float> owedBefore;  // the upper limit, from an earlier download
    int32_t result;
    std::vector<int32_t> commands;
    std::optional<float> owedHiHi, owedLoLo;
  } cases[] = {
      {"main path", 0, false, std::nullopt, BI_SUCCESS, {375, 376, 381, 382}, 120.0f, -20.0f},
      // A failed read is tried once more (the built-in's retry).
      {"upper read fails", 375, false, std::nullopt, BI_ABORT, {375, 375}, std::nullopt, std::nullopt},
      {"upper write fails", 376, false, std::nullopt, BI_ABORT, {375, 376}, 120.0f, std::nullopt},
      {"lower read fails", 381, false, std::nullopt, BI_ABORT, {375, 376, 381, 381}, 120.0f, std::nullopt},
      {"lower write fails", 382, false, std::nullopt, BI_ABORT, {375, 376, 381, 382}, 120.0f, -20.0f},
      {"upper write fails in an abort run", 376, true, std::nullopt, BI_SUCCESS, {375, 376}, 120.0f, std::nullopt},
      // The device holds the switched-off limit still: what it is owed stays, and it is not read.
      {"upper limit still owed", 0, false, 95.5f, BI_SUCCESS, {376, 381, 382}, 95.5f, -20.0f},
  };
  // pending: the data set's limits wait to be written (a download's), else they are the device's.
  for (const bool pending : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (pending ? ", limits waiting to be written" : ""));
      FailOnly(c.failing);
      engine.bridge.deviceValues[kHiHi] = CDDCommonVariant(120.0f);
      engine.bridge.deviceValues[kLoLo] = CDDCommonVariant(-20.0f);
      Hold(kHiHi, CDDCommonVariant(90.0f));
      Hold(kLoLo, CDDCommonVariant(10.0f));
      for (int32_t id : {kHiHi, kLoLo})
        engine.online.SetVariableToBeWritten(pending, engine.Definition(id, DD_ACCESS_ONLINE).get());
      Settle(kKeptHiHi);
      Settle(kKeptLoLo);
      if (c.owedBefore) OweValue(kKeptHiHi, CDDCommonVariant(*c.owedBefore));
      EXPECT_EQ(Run(267, 133, c.isAbort), c.result);
      EXPECT_EQ(Commands(), c.commands);
      for (const FakeBridge::Call* write : Writes()) {
        if (write->commandId == 376) {
          EXPECT_EQ(packagetest::FloatBits(write->request.at(kHiHi)), 0x7F7FC99Eu);
        } else if (write->commandId == 382) {
          EXPECT_EQ(packagetest::FloatBits(write->request.at(kLoLo)), 0xFF7FC99Eu);
        }
      }
      // What the device held is owed, also when the write of its switched-off value failed (it may
      // have reached the device); a limit never switched off is owed nothing.
      EXPECT_EQ(OwedFloat(kKeptHiHi), c.owedHiHi);
      EXPECT_EQ(OwedFloat(kKeptLoLo), c.owedLoLo);
      // The data set keeps the real limits, never the device's nor the switched-off ones; every
      // limit that may have been switched off stays to be written.
      EXPECT_FLOAT_EQ(Held(kHiHi).getFloat(), 90.0f);
      EXPECT_FLOAT_EQ(Held(kLoLo).getFloat(), 10.0f);
      EXPECT_EQ(ToBeWritten(kHiHi), pending || c.owedHiHi.has_value());
      EXPECT_EQ(ToBeWritten(kLoLo), pending || c.owedLoLo.has_value());
      ExpectEndOf(c.result);
    }
}

// Every owed item is put back in the package's order (the alarm limits while the blocks are still
// out of service), and a write the device takes settles its item, while a write for a while (the
// function block's MAN) does not.
TEST_F(MethodBodies, BackToOldModePutsBackTheAlarmLimitsFirst) {
  FailOnly(0);
  OweValue(421, CDDCommonVariant(120.0f));
  OweValue(422, CDDCommonVariant(-20.0f));
  Owe(271, 8);
  Settle(269);
  Settle(270);
  EXPECT_EQ(Run(273, 0), BI_SUCCESS);
  EXPECT_EQ(WrittenCommands(), (std::vector<int32_t>{376, 382, 361, 361}));
  const std::vector<const FakeBridge::Call*> writes = Writes();
  EXPECT_FLOAT_EQ(writes[0]->request.at(134).getFloat(), 120.0f);
  EXPECT_FLOAT_EQ(writes[1]->request.at(137).getFloat(), -20.0f);
  for (int32_t kept : {421, 422, 271}) EXPECT_FALSE(OwedValue(kept)) << kept;
  // The lower limit is refused: it stays owed, and the run stops before the blocks.
  OweValue(421, CDDCommonVariant(120.0f));
  OweValue(422, CDDCommonVariant(-20.0f));
  Owe(271, 8);
  FailOnly(382);
  EXPECT_EQ(Run(273, 0), BI_ABORT);
  EXPECT_EQ(WrittenCommands(), (std::vector<int32_t>{376, 382}));
  EXPECT_FALSE(OwedValue(421));
  EXPECT_TRUE(OwedValue(422));
  EXPECT_EQ(Owed(271), std::optional<int>(8));
  // So in an abort run, which goes on after a failed write: a limit not put back keeps the blocks
  // out of service.
  OweValue(421, CDDCommonVariant(120.0f));
  EXPECT_EQ(Run(273, 0, true), BI_SUCCESS);
  EXPECT_EQ(WrittenCommands(), (std::vector<int32_t>{376, 382}));
  EXPECT_TRUE(OwedValue(422));
  EXPECT_EQ(Owed(271), std::optional<int>(8));
  // The function block's way back through MAN: MAN taken, its mode refused; the mode stays owed.
  FailOnly(0);
  Settle(422);
  FakeBridge::Answer refused;
  refused.ok = false;
  refused.result = BI_COMM_ERR;
  engine.bridge.nextAnswers.push_back(FakeBridge::Answer{});
  engine.bridge.nextAnswers.push_back(refused);
  EXPECT_EQ(Run(273, 0), BI_ABORT);
  EXPECT_EQ(WrittenCommands(), (std::vector<int32_t>{361, 361}));
  EXPECT_EQ(Owed(271), std::optional<int>(8));
}

// A run of a mode method: the three blocks' modes (as the device reports them, or as kept), the
// command that fails, the kind of run, and what comes out.
struct ModeCase {
  const char* name;
  int phys, trans, func;
  int32_t failing;
  bool isAbort;
  int32_t result;
  std::vector<int32_t> written;
};

TEST_F(MethodBodies, OutOfServiceKeepsTheModesAndWritesEachBlockNotThereYet) {
  const ModeCase cases[] = {
      {"all in AUTO", 8, 8, 8, 0, false, BI_SUCCESS, {283, 315, 361}},
      {"all out of service", 128, 128, 128, 0, false, BI_SUCCESS, {}},
      {"physical out of service, function in MAN", 128, 8, 16, 0, false, BI_SUCCESS, {315, 361}},
      {"first read fails", 8, 8, 8, 284, false, BI_ABORT, {}},
      {"transducer write fails", 8, 8, 8, 315, false, BI_ABORT, {283, 315}},
      {"transducer write fails in an abort run", 8, 8, 8, 315, true, BI_SUCCESS, {283, 315, 361}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FailOnly(c.failing);
    engine.bridge.deviceValues[20] = CDDCommonVariant(c.phys);
    engine.bridge.deviceValues[62] = CDDCommonVariant(c.trans);
    engine.bridge.deviceValues[113] = CDDCommonVariant(c.func);
    for (int32_t kept : {269, 270, 271}) {
      Hold(kept, CDDCommonVariant(99));
      Settle(kept);
    }
    EXPECT_EQ(Run(272, 0, c.isAbort), c.result);
    EXPECT_EQ(engine.bridge.calls.front().commandId, 284);
    EXPECT_EQ(WrittenCommands(), c.written);
    for (const FakeBridge::Call* write : Writes()) EXPECT_EQ(write->request.begin()->second.getLong(), 128);
    if (c.result == BI_SUCCESS) {
      EXPECT_EQ(Held(269).getLong(), c.phys);
      EXPECT_EQ(Held(270).getLong(), c.trans);
      EXPECT_EQ(Held(271).getLong(), c.func);
      EXPECT_FALSE(ToBeWritten(269)) << "the online kept mode is not marked";
    }
    if (c.failing == 284) {
      EXPECT_EQ(Held(269).getLong(), 99) << "nothing kept before the modes are read";
      EXPECT_FALSE(Owed(269)) << "nothing owed before the modes are read";
    } else {
      // Each block is owed its mode from the moment its out-of-service write may go out, also
      // when a write stops the run.
      EXPECT_EQ(Owed(269), std::optional<int>(c.phys));
      EXPECT_EQ(Owed(270), std::optional<int>(c.trans));
      EXPECT_EQ(Owed(271), c.result == BI_SUCCESS ? std::optional<int>(c.func) : std::nullopt)
          << "the run stopped before the function block";
    }
    ExpectEndOf(c.result);
  }
}

// A block still owed its mode from a download that could not put it back keeps that mode, not
// the out-of-service mode the device reports; its write goes out only when the device is not out
// of service.
TEST_F(MethodBodies, OutOfServiceKeepsAModeStillOwed) {
  FailOnly(0);
  engine.bridge.deviceValues[20] = CDDCommonVariant(128);
  engine.bridge.deviceValues[62] = CDDCommonVariant(8);
  engine.bridge.deviceValues[113] = CDDCommonVariant(128);
  Owe(269, 8);
  Settle(270);
  Owe(271, 16);
  EXPECT_EQ(Run(272, 0), BI_SUCCESS);
  EXPECT_EQ(WrittenCommands(), (std::vector<int32_t>{315}));
  EXPECT_EQ(Held(269).getLong(), 8);
  EXPECT_EQ(Held(270).getLong(), 8);
  EXPECT_EQ(Held(271).getLong(), 16);
  EXPECT_EQ(Owed(269), std::optional<int>(8));
  EXPECT_EQ(Owed(270), std::optional<int>(8));
  EXPECT_EQ(Owed(271), std::optional<int>(16));
}

// A run of the put-back method: which blocks are owed their modes, the command that fails, the
// kind of run; what goes out and which blocks stay owed.
struct PutBackCase {
  const char* name;
  bool phys, trans, func;  // owed
  int32_t failing;
  bool isAbort;
  int32_t result;
  std::vector<int32_t> written;
  std::vector<int> sent;
  bool physAfter, transAfter, funcAfter;
};

TEST_F(MethodBodies, BackToOldModeWritesTheOwedModesTheFunctionBlockThroughMan) {
  const PutBackCase cases[] = {
      {"all owed", true, true, true, 0, false, BI_SUCCESS, {283, 315, 361, 361}, {8, 128, 16, 8}, false, false, false},
      {"function block owed", false, false, true, 0, false, BI_SUCCESS, {361, 361}, {16, 8}, false, false, false},
      {"nothing owed", false, false, false, 0, false, BI_SUCCESS, {}, {}, false, false, false},
      {"transducer write fails", true, true, true, 315, false, BI_ABORT, {283, 315}, {8, 128}, false, true, true},
      {"function write fails in an abort run",
       true,
       true,
       true,
       361,
       true,
       BI_SUCCESS,
       {283, 315, 361, 361},
       {8, 128, 16, 8},
       false,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FailOnly(c.failing);
    const int modes[] = {8, 128, 8};
    const bool owed[] = {c.phys, c.trans, c.func};
    for (int32_t i = 0; i < 3; ++i) {
      Hold(269 + i, CDDCommonVariant(1));  // the online kept modes are not what goes out
      if (owed[i])
        Owe(269 + i, modes[i]);
      else
        Settle(269 + i);
    }
    EXPECT_EQ(Run(273, 0, c.isAbort), c.result);
    EXPECT_EQ(WrittenCommands(), c.written);
    const std::vector<const FakeBridge::Call*> writes = Writes();
    ASSERT_EQ(writes.size(), c.sent.size());
    for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i]->request.begin()->second.getLong(), c.sent[i]) << i;
    EXPECT_EQ(Owed(269).has_value(), c.physAfter);
    EXPECT_EQ(Owed(270).has_value(), c.transAfter);
    EXPECT_EQ(Owed(271).has_value(), c.funcAfter);
    ExpectEndOf(c.result);
  }
}

// Started from the test menu before any out-of-service run: nothing is owed, and nothing goes out
// (the kept-mode variables hold the model's value for an unsigned variable without a default, 1,
// which is no mode of the device's).
TEST_F(MethodBodies, BackToOldModeBeforeAnyKeptModeWritesNothing) {
  EXPECT_EQ(Run(273, 0), BI_SUCCESS);
  EXPECT_TRUE(Writes().empty());
}

TEST_F(MethodBodies, HeaderLedKeepsThePreviousSummaryWhenARunStops) {
  engine.bridge.deviceValues[32] = CDDCommonVariant(0x20L);
  engine.bridge.deviceValues[62] = CDDCommonVariant(128);
  engine.bridge.deviceValues[113] = CDDCommonVariant(8);
  Hold(292, CDDCommonVariant(7));
  FailOnly(362);
  EXPECT_EQ(Run(293, 120), BI_ABORT);
  EXPECT_EQ(seen, (std::vector<std::string>{"Read:read_phys_diagnosis", "Read:read_trans1_mode", "Read:read_func1_mode",
                                            "Abort"}));
  EXPECT_EQ(Held(292).getLong(), 7);
  // In an abort run the failure is passed over: the function block's mode is the one held.
  Hold(113, CDDCommonVariant(16));
  EXPECT_EQ(Run(293, 120, true), BI_SUCCESS);
  EXPECT_EQ(Held(292).getLong(), 1 + 2 + 4);
  EXPECT_TRUE(Saved());
  EXPECT_FALSE(ToBeWritten(292)) << "a local variable";
}

}  // namespace
