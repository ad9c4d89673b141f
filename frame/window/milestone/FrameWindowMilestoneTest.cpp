// The frame window on the real DTM and the simulated transmitter, as a person uses it: online
// parameterization shows the transmitter's values, an edit committed with Enter reaches the
// transmitter's memory and a value changed there reaches its row by the container's refresh
// cycle; the compare page finds the device equal, then different after its memory changed; the
// about page names the device; offline, online parameterization shows the online-state pane; the
// trend draws its first sample as soon as the refresh cycle takes it. Each window is titled with
// its function's name and id. Every function the frame offers opens at its first size, in English
// and in German, and the functions it does not offer say why; the README's grab example runs as
// kvframe itself and ends.
// Every step is grabbed as PNGs into the build tree; every wait runs in virtual time, bounded
// (the README's example runs in real time, bounded by kvframe's own bound).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProcess>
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
#include "frame/window/milestone/WindowOnRealDtm.h"
#include "paramcontrols/BRVControls.h"
#include "paramcontrols/BRVTypes.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/StdControls.h"
#include "stdpages/TrendViewer.h"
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

struct FrameWindowMilestone : WindowOnRealDtm {
  void SetUp() override {
    RealDtmTest::SetUp();
    if (HasFatalFailure()) return;
    kv::frame::ProjectSettings settings = Settings();
    settings.channel.latency = 20;
    settings.language = Language();
    const QSize size = WindowSize();
    OpenWindow(settings, size.width(), size.height());
    QApplication::setActiveWindow(window.get());
  }
  // The frame window's size.
  virtual QSize WindowSize() const { return QSize(1100, 760); }

  // The frame's language (a Windows language id); 0: the DTM's own.
  virtual int32_t Language() const { return 0; }

  void Connect() {
    ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();
    connected = true;
  }
  // Opens a function through the window, as a double click on its list entry does; its subwindow,
  // which carries the function's name and id. A control that can grow fills the window, unless it
  // is to keep the size it first opens at.
  QMdiSubWindow* Open(const std::string& functionId, const std::string& title, bool fill = true) {
    std::string error;
    EXPECT_TRUE(window->OpenFunction(functionId, &error)) << error << project->Log().Text();
    const auto windows = window->ControlWindows();
    if (windows.empty()) return nullptr;
    QMdiSubWindow* sub = windows.back();
    EXPECT_EQ(sub->windowTitle().toStdString(), title);
    if (QWidget* control = ControlWidget(sub); fill && control && control->minimumSize() != control->maximumSize())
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
  // The trend viewer of a trend page's window.
  stdpages::TrendViewer* TrendViewerOf(QMdiSubWindow* sub) {
    QWidget* control = ControlWidget(sub);
    return control ? control->findChild<stdpages::TrendViewer*>("Trend") : nullptr;
  }
  // The samples the trend holds, over all its curves.
  static std::size_t Samples(const stdpages::TrendViewer& viewer) {
    std::size_t n = 0;
    for (int k = 0; k < 6; ++k) n += viewer.Model().Curve(k).points.size();
    return n;
  }
  // Pixels of a curve's colour inside the trend's plot, as the viewer draws itself.
  static int CurvePixels(const stdpages::TrendViewer& viewer, int curve) {
    QImage image(viewer.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      viewer.DrawTo(painter, image.rect());
    }
    const QRect plot = viewer.PlotArea(image.rect()).adjusted(2, 2, -2, -2);
    const QColor colour = QColor::fromRgb(viewer.Model().Curve(curve).color);
    int n = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
      for (int x = plot.left(); x <= plot.right(); ++x) n += image.pixelColor(x, y) == colour;
    return n;
  }

  std::string OnlineStartMenu() {
    kv::ComPtr<IDDContext> context = ContextOf(*project);
    kv::ComPtr<IDDInformation> information;
    std::string name;
    if (context && SUCCEEDED(context->get_Information(information.ReleaseAndGetAddressOf())) && information)
      (void)information->get_StandardMenuEntry(i_brvsMOnlineParameterize, &name);
    return name;
  }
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
  Fakes().ui.AnswerModal(
      [&](QDialog& dialog) { return kv::gui::test::ClickButton(dialog, "OK", [&] { loop.RunPending(); }); });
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
  ASSERT_TRUE(RunUntil([&] { return !page->Comparing(); }, 30000));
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
  ASSERT_TRUE(RunUntil([&] { return !page->Comparing(); }, 30000));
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

// The trend's first sample is on the plot as soon as the container's refresh cycle has taken it:
// the cycle's first trigger tick (2000 ms after the page opened) collects the curves' variables,
// its second arms the reads, and the asynchronizer (every 500 ms) reads one variable per step. The
// lone sample is drawn before any second one arrives.
TEST_F(FrameWindowMilestone, TheTrendDrawsItsFirstSampleAsSoonAsTheRefreshCycleTakesIt) {
  Connect();
  QMdiSubWindow* sub = Open("10007", "Trend (10007)", false);
  stdpages::TrendViewer* viewer = TrendViewerOf(sub);
  ASSERT_TRUE(viewer);
  const uint64_t opened = loop.Elapsed();
  ASSERT_TRUE(RunUntil([&] { return Samples(*viewer) > 0; }, 10000, 20)) << project->Log().Text();
  const uint64_t taken = loop.Elapsed() - opened;
  EXPECT_LE(taken, 2 * 2000u + 2 * 500u);
  int curve = -1;
  for (int k = 0; k < 6; ++k)
    if (!viewer->Model().Curve(k).points.empty()) curve = k;
  ASSERT_GE(curve, 0);
  ASSERT_EQ(viewer->Model().Curve(curve).points.size(), 1u);
  EXPECT_GT(CurvePixels(*viewer, curve), 4) << "curve " << curve << " after " << taken << " ms";
  Grab("trend_first_sample");
}

// Force (8) shows the simulation value with the unit the device's data gives: none before an
// upload (the unit variable holds only its description's default, inH2O), the device's bar after
// it.
TEST_F(FrameWindowMilestone, ForceShowsTheUnitTheDevicesDataGivesOrNone) {
  const auto shownUnits = [&](QMdiSubWindow* sub) {
    std::vector<std::string> units;
    for (QLabel* unit : ControlWidget(sub)->findChildren<QLabel*>("lblUnit"))
      if (unit->isVisible()) units.push_back(unit->text().toStdString());
    return units;
  };
  Connect();
  QMdiSubWindow* sub = Open("8", "Force (8)", false);
  ASSERT_TRUE(sub);
  Settle();
  EXPECT_EQ(shownUnits(sub), std::vector<std::string>{});
  Grab("force_before_upload");
  ASSERT_TRUE(window->CloseControl(sub));
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  sub = Open("8", "Force (8)", false);
  ASSERT_TRUE(sub);
  Settle();
  EXPECT_EQ(shownUnits(sub), std::vector<std::string>{"bar"});
  Grab("force_after_upload");
}

// The README's grab example as a person runs it (bash scripts/run.sh --window --open 2,3,10000
// --grab DIR): kvframe on the build tree, offscreen, in real time. It ends by itself with exit
// status 0: the compare page's opening question is written as a PNG and answered with its default
// button, OK, so the page opens; all three are grabbed.
TEST(FrameWindowReadmeExample, TheGrabRunEndsWithItsPicturesAndTheQuestionAnswered) {
  const char* root = std::getenv("KV_GRAB_DIR");
  const QString folder = QString::fromStdString(std::string(root ? root : "grabs") + "/frame_window/readme_example");
  QDir(folder).removeRecursively();
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KV_REGISTRY", KV_BUILD_REGISTRY_FILE);
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  run.setProcessEnvironment(environment);
  run.start(KV_KVFRAME_PROGRAM, {"--window", "--open", "2,3,10000", "--grab", folder});
  ASSERT_TRUE(run.waitForStarted());
  // kvframe ends a grab run itself within four time-outs (4 minutes here); this wait only keeps a
  // broken build from holding the suite.
  const bool ended = run.waitForFinished(10 * 60 * 1000);
  if (!ended) run.kill();
  ASSERT_TRUE(ended);
  const std::string out = run.readAllStandardOutput().toStdString();
  const std::string err = run.readAllStandardError().toStdString();
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0) << out << err;
  EXPECT_EQ(err.find("kvframe: "), std::string::npos) << err;  // no function refused, nothing timed out
  EXPECT_NE(out.find("frame window: answered the dialog \""), std::string::npos) << out;
  EXPECT_NE(out.find("DD Comparison tool\" with OK; function_3_question_1.png"), std::string::npos) << out;
  for (const char* name :
       {"function_3_question_1.png", "frame.png", "function_2.png", "function_3.png", "function_10000.png"}) {
    EXPECT_TRUE(QFile::exists(folder + "/" + name)) << name;
    EXPECT_NE(out.find("kvframe: wrote " + folder.toStdString() + "/" + name), std::string::npos) << name;
  }
}

// The README's grab example in a frame window of its default size (--open 2,3,10000): the three
// subwindows, open together where the document area places them, each start inside what the area
// shows and lie whole in it unless their control needs more.
struct FrameWindowAtDefaultSize : FrameWindowMilestone {
  QSize WindowSize() const override { return kDefaultFrameWindowSize; }
};

TEST_F(FrameWindowAtDefaultSize, TheReadmeExamplesSubwindowsStartInsideTheDocumentArea) {
  Fakes().ui.AnswerModal([&](QDialog& dialog) {  // the compare page's opening question, answered with OK
    return kv::gui::test::ClickButton(dialog, "OK", [&] { loop.RunPending(); });
  });
  for (const char* id : {"2", "3", "10000"}) {
    std::string error;
    ASSERT_TRUE(window->OpenFunction(id, &error)) << id << ": " << error;
    Settle();
  }
  ASSERT_EQ(window->ControlWindows().size(), 3u);
  for (QMdiSubWindow* sub : window->ControlWindows()) {
    SCOPED_TRACE(sub->windowTitle().toStdString());
    ExpectShownWholeOrScrolled(sub);
  }
  Grab("readme_example_in_window");
}

// Every function the frame offers, in English and in German, opened in turn at the size it first
// opens at in a frame window of its default size and in one of 800 x 600, checked to start inside
// the document area and to lie whole in it unless its control needs more (then the area scrolls),
// and grabbed into grabs/frame_window/every_function_<language>_<size>/, on one DTM that has
// uploaded the device: what a person meets in each. The DTM's hidden functions and its separator
// are not offered, and opening them by id says why, before the upload and after it. The compare
// page (which the DTM does not list, the frame starts it) shows its rows' values from their start.
struct WindowCase {
  int32_t language;
  QSize size;
};
struct FrameWindowEveryFunction : FrameWindowMilestone, ::testing::WithParamInterface<WindowCase> {
  int32_t Language() const override { return GetParam().language; }
  QSize WindowSize() const override { return GetParam().size; }
  std::string Step(const std::string& what) const {
    return std::string("every_function_") + (Language() == 1031 ? "de" : "en") + "_" +
           std::to_string(WindowSize().width()) + "x" + std::to_string(WindowSize().height()) + "/" + what;
  }
  // Each id the DTM hides, and its separator, is refused with its reason.
  void ExpectHiddenRefused() {
    const struct {
      const char* id;
      const char* reason;
    } hidden[] = {{"10001", "is hidden"}, {"10002", "is hidden"}, {"10003", "is hidden"}, {"10004", "is hidden"},
                  {"10005", "is hidden"}, {"10006", "is hidden"}, {"0", "is a separator"}};
    for (const auto& h : hidden) {
      std::string error;
      EXPECT_FALSE(window->OpenFunction(h.id, &error)) << h.id;
      EXPECT_NE(error.find(h.reason), std::string::npos) << h.id << ": " << error;
      for (const FrameFunction& f : window->Functions()) EXPECT_NE(f.id, h.id);
    }
    EXPECT_TRUE(window->ControlWindows().empty());
  }
};

TEST_P(FrameWindowEveryFunction, EachOfferedFunctionOpensAndTheOthersSayWhyNot) {
  ExpectHiddenRefused();
  Grab(Step("before_upload"));
  Connect();
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  Settle();  // the list follows the DTM's OnFunctionChanged
  ExpectHiddenRefused();

  std::vector<FrameFunction> offered = window->Functions();
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(window->FunctionList()->count(), static_cast<int>(offered.size()));
  offered.push_back({"3", StandardFunctionName(3), "", false, true, false, true});  // the frame starts it itself
  for (const FrameFunction& f : offered) {
    SCOPED_TRACE("function " + f.id);
    if (!f.enabled) {
      std::string error;
      EXPECT_FALSE(window->OpenFunction(f.id, &error));
      EXPECT_NE(error.find("is disabled"), std::string::npos) << error;
      continue;
    }
    if (!f.hasGui) {  // invoked, not opened
      std::string error;
      EXPECT_TRUE(window->OpenFunction(f.id, &error)) << error;
      EXPECT_TRUE(window->ControlWindows().empty());
      continue;
    }
    if (f.id == "3") {
      Fakes().ui.AnswerModal([&](QDialog& dialog) {  // the opening question, answered with OK
        return kv::gui::test::ClickButton(dialog, "OK", [&] { loop.RunPending(); });
      });
    }
    std::string error;
    ASSERT_TRUE(window->OpenFunction(f.id, &error)) << error;
    QMdiSubWindow* sub = window->ControlWindows().back();
    EXPECT_EQ(sub->windowTitle().toStdString(), (f.name.empty() ? "" : f.name + " ") + "(" + f.id + ")");
    Settle();
    if (f.id == "3") {
      EXPECT_TRUE(Fakes().ui.ScriptUsed());
      auto* page = ControlIn<fdtcontainer::IComparePageSelf, ComparePage>(sub);
      ASSERT_TRUE(page);
      page->Button(true)->click();
      Settle();
      ASSERT_GT(page->Grid()->RowCount(), 0u);
      // The page's own texts in the session's language.
      const bool german = Language() == 1031;
      EXPECT_EQ(page->Grid()->Caption(1), german ? "Alter Wert" : "Old value");
      EXPECT_EQ(page->Grid()->Caption(2), german ? "Gerätewert" : "Device Value");
      EXPECT_EQ(page->Button(true)->toolTip().toStdString(),
                german ? "Mit den Gerätedaten vergleichen" : "Compare with device data");
      // A value wider than its box shows from its first character (the device's tag, 32 characters
      // with its blanks).
      int tags = 0;
      for (QLineEdit* box : ControlWidget(sub)->findChildren<QLineEdit*>()) {
        if (!box->isVisible() || box->hasFocus() || box->text().trimmed() != "KV PRESSURE TRANSMITTER") continue;
        ++tags;
        EXPECT_EQ(box->cursorPosition(), 0);
      }
      EXPECT_EQ(tags, 2);  // its own value and the device's
    }
    if (f.id == "10007") {
      stdpages::TrendViewer* viewer = TrendViewerOf(sub);
      ASSERT_TRUE(viewer);
      EXPECT_TRUE(RunUntil([&] { return Samples(*viewer) > 0; }, 10000, 100));
    }
    ExpectShownWholeOrScrolled(sub);
    Grab(Step("function_" + f.id));
    EXPECT_TRUE(window->CloseControl(sub)) << project->Log().Text();
  }
  EXPECT_TRUE(window->ControlWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, FrameWindowEveryFunction,
                         ::testing::Values(WindowCase{0, kDefaultFrameWindowSize},
                                           WindowCase{1031, kDefaultFrameWindowSize}, WindowCase{0, QSize(800, 600)},
                                           WindowCase{1031, QSize(800, 600)}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                           return std::string(info.param.language == 1031 ? "German" : "English") + "_" +
                                  std::to_string(info.param.size.width()) + "x" +
                                  std::to_string(info.param.size.height());
                         });

}  // namespace
}  // namespace kv::frame::milestone
