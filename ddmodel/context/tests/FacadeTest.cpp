// The processing-model facade, the status, information and error objects, on a context over the
// engine's test package.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "ddmodel/engine/IDataSet.h"

using contexttest::ContextRig;
using kv::ComPtr;

// Drives a context's automation objects against the engine's test package and checks the result
// codes and values they give back. gtest builds the fixture anew for each test, so each test
// starts from its own rig, and that rig's model, context and engine hub are the state its steps
// share. Definitions looked up by name are the keys passed to the processing model and the status
// objects; an object read through the model can be changed and then stored through a status.
// Several later tests have no fixed expectations: they put together an answer from an object's
// parts and demand the same from the single-call query.
extern "C" [[nodiscard]] std::int32_t DllCanUnloadNow();

namespace {

using contexttest::kOff;

class FacadeTest : public ::testing::Test {
protected:
  // Must stay declared before pm: members are initialised in declaration order, and pm binds to
  // the model this rig holds.
  ContextRig rig{KV_TEST_PACKAGE_PATH};
  // A plain reference that adds no count of its own. Once rig.model is reset, it is valid only
  // while another ComPtr holds the model, so a test that drops the rig's model has to work through
  // a copy taken beforehand.
  IDDProcessingModel& pm = *rig.model.Get();
  // Returns an owning pointer by value. In calls such as Def("TAG").Get() the temporary lives
  // until the end of the full expression, so the raw pointer is good for that call and must not be
  // kept beyond it.
  ComPtr<ICDDDefinition> Def(const char* name) { return rig.Definition(name); }

  template <class Itf>
  std::string NameOf(Itf* object) {
    // The table test's calls with bad arguments come through here with a null object, so both the
    // query and WrappedName have to cope with null.
    ComPtr<ICDDObject> item = kv::QueryAs<ICDDObject>(object);
    return contexttest::WrappedName(item.Get());
  }
};

}  // namespace

// Runs one representative of each call form three times: with good arguments, with a null item and
// with a null result slot. The last two must be told apart, E_INVALIDARG for the item and
// E_POINTER for the slot.
TEST_F(FacadeTest, EveryFormForwardsWrapsAndChecksItsArguments) {
  // The array, record, menu and list made here are captured by reference in the table's lambdas,
  // so they have to stay in scope until the loop at the end has run.
  ComPtr<ICDDArray> array;
  ASSERT_EQ(pm.get_Array(kOff, Def("SCALE_ARRAY").Get(), array.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDRecord> record;
  ASSERT_EQ(pm.get_Record(kOff, Def("RANGE_RECORD").Get(), record.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDMenu> menu;
  ASSERT_EQ(pm.StartMenu(kOff, Def("MAIN_MENU").Get(), menu.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IBRVPBTypesFactory> factory;
  ASSERT_EQ(rig.context->get_TypesFactory(factory.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDDataItemList> items;
  ASSERT_EQ(factory->NewCDDDataItemList(items.ReleaseAndGetAddressOf()), S_OK);

  struct Case {
    const char* form;
    // Calls the member with good arguments (or with null item arguments, or a null result slot).
    std::function<HRESULT(bool nullItem, bool nullResult, std::string& got)> call;
    // Compared after the good call only; the two failing calls are judged by their result code.
    const char* expected;  // what the good call gives: an item's name, or a number
  };
  // Takes over the reference in a raw result: it reads the name first and then releases the
  // object. A null result is named but not released.
  auto object = [this](auto* result, std::string& got) {
    got = NameOf(result);
    if (result) result->Release();
  };
  const Case cases[] = {
      {"Item",
       [&](bool ni, bool nr, std::string& got) {
         ICDDVariable* v = nullptr;
         const HRESULT hr = pm.get_Variable(kOff, ni ? nullptr : Def("PRESSURE").Get(), nr ? nullptr : &v);
         object(v, got);
         return hr;
       },
       "PRESSURE"},
      {"ItemFlag",
       [&](bool ni, bool nr, std::string& got) {
         bool valid = false;
         const HRESULT hr = pm.get_VariableValidity(kOff, ni ? nullptr : Def("PRESSURE").Get(), nr ? nullptr : &valid);
         got = valid ? "1" : "0";
         return hr;
       },
       "1"},
      {"ItemResponse",
       [&](bool ni, bool nr, std::string& got) {
         i_enumDDBuiltinResponses r = i_BI_RETRY;
         const HRESULT hr = pm.AsyncReadVariable(kOff, ni ? nullptr : Def("PRESSURE").Get(), nr ? nullptr : &r);
         got = std::to_string(r);
         return hr;
       },
       "-1"},
      {"Element",
       [&](bool ni, bool nr, std::string& got) {
         ICDDCommonVariant* value = nullptr;
         const HRESULT hr = pm.get_ArrayElement(kOff, ni ? nullptr : array.Get(), 0, nr ? nullptr : &value);
         // Records only that an object came back; the element's content is not part of this check.
         got = value ? "value" : "none";
         if (value) value->Release();
         return hr;
       },
       "value"},
      {"Member",
       [&](bool ni, bool nr, std::string& got) {
         ICDDObject* member = nullptr;
         // The member is asked for by its name within the record, "LOW", while the object returned
         // carries the name of the item behind it, RANGE_LOW.
         const HRESULT hr = pm.get_RecordMember(kOff, ni ? nullptr : record.Get(), "LOW", nr ? nullptr : &member);
         object(member, got);
         return hr;
       },
       "RANGE_LOW"},
      {"ElementFlag",
       [&](bool ni, bool nr, std::string& got) {
         bool entered = false;
         const HRESULT hr = pm.EnterMenuObject(kOff, ni ? nullptr : menu.Get(), 0, nr ? nullptr : &entered);
         got = entered ? "1" : "0";
         return hr;
       },
       "1"},
      {"NextTransaction",
       [&](bool ni, bool nr, std::string& got) {
         ICDDTransactionDef* t = nullptr;
         // The null third argument starts the search at the first transaction. Only the definition
         // is swapped for null in the bad call, since a null there is a valid start.
         const HRESULT hr =
             pm.FindReadCommand(i_ddmaTOnline, ni ? nullptr : Def("PRESSURE").Get(), nullptr, nr ? nullptr : &t);
         // Stays -1 if no transaction came back or its number could not be read, so neither can
         // pass for the expected transaction 0.
         int32_t number = -1;
         if (t) (void)t->get_TransNumber(&number);
         got = std::to_string(number);
         if (t) t->Release();
         return hr;
       },
       "0"},
      {"ListResponse",
       [&](bool ni, bool nr, std::string& got) {
         i_enumDDBuiltinResponses r = i_BI_RETRY;
         // The list was created above and nothing was added to it, so the good call shows that an
         // empty list is accepted while a null one is not.
         const HRESULT hr = pm.ExecutePreReads(kOff, ni ? nullptr : items.Get(), nr ? nullptr : &r);
         got = std::to_string(r);
         return hr;
       },
       "0"},
      {"PairFlag",
       [&](bool ni, bool nr, std::string& got) {
         bool done = false;
         // Only the relation is nulled in the bad call; the variable beside it stays valid, so the
         // E_INVALIDARG comes from the first of the pair.
         const HRESULT hr = pm.ExecuteUnit(kOff, ni ? nullptr : Def("PRESSURE_UNIT_RELATION").Get(),
                                           Def("PRESSURE").Get(), nr ? nullptr : &done);
         // Set whatever the flag says, so this case rests on the result codes and not on the value
         // of done.
         got = "ran";
         return hr;
       },
       "ran"},
  };
  for (const Case& c : cases) {
    std::string got;
    EXPECT_EQ(c.call(false, false, got), S_OK) << c.form;
    EXPECT_EQ(got, c.expected) << c.form;
    // One fault at a time: the slot is good here and the item is good in the next call, so the
    // test fixes no precedence between the two errors.
    EXPECT_EQ(c.call(true, false, got), E_INVALIDARG) << c.form;
    EXPECT_EQ(c.call(false, true, got), E_POINTER) << c.form;
  }
}

// The previous transaction serves as the cursor: null asks for the first one, and passing a found
// one asks for its successor.
TEST_F(FacadeTest, FindReadCommandWalksTheReadTransactionsFromANullDef) {
  ComPtr<ICDDTransactionDef> first, next;
  ASSERT_EQ(pm.FindReadCommand(i_ddmaTOnline, Def("PRESSURE").Get(), nullptr, first.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(first);
  ComPtr<ICDDCommand> command;
  ASSERT_EQ(first->get_Command(command.ReleaseAndGetAddressOf()), S_OK);
  int32_t number = 0;
  EXPECT_EQ(command->get_Number(&number), S_OK);
  EXPECT_EQ(number, 1);  // READ_PRESSURE
  // The end of the walk is S_OK with a null result, not an error, so a loop over the transactions
  // has to test the pointer as well as the code.
  ASSERT_EQ(pm.FindReadCommand(i_ddmaTOnline, Def("PRESSURE").Get(), first.Get(), next.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(next);  // the only one
}

TEST_F(FacadeTest, ExecuteMethodRunsWithoutObject) {
  // Starts on the error response, so a call that returned S_OK without writing its result would
  // fail the next check.
  i_enumDDBuiltinResponses result = i_BI_ERROR;
  ASSERT_EQ(pm.ExecuteMethod(kOff, Def("NOTE_OBJECT").Get(), nullptr, false, &result), S_OK);
  EXPECT_EQ(result, i_BI_SUCCESS);
  ComPtr<ICDDVariable> log;
  // Fetched after the method has run, because a variable object owns its copy of the data and one
  // taken earlier would not show what the method logged.
  ASSERT_EQ(pm.get_Variable(kOff, Def("RUN_LOG").Get(), log.ReleaseAndGetAddressOf()), S_OK);
  std::string text;
  ASSERT_EQ(log->get_DisplayString(&text), S_OK);
  EXPECT_NE(text.find("unknown;"), std::string::npos) << text;  // the empty menu that stands in
  // A missing object is allowed, as the first call shows, but a missing method definition is not.
  EXPECT_EQ(pm.ExecuteMethod(kOff, nullptr, nullptr, false, &result), E_INVALIDARG);
}

TEST_F(FacadeTest, PersistentDataRoundTripsAsAByteArray) {
  Variant buffer;
  ASSERT_EQ(pm.SerializePersistentData(&buffer), S_OK);
  // An assertion that ends the test, because the lines below call Array() on the variant and rely
  // on it holding a byte array.
  ASSERT_EQ(buffer.Type(), VT_ARRAY | VT_UI1);
  EXPECT_GT(buffer.Array().Count(), 0u);
  EXPECT_EQ(buffer.Array().Bytes().size(), buffer.Array().Count());
  EXPECT_EQ(pm.DeSerializePersistentData(buffer), S_OK);
  Variant again;
  ASSERT_EQ(pm.SerializePersistentData(&again), S_OK);
  EXPECT_EQ(again.Array().Count(), buffer.Array().Count());  // the same items (their set times move on)
  // Signed bytes are refused although the element size is the same: the variant has to be an array
  // of VT_UI1. This and the plain integer below are wrong in shape and give E_INVALIDARG, while
  // three bytes of the right type fail on their content and give E_FAIL.
  EXPECT_EQ(pm.DeSerializePersistentData(Variant(SafeArray(VT_I1, 4))), E_INVALIDARG);
  EXPECT_EQ(pm.DeSerializePersistentData(Variant(int32_t(7))), E_INVALIDARG);
  EXPECT_EQ(pm.DeSerializePersistentData(Variant(SafeArray::FromBytes(std::vector<uint8_t>{1, 2, 3}))), E_FAIL);
  // Starts true so that the final check proves get_Modified wrote the false that put_Modified set.
  bool modified = true;
  EXPECT_EQ(pm.put_Modified(false), S_OK);
  EXPECT_EQ(pm.get_Modified(&modified), S_OK);
  EXPECT_FALSE(modified);
}

TEST_F(FacadeTest, TransactionStartAndEndHandTheEngineCopies) {
  ComPtr<ICDDTransactionDef> t;
  ASSERT_EQ(pm.FindReadCommand(i_ddmaTOnline, Def("PRESSURE").Get(), nullptr, t.ReleaseAndGetAddressOf()), S_OK);
  i_enumDDBuiltinResponses result = i_BI_SUCCESS;
  // Ending the same transaction object twice shows that the call does not consume it. The number
  // read afterwards confirms that the caller's object still answers.
  EXPECT_EQ(pm.AsyncExecuteTransactionEnd(i_ddmaTOnline, t.Get(), &result), S_OK);
  EXPECT_EQ(pm.AsyncExecuteTransactionEnd(i_ddmaTOnline, t.Get(), &result), S_OK);  // the caller's stays usable
  int32_t number = -1;
  EXPECT_EQ(t->get_TransNumber(&number), S_OK);
  // The two outcomes are separate: the HRESULT says the call was carried out, and the response in
  // result says what came of it. A caller that looks only at S_OK would miss the communication
  // error.
  EXPECT_EQ(pm.AsyncExecuteTransactionStart(i_ddmaTOffline, t.Get(), &result), S_OK);
  EXPECT_EQ(result, i_BI_COMM_ERR);  // offline nothing is started
  EXPECT_EQ(pm.ExecuteTransaction(i_ddmaTOnline, nullptr, &result), E_INVALIDARG);
}

TEST_F(FacadeTest, ResultsOwnTheirObjectsAndTheGettersMakeNewObjects) {
  ComPtr<IDDProcessingModel> second;
  ASSERT_EQ(rig.context->get_ProcessingModel(second.ReleaseAndGetAddressOf()), S_OK);
  // Each get_ProcessingModel hands out a new facade, so pointer equality cannot tell whether two
  // facades belong to the same context.
  EXPECT_NE(second.Get(), rig.model.Get());
  ComPtr<ICDDVariable> variable;
  ASSERT_EQ(second->get_Variable(kOff, Def("PRESSURE").Get(), variable.ReleaseAndGetAddressOf()), S_OK);
  // Drops the facade while the variable it returned is still held, which sets up the check that
  // follows.
  second = nullptr;
  std::string label;
  EXPECT_EQ(variable->get_Label(&label), S_OK);  // outlives the facade that made it
  EXPECT_EQ(label, "Pressure|de|Druck");
  // S_FALSE is the COM answer for a module that must stay loaded; the rig and the variable are
  // still alive at this point.
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  // The query yields null for an interface the facade does not offer; status functions are reached
  // through an object of their own.
  EXPECT_FALSE(kv::QueryAs<IDDStatus>(rig.model.Get()));
  ComPtr<ICDDDefinition> command;
  // Looks the command up by its number, 2, and gives back a definition rather than a command
  // object.
  ASSERT_EQ(pm.FindCommand(kOff, 2, command.ReleaseAndGetAddressOf()), S_OK);
  std::string name;
  ASSERT_TRUE(command);
  EXPECT_EQ(command->get_Name(&name), S_OK);
  EXPECT_EQ(name, "WRITE_TAG");
}

TEST_F(FacadeTest, ObjectsOfAReleasedEngineAnswerEFail) {
  ComPtr<IDDStatus> status = rig.Status(kOff);
  // All that is needed later is fetched now, because Def goes through the rig and the rig's
  // context is about to be released.
  ComPtr<ICDDDefinition> pressure = Def("PRESSURE");
  ComPtr<ICDDVariable> variable;
  ASSERT_EQ(pm.get_Variable(kOff, Def("PRESSURE").Get(), variable.ReleaseAndGetAddressOf()), S_OK);
  // A second reference to the facade, needed because the rig's own is dropped below and pm would
  // then refer to a destroyed object.
  ComPtr<IDDProcessingModel> model = rig.model;
  ComPtr<IDDCommunication> communication = rig.Communication();
  rig.model = nullptr;
  rig.context = nullptr;  // the context goes and takes its engine along
  ComPtr<ICDDVariable> again;
  // The facade, the status and the communication object do not keep the engine alive. They remain
  // callable after it has gone and report E_FAIL, and a valid definition makes no difference.
  EXPECT_EQ(model->get_Variable(kOff, pressure.Get(), again.ReleaseAndGetAddressOf()), E_FAIL);
  bool flag = false;
  EXPECT_EQ(status->get_IsDirty(&flag), E_FAIL);
  EXPECT_EQ(communication->IsOnline(&flag), E_FAIL);
  std::string label;
  EXPECT_EQ(variable->get_Label(&label), S_OK);  // owns its copy
}

// ---- status, information and errors -------------------------------------------------------------

TEST_F(FacadeTest, StatusFlagsBelongToTheDataSetOfTheirAccess) {
  // Two status objects on one engine, each bound to the data set of its access. The flag set
  // through the first must not show through the second.
  ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline);
  ComPtr<IDDStatus> offline = rig.Status(kOff);
  ComPtr<ICDDDefinition> pressure = Def("PRESSURE");
  bool value = false;
  EXPECT_EQ(online->SetVariableToBeWritten(pressure.Get(), true), S_OK);
  EXPECT_EQ(online->GetVariableToBeWritten(pressure.Get(), &value), S_OK);
  EXPECT_TRUE(value);
  EXPECT_EQ(offline->GetVariableToBeWritten(pressure.Get(), &value), S_OK);
  EXPECT_FALSE(value);
  // A null definition asks about the whole data set.
  EXPECT_EQ(offline->GetVariableToBeWritten(nullptr, &value), S_OK);
  EXPECT_FALSE(value);
  // Cleared so that the true expected next comes from this call and not from an earlier one.
  value = false;
  EXPECT_EQ(online->GetVariableToBeWritten(nullptr, &value), S_OK);
  EXPECT_TRUE(value);
  EXPECT_EQ(online->GetVariableToBeWritten(nullptr, nullptr), E_POINTER);
  // With a null definition the setter also works on the whole data set: this clears the flag put
  // on PRESSURE, so the query after it finds none left.
  EXPECT_EQ(online->SetVariableToBeWritten(nullptr, false), S_OK);
  EXPECT_EQ(online->GetVariableToBeWritten(nullptr, &value), S_OK);
  EXPECT_FALSE(value);
  // Null does not mean the whole data set for every flag: availability needs a definition and
  // answers E_FAIL without one.
  EXPECT_EQ(offline->GetVariableAvailable(nullptr, &value), E_FAIL);
  ComPtr<ICDDDefinition> unknown;
  // An unknown name is S_OK with a null definition, so callers must test the pointer.
  EXPECT_EQ(offline->get_Definition("NO_SUCH_ITEM", unknown.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(unknown);
  ComPtr<ICDDDefinition> byId;
  ASSERT_EQ(offline->get_DefinitionById(1, byId.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(contexttest::DefinitionName(byId.Get()), "PRESSURE");
  ComPtr<ICDDDefinitionSet> variables;
  ASSERT_EQ(offline->get_DefinitionSet(i_ddoKVariableDef, variables.ReleaseAndGetAddressOf()), S_OK);
  int32_t count = 0;
  EXPECT_EQ(variables->get_Count(&count), S_OK);
  // A lower bound, so variables can be added to the test package without breaking this check.
  EXPECT_GT(count, 9);
}

TEST_F(FacadeTest, WriteObjectStoresUnlessTheDefinitionIsLocked) {
  ComPtr<IDDStatus> offline = rig.Status(kOff);
  ComPtr<ICDDObject> tag;
  ASSERT_EQ(offline->ReadObject(Def("TAG").Get(), tag.ReleaseAndGetAddressOf()), S_OK);
  bool done = false;
  ASSERT_EQ(offline->WriteObject(tag.Get(), &done), S_OK);
  EXPECT_TRUE(done);
  bool dirty = true;
  EXPECT_EQ(offline->get_IsDirty(&dirty), S_OK);
  EXPECT_FALSE(dirty);
  // The lock is taken on the engine's data set itself, beneath the status object, to show that the
  // status respects locks it did not make.
  IDataSet* dataSet = rig.Hub()->GetDataSet(DD_ACCESS_OFFLINE);
  std::unique_ptr<CDDDefinition> definition(dataSet->Definition(CStrPP("TAG")));
  // The lock lasts as long as this token, so it has to stay in scope through the refused write
  // below. Declared after the definition, it is also destroyed before it.
  DefinitionLockPtr held(dataSet->LockDefinition(*definition));
  ASSERT_TRUE(held);
  bool locked = false;
  EXPECT_EQ(offline->IsDefinitionLocked(Def("TAG").Get(), &locked), S_OK);
  EXPECT_TRUE(locked);
  // A refused write is not a failed call: it returns S_OK and reports the refusal through done,
  // which was true from the first write.
  EXPECT_EQ(offline->WriteObject(tag.Get(), &done), S_OK);
  EXPECT_FALSE(done);
  EXPECT_EQ(offline->WriteObject(nullptr, &done), E_FAIL);
}

// The copy between the two data sets of one engine, with the values compared as automation
// clients see them; a data set is no source of itself, nor a status of another engine.
TEST_F(FacadeTest, CopyValuesFromComparesAndCopiesTheOtherDataSetOfTheEngine) {
  ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline);
  ComPtr<IDDStatus> offline = rig.Status(kOff);
  bool differed = true;
  // The third argument asks for the comparison. Without it the values are still copied but the
  // flag comes back false, which is why differed starts true. This first copy also makes the
  // second call find equal values.
  ASSERT_EQ(offline->CopyValuesFrom(online.Get(), false, false, &differed), S_OK);
  EXPECT_FALSE(differed);  // not compared
  ASSERT_EQ(offline->CopyValuesFrom(online.Get(), false, true, &differed), S_OK);
  EXPECT_FALSE(differed);  // the same values in both now

  ComPtr<ICDDVariable> pressure;
  ASSERT_EQ(pm.get_Variable(i_ddmaTOnline, Def("PRESSURE").Get(), pressure.ReleaseAndGetAddressOf()), S_OK);
  // Changes the variable object's own copy; the online data set sees 12.5 only after the
  // WriteObject below.
  ASSERT_EQ(pressure->put_ValueAsVariant(Variant(12.5f)), S_OK);
  bool done = false;
  ASSERT_EQ(online->WriteObject(kv::QueryAs<ICDDObject>(pressure.Get()).Get(), &done), S_OK);
  ASSERT_TRUE(done);
  ASSERT_EQ(offline->CopyValuesFrom(online.Get(), false, true, &differed), S_OK);
  EXPECT_TRUE(differed);
  // The comparison does not replace the copy: the call that reported a difference has also stored
  // 12.5 offline.
  EXPECT_EQ(contexttest::StoredValue(rig.context.Get(), "PRESSURE", kOff), Variant(12.5f));

  EXPECT_EQ(offline->CopyValuesFrom(offline.Get(), false, false, &differed), E_INVALIDARG);
  EXPECT_EQ(offline->CopyValuesFrom(nullptr, false, false, &differed), E_INVALIDARG);
  EXPECT_EQ(offline->CopyValuesFrom(online.Get(), false, false, nullptr), E_POINTER);
  // A second engine over the same package. Matching content is not enough for a source; it has to
  // be the other data set of the same engine.
  ContextRig other{KV_TEST_PACKAGE_PATH};
  EXPECT_EQ(offline->CopyValuesFrom(other.Status(i_ddmaTOnline).Get(), false, false, &differed), E_INVALIDARG);
}

// An unset value compares as its default, and the comparison leaves the source's value unset.
TEST_F(FacadeTest, CopyValuesFromComparesAnUnsetValueAsItsDefault) {
  ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline);
  ComPtr<IDDStatus> offline = rig.Status(kOff);
  IDataSet* onlineSet = rig.Hub()->GetDataSet(DD_ACCESS_ONLINE);
  IDataSet* offlineSet = rig.Hub()->GetDataSet(DD_ACCESS_OFFLINE);
  // Looked up in the online set but used as the key for both sets by the helpers below.
  std::unique_ptr<CDDDefinition> definition(onlineSet->Definition(CStrPP("PRESSURE")));
  ASSERT_TRUE(definition);
  // Stores a value straight into a data set: read a private copy, change it, lock the definition,
  // then store under that lock. The lock token goes with the lambda, so it is released before
  // CopyValuesFrom runs. A failed ASSERT in here leaves the lambda only, not the test.
  const auto put = [&](IDataSet* dataSet, const CDDCommonVariant& value) {
    std::unique_ptr<CDDObject> object(dataSet->ReadObject(*definition));
    ASSERT_TRUE(object && object->CastToVariable());
    object->CastToVariable()->putValue(value);
    DefinitionLockPtr token(dataSet->LockDefinition(*definition));
    ASSERT_TRUE(token);
    dataSet->StoreObject(token.get(), object.get());
  };
  // Reads the value as it is held, without the default filled in. getFilledValue would hide the
  // difference between unset and default that this test depends on.
  const auto plainType = [&](IDataSet* dataSet) {
    std::unique_ptr<CDDObject> object(dataSet->ReadObject(*definition));
    return object->CastToVariable()->getcValuePlain()->getVariantType();
  };
  // Read before the cases overwrite anything. Its filled value gives the default that the table
  // builds on.
  std::unique_ptr<CDDObject> probe(onlineSet->ReadObject(*definition));
  const CDDCommonVariant fallback = probe->CastToVariable()->getFilledValue();
  // A null default would make the second case identical to the first and leave nothing to compare.
  ASSERT_NE(fallback.getVariantType(), i_vtNull);

  struct Case {
    const char* what;
    CDDCommonVariant offlineValue;
    bool differs;
  } cases[] = {
      {"both unset", CDDCommonVariant(), false},
      {"the default offline", fallback, false},
      {"another value offline", CDDCommonVariant(fallback.getFloat() + 1.0f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides are set again for each case, since the copy overwrites the offline value. In the
    // second case the default offline meets an unset value online: they compare equal, so differed
    // is false, yet the copy still leaves the offline value unset.
    put(offlineSet, c.offlineValue);
    put(onlineSet, CDDCommonVariant());
    // Starts as the opposite of the expected answer, so a flag the call did not write fails the
    // case.
    bool differed = !c.differs;
    ASSERT_EQ(offline->CopyValuesFrom(online.Get(), false, true, &differed), S_OK);
    EXPECT_EQ(differed, c.differs);
    // The default used for comparing must not be written back into the source.
    EXPECT_EQ(plainType(onlineSet), i_vtNull);
    EXPECT_EQ(plainType(offlineSet), i_vtNull);  // the copy holds what the source holds
  }
}

// HoldsStoredValue answers what an available variable's Value, read by parts, would answer.
TEST_F(FacadeTest, HoldsStoredValueAnswersAsTheObjectsPartsDo) {
  // The reference answer, built from separate calls. A missing object, an object that is no
  // variable and an unavailable variable all count as not holding the value, even if the value
  // would match.
  const auto byParts = [](IDDStatus* status, ICDDDefinition* definition, const Variant& value) {
    ComPtr<ICDDObject> object;
    if (FAILED(status->ReadObject(definition, object.ReleaseAndGetAddressOf())) || !object) return false;
    ComPtr<ICDDVariable> variable;
    // The cast reports S_OK for a menu too and leaves the variable null, so the kind is decided by
    // the pointer. EXPECT is used because ASSERT cannot appear in a lambda that returns a value.
    EXPECT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    bool available = false;
    if (!variable || FAILED(variable->get_Available(&available)) || !available) return false;
    ComPtr<ICDDCommonVariant> current;
    EXPECT_EQ(variable->get_Value(current.ReleaseAndGetAddressOf()), S_OK);
    Variant held;
    return current && SUCCEEDED(current->get_ValueAsVariant(&held)) && held == value;
  };
  ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline);
  const char* const names[] = {"PRESSURE", "PRESSURE_UNIT", "TAG", "MAIN_MENU"};
  int holding = 0;
  // The pass without storing has to come first: what the second pass writes stays in the data set
  // for the rest of the test.
  for (bool stored : {false, true}) {
    for (const char* name : names) {
      ComPtr<ICDDDefinition> definition = Def(name);
      ComPtr<ICDDVariable> variable;
      if (stored && SUCCEEDED(pm.get_Variable(i_ddmaTOnline, definition.Get(), variable.ReleaseAndGetAddressOf())) &&
          variable) {
        bool done = false;
        ASSERT_EQ(online->WriteObject(kv::QueryAs<ICDDObject>(variable.Get()).Get(), &done), S_OK);
        // Storing alone is not relied on to make the value count as held; the reference answer
        // also demands the available flag.
        ASSERT_EQ(online->SetVariableAvailable(definition.Get(), true), S_OK);
      }
      // The value held (as the parts read it), and values it does not equal.
      Variant held;
      ComPtr<ICDDObject> object;
      // Read without looking at availability, so the loop below also tries a matching value on a
      // variable that is not available, where the answer has to be false.
      if (SUCCEEDED(online->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf())) && object) {
        ComPtr<ICDDVariable> asVariable;
        ComPtr<ICDDCommonVariant> current;
        if (SUCCEEDED(object->get_CastToVariable(asVariable.ReleaseAndGetAddressOf())) && asVariable &&
            SUCCEEDED(asVariable->get_Value(current.ReleaseAndGetAddressOf())) && current) {
          EXPECT_EQ(current->get_ValueAsVariant(&held), S_OK);
        }
      }
      for (const Variant& value : {held, Variant(), Variant(int32_t{12345}), Variant(std::string("other"))}) {
        SCOPED_TRACE(std::string(name) + (stored ? " stored" : " not read"));
        // Seeded with the opposite of the reference answer, so an unwritten result cannot agree by
        // chance.
        bool holds = !byParts(online.Get(), definition.Get(), value);
        EXPECT_EQ(online->HoldsStoredValue(definition.Get(), value, &holds), S_OK);
        EXPECT_EQ(holds, byParts(online.Get(), definition.Get(), value));
        if (holds) ++holding;
      }
    }
  }
  // Without this the test could pass with both sides answering false throughout.
  EXPECT_GT(holding, 0) << "no case held its value";
  bool holds = false;
  EXPECT_EQ(online->HoldsStoredValue(nullptr, Variant(), &holds), E_FAIL);
  EXPECT_EQ(online->HoldsStoredValue(Def("PRESSURE").Get(), Variant(), nullptr), E_POINTER);
}

// HoldsErrorText answers whether the object read by parts is a variable or an array with an error
// text: items without one, with one stored, and items of other kinds.
TEST_F(FacadeTest, HoldsErrorTextAnswersAsTheObjectsPartsDo) {
  // The text stays empty for an object that is neither variable nor array, so records and menus
  // answer false by the same final test as items without an error.
  const auto byParts = [](IDDStatus* status, ICDDDefinition* definition) {
    ComPtr<ICDDObject> object;
    if (FAILED(status->ReadObject(definition, object.ReleaseAndGetAddressOf())) || !object) return false;
    std::string text;
    ComPtr<ICDDVariable> variable;
    ComPtr<ICDDArray> array;
    if (SUCCEEDED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) && variable) {
      EXPECT_EQ(variable->get_ErrorText(&text), S_OK);
    } else if (SUCCEEDED(object->get_CastToArray(array.ReleaseAndGetAddressOf())) && array) {
      EXPECT_EQ(array->get_ErrorText(&text), S_OK);
    }
    return !text.empty();
  };
  ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline);
  const char* const names[] = {"PRESSURE", "TAG", "SCALE_ARRAY", "RANGE_RECORD", "MAIN_MENU"};
  int holding = 0;
  for (bool failed : {false, true}) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(name) + (failed ? " with an error text" : ""));
      ComPtr<ICDDDefinition> definition = Def(name);
      ComPtr<ICDDObject> object;
      ASSERT_EQ(online->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()), S_OK);
      ComPtr<ICDDVariable> variable;
      ComPtr<ICDDArray> array;
      // In the first pass failed is false and short-circuits both branches, so variable and array
      // stay null and nothing is written. In the second, a record or menu casts to neither and is
      // skipped as well.
      if (failed && object && SUCCEEDED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) && variable) {
        ASSERT_EQ(variable->put_ErrorText("Read failed"), S_OK);
      } else if (failed && object && SUCCEEDED(object->get_CastToArray(array.ReleaseAndGetAddressOf())) && array) {
        ASSERT_EQ(array->put_ErrorText("Read failed"), S_OK);
      }
      bool done = false;
      if (variable || array) {
        // The text was put on the object's own copy, and HoldsErrorText asks the data set, so the
        // object has to be stored first.
        ASSERT_EQ(online->WriteObject(object.Get(), &done), S_OK);
      }
      bool holds = !byParts(online.Get(), definition.Get());
      EXPECT_EQ(online->HoldsErrorText(definition.Get(), &holds), S_OK);
      EXPECT_EQ(holds, byParts(online.Get(), definition.Get()));
      if (holds) ++holding;
    }
  }
  // The first pass adds 0, and the second adds PRESSURE, TAG and SCALE_ARRAY; the record and the
  // menu add nothing.
  EXPECT_EQ(holding, 3) << "the variables and the array with an error text";
  bool holds = false;
  EXPECT_EQ(online->HoldsErrorText(nullptr, &holds), E_FAIL);
  EXPECT_EQ(online->HoldsErrorText(Def("PRESSURE").Get(), nullptr), E_POINTER);
}

TEST_F(FacadeTest, InformationAndErrorHandlerForward) {
  ComPtr<IDDInformation> information;
  ASSERT_EQ(rig.context->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
  std::string text;
  EXPECT_EQ(information->get_TechnicalDescription(&text), S_OK);
  EXPECT_EQ(text, "Test package of the engine");
  // Only the result code is checked here, not the text of the entry.
  EXPECT_EQ(information->get_StandardMenuEntry(i_brvsMForce, &text), S_OK);
  EXPECT_EQ(information->get_DeviceName(nullptr), E_POINTER);
  EXPECT_FALSE(kv::QueryAs<IDDStatus>(information.Get()));

  ComPtr<IDDError> errors;
  ASSERT_EQ(rig.context->get_ErrorHandler(errors.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(errors->put_SilentMode(true), S_OK);
  bool silent = false;
  EXPECT_EQ(errors->get_SilentMode(&silent), S_OK);
  EXPECT_TRUE(silent);
  // Starts on abort, so the standard answer checked below must have been written by the call.
  i_enumHandlerResult result = i_ddhrAbort;
  EXPECT_EQ(errors->EvaluationError("x", &result), S_OK);
  EXPECT_EQ(result, i_ddhrStandard);
  // Unlike the facade's E_INVALIDARG for a null item, the error handler answers a null object with
  // E_FAIL.
  EXPECT_EQ(errors->ObjectError(nullptr, 0, "m", &result), E_FAIL);
  ComPtr<ICDDObject> pressure;
  ASSERT_EQ(rig.Status(kOff)->ReadObject(Def("PRESSURE").Get(), pressure.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(errors->ObjectError(pressure.Get(), -1, "m", &result), S_OK);
  EXPECT_EQ(result, i_ddhrFireError);
}

// The number of a stored object read in one call answers as reading it part by part does: the
// object, its variable, the availability, the type's kind, then the value's Long.
TEST_F(FacadeTest, ReadStoredLongAnswersAsTheObjectsPartsDo) {
  // Keeps the result code apart from held, because a value can be held and still fail to convert
  // to a number.
  struct Answer {
    HRESULT result;
    bool held;
    int32_t value;
  };
  const auto byParts = [](IDDStatus* status, ICDDDefinition* definition) -> Answer {
    ComPtr<ICDDObject> object;
    const HRESULT read = status->ReadObject(definition, object.ReleaseAndGetAddressOf());
    // A failed read passes its own code on, whereas the later reasons for having no number give
    // S_OK with held false.
    if (FAILED(read)) return {read, false, 0};
    ComPtr<ICDDVariable> variable;
    if (object) {
      EXPECT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    }
    bool available = false;
    if (!variable || FAILED(variable->get_Available(&available)) || !available) return {S_OK, false, 0};
    ComPtr<ICDDType> type;
    EXPECT_EQ(variable->get_TypeInfo(type.ReleaseAndGetAddressOf()), S_OK);
    i_enumDDVariableType kind = i_ddvTUndefined;
    if (type) {
      EXPECT_EQ(type->get_Kind(&kind), S_OK);
    }
    // A variable whose type is missing or undefined counts as holding nothing, even though it is
    // available.
    if (kind == i_ddvTUndefined) return {S_OK, false, 0};
    ComPtr<ICDDCommonVariant> value;
    EXPECT_EQ(variable->get_Value(value.ReleaseAndGetAddressOf()), S_OK);
    int32_t number = 0;
    const HRESULT converted = value ? value->get_Long(&number) : S_OK;
    // Any conversion failure becomes E_FAIL with held still true and the number 0. A variable
    // without a value object gives S_OK, held, and 0.
    return {FAILED(converted) ? E_FAIL : S_OK, true, FAILED(converted) ? 0 : number};
  };
  const auto inOneCall = [](IDDStatus* status, ICDDDefinition* definition) -> Answer {
    bool held = false;
    int32_t value = 0;
    const HRESULT result = status->ReadStoredLong(definition, &held, &value);
    // The number is compared only when held is set; otherwise it is forced to 0 to match the
    // reference. After a failed conversion held is true, so the call itself has to leave 0 in
    // value.
    return {result, held, held ? value : 0};
  };
  ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline);
  const char* const names[] = {"PRESSURE", "PRESSURE_UNIT", "TAG"};
  int held = 0;
  for (bool stored : {false, true}) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(name) + (stored ? " stored" : " not read"));
      ComPtr<ICDDDefinition> definition = Def(name);
      if (stored) {
        // A value of the variable's own type, stored and marked available.
        ComPtr<ICDDVariable> variable;
        // Asserted without a fallback, unlike in the HoldsStoredValue test, because each name in
        // this list is a variable.
        ASSERT_EQ(pm.get_Variable(i_ddmaTOnline, definition.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
        bool done = false;
        ASSERT_EQ(online->WriteObject(kv::QueryAs<ICDDObject>(variable.Get()).Get(), &done), S_OK);
        ASSERT_EQ(online->SetVariableAvailable(definition.Get(), true), S_OK);
      }
      const Answer expected = byParts(online.Get(), definition.Get());
      const Answer answer = inOneCall(online.Get(), definition.Get());
      EXPECT_EQ(answer.result, expected.result);
      EXPECT_EQ(answer.held, expected.held);
      EXPECT_EQ(answer.value, expected.value);
      // Counts only numbers that were held and converted, so the final check fails if the two
      // sides agreed on nothing but absences and errors.
      if (answer.held && SUCCEEDED(answer.result)) ++held;
    }
  }
  EXPECT_GT(held, 0) << "no case held a number";
  bool flag = false;
  int32_t value = 0;
  EXPECT_EQ(online->ReadStoredLong(nullptr, &flag, &value), E_FAIL);
  EXPECT_EQ(online->ReadStoredLong(Def("PRESSURE").Get(), nullptr, &value), E_POINTER);
  EXPECT_EQ(online->ReadStoredLong(Def("PRESSURE").Get(), &flag, nullptr), E_POINTER);
}
