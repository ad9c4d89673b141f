// The main object's QueryInterface rule, Environment, InitNew, PrepareToRelease and the business
// object's life.
#include "fdtmain/tests/MainObjectRig.h"

// Drives a main object through its COM interfaces against an in-memory registry and fake business
// objects, and reads the fakes' created, alive and journal values to see what reached them. A test
// first registers a family or a class, then gives the object a sub device type or ProgID; a later
// call or interface query creates the business object, so that setup must come first. The object
// keeps the tag given to Environment and sends it when the business object is created. The
// registration test calls the two exported functions declared here and looks for their keys in the
// rig's registry.
extern "C" [[nodiscard]] std::int32_t DllRegisterServer();
extern "C" [[nodiscard]] std::int32_t DllUnregisterServer();

namespace {

using namespace kv::fdtmain;
using namespace kv::fdtmain::testing;
using kv::ComPtr;
using kv::QueryAs;

using MainObject = MainObjectRig;

TEST_F(MainObject, UnknownAndDispatchCreateNothing) {
  FakeBusinessClass& bo = OneFamily();
  // With a sub device type and a matching family a business object could be made, so the zero
  // count below shows that these two queries hold back, not that creation was impossible.
  EXPECT_EQ(Properties()->put_SubDeviceType(kDevice), S_OK);
  void* p = nullptr;
  ASSERT_EQ(dtm->QueryInterface(IUnknown::kIid, &p), S_OK);
  static_cast<IUnknown*>(p)->Release();
  ASSERT_EQ(dtm->QueryInterface(kIidDispatch, &p), S_OK);
  // The IDispatch pointer is an IFDT12BO pointer, so it is cast to that type before its reference
  // is given back.
  static_cast<IFDT12BO*>(p)->Release();
  EXPECT_EQ(bo->created, 0);
  EXPECT_TRUE(bo->journal->empty());
}

TEST_F(MainObject, AFreshObjectAnswersFromItsOwnTable) {
  // No sub device type: no business object can be made, so the own table answers.
  for (const IID& iid : {IDtm::kIid, IFDT12BO::kIid, IPersistStreamInit::kIid, IFdtCommunicationEvents::kIid}) {
    void* p = nullptr;
    ASSERT_EQ(dtm->QueryInterface(iid, &p), S_OK);
    static_cast<IUnknown*>(p)->Release();
  }
  ComPtr<IDtm> again = As<IDtm>();
  EXPECT_EQ(again.Get(), dtm.Get());
  // IPersistStream is refused although IPersistStreamInit is answered above.
  EXPECT_FALSE(As<IPersistStream>());
  EXPECT_FALSE(As<IFakeBusinessOnly>());
}

TEST_F(MainObject, ItsOwnInterfacesStayForItsWholeLife) {
  FakeBusinessClass& bo = OneFamily();
  // The fake turns these three down, so an answer for them later in the test can only come from
  // the main object.
  bo->refused = {IDtmDiagnosis::kIid, IPersistStorage::kIid, IPersist::kIid};
  const IID own[] = {IFDT12BO::kIid,
                     IDtm::kIid,
                     IDtmActiveXInformation::kIid,
                     IDtmChannel::kIid,
                     IDtmDiagnosis::kIid,
                     IDtmDocumentation::kIid,
                     IDtmImportExport::kIid,
                     IDtmInformation::kIid,
                     IDtmOnlineDiagnosis::kIid,
                     IDtmOnlineParameter::kIid,
                     IDtmParameter::kIid,
                     IFdtEvents::kIid,
                     IPersistPropertyBag::kIid,
                     IPersistStreamInit::kIid,
                     IPersistStorage::kIid,
                     IFdtCommunicationEvents::kIid,
                     IPersist::kIid};
  // Asks for each listed interface and checks that it belongs to the same object. A failed ASSERT
  // leaves only the lambda, and the test goes on after the call.
  const auto answersItself = [&](const char* when) {
    const ComPtr<IUnknown> self = QueryAs<IUnknown>(dtm.Get());
    for (const IID& iid : own) {
      void* p = nullptr;
      ASSERT_EQ(dtm->QueryInterface(iid, &p), S_OK) << when << " " << kv::GuidToString(iid);
      ComPtr<IUnknown> held;
      held.Attach(static_cast<IUnknown*>(p));
      // COM promises one IUnknown pointer per object only for a query of IUnknown, so the held
      // pointer is queried again before it is compared.
      EXPECT_EQ(QueryAs<IUnknown>(held.Get()).Get(), self.Get()) << when << " " << kv::GuidToString(iid);
    }
  };
  answersItself("before the business object");
  EXPECT_EQ(bo->created, 0);
  ASSERT_EQ(CallInitNew(), S_OK);
  ASSERT_EQ(bo->created, 1);
  // Also what the business object refuses: its IDtmDiagnosis place stays empty, so the forwarder
  // fails, and the main object persists itself by storage as by bag and stream.
  answersItself("with the business object");
  VARIANT_BOOL b = VARIANT_TRUE;
  EXPECT_EQ(As<IDtmDiagnosis>()->Verify(&b), E_FAIL);
  const auto storage = kv::CreateMemoryStorage();
  EXPECT_EQ(As<IPersistStorage>()->Save(storage.Get(), true), S_OK);
  CLSID clsid{};
  EXPECT_EQ(As<IPersist>()->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kClassId);
  // IDispatch still stands for IFDT12BO.
  EXPECT_TRUE(Properties());
  // Interfaces only the business object has come from it; its IPersistStream never does.
  const auto only = As<IFakeBusinessOnly>();
  ASSERT_TRUE(only);
  std::string name;
  EXPECT_EQ(only->get_Name(&name), S_OK);
  EXPECT_EQ(name, "bo");
  EXPECT_FALSE(As<IPersistStream>());
  EXPECT_EQ(bo->created, 1);
}

// The private-data interface is the main object's way to its business object: never answered, so
// the object's interface set and identity stay its own in every state.
TEST_F(MainObject, ThePrivateDataInterfaceIsNeverAnswered) {
  FakeBusinessClass& bo = OneFamily();
  const auto refused = [&] {
    // Starts as a non-null value, so the check for null proves that the refusal clears the
    // pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(dtm->QueryInterface(IInternalFDT12Util::kIid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  };
  // Asked in three states: without a sub device type, with one but no business object yet, and
  // with the business object.
  refused();
  EXPECT_EQ(Properties()->put_SubDeviceType(kDevice), S_OK);
  refused();
  EXPECT_EQ(bo->created, 0);  // asking for it creates nothing
  ASSERT_EQ(CallInitNew(), S_OK);
  refused();
  EXPECT_TRUE(As<IFakeBusinessOnly>());  // other interfaces of the business object still come
}

TEST_F(MainObject, EnvironmentWithoutAndWithBusinessObject) {
  FakeBusinessClass& bo = OneFamily();
  EXPECT_EQ(CallEnvironment("T1"), VARIANT_TRUE);  // nothing to create yet
  EXPECT_EQ(bo->created, 0);
  // InitNew creates the business object, which receives Environment from its creation.
  ASSERT_EQ(CallInitNew(), S_OK);
  EXPECT_EQ(*bo->journal, (std::vector<std::string>{"bo.Environment(T1)",
                                                    std::string("bo.InitNew(<FDT><fdt:DtmDeviceType subDeviceType=\"") +
                                                        kDevice + "\"/></FDT>)"}));
  // Changed only after creation, so the first Environment was accepted. The count of two below is
  // that one with T1 and the forwarded one with T2.
  bo->environmentAnswer = VARIANT_FALSE;
  EXPECT_EQ(CallEnvironment("T2"), VARIANT_FALSE);  // forwarded: the business object's answer
  EXPECT_EQ(bo->Count("Environment"), 2u);
}

TEST_F(MainObject, EnvironmentCreatingTheBusinessObjectSendsItTwice) {
  FakeBusinessClass& bo = OneFamily();
  // Sets the type without InitNew, which leaves the creation to the Environment call itself. The
  // fake then gets T1 once from its creation and once from the forwarded call.
  EXPECT_EQ(Properties()->put_SubDeviceType(kDevice), S_OK);
  EXPECT_EQ(CallEnvironment("T1"), VARIANT_TRUE);
  EXPECT_EQ(*bo->journal, (std::vector<std::string>{"bo.Environment(T1)", "bo.Environment(T1)"}));
}

TEST_F(MainObject, ABusinessObjectRefusingItsFirstEnvironmentIsNeverCalledAgain) {
  FakeBusinessClass& bo = OneFamily();
  bo->environmentAnswer = VARIANT_FALSE;
  // No sub device type is known yet, so this creates nothing. The refusal comes during InitNew,
  // when the new business object gets its first Environment.
  CallEnvironment();
  VARIANT_BOOL b = VARIANT_TRUE;
  EXPECT_EQ(CallInitNew(kDevice, &b), E_UNEXPECTED);
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_EQ(bo->created, 1);
  EXPECT_EQ(bo->alive, 1);  // held, but not asked
  // The fake would still answer VARIANT_FALSE, so VARIANT_TRUE shows that the call was not
  // forwarded.
  EXPECT_EQ(CallEnvironment(), VARIANT_TRUE);
  // A marker text: GetParameters answers S_OK but leaves the caller's string untouched.
  std::string text = "frame's";
  EXPECT_EQ(As<IDtmParameter>()->GetParameters("", &text), S_OK);
  EXPECT_EQ(text, "frame's");
  EXPECT_TRUE(Properties());
  EXPECT_EQ(bo->Count("Environment"), 1u);
  // Has to be checked before the release below, because destruction adds an entry of its own to
  // the journal.
  EXPECT_EQ(bo->journal->size(), 1u);
  dtm = nullptr;
  EXPECT_EQ(bo->alive, 0);
}

TEST_F(MainObject, InitNewNeedsASubDeviceType) {
  FakeBusinessClass& bo = OneFamily();
  ASSERT_EQ(CallInitNew(), S_OK);
  const std::size_t calls = bo->journal->size();
  VARIANT_BOOL b = VARIANT_TRUE;
  // Without one nothing is forwarded, even to the business object that exists.
  for (const char* doc : {"<FDT/>", "subDeviceType=\"X'", "subDeviceType", "subDeviceType=X"}) {
    // The documents lack the attribute, close it with the other quote, lack the equals sign or
    // lack the quotes. Each is a plain VARIANT_FALSE with S_OK, not an error code.
    EXPECT_EQ(dtm->InitNew(doc, &b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
  }
  EXPECT_EQ(bo->journal->size(), calls);
  EXPECT_EQ(dtm->InitNew("", nullptr), E_POINTER);
}

TEST_F(MainObject, SubDeviceTypeIsFoundTextually) {
  // The optional keeps an attribute with an empty value apart from one that is not found. The
  // cases fix the search rules: blanks around the equals sign are allowed, the closing quote must
  // be the opening one (so Q'R stays whole between double quotes), case matters, and a match
  // inside an XML comment counts.
  struct Case {
    const char* document;
    std::optional<std::string> found;
  } cases[] = {
      {"<x subDeviceType='A B'/>", "A B"},
      {"<x subDeviceType = \"Q'R\"/>", "Q'R"},
      {"<x subDeviceType=''/>", ""},
      {"<!-- subDeviceType=\"first\" --><x subDeviceType=\"second\"/>", "first"},
      {"<x subdevicetype=\"A\"/>", std::nullopt},
      {"<x subDeviceType=\"X'/>", std::nullopt},
      {"<x subDeviceType/>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SubDeviceTypeOf(c.document), c.found) << c.document;
}

TEST_F(MainObject, InitNewWithoutFamilyAnswersUnexpected) {
  VARIANT_BOOL b = VARIANT_TRUE;
  EXPECT_EQ(CallInitNew("Unknown", &b), E_UNEXPECTED);
  EXPECT_EQ(b, VARIANT_FALSE);
  // An empty sub device type starts no search.
  EXPECT_EQ(CallInitNew(""), E_UNEXPECTED);
  // Neither this marker nor "Unknown" may come back after the two failed calls.
  std::string sub = "x";
  EXPECT_EQ(Properties()->get_SubDeviceType(&sub), S_OK);
  EXPECT_EQ(sub, "");
}

TEST_F(MainObject, APersistedProgIdCreatesTheBusinessObjectWithoutFamily) {
  FakeBusinessClass& bo = AddClass("Direct.Lib");
  // The length is given because a plain literal would end at the zero: 10 characters of ProgID,
  // the zero and 4 of tail make 15. The getter returns only the 10 before the zero.
  EXPECT_EQ(Properties()->put_FDTClassName(std::string("Direct.Lib\0tail", 15)), S_OK);
  std::string progId;
  EXPECT_EQ(Properties()->get_FDTClassName(&progId), S_OK);
  EXPECT_EQ(progId, "Direct.Lib");
  EXPECT_EQ(bo->created, 0);  // the put creates nothing
  // The query for an interface is what creates the business object here, from the ProgID alone, as
  // no family key exists.
  EXPECT_TRUE(As<IDtmParameter>());
  EXPECT_EQ(bo->created, 1);
}

TEST_F(MainObject, ACreationThatFailsIsTriedAgain) {
  AddFamily("ORV", "QPB", kBusinessProgId);
  // The family is found but no class is registered for its ProgID, so creation fails. The sub
  // device type stays, and the query below can try again once the class exists.
  EXPECT_EQ(CallInitNew(), E_UNEXPECTED);
  FakeBusinessClass& bo = AddClass(kBusinessProgId);
  VARIANT_BOOL b = VARIANT_FALSE;
  EXPECT_EQ(As<IDtmDiagnosis>()->Verify(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  EXPECT_EQ(bo->created, 1);
}

TEST_F(MainObject, PrepareToReleaseWithoutBusinessObject) {
  VARIANT_BOOL b = VARIANT_TRUE;
  EXPECT_EQ(dtm->PrepareToRelease(&b), S_OK);  // no container: nothing to tell
  EXPECT_EQ(b, VARIANT_FALSE);
  CallEnvironment("T1");
  EXPECT_EQ(dtm->PrepareToRelease(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  EXPECT_EQ(container->events, std::vector<std::string>{"OnPreparedToRelease(T1)"});
  // A container without the events interface still gives VARIANT_TRUE; just the notification is
  // missing, so the event count stays at one. Only the missing container above gave VARIANT_FALSE.
  container->withEvents = false;
  b = VARIANT_FALSE;
  EXPECT_EQ(dtm->PrepareToRelease(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  EXPECT_EQ(container->events.size(), 1u);
}

TEST_F(MainObject, TheLastReleaseReleasesTheBusinessObjectWithoutFurtherCalls) {
  FakeBusinessClass& bo = OneFamily();
  CallEnvironment();
  ASSERT_EQ(CallInitNew(), S_OK);
  const std::size_t calls = bo->journal->size();
  dtm = nullptr;
  EXPECT_EQ(bo->alive, 0);
  // The one new entry is the destruction itself, so the business object gets no farewell call
  // before its release.
  EXPECT_EQ(bo->journal->size(), calls + 1);
  EXPECT_EQ(bo->journal->back(), "bo.Destroyed");
  // The one reference left is the rig's own; the main object and its business object have given
  // back theirs.
  EXPECT_EQ(container->RefCount(), 1u);
}

TEST_F(MainObject, RegistrationWritesTheClassAndItsCategories) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string key = "CLSID\\" + kv::GuidToString(kClassId);
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, key, ""), "CFDT12BO-Klasse");
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  // The ProgID without a version leads to the class through its CLSID subkey; the one ending in .1
  // is checked for its description.
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, "KvFdtMainOem.CFDT12BO\\CLSID", ""), kv::GuidToString(kClassId));
  EXPECT_EQ(registry.GetString(HKEY_CLASSES_ROOT, "KvFdtMainOem.CFDT12BO.1", ""), "CFDT12BO-Klasse");
  for (const char* cat : {"{036D1490-387B-11D4-86E1-00E0987270B9}", "{036D1491-387B-11D4-86E1-00E0987270B9}",
                          "{036D1499-387B-11D4-86E1-00E0987270B9}"})
    EXPECT_TRUE(registry.KeyExists(HKEY_CLASSES_ROOT, key + "\\Implemented Categories\\" + cat));
  // A stale subkey of an earlier registration does not survive the next one.
  registry.CreateKey(HKEY_CLASSES_ROOT, key + "\\Stale");
  ASSERT_EQ(DllRegisterServer(), S_OK);
  EXPECT_FALSE(registry.KeyExists(HKEY_CLASSES_ROOT, key + "\\Stale"));
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_FALSE(registry.KeyExists(HKEY_CLASSES_ROOT, key));
  EXPECT_FALSE(registry.KeyExists(HKEY_CLASSES_ROOT, "KvFdtMainOem.CFDT12BO"));
  // Unregistering removes the class's own keys but must leave the shared CLSID parent, under which
  // other classes live.
  EXPECT_TRUE(registry.KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
}

TEST_F(MainObject, NoAggregation) {
  void* p = nullptr;
  // Any non-null outer object will do, so the rig's own serves. IUnknown is the one interface COM
  // lets an aggregating caller ask for, so the outer object alone is the reason for the refusal.
  EXPECT_EQ(kv::CreateComInstance<CFDT12BO>(dtm.Get(), IUnknown::kIid, &p), CLASS_E_NOAGGREGATION);
}

}  // namespace
