// The button display control with a fake presentation model, fake SDK observers and a recording DD
// processing: enabled state by handling, the hyperlink feature, method and module presses, Enter
// and its release, the recorded outcome; a PNG of the row.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include "displaycontrols/button/CButtonDisplayCtrl.h"
#include "displaycontrols/controlbase/HyperLink.h"
#include "displaycontrols/controlbase/testsupport/ValueCtrlFixture.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace {

using namespace kv::display;

constexpr int32_t kOnline = 1;     // access type of the control
constexpr int32_t kSdkOnline = 0;  // the manager's flag for it

TEST(ButtonEnabledFor, HandlingAndDisplayCondition) {
  struct Case {
    int32_t condition, handling;
    std::optional<bool> expected;
  };
  // The last two rows share handling 3: with condition 0 there is no answer, with condition 1 the
  // read-only display decides.
  const Case cases[] = {
      {0, 0, false}, {0, 1, true}, {0, 2, true}, {1, 1, false}, {1, 2, false}, {0, 3, std::nullopt}, {1, 3, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ButtonEnabledFor(c.condition, c.handling), c.expected) << c.handling;
}

// Provides a model with one method, METH, and one module, MOD, plus Bind, which takes a control
// through the setup calls an owner would make.
class ButtonCtrl : public test::ValueCtrlFixture<CButtonDisplayCtrl> {
protected:
  ButtonCtrl() : ValueCtrlFixture(kSdkOnline) {}

  void SetUp() override {
    // Filled in before a control is bound, since SetVariableInfo reads label and tool tip during
    // the binding.
    test::FakeParameter method;
    method.label = "Zero point";
    method.toolTip = "Sets the zero point";
    model->parameters["METH"] = method;
    model->parameters["MOD"].label = "Trend";
  }

  // Returns a control that is bound, laid out and observing. The defaults describe a method with
  // an enabled button.
  CButtonDisplayCtrl& Bind(const std::string& varId, int32_t parType = kv::guixml::PAR_METHODE,
                           int32_t handlingBits = 3, int32_t displayCondition = 0) {
    auto ctrl = kv::MakeCom<CButtonDisplayCtrl>();
    EXPECT_EQ(ctrl->SetBaseDisplayDlg(owner.Get()), S_OK);
    // Handling and type come before SetVariableInfo, which reads both while it binds.
    EXPECT_EQ(ctrl->SetHandlingType(Variant(handlingBits)), S_OK);
    EXPECT_EQ(ctrl->SetType(parType, 0, CONTROL_BUTTON), S_OK);
    EXPECT_EQ(ctrl->SetDDMenuID(menu.Get(), "MENU", kOnline), S_OK);
    EXPECT_EQ(ctrl->SetModuleID("MODULE"), S_OK);
    EXPECT_EQ(ctrl->SetCmdHandler(&commands), S_OK);
    EXPECT_EQ(ctrl->SetVariableInfo(varId, "", "", displayCondition, "", "", model.Get(), manager->GetUnknown(),
                                    static_cast<IUnknown*>(processing.Get()), kOnline),
              S_OK);
    EXPECT_EQ(ctrl->SetText("Start"), S_OK);
    int32_t label = 0, value = 0;
    // Plays the owner's part: it asks for the wanted widths and grants exactly those. Null
    // pointers for unit and height are accepted.
    EXPECT_EQ(ctrl->GetDimension(&label, &value, nullptr, nullptr), S_OK);
    EXPECT_EQ(ctrl->SetLayout(label, value, 0), S_OK);
    EXPECT_EQ(ctrl->EnableObservers(0), S_OK);
    // The list holds a reference, so the returned object outlives the local pointer.
    made.push_back(ctrl);
    return *ctrl;
  }
};

TEST_F(ButtonCtrl, HandlingDecidesEnabledStateAndTabStop) {
  struct Case {
    int32_t bits, condition;
    bool enabled;
  };
  // These are handling bits, not the handling numbers of ButtonEnabledFor: bits 1 disable the
  // button here, while handling 1 enables it there. The last row shows the display condition
  // overriding bits that otherwise enable.
  const Case cases[] = {{1, 0, false}, {3, 0, true}, {2, 0, true}, {3, 1, false}};
  for (const Case& c : cases) {
    CButtonDisplayCtrl& ctrl = Bind("METH", kv::guixml::PAR_METHODE, c.bits, c.condition);
    EXPECT_EQ(ctrl.Button()->isEnabled(), c.enabled) << c.bits << "/" << c.condition;
    EXPECT_EQ(ctrl.Button()->focusPolicy() != Qt::NoFocus, c.enabled);
  }
  // A later handling change follows.
  CButtonDisplayCtrl& ctrl = Bind("METH");
  // A change after the binding must reach the button at once, without another SetVariableInfo.
  EXPECT_EQ(ctrl.SetHandlingType(Variant(int32_t{1})), S_OK);
  EXPECT_FALSE(ctrl.Button()->isEnabled());
  EXPECT_EQ(ctrl.SetHandlingType(Variant(int32_t{2})), S_OK);
  EXPECT_TRUE(ctrl.Button()->isEnabled());
}

TEST_F(ButtonCtrl, LabelLinksOnlyWithTheExactFeatureText) {
  struct Case {
    const char* feature;
    bool link;
  };
  // The comparison is case-sensitive, so "enabled" gives no link; the null row stands for a model
  // without the feature.
  const Case cases[] = {{"Enabled", true}, {"enabled", false}, {"Disabled", false}, {nullptr, false}};
  for (const Case& c : cases) {
    // The rows share one model, so the last one has to erase what the row before it stored.
    if (c.feature)
      model->features["EnableHyperlinksInMethods"] = c.feature;
    else
      model->features.erase("EnableHyperlinksInMethods");
    CButtonDisplayCtrl& ctrl = Bind("METH");
    EXPECT_EQ(ctrl.LabelWindow()->IsLink(), c.link) << (c.feature ? c.feature : "none");
    EXPECT_EQ(ctrl.LabelWindow()->text().toStdString(), "Zero point: ");
    EXPECT_EQ(ctrl.LabelToolTip(), "Sets the zero point");
  }
}

TEST_F(ButtonCtrl, MethodPressRunsTheMenuObjectWithTheControlAsSink) {
  CButtonDisplayCtrl& ctrl = Bind("METH");
  EXPECT_EQ(ctrl.ObserverKind(), 5);
  EXPECT_EQ(ctrl.Button()->text().toStdString(), "Start");
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl.Widget(), "button-method").empty());
  // Binding may log calls too; clearing leaves just those of the click.
  log->Clear();
  // click() emits the signal synchronously, so the whole request has run when it returns.
  ctrl.Button()->click();
  // The three calls mirror Press: BeginEdit enters the menu object, SendValue executes it with the
  // control as status object, and EndEdit leaves it.
  EXPECT_EQ(ProcessingCalls(), (std::vector<std::string>{
                                   "Processing.EnterMenuObject(id(0,MENU),id(0,METH))",
                                   "Processing.ExecuteMenuObject(id(0,MENU),id(0,METH),0:,status)",
                                   "Processing.ExitMenuObject(id(0,MENU),id(0,METH),null)",
                               }));
  ASSERT_EQ(owner->focusWindows.size(), 1u);
  EXPECT_EQ(owner->focusWindows[0], ctrl.Button());
  for (const std::string& c : commands.commands) EXPECT_EQ(c.find("ShowModule"), std::string::npos);

  // The outcome is recorded, not shown.
  EXPECT_EQ(ctrl.SetValue(Variant(int16_t{1})), S_OK);
  // Calls the status object directly, as the processing would: 5 is recorded as Written and 4 as
  // Failed, and getStatus then returns the last raw code.
  EXPECT_EQ(ctrl.putStatus(5), S_OK);
  EXPECT_EQ(ctrl.LastOutcome(), WriteOutcome::Written);
  EXPECT_EQ(ctrl.putStatus(4), S_OK);
  EXPECT_EQ(ctrl.LastOutcome(), WriteOutcome::Failed);
  int32_t code = 0;
  EXPECT_EQ(ctrl.getStatus(&code), S_OK);
  EXPECT_EQ(code, 4);
}

TEST_F(ButtonCtrl, ModuleButtonAsksTheFrameAndNeverTheDevice) {
  CButtonDisplayCtrl& ctrl = Bind("MOD", kv::guixml::PAR_MODULE);
  ctrl.Button()->click();
  // Searches the list instead of comparing it whole, so other commands from the binding do not
  // disturb the check.
  EXPECT_NE(std::find(commands.commands.begin(), commands.commands.end(), "ShowModule(MOD)"), commands.commands.end());
  EXPECT_TRUE(processing->values.empty());
  // Without a command window nothing happens.
  CButtonDisplayCtrl& lone = Bind("MOD", kv::guixml::PAR_MODULE);
  // Removed after Bind, which installs the handler itself.
  EXPECT_EQ(lone.SetCmdHandler(nullptr), S_OK);
  // Drops the ShowModule left by the first button, so an empty list speaks for the second one
  // alone.
  commands.commands.clear();
  lone.Button()->click();
  EXPECT_TRUE(commands.commands.empty());
}

TEST_F(ButtonCtrl, EnterPressesShowsThePressedButtonAndReleasesItByTimer) {
  kv::VirtualLoop loop;
  // The loop must be current before Enter is sent: ReleaseLater asks for the current loop and,
  // without one, releases the button at once.
  kv::ScopedCurrentLoop current(loop);
  CButtonDisplayCtrl& ctrl = Bind("METH");
  owner->focusWindows.clear();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers directly, so the key passes the input filter and OnEnter has finished when
  // it returns.
  QCoreApplication::sendEvent(ctrl.Button(), &enter);
  EXPECT_EQ(processing->values.size(), 1u);
  EXPECT_TRUE(owner->focusWindows.empty());  // no focus report with Enter
  EXPECT_TRUE(ctrl.Button()->isDown());
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl.Widget(), "button-pressed").empty());
  // Time moves by hand: after 99 ms the button is still down, and the 100th releases it.
  loop.AdvanceTime(CButtonDisplayCtrl::kPressedMs - 1);
  EXPECT_TRUE(ctrl.Button()->isDown());
  loop.AdvanceTime(1);
  EXPECT_FALSE(ctrl.Button()->isDown());
  // Shows that the callback stopped its own timer instead of leaving it to fire again.
  EXPECT_EQ(loop.TimerCount(), 0u);
  // A press released by a control that is gone leaves no timer behind.
  QCoreApplication::sendEvent(ctrl.Button(), &enter);
  // Disconnect comes while the second release is still pending and must cancel it.
  EXPECT_EQ(ctrl.Disconnect(), S_OK);
  EXPECT_EQ(loop.TimerCount(), 0u);
}

TEST_F(ButtonCtrl, FocusOpensAndClosesTheEdit) {
  CButtonDisplayCtrl& ctrl = Bind("METH");
  log->Clear();
  // Sent straight to the button, so the test needs no visible window or real focus.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(ctrl.Button(), &in);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(ctrl.Button(), &out);
  // Focus alone enters and leaves the menu object; no Execute call may appear between the two.
  EXPECT_EQ(ProcessingCalls(), (std::vector<std::string>{
                                   "Processing.EnterMenuObject(id(0,MENU),id(0,METH))",
                                   "Processing.ExitMenuObject(id(0,MENU),id(0,METH),null)",
                               }));
  EXPECT_EQ(owner->focusWindows.back(), ctrl.Button());
}

TEST_F(ButtonCtrl, ObserversFollowTheAccessTypeOfTheBinding) {
  Bind("METH");  // EnableObservers(0) with the online access type of SetVariableInfo
  // The control's access type 1 appears at the manager under its own flag 0, and 5 is the observer
  // kind the control sets. EnableObservers was given 0, so the active client shows that the bound
  // access type was used.
  EXPECT_EQ(manager->Observer(kSdkOnline, "METH", 5)->EnabledClients(), 1);
}

TEST_F(ButtonCtrl, FixedAnswers) {
  CButtonDisplayCtrl& ctrl = Bind("METH");
  EXPECT_EQ(ctrl.SetFormat("x"), E_FAIL);
  EXPECT_EQ(ctrl.SetLabelRef("x"), E_FAIL);
  // A non-null marker that is never dereferenced; null afterwards proves that the method wrote to
  // it.
  QWidget* cursor = reinterpret_cast<QWidget*>(1);
  EXPECT_EQ(ctrl.GetPossibleCursorWindow(&cursor), S_OK);
  EXPECT_EQ(cursor, nullptr);
  // Starts at -1 so that 0 must come from the call: the button row has no unit column.
  int32_t unit = -1;
  EXPECT_EQ(ctrl.GetDimension(nullptr, nullptr, &unit, nullptr), S_OK);
  EXPECT_EQ(unit, 0);
}

}  // namespace
