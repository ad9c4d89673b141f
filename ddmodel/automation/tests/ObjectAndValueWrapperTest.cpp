// The object base and the value and reference wrappers: their members and QueryInterface rules.
#include <gtest/gtest.h>

#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

using namespace automationtest;
using kv::ComPtr;

// Checks how wrappers of definitions, objects, references and object pointers answer interface
// queries, expose members, compare and copy. A test usually hands a heap-made model object to Own
// and goes through the interface from there, keeping the raw pointer where it must look behind the
// wrapper. The object then belongs to its wrappers: no test deletes it, and the raw pointer is
// good only while some wrapper still holds that owner.
class ObjectAndValueWrapperTest : public AutomationTest {};

TEST_F(ObjectAndValueWrapperTest, PlainAndObjectWrappersAnswerTheirOwnInterfacesOnly) {
  auto definition = Own<ICDDDefinition>(new CDDDefinition());
  EXPECT_TRUE(Answers<IUnknown>(definition.Get()));
  EXPECT_TRUE(Answers<ICDDDefinition>(definition.Get()));
  EXPECT_FALSE(Answers<ICDDObject>(definition.Get()));
  EXPECT_FALSE(Answers<ICDDCommonVariant>(definition.Get()));

  auto object = Own<ICDDObject>(new CDDVariable());
  EXPECT_TRUE(Answers<IUnknown>(object.Get()));
  EXPECT_TRUE(Answers<ICDDObject>(object.Get()));
  EXPECT_FALSE(Answers<ICDDDefinition>(object.Get()));
  ComPtr<ICDDObject> same;
  ASSERT_EQ(object->QueryInterface(ICDDObject::kIid, same.ReleaseAndGetVoidAddressOf()), S_OK);
  EXPECT_EQ(same.Get(), object.Get());
  // Starts non-null, so the null check below proves that the refused query itself cleared the
  // slot.
  void* none = &same;
  EXPECT_EQ(object->QueryInterface(ICDDDefinition::kIid, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ObjectAndValueWrapperTest, ObjectBaseMembers) {
  // The raw pointer lets the test ask the model directly whether put_AttributesAvailable reached
  // it, instead of relying on the wrapper's own getter.
  auto* menu = new CDDMenu(CDDDefinition(12, CStrPP("MAIN"), i_ddoKMenuDef));
  auto object = Own<ICDDObject>(menu);
  EXPECT_FALSE(Get<bool>(object.Get(), &ICDDObject::get_AttributesAvailable));
  ASSERT_EQ(object->put_AttributesAvailable(true), S_OK);
  EXPECT_TRUE(menu->getAttributesAvailable());
  EXPECT_TRUE(Get<bool>(object.Get(), &ICDDObject::get_AttributesAvailable));

  auto definition = GetObject<ICDDDefinition>(object.Get(), &ICDDObject::get_Definition);
  ASSERT_TRUE(definition);
  EXPECT_EQ(Get<std::string>(definition.Get(), &ICDDDefinition::get_Name), "MAIN");
  EXPECT_EQ(Get<i_enumDDObjectKind>(definition.Get(), &ICDDDefinition::get_Kind), i_ddoKMenuDef);
  EXPECT_EQ(Get<int32_t>(definition.Get(), &ICDDDefinition::get_ID), 12);

  bool equal = true;
  EXPECT_EQ(object->CompareToCDDObject(nullptr, &equal), E_FAIL);
  EXPECT_EQ(object->CompareToCDDObject(object.Get(), nullptr), E_FAIL);
  // Same kind as MAIN but with another ID and name, so the comparison must succeed as a call and
  // still answer false.
  auto other = Own<ICDDObject>(new CDDMenu(CDDDefinition(13, CStrPP("OTHER"), i_ddoKMenuDef)));
  ASSERT_EQ(object->CompareToCDDObject(other.Get(), &equal), S_OK);
  EXPECT_FALSE(equal);
  // equal is false from the comparison before, so a true here must have been written by this call.
  ASSERT_EQ(object->CompareToCDDObject(object.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
  EXPECT_EQ(object->GetCopy(nullptr), E_FAIL);
}

TEST_F(ObjectAndValueWrapperTest, ReferencesAndPaths) {
  // Builds the chain TOP, ARRAY, ELEMENT from the inside out, so that each level is complete
  // before it is handed to the one above.
  CDDReferencePath inner;
  inner.putDefinition(CDDDefinition(3, CStrPP("ELEMENT"), i_ddoKVariableDef));
  CDDReferencePath path;
  path.putDefinition(CDDDefinition(2, CStrPP("ARRAY"), i_ddoKArrayDef));
  path.putReferencePath(inner);
  auto* reference = new CDDReference(CDDDefinition(1, CStrPP("TOP"), i_ddoKRecordDef));
  reference->putReferencePath(path);
  auto wrapper = Own<ICDDReference>(reference);

  auto first = GetObject<ICDDReferencePath>(wrapper.Get(), &ICDDReference::get_ReferencePath);
  ASSERT_TRUE(first);
  auto firstDefinition = GetObject<ICDDDefinition>(first.Get(), &ICDDReferencePath::get_Definition);
  EXPECT_EQ(Get<std::string>(firstDefinition.Get(), &ICDDDefinition::get_Name), "ARRAY");
  auto second = GetObject<ICDDReferencePath>(first.Get(), &ICDDReferencePath::get_ReferencePath);
  ASSERT_TRUE(second);
  // ELEMENT ends the chain and was given no array item definition, so both getters yield an empty
  // pointer, not a wrapper around nothing.
  EXPECT_FALSE(GetObject<ICDDReferencePath>(second.Get(), &ICDDReferencePath::get_ReferencePath));
  EXPECT_FALSE(GetObject<ICDDDefinition>(second.Get(), &ICDDReferencePath::get_ArrayItemDefinition));
  // The index was not set above, so the expected value is taken from inner; the check holds
  // whatever the model starts it with.
  EXPECT_EQ(Get<int32_t>(second.Get(), &ICDDReferencePath::get_ArrayItemIndex), inner.getArrayItemIndex());

  // A separate object with the same content: references compare by value, unlike the object
  // pointers in the next test.
  auto copy = Own<ICDDReference>(new CDDReference(*reference));
  bool equal = false;
  ASSERT_EQ(wrapper->CompareToCDDReference(copy.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
}

TEST_F(ObjectAndValueWrapperTest, ObjectPointersCompareByIdentity) {
  auto* variable = new CDDVariable(CDDDefinition(4, CStrPP("TAG"), i_ddoKVariableDef));
  auto* pointer = new CDDObjectPtr(variable);
  auto wrapper = Own<ICDDObjectPtr>(pointer);
  // A second wrapper for the same CDDObjectPtr. The last argument names the owner, so both
  // wrappers count towards one owner, which goes with the last of them.
  auto sameTarget = WrapCDDObjectPtr(pointer, registry.Get(), pointer);
  // The variable is copied, so its content matches but its address differs; that alone must make
  // the comparison answer false.
  auto equalContent = Own<ICDDObjectPtr>(new CDDObjectPtr(new CDDVariable(*variable)));
  bool equal = false;
  ASSERT_EQ(wrapper->CompareToCDDObjectPtr(sameTarget.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
  ASSERT_EQ(wrapper->CompareToCDDObjectPtr(equalContent.Get(), &equal), S_OK);
  EXPECT_FALSE(equal);

  auto item = GetObject<ICDDObject>(wrapper.Get(), &ICDDObjectPtr::get_Ptr);
  ASSERT_TRUE(item);
  // Both wrappers of the pointer have to go, or one of them, and not item, could be what keeps the
  // variable alive.
  wrapper.Reset();
  sameTarget.Reset();
  // The item is part of the pointer, which its wrapper keeps alive.
  auto definition = GetObject<ICDDDefinition>(item.Get(), &ICDDObject::get_Definition);
  EXPECT_EQ(Get<std::string>(definition.Get(), &ICDDDefinition::get_Name), "TAG");
}

TEST_F(ObjectAndValueWrapperTest, AWrapperOfTheBaseGivesCopiesOfTheBase) {
  auto object = Own<ICDDObject>(new CDDMenu(CDDDefinition(12, CStrPP("MAIN"), i_ddoKMenuDef)));
  ComPtr<ICDDObject> copy;
  ASSERT_EQ(object->GetCopy(copy.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(Answers<ICDDObject>(copy.Get()));
  // Rules out that GetCopy returned this very wrapper with one more reference, which the equality
  // check below would accept as well.
  EXPECT_NE(copy.Get(), object.Get());
  bool equal = false;
  ASSERT_EQ(object->CompareToCDDObject(copy.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
}

}  // namespace
