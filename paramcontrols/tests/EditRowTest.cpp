/*
 * Exercises a single parameter row from outside: its properties, its editors for the different
 * value types, and the events it raises for keys, mouse, focus and menus. A test acts through the
 * row's interface, through the Qt editor widget, or by calling the row's mouse and focus handlers
 * directly, then compares the recorded event names with an exact list. Taking the recorded events
 * also empties the recorder, so tests take once before the step they measure. Cursor, popup menus
 * and time come from fakes, and deferred work runs when a test lets the loop run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "paramcontrols/EditControl.h"
#include "paramcontrols/testsupport/ParamFakes.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/Keys.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::brv;
using kv::brv::test::ParamControlsRig;
using kv::brv::test::RecordingEditEvents;
using kv::gui::test::Fakes;
using Strings = std::vector<std::string>;

// Holds the row under test in three forms: its host, its interface and a plain pointer to the
// implementation for looking at widgets and internal state. The plain pointer owns nothing; the
// references in edit_ and rows_ keep the row alive.
class EditRowTest : public ::testing::Test {
protected:
  // Qt gives keyboard focus only within an active window, so the host is activated before the
  // first row is made. Events raised by creating and showing the row are thrown away, and each
  // test starts with an empty record.
  void SetUp() override {
    rig_.host.activateWindow();
    QApplication::setActiveWindow(&rig_.host);
    Make("row", 0);
    sink_->Take();
  }
  // Detaches the recorders first, so rows that go away with the rig have no sink left to report
  // to.
  void TearDown() override {
    for (auto& r : rows_) EXPECT_EQ(r->SetEventSink(nullptr), S_OK);
  }
  // A new row, shown in the host at line `line`.
  BRVEdit* Make(const char* name, int line, IBRVEditEvents* sink = nullptr) {
    kv::gui::ControlHost* h = rig_.Add(kProgIdBRVEdit, name, QRect(0, line * 30, 400, 26));
    auto row = h->As<IBRVEdit>();
    EXPECT_EQ(row->SetEventSink(sink ? sink : sink_.Get()), S_OK);
    rows_.push_back(row);
    // Only the first row becomes the row under test; later calls add neighbours and leave these
    // members alone.
    if (!row_) {
      host_ = h;
      edit_ = row;
      row_ = static_cast<BRVEdit*>(row.Get());
    }
    return static_cast<BRVEdit*>(row.Get());
  }
  // Sends a press and a release per character, carrying the text but key code 0. Events recorded
  // for such typing therefore show KeyDown(0,0) beside the true character code.
  void Type(QWidget* w, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &release);
    }
  }
  // Content that is not valid still reads with S_OK: the value comes back as Null and the reason
  // is read separately through ValueError.
  Variant Value() {
    Variant v;
    EXPECT_EQ(edit_->get_Value(&v), S_OK);
    return v;
  }
  std::string ValueText() {
    std::string s;
    EXPECT_EQ(edit_->get_ValueText(&s), S_OK);
    return s;
  }
  int32_t ValueError() {
    int32_t e = -1;
    EXPECT_EQ(edit_->get_ValueError(&e), S_OK);
    return e;
  }
  bool Changed() {
    bool c = false;
    EXPECT_EQ(edit_->get_ValueChanged(&c), S_OK);
    return c;
  }
  void Focus(QWidget* w) { w->setFocus(Qt::TabFocusReason); }

  ParamControlsRig rig_;
  kv::ComPtr<RecordingEditEvents> sink_ = kv::MakeCom<RecordingEditEvents>();
  std::vector<kv::ComPtr<IBRVEdit>> rows_;
  kv::gui::ControlHost* host_ = nullptr;
  kv::ComPtr<IBRVEdit> edit_;
  BRVEdit* row_ = nullptr;
};

// The variables start with values other than the expected ones, so a getter that returns S_OK
// without writing its result is noticed.
TEST_F(EditRowTest, ANewRowHasATextBoxAndTheDesignTexts) {
  int32_t type = -1, spacing = 0, c1 = 0, c2 = 0, maxLength = 0;
  EXPECT_EQ(edit_->get_ValueType(&type), S_OK);
  EXPECT_EQ(edit_->get_HorizontalSpacing(&spacing), S_OK);
  EXPECT_EQ(edit_->get_Icon1Column(&c1), S_OK);
  EXPECT_EQ(edit_->get_Icon2Column(&c2), S_OK);
  EXPECT_EQ(edit_->get_ValueMaxLength(&maxLength), S_OK);
  EXPECT_EQ(type, brvTypeString);
  EXPECT_EQ(spacing, 4);
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(c2, 4);
  EXPECT_EQ(maxLength, 65535);
  ASSERT_NE(row_->TextBox(), nullptr);
  std::string label, unit;
  EXPECT_EQ(edit_->get_LabelText(&label), S_OK);
  EXPECT_EQ(edit_->get_UnitText(&unit), S_OK);
  EXPECT_EQ(label, "Label");
  EXPECT_EQ(unit, "Unit");
  bool redraw = false;
  EXPECT_EQ(edit_->get_Redraw(&redraw), S_OK);
  EXPECT_TRUE(redraw);  // the first show set it
  EXPECT_EQ(Value(), Variant(""));
  EXPECT_FALSE(Changed());
}

// The writes follow different rules. A new label text notifies without a layout, a new width does
// both, a repeated equal spacing notifies once, and a value notifies on every write, equal or not,
// under both Value and ValueText.
TEST_F(EditRowTest, WritesNotifyAndLayOutByTheirRules) {
  rig_.changes.clear();
  const int32_t layouts = row_->LayoutCount();
  EXPECT_EQ(edit_->put_LabelText("Pressure"), S_OK);
  EXPECT_EQ(row_->LayoutCount(), layouts);
  EXPECT_EQ(edit_->put_LabelWidth(80), S_OK);
  EXPECT_EQ(row_->LayoutCount(), layouts + 1);
  EXPECT_EQ(edit_->put_HorizontalSpacing(6), S_OK);
  EXPECT_EQ(edit_->put_HorizontalSpacing(6), S_OK);
  EXPECT_EQ(edit_->put_Value(Variant("1")), S_OK);
  EXPECT_EQ(edit_->put_Value(Variant("1")), S_OK);
  EXPECT_EQ(rig_.changes, (Strings{"row.LabelText", "row.LabelWidth", "row.HorizontalSpacing", "row.Value",
                                   "row.ValueText", "row.Value", "row.ValueText"}));
  rig_.changes.clear();
  EXPECT_EQ(edit_->put_Redraw(false), S_OK);  // many changes, one layout
  EXPECT_EQ(edit_->put_UnitWidth(50), S_OK);
  EXPECT_EQ(edit_->put_Alignment(1), S_OK);
  // Counted after the two writes made while redrawing is off, so the one layout expected next
  // belongs to switching Redraw back on.
  const int32_t before = row_->LayoutCount();
  EXPECT_EQ(edit_->put_Redraw(true), S_OK);
  EXPECT_EQ(row_->LayoutCount(), before + 1);
}

// Hidden takes only the icon away and the label stays at 24; Visible set to false gives up the
// icon's place as well and the label moves to 0. Column 0 also hides an icon whose other flags
// would show it.
TEST_F(EditRowTest, IconVisibilityHiddenKeepsThePlaceVisibleAndColumnRemoveIt) {
  QLabel* icon1 = row_->IconControl(0);
  const int labelX = row_->LabelControl()->x();
  EXPECT_EQ(labelX, 24);
  EXPECT_EQ(edit_->put_Icon1Hidden(true), S_OK);
  EXPECT_TRUE(icon1->isHidden());
  EXPECT_EQ(row_->LabelControl()->x(), labelX);
  EXPECT_EQ(edit_->put_Icon1Hidden(false), S_OK);
  EXPECT_EQ(edit_->put_Icon1Visible(false), S_OK);
  EXPECT_TRUE(icon1->isHidden());
  EXPECT_EQ(row_->LabelControl()->x(), 0);
  EXPECT_EQ(edit_->put_Icon1Visible(true), S_OK);
  EXPECT_EQ(edit_->put_Icon1Column(0), S_OK);
  EXPECT_TRUE(icon1->isHidden());
}

TEST_F(EditRowTest, ANewPictureLaysOutOnlyWhenItsSizeChanges) {
  auto picture = [](int size) {
    QImage i(size, size, QImage::Format_ARGB32);
    i.fill(Qt::red);
    return kv::gui::Picture::FromImage(i);
  };
  // Sets a known size first, so the counts below do not depend on the picture a new row starts
  // with.
  EXPECT_EQ(edit_->put_Icon1Picture(picture(16)), S_OK);
  const int32_t layouts = row_->LayoutCount();
  EXPECT_EQ(edit_->put_Icon1Picture(picture(16)), S_OK);
  EXPECT_EQ(row_->LayoutCount(), layouts);
  EXPECT_EQ(edit_->put_Icon1Picture(picture(24)), S_OK);
  EXPECT_EQ(row_->LayoutCount(), layouts + 1);
  EXPECT_EQ(row_->IconControl(0)->width(), 24);
}

// Whether the value counts as changed is worked out by comparing the editor with the snapshot, not
// remembered as a flag: typing 12 again after 13 makes the row unchanged.
TEST_F(EditRowTest, ValueChangedFollowsTheSnapshotAndAcceptingRaisesStatusChangeOnce) {
  EXPECT_EQ(edit_->put_Value(Variant(int32_t(12))), S_OK);
  EXPECT_FALSE(Changed());
  row_->TextBox()->setText("13");
  EXPECT_TRUE(Changed());
  row_->TextBox()->setText("12");
  EXPECT_FALSE(Changed());
  row_->TextBox()->setText("13");
  sink_->Take();
  // Writing false accepts the current content as the new snapshot. The second write finds nothing
  // left to accept and so raises no event.
  EXPECT_EQ(edit_->put_ValueChanged(false), S_OK);
  EXPECT_EQ(edit_->put_ValueChanged(false), S_OK);
  EXPECT_EQ(sink_->Take(), Strings{"StatusChange"});
  EXPECT_FALSE(Changed());
  EXPECT_EQ(edit_->put_ValueChanged(true), S_OK);
  EXPECT_TRUE(sink_->Take().empty());
}

// Errors surface when the value is read, not when the text is written, so each put_ValueText
// succeeds even with "abc" or with 50 against the rule 1..10.
TEST_F(EditRowTest, NumberRowsReportTheirErrors) {
  EXPECT_EQ(edit_->put_ValueType(brvTypeLong), S_OK);
  EXPECT_EQ(edit_->put_ValueText("abc"), S_OK);
  EXPECT_TRUE(Value().IsNull());
  EXPECT_EQ(ValueError(), brvErrorTypeMismatch);
  EXPECT_EQ(edit_->put_ValueText("5"), S_OK);
  EXPECT_EQ(edit_->put_ValueRule("1..10"), S_OK);
  EXPECT_EQ(Value(), Variant(int32_t(5)));
  EXPECT_EQ(ValueError(), brvErrorNone);
  EXPECT_EQ(edit_->put_ValueText("50"), S_OK);
  EXPECT_EQ(ValueError(), brvErrorRange);
  EXPECT_EQ(edit_->put_ValueType(brvTypeCurrency), S_OK);
  EXPECT_EQ(edit_->put_ValueText("abc"), S_OK);
  EXPECT_EQ(ValueError(), brvErrorTypeMismatch);
  EXPECT_EQ(edit_->put_ValueType(brvTypeHexadecimal), S_OK);
  // The hexadecimal row shows 255 as "FF", compares by number so that "ff" is no change, and still
  // gives its text in decimal.
  EXPECT_EQ(edit_->put_Value(Variant(int32_t(255))), S_OK);
  EXPECT_EQ(row_->TextBox()->text(), "FF");
  EXPECT_FALSE(Changed());
  row_->TextBox()->setText("ff");
  EXPECT_FALSE(Changed());  // the same number
  EXPECT_EQ(ValueText(), "255");
}

// A write is converted and checked completely before the row is touched. After each refused write
// the raw value or the selection, the editor and the snapshot must all still be those of the last
// good one.
TEST_F(EditRowTest, AFailingWriteChangesNothing) {
  EXPECT_EQ(edit_->put_ValueType(brvTypeBoolean), S_OK);
  EXPECT_EQ(edit_->put_Value(Variant(true)), S_OK);
  const Variant raw = row_->RawValue();
  EXPECT_EQ(edit_->put_Value(Variant("perhaps")), HResultOfError(13));
  EXPECT_EQ(row_->RawValue(), raw);
  EXPECT_EQ(row_->CheckBox()->checkState(), Qt::Checked);
  // The snapshot of a Boolean row is the check state as a number, not the Boolean that was
  // written.
  EXPECT_EQ(row_->Snapshot(), Variant(int16_t(1)));
  EXPECT_EQ(edit_->put_ValueType(brvTypeList), S_OK);
  EXPECT_EQ(edit_->put_ValueNames(0, Variant("On")), S_OK);
  EXPECT_EQ(edit_->put_ValueNames(1, Variant("Off")), S_OK);
  EXPECT_EQ(edit_->put_Value(Variant(int32_t(1))), S_OK);
  // With two entries the allowed indexes are -1 to 1, so 5 gives error 380.
  EXPECT_EQ(edit_->put_Value(Variant(int32_t(5))), HResultOfError(380));
  EXPECT_EQ(row_->DropList()->currentIndex(), 1);
  EXPECT_EQ(row_->Snapshot(), Variant(int32_t(1)));
}

TEST_F(EditRowTest, SetSelectionSelectsWithinTheText) {
  EXPECT_EQ(edit_->put_ValueText("abcdef"), S_OK);
  // A second argument of -1 selects to the end of the text: from position 2 of "abcdef" that is
  // "cdef". A negative start, as in the next call, is taken as 0.
  EXPECT_EQ(edit_->SetSelection(2, -1), S_OK);
  EXPECT_EQ(row_->TextBox()->selectedText(), "cdef");
  EXPECT_EQ(edit_->SetSelection(-5, 0), S_OK);
  EXPECT_EQ(row_->TextBox()->cursorPosition(), 0);
  EXPECT_FALSE(row_->TextBox()->hasSelectedText());
}

// Outside user mode the run-time properties refuse with 394 for reading and 383 for writing. The
// error record is read straight after the failing call it belongs to.
TEST_F(EditRowTest, RunTimePropertiesRaiseInADesigner) {
  rig_.SetUserMode(false);
  bool redraw = false;
  EXPECT_EQ(edit_->get_Redraw(&redraw), HResultOfError(394));
  auto record = kv::GetErrorInfo();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->source, "BRVEdit");
  EXPECT_EQ(record->description, "Get not supported at design time.");
  int16_t count = 0;
  EXPECT_EQ(edit_->get_ValueCount(&count), HResultOfError(394));
  EXPECT_EQ(edit_->put_ValueCount(2), HResultOfError(383));
}

TEST_F(EditRowTest, ChangingTheValueTypeKeepsOrReplacesTheEditor) {
  EXPECT_EQ(edit_->put_ValueType(brvTypeInteger), S_OK);
  EXPECT_EQ(edit_->put_ValueText("1"), S_OK);
  EXPECT_EQ(edit_->put_ValueToolTip("tip"), S_OK);
  EXPECT_EQ(edit_->put_ValueWidth(90), S_OK);
  EXPECT_EQ(edit_->put_ValueForeColor(0x0000FF), S_OK);
  // Kept to compare addresses: Integer and Double share the text editor, so the widget itself must
  // survive the change of type, not just its text.
  QLineEdit* box = row_->TextBox();
  EXPECT_EQ(edit_->put_ValueType(brvTypeDouble), S_OK);  // same kind: the same text box
  EXPECT_EQ(row_->TextBox(), box);
  EXPECT_EQ(box->text(), "1");
  EXPECT_EQ(edit_->put_ValueType(brvTypeBoolean), S_OK);  // the content passes to the check box
  ASSERT_NE(row_->CheckBox(), nullptr);
  EXPECT_EQ(row_->TextBox(), nullptr);
  // The text "1" arrives in the new check box as the checked state. Tooltip, width and colour
  // belong to the editor widget, so they have to be carried over to its successor, as the reads
  // below confirm.
  EXPECT_EQ(row_->CheckBox()->checkState(), Qt::Checked);
  std::string tip;
  EXPECT_EQ(edit_->get_ValueToolTip(&tip), S_OK);
  EXPECT_EQ(tip, "tip");
  int32_t width = 0;
  EXPECT_EQ(edit_->get_ValueWidth(&width), S_OK);
  EXPECT_EQ(width, 90);
  uint32_t colour = 0;
  EXPECT_EQ(edit_->get_ValueForeColor(&colour), S_OK);
  EXPECT_EQ(colour, 0x0000FFu);
  EXPECT_EQ(edit_->put_ValueType(brvTypeArray), S_OK);
  EXPECT_EQ(row_->CurrentEditor(), nullptr);
  // Without an editor there is nothing to ask for a width, which gives error 91. The text box made
  // afterwards starts empty, as no editor content was there to pass on.
  EXPECT_EQ(edit_->get_ValueWidth(&width), HResultOfError(91));
  EXPECT_EQ(edit_->put_ValueType(brvTypeString), S_OK);
  ASSERT_NE(row_->TextBox(), nullptr);
  EXPECT_EQ(row_->TextBox()->text(), "");
  rig_.loop.RunPending();  // removed editors are released after the call
}

// The length limit holds typing only: a text the row holds stays whole, whichever came first,
// and reads back with the length error; typing cannot make a text longer than the limit (or
// than the text already is), deleting always works, and an undo brings back what was deleted.
TEST_F(EditRowTest, TheLengthLimitHoldsTypingOnly) {
  // These two characters are only markers in the key strings; the loop below turns them into real
  // Backspace and Ctrl+Z key events.
  const QChar backspace = u'\b', undo = QChar(0x1A);
  const struct {
    const char* what;
    bool limitFirst;
    const char* text;  // written by the row
    int32_t limit;
    QString keys;  // typed afterwards: characters, backspace, undo (Ctrl+Z)
    const char* shown;
    int32_t error;
  } cases[] = {
      {"text, then the limit", false, "abcd", 3, "", "abcd", brvErrorLength},
      {"the limit, then the text", true, "abcd", 3, "", "abcd", brvErrorLength},
      {"typing at the limit", true, "abc", 3, "d", "abc", brvErrorNone},
      {"typing below the limit", true, "ab", 3, "cd", "abc", brvErrorNone},
      {"typing into a longer text", true, "abcd", 3, "e", "abcd", brvErrorLength},
      {"deleting from a longer text", true, "abcd", 3, QString(backspace) + "x", "abc", brvErrorNone},
      {"undoing a deletion", true, "abcd", 3, QString(backspace) + undo + "e", "abcd", brvErrorLength},
      {"no limit", true, "abcd", 0, "ef", "abcdef", brvErrorNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Widens the limit and empties the text, so a case does not start under the limit or with the
    // text of the one before it.
    EXPECT_EQ(edit_->put_ValueMaxLength(65535), S_OK);
    EXPECT_EQ(edit_->put_ValueText(""), S_OK);
    if (c.limitFirst) {
      EXPECT_EQ(edit_->put_ValueMaxLength(c.limit), S_OK);
    }
    EXPECT_EQ(edit_->put_ValueText(c.text), S_OK);
    if (!c.limitFirst) {
      EXPECT_EQ(edit_->put_ValueMaxLength(c.limit), S_OK);
    }
    QLineEdit* box = row_->TextBox();
    ASSERT_NE(box, nullptr);
    // A text written while the box is not being edited leaves the cursor at the start, where
    // Backspace would delete nothing and typing would insert in front.
    box->end(false);
    // In the undo case "abcd" loses its d, Ctrl+Z brings it back past the limit of 3, and the e is
    // then refused: the text ends as "abcd" with the length error. Deleting and then typing x ends
    // at "abc", because three characters already fill the limit.
    for (const QChar key : c.keys) {
      if (key == backspace || key == undo) {
        QKeyEvent press(QEvent::KeyPress, key == undo ? Qt::Key_Z : Qt::Key_Backspace,
                        key == undo ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(box, &press);
      } else {
        Type(box, QString(key));
      }
    }
    EXPECT_EQ(box->text().toStdString(), c.shown);
    EXPECT_EQ(ValueText(), c.shown);
    EXPECT_EQ(ValueError(), c.error);
  }
}

// A maximum length of 0 means no limit and is kept, while -1 and 70000 both become 65535.
TEST_F(EditRowTest, SettingsReachTheEditor) {
  EXPECT_EQ(edit_->put_ValueMaxLength(-1), S_OK);
  int32_t n = 0;
  EXPECT_EQ(edit_->get_ValueMaxLength(&n), S_OK);
  EXPECT_EQ(n, 65535);
  EXPECT_EQ(edit_->put_ValueMaxLength(0), S_OK);
  EXPECT_EQ(edit_->get_ValueMaxLength(&n), S_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(edit_->put_ValueMaxLength(70000), S_OK);
  EXPECT_EQ(edit_->get_ValueMaxLength(&n), S_OK);
  EXPECT_EQ(n, 65535);
  EXPECT_EQ(edit_->put_ValueType(brvTypeBoolean), S_OK);
  EXPECT_EQ(edit_->put_Password(true), S_OK);  // stored for a later text box
  EXPECT_EQ(edit_->put_Locked(true), S_OK);
  // The check box is usable only when the row is both enabled and unlocked. Unlocking a disabled
  // row must therefore leave it disabled, which the steps below go through.
  EXPECT_FALSE(row_->CheckBox()->isEnabled());
  EXPECT_EQ(edit_->put_Enabled(false), S_OK);
  EXPECT_EQ(edit_->put_Locked(false), S_OK);
  EXPECT_FALSE(row_->CheckBox()->isEnabled());
  EXPECT_EQ(edit_->put_Enabled(true), S_OK);
  EXPECT_TRUE(row_->CheckBox()->isEnabled());
  EXPECT_EQ(edit_->put_ValueType(brvTypeString), S_OK);
  // Password was written while the row had no text box; the one created for the new type has to
  // pick it up.
  EXPECT_EQ(row_->TextBox()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(row_->TextBox()->text(), "0");  // the check state passed to the text box
  row_->TextBox()->clear();
  EXPECT_EQ(edit_->put_ValueUpperCase(true), S_OK);
  Type(row_->TextBox(), "ab");
  EXPECT_EQ(row_->TextBox()->text(), "AB");
}

TEST_F(EditRowTest, DropListsSelectByIndexOrText) {
  EXPECT_EQ(edit_->put_ValueType(brvTypeList), S_OK);
  // An index beyond the end appends, so writing five times to 9 gives entries 0 to 4. The two
  // equal texts are there for the lookup by text below.
  for (const char* t : {"1", "2", "3", "Off", "Off"}) EXPECT_EQ(edit_->put_ValueNames(int16_t(9), Variant(t)), S_OK);
  int16_t count = 0;
  EXPECT_EQ(edit_->get_ValueCount(&count), S_OK);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(edit_->put_Value(Variant(int32_t(2))), S_OK);
  EXPECT_EQ(ValueText(), "3");
  // The entry with the text "2" stands at index 1, yet index 2 is selected, because a text that is
  // a number is never looked up among the entries here.
  EXPECT_EQ(edit_->put_ValueText("2"), S_OK);  // a number is an index
  EXPECT_EQ(row_->DropList()->currentIndex(), 2);
  // With two entries of the same text the first one wins, index 3. A text found nowhere, as in the
  // next write, clears the selection to -1 without an error.
  EXPECT_EQ(edit_->put_ValueText("Off"), S_OK);
  EXPECT_EQ(Value(), Variant(int32_t(3)));
  EXPECT_EQ(edit_->put_ValueText("Maybe"), S_OK);
  EXPECT_EQ(Value(), Variant(int32_t(-1)));
  EXPECT_EQ(edit_->put_ValueCount(3), S_OK);
  EXPECT_EQ(edit_->get_ValueCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(edit_->put_ValueItems(1, Variant(int32_t(77))), S_OK);
  Variant item;
  EXPECT_EQ(edit_->get_ValueItems(1, &item), S_OK);
  EXPECT_EQ(item, Variant(int32_t(77)));
  // An index past the last entry reads as Empty with S_OK, while an entry created by raising the
  // count carries the number 0.
  EXPECT_EQ(edit_->get_ValueItems(3, &item), S_OK);
  EXPECT_TRUE(item.IsEmpty());
  EXPECT_EQ(edit_->put_ValueCount(0), S_OK);
  EXPECT_EQ(edit_->get_ValueCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(edit_->put_ValueCount(4), S_OK);
  EXPECT_EQ(edit_->get_ValueItems(3, &item), S_OK);
  EXPECT_EQ(item, Variant(int32_t(0)));
}

TEST_F(EditRowTest, BitFieldsMapBitsToEntriesAndReportChecks) {
  EXPECT_EQ(edit_->put_ValueType(brvTypeBitfield), S_OK);
  EXPECT_EQ(edit_->put_ValueCount(4), S_OK);
  sink_->Take();
  // The number's decimal digits are taken as the bit string, with the rightmost digit for entry 0.
  // So 101 checks entries 0 and 2, and reading back pads to the four entries: "0101".
  EXPECT_EQ(edit_->put_Value(Variant(int32_t(101))), S_OK);
  EXPECT_EQ(sink_->Take(), (Strings{"ItemCheck(0)", "ItemCheck(2)"}));
  EXPECT_EQ(Value(), Variant("0101"));
  EXPECT_FALSE(Changed());
  Variant checked;
  EXPECT_EQ(edit_->get_ValueItems(0, &checked), S_OK);
  EXPECT_EQ(checked, Variant(true));
  row_->BitList()->item(0)->setCheckState(Qt::Unchecked);  // as a click does
  EXPECT_EQ(sink_->Take(), Strings{"ItemCheck(0)"});
  EXPECT_TRUE(Changed());
  EXPECT_EQ(edit_->put_ValueChanged(false), S_OK);
  EXPECT_EQ(sink_->Take(), Strings{"StatusChange"});
  // Unchecking entry 0 turned "0101" into "0100", and accepting the change made that the snapshot.
  EXPECT_EQ(row_->Snapshot(), Variant("0100"));

  EXPECT_EQ(edit_->put_Locked(true), S_OK);
  // The list item is changed directly, as a click would do it, so the row can only put the state
  // back afterwards. Neither the change nor its reversal may reach the sink.
  row_->BitList()->item(1)->setCheckState(Qt::Checked);  // a click on a locked row is reverted
  EXPECT_EQ(row_->BitList()->item(1)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(sink_->Take().empty());
  EXPECT_EQ(edit_->put_Value(Variant("0001")), S_OK);  // a write on a locked row keeps the written state
  EXPECT_EQ(Value(), Variant("0001"));
  EXPECT_TRUE(sink_->Take().empty());
  EXPECT_EQ(edit_->put_Locked(false), S_OK);

  EXPECT_EQ(edit_->put_ValueCount(3), S_OK);
  // Bits beyond the last entry are dropped: five ones written to three entries read back as "111".
  EXPECT_EQ(edit_->put_Value(Variant("11111")), S_OK);
  EXPECT_EQ(Value(), Variant("111"));
}

// Array elements live in an object of their own, not in an editor. Before that object exists the
// getters answer with size 0, index -1 and Empty instead of failing.
TEST_F(EditRowTest, ArrayRowsHoldTheirValuesApart) {
  int32_t size = -1, index = 0, type = -1;
  EXPECT_EQ(edit_->get_ArraySize(&size), S_OK);
  EXPECT_EQ(edit_->get_CurrentArrayValueIndex(&index), S_OK);
  EXPECT_EQ(edit_->get_ArrayType(&type), S_OK);
  Variant v;
  EXPECT_EQ(edit_->get_ArrayValue(0, &v), S_OK);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(type, 0);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(edit_->put_ArrayType(brvTypeDouble), S_OK);  // no array object yet: lost
  EXPECT_EQ(edit_->get_ArrayType(&type), S_OK);
  EXPECT_EQ(type, 0);

  EXPECT_EQ(edit_->put_ValueType(brvTypeArray), S_OK);
  EXPECT_EQ(edit_->put_ValueFormat("0.00"), S_OK);
  EXPECT_EQ(edit_->put_ArraySize(3), S_OK);
  // Index 5 lies outside the three elements. The write still succeeds and moves the current index,
  // but element 0 stays unset.
  EXPECT_EQ(edit_->put_ArrayValue(5, Variant(int32_t(1))), S_OK);
  EXPECT_EQ(edit_->get_CurrentArrayValueIndex(&index), S_OK);
  EXPECT_EQ(index, 5);
  EXPECT_TRUE(Value().IsEmpty());  // element 0
  // An element is formatted when it is stored, so 2.5 comes back as the text "2.50".
  EXPECT_EQ(edit_->put_ArrayValue(1, Variant(2.5)), S_OK);
  EXPECT_EQ(edit_->get_ArrayValue(1, &v), S_OK);
  EXPECT_EQ(v, Variant("2.50"));
  EXPECT_EQ(Value(), Variant("2.50"));
  EXPECT_EQ(edit_->get_ArrayValue(0, &v), S_OK);
  EXPECT_TRUE(v.IsEmpty());
  // Tells the two kinds of nothing apart: an element inside the array that was never written is
  // Empty, an index outside it gives Null.
  EXPECT_EQ(edit_->get_ArrayValue(3, &v), S_OK);
  EXPECT_TRUE(v.IsNull());
  EXPECT_TRUE(Changed());  // always
  sink_->Take();
  // An array row has no snapshot to accept, so this raises no StatusChange.
  EXPECT_EQ(edit_->put_ValueChanged(false), S_OK);
  EXPECT_TRUE(sink_->Take().empty());
  // Writing the size empties the elements even when the size stays the same.
  EXPECT_EQ(edit_->put_ArraySize(3), S_OK);  // clears
  EXPECT_EQ(edit_->get_ArrayValue(1, &v), S_OK);
  EXPECT_TRUE(v.IsEmpty());

  EXPECT_EQ(edit_->put_ValueType(brvTypeString), S_OK);  // a text row with an array object shows the value
  EXPECT_EQ(edit_->put_ArrayValue(0, Variant("shown")), S_OK);
  EXPECT_EQ(row_->TextBox()->text(), "shown");
}

// In a Double row a typed comma becomes the decimal point. The correction is itself a text change
// inside the box, and the host must not see it as a second Change.
TEST_F(EditRowTest, TypingADecimalSeparatorRepairsItWithOneChange) {
  EXPECT_EQ(edit_->put_ValueType(brvTypeDouble), S_OK);
  Focus(row_->TextBox());
  sink_->Take();
  Type(row_->TextBox(), "1,5");
  EXPECT_EQ(row_->TextBox()->text(), "1.5");
  const Strings events = sink_->Take();
  EXPECT_EQ(std::count(events.begin(), events.end(), "Change"), 3);  // one per character
  row_->TextBox()->clear();
  sink_->Take();
  row_->TextBox()->insert("1,2,3");  // a paste: only the first is repaired
  EXPECT_EQ(row_->TextBox()->text(), "1.2,3");
  EXPECT_EQ(sink_->Take(), Strings{"Change"});
  EXPECT_EQ(edit_->put_ValueType(brvTypeCurrency), S_OK);
  // A currency row leaves the comma alone, so the repair depends on the value type.
  row_->TextBox()->setText("1,5");
  EXPECT_EQ(row_->TextBox()->text(), "1,5");
  EXPECT_EQ(edit_->put_ValueType(brvTypeDouble), S_OK);  // a value the host writes is shown as written
  EXPECT_EQ(edit_->put_ValueText("1,2,3"), S_OK);
  EXPECT_EQ(row_->TextBox()->text(), "1,2,3");
}

// The handler writes the text while the row is still reporting the change. The written text must
// win, and the nested write must not call the handler again.
TEST_F(EditRowTest, AChangeHandlerThatWritesTheTextGetsNoSecondChange) {
  sink_->onEvent = [this](const std::string& e) {
    if (e == "Change") {
      EXPECT_EQ(edit_->put_ValueText("overwritten"), S_OK);
    }
  };
  sink_->Take();
  row_->TextBox()->setText("typed");
  // The handler captures this test, so it is taken out before any later step can raise another
  // Change.
  sink_->onEvent = nullptr;
  EXPECT_EQ(sink_->Take(), Strings{"Change"});
  EXPECT_EQ(row_->TextBox()->text(), "overwritten");
}

TEST_F(EditRowTest, KeysReachTheRowAndShiftF10OpensItsMenu) {
  Focus(row_->TextBox());
  sink_->Take();
  // Shift+F10 is used up by the row even with an empty menu, so the host sees no KeyDown for it.
  QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
  QApplication::sendEvent(row_->TextBox(), &f10);  // no entries: nothing opens, no KeyDown
  EXPECT_TRUE(Fakes().ui.popups.empty());
  EXPECT_TRUE(sink_->Take().empty());
  kv::ComPtr<IBRVMenuEntry> entry;
  EXPECT_EQ(edit_->AddMenuItem("Help on parameter", entry.ReleaseAndGetAddressOf()), S_OK);
  // The choice is given beforehand, because the popup is opened and answered within the sendEvent
  // call that follows.
  Fakes().ui.AnswerPopup("Help on parameter");
  QApplication::sendEvent(row_->TextBox(), &f10);
  ASSERT_EQ(Fakes().ui.popups.size(), 1u);
  // The menu opens at a third of the row's width and two thirds of its height, in whole numbers:
  // 400 / 3 = 133 and 52 / 3 = 17.
  EXPECT_EQ(Fakes().ui.popups[0].global, row_->Widget()->mapToGlobal(QPoint(400 / 3, 2 * 26 / 3)));
  EXPECT_EQ(sink_->Take(), Strings{"MenuClick(1)"});
  // With Ctrl added the key is no longer the menu key and goes to the host: 121 is the Windows key
  // code of F10, and the shift value 3 is Shift (1) plus Ctrl (2).
  QKeyEvent ctrlF10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
  QApplication::sendEvent(row_->TextBox(), &ctrlF10);
  EXPECT_EQ(sink_->Take(), Strings{"KeyDown(121,3)"});
  sink_->onEvent = [](const std::string&) {};  // a KeyPress handler cannot swallow the key
  Type(row_->TextBox(), "x");
  // The order is part of what is checked: the key events come before the Change they cause, and
  // 120 is the character code of x.
  EXPECT_EQ(sink_->Take(), (Strings{"KeyDown(0,0)", "KeyPress(120)", "Change", "KeyUp(0,0)"}));
  EXPECT_EQ(row_->TextBox()->text(), "x");
}

TEST_F(EditRowTest, FocusStartsAndEndsTheEdit) {
  auto otherEvents = kv::MakeCom<RecordingEditEvents>();
  // The neighbour gets its own recorder, so that its StartEdit does not mix with the events of the
  // row losing the focus.
  BRVEdit* other = Make("other", 1, otherEvents.Get());
  Focus(row_->TextBox());
  EXPECT_TRUE(row_->Editing());
  EXPECT_EQ(sink_->Take(), Strings{"StartEdit"});
  row_->TextBox()->setText("changed");
  sink_->Take();
  Focus(other->TextBox());
  const Strings events = sink_->Take();
  ASSERT_GE(events.size(), 1u);
  // The 1 says that the value was changed during the edit; leaving an unchanged row reports 0.
  EXPECT_EQ(events[0], "EndEdit(1)");
  EXPECT_FALSE(row_->Editing());
  EXPECT_EQ(edit_->put_Locked(true), S_OK);  // a locked row neither starts nor ends an edit
  Focus(row_->TextBox());
  Focus(other->TextBox());
  // The search for "Edit" catches both StartEdit and EndEdit, whatever argument follows.
  for (const std::string& e : sink_->Take()) EXPECT_EQ(e.find("Edit"), std::string::npos) << e;
}

// A value wider than its text box: the box not being edited shows its first characters (the
// device tag "KV PRESSURE TRANSMITTER", not "V PRESSURE TRANSMITTER"); while it is edited the
// cursor stays where the person put it, and leaving the box shows the start again.
TEST_F(EditRowTest, ATextBoxNotBeingEditedShowsTheStartOfItsValue) {
  auto otherEvents = kv::MakeCom<RecordingEditEvents>();
  BRVEdit* other = Make("other", 1, otherEvents.Get());
  EXPECT_EQ(edit_->put_ValueWidth(60), S_OK);
  const QString value = "KV PRESSURE TRANSMITTER";
  QLineEdit* box = row_->TextBox();
  const auto firstShown = [&] {
    (void)box->grab();  // a painted box has scrolled to keep its cursor in view
    // The cursor sits before the first character, so finding it in the left third of the box shows
    // that the text is not scrolled away.
    return box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() < box->width() / 3;
  };
  // If the value fitted the box nothing could scroll and the checks below would prove nothing, so
  // the test stops here in that case.
  ASSERT_GT(box->fontMetrics().horizontalAdvance(value), box->width());
  EXPECT_EQ(edit_->put_ValueText(value.toStdString()), S_OK);
  EXPECT_EQ(box->cursorPosition(), 0);
  EXPECT_TRUE(firstShown());

  Focus(box);
  box->end(false);
  Type(box, "S");
  // Typing S at the end puts the cursor behind it, one past the length of the original value.
  EXPECT_EQ(box->cursorPosition(), value.size() + 1);
  EXPECT_EQ(edit_->put_ValueText(value.toStdString()), S_OK);  // a refresh while the person edits moves nothing back
  EXPECT_NE(box->cursorPosition(), 0);
  Focus(other->TextBox());
  EXPECT_EQ(box->cursorPosition(), 0);
  EXPECT_TRUE(firstShown());
}

TEST_F(EditRowTest, TheFocusOfARowGoesToItsEditor) {
  // Focus is given to the host, not to the text box, and the row has to hand it on. The edit then
  // starts exactly once.
  ASSERT_TRUE(host_->SetFocus());
  EXPECT_TRUE(row_->TextBox()->hasFocus());
  EXPECT_EQ(sink_->Take(), Strings{"StartEdit"});
  EXPECT_EQ(edit_->put_ValueType(brvTypeArray), S_OK);  // no editor: the row itself takes the focus
  EXPECT_EQ(row_->Widget()->focusPolicy(), Qt::StrongFocus);
  rig_.loop.RunPending();
}

TEST_F(EditRowTest, DeactivatingTheApplicationEndsTheEditAndActivatingStartsIt) {
  Focus(row_->TextBox());
  sink_->Take();
  // Emits the application's signal directly, so the test does not depend on a window system
  // switching programs. The argument 0 follows from the untouched text.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(sink_->Take(), Strings{"EndEdit(0)"});
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(sink_->Take(), Strings{"StartEdit"});
  // Hiding the row also ends an edit that is still open.
  row_->OnHide();
  EXPECT_EQ(sink_->Take(), Strings{"EndEdit(0)"});
}

TEST_F(EditRowTest, IconsClickOnlyInAButtonMode) {
  QLabel* icon1 = row_->IconControl(0);
  // The fake cursor is moved along with each reported mouse move, because a timer tick is given no
  // coordinates by the test.
  auto over = [&](QLabel* icon, int x) { Fakes().cursor.MoveOver(icon, QPoint(x, 5)); };
  over(icon1, 5);
  row_->OnMouseMove(BRVEdit::Part::Icon1, 5, 5);
  EXPECT_FALSE(row_->HitTimerRunning());  // brvbuttonNone: no tracking
  row_->OnMouseDown(BRVEdit::Part::Icon1, 1, 0);
  row_->OnMouseUp(BRVEdit::Part::Icon1, 1, 5, 5);
  EXPECT_TRUE(sink_->Take().empty());

  EXPECT_EQ(edit_->put_Icon1ButtonMode(brvButtonFlat), S_OK);
  over(icon1, 5);
  row_->OnMouseMove(BRVEdit::Part::Icon1, 5, 5);
  // HotIcon counts from 1 and uses 0 for none, while IconControl counts from 0.
  EXPECT_EQ(row_->HotIcon(), 1);
  row_->OnMouseDown(BRVEdit::Part::Icon1, 1, 0);
  row_->OnMouseUp(BRVEdit::Part::Icon1, 1, 5, 5);
  EXPECT_EQ(sink_->Take(), Strings{"Icon1Click"});
  row_->OnMouseDown(BRVEdit::Part::Icon1, 1, 0);
  over(icon1, 40);
  row_->OnMouseMove(BRVEdit::Part::Icon1, 40, 5);  // dragged off
  EXPECT_EQ(row_->HotIcon(), 0);
  // A release away from the icon is no click, although the press was on it.
  row_->OnMouseUp(BRVEdit::Part::Icon1, 1, 40, 5);
  EXPECT_TRUE(sink_->Take().empty());

  EXPECT_EQ(edit_->put_Icon2ButtonMode(brvButtonEmbossed), S_OK);  // side by side in column 1
  EXPECT_EQ(edit_->put_Icon2Column(1), S_OK);
  over(icon1, 5);
  row_->OnMouseMove(BRVEdit::Part::Icon1, 5, 5);
  over(row_->IconControl(1), 5);
  row_->OnMouseMove(BRVEdit::Part::Icon2, 5, 5);
  // The first icon keeps the hot frame although the mouse is already over its neighbour. The timer
  // tick notices that the cursor has left and clears it, and only a further move makes the second
  // icon hot.
  EXPECT_EQ(row_->HotIcon(), 1);  // until the next tick
  rig_.loop.AdvanceTime(70);
  EXPECT_EQ(row_->HotIcon(), 0);
  row_->OnMouseMove(BRVEdit::Part::Icon2, 5, 5);
  EXPECT_EQ(row_->HotIcon(), 2);

  // Disabling the row does not clear the frame by itself in this sequence; the next tick is given
  // time to do so, and later moves must not bring it back.
  EXPECT_EQ(edit_->put_Enabled(false), S_OK);  // a disabled row: no hot frame, no click
  rig_.loop.AdvanceTime(70);
  EXPECT_EQ(row_->HotIcon(), 0);
  row_->OnMouseMove(BRVEdit::Part::Icon2, 5, 5);
  EXPECT_EQ(row_->HotIcon(), 0);
}

// A click needs a press and a release on the same part. The row is 400 wide, so the release at 395
// counts and the one at 450 does not, and the last release has no press before it: seven releases,
// four events.
TEST_F(EditRowTest, ClicksOfTheRowsParts) {
  row_->OnMouseDown(BRVEdit::Part::Background, 1, 0);
  row_->OnMouseUp(BRVEdit::Part::Background, 1, 395, 10);
  row_->OnMouseDown(BRVEdit::Part::Background, 1, 0);
  row_->OnMouseUp(BRVEdit::Part::Background, 1, 450, 10);  // released outside
  row_->OnMouseDown(BRVEdit::Part::Label, 1, 0);
  row_->OnMouseUp(BRVEdit::Part::Label, 1, 3, 3);
  row_->OnMouseDown(BRVEdit::Part::Unit, 1, 0);
  row_->OnMouseUp(BRVEdit::Part::Unit, 1, 3, 3);
  row_->OnMouseDown(BRVEdit::Part::Text, 1, 0);
  row_->OnMouseUp(BRVEdit::Part::Text, 1, 3, 3);
  row_->OnMouseUp(BRVEdit::Part::Text, 1, 3, 3);  // no press first
  EXPECT_EQ(sink_->Take(), (Strings{"BackgroundClick", "LabelClick", "UnitClick", "Click"}));
}

TEST_F(EditRowTest, RightClicksOpenTheRowMenuExceptInTheTextBox) {
  auto rightClick = [&](BRVEdit::Part part) {
    row_->OnMouseDown(part, 2, 0);
    row_->OnMouseUp(part, 2, 3, 3);
  };
  // The menu depends on where the cursor is at the release, so it starts over the row and is moved
  // far away for the last attempt.
  Fakes().cursor.MoveOver(row_->Widget(), QPoint(30, 10));
  rightClick(BRVEdit::Part::Label);  // no entries: no menu
  kv::ComPtr<IBRVMenuEntry> a, b;
  EXPECT_EQ(edit_->AddMenuItem("Copy", a.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(edit_->AddMenuItem("Paste", b.ReleaseAndGetAddressOf()), S_OK);
  Fakes().ui.AnswerPopup("Paste");
  rightClick(BRVEdit::Part::Label);
  // Entries are numbered from 1 in the order they were added, so "Paste" is 2.
  EXPECT_EQ(sink_->Take(), Strings{"MenuClick(2)"});
  rightClick(BRVEdit::Part::Text);
  // The count stays at 1: the text part opens no row menu, and neither does the release outside
  // the row below.
  EXPECT_EQ(Fakes().ui.popups.size(), 1u);
  Fakes().cursor.MoveTo(QPoint(-500, -500));  // released after leaving the row
  rightClick(BRVEdit::Part::Unit);
  EXPECT_EQ(Fakes().ui.popups.size(), 1u);
}

// Pressing the label, moving and releasing over it toggles the check box. The move and the release
// are reported for the check box, in its coordinates, so the label's centre is mapped into them.
// Without a move in between nothing toggles.
TEST_F(EditRowTest, TheLabelTogglesTheCheckBoxAfterAMove) {
  EXPECT_EQ(edit_->put_ValueType(brvTypeBoolean), S_OK);
  QCheckBox* check = row_->CheckBox();
  ASSERT_NE(check, nullptr);
  const QLabel* label = row_->LabelControl();
  // Release over the label, in the check box's coordinates.
  const QPoint onLabel = check->mapFrom(row_->Widget(), label->geometry().center());
  row_->OnMouseDown(BRVEdit::Part::Label, 1, 0);
  row_->OnMouseMove(BRVEdit::Part::Check, onLabel.x(), onLabel.y());
  row_->OnMouseUp(BRVEdit::Part::Check, 1, onLabel.x(), onLabel.y());
  EXPECT_EQ(check->checkState(), Qt::Checked);
  row_->OnMouseDown(BRVEdit::Part::Label, 1, 0);  // no move: nothing
  row_->OnMouseUp(BRVEdit::Part::Check, 1, onLabel.x(), onLabel.y());
  EXPECT_EQ(check->checkState(), Qt::Checked);
  EXPECT_EQ(edit_->put_Locked(true), S_OK);
  EXPECT_FALSE(check->isEnabled());
}

TEST_F(EditRowTest, ADropListOpenedBeforeTheFocusOpensAgainWithIt) {
  EXPECT_EQ(edit_->put_ValueType(brvTypeList), S_OK);
  EXPECT_EQ(edit_->put_ValueNames(0, Variant("A")), S_OK);
  // Opening the list before the row has the focus must not get lost: gaining the focus afterwards
  // opens it again. The list is closed at the end so that no popup stays open.
  row_->OnDropDown();  // the row has no focus
  row_->OnEditorGotFocus();
  EXPECT_TRUE(row_->DropList()->view()->isVisible());
  row_->DropList()->hidePopup();
}

TEST_F(EditRowTest, TheRowsEndClosesAnOpenEdit) {
  Focus(row_->TextBox());
  sink_->Take();
  auto events = sink_;
  // Detaching and reattaching the sink during the edit adds no event of its own, as the exact list
  // at the end shows.
  EXPECT_EQ(edit_->SetEventSink(nullptr), S_OK);
  EXPECT_EQ(edit_->SetEventSink(events.Get()), S_OK);
  ASSERT_EQ(rig_.controls->Remove("row"), S_OK);
  // The test's own references go first, so that running the pending work can finish the row off.
  // With rows_ empty, TearDown has no removed row to touch.
  rows_.clear();
  edit_.Reset();
  row_ = nullptr;
  rig_.loop.RunPending();
  EXPECT_EQ(events->Take(), Strings{"EndEdit(0)"});
}

// Builds one row per value type and grabs its image. The grab only has to be non-empty; its pixels
// are not compared with anything.
TEST_F(EditRowTest, GrabsOfARowPerValueType) {
  const struct {
    const char* name;
    int32_t type;
    Variant value;
  } rows[] = {
      {"string", brvTypeString, Variant("Tag 17")},
      {"integer", brvTypeInteger, Variant(int16_t(12))},
      {"long", brvTypeLong, Variant(int32_t(-4711))},
      {"boolean", brvTypeBoolean, Variant(true)},
      {"double", brvTypeDouble, Variant(1.25)},
      {"decimal", brvTypeDecimal, Variant(0.5)},
      {"date", brvTypeDate, Variant::FromDate(36526.5)},
      {"currency", brvTypeCurrency, Variant::FromCurrency(12345)},
      {"list", brvTypeList, Variant("Off")},
      {"bitfield", brvTypeBitfield, Variant("101")},
      {"array", brvTypeArray, Variant(3.0)},
      {"hexadecimal", brvTypeHexadecimal, Variant(int32_t(255))},
  };
  int line = 1;
  for (const auto& r : rows) {
    BRVEdit* row = Make(r.name, line++);
    IBRVEdit* e = static_cast<IBRVEdit*>(row);
    EXPECT_EQ(e->put_ValueType(r.type), S_OK);
    EXPECT_EQ(e->put_LabelText(r.name), S_OK);
    EXPECT_EQ(e->put_LabelWidth(80), S_OK);
    EXPECT_EQ(e->put_UnitText("bar"), S_OK);
    // The order matters: the type comes first, then the entries, bits or elements that this type
    // needs, and the value last, since "Off" and "101" refer to entries that must already exist.
    if (r.type == brvTypeList)
      for (const char* t : {"On", "Off"}) {
        EXPECT_EQ(e->put_ValueNames(9, Variant(t)), S_OK);
      }
    if (r.type == brvTypeBitfield) {
      EXPECT_EQ(e->put_ValueCount(3), S_OK);
    }
    if (r.type == brvTypeArray) {
      EXPECT_EQ(e->put_ArraySize(2), S_OK);
    }
    EXPECT_EQ(e->put_Value(r.value), S_OK) << r.name;
    int32_t height = 0;
    EXPECT_EQ(e->GetMinHeight(&height), S_OK);
    // Gives the row the height it asks for, but no less than the usual 26, so that taller editors
    // are not cut off in the grab.
    rig_.controls->Item(r.name)->Move(0, 0, 400, std::max(height, 26));
    QWidget* w = row->Widget();
    EXPECT_FALSE(kv::gui::test::GrabPng(w, std::string("brvedit-") + r.name).empty()) << r.name;
  }
}

}  // namespace
