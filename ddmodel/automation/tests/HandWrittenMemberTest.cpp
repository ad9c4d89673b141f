// The members that do more than their form: addressing, Name-only variables, element lookups,
// value stores and time stamps, flags as numbers, checked arguments, and the puts that copy or
// replace held objects.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/automation/tests/ModelHeaders.h"
#include "ddmodel/variables/TickClock.h"
#include "platform/registry/Registry.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace {

using namespace automationtest;
using kv::ComPtr;

// Adds nothing to AutomationTest; it gives these tests a suite name and is the type through which
// CheckObjectPut, a free function, reaches Own.
class SpecialMemberTest : public AutomationTest {};

CDDDefinition Def(int32_t id, const char* name, enumDDObjectKind kind) { return CDDDefinition(id, CStrPP(name), kind); }

// Each case addresses a fresh command in one way and lists the results expected from get_Block and
// get_Slot. A command addressed by number has neither, so both fail.
TEST_F(SpecialMemberTest, BlockAndSlotOfACommandNeedTheirAddressKind) {
  struct Case {
    const char* name;
    std::function<void(CDDCommand&)> address;
    HRESULT block;
    HRESULT slot;
  };
  const Case cases[] = {
      {"block", [](CDDCommand& c) { c.putBlock(CDDBlock()); }, S_OK, E_FAIL},
      {"slot", [](CDDCommand& c) { c.putSlot(CDDSlot(2)); }, E_FAIL, S_OK},
      {"number", [](CDDCommand& c) { c.putNumber(3); }, E_FAIL, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* command = new CDDCommand();
    c.address(*command);
    // Index and connection are removed in each case, so the last two checks of the loop meet
    // absent objects whatever the addressing.
    command->setIndex(nullptr);
    command->setConnection(nullptr);
    auto wrapper = Own<ICDDCommand>(command);
    ComPtr<ICDDBlock> block;
    ComPtr<ICDDSlot> slot;
    EXPECT_EQ(wrapper->get_Block(block.ReleaseAndGetAddressOf()), c.block);
    EXPECT_EQ(wrapper->get_Slot(slot.ReleaseAndGetAddressOf()), c.slot);
    // The pointer must agree with the result: an object with S_OK, null with E_FAIL.
    EXPECT_EQ(static_cast<bool>(block), c.block == S_OK);
    EXPECT_EQ(static_cast<bool>(slot), c.slot == S_OK);
    // Index and Connection have no such condition: absent gives null and S_OK.
    EXPECT_FALSE(GetObject<ICDDIndex>(wrapper.Get(), &ICDDCommand::get_Index));
    EXPECT_FALSE(GetObject<ICDDDefinition>(wrapper.Get(), &ICDDCommand::get_Connection));
  }
}

// A member whose model call throws answers E_FAIL and leaves a trace of the failure it turned into
// E_FAIL.
TEST_F(SpecialMemberTest, AFailureTurnedIntoAResultIsTraced) {
  kv::Registry registry;  // names no trace viewer: the trace is echoed
  kv::ScopedRegistry scope(registry);
  // The echo setting is global, so its present state is kept and put back below; otherwise later
  // tests would run with the echo on.
  const bool echo = kv::IgnoredFailureEcho();
  kv::SetIgnoredFailureEcho(true);
  auto* command = new CDDCommand();
  // Addressing by slot is what makes the model's getBlock throw, which gives the wrapper a failure
  // to turn into a result.
  command->putSlot(CDDSlot(2));
  auto wrapper = Own<ICDDCommand>(command);
  ComPtr<ICDDBlock> block;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(wrapper->get_Block(block.ReleaseAndGetAddressOf()), E_FAIL);
  const std::string traced = ::testing::internal::GetCapturedStderr();
  // Put back before the text is examined, as the captured output is already complete.
  kv::SetIgnoredFailureEcho(echo);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the trace begins with this text.
  EXPECT_EQ(traced.rfind("Ignored failure in RunMember<", 0), 0u) << traced;
  // The check stops at the colon, before the line number, so edits to that header do not break the
  // test.
  EXPECT_NE(traced.find("(MemberForwarding.h:"), std::string::npos) << traced;
  EXPECT_NE(traced.find("): DDCommand.getBlock(): "), std::string::npos) << traced;  // the model's own source
  // 0x80070057 is the value of E_INVALIDARG. The trace keeps the code of the original failure,
  // while the caller of get_Block sees just E_FAIL.
  EXPECT_NE(traced.find("(0x80070057)\n"), std::string::npos) << traced;
}

// A slot or index built from a definition refers to a variable by name and gives that definition;
// one built from a number has no variable to give.
TEST_F(SpecialMemberTest, SlotAndIndexGiveTheirVariableOnlyByName) {
  auto* slot = new CDDSlot(Def(3, "SLOT_VAR", i_ddoKVariableDef));
  auto slotWrapper = Own<ICDDSlot>(slot);
  EXPECT_EQ(Get<i_enumDDSlotIndexType>(slotWrapper.Get(), &ICDDSlot::get_Type), i_ddiTName);
  auto variable = GetObject<ICDDDefinition>(slotWrapper.Get(), &ICDDSlot::get_Variable);
  ASSERT_TRUE(variable);
  EXPECT_EQ(Get<std::string>(variable.Get(), &ICDDDefinition::get_Name), "SLOT_VAR");
  // Changes the slot behind the existing wrapper from a name to a number. The next read gives no
  // variable, which shows that the wrapper reads the model at each call and keeps no earlier
  // answer.
  slot->putNumber(5);
  EXPECT_FALSE(GetObject<ICDDDefinition>(slotWrapper.Get(), &ICDDSlot::get_Variable));

  auto index = Own<ICDDIndex>(new CDDIndex(9));
  EXPECT_FALSE(GetObject<ICDDDefinition>(index.Get(), &ICDDIndex::get_Variable));
  auto byName = Own<ICDDIndex>(new CDDIndex(Def(4, "INDEX_VAR", i_ddoKVariableDef)));
  EXPECT_TRUE(GetObject<ICDDDefinition>(byName.Get(), &ICDDIndex::get_Variable));
}

// The argument of get_Item is an element's value, not its position: with the values 5, 1 and 2,
// item 5 exists although there are just three elements.
TEST_F(SpecialMemberTest, ItemArrayElementsAreFoundByTheirNumbers) {
  auto* items = new CDDItemArray();
  CDDElementSet elements;
  for (int32_t number : {5, 1, 2}) {
    CDDElement element;
    // Value and description are made from the same number, so the description read back tells
    // which element was found.
    element.putValue(number);
    element.putDescription(CStrPP(number));
    elements.Insert(element);
  }
  items->putElementSet(elements);
  auto wrapper = Own<ICDDItemArray>(items);
  EXPECT_EQ(Get<int32_t>(wrapper.Get(), &ICDDItemArray::get_Count), 3);
  ComPtr<ICDDElement> element;
  ASSERT_EQ(wrapper->get_Item(5, element.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(element);
  EXPECT_EQ(Get<std::string>(element.Get(), &ICDDElement::get_Description), "5");
  // Both would be valid positions in a set of three, 0 when counting from zero and 3 when counting
  // from one, but no element has such a value. The answer is null with S_OK, not a failure.
  for (int32_t absent : {0, 3}) {
    ComPtr<ICDDElement> none;
    EXPECT_EQ(wrapper->get_Item(absent, none.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_FALSE(none) << absent;
  }
  // The element is a view that notices its set changing.
  items->getElementSet()->Remove(2);
  std::string text;
  // The element removed was 2 while the view shows 5, which is still in the set. The view fails
  // all the same: a removal invalidates it even when its own element stays.
  EXPECT_EQ(element->get_Description(&text), E_FAIL);
}

// Unlike the item array above, this index is a position counted from zero, so three elements have
// the items 0 to 2.
TEST_F(SpecialMemberTest, ArrayItemsAreViewsWithinTheValues) {
  auto* array = new CDDArray();
  array->putNumberOfElements(3);
  array->putItem(2, CDDCommonVariant(7L));
  auto wrapper = Own<ICDDArray>(array);
  // The nearest positions outside on either side; both give null with S_OK.
  for (int32_t bad : {-1, 3}) {
    ComPtr<ICDDCommonVariant> none;
    EXPECT_EQ(wrapper->get_Item(bad, none.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_FALSE(none) << bad;
  }
  ComPtr<ICDDCommonVariant> last;
  ASSERT_EQ(wrapper->get_Item(2, last.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Get<int32_t>(last.Get(), &ICDDCommonVariant::get_Long), 7);
  ASSERT_EQ(last->put_ValueAsVariant(Variant(int32_t{8})), S_OK);
  // Read from the model itself, so the 8 shows that writing through the view reached the array and
  // not a copy.
  EXPECT_EQ(array->getItem(2)->getLong(), 8);
  // Position 2 is still within range after growing to 50, so the failure below comes from the
  // resize, not from the index.
  array->putNumberOfElements(50);
  Variant read;
  EXPECT_EQ(last->get_ValueAsVariant(&read), E_FAIL);
}

// The tick source is a plain function without state of its own, so the count it returns has to be
// a global that the test sets.
uint32_t g_ticks = 0;
uint32_t FixedTicks() { return g_ticks; }

TEST_F(SpecialMemberTest, AStoreThroughValueAsVariantStampsTheTickCountAViewWriteDoesNot) {
  // Must be in place before the first store, so that the stamp comes from g_ticks; the replacement
  // ends with this scope.
  DDScopedTickCountSource ticks(&FixedTicks);
  auto* variable = new CDDVariable();
  variable->putValue(CDDCommonVariant(1.5f));
  auto wrapper = Own<ICDDVariable>(variable);
  g_ticks = 0xFFFFFFF0u;  // the 32-bit count wraps: read as a signed number
  ASSERT_EQ(wrapper->put_ValueAsVariant(Variant("2.5")), S_OK);
  // The text is converted to the type the variable already holds: a float of 1.5 becomes a float
  // of 2.5, not a text.
  EXPECT_EQ(variable->getcValuePlain()->getVariantType(), i_vtFloat);
  EXPECT_EQ(variable->getcValuePlain()->getFloat(), 2.5f);
  // 0xFFFFFFF0 is 4294967280; taking away 2 to the power 32 leaves -16.
  EXPECT_EQ(Get<int32_t>(wrapper.Get(), &ICDDVariable::get_LastSetTime), -16);

  // A count different from the one stored, so a stamp made by the view write would show up as
  // 1000. The stamp stays at -16 although the value becomes 4.
  g_ticks = 1000;
  auto value = GetObject<ICDDCommonVariant>(wrapper.Get(), &ICDDVariable::get_Value);
  ASSERT_EQ(value->put_ValueAsVariant(Variant(int32_t{4})), S_OK);
  EXPECT_EQ(variable->getcValuePlain()->getFloat(), 4.0f);
  EXPECT_EQ(Get<int32_t>(wrapper.Get(), &ICDDVariable::get_LastSetTime), -16);

  // A value that does not convert changes neither the value nor the stamp.
  EXPECT_EQ(wrapper->put_ValueAsVariant(Variant("four")), E_FAIL);
  EXPECT_EQ(variable->getcValuePlain()->getFloat(), 4.0f);
  EXPECT_EQ(Get<int32_t>(wrapper.Get(), &ICDDVariable::get_LastSetTime), -16);
}

// Two wrappers of the same variable answer differently: the variable interface reports it
// available, the common base reports the plain flag that was set to false.
TEST_F(SpecialMemberTest, AvailabilityOfAVariableAndOfItsCommonBase) {
  auto* variable = new CDDVariable();
  variable->putHandling(ddvhTRead, false);
  variable->putAvailablePlain(false);
  auto wrapper = Own<ICDDVariable>(variable);
  EXPECT_TRUE(Get<bool>(wrapper.Get(), &ICDDVariable::get_Available));
  // A second wrapper over the same model object, made directly instead of through Own. The
  // variable must outlive its use, which holds as `wrapper` stays in scope.
  auto base = WrapCDDObjectVariable(variable, registry.Get(), variable);
  EXPECT_FALSE(Get<bool>(base.Get(), &ICDDObjectVariable::get_Available));
}

TEST_F(SpecialMemberTest, LegalityIsTestedAgainstTheType) {
  CDDType type(ddvTFloat);
  // The argument is the highest range number, so 0 sets up a single range, whose limits 0 and 10
  // follow.
  type.putMaxRangeNo(0);
  type.putMinValues(0, CDDCommonVariant(0.0f));
  type.putMaxValues(0, CDDCommonVariant(10.0f));
  auto* variable = new CDDVariable();
  // The type is complete by now; the ranges have to be in it before it goes to the variable.
  variable->putTypeInfo(type);
  auto wrapper = Own<ICDDVariable>(variable);
  EXPECT_TRUE(Get<bool>(wrapper.Get(), &ICDDVariable::get_IsDefaultValue));  // nothing stored yet
  ASSERT_EQ(wrapper->put_ValueAsVariant(Variant(5.0)), S_OK);
  EXPECT_TRUE(Get<bool>(wrapper.Get(), &ICDDVariable::get_IsLegalValue));
  ASSERT_EQ(wrapper->put_ValueAsVariant(Variant(20.0)), S_OK);  // no check on store
  // 5 lies between 0 and 10 and was legal; 20 lies above the upper limit. Legality is worked out
  // when asked for, so the store itself succeeded.
  EXPECT_FALSE(Get<bool>(wrapper.Get(), &ICDDVariable::get_IsLegalValue));
  EXPECT_FALSE(Get<bool>(wrapper.Get(), &ICDDVariable::get_IsDefaultValue));
}

// Status, output and method classes give a flag through a variable of the enumeration type, so it
// is compared with 1 and 0. Variable classes and menu items give a bool.
TEST_F(SpecialMemberTest, FlagsSelectedByAnEnumerationComeAsOneOrZeroWhereTheInterfaceSaysSo) {
  auto* status = new CDDStatusClass();
  status->putOther(ddsoTHardware, true);
  status->putOther(ddsoTIgnoreInHandheld, true);
  auto statusWrapper = Own<ICDDStatusClass>(status);
  i_enumDDStatusOtherType other{};
  ASSERT_EQ(statusWrapper->get_other(i_ddsoTHardware, &other), S_OK);
  EXPECT_EQ(other, 1);
  // `other` still holds 1 from the call before, so the 0 shows that a cleared flag is written out
  // and not just left alone.
  ASSERT_EQ(statusWrapper->get_other(i_ddsoTSoftware, &other), S_OK);
  EXPECT_EQ(other, 0);
  ASSERT_EQ(statusWrapper->get_other(i_ddsoTIgnoreInHandheld, &other), S_OK);
  EXPECT_EQ(other, 1);

  auto* output = new CDDOutputStatusClass();
  output->putMode(ddosBad, true);
  auto outputWrapper = Own<ICDDOutputStatusClass>(output);
  i_enumDDOutputStatusClassMode mode{};
  ASSERT_EQ(outputWrapper->get_Mode(i_ddosBad, &mode), S_OK);
  EXPECT_EQ(mode, 1);
  ASSERT_EQ(outputWrapper->get_Mode(i_ddosGood, &mode), S_OK);
  EXPECT_EQ(mode, 0);

  auto* methodClass = new CDDMethodClass();
  methodClass->putClassInfo(12, true);
  auto methodWrapper = Own<ICDDMethodClass>(methodClass);
  i_enumDDMethodClass info{};
  // The index is a bare number cast to the enumeration. 12 was set and its neighbour 11 must stay
  // clear, which would reveal an index shifted by one.
  ASSERT_EQ(methodWrapper->get_ClassInfo(static_cast<i_enumDDMethodClass>(12), &info), S_OK);
  EXPECT_EQ(static_cast<int32_t>(info), 1);
  ASSERT_EQ(methodWrapper->get_ClassInfo(static_cast<i_enumDDMethodClass>(11), &info), S_OK);
  EXPECT_EQ(static_cast<int32_t>(info), 0);

  auto* variableClass = new CDDVariableClass();
  variableClass->putClassInfo(ddvCLocal, true);
  auto classWrapper = Own<ICDDVariableClass>(variableClass);
  bool flag = false;
  ASSERT_EQ(classWrapper->get_ClassInfo(i_ddvCLocal, &flag), S_OK);
  EXPECT_TRUE(flag);

  auto* item = new CDDMenuItem();
  item->putQualification(ddmiqTHidden, true);
  auto itemWrapper = Own<ICDDMenuItem>(item);
  ASSERT_EQ(itemWrapper->get_Qualification(i_ddmiqTHidden, &flag), S_OK);
  EXPECT_TRUE(flag);
  ASSERT_EQ(itemWrapper->get_Qualification(i_ddmiqTReview, &flag), S_OK);
  EXPECT_FALSE(flag);
  // The same qualifications seen as a bit array, where each position reads as the text \"1\" or
  // \"0\". Hidden occupies position 3, and position 2 was never set.
  auto mask = GetObject<ICDDBitArray>(itemWrapper.Get(), &ICDDMenuItem::get_QualificationObject);
  std::string bit;
  ASSERT_EQ(mask->get_At(3, &bit), S_OK);
  EXPECT_EQ(bit, "1");
  ASSERT_EQ(mask->get_At(2, &bit), S_OK);
  EXPECT_EQ(bit, "0");
}

// An index out of range is the caller's error and answers E_INVALIDARG, unlike a failure in the
// model, which answers E_FAIL.
TEST_F(SpecialMemberTest, ArgumentsOutsideTheirEnumerationAreRefusedBeforeAnythingIsRead) {
  auto variable = Own<ICDDVariable>(new CDDVariable());
  auto domain = Own<ICDDDomain>(new CDDDomain());
  auto status = Own<ICDDStatusClass>(new CDDStatusClass());
  auto output = Own<ICDDOutputStatusClass>(new CDDOutputStatusClass());
  auto variableClass = Own<ICDDVariableClass>(new CDDVariableClass());
  auto methodClass = Own<ICDDMethodClass>(new CDDMethodClass());
  auto menuItem = Own<ICDDMenuItem>(new CDDMenuItem());
  auto* bits = new CDDBitArray();
  // With ten bits the valid positions are 0 to 9, so the calls below with 10 and -1 miss by one on
  // either side.
  bits->SetArraySize(10);
  auto bitArray = Own<ICDDBitArray>(bits);
  // Starts as true, and `text` as \"kept\", so that a refused call that wrote a default anyway
  // would be noticed at the end.
  bool flag = true;
  i_enumDDStatusOtherType other{};
  i_enumDDOutputStatusClassMode mode{};
  i_enumDDMethodClass info{};
  std::string text = "kept";
  // The lambdas capture by reference, so they all write to the same variables, and one stray write
  // in the whole list is enough to fail the final checks.
  const std::function<HRESULT()> calls[] = {
      [&] { return variable->get_Handling(static_cast<i_enumDDVariableHandlingType>(2), &flag); },
      [&] { return variable->get_Handling(static_cast<i_enumDDVariableHandlingType>(-1), &flag); },
      [&] { return domain->get_Handling(static_cast<i_enumDDVariableHandlingType>(5), &flag); },
      [&] { return status->get_other(static_cast<i_enumDDStatusOtherType>(16), &other); },
      [&] { return status->get_other(static_cast<i_enumDDStatusOtherType>(-1), &other); },
      [&] { return output->get_Mode(static_cast<i_enumDDOutputStatusClassMode>(2), &mode); },
      [&] { return variableClass->get_ClassInfo(static_cast<i_enumDDVariableClassType>(19), &flag); },
      [&] { return methodClass->get_ClassInfo(static_cast<i_enumDDMethodClass>(19), &info); },
      [&] { return menuItem->get_Qualification(static_cast<i_enumDDMenuItemQualificationType>(4), &flag); },
      [&] { return bitArray->get_At(10, &text); },
      [&] { return bitArray->get_At(-1, &text); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), E_INVALIDARG) << i;
  EXPECT_TRUE(flag);
  EXPECT_EQ(text, "kept");
}

// A limit that is absent and a range that does not exist look the same to the caller: null with
// S_OK.
TEST_F(SpecialMemberTest, RangeLimitsOfATypeAreViewsOrNull) {
  auto* type = new CDDType(ddvTFloat);
  type->putMaxRangeNo(0);
  type->putMinValues(0, CDDCommonVariant(-1.0f));
  auto wrapper = Own<ICDDType>(type);
  ComPtr<ICDDCommonVariant> limit;
  ASSERT_EQ(wrapper->get_MinValues(0, limit.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(limit);
  EXPECT_EQ(Get<float>(limit.Get(), &ICDDCommonVariant::get_Float), -1.0f);
  // ReleaseAndGetAddressOf drops the lower limit's view before the call, so the null checked next
  // is not left to chance by the old pointer.
  ASSERT_EQ(wrapper->get_MaxValues(0, limit.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(limit);  // no upper limit
  // The type has the single range 0. These numbers are not refused with E_INVALIDARG as the flag
  // indexes are; they give null.
  for (int32_t outside : {-1, 1, 1000}) {
    ASSERT_EQ(wrapper->get_MinValues(outside, limit.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_FALSE(limit) << outside;
  }
  // Writing through the type's default view changes what a variable of that type defaults to.
  auto* variable = new CDDVariable();
  // The default is 3 when the type goes into the variable. The write of 6 goes through the
  // variable's type, so reading 6 from the variable itself shows that both use one default.
  CDDType typeWithDefault(ddvTFloat);
  typeWithDefault.putDefaultValue(CDDCommonVariant(3.0f));
  variable->putTypeInfo(typeWithDefault);
  auto variableWrapper = Own<ICDDVariable>(variable);
  auto typeInfo = GetObject<ICDDType>(variableWrapper.Get(), &ICDDVariable::get_TypeInfo);
  auto typeDefault = GetObject<ICDDCommonVariant>(typeInfo.Get(), &ICDDType::get_DefaultValue);
  ASSERT_EQ(typeDefault->put_ValueAsVariant(Variant(6.0)), S_OK);
  auto variableDefault = GetObject<ICDDCommonVariant>(variableWrapper.Get(), &ICDDVariable::get_DefaultValue);
  EXPECT_EQ(Get<double>(variableDefault.Get(), &ICDDCommonVariant::get_Double), 6.0);
}

// The put stores the definition first and fails afterwards, so E_FAIL here does not mean that the
// item is unchanged.
TEST_F(SpecialMemberTest, AMenuItemKeepsAPutDefinitionOfAWrongKindAndFails) {
  auto* item = new CDDMenuItem();
  auto wrapper = Own<ICDDMenuItem>(item);
  auto command = Own<ICDDDefinition>(new CDDDefinition(Def(8, "CMD", i_ddoKCommandDef)));
  EXPECT_EQ(wrapper->put_Definition(command.Get()), E_FAIL);
  // Taken after the failed put and kept across the next one, to show that the view follows the
  // item's definition.
  auto stored = GetObject<ICDDDefinition>(wrapper.Get(), &ICDDMenuItem::get_Definition);
  EXPECT_EQ(Get<std::string>(stored.Get(), &ICDDDefinition::get_Name), "CMD");
  auto variable = Own<ICDDDefinition>(new CDDDefinition(Def(9, "VAR", i_ddoKVariableDef)));
  EXPECT_EQ(wrapper->put_Definition(variable.Get()), S_OK);
  EXPECT_EQ(Get<std::string>(stored.Get(), &ICDDDefinition::get_Name), "VAR");  // the same definition, assigned
  EXPECT_EQ(wrapper->put_Definition(nullptr), E_FAIL);
  // Putting definitions, fitting or not, has given the item no object.
  EXPECT_FALSE(item->getObject());
}

// Object (put) of a menu item and of an edit-display item: a copy goes in when the definitions
// fit, nothing changes when they do not, and views of a replaced object fail.
template <class ItemItf, class Item>
void CheckObjectPut(SpecialMemberTest& t, Item* item) {
  auto wrapper = t.Own<ItemItf>(item);
  auto* first = new CDDVariable(Def(1, "FIRST", i_ddoKVariableDef));
  auto firstWrapper = t.Own<ICDDObject>(first);
  // The item had no definition of its own, so the first object fits and the item takes over its
  // definition, as the name read next shows.
  ASSERT_EQ(wrapper->put_Object(firstWrapper.Get()), S_OK);
  auto definition = GetObject<ICDDDefinition>(wrapper.Get(), &ItemItf::get_Definition);
  EXPECT_EQ(Get<std::string>(definition.Get(), &ICDDDefinition::get_Name), "FIRST");
  auto held = GetObject<ICDDObject>(wrapper.Get(), &ItemItf::get_Object);
  ASSERT_TRUE(held);
  // Leads from the general object view to a variable view of the same held object; both are kept
  // to see what a later put does to them.
  ComPtr<ICDDVariable> heldVariable = GetObject<ICDDVariable>(held.Get(), &ICDDObject::get_CastToVariable);
  ASSERT_TRUE(heldVariable);

  // The item holds its own copy.
  first->putErrorCode(42);
  // The 42 went to the source after the put, so a held copy still has 0; a shared object would
  // show 42.
  EXPECT_EQ(Get<int32_t>(heldVariable.Get(), &ICDDVariable::get_ErrorCode), 0);

  // A different defined item: refused, nothing changes.
  auto other = t.Own<ICDDObject>(new CDDVariable(Def(2, "OTHER", i_ddoKVariableDef)));
  EXPECT_EQ(wrapper->put_Object(other.Get()), E_FAIL);
  EXPECT_EQ(Get<int32_t>(heldVariable.Get(), &ICDDVariable::get_ErrorCode), 0);
  EXPECT_EQ(Get<std::string>(definition.Get(), &ICDDDefinition::get_Name), "FIRST");
  EXPECT_EQ(wrapper->put_Object(nullptr), E_FAIL);

  // The same definition again: replaced, and the views of the old object fail.
  ASSERT_EQ(wrapper->put_Object(firstWrapper.Get()), S_OK);
  // A start value that no successful read would give here, so it also shows that the failing
  // getter writes nothing.
  int32_t code = -1;
  EXPECT_EQ(heldVariable->get_ErrorCode(&code), E_FAIL);
  EXPECT_EQ(code, -1);
  ComPtr<ICDDDefinition> gone;
  // The general view fails along with the variable view, as both belong to the object that was
  // replaced.
  EXPECT_EQ(held->get_Definition(gone.ReleaseAndGetAddressOf()), E_FAIL);
  // The views have to be fetched again after a replacement. The new copy has 42 because it was
  // made from the source as it is now.
  held = GetObject<ICDDObject>(wrapper.Get(), &ItemItf::get_Object);
  heldVariable = GetObject<ICDDVariable>(held.Get(), &ICDDObject::get_CastToVariable);
  EXPECT_EQ(Get<int32_t>(heldVariable.Get(), &ICDDVariable::get_ErrorCode), 42);
}

TEST_F(SpecialMemberTest, PuttingAnObjectIntoAMenuItem) { CheckObjectPut<ICDDMenuItem>(*this, new CDDMenuItem()); }

TEST_F(SpecialMemberTest, PuttingAnObjectIntoAnEditDisplayItem) {
  CheckObjectPut<ICDDEditDisplayItem>(*this, new CDDEditDisplayItem());
}

TEST_F(SpecialMemberTest, AVariableItemCopiesAPutVariable) {
  auto* item = new CDDVariableItem();
  item->putVariable(CDDVariable(Def(1, "OLD", i_ddoKVariableDef)));
  // The unit variable gives the old content a part that the new variable lacks, so the put below
  // has something to drop.
  item->getVariable()->putUnitVariable(Def(5, "UNIT", i_ddoKVariableDef));
  auto wrapper = Own<ICDDVariableItem>(item);
  auto variable = GetObject<ICDDVariable>(wrapper.Get(), &ICDDVariableItem::get_Variable);
  auto unit = GetObject<ICDDDefinition>(variable.Get(), &ICDDVariable::get_UnitVariable);
  ASSERT_TRUE(unit);

  auto* source = new CDDVariable(Def(2, "NEW", i_ddoKVariableDef));  // no unit variable
  // The code is 3 at the time of the put and 4 after it, so reading 3 through the item shows a
  // copy made at the put.
  source->putErrorCode(3);
  auto sourceWrapper = Own<ICDDVariable>(source);
  ASSERT_EQ(wrapper->put_Variable(sourceWrapper.Get()), S_OK);
  source->putErrorCode(4);
  // The earlier variable view shows the item's own variable with the copied content ...
  EXPECT_EQ(Get<int32_t>(variable.Get(), &ICDDVariable::get_ErrorCode), 3);
  auto name = GetObject<ICDDDefinition>(variable.Get(), &ICDDObject::get_Definition);
  EXPECT_EQ(Get<std::string>(name.Get(), &ICDDDefinition::get_Name), "NEW");
  // ... while a part taken before the put (here dropped by it) fails.
  std::string text;
  // The unit belonged to the old content and has no successor in the new one, so its view fails
  // although the view of the variable works.
  EXPECT_EQ(unit->get_Name(&text), E_FAIL);
  EXPECT_EQ(wrapper->put_Variable(nullptr), E_FAIL);
}

TEST_F(SpecialMemberTest, ATransactionDefinitionIsAlsoItsCommand) {
  auto* transaction = new CDDTransactionDef();
  transaction->putDefinition(Def(30, "READ_PRESSURE", i_ddoKTransactionDefDef));
  // The number is set on the transaction and read back through the command interface, which shows
  // that both stand for one model object.
  transaction->putNumber(17);
  auto wrapper = Own<ICDDTransactionDef>(transaction);
  // The transaction interface does not answer ICDDObject itself; a caller gets there through
  // get_Command, whose result does.
  EXPECT_FALSE(Answers<ICDDObject>(wrapper.Get()));
  auto command = GetObject<ICDDCommand>(wrapper.Get(), &ICDDTransactionDef::get_Command);
  ASSERT_TRUE(command);
  EXPECT_EQ(Get<int32_t>(command.Get(), &ICDDCommand::get_Number), 17);
  EXPECT_TRUE(Answers<ICDDObject>(command.Get()));
  auto again = GetObject<ICDDTransactionDef>(command.Get(), &ICDDObject::get_CastToTransactionDef);
  ASSERT_TRUE(again);
  // Written through the first wrapper and read through the one reached by way of the command: the
  // 5 arrives because they share the model object.
  ASSERT_EQ(wrapper->put_DeviceStatus(5), S_OK);
  EXPECT_EQ(Get<int32_t>(again.Get(), &ICDDTransactionDef::get_DeviceStatus), 5);
  // The cast to a command gives null although `command` answers ICDDCommand; for such an object
  // only the cast to a transaction definition leads on.
  EXPECT_FALSE(GetObject<ICDDCommand>(command.Get(), &ICDDObject::get_CastToCommand));
}

TEST_F(SpecialMemberTest, ResponseCodesAreFoundByTheirValue) {
  auto* codes = new CDDResponseCodes();
  CDDResponseCodeSet set;
  set.Insert(CDDResponseCode(4));
  codes->putResponseCodeSet(set);
  auto wrapper = Own<ICDDResponseCodes>(codes);
  EXPECT_FALSE(Answers<ICDDObject>(wrapper.Get()));
  ComPtr<ICDDResponseCode> code;
  // The argument is the code's value. The set holds just the code 4, so asking for 3 gives null
  // with S_OK.
  ASSERT_EQ(wrapper->get_ResponseCode(3, code.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(code);
  ASSERT_EQ(wrapper->get_ResponseCode(4, code.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(code);
  EXPECT_EQ(Get<int32_t>(code.Get(), &ICDDResponseCode::get_Value), 4);
  // Even inserting a code with the value 4, which is already there, ends the view taken before;
  // after a change to the set, codes must be looked up again.
  codes->getResponseCodeSet()->Insert(CDDResponseCode(4));
  int32_t value = 0;
  EXPECT_EQ(code->get_Value(&value), E_FAIL);
}

TEST_F(SpecialMemberTest, ValuesOfArgumentsAndDedicatedValuesAreViews) {
  auto* argument = new CDDArgument();
  argument->putValue(CDDCommonVariant(6L));
  auto wrapper = Own<ICDDArgument>(argument);
  auto a = GetObject<ICDDCommonVariant>(wrapper.Get(), &ICDDArgument::get_Value);
  auto b = GetObject<ICDDCommonVariant>(wrapper.Get(), &ICDDArgument::get_Value);
  // Each call makes a new view, so pointers cannot be used to tell whether two views show the same
  // value. The comparison member looks at the content and finds them equal.
  EXPECT_NE(a.Get(), b.Get());
  bool equal = false;
  ASSERT_EQ(a->CompareToCDDCommonVariant(b.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
  ASSERT_EQ(a->put_ValueAsVariant(Variant("9")), S_OK);
  // The text was converted on the way in, and the argument's own value shows the 9, so the view
  // does not write to a copy.
  EXPECT_EQ(argument->getValue()->getLong(), 9);

  auto* dedicated = new CDDDedicatedValue();
  dedicated->putValue(CDDCommonVariant(1L));
  auto dedicatedWrapper = Own<ICDDDedicatedValue>(dedicated);
  ASSERT_EQ(dedicatedWrapper->put_ValueAsVariant(Variant("5")), S_OK);
  // The dedicated value keeps its type: the text \"5\" is stored as a long, as the 1 before it
  // was.
  EXPECT_EQ(dedicated->getValue()->getVariantType(), i_vtLong);
  EXPECT_EQ(dedicated->getValue()->getLong(), 5);
  EXPECT_EQ(dedicatedWrapper->put_ValueAsVariant(Variant("x")), E_FAIL);
  // The conversion fails before the store, so the earlier 5 is still there.
  EXPECT_EQ(dedicated->getValue()->getLong(), 5);
}

}  // namespace
