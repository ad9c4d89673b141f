// Record and write-as-one editing: records read and written whole through the device, edited
// member by member, and write-as-one groups whose members are committed together.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ddmodel/engine/tests/EditingTestEngine.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace {

using namespace edittest;
using bridgetest::Command;
using bridgetest::Ref;

// The fixture registers a two-member record, a two-member group and the commands that read and
// write the record, then starts the engine with its own device values. Tests drive the model in a
// fixed order: start the record or group, then enter, execute and exit one member at a time, then
// exit the whole. Outcomes are checked in the stored values of the online or offline data set, in
// the calls the bridge recorded, in reported errors and in the object the model still holds as
// entered. The ids tie this together, since they also key the bridge's device values and the
// written requests.
enum : int32_t {
  kRecord = 1,
  kLow = 2,
  kHigh = 3,
  kReadRecord = 4,
  kWriteRecord = 5,
  kGroup = 6,
  kGain = 7,
  kOffset = 8,
  kPostEdit = 9,
};

// Registration and references both build their definitions here, so an item and whatever points to
// it agree on id, name and kind. An id outside the enum gives a default-constructed definition.
CDDDefinition Def(int32_t id) {
  switch (id) {
    case kRecord: return CDDDefinition(id, CStrPP("LIMITS"), i_ddoKRecordDef);
    case kLow: return CDDDefinition(id, CStrPP("LOW"), i_ddoKVariableDef);
    case kHigh: return CDDDefinition(id, CStrPP("HIGH"), i_ddoKVariableDef);
    case kReadRecord: return CDDDefinition(id, CStrPP("READ_LIMITS"), i_ddoKCommandDef);
    case kWriteRecord: return CDDDefinition(id, CStrPP("WRITE_LIMITS"), i_ddoKCommandDef);
    case kGroup: return CDDDefinition(id, CStrPP("CALIBRATION"), i_ddoKWriteAsOneDef);
    case kGain: return CDDDefinition(id, CStrPP("GAIN"), i_ddoKVariableDef);
    case kOffset: return CDDDefinition(id, CStrPP("OFFSET"), i_ddoKVariableDef);
    case kPostEdit: return CDDDefinition(id, CStrPP("POST_EDIT"), i_ddoKMethodDef);
    default: return CDDDefinition();
  }
}

class RecordEditingTest : public ::testing::Test {
protected:
  EditingEngine engine;
  CProcessingModel* model = nullptr;
  CDDDefinition record = Def(kRecord);

  void SetUp() override {
    CDDVariable low = Variable(kLow, "LOW", 0);
    // LOW alone gets a post-edit action, so a test that edits both members can tell from the
    // recorded method runs which edit triggered it.
    low.putPostEditActions(Actions({Def(kPostEdit)}));
    engine.Add(low);
    engine.Add(Variable(kHigh, "HIGH", 0));
    engine.Add(Variable(kGain, "GAIN", 1));
    engine.Add(Variable(kOffset, "OFFSET", 0));
    engine.Add(Method(kPostEdit, "POST_EDIT"));

    CDDRecord limits(Def(kRecord));
    CDDMemberList members;
    // The order sets the index that tests pass to the model: 0 is LOW and 1 is HIGH. The
    // identifiers L and H differ from the variable names, which keeps lookup by identifier
    // distinct from lookup by name.
    for (auto [ident, id] : {std::pair{"L", kLow}, std::pair{"H", kHigh}}) {
      CDDMember member{CStrPP(ident)};
      member.putDefinition(Def(id));
      members.Add(member);
    }
    limits.putMembers(members);
    engine.Add(limits);

    CDDWriteAsOne group(Def(kGroup));
    CDDVariableItemList items;
    // GAIN becomes index 0 of the group and OFFSET index 1.
    for (int32_t id : {kGain, kOffset}) {
      CDDVariableItem item;
      item.putDefinition(Def(id));
      items.Add(item);
    }
    group.putModified(items);
    engine.Add(group);

    // The record is read by either of two transactions and written by one.
    engine.Add(
        Command(kReadRecord, "READ_LIMITS", i_ddcoTRead, {{0, {}, {Ref(Def(kRecord))}}, {1, {}, {Ref(Def(kRecord))}}}));
    engine.Add(Command(kWriteRecord, "WRITE_LIMITS", i_ddcoTWrite, {{0, {Ref(Def(kRecord))}, {}}}));
    // Both read transactions carry the two members, so either one alone is enough to fill the
    // record.
    for (int32_t transaction : {0, 1})
      engine.Carries(Def(kReadRecord), transaction, true, {Def(kRecord), Def(kLow), Def(kHigh)});
    engine.Carries(Def(kWriteRecord), 0, false, {Def(kRecord), Def(kLow), Def(kHigh)});
    // The device values differ from the 0 that LOW and HIGH are registered with, so a stored -5 or
    // 95 proves that a read reached the data set.
    engine.bridge.deviceValues[kLow] = CDDCommonVariant(-5);
    engine.bridge.deviceValues[kHigh] = CDDCommonVariant(95);
    engine.Start();
    // This is a borrowed pointer; the engine keeps ownership of the model.
    model = engine.model.get();
  }

  static CDDVariable* Member(CDDRecord& r, int32_t index) { return r.getMembers()->getItem(index)->getVariable(); }
  // The new value goes into a copy, so the record's or group's own variable stays unchanged until
  // the model executes the edit. The release hands the same copy from a CDDObject pointer to a
  // CDDVariable pointer, which leaves it with one owner.
  static std::unique_ptr<CDDVariable> Edited(const CDDVariable& variable, int32_t value) {
    std::unique_ptr<CDDObject> copy(variable.GetObjectCopy());
    copy->CastToVariable()->putValue(CDDCommonVariant(value));
    return std::unique_ptr<CDDVariable>(copy.release()->CastToVariable());
  }
  // Enters, commits and leaves one member of a record.
  void EditMember(CDDRecord& r, int32_t index, int32_t value) {
    // ASSERT_TRUE returns from this helper only, so a failed step skips the member's remaining
    // steps while the calling test goes on to its own checks.
    ASSERT_TRUE(model->EnterRecordObject(DD_ACCESS_ONLINE, &r, index));
    std::unique_ptr<CDDVariable> edited = Edited(*Member(r, index), value);
    ASSERT_TRUE(model->ExecuteRecordObject(DD_ACCESS_ONLINE, &r, edited.get(), index));
    ASSERT_TRUE(model->ExitRecordObject(DD_ACCESS_ONLINE, &r, index));
  }
};

TEST_F(RecordEditingTest, ARecordIsReadEditedMemberByMemberAndWrittenAsOneTransaction) {
  std::unique_ptr<CDDRecord> read(model->ReadRecord(DD_ACCESS_ONLINE, &record));
  ASSERT_NE(read, nullptr);
  // Two transactions could read the record, but the first one succeeds and the second is not
  // tried.
  ASSERT_EQ(engine.BusCalls(i_ddcoTRead).size(), 1u);
  EXPECT_EQ(engine.StoredInt(DD_ACCESS_ONLINE, Def(kLow)), -5);
  EXPECT_EQ(engine.StoredInt(DD_ACCESS_ONLINE, Def(kHigh)), 95);

  // The record is started after the read, so its members already carry the device values, such as
  // 95 for HIGH.
  std::unique_ptr<CDDRecord> editing(model->StartRecord(DD_ACCESS_ONLINE, &record));
  ASSERT_NE(Member(*editing, 0), nullptr);
  EXPECT_EQ(Member(*editing, 1)->getValue()->getLong(), 95);
  EditMember(*editing, 0, -10);
  EditMember(*editing, 1, 110);
  // Two members were edited but one method ran, because HIGH has no post-edit action.
  EXPECT_EQ(engine.package->methodRuns, std::vector<std::string>{"POST_EDIT:LOW"});
  EXPECT_EQ(Member(*editing, 1)->getValue()->getLong(), 110);
  EXPECT_TRUE(model->ExitRecord(DD_ACCESS_ONLINE, &record));
  EXPECT_TRUE(ModelPeer(*model).GetEnteredObject()->IsEmpty());

  // Dropping the earlier calls leaves just those made by WriteRecord to be counted.
  engine.bridge.calls.clear();
  EXPECT_EQ(model->WriteRecord(DD_ACCESS_ONLINE, &record), BI_SUCCESS);
  const auto writes = engine.BusCalls(i_ddcoTWrite);
  // The two separate edits reach the device in a single request that holds both values.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].command, "WRITE_LIMITS");
  EXPECT_EQ(writes[0].request.at(kLow).getLong(), -10);
  EXPECT_EQ(writes[0].request.at(kHigh).getLong(), 110);
  EXPECT_EQ(engine.bridge.deviceValues[kLow].getLong(), -10);
  EXPECT_EQ(engine.bridge.deviceValues[kHigh].getLong(), 110);
}

TEST_F(RecordEditingTest, AFailedRecordWriteIsReportedToTheCaller) {
  engine.bridge.FailNext(BI_COMM_ERR);
  EXPECT_EQ(model->WriteRecord(DD_ACCESS_ONLINE, &record), BI_COMM_ERR);
  // The write command has one transaction, so there is nothing to fall back on and the failed call
  // is not repeated.
  EXPECT_EQ(engine.BusCalls(i_ddcoTWrite).size(), 1u);
}

TEST_F(RecordEditingTest, AReadTriesTheNextTransactionAfterAFailureAndOfflineNoneAtAll) {
  // Offline a record still comes back, but without any bus call.
  std::unique_ptr<CDDRecord> offline(model->ReadRecord(DD_ACCESS_OFFLINE, &record));
  ASSERT_NE(offline, nullptr);
  EXPECT_EQ(engine.bridge.BusCalls(), 0);

  // The failure hits the next call only: transaction 0 fails, transaction 1 answers, and HIGH is
  // stored as 95.
  engine.bridge.FailNext(BI_COMM_ERR);
  std::unique_ptr<CDDRecord> online(model->ReadRecord(DD_ACCESS_ONLINE, &record));
  const auto reads = engine.BusCalls(i_ddcoTRead);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].transaction, 0);
  EXPECT_EQ(reads[1].transaction, 1);
  EXPECT_EQ(engine.StoredInt(DD_ACCESS_ONLINE, Def(kHigh)), 95);
  // The set of items being read must be empty again even though one attempt failed.
  EXPECT_TRUE(ModelPeer(*model).GetReadingSet()->getCount() == 0);
}

TEST_F(RecordEditingTest, AnIndexOutsideTheRecordIsAnUnknownItem) {
  std::unique_ptr<CDDRecord> editing(model->StartRecord(DD_ACCESS_ONLINE, &record));
  // The valid indexes are 0 and 1, so these two lie just outside either end.
  for (int32_t index : {-1, 2}) {
    // Clearing on each pass makes the expected count of one apply to that index alone.
    engine.reporter.objectErrors.clear();
    EXPECT_FALSE(model->EnterRecordObject(DD_ACCESS_ONLINE, editing.get(), index)) << index;
    ASSERT_EQ(engine.reporter.objectErrors.size(), 1u) << index;
    EXPECT_EQ(engine.reporter.objectErrors[0].name, "LIMITS");
    EXPECT_EQ(engine.reporter.objectErrors[0].errorType, 7);
  }
}

TEST_F(RecordEditingTest, NothingEnteredOrAnotherMemberExecutedIsTracedAndChangesNothing) {
  std::unique_ptr<CDDRecord> editing(model->StartRecord(DD_ACCESS_ONLINE, &record));
  // No member has been entered yet, so this exit is refused and gives the first of the two traced
  // errors.
  EXPECT_FALSE(model->ExitRecordObject(DD_ACCESS_ONLINE, editing.get(), 0));
  ASSERT_TRUE(model->EnterRecordObject(DD_ACCESS_ONLINE, editing.get(), 0));
  engine.bridge.calls.clear();
  // The copy is of HIGH but is executed at index 0, where LOW is entered. The model compares the
  // item itself and does not rely on the matching index.
  std::unique_ptr<CDDVariable> other = Edited(*Member(*editing, 1), 7);
  EXPECT_FALSE(model->ExecuteRecordObject(DD_ACCESS_ONLINE, editing.get(), other.get(), 0));

  const std::vector<std::string> errors = engine.RuntimeErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0],
            "RuntimeError:2006:KvDdModelStd.DLL:ExitObject called for Element 0in Object \"LIMITS\" "
            "but no object was entered!");
  EXPECT_EQ(errors[1],
            "RuntimeError:2009:KvDdModelStd.DLL: CProcesingModel::ExecuteRecordObject:The executed item "
            "\"HIGH\" is not the active item \"LOW\"!");
  EXPECT_EQ(engine.bridge.BusCalls(), 0);
  // The refused value 7 must not have reached the data set.
  EXPECT_NE(engine.StoredInt(DD_ACCESS_ONLINE, Def(kHigh)), 7);
}

TEST_F(RecordEditingTest, MembersAreFoundByTheirIdentifier) {
  std::unique_ptr<CDDRecord> limits(model->GetRecord(DD_ACCESS_OFFLINE, &record));
  std::unique_ptr<CDDObject> high(model->GetRecordMember(DD_ACCESS_OFFLINE, limits.get(), CStrPP("H")));
  ASSERT_NE(high, nullptr);
  // The member is looked up by its identifier H, but the object returned is the variable HIGH.
  EXPECT_EQ(high->getcDefinition()->getName(), CStrPP("HIGH"));
  try {
    // Lookup is case-sensitive, and the error text joins record name and identifier as LIMITS.h.
    // The delete frees the result should the call return one instead of throwing.
    delete model->GetRecordMember(DD_ACCESS_OFFLINE, limits.get(), CStrPP("h"));
    FAIL() << "no error";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NO_MEMBER);
    EXPECT_EQ(e.getErrorDescription(), CStrPP("\"LIMITS.h\" is not existent!"));
  }
}

TEST_F(RecordEditingTest, AnItemOfAnotherKindIsNoRecordOrGroup) {
  // Unlike the other item getters, these texts close the name's quote.
  CDDDefinition gain = Def(kGain);
  // With a null definition the name in the text is empty, and the error is otherwise the same as
  // for an item of the wrong kind.
  const struct {
    const char* operation;
    std::function<void()> get;
    const char* text;
  } cases[] = {
      {"GetRecord", [&] { delete model->GetRecord(DD_ACCESS_OFFLINE, &gain); },
       "\"GAIN\" is not of type \"RECORD\" or is not existent!"},
      {"GetRecord null", [&] { delete model->GetRecord(DD_ACCESS_OFFLINE, nullptr); },
       "\"\" is not of type \"RECORD\" or is not existent!"},
      {"GetWriteAsOne", [&] { delete model->GetWriteAsOne(DD_ACCESS_OFFLINE, &gain); },
       "\"GAIN\" is not of type \"WRITE_AS_ONE\" or is not existent!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    try {
      c.get();
      // ADD_FAILURE does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NOT_FOUND);
      EXPECT_EQ(e.getErrorSource(), CStrPP("KvDdModelStd.DLL"));
      EXPECT_EQ(e.getErrorDescription(), CStrPP(c.text));
    }
  }
}

// ---- write-as-one -------------------------------------------------------------------------------------

TEST_F(RecordEditingTest, AWriteAsOneGroupIsCommittedWhole) {
  CDDDefinition group = Def(kGroup);
  // The group's members wait to be checked again (as an edit display leaves them).
  engine.offline.SetVariableIsChecked(false, nullptr);
  std::unique_ptr<CDDWriteAsOne> wao(model->StartWriteAsOne(DD_ACCESS_OFFLINE, &group));
  ASSERT_NE(wao->getModified()->getItem(0)->getVariable(), nullptr);
  struct Step {
    int32_t index;
    int32_t value;
    bool completeAfterEnter;
  };
  // Completeness follows entering, not executing. After member 0 is entered the group is
  // incomplete because member 1 has not been entered; entering member 1 completes it before the
  // value 4 is executed.
  for (const Step& step : {Step{0, 3, false}, Step{1, 4, true}}) {
    ASSERT_TRUE(model->EnterWriteAsOneObject(DD_ACCESS_OFFLINE, wao.get(), step.index));
    EXPECT_EQ(wao->getIsComplete(), step.completeAfterEnter) << step.index;
    std::unique_ptr<CDDVariable> edited = Edited(*wao->getModified()->getItem(step.index)->getVariable(), step.value);
    ASSERT_TRUE(model->ExecuteWriteAsOneObject(DD_ACCESS_OFFLINE, wao.get(), edited.get(), step.index));
    ASSERT_TRUE(model->ExitWriteAsOneObject(DD_ACCESS_OFFLINE, wao.get(), step.index));
  }
  EXPECT_TRUE(model->ExitWriteAsOne(DD_ACCESS_OFFLINE, &group));

  // Both values wait together in the data set, checked and to be written; the device saw nothing.
  for (auto [id, value] : {std::pair{kGain, 3}, std::pair{kOffset, 4}}) {
    std::unique_ptr<CDDVariable> stored = engine.Stored(DD_ACCESS_OFFLINE, Def(id));
    EXPECT_EQ(stored->getValue()->getLong(), value) << id;
    EXPECT_TRUE(stored->getToBeWritten()) << id;
    EXPECT_TRUE(stored->getIsChecked()) << id;
  }
  // The group object the caller holds is updated too, not just the data set.
  EXPECT_EQ(wao->getModified()->getItem(1)->getVariable()->getValue()->getLong(), 4);
  EXPECT_EQ(engine.bridge.BusCalls(), 0);
  EXPECT_TRUE(ModelPeer(*model).GetEnteredObject()->IsEmpty());
}

TEST_F(RecordEditingTest, EnteringAGroupMemberEndsTheOpenEditOfAnother) {
  CDDDefinition group = Def(kGroup);
  std::unique_ptr<CDDWriteAsOne> wao(model->StartWriteAsOne(DD_ACCESS_OFFLINE, &group));
  ASSERT_TRUE(model->EnterWriteAsOneObject(DD_ACCESS_OFFLINE, wao.get(), 0));
  // Member 0 was never exited, so entering member 1 has to close that edit first.
  ASSERT_TRUE(model->EnterWriteAsOneObject(DD_ACCESS_OFFLINE, wao.get(), 1));
  // The stop is reported once and under the group's name, not the member's.
  EXPECT_EQ(engine.Seen("StopEditItem"), std::vector<std::string>{"CALIBRATION"});
  EXPECT_TRUE(wao->getIsComplete());

  // The copy is of GAIN, while OFFSET at index 1 is the entered member, so execution is refused
  // and GAIN keeps its registered 1 instead of 9.
  std::unique_ptr<CDDVariable> other = Edited(*wao->getModified()->getItem(0)->getVariable(), 9);
  EXPECT_FALSE(model->ExecuteWriteAsOneObject(DD_ACCESS_OFFLINE, wao.get(), other.get(), 1));
  EXPECT_EQ(engine.RuntimeErrors(), std::vector<std::string>{"RuntimeError:2009:KvDdModelStd.DLL:The executed item "
                                                             "\"GAIN\" is not the active item \"OFFSET\"!"});
  EXPECT_EQ(engine.StoredInt(DD_ACCESS_OFFLINE, Def(kGain)), 1);
  // Index 2 is one past the last member.
  EXPECT_FALSE(model->EnterWriteAsOneObject(DD_ACCESS_OFFLINE, wao.get(), 2));
}

}  // namespace
