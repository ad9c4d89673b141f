// Data sets: objects and lookups, definition locks, stores, flags, mirroring between the online and
// the offline data set, availability times, dependencies, method backups and the store helpers.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/tests/DataSetTestSupport.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/TickClock.h"
#include "platform/loop/testsupport/RecordedWrongThreadUses.h"
#include "platform/registry/Registry.h"

namespace {

CDDVariable WithClass(CDDVariable v, enumDDVariableClassType type) {
  CDDVariableClass c;
  c.putClassInfo(type, true);
  v.putClass(c);
  return v;
}

CDDVariable Stored(CDataSet& ds, int32_t id) {
  CDDObject* o = ds.FindStoredObjectById(id);
  EXPECT_NE(o, nullptr);
  return o != nullptr && o->CastToVariable() != nullptr ? *o->CastToVariable() : CDDVariable();
}

int32_t Store(CDataSet& ds, CDDObject& object) {
  DefinitionLockPtr token(ds.LockDefinition(*object.getcDefinition()));
  EXPECT_TRUE(token);
  return ds.StoreObject(token.get(), &object);
}

class DataSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (CDataSet* ds : {&sets.online, &sets.offline}) {
      CDDVariable a = MakeVariable(10, "A", CDDCommonVariant(1L));
      CDDVariable b = MakeVariable(20, "B", CDDCommonVariant(2L));
      CDDArray arr = MakeArray(30, "Arr", 3);
      CDDMenu menu(Def(40, "Menu", i_ddoKMenuDef));
      ds->AddNewObject(&a);
      ds->AddNewObject(&b);
      ds->AddNewObject(&arr);
      ds->AddNewObject(&menu);
    }
  }
  DataSetPair sets;
};

// ---- defaults, objects and lookups -------------------------------------------------------------

TEST(DataSetBasics, NewDataSetAnswersDefaults) {
  std::unique_ptr<IDataSet> online(CreateOnlineDataSet());
  std::unique_ptr<IDataSet> offline(CreateOfflineDataSet());
  EXPECT_EQ(online->GetAccessType(), DD_ACCESS_ONLINE);
  EXPECT_EQ(offline->GetAccessType(), DD_ACCESS_OFFLINE);
  EXPECT_EQ(online->GetDynamicAvailability(), -1000);
  EXPECT_EQ(online->GetStaticAvailability(), -1000);
  EXPECT_TRUE(online->QueryDisconnect());
  EXPECT_FALSE(online->GetModified());
  EXPECT_EQ(online->DefinitionById(1), nullptr);
  EXPECT_EQ(online->Definition(CStrPP("none")), nullptr);
}

TEST_F(DataSetTest, AddNewObjectGivesAvailabilityTimesAndRefusesDuplicateIds) {
  CDataSet ds(DD_ACCESS_OFFLINE);
  ds.SetDynamicAvailability(500);
  ds.SetStaticAvailability(3000);
  CDDVariable v = MakeVariable(1, "V", CDDCommonVariant(1L));
  ds.AddNewObject(&v);
  EXPECT_EQ(v.getDynamicAvailability(), 500);  // the object passed is changed too
  CDDVariable stored = Stored(ds, 1);
  EXPECT_EQ(stored.getDynamicAvailability(), 500);
  EXPECT_EQ(stored.getStaticAvailability(), 3000);
  EXPECT_EQ(stored.getAvailability(), 3000);

  CDDVariable same = MakeVariable(1, "Other", CDDCommonVariant(2L));
  EXPECT_THROW(ds.AddNewObject(&same), ECommonException);
  EXPECT_THROW(ds.AddNewObject(nullptr), ECommonException);
}

// Items are found by any ID (system items have negative ones), also when added after lookups, and
// stored by it.
TEST(DataSetBasics, ItemsAreFoundAndStoredByAnyId) {
  CDataSet ds(DD_ACCESS_OFFLINE);
  std::vector<int32_t> added;
  for (const int32_t id : {7, 70000, -8, 0, 65535, 65536, -65535, -65536, -1, 3}) {
    CDDVariable v = MakeVariable(id, ("V" + std::to_string(id)).c_str(), CDDCommonVariant(1L));
    ds.AddNewObject(&v);
    added.push_back(id);
    for (const int32_t known : added) EXPECT_NE(ds.FindStoredObjectById(known), nullptr) << known;
    for (const int32_t unknown : {8, 2, 65534, 70001, -7, -65534, -65537})
      EXPECT_EQ(ds.FindStoredObjectById(unknown), nullptr) << unknown;
  }
  for (const int32_t id : added) {
    CDDVariable v = Stored(ds, id);
    v.putValue(CDDCommonVariant(static_cast<long>(id) + 100));
    EXPECT_EQ(Store(ds, v), 1) << id;
    EXPECT_EQ(Stored(ds, id).getcValuePlain()->getLong(), id + 100);
  }
}

TEST_F(DataSetTest, LookupsAnswerCopiesAndNullForUnknownItems) {
  std::unique_ptr<CDDDefinition> byId(sets.offline.DefinitionById(20));
  ASSERT_TRUE(byId);
  EXPECT_EQ(byId->getName().str(), "B");
  std::unique_ptr<CDDDefinition> byName(sets.offline.Definition(CStrPP("Arr")));
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->getID(), 30);
  EXPECT_EQ(sets.offline.Definition(CStrPP("a")), nullptr);  // names compare byte-wise
  EXPECT_EQ(sets.offline.DefinitionById(99), nullptr);

  struct Case {
    int32_t kind;
    int32_t count;
  } cases[] = {{-1, 4}, {i_ddoKVariableDef, 2}, {i_ddoKArrayDef, 1}, {i_ddoKMethodDef, 0}};
  for (const Case& c : cases) {
    std::unique_ptr<CDDDefinitionSet> set(sets.offline.DefinitionSet(c.kind));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->getCount(), c.count) << "kind " << c.kind;
  }
}

TEST(DataSetBasics, SystemItemNeverTakesOverThePackageItemsName) {
  CDataSet ds(DD_ACCESS_OFFLINE);
  CDDVariable package = MakeVariable(5, "Shared", CDDCommonVariant(1L));
  CDDVariable system = MakeVariable(-7, "Shared", CDDCommonVariant(2L));
  ds.AddNewObject(&package);
  ds.AddNewObject(&system);
  std::unique_ptr<CDDDefinition> d(ds.Definition(CStrPP("Shared")));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->getID(), 5);

  // The other order: the package item replaces the system item's entry.
  CDataSet other(DD_ACCESS_OFFLINE);
  other.AddNewObject(&system);
  other.AddNewObject(&package);
  std::unique_ptr<CDDDefinition> d2(other.Definition(CStrPP("Shared")));
  ASSERT_TRUE(d2);
  EXPECT_EQ(d2->getID(), 5);
}

// A catalog's worth of names (the index grows several times while they are added): each name,
// including the empty one and names that are prefixes of others, leads to its own item, and a name
// that differs in one byte or in length leads nowhere.
TEST(DataSetBasics, EveryNameOfALargeCatalogIsFoundAfterTheIndexGrew) {
  CDataSet ds(DD_ACCESS_OFFLINE);
  // Id 1 is named "", even ids "item_<id/2>", odd ids the same with "_x": "item_7", "item_7_x".
  const auto nameOf = [](int32_t id) {
    return id == 1 ? std::string() : "item_" + std::to_string(id / 2) + (id % 2 != 0 ? "_x" : "");
  };
  for (int32_t id = 1; id <= 1500; ++id) {
    CDDVariable v = MakeVariable(id, nameOf(id).c_str(), CDDCommonVariant(1L));
    ds.AddNewObject(&v);
  }
  for (int32_t id = 1; id <= 1500; ++id) {
    std::unique_ptr<CDDDefinition> d(ds.Definition(CStrPP(nameOf(id).c_str())));
    ASSERT_TRUE(d) << nameOf(id);
    EXPECT_EQ(d->getID(), id) << nameOf(id);
  }
  EXPECT_EQ(ds.Definition(CStrPP("item_")), nullptr);
  EXPECT_EQ(ds.Definition(CStrPP("item_7_")), nullptr);
  EXPECT_EQ(ds.Definition(CStrPP("item_7_y")), nullptr);
  EXPECT_EQ(ds.Definition(CStrPP("item_751")), nullptr);
}

// Names are looked up through the index alone; an item a store renamed is still found by its new
// name (and, as before, its old name keeps leading to it).
TEST_F(DataSetTest, NamesAreFoundThroughTheIndexAlsoAfterARename) {
  EXPECT_EQ(sets.offline.Definition(CStrPP("Nobody")), nullptr);
  CDDVariable renamed = MakeVariable(20, "B2", CDDCommonVariant(2L));
  EXPECT_EQ(Store(sets.offline, renamed), 3);
  std::unique_ptr<CDDDefinition> byNewName(sets.offline.Definition(CStrPP("B2")));
  ASSERT_TRUE(byNewName);
  EXPECT_EQ(byNewName->getID(), 20);
  std::unique_ptr<CDDDefinition> byOldName(sets.offline.Definition(CStrPP("B")));
  ASSERT_TRUE(byOldName);
  EXPECT_EQ(byOldName->getName().str(), "B2");
  EXPECT_EQ(sets.offline.Definition(CStrPP("Nobody")), nullptr);
}

// ---- locks -------------------------------------------------------------------------------------

TEST_F(DataSetTest, OneLockTokenPerDefinition) {
  const CDDDefinition a = Def(10, "A");
  DefinitionLockPtr first(sets.offline.LockDefinition(a));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getDefinitionID(), 10);
  // The token holds the id; the definition it is asked for is the data set's own of that id.
  EXPECT_EQ(first->getDefinition().getID(), 10);
  EXPECT_EQ(first->getDefinition().getName().str(), "A");
  EXPECT_EQ(first->getDefinition().getKind(), i_ddoKVariableDef);
  EXPECT_TRUE(sets.offline.IsDefinitionLocked(a));
  EXPECT_FALSE(sets.offline.QueryDisconnect());
  EXPECT_EQ(sets.offline.LockDefinition(a), nullptr);
  // Another definition, or the same one in the other data set, is independent.
  DefinitionLockPtr b(sets.offline.LockDefinition(Def(20, "B")));
  EXPECT_TRUE(b);
  DefinitionLockPtr online(sets.online.LockDefinition(a));
  EXPECT_TRUE(online);

  first.reset();
  EXPECT_FALSE(sets.offline.IsDefinitionLocked(a));
  DefinitionLockPtr again(sets.offline.LockDefinition(a));
  EXPECT_TRUE(again);
  again.reset();
  b.reset();
  EXPECT_TRUE(sets.offline.QueryDisconnect());
}

// Lock tokens reuse each other's memory: more tokens alive at once than are kept between
// operations, released in another order than taken, each still releases its own definition.
TEST_F(DataSetTest, ManyLocksAliveAtOnceReleaseTheirOwnDefinitions) {
  for (int round = 0; round < 3; ++round) {
    std::vector<DefinitionLockPtr> tokens;
    for (int id = 1; id <= 40; ++id) {
      tokens.emplace_back(sets.offline.LockDefinition(Def(id, ("I" + std::to_string(id)).c_str())));
      ASSERT_TRUE(tokens.back());
    }
    for (std::size_t i = 0; i < tokens.size(); i += 2) tokens[i].reset();
    for (int id = 1; id <= 40; ++id) {
      const bool released = id % 2 == 1;  // the tokens at even places hold the odd ids
      EXPECT_EQ(sets.offline.IsDefinitionLocked(Def(id, ("I" + std::to_string(id)).c_str())), !released) << id;
      const DefinitionLockPtr& token = tokens[static_cast<std::size_t>(id - 1)];
      EXPECT_EQ(token ? token->getDefinitionID() : 0, released ? 0 : id);
    }
    tokens.clear();
    EXPECT_TRUE(sets.offline.QueryDisconnect());
  }
  // A token that outlives its data set is released on its own.
  DefinitionLockPtr late;
  {
    std::unique_ptr<IDataSet> gone(CreateOfflineDataSet());
    late.reset(gone->LockDefinition(Def(5, "Five")));
    ASSERT_TRUE(late);
  }
  EXPECT_EQ(late->getDefinitionID(), 5);
  late.reset();
}

TEST_F(DataSetTest, ALockFromAnotherThreadThanTheEnginesIsReported) {
#ifdef NDEBUG
  GTEST_SKIP() << "the thread check runs in debug builds";
#endif
  const CDDDefinition a = Def(10, "A");
  bool locked = false;
  std::vector<kv::WrongThreadUse> reports;
  {
    kv::RecordedWrongThreadUses recorded;
    std::thread other([&] { locked = sets.offline.IsDefinitionLocked(a); });
    other.join();
    reports = recorded.uses;
  }
  EXPECT_FALSE(locked);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_STREQ(reports[0].what, "an engine's data set (CDataSet)");
}

TEST_F(DataSetTest, LockIsReleasedWhenAnExceptionPassesThrough) {
  const CDDDefinition a = Def(10, "A");
  try {
    DefinitionLockPtr token = LockDefinitionScoped(sets.offline, a);
    ASSERT_TRUE(token);
    throw std::runtime_error("failure during the store");
  } catch (const std::runtime_error&) {}
  EXPECT_FALSE(sets.offline.IsDefinitionLocked(a));
  EXPECT_TRUE(sets.offline.QueryDisconnect());
}

TEST(DataSetBasics, TokenOutlivingItsDataSetIsHarmless) {
  DefinitionLockPtr token;
  {
    CDataSet ds(DD_ACCESS_ONLINE);
    token.reset(ds.LockDefinition(Def(1, "X")));
    ASSERT_TRUE(token);
  }
  token.reset();  // must not touch the destroyed data set
}

// ---- stores ------------------------------------------------------------------------------------

TEST_F(DataSetTest, StoreObjectResults) {
  CDDVariable unchanged = Stored(sets.offline, 10);
  CDDVariable changed = Stored(sets.offline, 10);
  changed.putValue(CDDCommonVariant(99L));
  CDDArray arrayChanged = MakeArray(30, "Arr", 3);
  arrayChanged.putItem(2, CDDCommonVariant(7L));
  CDDArray arrayResized = MakeArray(30, "Arr", 4);
  CDDMenu menu(Def(40, "Menu", i_ddoKMenuDef));
  CDDVariable unknown = MakeVariable(77, "Unknown", CDDCommonVariant(1L));

  struct Case {
    const char* what;
    CDDObject* object;
    int32_t expected;
    bool modified;
  } cases[] = {
      {"unchanged variable", &unchanged, 3, false},
      {"changed variable", &changed, 1, true},
      {"changed element", &arrayChanged, 1, true},
      {"element count", &arrayResized, 1, true},
      {"other kind", &menu, 2, false},
      {"unknown item", &unknown, -1, false},
  };
  for (const Case& c : cases) {
    sets.offline.PutModified(false);
    EXPECT_EQ(Store(sets.offline, *c.object), c.expected) << c.what;
    EXPECT_EQ(sets.offline.GetModified(), c.modified) << c.what;
  }
  EXPECT_EQ(Stored(sets.offline, 10).getValuePlain()->getLong(), 99);
}

TEST_F(DataSetTest, StoreObjectRefusesForeignOrMissingTokens) {
  CDDVariable v = Stored(sets.offline, 10);
  v.putValue(CDDCommonVariant(5L));
  DefinitionLockPtr otherToken(sets.offline.LockDefinition(Def(20, "B")));
  EXPECT_EQ(sets.offline.StoreObject(otherToken.get(), &v), 0);
  EXPECT_EQ(sets.offline.StoreObject(nullptr, &v), 0);
  EXPECT_EQ(Stored(sets.offline, 10).getValuePlain()->getLong(), 1);
  EXPECT_FALSE(sets.offline.GetModified());
}

TEST_F(DataSetTest, StoreGivesVariablesTheTimesAndMarksLocalVariablesAvailable) {
  sets.offline.SetDynamicAvailability(250);
  CDDVariable local = WithClass(Stored(sets.offline, 20), ddvCLocal);
  local.putAvailablePlain(false);
  Store(sets.offline, local);
  EXPECT_EQ(local.getDynamicAvailability(), 250);
  CDDVariable stored = Stored(sets.offline, 20);
  EXPECT_TRUE(stored.getAvailablePlain());
  EXPECT_EQ(stored.getDynamicAvailability(), 250);
}

// ---- flags -------------------------------------------------------------------------------------

TEST_F(DataSetTest, FlagsBySingleDefinitionAndForAll) {
  using Setter = void (CDataSet::*)(bool, const CDDDefinition*);
  using Getter = bool (CDataSet::*)(const CDDDefinition&);
  struct Case {
    const char* flag;
    Setter set;
    Getter get;
    bool onMenu;  // whether a menu carries the flag
  } cases[] = {
      {"Available", &CDataSet::SetVariableAvailable, &CDataSet::GetVariableAvailable, false},
      {"IsChecked", &CDataSet::SetVariableIsChecked, &CDataSet::GetVariableIsChecked, false},
      {"ToBeWritten", &CDataSet::SetVariableToBeWritten, &CDataSet::GetVariableToBeWritten, false},
      {"AttributesAvailable", &CDataSet::SetAttributesAvailable, &CDataSet::GetAttributesAvailable, true},
  };
  CDataSet& ds = sets.offline;
  const CDDDefinition a = Def(10, "A"), b = Def(20, "B"), arr = Def(30, "Arr", i_ddoKArrayDef),
                      menu = Def(40, "Menu", i_ddoKMenuDef), unknown = Def(99, "Unknown");
  for (const Case& c : cases) {
    (ds.*c.set)(false, nullptr);
    (ds.*c.set)(true, &a);
    EXPECT_TRUE((ds.*c.get)(a)) << c.flag;
    EXPECT_FALSE((ds.*c.get)(b)) << c.flag;
    (ds.*c.set)(true, &menu);
    EXPECT_EQ((ds.*c.get)(menu), c.onMenu) << c.flag;
    (ds.*c.set)(true, &unknown);  // nothing to change
    EXPECT_FALSE((ds.*c.get)(unknown)) << c.flag;

    (ds.*c.set)(true, nullptr);
    EXPECT_TRUE((ds.*c.get)(b)) << c.flag;
    EXPECT_TRUE((ds.*c.get)(arr)) << c.flag;
    (ds.*c.set)(false, nullptr);
    EXPECT_FALSE((ds.*c.get)(a)) << c.flag;
    EXPECT_FALSE((ds.*c.get)(menu)) << c.flag;
  }
}

// ---- mirroring ---------------------------------------------------------------------------------

TEST_F(DataSetTest, MirroredItemsStayEqualInBothDataSets) {
  sets.model.mirroredIds = {10};
  const CDDDefinition a = Def(10, "A"), b = Def(20, "B");
  sets.online.SetVariableToBeWritten(true, &a);
  sets.online.SetVariableToBeWritten(true, &b);
  EXPECT_TRUE(sets.offline.GetVariableToBeWritten(a));
  EXPECT_FALSE(sets.offline.GetVariableToBeWritten(b));

  sets.offline.SetVariableAvailable(true, nullptr);
  EXPECT_TRUE(sets.online.GetVariableAvailable(a));
  EXPECT_FALSE(sets.online.GetVariableAvailable(b));

  // The attributes of every item, both ways: only the mirrored item follows in the other set.
  for (const bool value : {true, false, true}) {
    SCOPED_TRACE(value);
    sets.offline.SetAttributesAvailable(!value, nullptr);
    sets.online.SetAttributesAvailable(!value, nullptr);
    sets.online.SetAttributesAvailable(value, nullptr);
    EXPECT_EQ(sets.online.GetAttributesAvailable(a), value);
    EXPECT_EQ(sets.online.GetAttributesAvailable(b), value);
    EXPECT_EQ(sets.offline.GetAttributesAvailable(a), value);
    EXPECT_EQ(sets.offline.GetAttributesAvailable(b), !value);
  }

  CDDVariable va = Stored(sets.offline, 10);
  va.putValue(CDDCommonVariant(42L));
  CDDVariable vb = Stored(sets.offline, 20);
  vb.putValue(CDDCommonVariant(43L));
  EXPECT_EQ(Store(sets.offline, va), 1);
  EXPECT_EQ(Store(sets.offline, vb), 1);
  EXPECT_EQ(Stored(sets.online, 10).getValuePlain()->getLong(), 42);
  EXPECT_EQ(Stored(sets.online, 20).getValuePlain()->getLong(), 2);
  EXPECT_TRUE(sets.online.GetModified());
  EXPECT_TRUE(sets.online.QueryDisconnect());  // the mirror's lock is gone again
}

// The FDT state of the DTM (system variable 20) is held equal in both data sets by the engine's
// own data-category table, so that a state set offline also decides whether the bus is used.
TEST(DataSetMirroring, FdtStateIsMirroredByTheEnginesDataCategory) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  CProcessingModel model;
  DataSetPair sets;
  sets.context.model = &model;
  sets.online.AttachContext(&sets.context);
  sets.offline.AttachContext(&sets.context);
  for (CDataSet* ds : {&sets.online, &sets.offline}) {
    CDDVariable state = MakeVariable(-20, "__BRV__FDTDTMState", CDDCommonVariant(0L));
    CDDVariable other = MakeVariable(-4, "__BRV__Other", CDDCommonVariant(0L));
    ds->AddNewObject(&state);
    ds->AddNewObject(&other);
  }
  CDDVariable state = Stored(sets.offline, -20);
  state.putValue(CDDCommonVariant(7L));
  EXPECT_EQ(Store(sets.offline, state), 1);
  EXPECT_EQ(Stored(sets.online, -20).getValuePlain()->getLong(), 7);
  CDDVariable other = Stored(sets.offline, -4);
  other.putValue(CDDCommonVariant(7L));
  Store(sets.offline, other);
  EXPECT_EQ(Stored(sets.online, -4).getValuePlain()->getLong(), 0);
}

TEST_F(DataSetTest, NoMirroringAfterDisconnect) {
  sets.model.mirroredIds = {10};
  sets.offline.Disconnect();
  const CDDDefinition a = Def(10, "A");
  sets.offline.SetVariableIsChecked(false, &a);
  EXPECT_TRUE(sets.online.GetVariableIsChecked(a));
}

// ---- availability times ------------------------------------------------------------------------

uint32_t g_Ticks = 0;
uint32_t TestTicks() { return g_Ticks; }

TEST_F(DataSetTest, NewAvailabilityTimeExpiresOnlyItsClassOfVariables) {
  CDDVariable dynamic = WithClass(Stored(sets.online, 10), ddvCDynamic);
  Store(sets.online, dynamic);
  sets.online.SetVariableAvailable(true, nullptr);
  const CDDDefinition a = Def(10, "A"), b = Def(20, "B");

  sets.online.SetDynamicAvailability(-1000);  // unchanged: nothing happens
  EXPECT_TRUE(sets.online.GetVariableAvailable(a));

  sets.online.SetDynamicAvailability(2000);
  EXPECT_FALSE(sets.online.GetVariableAvailable(a));
  EXPECT_TRUE(sets.online.GetVariableAvailable(b));
  EXPECT_EQ(Stored(sets.online, 10).getDynamicAvailability(), 2000);

  sets.online.SetVariableAvailable(true, nullptr);
  sets.online.SetStaticAvailability(3000);
  EXPECT_TRUE(sets.online.GetVariableAvailable(a));
  EXPECT_FALSE(sets.online.GetVariableAvailable(b));
  EXPECT_EQ(Stored(sets.online, 20).getStaticAvailability(), 3000);
}

TEST_F(DataSetTest, StoredValuesAgeByTheDataSetsTimes) {
  DDScopedTickCountSource clock(&TestTicks);
  g_Ticks = 10000;
  sets.online.SetStaticAvailability(100);
  sets.online.SetDynamicAvailability(-1);
  Store(sets.online, *std::unique_ptr<CDDObject>(WithClass(Stored(sets.online, 10), ddvCDynamic).GetObjectCopy()));
  const CDDDefinition a = Def(10, "A"), b = Def(20, "B");
  sets.online.SetVariableAvailable(true, nullptr);  // stamped at 10000

  struct Case {
    uint32_t ticks;
    bool staticAvailable;
  } cases[] = {{10050, true}, {10100, true}, {10101, false}};
  for (const Case& c : cases) {
    g_Ticks = c.ticks;
    EXPECT_EQ(sets.online.GetVariableAvailable(b), c.staticAvailable) << c.ticks;
    EXPECT_TRUE(sets.online.GetVariableAvailable(a)) << c.ticks;  // Dynamic: never expires (-1)
  }
}

// ---- dependencies ------------------------------------------------------------------------------

TEST_F(DataSetTest, ReadObjectAsksForEvaluationOfUncalculatedItems) {
  const CDDDefinition menu = Def(40, "Menu", i_ddoKMenuDef);
  sets.offline.SetAttributesAvailable(true, &menu);
  std::unique_ptr<CDDObject> first(sets.offline.ReadObject(menu));
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->getAttributesAvailable());
  EXPECT_FALSE(sets.offline.GetAttributesAvailable(menu));

  EXPECT_FALSE(sets.offline.MarkCalculated(menu));
  EXPECT_TRUE(sets.offline.MarkCalculated(menu));
  EXPECT_TRUE(sets.offline.IsCalculated(menu));
  sets.offline.SetAttributesAvailable(true, &menu);
  std::unique_ptr<CDDObject> second(sets.offline.ReadObject(menu));
  EXPECT_TRUE(second->getAttributesAvailable());
  EXPECT_EQ(sets.offline.ReadObject(Def(99, "Unknown")), nullptr);
}

TEST_F(DataSetTest, ExpiredDynamicVariableSendsDependentItemBackToEvaluation) {
  const CDDDefinition menu = Def(40, "Menu", i_ddoKMenuDef), a = Def(10, "A");
  sets.online.AddDynamicDependency(menu, a);
  sets.online.AddDynamicDependency(menu, a);  // entered once
  sets.online.SetVariableAvailable(true, &a);
  sets.online.SetAttributesAvailable(true, &menu);
  std::unique_ptr<CDDObject> fresh(sets.online.ReadObject(menu));
  EXPECT_TRUE(fresh->getAttributesAvailable());

  sets.online.SetVariableAvailable(false, &a);
  std::unique_ptr<CDDObject> stale(sets.online.ReadObject(menu));
  EXPECT_FALSE(stale->getAttributesAvailable());
  EXPECT_FALSE(sets.online.GetAttributesAvailable(menu));
  // The entry is gone: a new evaluation is not undone by the next read.
  sets.online.SetAttributesAvailable(true, &menu);
  std::unique_ptr<CDDObject> after(sets.online.ReadObject(menu));
  EXPECT_TRUE(after->getAttributesAvailable());
}

// The engine's parts look at stored items in place: the look sends an item back to evaluation
// exactly as a read of a copy does, and hands out the stored object itself.
TEST_F(DataSetTest, LookingInPlaceMarksForEvaluationAsReadingDoes) {
  const CDDDefinition menu = Def(40, "Menu", i_ddoKMenuDef), a = Def(10, "A");
  sets.online.AddDynamicDependency(menu, a);
  sets.online.SetVariableAvailable(false, &a);
  sets.online.SetAttributesAvailable(true, &menu);
  CDDObject* looked = sets.online.InspectObject(menu);
  ASSERT_NE(looked, nullptr);
  EXPECT_EQ(looked, sets.online.FindStoredObject(menu));
  EXPECT_FALSE(looked->getAttributesAvailable());
  EXPECT_FALSE(sets.online.GetAttributesAvailable(menu));
  sets.online.SetAttributesAvailable(true, &menu);
  EXPECT_TRUE(sets.online.InspectObject(menu)->getAttributesAvailable());  // the entry is gone, as after a read

  EXPECT_FALSE(sets.offline.IsCalculated(menu));
  sets.offline.SetAttributesAvailable(true, &menu);
  EXPECT_FALSE(sets.offline.InspectObject(menu)->getAttributesAvailable());
  EXPECT_EQ(sets.offline.InspectObject(Def(99, "Unknown")), nullptr);
}

TEST_F(DataSetTest, ValueChangeOrCompletedWriteInvalidatesDependentAttributes) {
  const CDDDefinition menu = Def(40, "Menu", i_ddoKMenuDef), b = Def(20, "B");
  sets.offline.AddValueDependency(menu, Def(10, "A"));

  struct Case {
    const char* what;
    bool pendingBefore, pendingAfter;
    long value;
    bool invalidated;
  } cases[] = {
      {"same value", false, false, 1, false},
      {"new value", false, false, 5, true},
      {"write completed", true, false, 5, true},
      {"write still pending", true, true, 5, false},
  };
  for (const Case& c : cases) {
    CDDVariable before = Stored(sets.offline, 10);
    before.putToBeWritten(c.pendingBefore);
    Store(sets.offline, before);
    sets.offline.SetAttributesAvailable(true, &menu);
    sets.offline.SetAttributesAvailable(true, &b);
    CDDVariable after = before;
    after.putToBeWritten(c.pendingAfter);
    after.putValue(CDDCommonVariant(c.value));
    Store(sets.offline, after);
    EXPECT_EQ(sets.offline.GetAttributesAvailable(menu), !c.invalidated) << c.what;
    EXPECT_TRUE(sets.offline.GetAttributesAvailable(b)) << c.what;
  }
}

// ---- method backups ----------------------------------------------------------------------------

// ---- copying the other data set ----------------------------------------------------------------

// An upload's end: the online values become the offline ones, errors cleared, the unsynchronized
// variable left alone, a locked item skipped; the comparison stops at the first difference.
TEST_F(DataSetTest, CopyIntoOfflineTakesValuesClearsErrorsAndSkipsCategoryFour) {
  sets.model.unsynchronizedIds = {20};
  CDDVariable a = Stored(sets.online, 10);
  a.putValue(CDDCommonVariant(11L));
  a.putErrorCode(5);
  a.putErrorText(CStrPP("read failed"));
  EXPECT_EQ(Store(sets.online, a), 1);
  CDDVariable b = Stored(sets.online, 20);
  b.putValue(CDDCommonVariant(22L));
  EXPECT_EQ(Store(sets.online, b), 1);
  CDDArray arr(*sets.online.FindStoredObjectById(30)->CastToArray());
  arr.putItem(1, CDDCommonVariant(7L));
  arr.putErrorText(CStrPP("array failed"));
  Store(sets.online, arr);
  sets.offline.SetAttributesAvailable(true, nullptr);

  std::vector<int32_t> compared;
  const bool differed =
      sets.offline.CopyValuesFrom(sets.online, false, [&](const CDDVariable& taken, CDDVariable* held) {
        compared.push_back(taken.getcDefinition()->getID());
        return held == nullptr || !(*taken.getcValuePlain() == *held->getValue());
      });
  EXPECT_TRUE(differed);
  EXPECT_EQ(compared, std::vector<int32_t>{10});  // 20 is not copied; nothing after a difference
  const CDDVariable copied = Stored(sets.offline, 10);
  EXPECT_EQ(copied.getcValuePlain()->getLong(), 11);
  EXPECT_EQ(copied.getErrorCode(), 0);
  EXPECT_EQ(copied.getErrorText().str(), "");
  EXPECT_EQ(Stored(sets.offline, 20).getcValuePlain()->getLong(), 2);
  const CDDArray* copiedArray = sets.offline.FindStoredObjectById(30)->CastToArray();
  EXPECT_EQ(copiedArray->getcItem(1)->getLong(), 7);
  EXPECT_EQ(copiedArray->getErrorText().str(), "");
  EXPECT_TRUE(sets.offline.GetAttributesAvailable(Def(40, "Menu", i_ddoKMenuDef)));  // offline: left as they were
  EXPECT_TRUE(sets.online.QueryDisconnect());
  EXPECT_TRUE(sets.offline.QueryDisconnect());

  // The same values again: nothing differs.
  EXPECT_FALSE(sets.offline.CopyValuesFrom(sets.online, false, [&](const CDDVariable& taken, CDDVariable* held) {
    return held == nullptr || !(*taken.getcValuePlain() == *held->getValue());
  }));
}

// A download's start: the offline values go online, each variable marked available as asked, and
// every item's attributes are to be calculated again; a locked item keeps its value.
TEST_F(DataSetTest, CopyIntoOnlineMarksAvailabilityAndAttributes) {
  CDDVariable a = Stored(sets.offline, 10);
  a.putValue(CDDCommonVariant(13L));
  Store(sets.offline, a);
  CDDVariable b = Stored(sets.offline, 20);
  b.putValue(CDDCommonVariant(23L));
  Store(sets.offline, b);
  sets.online.SetAttributesAvailable(true, nullptr);
  const CDDDefinition lockedB = Def(20, "B");
  DefinitionLockPtr held(sets.online.LockDefinition(lockedB));

  EXPECT_FALSE(sets.online.CopyValuesFrom(sets.offline, true, {}));
  EXPECT_EQ(Stored(sets.online, 10).getcValuePlain()->getLong(), 13);
  EXPECT_EQ(Stored(sets.online, 20).getcValuePlain()->getLong(), 2);
  EXPECT_TRUE(sets.online.GetVariableAvailable(Def(10, "A")));
  EXPECT_TRUE(sets.online.GetVariableAvailable(lockedB));
  EXPECT_FALSE(sets.online.GetAttributesAvailable(Def(40, "Menu", i_ddoKMenuDef)));
  held.reset();
  sets.online.CopyValuesFrom(sets.offline, false, {});
  EXPECT_FALSE(sets.online.GetVariableAvailable(Def(10, "A")));
  EXPECT_EQ(Stored(sets.online, 20).getcValuePlain()->getLong(), 23);
}

// A copy takes the source's variables as they are and leaves them so (an unset value stays unset,
// the error stays in the source); each lands with this data set's times, and a mirrored one ends
// alike in both.
TEST_F(DataSetTest, CopyLeavesTheSourceAsItWasAndMirroredItemsAlike) {
  sets.model.mirroredIds = {20};
  sets.offline.SetDynamicAvailability(700);
  CDDVariable a = Stored(sets.online, 10);
  a.putValue(CDDCommonVariant());
  a.putErrorCode(5);
  a.putErrorText(CStrPP("read failed"));
  Store(sets.online, a);
  CDDVariable b = Stored(sets.online, 20);
  b.putValue(CDDCommonVariant(22L));
  Store(sets.online, b);
  const std::string sourceBefore = DescribeHeld(sets.online, {10, 30});

  int compared = 0;
  EXPECT_FALSE(sets.offline.CopyValuesFrom(sets.online, false, [&](const CDDVariable& taken, CDDVariable* held) {
    ++compared;
    return held == nullptr || taken.getcDefinition()->getID() != held->getcDefinition()->getID();
  }));
  EXPECT_EQ(compared, 2);
  EXPECT_EQ(DescribeHeld(sets.online, {10, 30}), sourceBefore);
  EXPECT_EQ(Stored(sets.online, 10).getErrorCode(), 5);
  const CDDVariable copied = Stored(sets.offline, 10);
  EXPECT_EQ(copied.getcValuePlain()->getVariantType(), i_vtNull);
  EXPECT_EQ(copied.getErrorCode(), 0);
  EXPECT_EQ(copied.getDynamicAvailability(), 700);
  EXPECT_EQ(Stored(sets.offline, 20).getcValuePlain()->getLong(), 22);
  EXPECT_EQ(Stored(sets.online, 20).getcValuePlain()->getLong(), 22);
  EXPECT_TRUE(sets.online.QueryDisconnect());
  EXPECT_TRUE(sets.offline.QueryDisconnect());
}

namespace {

// Both data sets of the pair hold the variables (`mirrored` are mirrored): the offline one with the
// dynamic availability time 700, the online one with the static time 3000.
void HoldInBoth(DataSetPair& sets, const std::set<int32_t>& mirrored, const std::vector<CDDVariable>& variables) {
  sets.model.mirroredIds = mirrored;
  sets.offline.SetDynamicAvailability(700);
  sets.online.SetStaticAvailability(3000);
  for (CDataSet* ds : {&sets.offline, &sets.online}) {
    for (CDDVariable v : variables) ds->AddNewObject(&v);
  }
}

// Each data set holds its items as the other way's does (each object equal), modified alike.
void ExpectWaysAlike(DataSetPair (&ways)[2], const std::vector<int32_t>& ids, const std::string& what) {
  for (const int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
    CDataSet& copied = ways[0].Of(access);
    CDataSet& stored = ways[1].Of(access);
    EXPECT_EQ(DescribeHeld(copied, ids, &stored), DescribeHeld(stored, ids, &stored)) << what << ", access " << access;
    EXPECT_EQ(copied.GetModified(), stored.GetModified()) << what << ", access " << access;
  }
}

}  // namespace

// A copy between the data sets mirrors each mirrored item back into its source. The source's own
// variable is brought up to date in place: it ends as a store of a copy of the target's variable
// leaves it (the general mirror), and a rollback in the source still gets the object it replaces.
TEST(DataSetCopy, MirroringBackIntoTheSourceEndsAsAMirrorStore) {
  DDScopedTickCountSource clock(&TestTicks);  // the same times both ways
  g_Ticks = 20000;
  const std::vector<int32_t> ids{10, 20, 50};
  for (const bool rollback : {false, true}) {
    DataSetPair ways[2];  // [0] copies with CopyValuesFrom, [1] stores copies one by one
    CDDObjectSet keepers[2];
    for (DataSetPair& sets : ways) {
      HoldInBoth(sets, {10, 20},
                 {MakeVariable(10, "A", CDDCommonVariant(1L)),
                  WithClass(MakeVariable(20, "B", CDDCommonVariant(2L)), ddvCLocal),
                  MakeVariable(50, "C", CDDCommonVariant(3L))});
      CDDVariable a = Stored(sets.online, 10);
      a.putValue(CDDCommonVariant(11L));
      a.putErrorCode(5);
      a.putErrorText(CStrPP("read failed"));
      a.putAttributesAvailable(false);
      Store(sets.online, a);
      CDDVariable b = Stored(sets.online, 20);
      b.putValue(CDDCommonVariant(21L));
      b.putErrorCode(4);
      Store(sets.online, b);
      CDDObject* held = sets.online.FindStoredObjectById(20);
      held->CastToVariable()->putAvailablePlain(false);
      held->putAttributesAvailable(true);
    }
    g_Ticks = 30000;
    for (int way = 0; way < 2; ++way) {
      if (rollback) ways[way].online.KeepReplacedObjects(&keepers[way]);
      if (way == 0) {
        EXPECT_FALSE(ways[0].offline.CopyValuesFrom(ways[0].online, false, {}));
        continue;
      }
      for (const int32_t id : ids) {
        std::unique_ptr<CDDObject> read(ways[1].online.ReadObject(Def(id, "")));
        CDDVariable& copy = *read->CastToVariable();
        if (copy.getErrorCode() != 0) {
          copy.putErrorCode(0);
          copy.putErrorText(CStrPP());
        }
        Store(ways[1].offline, copy);
      }
    }
    ExpectWaysAlike(ways, ids, "rollback " + std::to_string(rollback));
    EXPECT_EQ(Stored(ways[0].online, 10).getErrorCode(), 0) << rollback;
    EXPECT_EQ(Stored(ways[0].online, 50).getcValuePlain()->getLong(), 3) << rollback;
    EXPECT_EQ(keepers[0].getCount(), rollback ? 2 : 0);
    EXPECT_EQ(keepers[0].getCount(), keepers[1].getCount());
    for (DataSetPair& sets : ways) {
      sets.online.KeepReplacedObjects(nullptr);
      EXPECT_TRUE(sets.online.QueryDisconnect());
      EXPECT_TRUE(sets.offline.QueryDisconnect());
    }
  }
}

// An upload whose values did not change: a second copy ends in both data sets exactly as stores
// of the copies one by one end, for unchanged plain, Local and mirrored variables, one whose class
// the source handed out for writing (each copy then holds a class of its own), and one that did
// change; the modified flags and the attributes that depend on a value alike.
TEST(DataSetCopy, ACopyOfUnchangedVariablesEndsAsStoresOfTheCopies) {
  DDScopedTickCountSource clock(&TestTicks);
  g_Ticks = 20000;
  const std::vector<int32_t> ids{10, 20, 50, 60, 70, 80};
  const CDDDefinition menu = Def(40, "Menu", i_ddoKMenuDef);
  DataSetPair ways[2];  // [0] copies again with CopyValuesFrom, [1] stores copies one by one
  for (DataSetPair& sets : ways) {
    std::vector<CDDVariable> variables{MakeVariable(10, "A", CDDCommonVariant(1L)),
                                       WithClass(MakeVariable(20, "B", CDDCommonVariant(2L)), ddvCLocal),
                                       WithClass(MakeVariable(50, "C", CDDCommonVariant(3L)), ddvCLocal),
                                       MakeVariable(60, "D", CDDCommonVariant(4L)),
                                       MakeVariable(70, "E", CDDCommonVariant(5L)),
                                       WithClass(MakeVariable(80, "F", CDDCommonVariant(6L)), ddvCDynamic)};
    for (CDDVariable& v : variables) v.shareNewTypeInfo(ddvTInt);  // as a package's variables share their types
    HoldInBoth(sets, {50, 60}, variables);
    for (CDataSet* ds : {&sets.offline, &sets.online}) {
      CDDMenu m(menu);
      ds->AddNewObject(&m);
    }
    ASSERT_NE(sets.online.FindStoredObjectById(80)->CastToVariable()->getClass(), nullptr);  // handed out
    EXPECT_FALSE(sets.offline.CopyValuesFrom(sets.online, false, {}));
    sets.offline.AddValueDependency(menu, Def(10, "A"));
    sets.offline.SetAttributesAvailable(true, &menu);
    sets.offline.PutModified(false);
    sets.online.PutModified(false);
    CDDVariable e = Stored(sets.online, 70);
    e.putValue(CDDCommonVariant(55L));
    Store(sets.online, e);
  }
  g_Ticks = 30000;
  EXPECT_FALSE(ways[0].offline.CopyValuesFrom(ways[0].online, false, {}));
  for (const int32_t id : ids) {
    std::unique_ptr<CDDObject> read(ways[1].online.ReadObject(Def(id, "")));
    Store(ways[1].offline, *read);
  }
  ExpectWaysAlike(ways, ids, "second copy");                        // the objects alike, LastSetTime included
  EXPECT_EQ(Stored(ways[0].offline, 20).getLastSetTime(), 30000u);  // a Local variable is stamped anew
  EXPECT_EQ(Stored(ways[0].offline, 70).getcValuePlain()->getLong(), 55);
  EXPECT_TRUE(ways[0].offline.GetAttributesAvailable(menu));
  EXPECT_TRUE(ways[0].offline.GetModified());
  for (DataSetPair& sets : ways) {
    EXPECT_TRUE(sets.online.QueryDisconnect());
    EXPECT_TRUE(sets.offline.QueryDisconnect());
  }
}

// A caller may store the held object itself, changed in place: it stays held, and a mirrored item
// reaches the other data set (before, the held object was replaced and then read for the mirror).
TEST_F(DataSetTest, StoringTheHeldObjectItselfKeepsIt) {
  sets.model.mirroredIds = {10};
  for (const int32_t id : {10, 30}) {
    CDDObject* held = sets.online.FindStoredObjectById(id);
    ASSERT_NE(held, nullptr);
    if (CDDVariable* variable = held->CastToVariable()) variable->putValue(CDDCommonVariant(77L));
    EXPECT_NE(Store(sets.online, *held), 0) << id;
    EXPECT_EQ(sets.online.FindStoredObjectById(id), held) << id;
  }
  EXPECT_EQ(Stored(sets.offline, 10).getcValuePlain()->getLong(), 77);
  EXPECT_TRUE(sets.online.QueryDisconnect());
  EXPECT_TRUE(sets.offline.QueryDisconnect());
}

// A store makes the held variable the copy, unless a rollback waits for the object it replaces:
// the first store of an item under a rollback hands the old object over unchanged.
TEST_F(DataSetTest, StoresKeepWhatARollbackNeeds) {
  CDDObject* held = sets.offline.FindStoredObjectById(10);
  CDDVariable v = Stored(sets.offline, 10);
  v.putValue(CDDCommonVariant(5L));
  EXPECT_EQ(Store(sets.offline, v), 1);
  EXPECT_EQ(sets.offline.FindStoredObjectById(10), held);
  EXPECT_TRUE(*held == v);

  CDDObjectSet keeper;
  CDDObjectSet* outer = sets.offline.KeepReplacedObjects(&keeper);
  for (const long value : {6L, 7L}) {
    v.putValue(CDDCommonVariant(value));
    EXPECT_EQ(Store(sets.offline, v), 1);
    EXPECT_EQ(Stored(sets.offline, 10).getcValuePlain()->getLong(), value);
  }
  EXPECT_EQ(sets.offline.KeepReplacedObjects(outer), &keeper);
  CDDObjectPtr* kept = keeper.getItem(10);
  CDDVariable* old = kept != nullptr && kept->getPtr() != nullptr ? kept->getPtr()->CastToVariable() : nullptr;
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->getcValuePlain()->getLong(), 5);
}

// A lent object stays as it was, and alive, while its item is stored again by copy and by
// adoption, with and without a rollback: the stores hold what they store, and the rollback keeps
// what the item held before. After the lend a store assigns in place again.
TEST_F(DataSetTest, LentObjectStaysWhileItsItemIsStored) {
  const CDDDefinition definition = *sets.offline.FindStoredObjectById(10)->getcDefinition();
  for (const bool rollback : {false, true}) {
    SCOPED_TRACE(rollback ? "with a rollback" : "without a rollback");
    CDDObjectSet keeper;
    CDDObjectSet* outer = rollback ? sets.offline.KeepReplacedObjects(&keeper) : nullptr;
    const long before = Stored(sets.offline, 10).getcValuePlain()->getLong();
    const bool lent = sets.offline.Lend(definition, [&](CDDObject& object) {
      CDDVariable copied = Stored(sets.offline, 10);
      copied.putValue(CDDCommonVariant(before + 1));
      EXPECT_EQ(Store(sets.offline, copied), 1);
      auto adopted = std::make_unique<CDDVariable>(copied);
      adopted->putValue(CDDCommonVariant(before + 2));
      DefinitionLockPtr token(sets.offline.LockDefinition(definition));
      EXPECT_EQ(sets.offline.AdoptObject(token.get(), std::move(adopted)), 1);
      EXPECT_NE(sets.offline.FindStoredObjectById(10), &object);
      ASSERT_NE(object.CastToVariable(), nullptr);
      EXPECT_EQ(object.CastToVariable()->getcValuePlain()->getLong(), before);
    });
    EXPECT_TRUE(lent);
    EXPECT_EQ(Stored(sets.offline, 10).getcValuePlain()->getLong(), before + 2);
    if (rollback) {
      EXPECT_EQ(sets.offline.KeepReplacedObjects(outer), &keeper);
      CDDObjectPtr* kept = keeper.getItem(10);
      ASSERT_TRUE(kept != nullptr && kept->getPtr() != nullptr && kept->getPtr()->CastToVariable() != nullptr);
      EXPECT_EQ(kept->getPtr()->CastToVariable()->getcValuePlain()->getLong(), before);
    }
  }
  CDDObject* held = sets.offline.FindStoredObjectById(10);
  CDDVariable v = Stored(sets.offline, 10);
  v.putValue(CDDCommonVariant(9L));
  EXPECT_EQ(Store(sets.offline, v), 1);
  EXPECT_EQ(sets.offline.FindStoredObjectById(10), held);
  EXPECT_FALSE(sets.offline.Lend(Def(99, "Unknown"), [](CDDObject&) { ADD_FAILURE() << "nothing to lend"; }));
}

// ---- adopting forms -----------------------------------------------------------------------------

// The forms that keep the object handed over hold and answer what the copying forms do: the same
// items are added and the same stores made, once each way, with a mirrored item, a local one, an
// array, a menu, an unknown item and a foreign token among them.
TEST(DataSetAdopting, HoldsWhatTheCopyingFormsHold) {
  DDScopedTickCountSource clock(&TestTicks);  // the same set times both ways
  g_Ticks = 10000;
  const std::vector<int32_t> ids{10, 20, 30, 40, 77};
  struct Way {
    bool adopt;
    DataSetPair sets;
  };
  Way ways[2];
  ways[0].adopt = false;
  ways[1].adopt = true;
  for (Way& way : ways) {
    way.sets.model.mirroredIds = {10};
    way.sets.online.SetDynamicAvailability(500);
    way.sets.online.SetStaticAvailability(3000);
    // As the processing model registers a new item: offline first, then online.
    const auto add = [&](std::unique_ptr<CDDObject> object) {
      way.sets.offline.AddNewObject(object.get());
      if (way.adopt)
        way.sets.online.AdoptNewObject(std::move(object));
      else
        way.sets.online.AddNewObject(object.get());
    };
    add(std::make_unique<CDDVariable>(MakeVariable(10, "A", CDDCommonVariant(1L))));
    add(std::make_unique<CDDVariable>(WithClass(MakeVariable(20, "B", CDDCommonVariant(2L)), ddvCLocal)));
    add(std::make_unique<CDDArray>(MakeArray(30, "Arr", 3)));
    add(std::make_unique<CDDMenu>(Def(40, "Menu", i_ddoKMenuDef)));
  }
  EXPECT_THROW(ways[1].sets.online.AdoptNewObject(nullptr), ECommonException);

  struct Case {
    const char* what;
    int32_t access;
    std::function<std::unique_ptr<CDDObject>(CDataSet&)> make;
    int32_t lockId;  // the token's item (0: the object's)
  } cases[] = {
      {"mirrored value", DD_ACCESS_OFFLINE,
       [](CDataSet& ds) {
         auto v = std::make_unique<CDDVariable>(Stored(ds, 10));
         v->putValue(CDDCommonVariant(42L));
         v->putToBeWritten(true);
         return v;
       },
       0},
      {"unchanged value", DD_ACCESS_ONLINE, [](CDataSet& ds) { return std::make_unique<CDDVariable>(Stored(ds, 10)); },
       0},
      {"local variable", DD_ACCESS_ONLINE,
       [](CDataSet& ds) {
         auto v = std::make_unique<CDDVariable>(Stored(ds, 20));
         v->putAvailablePlain(false);
         v->putValue(CDDCommonVariant(5L));
         v->putErrorCode(3);
         return v;
       },
       0},
      {"array element", DD_ACCESS_OFFLINE,
       [](CDataSet& ds) {
         auto a = std::make_unique<CDDArray>(*ds.FindStoredObjectById(30)->CastToArray());
         a->putItem(2, CDDCommonVariant(9L));
         return a;
       },
       0},
      {"menu", DD_ACCESS_ONLINE, [](CDataSet&) { return std::make_unique<CDDMenu>(Def(40, "Menu", i_ddoKMenuDef)); },
       0},
      {"unknown item", DD_ACCESS_ONLINE,
       [](CDataSet&) { return std::make_unique<CDDVariable>(MakeVariable(77, "U", CDDCommonVariant(1L))); }, 0},
      {"foreign token", DD_ACCESS_OFFLINE,
       [](CDataSet& ds) {
         auto v = std::make_unique<CDDVariable>(Stored(ds, 10));
         v->putValue(CDDCommonVariant(7L));
         return v;
       },
       20},
  };
  for (const Case& c : cases) {
    int32_t results[2];
    for (int way = 0; way < 2; ++way) {
      CDataSet& ds = ways[way].sets.Of(c.access);
      std::unique_ptr<CDDObject> object = c.make(ds);
      const int32_t lockId = c.lockId != 0 ? c.lockId : object->getcDefinition()->getID();
      DefinitionLockPtr token(ds.LockDefinition(Def(lockId, "", object->getDefinitionKind())));
      ASSERT_TRUE(token) << c.what;
      results[way] =
          ways[way].adopt ? ds.AdoptObject(token.get(), std::move(object)) : ds.StoreObject(token.get(), object.get());
    }
    EXPECT_EQ(results[1], results[0]) << c.what;
    for (const int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
      CDataSet& copying = ways[0].sets.Of(access);
      CDataSet& adopting = ways[1].sets.Of(access);
      EXPECT_EQ(DescribeHeld(adopting, ids, &copying), DescribeHeld(copying, ids, &copying))
          << c.what << ", access " << access;
      EXPECT_EQ(adopting.GetModified(), copying.GetModified()) << c.what << ", access " << access;
      EXPECT_TRUE(adopting.QueryDisconnect()) << c.what;
    }
  }
  // The stores took effect (the adopting way is compared with this one above).
  EXPECT_EQ(Stored(ways[0].sets.online, 10).getcValuePlain()->getLong(), 42);
  EXPECT_EQ(Stored(ways[0].sets.online, 20).getcValuePlain()->getLong(), 5);
}

TEST_F(DataSetTest, MethodBackupsRestoreWhatTheRunChanged) {
  const CDDDefinition a = Def(10, "A"), arr = Def(30, "Arr", i_ddoKArrayDef), menu = Def(40, "Menu", i_ddoKMenuDef);
  sets.offline.SetVariableAvailable(true, &a);
  std::unique_ptr<CDDObject> v(sets.offline.GetMethodObject(a));
  ASSERT_TRUE(v);
  std::unique_ptr<CDDObject> again(sets.offline.GetMethodObject(a));
  std::unique_ptr<CDDObject> array(sets.offline.GetMethodObject(arr));
  EXPECT_EQ(sets.offline.GetMethodObject(menu), nullptr);
  EXPECT_EQ(sets.offline.GetMethodBackupCount(), 2);

  EngineSetVariableValue(&sets.context, DD_ACCESS_OFFLINE, *v->CastToVariable(), CDDCommonVariant(77L));
  EngineSetArrayElement(&sets.context, DD_ACCESS_OFFLINE, *array->CastToArray(), 0, CDDCommonVariant(9L));
  EXPECT_EQ(Stored(sets.offline, 10).getValuePlain()->getLong(), 77);

  sets.offline.RestoreMethodObjects(nullptr);
  EXPECT_EQ(sets.offline.GetMethodBackupCount(), 0);
  CDDVariable restored = Stored(sets.offline, 10);
  EXPECT_EQ(restored.getValuePlain()->getLong(), 1);
  EXPECT_FALSE(restored.getAvailablePlain());  // readable: to be read again
  EXPECT_EQ(sets.offline.FindStoredObjectById(30)->CastToArray()->getcItem(0)->getLong(), 0);
  ASSERT_EQ(sets.model.writtenArrays.size(), 1u);
  EXPECT_EQ(sets.model.writtenArrays[0], 30);
}

TEST_F(DataSetTest, KeptMethodObjectsAreShownAndNotRestored) {
  const CDDDefinition a = Def(10, "A"), b = Def(20, "B");
  std::unique_ptr<CDDObject> va(sets.offline.GetMethodObject(a));
  std::unique_ptr<CDDObject> vb(sets.offline.GetMethodObject(b));
  EngineSetVariableValue(&sets.context, DD_ACCESS_OFFLINE, *va->CastToVariable(), CDDCommonVariant(11L));

  CDDDefinitionSet accessed;
  accessed.Add(a);
  accessed.Add(b);
  sets.offline.KeepMethodObjects(&accessed, &b);  // b is the run's own object: not shown
  ASSERT_EQ(sets.gui.shown.size(), 1u);
  EXPECT_EQ(sets.gui.shown[0].name, "A");
  EXPECT_EQ(sets.offline.GetMethodBackupCount(), 0);
  sets.offline.RestoreMethodObjects(nullptr);
  EXPECT_EQ(Stored(sets.offline, 10).getValuePlain()->getLong(), 11);
}

// ---- store helpers -----------------------------------------------------------------------------

TEST_F(DataSetTest, SetVariableValueMarksWritableNonLocalVariablesToBeWritten) {
  CDDVariable readOnly = Stored(sets.offline, 20);
  readOnly.putHandling(ddvhTWrite, false);
  struct Case {
    const char* what;
    CDDVariable variable;
    bool toBeWritten;
  } cases[] = {
      {"writable", Stored(sets.offline, 10), true},
      {"local", WithClass(Stored(sets.offline, 10), ddvCLocal), false},
      {"read only", readOnly, false},
  };
  for (Case& c : cases) {
    const int32_t id = c.variable.getcDefinition()->getID();
    CDDVariable reset = Stored(sets.offline, id);
    reset.putToBeWritten(false);
    Store(sets.offline, reset);
    EngineSetVariableValue(&sets.context, DD_ACCESS_OFFLINE, c.variable, CDDCommonVariant(123L));
    CDDVariable stored = Stored(sets.offline, id);
    EXPECT_EQ(stored.getValuePlain()->getLong(), 123) << c.what;
    EXPECT_EQ(stored.getToBeWritten(), c.toBeWritten) << c.what;
  }
  EXPECT_EQ(sets.model.dependencyRuns.size(), 3u);
}

TEST_F(DataSetTest, StoreHelpersLeaveLockedItemsAlone) {
  DefinitionLockPtr held(sets.offline.LockDefinition(Def(10, "A")));
  EngineSetVariableValue(&sets.context, DD_ACCESS_OFFLINE, Stored(sets.offline, 10), CDDCommonVariant(5L));
  EXPECT_EQ(Stored(sets.offline, 10).getValuePlain()->getLong(), 1);
  DefinitionLockPtr heldArray(sets.offline.LockDefinition(Def(30, "Arr", i_ddoKArrayDef)));
  EngineSetArrayElement(&sets.context, DD_ACCESS_OFFLINE, MakeArray(30, "Arr", 3), 1, CDDCommonVariant(8L));
  EXPECT_EQ(sets.offline.FindStoredObjectById(30)->CastToArray()->getcItem(1)->getLong(), 1);
  EXPECT_TRUE(sets.model.dependencyRuns.empty());
}

TEST(DataSetHelpers, AvailabilityHostVariablesSetTheOnlineTimes) {
  DataSetPair sets;
  CDDVariable dyn = MakeVariable(-1, "__BRV__DynAvailability", CDDCommonVariant(-1000L));
  CDDVariable stat = MakeVariable(-2, "__BRV__StaticAvailability", CDDCommonVariant(-1000L));
  sets.offline.AddNewObject(&dyn);
  sets.offline.AddNewObject(&stat);
  EngineSetVariableValue(&sets.context, DD_ACCESS_OFFLINE, dyn, CDDCommonVariant(1500L));
  EngineSetVariableValue(&sets.context, DD_ACCESS_OFFLINE, stat, CDDCommonVariant(6000L));
  EXPECT_EQ(sets.online.GetDynamicAvailability(), 1500);
  EXPECT_EQ(sets.online.GetStaticAvailability(), 6000);
}

TEST(DataSetHelpers, InvalidateMarksReadableVariablesForRereading) {
  DataSetPair sets;
  CDDVariable v = MakeVariable(3, "V", CDDCommonVariant(1L));
  sets.online.AddNewObject(&v);
  const CDDDefinition d = Def(3, "V");
  sets.online.SetVariableAvailable(true, &d);
  sets.online.SetAttributesAvailable(true, &d);
  EngineInvalidateVariable(&sets.context, DD_ACCESS_ONLINE, Stored(sets.online, 3));
  EXPECT_FALSE(sets.online.GetVariableAvailable(d));
  EXPECT_FALSE(sets.online.GetAttributesAvailable(d));
}

TEST(DataSetHelpers, HelpersWithoutDataSetRaiseTheEngineError) {
  DataSetTestContext empty;
  try {
    EngineStoreVariable(&empty, DD_ACCESS_ONLINE, MakeVariable(1, "V", CDDCommonVariant(1L)));
    FAIL() << "no error";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NOT_INITIALIZED);
  }
}

}  // namespace
