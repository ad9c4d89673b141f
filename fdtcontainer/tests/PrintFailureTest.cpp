// A print event the frame refuses: the container hands the frame's error to the context's error
// handler as an evaluation error, which the user sees as a message naming the failure.
#include <gtest/gtest.h>

#include <QDialog>

#include <string>

#include "ddmodel/context/tests/ContextFakes.h"
#include "fdtcontainer/tests/ContainerRig.h"

namespace kv::fdtcontainer::test {
namespace {

using kv::gui::test::Fakes;

TEST(ContainerPrint, AFailedPrintEventIsReportedAsAnEvaluationError) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  // A second user interface at the context's broadcaster hears the message beside the container.
  kv::ComPtr<IDDGUI> broadcaster;
  ASSERT_EQ(rig.context.context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf()), S_OK);
  auto manage = kv::QueryAs<IDDGUIManage>(broadcaster.Get());
  ASSERT_TRUE(manage);
  auto sink = kv::MakeCom<contexttest::RecordingGUISink>();
  int32_t advise = -1;
  ASSERT_EQ(manage->AdviseDirect(sink.Get(), &advise), S_OK);
  rig.dtm->frame->printHr = E_FAIL;
  std::string caption;
  Fakes().ui.AnswerModal([&](QDialog& dialog) {
    caption = dialog.windowTitle().toStdString();
    return 0;
  });
  rig.container->Click(GUIContainer::Button::Print);
  EXPECT_EQ(rig.dtm->frame->calls.back(), "OnPrint(DTM1," + FunctionCall(2) + ")");
  EXPECT_EQ(Fakes().ui.modalRuns, 1);
  EXPECT_NE(caption.find("Evaluation Error"), std::string::npos) << caption;
  EXPECT_TRUE(Fakes().ui.ScriptUsed());
  std::string heard;
  for (const std::string& call : sink->calls)
    if (call.rfind("ShowUserMessage(", 0) == 0) heard += call;
  EXPECT_NE(heard.find(",Error On Printing: printer offline,"), std::string::npos) << heard;

  // A print event the frame takes shows nothing.
  rig.dtm->frame->printHr = S_OK;
  rig.container->Click(GUIContainer::Button::Print);
  EXPECT_EQ(Fakes().ui.modalRuns, 1);
  EXPECT_EQ(manage->UnAdviseDirect(advise), S_OK);
}

}  // namespace
}  // namespace kv::fdtcontainer::test
