// The package loaded by path into the real engine against a scripted device: the Upload and the
// Download list as the job handler will run them, and the post-read actions on the way.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devicepackage/tests/PackagePath.h"
#include "devicepackage/tests/PackageTestEngine.h"
#include "devicepackage/tests/TransferLists.h"

namespace {

using packagetest::PackageEngine;

class EndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(engine.StartFromLibrary(packagetest::PackageLibraryPath()));
    engine.SetFDTState(7);
    engine.bridge.deviceValues = packagetest::DeviceState();
  }

  CDDCommonVariant Held(int32_t id) { return engine.Held(DD_ACCESS_ONLINE, id); }
  // Reads variable `id` from the device again.
  void ReadAgain(int32_t id) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(id, DD_ACCESS_ONLINE);
    engine.online.SetVariableAvailable(false, definition.get());
    std::unique_ptr<CDDVariable> read(engine.model->ReadVariable(DD_ACCESS_ONLINE, definition.get()));
  }
  std::vector<int32_t> CommandIds() {
    std::vector<int32_t> ids;
    for (const FakeBridge::Call& call : engine.bridge.calls) ids.push_back(call.commandId);
    return ids;
  }

  PackageEngine<> engine;
};

TEST_F(EndToEnd, TheUploadListLandsEveryValueAndTheOutputUnitAsPercent) {
  const std::vector<int32_t> entries = packagetest::ListEntries(engine, packagetest::kUploadList);
  ASSERT_EQ(entries.size(), 30u);
  // Every read succeeds, also the output unit's: its post-read action stored 57 for the device's
  // 1342 as an assignment, so the value waits to be written when the list reaches it, and that
  // read is done at once without replacing it.
  EXPECT_EQ(packagetest::Upload(engine), std::vector<int32_t>(entries.size(), BI_SUCCESS));
  ASSERT_FALSE(engine.bridge.calls.empty());
  for (const FakeBridge::Call& call : engine.bridge.calls) EXPECT_EQ(call.operation, i_ddcoTRead) << call.command;
  EXPECT_TRUE(engine.StoredVariable(DD_ACCESS_ONLINE, 128)->getToBeWritten());
  for (int32_t id : entries) {
    SCOPED_TRACE(id);
    std::unique_ptr<CDDVariable> held = engine.StoredVariable(DD_ACCESS_ONLINE, id);
    EXPECT_TRUE(held->getAvailable());
    EXPECT_EQ(held->getErrorText().Len(), 0) << held->getErrorText().str();
    // The device's own percent code comes in as the description's (post-read action).
    const CDDCommonVariant expected = id == 128 ? CDDCommonVariant(57) : engine.bridge.deviceValues.at(id);
    EXPECT_TRUE(*held->getValue() == expected) << held->getValue()->getString().str();
  }
  EXPECT_TRUE(engine.reporter.evaluationErrors.empty());
}

TEST_F(EndToEnd, TheSimulationJumperKeepsOnlyItsBit) {
  const struct {
    int64_t word, expected;
  } cases[] = {{0, 0}, {0x10000000, 0x10000000}, {0x10000200, 0x10000000}, {0x200, 0}, {0x8FFFFFFF, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    engine.bridge.deviceValues[35] = CDDCommonVariant(static_cast<long>(c.word));
    ReadAgain(35);
    EXPECT_EQ(Held(35).getLong(), c.expected);
  }
}

TEST_F(EndToEnd, EachReadOfTheOutputValueReadsDiagnosisAndModesForTheHeader) {
  const struct {
    long diagnosis;
    int trans, func;
    int32_t header;
  } cases[] = {{0, 8, 8, 0}, {0x20, 8, 16, 5}, {0, 128, 128, 6}, {static_cast<long>(INT32_MIN), 16, 8, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    engine.bridge.deviceValues[32] = CDDCommonVariant(c.diagnosis);
    engine.bridge.deviceValues[62] = CDDCommonVariant(c.trans);
    engine.bridge.deviceValues[113] = CDDCommonVariant(c.func);
    engine.bridge.calls.clear();
    ReadAgain(120);
    EXPECT_EQ(CommandIds(), (std::vector<int32_t>{364, 291, 316, 362}));
    EXPECT_EQ(Held(292).getLong(), c.header);
    EXPECT_FLOAT_EQ(Held(120).getFloat(), 42.5f);
  }
}

// The Download list after an upload: the blocks go out of service, the output scale carries 57 for
// 1342, the alarm limits are switched off before the hysteresis, and the modes come back last.
TEST_F(EndToEnd, TheDownloadListWritesBetweenTheModeActions) {
  engine.bridge.deviceValues[20] = CDDCommonVariant(128);  // physical block already out of service
  engine.bridge.deviceValues[113] = CDDCommonVariant(16);  // function block in MAN
  packagetest::Upload(engine);
  engine.SetValue(DD_ACCESS_ONLINE, 16, CDDCommonVariant("New Tag"));
  engine.SetValue(DD_ACCESS_ONLINE, 126, CDDCommonVariant(150.0f));
  engine.SetValue(DD_ACCESS_ONLINE, 128, CDDCommonVariant(1342));
  engine.SetValue(DD_ACCESS_ONLINE, 133, CDDCommonVariant(1.5f));
  engine.SetValue(DD_ACCESS_ONLINE, 134, CDDCommonVariant(95.0f));
  engine.SetValue(DD_ACCESS_ONLINE, 137, CDDCommonVariant(5.0f));
  engine.bridge.calls.clear();

  const std::vector<int32_t> results = packagetest::Download(engine);
  EXPECT_EQ(results, std::vector<int32_t>(21, BI_SUCCESS));

  const std::vector<FakeBridge::Call>& calls = engine.bridge.calls;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ((std::vector<int32_t>{calls[0].commandId, calls[1].commandId, calls[2].commandId}),
            (std::vector<int32_t>{284, 316, 362}));
  std::vector<const FakeBridge::Call*> writes;
  for (const FakeBridge::Call& call : calls) {
    if (call.operation == i_ddcoTWrite) writes.push_back(&call);
  }
  std::vector<int32_t> written;
  for (const FakeBridge::Call* call : writes) written.push_back(call->commandId);
  // Out of service: transducer and function block (the physical one is there already); the
  // list's entries; the hysteresis behind the switched-off alarm limits; the kept modes.
  EXPECT_EQ(written, (std::vector<int32_t>{315, 361, 277, 301, 303, 305, 343, 345, 347, 366, 366, 366, 368, 368,
                                           368, 372, 376, 382, 374, 378, 380, 376, 382, 283, 315, 361, 361}));
  ASSERT_EQ(writes.size(), 27u);
  EXPECT_EQ(writes[0]->request.at(61).getLong(), 128);
  EXPECT_EQ(writes[1]->request.at(112).getLong(), 128);
  EXPECT_EQ(writes[2]->request.at(16).getString().str(), "New Tag");
  for (size_t i : {12u, 13u, 14u}) {
    EXPECT_EQ(writes[i]->request.at(128).getLong(), 57) << i;
    EXPECT_FLOAT_EQ(writes[i]->request.at(126).getFloat(), 150.0f) << i;
  }
  EXPECT_EQ(packagetest::FloatBits(writes[16]->request.at(134)), 0x7F7FC99Eu);
  EXPECT_EQ(packagetest::FloatBits(writes[17]->request.at(137)), 0xFF7FC99Eu);
  EXPECT_FLOAT_EQ(writes[18]->request.at(133).getFloat(), 1.5f);
  EXPECT_FLOAT_EQ(writes[21]->request.at(134).getFloat(), 95.0f);
  EXPECT_FLOAT_EQ(writes[22]->request.at(137).getFloat(), 5.0f);
  EXPECT_EQ(writes[23]->request.at(19).getLong(), 128);
  EXPECT_EQ(writes[24]->request.at(61).getLong(), 8);
  EXPECT_EQ(writes[25]->request.at(112).getLong(), 16);
  EXPECT_EQ(writes[26]->request.at(112).getLong(), 16);
  EXPECT_EQ(&calls.back(), writes.back()) << "the kept modes come last";

  // The device ends with the real limits; the data set holds them, nothing left to write.
  EXPECT_FLOAT_EQ(engine.bridge.deviceValues.at(134).getFloat(), 95.0f);
  EXPECT_FLOAT_EQ(engine.bridge.deviceValues.at(137).getFloat(), 5.0f);
  EXPECT_EQ(engine.bridge.deviceValues.at(128).getLong(), 57);
  for (int32_t id : {128, 133, 134, 137}) {
    EXPECT_FALSE(engine.StoredVariable(DD_ACCESS_ONLINE, id)->getToBeWritten()) << id;
  }
  EXPECT_FLOAT_EQ(Held(134).getFloat(), 95.0f);
  EXPECT_EQ(Held(269).getLong(), 128);
  EXPECT_EQ(Held(270).getLong(), 8);
  EXPECT_EQ(Held(271).getLong(), 16);
}

}  // namespace
