// Two real DTMs under one frame loop. The first shows a user message from its work on a fiber (the
// engine's work on an asynchronous read's answer, where a user interface it tells of the value asks
// the user something) while the second DTM connects and reads: the message box's loop runs that
// work nested and ends before the fiber's work goes on, so no box is left open on a fiber that hands
// the thread back. Then the main stack shows a box of its own, and both DTMs end normally.

#include <gtest/gtest.h>

#include <QDialog>

#include <memory>
#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/Fiber.h"

namespace kv::fdtcontainer::test {
namespace {

using kv::frame::FrameProject;
using kv::gui::test::Fakes;

constexpr const char* kValue = "phys_diagnosis";  // no unit: nothing else is read first

struct MessageOnFiber : kv::realdtm::testing::RealDtmTest {
  MessageOnFiber() {
    noNestedDeviceWaits.Tolerate("work waits inside the loop of a message box it shows itself, which nests by design");
  }
  // A DTM of the frame with its own transmitter, whose link answers after 20 ms.
  struct Dtm {
    explicit Dtm(kv::VirtualLoop& loop) {
      kv::frame::ProjectSettings settings = Settings();
      settings.channel.latency = 20;
      project = std::make_unique<FrameProject>(loop, std::make_shared<kv::devicesim::Transmitter>(), settings);
      EXPECT_TRUE(project->CreateNew()) << project->Log().Text();
      context = ContextOf(*project);
      EXPECT_TRUE(context);
      if (!context) return;
      EXPECT_EQ(context->get_Status(i_ddmaTOnline, online.ReleaseAndGetAddressOf()), S_OK);
      EXPECT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
      EXPECT_EQ(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
      EXPECT_EQ(online->get_Definition(kValue, value.ReleaseAndGetAddressOf()), S_OK);
    }
    // Starts an asynchronous read of the value from the device (connecting on demand).
    bool StartRead() {
      i_enumDDBuiltinResponses response = i_BI_ERROR;
      return value && SUCCEEDED(online->SetVariableAvailable(value.Get(), false)) &&
             SUCCEEDED(model->AsyncReadVariable(i_ddmaTOnline, value.Get(), &response)) && response == i_BI_SUCCESS;
    }
    bool Read() const {
      bool available = false;
      return value && SUCCEEDED(online->GetVariableAvailable(value.Get(), &available)) && available;
    }
    // A user message through the DTM's user interfaces; whether it was confirmed.
    bool ShowMessage(const std::string& title) {
      i_enumDDBuiltinResponses result = i_BI_ABORT;
      return SUCCEEDED(gui->ShowUserMessage(i_ddmIInformation, title, "Go on?", nullptr, "", -1, &result)) &&
             result == i_BI_SUCCESS;
    }
    void End() {
      value = nullptr;
      online = nullptr;
      model = nullptr;
      gui = nullptr;
      context = nullptr;
      EndOnlineProject(project);
    }

    std::unique_ptr<FrameProject> project;
    kv::ComPtr<IDDContext> context;
    kv::ComPtr<IDDStatus> online;
    kv::ComPtr<IDDProcessingModel> model;
    kv::ComPtr<IDDGUI> gui;
    kv::ComPtr<ICDDDefinition> value;
  };

  // Runs the loop nested, as a message box's loop does, until `done` holds or 60 s have passed.
  void RunBoxLoop(const std::function<bool()>& done) {
    for (int pass = 0; pass < 6000 && !done(); ++pass) {
      loop.ProcessPending();
      loop.Sleep(10);
    }
  }
};

TEST_F(MessageOnFiber, ABoxFromWorkOnAFiberRunsAnotherDtmsWorkNestedAndEndsFirst) {
  Dtm shower(loop), other(loop);
  ASSERT_TRUE(shower.StartRead());  // connects on demand
  ASSERT_TRUE(RunUntil([&] { return shower.Read(); }, 60000));
  RunUntil([] { return false; }, 1000);

  // A user interface of the first DTM that asks the user when a value arrives on a fiber.
  auto sink = kv::MakeCom<contexttest::RecordingGUISink>();
  int32_t adviseId = 0;
  ASSERT_EQ(kv::QueryAs<IDDGUIManage>(shower.gui.Get())->AdviseDirect(sink.Get(), &adviseId), S_OK);
  bool asked = false, confirmed = false;
  sink->onCall = [&](const std::string& call) {
    if (asked || call.rfind("ShowObject(", 0) != 0 || !kv::OnFiber()) return;
    asked = true;
    confirmed = shower.ShowMessage("Value arrived");
  };
  bool boxOnFiber = false, otherStarted = false, otherReadInBox = false;
  Fakes().ui.AnswerModal([&](QDialog& dialog) {
    boxOnFiber = kv::OnFiber();
    // The second DTM's read starts from the box's loop and connects on demand inside it.
    loop.Post([&] { otherStarted = other.StartRead(); });
    RunBoxLoop([&] { return other.Read(); });
    otherReadInBox = other.Read();
    return kv::gui::test::ClickButton(dialog, "OK", [&] { loop.ProcessPending(); });
  });

  ASSERT_TRUE(shower.StartRead());
  bool boxOpenOutside = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        // Here, on the test's own stack, no box may be open: one would be on a fiber that handed the
        // thread back.
        if (kv::gui::ModalRunDepth() != 0) boxOpenOutside = true;
        return asked && shower.Read() && kv::WaitingFibers(loop) == 0;
      },
      60000));
  EXPECT_TRUE(boxOnFiber);
  EXPECT_TRUE(confirmed);
  EXPECT_TRUE(otherStarted);
  EXPECT_TRUE(otherReadInBox) << "the second DTM's read did not end while the box was open";
  EXPECT_FALSE(boxOpenOutside);
  EXPECT_EQ(Fakes().ui.modalRuns, 1);

  // The main stack's own box, whose loop runs the second DTM's next read.
  sink->onCall = nullptr;
  bool otherReadAgain = false;
  Fakes().ui.AnswerModal([&](QDialog& dialog) {
    EXPECT_FALSE(kv::OnFiber());
    EXPECT_TRUE(other.StartRead());
    RunBoxLoop([&] { return other.Read() && kv::WaitingFibers(loop) == 0; });
    otherReadAgain = other.Read();
    return kv::gui::test::ClickButton(dialog, "OK", [&] { loop.ProcessPending(); });
  });
  EXPECT_TRUE(shower.ShowMessage("Done"));
  EXPECT_TRUE(otherReadAgain);
  EXPECT_TRUE(Fakes().ui.ScriptUsed());
  EXPECT_EQ(kv::WaitingFibers(loop), 0);

  EXPECT_EQ(kv::QueryAs<IDDGUIManage>(shower.gui.Get())->UnAdviseDirect(adviseId), S_OK);
  shower.End();
  other.End();
}

}  // namespace
}  // namespace kv::fdtcontainer::test
