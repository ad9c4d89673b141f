/*
 * Drives the menu button control the way a host would and checks what it reports back. Input goes
 * straight to the handlers of the control object, while properties, menu entries and persistence
 * go through its interfaces. Results are read from the recorded events, the input flags, the paint
 * plan and the fake popup service. The fake cursor and the test loop's clock replace the real
 * ones, so hovering and its timer can be stepped through.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "paramcontrols/MenuItemControl.h"
#include "paramcontrols/testsupport/ParamFakes.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/Keys.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::brv;
using kv::brv::test::ParamControlsRig;
using kv::brv::test::RecordingMenuItemEvents;
using kv::gui::test::Fakes;
using Strings = std::vector<std::string>;

// Puts one 90 by 24 button on the rig and attaches a recording event sink. Points with x from 90
// on, such as 95 or 120, are therefore outside it.
class MenuItemTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_ = rig_.Add(kProgIdBRVMenuItem, "btnAction", QRect(10, 10, 90, 24));
    ASSERT_TRUE(host_);
    item_ = host_->As<IBRVMenuItem>();
    // A plain pointer to the object that item_ keeps alive. The cast holds because this ProgID
    // creates a BRVMenuItem, and it opens the input handlers and the paint plan, which the tests
    // call directly.
    control_ = static_cast<BRVMenuItem*>(item_.Get());
    EXPECT_EQ(item_->SetEventSink(sink_.Get()), S_OK);
  }
  // Detaches the sink before the members go. sink_ is declared last and so is destroyed first,
  // while the rig with the control still exists.
  void TearDown() override { EXPECT_EQ(item_->SetEventSink(nullptr), S_OK); }
  // Moves only the fake cursor and sends no mouse event to the control. A test that needs a
  // lasting hover also calls OnMouseMove, because the timer tick looks at the cursor and the
  // handler at its arguments.
  void CursorAt(int x, int y) { Fakes().cursor.MoveOver(host_->Widget(), QPoint(x, y)); }
  const BRVMenuItem::Flags& Flags() const { return control_->InputFlags(); }

  ParamControlsRig rig_;
  kv::gui::ControlHost* host_ = nullptr;
  kv::ComPtr<IBRVMenuItem> item_;
  BRVMenuItem* control_ = nullptr;
  kv::ComPtr<RecordingMenuItemEvents> sink_ = kv::MakeCom<RecordingMenuItemEvents>();
};

TEST_F(MenuItemTest, ClickNeedsPressAndReleaseInsideAndFollowsTheMouseOutAndBack) {
  CursorAt(5, 5);
  control_->OnMouseMove(5, 5);
  EXPECT_TRUE(Flags().mouseOver);
  EXPECT_TRUE(control_->HitTimerRunning());
  control_->OnMouseDown(1);
  EXPECT_EQ(control_->PaintPlan().frame, FrameLook::Sunken);
  // The fake cursor stays at (5, 5), so it is the coordinates of the move, 95 being beyond the
  // width of 90, that end the hover and stop the timer. The press itself is remembered, which is
  // why moving back shows the sunken frame without a new button press.
  control_->OnMouseMove(95, 5);  // dragged out: the pressed look goes
  EXPECT_FALSE(Flags().mouseOver);
  EXPECT_FALSE(control_->HitTimerRunning());
  EXPECT_EQ(control_->PaintPlan().frame, FrameLook::None);
  control_->OnMouseMove(5, 5);  // and comes back
  EXPECT_EQ(control_->PaintPlan().frame, FrameLook::Sunken);
  control_->OnMouseUp(1, 5, 5);
  EXPECT_EQ(sink_->Take(), Strings{"Click"});
  EXPECT_EQ(control_->PaintPlan().frame, FrameLook::Raised);

  control_->OnMouseDown(1);
  control_->OnMouseMove(95, 5);
  control_->OnMouseUp(1, 95, 5);  // released outside
  EXPECT_TRUE(sink_->Take().empty());
  // The release outside has already used up the earlier press, so this one inside the button has
  // nothing to complete and raises no Click.
  control_->OnMouseUp(1, 5, 5);  // a release without a press
  EXPECT_TRUE(sink_->Take().empty());
}

TEST_F(MenuItemTest, HoverEndsAtTheNextTickWhenTheCursorLeftOrTheContainerIsDisabled) {
  CursorAt(5, 5);
  control_->OnMouseMove(5, 5);
  // 70 ms is enough for at least one tick of the hit timer. With the cursor still over the control
  // the tick keeps the hover.
  rig_.loop.AdvanceTime(70);
  EXPECT_TRUE(Flags().mouseOver);
  CursorAt(200, 200);  // left without a move reaching the control
  rig_.loop.AdvanceTime(70);
  EXPECT_FALSE(Flags().mouseOver);
  EXPECT_FALSE(control_->HitTimerRunning());

  CursorAt(5, 5);
  control_->OnMouseMove(5, 5);
  // The cursor is still inside, so it is the disabled container alone that makes the tick end the
  // hover and stop the timer.
  rig_.host.setEnabled(false);
  rig_.loop.AdvanceTime(70);
  EXPECT_FALSE(Flags().mouseOver);
  EXPECT_FALSE(control_->HitTimerRunning());
  rig_.host.setEnabled(true);
}

TEST_F(MenuItemTest, SpaceAndEnterClickAfterKeyboardFocusOnly) {
  control_->OnGotFocus(false);  // by Tab
  EXPECT_TRUE(Flags().focusCue);
  EXPECT_EQ(control_->PaintPlan().frame, FrameLook::Raised);
  control_->OnKeyDown(kv::gui::VK_SPACE, 0);
  EXPECT_EQ(control_->PaintPlan().frame, FrameLook::Sunken);
  control_->OnKeyUp(kv::gui::VK_SPACE, 0);
  // The click is raised on the release of the space bar, and before the KeyUp event. Enter behaves
  // alike: Click comes before KeyPress(13).
  EXPECT_EQ(sink_->Take(), (Strings{"KeyDown(32,0)", "Click", "KeyUp(32,0)"}));
  control_->OnKeyPress(13);
  EXPECT_EQ(sink_->Take(), (Strings{"Click", "KeyPress(13)"}));
  control_->OnMouseDown(1);  // a click ends the keyboard cue
  control_->OnMouseUp(1, 5, 5);
  sink_->Take();
  // Enter clicks only while the keyboard cue is set. The mouse press cleared it, so the key is
  // reported without a Click.
  control_->OnKeyPress(13);
  EXPECT_EQ(sink_->Take(), Strings{"KeyPress(13)"});
  control_->OnKeyUp(kv::gui::VK_SPACE, 0);  // space still clicks, without a frame when not hovered
  EXPECT_EQ(sink_->Take(), (Strings{"Click", "KeyUp(32,0)"}));
  control_->OnLostFocus();
  EXPECT_FALSE(Flags().hasFocus);
  control_->OnGotFocus(true);  // by a mouse click: no keyboard cue
  EXPECT_FALSE(Flags().focusCue);
}

// Entry 0 is a template that is always there and does not count as menu content, so the first
// entry added gets index 1 and only then does a popup open.
TEST_F(MenuItemTest, ShiftF10OpensTheMenuAtAThirdAndTwoThirds) {
  control_->OnKeyDown(kv::gui::VK_F10, kv::gui::kShiftMask);  // only the template: nothing
  EXPECT_TRUE(Fakes().ui.popups.empty());
  kv::ComPtr<IBRVMenuEntry> entry;
  ASSERT_EQ(item_->AddMenuItem("Properties", entry.ReleaseAndGetAddressOf()), S_OK);
  int16_t index = 0;
  EXPECT_EQ(entry->get_Index(&index), S_OK);
  EXPECT_EQ(index, 1);
  Fakes().ui.AnswerPopup("Properties");
  control_->OnKeyDown(kv::gui::VK_F10, kv::gui::kShiftMask);
  ASSERT_EQ(Fakes().ui.popups.size(), 1u);
  // The popup opens at a third of the width and two thirds of the height: 90 / 3 = 30 and 24 * 2 /
  // 3 = 16, converted to screen coordinates.
  EXPECT_EQ(Fakes().ui.popups[0].global, host_->Widget()->mapToGlobal(QPoint(30, 16)));
  EXPECT_EQ(Fakes().ui.popups[0].actions, Strings{"Properties"});
  // Neither Shift+F10 press left a KeyDown event, not even the first one that found no entries.
  // The control keeps this key combination to itself.
  EXPECT_EQ(sink_->Take(), Strings{"MenuClick(1)"});
  // With Ctrl added it is an ordinary key: 121 is F10 and 3 is the sum of the Shift bit 1 and the
  // Ctrl bit 2. No menu opens.
  control_->OnKeyDown(kv::gui::VK_F10, kv::gui::kShiftMask | kv::gui::kCtrlMask);
  EXPECT_EQ(sink_->Take(), Strings{"KeyDown(121,3)"});
}

TEST_F(MenuItemTest, RightClickMenuAndEntryBookkeeping) {
  kv::ComPtr<IBRVMenuEntry> e1, e2, e3;
  EXPECT_EQ(item_->AddMenuItem("One", e1.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(item_->AddMenuItem("Two", e2.ReleaseAndGetAddressOf()), S_OK);
  CursorAt(20, 10);
  Fakes().ui.AnswerPopup("Two");
  control_->OnMouseDown(2);
  control_->OnMouseUp(2, 20, 10);
  EXPECT_EQ(Fakes().ui.popups.at(0).actions, (Strings{"One", "Two"}));
  EXPECT_EQ(sink_->Take(), Strings{"MenuClick(2)"});
  control_->OnMouseDown(2);
  control_->OnMouseUp(2, 120, 10);  // released outside: no menu
  EXPECT_EQ(Fakes().ui.popups.size(), 1u);

  EXPECT_EQ(item_->RemoveMenuItem(0), S_OK);  // the template stays
  kv::ComPtr<IBRVMenuEntry> check;
  EXPECT_EQ(item_->GetMenuItem(0, check.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(check);
  EXPECT_EQ(item_->RemoveMenuItem(1), S_OK);  // entries 0 and 2 are left: the next index is 2, which exists
  // The new index is the number of entries, not the highest index plus one. With 0 and 2 left it
  // is 2, so the existing entry is reused: the caller gets the same object as e2, and its caption
  // changes from Two to Three.
  EXPECT_EQ(item_->AddMenuItem("Three", e3.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(e3.Get(), e2.Get());
  std::string caption;
  EXPECT_EQ(e2->get_Caption(&caption), S_OK);
  EXPECT_EQ(caption, "Three");
  // An index without an entry is not an error. The call succeeds and sets the result to null, so
  // callers have to test the pointer and not just the HRESULT.
  EXPECT_EQ(item_->GetMenuItem(70000, check.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(check);
  EXPECT_EQ(item_->AddMenuItem("Four", e3.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(item_->RemoveMenu(), S_OK);
  EXPECT_EQ(item_->GetMenuItem(1, check.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(check);
  EXPECT_EQ(item_->GetMenuItem(0, check.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(check);
}

// In this mode the control does not follow the mouse and raises no Click from mouse or space bar,
// yet it still forwards key events and opens its menu.
TEST_F(MenuItemTest, ModeNoneClicksNothingButKeepsKeysAndMenu) {
  EXPECT_EQ(item_->put_ButtonMode(brvbuttonNone), S_OK);
  CursorAt(5, 5);
  control_->OnMouseMove(5, 5);
  EXPECT_FALSE(control_->HitTimerRunning());
  control_->OnMouseDown(1);
  control_->OnMouseUp(1, 5, 5);
  control_->OnKeyDown(kv::gui::VK_SPACE, 0);
  control_->OnKeyUp(kv::gui::VK_SPACE, 0);
  EXPECT_EQ(sink_->Take(), (Strings{"KeyDown(32,0)", "KeyUp(32,0)"}));
  EXPECT_EQ(control_->PaintPlan().frame, FrameLook::None);
  kv::ComPtr<IBRVMenuEntry> e;
  EXPECT_EQ(item_->AddMenuItem("Help me", e.ReleaseAndGetAddressOf()), S_OK);
  // nullopt stands for a menu closed without a choice: the popup is counted but no MenuClick
  // follows.
  Fakes().ui.AnswerPopup(std::nullopt);
  control_->OnKeyDown(kv::gui::VK_F10, kv::gui::kShiftMask);
  EXPECT_EQ(Fakes().ui.popups.size(), 1u);
  EXPECT_TRUE(sink_->Take().empty());
}

TEST_F(MenuItemTest, PropertyWritesReportChangesOnlyWhenTheyChange) {
  rig_.changes.clear();
  // The button already starts with the caption Menu, so this write is not reported. The two
  // Caption writes thus give one change, as do the two equal Margin writes.
  EXPECT_EQ(item_->put_Caption("Menu"), S_OK);
  EXPECT_EQ(item_->put_Caption("Upload"), S_OK);
  EXPECT_EQ(item_->put_Margin(8), S_OK);
  EXPECT_EQ(item_->put_Margin(8), S_OK);
  EXPECT_EQ(item_->put_Font(kv::gui::FontToText(QFont("DejaVu Sans", 10))), S_OK);
  EXPECT_EQ(rig_.changes, (Strings{"btnAction.Caption", "btnAction.Margin", "btnAction.Font"}));
}

TEST_F(MenuItemTest, RedrawIsARunTimeProperty) {
  bool redraw = false;
  ASSERT_EQ(item_->get_Redraw(&redraw), S_OK);
  EXPECT_TRUE(redraw);  // set by the first show
  // At design time both directions fail, each with its own number: 394 for reading and 383 for
  // writing. The error record names the control as its source.
  rig_.SetUserMode(false);
  EXPECT_EQ(item_->get_Redraw(&redraw), HResultOfError(394));
  auto record = kv::GetErrorInfo();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->source, "BRVMenuItem");
  EXPECT_EQ(record->description, "Get not supported at design time.");
  EXPECT_EQ(item_->put_Redraw(true), HResultOfError(383));
}

TEST_F(MenuItemTest, BagRoundTripKeepsEveryKeyAndWritesNoDefaults) {
  auto empty = kv::CreateMemoryPropertyBag();
  // The last argument, false, asks for a save without default values. An untouched control
  // therefore writes no key at all.
  ASSERT_EQ(kv::QueryAs<IPersistPropertyBag>(item_.Get())->Save(empty.Get(), true, false), S_OK);
  std::vector<std::string> names;
  EXPECT_EQ(kv::QueryAs<IPropertyBagContents>(empty.Get())->Names(&names), S_OK);
  EXPECT_TRUE(names.empty());

  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::blue);
  EXPECT_EQ(item_->put_Caption("Read\r\nall"), S_OK);
  EXPECT_EQ(item_->put_BackColor(0x00C0C0C0), S_OK);
  EXPECT_EQ(item_->put_Alignment(2), S_OK);
  EXPECT_EQ(item_->put_ShowFocusRect(true), S_OK);
  EXPECT_EQ(item_->put_ButtonMode(brvButtonEmbossed), S_OK);
  EXPECT_EQ(item_->put_Icon(kv::gui::Picture::FromImage(icon)), S_OK);
  EXPECT_EQ(item_->put_IconAlignment(1), S_OK);
  EXPECT_EQ(item_->put_Enabled(false), S_OK);
  auto bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(kv::QueryAs<IPersistPropertyBag>(item_.Get())->Save(bag.Get(), true, false), S_OK);

  // A second control starts from its defaults, so the values read from it below must have come out
  // of the bag.
  kv::gui::ControlHost* other = rig_.Add(kProgIdBRVMenuItem, "btnCopy", QRect(10, 50, 90, 24), false);
  auto copy = other->As<IBRVMenuItem>();
  ASSERT_EQ(kv::QueryAs<IPersistPropertyBag>(copy.Get())->Load(bag.Get(), nullptr), S_OK);
  std::string caption;
  EXPECT_EQ(copy->get_Caption(&caption), S_OK);
  EXPECT_EQ(caption, "Read\r\nall");
  uint32_t back = 0;
  EXPECT_EQ(copy->get_BackColor(&back), S_OK);
  EXPECT_EQ(back, 0x00C0C0C0u);
  int32_t mode = 0, iconAlignment = 0;
  EXPECT_EQ(copy->get_ButtonMode(&mode), S_OK);
  EXPECT_EQ(copy->get_IconAlignment(&iconAlignment), S_OK);
  EXPECT_EQ(mode, brvButtonEmbossed);
  EXPECT_EQ(iconAlignment, 1);
  bool enabled = true;
  EXPECT_EQ(copy->get_Enabled(&enabled), S_OK);
  EXPECT_FALSE(enabled);
  kv::gui::Picture picture;
  EXPECT_EQ(copy->get_Icon(&picture), S_OK);
  EXPECT_EQ(picture.Width(), 16);
  auto again = kv::CreateMemoryPropertyBag();
  EXPECT_EQ(kv::QueryAs<IPersistPropertyBag>(copy.Get())->Save(again.Get(), true, false), S_OK);
  std::vector<std::string> first, second;
  EXPECT_EQ(kv::QueryAs<IPropertyBagContents>(bag.Get())->Names(&first), S_OK);
  EXPECT_EQ(kv::QueryAs<IPropertyBagContents>(again.Get())->Names(&second), S_OK);
  // Since defaults are not written, a property lost in loading would be missing from the second
  // save. This covers Alignment and ShowFocusRect too, which are not read back one by one.
  EXPECT_EQ(first, second);
}

// Loading is not undone on failure. Caption comes before Margin and keeps its loaded value, the
// text in Margin cannot become a number and gives 13, and ButtonMode after it keeps its default.
TEST_F(MenuItemTest, ABagWithAWrongTypeStopsTheLoadAtThatKey) {
  auto bag = kv::CreateMemoryPropertyBag();
  EXPECT_EQ(bag->Write("Caption", Variant("Start")), S_OK);
  EXPECT_EQ(bag->Write("Margin", Variant("wide")), S_OK);
  EXPECT_EQ(bag->Write("ButtonMode", Variant(int32_t(2))), S_OK);
  EXPECT_EQ(kv::QueryAs<IPersistPropertyBag>(item_.Get())->Load(bag.Get(), nullptr), HResultOfError(13));
  std::string caption;
  EXPECT_EQ(item_->get_Caption(&caption), S_OK);
  EXPECT_EQ(caption, "Start");
  int32_t mode = 0;
  EXPECT_EQ(item_->get_ButtonMode(&mode), S_OK);
  EXPECT_EQ(mode, brvButtonFlat);  // after the failing key: not read
}

TEST_F(MenuItemTest, GrabsPerModeAndState) {
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter(&icon).fillRect(2, 2, 12, 12, QColor(0, 96, 160));
  EXPECT_EQ(item_->put_Icon(kv::gui::Picture::FromImage(icon)), S_OK);
  EXPECT_EQ(item_->put_Caption("Upload"), S_OK);
  host_->Move(10, 10, 120, 28);
  struct Shot {
    const char* name;
    int32_t mode;
    bool hover, press, focus, disabled;
  };
  const Shot shots[] = {
      {"flat-rest", brvButtonFlat, false, false, false, false},
      {"flat-hover", brvButtonFlat, true, false, false, false},
      {"flat-pressed", brvButtonFlat, true, true, false, false},
      {"embossed-rest", brvButtonEmbossed, false, false, false, false},
      {"embossed-focus", brvButtonEmbossed, false, false, true, false},
      {"none-disabled-shaded", brvbuttonNone, false, false, false, true},
  };
  for (const Shot& s : shots) {
    EXPECT_EQ(item_->put_ButtonMode(s.mode), S_OK);
    EXPECT_EQ(item_->put_AutoShadeIcon(s.disabled), S_OK);
    EXPECT_EQ(item_->put_Enabled(!s.disabled), S_OK);
    // All shots use the same control, so focus left by the shot before has to be dropped first.
    // The cursor is then set before the move is sent, so both agree on whether the button is
    // hovered.
    control_->OnLostFocus();
    CursorAt(s.hover ? 5 : 500, 5);
    control_->OnMouseMove(s.hover ? 5 : 500, 5);
    if (s.press) control_->OnMouseDown(1);
    if (s.focus) control_->OnGotFocus(false);
    EXPECT_FALSE(kv::gui::test::GrabPng(host_->Widget(), std::string("brvmenuitem-") + s.name).empty());
    // Released at x = 500, well outside the 120 pixel width, so the press ends without a click and
    // does not show in the next shot.
    if (s.press) control_->OnMouseUp(1, 500, 5);
  }
}

}  // namespace
