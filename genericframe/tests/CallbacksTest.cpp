// The callback objects: what each turns a notification into, the value callback's list object
// and conditional entries, the condition and label callbacks' protocols.

#include <gtest/gtest.h>

#include "genericframe/FrameCallbacks.h"
#include "genericframe/testsupport/FrameClasses.h"
#include "genericframe/testsupport/FrameFixture.h"
#include "genericframe/testsupport/NavigationFakes.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ErrorInfo.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::gframe;
using kv::gftest::CallLog;
using kv::gftest::RecordingNavigationCtrl;
using Calls = std::vector<std::string>;

// Shared by all tests here: the control classes the ProgIDs resolve to, and a recording navigation
// control that writes into the log the tests compare against. The control shares ownership of the
// log.
struct Rig {
  kv::gftest::FrameClasses classes;
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  kv::ComPtr<RecordingNavigationCtrl> nav = kv::MakeCom<RecordingNavigationCtrl>(log);

  // Uses EXPECT because a fatal ASSERT needs a function returning void. After a failed creation
  // the test goes on with whatever pointer came back, so the first failure printed is the one to
  // look at.
  template <class I>
  kv::ComPtr<I> Make(const char* progId) {
    kv::ComPtr<I> made;
    EXPECT_EQ(kv::CreateInstance(progId, &made), S_OK) << progId;
    return made;
  }
};

// Delivers a value the way an observer would, through ISDKObserverCallback rather than the
// callback's own interface. The callback has to answer that interface, since the query's result is
// used directly.
template <class I>
HRESULT Notify(const kv::ComPtr<I>& callback, int32_t id, const Variant& value) {
  return kv::QueryAs<ISDKObserverCallback>(callback.Get())->ObserverNotify(id, value);
}

// The pair 1, 7 given to SetEntry comes back as the first two arguments of each logged control
// call, which ties a notification to its tree item.
TEST(FrameCallbacks, SimpleConversions) {
  Rig rig;
  auto unit = rig.Make<IVQUnitCallback>(kUnitCallbackProgId);
  auto validity = rig.Make<IVQValidityCallback>(kValidityCallbackProgId);
  auto icon = rig.Make<IVQIconCallback>(kIconCallbackProgId);
  auto menu = rig.Make<IVQMenuCallback>(kMenuCallbackProgId);
  auto labelRef = rig.Make<IVQLabelRefCallback>(kLabelRefCallbackProgId);
  EXPECT_EQ(unit->SetEntry(1, 7), S_OK);
  EXPECT_EQ(validity->SetEntry(1, 7), S_OK);
  EXPECT_EQ(icon->SetEntry(1, 7), S_OK);
  EXPECT_EQ(menu->SetEntry(1, 7), S_OK);
  EXPECT_EQ(labelRef->SetEntry(1, 7), S_OK);
  // Without a control nothing is shown.
  EXPECT_EQ(Notify(unit, 0, Variant("mA")), S_OK);
  // S_FALSE reports that no control is held after the call; setting a real one answers S_OK.
  EXPECT_EQ(unit->SetNavCtrlPtr(nullptr), S_FALSE);
  EXPECT_TRUE(rig.log->Calls().empty());
  EXPECT_EQ(unit->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(validity->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(icon->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(menu->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(labelRef->SetNavCtrlPtr(rig.nav.Get()), S_OK);

  EXPECT_EQ(Notify(unit, 0, Variant("mA")), S_OK);
  // A number is turned into text, so 42 arrives as the string the control shows.
  EXPECT_EQ(Notify(unit, 0, Variant(int32_t{42})), S_OK);
  // The notification id picks the target: id 1 updates the display's validity, id 0 the item's
  // own. The variant truth value -1 reaches the control as 1.
  EXPECT_EQ(Notify(validity, 1, Variant(int16_t{-1})), S_OK);
  EXPECT_EQ(Notify(validity, 0, Variant(int16_t{-1})), S_OK);
  EXPECT_EQ(Notify(validity, 0, Variant(int16_t{0})), S_OK);
  // 65541 is 65536 + 5, and only the low 16 bits are passed on, hence icon 5 in the log.
  EXPECT_EQ(Notify(icon, 0, Variant(int32_t{65541})), S_OK);
  EXPECT_EQ(Notify(labelRef, 0, Variant("Label")), S_OK);
  EXPECT_EQ(rig.log->Calls(), (Calls{"UpdateVariableUnit(1,7,mA)", "UpdateVariableUnit(1,7,42)",
                                     "UpdateDisplayValidity(1,7,1)", "UpdateValidity(1,7,1)", "UpdateValidity(1,7,0)",
                                     "UpdateIcon(1,7,5)", "UpdateLabelRef(1,7,Label)"}));

  // Once let go, a late notification changes nothing.
  rig.log->Clear();
  EXPECT_EQ(unit->SetNavCtrlPtr(nullptr), S_FALSE);
  EXPECT_EQ(Notify(unit, 0, Variant("late")), S_OK);
  EXPECT_TRUE(rig.log->Calls().empty());
}

TEST(FrameCallbacks, AnObjectThatIsNoNavigationControlLeavesNone) {
  Rig rig;
  auto unit = rig.Make<IVQUnitCallback>(kUnitCallbackProgId);
  auto other = kv::MakeCom<kv::gftest::RecordingCallback>();
  EXPECT_EQ(unit->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  // The second object is valid but is no navigation control. It is refused, and it also replaces
  // the control held before, so the notification below logs nothing.
  EXPECT_EQ(unit->SetNavCtrlPtr(other.Get()), S_FALSE);
  EXPECT_EQ(Notify(unit, 0, Variant("mA")), S_OK);
  EXPECT_TRUE(rig.log->Calls().empty());
}

TEST(FrameCallbacks, AFailingControlCallIsReported) {
  Rig rig;
  // The fake answers this code for the named member, and the callback has to hand it back
  // unchanged instead of swallowing it.
  rig.nav->fail["UpdateVariableUnit"] = E_UNEXPECTED;
  auto unit = rig.Make<IVQUnitCallback>(kUnitCallbackProgId);
  EXPECT_EQ(unit->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(Notify(unit, 0, Variant("mA")), E_UNEXPECTED);
}

// Value callbacks need a loaded description to format values and to look up enumeration texts, so
// this fixture adds a real model to the rig. Members are destroyed in reverse order, so the model
// goes before the files it was initialized from.
class ValueCallbackTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use model and
    // value without checking them.
    ASSERT_EQ(kv::CreateInstance(kv::guixml::kGuiXmlModelProgId, &model), S_OK);
    ASSERT_EQ(model->Initialize(files.Directory(), kv::gftest::FrameFixtureFiles::kDescription,
                                kv::gftest::FrameFixtureFiles::kLocalized, "en", 20000, nullptr),
              S_OK);
    // The ProgID is looked up without regard to case.
    ASSERT_EQ(kv::CreateInstance("ORVGui.VQObserverCallbackGUI", &value), S_OK);
  }
  Rig rig;
  kv::gftest::FrameFixtureFiles files;
  kv::ComPtr<kv::guixml::IGuiXmlModel> model;
  kv::ComPtr<IVQObserverCallbackGui> value;
};

TEST_F(ValueCallbackTest, AVariableShowsItsFormattedValue) {
  // 0 and 3 name the item and return in the logged call; the two decimals of 2.50 come from
  // formatting, as the value sent is 2.5.
  EXPECT_EQ(value->SetEntry("PV", kv::guixml::ITEM_VARIABLE, 0, 3, model.Get()), S_OK);
  EXPECT_EQ(Notify(value, 0, Variant(2.0)), S_OK);  // no control yet
  EXPECT_TRUE(rig.log->Calls().empty());
  EXPECT_EQ(value->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(Notify(value, 0, Variant(2.5)), S_OK);
  EXPECT_EQ(rig.log->Calls(), (Calls{"UpdateVariable(0,3,2.50)"}));
}

TEST_F(ValueCallbackTest, EnumerationsShowEntryTextsAndFollowTheValidEntries) {
  EXPECT_EQ(value->SetEntry("MODE", kv::guixml::ITEM_VARIABLE, 0, 4, model.Get()), S_OK);
  EXPECT_EQ(value->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(value->UpdateCondEnum(Variant()), S_OK);  // before any value: the empty value is shown
  EXPECT_EQ(Notify(value, 0, Variant(int32_t{2})), S_OK);
  EXPECT_EQ(Notify(value, 0, Variant(int32_t{9})), S_OK);  // no such entry: empty text, still shown
  EXPECT_EQ(Notify(value, 0, Variant(int32_t{1})), S_OK);
  // The array lists the entries still allowed. Only 2 is in it while the current value is 1, so
  // the text shown changes from " One" to empty.
  SafeArray valid(VT_BSTR, 1);
  EXPECT_EQ(valid.PutElement(0, Variant("2:two")), S_OK);
  EXPECT_EQ(value->UpdateCondEnum(Variant(std::move(valid))), S_OK);  // 1 is no longer valid
  EXPECT_EQ(value->UpdateCondEnum(Variant(int32_t{5})), S_OK);        // not an array: entries stay
  // Six calls for six steps: each notification and each UpdateCondEnum shows the value again, even
  // when the text stays empty.
  EXPECT_EQ(rig.log->Calls(), (Calls{"UpdateVariable(0,4,)", "UpdateVariable(0,4, Two)", "UpdateVariable(0,4,)",
                                     "UpdateVariable(0,4, One)", "UpdateVariable(0,4,)", "UpdateVariable(0,4,)"}));
}

TEST_F(ValueCallbackTest, OtherItemTypesShowNothing) {
  // Same item numbers as the enumeration test, but the type is a method, so neither a value nor
  // new conditions reach the control.
  EXPECT_EQ(value->SetEntry("go", kv::guixml::ITEM_METHOD, 0, 4, model.Get()), S_OK);
  EXPECT_EQ(value->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(Notify(value, 0, Variant(int32_t{1})), S_OK);
  EXPECT_EQ(value->UpdateCondEnum(Variant()), S_OK);
  EXPECT_TRUE(rig.log->Calls().empty());
}

TEST_F(ValueCallbackTest, TheConditionCallbackForwardsToOneTarget) {
  auto condition = rig.Make<IVQCondEnumCallback>(kCondEnumCallbackProgId);
  EXPECT_EQ(condition->SetOCBGuiPtr(nullptr), S_FALSE);
  EXPECT_EQ(condition->SetOCBGuiPtr(value.Get()), S_OK);
  ASSERT_EQ(kv::CreateInstance(kObserverCallbackGuiProgId, &value), S_OK);  // a second one
  // A target is already held, so a different one is refused with S_FALSE. Passing null while one
  // is held lets it go and answers S_OK, whereas null with none held answered S_FALSE above.
  EXPECT_EQ(condition->SetOCBGuiPtr(value.Get()), S_FALSE);
  EXPECT_EQ(Notify(condition, 0, Variant()), S_OK);
  EXPECT_EQ(condition->SetOCBGuiPtr(nullptr), S_OK);
  EXPECT_EQ(Notify(condition, 0, Variant()), S_OK);
}

TEST(FrameCallbacks, LabelCallbackProtocol) {
  Rig rig;
  auto label = rig.Make<IVQLabelCallback>(kLabelCallbackProgId);
  auto labels = kv::MakeCom<kv::gftest::FakeLabelModule>(rig.log);
  // Without a label module: numbers stored, nothing requested; OnLabel still shows.
  EXPECT_EQ(label->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(label->SetEntry(2, 5, "PV", 1), S_OK);
  EXPECT_EQ(kv::QueryAs<ISDKLabelModuleCB>(label.Get())->OnLabel(0, "From module"), S_OK);
  EXPECT_EQ(rig.log->Calls(), (Calls{"UpdateLabel(2,5,From module)"}));
  rig.log->Clear();

  EXPECT_EQ(label->SetLabelModule(labels.Get()), S_OK);
  EXPECT_EQ(label->SetEntry(2, 5, "PV", 1), S_OK);
  EXPECT_EQ(label->SetEntry(2, 5, "PV", 2), S_OK);
  EXPECT_EQ(label->SetLabelModule(nullptr), S_OK);
  EXPECT_EQ(label->SetLabelModule(nullptr), S_OK);
  // The fake numbers its answers across registrations and requests, which shows what is passed on:
  // the second request carries client 2 and the earlier answer 1. Letting go cancels request 3
  // before unregistering client 2, and the repeated SetLabelModule(nullptr) adds no call.
  EXPECT_EQ(rig.log->Calls(),
            (Calls{"Labels.RegisterClient(GUI)=0", "Labels.RequestLabel(0,0,PV,,,5)=1", "Labels.RegisterClient(GUI)=2",
                   "Labels.RequestLabel(2,1,PV,,,5)=3", "Labels.CancelRequest(3)", "Labels.UnregisterClient(2)"}));
  EXPECT_EQ(label->SetNavCtrlPtr(nullptr), S_FALSE);  // no navigation control any more
}

TEST(FrameCallbacks, ErrorInfoIsAnsweredForTheOwnInterfaceOnly) {
  Rig rig;
  auto unit = rig.Make<IVQUnitCallback>(kUnitCallbackProgId);
  auto info = kv::QueryAs<ISupportErrorInfo>(unit.Get());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(kv::IidOf<IVQUnitCallback>()), S_OK);
  // Each callback vouches for its own interface only; another callback's interface gets S_FALSE,
  // not an error.
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(kv::IidOf<IVQIconCallback>()), S_FALSE);
}

}  // namespace
