// The menu-bar, navigation and tool-bar panels: each with its control by ProgID, without one
// (every call answers its "no control" value) and with a control that fails.

#include <gtest/gtest.h>

#include <QWidget>

#include "genericframe/FrameCallbacks.h"
#include "genericframe/FrameResources.h"
#include "genericframe/MenubarHost.h"
#include "genericframe/NavigationHost.h"
#include "genericframe/ToolbarHost.h"
#include "genericframe/testsupport/FramePartFakes.h"
#include "genericframe/testsupport/FramePartModel.h"
#include "genericframe/testsupport/HostFakes.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::gframe;
using kv::gftest::FramePartLog;
using kv::gftest::HostParts;
using Lines = std::vector<std::string>;

// Hands out the recorded calls and empties the log, so the next check starts from nothing.
Lines TakePanelLines() {
  Lines calls = FramePartLog().Calls();
  FramePartLog().Clear();
  return calls;
}

// Registers no control classes, so a test directly on this fixture sees the hosts without controls
// unless it registers some itself. The parts' script and the log are shared between tests and
// therefore reset around each one.
struct HostsFixture : ::testing::Test {
  void SetUp() override {
    FramePartLog().Clear();
    HostParts().Reset();
  }
  void TearDown() override { HostParts().Reset(); }
  QWidget panel;
  kv::gftest::FrameEventRecorder frame;
};

// --- menu bar ---------------------------------------------------------------------------------

struct MenubarFixture : HostsFixture {
  // Declared before the host, so the classes are registered when the control is created and are
  // still there when the host goes.
  kv::gftest::HostPartClasses classes;
  CGuiMenubarHost host{&panel, &frame};
};

TEST_F(MenubarFixture, ControlFillsThePanelAndTakesTheCalls) {
  // The panel's size is set while there is no control yet. The host must remember it and apply it
  // on creation; later sizes reach the control directly.
  host.Resize(500, 30);
  host.CreateControl();
  ASSERT_NE(host.Control(), nullptr);
  ASSERT_NE(host.ControlWidget(), nullptr);
  EXPECT_EQ(host.ControlWidget()->geometry(), QRect(0, 0, 500, 30));
  host.Resize(640, 24);
  EXPECT_EQ(host.ControlWidget()->geometry(), QRect(0, 0, 640, 24));

  // Drops what the creation itself logged, so the list below holds only the calls made here.
  TakePanelLines();
  EXPECT_EQ(host.Initialize(nullptr, nullptr, 1), S_OK);
  int32_t height = 0;
  EXPECT_TRUE(host.LoadDtmMenu(nullptr, &height));
  EXPECT_EQ(height, 22);
  EXPECT_TRUE(host.LoadModuleMenu(nullptr, "Display1", nullptr));
  EXPECT_TRUE(host.LoadModuleMenuH(301, 303, nullptr, nullptr, nullptr));
  EXPECT_TRUE(host.Disconnect());
  // The log shows a sink for LoadDtmMenu although the test passes none: the host supplies its own.
  EXPECT_EQ(TakePanelLines(),
            (Lines{"MenuBar.Initialize(1)", "MenuBar.LoadDtmMenu(sink)", "MenuBar.LoadModuleMenu(Display1)",
                   "MenuBar.LoadModuleMenuH(301,303,null)", "MenuBar.Disconnect()"}));
}

TEST_F(MenubarFixture, KeysReachTheBarsAccelerators) {
  host.CreateControl();
  // Only keys in this list are accepted by the scripted menu bar.
  HostParts().accelerators = {0x01000034};
  EXPECT_TRUE(host.TranslateAccelerator(256, 0x01000034));
  EXPECT_FALSE(host.TranslateAccelerator(256, 0x41));
  // A failing control gives the same false as a key it does not know, so the caller can't tell the
  // two apart.
  HostParts().fail["MenuBar.TranslateAccelerator"] = E_FAIL;
  EXPECT_FALSE(host.TranslateAccelerator(256, 0x01000034));
}

TEST_F(MenubarFixture, FailuresAreReturnedOrReportedAsFalse) {
  host.CreateControl();
  // Initialize hands the control's error code back as it is; the other four reduce any failure to
  // false.
  for (const char* member : {"Initialize", "LoadDtmMenu", "LoadModuleMenu", "LoadModuleMenuH", "Disconnect"})
    HostParts().fail[std::string("MenuBar.") + member] = E_UNEXPECTED;
  int32_t height = 0;
  EXPECT_EQ(host.Initialize(nullptr, nullptr, 0), E_UNEXPECTED);
  EXPECT_FALSE(host.LoadDtmMenu(nullptr, &height));
  EXPECT_FALSE(host.LoadModuleMenu(nullptr, "D", nullptr));
  EXPECT_FALSE(host.LoadModuleMenuH(1, 2, nullptr, nullptr, nullptr));
  EXPECT_FALSE(host.Disconnect());
}

TEST_F(HostsFixture, MenubarWithoutControlAnswersNoControl) {
  CGuiMenubarHost host(&panel, &frame);  // no class registered
  host.CreateControl();
  host.Resize(100, 20);
  EXPECT_EQ(host.Control(), nullptr);
  EXPECT_EQ(host.ControlWidget(), nullptr);
  // Starts at -1 to show that LoadDtmMenu leaves the height alone when there is no control, so a
  // caller has to give it a value first.
  int32_t height = -1;
  // Without a control the answer is 1 and no failure code, so FAILED() would not catch it.
  EXPECT_EQ(host.Initialize(nullptr, nullptr, 1), 1);
  EXPECT_FALSE(host.LoadDtmMenu(nullptr, &height));
  EXPECT_EQ(height, -1);
  EXPECT_FALSE(host.LoadModuleMenu(nullptr, "D", nullptr));
  EXPECT_FALSE(host.LoadModuleMenuH(1, 2, nullptr, nullptr, nullptr));
  EXPECT_FALSE(host.Disconnect());
  EXPECT_FALSE(host.TranslateAccelerator(256, 0x41));
}

// --- navigation -------------------------------------------------------------------------------

TEST_F(HostsFixture, NavigationControlGetsTheTreeIconsAndTheCalls) {
  kv::gftest::HostPartClasses classes;
  CGuiNavigationHost host(&panel);
  host.Resize(200, 300);
  host.CreateControl();
  ASSERT_NE(host.Control(), nullptr);
  // The tree's pictures are loaded once, as part of creating the control.
  EXPECT_EQ(HostParts().navigation->CallsOf("LoadStdImageList").size(), 1u);
  EXPECT_EQ(host.ControlWidget()->geometry(), QRect(0, 0, 200, 300));

  QWidget* window = nullptr;
  EXPECT_EQ(host.GetControlWindow(&window), S_OK);
  EXPECT_EQ(window, host.ControlWidget());
  EXPECT_EQ(host.SetStatus(1), S_OK);
  // Sets the menu in the fake control, so an equal value from the host proves that it asked the
  // control.
  HostParts().navigation->lastMenu = Variant("menu");
  Variant menu;
  EXPECT_EQ(host.GetLastMenu(&menu), S_OK);
  EXPECT_EQ(menu, Variant("menu"));
  EXPECT_TRUE(host.ExpandTreePath("Root\\Setup"));
  EXPECT_EQ(HostParts().navigation->CallsOf("ExpandTreePath").back(), "ExpandTreePath(Root\\Setup)");
  HostParts().navigation->fail["ExpandTreePath"] = E_FAIL;
  // After this the host behaves as if the control had never been created: no control pointer, and
  // paths are not expanded.
  host.DestroyControl();
  EXPECT_EQ(host.Control(), nullptr);
  EXPECT_FALSE(host.ExpandTreePath("Root"));
}

TEST_F(HostsFixture, NavigationWithoutControlAnswersNoControl) {
  CGuiNavigationHost host(&panel);
  host.CreateControl();
  // Starts with a real window to show that the host sets the pointer to null when it has no
  // control. A caller therefore never keeps an old window, unlike the menu height, which stays
  // untouched.
  QWidget* window = &panel;
  EXPECT_EQ(host.GetControlWindow(&window), 1);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(host.SetStatus(0), 1);
  Variant menu;
  EXPECT_EQ(host.GetLastMenu(&menu), 1);
  EXPECT_FALSE(host.ExpandTreePath("Root"));
}

// --- tool bars --------------------------------------------------------------------------------

struct ToolbarFixture : HostsFixture {
  // Uses the recording tool bars, which log their calls and have a width the test can set; 96
  // unless changed.
  kv::gftest::HostPartClasses classes{kv::gftest::RecordingToolbarClasses()};
  CGuiToolbarHost host{&panel, &frame};
};

TEST_F(ToolbarFixture, ModuleBarIsResetAndMainBarFilled) {
  host.CreateControls();
  // The common end of both picture lines: side lengths, 8 and mask, taken from the resource
  // constants so the test follows them.
  const std::string strip = "," + std::to_string(kStripImageSide) + "," + std::to_string(kStripImageSide) + ",8," +
                            std::to_string(kStripMask) + ")";
  // The module bar comes first and gets just a placeholder without a sink. The main bar follows
  // with three toggles, an entry with command 0, and the help button. In both, the pictures are
  // loaded before any button is added, and the main bar's resources are set last.
  EXPECT_EQ(TakePanelLines(), (Lines{
                                  "Toolbar.LoadImageList(204" + strip,
                                  "Toolbar.AddButton(0,32768,,null,8,0)",
                                  "Toolbar.LoadImageList(205" + strip,
                                  "Toolbar.AddButton(12,32771,toolBarToggleTree,sink,5,2)",
                                  "Toolbar.AddButton(13,32783,toolBarToggleHeader,sink,5,2)",
                                  "Toolbar.AddButton(14,32784,toolBarTogglePictures,sink,5,2)",
                                  "Toolbar.AddButton(0,0,,null,0,1)",
                                  "Toolbar.AddButton(10,57670,toolBarDtmHelp,sink,4,0)",
                                  "Toolbar.SetResourceInstance()",
                              }));
  // The main bar has its buttons now but stays hidden until Initialize() brings a model.
  EXPECT_FALSE(host.MainShown());
  EXPECT_FALSE(host.MainWidget()->isVisibleTo(&panel));
}

// The main bar is shown only with a model. Then it takes its 96 pixels from the left and the
// module bar gets 800 - 96 = 704; otherwise the module bar has all 800.
TEST_F(ToolbarFixture, WithoutModelTheModuleBarFillsTheWidth) {
  host.CreateControls();
  host.Resize(800, 31);
  EXPECT_TRUE(host.Initialize(nullptr));
  EXPECT_FALSE(host.MainShown());
  EXPECT_EQ(host.ModuleWidget()->geometry(), QRect(0, 0, 800, 31));

  kv::ComPtr<kv::gftest::FramePartModel> model = kv::MakeCom<kv::gftest::FramePartModel>();
  EXPECT_TRUE(host.Initialize(model.Get()));
  EXPECT_TRUE(host.MainShown());
  EXPECT_TRUE(host.MainWidget()->isVisibleTo(&panel));
  EXPECT_EQ(host.MainWidget()->geometry(), QRect(0, 0, 96, 31));
  EXPECT_EQ(host.ModuleWidget()->geometry(), QRect(96, 0, 704, 31));

  // The help button lays both out again with the main bar's new width.
  HostParts().toolbarWidth = 120;
  TakePanelLines();
  // Adding the button changes the main bar's width, so this call also lays out both bars: the
  // module bar moves to 120 and keeps 800 - 120 = 680. No Resize() is needed.
  host.AddUIHelpButton(7);
  EXPECT_EQ(FramePartLog().CallsOf("Toolbar.AddButton"), (Lines{"Toolbar.AddButton(7,32785,toolBarUIHelp,sink,4,0)"}));
  EXPECT_EQ(host.ModuleWidget()->geometry(), QRect(120, 0, 680, 31));
}

TEST_F(ToolbarFixture, ModuleToolbarStandsAloneWhileTheMainBarIsHidden) {
  host.CreateControls();
  TakePanelLines();
  // The last number in the log tells the module bar whether it stands alone: 1 while the main bar
  // is hidden, 0 once Initialize() with a model has shown it.
  EXPECT_TRUE(host.LoadModuleToolbar(302, nullptr, &frame, nullptr));
  kv::ComPtr<kv::gftest::FramePartModel> model = kv::MakeCom<kv::gftest::FramePartModel>();
  host.Initialize(model.Get());
  EXPECT_TRUE(host.LoadModuleToolbar(302, nullptr, &frame, model.Get()));
  EXPECT_EQ(FramePartLog().CallsOf("Toolbar.LoadModuleToolbar"),
            (Lines{"Toolbar.LoadModuleToolbar(302,null,1)", "Toolbar.LoadModuleToolbar(302,info,0)"}));
  EXPECT_EQ(host.SetWriteHandling(false), S_OK);
  EXPECT_EQ(host.SetDisabledFunctionIds("20001"), S_OK);
  EXPECT_EQ(host.OnConnectionStatusChange("Profibus", 2), S_OK);
  const Lines relayed{"Toolbar.SetWriteHandling(0)", "Toolbar.SetDisabledFunctionIds(20001)",
                      "Toolbar.OnConnectionStatusChange(Profibus,2)"};
  // The earlier loading left lines of its own, so only the last three are compared; they show the
  // three calls passed on in order and with their values unchanged.
  const Lines calls = TakePanelLines();
  EXPECT_EQ(Lines(calls.end() - 3, calls.end()), relayed);
}

TEST_F(ToolbarFixture, FailingControlsStopTheirStepAndAnswerTheFailure) {
  // The third main button fails: the rest are not added, the pictures not set.
  HostParts().fail["Toolbar.AddButton"] = E_FAIL;
  // Every AddButton fails here. Each of the two bars stops at its first one, which makes two
  // calls, and the main bar never reaches its resources.
  host.CreateControls();
  EXPECT_EQ(FramePartLog().CallsOf("Toolbar.AddButton").size(), 2u);  // placeholder, first main button
  EXPECT_TRUE(FramePartLog().CallsOf("Toolbar.SetResourceInstance").empty());
  EXPECT_EQ(host.ResetModuleToolbar(), E_FAIL);
  // AddButton is still set to fail, yet the answer is now the picture error: the reset loads the
  // pictures first and does not go on to the button.
  HostParts().fail["Toolbar.LoadImageList"] = E_ACCESSDENIED;
  EXPECT_EQ(host.ResetModuleToolbar(), E_ACCESSDENIED);
  // As in the menu bar, the methods with a bool answer turn the error into false, while
  // SetWriteHandling returns the code itself.
  for (const char* member : {"Initialize", "LoadModuleToolbar", "SetWriteHandling"})
    HostParts().fail[std::string("Toolbar.") + member] = E_UNEXPECTED;
  EXPECT_FALSE(host.Initialize(nullptr));
  EXPECT_FALSE(host.LoadModuleToolbar(1, nullptr, nullptr, nullptr));
  EXPECT_EQ(host.SetWriteHandling(true), E_UNEXPECTED);
}

TEST_F(HostsFixture, ToolbarsWithoutControlAnswerNoControl) {
  CGuiToolbarHost host(&panel, &frame);
  host.CreateControls();
  host.Resize(300, 31);
  EXPECT_EQ(host.MainToolbar(), nullptr);
  EXPECT_EQ(host.ModuleToolbar(), nullptr);
  // Initialize() answers true even without tool bars, so its result does not tell whether there
  // are any. Loading a module's tool bar does answer false, and the relayed calls answer 1.
  EXPECT_TRUE(host.Initialize(nullptr));
  EXPECT_EQ(host.ResetModuleToolbar(), 1);
  EXPECT_FALSE(host.LoadModuleToolbar(1, nullptr, nullptr, nullptr));
  EXPECT_EQ(host.SetWriteHandling(true), 1);
  EXPECT_EQ(host.SetDisabledFunctionIds(""), 1);
  EXPECT_EQ(host.OnConnectionStatusChange("", 0), 1);
  // Returns nothing that could be checked; the call just has to do without a main bar.
  host.AddUIHelpButton(7);
}

TEST_F(HostsFixture, RealToolbarsTakeTheirButtons) {
  // Registers the frame's real classes in place of the recording ones, so the button states below
  // come from working tool bars.
  kv::gftest::HostPartClasses classes{GenericFrameClasses()};
  CGuiToolbarHost host(&panel, &frame);
  host.CreateControls();
  ASSERT_NE(host.MainToolbar(), nullptr);
  kv::ComPtr<kv::gftest::FramePartModel> model = kv::MakeCom<kv::gftest::FramePartModel>();
  EXPECT_TRUE(host.Initialize(model.Get()));
  // The host lays out its bars but the picture is taken of the panel, so both get the same size.
  panel.resize(600, 31);
  host.Resize(600, 31);
  int32_t state = 0;
  ASSERT_EQ(host.MainToolbar()->GetButtonState(kToggleTreeCommand, &state), S_OK);
  // Both bits are compared together: the tree toggle has to start enabled and also pressed.
  EXPECT_EQ(state & (kButtonEnabled | kButtonChecked), kButtonEnabled | kButtonChecked);
  ASSERT_EQ(host.MainToolbar()->GetButtonState(kDtmHelpCommand, &state), S_OK);
  EXPECT_EQ(state & kButtonChecked, 0);
  // The placeholder exists as a button but is hidden, so an empty module bar shows nothing to
  // click.
  ASSERT_EQ(host.ModuleToolbar()->GetButtonState(kModuleToolbarPlaceholder, &state), S_OK);
  EXPECT_NE(state & kButtonHidden, 0);
  EXPECT_GT(host.MainWidget()->width(), 0);
  // The real width depends on the buttons, so the module bar is checked against the main bar's
  // right edge and not against a fixed number.
  EXPECT_EQ(host.ModuleWidget()->x(), host.MainWidget()->width());
  EXPECT_FALSE(kv::gui::test::GrabPng(&panel, "genericframe-toolbar-host").empty());
}

}  // namespace
