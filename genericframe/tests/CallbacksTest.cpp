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

struct Rig {
  kv::gftest::FrameClasses classes;
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  kv::ComPtr<RecordingNavigationCtrl> nav = kv::MakeCom<RecordingNavigationCtrl>(log);

  template <class I>
  kv::ComPtr<I> Make(const char* progId) {
    kv::ComPtr<I> made;
    EXPECT_EQ(kv::CreateInstance(progId, &made), S_OK) << progId;
    return made;
  }
};

template <class I>
HRESULT Notify(const kv::ComPtr<I>& callback, int32_t id, const Variant& value) {
  return kv::QueryAs<ISDKObserverCallback>(callback.Get())->ObserverNotify(id, value);
}

TEST(FrameCallbacks, SimpleConversions) {
  Rig rig;
  auto unit = rig.Make<IVQUnitCallback>(kUnitCallbackProgId);
  auto validity = rig.Make<IVQValidityCallback>(kValidityCallbackProgId);
  auto icon = rig.Make<IVQIconCallback>(kIconCallbackProgId);
  auto menu = rig.Make<IVQMenuCallback>(kMenuCallbackProgId);
  auto labelRef = rig.Make<IVQLabelRefCallback>(kLabelRefCallbackProgId);
  unit->SetEntry(1, 7);
  validity->SetEntry(1, 7);
  icon->SetEntry(1, 7);
  menu->SetEntry(1, 7);
  labelRef->SetEntry(1, 7);
  // Without a control nothing is shown.
  EXPECT_EQ(Notify(unit, 0, Variant("mA")), S_OK);
  EXPECT_EQ(unit->SetNavCtrlPtr(nullptr), S_FALSE);
  EXPECT_TRUE(rig.log->Calls().empty());
  EXPECT_EQ(unit->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(validity->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(icon->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(menu->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(labelRef->SetNavCtrlPtr(rig.nav.Get()), S_OK);

  Notify(unit, 0, Variant("mA"));
  Notify(unit, 0, Variant(int32_t{42}));
  Notify(validity, 1, Variant(int16_t{-1}));
  Notify(validity, 0, Variant(int16_t{-1}));
  Notify(validity, 0, Variant(int16_t{0}));
  Notify(icon, 0, Variant(int32_t{65541}));
  Notify(labelRef, 0, Variant("Label"));
  EXPECT_EQ(rig.log->Calls(), (Calls{"UpdateVariableUnit(1,7,mA)", "UpdateVariableUnit(1,7,42)",
                                     "UpdateDisplayValidity(1,7,1)", "UpdateValidity(1,7,1)", "UpdateValidity(1,7,0)",
                                     "UpdateIcon(1,7,5)", "UpdateLabelRef(1,7,Label)"}));

  // Once let go, a late notification changes nothing.
  rig.log->Clear();
  EXPECT_EQ(unit->SetNavCtrlPtr(nullptr), S_FALSE);
  Notify(unit, 0, Variant("late"));
  EXPECT_TRUE(rig.log->Calls().empty());
}

TEST(FrameCallbacks, AnObjectThatIsNoNavigationControlLeavesNone) {
  Rig rig;
  auto unit = rig.Make<IVQUnitCallback>(kUnitCallbackProgId);
  auto other = kv::MakeCom<kv::gftest::RecordingCallback>();
  EXPECT_EQ(unit->SetNavCtrlPtr(rig.nav.Get()), S_OK);
  EXPECT_EQ(unit->SetNavCtrlPtr(other.Get()), S_FALSE);
  Notify(unit, 0, Variant("mA"));
  EXPECT_TRUE(rig.log->Calls().empty());
}

TEST(FrameCallbacks, AFailingControlCallIsReported) {
  Rig rig;
  rig.nav->fail["UpdateVariableUnit"] = E_UNEXPECTED;
  auto unit = rig.Make<IVQUnitCallback>(kUnitCallbackProgId);
  unit->SetNavCtrlPtr(rig.nav.Get());
  EXPECT_EQ(Notify(unit, 0, Variant("mA")), E_UNEXPECTED);
}

class ValueCallbackTest : public ::testing::Test {
protected:
  void SetUp() override {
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
  value->SetEntry("PV", kv::guixml::ITEM_VARIABLE, 0, 3, model.Get());
  Notify(value, 0, Variant(2.0));  // no control yet
  EXPECT_TRUE(rig.log->Calls().empty());
  value->SetNavCtrlPtr(rig.nav.Get());
  Notify(value, 0, Variant(2.5));
  EXPECT_EQ(rig.log->Calls(), (Calls{"UpdateVariable(0,3,2.50)"}));
}

TEST_F(ValueCallbackTest, EnumerationsShowEntryTextsAndFollowTheValidEntries) {
  value->SetEntry("MODE", kv::guixml::ITEM_VARIABLE, 0, 4, model.Get());
  value->SetNavCtrlPtr(rig.nav.Get());
  value->UpdateCondEnum(Variant());  // before any value: the empty value is shown
  Notify(value, 0, Variant(int32_t{2}));
  Notify(value, 0, Variant(int32_t{9}));  // no such entry: empty text, still shown
  Notify(value, 0, Variant(int32_t{1}));
  SafeArray valid(VT_BSTR, 1);
  valid.PutElement(0, Variant("2:two"));
  value->UpdateCondEnum(Variant(std::move(valid)));  // 1 is no longer valid
  value->UpdateCondEnum(Variant(int32_t{5}));        // not an array: entries stay
  EXPECT_EQ(rig.log->Calls(), (Calls{"UpdateVariable(0,4,)", "UpdateVariable(0,4, Two)", "UpdateVariable(0,4,)",
                                     "UpdateVariable(0,4, One)", "UpdateVariable(0,4,)", "UpdateVariable(0,4,)"}));
}

TEST_F(ValueCallbackTest, OtherItemTypesShowNothing) {
  value->SetEntry("go", kv::guixml::ITEM_METHOD, 0, 4, model.Get());
  value->SetNavCtrlPtr(rig.nav.Get());
  Notify(value, 0, Variant(int32_t{1}));
  value->UpdateCondEnum(Variant());
  EXPECT_TRUE(rig.log->Calls().empty());
}

TEST_F(ValueCallbackTest, TheConditionCallbackForwardsToOneTarget) {
  auto condition = rig.Make<IVQCondEnumCallback>(kCondEnumCallbackProgId);
  EXPECT_EQ(condition->SetOCBGuiPtr(nullptr), S_FALSE);
  EXPECT_EQ(condition->SetOCBGuiPtr(value.Get()), S_OK);
  ASSERT_EQ(kv::CreateInstance(kObserverCallbackGuiProgId, &value), S_OK);  // a second one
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
  label->SetNavCtrlPtr(rig.nav.Get());
  label->SetEntry(2, 5, "PV", 1);
  kv::QueryAs<ISDKLabelModuleCB>(label.Get())->OnLabel(0, "From module");
  EXPECT_EQ(rig.log->Calls(), (Calls{"UpdateLabel(2,5,From module)"}));
  rig.log->Clear();

  label->SetLabelModule(labels.Get());
  label->SetEntry(2, 5, "PV", 1);
  label->SetEntry(2, 5, "PV", 2);
  label->SetLabelModule(nullptr);
  label->SetLabelModule(nullptr);
  EXPECT_EQ(rig.log->Calls(),
            (Calls{"Labels.RegisterClient(GUI)=0", "Labels.RequestLabel(0,0,PV,,,5)=1", "Labels.RegisterClient(GUI)=2",
                   "Labels.RequestLabel(2,1,PV,,,5)=3", "Labels.CancelRequest(3)", "Labels.UnregisterClient(2)"}));
  label->SetNavCtrlPtr(nullptr);
}

TEST(FrameCallbacks, ErrorInfoIsAnsweredForTheOwnInterfaceOnly) {
  Rig rig;
  auto unit = rig.Make<IVQUnitCallback>(kUnitCallbackProgId);
  auto info = kv::QueryAs<ISupportErrorInfo>(unit.Get());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(kv::IidOf<IVQUnitCallback>()), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(kv::IidOf<IVQIconCallback>()), S_FALSE);
}

}  // namespace
