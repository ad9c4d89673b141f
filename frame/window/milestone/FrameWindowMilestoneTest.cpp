// The frame window on the real DTM and the simulated transmitter, as a person uses it: online
// parameterization shows the transmitter's values, an edit committed with Enter reaches the
// transmitter's memory and a value changed there reaches its row by the container's refresh
// cycle; the compare page finds the device equal, then different after its memory changed; the
// about page names the device; offline, online parameterization shows the online-state pane. Each
// window is titled with its function's name and id.
// Every step is grabbed as PNGs into the build tree; every wait runs in virtual time, bounded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "fdtcontainer/AboutPage.h"
#include "fdtcontainer/CompareGrid.h"
#include "fdtcontainer/ComparePage.h"
#include "fdtcontainer/GUIContainer.h"
#include "frame/window/FrameWindow.h"
#include "paramcontrols/BRVControls.h"
#include "paramcontrols/BRVTypes.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/StdControls.h"
#include "stdpages/tests/PageWalk.h"

namespace kv::frame::milestone {
namespace {

using kv::devicesim::BlockType;
using kv::fdtcontainer::AboutPage;
using kv::fdtcontainer::ComparePage;
using kv::fdtcontainer::GUIContainer;
using kv::gui::test::Fakes;
using kv::realdtm::testing::PeekFloat;
using kv::realdtm::testing::PokeFloat;
namespace pages = kv::stdpages;

// The function block's high limit (relative index 23) and the transducer's primary value (19).
constexpr int32_t kLimitIndex = 23;
constexpr int32_t kPrimaryValueIndex = 19;

struct FrameWindowMilestone : kv::realdtm::testing::RealDtmTest {
  void SetUp() override {
    RealDtmTest::SetUp();
    if (HasFatalFailure()) return;
    kv::frame::ProjectSettings settings = Settings();
    settings.channel.latency = 20;
    project = std::make_unique<FrameProject>(loop, transmitter, settings);
    ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
    window = std::make_unique<FrameWindow>(*project);
    window->resize(1100, 760);
    window->show();
    QApplication::setActiveWindow(window.get());
  }
  void TearDown() override {
    Fakes().ui.Reset();
    if (window) {
      EXPECT_TRUE(window->CloseAll()) << project->Log().Text();
    }
    window.reset();
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
    if (project) {
      if (connected) {
        EXPECT_TRUE(project->ReleaseCommunication()) << project->Log().Text();
      }
      EXPECT_TRUE(project->Teardown()) << project->Log().Text();
    }
    project.reset();
  }

  void Connect() {
    ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();
    connected = true;
  }
  // Opens a function through the window, as a double click on its list entry does; its subwindow,
  // which carries the function's name and id. A control that can grow fills the window.
  QMdiSubWindow* Open(const std::string& functionId, const std::string& title) {
    std::string error;
    EXPECT_TRUE(window->OpenFunction(functionId, &error)) << error << project->Log().Text();
    const auto windows = window->ControlWindows();
    if (windows.empty()) return nullptr;
    QMdiSubWindow* sub = windows.back();
    EXPECT_EQ(sub->windowTitle().toStdString(), title);
    if (QWidget* control = ControlWidget(sub); control && control->minimumSize() != control->maximumSize())
      sub->showMaximized();
    window->Area()->setActiveSubWindow(sub);
    Settle();
    return sub;
  }
  QWidget* ControlWidget(QMdiSubWindow* sub) {
    auto control = kv::QueryAs<IWidgetControl>(sub ? window->ControlOf(sub) : nullptr);
    QWidget* widget = nullptr;
    if (!control || FAILED(control->GetWidget(&widget))) return nullptr;
    return widget;
  }
  template <class Self, class Object>
  Object* ControlIn(QMdiSubWindow* sub) {
    auto self = kv::QueryAs<Self>(sub ? window->ControlOf(sub) : nullptr);
    return self ? self->Self() : nullptr;
  }
  // Lets the device's answers arrive.
  void Settle() { loop.AdvanceTime(500); }
  // Writes the window's PNGs into grabs/frame_window/<step>; the files written.
  std::vector<std::string> Grab(const std::string& step) {
    const char* root = std::getenv("KV_GRAB_DIR");
    QApplication::processEvents();
    const auto written = window->GrabPngs(std::string(root ? root : "grabs") + "/frame_window/" + step);
    EXPECT_EQ(written.size(), window->ControlWindows().size() + 1) << step;
    return written;
  }

  // The container's one standard page as a stack of parameter pages.
  kv::ComPtr<IBRVDisplayStack> StackOf(GUIContainer* container) {
    kv::ComPtr<IBRVDisplayStack> stack;
    if (!container || container->StandardPages().size() != 1) return stack;
    const auto& page = container->StandardPages().front();
    if (auto own = page.host ? page.host->As<IStdParamPage>() : nullptr)
      (void)own->get_StackObj(stack.ReleaseAndGetAddressOf());
    return stack;
  }
  pages::test::PageWalk WalkOf(IBRVDisplayStack* stack) {
    pages::test::PageWalk walk;
    walk.stack = stack;
    walk.settle = [this] { Settle(); };
    return walk;
  }
  static kv::ComPtr<IUnknown> TopRow(IBRVDisplayStack* stack, int32_t row) {
    return pages::RowAt(pages::StackPage(stack, pages::PageCount(stack)).Get(), Variant(row));
  }
  static std::string ValueText(IUnknown* row) {
    std::string text;
    if (auto edit = pages::RowEdit(row)) (void)edit->get_ValueText(&text);
    return text;
  }
  std::string OnlineStartMenu() {
    kv::ComPtr<IDDContext> context = ContextOf(*project);
    kv::ComPtr<IDDInformation> information;
    std::string name;
    if (context && SUCCEEDED(context->get_Information(information.ReleaseAndGetAddressOf())) && information)
      (void)information->get_StandardMenuEntry(i_brvsMOnlineParameterize, &name);
    return name;
  }

  std::unique_ptr<FrameProject> project;
  std::unique_ptr<FrameWindow> window;
  bool connected = false;
};

TEST_F(FrameWindowMilestone, OnlineParameterizeShowsEditsAndRefreshesTheTransmittersValues) {
  ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Function, 1, kLimitIndex, 42.5f));
  Connect();
  QMdiSubWindow* sub = Open("2", "Online Parameterize (2)");
  auto* container = ControlIn<fdtcontainer::IGUIContainerSelf, GUIContainer>(sub);
  ASSERT_TRUE(container);
  EXPECT_FALSE(container->OnlinePane()->isVisible());
  kv::ComPtr<IBRVDisplayStack> stack = StackOf(container);
  ASSERT_TRUE(stack);
  ASSERT_EQ(pages::PageCount(stack.Get()), 1);
  EXPECT_EQ(pages::PageName(stack.Get(), 1), OnlineStartMenu());
  Grab("online_menu");

  // The limit's row shows what the transmitter holds.
  pages::test::PageWalk walk = WalkOf(stack.Get());
  ASSERT_TRUE(walk.OpenPageShowing("func1_hi_lim")) << ::testing::PrintToString(walk.errors);
  kv::ComPtr<IUnknown> limit = TopRow(stack.Get(), walk.RowOf("func1_hi_lim"));
  EXPECT_NE(ValueText(limit.Get()).find("42.5"), std::string::npos) << ValueText(limit.Get());
  Grab("online_limit");

  // An edit committed with Enter reaches the transmitter's memory.
  ASSERT_EQ(pages::RowState(limit.Get()) & brvStateReadOnly, 0);
  pages::RowHost(limit.Get())->SetFocus();
  Settle();
  pages::test::Type("7");
  pages::test::Key(Qt::Key_Return, "\r");
  EXPECT_TRUE(RunUntil([&] { return PeekFloat(*transmitter, BlockType::Function, 1, kLimitIndex) == 7.0f; }, 5000))
      << *PeekFloat(*transmitter, BlockType::Function, 1, kLimitIndex);
  Grab("online_limit_written");

  // A dynamic value changed in the transmitter reaches its row by the container's refresh cycle
  // alone (nothing else reads the device meanwhile).
  walk.Back(1);
  ASSERT_TRUE(walk.OpenPageShowing("trans1_primary_value")) << ::testing::PrintToString(walk.errors);
  kv::ComPtr<IUnknown> primary = TopRow(stack.Get(), walk.RowOf("trans1_primary_value"));
  ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Transducer, 1, kPrimaryValueIndex, 4.25f));
  EXPECT_EQ(ValueText(primary.Get()).find("4.25"), std::string::npos);
  EXPECT_TRUE(RunUntil([&] { return ValueText(primary.Get()).find("4.25") != std::string::npos; }, 30000, 100))
      << ValueText(primary.Get());
  Grab("online_refreshed");
}

TEST_F(FrameWindowMilestone, CompareFindsTheDeviceEqualThenDifferentAndAboutNamesTheDevice) {
  Connect();
  ASSERT_TRUE(project->Upload()) << project->Log().Text();

  // The opening question, answered with OK in the DTM's message box.
  Fakes().ui.AnswerModal([&](QDialog& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
      if (button->text() == "OK") button->click();
    loop.RunPending();
    return 0;
  });
  // The DTM does not list the online compare (its device description names no menu for it): the
  // frame names it.
  QMdiSubWindow* sub = Open("3", "Online Compare (3)");
  Fakes().ui.Reset();
  auto* page = ControlIn<fdtcontainer::IComparePageSelf, ComparePage>(sub);
  ASSERT_TRUE(page);
  const auto different = [&] {
    std::vector<std::string> out;
    fdtcontainer::CompareGrid* grid = page->Grid();
    for (std::size_t i = 0; i < grid->RowCount(); ++i) {
      bool equal = true;
      EXPECT_EQ(static_cast<_ctrlGrid*>(grid)->get_Equal(static_cast<int32_t>(i), &equal), S_OK);
      if (!equal) out.push_back(page->Names()[i]);
    }
    return out;
  };
  page->Button(true)->click();
  Settle();
  ASSERT_GT(page->Grid()->RowCount(), 0u) << project->Log().Text();
  EXPECT_EQ(different(), std::vector<std::string>{});
  // A healthy device: each side of every row holds its value with nothing pending or missing.
  fdtcontainer::CompareGrid* grid = page->Grid();
  for (std::size_t i = 0; i < grid->RowCount(); ++i) {
    EXPECT_EQ(grid->Row(i)->ShownImage(1), brvImageInfo) << page->Names()[i];
    EXPECT_EQ(grid->Row(i)->ShownImage(2), brvImageInfo) << page->Names()[i];
  }
  // The scroll bar shows exactly while the rows do not all fit.
  QScrollArea* rows = grid->ScrollArea();
  EXPECT_EQ(rows->verticalScrollBar()->isVisible(), rows->widget()->height() > rows->viewport()->height());
  Grab("compare_equal");

  ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Function, 1, kLimitIndex, 7.5f));
  page->Button(true)->click();
  Settle();
  EXPECT_EQ(different(), std::vector<std::string>{"func1_hi_lim"});
  Grab("compare_different");
  EXPECT_TRUE(window->CloseControl(sub));

  QMdiSubWindow* aboutWindow = Open("10000", "About (10000)");
  auto* about = ControlIn<fdtcontainer::IAboutPageSelf, AboutPage>(aboutWindow);
  ASSERT_TRUE(about);
  // The page keeps its size, at the top-left corner of its window.
  EXPECT_EQ(about->Root()->size(), QSize(451, 379));
  EXPECT_EQ(about->Root()->mapTo(aboutWindow->widget(), QPoint(0, 0)), QPoint(0, 0));
  kv::ComPtr<IDDContext> context = ContextOf(*project);
  kv::ComPtr<IDDInformation> information;
  std::string device;
  ASSERT_EQ(context->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(information->get_DeviceName(&device), S_OK);
  EXPECT_FALSE(device.empty());
  EXPECT_EQ(about->Text("txtDevice"), device);
  EXPECT_EQ(about->Text("lblDevice"), "Device:");
  EXPECT_FALSE(about->Text("txtVersion").empty());
  Grab("about");
}

TEST_F(FrameWindowMilestone, OfflineOnlineParameterizeShowsTheOnlineStatePane) {
  // Without its communication the DTM is offline (with it, an unconnected DTM counts as online:
  // it connects on the first device access). Offline the DTM disables the function, which a frame
  // then does not start: it is opened first, and the communication goes while it is open.
  auto* container = ControlIn<fdtcontainer::IGUIContainerSelf, GUIContainer>(Open("2", "Online Parameterize (2)"));
  ASSERT_TRUE(container);
  ASSERT_TRUE(project->ReleaseCommunication()) << project->Log().Text();
  Settle();
  EXPECT_TRUE(container->OnlineRequired());
  EXPECT_TRUE(container->OnlinePane()->isVisible());
  EXPECT_FALSE(container->OnlineStatePage().empty());  // the shipped page, not the picture
  Grab("offline_online_state");
}

}  // namespace
}  // namespace kv::frame::milestone
