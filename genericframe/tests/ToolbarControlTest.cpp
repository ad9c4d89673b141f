// The frame's tool bar control: buttons by command id, states and styles, strips, clicks.

#include <gtest/gtest.h>

#include <QToolBar>
#include <QWidget>
#include <string>
#include <vector>

#include "genericframe/FrameResources.h"
#include "genericframe/ToolbarControl.h"
#include "genericframe/testsupport/FrameClasses.h"
#include "genericframe/testsupport/HostFakes.h"
#include "platform/com/ComCreate.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace {

using namespace kv::gframe;

// Records only the frame commands (the shared recording sink ignores them, as non-frames do).
using CommandRecorder = kv::gftest::FrameEventRecorder;

// The sink is passed by address to the buttons, so callers declare it before the bar and it is
// destroyed after it. State is a bit mask: 4 enabled, 1 checked, 8 hidden, so 5 is an enabled
// button that is pressed in. Style 2 is a check button and style 1 a separator, which gets no
// sink.
kv::ComPtr<IToolbarControl> MakeMainToolbar(CommandRecorder& sink) {
  kv::ComPtr<IToolbarControl> bar;
  EXPECT_EQ(CreateToolbarControl(nullptr, IToolbarControl::kIid, bar.ReleaseAndGetVoidAddressOf()), S_OK);
  EXPECT_EQ(bar->LoadImageList(&FrameResources(), kMainToolbarStrip, 16, 16, 8, kStripMask), S_OK);
  const struct {
    int32_t image, command;
    const char* name;
    int32_t state, style;
  } buttons[] = {{12, 32771, "toolBarToggleTree", 5, 2},     {13, 32783, "toolBarToggleHeader", 5, 2},
                 {14, 32784, "toolBarTogglePictures", 5, 2}, {0, 0, "", 0, 1},
                 {10, 57670, "toolBarDtmHelp", 4, 0},        {0, 32768, "", 8, 0}};
  for (const auto& b : buttons)
    EXPECT_EQ(bar->AddButton(b.image, b.command, b.name, b.style == 1 ? nullptr : &sink, b.state, b.style), S_OK);
  return bar;
}

// Refused clicks and CheckButton must send nothing, so the recorder ends with exactly the three
// commands of the successful clicks.
TEST(ToolbarControl, StatesStylesAndClicks) {
  CommandRecorder sink;
  auto bar = MakeMainToolbar(sink);
  struct Case {
    int32_t command, state;
  };
  const Case states[] = {{32771, 5}, {32783, 5}, {32784, 5}, {57670, 4}, {32768, 8}, {999, -1}};
  for (const Case& c : states) {
    // Starts at 0 so that the -1 for an unknown command is seen to be written by the call, even
    // though it answers S_FALSE.
    int32_t state = 0;
    EXPECT_EQ(bar->GetButtonState(c.command, &state), c.state < 0 ? S_FALSE : S_OK);  // -1: no such button
    EXPECT_EQ(state, c.state) << c.command;
  }
  EXPECT_EQ(bar->Click(32771), S_OK);  // a check button toggles: now unchecked
  EXPECT_EQ(bar->Click(57670), S_OK);
  EXPECT_EQ(bar->Click(32768), S_FALSE);  // hidden
  EXPECT_EQ(bar->EnableButton(32783, false), S_OK);
  EXPECT_EQ(bar->Click(32783), S_FALSE);
  // Checks the button again without a click. The click that follows then toggles from the same
  // state as the first one did.
  EXPECT_EQ(bar->CheckButton(32771, true), S_OK);
  EXPECT_EQ(bar->Click(32771), S_OK);
  EXPECT_EQ(sink.commands, (std::vector<std::string>{"ExecuteCommand(32771,0)", "ExecuteCommand(57670,0)",
                                                     "ExecuteCommand(32771,0)"}));
  // Changing an unknown button is an error, while asking for its state above is only S_FALSE.
  EXPECT_EQ(bar->EnableButton(12345, true), E_INVALIDARG);
}

TEST(ToolbarControl, TipsSizeAndPicture) {
  // Needed for the creation by ProgID at the end. The bar from MakeMainToolbar uses the factory
  // function and does not depend on it.
  kv::gftest::FrameClasses classes;
  CommandRecorder sink;
  auto bar = MakeMainToolbar(sink);
  std::string tip;
  ASSERT_EQ(bar->GetToolTip(57670, &tip), S_OK);
  EXPECT_EQ(tip, "toolBarDtmHelp");  // no model: the label id itself
  int32_t width = 0, height = 0;
  ASSERT_EQ(bar->GetMaxSize(&width, &height), S_OK);
  // Four buttons are visible with images 16 pixels wide, so the bar must be wider than 64. The
  // hidden button is not counted.
  EXPECT_GT(width, 4 * 16);
  EXPECT_GE(height, 16);
  auto widget = kv::QueryAs<IWidgetControl>(bar.Get());
  QWidget* w = nullptr;
  ASSERT_EQ(widget->GetWidget(&w), S_OK);
  // No layout has sized the widget, so it gets its own maximum size before the picture is taken.
  w->resize(width, height);
  EXPECT_FALSE(kv::gui::test::GrabPng(w, "genericframe-main-toolbar").empty());
  // Created by its ProgID through the class registry.
  kv::ComPtr<IToolbarControl> byProgId;
  EXPECT_EQ(kv::CreateInstance(kToolbarControlProgId, &byProgId), S_OK);
  EXPECT_TRUE(byProgId);
}

// A strip is a row of 16-pixel cells, so 15 images make 240 pixels. The main tool bar uses image
// indexes up to 14 and needs all fifteen.
TEST(FrameResources, StripsHaveTheirImages) {
  const struct {
    int32_t id, images;
  } strips[] = {{kNavigationStrip, 5}, {kModuleToolbarStrip, 1}, {kMainToolbarStrip, 15}, {kTreeIconStrip, 6}};
  for (const auto& s : strips) {
    const kv::gui::Picture picture = FrameResources().LoadPicture(s.id);
    ASSERT_FALSE(picture.IsNone()) << s.id;
    EXPECT_EQ(picture.Width(), 16 * s.images) << s.id;
    EXPECT_EQ(picture.Height(), 16) << s.id;
  }
  EXPECT_FALSE(FrameResources().LoadPicture(kHeaderPicture).IsNone());
}

}  // namespace
