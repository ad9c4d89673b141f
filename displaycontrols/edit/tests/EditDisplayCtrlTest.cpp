// The edit display control with a fake presentation model, fake SDK observers and a recording
// processing: binding, typing, writes and their outcomes, focus, state icon; PNGs of the row.

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include "displaycontrols/controlbase/StateIcon.h"
#include "displaycontrols/controlbase/testsupport/PaintCounter.h"
#include "displaycontrols/controlbase/testsupport/ValueCtrlFixture.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "displaycontrols/edit/CEditDisplayCtrl.h"
#include "displaycontrols/static/StaticClasses.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace {

using namespace kv::display;
using kv::gui::BeepKind;
using Calls = std::vector<std::string>;

constexpr int32_t kOffline = 0;     // access index of the control
// The fake manager files its observers under this flag, so Notify must look them up with it and
// not with the access index that Bind passes to the control.
constexpr int32_t kSdkOffline = 1;  // the manager's flag for it

void Send(QWidget* w, QEvent& e) { QApplication::sendEvent(w, &e); }

// Sends the press alone, without a release or modifiers, straight to the widget; no window has to
// be active.
void Key(QWidget* w, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  Send(w, press);
}

void Type(QLineEdit* field, const std::string& text) {
  // One event per character, so the control checks each intermediate text as it does for a user.
  // Key code 0 leaves just the text to act on and cannot be taken for Enter or Escape.
  for (const QChar c : QString::fromStdString(text)) Key(field, 0, QString(c));
}

// Deletes by key because QLineEdit reports textEdited for user edits but not for setText. The
// control therefore also checks the empty text in between, which can beep.
void ClearField(QLineEdit* field) {
  field->selectAll();
  Key(field, Qt::Key_Delete);
}

// Delivers the focus event only; the application's real focus does not move. This lets the tests
// open and close an edit on a row that is not on screen.
void Focus(QWidget* w, bool in) {
  QFocusEvent e(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::TabFocusReason);
  Send(w, e);
}

// Gives the tests a model with one parameter per kind of input and a control bound to one of them.
// Tests change the model's features before Bind, drive the field with the key and focus helpers
// above, play the device through Notify and read the outcome from the recorded calls.
class EditCtrl : public test::ValueCtrlFixture<CEditDisplayCtrl> {
protected:
  EditCtrl() : ValueCtrlFixture(kSdkOffline) {}

  void SetUp() override {
    // Fixes the decimal sign and date pattern, so that expected texts such as "1.50" do not depend
    // on the machine's locale.
    kv::dtm::SetLocaleSettings({".", ",", "%d.%m.%Y"});
    auto add = [&](const char* id, kv::guixml::VarType type, int32_t bits, const char* format = "") {
      test::FakeParameter p;
      p.label = id;
      p.varType = type;
      p.sizeInBits = bits;
      p.format = format;
      model->parameters[id] = p;
    };
    add("PV", kv::guixml::TYPE_DD_FLOAT, 32, ".2f");
    add("I8", kv::guixml::TYPE_DD_INT8, 8);
    add("U16", kv::guixml::TYPE_DD_UINT16, 16);
    add("TAG", kv::guixml::TYPE_DD_VISIBLE_STR, 48);
    add("PACKED", kv::guixml::TYPE_DD_VISIBLE_STR_PACKED, 48);
    add("PWD", kv::guixml::TYPE_DD_PASSWORD, 64);
    add("DATE", kv::guixml::TYPE_DD_DATE, 32);
  }

  // Takes a control through the whole binding sequence, observers last, so Notify finds them
  // afterwards. With confirmation false, leaving the field writes the entry; displayCondition 1
  // makes the variable read-only.
  kv::ComPtr<CEditDisplayCtrl> Bind(const std::string& varId, bool confirmation = true, int32_t displayCondition = 0) {
    auto ctrl = kv::MakeCom<CEditDisplayCtrl>();
    EXPECT_EQ(ctrl->SetBaseDisplayDlg(owner.Get()), S_OK);
    EXPECT_EQ(ctrl->SetCmdHandler(&commands), S_OK);
    EXPECT_EQ(ctrl->SetDisplayConfirmation(confirmation), S_OK);
    EXPECT_EQ(ctrl->SetType(kv::guixml::PAR_VARIABLE, model->parameters[varId].varType, CONTROL_EDIT), S_OK);
    EXPECT_EQ(ctrl->SetDDMenuID(menu->GetUnknown(), "MENU", kOffline), S_OK);
    EXPECT_EQ(ctrl->SetVariableInfo(varId, "", "", displayCondition, "", "", model.Get(), manager->GetUnknown(),
                                    processing->GetUnknown(), kOffline),
              S_OK);
    EXPECT_EQ(ctrl->SetLayout(100, 80, 40), S_OK);
    EXPECT_EQ(ctrl->EnableObservers(kOffline), S_OK);
    return ctrl;
  }
  // The kinds used here are 1 for the value, 7 for the ranges, 15 for the unit and 30 for the
  // state.
  void Notify(const std::string& varId, int32_t kind, const Variant& value) {
    manager->Observer(kSdkOffline, varId, kind)->Notify(value);
  }
  // Returns the recorder itself, so a test can clear earlier beeps before the step it measures.
  std::vector<BeepKind>& Beeps() { return kv::gui::test::Fakes().ui.beeps; }
  static int32_t State(const CEditDisplayCtrl& c) { return c.StateIconWindow()->StateIndex(); }
  static std::string FieldText(const CEditDisplayCtrl& c) { return c.InputField()->text().toStdString(); }

  kv::gui::test::InProcessClasses classes{StaticDisplayClasses()};
};

TEST_F(EditCtrl, BindsAndShowsValueUnitStateAndMaximumLengths) {
  auto ctrl = Bind("PV");
  EXPECT_EQ(ctrl->LabelWindow()->text().toStdString(), "PV: ");
  Notify("PV", 1, Variant(1.5));
  EXPECT_EQ(FieldText(*ctrl), "1.50");
  Notify("PV", 15, Variant("bar"));
  EXPECT_EQ(ctrl->UnitWindow()->text().toStdString(), "bar");
  Notify("PV", 30, Variant(int32_t{2}));
  EXPECT_EQ(State(*ctrl), 2);
  Notify("PV", 30, Variant(int32_t{6}));  // offline, busy shows grey
  EXPECT_EQ(State(*ctrl), 5);
  QWidget* cursor = nullptr;
  EXPECT_EQ(ctrl->GetPossibleCursorWindow(&cursor), S_OK);
  EXPECT_EQ(cursor, ctrl->InputField());
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "edit-normal").empty());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);

  // The length comes from the size in bits: a packed character takes 6, so 48 bits hold 8 of them;
  // the others take 8, so 48 bits hold 6 and 64 bits hold 8.
  const std::pair<const char*, uint32_t> lengths[] = {{"PACKED", 8}, {"TAG", 6}, {"PWD", 8}};
  for (const auto& [id, length] : lengths) {
    auto text = Bind(id);
    EXPECT_EQ(text->MaxLength(), length) << id;
    EXPECT_EQ(text->Disconnect(), S_OK);
  }
}

TEST_F(EditCtrl, ConfirmedWriteWaitsForEnterAndShowsTheWrittenValue) {
  auto ctrl = Bind("PV");
  Notify("PV", 1, Variant(1.0));
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  // Gaining the focus is reported twice, to the owning dialog and to the command handler.
  EXPECT_EQ(owner->focusWindows.back(), field);
  EXPECT_EQ(commands.windows.back(), field);
  ClearField(field);
  Type(field, "2.5");
  EXPECT_EQ(State(*ctrl), kEditStateEditing);
  EXPECT_EQ(ctrl->InputHint(), "Press Enter to confirm");
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "edit-confirm").empty());
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->InputHintWindow(), "edit-confirm-hint").empty());
  // The edit is opened by the focus, and typing has sent nothing more up to here.
  EXPECT_EQ(ProcessingCalls(), Calls{"Processing.EnterMenuObject(id(1,MENU),id(1,PV))"});

  Key(field, Qt::Key_Return);
  EXPECT_TRUE(ctrl->WritePending());
  // The icon already leaves the editing state when the write is sent, while its outcome is still
  // open.
  EXPECT_EQ(State(*ctrl), kEditStateWritten);
  // 5 is VT_R8: the number goes out as typed, not in the display format.
  EXPECT_EQ(ProcessingCalls().back(), "Processing.ExecuteMenuObject(id(1,MENU),id(1,PV),5:2.5,status)");
  // The outcome arrives in two steps: SetValue delivers the result flag, then putStatus the status
  // that ends the write.
  EXPECT_EQ(ctrl->SetValue(Variant(true)), S_OK);
  EXPECT_EQ(ctrl->putStatus(5), S_OK);
  EXPECT_FALSE(ctrl->WritePending());
  // No device value has arrived since the write, so "2.50" is the written number put through the
  // variable's format.
  EXPECT_EQ(FieldText(*ctrl), "2.50");
  Focus(field, false);
  EXPECT_EQ(ProcessingCalls().back(), "Processing.ExitMenuObject(id(1,MENU),id(1,PV),null)");
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, WithoutConfirmationTheEntryEndsTheInputNotEachKeystroke) {
  auto ctrl = Bind("U16", false);
  Notify("U16", 1, Variant(uint32_t{7}));
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  ClearField(field);
  // Three separate calls, because the point is that no single keystroke triggers a write.
  for (const char* k : {"1", "2", "3"}) Type(field, k);
  EXPECT_EQ(ProcessingCalls().size(), 1u);  // EnterMenuObject only
  // Leaving the field writes first and closes the edit afterwards; a write after ExitMenuObject
  // would have no open edit.
  Focus(field, false);
  EXPECT_EQ(ProcessingCalls(), (Calls{"Processing.EnterMenuObject(id(1,MENU),id(1,U16))",
                                      "Processing.ExecuteMenuObject(id(1,MENU),id(1,U16),19:123,status)",
                                      "Processing.ExitMenuObject(id(1,MENU),id(1,U16),null)"}));
  // A failed write shows the device value again.
  EXPECT_EQ(ctrl->SetValue(Variant(false)), S_OK);
  // Status 5 counts as success only together with a true flag, so the false one before it decides.
  EXPECT_EQ(ctrl->putStatus(5), S_OK);
  EXPECT_EQ(FieldText(*ctrl), "7");

  // Leaving an unchanged field writes nothing.
  Focus(field, true);
  Focus(field, false);
  // Three calls from before plus one EnterMenuObject and one ExitMenuObject; an unwanted write
  // would make six.
  EXPECT_EQ(ProcessingCalls().size(), 5u);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, EscapeRestoresTheDeviceTextAndState) {
  auto ctrl = Bind("PV");
  // The state must arrive before typing starts, since device states are dropped during an edit.
  // Escape can then return to this 2.
  Notify("PV", 30, Variant(int32_t{2}));
  Notify("PV", 1, Variant(1.0));
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  Type(field, "9");
  EXPECT_EQ(State(*ctrl), kEditStateEditing);
  Key(field, Qt::Key_Escape);
  EXPECT_EQ(FieldText(*ctrl), "1.00");
  EXPECT_EQ(State(*ctrl), 2);
  EXPECT_FALSE(ctrl->EditActive());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

// The focus opens the edit, and a write needs an open one. Enter without it drops the typed text
// and shows the device text again.
TEST_F(EditCtrl, AWriteWithoutOpenEditIsNotSent) {
  auto ctrl = Bind("PV");
  Notify("PV", 1, Variant(1.0));
  QLineEdit* field = ctrl->InputField();
  Type(field, "5");  // no focus, so no edit was opened
  Key(field, Qt::Key_Return);
  EXPECT_TRUE(ProcessingCalls().empty());
  EXPECT_FALSE(ctrl->WritePending());
  EXPECT_EQ(State(*ctrl), 1);
  EXPECT_EQ(FieldText(*ctrl), "1.00");
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, ResultClasses) {
  struct Case {
    int32_t status;
    bool resultFlag;
    bool stillPending;
    const char* shown;
  };
  // With the flag, -1, 3 and 4 still fail, and 5 and 6 succeed. Without it, 5 and 6 fail as well.
  // 0, 1, 2 and 7 are interim: the write stays open and the typed 42 stays in the field.
  const Case cases[] = {{-1, true, false, "1"}, {3, true, false, "1"},  {4, true, false, "1"},  {5, true, false, "42"},
                        {6, true, false, "42"}, {5, false, false, "1"}, {6, false, false, "1"}, {0, true, true, "42"},
                        {2, true, true, "42"},  {1, true, true, "42"},  {7, true, true, "42"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // A new control for each row, because an interim status leaves its write pending.
    auto ctrl = Bind("I8");
    Notify("I8", 1, Variant(int32_t{1}));
    Focus(ctrl->InputField(), true);
    ClearField(ctrl->InputField());
    Type(ctrl->InputField(), "42");
    Key(ctrl->InputField(), Qt::Key_Return);
    ASSERT_TRUE(ctrl->WritePending());
    // Without the flag SetValue is not called at all, so these rows show that a missing result
    // counts as a failure, not just a false one.
    if (c.resultFlag) {
      EXPECT_EQ(ctrl->SetValue(Variant(int16_t{1})), S_OK);
    }  // a VT_I2 1 counts as written
    EXPECT_EQ(ctrl->putStatus(c.status), S_OK);
    EXPECT_EQ(ctrl->WritePending(), c.stillPending);
    EXPECT_EQ(FieldText(*ctrl), c.shown);
    int32_t status = 0;
    EXPECT_EQ(ctrl->getStatus(&status), S_OK);
    // The status is handed back as it was put, for interim values too.
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ctrl->getStatus(nullptr), E_POINTER);
    EXPECT_EQ(ctrl->Disconnect(), S_OK);
  }
}

TEST_F(EditCtrl, NotificationAndSecondEnterDuringAPendingWrite) {
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current(loop);
  auto ctrl = Bind("PV");
  Notify("PV", 1, Variant(1.0));
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  ClearField(field);
  Type(field, "3");
  Key(field, Qt::Key_Return);
  ASSERT_TRUE(ctrl->WritePending());
  // Through nested dispatch: the device's value arrives and Enter is pressed again.
  loop.Post([&] {
    // Posted from within a running callback and dispatched by ProcessPending before that callback
    // returns, so both events reach the control while the outer call is still on the stack.
    loop.Post([&] { Notify("PV", 1, Variant(1.0)); });
    loop.Post([&] { Key(field, Qt::Key_Return); });
    loop.ProcessPending();
  });
  loop.RunPending();
  EXPECT_TRUE(ctrl->WritePending());
  // The second Enter is ignored while the first write waits for its answer.
  EXPECT_EQ(log->CallsOf("Processing.ExecuteMenuObject").size(), 1u);
  EXPECT_EQ(ctrl->SetValue(Variant(true)), S_OK);
  EXPECT_EQ(ctrl->putStatus(5), S_OK);
  EXPECT_FALSE(ctrl->WritePending());
  // The written 3 wins over the 1.0 that the device reported in the meantime.
  EXPECT_EQ(FieldText(*ctrl), "3.00");
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, RefusedInputBeepsAndShowsTheHint) {
  auto ctrl = Bind("I8");
  Notify("I8", 1, Variant(int32_t{1}));
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  ClearField(field);
  // Emptying the field has already beeped; that must not count for the steps below.
  Beeps().clear();
  // "2" and "20" are still valid for an 8-bit signed type; the third character takes the value
  // past 127 and brings the refusal.
  Type(field, "200");
  EXPECT_EQ(State(*ctrl), kEditStateRefused);
  EXPECT_EQ(ctrl->InputHint(), "Out of range.\r\n\r\n");  // no ranges to list
  EXPECT_FALSE(Beeps().empty());
  EXPECT_TRUE(ctrl->InputHintShown());
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "edit-refused").empty());
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->InputHintWindow(), "edit-refused-hint").empty());
  // An empty integer field only beeps.
  Beeps().clear();
  ClearField(field);
  // Exactly one beep, and the hint of the refusal before it is gone: an empty number takes the
  // plain path that returns without a hint.
  EXPECT_EQ(Beeps(), std::vector<BeepKind>{BeepKind::Plain});
  EXPECT_TRUE(ctrl->InputHint().empty());
  // Enter checks the text again, so a refused entry does not reach the processing.
  Key(field, Qt::Key_Return);
  EXPECT_EQ(log->CallsOf("Processing.ExecuteMenuObject").size(), 0u);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, RangeErrorBeepsWithExclamationWhenTheModuleAsks) {
  model->features["RequestToBeepOnRangeErrorInEditProcess"] = "Enabled";
  auto ctrl = Bind("I8");
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  Type(field, "200");  // the first refusal starts the edit
  Beeps().clear();
  Type(field, "0");
  // The plain beep belongs to the refused text, the exclamation to EditStateRule, which adds it
  // only when an edit is already active.
  EXPECT_EQ(Beeps(), (std::vector<BeepKind>{BeepKind::Plain, BeepKind::Exclamation}));
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, PackedTextIsUpperCasedAndCheckedForItsCharacterSet) {
  auto ctrl = Bind("PACKED");
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  Type(field, "ab");
  // The field must convert before the check: "a" is code 97, beyond the packed set's upper end of
  // 95.
  EXPECT_EQ(FieldText(*ctrl), "AB");
  EXPECT_EQ(ctrl->InputHint(), "Press Enter to confirm");
  Beeps().clear();
  // Code 123 has no upper-case form, so it reaches the check unchanged and fails it.
  Type(field, "{");
  EXPECT_EQ(ctrl->InputHint(), "Invalid character\r\n0..9, A..Z are allowed\r\n\r\nup to 8 characters allowed");
  // A wrong character is not a range error and gives the hint alone, without a beep.
  EXPECT_TRUE(Beeps().empty());
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->InputHintWindow(), "edit-invalid-character").empty());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, PasswordShowsStarsAndWritesTheText) {
  auto ctrl = Bind("PWD");
  QLineEdit* field = ctrl->InputField();
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  Focus(field, true);
  Type(field, "secret");
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "edit-password").empty());
  Key(field, Qt::Key_Return);
  // 8 is VT_BSTR. The processing receives the typed text; only the display is masked.
  EXPECT_EQ(ProcessingCalls().back(), "Processing.ExecuteMenuObject(id(1,MENU),id(1,PWD),8:secret,status)");
  EXPECT_EQ(ctrl->SetValue(Variant(true)), S_OK);
  EXPECT_EQ(ctrl->putStatus(5), S_OK);
  // QLineEdit::text() returns the real content even in password mode, so these six stars are what
  // the field holds: the password itself is no longer in it.
  EXPECT_EQ(FieldText(*ctrl), "******");  // the written value, masked as the device's
  // Enter on the masked text writes nothing: it is not the password.
  Key(field, Qt::Key_Return);
  EXPECT_EQ(processing->values.size(), 1u);
  Type(field, "123456789");  // replaces the selected text: 9 characters of at most 8
  EXPECT_EQ(ctrl->InputHint(), "Out of range.\r\n\r\nup to 8 characters allowed");
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, DateWritesItsNumberAndShowsTheDeviceText) {
  auto ctrl = Bind("DATE");
  Notify("DATE", 1, Variant("01.01.2000"));
  const std::string deviceText = FieldText(*ctrl);
  ASSERT_FALSE(deviceText.empty());
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  ClearField(field);
  Type(field, "29.02.2000");
  Key(field, Qt::Key_Return);
  // A date goes out as one packed integer, not as text.
  EXPECT_EQ(processing->values.back().Type(), VT_I4);
  // Day 29, month 2 and year 2000 - 1900 = 100, which makes 1901156. The leap day also shows that
  // the parser knows the length of February.
  EXPECT_EQ(processing->values.back().I4(), 29 * 65536 + 2 * 256 + 100);
  EXPECT_EQ(ctrl->SetValue(Variant(true)), S_OK);
  EXPECT_EQ(ctrl->putStatus(5), S_OK);
  // Unlike the other types, a confirmed date write shows the device text, which stays at the old
  // date until the device reports a new one.
  EXPECT_EQ(FieldText(*ctrl), deviceText);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, IeeeTextsWriteOnlyWithTheFeature) {
  // Has to be in the model before Bind, as the control is already bound when the text is typed.
  model->features["WriteIEEEValue"] = "Always";
  auto ctrl = Bind("PV");
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  // Texts on the way such as "+I" are not yet IEEE texts; what counts is the complete text at the
  // moment of Enter.
  Type(field, "+INF");
  Key(field, Qt::Key_Return);
  ASSERT_EQ(processing->values.size(), 1u);
  EXPECT_TRUE(std::isinf(processing->values.back().R8()));
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, ReadOnlyVariableShowsItsValueInTheStaticField) {
  auto ctrl = Bind("PV", true, 1);
  Notify("PV", 1, Variant(1.5));
  // isVisibleTo answers for the case that the row were shown, so the test works on a hidden row.
  EXPECT_FALSE(ctrl->InputField()->isVisibleTo(ctrl->Widget()));
  EXPECT_TRUE(ctrl->ReadOnlyField()->isVisibleTo(ctrl->Widget()));
  EXPECT_EQ(ctrl->ReadOnlyField()->text().toStdString(), " 1.50");
  // Starts as a real pointer, so that the null below proves the call has set it.
  QWidget* cursor = ctrl->InputField();
  EXPECT_EQ(ctrl->GetPossibleCursorWindow(&cursor), S_OK);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "edit-read-only").empty());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, DeviceValueOutOfRangeShowsTheRangeState) {
  auto ctrl = Bind("PV");
  // Ranges arrive as a flat array of variants in which lower and upper bound alternate; two
  // elements make one range.
  SafeArray pair(VT_VARIANT, 2);
  EXPECT_EQ(pair.PutElement(0, Variant(0.0)), S_OK);
  EXPECT_EQ(pair.PutElement(1, Variant(10.0)), S_OK);
  Notify("PV", 7, Variant(std::move(pair)));
  EXPECT_EQ(ctrl->ValueToolTipRanges(), "Range:0.00 .. 10.00");
  Notify("PV", 30, Variant(int32_t{2}));
  Notify("PV", 1, Variant(20.0));
  EXPECT_TRUE(ctrl->IsOutOfRange());
  // The device state is still 2, but 20 lies above the upper bound of 10, so the rule puts the
  // refused state in its place.
  EXPECT_EQ(State(*ctrl), kEditStateRefused);
  Notify("PV", 1, Variant(5.0));
  EXPECT_FALSE(ctrl->IsOutOfRange());
  // No new state was reported: the 2 remembered during the range error comes back.
  EXPECT_EQ(State(*ctrl), 2);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

// On screen a new value repaints the field and a new state the state icon, not the label, unit or
// other windows of the row; the same state again repaints nothing.
TEST_F(EditCtrl, ChangesRepaintOnlyTheWindowsThatShowThem) {
  auto ctrl = Bind("PV");
  Notify("PV", 1, Variant(1.5));
  Notify("PV", 15, Variant("bar"));
  Notify("PV", 30, Variant(int32_t{2}));
  // Qt paints only visible widgets, so the counts need the row on screen.
  ctrl->Widget()->show();
  QWidget* label = ctrl->LabelWindow();
  QWidget* unit = ctrl->UnitWindow();
  QWidget* icon = ctrl->StateIconWindow();
  QWidget* field = ctrl->InputField();
  test::PaintCounter paints({label, unit, icon, field});
  // Drops the paints caused by showing the row, leaving only those of the changes below.
  paints.Reset();
  Notify("PV", 1, Variant(2.5));
  EXPECT_EQ(FieldText(*ctrl), "2.50");
  paints.ExpectRepainted(field, {label, unit, icon});
  Notify("PV", 30, Variant(int32_t{3}));
  EXPECT_EQ(State(*ctrl), 3);
  paints.ExpectRepainted(icon, {label, unit, field});
  EXPECT_EQ(ctrl->SetState(Variant(int32_t{3})), S_OK);
  EXPECT_EQ(paints.Paints(icon), 0);
  ctrl->Widget()->hide();
}

TEST_F(EditCtrl, LayoutPlacesTheRowAndAsksTheOwnerForRoom) {
  auto ctrl = Bind("PV");
  EXPECT_EQ(ctrl->SetLayout(100, 80, 40), S_OK);
  EXPECT_EQ(ctrl->LabelWindow()->geometry().left(), 0);
  EXPECT_EQ(ctrl->LabelWindow()->width(), 100);
  // Label width 100 plus a gap of 5.
  EXPECT_EQ(ctrl->InputField()->x(), 105);
  EXPECT_EQ(ctrl->InputField()->width(), 80);
  EXPECT_EQ(ctrl->UnitWindow()->x(), 190);  // 100 + 80 + 5, and 5 more with a unit column
  // The unit's left edge 190, its width 40 and a gap of 5.
  EXPECT_EQ(ctrl->StateIconWindow()->x(), 235);
  int32_t label = 0, value = 0, unit = 0, height = 0;
  EXPECT_EQ(ctrl->GetDimension(&label, &value, &unit, &height), S_OK);
  // Only lower bounds are checked, because measured text widths vary with the font.
  EXPECT_GE(label, 30);
  EXPECT_GE(value, 80);
  EXPECT_GE(height, 18);
  owner->calls.clear();
  EXPECT_EQ(ctrl->SetUnit("a rather long unit text"), S_OK);
  // The longer text no longer fits its column, so the control asks the owner for a new layout, and
  // does so once.
  EXPECT_EQ(owner->calls, Calls{"LayoutDisplay"});
  EXPECT_EQ(ctrl->GetDimension(&label, &value, &unit, &height), S_OK);
  EXPECT_GT(unit, 60);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, LanguageChangeReloadsLabelHintsAndValueText) {
  auto ctrl = Bind("PV");
  Notify("PV", 1, Variant(1.5));
  // The model changes after binding, so the old texts stay until OnLanguageIDChange reads it
  // again.
  model->parameters["PV"].label = "Druck";
  model->guiLabels["toolInfoPressEnter"] = "Mit Enter bestaetigen";
  ASSERT_EQ(ctrl->OnLanguageIDChange(model.Get()), S_OK);
  EXPECT_EQ(ctrl->LabelWindow()->text().toStdString(), "Druck: ");
  // Formatted again from the value the control has kept; the device sends nothing here.
  EXPECT_EQ(FieldText(*ctrl), "1.50");
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  Type(field, "0");
  EXPECT_EQ(ctrl->InputHint(), "Mit Enter bestaetigen");
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, WhileEditingDeviceValuesAreRememberedNotShown) {
  auto ctrl = Bind("PV");
  QLineEdit* field = ctrl->InputField();
  Focus(field, true);
  Type(field, "7");
  Notify("PV", 1, Variant(2.0));
  EXPECT_EQ(FieldText(*ctrl), "7");
  // The device text moves on behind the edit, so Escape returns to the newest value and not to the
  // one from before typing.
  EXPECT_EQ(ctrl->DeviceText(), "2.00");
  Key(field, Qt::Key_Escape);
  EXPECT_EQ(FieldText(*ctrl), "2.00");
  EXPECT_EQ(ctrl->SetFormat(".3f"), S_OK);
  // The third decimal comes from formatting the stored value again, not from the shown "2.00".
  EXPECT_EQ(FieldText(*ctrl), "2.000");
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(EditCtrl, AClickAsksTheFrameToActivateTheRow) {
  auto ctrl = Bind("PV");
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  Send(ctrl->InputField(), press);
  ASSERT_FALSE(commands.commands.empty());
  EXPECT_EQ(commands.commands.back(), "ActivateChildOf");
  // The command carries the whole row's widget, although the click landed on the input field.
  EXPECT_EQ(commands.windows.back(), ctrl->Widget());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

// The first three fields preset the rule, state is the number applied, and the last three are
// expected afterwards.
struct RuleCase {
  bool editActive;
  bool outOfRange;
  int32_t deviceState;
  int32_t state;
  bool update;
  int32_t shown;
  bool editActiveAfter;
};

TEST(EditStateRuleTest, Table) {
  // With the value out of range, 2 becomes 15 and the unlisted 30 becomes 14, while 1 and 9 stay.
  // A device state during an edit gives no update.
  const RuleCase cases[] = {
      {false, false, 0, 2, true, 2, false},  {true, false, 2, 3, false, 0, true},
      {false, false, 0, 6, true, 5, false},  {false, false, 6, 7, false, 5, false},
      {false, false, 0, 17, true, 17, true}, {true, false, 4, 16, true, 16, false},
      {true, false, 4, 99, true, 4, false},  {false, false, 0, 15, true, 15, true},
      {false, true, 0, 15, true, 15, false}, {false, true, 0, 2, true, 15, false},
      {false, true, 0, 1, true, 1, false},   {false, true, 0, 9, true, 9, false},
      {false, true, 0, 30, true, 14, false},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.state);
    // A fresh rule is offline by default, which is why the row applying 6 expects 5.
    EditStateRule rule;
    rule.editActive = c.editActive;
    rule.outOfRange = c.outOfRange;
    rule.deviceState = c.deviceState;
    const EditStateRule::Result r = rule.Apply(c.state);
    EXPECT_EQ(r.update, c.update);
    // Without an update the shown number has no meaning to the caller, so it is not compared.
    if (r.update) {
      EXPECT_EQ(r.shown, c.shown);
    }
    EXPECT_EQ(rule.editActive, c.editActiveAfter);
  }
  EditStateRule online;
  online.offline = false;
  // The replacement of 6 by 5 is tied to offline access; online the number is shown as it is.
  EXPECT_EQ(online.Apply(6).shown, 6);
  EditStateRule beeping;
  beeping.beepOnRangeError = true;
  EXPECT_FALSE(beeping.Apply(15).exclamationBeep);  // not editing yet
  EXPECT_TRUE(beeping.Apply(15).exclamationBeep);
}

}  // namespace
