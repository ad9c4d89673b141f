// The shared component face of the writing value controls: the end of a pending write, the
// delivered state, the widget host's answers and the forwarding members, on a small probe control.

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <vector>

#include "displaycontrols/controlbase/CValueDisplayCtrl.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/gui/Appearance.h"

namespace {

using namespace kv::display;

// Has its own interface id, so that QueryInterface can tell the probe's interface from the base
// one it extends.
struct IProbeDisplayCtrl : IValueDisplayCtrl {
  KV_INTERFACE_ID("{5C0F9E51-2B7D-4E0A-9A61-3F2D8C4B7E10}");
};

// The smallest control the template can be built on. The template is given the probe's own type
// and takes the widget, the variable and the template size from it; the overrides that only answer
// S_OK fill the members it leaves open. What the template reports back is recorded in the vectors
// below.
class ProbeCtrl final : public CValueDisplayCtrl<ProbeCtrl, CBaseDisplayCtrl, IProbeDisplayCtrl> {
public:
  // The size is in dialog units; GetSize answers it converted to pixels.
  static constexpr int32_t kTemplateWidthDlu = 100;
  static constexpr int32_t kTemplateHeightDlu = 20;

  QWidget* Widget() const { return widget_.get(); }
  CDisplayVariable& Variable() { return item_; }

  HRESULT SetVariableInfo(const std::string&, const std::string&, const std::string&, int32_t, const std::string&,
                          const std::string&, IUnknown*, IUnknown*, IUnknown*, int32_t) override {
    return S_OK;
  }
  HRESULT SetLayout(int32_t, int32_t, int32_t) override { return S_OK; }
  HRESULT SetLabel(const std::string&) override { return S_OK; }
  HRESULT SetText(const std::string&) override { return S_OK; }
  HRESULT Disconnect() override { return S_OK; }
  HRESULT SetUnit(const std::string&) override { return S_OK; }
  HRESULT EnableObservers(int32_t) override { return S_OK; }
  HRESULT OnLanguageIDChange(IUnknown*) override { return S_OK; }
  HRESULT SetFormat(const std::string&) override { return S_OK; }
  HRESULT SetLabelRef(const std::string&) override { return S_OK; }
  HRESULT GetPossibleCursorWindow(QWidget**) override { return S_OK; }
  HRESULT ObserverNotify(int32_t, const Variant&) override { return S_OK; }

  // Sets the flag directly, so a test can have a pending write without a value, a device or a real
  // write.
  void StartWrite() { writePending_ = true; }
  void DropWidget() { widget_.reset(); }
  // The four values are stored in the order in which GetDimension hands them out.
  void Measured(int32_t label, int32_t value, int32_t unit, int32_t height) {
    wantedWidths_ = {label, value, unit, height};
  }

  std::vector<bool> ended;         // each OnWriteEnded, written or not
  std::vector<bool> pendingAtEnd;  // whether the write still counted as pending then
  std::vector<DeliveredState> shown;

private:
  void ShowDeliveredState(const DeliveredState& delivered) override { shown.push_back(delivered); }
  // WritePending is read inside the callback, because the base clears the flag only after this
  // returns. The order is part of the contract that the tests check.
  void OnWriteEnded(bool written) override {
    ended.push_back(written);
    pendingAtEnd.push_back(WritePending());
  }

  std::unique_ptr<QWidget> widget_ = std::make_unique<QWidget>();
  CDisplayVariable item_;
};

// SetValue delivers the result flag first, then putStatus the code. Codes 5 and 6 end the write as
// the flag says, 3 and -1 end it as failed even with a true flag, and 0 and 2 end nothing. With no
// pending write, OnWriteEnded is not called at all.
TEST(ValueDisplayWrite, OnlyAPendingWriteEndsAndOnlyOnce) {
  struct Case {
    bool pending;
    bool result;  // the result flag SetValue delivers before the code
    int32_t code;
    std::vector<bool> ended;
  };
  const Case cases[] = {
      {true, true, 5, {true}},  {true, false, 5, {false}}, {true, true, 6, {true}},
      {true, true, 3, {false}}, {true, true, -1, {false}}, {true, true, 0, {}},
      {true, true, 2, {}},      {false, true, 5, {}},      {false, true, 3, {}},
  };
  for (const Case& c : cases) {
    auto ctrl = kv::MakeCom<ProbeCtrl>();
    if (c.pending) ctrl->StartWrite();
    EXPECT_EQ(ctrl->SetValue(Variant(c.result)), S_OK);
    EXPECT_EQ(ctrl->putStatus(c.code), S_OK);
    EXPECT_EQ(ctrl->ended, c.ended) << "code " << c.code << " pending " << c.pending;
    // A code that ends nothing leaves the write pending.
    EXPECT_EQ(ctrl->WritePending(), c.pending && c.ended.empty()) << "code " << c.code;
    int32_t recorded = 0;
    // The code is recorded in each row, also when it ended no write.
    EXPECT_EQ(ctrl->getStatus(&recorded), S_OK);
    EXPECT_EQ(recorded, c.code);
  }
}

// The first code 5 ends the write and clears the pending flag once OnWriteEnded has returned. The
// second one is accepted with S_OK but reaches no callback, so a control does not handle one write
// twice.
TEST(ValueDisplayWrite, EndsWhileStillPendingThenNoMore) {
  auto ctrl = kv::MakeCom<ProbeCtrl>();
  ctrl->StartWrite();
  EXPECT_EQ(ctrl->SetValue(Variant(true)), S_OK);
  EXPECT_EQ(ctrl->putStatus(5), S_OK);
  EXPECT_EQ(ctrl->putStatus(5), S_OK);  // a late second outcome finds no pending write
  EXPECT_EQ(ctrl->ended, std::vector<bool>{true});
  EXPECT_EQ(ctrl->pendingAtEnd, std::vector<bool>{true});
  EXPECT_FALSE(ctrl->WritePending());
}

// Both deliveries reach ShowDeliveredState in order. A value that is no state is not dropped but
// arrives as state 1, and SetState still answers S_OK.
TEST(ValueDisplayState, DeliveredStateReachesTheControl) {
  auto ctrl = kv::MakeCom<ProbeCtrl>();
  EXPECT_EQ(ctrl->SetState(Variant(int32_t{3})), S_OK);
  EXPECT_EQ(ctrl->SetState(Variant(std::string("not a state"))), S_OK);
  ASSERT_EQ(ctrl->shown.size(), 2u);
  EXPECT_EQ(ctrl->shown[0].state, 3);
  EXPECT_FALSE(ctrl->shown[0].tipChanged);
  EXPECT_EQ(ctrl->shown[1].state, 1);
}

// Covers what a host asks of the control: its widget, its start size in pixels and the measured
// widths, with null pointers refused by E_POINTER.
TEST(ValueDisplayWidget, WidgetAnswersAndSizes) {
  auto ctrl = kv::MakeCom<ProbeCtrl>();
  EXPECT_EQ(ctrl->GetWidget(nullptr), E_POINTER);
  QWidget* widget = nullptr;
  EXPECT_EQ(ctrl->GetWidget(&widget), S_OK);
  EXPECT_EQ(widget, ctrl->Widget());

  int32_t dx = 0, dy = 0;
  EXPECT_EQ(ctrl->GetSize(&dx, &dy), S_OK);
  EXPECT_EQ(dx, kv::gui::DialogUnitsToPixelsX(100));
  EXPECT_EQ(dy, kv::gui::DialogUnitsToPixelsY(20));

  ctrl->Measured(40, 90, 12, 22);
  int32_t l = 0, v = 0, u = 0, h = 0;
  EXPECT_EQ(ctrl->GetDimension(&l, &v, &u, &h), S_OK);
  EXPECT_EQ(std::vector<int32_t>({l, v, u, h}), std::vector<int32_t>({40, 90, 12, 22}));

  EXPECT_EQ(ctrl->GetIsDeviceStatus(nullptr), E_POINTER);
  // The start value 7 shows that the call really writes 0 and does not just leave the variable
  // alone.
  int32_t isDeviceStatus = 7;
  EXPECT_EQ(ctrl->GetIsDeviceStatus(&isDeviceStatus), S_OK);
  EXPECT_EQ(isDeviceStatus, 0);

  // The local pointer still holds the address of the widget deleted here. GetWidget must therefore
  // set it to null along with the error, or the caller would keep a dangling pointer.
  ctrl->DropWidget();
  EXPECT_EQ(ctrl->GetWidget(&widget), E_UNEXPECTED);
  EXPECT_EQ(widget, nullptr);
}

// These members only pass values to and from the shared state, so the test writes through one
// member and reads through another.
TEST(ValueDisplayForwarding, TypesMenuObjectAndInterfaces) {
  auto ctrl = kv::MakeCom<ProbeCtrl>();
  EXPECT_EQ(ctrl->SetType(2, kv::guixml::TYPE_DD_FLOAT, CONTROL_STATIC), S_OK);
  int32_t p = 0, t = 0, c = 0;
  EXPECT_EQ(ctrl->GetType(&p, &t, &c), S_OK);
  EXPECT_EQ(std::vector<int32_t>({p, t, c}), std::vector<int32_t>({2, kv::guixml::TYPE_DD_FLOAT, CONTROL_STATIC}));

  auto id = kv::MakeCom<kv::gftest::FakeObjectId>(1, "MENU");
  EXPECT_EQ(ctrl->SetDDMenuID(id.Get(), "MENU_1", 1), S_OK);
  // The last argument of SetDDMenuID is the slot in objectIds, here 1, and the menu text is stored
  // beside it.
  EXPECT_EQ(ctrl->Variable().objectIds[1].Get(), id.Get());
  EXPECT_EQ(ctrl->Variable().menuId, "MENU_1");

  // Confirmation is on until a caller turns it off.
  EXPECT_TRUE(ctrl->Confirmation());
  EXPECT_EQ(ctrl->SetDisplayConfirmation(false), S_OK);
  EXPECT_FALSE(ctrl->Confirmation());

  // Every face answers, and all of them are one object.
  kv::ComPtr<IBaseDisplayCtrl> display;
  kv::ComPtr<ISDKAsyncStatus> status;
  kv::ComPtr<IWidgetControl> host;
  kv::ComPtr<IProbeDisplayCtrl> own;
  // Each interface is asked for through the one before it, not through the control, so the query
  // has to work from every face in the chain. The chain ends at the probe's own interface, whose
  // address must lead back to the same object.
  ASSERT_EQ(ctrl->QueryInterface(kv::IidOf<IBaseDisplayCtrl>(), display.ReleaseAndGetVoidAddressOf()), S_OK);
  ASSERT_EQ(display->QueryInterface(kv::IidOf<ISDKAsyncStatus>(), status.ReleaseAndGetVoidAddressOf()), S_OK);
  ASSERT_EQ(status->QueryInterface(kv::IidOf<IWidgetControl>(), host.ReleaseAndGetVoidAddressOf()), S_OK);
  ASSERT_EQ(host->QueryInterface(kv::IidOf<IProbeDisplayCtrl>(), own.ReleaseAndGetVoidAddressOf()), S_OK);
  EXPECT_EQ(static_cast<ProbeCtrl*>(own.Get()), ctrl.Get());
}

}  // namespace
