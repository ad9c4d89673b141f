// The container as the frame meets it: the real DTM under the frame stand-in, connected to the
// simulated transmitter, names the container for online parameterization; the container is
// created by that ProgID, initialised with the DTM, shows the function's page, takes the engine's
// messages as the DTM's modal message provider and reports its close to the frame.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/GUIContainer.h"
#include "fdtcontainer/testsupport/OpenFunction.h"
#include "frame/FrameDocuments.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace kv::fdtcontainer::test {
namespace {

using kv::frame::FrameProject;
using kv::gui::test::Fakes;

struct RealDtmContainer : kv::realdtm::testing::RealDtmTest {
  void TearDown() override {
    host.reset();
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }

  // Creates the function's control by the ProgID the DTM names and initialises it with the DTM.
  bool Open(FrameProject& project, int32_t functionId, const std::string& invokeId) {
    bool ready = false;
    container = OpenFunction(project, functionId, invokeId, &window, host, &ready);
    return ready && container;
  }

  QWidget window;
  std::unique_ptr<kv::gui::ControlHost> host;
  GUIContainer* container = nullptr;
};

TEST_F(RealDtmContainer, FrameOpensOnlineParameterizationAndTheContainerClosesThroughTheFrame) {
  window.setGeometry(0, 0, 800, 600);
  window.show();
  FrameProject project(loop, transmitter, Settings());
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  const auto& log = project.Log();

  const std::string call = kv::frame::FunctionCallDocument(2);
  auto info = kv::QueryAs<IDtmActiveXInformation>(project.Dtm());
  ASSERT_TRUE(info);
  std::string progId, guid;
  ASSERT_EQ(info->GetActiveXProgId(call, &progId), S_OK);
  ASSERT_EQ(info->GetActiveXGuid(call, &guid), S_OK);
  EXPECT_EQ(progId, kProgIdGUIContainer);
  EXPECT_EQ("{" + guid + "}", kv::GuidToString(CLSID_ctrlGUIContainer));

  ASSERT_TRUE(project.Invoke(10009)) << log.Text();  // connect
  ASSERT_TRUE(Open(project, 2, "E2E-INIT")) << log.Text();
  ASSERT_EQ(container->StandardPages().size(), 1u);
  EXPECT_EQ(container->FunctionId(), 2);
  EXPECT_TRUE(container->OnlineRequired());
  EXPECT_TRUE(container->HasProcessingModel());
  loop.AdvanceTime(100);

  // Both bottom-bar styles, laid out and grabbed.
  auto bars = host->As<IGuiContainer>();
  int32_t style = 0;
  for (const auto& [value, name] : {std::pair{i_bbsBig, "fdtcontainer_real_dtm_big_bar"},
                                    std::pair{i_bbsSmall, "fdtcontainer_real_dtm_small_bar"}}) {
    ASSERT_EQ(bars->put_BottomBarStyle(value), S_OK);
    ASSERT_EQ(bars->get_BottomBarStyle(&style), S_OK);
    EXPECT_EQ(style, value);
    EXPECT_EQ(container->BigBar()->isVisibleTo(container->Root()), value == i_bbsBig) << name;
    EXPECT_EQ(container->SmallBar()->isVisibleTo(container->Root()), value == i_bbsSmall) << name;
    EXPECT_FALSE(kv::gui::test::GrabPng(container->Root(), name).empty());
  }

  // The release: PrepareToRelease agrees, and the frame learns of the close.
  const std::size_t before = log.Size();
  VARIANT_BOOL agreed = VARIANT_FALSE;
  ASSERT_EQ(host->As<IDtmActiveXControl>()->PrepareToRelease(&agreed), S_OK);
  EXPECT_NE(agreed, VARIANT_FALSE);
  EXPECT_TRUE(project.RunUntil(
      [&](const kv::frame::EventLog& l) { return l.Find("OnApplicationClosed", before, {"E2E-INIT"}).has_value(); },
      project.Timeout()))
      << log.Text(before);
  container = nullptr;
  host.reset();
  loop.RunPending();
  kv::gui::FlushDeferredDeletes();
  ASSERT_TRUE(project.ReleaseCommunication()) << log.Text(before);
  ASSERT_TRUE(project.Teardown()) << log.Text(before);
}

// The engine's user messages go to the DTM's modal message provider: a critical one becomes the
// frame's OnErrorMessage, any other one a modal message box titled with the DTM's title.
TEST_F(RealDtmContainer, EngineMessagesReachTheModalMessageProvider) {
  FrameProject project(loop, transmitter, Settings());
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  kv::ComPtr<IDDContext> context = ContextOf(project);
  ASSERT_TRUE(context);
  kv::ComPtr<IDDGUI> broadcaster;
  ASSERT_EQ(context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf()), S_OK);
  const std::size_t before = project.Log().Size();

  i_enumDDBuiltinResponses result = i_BI_SUCCESS;
  ASSERT_EQ(
      broadcaster->ShowUserMessage(i_ddmICritical, "Evaluation Error", "Device says no", nullptr, "", -1, &result),
      S_OK);
  EXPECT_EQ(result, i_BI_ABORT);
  const auto error = project.Log().Find("OnErrorMessage", before);
  ASSERT_TRUE(error) << project.Log().Text(before);
  EXPECT_EQ(project.Log().Entries()[*error].arguments.at(1), "Device says no");

  std::string caption;
  Fakes().ui.AnswerModal([&](QDialog& dialog) {
    caption = dialog.windowTitle().toStdString();
    kv::gui::test::GrabPng(&dialog, "fdtcontainer_real_dtm_modal_message");
    return kv::gui::test::ClickButton(dialog, "OK", [&] { loop.RunPending(); });
  });
  result = i_BI_ABORT;
  ASSERT_EQ(broadcaster->ShowUserMessage(i_ddmIInformation, "Note", "Calibration done", nullptr, "", -1, &result),
            S_OK);
  if (Fakes().ui.modalRuns == 1) {
    EXPECT_EQ(result, i_BI_SUCCESS);
    // The message provider's caption: the DTM's title, then the message's.
    EXPECT_GT(caption.size(), std::string(" - Note").size()) << caption;
    EXPECT_EQ(caption.substr(caption.size() - 7), " - Note") << caption;
  } else {
    // Private dialogs off: the frame's user dialog asks instead.
    Fakes().ui.Reset();
    EXPECT_TRUE(project.Log().Find("UserDialog", before)) << project.Log().Text(before);
  }
  context = nullptr;
  broadcaster = nullptr;
  ASSERT_TRUE(project.Teardown());
}

}  // namespace
}  // namespace kv::fdtcontainer::test
