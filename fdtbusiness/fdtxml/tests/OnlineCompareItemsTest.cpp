// The online compare item by item, on the engine's test package: arrays (equal, a unit that
// differs), records (equal, a value that differs, a member more, a member's failed read) and a
// variable whose read failed.
#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "fdtbusiness/fdtxml/OnlineCompare.h"
#include "fdtbusiness/fdtxml/OnlineDiagnosis.h"
#include "platform/xml/XmlDocument.h"

using namespace kv::fdtbusiness;
using kv::ComPtr;

namespace {

// Opens the test package through the rig and takes the stored side of each comparison from its
// offline table. The device side is a copy that a test then alters, so any difference found is the
// one the test made. Messages passed to report collect in the list.
class CompareItems : public ::testing::Test {
protected:
  contexttest::ContextRig rig{KV_TEST_PACKAGE_PATH};
  std::vector<std::string> messages;
  CompareReport report = [this](const std::string& m) { messages.push_back(m); };

  template <class Itf>
  ComPtr<Itf> CopyOf(Itf* object) {
    // GetCopy hands back the general object interface, so the copy is queried for the caller's own
    // interface before it is returned.
    ComPtr<ICDDObject> copy;
    EXPECT_EQ(object->GetCopy(copy.ReleaseAndGetAddressOf()), S_OK);
    return kv::QueryAs<Itf>(copy.Get());
  }
  ComPtr<ICDDArray> Array() {
    ComPtr<ICDDArray> array;
    EXPECT_EQ(rig.model->get_Array(i_ddmaTOffline, rig.Definition("SCALE_ARRAY").Get(), array.ReleaseAndGetAddressOf()),
              S_OK);
    return array;
  }
  // Records are obtained with StartRecord, where arrays and variables have a plain getter.
  ComPtr<ICDDRecord> Record() {
    ComPtr<ICDDRecord> record;
    EXPECT_EQ(
        rig.model->StartRecord(i_ddmaTOffline, rig.Definition("RANGE_RECORD").Get(), record.ReleaseAndGetAddressOf()),
        S_OK);
    return record;
  }
  // Indexes count from zero. The variable returned is the record's own, not a copy: a value or
  // error code put on it is seen when the record is compared.
  static ComPtr<ICDDVariable> MemberVariable(ICDDRecord* record, int32_t index) {
    ComPtr<ICDDMemberList> members;
    ComPtr<ICDDMember> member;
    ComPtr<ICDDVariable> variable;
    EXPECT_EQ(record->get_Members(members.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(members->get_Item(index, member.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(member->get_Variable(variable.ReleaseAndGetAddressOf()), S_OK);
    return variable;
  }
  // Used before the value and error tests to make sure both sides are valid, so that the outcome
  // can be traced to the change the test made.
  static bool Valid(ICDDVariable* variable) {
    bool valid = false;
    EXPECT_EQ(variable->get_Validity(&valid), S_OK);
    return valid;
  }
};

TEST_F(CompareItems, Arrays) {
  ComPtr<ICDDArray> stored = Array();
  ASSERT_TRUE(stored);
  ComPtr<ICDDArray> device = CopyOf(stored.Get());
  ASSERT_TRUE(device);
  // An untouched copy must compare as equal and stay silent, which makes it the baseline for the
  // unit change that follows.
  EXPECT_EQ(CompareOnlineArray(device.Get(), stored.Get(), "SCALE_ARRAY", report), CompareOutcome::Same);
  EXPECT_TRUE(messages.empty());
  // The device's copy with another unit (the test package's elements hold no values).
  ASSERT_EQ(device->put_VariableUnit("bar"), S_OK);
  EXPECT_EQ(CompareOnlineArray(device.Get(), stored.Get(), "SCALE_ARRAY", report), CompareOutcome::NotEqual);
  EXPECT_EQ(messages, std::vector<std::string>{"COMPARE FAILED (VALUE) : ARRAY SCALE_ARRAY"});
  messages.clear();
  // A null report is accepted: the outcome is the same, only the message is dropped.
  EXPECT_EQ(CompareOnlineArray(device.Get(), stored.Get(), "SCALE_ARRAY", nullptr), CompareOutcome::NotEqual);
}

TEST_F(CompareItems, Records) {
  ComPtr<ICDDRecord> stored = Record();
  ASSERT_TRUE(stored);
  EXPECT_EQ(CompareOnlineRecord(CopyOf(stored.Get()).Get(), stored.Get()), CompareOutcome::Same);

  // A member value that differs.
  ComPtr<ICDDRecord> device = CopyOf(stored.Get());
  // Index 1 is altered here and index 0 in the failed read below, so the comparison has to look
  // beyond the first member.
  ComPtr<ICDDVariable> high = MemberVariable(device.Get(), 1);
  ASSERT_TRUE(high && Valid(high.Get()) && Valid(MemberVariable(stored.Get(), 1).Get()));
  // Only the copy is changed. The stored record keeps its value and can serve again for the cases
  // below.
  ASSERT_EQ(high->put_ValueAsVariant(Variant(1234.5)), S_OK);
  EXPECT_EQ(CompareOnlineRecord(device.Get(), stored.Get()), CompareOutcome::NotEqual);

  // A member whose device read failed.
  device = CopyOf(stored.Get());
  // One member with an error code decides the outcome for the whole record. The values are still
  // equal, so the result is a communication error and neither Same nor NotEqual.
  ASSERT_EQ(MemberVariable(device.Get(), 0)->put_ErrorCode(-3), S_OK);
  EXPECT_EQ(CompareOnlineRecord(device.Get(), stored.Get()), CompareOutcome::CommunicationError);

  // The device's copy has one member more.
  ComPtr<ICDDRecord> shorter = CopyOf(stored.Get());
  // The shortened copy takes the stored side, and a full copy plays the device. Removing the
  // member through the list changes the record itself, so the two differ in their number of
  // members.
  ComPtr<ICDDMemberList> members;
  ComPtr<ICDDMember> first;
  ASSERT_EQ(shorter->get_Members(members.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(members->get_Item(0, first.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(members->Remove(first.Get()), S_OK);
  EXPECT_EQ(CompareOnlineRecord(CopyOf(stored.Get()).Get(), shorter.Get()), CompareOutcome::NotEqual);
  // CompareOnlineRecord takes no report argument, so the differences found above must leave the
  // list empty.
  EXPECT_TRUE(messages.empty());
}

TEST_F(CompareItems, AFailedVariableReadIsACommunicationError) {
  ComPtr<ICDDVariable> stored;
  ASSERT_EQ(rig.model->get_Variable(i_ddmaTOffline, rig.Definition("DAMPING").Get(), stored.ReleaseAndGetAddressOf()),
            S_OK);
  ComPtr<ICDDVariable> device = CopyOf(stored.Get());
  // The value is left equal to the stored one, so only the error code can make the comparison
  // fail. The text set next is what follows "Error:" in the message.
  ASSERT_EQ(device->put_ErrorCode(-5), S_OK);
  ASSERT_EQ(device->put_ErrorText("timeout"), S_OK);
  // Setting the error leaves the variable valid, so the outcome below can't come from a validity
  // check.
  ASSERT_TRUE(Valid(device.Get()) && Valid(stored.Get()));
  EXPECT_EQ(CompareOnlineVariable(device.Get(), stored.Get(), "DAMPING", report), CompareOutcome::CommunicationError);
  EXPECT_EQ(messages,
            std::vector<std::string>{"COMPARE FAILED: COMMUNICATION ERROR, VARIABLE DAMPING, Error: timeout"});
}

// A text field keeps a shorter text blank-padded: what the device reads back equals the stored
// text when only blanks at the end differ.
TEST_F(CompareItems, TextsReadBackBlankPaddedAreEqual) {
  struct Case {
    const char* stored;
    const char* device;
    CompareOutcome outcome;
  };
  // Trailing blanks are ignored on either side: stored "PT-101" equals "PT-101" with four blanks,
  // and the reverse holds too. Stored empty text equals eight blanks. Two leading blanks still
  // make a difference.
  const Case cases[] = {
      {"", "        ", CompareOutcome::Same},
      {"PT-101", "PT-101    ", CompareOutcome::Same},
      {"PT-101  ", "PT-101", CompareOutcome::Same},
      {"PT-101", "PT-101", CompareOutcome::Same},
      {"PT-101", "PT-102    ", CompareOutcome::NotEqual},
      {"PT-101", "  PT-101", CompareOutcome::NotEqual},  // leading blanks are the text's own
      {"", "x", CompareOutcome::NotEqual},
  };
  ComPtr<ICDDVariable> stored;
  ASSERT_EQ(rig.model->get_Variable(i_ddmaTOffline, rig.Definition("TAG").Get(), stored.ReleaseAndGetAddressOf()),
            S_OK);
  ASSERT_TRUE(Valid(stored.Get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stored \"") + c.stored + "\", device \"" + c.device + "\"");
    // Both sides are copied afresh for each row, so no text carries over from the row before and
    // the model's own variable is never written.
    ComPtr<ICDDVariable> held = CopyOf(stored.Get());
    ComPtr<ICDDVariable> device = CopyOf(stored.Get());
    ASSERT_EQ(held->put_ValueAsVariant(Variant(c.stored)), S_OK);
    ASSERT_EQ(device->put_ValueAsVariant(Variant(c.device)), S_OK);
    messages.clear();
    EXPECT_EQ(CompareOnlineVariable(device.Get(), held.Get(), "TAG", report), c.outcome);
    // A message must appear for each difference and none for equal texts; clearing the list before
    // the call keeps the rows apart.
    EXPECT_EQ(messages.empty(), c.outcome == CompareOutcome::Same);
  }
  // Numbers compare as before.
  ComPtr<ICDDVariable> damping;
  ASSERT_EQ(rig.model->get_Variable(i_ddmaTOffline, rig.Definition("DAMPING").Get(), damping.ReleaseAndGetAddressOf()),
            S_OK);
  ComPtr<ICDDVariable> changed = CopyOf(damping.Get());
  // The blank rule concerns texts only: a changed number still has to come out as NotEqual.
  ASSERT_EQ(changed->put_ValueAsVariant(Variant(42.25f)), S_OK);
  EXPECT_EQ(CompareOnlineVariable(changed.Get(), damping.Get(), "DAMPING", nullptr), CompareOutcome::NotEqual);
}

}  // namespace
