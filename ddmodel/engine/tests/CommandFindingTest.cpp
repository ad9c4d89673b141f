/*
 * Exercises how the processing model finds a command and transaction that read or write a given
 * item, and how it finds a command by number. The fixture fills one test engine with items,
 * commands and content lists and starts it last; the tests then query e.model. A transaction that
 * was found can be handed back as the previous one to continue the search. Transactions belong to
 * the caller, while FindCommand returns a pointer that stays with the model. A search can also
 * change data: an indexed match writes its index variable.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/tests/FakeBridge.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/variables/CDDItemArray.h"

using namespace bridgetest;

namespace {

class CommandFindingTest : public ::testing::Test {
protected:
  BridgeTestEngine e;
  CDDDefinition V = Def(10, "V");
  CDDDefinition W = Def(11, "W");
  CDDDefinition IDX = Def(12, "IDX");
  CDDDefinition E0 = Def(13, "E0");
  CDDDefinition E1 = Def(14, "E1");
  CDDDefinition RV = Def(15, "RV");
  CDDDefinition REC = Def(20, "REC", i_ddoKRecordDef);
  CDDDefinition ARR = Def(30, "ARR", i_ddoKArrayDef);
  CDDDefinition IA = Def(40, "IA", i_ddoKItemArrayDef);

  static CDDDefinition Cmd(int32_t id, const char* name) { return Def(id, name, i_ddoKCommandDef); }

  void SetUp() override {
    for (const CDDDefinition* d : {&V, &W, &IDX, &E0, &E1, &RV})
      e.Add(Variable(d->getID(), d->getName().ptr(), CDDCommonVariant(0)));

    // RV becomes a member of REC, so ReadRecord refers to RV only by way of the record.
    CDDRecord record(REC);
    CDDMemberList members;
    CDDMember member(CStrPP("rv"));
    member.putDefinition(RV);
    members.Add(member, -1, -1);
    record.putMembers(members);
    e.Add(record);

    CDDArray array(ARR);
    array.putNumberOfElements(2);
    e.Add(array);

    CDDItemArray itemArray(IA);
    itemArray.putItem(0, CDDElement(0, E0));
    itemArray.putItem(1, CDDElement(1, E1));
    e.Add(itemArray);

    // An element of IA chosen by the value of IDX.
    CDDReferencePath node;
    // The reply item of ReadIndexed means E0 while IDX is 0 and E1 while IDX is 1.
    node.putDefinition(IA);
    node.putArrayItemDefinition(IDX);
    CDDReference byIndex(IA);
    byIndex.putReferencePath(node);
    CDDDataItem indexed;
    indexed.putReference(byIndex);

    // A transaction literal holds its number, its request items and its reply items. C7 is added
    // before C3, so identifiers and order of addition disagree.
    e.Add(Command(107, "C7", i_ddcoTRead, {{0, {}, {Ref(V)}}}));
    e.Add(Command(103, "C3", i_ddcoTRead, {{0, {}, {Ref(V)}}}));
    // W is in transactions 0 and 2 but not in 1; the gap shows how far a continued search looks.
    // 20 is the number used with FindCommand.
    e.Add(Command(108, "ReadW", i_ddcoTRead, {{0, {}, {Ref(W)}}, {1, {}, {Constant(1)}}, {2, {}, {Ref(W)}}}, 20));
    e.Add(Command(109, "ReadRecord", i_ddcoTRead, {{0, {}, {Ref(REC)}}}));
    e.Add(Command(110, "ReadArray", i_ddcoTRead, {{0, {}, {Ref(ARR)}}}));
    e.Add(Command(111, "ReadIndexed", i_ddcoTRead, {{0, {Ref(IDX, true)}, {indexed}}}));
    e.Add(Command(112, "WriteV", i_ddcoTWrite, {{0, {Ref(V)}, {}}}));
    CDDCommand slotted = Command(113, "BySlot", i_ddcoTRead, {{0, {}, {Constant(0)}}}, 21);
    slotted.putSlot(CDDSlot(1));
    e.Add(slotted);

    // The flag selects the list: true for reply content, false for request content. ReadArray gets
    // no entry, so finding ARR cannot rest on these lists.
    e.Carries(Cmd(103, "C3"), 0, true, {V});
    e.Carries(Cmd(107, "C7"), 0, true, {V});
    e.Carries(Cmd(108, "ReadW"), 0, true, {W});
    e.Carries(Cmd(108, "ReadW"), 2, true, {W});
    e.Carries(Cmd(109, "ReadRecord"), 0, true, {REC, RV});
    e.Carries(Cmd(111, "ReadIndexed"), 0, true, {E0, E1});
    e.Carries(Cmd(111, "ReadIndexed"), 0, false, {IDX});
    e.Carries(Cmd(112, "WriteV"), 0, false, {V});
    // Comes after all objects and content lists are in place. A failed start is fatal here, and
    // gtest then skips the test body.
    ASSERT_TRUE(e.Start());
  }

  // The definition is taken by value because the model wants a pointer to a non-const one. The
  // caller frees the result; previous is only passed on.
  std::unique_ptr<CDDTransactionDef> FindRead(CDDDefinition definition, CDDTransactionDef* previous = nullptr,
                                              int32_t access = DD_ACCESS_ONLINE) {
    return std::unique_ptr<CDDTransactionDef>(e.model->FindReadCommand(access, &definition, previous));
  }
  // The text "null" for a missing transaction or definition lets a comparison fail readably
  // instead of dereferencing a null pointer.
  static std::string CommandOf(const CDDTransactionDef* t) {
    return t && t->getcDefinition() ? t->getcDefinition()->getName().str() : std::string("null");
  }
};

TEST_F(CommandFindingTest, TheCommandWithTheLowestIdentifierComesFirst) {
  std::unique_ptr<CDDTransactionDef> found = FindRead(V);
  EXPECT_EQ(CommandOf(found.get()), "C3");
  EXPECT_EQ(found->getTransNumber(), 0);
  // Searching on from there stays with that command: C7 is never offered.
  EXPECT_EQ(FindRead(V, found.get()), nullptr);
}

TEST_F(CommandFindingTest, APreviousTransactionLimitsTheSearchToTheNextOne) {
  std::unique_ptr<CDDTransactionDef> first = FindRead(W);
  ASSERT_EQ(CommandOf(first.get()), "ReadW");
  EXPECT_EQ(first->getTransNumber(), 0);
  // Transaction 1 does not carry W, and transaction 2 is not examined after it.
  EXPECT_EQ(FindRead(W, first.get()), nullptr);
  // Transaction 2 is the last of ReadW, so the search has no number 3 to go on to and must not
  // start again at 0.
  CDDTransactionDef last(*first->CastToCommand(), 2);
  EXPECT_EQ(FindRead(W, &last), nullptr);
}

TEST_F(CommandFindingTest, RecordsArraysAndWrites) {
  struct Case {
    const char* what;
    bool read;
    CDDDefinition definition;
    const char* command;
  };
  const Case cases[] = {
      {"variable inside a record", true, RV, "ReadRecord"},
      {"the record itself", true, REC, "ReadRecord"},
      {"array no content list names", true, ARR, "ReadArray"},
      {"write through the request index", false, V, "WriteV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDDDefinition definition(c.definition);
    std::unique_ptr<CDDTransactionDef> found(c.read
                                                 ? e.model->FindReadCommand(DD_ACCESS_ONLINE, &definition, nullptr)
                                                 : e.model->FindWriteCommand(DD_ACCESS_ONLINE, &definition, nullptr));
    EXPECT_EQ(CommandOf(found.get()), c.command);
  }
}

TEST_F(CommandFindingTest, NoTransactionForOtherKindsOrUncarriedItems) {
  EXPECT_EQ(FindRead(IA), nullptr);                 // an item array
  EXPECT_EQ(FindRead(Cmd(103, "C3")), nullptr);     // a command
  EXPECT_EQ(FindRead(Def(99, "Nobody")), nullptr);  // not in the device
  CDDDefinition w(W);
  EXPECT_EQ(e.model->FindWriteCommand(DD_ACCESS_ONLINE, &w, nullptr), nullptr);  // read only
}

TEST_F(CommandFindingTest, AnIndexedMatchWritesTheIndexBeforeTheTransactionIsBuilt) {
  // E1 comes first because IDX starts at 0: reading back 1 proves a write, and going on to E0
  // proves that 0 is written as well.
  for (const auto& [element, index] : {std::pair{E1, 1}, std::pair{E0, 0}}) {
    SCOPED_TRACE(element.getName().str());
    std::unique_ptr<CDDTransactionDef> found = FindRead(element, nullptr, DD_ACCESS_OFFLINE);
    ASSERT_EQ(CommandOf(found.get()), "ReadIndexed");
    EXPECT_EQ(e.Stored(DD_ACCESS_OFFLINE, IDX)->getValuePlain()->getLong(), index);
    // The first request item refers to IDX. It already resolves to the new index, so the write
    // must precede the building of the transaction.
    CDDDataItem* item = found->getTransactionSet()->getItem(0)->getRequest()->getItem(0);
    ASSERT_NE(item->getReferencedObject(), nullptr);
    EXPECT_EQ(item->getReferencedObject()->CastToVariable()->getValuePlain()->getLong(), index);
  }
}

TEST_F(CommandFindingTest, FindCommandByNumber) {
  CDDDefinition* found = e.model->FindCommand(DD_ACCESS_ONLINE, 20);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getName().str(), "ReadW");
  // A pointer into the model's own definitions: the same on every call, never released by callers.
  EXPECT_EQ(e.model->FindCommand(DD_ACCESS_ONLINE, 20), found);
  EXPECT_EQ(e.model->FindCommand(DD_ACCESS_ONLINE, 21), nullptr);  // addressed by slot
  EXPECT_EQ(e.model->FindCommand(DD_ACCESS_ONLINE, 999), nullptr);
}

TEST_F(CommandFindingTest, EveryOperationNeedsTheEngine) {
  e.model->Disconnect();
  CDDDefinition v(V);
  // Transactions are deleted so that a call which unexpectedly succeeds leaks nothing; the result
  // of FindCommand belongs to the model and is left alone.
  const std::vector<std::function<void()>> calls = {
      [&] { delete e.model->FindReadCommand(DD_ACCESS_ONLINE, &v, nullptr); },
      [&] { delete e.model->FindWriteCommand(DD_ACCESS_ONLINE, &v, nullptr); },
      [&] { e.model->FindCommand(DD_ACCESS_ONLINE, 20); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const ECommonException& error) {
      EXPECT_EQ(error.getErrorNumber(), DD_ENGINE_E_NOT_INITIALIZED);
    }
  }
}

}  // namespace
