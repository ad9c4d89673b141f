// How long model objects behind wrappers live, and when wrappers stop touching them: owners,
// registries, loans and element views.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/variant/Variant.h"

namespace {

using namespace automationtest;
using kv::ComPtr;

class WrapperLifetimeTest : public AutomationTest {};

TEST_F(WrapperLifetimeTest, AnOwnedObjectDiesWithItsLastWrapper) {
  int deleted = 0;
  auto* list = new Tracked<CDDDefinitionList>(&deleted);
  list->Add(CDDDefinition(1, CStrPP("A"), i_ddoKVariableDef));
  ComPtr<ICDDDefinitionList> wrapper = Own<ICDDDefinitionList>(list);
  ComPtr<ICDDDefinitionList> second = wrapper;  // one wrapper, two references
  ComPtr<ICDDDefinition> element;
  ASSERT_EQ(wrapper->get_Item(0, element.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(registry->OwnerReferences(list), 2);

  wrapper.Reset();
  second.Reset();
  EXPECT_EQ(deleted, 0);  // the element keeps its container alive
  EXPECT_EQ(Get<std::string>(element.Get(), &ICDDDefinition::get_Name), "A");
  element.Reset();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(registry->OwnerCount(), 0);
}

TEST_F(WrapperLifetimeTest, OwnersCountedTogetherEachDieWithTheirOwnLastWrapper) {
  constexpr int kOwners = 6;
  int deleted[kOwners] = {};
  CDDDefinitionList* lists[kOwners];
  std::vector<ComPtr<ICDDDefinitionList>> wrappers;  // two per owner, made in turns
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kOwners; ++i) {
      if (round == 0) lists[i] = new Tracked<CDDDefinitionList>(&deleted[i]);
      wrappers.push_back(Own<ICDDDefinitionList>(lists[i]));
    }
  }
  EXPECT_EQ(registry->OwnerCount(), kOwners);
  for (int i = 0; i < kOwners; ++i) EXPECT_EQ(registry->OwnerReferences(lists[i]), 2);

  // Release in another order than made: odd owners first, each owner's first wrapper before its second.
  const int order[kOwners] = {5, 1, 3, 0, 4, 2};
  for (int round = 0; round < 2; ++round) {
    for (int i : order) {
      wrappers[static_cast<size_t>(round * kOwners + i)].Reset();
      EXPECT_EQ(deleted[i], round) << "owner " << i;
    }
  }
  for (int i = 0; i < kOwners; ++i) EXPECT_EQ(deleted[i], 1) << "owner " << i;
  EXPECT_EQ(registry->OwnerCount(), 0);
}

// Enough owners for the registry's table to grow several times; whatever order their wrappers
// go in, each owner is deleted with its own last wrapper and no sooner.
TEST_F(WrapperLifetimeTest, ManyOwnersEachDieWithTheirLastWrapperInAnyReleaseOrder) {
  constexpr int kOwners = 300;
  struct Order {
    const char* name;
    int (*position)(int step);  // the owner whose wrapper goes at this step
  };
  const Order orders[] = {
      {"as made", [](int step) { return step; }},
      {"reversed", [](int step) { return kOwners - 1 - step; }},
      {"scattered", [](int step) { return (step * 7) % kOwners; }},  // 7 is prime to kOwners
  };
  for (const Order& order : orders) {
    std::vector<int> deleted(kOwners, 0);
    std::vector<CDDDefinitionList*> lists(kOwners);
    std::vector<ComPtr<ICDDDefinitionList>> first, second;
    for (int i = 0; i < kOwners; ++i) {
      lists[i] = new Tracked<CDDDefinitionList>(&deleted[i]);
      first.push_back(Own<ICDDDefinitionList>(lists[i]));
    }
    for (int i = 0; i < kOwners; ++i) second.push_back(Own<ICDDDefinitionList>(lists[i]));
    ASSERT_EQ(registry->OwnerCount(), kOwners) << order.name;
    for (int step = 0; step < kOwners; ++step) first[order.position(step)].Reset();
    for (int i = 0; i < kOwners; ++i) {
      ASSERT_EQ(deleted[i], 0) << order.name << ", owner " << i;
      ASSERT_EQ(registry->OwnerReferences(lists[i]), 1) << order.name << ", owner " << i;
    }
    for (int step = 0; step < kOwners; ++step) {
      const int owner = order.position(step);
      second[owner].Reset();
      ASSERT_EQ(deleted[owner], 1) << order.name << ", owner " << owner;
      ASSERT_EQ(registry->OwnerCount(), kOwners - 1 - step) << order.name;
    }
    for (int i = 0; i < kOwners; ++i) EXPECT_EQ(deleted[i], 1) << order.name << ", owner " << i;
  }
}

// An owner whose deletion releases the last wrapper of another owner: the registry is whole
// again before it deletes, so the whole chain goes.
TEST_F(WrapperLifetimeTest, AnOwnersDeletionMayReleaseTheLastWrapperOfAnother) {
  struct Holding : Tracked<CDDDefinitionList> {
    using Tracked::Tracked;
    ComPtr<ICDDDefinitionList> held;
  };
  constexpr int kChain = 40;
  int deleted = 0;
  std::vector<Holding*> owners(kChain);
  for (int i = 0; i < kChain; ++i) owners[i] = new Holding(&deleted);
  ComPtr<ICDDDefinitionList> head = Own<ICDDDefinitionList>(owners[0]);
  for (int i = 0; i + 1 < kChain; ++i) owners[i]->held = Own<ICDDDefinitionList>(owners[i + 1]);
  EXPECT_EQ(registry->OwnerCount(), kChain);
  head.Reset();
  EXPECT_EQ(deleted, kChain);
  EXPECT_EQ(registry->OwnerCount(), 0);
  // The registry counts owners again afterwards.
  int again = 0;
  auto* list = new Tracked<CDDDefinitionList>(&again);
  ComPtr<ICDDDefinitionList> wrapper = Own<ICDDDefinitionList>(list);
  EXPECT_EQ(registry->OwnerReferences(list), 1);
  wrapper.Reset();
  EXPECT_EQ(again, 1);
}

TEST_F(WrapperLifetimeTest, EveryCallMakesANewWrapperThatComparesEqual) {
  auto* list = new CDDDefinitionList();
  list->Add(CDDDefinition(7, CStrPP("A"), i_ddoKVariableDef));
  auto wrapper = Own<ICDDDefinitionList>(list);
  ComPtr<ICDDDefinition> a, b;
  ASSERT_EQ(wrapper->get_Item(0, a.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(wrapper->get_Item(0, b.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_NE(a.Get(), b.Get());
  bool equal = false;
  ASSERT_EQ(a->CompareToCDDDefinition(b.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
}

TEST_F(WrapperLifetimeTest, ACopyLivesApartFromItsSource) {
  int sourceDeleted = 0;
  auto* variable = new Tracked<CDDVariable>(&sourceDeleted);
  variable->putErrorCode(5);
  ComPtr<ICDDObject> source = Own<ICDDObject>(variable);
  ComPtr<ICDDObject> copy;
  ASSERT_EQ(source->GetCopy(copy.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(copy);
  EXPECT_EQ(registry->OwnerCount(), 2);
  bool equal = false;
  ASSERT_EQ(copy->CompareToCDDObject(source.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);

  variable->putErrorCode(6);
  ASSERT_EQ(copy->CompareToCDDObject(source.Get(), &equal), S_OK);
  EXPECT_FALSE(equal);

  source.Reset();
  EXPECT_EQ(sourceDeleted, 1);
  ComPtr<ICDDDefinition> definition = GetObject<ICDDDefinition>(copy.Get(), &ICDDObject::get_Definition);
  EXPECT_TRUE(definition);
  copy.Reset();
  EXPECT_EQ(registry->OwnerCount(), 1);  // the definition wrapper keeps the copy
  definition.Reset();
  EXPECT_EQ(registry->OwnerCount(), 0);
}

TEST_F(WrapperLifetimeTest, AClosedRegistryGoesWithItsLastWrapperAfterTheOwners) {
  const int32_t registriesBefore = CWrapperRegistry::LiveCount();
  int deleted = 0;
  ComPtr<ICDDDefinitionSet> wrapper = Own<ICDDDefinitionSet>(new Tracked<CDDDefinitionSet>(&deleted));
  registry->Close();
  registry.Reset();
  EXPECT_EQ(CWrapperRegistry::LiveCount(), registriesBefore);  // still held by the wrapper
  EXPECT_EQ(Get<int32_t>(wrapper.Get(), &ICDDDefinitionSet::get_Count), 0);
  wrapper.Reset();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(CWrapperRegistry::LiveCount(), registriesBefore - 1);
}

TEST_F(WrapperLifetimeTest, AClosedRegistryWithoutWrappersIsGoneAtOnce) {
  const int32_t before = CWrapperRegistry::LiveCount();
  registry->Close();
  EXPECT_TRUE(registry->IsClosing());
  registry.Reset();
  EXPECT_EQ(CWrapperRegistry::LiveCount(), before - 1);
}

TEST_F(WrapperLifetimeTest, ARegistryWhoseHolderIsGoneServesItsWrappersToTheEnd) {
  // A bridge's registry: the bridge ends while a wrapper it made is still held elsewhere.
  ComPtr<ICDDObject> kept;
  int deleted = 0;
  {
    ComPtr<CWrapperRegistry> bridgeRegistry = CWrapperRegistry::Create();
    auto* variable = new Tracked<CDDVariable>(&deleted);
    kept = WrapCDDObject(variable, bridgeRegistry.Get(), variable);
  }
  ComPtr<ICDDObject> copy;
  ASSERT_EQ(kept->GetCopy(copy.ReleaseAndGetAddressOf()), S_OK);
  kept.Reset();
  EXPECT_EQ(deleted, 1);
  copy.Reset();  // releases the last owner of the bridge's registry, then the registry
}

TEST_F(WrapperLifetimeTest, WrappersOfALoanFailOnceItHasEnded) {
  CDDNamedVariantSet set;  // owned by the test, not by automation
  set.Insert(CDDNamedVariant(CStrPP("A"), 1L));
  ComPtr<ICDDNamedVariantSet> lent;
  ComPtr<ICDDNamedVariant> element;
  ComPtr<ICDDCommonVariant> value;
  {
    CWrapperLoan loan;
    lent = WrapCDDNamedVariantSet(&set, registry.Get(), loan);
    ASSERT_TRUE(lent);
    ASSERT_EQ(lent->get_Item("A", element.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(element->get_Value(value.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(Get<int32_t>(lent.Get(), &ICDDNamedVariantSet::get_Count), 1);
  }
  int32_t count = -1;
  EXPECT_EQ(lent->get_Count(&count), E_FAIL);
  EXPECT_EQ(count, -1);
  std::string name;
  EXPECT_EQ(element->get_Name(&name), E_FAIL);
  EXPECT_EQ(value->put_ValueAsVariant(Variant(int32_t{3})), E_FAIL);
  EXPECT_EQ(set.getItem(CStrPP("A"))->getLong(), 1);
  EXPECT_EQ(registry->OwnerCount(), 0);
}

// A loan whose wrappers are all gone hands its token on to the next loan of the thread: a wrapper
// of any ended loan stays failed whatever loans come after, and each loan's wrappers work while
// it lasts and fail once it ends.
TEST_F(WrapperLifetimeTest, AWrapperOfAnEndedLoanStaysFailedWhateverLoansComeAfter) {
  CDDDefinitionList list;  // owned by the test
  list.Add(CDDDefinition(1, CStrPP("A"), i_ddoKVariableDef));
  auto works = [](ICDDDefinitionList* wrapper) {
    int32_t count = -1;
    return wrapper->get_Count(&count) == S_OK && count == 1;
  };
  std::vector<ComPtr<ICDDDefinitionList>> ended;  // one kept wrapper of each ended loan
  std::vector<ComPtr<ICDDDefinition>> endedParts;
  for (int round = 0; round < 4; ++round) {
    {
      CWrapperLoan unseen;  // its wrapper goes before it ends: its token is handed on
      ComPtr<ICDDDefinitionList> passing = WrapCDDDefinitionList(&list, registry.Get(), unseen);
      ASSERT_TRUE(passing && works(passing.Get())) << "round " << round;
      if (round % 2 == 1) unseen.End();  // ended early, and still nothing holds its token at its end
      EXPECT_EQ(works(passing.Get()), round % 2 == 0) << "round " << round;
    }
    {
      CWrapperLoan kept;
      ComPtr<ICDDDefinitionList> wrapper = WrapCDDDefinitionList(&list, registry.Get(), kept);
      ASSERT_TRUE(wrapper && works(wrapper.Get())) << "round " << round;
      for (const auto& old : ended) EXPECT_FALSE(works(old.Get())) << "round " << round;
      ComPtr<ICDDDefinition> part;
      ASSERT_EQ(wrapper->get_Item(0, part.ReleaseAndGetAddressOf()), S_OK);
      if (round % 2 == 0) {
        ended.push_back(wrapper);
      } else {
        endedParts.push_back(part);  // only a part of the loan's wrapper is kept
      }
    }
    for (const auto& old : ended) EXPECT_FALSE(works(old.Get())) << "round " << round;
    std::string name;
    for (const auto& old : endedParts) EXPECT_EQ(old->get_Name(&name), E_FAIL) << "round " << round;
  }
}

// Loans within loans: each ends on its own, whichever token it got.
TEST_F(WrapperLifetimeTest, ALoanWithinALoanEndsOnItsOwn) {
  CDDDefinition definition(1, CStrPP("A"), i_ddoKVariableDef);
  std::string name;
  { CWrapperLoan handedOn; }  // leaves a token to hand on
  CWrapperLoan outer;
  ComPtr<ICDDDefinition> outerWrapper = WrapCDDDefinition(&definition, registry.Get(), outer);
  ComPtr<ICDDDefinition> innerWrapper;
  {
    CWrapperLoan inner;
    innerWrapper = WrapCDDDefinition(&definition, registry.Get(), inner);
    EXPECT_EQ(innerWrapper->get_Name(&name), S_OK);
  }
  EXPECT_EQ(innerWrapper->get_Name(&name), E_FAIL);
  EXPECT_EQ(outerWrapper->get_Name(&name), S_OK);
  {
    CWrapperLoan again;  // perhaps with a token handed on
    ComPtr<ICDDDefinition> wrapper = WrapCDDDefinition(&definition, registry.Get(), again);
    EXPECT_EQ(wrapper->get_Name(&name), S_OK);
    EXPECT_EQ(innerWrapper->get_Name(&name), E_FAIL);
  }
  outer.End();
  EXPECT_EQ(outerWrapper->get_Name(&name), E_FAIL);
  EXPECT_EQ(innerWrapper->get_Name(&name), E_FAIL);
}

TEST_F(WrapperLifetimeTest, CreatorsMakeNothingFromNothing) {
  CDDDefinition definition;
  EXPECT_FALSE(WrapCDDDefinition(nullptr, registry.Get(), &definition));
  EXPECT_FALSE(WrapCDDDefinition(&definition, nullptr, &definition));
  EXPECT_FALSE(WrapCDDDefinition(&definition, registry.Get(), nullptr));  // lend it instead
  CWrapperLoan loan;
  EXPECT_FALSE(WrapCDDDefinition(nullptr, registry.Get(), loan));
  EXPECT_TRUE(WrapCDDDefinition(&definition, registry.Get(), loan));
}

TEST_F(WrapperLifetimeTest, TheLibraryCountsEveryLiveWrapper) {
  const int32_t before = kv::automation::LiveObjectCount();
  auto wrapper = Own<ICDDDefinition>(new CDDDefinition());
  ComPtr<ICDDDefinition> second = Own<ICDDDefinition>(new CDDDefinition());
  EXPECT_EQ(kv::automation::LiveObjectCount(), before + 2);
  wrapper.Reset();
  second.Reset();
  EXPECT_EQ(kv::automation::LiveObjectCount(), before);
}

// Element views never read an element that moved or is gone (the sanitizer run checks the
// "never read").
TEST_F(WrapperLifetimeTest, ElementsOfAListFailOnceTheListGrowsPastItsCapacity) {
  auto* list = new CDDDefinitionList();
  list->Add(CDDDefinition(1, CStrPP("A"), i_ddoKVariableDef));
  auto wrapper = Own<ICDDDefinitionList>(list);
  ComPtr<ICDDDefinition> first;
  ASSERT_EQ(wrapper->get_Item(0, first.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDDefinition> argument = Own<ICDDDefinition>(new CDDDefinition(2, CStrPP("B"), i_ddoKVariableDef));
  for (int i = 0; i < 40; ++i) ASSERT_EQ(wrapper->Insert(argument.Get()), S_OK);
  std::string name;
  EXPECT_EQ(first->get_Name(&name), E_FAIL);
  EXPECT_TRUE(name.empty());
  // A fresh view works.
  ASSERT_EQ(wrapper->get_Item(0, first.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Get<std::string>(first.Get(), &ICDDDefinition::get_Name), "A");
}

TEST_F(WrapperLifetimeTest, ElementsOfAListFailOnceAnElementIsRemoved) {
  auto* list = new CDDDefinitionList();
  list->Add(CDDDefinition(1, CStrPP("A"), i_ddoKVariableDef));
  list->Add(CDDDefinition(2, CStrPP("B"), i_ddoKVariableDef));
  auto wrapper = Own<ICDDDefinitionList>(list);
  ComPtr<ICDDDefinition> a, b;
  ASSERT_EQ(wrapper->get_Item(0, a.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(wrapper->get_Item(1, b.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(wrapper->Remove(a.Get()), S_OK);
  std::string name;
  EXPECT_EQ(b->get_Name(&name), E_FAIL);  // B moved down to position 0
  EXPECT_EQ(a->get_Name(&name), E_FAIL);
  EXPECT_EQ(Get<int32_t>(wrapper.Get(), &ICDDDefinitionList::get_Count), 1);
  // Removing nothing changes nothing.
  ComPtr<ICDDDefinition> c;
  ASSERT_EQ(wrapper->get_Item(0, c.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDDefinition> absent = Own<ICDDDefinition>(new CDDDefinition(9, CStrPP("Z"), i_ddoKVariableDef));
  ASSERT_EQ(wrapper->Remove(absent.Get()), S_OK);
  EXPECT_EQ(Get<std::string>(c.Get(), &ICDDDefinition::get_Name), "B");
}

TEST_F(WrapperLifetimeTest, ElementsOfASetFailOnceTheirEntryIsReplaced) {
  auto* set = new CDDNamedVariantSet();
  set->Insert(CDDNamedVariant(CStrPP("A"), 1L));
  auto wrapper = Own<ICDDNamedVariantSet>(set);
  ComPtr<ICDDNamedVariant> element;
  ASSERT_EQ(wrapper->get_Item("A", element.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDCommonVariant> value = GetObject<ICDDCommonVariant>(element.Get(), &ICDDNamedVariant::get_Value);
  ComPtr<ICDDNamedVariant> replacement = Own<ICDDNamedVariant>(new CDDNamedVariant(CStrPP("A"), 2L));
  ASSERT_EQ(wrapper->Insert(replacement.Get()), S_OK);
  std::string name;
  EXPECT_EQ(element->get_Name(&name), E_FAIL);
  Variant read;
  EXPECT_EQ(value->get_ValueAsVariant(&read), E_FAIL);
  EXPECT_TRUE(read.IsEmpty());
  EXPECT_EQ(Get<int32_t>(wrapper.Get(), &ICDDNamedVariantSet::get_Count), 1);
}

TEST_F(WrapperLifetimeTest, AStaleArgumentIsRefused) {
  auto* list = new CDDDefinitionList();
  list->Add(CDDDefinition(1, CStrPP("A"), i_ddoKVariableDef));
  auto wrapper = Own<ICDDDefinitionList>(list);
  ComPtr<ICDDDefinition> stale;
  ASSERT_EQ(wrapper->get_Item(0, stale.ReleaseAndGetAddressOf()), S_OK);
  list->resize(0);
  EXPECT_EQ(wrapper->Insert(stale.Get()), E_FAIL);
  EXPECT_EQ(list->getCount(), 0);
}

}  // namespace
