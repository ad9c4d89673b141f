/*
 * Checks how the processing model reads, edits and writes one array item, against a fake bridge
 * that plays the device and records bus calls. Each test sets the bus state and, where needed,
 * device values or a failure to come, then calls the model and compares three places: the array
 * handed back, the copy stored per access type, and the bridge's call list. Setup order matters,
 * because the bridge answers from whatever was set before the call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/engine/tests/ReadWriteTestEngine.h"

namespace {

using namespace rwtest;

class ArrayReadWriteTest : public ::testing::Test {
protected:
  // The model hands back a raw pointer that the caller owns, so it is wrapped at once; callers may
  // drop the result and look at the stored array instead.
  std::unique_ptr<CDDArray> Read(int32_t access) {
    return std::unique_ptr<CDDArray>(e.model->ReadArray(access, &scale));
  }
  void SetDevice(std::vector<float> values) {
    std::vector<CDDCommonVariant> items;
    for (float v : values) items.emplace_back(v);
    e.bridge.deviceArrays[kScale] = items;
  }
  static std::vector<float> Items(const CDDArray& array) {
    std::vector<float> values;
    for (int32_t i = 0; i < array.getNumberOfElements(); ++i) values.push_back(AsFloat(*array.getcItem(i)));
    return values;
  }

  ReadWriteEngine e;
  CDDDefinition scale = Def(kScale);
};

TEST_F(ArrayReadWriteTest, OfflineReadSearchesNoCommand) {
  // The same state as in the online tests, so the zero bus calls below come from the offline
  // access and not from the state.
  e.SetBusState(7);
  std::unique_ptr<CDDArray> array = Read(DD_ACCESS_OFFLINE);
  ASSERT_TRUE(array);
  EXPECT_EQ(array->getNumberOfElements(), 3);
  EXPECT_EQ(e.bridge.BusCalls(), 0);
  EXPECT_TRUE(e.gui.signals.empty());
  EXPECT_TRUE(e.StoredArray(DD_ACCESS_OFFLINE, kScale)->getAttributesAvailable());
}

TEST_F(ArrayReadWriteTest, OnlineReadFetchesTheElementsInOneTransaction) {
  e.SetBusState(7);
  SetDevice({1.5f, 2.5f, 3.5f});

  std::unique_ptr<CDDArray> array = Read(DD_ACCESS_ONLINE);

  ASSERT_EQ(e.bridge.BusCalls(), 1);
  EXPECT_EQ(e.bridge.calls[0].command, "READ_SCALE");
  EXPECT_TRUE(array->getAvailablePlain());
  // Exact comparison works because these values have exact binary float forms.
  EXPECT_EQ(Items(*array), (std::vector<float>{1.5f, 2.5f, 3.5f}));
  EXPECT_EQ(Items(*e.StoredArray(DD_ACCESS_ONLINE, kScale)), (std::vector<float>{1.5f, 2.5f, 3.5f}));
  EXPECT_EQ(e.gui.signals, (std::vector<int32_t>{i_csStarted, i_csFinished}));
  EXPECT_EQ(e.Shown().back(), "SCALE");
  EXPECT_FALSE(ModelPeer(*e.model).GetReadingSet()->IsInSet(kScale));

  Read(DD_ACCESS_ONLINE);  // available: no second transaction
  EXPECT_EQ(e.bridge.BusCalls(), 1);
}

TEST_F(ArrayReadWriteTest, FailedReadEndsWithTheErrorAfterOneTransaction) {
  e.SetBusState(7);
  e.bridge.FailNext(BI_NO_DEVICE);
  std::unique_ptr<CDDArray> array = Read(DD_ACCESS_ONLINE);
  EXPECT_EQ(e.bridge.BusCalls(), 1);
  EXPECT_EQ(array->getErrorCode(), BI_NO_DEVICE);
  EXPECT_EQ(array->getErrorText().str(), "NoDevice");
  // A failed read leaves the array marked available just as a good one does, so only the error
  // code tells the two apart.
  EXPECT_TRUE(array->getAvailablePlain());
}

TEST_F(ArrayReadWriteTest, ElementAccessOnTheStoredArray) {
  e.model->SetArrayElement(DD_ACCESS_OFFLINE, &scale, 1, CDDCommonVariant(9.0f));
  std::unique_ptr<CDDArray> array(e.model->GetArray(DD_ACCESS_OFFLINE, &scale));

  std::unique_ptr<CDDCommonVariant> element(e.model->GetArrayElement(DD_ACCESS_OFFLINE, array.get(), 1));
  ASSERT_TRUE(element);
  EXPECT_FLOAT_EQ(AsFloat(*element), 9.0f);
  // With three elements the valid indexes are 0 to 2, so index 3 is the first one past the end and
  // yields null.
  EXPECT_EQ(e.model->GetArrayElement(DD_ACCESS_OFFLINE, array.get(), 3), nullptr);

  // An index past the end changes nothing, but the array is still stored and shown.
  e.gui.shown.clear();
  e.model->SetArrayElement(DD_ACCESS_OFFLINE, &scale, 3, CDDCommonVariant(1.0f));
  ASSERT_FALSE(e.Shown().empty());
  EXPECT_EQ(e.Shown().back(), "SCALE");
  EXPECT_EQ(e.StoredArray(DD_ACCESS_OFFLINE, kScale)->getNumberOfElements(), 3);
  EXPECT_FLOAT_EQ(AsFloat(*e.StoredArray(DD_ACCESS_OFFLINE, kScale)->getcItem(1)), 9.0f);
}

TEST_F(ArrayReadWriteTest, WriteSendsTheEditedArray) {
  e.SetBusState(7);
  SetDevice({1.0f, 2.0f, 3.0f});
  // Fills the online store, so the edit below changes only index 2, from 3 to 30.
  Read(DD_ACCESS_ONLINE);
  e.model->SetArrayElement(DD_ACCESS_ONLINE, &scale, 2, CDDCommonVariant(30.0f));

  EXPECT_EQ(e.model->WriteArray(DD_ACCESS_ONLINE, &scale), BI_SUCCESS);

  // One call for the read and one for the write; editing the element causes no bus traffic.
  ASSERT_EQ(e.bridge.BusCalls(), 2);
  EXPECT_EQ(e.bridge.calls[1].command, "WRITE_SCALE");
  ASSERT_EQ(e.bridge.deviceArrays[kScale].size(), 3u);
  EXPECT_FLOAT_EQ(AsFloat(e.bridge.deviceArrays[kScale][2]), 30.0f);
  EXPECT_FALSE(e.StoredArray(DD_ACCESS_ONLINE, kScale)->getToBeWritten());
}

TEST_F(ArrayReadWriteTest, FailedWriteReturnsTheTransactionsResult) {
  e.SetBusState(7);
  SetDevice({1.0f, 2.0f, 3.0f});
  Read(DD_ACCESS_ONLINE);
  // Set after the read so that the write meets the failure.
  e.bridge.FailNext(BI_NO_DEVICE);
  EXPECT_EQ(e.model->WriteArray(DD_ACCESS_ONLINE, &scale), BI_NO_DEVICE);
  EXPECT_EQ(e.bridge.BusCalls(), 2);
  EXPECT_EQ(e.StoredArray(DD_ACCESS_ONLINE, kScale)->getErrorCode(), BI_NO_DEVICE);
}

TEST_F(ArrayReadWriteTest, AsynchronousRead) {
  e.SetBusState(7);
  EXPECT_EQ(e.model->AsyncReadARRAY(DD_ACCESS_OFFLINE, &scale), BI_ERROR);
  EXPECT_EQ(e.bridge.PendingAsync(), 0u);

  SetDevice({4.0f, 5.0f, 6.0f});
  // Success here means only that the read was started; the values arrive with FinishAsync.
  EXPECT_EQ(e.model->AsyncReadARRAY(DD_ACCESS_ONLINE, &scale), BI_SUCCESS);
  ASSERT_EQ(e.bridge.PendingAsync(), 1u);
  e.bridge.FinishAsync(*e.model);
  std::unique_ptr<CDDArray> stored = e.StoredArray(DD_ACCESS_ONLINE, kScale);
  EXPECT_TRUE(stored->getAvailablePlain());
  EXPECT_EQ(Items(*stored), (std::vector<float>{4.0f, 5.0f, 6.0f}));
}

}  // namespace
