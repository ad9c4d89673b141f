// The navigation bar below the displays: its five buttons, the row laid out from the logo, the
// tool bar and the Close button, the height a logo needs, Close ending the module, and the wheel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>
#include <QWidget>

#include <memory>

#include "genericframe/FrameCallbacks.h"
#include "genericframe/NavbarHost.h"
#include "genericframe/testsupport/FrameManagerFake.h"
#include "genericframe/testsupport/FramePartFakes.h"
#include "genericframe/testsupport/FramePartModel.h"
#include "genericframe/testsupport/HostFakes.h"
#include "platform/gui/TransparentImage.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace {

using namespace kv::gframe;
using kv::gftest::FramePartLog;
using kv::gftest::HostParts;
using Lines = std::vector<std::string>;

// A logo file of this height (20 wide) in the test's temporary folder.
std::string LogoFile(int height) {
  // The height is part of the name, so logos of different heights do not overwrite each other
  // within a run.
  const std::string path = ::testing::TempDir() + "/navbar-logo-" + std::to_string(height) + ".png";
  QImage logo(20, height, QImage::Format_RGB32);
  logo.fill(QColor(0, 0, 255));
  // The red area leaves a blue border two pixels high and four wide. At height 40 it covers the
  // rows 2 to 37 and the columns 4 to 15.
  for (int y = 2; y < height - 2; ++y)
    for (int x = 4; x < 16; ++x) logo.setPixel(x, y, qRgb(200, 40, 40));
  EXPECT_TRUE(logo.save(QString::fromStdString(path)));
  return path;
}

// The scripted parts are shared by all tests, so they are reset before and after each one; a
// failure set up here would otherwise reach the next test. The bars are locals of the tests and
// are gone before the panel and the recorder they point to.
struct NavbarFixture : ::testing::Test {
  void SetUp() override {
    FramePartLog().Clear();
    HostParts().Reset();
  }
  void TearDown() override { HostParts().Reset(); }
  kv::gftest::FrameEventRecorder frame;
  QWidget panel;
};

TEST_F(NavbarFixture, ButtonsGoToTheFrame) {
  // The classes have to be registered before CreateControls(), which otherwise finds no tool bar
  // to create.
  kv::gftest::HostPartClasses classes{GenericFrameClasses()};
  CGuiDisplayNavbarHost bar(&panel, &frame);
  bar.CreateControls();
  IToolbarControl* toolbar = bar.Toolbar();
  ASSERT_NE(toolbar, nullptr);
  // Pairs each enabling method with the command its button must carry, so a mix-up between two
  // buttons shows up in the state check.
  const struct {
    HRESULT (CGuiDisplayNavbarHost::*enable)(bool);
    int32_t command;
  } buttons[] = {{&CGuiDisplayNavbarHost::EnableHome, kNavHomeCommand},
                 {&CGuiDisplayNavbarHost::EnableStart, kNavStartCommand},
                 {&CGuiDisplayNavbarHost::EnableBack, kNavBackCommand},
                 {&CGuiDisplayNavbarHost::EnableForward, kNavForwardCommand},
                 {&CGuiDisplayNavbarHost::EnableLast, kNavLastCommand}};
  for (const auto& b : buttons) {
    int32_t state = 0;
    // Switched off first and then on, so both directions are proved whatever the button's initial
    // state is.
    EXPECT_EQ((bar.*b.enable)(false), S_OK);
    ASSERT_EQ(toolbar->GetButtonState(b.command, &state), S_OK) << b.command;
    EXPECT_EQ(state & kButtonEnabled, 0) << b.command;
    EXPECT_EQ((bar.*b.enable)(true), S_OK);
    ASSERT_EQ(toolbar->GetButtonState(b.command, &state), S_OK);
    EXPECT_NE(state & kButtonEnabled, 0) << b.command;
    EXPECT_EQ(toolbar->Click(b.command), S_OK);
  }
  // The commands arrive in the order of the clicks. The ids do not rise along the row: Back is
  // 32778, Last 32779 and Forward 32780.
  EXPECT_EQ(frame.commands, (Lines{"ExecuteCommand(32782,0)", "ExecuteCommand(32781,0)", "ExecuteCommand(32778,0)",
                                   "ExecuteCommand(32780,0)", "ExecuteCommand(32779,0)"}));
}

TEST_F(NavbarFixture, ToolbarCallsInOrderAndFailures) {
  kv::gftest::HostPartClasses classes{kv::gftest::RecordingToolbarClasses()};
  {
    CGuiDisplayNavbarHost bar(&panel, &frame);
    bar.CreateControls();
    // Six entries for five buttons: the one with command 0 and no sink stands between Home and the
    // other four.
    EXPECT_EQ(
        FramePartLog().CallsOf("Toolbar.AddButton"),
        (Lines{"Toolbar.AddButton(0,32782,navBarGoHome,sink,0,0)", "Toolbar.AddButton(0,0,,null,0,1)",
               "Toolbar.AddButton(1,32781,navBarGoStart,sink,0,0)", "Toolbar.AddButton(2,32778,navBarGoBack,sink,0,0)",
               "Toolbar.AddButton(3,32780,navBarGoForward,sink,0,0)",
               "Toolbar.AddButton(4,32779,navBarGoLast,sink,0,0)"}));
    EXPECT_EQ(FramePartLog().CallsOf("Toolbar.LoadImageList"), (Lines{"Toolbar.LoadImageList(203,16,16,8,8421376)"}));
    // A null model is not passed on to the tool bar.
    bar.SetModel(nullptr);
    EXPECT_TRUE(FramePartLog().CallsOf("Toolbar.SetModel").empty());
    // The tool bar's own error code comes back unchanged.
    HostParts().fail["Toolbar.EnableButton"] = E_ACCESSDENIED;
    EXPECT_EQ(bar.EnableBack(true), E_ACCESSDENIED);
  }
  // A failing button stops the rest; the bar still lays out its label.
  FramePartLog().Clear();
  // Has to be set before CreateControls(), since the buttons are added there.
  HostParts().fail["Toolbar.AddButton"] = E_FAIL;
  CGuiDisplayNavbarHost bar(&panel, &frame);
  bar.CreateControls();
  EXPECT_EQ(FramePartLog().CallsOf("Toolbar.AddButton").size(), 1u);
  EXPECT_TRUE(FramePartLog().CallsOf("Toolbar.SetResourceInstance").empty());
  bar.Resize(400, 24);
  // The tool bar keeps its 96 pixels even without buttons, and the label gets the remaining 400 -
  // 96 = 304.
  EXPECT_EQ(bar.Label()->geometry(), QRect(96, 0, 304, 24));
}

TEST_F(NavbarFixture, WithoutToolbarTheLabelTakesTheRow) {
  CGuiDisplayNavbarHost bar(&panel, &frame);  // no tool bar class
  bar.CreateControls();
  EXPECT_EQ(bar.Toolbar(), nullptr);
  // The enabling calls answer E_POINTER without a tool bar, whereas SetModel() and Resize() simply
  // go on.
  EXPECT_EQ(bar.EnableHome(true), E_POINTER);
  bar.SetModel(nullptr);
  bar.Resize(300, 24);
  bar.SetLabel("Setup");
  EXPECT_EQ(bar.Label()->text(), "Setup");
  EXPECT_EQ(bar.Label()->geometry(), QRect(0, 0, 300, 24));
}

// The needed height is the larger of 24 and the logo's height. One bar runs through all rows, so
// the 24 after the 40 shows that the height also shrinks again with a smaller logo or none.
TEST_F(NavbarFixture, NeededHeightFollowsAShownLogo) {
  CGuiDisplayNavbarHost bar(&panel, &frame);
  bar.CreateControls();
  const struct {
    int logoHeight;  // 0: no logo file
    int32_t needed;
  } cases[] = {{40, 40}, {16, 24}, {0, 24}, {24, 24}};
  for (const auto& c : cases) {
    bar.SetOptions(c.logoHeight ? LogoFile(c.logoHeight) : std::string(), true, false);
    EXPECT_EQ(bar.LogoShown(), c.logoHeight > 0);
    EXPECT_EQ(bar.GetNeededHeight(), c.needed) << c.logoHeight;
  }
  // An unreadable path hides the logo.
  bar.SetOptions(::testing::TempDir() + "/no-such-logo.png", true, false);
  EXPECT_FALSE(bar.LogoShown());
  // The panel itself is never shown, so isVisible() would be false in any case; isVisibleTo()
  // tells whether the logo would appear together with the panel.
  EXPECT_FALSE(bar.Logo()->isVisibleTo(&panel));
}

// The row is filled from the left with the logo and the tool bar and from the right with Close;
// the label takes what remains. A hidden part gives up its width, so the next one moves into its
// place.
TEST_F(NavbarFixture, RowFromLogoToolbarAndClose) {
  kv::gftest::HostPartClasses classes{kv::gftest::RecordingToolbarClasses()};
  CGuiDisplayNavbarHost bar(&panel, &frame);
  bar.CreateControls();
  const std::string logo = LogoFile(20);
  // The button's width depends on style and font, so the expected edges are calculated from it and
  // not written as numbers.
  const int32_t closeWidth = bar.CloseButton()->sizeHint().width();
  const int32_t used = 20 + 96;  // logo and tool bar
  // In the fourth row the width is one pixel short of logo, tool bar and Close together. Close is
  // hidden, yet the label's right edge is still calculated as if it were there: used - 1, one
  // pixel left of its start. Without a logo the same shortage leaves Close visible.
  const struct {
    bool logo, toolbar, close;
    int32_t width;
    int32_t labelLeft, labelRight;
    bool closeVisible;
  } cases[] = {
      {false, true, false, 400, 96, 400, false},
      {true, true, false, 400, used, 400, false},
      {true, true, true, 400, used, 400 - closeWidth, true},
      {true, true, true, used + closeWidth - 1, used, used - 1, false},  // too narrow with a logo
      {false, true, true, 96 + closeWidth - 1, 96, 96 - 1, true},        // without a logo never hidden
      {true, false, true, 400, 20, 400 - closeWidth, true},
  };
  for (const auto& c : cases) {
    bar.SetOptions(c.logo ? logo : std::string(), c.toolbar, c.close);
    bar.Resize(c.width, 24);
    EXPECT_EQ(bar.Label()->x(), c.labelLeft) << c.width;
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. The maximum covers the
    // narrow rows, where the calculated right edge lies left of the label's start and the label is
    // left with no width.
    EXPECT_EQ(bar.Label()->geometry().right() + 1, std::max(c.labelLeft, c.labelRight)) << c.width;
    EXPECT_EQ(bar.CloseButton()->isVisibleTo(&panel), c.closeVisible) << c.width;
    EXPECT_EQ(bar.Logo()->isVisibleTo(&panel), c.logo);
    EXPECT_EQ(bar.ToolbarWidget()->isVisibleTo(&panel), c.toolbar);
    if (c.toolbar) {
      EXPECT_EQ(bar.ToolbarWidget()->x(), c.logo ? 20 : 0);
    }
  }
}

TEST_F(NavbarFixture, CloseEndsTheModuleAndTheWheelGoesToTheFrame) {
  CGuiDisplayNavbarHost bar(&panel, &frame);
  bar.CreateControls();
  bar.SetOptions("", true, true);
  bar.CloseButton()->click();  // no manager: nothing
  auto log = std::make_shared<kv::gftest::CallLog>();
  kv::ComPtr<kv::gftest::FrameManagerFake> manager = kv::MakeCom<kv::gftest::FrameManagerFake>(log);
  // The host gets a plain IUnknown and looks for the manager interface itself. The name is kept
  // with it and goes into DestroyModule() when Close is clicked.
  EXPECT_EQ(bar.SetSdkManager(manager->GetUnknown(), "GenericGui"), S_OK);
  bar.CloseButton()->click();
  EXPECT_EQ(log->CallsOf("Manager."), (Lines{"Manager.DestroyModule(GenericGui,4)"}));
  // Something that is no manager leaves Close without one.
  kv::ComPtr<kv::gftest::FramePartModel> notManager = kv::MakeCom<kv::gftest::FramePartModel>();
  // The call succeeds even for an object of the wrong kind, but the former manager is dropped: the
  // click below must reach neither of the two.
  EXPECT_EQ(bar.SetSdkManager(notManager.Get(), "GenericGui"), S_OK);
  FramePartLog().Clear();
  // The first click left its DestroyModule line here, which would spoil the check for an empty
  // log.
  log->Clear();
  bar.CloseButton()->click();
  EXPECT_TRUE(FramePartLog().Calls().empty());
  EXPECT_TRUE(log->Calls().empty());

  // The event goes to the panel and not to one of the bar's own widgets. The vertical angle of
  // -120, one wheel notch, reaches the frame with its sign; sendEvent() returns only after
  // delivery, so the check can follow at once.
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&panel, &wheel);
  EXPECT_EQ(frame.commands, (Lines{"MouseWheel(-120)"}));
}

TEST_F(NavbarFixture, PictureWithLogoAndClose) {
  kv::gftest::HostPartClasses classes{GenericFrameClasses()};
  panel.resize(520, 40);
  CGuiDisplayNavbarHost bar(&panel, &frame);
  bar.CreateControls();
  bar.SetOptions(LogoFile(40), true, true);
  bar.SetCloseText("Close");
  bar.SetLabel("Device setup > Process variables");
  EXPECT_EQ(bar.EnableHome(true), S_OK);
  EXPECT_EQ(bar.EnableBack(true), S_OK);
  // The height is asked for after the logo is set, because it follows the logo: 40 here.
  bar.Resize(520, bar.GetNeededHeight());
  EXPECT_EQ(bar.GetNeededHeight(), 40);
  EXPECT_TRUE(bar.CloseButton()->isVisibleTo(&panel));
  EXPECT_FALSE(kv::gui::test::GrabPng(&panel, "genericframe-navbar-logo-close").empty());
  bar.SetOptions("", true, true);
  // With the logo gone the needed height is different, so it is asked for again before the new
  // layout.
  bar.Resize(520, bar.GetNeededHeight());
  EXPECT_FALSE(bar.Logo()->isVisibleTo(&panel));
  EXPECT_EQ(bar.ToolbarWidget()->x(), 0);  // the logo's width is gone from the row
  EXPECT_FALSE(kv::gui::test::GrabPng(&panel, "genericframe-navbar-close").empty());
}

}  // namespace
