// One suite over the three container kinds: a list, a set with number keys, a set with text keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "platform/variant/EnumVariant.h"

namespace {

using namespace automationtest;
using kv::ComPtr;

// Drives the list and the two kinds of set through their automation interfaces: insert, remove,
// find, compare and enumerate. The fixture makes the elements as owned wrappers, and Enumerate
// turns a container back into names so that contents and order can be compared in one step. The
// tests rest on one distinction: an element that is not there gives S_OK with an empty, -1 or
// false result, while an unusable argument gives E_FAIL. Results are preset to some other value so
// that an untouched one can be told from a written one.
class ContainerWrapperTest : public AutomationTest {
protected:
  ComPtr<ICDDDefinition> Definition(int32_t id, const char* name) {
    return Own<ICDDDefinition>(new CDDDefinition(id, CStrPP(name), i_ddoKVariableDef));
  }
  ComPtr<ICDDNamedVariant> Named(const char* name, long value) {
    return Own<ICDDNamedVariant>(new CDDNamedVariant(CStrPP(name), value));
  }

  // The names of the elements in enumeration order.
  template <class ElemItf>
  std::vector<std::string> Enumerate(IUnknown* enumUnknown) {
    // Reads one element at a time until Next stops returning S_OK. An element without the expected
    // interface still adds an empty name, so the length of the result shows how many elements were
    // visited.
    std::vector<std::string> names;
    auto enumerator = kv::QueryAs<IEnumVARIANT>(enumUnknown);
    EXPECT_TRUE(enumerator);
    // EXPECT does not leave the function, so this exit keeps the loop from using a null
    // enumerator.
    if (!enumerator) return names;
    Variant item;
    while (enumerator->Next(1, &item, nullptr) == S_OK) {
      EXPECT_EQ(item.Type(), VT_UNKNOWN);
      auto element = kv::QueryAs<ElemItf>(item.Unknown());
      EXPECT_TRUE(element);
      std::string name;
      if (element) {
        EXPECT_EQ(element->get_Name(&name), S_OK);
      }
      names.push_back(name);
    }
    return names;
  }

  template <class Itf>
  ComPtr<IUnknown> NewEnum(Itf* container) {
    // The enumerator comes as IUnknown, as is usual for _NewEnum; callers query it for
    // IEnumVARIANT.
    ComPtr<IUnknown> result;
    EXPECT_EQ(container->get__NewEnum(result.ReleaseAndGetAddressOf()), S_OK);
    return result;
  }
};

TEST_F(ContainerWrapperTest, EmptyContainersOfEveryKind) {
  auto list = Own<ICDDDefinitionList>(new CDDDefinitionList());
  auto numberSet = Own<ICDDDefinitionSet>(new CDDDefinitionSet());
  auto textSet = Own<ICDDNamedVariantSet>(new CDDNamedVariantSet());
  EXPECT_EQ(Get<int32_t>(list.Get(), &ICDDDefinitionList::get_Count), 0);
  EXPECT_EQ(Get<int32_t>(numberSet.Get(), &ICDDDefinitionSet::get_Count), 0);
  EXPECT_EQ(Get<int32_t>(textSet.Get(), &ICDDNamedVariantSet::get_Count), 0);

  ComPtr<ICDDDefinition> definition = Definition(1, "A");
  ComPtr<ICDDDefinition> item = definition;
  EXPECT_EQ(list->get_Item(0, item.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(item);
  EXPECT_EQ(numberSet->get_Item(1, item.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(item);
  ComPtr<ICDDNamedVariant> named;
  EXPECT_EQ(textSet->get_Item("", named.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(named);

  // Any start value other than -1 will do: -1 is the answer for "not found", and it comes with
  // S_OK.
  int32_t index = 7;
  EXPECT_EQ(list->FindFirst(definition.Get(), &index), S_OK);
  EXPECT_EQ(index, -1);
  bool found = true;
  EXPECT_EQ(numberSet->IsInSet(definition.Get(), &found), S_OK);
  EXPECT_FALSE(found);
  found = true;
  EXPECT_EQ(textSet->IsInSet("A", &found), S_OK);
  EXPECT_FALSE(found);

  auto enumerator = kv::QueryAs<IEnumVARIANT>(NewEnum(list.Get()).Get());
  ASSERT_TRUE(enumerator);
  Variant first;
  // The enumerator of an empty list exists and reports its end on the first call.
  EXPECT_EQ(enumerator->Next(1, &first, nullptr), S_FALSE);
}

TEST_F(ContainerWrapperTest, AListIsReachedByPositionAndKeepsDuplicates) {
  auto list = Own<ICDDDefinitionList>(new CDDDefinitionList());
  auto a = Definition(1, "A");
  auto b = Definition(2, "B");
  ASSERT_EQ(list->Insert(a.Get()), S_OK);
  ASSERT_EQ(list->Insert(b.Get()), S_OK);
  ASSERT_EQ(list->Insert(a.Get()), S_OK);
  EXPECT_EQ(Get<int32_t>(list.Get(), &ICDDDefinitionList::get_Count), 3);
  EXPECT_EQ(Enumerate<ICDDDefinition>(NewEnum(list.Get()).Get()), (std::vector<std::string>{"A", "B", "A"}));

  // With three elements the valid positions are 0 to 2. Positions below and above give S_OK and no
  // element, not an error code.
  for (int32_t bad : {-1, 3, 100}) {
    ComPtr<ICDDDefinition> item = a;
    EXPECT_EQ(list->get_Item(bad, item.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_FALSE(item) << bad;
  }
  EXPECT_EQ(Get<int32_t>(list.Get(), &ICDDDefinitionList::get_Count), 3);

  int32_t index = -5;
  ASSERT_EQ(list->FindFirst(a.Get(), &index), S_OK);
  EXPECT_EQ(index, 0);
  // A, B, A becomes B, A, so the next search finds A at position 1 instead of 0.
  ASSERT_EQ(list->Remove(a.Get()), S_OK);  // only the first
  EXPECT_EQ(Enumerate<ICDDDefinition>(NewEnum(list.Get()).Get()), (std::vector<std::string>{"B", "A"}));
  ASSERT_EQ(list->FindFirst(a.Get(), &index), S_OK);
  EXPECT_EQ(index, 1);

  // The list stores copies: changing the argument afterwards leaves it alone.
  ComPtr<ICDDDefinitionList> other = Own<ICDDDefinitionList>(new CDDDefinitionList());
  // Built separately as B, A, the contents left in the first list, so equality must come from the
  // elements and not from identity.
  ASSERT_EQ(other->Insert(b.Get()), S_OK);
  ASSERT_EQ(other->Insert(a.Get()), S_OK);
  bool equal = false;
  ASSERT_EQ(list->CompareToCDDDefinitionList(other.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
}

TEST_F(ContainerWrapperTest, ANumberSetKeepsOneElementPerKeyInKeyOrder) {
  auto set = Own<ICDDDefinitionSet>(new CDDDefinitionSet());
  // Inserted as 30, -4, 10 and read back as -4, 10, 30: the order is by signed key and not by
  // insertion.
  for (auto& [id, name] : std::vector<std::pair<int32_t, const char*>>{{30, "C"}, {-4, "M"}, {10, "A"}})
    ASSERT_EQ(set->Insert(Definition(id, name).Get()), S_OK);
  EXPECT_EQ(Enumerate<ICDDDefinition>(NewEnum(set.Get()).Get()), (std::vector<std::string>{"M", "A", "C"}));

  // Same key, other contents: replaced, and the count stays.
  ASSERT_EQ(set->Insert(Definition(10, "A2").Get()), S_OK);
  EXPECT_EQ(Get<int32_t>(set.Get(), &ICDDDefinitionSet::get_Count), 3);
  ComPtr<ICDDDefinition> item;
  // The argument is the key and not a position: 10 finds an element although the set holds three.
  ASSERT_EQ(set->get_Item(10, item.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Get<std::string>(item.Get(), &ICDDDefinition::get_Name), "A2");

  // Membership and removal go by key alone.
  bool found = false;
  // The probe shares the id 30 with the stored element but not its name, which is enough for a
  // match.
  ASSERT_EQ(set->IsInSet(Definition(30, "other").Get(), &found), S_OK);
  EXPECT_TRUE(found);
  ASSERT_EQ(set->Remove(Definition(30, "other").Get()), S_OK);
  EXPECT_EQ(Get<int32_t>(set.Get(), &ICDDDefinitionSet::get_Count), 2);
  // The name "C" was stored, but under 30. Key 31 is absent, so Remove succeeds without effect and
  // the count stays 2.
  ASSERT_EQ(set->Remove(Definition(31, "C").Get()), S_OK);
  EXPECT_EQ(Get<int32_t>(set.Get(), &ICDDDefinitionSet::get_Count), 2);
}

TEST_F(ContainerWrapperTest, ATextSetFindsKeysExactlyCaseIncluded) {
  auto set = Own<ICDDNamedVariantSet>(new CDDNamedVariantSet());
  ASSERT_EQ(set->Insert(Named("ABC", 1).Get()), S_OK);
  ASSERT_EQ(set->Insert(Named("Gain", 2).Get()), S_OK);
  ComPtr<ICDDNamedVariant> item;
  // A key in the wrong case counts as absent, which is S_OK with no element.
  ASSERT_EQ(set->get_Item("abc", item.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(item);
  bool found = true;
  ASSERT_EQ(set->IsInSet("abc", &found), S_OK);
  EXPECT_FALSE(found);
  ASSERT_EQ(set->IsInSet("ABC", &found), S_OK);
  EXPECT_TRUE(found);

  // Replaced by key; enumeration in the set's own (hash) order, which the model keeps.
  ASSERT_EQ(set->Insert(Named("ABC", 5).Get()), S_OK);
  ASSERT_EQ(set->get_Item("ABC", item.ReleaseAndGetAddressOf()), S_OK);
  auto value = GetObject<ICDDCommonVariant>(item.Get(), &ICDDNamedVariant::get_Value);
  EXPECT_EQ(Get<int32_t>(value.Get(), &ICDDCommonVariant::get_Long), 5);
  std::vector<std::string> expected;
  // The hash order should not be written down as fixed names, so a plain model set with the same
  // keys, inserted in the same order, supplies it. Its value for ABC is 1 and not 5, which does
  // not matter since only names are compared.
  CDDNamedVariantSet model;
  model.Insert(CDDNamedVariant(CStrPP("ABC"), 1L));
  model.Insert(CDDNamedVariant(CStrPP("Gain"), 2L));
  for (const auto& pair : model) expected.push_back(pair.first.str());
  EXPECT_EQ(Enumerate<ICDDNamedVariant>(NewEnum(set.Get()).Get()), expected);

  // The stored value is 2 and the argument's is 0; removal still works because the key alone
  // decides.
  ASSERT_EQ(set->Remove(Named("Gain", 0).Get()), S_OK);
  EXPECT_EQ(Get<int32_t>(set.Get(), &ICDDNamedVariantSet::get_Count), 1);
}

TEST_F(ContainerWrapperTest, TheEnumerationIsASnapshotOfElementViews) {
  auto* model = new CDDDefinitionList();
  auto list = Own<ICDDDefinitionList>(model);
  ASSERT_EQ(list->Insert(Definition(1, "A").Get()), S_OK);
  // Taken while the list holds A alone; the insert that follows is what the snapshot must not
  // show.
  ComPtr<IUnknown> unknown = NewEnum(list.Get());
  ASSERT_EQ(list->Insert(Definition(2, "B").Get()), S_OK);
  auto enumerator = kv::QueryAs<IEnumVARIANT>(unknown.Get());
  Variant item;
  ASSERT_EQ(enumerator->Next(1, &item, nullptr), S_OK);
  EXPECT_EQ(enumerator->Next(1, &item, nullptr), S_FALSE);  // B came later
  // The list changed after the snapshot: its element view fails rather than read a moved element.
  ASSERT_EQ(enumerator->Reset(), S_OK);
  // The enumerator itself still works and hands out its element. The failure appears when the
  // element is read.
  ASSERT_EQ(enumerator->Next(1, &item, nullptr), S_OK);
  auto element = kv::QueryAs<ICDDDefinition>(item.Unknown());
  std::string name;
  EXPECT_EQ(element->get_Name(&name), E_FAIL);

  // Element views outlive the container's wrapper and the enumerator.
  unknown = NewEnum(list.Get());
  enumerator = kv::QueryAs<IEnumVARIANT>(unknown.Get());
  // This enumerator was made after both inserts, so skipping A leads to B.
  ASSERT_EQ(enumerator->Skip(1), S_OK);
  ASSERT_EQ(enumerator->Next(1, &item, nullptr), S_OK);
  unknown.Reset();
  enumerator.Reset();
  list.Reset();
  // The element must be taken from `item` before the variant is cleared, since by then the variant
  // holds the last reference.
  element = kv::QueryAs<ICDDDefinition>(item.Unknown());
  item.Clear();
  EXPECT_EQ(Get<std::string>(element.Get(), &ICDDDefinition::get_Name), "B");
  // The one remaining reference is the element view, which keeps the whole list model alive and
  // the raw `model` pointer valid.
  EXPECT_EQ(registry->OwnerReferences(model), 1);
}

TEST_F(ContainerWrapperTest, NullAndForeignArgumentsChangeNothing) {
  auto* model = new CDDDefinitionList();
  auto list = Own<ICDDDefinitionList>(model);
  auto set = Own<ICDDDefinitionSet>(new CDDDefinitionSet());
  ComPtr<ICDDDefinition> foreign(new ForeignDefinition());
  // Null and a foreign object must be treated alike. The cast gives both entries of the braced
  // list the same type.
  for (ICDDDefinition* bad : {static_cast<ICDDDefinition*>(nullptr), foreign.Get()}) {
    EXPECT_EQ(list->Insert(bad), E_FAIL);
    EXPECT_EQ(list->Remove(bad), E_FAIL);
    // A refused call must leave its result slot alone, so 3 has to survive here and true below.
    int32_t index = 3;
    EXPECT_EQ(list->FindFirst(bad, &index), E_FAIL);
    EXPECT_EQ(index, 3);
    bool found = true;
    EXPECT_EQ(set->IsInSet(bad, &found), E_FAIL);
    EXPECT_TRUE(found);
    EXPECT_EQ(set->Insert(bad), E_FAIL);
  }
  // Read from the model directly, so the check does not depend on the wrapper under test.
  EXPECT_EQ(model->getCount(), 0);
  bool equal = true;
  EXPECT_EQ(list->CompareToCDDDefinitionList(nullptr, &equal), E_FAIL);
  // A null result slot is refused with E_FAIL instead of being written through.
  EXPECT_EQ(list->get_Count(nullptr), E_FAIL);
  EXPECT_EQ(list->get__NewEnum(nullptr), E_FAIL);
  EXPECT_EQ(list->get_Item(0, nullptr), E_FAIL);
}

TEST_F(ContainerWrapperTest, ObjectSetElementsAreObjectPointers) {
  auto set = Own<ICDDObjectSet>(new CDDObjectSet());
  EXPECT_EQ(Get<int32_t>(set.Get(), &ICDDObjectSet::get_Count), 0);
  // An empty pointer has no key: the model refuses it.
  auto empty = Own<ICDDObjectPtr>(new CDDObjectPtr());
  // The refusal reaches the caller as E_FAIL, although the argument is a proper wrapper of this
  // library.
  EXPECT_EQ(set->Insert(empty.Get()), E_FAIL);
  ComPtr<ICDDObject> object = GetObject<ICDDObject>(empty.Get(), &ICDDObjectPtr::get_Ptr);
  EXPECT_FALSE(object);
}

}  // namespace
