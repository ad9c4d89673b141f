// The processing model's blob twin called directly, and the marshaller's proxy faces on the
// context's own thread (no thread crossing: each call runs where it is made).

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/context/Blobs.h"
#include "ddmodel/context/GUIMarshaler.h"
#include "ddmodel/context/ProcessingModelMarshal.h"
#include "ddmodel/context/TwinModels.h"
#include "ddmodel/context/tests/ContextRig.h"

using contexttest::ContextRig;
using contexttest::RecordingGUISink;
using kv::ComPtr;
using kv::automation::ArgumentModel;

namespace {

using contexttest::kOff;
using contexttest::kOn;

// Writes the model behind an interface wrapper into a marshal buffer and hands over its bytes, the
// form in which the twin takes its arguments.
template <class Itf>
DDBlob Blob(Itf* wrapper) {
  CMarshalBuffer buffer;
  buffer.Write(ArgumentModel(wrapper));
  return buffer.Release();
}

// The item name a result blob holds ("<absent>" for the marker).
template <class Model>
std::string NameIn(const DDBlob& blob) {
  // The marker has to be tested first, since it holds no object that could be read into the model.
  if (IsAbsentObjectBlob(blob)) return "<absent>";
  CMarshalObject<Model> local;
  local.Read(blob);
  return local.Get()->getDefinitionName().str();
}
// Serves results whose concrete class the caller does not fix in advance: the object is created
// from the blob, owned here, and asked only for its name. No object means the absent marker.
std::string ItemNameIn(const DDBlob& blob) {
  std::unique_ptr<CDDObject> item = ReadObjectPtrBlob(blob);
  return item ? item->getDefinitionName().str() : "<absent>";
}

// Gives each test a fresh context loaded from the test package. The rig must stay the first
// member, because the twin is queried from its model while the fixture is constructed.
class MarshalTest : public ::testing::Test {
protected:
  ContextRig rig{KV_TEST_PACKAGE_PATH};
  ComPtr<IDDProcessingModelMarshal> twin = kv::QueryAs<IDDProcessingModelMarshal>(rig.model.Get());
  ComPtr<ICDDDefinition> Def(const char* name, i_enumDDAccessType access = kOff) {
    return rig.Definition(name, access);
  }

  // A marshaller bound to the context with one sink, and its proxy context; the binding ends with
  // the test (the context and the marshaller keep each other until the last sink goes).
  ComPtr<RecordingGUISink> sink{new RecordingGUISink()};
  ComPtr<IDDGUIMarshalManage> marshaller;
  int32_t sinkId = 0;
  // Init comes before Advise, so the marshaller already knows its context and thread when the sink
  // is registered. Passing the current thread's id keeps every call on this thread. The checks are
  // EXPECT because fatal assertions need a function returning void. The sink id is kept for the
  // destructor.
  ComPtr<IDDContext> Bind() {
    EXPECT_EQ(CreateDDGUIMarshaler(nullptr, IDDGUIMarshalManage::kIid, marshaller.ReleaseAndGetVoidAddressOf()), S_OK);
    EXPECT_EQ(marshaller->Init(rig.context.Get(), CurrentThreadId()), S_OK);
    EXPECT_EQ(marshaller->Advise(sink.Get(), &sinkId), S_OK);
    return kv::QueryAs<IDDContext>(marshaller.Get());
  }
  // Also runs for tests that never call Bind(); then the marshaller is null and there is nothing
  // to remove.
  ~MarshalTest() override {
    if (marshaller && sinkId) (void)marshaller->Unadvise(sinkId);
  }
};

}  // namespace

// Runs each call form of the twin four times: with good blobs, with the absent marker as item,
// without a result slot and with damaged bytes. The wrappers made first are captured by reference,
// so they have to outlive the table of cases.
TEST_F(MarshalTest, EveryTwinFormCarriesItsObjectsAsBlobsAndGivesTheDirectAnswers) {
  ASSERT_TRUE(twin);
  ComPtr<ICDDArray> array;
  ASSERT_EQ(rig.model->get_Array(kOff, Def("SCALE_ARRAY").Get(), array.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDRecord> record;
  ASSERT_EQ(rig.model->get_Record(kOff, Def("RANGE_RECORD").Get(), record.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDMenu> menu;
  ASSERT_EQ(rig.model->StartMenu(kOff, Def("MAIN_MENU").Get(), menu.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IBRVPBTypesFactory> factory;
  ASSERT_EQ(rig.context->get_TypesFactory(factory.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDDataItemList> items;
  ASSERT_EQ(factory->NewCDDDataItemList(items.ReleaseAndGetAddressOf()), S_OK);

  struct Case {
    const char* form;
    // Calls the twin with good blobs (or the absent marker for the item, or a null result slot).
    std::function<HRESULT(const DDBlob* item, bool nullResult, std::string& got)> call;
    const char* expected;
    HRESULT absentItem;  // the direct member's answer for a null item
  };
  // The same variable is needed with both access types, as FindReadCommand is called online and
  // the other forms offline.
  const DDBlob pressure = Blob(Def("PRESSURE").Get());
  const DDBlob pressureOnline = Blob(Def("PRESSURE", kOn).Get());
  const Case cases[] = {
      {"Item",
       [&](const DDBlob* item, bool nr, std::string& got) {
         DDBlob out;
         const HRESULT hr = twin->Variable(kOff, item ? *item : pressure, nr ? nullptr : &out);
         got = SUCCEEDED(hr) ? NameIn<CDDVariable>(out) : "";
         return hr;
       },
       "PRESSURE", E_INVALIDARG},
      {"ItemFlag",
       [&](const DDBlob* item, bool nr, std::string& got) {
         bool valid = false;
         // The flag starts as false, so the expected 1 can only come from the call.
         const HRESULT hr = twin->VariableValidity(kOff, item ? *item : pressure, nr ? nullptr : &valid);
         got = valid ? "1" : "0";
         return hr;
       },
       "1", E_INVALIDARG},
      {"Element",
       [&](const DDBlob* item, bool nr, std::string& got) {
         DDBlob out;
         const HRESULT hr = twin->ArrayElement(kOff, item ? *item : Blob(array.Get()), 0, nr ? nullptr : &out);
         // Only the presence of an element is checked, not its number. A failed call leaves the
         // blob empty, and that counts as none.
         got = IsAbsentObjectBlob(out) || out.empty() ? "none" : "value";
         return hr;
       },
       "value", E_INVALIDARG},
      {"Member (object-pointer result)",
       [&](const DDBlob* item, bool nr, std::string& got) {
         DDBlob out;
         // The member called LOW resolves to the variable RANGE_LOW. The result is read back as a
         // general object, because the blob itself tells which class it holds.
         const HRESULT hr = twin->RecordMember(kOff, item ? *item : Blob(record.Get()), "LOW", nr ? nullptr : &out);
         got = SUCCEEDED(hr) ? ItemNameIn(out) : "";
         return hr;
       },
       "RANGE_LOW", E_INVALIDARG},
      {"ElementFlag",
       [&](const DDBlob* item, bool nr, std::string& got) {
         bool entered = false;
         const HRESULT hr = twin->EnterMenuObject(kOff, item ? *item : Blob(menu.Get()), 0, nr ? nullptr : &entered);
         got = entered ? "1" : "0";
         return hr;
       },
       "1", E_INVALIDARG},
      {"NextTransaction from none",
       [&](const DDBlob* item, bool nr, std::string& got) {
         DDBlob out;
         // The absent marker in the place of the previous transaction asks for the first one. It
         // is a valid argument there, while the same marker in place of the item is refused.
         const HRESULT hr =
             twin->FindReadCommand(kOn, item ? *item : pressureOnline, AbsentObjectBlob(), nr ? nullptr : &out);
         got = SUCCEEDED(hr) ? NameIn<CDDTransactionDef>(out) : "";
         return hr;
       },
       "READ_PRESSURE", E_INVALIDARG},
      {"ListResponse",
       [&](const DDBlob* item, bool nr, std::string& got) {
         i_enumDDBuiltinResponses r = i_BI_RETRY;
         const HRESULT hr = twin->ExecutePreReads(kOff, item ? *item : Blob(items.Get()), nr ? nullptr : &r);
         got = std::to_string(r);
         return hr;
       },
       "0", E_INVALIDARG},
      {"PairFlag",
       [&](const DDBlob* item, bool nr, std::string& got) {
         bool done = false;
         // Only the relation is swapped for the marker or the damaged bytes; the second blob stays
         // good, so an error must come from the first.
         const HRESULT hr = twin->ExecuteUnit(kOff, item ? *item : Blob(Def("PRESSURE_UNIT_RELATION").Get()), pressure,
                                              nr ? nullptr : &done);
         // Set whatever the outcome, so this form is judged by its return code and the flag's
         // value is left open.
         got = "ran";
         return hr;
       },
       "ran", E_INVALIDARG},
      {"ItemResponse",
       [&](const DDBlob* item, bool nr, std::string& got) {
         i_enumDDBuiltinResponses r = i_BI_RETRY;
         const HRESULT hr = twin->AsyncReadVariable(kOff, item ? *item : pressure, nr ? nullptr : &r);
         got = std::to_string(r);
         return hr;
       },
       "-1", E_INVALIDARG},
  };
  // The three refusals must stay distinct: E_INVALIDARG for a missing item, E_POINTER for a
  // missing result slot, E_FAIL for bytes that cannot be read.
  for (const Case& c : cases) {
    std::string got;
    EXPECT_EQ(c.call(nullptr, false, got), S_OK) << c.form;
    EXPECT_EQ(got, c.expected) << c.form;
    EXPECT_EQ(c.call(&AbsentObjectBlob(), false, got), c.absentItem) << c.form;
    EXPECT_EQ(c.call(nullptr, true, got), E_POINTER) << c.form;
    // Three bytes that are neither the absent marker nor a readable object, so reading the blob
    // fails before any item is looked up.
    const DDBlob damaged{1, 2, 3};
    EXPECT_EQ(c.call(&damaged, false, got), E_FAIL) << c.form;
  }
}

// Walks the read commands by handing each result back as the previous one. The end is a success
// with the absent marker, so a loop must test the blob and not the return code.
TEST_F(MarshalTest, FindReadCommandWalksPastTheLastWithTheAbsentMarker) {
  DDBlob first, next;
  const DDBlob pressure = Blob(Def("PRESSURE", kOn).Get());
  ASSERT_EQ(twin->FindReadCommand(kOn, pressure, AbsentObjectBlob(), &first), S_OK);
  // Without a first transaction the next call would start from none again, and the final check
  // would mean nothing.
  ASSERT_FALSE(IsAbsentObjectBlob(first));
  ASSERT_EQ(twin->FindReadCommand(kOn, pressure, first, &next), S_OK);
  EXPECT_TRUE(IsAbsentObjectBlob(next));  // the only one: no further transaction
}

TEST_F(MarshalTest, TheMarshallerProxyGivesTheDirectAnswers) {
  // This local marshaller hides the fixture's member, so the destructor does not touch it and the
  // test removes its sink itself.
  ComPtr<IDDGUIMarshalManage> marshaller;
  ASSERT_EQ(CreateDDGUIMarshaler(nullptr, IDDGUIMarshalManage::kIid, marshaller.ReleaseAndGetVoidAddressOf()), S_OK);
  // The interface can be queried before Init, but calls through it answer E_FAIL until an engine
  // side is bound.
  ComPtr<IDDProcessingModel> early = kv::QueryAs<IDDProcessingModel>(marshaller.Get());
  ASSERT_TRUE(early);
  ComPtr<ICDDVariable> variable;
  EXPECT_EQ(early->ReadVariable(kOff, Def("PRESSURE").Get(), variable.ReleaseAndGetAddressOf()),
            E_FAIL);  // no engine side yet
  bool modified = false;
  EXPECT_EQ(early->get_Modified(&modified), E_FAIL);

  // From here on the same marshaller has a context, and the processing model is fetched through
  // the proxy context as a client would do it.
  ASSERT_EQ(marshaller->Init(rig.context.Get(), CurrentThreadId()), S_OK);
  ComPtr<IDDContext> proxy = kv::QueryAs<IDDContext>(marshaller.Get());
  ComPtr<IDDProcessingModel> pm;
  ASSERT_EQ(proxy->get_ProcessingModel(pm.ReleaseAndGetAddressOf()), S_OK);

  // ReadVariable and FindReadCommand: null def, the next one, past the last.
  ASSERT_EQ(pm->ReadVariable(kOff, Def("PRESSURE").Get(), variable.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(contexttest::WrappedName(kv::QueryAs<ICDDObject>(variable.Get()).Get()), "PRESSURE");
  ComPtr<ICDDTransactionDef> first, next, direct;
  ASSERT_EQ(pm->FindReadCommand(kOn, Def("PRESSURE", kOn).Get(), nullptr, first.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(rig.model->FindReadCommand(kOn, Def("PRESSURE", kOn).Get(), nullptr, direct.ReleaseAndGetAddressOf()),
            S_OK);
  ASSERT_TRUE(first);
  bool same = false;
  // The proxy and the model return different wrappers, so the transactions are compared by content
  // and not by address.
  EXPECT_EQ(first->CompareToCDDTransactionDef(direct.Get(), &same), S_OK);
  EXPECT_TRUE(same);
  // Past the last transaction the proxy turns the absent marker into a null pointer, still with
  // S_OK.
  ASSERT_EQ(pm->FindReadCommand(kOn, Def("PRESSURE", kOn).Get(), first.Get(), next.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(next);
  // The result is this thread's copy; the foreign and the null arguments give the direct answers.
  EXPECT_EQ(pm->ReadVariable(kOff, nullptr, variable.ReleaseAndGetAddressOf()), E_INVALIDARG);
  EXPECT_EQ(pm->ReadVariable(kOff, Def("PRESSURE").Get(), nullptr), E_POINTER);
  // Starts as an error, so the success checked below must have been written by the call.
  i_enumDDBuiltinResponses result = i_BI_ERROR;
  EXPECT_EQ(pm->ExecuteMethod(kOff, Def("NOTE_OBJECT").Get(), nullptr, false, &result), S_OK);
  EXPECT_EQ(result, i_BI_SUCCESS);
  // The members without twin go through the engine side's own face.
  ASSERT_EQ(rig.model->put_Modified(true), S_OK);
  EXPECT_EQ(pm->get_Modified(&modified), S_OK);
  EXPECT_TRUE(modified);
  // The proxy context's own members.
  EXPECT_EQ(proxy->Init("x"), E_FAIL);
  // Two requests for the GUI must return one shared object, in contrast to the communication
  // objects below, which are new on each request.
  ComPtr<IDDGUI> gui1, gui2;
  ASSERT_EQ(proxy->get_DDDTMGUI(gui1.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(proxy->get_DDDTMGUI(gui2.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(gui1.Get(), gui2.Get());
  EXPECT_EQ(gui1->Initialize(nullptr), E_FAIL);
  EXPECT_EQ(gui1->LockGUI(), E_ACCESSDENIED);
  // Both pointers are held at the same time, so different addresses really mean two objects and
  // not reused memory.
  ComPtr<IDDCommunication> c1, c2;
  ASSERT_EQ(proxy->get_Communication(c1.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(proxy->get_Communication(c2.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_NE(c1.Get(), c2.Get());

  // Binding: the first Advise gives 1, removing it unbinds; a marshaller never bound says E_FAIL.
  ComPtr<RecordingGUISink> sink(new RecordingGUISink());
  int32_t id = 0;
  ASSERT_EQ(marshaller->Advise(sink.Get(), &id), S_OK);
  EXPECT_EQ(id, 1);
  // The id is good for one removal. The second attempt with the same id finds the binding gone and
  // fails.
  EXPECT_EQ(marshaller->Unadvise(id), S_OK);
  EXPECT_EQ(marshaller->Unadvise(id), E_FAIL);
  ComPtr<IDDGUIMarshalManage> unbound;
  ASSERT_EQ(CreateDDGUIMarshaler(nullptr, IDDGUIMarshalManage::kIid, unbound.ReleaseAndGetVoidAddressOf()), S_OK);
  // Advise works without Init, but Unadvise then fails because there is no binding to end.
  ASSERT_EQ(unbound->Advise(sink.Get(), &id), S_OK);
  EXPECT_EQ(unbound->Unadvise(id), E_FAIL);
}

TEST_F(MarshalTest, AsyncEndThroughTheProxyLeavesTheCallersTransaction) {
  ComPtr<IDDProcessingModel> pm;
  // The temporary proxy context may go at once; the fixture's marshaller member keeps the binding
  // for the rest of the test.
  ASSERT_EQ(Bind()->get_ProcessingModel(pm.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDTransactionDef> t;
  ASSERT_EQ(pm->FindReadCommand(kOn, Def("PRESSURE", kOn).Get(), nullptr, t.ReleaseAndGetAddressOf()), S_OK);
  // Takes the transaction's whole marshalled form before the call. Comparing bytes afterwards
  // covers everything that is marshalled, not just selected fields.
  const DDBlob before = Blob(t.Get());
  i_enumDDBuiltinResponses result = i_BI_RETRY;
  EXPECT_EQ(pm->AsyncExecuteTransactionEnd(kOn, t.Get(), &result), S_OK);
  EXPECT_EQ(Blob(t.Get()), before);
}

// The counterpart of the previous test: a synchronous run through the proxy does write its results
// into the transaction the caller passed.
TEST_F(MarshalTest, ExecuteTransactionThroughTheCommunicationProxyReturnsItsResults) {
  ComPtr<contexttest::FakeCommunication> main(new contexttest::FakeCommunication());
  // One prepared answer for the fake; its last value, 0x1234, is the response code expected at the
  // end.
  main->frames = {{1, "40 00 00 00 01", 0x1234}};
  rig.SetOnline();
  rig.Install(main.Get(), i_brvMCommunicate);
  ComPtr<IDDContext> proxy = Bind();
  ComPtr<IDDCommunication> communication;
  ASSERT_EQ(proxy->get_Communication(communication.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDTransactionDef> t;
  // The transaction comes from the model directly and is then passed to the proxy, so the proxy
  // has to accept a wrapper it did not create.
  ASSERT_EQ(rig.model->FindReadCommand(kOn, Def("PRESSURE", kOn).Get(), nullptr, t.ReleaseAndGetAddressOf()), S_OK);
  i_enumDDBuiltinResponses resolved = i_BI_ERROR;  // an offline run resolves the transaction's objects
  ASSERT_EQ(rig.model->ExecuteTransaction(kOff, t.Get(), &resolved), S_OK);
  bool answer = false;
  // The answer starts as false and the fake holds a single frame, so a true answer has to come
  // from this online run.
  ASSERT_EQ(communication->ExecuteTransaction(kOn, t.Get(), &answer), S_OK);
  EXPECT_TRUE(answer);
  EXPECT_EQ(ArgumentModel(t.Get())->getCommandResponseCode(), 0x1234);  // the results came back
  // The address description through the proxy is the thread's own copy.
  ComPtr<ICDDNamedVariantSet> address;
  // The address is asked for with no preparation on the fake, and only success is required; the
  // content is left open.
  EXPECT_EQ(communication->get_AddressDescription(address.ReleaseAndGetAddressOf()), S_OK);
}
