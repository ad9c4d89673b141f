// The static callback objects: every role's delivery, missing targets, and creation by ProgID.

#include <gtest/gtest.h>

#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "displaycontrols/static/StaticCallbacks.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::display;
using kv::display::test::RecordingDisplayCtrl;
using kv::display::test::RecordingDisplayDlg;

// Runs the roles other than the raw one through the same steps: set the target, notify once,
// compare the recorded calls on both fakes.
TEST(StaticStatusCallback, RolesDeliverToTheirTargets) {
  auto ctrl = kv::MakeCom<RecordingDisplayCtrl>();
  auto dlg = kv::MakeCom<RecordingDisplayDlg>();
  using Setter = HRESULT (*)(CStaticStatusCallback&, IUnknown*, IUnknown*);
  struct Case {
    const char* name;
    // Gets the callback, the control and the owner and passes on the one its role needs.
    Setter set;
    Variant value;
    const char* ctrlCall;  // expected on the control, or null
    const char* dlgCall;   // expected on the owner, or null
  };
  // The values cover conversion too: true must arrive as -1 in SetValidity, and a 16-bit 9 as type
  // 0, since that role takes only VT_I4. The fake control also answers for the range and attribute
  // interfaces, so those calls are expected on it.
  const Case cases[] = {
      {"status", [](CStaticStatusCallback& c, IUnknown* p, IUnknown*) { return c.SetStatusWindow(p); },
       Variant(int32_t{3}), "SetState(3)", nullptr},
      {"ranges", [](CStaticStatusCallback& c, IUnknown* p, IUnknown*) { return c.SetRangesWindow(p); }, Variant(1.5),
       "SetRange(1.5)", nullptr},
      {"handling", [](CStaticStatusCallback& c, IUnknown*, IUnknown* o) { return c.SetHandlingWindow(o, "PV"); },
       Variant(std::string("3")), nullptr, "SetHandling(PV,3)"},
      {"enum", [](CStaticStatusCallback& c, IUnknown* p, IUnknown*) { return c.SetEnumWindow(p); }, Variant(int32_t{7}),
       "SetValidEnumItems(7)", nullptr},
      {"ext enum", [](CStaticStatusCallback& c, IUnknown* p, IUnknown*) { return c.SetExtEnumWindow(p); },
       Variant(int32_t{7}), "SetExtValidEnumItems(7)", nullptr},
      {"format", [](CStaticStatusCallback& c, IUnknown* p, IUnknown*) { return c.SetFormatWindow(p); },
       Variant(int32_t{42}), "SetFormat(42)", nullptr},
      {"label ref", [](CStaticStatusCallback& c, IUnknown* p, IUnknown*) { return c.SetLabelRefWindow(p); },
       Variant(std::string("L2")), "SetLabelRef(L2)", nullptr},
      {"menu items", [](CStaticStatusCallback& c, IUnknown*, IUnknown* o) { return c.SetMenuItemsExtWindow(o); },
       Variant(int32_t{1}), nullptr, "SetMenuItemsExt"},
      {"type", [](CStaticStatusCallback& c, IUnknown*, IUnknown* o) { return c.SetTypeWindow(o, 4); },
       Variant(int32_t{9}), nullptr, "SetType(9,4)"},
      {"type of a short", [](CStaticStatusCallback& c, IUnknown*, IUnknown* o) { return c.SetTypeWindow(o, 4); },
       Variant(int16_t{9}), nullptr, "SetType(0,4)"},
      {"validity", [](CStaticStatusCallback& c, IUnknown* p, IUnknown*) { return c.SetValidityWindow(p, "PV"); },
       Variant(true), "SetValidity(-1)", nullptr},
      {"transparent",
       [](CStaticStatusCallback& c, IUnknown* p, IUnknown*) { return c.SetTransparentObserverWindow(p, 5); },
       Variant(int32_t{3}), "SetTransparentObserver(5,3)", nullptr},
  };
  for (const Case& c : cases) {
    // Both fakes live through the whole loop, so what the previous case recorded has to go first.
    ctrl->calls.clear();
    dlg->calls.clear();
    // A fresh callback per case keeps the role and stored numbers of one case out of the next.
    auto callback = kv::MakeCom<CStaticStatusCallback>();
    ASSERT_EQ(c.set(*callback, ctrl->GetUnknown(), dlg.Get()), S_OK) << c.name;
    // The id 77 differs from the stored 4 and 5, so passing it on by mistake would show in the
    // recorded call.
    EXPECT_EQ(callback->ObserverNotify(77, c.value), S_OK) << c.name;
    // A null expectation turns into an empty list, which proves that the other fake was not
    // called.
    EXPECT_EQ(ctrl->calls, c.ctrlCall ? std::vector<std::string>{c.ctrlCall} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(dlg->calls, c.dlgCall ? std::vector<std::string>{c.dlgCall} : std::vector<std::string>{}) << c.name;
  }
}

TEST(StaticStatusCallback, StatusOfADeviceStatusFieldIsNotPassed) {
  auto ctrl = kv::MakeCom<RecordingDisplayCtrl>();
  // The control answers GetIsDeviceStatus with this, which makes the status role drop the value
  // before SetState.
  ctrl->isDeviceStatus = 1;
  auto callback = kv::MakeCom<CStaticStatusCallback>();
  EXPECT_EQ(callback->SetStatusWindow(ctrl->GetUnknown()), S_OK);
  EXPECT_EQ(callback->ObserverNotify(0, Variant(int32_t{3})), S_OK);
  EXPECT_TRUE(ctrl->calls.empty());
}

TEST(StaticStatusCallback, NoRoleOrTargetIgnoresNotifications) {
  auto callback = kv::MakeCom<CStaticStatusCallback>();
  // A new callback starts in kNone, whose notifications succeed without a target.
  EXPECT_EQ(callback->GetRole(), CStaticStatusCallback::kNone);
  EXPECT_EQ(callback->ObserverNotify(0, Variant(int32_t{1})), S_OK);
  // A disconnecting creator empties the target: later notifications go nowhere.
  auto ctrl = kv::MakeCom<RecordingDisplayCtrl>();
  EXPECT_EQ(callback->SetFormatWindow(ctrl->GetUnknown()), S_OK);
  // Null is accepted with S_OK and clears the control stored one line before, while the format
  // role stays set.
  EXPECT_EQ(callback->SetFormatWindow(nullptr), S_OK);
  EXPECT_EQ(callback->ObserverNotify(0, Variant(std::string("%.2f"))), S_OK);
  EXPECT_TRUE(ctrl->calls.empty());
  // An object without the interface empties the target too.
  auto owner = kv::MakeCom<RecordingDisplayDlg>();
  // The dialog does not offer the control interface this role asks for; the setter still succeeds
  // and the notification finds no target.
  EXPECT_EQ(callback->SetLabelRefWindow(owner.Get()), S_OK);
  EXPECT_EQ(callback->ObserverNotify(0, Variant(std::string("L"))), S_OK);
  EXPECT_TRUE(owner->calls.empty());
}

// A raw target that records the id it was given.
class RawSink final : public kv::ComObject<RawSink, ISDKObserverCallback> {
public:
  std::vector<int32_t> ids;
  // The value is ignored, since the test is about the id.
  HRESULT ObserverNotify(int32_t id, const Variant&) override {
    ids.push_back(id);
    return S_OK;
  }
};

TEST(StaticStatusCallback, RawRolePassesItsOwnNumber) {
  auto sink = kv::MakeCom<RawSink>();
  auto callback = kv::MakeCom<CStaticStatusCallback>();
  // 12 is stored by the setter and 3 is notified below; only 12 may reach the sink.
  EXPECT_EQ(callback->SetRawObserverWindow(sink.Get(), 12), S_OK);
  EXPECT_EQ(callback->ObserverNotify(3, Variant(int32_t{0})), S_OK);
  EXPECT_EQ(sink->ids, std::vector<int32_t>{12});
}

TEST(StaticOtherCallbacks, TargetsAndMissingTargets) {
  auto unit = kv::MakeCom<CStaticUnitCallback>();
  auto validity = kv::MakeCom<CStaticValidityCallback>();
  auto available = kv::MakeCom<CStaticAvailableCallback>();
  // Before a setter call these three answer S_FALSE, unlike the status callback, which answers
  // S_OK.
  EXPECT_EQ(unit->ObserverNotify(0, Variant("bar")), S_FALSE);
  EXPECT_EQ(validity->ObserverNotify(0, Variant(int32_t{1})), S_FALSE);
  EXPECT_EQ(available->ObserverNotify(0, Variant(int32_t{1})), S_FALSE);

  auto ctrl = kv::MakeCom<RecordingDisplayCtrl>();
  auto dlg = kv::MakeCom<RecordingDisplayDlg>();
  EXPECT_EQ(unit->SetUnitWindow(ctrl->GetUnknown()), S_OK);
  EXPECT_EQ(validity->SetControlWindow(dlg.Get(), "PV"), S_OK);
  EXPECT_EQ(available->SetControlWindow(dlg.Get()), S_OK);
  // The unit arrives as a number and must be recorded as the text 2.5.
  EXPECT_EQ(unit->ObserverNotify(0, Variant(2.5)), S_OK);
  EXPECT_EQ(validity->ObserverNotify(0, Variant(int32_t{0})), S_OK);
  EXPECT_EQ(available->ObserverNotify(0, Variant(int32_t{1})), S_OK);
  EXPECT_EQ(ctrl->calls, std::vector<std::string>{"SetUnit(2.5)"});
  // One dialog serves both callbacks, so the list also proves the order of the two notifications.
  EXPECT_EQ(dlg->calls, (std::vector<std::string>{"SetValidity(PV,0)", "UpdateMenuItems"}));
}

}  // namespace
