/*
 * Tests the grid that sets two values of a parameter side by side. Each test builds a GridRig,
 * adds rows from copies of the PRESSURE variable and looks at the result both through the COM
 * interface and through the CompareGrid object behind it. GridEventLog is attached as event sink
 * and records what the grid reports to its owner. The tests cover equality, copying, scrolling
 * many rows, captions and clicks, and the tip window.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "fdtcontainer/tests/CompareRig.h"
#include "paramcontrols/BRVControls.h"
#include "platform/gui/ControlHost.h"

namespace kv::fdtcontainer::test {
namespace {

// Writes each event down as text, with the row number where a test needs it, so that order and
// arguments can be compared in one step.
class GridEventLog final : public kv::ComObject<GridEventLog, _ctrlGridEvents> {
public:
  std::vector<std::string> calls;
  HRESULT firstToSecond(int32_t row) override { return Note("firstToSecond(" + std::to_string(row) + ")"); }
  HRESULT SecondToFirst(int32_t row) override { return Note("SecondToFirst(" + std::to_string(row) + ")"); }
  HRESULT DisplayHelp(int32_t, int32_t, float, float) override { return Note("DisplayHelp"); }
  HRESULT Click(int32_t row) override { return Note("Click(" + std::to_string(row) + ")"); }

private:
  HRESULT Note(const std::string& call) {
    calls.push_back(call);
    return S_OK;
  }
};

// Owns one grid, shown and sized, with the event log attached. The plain pointer self belongs to
// the grid object and is valid only as long as object is held.
class GridRig : public CompareRig {
public:
  GridRig() {
    EXPECT_EQ(kv::CreateInstance(kProgIdGrid, &object), S_OK);
    grid = kv::QueryAs<_ctrlGrid>(object.Get());
    self = kv::QueryAs<ICompareSelf>(object.Get())->GridSelf();
    (void)grid->SetEventSink(events.Get());
    QWidget* widget = nullptr;
    EXPECT_EQ(kv::QueryAs<IWidgetControl>(object.Get())->GetWidget(&widget), S_OK);
    // The sizes are in twips, 15 to the pixel, which makes the grid 335 by 308 pixels.
    widget->resize(5025 / 15, 4620 / 15);
    widget->show();
  }
  ~GridRig() {
    (void)grid->SetEventSink(nullptr);
    // The event sink is detached first, then both references to the grid are dropped; only after
    // that do the pending events and the postponed deletions run.
    grid = nullptr;
    object = nullptr;
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }
  // A copy of PRESSURE's offline variable holding value.
  kv::ComPtr<ICDDVariable> Pressure(float value) {
    kv::ComPtr<ICDDVariable> stored;
    EXPECT_EQ(
        context.model->get_Variable(i_ddmaTOffline, Definition("PRESSURE").Get(), stored.ReleaseAndGetAddressOf()),
        S_OK);
    kv::ComPtr<ICDDObject> copy;
    // The value is set on a copy, so the stored variable stays as it is and a test can hold two
    // PRESSURE variables with different values.
    EXPECT_EQ(stored->GetCopy(copy.ReleaseAndGetAddressOf()), S_OK);
    kv::ComPtr<ICDDVariable> variable;
    EXPECT_EQ(copy->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(variable->put_ValueAsVariant(Variant(value)), S_OK);
    return variable;
  }
  bool Equal(int32_t row) {
    // Starts as true, so a false answer must come from the grid.
    bool equal = true;
    EXPECT_EQ(grid->get_Equal(row, &equal), S_OK);
    return equal;
  }

  kv::ComPtr<IUnknown> object;
  kv::ComPtr<_ctrlGrid> grid;
  CompareGrid* self = nullptr;
  kv::ComPtr<GridEventLog> events{new GridEventLog()};
};

uint32_t ForeColor(CompareRow* row, int32_t side) {
  // 7 is none of the colours the tests expect, so a call that leaves the slot alone is noticed.
  uint32_t colour = 7;
  EXPECT_EQ(row->Editor(side)->get_ForeColor(&colour), S_OK);
  return colour;
}
bool Enabled(CompareRow* row, int32_t side) {
  bool enabled = false;
  EXPECT_EQ(row->Editor(side)->get_Enabled(&enabled), S_OK);
  return enabled;
}

// A row with only a first variable counts as equal: there is nothing to copy, so both buttons are
// off. Two different values turn the editors' colour to 0xFF0000 and switch both buttons on.
TEST(CompareGrid, RowsShowEqualityByColourAndButtons) {
  struct Case {
    const char* name;
    bool first, second;
    float a, b;
    bool equal;
    uint32_t colour;  // of the present editors
  } cases[] = {
      {"only a first variable", true, false, 1.0f, 0.0f, true, 0},
      {"equal", true, true, 1.0f, 1.0f, true, 0},
      {"different", true, true, 1.0f, 2.0f, false, 0xFF0000},
  };
  for (const Case& c : cases) {
    GridRig rig;
    kv::ComPtr<ICDDVariable> a = rig.Pressure(c.a), b = rig.Pressure(c.b);
    // A missing side is passed as a null pointer, and its editor must then be disabled.
    ASSERT_EQ(rig.grid->AddItem(c.first ? a.Get() : nullptr, c.second ? b.Get() : nullptr), S_OK) << c.name;
    CompareRow* row = rig.self->Row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(rig.Equal(0), c.equal) << c.name;
    EXPECT_EQ(row->CopyButton(true)->isEnabled(), !c.equal) << c.name;
    EXPECT_EQ(row->CopyButton(false)->isEnabled(), !c.equal) << c.name;
    EXPECT_EQ(Enabled(row, 2), c.second) << c.name;
    if (c.second) {
      EXPECT_EQ(ForeColor(row, 2), c.colour) << c.name;
    }
    if (c.second) {
      EXPECT_EQ(ForeColor(row, 1), c.colour) << c.name;
    }
    bool locked = false;
    EXPECT_EQ(row->Editor(1)->get_Locked(&locked), S_OK);
    // The editor is locked in all cases, also when it is enabled.
    EXPECT_TRUE(locked);
    EXPECT_EQ(row->ParameterName(), "PRESSURE");
    EXPECT_EQ(row->HelpText(), "Help of PRESSURE");
  }
}

// After the copy both editors show the same text, the colour is back to 0 and the buttons are off.
// Equal still answers false, because it keeps the result of the comparison made when the row was
// added.
TEST(CompareGrid, SynchronizeCopiesTheTextAndDisablesTheButtonsButKeepsEqual) {
  GridRig rig;
  ASSERT_EQ(rig.grid->AddItem(rig.Pressure(1.0f).Get(), rig.Pressure(2.0f).Get()), S_OK);
  CompareRow* row = rig.self->Row(0);
  ASSERT_EQ(rig.grid->Syncronize(0, true), S_OK);
  std::string first, second;
  EXPECT_EQ(row->Editor(1)->get_ValueText(&first), S_OK);
  EXPECT_EQ(row->Editor(2)->get_ValueText(&second), S_OK);
  EXPECT_EQ(first, second);
  EXPECT_FALSE(row->CopyButton(true)->isEnabled());
  EXPECT_FALSE(row->CopyButton(false)->isEnabled());
  EXPECT_EQ(ForeColor(row, 1), 0u);
  EXPECT_FALSE(rig.Equal(0));
  // Unknown rows: nothing happens, not equal.
  EXPECT_EQ(rig.grid->Syncronize(7, true), S_OK);
  EXPECT_FALSE(rig.Equal(7));
}

TEST(CompareGrid, AHundredRowsScrollAndClearStartsAgainAtRowZero) {
  GridRig rig;
  kv::ComPtr<ICDDVariable> one = rig.Pressure(1.0f), two = rig.Pressure(2.0f);
  // Odd rows get two different values and even rows the same one twice, so row 98 is equal and row
  // 99 is not. Row 100 does not exist and answers false.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(rig.grid->AddItem(one.Get(), i % 2 ? two.Get() : one.Get()), S_OK);
  int32_t count = 0;
  EXPECT_EQ(rig.grid->get_Count(&count), S_OK);
  EXPECT_EQ(count, 100);
  EXPECT_TRUE(rig.Equal(98));
  EXPECT_FALSE(rig.Equal(99));
  EXPECT_FALSE(rig.Equal(100));
  // Replacing the variables of a row compares them again, so row 99 changes to equal.
  ASSERT_EQ(rig.grid->SetItem(one.Get(), one.Get(), 99), S_OK);
  EXPECT_TRUE(rig.Equal(99));
  // Every row has its place below the one before; the last lies beyond the 16-bit twip range.
  EXPECT_EQ(rig.self->RowHost(99)->Name(), "row99");
  // A row is 400 twips high, so row 99 starts at 39600 twips, which is 2640 pixels. The width is
  // the grid's 5025 twips less 330, or 313 pixels.
  EXPECT_EQ(rig.self->RowHost(99)->Top(), 99 * 400 / 15);
  EXPECT_EQ(rig.self->RowHost(99)->Width(), (5025 - 330) / 15);
  EXPECT_TRUE(rig.self->Geometry().scrollVisible);
  // 40000 twips of rows less the visible 4620, plus 495 and 50, makes 35925.
  EXPECT_EQ(rig.self->Geometry().scrollMax, 100 * 400 - 4620 + 495 + 50);
  QScrollBar* bar = rig.self->ScrollArea()->verticalScrollBar();
  EXPECT_EQ(rig.self->ScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  bar->setValue(bar->maximum());
  // 32767 twips are 2184 pixels; the scroll range has to go beyond that for the last rows to be
  // reached.
  EXPECT_GT(bar->maximum(), 32767 / 15);
  kv::gui::test::GrabPng(rig.self->ScrollArea()->parentWidget(), "fdtcontainer_compare_grid_scrolled");

  ASSERT_EQ(rig.grid->Clear(), S_OK);
  EXPECT_EQ(rig.grid->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rig.self->RowCount(), 0u);
  EXPECT_FALSE(rig.self->Geometry().scrollVisible);
  // After Clear the numbering starts again, so the new row takes the name and the place of the
  // first one.
  ASSERT_EQ(rig.grid->AddItem(one.Get(), nullptr), S_OK);
  EXPECT_EQ(rig.self->RowHost(0)->Name(), "row0");
  EXPECT_EQ(rig.self->RowHost(0)->Top(), 0);
  rig.loop.RunPending();  // the removed rows go
}

TEST(CompareGrid, CaptionsButtonsAndRowClicksReachTheOwner) {
  GridRig rig;
  // The tab separates the captions; the third column is not named and must be empty.
  ASSERT_EQ(rig.grid->put_FormatString("Parameter\tOwn value"), S_OK);
  EXPECT_EQ(rig.self->Caption(0), "Parameter");
  EXPECT_EQ(rig.self->Caption(1), "Own value");
  EXPECT_EQ(rig.self->Caption(2), "");
  std::vector<std::string> parts;
  EXPECT_EQ(rig.grid->StrToArray("a,b,c", &parts, ","), S_OK);
  // Only parts followed by a separator are returned, so the final "c" is left out.
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(rig.grid->AddItem(rig.Pressure(1.0f).Get(), rig.Pressure(1.0f).Get()), S_OK);
  ASSERT_EQ(rig.grid->AddItem(rig.Pressure(1.0f).Get(), rig.Pressure(3.0f).Get()), S_OK);
  CompareRow* row = rig.self->Row(1);
  // click() does nothing on a disabled button, so the row needs two different values, here 1 and
  // 3. The second click still works after the first, which shows that a button only reports to the
  // owner and does not copy by itself.
  row->CopyButton(true)->click();
  row->CopyButton(false)->click();
  row->Pressed();
  EXPECT_EQ(rig.events->calls, (std::vector<std::string>{"firstToSecond(1)", "SecondToFirst(1)", "Click(1)"}));
}

TEST(CompareGrid, TheTipOpensBesideTheCursorOnTheEditorsSide) {
  GridRig rig;
  ASSERT_EQ(rig.grid->AddItem(rig.Pressure(1.0f).Get(), rig.Pressure(2.0f).Get()), S_OK);
  CompareRow* row = rig.self->Row(0);
  // Read once for both sides, so the test relies on the cursor staying where it is.
  const QPoint cursor = QCursor::pos();
  for (int32_t side : {1, 2}) {
    row->OpenTip(side);
    QWidget* form = CompareTipForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size(), QSize(222, 108));
    // For the first editor the tip's left edge is at the cursor. For the second it is moved left
    // by 3330 twips, its full width of 222 pixels: with the cursor at 300 it opens at 78.
    EXPECT_EQ(form->x(), side == 1 ? cursor.x() : (cursor.x() * 15 - 3330) / 15) << side;
    EXPECT_EQ(form->y(), cursor.y());
    std::string text;
    ASSERT_EQ(CompareTipControl()->get_Text(&text), S_OK);
    EXPECT_NE(text.find("Parameter 'PRESSURE'"), std::string::npos) << text;
    std::string shown;
    ASSERT_EQ(row->Editor(side)->get_ValueText(&shown), S_OK);
    // The line break belongs to the search text, so the value must end there and not merely begin
    // with the same digits.
    EXPECT_NE(text.find("Value: " + shown + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Description: Help of PRESSURE"), std::string::npos) << text;
    if (side == 1) kv::gui::test::GrabPng(form, "fdtcontainer_compare_tip");
    // A press on the row hides it.
    row->Pressed();
    EXPECT_FALSE(form->isVisible());
  }
}

}  // namespace
}  // namespace kv::fdtcontainer::test
