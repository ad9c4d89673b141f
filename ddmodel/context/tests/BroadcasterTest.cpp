/*
 * Drives one ComGUI broadcaster through gtest and checks which sinks hear a call, in what order
 * and with what result. Calls enter through the engine's sink, the client face or the marshalled
 * face, and fan out to two tables: direct sinks, which get objects as wrappers, and marshalled
 * sinks, which get them as blobs. The fixture attaches a wrapper registry, which direct sinks need
 * before they can be shown objects. The recording sinks advised through the fixture helpers write
 * into one shared list, so a test can compare the order across both tables. Advising has to come
 * before the call under test, and the registry has to be detached before it is closed.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/WrapCreators.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/context/ComGUI.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/variant/Variant.h"

using contexttest::RecordingGUISink;
using contexttest::RecordingMarshalSink;
using kv::ComPtr;

namespace {

// Every definition gets the same number 3, so the tests tell objects apart by name alone.
CDDDefinition BroadcastDef(const char* name, enumDDObjectKind kind) { return CDDDefinition(3, CStrPP(name), kind); }

class BroadcasterTest : public ::testing::Test {
protected:
  // Declared before the broadcaster, so it is destroyed after it; the broadcaster is handed only a
  // plain pointer to it.
  ComPtr<CWrapperRegistry> registry = CWrapperRegistry::Create();
  ComPtr<ComGUI> gui{new ComGUI()};
  // A plain reference into the object that gui holds. It keeps nothing alive and must not be used
  // once gui and the three interface pointers below are all released.
  IBRVGUISink& engine = *gui->EngineSink();
  ComPtr<IDDGUIManage> manage = kv::QueryAs<IDDGUIManage>(gui->GetUnknown());
  ComPtr<IDDGUI> face = kv::QueryAs<IDDGUI>(gui->GetUnknown());
  ComPtr<IDDGUIMarshal> marshalFace = kv::QueryAs<IDDGUIMarshal>(gui->GetUnknown());
  CDDMenu menu{BroadcastDef("MAIN_MENU", i_ddoKMenuDef)};
  std::vector<std::string> order;  // calls of every sink, tagged

  BroadcasterTest() { gui->Broadcast().SetWrapperRegistry(registry.Get()); }
  // The interface pointers are released only after this body, so the broadcaster can still exist
  // when the registry closes; that is why the registry is detached first. The null check serves
  // the test that has already let gui go.
  ~BroadcasterTest() override {
    if (gui) gui->Broadcast().SetWrapperRegistry(nullptr);
    gui = nullptr;
    registry->Close();
  }

  // Advises a sink whose calls land in the shared list under its tag. The id is not returned: a
  // fresh broadcaster numbers from 1, so tests name a sink by its place in the advise order. A
  // test that replaces onCall also loses this recording unless its own callback pushes to the
  // list.
  ComPtr<RecordingGUISink> Direct(const std::string& tag = "d") {
    ComPtr<RecordingGUISink> sink(new RecordingGUISink());
    sink->onCall = [this, tag](const std::string& call) { order.push_back(tag + ":" + call); };
    int32_t id = 0;
    EXPECT_EQ(manage->AdviseDirect(sink.Get(), &id), S_OK);
    return sink;
  }
  // The counterpart for the marshalled table. It draws ids from the same sequence as Direct, so
  // mixing the two helpers shifts the numbers a test must use.
  ComPtr<RecordingMarshalSink> Marshalled(const std::string& tag = "m") {
    ComPtr<RecordingMarshalSink> sink(new RecordingMarshalSink());
    sink->onCall = [this, tag](const std::string& call) { order.push_back(tag + ":" + call); };
    int32_t id = 0;
    EXPECT_EQ(manage->AdviseMarshal(sink.Get(), &id), S_OK);
    return sink;
  }
};

}  // namespace

// One counter serves both tables, so the direct sink gets 1 and the marshalled one 2. Un-advising
// 2 in the direct table fails and leaves the marshalled sink in place, which the StartMenu call
// proves by still reaching it. A second un-advise of the same id fails as well.
TEST_F(BroadcasterTest, AdviseIdsAreSharedByBothTables) {
  ComPtr<RecordingGUISink> direct(new RecordingGUISink());
  ComPtr<RecordingMarshalSink> marshalled(new RecordingMarshalSink());
  int32_t first = 0, second = 0;
  EXPECT_EQ(manage->AdviseDirect(direct.Get(), &first), S_OK);
  EXPECT_EQ(manage->AdviseMarshal(marshalled.Get(), &second), S_OK);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(manage->UnAdviseDirect(2), E_FAIL);  // not in the direct table
  engine.StartMenu(0, &menu);
  EXPECT_EQ(direct->calls.size(), 1u);
  EXPECT_EQ(marshalled->calls.size(), 1u);
  EXPECT_EQ(manage->UnAdviseMarshal(2), S_OK);
  EXPECT_EQ(manage->UnAdviseMarshal(2), E_FAIL);
  EXPECT_EQ(manage->AdviseDirect(nullptr, &first), E_POINTER);
  EXPECT_EQ(manage->AdviseMarshal(marshalled.Get(), nullptr), E_POINTER);
}

// The table served first depends on the operation: StartMenu goes to the marshalled sinks first,
// StopEditItem and LockUpdate to the direct ones first, and RefreshView to direct sinks only.
// Changing the order of one operation breaks the expected list.
TEST_F(BroadcasterTest, EachOperationReachesTheTablesInItsOrder) {
  auto direct = Direct();
  auto marshalled = Marshalled();
  CDDDefinition context = BroadcastDef("RANGE", i_ddoKRecordDef);
  CDDDefinition item = BroadcastDef("RANGE_LOW", i_ddoKVariableDef);
  engine.StartMenu(0, &menu);
  CMarshalObject<CDDMenu> received;
  ASSERT_TRUE(received.Read(marshalled->lastBlobs.at(0)));  // the marshalled sink got the menu as a blob
  EXPECT_EQ(received.Get()->getcDefinition()->getName().str(), "MAIN_MENU");
  engine.StopEditItem(&context, 1, &item);
  engine.SetLockUpdate(true);
  engine.RefreshView();
  engine.NotifyConnectionStatusChange(true);
  engine.SetLanguageIdentifier("de");
  engine.OnLockDataSet("user");
  EXPECT_EQ(order,
            (std::vector<std::string>{"m:StartMenu(0)", "d:StartMenu(0,MAIN_MENU)", "d:StopEditItem(RANGE,1,RANGE_LOW)",
                                      "m:StopEditItem(1)", "d:LockUpdate(1)", "m:LockUpdate(1)", "d:RefreshView",
                                      "m:NotifyConnectionStatusChange(1)", "d:NotifyConnectionStatusChange(1)",
                                      "m:GUILanguageIdentifier(de)", "d:LanguageIdentifier(de)",
                                      "m:OnLockDataSet(user)", "d:OnLockDataSet(user)"}));
  // The broadcaster remembers the last value set, and the engine's side and the client face read
  // the same one.
  EXPECT_TRUE(engine.GetLockUpdate());
  bool value = false;
  EXPECT_EQ(face->get_LockUpdate(&value), S_OK);
  EXPECT_TRUE(value);
}

// The sink with id 2 is removed while sink 1 is being called, before its own turn, so a fan-out
// has to check that a sink is still advised just before calling it. The sink added at the same
// moment has to wait for the next operation.
TEST_F(BroadcasterTest, ASinkUnAdvisedDuringAFanOutIsNotCalledAfterwards) {
  auto first = Direct("1");
  auto second = Direct("2");
  ComPtr<RecordingGUISink> late(new RecordingGUISink());
  // This replaces the recording callback, so the checks below read each sink's own calls and not
  // the shared list.
  first->onCall = [&](const std::string&) {
    EXPECT_EQ(manage->UnAdviseDirect(2), S_OK);
    int32_t id = 0;
    EXPECT_EQ(manage->AdviseDirect(late.Get(), &id), S_OK);
  };
  engine.StartMenu(1, &menu);
  EXPECT_EQ(first->calls.size(), 1u);
  EXPECT_TRUE(second->calls.empty());
  EXPECT_TRUE(late->calls.empty());  // advised during the fan-out
}

// More sinks than a fan-out keeps on the stack: each is called once, in advise order, and one
// un-advised during the fan-out is skipped.
TEST_F(BroadcasterTest, ManySinksAreEachCalledOnceInTheirOrder) {
  std::vector<ComPtr<RecordingGUISink>> sinks;
  // Sinks are advised in turn from a fresh broadcaster, so tag and id agree: the sink tagged "7"
  // has id 7.
  for (int i = 1; i <= 12; ++i) sinks.push_back(Direct(std::to_string(i)));
  // Pushes its own entry because it replaces the recording callback, then removes sink 7 before
  // its turn. Of the 12 sinks, 11 entries remain, with 6 followed by 8.
  sinks[0]->onCall = [&](const std::string& call) {
    order.push_back("1:" + call);
    EXPECT_EQ(manage->UnAdviseDirect(7), S_OK);
  };
  engine.StartMenu(1, &menu);
  std::vector<std::string> expected;
  for (int i = 1; i <= 12; ++i)
    if (i != 7) expected.push_back(std::to_string(i) + ":StartMenu(1,MAIN_MENU)");
  EXPECT_EQ(order, expected);
}

TEST_F(BroadcasterTest, QueryDisconnectSurvivesUnAdviseAndStopsAtTheFirstRefusal) {
  auto first = Direct("1");
  auto second = Direct("2");
  auto marshalled = Marshalled();
  // The callback runs again in the second query, where un-advising id 2 once more would return
  // E_FAIL; the flag limits it to the first.
  bool unadvised = false;
  first->onCall = [&](const std::string& call) {
    order.push_back("1:" + call);
    if (call == "QueryDisconnect" && !unadvised) {
      EXPECT_EQ(manage->UnAdviseDirect(2), S_OK);
      unadvised = true;
    }
  };
  // Un-advising id 2 from inside the query now drops the last reference to that sink while the
  // broadcaster is still going through its sinks, so the walk must not depend on the table keeping
  // it alive.
  second.Reset();  // the table holds the only reference
  EXPECT_TRUE(engine.QueryDisconnect());
  EXPECT_EQ(order, (std::vector<std::string>{"1:QueryDisconnect", "m:QueryGUIDisconnect"}));
  order.clear();
  // With the first sink refusing, the marshalled sink is not asked at all. The refusal travels in
  // the out value, while the call itself still returns S_OK.
  first->queryDisconnectAnswer = false;
  bool answer = true;
  EXPECT_EQ(face->QueryDisconnect(&answer), S_OK);
  EXPECT_FALSE(answer);
  EXPECT_EQ(order, (std::vector<std::string>{"1:QueryDisconnect"}));
}

// The message control hears Disconnect too, although it is in neither table, and is then let go:
// its count of 1 is the test's own pointer. Sinks in the tables stay, so the direct one ends with
// two calls, Disconnect and StartMenu.
TEST_F(BroadcasterTest, DisconnectTellsEverySinkAndDropsTheMessageControl) {
  auto direct = Direct();
  auto marshalled = Marshalled();
  auto control = ComPtr<RecordingGUISink>(new RecordingGUISink());
  EXPECT_EQ(manage->put_MessageControl(control.Get()), S_OK);
  bool result = false;
  EXPECT_EQ(face->Disconnect(&result), S_OK);
  EXPECT_TRUE(result);
  EXPECT_EQ(order, (std::vector<std::string>{"d:Disconnect", "m:GUIDisconnect"}));
  EXPECT_EQ(control->calls, (std::vector<std::string>{"Disconnect"}));
  EXPECT_EQ(control->RefCount(), 1u);  // released
  engine.StartMenu(0, &menu);          // the sinks stay advised
  EXPECT_EQ(direct->calls.size(), 2u);
}

// While a message control is set it takes the message alone, and neither table is called. Once it
// is cleared, the message goes to the marshalled sink and then to the direct one, whose answer
// comes back.
TEST_F(BroadcasterTest, TheMessageControlAloneAnswersUserMessages) {
  auto control = ComPtr<RecordingGUISink>(new RecordingGUISink());
  control->messageAnswer = i_BI_ABORT;
  EXPECT_EQ(manage->put_MessageControl(control.Get()), S_OK);
  // No direct sink: the message still reaches the control and its answer comes back.
  EXPECT_EQ(engine.ShowUserMessage(i_ddmIInformation, "T", "P", nullptr, "H", -1), i_BI_ABORT);
  ASSERT_EQ(control->calls.size(), 1u);
  EXPECT_EQ(control->calls[0], "ShowUserMessage(64,T,P,<none>,H,-1)");
  auto direct = Direct();
  auto marshalled = Marshalled();
  EXPECT_EQ(engine.ShowUserMessage(i_ddmIInformation, "T", "P", nullptr, "H", -1), i_BI_ABORT);
  EXPECT_EQ(control->calls.size(), 2u);
  EXPECT_TRUE(direct->calls.empty());
  EXPECT_TRUE(marshalled->calls.empty());
  EXPECT_EQ(manage->put_MessageControl(nullptr), S_OK);
  direct->messageAnswer = i_BI_CONTINUE;
  EXPECT_EQ(engine.ShowUserMessage(i_ddmIInformation, "T", "P", nullptr, "H", -1), i_BI_CONTINUE);
  EXPECT_EQ(order,
            (std::vector<std::string>{"m:ShowUserMessage(64,T,P,H,-1)", "d:ShowUserMessage(64,T,P,<none>,H,-1)"}));
}

// Lock objects and the engine's own lock share one count. It rises to 3 here, and only the step
// from 0 to 1 and the step from 1 to 0 are told to the sinks. Releasing the first object and the
// engine lock leaves 1, so the interface is still locked until the second object goes.
TEST_F(BroadcasterTest, TwoLockObjectsLockOnceAndUnlockOnce) {
  auto direct = Direct();
  auto marshalled = Marshalled();
  ComPtr<IUnknown> first, second;
  ASSERT_EQ(manage->GetLockObject(first.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(manage->GetLockObject(second.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(kv::QueryAs<IBRVLockObj>(first.Get()));
  bool locked = false;
  EXPECT_EQ(manage->IsLocked(&locked), S_OK);
  EXPECT_TRUE(locked);
  std::unique_ptr<CGUILock> engineLock(engine.Lock());
  first.Reset();
  engineLock.reset();
  EXPECT_TRUE(engine.IsLocked());
  second.Reset();
  EXPECT_FALSE(engine.IsLocked());
  EXPECT_EQ(order, (std::vector<std::string>{"m:LockGUI", "d:LockGUI", "m:UnlockGUI", "d:UnlockGUI"}));
  // Clients cannot lock or unlock directly through either face; they hold a lock object, whose
  // release ends the lock.
  EXPECT_EQ(face->LockGUI(), E_ACCESSDENIED);
  EXPECT_EQ(marshalFace->UnlockGUI(), E_ACCESSDENIED);
}

// A lock must cope with its broadcaster being gone when it is released. All four pointers have to
// be dropped to destroy the broadcaster, and from then on the engine reference is dangling, which
// is why both locks are taken beforehand.
TEST_F(BroadcasterTest, LocksMayOutliveTheBroadcaster) {
  auto direct = Direct();
  ComPtr<IUnknown> lockObject;
  ASSERT_EQ(manage->GetLockObject(lockObject.ReleaseAndGetAddressOf()), S_OK);
  std::unique_ptr<CGUILock> engineLock(engine.Lock());
  manage = nullptr;
  face = nullptr;
  marshalFace = nullptr;
  gui = nullptr;  // the broadcaster goes first
  // Clears the LockGUI call recorded earlier, so that anything found below can only come from
  // releasing the locks.
  direct->calls.clear();
  lockObject.Reset();
  engineLock.reset();
  EXPECT_TRUE(direct->calls.empty());  // nobody is told
}

// The recording sink holds on to the wrapper it was given. The wrapper object itself lives on, but
// its link to the menu ends with the call, so later requests fail instead of reaching an object
// that may be gone.
TEST_F(BroadcasterTest, AWrapperKeptPastTheCallAnswersEFail) {
  auto direct = Direct();
  engine.StartMenu(0, &menu);
  ASSERT_TRUE(direct->lastObject);
  auto kept = kv::QueryAs<ICDDObject>(direct->lastObject.Get());
  ASSERT_TRUE(kept);
  ComPtr<ICDDDefinition> definition;
  EXPECT_EQ(kept->get_Definition(definition.ReleaseAndGetAddressOf()), E_FAIL);
  EXPECT_EQ(direct->calls[0], "StartMenu(0,MAIN_MENU)");  // valid during the call
}

// The wrapper of a showing serves the next showing only when nobody kept it or anything made
// from it: whatever a sink kept fails after its call and never shows a later object.
TEST_F(BroadcasterTest, EachShowingShowsItsObjectWhateverEarlierSinksKept) {
  CDDMenu first{BroadcastDef("FIRST", i_ddoKMenuDef)};
  CDDMenu second{BroadcastDef("SECOND", i_ddoKMenuDef)};
  CDDMenu third{BroadcastDef("THIRD", i_ddoKMenuDef)};
  // What the sink still holds after the first showing: nothing at all, the wrapper itself, or only
  // a definition obtained from the wrapper. The last case matters because the wrapper looks
  // released although something made from it is still in use.
  enum class Keeps { nothing, wrapper, part };
  for (const Keeps keeps : {Keeps::nothing, Keeps::wrapper, Keeps::part}) {
    SCOPED_TRACE(static_cast<int>(keeps));
    ComPtr<RecordingGUISink> direct(new RecordingGUISink());
    int32_t id = 0;
    ASSERT_EQ(manage->AdviseDirect(direct.Get(), &id), S_OK);
    ComPtr<ICDDDefinition> part;
    direct->onCall = [&](const std::string&) {
      auto object = kv::QueryAs<ICDDObject>(direct->lastObject.Get());
      if (keeps == Keeps::part && !part) {
        ASSERT_EQ(object->get_Definition(part.ReleaseAndGetAddressOf()), S_OK);
      }
      // Lets the wrapper go inside the call, since the sink would otherwise keep it in lastObject
      // and each case would turn into the wrapper case.
      if (keeps != Keeps::wrapper) direct->lastObject = nullptr;
    };
    engine.ShowObject(0, &first);
    // Null except in the wrapper case, where it carries the first showing's wrapper across the
    // next two.
    const ComPtr<IUnknown> kept = direct->lastObject;
    // From here on the sink keeps nothing, so whatever is still held dates from the first showing.
    direct->onCall = [&](const std::string&) { direct->lastObject = nullptr; };
    engine.ShowObject(1, &second);
    engine.ShowObject(0, &third);
    EXPECT_EQ(direct->calls,
              (std::vector<std::string>{"ShowObject(0,FIRST)", "ShowObject(1,SECOND)", "ShowObject(0,THIRD)"}));
    std::string name;
    if (keeps == Keeps::part) {
      EXPECT_EQ(part->get_Name(&name), E_FAIL);
    }
    if (keeps == Keeps::wrapper) {
      EXPECT_EQ(contexttest::WrappedName(kv::QueryAs<ICDDObject>(kept.Get()).Get()), "<failed>");
    }
    // The callback refers to locals of this round, so the sink must leave the table before they go
    // out of scope. The id is taken from AdviseDirect because it grows with each round.
    EXPECT_EQ(manage->UnAdviseDirect(id), S_OK);
  }
}

// The wrapper kept for the next showing lets its registry go when the broadcaster does.
TEST_F(BroadcasterTest, AKeptWrapperLetsItsRegistryGo) {
  auto direct = Direct();
  // The sink drops its reference during the call, so it is not the sink that could keep the
  // wrapper, and through it the registry, alive.
  direct->onCall = [&](const std::string&) { direct->lastObject = nullptr; };
  // Taken while the fixture's registry is alive, so the second registry raises the count by one
  // and must bring it back to this value once it is swapped out, closed and released.
  const int32_t before = CWrapperRegistry::LiveCount();
  {
    ComPtr<CWrapperRegistry> other = CWrapperRegistry::Create();
    gui->Broadcast().SetWrapperRegistry(other.Get());
    engine.ShowObject(0, &menu);
    gui->Broadcast().SetWrapperRegistry(registry.Get());
    other->Close();
  }
  EXPECT_EQ(CWrapperRegistry::LiveCount(), before);
  engine.ShowObject(1, &menu);
  EXPECT_EQ(direct->calls, (std::vector<std::string>{"ShowObject(0,MAIN_MENU)", "ShowObject(1,MAIN_MENU)"}));
}

// A showing inside a showing (a sink that makes the engine show another object) gets a wrapper of
// its own; both show their objects, and the signals' transactions the same.
TEST_F(BroadcasterTest, AShowingInsideAShowingHasItsOwnWrapper) {
  CDDMenu inner{BroadcastDef("INNER", i_ddoKMenuDef)};
  auto direct = Direct();
  // Runs for every call to the sink, including the nested one. Only the text of the outer showing
  // starts another, so the inner call, recorded as ShowObject(1,INNER), returns at once and the
  // recursion ends there.
  direct->onCall = [&](const std::string& call) {
    // Taken into a local before the nested showing, which overwrites lastObject.
    const auto outer = kv::QueryAs<ICDDObject>(direct->lastObject.Get());
    direct->lastObject = nullptr;
    if (call != "ShowObject(0,MAIN_MENU)") return;
    engine.ShowObject(1, &inner);
    EXPECT_EQ(contexttest::WrappedName(outer.Get()), "MAIN_MENU");  // still its object
  };
  engine.ShowObject(0, &menu);
  engine.ShowObject(0, &inner);
  CDDTransactionDef seven(7), eight(8);
  engine.CommunicationSignal(i_csStarted, &seven);
  engine.CommunicationSignal(i_csFinished, &eight);
  EXPECT_EQ(direct->calls,
            (std::vector<std::string>{"ShowObject(0,MAIN_MENU)", "ShowObject(1,INNER)", "ShowObject(0,INNER)",
                                      "CommunicationSignal(0,7)", "CommunicationSignal(4,8)"}));
}

// Marshalled sinks need no registry, since they get blobs. Direct sinks miss StartMenu, and
// OnLockDataSet too although it carries only a string, while NotifyConnectionStatusChange still
// reaches them.
TEST_F(BroadcasterTest, WithoutARegistryDirectSinksGetNoObjectCalls) {
  gui->Broadcast().SetWrapperRegistry(nullptr);
  auto direct = Direct();
  auto marshalled = Marshalled();
  engine.StartMenu(0, &menu);
  engine.OnLockDataSet("u");
  engine.NotifyConnectionStatusChange(false);
  EXPECT_EQ(order,
            (std::vector<std::string>{"m:StartMenu(0)", "m:OnLockDataSet(u)", "m:NotifyConnectionStatusChange(0)",
                                      "d:NotifyConnectionStatusChange(0)"}));
}

TEST(GetComGUITest, ABroadcasterWithoutRegistryServesOnlyMarshalledSinksWithObjects) {
  // The caller owns what GetComGUI returns, hence the unique_ptr.
  std::unique_ptr<IBRVGUISink> sink(GetComGUI());
  ASSERT_TRUE(sink);
  auto* broadcast = dynamic_cast<CGUIBroadcast*>(sink.get());
  ASSERT_TRUE(broadcast);
  ComPtr<RecordingGUISink> direct(new RecordingGUISink());
  ComPtr<RecordingMarshalSink> marshalled(new RecordingMarshalSink());
  broadcast->AdviseDirect(direct.Get());
  broadcast->AdviseMarshal(marshalled.Get());
  CDDVariable variable(BroadcastDef("PRESSURE", i_ddoKVariableDef));
  sink->ShowObject(0, &variable);
  EXPECT_TRUE(direct->calls.empty());
  ASSERT_EQ(marshalled->calls, (std::vector<std::string>{"ShowObject(0)"}));
  // Reads the blob back to show that it records the kind of object: what comes out is again a
  // variable, although it is read as a plain CDDObject.
  std::unique_ptr<CDDObject> item = ReadObjectPtrBlob(marshalled->lastBlobs.at(0));
  ASSERT_TRUE(item && item->CastToVariable());
}

// Follows a value out and back. The variable starts at 1.0 and travels as a blob, the marshalled
// sink writes 7.5 into its copy and replaces the blob, and the broadcaster puts that value into
// the engine's variable. The direct sink is called afterwards and so already sees 7.5.
TEST_F(BroadcasterTest, AValueEnteredOnAnotherThreadComesBackIntoTheEnginesVariable) {
  auto marshalled = Marshalled();
  marshalled->onMessage = [](DDBlob* blob) {
    CMarshalObject<CDDVariable> copy;
    ASSERT_TRUE(copy.Read(*blob));
    copy.Get()->putValue(CDDCommonVariant(7.5));
    CMarshalBuffer back;
    back.Write(copy.Get());
    *blob = back.Release();
  };
  auto direct = Direct();
  double seenByDirect = 0;
  direct->onMessage = [&](ICDDVariable* input) {
    ASSERT_TRUE(input);
    Variant value;
    kv::ComPtr<ICDDCommonVariant> view;
    ASSERT_EQ(input->get_Value(view.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(view->get_ValueAsVariant(&value), S_OK);
    seenByDirect = value.R8();
  };
  CDDVariable variable(BroadcastDef("INPUT", i_ddoKVariableDef));
  variable.putValue(CDDCommonVariant(1.0));
  EXPECT_EQ(engine.ShowUserMessage(i_ddmIInput, "T", "P", &variable, "", -1), i_BI_SUCCESS);
  EXPECT_DOUBLE_EQ(variable.getValue()->getDouble(), 7.5);
  EXPECT_DOUBLE_EQ(seenByDirect, 7.5);

  // The same road through the broadcaster's own marshalled face, as a foreign thread calls it.
  marshalled->onMessage = [](DDBlob* blob) {
    CMarshalObject<CDDVariable> copy;
    ASSERT_TRUE(copy.Read(*blob));
    copy.Get()->putValue(CDDCommonVariant(9.0));
    CMarshalBuffer back;
    back.Write(copy.Get());
    *blob = back.Release();
  };
  CMarshalBuffer out;
  out.Write(&variable);
  // The blob is both input and output. The face never sees the local variable, so the 9.0 has to
  // be read from the blob afterwards.
  DDBlob blob = out.Release();
  i_enumDDBuiltinResponses result = i_BI_ERROR;
  EXPECT_EQ(marshalFace->ShowUserMessage(i_ddmIInput, "T", "P", &blob, "", -1, &result), S_OK);
  EXPECT_EQ(result, i_BI_SUCCESS);
  CMarshalObject<CDDVariable> back;
  ASSERT_TRUE(back.Read(blob));
  EXPECT_DOUBLE_EQ(back.Get()->getValue()->getDouble(), 9.0);
  // Both handlers assert an input variable, so they are taken off before the calls whose blob
  // holds none.
  marshalled->onMessage = nullptr;
  direct->onMessage = nullptr;
  DDBlob none = AbsentObjectBlob();
  EXPECT_EQ(marshalFace->ShowUserMessage(i_ddmIInput, "T", "P", &none, "", -1, &result), S_OK);
  EXPECT_EQ(marshalFace->ShowUserMessage(i_ddmIInput, "T", "P", &none, "", -1, nullptr), E_POINTER);
}

// Whether an absent object is accepted depends on the operation: ShowObject and UpdateMenu refuse
// it with E_FAIL, while CommunicationSignal takes it and the sink records -1 for the transaction.
// Refused calls reach no sink, so only three entries remain.
TEST_F(BroadcasterTest, TheMarshalledFaceRebuildsObjectsAndRefusesBadBlobs) {
  auto direct = Direct();
  CDDVariable variable(BroadcastDef("PRESSURE", i_ddoKVariableDef));
  EXPECT_EQ(marshalFace->ShowObject(i_ddmaTOnline, WriteObjectPtrBlob(&variable)), S_OK);
  EXPECT_EQ(marshalFace->ShowObject(i_ddmaTOnline, AbsentObjectBlob()), E_FAIL);
  EXPECT_EQ(marshalFace->ShowObject(i_ddmaTOnline, DDBlob{1, 2, 3}), E_FAIL);
  CMarshalBuffer menuBlob;
  menuBlob.Write(&menu);
  EXPECT_EQ(marshalFace->UpdateMenu(i_ddmaTOffline, menuBlob.Bytes()), S_OK);
  EXPECT_EQ(marshalFace->UpdateMenu(i_ddmaTOffline, AbsentObjectBlob()), E_FAIL);
  EXPECT_EQ(marshalFace->CommunicationSignal(i_csStarted, AbsentObjectBlob()), S_OK);
  EXPECT_EQ(direct->calls, (std::vector<std::string>{"ShowObject(0,PRESSURE)", "UpdateMenu(1,MAIN_MENU)",
                                                     "CommunicationSignal(0,-1)"}));
}

// The face accepts a wrapper only while its loan runs, and afterwards answers E_INVALIDARG even
// though the caller still holds the pointer. Null is judged per operation: refused for StartMenu
// and StopEditItem, allowed for CommunicationSignal and for the variable of ShowUserMessage.
TEST_F(BroadcasterTest, TheClientFaceTakesThisLibrarysWrappersOnly) {
  auto direct = Direct();
  CWrapperLoan loan;
  auto wrapper = WrapCDDMenu(&menu, registry.Get(), loan);
  EXPECT_EQ(face->StartMenu(i_ddmaTOnline, wrapper.Get()), S_OK);
  EXPECT_EQ(face->StartMenu(i_ddmaTOnline, nullptr), E_INVALIDARG);
  EXPECT_EQ(face->CommunicationSignal(i_csFinished, nullptr), S_OK);  // an empty transaction
  EXPECT_EQ(face->StopEditItem(nullptr, 0, nullptr), E_POINTER);
  EXPECT_EQ(face->NotifyConnectionStatusChange(true), S_OK);
  i_enumDDBuiltinResponses result = i_BI_ERROR;
  EXPECT_EQ(face->ShowUserMessage(i_ddmIQuestion, "T", "P", nullptr, "H", 5, &result), S_OK);
  EXPECT_EQ(face->ShowUserMessage(i_ddmIQuestion, "T", "P", nullptr, "H", 5, nullptr), E_POINTER);
  bool refreshed = false;
  EXPECT_EQ(face->RefreshView(&refreshed), S_OK);
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(direct->calls, (std::vector<std::string>{"StartMenu(0,MAIN_MENU)", "CommunicationSignal(4,-1)",
                                                     "NotifyConnectionStatusChange(1)",
                                                     "ShowUserMessage(32,T,P,<none>,H,5)", "RefreshView"}));
  loan.End();
  EXPECT_EQ(face->StartMenu(i_ddmaTOnline, wrapper.Get()), E_INVALIDARG);  // its loan has ended
}

// The text is passed from sink to sink, each adding to it: "<doc>" becomes "<doc><a/>", the second
// sink offers no printing and is skipped without an error, and the third makes it "<doc><a/><b/>".
TEST_F(BroadcasterTest, DocumentationPassesThroughEveryDirectSinkThatPrints) {
  auto first = Direct("1");
  auto silent = Direct("2");
  auto last = Direct("3");
  first->printText = "<a/>";
  silent->hasPrint = false;
  last->printText = "<b/>";
  last->printAnswer = false;
  auto print = kv::QueryAs<IDDPrint>(gui->GetUnknown());
  ASSERT_TRUE(print);
  std::string data = "<doc>";
  bool result = true;
  EXPECT_EQ(print->GetDocumentation(5, "html", &data, &result), S_OK);
  EXPECT_EQ(data, "<doc><a/><b/>");
  EXPECT_FALSE(result);  // the last answer
  EXPECT_EQ(print->GetDocumentation(5, "html", nullptr, &result), E_POINTER);
}

// COM requires that asking any interface of an object for IUnknown gives the same pointer, since
// clients compare objects that way. The object has several interfaces, each with its own IUnknown
// base, so the cast names the one that serves as identity.
TEST_F(BroadcasterTest, IdentityIsTheManageFace) {
  ComPtr<IUnknown> unknown = kv::QueryAs<IUnknown>(face.Get());
  EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(manage.Get()));
  EXPECT_TRUE(kv::QueryAs<IDDPrint>(unknown.Get()));
  EXPECT_FALSE(kv::QueryAs<IDDTracer>(unknown.Get()));
}
