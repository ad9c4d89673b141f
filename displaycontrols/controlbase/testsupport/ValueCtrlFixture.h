#pragma once
// The fixture of a value control's tests: the presentation model, observer manager, processing,
// owner, menu object and command sink a control is bound to, one call log for the manager and the
// processing, and the controls a test made (disconnected at its end, their widgets deleted).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace kv::display::test {

template <class Ctrl>
class ValueCtrlFixture : public ::testing::Test {
protected:
  // sdkAccess: the manager's access flag of the menu object.
  explicit ValueCtrlFixture(int32_t sdkAccess) : menu(kv::MakeCom<kv::gftest::FakeObjectId>(sdkAccess, "MENU")) {}

  void TearDown() override {
    for (auto& ctrl : made) EXPECT_EQ(ctrl->Disconnect(), S_OK);
    made.clear();
    kv::gui::FlushDeferredDeletes();
  }

  // The processing's calls, in order.
  std::vector<std::string> ProcessingCalls() const { return log->CallsOf("Processing."); }

  std::shared_ptr<kv::sdktest::CallLog> log = std::make_shared<kv::sdktest::CallLog>();
  kv::ComPtr<FakeGuiModel> model = kv::MakeCom<FakeGuiModel>();
  kv::ComPtr<kv::gftest::FakeObserverManager> manager = kv::MakeCom<kv::gftest::FakeObserverManager>(log);
  kv::ComPtr<kv::gftest::RecordingProcessing> processing = kv::MakeCom<kv::gftest::RecordingProcessing>(log);
  kv::ComPtr<RecordingDisplayDlg> owner = kv::MakeCom<RecordingDisplayDlg>();
  kv::ComPtr<kv::gftest::FakeObjectId> menu;
  kv::gui::test::RecordingFrameCommandSink commands;
  std::vector<kv::ComPtr<Ctrl>> made;
};

}  // namespace kv::display::test
