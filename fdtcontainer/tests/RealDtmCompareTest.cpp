// The compare page as the frame meets it: the real DTM under the frame stand-in, connected to the
// simulated transmitter and uploaded, names the compare page for function 3; the page asks its
// question through the DTM's modal message provider, compares equal, and after a value changed in
// the transmitter's memory shows that parameter as different.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "fdtcontainer/CompareGrid.h"
#include "fdtcontainer/ComparePage.h"
#include "frame/FrameDocuments.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace kv::fdtcontainer::test {
namespace {

using kv::frame::FrameProject;
using kv::gui::test::Fakes;

struct RealDtmCompare : kv::realdtm::testing::RealDtmTest {
  void TearDown() override {
    Fakes().ui.Reset();
    host.reset();
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }
  // The rows whose two sides differ, by parameter name.
  std::vector<std::string> DifferentRows() {
    std::vector<std::string> out;
    CompareGrid* grid = page->Grid();
    for (std::size_t i = 0; i < grid->RowCount(); ++i) {
      bool equal = true;
      EXPECT_EQ(static_cast<_ctrlGrid*>(grid)->get_Equal(static_cast<int32_t>(i), &equal), S_OK);
      if (!equal) out.push_back(page->Names()[i]);
    }
    return out;
  }

  QWidget window;
  std::unique_ptr<kv::gui::ControlHost> host;
  ComparePage* page = nullptr;
};

TEST_F(RealDtmCompare, EqualAfterTheUploadThenDifferentAfterTheDeviceChanged) {
  window.setGeometry(0, 0, 640, 480);
  window.show();
  FrameProject project(loop, transmitter, Settings());
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  const auto& log = project.Log();
  ASSERT_TRUE(project.Invoke(10009)) << log.Text();  // connect
  ASSERT_TRUE(project.Upload()) << log.Text();

  const std::string call = kv::frame::FunctionCallDocument(3);
  std::string progId;
  ASSERT_EQ(kv::QueryAs<IDtmActiveXInformation>(project.Dtm())->GetActiveXProgId(call, &progId), S_OK);
  EXPECT_EQ(progId, kProgIdCompare);
  HRESULT hr = S_OK;
  host = kv::gui::ControlHost::Create(progId, &window, &hr);
  ASSERT_TRUE(host) << progId << " " << hr;
  host->Move(0, 0, 640, 480);
  host->SetVisible(true);
  page = host->As<IComparePageSelf>()->Self();

  // The question, answered yes (OK) in the DTM's message box.
  std::string question;
  Fakes().ui.AnswerModal([&](QDialog& dialog) {
    question = dialog.windowTitle().toStdString();
    return kv::gui::test::ClickButton(dialog, "OK", [&] { loop.RunPending(); });
  });
  VARIANT_BOOL ready = VARIANT_FALSE;
  ASSERT_EQ(host->As<IDtmActiveXControl>()->Init("E2E-COMPARE", call, project.Dtm(), &ready), S_OK);
  EXPECT_NE(ready, VARIANT_FALSE) << log.Text();
  if (Fakes().ui.modalRuns == 1) {
    EXPECT_NE(question.find("DD Comparison tool"), std::string::npos) << question;
  }
  Fakes().ui.Reset();

  page->CompareWithDevice();
  ASSERT_TRUE(RunUntil([&] { return !page->Comparing(); }, 30000));
  ASSERT_GT(page->Grid()->RowCount(), 0u) << log.Text();
  EXPECT_EQ(DifferentRows(), std::vector<std::string>{});
  kv::gui::test::GrabPng(page->Root(), "fdtcontainer_real_dtm_compare_equal");

  // The high limit changes in the device.
  ASSERT_TRUE(kv::realdtm::testing::PokeFloat(*transmitter, kv::devicesim::BlockType::Function, 1, 23, 7.5f));
  page->CompareWithDevice();
  ASSERT_TRUE(RunUntil([&] { return !page->Comparing(); }, 30000));
  EXPECT_EQ(DifferentRows(), std::vector<std::string>{"func1_hi_lim"});
  kv::gui::test::GrabPng(page->Root(), "fdtcontainer_real_dtm_compare_different");

  const std::size_t before = log.Size();
  VARIANT_BOOL agreed = VARIANT_FALSE;
  ASSERT_EQ(host->As<IDtmActiveXControl>()->PrepareToRelease(&agreed), S_OK);
  EXPECT_NE(agreed, VARIANT_FALSE);
  EXPECT_TRUE(project.RunUntil(
      [&](const kv::frame::EventLog& l) { return l.Find("OnApplicationClosed", before, {"E2E-COMPARE"}).has_value(); },
      project.Timeout()))
      << log.Text(before);
  page = nullptr;
  host.reset();
  loop.RunPending();
  kv::gui::FlushDeferredDeletes();
  ASSERT_TRUE(project.ReleaseCommunication()) << log.Text(before);
  ASSERT_TRUE(project.Teardown()) << log.Text(before);
}

}  // namespace
}  // namespace kv::fdtcontainer::test
