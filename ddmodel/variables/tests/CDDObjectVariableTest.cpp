/*
 * Tests the behaviour that every value-bearing item inherits from CDDObjectVariable, through a
 * minimal subclass whose value is one int32. FilledItem() builds an item with known field values,
 * and the tests copy, assign, compare, age and serialize it. Two byte forms are covered: the
 * description form, written by SerializeToBytes(), and the shorter run-time record, written by
 * WriteObjectData() and read back by ReadObjectVariableRecord() or ReadObjectData(). Time comes
 * from g_Now, which the fixture installs as the tick source, so a test must set g_Now before the
 * call that stamps or ages an item.
 */
#include "ddmodel/variables/CDDObjectVariable.h"

#include <gtest/gtest.h>

#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/TickClock.h"
#include "platform/loop/MessageLoop.h"

namespace {

// A value-bearing item with one int32 as its value: the smallest concrete subclass. Its
// signature is one that no model class writes.
class TestValueItem : public CDDObjectVariable {
public:
  // Because ReadObjectVariableRecord() picks the class to build from the signature, a record of
  // this item is refused there; RecordReaderRefusesOtherClasses relies on that.
  static constexpr enumSignatureClassType ClassType = i_enumDDTimeSign;

  TestValueItem() : CDDObjectVariable(i_ddoKVariableDef) {}
  explicit TestValueItem(const CDDDefinition& definition) : CDDObjectVariable(definition) {}
  TestValueItem(const TestValueItem& other) = default;
  // The base operator deliberately leaves some of the target's state alone (change level,
  // attributes flag), so the value has to be copied here as a separate step.
  TestValueItem& operator=(const TestValueItem& other) {
    CDDObjectVariable::operator=(other);
    m_Value = other.m_Value;
    return *this;
  }

  CDDObject* GetObjectCopy() const override { return new TestValueItem(*this); }
  CStrPP ToString(int32_t) const override { return CStrPP("TESTVALUE{}"); }
  void ToXML(std::ostream& stream) const override { stream << "<TESTVALUE/>"; }
  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }
  using CDDObjectVariable::CompareTo;

  int32_t m_Value = 0;

protected:
  enumDDObjectKind getTopObjectType() const override { return i_ddoKVariableDef; }
  // Hook for the description form: the value ends up as the very last field, after the six action
  // lists.
  void WriteObjectVariable(std::ostream& stream) const override { WriteInt32(stream, m_Value); }
  void ReadObjectVariable(std::istream& stream) override { m_Value = ReadInt32(stream); }
  // Hook for the run-time record: here the value comes straight after the signature and before the
  // definition, so the two write hooks land at different places although they emit the same four
  // bytes.
  void WriteObjectVariableData(std::ostream& stream) const override { WriteInt32(stream, m_Value); }
  void ReadObjectVariableData(std::istream& stream) override { m_Value = ReadInt32(stream); }
};

// The fake tick count that the tests drive.
uint32_t g_Now = 0;
// A plain function, since the tick source is installed as a function pointer; that is why the time
// it returns lives in a global rather than in the fixture.
uint32_t FakeTickCount() { return g_Now; }

// The clock member is constructed before SetUp() runs and destroyed with the fixture, so each test
// starts at tick 1000 and the previous source comes back afterwards. Resetting g_Now here matters
// because tests move it and leave it moved.
class CDDObjectVariableTest : public ::testing::Test {
protected:
  void SetUp() override { g_Now = 1000; }
  DDScopedTickCountSource m_Clock{&FakeTickCount};
};

std::string U8(int v) { return Bytes({v}); }
// Tick counts are unsigned but Int32Bytes() takes a signed value; the cast keeps the same 32 bits,
// so the four bytes written are the same.
std::string U32(uint32_t v) { return Int32Bytes(static_cast<int32_t>(v)); }
CDDResponseCode Code(int32_t value, enumDDResponseCodeType kind, const char* description) {
  CDDResponseCode code(value);
  code.putKind(kind);
  code.putDescription(description);
  return code;
}

// An item with a distinct value in every field of the base.
TestValueItem FilledItem() {
  TestValueItem item(CDDDefinition(21, "pressure", i_ddoKVariableDef));
  item.m_Value = 42;
  // getClass() hands out a writable pointer, which gives the item its own class and keeps copies
  // from sharing it until shareClass() is called. The non-const list getters below work the same
  // way with shareListsAndRelations().
  item.getClass()->putClassInfo(ddvCService, true);
  item.putHelp("h");
  item.putLabel("l");
  item.putConstantUnit("cu");
  item.putVariableUnit("vu");
  item.putUnitVariable(CDDDefinition(22, "unit_var", i_ddoKVariableDef));
  item.getResponseCodes()->putKind(ddrcsTEmbedded);
  item.getResponseCodes()->getResponseCodeSet()->Add(Code(3, ddrcTMODE_ERROR, "mode"));
  // A success code leaves the error text and error code alone; those two are set explicitly
  // further down.
  item.putLastResponseCode(Code(1, ddrcTSUCCESS, "fine"));
  item.getPreReadActions()->Add(CDDDefinition(30, "pre_read", i_ddoKMethodDef));
  item.getPostWriteActions()->Add(CDDDefinition(31, "post_write", i_ddoKMethodDef));
  item.getRelations()->Add(CDDDefinition(40, "related", i_ddoKVariableDef));
  // The plain setter stores the flag without stamping the time. putAvailable(true) would write the
  // current tick into the last set time, which is meant to be the fixed 55 set below.
  item.putAvailablePlain(true);
  item.putAvailability(11);
  item.putDynamicAvailability(22);
  item.putStaticAvailability(33);
  item.putToBeWritten(true);
  item.putToBeEdited(false);
  item.putValidity(false);
  item.putIsChecked(true);
  item.putErrorText("e");
  item.putErrorCode(44);
  item.putLastSetTime(55);
  item.putReadTimeOut(66);
  item.putWriteTimeOut(77);
  return item;
}

}  // namespace

// ---- defaults, copies, equality -----------------------------------------------------------------

TEST_F(CDDObjectVariableTest, NewItemHasDefinedDefaults) {
  TestValueItem item;
  EXPECT_EQ(item.getReadTimeOut(), -1);
  EXPECT_EQ(item.getWriteTimeOut(), -1);
  EXPECT_TRUE(item.getValidity());
  EXPECT_TRUE(item.getIsChecked());
  EXPECT_FALSE(item.getToBeWritten());
  EXPECT_FALSE(item.getToBeEdited());
  EXPECT_FALSE(item.getAvailablePlain());
  EXPECT_FALSE(item.getAvailable());
  // For the dynamic and static windows a negative value means that the value never expires, so a
  // new item does not age until a window is set.
  EXPECT_EQ(item.getAvailability(), -1);
  EXPECT_EQ(item.getDynamicAvailability(), -1);
  EXPECT_EQ(item.getStaticAvailability(), -1);
  EXPECT_EQ(item.getLastSetTime(), 0u);
  EXPECT_EQ(item.getErrorCode(), 0);
  EXPECT_EQ(item.getUnitVariable(), nullptr);
  ASSERT_NE(item.getClass(), nullptr);
  EXPECT_TRUE(*item.getClass() == CDDVariableClass());
  ASSERT_NE(item.getResponseCodes(), nullptr);
  EXPECT_EQ(item.getResponseCodes()->getKind(), ddrcsTUndefined);
  ASSERT_NE(item.getLastResponseCode(), nullptr);
  // These are the non-const getters, so each call also gives the item a list of its own; a default
  // item must return an empty list here, not null.
  for (CDDDefinitionList* list : {item.getPreEditActions(), item.getPostEditActions(), item.getPreReadActions(),
                                  item.getPostReadActions(), item.getPreWriteActions(), item.getPostWriteActions()}) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getCount(), 0);
  }
  ASSERT_NE(item.getRelations(), nullptr);
  EXPECT_EQ(item.CastToObject(), &item);
}

// The cast is decided by the kind in the item's definition, not by the C++ type: all three items
// are the same class, yet the one defined as a menu yields null.
TEST_F(CDDObjectVariableTest, CastToObjectVariableByKind) {
  TestValueItem variable(CDDDefinition(1, "v", i_ddoKVariableDef));
  TestValueItem array(CDDDefinition(2, "a", i_ddoKArrayDef));
  TestValueItem menu(CDDDefinition(3, "m", i_ddoKMenuDef));
  EXPECT_EQ(variable.CastToObjectVariable(), &variable);
  EXPECT_EQ(array.CastToObjectVariable(), &array);
  EXPECT_EQ(menu.CastToObjectVariable(), nullptr);
}

TEST_F(CDDObjectVariableTest, CopyIsDeepAndEqual) {
  const TestValueItem original = FilledItem();
  TestValueItem copy(original);
  EXPECT_TRUE(copy == original);
  // The getc accessors only look. The non-const getter would give the copy its own list on the
  // spot, and the pointers would then differ whether or not the copy constructor had done its
  // work.
  EXPECT_NE(copy.getcPreReadActions(), original.getcPreReadActions());
  copy.getPreReadActions()->Add(CDDDefinition(50, "more", i_ddoKMethodDef));
  EXPECT_EQ(original.getcPreReadActions()->getCount(), 1);
  EXPECT_FALSE(copy == original);
}

TEST_F(CDDObjectVariableTest, CopiesShareTheClassUntilOneWrites) {
  // New items share one empty class; write access gives an item its own.
  TestValueItem fresh;
  // Declared const so that nothing in the test can take write access to it and detach it from the
  // shared empty class.
  const TestValueItem other;
  EXPECT_EQ(fresh.getcClass(), other.getcClass());
  fresh.getClass()->putClassInfo(ddvCTune, true);
  EXPECT_FALSE(other.getcClass()->getClassInfo(ddvCTune));
  // A brand-new item is checked as well: had the flag been written into the shared empty class,
  // every later default item would carry it.
  EXPECT_FALSE(TestValueItem().getcClass()->getClassInfo(ddvCTune));

  // While the filler may still hold the class's pointer, copies get their own.
  TestValueItem built = FilledItem();
  CDDVariableClass* handedOut = built.getClass();
  const TestValueItem early(built);
  EXPECT_NE(early.getcClass(), built.getcClass());
  // This write goes through a pointer obtained before the copy was made. The item cannot notice
  // such a write, which is why copying must not share a class that has been handed out.
  handedOut->putClassInfo(ddvCAlarm, true);
  EXPECT_FALSE(early.getcClass()->getClassInfo(ddvCAlarm));
  // From here on copies may point at the same class object. The alarm flag written through
  // handedOut is kept, and the checks in the loop below count on it. The old pointer is not used
  // again.
  built.shareClass();
  const TestValueItem shared(built);
  EXPECT_EQ(shared.getcClass(), built.getcClass());

  // Every way of changing the class through one copy leaves the others as they were.
  struct Case {
    const char* name;
    std::function<void(TestValueItem&)> change;
  };
  // Covers each route by which an item's class can change: a write through the getter, replacement
  // by value or by pointer, removal, assignment of a whole item, and reading from a stream.
  const Case cases[] = {
      {"flag", [](TestValueItem& i) { i.getClass()->putClassInfo(ddvCLocal, true); }},
      {"put", [](TestValueItem& i) { i.putClass(CDDVariableClass()); }},
      {"set", [](TestValueItem& i) { i.setClass(new CDDVariableClass()); }},
      {"set none", [](TestValueItem& i) { i.setClass(nullptr); }},
      {"assigned", [](TestValueItem& i) { i = TestValueItem(); }},
      {"read", [](TestValueItem& i) { DeserializeFromBytes(SerializeToBytes(TestValueItem()), i); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestValueItem writer(built);
    const TestValueItem reader(built);
    // The case proves something only if the writer really starts out sharing the class, so this is
    // asserted before the change.
    ASSERT_EQ(writer.getcClass(), built.getcClass());
    c.change(writer);
    // In the "set none" case the writer has no class at all, so the two pointers are compared
    // through a helper instead of being dereferenced here.
    EXPECT_FALSE(SameOptional(writer.getcClass(), built.getcClass()));
    EXPECT_TRUE(reader == built);
    // The service flag comes from FilledItem() and the alarm flag from the early write through
    // handedOut. The local flag is the one the "flag" case sets on the writer, so it must not
    // appear here.
    EXPECT_TRUE(built.getcClass()->getClassInfo(ddvCService));
    EXPECT_TRUE(built.getcClass()->getClassInfo(ddvCAlarm));
    EXPECT_FALSE(built.getcClass()->getClassInfo(ddvCLocal));
  }

  // Assigning onto an item whose own class nobody shares assigns in place (keeps its identity).
  TestValueItem assigned;
  // Asking for write access gives the item a class of its own. The assignment then copies the
  // contents into that object instead of taking over built's shared pointer, so a pointer obtained
  // earlier still refers to the item's class.
  const CDDVariableClass* own = assigned.getClass();
  assigned = built;
  EXPECT_EQ(assigned.getcClass(), own);
  EXPECT_TRUE(assigned == built);
}

TEST_F(CDDObjectVariableTest, CopiesShareTheListsAndRelationsOnceShared) {
  // Default lists are the one default instance, in copies too; write access gives a copy its own.
  const TestValueItem fresh;
  TestValueItem copied(fresh);
  // Comparing addresses with the default instance shows that neither the new item nor its copy
  // allocated a list of its own.
  EXPECT_EQ(copied.getcPostEditActions(), &DefaultOwned<CDDDefinitionList>::DefaultInstance());
  EXPECT_EQ(copied.getcRelations(), &DefaultOwned<CDDVariableDefinitionSet>::DefaultInstance());
  copied.getPostEditActions()->Add(CDDDefinition(50, "more", i_ddoKMethodDef));
  EXPECT_EQ(fresh.getcPostEditActions()->getCount(), 0);
  // The default instance is shared by all items that never touched their lists, so an entry added
  // to it would show up in every one of them.
  EXPECT_EQ(DefaultOwned<CDDDefinitionList>::DefaultInstance().getCount(), 0);

  // Once shared, the lists copies share are copies made then, not the ones the filler held.
  TestValueItem built = FilledItem();
  CDDDefinitionList* handedOut = built.getPreReadActions();
  built.shareListsAndRelations();
  // Sharing swaps in a fresh copy of each list, so a caller still holding the old pointer cannot
  // change what the copies see. Only the address of handedOut is compared; it is not dereferenced
  // after the call above.
  EXPECT_NE(built.getcPreReadActions(), handedOut);
  EXPECT_EQ(built.getcPreReadActions()->getCount(), 1);
  const TestValueItem shared(built);
  EXPECT_EQ(shared.getcPreReadActions(), built.getcPreReadActions());
  EXPECT_EQ(shared.getcPostWriteActions(), built.getcPostWriteActions());
  EXPECT_EQ(shared.getcRelations(), built.getcRelations());
  EXPECT_TRUE(shared == built);

  // Every way of changing a list through one copy leaves the others as they were.
  struct Case {
    const char* name;
    std::function<void(TestValueItem&)> change;
  };
  const CDDDefinition added(51, "added", i_ddoKMethodDef);
  const Case cases[] = {
      {"add", [&](TestValueItem& i) { i.getPreReadActions()->Add(added); }},
      {"put", [](TestValueItem& i) { i.putPreReadActions(CDDDefinitionList()); }},
      {"set", [](TestValueItem& i) { i.setPreReadActions(new CDDDefinitionList()); }},
      {"set none", [](TestValueItem& i) { i.setPreReadActions(nullptr); }},
      {"relation", [&](TestValueItem& i) { i.getRelations()->Add(CDDDefinition(41, "x", i_ddoKVariableDef)); }},
      {"assigned", [](TestValueItem& i) { i = TestValueItem(); }},
      {"read", [](TestValueItem& i) { DeserializeFromBytes(SerializeToBytes(TestValueItem()), i); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestValueItem writer(built);
    const TestValueItem reader(built);
    c.change(writer);
    // Either pointer may be the one that moved: the "relation" case touches only the relations,
    // the cases on the pre-read list touch only that list, and assigning or reading a whole item
    // affects both.
    EXPECT_TRUE(writer.getcPreReadActions() != built.getcPreReadActions() ||
                writer.getcRelations() != built.getcRelations());
    EXPECT_TRUE(reader == built);
    // The reader still shares with built, which shows that it was the writer that took a copy, not
    // the others that were moved away.
    EXPECT_EQ(reader.getcRelations(), built.getcRelations());
    EXPECT_EQ(built.getcPreReadActions()->getCount(), 1);
    EXPECT_EQ(built.getcRelations()->getCount(), 1);
  }

  // Assigning onto an item whose own list nobody shares assigns in place (keeps its identity).
  TestValueItem assigned;
  const CDDDefinitionList* own = assigned.getPreReadActions();
  assigned = built;
  EXPECT_EQ(assigned.getcPreReadActions(), own);
  EXPECT_TRUE(assigned == built);
}

TEST_F(CDDObjectVariableTest, AssignmentCopiesFieldsButKeepsTargetChangeLevelsAndFlag) {
  TestValueItem source = FilledItem();
  // Change level and the attributes flag belong to the item they are set on. The source gets
  // values different from the target's so that a wrongly copied one would show.
  source.putChangeLevel(9);
  source.putAttributesAvailable(true);
  TestValueItem target(CDDDefinition(99, "other", i_ddoKVariableDef));
  target.putChangeLevel(3);
  // With no unit variable in the target, the assignment has to create one instead of assigning
  // into an existing object.
  target.setUnitVariable(nullptr);
  target = source;
  // Equality includes the definition, so this also shows that definition 99 was replaced by 21.
  // The change levels, 9 and 3, still differ and do not count.
  EXPECT_TRUE(static_cast<const CDDObjectVariable&>(target) == source);
  EXPECT_EQ(target.getChangeLevel(), 3);
  EXPECT_FALSE(target.getAttributesAvailable());
  ASSERT_NE(target.getUnitVariable(), nullptr);
  // The target must hold its own copy; if both items held one pointer, deleting the source's unit
  // variable further down would leave the target's dangling.
  EXPECT_NE(target.getUnitVariable(), source.getUnitVariable());

  // Assigning an item to itself must keep its contents. An assignment that dropped its own
  // sub-objects before copying would lose them here. The reference keeps compilers from warning
  // about an obvious self-assignment.
  TestValueItem& self = target;
  target = self;
  EXPECT_TRUE(static_cast<const CDDObjectVariable&>(target) == source);

  // A source without a unit variable deletes the target's.
  source.setUnitVariable(nullptr);
  target = source;
  EXPECT_EQ(target.getUnitVariable(), nullptr);
}

TEST_F(CDDObjectVariableTest, EqualityLooksAtEveryFieldButRelations) {
  const TestValueItem base = FilledItem();
  TestValueItem onlyRelations = FilledItem();
  onlyRelations.getRelations()->Add(CDDDefinition(41, "another", i_ddoKVariableDef));
  EXPECT_TRUE(static_cast<const CDDObjectVariable&>(onlyRelations) == base);

  // Each entry changes one field to something FilledItem() does not use, for example error code 44
  // to 1 or validity false to true. A new field that takes part in equality needs an entry here
  // and a value in FilledItem().
  const std::pair<const char*, std::function<void(TestValueItem&)>> changes[] = {
      {"definition", [](TestValueItem& i) { i.putDefinition(CDDDefinition(23, "x", i_ddoKVariableDef)); }},
      {"response codes", [](TestValueItem& i) { i.getResponseCodes()->putKind(ddrcsTReference); }},
      {"no response codes", [](TestValueItem& i) { i.setResponseCodes(nullptr); }},
      {"last response code", [](TestValueItem& i) { i.getLastResponseCode()->putHelp("x"); }},
      {"class", [](TestValueItem& i) { i.getClass()->putClassInfo(ddvCAlarm, true); }},
      {"error text", [](TestValueItem& i) { i.putErrorText("x"); }},
      {"error code", [](TestValueItem& i) { i.putErrorCode(1); }},
      {"constant unit", [](TestValueItem& i) { i.putConstantUnit("x"); }},
      {"variable unit", [](TestValueItem& i) { i.putVariableUnit("x"); }},
      {"unit variable", [](TestValueItem& i) { i.setUnitVariable(nullptr); }},
      {"help", [](TestValueItem& i) { i.putHelp("x"); }},
      {"label", [](TestValueItem& i) { i.putLabel("x"); }},
      {"pre edit", [](TestValueItem& i) { i.getPreEditActions()->Add(CDDDefinition()); }},
      {"post edit", [](TestValueItem& i) { i.getPostEditActions()->Add(CDDDefinition()); }},
      {"pre read", [](TestValueItem& i) { i.getPreReadActions()->Remove(0); }},
      {"post read", [](TestValueItem& i) { i.getPostReadActions()->Add(CDDDefinition()); }},
      {"pre write", [](TestValueItem& i) { i.getPreWriteActions()->Add(CDDDefinition()); }},
      {"post write", [](TestValueItem& i) { i.setPostWriteActions(nullptr); }},
      {"read time-out", [](TestValueItem& i) { i.putReadTimeOut(1); }},
      {"write time-out", [](TestValueItem& i) { i.putWriteTimeOut(1); }},
      {"validity", [](TestValueItem& i) { i.putValidity(true); }},
      {"available", [](TestValueItem& i) { i.putAvailablePlain(false); }},
      {"availability", [](TestValueItem& i) { i.putAvailability(1); }},
      {"dynamic availability", [](TestValueItem& i) { i.putDynamicAvailability(1); }},
      {"static availability", [](TestValueItem& i) { i.putStaticAvailability(1); }},
      {"last set time", [](TestValueItem& i) { i.putLastSetTime(1); }},
      {"to be written", [](TestValueItem& i) { i.putToBeWritten(false); }},
      {"is checked", [](TestValueItem& i) { i.putIsChecked(false); }},
      {"to be edited", [](TestValueItem& i) { i.putToBeEdited(true); }},
  };
  for (const auto& [name, change] : changes) {
    // A fresh item per entry keeps the difference down to one field, so a field left out of the
    // comparison cannot hide behind an earlier change.
    TestValueItem other = FilledItem();
    change(other);
    EXPECT_FALSE(static_cast<const CDDObjectVariable&>(other) == base) << name;
    // The operands are swapped compared with the line above, so an absent sub-object is tried on
    // both sides: "no response codes" has the null on the left first and on the right here.
    EXPECT_FALSE(base.CompareTo(other)) << name;
  }
  // The counterpart to the loop: without it, a CompareTo() that always returned false would pass.
  EXPECT_TRUE(base.CompareTo(FilledItem()));
}

// ---- availability ageing ------------------------------------------------------------------------

TEST_F(CDDObjectVariableTest, AgeingByClassAndWindow) {
  struct Case {
    const char* name;
    bool dynamic;
    bool local;
    int32_t dynamicWindow;
    int32_t staticWindow;
    uint32_t stamp;
    uint32_t now;
    bool expected;
  };
  // The dynamic flag selects the dynamic window, even on a local item; otherwise a local item
  // never ages and the rest use the static window. A value expires when the elapsed ticks exceed
  // the window: 1500 - 1000 = 500 is still inside a window of 500, 501 is not. The subtraction is
  // unsigned and so survives a wrap: 0x10 - 0xFFFFFF00 = 0x110 = 272, still inside 500, while
  // 0x300 - 0xFFFFFF00 = 0x400 = 1024 is past it.
  const Case cases[] = {
      {"static window not yet passed", false, false, -1, 500, 1000, 1499, true},
      {"static window exactly reached", false, false, -1, 500, 1000, 1500, true},
      {"static window passed", false, false, -1, 500, 1000, 1501, false},
      {"negative static window never expires", false, false, 10, -1, 1000, 0x7FFFFFFF, true},
      {"local never ages", false, true, 0, 0, 1000, 0xFFFFFFFF, true},
      {"dynamic window used for dynamic items", true, false, 10, 5000, 1000, 1011, false},
      {"dynamic wins over local, same tick", true, true, 0, -1, 1000, 1000, true},
      {"dynamic wins over local, next tick", true, true, 0, -1, 1000, 1001, false},
      {"negative dynamic window never expires", true, false, -1, 0, 1000, 0xF0000000, true},
      {"tick count wrapped, still inside window", false, false, -1, 500, 0xFFFFFF00, 0x00000010, true},
      {"tick count wrapped, window passed", false, false, -1, 500, 0xFFFFFF00, 0x00000300, false},
  };
  for (const Case& c : cases) {
    TestValueItem item;
    item.getClass()->putClassInfo(ddvCDynamic, c.dynamic);
    item.getClass()->putClassInfo(ddvCLocal, c.local);
    item.putDynamicAvailability(c.dynamicWindow);
    item.putStaticAvailability(c.staticWindow);
    // The clock must be set first, because putAvailable(true) stamps the item with the current
    // tick.
    g_Now = c.stamp;
    item.putAvailable(true);
    EXPECT_EQ(item.getLastSetTime(), c.stamp) << c.name;
    g_Now = c.now;
    EXPECT_EQ(item.getAvailable(), c.expected) << c.name;
    // Read after getAvailable() on purpose: that call clears the stored flag when it finds the
    // value expired. Asked first, the plain getter would still report true.
    EXPECT_EQ(item.getAvailablePlain(), c.expected) << c.name;
  }
}

TEST_F(CDDObjectVariableTest, ExpiredValueStaysUnavailableUntilSetAgain) {
  TestValueItem item;
  item.putStaticAvailability(500);
  item.putAvailable(true);
  // One tick more than the window: 501 elapsed ticks against 500.
  g_Now += 501;
  EXPECT_TRUE(item.getAvailablePlain());  // never read through the ageing rule yet
  EXPECT_FALSE(item.getAvailable());
  // A window that never expires does not bring the value back, because the call above already
  // cleared the stored flag. Only setting the value again does.
  item.putStaticAvailability(-1);
  EXPECT_FALSE(item.getAvailable());
  EXPECT_FALSE(item.getAvailablePlain());

  item.putAvailable(true);
  EXPECT_EQ(item.getLastSetTime(), g_Now);
  EXPECT_TRUE(item.getAvailable());
}

TEST_F(CDDObjectVariableTest, ClearingOrPlainSettingDoesNotStamp) {
  TestValueItem item;
  item.putLastSetTime(7);
  // Making a value unavailable is not a set, so the old stamp of 7 stays; only putAvailable(true)
  // and StampLastSetTime() write the current tick.
  item.putAvailable(false);
  EXPECT_EQ(item.getLastSetTime(), 7u);
  item.putAvailablePlain(true);
  EXPECT_EQ(item.getLastSetTime(), 7u);
  EXPECT_TRUE(item.getAvailablePlain());
  item.StampLastSetTime();
  EXPECT_EQ(item.getLastSetTime(), g_Now);
}

TEST(TickClockTest, ScopedSourceIsRestored) {
  // The setter returns the source it replaces, so installing null for a moment is a way to learn
  // the current one; the next line puts it back.
  const DDTickCountSource before = DDSetTickCountSource(nullptr);
  DDSetTickCountSource(before);
  {
    DDScopedTickCountSource scope(&FakeTickCount);
    g_Now = 123;
    EXPECT_EQ(DDGetTickCount(), 123u);
  }
  // The value returned is the source in force after the scope ended, so this shows that the
  // destructor restored it.
  EXPECT_EQ(DDSetTickCountSource(before), before);
}

TEST(TickClockTest, DefaultSourceFollowsTheThreadsMessageLoop) {
  // A null source selects the default one, which takes its time from the message loop current on
  // this thread. The loop is declared before the object that makes it current, so it outlives that
  // object.
  DDScopedTickCountSource useDefault(nullptr);
  kv::VirtualLoop loop(0xFFFFFFF0u);
  kv::ScopedCurrentLoop current(loop);
  EXPECT_EQ(DDGetTickCount(), 0xFFFFFFF0u);

  TestValueItem item;
  item.putStaticAvailability(100);
  item.putAvailable(true);
  loop.AdvanceTime(100);  // across the wrap of the tick count
  // 0xFFFFFFF0 + 100 (0x64) wraps to 0x54. Exactly 100 ticks have passed, which equals the window,
  // so the value is still available; the one further tick expires it.
  EXPECT_EQ(DDGetTickCount(), 0x54u);
  EXPECT_TRUE(item.getAvailable());
  loop.AdvanceTime(1);
  EXPECT_FALSE(item.getAvailable());
}

// ---- last response code -------------------------------------------------------------------------

TEST_F(CDDObjectVariableTest, LastResponseCodeTakesErrorsOnly) {
  // Runs from one below zero up to the highest kind, so that both sides of the threshold are
  // covered. The response code itself is stored for every kind, but kinds from
  // ddrcTDATA_ENTRY_ERROR upwards also overwrite the item's error text and error code.
  for (int32_t kind = -1; kind <= ddrcTMax; ++kind) {
    TestValueItem item;
    item.putErrorText("previous");
    item.putErrorCode(17);
    item.putLastResponseCode(Code(9, static_cast<enumDDResponseCodeType>(kind), "described"));
    EXPECT_EQ(item.getLastResponseCode()->getValue(), 9);
    const bool isError = kind >= ddrcTDATA_ENTRY_ERROR;
    EXPECT_EQ(Text(item.getErrorText()), isError ? "described" : "previous") << kind;
    EXPECT_EQ(item.getErrorCode(), isError ? 9 : 17) << kind;
  }
}

TEST_F(CDDObjectVariableTest, SetLastResponseCodeTakesOwnershipAndAppliesTheRule) {
  TestValueItem item;
  auto* code = new CDDResponseCode(Code(5, ddrcTPROCESS_ERROR, "process"));
  item.setLastResponseCode(code);
  // The item keeps the very pointer it was given, not a copy, so the caller must not delete it.
  EXPECT_EQ(item.getLastResponseCode(), code);
  EXPECT_EQ(Text(item.getErrorText()), "process");
  EXPECT_EQ(item.getErrorCode(), 5);

  // Zero serves as a marker: if setting the held pointer applied the error rule again, the code
  // would go back to 5.
  item.putErrorCode(0);
  item.setLastResponseCode(code);  // the held pointer: nothing changes
  EXPECT_EQ(item.getLastResponseCode(), code);
  EXPECT_EQ(item.getErrorCode(), 0);
  // Reads through the pointer to show that the object is still alive; a setter that deleted the
  // old object before storing the new one would have destroyed it.
  EXPECT_EQ(code->getValue(), 5);

  item.setLastResponseCode(nullptr);
  EXPECT_EQ(item.getLastResponseCode(), nullptr);
}

// Passing a setter the pointer the item already holds must not delete the object and keep a
// dangling pointer. The last response code has the same check in the test above.
TEST_F(CDDObjectVariableTest, SetWithHeldPointerChangesNothing) {
  TestValueItem item = FilledItem();
  const TestValueItem before = FilledItem();
  item.setClass(item.getClass());
  item.setUnitVariable(item.getUnitVariable());
  item.setResponseCodes(item.getResponseCodes());
  item.setPreEditActions(item.getPreEditActions());
  item.setPostEditActions(item.getPostEditActions());
  item.setPreReadActions(item.getPreReadActions());
  item.setPostReadActions(item.getPostReadActions());
  item.setPreWriteActions(item.getPreWriteActions());
  item.setPostWriteActions(item.getPostWriteActions());
  item.setRelations(item.getRelations());
  EXPECT_TRUE(static_cast<const CDDObjectVariable&>(item) == before);
  // Checked separately because equality ignores relations.
  EXPECT_EQ(item.getRelations()->getCount(), 1);
}

// ---- description form ---------------------------------------------------------------------------

TEST_F(CDDObjectVariableTest, DescriptionFormFieldOrder) {
  TestValueItem item = FilledItem();
  // Without a unit variable the form holds the marker 0x1007 in its place, after the four texts.
  item.setUnitVariable(nullptr);
  // Pins the byte layout field by field: signature, class version 1, definition, one byte, class,
  // texts, and so on to the subclass value 42 at the end. The relations come before the action
  // lists, and the lists go in edit, read, write order, each pre before post. Any reordering makes
  // older bytes unreadable, so the order is spelled out here and not taken from the writer.
  const std::string expected =
      Int32Bytes(TestValueItem::ClassType) + Int32Bytes(1) + SerializeToBytes(*item.getcDefinition()) + U8(0) +
      SerializeToBytes(*item.getcClass()) + Str("h") + Str("l") + Str("cu") + Str("vu") + Int32Bytes(0x1007) +
      SerializeToBytes(*item.getcResponseCodes()) + SerializeToBytes(*item.getcLastResponseCode()) + U8(1) +
      Int32Bytes(11) + Int32Bytes(22) + Int32Bytes(33) + U8(1) + U8(0) + U8(0) + U8(1) + Str("e") + Int32Bytes(44) +
      U32(55) + Int32Bytes(66) + Int32Bytes(77) + SerializeToBytes(*item.getcRelations()) +
      SerializeToBytes(*item.getcPreEditActions()) + SerializeToBytes(*item.getcPostEditActions()) +
      SerializeToBytes(*item.getcPreReadActions()) + SerializeToBytes(*item.getcPostReadActions()) +
      SerializeToBytes(*item.getcPreWriteActions()) + SerializeToBytes(*item.getcPostWriteActions()) + Int32Bytes(42);
  EXPECT_EQ(SerializeToBytes(item), expected);
}

TEST_F(CDDObjectVariableTest, DescriptionFormRoundTrip) {
  const TestValueItem item = FilledItem();
  TestValueItem back;
  DeserializeFromBytes(SerializeToBytes(item), back);
  EXPECT_TRUE(static_cast<const CDDObjectVariable&>(back) == item);
  EXPECT_EQ(back.m_Value, 42);
  // Relations do not take part in equality, so the comparison above would not notice if they were
  // lost.
  EXPECT_EQ(back.getcRelations()->getCount(), 1);

  // Absent sub-objects are written as markers and read back absent.
  TestValueItem sparse;
  sparse.setClass(nullptr);
  sparse.setResponseCodes(nullptr);
  sparse.setLastResponseCode(nullptr);
  sparse.setRelations(nullptr);
  sparse.setPreEditActions(nullptr);
  // Starts with default sub-objects in place, so the absent markers must actively remove them. The
  // post-edit list, which was not removed from sparse, must still be there.
  TestValueItem sparseBack;
  DeserializeFromBytes(SerializeToBytes(sparse), sparseBack);
  EXPECT_EQ(sparseBack.getcClass(), nullptr);
  EXPECT_EQ(sparseBack.getcResponseCodes(), nullptr);
  EXPECT_EQ(sparseBack.getcLastResponseCode(), nullptr);
  EXPECT_EQ(sparseBack.getcRelations(), nullptr);
  EXPECT_EQ(sparseBack.getcPreEditActions(), nullptr);
  EXPECT_NE(sparseBack.getcPostEditActions(), nullptr);
  EXPECT_FALSE(sparseBack.getAvailable());  // no class: the static window decides
}

TEST_F(CDDObjectVariableTest, DescriptionFormWithUnexpectedSignatureIsRefused) {
  const TestValueItem item;
  std::string bytes = SerializeToBytes(item);
  // Offset of the class: 4 bytes of signature and 4 of version make 8, then the definition, then
  // one byte.
  const size_t classAt = 8 + SerializeToBytes(*item.getcDefinition()).size() + 1;
  // Confirms that the class signature really stands at the computed offset, so a change of layout
  // fails here and not with a puzzling result after the patch.
  ASSERT_EQ(bytes.substr(classAt, 4), Int32Bytes(6));
  // 0x99 is neither the expected signature 6 nor the absent marker 0x1007, so the reader has no
  // valid way to go on.
  bytes.replace(classAt, 4, Int32Bytes(0x99));
  TestValueItem back;
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(bytes, back); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(Text(e.getErrorSource()), "Deserialize");
  EXPECT_EQ(Text(e.getErrorDescription()), "Deserialize_Object");

  // A stream that ends in the middle of the object is reported with the same error number as a
  // wrong signature. Reusing back after the failed read is fine here, since only the error is
  // looked at.
  const std::string truncated = SerializeToBytes(item).substr(0, 60);
  const ECommonException shortStream = CatchModelError([&] { DeserializeFromBytes(truncated, back); });
  EXPECT_EQ(shortStream.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
}

TEST_F(CDDObjectVariableTest, FromStringIsRefused) {
  TestValueItem item;
  const ECommonException e = CatchModelError([&] { item.FromString("x"); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
  EXPECT_EQ(Text(e.getErrorSource()), "CDDObjectVariable.FromString");
  EXPECT_EQ(Text(e.getErrorDescription()), "Method not yet implemented!");
}

// ---- run-time record ----------------------------------------------------------------------------

std::string RecordBytes(const CDDObjectVariable& item) {
  CDDOMemoryStream stream(256, 256);
  item.WriteObjectData(stream);
  // The length comes from pcount() because a record contains zero bytes, at which a string built
  // from the pointer alone would stop.
  return std::string(stream.str(), stream.pcount());
}

TEST_F(CDDObjectVariableTest, RunTimeRecordExactBytes) {
  TestValueItem item = FilledItem();
  // With a static window of 0 and a stamp of 55, the clock at 101000 puts the value far past its
  // window, so getAvailable() would answer false while the stored flag is still true.
  item.putStaticAvailability(0);
  g_Now += 100000;  // expired by the ageing rule, but the record carries the stored flag
  const std::string unitVariable = SerializeToBytes(*item.getcUnitVariable());
  // End of the record: two flag bytes, the error code and the last set time. A writer that applied
  // the ageing rule would put a 0 among the flags.
  const std::string tail = U8(1) + U8(1) + Int32Bytes(44) + U32(55);
  const std::string definition = SerializeToBytes(*item.getcDefinition());

  EXPECT_EQ(RecordBytes(item),
            Int32Bytes(TestValueItem::ClassType) + Int32Bytes(42) + definition + unitVariable + tail);

  item.setUnitVariable(nullptr);
  const std::string withoutUnit =
      Int32Bytes(TestValueItem::ClassType) + Int32Bytes(42) + definition + Int32Bytes(0x1007) + tail;
  EXPECT_EQ(RecordBytes(item), withoutUnit);
}

TEST_F(CDDObjectVariableTest, RunTimeRecordReadsStateOnly) {
  const TestValueItem item = FilledItem();
  const std::string record = RecordBytes(item);

  TestValueItem back;
  // Set beforehand to tell the two kinds of field apart: the label must survive the read, while
  // the old unit variable must be replaced.
  back.putLabel("kept");
  back.putUnitVariable(CDDDefinition(5, "old_unit", i_ddoKVariableDef));
  CDDIMemoryStream stream(record.data(), record.size());
  // WriteObjectData() writes the signature but ReadObjectData() does not read it, so the caller
  // has to consume it first. ReadObjectVariableRecord() takes that step itself, since it needs the
  // signature to choose the class.
  ASSERT_EQ(ReadInt32(stream), TestValueItem::ClassType);
  back.ReadObjectData(stream);
  EXPECT_EQ(back.m_Value, 42);
  EXPECT_TRUE(*back.getcDefinition() == *item.getcDefinition());
  EXPECT_EQ(Text(back.getcDefinition()->getName()), "pressure");
  ASSERT_NE(back.getcUnitVariable(), nullptr);
  EXPECT_EQ(Text(back.getcUnitVariable()->getName()), "unit_var");
  EXPECT_TRUE(back.getAvailablePlain());
  EXPECT_TRUE(back.getToBeWritten());
  EXPECT_EQ(back.getErrorCode(), 44);
  EXPECT_EQ(back.getLastSetTime(), 55u);
  EXPECT_EQ(Text(back.getLabel()), "kept");  // texts are not part of the record
  // The source item has 33 here; the default stays because the windows are not part of the record
  // either.
  EXPECT_EQ(back.getStaticAvailability(), -1);

  TestValueItem noUnit = FilledItem();
  noUnit.setUnitVariable(nullptr);
  const std::string noUnitRecord = RecordBytes(noUnit);
  CDDIMemoryStream noUnitStream(noUnitRecord.data(), noUnitRecord.size());
  ReadInt32(noUnitStream);
  // Reads into the item that just received a unit variable, so the absent marker has to remove it
  // and not merely leave it unset.
  back.ReadObjectData(noUnitStream);
  EXPECT_EQ(back.getcUnitVariable(), nullptr);
}

TEST_F(CDDObjectVariableTest, RecordReaderRefusesOtherClasses) {
  const std::string cases[] = {
      RecordBytes(FilledItem()),                          // a signature no value item writes
      Int32Bytes(i_enumDDItemArraySign) + Int32Bytes(0),  // a registered item that is no value item
      Int32Bytes(i_enumDDVariableSign).substr(0, 2),      // not even a whole signature
  };
  // All three inputs must end in the same error number, whether the signature is whole but
  // unsuitable or, at two bytes, cut short.
  for (const std::string& bytes : cases) {
    CDDIMemoryStream stream(bytes.data(), bytes.size());
    const ECommonException e = CatchModelError([&] { ReadObjectVariableRecord(stream); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  }
}

TEST_F(CDDObjectVariableTest, RecordsOfVariablesAndArraysReadBackAsTheirClass) {
  CDDVariable variable(CDDDefinition(61, "level", i_ddoKVariableDef));
  variable.putValue(CDDCommonVariant(2.5));
  variable.putToBeWritten(true);
  variable.putErrorCode(-3);
  CDDArray array(CDDDefinition(62, "table", i_ddoKArrayDef));
  array.putNumberOfElements(2);
  array.putItem(1, CDDCommonVariant(7));
  array.putAvailable(true);

  // Both records go into one stream with nothing between them, so each read must stop exactly at
  // the end of its own record.
  CDDOMemoryStream out(256, 256);
  variable.WriteObjectData(out);
  array.WriteObjectData(out);
  const std::string bytes(out.str(), out.pcount());
  // The signature is checked as a plain number, so renumbering the enumerator would show up here.
  EXPECT_EQ(bytes.substr(0, 4), Int32Bytes(23));

  CDDIMemoryStream in(bytes.data(), bytes.size());
  const std::unique_ptr<CDDObjectVariable> first = ReadObjectVariableRecord(in);
  const std::unique_ptr<CDDObjectVariable> second = ReadObjectVariableRecord(in);
  // Nothing may be left over: a reader that took too few bytes would leave some behind.
  EXPECT_EQ(StreamBytesLeft(in), 0);

  // The cast pointers refer to objects owned by first and second, so they are valid only as long
  // as those are.
  CDDVariable* readVariable = first->CastToVariable();
  ASSERT_NE(readVariable, nullptr);
  EXPECT_EQ(readVariable->getcValuePlain()->getDouble(), 2.5);
  EXPECT_TRUE(readVariable->getToBeWritten());
  EXPECT_EQ(readVariable->getErrorCode(), -3);
  // The test never stamps the variable itself; putValue() did so with the fixture's tick, and the
  // record carried the stamp over.
  EXPECT_EQ(readVariable->getLastSetTime(), g_Now);
  EXPECT_EQ(readVariable->getcUnitVariable(), nullptr);

  CDDArray* readArray = second->CastToArray();
  ASSERT_NE(readArray, nullptr);
  EXPECT_EQ(Text(readArray->getcDefinition()->getName()), "table");
  EXPECT_EQ(readArray->getNumberOfElements(), 2);
  ASSERT_NE(readArray->getItem(1), nullptr);
  EXPECT_EQ(readArray->getItem(1)->getLong(), 7);
  EXPECT_TRUE(readArray->getAvailablePlain());
}
