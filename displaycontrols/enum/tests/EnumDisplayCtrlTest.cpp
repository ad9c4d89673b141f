// The enumeration display control with a fake presentation model, fake SDK observers and a
// recording DD processing: presentations, values, confirmation, writes and their outcome, keys,
// valid items; PNGs of every presentation and of the confirmation hint.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include "displaycontrols/controlbase/StateIcon.h"
#include "displaycontrols/controlbase/testsupport/PaintCounter.h"
#include "displaycontrols/controlbase/testsupport/ValueCtrlFixture.h"
#include "displaycontrols/enum/CEnumDisplayCtrl.h"
#include "displaycontrols/static/StaticClasses.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace {

using namespace kv::display;
using kv::display::test::FakeGuiModel;
using Presentation = CEnumDisplayCtrl::Presentation;

constexpr int32_t kOffline = 0;     // access type of the control
// The control is told 0 while the fake manager files the same observers under 1, so every lookup
// of an observer in these tests has to use this constant.
constexpr int32_t kSdkOffline = 1;  // the manager's flag for it

struct Row {
  const char* text;
  int32_t value;
  const char* third = "";
};

// Builds the two-dimensional description of the entries: one row per entry and four columns
// holding the display text, the value, an empty text and the third text, which the extended valid
// items refer to.
Variant Entries(std::initializer_list<Row> rows) {
  SafeArray array(VT_VARIANT, SafeArray::Bound{static_cast<uint32_t>(rows.size()), 0}, SafeArray::Bound{4, 0});
  int32_t i = 0;
  for (const Row& r : rows) {
    EXPECT_EQ(array.PutElement(i, 0, Variant(r.text)), S_OK);
    EXPECT_EQ(array.PutElement(i, 1, Variant(r.value)), S_OK);
    EXPECT_EQ(array.PutElement(i, 2, Variant("")), S_OK);
    EXPECT_EQ(array.PutElement(i, 3, Variant(r.third)), S_OK);
    ++i;
  }
  return Variant(std::move(array));
}

Variant IntArray(std::initializer_list<int32_t> values) {
  SafeArray array(VT_I4, static_cast<uint32_t>(values.size()));
  int32_t i = 0;
  for (int32_t v : values) EXPECT_EQ(array.PutElement(i++, Variant(v)), S_OK);
  return Variant(std::move(array));
}

// The texts have the form value:text, such as 4:S, where the part after the colon is the entry's
// third text.
Variant TextArray(std::initializer_list<const char*> texts) {
  SafeArray array(VT_BSTR, static_cast<uint32_t>(texts.size()));
  int32_t i = 0;
  for (const char* t : texts) EXPECT_EQ(array.PutElement(i++, Variant(t)), S_OK);
  return Variant(std::move(array));
}

// The event goes straight to the widget and is handled before this returns, so the next line can
// check the result. The widget needs neither the focus nor a visible window. The letter tests also
// pass the text, as a real key press would carry it.
void Key(QWidget* target, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
}

// Only the event is delivered: the application's focus widget stays what it was. That is enough to
// open or end an edit of a single window, while moves between the windows of one control need real
// focus changes.
void Focus(QWidget* target, bool in) {
  QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(target, &event);
}

class EnumCtrl : public test::ValueCtrlFixture<CEnumDisplayCtrl> {
protected:
  EnumCtrl() : ValueCtrlFixture(kSdkOffline) {}

  void SetUp() override {
    model->guiLabels["toolInfoPressEnter"] = "Press Enter to confirm";
    test::FakeParameter mode;
    mode.label = "Mode";
    mode.toolTip = "Operating mode";
    mode.varType = kv::guixml::TYPE_DD_ENUM8;
    // Values equal positions in this variable, so its tests cannot tell a written index from a
    // written value. SAME, with the values 1, 2 and 3 at the positions 0, 1 and 2, can.
    mode.enumItems = Entries({{"Off", 0}, {"On", 1}, {"Auto", 2}, {"Burst", 3}});
    model->parameters["MODE"] = mode;
    test::FakeParameter bits = mode;
    bits.label = "Alarms";
    bits.varType = kv::guixml::TYPE_DD_BIT_ENUM8;
    bits.enumItems = Entries({{"Low", 1}, {"High", 2}, {"Sensor", 4}});
    model->parameters["BITS"] = bits;
    test::FakeParameter same = mode;
    same.enumItems = Entries({{"Same", 1}, {"Other", 2}, {"Same", 3}});
    model->parameters["SAME"] = same;
  }

  // Makes a control and takes it through the calls its owner would make. Type, confirmation and
  // menu are set before SetVariableInfo, the layout needs the dimensions that exist after it, and
  // the observers are enabled last. The list made keeps a reference, so the returned control
  // outlives this function and several can be bound to one variable at once.
  CEnumDisplayCtrl& Bind(const std::string& varId, int32_t ctrlType = CONTROL_COMBO, bool confirmation = true) {
    auto ctrl = kv::MakeCom<CEnumDisplayCtrl>();
    EXPECT_EQ(ctrl->SetBaseDisplayDlg(owner.Get()), S_OK);
    EXPECT_EQ(ctrl->SetCmdHandler(&commands), S_OK);
    EXPECT_EQ(ctrl->SetType(kv::guixml::PAR_VARIABLE, model->parameters[varId].varType, ctrlType), S_OK);
    EXPECT_EQ(ctrl->SetDisplayConfirmation(confirmation), S_OK);
    EXPECT_EQ(ctrl->SetDDMenuID(menu.Get(), "MENU", kOffline), S_OK);
    EXPECT_EQ(ctrl->SetVariableInfo(varId, "", "", 0, "", "", model.Get(), manager->GetUnknown(),
                                    static_cast<IUnknown*>(processing.Get()), kOffline),
              S_OK);
    int32_t label = 0, value = 0, unit = 0, height = 0;
    EXPECT_EQ(ctrl->GetDimension(&label, &value, &unit, &height), S_OK);
    // The minimum widths leave room for texts that arrive after the layout, such as a unit
    // notified later: a unit width of 0 becomes 30.
    EXPECT_EQ(ctrl->SetLayout(std::max(label, 80), value, std::max(unit, 30)), S_OK);
    EXPECT_EQ(ctrl->EnableObservers(1), S_OK);
    made.push_back(ctrl);
    return *ctrl;
  }
  // The kinds used here are 1 for the value, 8 and 9 for the valid items, 15 for the unit and 30
  // for the state. The notification runs through the control before this returns.
  void Notify(const std::string& varId, int32_t kind, const Variant& value) {
    manager->Observer(kSdkOffline, varId, kind)->Notify(value);
  }
  void Value(const std::string& varId, int32_t value) { Notify(varId, 1, Variant(value)); }
  std::vector<int32_t> Written() const {
    std::vector<int32_t> out;
    // A value of another type than VT_I4 turns into -999, so a comparison fails on a wrong type as
    // well as on a wrong number.
    for (const Variant& v : processing->values) out.push_back(v.Type() == VT_I4 ? v.I4() : -999);
    return out;
  }
  static int32_t Shown(const CEnumDisplayCtrl& ctrl) { return ctrl.StateIconWindow()->StateIndex(); }
  static std::string Current(const CEnumDisplayCtrl& ctrl) { return ctrl.ComboBox()->currentText().toStdString(); }
  static void Choose(CEnumDisplayCtrl& ctrl, int index) {  // a choice from the open list
    // Setting the index only changes what the box shows. Qt emits activated for a choice made by
    // the user, not for a change by the program, so the signal is sent by hand.
    ctrl.ComboBox()->setCurrentIndex(index);
    emit ctrl.ComboBox()->activated(index);
  }

  kv::gui::InProcessClasses classes{StaticDisplayClasses()};
};

TEST_F(EnumCtrl, PresentationFollowsControlTypeAndHandling) {
  struct Case {
    int32_t ctrlType;
    kv::guixml::HandlingType handling;
    Presentation expected;
    const char* grab;
  };
  // Read-only handling replaces the drop-down list by a text field but keeps radio buttons, which
  // are then disabled. Write-only handling still counts as editable, and so does the edit control
  // type, which ends up as a drop-down list.
  const Case cases[] = {
      {CONTROL_COMBO, kv::guixml::kREADWRITE, Presentation::Combo, "enum-combo"},
      {CONTROL_EDIT, kv::guixml::kWRITEONLY, Presentation::Combo, nullptr},
      {CONTROL_COMBO, kv::guixml::kREADONLY, Presentation::ReadOnly, "enum-read-only"},
      {CONTROL_LIST, kv::guixml::kREADWRITE, Presentation::List, "enum-list"},
      {CONTROL_RADIO, kv::guixml::kREADWRITE, Presentation::Radio, "enum-radio"},
      {CONTROL_RADIO, kv::guixml::kREADONLY, Presentation::Radio, "enum-radio-read-only"},
  };
  for (const Case& c : cases) {
    // The handling has to be in the model before Bind, because the presentation is already decided
    // when Bind returns.
    model->parameters["MODE"].handlingType = c.handling;
    CEnumDisplayCtrl& ctrl = Bind("MODE", c.ctrlType);
    EXPECT_EQ(ctrl.GetPresentation(), c.expected) << c.ctrlType;
    EXPECT_EQ(ctrl.LabelWindow()->text().toStdString(), "Mode: ");
    Value("MODE", 2);
    switch (c.expected) {
      case Presentation::Combo:
        // The entry is described as "Auto"; the control puts a blank in front of each text it
        // shows.
        EXPECT_EQ(Current(ctrl), " Auto");
        EXPECT_EQ(ctrl.ComboBox()->count(), 4);
        break;
      case Presentation::ReadOnly:
        EXPECT_EQ(ctrl.ReadOnlyField()->text().toStdString(), " Auto");
        // The box exists in the read-only presentation too and is merely hidden. isVisibleTo asks
        // about the row alone, so the answer holds although the row is not on screen.
        EXPECT_FALSE(ctrl.ComboBox()->isVisibleTo(ctrl.Widget()));
        break;
      case Presentation::List: EXPECT_EQ(ctrl.ListBox()->currentRow(), 2); break;
      default: {
        const auto buttons = ctrl.Buttons();
        ASSERT_EQ(buttons.size(), 4u);
        EXPECT_TRUE(buttons[2]->isChecked());
        EXPECT_FALSE(buttons[1]->isChecked());
        const bool readOnly = c.handling == kv::guixml::kREADONLY;
        EXPECT_EQ(buttons[0]->isEnabled(), !readOnly);
        EXPECT_EQ(buttons[0]->text().isEmpty(), readOnly);  // the companion window shows the text
        if (readOnly) {
          EXPECT_EQ(ctrl.ButtonTexts()[0]->text().toStdString(), " Off");
        }
        // Rows one below the other in the value column.
        EXPECT_GT(buttons[1]->y(), buttons[0]->y());
        EXPECT_EQ(buttons[0]->x(), buttons[1]->x());
      }
    }
    EXPECT_NE(Shown(ctrl), 15);
    if (c.grab) {
      EXPECT_FALSE(kv::gui::test::GrabPng(ctrl.Widget(), c.grab).empty());
    }
  }
}

TEST_F(EnumCtrl, MissingValueShowsNoSelectionAndStateFifteen) {
  for (const int32_t type : {CONTROL_COMBO, CONTROL_LIST, CONTROL_RADIO}) {
    CEnumDisplayCtrl& ctrl = Bind("MODE", type);
    // State 2 comes first so that the icon has a variable state to return to once the missing
    // value is gone.
    Notify("MODE", 30, Variant(int32_t{2}));
    Value("MODE", 1);
    EXPECT_EQ(Shown(ctrl), 2);
    Value("MODE", 9);
    EXPECT_EQ(Shown(ctrl), 15) << type;
    if (type == CONTROL_COMBO) {
      EXPECT_EQ(ctrl.ComboBox()->currentIndex(), -1);
    }
    if (type == CONTROL_LIST) {
      EXPECT_TRUE(ctrl.ListBox()->selectedItems().isEmpty());
    }
    if (type == CONTROL_RADIO) {
      for (QAbstractButton* b : ctrl.Buttons()) EXPECT_FALSE(b->isChecked());
    }
    Notify("MODE", 30, Variant(int32_t{9}));  // a variable's state shows through unless 1, 8 or 9
    // State 9 gets through although the value is still missing. This also shows that a missing
    // value does not hold the icon the way a pending confirmation does, for then the request would
    // be dropped.
    EXPECT_EQ(Shown(ctrl), 9);
    Notify("MODE", 30, Variant(int32_t{2}));
    EXPECT_EQ(Shown(ctrl), 15);
    // The last state notified was 2. It was kept as the base while 15 was showing, so no new state
    // notification is needed to bring it back.
    Value("MODE", 0);  // a known value restores the variable's state
    EXPECT_EQ(Shown(ctrl), 2) << type;
  }
  model->parameters["MODE"].handlingType = kv::guixml::kREADONLY;
  CEnumDisplayCtrl& readOnly = Bind("MODE", CONTROL_COMBO);
  Value("MODE", 9);
  EXPECT_TRUE(readOnly.ReadOnlyField()->text().isEmpty());
  EXPECT_EQ(Shown(readOnly), 15);
  // A value that is no number changes nothing.
  Value("MODE", 1);
  Notify("MODE", 1, Variant("not a number"));
  EXPECT_EQ(readOnly.ReadOnlyField()->text().toStdString(), " On");
}

// On screen a new value repaints the combo box, not the label, unit or icon; a missing value
// repaints the state icon.
TEST_F(EnumCtrl, ChangesRepaintOnlyTheWindowsThatShowThem) {
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO);
  Notify("MODE", 30, Variant(int32_t{2}));
  Value("MODE", 1);
  ctrl.Widget()->show();
  QWidget* label = ctrl.LabelWindow();
  QWidget* unit = ctrl.UnitWindow();
  QWidget* icon = ctrl.StateIconWindow();
  QWidget* combo = ctrl.ComboBox();
  test::PaintCounter paints({label, unit, icon, combo});
  // Showing the row paints all of its windows. Those paints are dropped here so that only the ones
  // caused by the next value count.
  paints.Reset();
  Value("MODE", 2);
  EXPECT_EQ(Current(ctrl), " Auto");
  paints.ExpectRepainted(combo, {label, unit, icon});
  Value("MODE", 9);
  EXPECT_EQ(Shown(ctrl), 15);
  // The drop-down list is left out of both groups because it changes as well: it loses its
  // selection when the value is missing.
  paints.ExpectRepainted(icon, {label, unit});
  ctrl.Widget()->hide();
}

TEST_F(EnumCtrl, BitValueChecksItsBoxesWithoutMissingState) {
  CEnumDisplayCtrl& ctrl = Bind("BITS", CONTROL_CHECKBOX, false);
  // 0x05 is 1 + 4, so the boxes of Low and Sensor are checked and High is not. No single entry has
  // the value 5, which for the other presentations would count as missing.
  Value("BITS", 0x05);
  const auto boxes = ctrl.Buttons();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(boxes[0]->isChecked());
  EXPECT_FALSE(boxes[1]->isChecked());
  EXPECT_TRUE(boxes[2]->isChecked());
  EXPECT_NE(Shown(ctrl), 15);
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl.Widget(), "enum-check-boxes").empty());

  // A click writes the bits of all checked boxes; with none checked Enter writes 0.
  boxes[1]->click();
  // The click adds High to the boxes already checked: 1 + 2 + 4 gives 7.
  EXPECT_EQ(Written(), (std::vector<int32_t>{0x07}));
  // The write has to end before the next one, since Enter writes nothing while a write is pending.
  // The result comes first through SetValue, then status 5 completes it.
  EXPECT_EQ(ctrl.SetValue(Variant(true)), S_OK);
  EXPECT_EQ(ctrl.putStatus(5), S_OK);
  // setChecked does not emit clicked, so clearing the boxes writes nothing by itself and the 0 can
  // only come from Enter.
  for (QAbstractButton* b : boxes) b->setChecked(false);
  Key(boxes[0], Qt::Key_Return);
  EXPECT_EQ(Written(), (std::vector<int32_t>{0x07, 0}));
}

TEST_F(EnumCtrl, SameTextsWriteTheSelectedEntry) {
  CEnumDisplayCtrl& ctrl = Bind("SAME", CONTROL_COMBO, false);
  Value("SAME", 2);
  // Gaining the focus opens the edit. Without it the choice below would be taken back instead of
  // written.
  Focus(ctrl.ComboBox(), true);
  Choose(ctrl, 0);
  EXPECT_EQ(Written(), (std::vector<int32_t>{1}));
  EXPECT_EQ(ctrl.SetValue(Variant(true)), S_OK);
  EXPECT_EQ(ctrl.putStatus(5), S_OK);
  EXPECT_EQ(ctrl.ComboBox()->currentIndex(), 0);
  Choose(ctrl, 2);
  // Position 2 writes 3. A search by text would have found the first "Same" and written 1 again.
  EXPECT_EQ(Written(), (std::vector<int32_t>{1, 3}));
}

TEST_F(EnumCtrl, WritePathEntersExecutesAndExits) {
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO, false);
  Value("MODE", 1);
  // Drops the calls made while binding, so that the list below starts with the opening of the
  // edit.
  log->Clear();
  Focus(ctrl.ComboBox(), true);
  ASSERT_EQ(ProcessingCalls(), (std::vector<std::string>{"Processing.EnterMenuObject(id(1,MENU),id(1,MODE))"}));
  EXPECT_EQ(owner->focusWindows.back(), ctrl.ComboBox());
  EXPECT_EQ(commands.commands.size(), commands.windows.size());

  Choose(ctrl, 2);  // from the open list: written at once
  // In 3:2 the 3 is the variant type VT_I4 and the 2 is the chosen value. The last argument is the
  // status object through which the outcome comes back.
  EXPECT_EQ(ProcessingCalls().back(), "Processing.ExecuteMenuObject(id(1,MENU),id(1,MODE),3:2,status)");
  EXPECT_TRUE(ctrl.WritePending());
  // The result need not be a boolean: a 16-bit 1 counts as true. It does not end the write, which
  // stays pending until the status arrives.
  EXPECT_EQ(ctrl.SetValue(Variant(int16_t{1})), S_OK);
  EXPECT_EQ(ctrl.putStatus(5), S_OK);
  EXPECT_FALSE(ctrl.WritePending());
  EXPECT_EQ(Current(ctrl), " Auto");
  // No notification has delivered 2, so it is the successful write that makes it the shown value.
  // The failures below fall back to this 2 and not to the 1 notified at the start.
  EXPECT_EQ(ctrl.LastShownValue(), 2);

  Choose(ctrl, 3);  // this one fails: the device's value comes back
  EXPECT_EQ(ctrl.putStatus(4), S_OK);
  EXPECT_EQ(Current(ctrl), " Auto");
  EXPECT_FALSE(ctrl.WritePending());
  Choose(ctrl, 0);  // a completion without a true result is a failure too
  EXPECT_EQ(ctrl.SetValue(Variant(false)), S_OK);
  EXPECT_EQ(ctrl.putStatus(5), S_OK);
  EXPECT_EQ(Current(ctrl), " Auto");

  Focus(ctrl.ComboBox(), false);
  EXPECT_EQ(ProcessingCalls().back(), "Processing.ExitMenuObject(id(1,MENU),id(1,MODE),null)");
  // The record holds attempts, not successes: the 3 and the 0 were passed on and failed
  // afterwards.
  EXPECT_EQ(Written(), (std::vector<int32_t>{2, 3, 0}));
}

TEST_F(EnumCtrl, WithoutAnOpenEditNothingIsWrittenAndStateOneShows) {
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO, false);
  Value("MODE", 1);
  Choose(ctrl, 2);  // no focus, so no edit
  EXPECT_TRUE(Written().empty());
  EXPECT_FALSE(ctrl.WritePending());
  // The refused choice is taken back at once, so the list does not go on showing an entry the
  // device never received.
  EXPECT_EQ(Current(ctrl), " On");
  EXPECT_EQ(Shown(ctrl), 1);
}

TEST_F(EnumCtrl, ArrowKeysOnTheClosedListWriteAtEnterOrOnLeaving) {
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO, false);
  Value("MODE", 0);
  Focus(ctrl.ComboBox(), true);
  Key(ctrl.ComboBox(), Qt::Key_Down);
  Key(ctrl.ComboBox(), Qt::Key_Down);
  // Two steps down lead from value 0 to value 2. The control remembers that the selection came
  // from keys on the closed list and still has to be written.
  EXPECT_EQ(Current(ctrl), " Auto");
  EXPECT_TRUE(Written().empty());  // stepping writes nothing
  Key(ctrl.ComboBox(), Qt::Key_Return);
  EXPECT_EQ(Written(), (std::vector<int32_t>{2}));
  EXPECT_EQ(ctrl.SetValue(Variant(true)), S_OK);
  EXPECT_EQ(ctrl.putStatus(5), S_OK);

  log->Clear();
  Key(ctrl.ComboBox(), Qt::Key_Down);
  // Without confirmation, leaving counts as accepting the stepped selection. With confirmation
  // switched on, leaving takes a pending choice back instead.
  Focus(ctrl.ComboBox(), false);
  EXPECT_EQ(Written(), (std::vector<int32_t>{2, 3}));
  const auto calls = ProcessingCalls();
  ASSERT_EQ(calls.size(), 2u);
  // rfind with position 0 tests for a prefix, so only the order of the calls matters here. The
  // write needs the open edit, which the exit closes.
  EXPECT_EQ(calls[0].rfind("Processing.ExecuteMenuObject", 0), 0u);  // queued before the edit ends
  EXPECT_EQ(calls[1].rfind("Processing.ExitMenuObject", 0), 0u);
}

TEST_F(EnumCtrl, ConfirmationWaitsForEnterAndEscapeRestores) {
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO, true);
  Value("MODE", 1);
  Focus(ctrl.ComboBox(), true);
  Choose(ctrl, 2);
  EXPECT_TRUE(Written().empty());
  // 17 stands for a selection that waits for Enter. It overrides the variable's state, so a state
  // notified now would not hide it.
  EXPECT_EQ(Shown(ctrl), 17);
  ASSERT_TRUE(ctrl.HintShown());
  EXPECT_EQ(ctrl.HintText(), "Press Enter to confirm");
  // The hint lies below the state icon.
  const QPoint iconBottom = ctrl.StateIconWindow()->mapToGlobal(QPoint(0, ctrl.StateIconWindow()->height()));
  EXPECT_EQ(ctrl.HintWindow()->pos().y(), iconBottom.y() + 5);
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl.HintWindow(), "enum-confirmation-hint").empty());
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl.Widget(), "enum-confirmation-pending").empty());

  Key(ctrl.ComboBox(), Qt::Key_Escape);
  // Escape takes back the selection but leaves the edit open, which is why the next choice can be
  // written without a new focus event.
  EXPECT_EQ(Current(ctrl), " On");
  EXPECT_FALSE(ctrl.HintShown());
  EXPECT_NE(Shown(ctrl), 17);

  Choose(ctrl, 3);
  Key(ctrl.ComboBox(), Qt::Key_Return);
  EXPECT_EQ(Written(), (std::vector<int32_t>{3}));
  // Enter moves the icon from 17 to 16, which lifts the override, so states of the variable can
  // show again while the write runs.
  EXPECT_EQ(Shown(ctrl), 16);
  EXPECT_FALSE(ctrl.HintShown());

  // Leaving with a pending confirmation shows the device's value again.
  EXPECT_EQ(ctrl.putStatus(4), S_OK);
  Choose(ctrl, 0);
  Focus(ctrl.ComboBox(), false);
  // The write of 3 failed, so the device's value is still 1. The choice of 0 was never confirmed
  // and is not written on leaving.
  EXPECT_EQ(Current(ctrl), " On");
  EXPECT_EQ(Written(), (std::vector<int32_t>{3}));
}

// A list differs from the drop-down list in that confirmation only decides whether the hint
// appears. In both passes Enter writes and leaving discards the selection.
TEST_F(EnumCtrl, ListSelectionWritesOnlyWithEnter) {
  for (const bool confirmation : {false, true}) {
    CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_LIST, confirmation);
    Value("MODE", 1);
    Focus(ctrl.ListBox(), true);
    ctrl.ListBox()->setCurrentRow(3);
    EXPECT_EQ(ctrl.HintShown(), confirmation);
    EXPECT_TRUE(Written().empty());
    Focus(ctrl.ListBox(), false);  // leaving shows the device's value again
    EXPECT_EQ(ctrl.ListBox()->currentRow(), 1);
    Focus(ctrl.ListBox(), true);
    ctrl.ListBox()->setCurrentRow(3);
    Key(ctrl.ListBox(), Qt::Key_Return);
    EXPECT_EQ(Written(), (std::vector<int32_t>{3})) << confirmation;
    EXPECT_EQ(ctrl.putStatus(4), S_OK);
    // Both passes share one processing object. Without this the second pass would find 3 twice in
    // the record.
    processing->values.clear();
  }
}

TEST_F(EnumCtrl, RadioClickWritesAtOnceWithoutConfirmationAndArrowsOnlyMove) {
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_RADIO, false);
  Value("MODE", 1);
  const auto buttons = ctrl.Buttons();
  // No focus event was sent before, yet the value is written: unlike the drop-down list, a click
  // on a button opens the edit itself when none is open.
  buttons[3]->click();
  EXPECT_EQ(Written(), (std::vector<int32_t>{3}));
  EXPECT_EQ(ctrl.SetValue(Variant(true)), S_OK);
  EXPECT_EQ(ctrl.putStatus(5), S_OK);
  EXPECT_TRUE(buttons[3]->isChecked());

  // The key goes to the button that is checked, as it would with real focus. The check moves to
  // the neighbour, and at either end it would have nowhere to go, since the buttons do not wrap
  // round.
  Key(buttons[3], Qt::Key_Up);
  EXPECT_TRUE(buttons[2]->isChecked());
  Key(buttons[2], Qt::Key_Down);
  Key(buttons[3], Qt::Key_Down);  // stays at the last one
  EXPECT_TRUE(buttons[3]->isChecked());
  EXPECT_EQ(Written(), (std::vector<int32_t>{3}));
}

TEST_F(EnumCtrl, LetterSearchSelectsTheNextMatchingEntry) {
  model->parameters["MODE"].enumItems = Entries({{"Auto", 0}, {"Burst", 1}, {"auto two", 2}});
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO, true);
  Value("MODE", 2);
  Focus(ctrl.ComboBox(), true);
  // The search starts behind position 2 and wraps to 0, where "Auto" matches. From 0 the next A
  // passes "Burst" and stops at 2, and B then wraps past 0 to 1. The blank in front of each shown
  // text is skipped.
  Key(ctrl.ComboBox(), Qt::Key_A, "a");
  EXPECT_EQ(ctrl.ComboBox()->currentIndex(), 0);  // wrapped round from the last entry
  EXPECT_EQ(Shown(ctrl), 17);
  Key(ctrl.ComboBox(), Qt::Key_A, "A");
  EXPECT_EQ(ctrl.ComboBox()->currentIndex(), 2);
  Key(ctrl.ComboBox(), Qt::Key_B, "b");
  EXPECT_EQ(ctrl.ComboBox()->currentIndex(), 1);
  // Three letters moved the selection without a write. Only the entry selected when Enter comes is
  // written.
  EXPECT_TRUE(Written().empty());
  Key(ctrl.ComboBox(), Qt::Key_Return);
  EXPECT_EQ(Written(), (std::vector<int32_t>{1}));
}

TEST_F(EnumCtrl, ValidItems) {
  // Mode 1 takes the valid items as numbers of kind 8. Mode 2 further down takes them as texts of
  // kind 9. The mode has to be in the model before the control is bound.
  model->parameters["MODE"].conditionalAttribute = 1;
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO);
  Value("MODE", 1);
  Notify("MODE", 8, IntArray({3, 1}));
  ASSERT_EQ(ctrl.ComboBox()->count(), 2);
  // In mode 1 the entries follow the order of the delivered numbers: 3 comes first and gives "
  // Burst". The shown value 1 keeps its selection although its position changes.
  EXPECT_EQ(ctrl.ComboBox()->itemText(0).toStdString(), " Burst");
  EXPECT_EQ(Current(ctrl), " On");
  // Texts while the mode is 1: refused, nothing changes.
  EXPECT_EQ(ctrl.SetValidEnumItems(TextArray({"0:x"})), S_FALSE);
  EXPECT_EQ(ctrl.ComboBox()->count(), 2);
  // A value found twice is shown twice.
  EXPECT_EQ(ctrl.SetValidEnumItems(IntArray({2, 2})), S_OK);
  EXPECT_EQ(ctrl.ComboBox()->count(), 2);
  EXPECT_EQ(ctrl.ComboBox()->itemText(1).toStdString(), " Auto");
  EXPECT_EQ(Shown(ctrl), 15);  // the shown value is no longer among the entries

  model->parameters["BITS"].conditionalAttribute = 2;
  model->parameters["BITS"].enumItems = Entries({{"Low", 1, "L"}, {"High", 2, "H"}, {"Sensor", 4, "S"}});
  CEnumDisplayCtrl& radios = Bind("BITS", CONTROL_RADIO);
  Notify("BITS", 9, TextArray({"4:S", "1:L"}));
  ASSERT_EQ(radios.Buttons().size(), 2u);
  // The texts name 4 before 1, yet Low comes first: in mode 2 they only pick entries from the
  // description and do not reorder them. High is not named and gets no button.
  EXPECT_EQ(radios.Buttons()[0]->text().toStdString(), " Low");  // in description order
  EXPECT_EQ(radios.Buttons()[1]->text().toStdString(), " Sensor");
}

TEST_F(EnumCtrl, ReentrantNotificationAndEnterLeaveThePendingWriteAlone) {
  kv::VirtualLoop loop;
  // Makes the virtual loop the current one, so posted work waits until ProcessPending runs it at a
  // chosen moment in the middle of the write.
  kv::ScopedCurrentLoop current(loop);
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO, false);
  Value("MODE", 1);
  Focus(ctrl.ComboBox(), true);
  Choose(ctrl, 2);
  ASSERT_TRUE(ctrl.WritePending());
  // While the write waits, a nested dispatch delivers a device value and a second Enter.
  loop.Post([&] { Value("MODE", 0); });
  loop.Post([&] { Key(ctrl.ComboBox(), Qt::Key_Return); });
  loop.ProcessPending();
  EXPECT_TRUE(ctrl.WritePending());
  // The second Enter finds a write pending and starts no other one.
  EXPECT_EQ(Written(), (std::vector<int32_t>{2}));
  // The notified 0 is shown even though 2 is being written. The written value is kept apart, so
  // success can still bring up 2 below.
  EXPECT_EQ(Current(ctrl), " Off");
  // The outcome decides: success shows the written value.
  EXPECT_EQ(ctrl.SetValue(Variant(true)), S_OK);
  EXPECT_EQ(ctrl.putStatus(5), S_OK);
  EXPECT_FALSE(ctrl.WritePending());
  EXPECT_EQ(Current(ctrl), " Auto");

  // A failure after such a notification shows the device's newer value.
  Choose(ctrl, 3);
  loop.Post([&] { Value("MODE", 1); });
  loop.ProcessPending();
  EXPECT_EQ(ctrl.putStatus(-1), S_OK);
  // The value notified during the write has replaced the 2 from before it, so the failure falls
  // back to 1.
  EXPECT_EQ(Current(ctrl), " On");
  // And the next selection writes again.
  Choose(ctrl, 0);
  EXPECT_EQ(Written(), (std::vector<int32_t>{2, 3, 0}));
}

TEST_F(EnumCtrl, BindsItsObserversAndTakesUnitAndState) {
  // The conditional label makes the control bind an observer of kind 11 as well, which is checked
  // below. The empty variant means that the model has no such label to give yet.
  model->parameters["MODE"].conditionalLabel = 1;
  model->conditionalLabels["MODE"] = Variant();
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO);
  EXPECT_EQ(ctrl.StateItemKind(), 30);
  Notify("MODE", 15, Variant("bar"));
  EXPECT_EQ(ctrl.UnitWindow()->text().toStdString(), "bar");
  Notify("MODE", 30, Variant(int32_t{9}));
  EXPECT_EQ(Shown(ctrl), 9);
  Notify("MODE", 30, Variant(int32_t{6}));  // offline, busy shows as idle
  // The base was 9 before, so the 6 is a first busy state and turns into 5. A second one in a row
  // would leave the icon as it is.
  EXPECT_EQ(Shown(ctrl), 5);
  EXPECT_EQ(ctrl.LabelToolTip(), "Operating mode");
  EXPECT_TRUE(manager->Observer(kSdkOffline, "MODE", 11)->EnabledClients() == 1);
  EXPECT_EQ(ctrl.Disconnect(), S_OK);
  // Disconnect must switch off the observers, or a later notification would reach a control whose
  // buttons are gone.
  EXPECT_EQ(manager->Observer(kSdkOffline, "MODE", 1)->EnabledClients(), 0);
  EXPECT_TRUE(ctrl.Buttons().empty());
}

TEST_F(EnumCtrl, FixedAnswers) {
  CEnumDisplayCtrl& ctrl = Bind("MODE");
  EXPECT_EQ(ctrl.SetText("x"), E_FAIL);
  // The pointer starts as a value that is not null, to prove that the control clears it even when
  // it answers with a failure.
  QWidget* cursor = reinterpret_cast<QWidget*>(1);
  EXPECT_EQ(ctrl.GetPossibleCursorWindow(&cursor), E_FAIL);
  EXPECT_EQ(cursor, nullptr);
  int32_t isStatus = 1;
  EXPECT_EQ(ctrl.GetIsDeviceStatus(&isStatus), S_OK);
  EXPECT_EQ(isStatus, 0);
  auto fresh = kv::MakeCom<CEnumDisplayCtrl>();
  EXPECT_TRUE(fresh->Confirmation());  // on by default
  // Without a presentation model the control stays empty and unbound.
  EXPECT_EQ(fresh->SetVariableInfo("MODE", "", "", 0, "", "", nullptr, manager->GetUnknown(), nullptr, kOffline), S_OK);
  EXPECT_EQ(fresh->GetPresentation(), Presentation::None);
  // Disconnect has to work on a control that never bound an observer.
  EXPECT_EQ(fresh->Disconnect(), S_OK);
}

}  // namespace

namespace {

TEST_F(EnumCtrl, LanguageChangeRenewsTextsAndKeepsValueAndValidItems) {
  model->parameters["MODE"].conditionalAttribute = 1;
  CEnumDisplayCtrl& combo = Bind("MODE", CONTROL_COMBO);
  CEnumDisplayCtrl& radios = Bind("MODE", CONTROL_RADIO);
  Value("MODE", 1);
  Notify("MODE", 8, IntArray({1, 2}));
  auto german = kv::MakeCom<FakeGuiModel>();
  german->guiLabels["toolInfoPressEnter"] = "Mit Enter bestätigen";
  // The copy carries over the mode of the valid items, the type and the handling. Only the texts
  // are then replaced, and the values stay the same so that the current value and the saved items
  // still match.
  german->parameters["MODE"] = model->parameters["MODE"];
  german->parameters["MODE"].label = "Betrieb";
  german->parameters["MODE"].enumItems = Entries({{"Aus", 0}, {"Ein", 1}, {"Automatik", 2}, {"Stoss", 3}});
  for (CEnumDisplayCtrl* ctrl : {&combo, &radios}) ASSERT_EQ(ctrl->OnLanguageIDChange(german.Get()), S_OK);
  EXPECT_EQ(combo.LabelWindow()->text().toStdString(), "Betrieb: ");
  ASSERT_EQ(combo.ComboBox()->count(), 2);  // the saved valid items still apply
  // The saved items are 1 and 2, so position 1 is value 2 with its new text. Neither the items nor
  // the value are notified again after the change.
  EXPECT_EQ(combo.ComboBox()->itemText(1).toStdString(), " Automatik");
  EXPECT_EQ(Current(combo), " Ein");
  EXPECT_EQ(combo.HintText(), "Mit Enter bestätigen");
  ASSERT_EQ(radios.Buttons().size(), 2u);
  EXPECT_EQ(radios.Buttons()[0]->text().toStdString(), " Ein");
  EXPECT_TRUE(radios.Buttons()[0]->isChecked());
}

}  // namespace

namespace {

TEST_F(EnumCtrl, OpenListIgnoresARepeatedValue) {
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO);
  Value("MODE", 1);
  // Only the state of the list is reported and no popup opens, so the test needs no window on
  // screen.
  ctrl.OnComboDropDown(true);
  ctrl.ComboBox()->setCurrentIndex(3);  // the user is choosing in the open list
  Value("MODE", 1);
  // A device that repeats its value must not pull the selection away from a user who is still
  // choosing.
  EXPECT_EQ(ctrl.ComboBox()->currentIndex(), 3);
  Value("MODE", 2);  // a new value closes the list and shows
  EXPECT_EQ(Current(ctrl), " Auto");
}

}  // namespace

namespace {

TEST_F(EnumCtrl, AChoiceFromTheListOpenedByKeysWritesAtOnce) {
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_COMBO, false);
  Value("MODE", 0);
  Focus(ctrl.ComboBox(), true);
  QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
  // Alt and Down open the list instead of stepping it. If the key counted as a step on the closed
  // list, the choice below would wait for Enter and nothing would be written.
  QCoreApplication::sendEvent(ctrl.ComboBox(), &altDown);  // opens the list
  ctrl.ComboBox()->hidePopup();
  Choose(ctrl, 2);
  EXPECT_EQ(Written(), (std::vector<int32_t>{2}));
}

}  // namespace

namespace {

// Real focus changes in a shown window: moving among the radio buttons keeps the edit open,
// leaving the control ends it.
TEST_F(EnumCtrl, RealFocusMovesKeepTheEditInsideAndEndItOutside) {
  CEnumDisplayCtrl& ctrl = Bind("MODE", CONTROL_RADIO, true);
  Value("MODE", 1);
  QWidget window;
  auto* outside = new QLabel("outside", &window);
  outside->setFocusPolicy(Qt::StrongFocus);
  ctrl.Widget()->setParent(&window);
  ctrl.Widget()->move(0, 30);
  window.resize(400, 200);
  window.show();
  // Qt moves the focus only within the active window, so without this the setFocus calls would
  // send no focus events.
  QApplication::setActiveWindow(&window);
  const auto buttons = ctrl.Buttons();
  buttons[1]->setFocus(Qt::TabFocusReason);
  buttons[1]->click();  // with confirmation: the edit opens, the hint waits
  EXPECT_TRUE(ctrl.HintShown());
  // Drops the opening of the edit, so the empty list below proves that the move between two
  // buttons neither ends the edit nor opens another.
  log->Clear();
  Key(buttons[1], Qt::Key_Down);  // moves the check and the focus inside the control
  EXPECT_TRUE(buttons[2]->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), buttons[2]);
  EXPECT_TRUE(ProcessingCalls().empty());  // the edit is open already, nothing ends
  outside->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(ProcessingCalls(), (std::vector<std::string>{"Processing.ExitMenuObject(id(1,MENU),id(1,MODE),null)"}));
  // With confirmation on, leaving discards the pending choice: the check goes back from position 2
  // to value 1.
  EXPECT_TRUE(buttons[1]->isChecked());  // the device's value again
  EXPECT_FALSE(ctrl.HintShown());
  EXPECT_TRUE(Written().empty());
  // The window on the stack deletes its children when it goes out of scope. The row belongs to the
  // control, so it is taken out first.
  ctrl.Widget()->setParent(nullptr);
}

}  // namespace
