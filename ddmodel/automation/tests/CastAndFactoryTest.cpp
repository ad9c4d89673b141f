// The casts of the object base over every item kind, copies in the source wrapper's interface,
// QueryInterface of the item and plain wrappers, and the types factory walked as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/automation/tests/ModelHeaders.h"
#include "platform/com/ComCreate.h"
#include "platform/registry/Registry.h"
#include "platform/variant/Variant.h"

namespace {

using namespace automationtest;
using kv::ComPtr;

// Checks conversions between wrappers of model objects: the cast getters of the object base,
// QueryInterface, GetCopy, and the objects that the types factory makes. Calls whose interface
// types differ are put into tables as std::function rows, so one loop can run them while templates
// do the typed checks. Two wrappers may show one model object, so identity is compared through
// ArgumentModel and not by wrapper address. Lifetime is read from the owner counts of the
// fixture's registry, which makes the order of the Reset calls part of what is tested.
class CastAndFactoryTest : public AutomationTest {};

// One row of the cast table. The result is reduced to IUnknown so that getters with different
// interface types fit in one array.
struct CastMember {
  const char* name;
  // More than one kind may match: the ObjectVariable row lists 0 and 8, because that cast accepts
  // a variable and an array.
  std::vector<int32_t> kinds;  // the item kinds it gives an object for
  std::function<ComPtr<IUnknown>(ICDDObject*)> cast;
};

// The cast's result (null when the cast does not match), after checking that it shows the same
// model object and answers its interface.
template <class Itf>
std::function<ComPtr<IUnknown>(ICDDObject*)> CastBy(HRESULT (ICDDObject::*member)(Itf**)) {
  // The member pointer is captured by value, since the lambda is run long after CastBy has
  // returned.
  return [member](ICDDObject* object) -> ComPtr<IUnknown> {
    ComPtr<Itf> result;
    EXPECT_EQ((object->*member)(result.ReleaseAndGetAddressOf()), S_OK);
    // A cast that does not match is no error: the getter returns S_OK and leaves the result empty,
    // so the code is checked before this exit.
    if (!result) return nullptr;
    EXPECT_TRUE(Answers<Itf>(result.Get()));
    // The two model pointers can have different static types, hence the comparison as plain
    // addresses. It holds as long as the CDDObject part lies at the start of the model object.
    EXPECT_EQ(static_cast<const void*>(kv::automation::ArgumentModel(result.Get())),
              static_cast<const void*>(kv::automation::ArgumentModel(object)));
    // The returned pointer needs a reference of its own, because `result` gives up its reference
    // when the lambda ends.
    return ComPtr<IUnknown>(static_cast<IUnknown*>(result.Get()));
  };
}

// Makes an item whose getKind() is `kind`; the caller must hand the raw pointer to an owner. Kinds
// 0 to 16 come from the default constructors, while 17 and 18 need a definition that carries the
// kind.
CDDObject* NewItemOfKind(int32_t kind) {
  switch (kind) {
    case 0: return new CDDVariable();
    case 1: return new CDDCommand();
    case 2: return new CDDMenu();
    case 3: return new CDDEditDisplay();
    case 4: return new CDDMethod();
    case 5: return new CDDRefresh();
    case 6: return new CDDUnit();
    case 7: return new CDDWriteAsOne();
    case 8: return new CDDArray();
    case 9: return new CDDCollection();
    case 10: return new CDDItemArray();
    case 11: return new CDDConnection();
    case 12: return new CDDBlock();
    case 13: return new CDDRecord();
    case 14: return new CDDDomain();
    case 15: return new CDDVariableList();
    case 16: return new CDDProgram();
    case 17: {
      auto* transaction = new CDDTransactionDef();  // made from a command: kind Command until defined
      // Without this definition getKind() would not give 17 and the caller's kind check would stop
      // the test.
      transaction->putDefinition(CDDDefinition(17, CStrPP("TRANSACTION"), i_ddoKTransactionDefDef));
      return transaction;
    }
    // Serves kind 18. Any other number would land here too and then fail the caller's check, as 19
    // would give an item of kind 18.
    default: return new CDDResponseCodes(CDDDefinition(18, CStrPP("CODES"), i_ddoKResponseCodesDef));
  }
}

// Runs every cast on every kind, 20 rows by 19 kinds, so a cast that accepts too much is found as
// well as one that accepts too little.
TEST_F(CastAndFactoryTest, EachCastGivesTheObjectOfItsKindOnly) {
  // The order of the rows matters, because the end of the loop picks one by position. Rows 0 to 16
  // stand at the index of their kind; ObjectVariable at index 17 pushes the last two rows one
  // place down.
  const CastMember casts[] = {
      {"Variable", {0}, CastBy(&ICDDObject::get_CastToVariable)},
      {"Command", {1}, CastBy(&ICDDObject::get_CastToCommand)},
      {"Menu", {2}, CastBy(&ICDDObject::get_CastToMenu)},
      {"EditDisplay", {3}, CastBy(&ICDDObject::get_CastToEditDisplay)},
      {"Method", {4}, CastBy(&ICDDObject::get_CastToMethod)},
      {"Refresh", {5}, CastBy(&ICDDObject::get_CastToRefresh)},
      {"Unit", {6}, CastBy(&ICDDObject::get_CastToUnit)},
      {"WriteAsOne", {7}, CastBy(&ICDDObject::get_CastToWriteAsOne)},
      {"Array", {8}, CastBy(&ICDDObject::get_CastToArray)},
      {"Collection", {9}, CastBy(&ICDDObject::get_CastToCollection)},
      {"ItemArray", {10}, CastBy(&ICDDObject::get_CastToItemArray)},
      {"Connection", {11}, CastBy(&ICDDObject::get_CastToConnection)},
      {"Block", {12}, CastBy(&ICDDObject::get_CastToBlock)},
      {"Record", {13}, CastBy(&ICDDObject::get_CastToRecord)},
      {"Domain", {14}, CastBy(&ICDDObject::get_CastToDomain)},
      {"VariableList", {15}, CastBy(&ICDDObject::get_CastToVariableList)},
      {"Program", {16}, CastBy(&ICDDObject::get_CastToProgram)},
      {"ObjectVariable", {0, 8}, CastBy(&ICDDObject::get_CastToObjectVariable)},
      {"TransactionDef", {17}, CastBy(&ICDDObject::get_CastToTransactionDef)},
      {"ResponseCodes", {18}, CastBy(&ICDDObject::get_CastToResponseCodes)},
  };
  for (int32_t kind = 0; kind <= 18; ++kind) {
    CDDObject* item = NewItemOfKind(kind);
    // The kind number is what the expectations below are looked up by, so the model must agree
    // with it first.
    ASSERT_EQ(item->getDefinition()->getKind(), kind);
    auto object = Own<ICDDObject>(item);
    for (const CastMember& cast : casts) {
      // Failures inside the CastBy lambda point at the same source line for each row; the trace
      // tells which kind and cast were running.
      SCOPED_TRACE(std::string("kind ") + std::to_string(kind) + " CastTo" + cast.name);
      // For kind 8 this is true in two rows, Array and ObjectVariable, and the other 18 rows must
      // give null.
      const bool expected = std::find(cast.kinds.begin(), cast.kinds.end(), kind) != cast.kinds.end();
      ComPtr<IUnknown> result = cast.cast(object.Get());
      EXPECT_EQ(static_cast<bool>(result), expected);
    }
    // A cast keeps the item alive like any other part.
    ComPtr<IUnknown> cast = casts[kind == 17 ? 18 : (kind == 18 ? 19 : kind)].cast(object.Get());
    // The results of the inner loop are gone by now, so after this Reset `cast` is the last
    // wrapper and must account for the single owner reference.
    object.Reset();
    EXPECT_EQ(registry->OwnerReferences(item), 1);
  }
}

// GetCopy of a wrapper of `Itf` answers Itf, shows an equal copy, and lives on its own.
template <class Itf>
void CheckCopy(CastAndFactoryTest& test, IBRVPBTypesFactory* factory, HRESULT (IBRVPBTypesFactory::*make)(Itf**)) {
  // An ASSERT in this helper leaves the helper alone, so the calling test still goes on to the
  // next class.
  ComPtr<Itf> source;
  ASSERT_EQ((factory->*make)(source.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDObject> copy;
  ASSERT_EQ(source->GetCopy(copy.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(Answers<Itf>(copy.Get()));
  EXPECT_TRUE(Answers<ICDDObject>(copy.Get()));
  bool equal = false;
  // The comparison goes through the object base, which suits each interface passed in; `equal`
  // starts as false so that the call has to set it.
  ASSERT_EQ(copy->CompareToCDDObject(source.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
  // Taken while both wrappers live. The address stays valid after `source` is released because
  // `copy` keeps its object.
  CDDObject* copied = kv::automation::ArgumentModel(copy.Get());
  EXPECT_NE(copied, kv::automation::ArgumentModel(static_cast<ICDDObject*>(source.Get())));
  source.Reset();
  // The copy is counted under its own address, so it is an owner itself and not a part of the
  // source object.
  EXPECT_EQ(test.registry->OwnerReferences(copied), 1);
}

TEST_F(CastAndFactoryTest, ACopyComesInTheSourceWrappersOwnInterface) {
  auto factory = CreateTypesFactory(registry.Get());
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDVariable);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDArray);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDRecord);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDCollection);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDItemArray);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDVariableList);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDCommand);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDBlock);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDConnection);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDMenu);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDEditDisplay);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDMethod);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDUnit);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDWriteAsOne);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDDomain);
  CheckCopy(*this, factory.Get(), &IBRVPBTypesFactory::NewCDDProgram);
  // The factory is still alive here, so it does not count as an owner, and each source and copy
  // above went with its wrappers.
  EXPECT_EQ(registry->OwnerCount(), 0);

  // A copy taken through the object base is an object base; the casts lead on.
  auto object = Own<ICDDObject>(new CDDMenu());
  ComPtr<ICDDObject> copy;
  ASSERT_EQ(object->GetCopy(copy.ReleaseAndGetAddressOf()), S_OK);
  // The model object is a menu, but the copy takes its interface from the wrapper it was asked
  // through, which was ICDDObject.
  EXPECT_FALSE(Answers<ICDDMenu>(copy.Get()));
  auto menu = GetObject<ICDDMenu>(copy.Get(), &ICDDObject::get_CastToMenu);
  ASSERT_TRUE(menu);
  // The cast shows the copy itself and does not make a further object.
  EXPECT_EQ(kv::automation::ArgumentModel(static_cast<ICDDObject*>(menu.Get())),
            kv::automation::ArgumentModel(copy.Get()));
}

TEST_F(CastAndFactoryTest, ItemWrappersAlsoAnswerTheObjectBasePlainOnesDoNot) {
  auto variable = Own<ICDDVariable>(new CDDVariable());
  ComPtr<ICDDObject> base;
  ASSERT_EQ(variable->QueryInterface(ICDDObject::kIid, base.ReleaseAndGetVoidAddressOf()), S_OK);
  // The object base is part of the same wrapper at the same address, not a separate helper object.
  EXPECT_EQ(static_cast<void*>(base.Get()), static_cast<void*>(variable.Get()));
  EXPECT_FALSE(Answers<ICDDArray>(variable.Get()));
  // CastToObjectVariable would accept this variable, but QueryInterface does not: that interface
  // is reached through the cast getter.
  EXPECT_FALSE(Answers<ICDDObjectVariable>(variable.Get()));
  // A cast to the same interface gives a second wrapper over the same object.
  auto again = GetObject<ICDDVariable>(variable.Get(), &ICDDObject::get_CastToVariable);
  // This is why wrapper addresses must not be used to tell whether two wrappers show the same
  // item.
  EXPECT_NE(again.Get(), variable.Get());

  EXPECT_FALSE(Answers<ICDDObject>(Own<ICDDDataItem>(new CDDDataItem()).Get()));
  // Response codes and refresh models are CDDObject items, yet their own wrappers do not offer the
  // object base. It is the wrapper's interface that decides, not the model class.
  EXPECT_FALSE(Answers<ICDDObject>(Own<ICDDResponseCodes>(new CDDResponseCodes()).Get()));
  EXPECT_FALSE(Answers<ICDDObject>(Own<ICDDRefresh>(new CDDRefresh()).Get()));
  auto objectVariable = Own<ICDDObjectVariable>(new CDDArray());
  EXPECT_FALSE(Answers<ICDDObject>(objectVariable.Get()));
  // The way from this plain wrapper to the object base is a getter that makes another wrapper.
  auto asObject = GetObject<ICDDObject>(objectVariable.Get(), &ICDDObjectVariable::get_CastToObject);
  ASSERT_TRUE(asObject);
  EXPECT_TRUE(GetObject<ICDDArray>(objectVariable.Get(), &ICDDObjectVariable::get_CastToArray));
  // The model is an array, so the array cast above succeeds and this one gives S_OK with an empty
  // result.
  EXPECT_FALSE(GetObject<ICDDVariable>(objectVariable.Get(), &ICDDObjectVariable::get_CastToVariable));
}

TEST_F(CastAndFactoryTest, ForeignAndStaleArgumentsOfItemInterfacesAreRefused) {
  auto item = Own<ICDDMenuItem>(new CDDMenuItem());
  ComPtr<ICDDDefinition> foreign(new ForeignDefinition());
  // The foreign object implements the interface correctly but has no model object behind it that
  // could be stored.
  EXPECT_EQ(item->put_Definition(foreign.Get()), E_FAIL);
  // Also after this library's definitions were found (their place in the wrapper is remembered),
  // and each of them still gives its own object.
  auto first = Own<ICDDDefinition>(new CDDDefinition(1, "a", i_ddoKVariableDef));
  auto second = Own<ICDDDefinition>(new CDDDefinition(2, "b", i_ddoKVariableDef));
  // The second round repeats the refusal and the lookups after earlier successes, so a remembered
  // place must neither let the foreign object in nor mix up the two definitions.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(item->put_Definition(first.Get()), S_OK);
    EXPECT_EQ(item->put_Definition(foreign.Get()), E_FAIL);
    ASSERT_NE(kv::automation::ArgumentModel(second.Get()), nullptr);
    EXPECT_EQ(kv::automation::ArgumentModel(second.Get())->getID(), 2);
    EXPECT_EQ(kv::automation::ArgumentModel(first.Get())->getID(), 1);
  }
  auto variable = Own<ICDDVariable>(new CDDVariable());
  // Starts as true so that a refused call which still wrote its result would be noticed.
  bool equal = true;
  EXPECT_EQ(variable->CompareToCDDVariable(nullptr, &equal), E_FAIL);
  EXPECT_TRUE(equal);
  EXPECT_EQ(item->put_Object(nullptr), E_FAIL);
}

// One member of the factory: two new objects of the class, each in a wrapper of its interface,
// empty and equal; the first is kept in `kept`. Gives what is wrong, or nothing.
template <class Itf>
std::string CheckNewObject(IBRVPBTypesFactory* factory, HRESULT (IBRVPBTypesFactory::*make)(Itf**),
                           HRESULT (Itf::*compare)(Itf*, bool*), const std::type_info& modelClass,
                           std::vector<ComPtr<IUnknown>>& kept) {
  // Problems come back as text instead of failing here, so the caller can print them beside the
  // row's name. The first failed check ends the run for that class.
  ComPtr<Itf> a, b;
  if ((factory->*make)(a.ReleaseAndGetAddressOf()) != S_OK || (factory->*make)(b.ReleaseAndGetAddressOf()) != S_OK)
    return "not made";
  if (!a || !b || a.Get() == b.Get()) return "no two wrappers";
  if (!Answers<Itf>(a.Get())) return "does not answer its interface";
  auto* model = kv::automation::ArgumentModel(a.Get());
  // The null test must come first, as typeid of a dereferenced null pointer throws. typeid gives
  // the dynamic type, so a derived class would not pass.
  if (!model || typeid(*model) != modelClass) return "not an object of its class";
  if (static_cast<const void*>(model) == static_cast<const void*>(kv::automation::ArgumentModel(b.Get())))
    return "one object for two calls";
  bool equal = false;
  if ((a.Get()->*compare)(b.Get(), &equal) != S_OK || !equal) return "two new objects differ";
  if ((factory->*make)(nullptr) != E_FAIL) return "null result slot accepted";
  // Reached after all checks passed, so the size of `kept` counts good rows. `b` is released on
  // return, which leaves one owner for each class.
  kept.emplace_back(static_cast<IUnknown*>(a.Get()));
  return "";
}

// Hides the interface type of a row behind one signature, so all classes can be checked in a
// single loop.
struct FactoryRow {
  const char* name;
  std::function<std::string(IBRVPBTypesFactory*, std::vector<ComPtr<IUnknown>>&)> check;
};

// Builds a whole row from the class name. Variable gives the text "Variable", the maker
// NewCDDVariable, the comparison ICDDVariable::CompareToCDDVariable and the model class
// CDDVariable.
#define KV_FACTORY_ROW(Name)                                                                            \
  {#Name, [](IBRVPBTypesFactory* factory, std::vector<ComPtr<IUnknown>>& kept) {                        \
     return CheckNewObject(factory, &IBRVPBTypesFactory::NewCDD##Name, &ICDD##Name::CompareToCDD##Name, \
                           typeid(CDD##Name), kept);                                                    \
   }},

// Each class in the list expands to +1, so the sum is the length of the list at compile time.
constexpr int kFactoryMembers = 0
#define KV_COUNT(Name) +1
    KV_TYPES_FACTORY_CLASSES(KV_COUNT);
#undef KV_COUNT
// The test below relies on this count and on a fixed position in the list. Changing the list stops
// the build here, as a sign to update both.
static_assert(kFactoryMembers == 72);

TEST_F(CastAndFactoryTest, TheFactoryMakesAnEmptyObjectOfEachClassThatLivesWithItsWrappers) {
  const FactoryRow rows[] = {KV_TYPES_FACTORY_CLASSES(KV_FACTORY_ROW)};
  auto factory = CreateTypesFactory(registry.Get());
  ASSERT_TRUE(factory);
  EXPECT_TRUE(Answers<IBRVPBTypesFactory>(factory.Get()));
  std::vector<ComPtr<IUnknown>> kept;
  for (const FactoryRow& row : rows) EXPECT_EQ(row.check(factory.Get(), kept), "") << row.name;
  EXPECT_EQ(kept.size(), 72u);
  // Two objects were made for each class, and 72 owners show that the second of each pair is
  // already deleted.
  EXPECT_EQ(registry->OwnerCount(), 72);
  factory.Reset();
  registry.Reset();  // the objects depend on the registry, which their wrappers hold
  // Position 65 must be the Variable row. If the list is reordered, the query gives nothing and
  // the ASSERT stops the test.
  auto variable = kv::QueryAs<ICDDVariable>(kept[65].Get());
  ASSERT_TRUE(variable);
  EXPECT_EQ(Get<int32_t>(variable.Get(), &ICDDVariable::get_ErrorCode), 0);
  // These counters are not tied to this test's registry, so the checks use differences from a
  // value taken beforehand.
  const int32_t before = kv::automation::LiveObjectCount();
  const int32_t registries = CWrapperRegistry::LiveCount();
  // Must go before the counts are read again: while it lived, one object and the registry would
  // stay alive.
  variable.Reset();
  kept.clear();
  EXPECT_EQ(kv::automation::LiveObjectCount(), before - 72);
  EXPECT_EQ(CWrapperRegistry::LiveCount(), registries - 1);  // after deleting the last owner
  // A factory needs a registry to own what it makes, so without one there is no factory.
  EXPECT_FALSE(CreateTypesFactory(nullptr));
}

TEST_F(CastAndFactoryTest, NewValuesAreNullAndNewPointersEmpty) {
  auto factory = CreateTypesFactory(registry.Get());
  ComPtr<ICDDCommonVariant> value;
  ASSERT_EQ(factory->NewCDDCommonVariant(value.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Get<i_enumVariantType>(value.Get(), &ICDDCommonVariant::get_VariantType), i_vtNull);
  // The call reports success although the value does not change, so S_OK does not prove that a
  // value was stored.
  ASSERT_EQ(value->put_ValueAsVariant(Variant(int32_t{3})), S_OK);  // Null stays Null
  EXPECT_EQ(Get<i_enumVariantType>(value.Get(), &ICDDCommonVariant::get_VariantType), i_vtNull);
  ComPtr<ICDDObjectPtr> pointer;
  ASSERT_EQ(factory->NewCDDObjectPtr(pointer.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(GetObject<ICDDObject>(pointer.Get(), &ICDDObjectPtr::get_Ptr));
  ComPtr<ICDDProgram> program;
  ASSERT_EQ(factory->NewCDDProgram(program.ReleaseAndGetAddressOf()), S_OK);
  // A new program has no argument list, which reads as S_OK with an empty result, but it does have
  // a response code specifier.
  EXPECT_FALSE(GetObject<ICDDArgumentList>(program.Get(), &ICDDProgram::get_Arguments));
  EXPECT_TRUE(GetObject<ICDDResponseCodeSpecifier>(program.Get(), &ICDDProgram::get_ResponseCodes));
}

TEST_F(CastAndFactoryTest, TheFactoryCannotBeCreatedByItsClassId) {
  kv::Registry classes;
  kv::ScopedRegistry scope{classes};
  ComPtr<IBRVPBTypesFactory> factory;
  // Creation by class ID has no parameter for the wrapper registry that CreateTypesFactory takes,
  // and it must fail without leaving a pointer behind.
  EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_BRVPBTypesFactory, nullptr, CLSCTX_INPROC_SERVER, IBRVPBTypesFactory::kIid,
                                      factory.ReleaseAndGetVoidAddressOf())));
  EXPECT_FALSE(factory);
}

}  // namespace
