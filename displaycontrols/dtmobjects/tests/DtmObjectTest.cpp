// Binding DTM objects to the observers: offline flag by mode, attach failures, enabling and
// switching, suspension, detaching, writes inside an edit, and assignment.

#include <gtest/gtest.h>

#include "displaycontrols/dtmobjects/DtmItemObject.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "guixml/GuiXmlTypes.h"

namespace {

using kv::dtm::CDtmItemObject;
using kv::dtm::CTreeDtmObject;
using kv::gftest::CallLog;
using kv::gftest::FakeObjectId;
using kv::gftest::FakeObserverManager;
using kv::gftest::RecordingCallback;
using kv::gftest::RecordingProcessing;
using Calls = std::vector<std::string>;

// The log is declared first because the manager is built with it. Everything that writes to this
// one log can be compared in a single ordered list of calls.
struct Rig {
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  kv::ComPtr<FakeObserverManager> manager = kv::MakeCom<FakeObserverManager>(log);
  kv::ComPtr<RecordingCallback> callback = kv::MakeCom<RecordingCallback>();
};

TEST(DtmObject, AttachAsksTheOfflineFlagOfTheAccessMode) {
  Rig rig;
  CTreeDtmObject object(3);
  object.SetCallbackId(0, 7);
  object.SetCallbackId(1, 8);
  EXPECT_EQ(object.AttachObserver("PV", rig.manager.Get(), rig.callback.Get(), 0), S_OK);
  // Null pointers are enough here: the manager and callback kept from the first call also serve
  // the second mode.
  EXPECT_EQ(object.AttachObserver("PV", nullptr, nullptr, 1), S_OK);
  // Mode 0 asks with flag 1 and mode 1 with flag 0. The 3 given to the constructor selects the
  // observer, 7 and 8 are the callback identifiers set for the two modes, and "=1" is the handle
  // that Attach gave out.
  EXPECT_EQ(rig.log->Calls(),
            (Calls{"Manager.GetObjectID(1,PV)", "Manager.GetObjectObserver(id(1,PV))", "id(1,PV).GetObserver(3)",
                   "id(1,PV).3.Attach(7)=1", "Manager.GetObjectID(0,PV)", "Manager.GetObjectObserver(id(0,PV))",
                   "id(0,PV).GetObserver(3)", "id(0,PV).3.Attach(8)=1"}));
  EXPECT_TRUE(object.IsAttached(0));
  EXPECT_FALSE(object.IsEnabled(0));  // attaching does not enable
  EXPECT_EQ(object.DetachObservers(), S_OK);
}

TEST(DtmObject, WithoutManagerOrCallbackNothingIsAsked) {
  Rig rig;
  // Each object lacks one of the two pieces. That is answered with S_FALSE, not an error, and the
  // empty log shows that the check comes before the first manager call.
  CTreeDtmObject withoutManager(1), withoutCallback(1);
  EXPECT_EQ(withoutManager.AttachObserver("PV", nullptr, rig.callback.Get(), 0), S_FALSE);
  EXPECT_EQ(withoutCallback.AttachObserver("PV", rig.manager.Get(), nullptr, 0), S_FALSE);
  EXPECT_TRUE(rig.log->Calls().empty());
  // What a failed call was given is kept: the missing piece completes the binding later.
  EXPECT_EQ(withoutManager.AttachObserver("PV", rig.manager.Get(), nullptr, 0), S_OK);
  EXPECT_EQ(withoutManager.DetachObservers(), S_OK);
}

TEST(DtmObject, TheFirstManagerAndCallbackStay) {
  Rig rig;
  auto other = kv::MakeCom<FakeObserverManager>(rig.log);
  auto otherCallback = kv::MakeCom<RecordingCallback>();
  CTreeDtmObject object(1);
  ASSERT_EQ(object.AttachObserver("PV", rig.manager.Get(), rig.callback.Get(), 0), S_OK);
  // The second call offers another manager and callback. It succeeds, but both are ignored: mode 1
  // is bound through the manager of the first call.
  ASSERT_EQ(object.AttachObserver("PV", other.Get(), otherCallback.Get(), 1), S_OK);
  EXPECT_EQ(object.GetSdkManager(), rig.manager.Get());
  EXPECT_EQ(object.ActivateAccess(1), S_OK);
  // Flag 0 is that of mode 1, activated just above. The value must arrive at the callback of the
  // first attach, although mode 1 was attached with the other one.
  rig.manager->Observer(0, "PV", 1)->Notify(Variant(int32_t{5}));
  EXPECT_EQ(rig.callback->notifications.size(), 1u);
  EXPECT_TRUE(otherCallback->notifications.empty());
  EXPECT_EQ(object.DetachObservers(), S_OK);
}

// One way to make an attach fail. The script breaks a single step of the fake manager before the
// object uses it; the name only labels the case in a failure message.
struct AttachFailure {
  const char* name;
  void (*script)(FakeObserverManager&);
};

TEST(DtmObject, AFailedStepReleasesTheModeAndTheNextAttachStartsAgain) {
  // The cases follow the order of the attach: identifier, object observer, observer. The second
  // one reports no error but hands over no identifier, which must count as a failure too.
  const AttachFailure cases[] = {
      {"GetObjectID fails", [](FakeObserverManager& m) { m.failGetObjectID = E_FAIL; }},
      {"GetObjectID without id", [](FakeObserverManager& m) { m.objectIdWithoutResult = true; }},
      {"GetObjectObserver fails", [](FakeObserverManager& m) { m.failGetObjectObserver = E_UNEXPECTED; }},
      {"GetObserver fails", [](FakeObserverManager& m) { m.ObjectObserver(1, "PV")->failGetObserver = E_NOTIMPL; }},
  };
  for (const AttachFailure& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.script(*rig.manager);
    CTreeDtmObject object(1);
    // The result is E_FAIL whichever code the step gave: E_UNEXPECTED and E_NOTIMPL from the last
    // two cases are not passed on.
    EXPECT_EQ(object.AttachObserver("PV", rig.manager.Get(), rig.callback.Get(), 0), E_FAIL);
    EXPECT_FALSE(object.IsAttached(0));
    // In the last two cases the identifier had already been obtained when the later step failed,
    // so a half-finished attach must give it back.
    EXPECT_EQ(object.GetObjectId(0), nullptr);
    EXPECT_EQ(object.EnableObserver(0), S_FALSE);
    // Repaired, the next attach starts again at GetObjectID.
    rig.manager->failGetObjectID = S_OK;
    // Every switch is reset, whichever one the case had set, so the second attach runs the same
    // way for all cases.
    rig.manager->objectIdWithoutResult = false;
    rig.manager->failGetObjectObserver = S_OK;
    rig.manager->ObjectObserver(1, "PV")->failGetObserver = S_OK;
    rig.log->Clear();
    // The failed call keeps its manager and callback, so null pointers suffice. Only what belongs
    // to the mode was dropped.
    EXPECT_EQ(object.AttachObserver("PV", nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(rig.log->Calls().front(), "Manager.GetObjectID(1,PV)");
    EXPECT_EQ(object.DetachObservers(), S_OK);
  }
}

TEST(DtmObject, EnableActivateAndSwitch) {
  Rig rig;
  CTreeDtmObject object(1);
  EXPECT_EQ(object.EnableObserver(0), S_FALSE);  // unbound
  ASSERT_EQ(object.AttachObserver("PV", rig.manager.Get(), rig.callback.Get(), 0), S_OK);
  ASSERT_EQ(object.AttachObserver("PV", nullptr, nullptr, 1), S_OK);
  rig.log->Clear();
  EXPECT_EQ(object.EnableObserver(0), S_OK);
  EXPECT_EQ(object.EnableObserver(0), S_FALSE);  // already enabled: no second Enable
  // Switching turns the other mode off before it turns this one on; the log below fixes that
  // order. Repeating the call gives S_OK, whereas a repeated EnableObserver gives S_FALSE.
  EXPECT_EQ(object.ActivateAccess(1), S_OK);
  EXPECT_EQ(object.ActivateAccess(1), S_OK);  // nothing more
  EXPECT_EQ(rig.log->Calls(), (Calls{"id(1,PV).1.Enable(1)", "id(1,PV).1.Disable(1)", "id(0,PV).1.Enable(1)"}));
  EXPECT_FALSE(object.IsEnabled(0));
  EXPECT_TRUE(object.IsEnabled(1));
  EXPECT_EQ(object.DetachObservers(), S_OK);
}

TEST(DtmObject, SuspendMarksOnlyEnabledModesAndResumeActivatesThem) {
  Rig rig;
  CTreeDtmObject object(1);
  EXPECT_EQ(object.AttachObserver("PV", rig.manager.Get(), rig.callback.Get(), 0), S_OK);
  EXPECT_EQ(object.AttachObserver("PV", nullptr, nullptr, 1), S_OK);
  EXPECT_EQ(object.ActivateAccess(1), S_OK);
  // Mode 0 is attached but was never enabled, so it gets no mark. Mode 1 is disabled and marked,
  // which is how a later resume knows what to bring back.
  EXPECT_EQ(object.SuspendObservers(), S_OK);
  EXPECT_FALSE(object.IsSuspended(0));
  EXPECT_TRUE(object.IsSuspended(1));
  EXPECT_FALSE(object.IsEnabled(1));
  rig.log->Clear();
  // Resuming a mode without the mark succeeds and does nothing. Otherwise a resume over both modes
  // would enable one that was off before the suspension.
  EXPECT_EQ(object.ResumeObserver(0), S_OK);
  EXPECT_TRUE(rig.log->Calls().empty());
  EXPECT_EQ(object.ResumeObserver(1), S_OK);
  // One Enable and no Disable: resuming mode 1 finds no other mode enabled. The mark is cleared
  // with it.
  EXPECT_EQ(rig.log->Calls(), (Calls{"id(0,PV).1.Enable(1)"}));
  EXPECT_FALSE(object.IsSuspended(1));
  EXPECT_EQ(object.DetachObservers(), S_OK);
}

TEST(DtmObject, DetachReleasesEverythingAndClearsEnabled) {
  Rig rig;
  CTreeDtmObject object(4);
  object.SetCallbackId(0, 9);
  EXPECT_EQ(object.AttachObserver("PV", rig.manager.Get(), rig.callback.Get(), 0), S_OK);
  EXPECT_EQ(object.ActivateAccess(0), S_OK);
  rig.log->Clear();
  EXPECT_EQ(object.DetachObservers(), S_OK);
  // The enabled mode is detached directly by its handle, with no Disable before it. The object
  // then holds no kind, handle, callback identifier or manager, so a new binding has to supply
  // them again.
  EXPECT_EQ(rig.log->Calls(), (Calls{"id(1,PV).4.Detach(1)"}));
  EXPECT_EQ(object.GetObserverKind(), -1);
  EXPECT_EQ(object.GetHandle(0), 0);
  EXPECT_EQ(object.GetCallbackId(0), 0);
  EXPECT_FALSE(object.IsEnabled(0));
  EXPECT_EQ(object.GetSdkManager(), nullptr);
  EXPECT_EQ(rig.manager->Observer(1, "PV", 4)->clients.size(), 0u);

  // Detaching an object that was never attached succeeds as well and still resets its kind, here
  // from 2 to -1.
  CTreeDtmObject never(2);
  EXPECT_EQ(never.DetachObservers(), S_OK);
  EXPECT_EQ(never.GetObserverKind(), -1);
}

TEST(DtmObject, AttachingAnAttachedModeDetachesTheFirstAttachment) {
  Rig rig;
  CTreeDtmObject object(1);
  EXPECT_EQ(object.AttachObserver("PV", rig.manager.Get(), rig.callback.Get(), 0), S_OK);
  EXPECT_EQ(object.ActivateAccess(0), S_OK);
  // Mode 0 is already attached and enabled. One client remaining on the observer shows that the
  // first attachment was removed and not merely forgotten. The enabled flag goes with it, so the
  // mode must be activated again before use.
  ASSERT_EQ(object.AttachObserver("PV", nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(rig.manager->Observer(1, "PV", 1)->clients.size(), 1u);
  EXPECT_FALSE(object.IsEnabled(0));
  EXPECT_EQ(object.DetachObservers(), S_OK);
}

TEST(DtmObject, AssignmentSharesObserversAndKeepsTheTargetsValue) {
  Rig rig;
  CTreeDtmObject source(1);
  source.SetStatus(3);
  EXPECT_EQ(source.AttachObserver("PV", rig.manager.Get(), rig.callback.Get(), 0), S_OK);
  EXPECT_EQ(source.ActivateAccess(0), S_OK);
  CDtmItemObject item;  // a parameter object, to see that value stays
  CTreeDtmObject target(5);
  // The target's own kind 5 is replaced by 1, and handle, identifier, enabled flag and status are
  // taken over. Both objects now stand for the same attachment, with one handle between them.
  target = source;
  EXPECT_EQ(target.GetHandle(0), source.GetHandle(0));
  EXPECT_EQ(target.GetObjectId(0), source.GetObjectId(0));
  EXPECT_TRUE(target.IsEnabled(0));
  EXPECT_EQ(target.GetObserverKind(), 1);
  EXPECT_EQ(target.GetStatus(), 3);
  // The destructor of a copy does not detach: the source still delivers.
  { CTreeDtmObject copy(source); }
  rig.manager->Observer(1, "PV", 1)->Notify(Variant(int32_t{1}));
  EXPECT_EQ(rig.callback->notifications.size(), 1u);
  // One detach is enough for the shared attachment.
  EXPECT_EQ(source.DetachObservers(), S_OK);
}

// ---------------------------------------------------------------- writes

struct EditRig : Rig {
  // Writes to the log of the base Rig, which is constructed before this member. Processing calls
  // and observer calls therefore appear in one sequence.
  kv::ComPtr<RecordingProcessing> processing = kv::MakeCom<RecordingProcessing>(log);
  kv::ComPtr<FakeObjectId> menu = kv::MakeCom<FakeObjectId>(1, "MENU");
  CDtmItemObject item;
  // Attaches mode 0 only, so mode 1 has no item identifier in the edit tests. The attach calls are
  // cleared from the log, and expectations start with the first edit call.
  EditRig() {
    EXPECT_EQ(item.AttachObserver("PV", manager.Get(), callback.Get(), 0), S_OK);
    log->Clear();
  }
  // Sets the three things a write needs: the processing, the menu identifier of the mode and the
  // active flag. BeginEdit is bypassed, so no EnterMenuObject appears in the log.
  void Open() {
    item.SetDDProcessing(processing.Get());
    item.SetMenuObjectId(0, menu.Get());
    item.SetEditActive(true);
  }
};

TEST(DtmObject, WritesReachTheProcessingOnlyInsideAnOpenEdit) {
  EditRig rig;
  // Refused writes and a refused EndEdit return S_FALSE and leave no trace in the log compared at
  // the end.
  EXPECT_EQ(rig.item.WriteInt(5, 0, nullptr), S_FALSE);
  EXPECT_EQ(rig.item.EndEdit(0), S_FALSE);
  rig.Open();
  EXPECT_EQ(rig.item.WriteInt(5, 1, nullptr), S_FALSE);  // no identifier for the online mode
  auto status = kv::MakeCom<kv::sdktest::RecordingAsyncStatus>();
  EXPECT_EQ(rig.item.WriteInt(-5, 0, status.Get()), S_OK);
  EXPECT_EQ(rig.item.WriteUInt(7, 0, nullptr), S_OK);
  EXPECT_EQ(rig.item.WriteDouble(2.5, 0, nullptr), S_OK);
  EXPECT_EQ(rig.item.SendValue(nullptr, 0, nullptr), S_OK);  // empty value: runs a method
  EXPECT_EQ(rig.item.EndEdit(0), S_OK);
  EXPECT_FALSE(rig.item.IsEditActive());
  EXPECT_EQ(rig.item.WriteInt(1, 0, nullptr), S_FALSE);
  // The number before the colon is the variant type sent: 3 is VT_I4, 19 VT_UI4, 5 VT_R8 and 0
  // VT_EMPTY. Signed and unsigned writes must keep their own types. Only the first write passed a
  // status object.
  EXPECT_EQ(rig.log->Calls(), (Calls{"Processing.ExecuteMenuObject(id(1,MENU),id(1,PV),3:-5,status)",
                                     "Processing.ExecuteMenuObject(id(1,MENU),id(1,PV),19:7,null)",
                                     "Processing.ExecuteMenuObject(id(1,MENU),id(1,PV),5:2.5,null)",
                                     "Processing.ExecuteMenuObject(id(1,MENU),id(1,PV),0:,null)",
                                     "Processing.ExitMenuObject(id(1,MENU),id(1,PV),null)"}));
  EXPECT_EQ(rig.item.DetachObservers(), S_OK);
}

TEST(DtmObject, BeginEditOpensOnceAndOnlyWithEveryIdentifier) {
  EditRig rig;
  EXPECT_EQ(rig.item.BeginEdit(0), S_FALSE);  // no processing yet
  rig.item.SetDDProcessing(rig.processing.Get());
  EXPECT_EQ(rig.item.BeginEdit(0), S_FALSE);  // no menu identifier
  rig.item.SetMenuObjectId(0, rig.menu.Get());
  EXPECT_EQ(rig.item.BeginEdit(1), S_FALSE);  // no item identifier for the online mode
  // A refused EnterMenuObject comes back as S_FALSE, not as its own code, and leaves the edit
  // closed, so the same call can be tried again.
  rig.processing->enterResult = E_FAIL;
  EXPECT_EQ(rig.item.BeginEdit(0), S_FALSE);
  EXPECT_FALSE(rig.item.IsEditActive());
  rig.processing->enterResult = S_OK;
  EXPECT_EQ(rig.item.BeginEdit(0), S_OK);
  EXPECT_TRUE(rig.item.IsEditActive());
  EXPECT_EQ(rig.item.BeginEdit(0), S_FALSE);  // already open: no second EnterMenuObject
  EXPECT_EQ(rig.item.WriteInt(3, 0, nullptr), S_OK);
  EXPECT_EQ(rig.item.EndEdit(0), S_OK);
  // Two EnterMenuObject calls: the refused one and the successful one. The attempts with something
  // missing, and the one on the open edit, never got that far.
  EXPECT_EQ(rig.log->Calls(),
            (Calls{"Processing.EnterMenuObject(id(1,MENU),id(1,PV))", "Processing.EnterMenuObject(id(1,MENU),id(1,PV))",
                   "Processing.ExecuteMenuObject(id(1,MENU),id(1,PV),3:3,null)",
                   "Processing.ExitMenuObject(id(1,MENU),id(1,PV),null)"}));
  EXPECT_EQ(rig.item.DetachObservers(), S_OK);
}

TEST(DtmObject, WriteTextConvertsByVariableType) {
  struct Case {
    int32_t varType;
    const char* text;
    const char* call;  // null: nothing sent
  };
  // DOUBLE and FLOAT texts are parsed and sent as a number (VT_R8, 5). With "," as group
  // separator, " 1,234.5 " becomes 1234.5; an empty or partly numeric text such as "12abc" sends
  // nothing. The other two types go out as typed, as VT_BSTR (8), so "0x10" stays "0x10".
  const Case cases[] = {
      {kv::guixml::TYPE_DD_DOUBLE, "12.5", "ExecuteMenuObject(id(1,MENU),id(1,PV),5:12.5,null)"},
      {kv::guixml::TYPE_DD_FLOAT, " 1,234.5 ", "ExecuteMenuObject(id(1,MENU),id(1,PV),5:1234.5,null)"},
      {kv::guixml::TYPE_DD_FLOAT, "", nullptr},
      {kv::guixml::TYPE_DD_FLOAT, "abc", nullptr},
      {kv::guixml::TYPE_DD_FLOAT, "12abc", nullptr},
      {kv::guixml::TYPE_DD_UINT16, "0x10", "ExecuteMenuObject(id(1,MENU),id(1,PV),8:0x10,null)"},
      {kv::guixml::TYPE_DD_INT8_FP, "1.5", "ExecuteMenuObject(id(1,MENU),id(1,PV),8:1.5,null)"},
  };
  // The separators are process-wide, so they are fixed here; with those of the user's locale,
  // "1,234.5" could read differently.
  kv::dtm::SetLocaleSettings({".", ",", "%d.%m.%Y"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new rig for each case keeps the log to that case's single call.
    EditRig rig;
    rig.Open();
    rig.item.varType = c.varType;
    EXPECT_EQ(rig.item.WriteText(c.text, 0, nullptr), c.call ? S_OK : S_FALSE);
    EXPECT_EQ(rig.log->Calls(), c.call ? Calls{std::string("Processing.") + c.call} : Calls{});
    EXPECT_EQ(rig.item.DetachObservers(), S_OK);
  }
}

TEST(DtmObject, DetachClosesAnOpenEdit) {
  EditRig rig;
  rig.Open();
  EXPECT_EQ(rig.item.DetachObservers(), S_OK);
  // The edit is closed before the observer is detached: ExitMenuObject still names the item
  // identifier that the binding supplied.
  EXPECT_EQ(rig.log->Calls(), (Calls{"Processing.ExitMenuObject(id(1,MENU),id(1,PV),null)", "id(1,PV).1.Detach(1)"}));
  EXPECT_EQ(rig.item.GetDDProcessing(), nullptr);
}

// Fails the query for the status interface with another code than E_NOINTERFACE.
class RefusingStatus final : public kv::ComObject<RefusingStatus, ISDKObserverCallback> {
public:
  HRESULT ObserverNotify(int32_t, const Variant&) override { return S_OK; }

protected:
  // Only the query for the status interface is answered with E_UNEXPECTED; S_FALSE leaves the
  // other interfaces to the base class.
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    if (iid != kv::IidOf<ISDKAsyncStatus>()) return S_FALSE;
    *ppv = nullptr;
    return E_UNEXPECTED;
  }
};

TEST(DtmObject, AStatusObjectThatFailsItsQueryIsRaised) {
  EditRig rig;
  rig.Open();
  auto plain = kv::MakeCom<RecordingCallback>();  // answers E_NOINTERFACE: sent without status
  EXPECT_EQ(rig.item.WriteInt(1, 0, plain.Get()), S_OK);
  auto refusing = kv::MakeCom<RefusingStatus>();
  // An unexpected query failure leaves WriteInt as an exception, not as a result code.
  // IgnoreFailed only takes the result that would otherwise be returned.
  EXPECT_THROW(kv::IgnoreFailed(rig.item.WriteInt(1, 0, refusing.Get()), "WriteInt"), kv::dtm::ComCallError);
  // One call, from the plain callback: the status object is queried before anything is sent, so
  // the throwing write has no effect on the processing.
  EXPECT_EQ(rig.log->CallsOf("Processing.Execute").size(), 1u);
  EXPECT_EQ(rig.item.DetachObservers(), S_OK);
}

}  // namespace
