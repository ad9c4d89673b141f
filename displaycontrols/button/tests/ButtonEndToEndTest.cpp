// A method button bound through the real SDK manager and the description reader to the device
// package: its press reaches the engine, the method runs and writes to the (recording) device,
// and the control records the outcome.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QPushButton>

#include "displaycontrols/button/CButtonDisplayCtrl.h"
#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "displaycontrols/dtmobjects/DtmObject.h"
#include "displaycontrols/testsupport/DeviceDisplayRig.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace {

using namespace kv::display;
using kv::display::test::DeviceDisplayRig;

// Gives the blocks owed their kept modes those modes back as target modes (the function block
// through MAN).
constexpr const char* kRestoreModes = "meth_set_device_back_to_old_mode";
constexpr const char* kTestMenu = "DTM_test";

// The transactions the device was sent with a request frame (writes), in order.
std::vector<std::string> WritesSent(const contexttest::FakeCommunication& device) {
  std::vector<std::string> writes;
  for (const std::string& call : device.calls)
    if (call.starts_with("ExecuteTransaction(") && call != "ExecuteTransaction()") writes.push_back(call);
  return writes;
}

TEST(ButtonEndToEnd, APressRunsTheMethodInTheEngine) {
  DeviceDisplayRig rig;
  ASSERT_TRUE(rig.Ready());
  // The package's methods talk to the device: the engine runs them only while it is online.
  auto device = kv::MakeCom<contexttest::FakeCommunication>();
  for (int32_t command = 0; command < 400; ++command) device->frames.push_back({command, ""});
  rig.context.SetOnline();
  rig.context.Install(device.Get(), i_brvMCommunicate);

  auto owner = kv::MakeCom<test::RecordingDisplayDlg>();
  auto ctrl = kv::MakeCom<CButtonDisplayCtrl>();
  EXPECT_EQ(ctrl->SetBaseDisplayDlg(owner.Get()), S_OK);
  EXPECT_EQ(ctrl->SetHandlingType(Variant(int32_t{3})), S_OK);
  EXPECT_EQ(ctrl->SetType(kv::guixml::PAR_METHODE, 0, CONTROL_BUTTON), S_OK);
  const kv::ComPtr<ISDKDDObjectID> menu = rig.OfflineId(kTestMenu);
  ASSERT_TRUE(menu);
  EXPECT_EQ(ctrl->SetDDMenuID(menu.Get(), kTestMenu, kv::dtm::kAccessOffline), S_OK);
  ASSERT_EQ(ctrl->SetVariableInfo(kRestoreModes, "", "", 0, "", "", rig.Model(), rig.ManagerUnknown(), rig.Processing(),
                                  kv::dtm::kAccessOffline),
            S_OK);
  EXPECT_EQ(ctrl->SetText("Start"), S_OK);
  int32_t label = 0, value = 0;
  EXPECT_EQ(ctrl->GetDimension(&label, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(ctrl->SetLayout(std::max(label, 150), value, 0), S_OK);
  EXPECT_EQ(ctrl->EnableObservers(kv::dtm::kAccessOffline), S_OK);
  rig.Run();
  ASSERT_TRUE(ctrl->Button()->isEnabled());
  // The function block is owed its mode, AUTO, by a download that could not put it back, as a DTM
  // saved by an earlier version keeps it (its kept-mode variable holds it, marked to be written, in
  // the offline data set) and the model takes it over when that data loads.
  const kv::ComPtr<ICDDDefinition> kept = rig.context.Definition("current_device_mode_func");
  ASSERT_TRUE(kept);
  kv::ComPtr<ICDDVariable> variable;
  ASSERT_EQ(rig.context.model->get_Variable(i_ddmaTOffline, kept.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(variable->put_ValueAsVariant(Variant(int32_t{8})), S_OK);
  kv::ComPtr<ICDDCommonVariant> mode;
  ASSERT_EQ(variable->get_Value(mode.ReleaseAndGetAddressOf()), S_OK);
  i_enumDDBuiltinResponses stored{};
  ASSERT_EQ(rig.context.model->WriteVariableValue(i_ddmaTOffline, kept.Get(), mode.Get(), &stored), S_OK);
  ASSERT_EQ(rig.context.Status(i_ddmaTOffline)->SetVariableToBeWritten(kept.Get(), true), S_OK);
  Variant saved;
  ASSERT_EQ(rig.context.model->SerializePersistentData(&saved), S_OK);
  ASSERT_EQ(rig.context.model->DeSerializePersistentData(saved), S_OK);
  device->calls.clear();

  ctrl->Button()->click();
  EXPECT_TRUE(WritesSent(*device).empty()) << "the request is queued, not carried out in the click";
  rig.Run();
  // The method wrote the owed mode as the function block's target mode, through MAN (0x10); the
  // blocks owed nothing are not written.
  EXPECT_EQ(WritesSent(*device), (std::vector<std::string>{"ExecuteTransaction(10)", "ExecuteTransaction(08)"}));
  EXPECT_EQ(ctrl->LastOutcome(), WriteOutcome::Written);
  int32_t status = 0;
  EXPECT_EQ(ctrl->getStatus(&status), S_OK);
  EXPECT_EQ(status, 5);
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "button-end-to-end-pressed").empty());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
  ctrl = nullptr;
  kv::gui::FlushDeferredDeletes();
}

}  // namespace
