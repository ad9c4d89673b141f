// The display dialog with fake value controls, a fake model and the observer fakes: the build and
// its passes, the items' configuration, placement and scrolling, and the call-backs that take
// variables off the page and bring them back, change their handling and resolve placeholders.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "displaycontrols/static/StaticClasses.h"
#include "framecontrols/displaydlg/DisplayDlgClasses.h"
#include "framecontrols/displaydlg/DisplayDlgControl.h"
#include "framecontrols/displaydlg/tests/DisplayDlgFakes.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "guixml/ReaderServices.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/InProcessClasses.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace kv::fparts {
namespace {

using namespace kv::guixml;
using kv::fparts::test::DisplayModel;
using kv::fparts::test::DisplayRow;
using kv::fparts::test::FakeValueCtrl;
using kv::fparts::test::MenuItemsExt;
using kv::fparts::test::World;
using kv::gftest::FakeObjectId;
using kv::gftest::FakeObserverManager;
using kv::gftest::RecordingProcessing;

constexpr int32_t kOffline = 1;  // the fakes' offline flag of the offline access mode
// Observer kinds as the fake manager keys them. The same variable has a separate observer for each
// kind, so a test can report pv's type without touching its validity.
constexpr int32_t kValidity = 5, kHandling = 6, kMenuItemsExt = 12, kType = 13;

// Builds the class list the dialog creates its controls from. The real static display classes are
// filtered by ProgID, because the list already holds a fake under ORVGui.StaticDisplayCtrl and one
// ProgID must not name two classes.
std::vector<kv::ComClassInfo> AllClasses() {
  std::vector<kv::ComClassInfo> classes = kv::fparts::test::FakeControlClasses();
  // The static callback objects are the real ones; the static control is the fake.
  for (const auto& c : kv::display::StaticDisplayClasses())
    if (std::string(c.versionIndependentProgId) != "ORVGui.StaticDisplayCtrl") classes.push_back(c);
  for (const auto& c : DisplayDlgClasses()) classes.push_back(c);
  return classes;
}

// A progress display that is a widget and the reader's progress sink.
class ProgressWidget final : public QWidget, public IProgressSink {
public:
  // Each call is kept as text with its arguments, so a single vector comparison checks the calls,
  // their values and their order.
  std::vector<std::string> calls;
  void SetRange(int32_t low, int32_t high) override {
    calls.push_back("SetRange(" + std::to_string(low) + "," + std::to_string(high) + ")");
  }
  void SetStep(int32_t step) override { calls.push_back("SetStep(" + std::to_string(step) + ")"); }
  void StepIt() override { calls.push_back("StepIt"); }
  void SetPos(int32_t pos) override { calls.push_back("SetPos(" + std::to_string(pos) + ")"); }
};

// Holds a dialog together with everything it is built from. Tests fill the model first and then
// call Build; controls are looked up again by variable id after each change, since the dialog may
// have replaced them.
class DisplayDlgFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // World() is shared by all tests of the process, so a hook, a failure or a dimension left by
    // an earlier test must be gone before this one starts.
    World() = {};
    menuObject = kv::MakeCom<FakeObjectId>(kOffline, "menu");
  }
  void TearDown() override {
    // Tests that disconnected the dialog themselves still pass through here, so a second
    // Disconnect has to answer S_OK as well.
    EXPECT_EQ(dlg->Disconnect(), S_OK);
    // The dialog goes before World() is cleared, so its controls can still reach that state while
    // they are released; the flush then deletes the widgets whose deletion was only scheduled.
    dlg.Reset();
    World() = {};
    kv::gui::FlushDeferredDeletes();
  }
  // Passes the fixture's members as they are at the time of the call, so a test sets rows and
  // progress beforehand. Only the first call on a dialog has its arguments taken; later calls
  // rebuild from those.
  HRESULT Build(int32_t status = 0) {
    return dlg->Initialize("mod", "menu", "disp", model.Get(), Manager(), processing.Get(), menuObject.Get(), &sink,
                           progress, status);
  }
  // The items on the page, by variable id ("-" for an empty slot).
  std::vector<std::string> Shown() const {
    std::vector<std::string> ids;
    // A removed item leaves a null slot instead of shortening the list, so the indexes of the
    // other items stay valid. An empty field has an item with an empty id and shows as "" rather
    // than "-".
    for (CDisplayControl* item : dlg->Items()) ids.push_back(item ? item->VarId() : "-");
    return ids;
  }
  // Looks the control up anew each time. A pointer kept across a validity, handling or rebuild
  // call may belong to a control that was released.
  FakeValueCtrl* Ctrl(const std::string& varId) const { return World().Live(varId); }
  kv::gftest::RecordingObserver* Observer(const std::string& name, int32_t kind) {
    return manager->Observer(kOffline, name, kind);
  }
  void Rows(const std::vector<DisplayRow>& rows) { model->rows = rows; }
  IUnknown* Manager() const { return static_cast<ISDKManager*>(manager.Get()); }

  std::shared_ptr<kv::sdktest::CallLog> log = std::make_shared<kv::sdktest::CallLog>();
  // Declared before classes, which is constructed from it: members are initialised in the order of
  // their declaration and destroyed in reverse, so the list outlives its user.
  std::vector<kv::ComClassInfo> classList = AllClasses();
  kv::gui::InProcessClasses classes{classList};
  kv::ComPtr<DisplayModel> model = kv::MakeCom<DisplayModel>();
  kv::ComPtr<FakeObserverManager> manager = kv::MakeCom<FakeObserverManager>(log);
  kv::ComPtr<RecordingProcessing> processing = kv::MakeCom<RecordingProcessing>(log);
  kv::ComPtr<FakeObjectId> menuObject;
  kv::gui::test::RecordingFrameCommandSink sink;
  // Null by default, which builds without a progress display; a test sets it before Build.
  QWidget* progress = nullptr;
  kv::ComPtr<CDisplayDlgControl> dlg = kv::MakeCom<CDisplayDlgControl>();
};

TEST_F(DisplayDlgFixture, TheDialogIsAHostableControlByProgIdWithItsPageFromTheStart) {
  HRESULT hr = E_FAIL;
  std::unique_ptr<kv::gui::ControlHost> host =
      kv::gui::ControlHost::Create(kv::dtm::kDisplayDlgControlProgId, nullptr, &hr);
  ASSERT_TRUE(host) << std::hex << hr;
  auto control = host->As<kv::dtm::IDisplayDlgControl>();
  ASSERT_TRUE(control);
  QWidget* window = nullptr;
  // No Initialize has run yet, so the page has to exist from construction. The host needs it at
  // once, as its widget is this same window.
  EXPECT_EQ(control->GetControlWindow(&window), S_OK);
  EXPECT_NE(window, nullptr);
  EXPECT_EQ(window, host->Widget());
  EXPECT_EQ(control->Display(), S_OK);
  EXPECT_EQ(control->SetDTMWriteHandling(false), S_OK);
  EXPECT_EQ(control->Disconnect(), S_OK);
}

// --- The build -----------------------------------------------------------------------------------

TEST_F(DisplayDlgFixture, RowsBecomeValueControlsOfTheConvertersClassesConfiguredInOrder) {
  // "pv" is left out on purpose: it takes the fake model's default, which the expected sequence
  // below shows as handling 3, read and write.
  model->parameters = {{"ro", {TYPE_DD_UINT8, kREADONLY}}, {"mode", {TYPE_DD_ENUM8, kREADWRITE}}};
  Rows({{"pv", PAR_VARIABLE, CTRL_VAR_EDIT},
        {"ro", PAR_VARIABLE, CTRL_VAR_STATIC},
        {"mode", PAR_VARIABLE, CTRL_VAR_COMBO},
        {"reset", PAR_METHODE, CTRL_MET_BUTTON},
        {"", PAR_EMPTYELEMENT, CTRL_EMPTYFIELD},
        {"logo", PAR_IMAGE, 0},
        {"mod2", PAR_MODULE, CTRL_MOD_BUTTON},
        {"title", PAR_HEADLINE, CTRL_VAR_HEADLINE}});
  // Both values arrive before there is any item. The dialog has to keep them and hand them to the
  // module control while it configures it, which the order checks on "mod2" below confirm.
  ASSERT_EQ(dlg->OnConnectionStatusChange("bus7", 0), S_OK);
  ASSERT_EQ(dlg->SetFunctionID(4711), S_OK);
  EXPECT_EQ(Build(), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"pv", "ro", "mode", "reset", "", "logo", "mod2", "title"}));
  // The expected classes follow the converter's order of tests. "mode" is an enumeration with
  // write access, so it passes the read-only test and gets the enumeration control; "title"
  // becomes static because a headline is read-only.
  const std::map<std::string, std::string> classes{
      {"pv", "ORVGui.EditDisplayCtrl"},      {"ro", "ORVGui.StaticDisplayCtrl"}, {"mode", "ORVGui.EnumDisplayCtrl"},
      {"reset", "ORVGui.ButtonDisplayCtrl"}, {"logo", "ORVGui.ImageCtrl"},       {"mod2", "ORVGui.ModuleCtrl"},
      {"title", "ORVGui.StaticDisplayCtrl"}};
  for (const auto& [id, progId] : classes) {
    // ASSERT rather than EXPECT, as the next check dereferences the control.
    ASSERT_NE(Ctrl(id), nullptr) << id;
    EXPECT_EQ(Ctrl(id)->progId, progId) << id;
  }
  EXPECT_EQ(dlg->Items()[4]->Control(), nullptr) << "an empty field has no window";
  // The configuration sequence of a variable, and of a module with its fonts and status.
  const std::vector<std::string> variable{"SetBaseDisplayDlg",
                                          "SetType(2,1,1)",
                                          "SetCmdHandler",
                                          "SetHandlingType(3)",
                                          "SetHandlingByDisplay",
                                          "SetDDMenuID(menu)",
                                          "SetModuleID(mod)",
                                          "SetVariableInfo(pv)",
                                          "SetDisplayStyle(0)",
                                          "after SetDisplayStyle",
                                          "SetDisplayConfirmation(1)",
                                          "EnableObservers(0)"};
  auto& calls = Ctrl("pv")->calls;
  // Compares only the first twelve calls. Later ones, such as the SetLayout of the layout step,
  // may follow without touching this check.
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + variable.size()), variable);
  auto& module = Ctrl("mod2")->calls;
  // Gives the position of a call in the module's record. A call that was not made yields the
  // position past the end, so a missing SetFontInfo fails against the call expected after it.
  const auto at = [&](const std::string& call) {
    return std::find(module.begin(), module.end(), call) - module.begin();
  };
  EXPECT_LT(at("SetHandlingByDisplay"), at("SetFontInfo"));
  EXPECT_LT(at("SetFontInfo"), at("OnConnectionStatusChange(bus7,0)"));
  EXPECT_LT(at("OnConnectionStatusChange(bus7,0)"), at("SetFunctionID(4711)"));
  EXPECT_LT(at("SetFunctionID(4711)"), at("SetDDMenuID(menu)"));
  EXPECT_EQ(Ctrl("ro")->handling, 1u) << "read-only rows lose the write bit";
  EXPECT_EQ(Ctrl("title")->handling, 1u);
  // Every item but the empty field watches its variable's validity; none is conditional.
  EXPECT_EQ(Observer("pv", kValidity)->EnabledClients(), 1);
  // The dialog asks the manager once for the object id of "pv", and not at all for the empty id of
  // the empty field.
  EXPECT_EQ(log->CallsOf("Manager.GetObjectID(1,pv)").size(), 1u);
  EXPECT_TRUE(log->CallsOf("Manager.GetObjectID(1,)").empty());
  EXPECT_EQ(Observer("pv", kHandling)->clients.size(), 0u);
}

TEST_F(DisplayDlgFixture, RowsThatAreShownOnceSkippedOrDropped) {
  // Makes SetVariableInfo of this one control fail in the middle of its configuration, after the
  // control was created.
  World().failVariableInfo["broken"] = E_UNEXPECTED;
  Rows({{"pv", PAR_VARIABLE, CTRL_VAR_EDIT},
        {"pv", PAR_VARIABLE, CTRL_VAR_STATIC},
        {"h", PAR_HEADLINE, 12},
        {"h", PAR_HEADLINE, 12},
        {"__1", PAR_VARIABLE, CTRL_VAR_EDIT},
        {"__a", PAR_VARIABLE, CTRL_VAR_EDIT},
        {"__", PAR_VARIABLE, CTRL_VAR_EDIT},
        {"broken", PAR_VARIABLE, CTRL_VAR_EDIT},
        {"odd", PAR_VARIABLE, 99},
        {"after", PAR_VARIABLE, CTRL_VAR_EDIT}});
  EXPECT_EQ(Build(), S_OK);
  // Seven of the ten rows remain: the second "pv" is a repeated variable, "__1" is a placeholder
  // without a variable yet, and "broken" failed. Headlines may repeat, and "__a" and "__" are
  // ordinary ids because no number follows the underscores.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"pv", "h", "h", "__a", "__", "odd", "after"}));
  EXPECT_EQ(Ctrl("odd")->controlType, CONTROL_UNKNOWN) << "a style that fits no variable: no control type";
  EXPECT_EQ(Ctrl("broken"), nullptr) << "a control that cannot be configured is released";
  EXPECT_TRUE(dlg->HasPlaceholders());
  // Entries are kept for the eight variable rows whether or not they reached the page: both "pv"
  // rows, the placeholder and "broken" count, the two headlines do not. Index 2 is therefore "__1"
  // and index 3 is "__a".
  ASSERT_EQ(dlg->VariableEntries().size(), 8u);
  EXPECT_TRUE(dlg->VariableEntries()[2]->numbered);
  EXPECT_EQ(dlg->VariableEntries()[2]->number, 1);
  EXPECT_FALSE(dlg->VariableEntries()[3]->numbered);
}

TEST_F(DisplayDlgFixture, ADisplayWithoutItemsFailsAndNothingIsLaidOut) {
  // The only row is an unresolved placeholder, so the item list stays empty. That is a failure,
  // the same answer ComputeColumns gives for an empty list.
  Rows({{"__1", PAR_VARIABLE, CTRL_VAR_EDIT}});
  EXPECT_EQ(Build(), E_FAIL);
  EXPECT_TRUE(dlg->Items().empty());
}

TEST_F(DisplayDlgFixture, ModelFailuresEndTheBuildAndAMissingManagerBuildsNothing) {
  Rows({{"pv", PAR_VARIABLE, CTRL_VAR_EDIT}});
  for (const char* member : {"GetModuleFeature", "GetMenuItems", "GetDisplayItems", "GetParameterType"}) {
    // A new dialog for each failing member, because a dialog keeps its first call's arguments and
    // does not read the module features and menu items again.
    auto fresh = kv::MakeCom<CDisplayDlgControl>();
    // Assigning the whole map drops the previous member's failure, so exactly one model call fails
    // in each round.
    model->fail = {{member, E_ACCESSDENIED}};
    EXPECT_EQ(
        fresh->Initialize("mod", "menu", "disp", model.Get(), Manager(), processing.Get(), nullptr, &sink, nullptr, 0),
        E_ACCESSDENIED)
        << member;
    EXPECT_EQ(fresh->Disconnect(), S_OK);
  }
  model->fail.clear();
  auto bare = kv::MakeCom<CDisplayDlgControl>();
  // Without a manager the answer is S_FALSE and not an error code. The model's failures were
  // cleared above, so they cannot be the cause of the empty page.
  EXPECT_EQ(bare->Initialize("mod", "menu", "disp", model.Get(), nullptr, processing.Get(), nullptr, &sink, nullptr, 0),
            S_FALSE);
  EXPECT_TRUE(bare->Items().empty());
  EXPECT_EQ(bare->Disconnect(), S_OK);
}

TEST_F(DisplayDlgFixture, ModuleFeaturesAreReadOnce) {
  // 2147483647, the largest int32_t, is the width when no feature limits it. "12" is raised to the
  // floor of 30 and "120" is taken as it is; "1234567890" has ten characters, one more than
  // allowed, and changes nothing. "disabled" differs in case from "Disabled", so confirmation
  // stays on.
  struct Case {
    std::map<std::string, std::string> features;
    bool confirmation;
    int32_t width;
  } cases[] = {
      {{}, true, 2147483647},
      {{{"DisplayConfirmation", "Disabled"}, {"DisplayMaxValueUnitWidth", "12"}}, false, 30},
      {{{"DisplayConfirmation", "disabled"}, {"DisplayMaxValueUnitWidth", "120"}}, true, 120},
      {{{"DisplayMaxValueUnitWidth", "1234567890"}}, true, 2147483647},
  };
  Rows({{"pv", PAR_VARIABLE, CTRL_VAR_EDIT}});
  for (const Case& c : cases) {
    model->features = c.features;
    // The features are read once per dialog, so each case needs a dialog of its own to see its
    // values.
    auto fresh = kv::MakeCom<CDisplayDlgControl>();
    ASSERT_EQ(
        fresh->Initialize("mod", "menu", "disp", model.Get(), Manager(), processing.Get(), nullptr, &sink, nullptr, 0),
        S_OK);
    EXPECT_EQ(fresh->DisplayConfirmation(), c.confirmation);
    EXPECT_EQ(fresh->MaxValueUnitWidth(), c.width);
    EXPECT_EQ(fresh->Disconnect(), S_OK);
  }
}

TEST_F(DisplayDlgFixture, ALaterInitializeRebuildsFromTheFirstCallsArguments) {
  Rows({{"pv", PAR_VARIABLE, CTRL_VAR_EDIT}});
  ASSERT_EQ(Build(0), S_OK);
  FakeValueCtrl* first = Ctrl("pv");
  // None of these arguments may be used: the null model would make a build impossible, and the
  // status of 1 must not replace the 0 of the first call.
  EXPECT_EQ(dlg->Initialize("other", "menu2", "disp2", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1), S_OK);
  EXPECT_EQ(dlg->Status(), 0);
  EXPECT_NE(Ctrl("pv"), first);
  EXPECT_EQ(model->calls.back(), "GetParameterType(pv)");
  // The display rows are read again for each build, still with the first call's "mod" and "disp",
  // while the menu items are read only for the first one.
  EXPECT_EQ(std::count(model->calls.begin(), model->calls.end(), "GetDisplayItems(mod,disp)"), 2);
  EXPECT_EQ(std::count(model->calls.begin(), model->calls.end(), "GetMenuItems(mod,menu)"), 1);
  EXPECT_EQ(dlg->BuildPasses(), 2);
  EXPECT_EQ(dlg->Disconnect(), S_OK);
  // Disconnect is final: even a full set of valid arguments does not bring the dialog back, and
  // the answer is S_FALSE rather than a failure.
  EXPECT_EQ(Build(), S_FALSE) << "after Disconnect nothing is built";
  EXPECT_TRUE(dlg->Items().empty());
}

TEST_F(DisplayDlgFixture, ProgressGoesToTheReadersSinkOrToAProgressBar) {
  Rows({{"a", PAR_VARIABLE, CTRL_VAR_EDIT}, {"__1", PAR_VARIABLE, CTRL_VAR_EDIT}, {"b", PAR_VARIABLE, CTRL_VAR_EDIT}});
  ProgressWidget sinkWidget;
  progress = &sinkWidget;
  ASSERT_EQ(Build(), S_OK);
  // The range counts all three rows but only two steps arrive, so the closing SetPos(3) is what
  // brings the display to its end.
  EXPECT_EQ(sinkWidget.calls,
            (std::vector<std::string>{"SetRange(0,3)", "SetStep(1)", "StepIt", "StepIt", "SetPos(3)"}));
  // A plain QProgressBar does not implement IProgressSink, so the dialog has to drive it through
  // its own range and value; both end at 3, the number of rows.
  QProgressBar bar;
  auto other = kv::MakeCom<CDisplayDlgControl>();
  ASSERT_EQ(other->Initialize("mod", "menu", "disp", model.Get(), Manager(), processing.Get(), nullptr, &sink, &bar, 0),
            S_OK);
  EXPECT_EQ(bar.maximum(), 3);
  EXPECT_EQ(bar.value(), 3);
  EXPECT_EQ(other->Disconnect(), S_OK);
}

// A value control that pumps the loop while it is configured lets a posted type notification
// reach the dialog during the build: the nested build answers S_FALSE and the running one makes
// exactly one more pass, however many arrived.
TEST_F(DisplayDlgFixture, NotificationsDuringABuildMakeExactlyOneMorePass) {
  // The loop runs only when told to. The posted notifications therefore arrive at the one chosen
  // moment inside the build and not before it.
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current(loop);
  model->menuItems = {{"a", "disp"}, {"__1", "disp"}};
  model->parameters["pv"] = {TYPE_DD_FLOAT, kREADWRITE};
  Rows({{"a", PAR_VARIABLE, CTRL_VAR_EDIT}, {"__1", PAR_VARIABLE, CTRL_VAR_EDIT}});
  ASSERT_EQ(Build(), S_OK);
  // The menu's list resolves the placeholder "__1" to "pv" and attaches a type observer. The item
  // itself has to wait, as its variable type is not known until that observer reports.
  ASSERT_EQ(dlg->SetMenuItemsExt(MenuItemsExt({{"a", 0, 0}, {"pv", 0, 0}})), S_OK);
  ASSERT_EQ(dlg->VariableEntries()[1]->varId, "pv");
  kv::gftest::RecordingObserver* type = Observer("pv", kType);
  ASSERT_EQ(type->EnabledClients(), 1);

  std::vector<HRESULT> nested;
  int32_t pumps = 0;
  // Pumps at the first SetVariableInfo of "a" only. The count rises just for matching calls,
  // because the earlier conditions return first; without it the second pass would pump and nest
  // again.
  World().hook = [&](FakeValueCtrl& ctrl, const std::string& call) {
    if (ctrl.varId != "a" || call != "SetVariableInfo(a)" || pumps++ > 0) return;
    loop.ProcessPending();
    nested.push_back(dlg->Initialize("", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  };
  // Two different codes, so both are real changes and each asks for a rebuild. They still have to
  // share a single extra pass.
  loop.Post([&] { type->Notify(Variant(int32_t{1})); });
  loop.Post([&] { type->Notify(Variant(int32_t{2})); });
  const int32_t before = dlg->BuildPasses();
  EXPECT_EQ(dlg->Initialize("", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), S_OK);
  // The nested call must not build while the outer one is walking its items. It answers S_FALSE
  // and leaves the work to the running build.
  EXPECT_EQ(nested, (std::vector<HRESULT>{S_FALSE}));
  // Two passes: the one that was interrupted, and one more for the two notifications and the
  // nested call together.
  EXPECT_EQ(dlg->BuildPasses() - before, 2);
  EXPECT_EQ(dlg->VariableEntries()[1]->varType, TYPE_DD_DOUBLE) << "both notifications were taken";
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "pv"}));
}

// A display whose every pass provokes another (a notification during each build) is rebuilt a
// bounded number of times, and Initialize reports that it did not settle.
TEST_F(DisplayDlgFixture, ABuildThatNeverSettlesEndsWithAFailureAfterThePassLimit) {
  model->menuItems = {{"a", "disp"}};
  Rows({{"a", PAR_VARIABLE, CTRL_VAR_EDIT}});
  ASSERT_EQ(Build(), S_OK);
  std::vector<HRESULT> nested;
  // Unlike the test above, this hook has no counter. Each pass configures "a" once, and each time
  // that asks for another pass.
  World().hook = [&](FakeValueCtrl& ctrl, const std::string& call) {
    if (ctrl.varId == "a" && call == "SetVariableInfo(a)")
      nested.push_back(dlg->Initialize("", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  };
  const int32_t before = dlg->BuildPasses();
  EXPECT_EQ(dlg->Initialize("", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), E_FAIL);
  EXPECT_EQ(dlg->BuildPasses() - before, CDisplayDlgControl::kMaxBuildPasses);
  // One nested call per pass shows that the limit ended the build and that no pass was skipped or
  // started from inside another.
  EXPECT_EQ(nested.size(), static_cast<size_t>(CDisplayDlgControl::kMaxBuildPasses));
  // The failure also leaves an error record whose text tells an unsettled build apart from other
  // E_FAIL answers, such as that of an empty display.
  const auto record = kv::GetErrorInfo();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->description, CDisplayDlgControl::kNoSettledBuild);
  // Once the notifications stop, the next Initialize builds in one pass again.
  World().hook = nullptr;
  // The limit counts the passes of one Initialize call. BuildPasses counts on over the dialog's
  // life, which is why the difference to the start becomes the limit plus one.
  EXPECT_EQ(dlg->Initialize("", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(dlg->BuildPasses() - before, CDisplayDlgControl::kMaxBuildPasses + 1);
}

// --- Layout, scrolling and focus --------------------------------------------------------------

class LayoutFixture : public DisplayDlgFixture {
protected:
  // Builds two columns: a headline and twelve variables in the first, eight variables with an
  // empty field after the fourth in the second. The page gets its size before the build, so the
  // first layout already works on a known client area.
  void SetUp() override {
    DisplayDlgFixture::SetUp();
    std::vector<DisplayRow> rows{{"head", PAR_HEADLINE, 12}};
    for (int32_t i = 0; i < 12; ++i) rows.push_back({"first" + std::to_string(i), PAR_VARIABLE, CTRL_VAR_EDIT});
    rows.push_back({"", PAR_EMPTYELEMENT, CTRL_NEWCOLUMN});
    for (int32_t i = 0; i < 8; ++i) {
      rows.push_back({"second" + std::to_string(i), PAR_VARIABLE, CTRL_VAR_EDIT});
      if (i == 3) rows.push_back({"", PAR_EMPTYELEMENT, CTRL_EMPTYFIELD});
    }
    Rows(rows);
    // Label, value, unit and height. "first1" sets the common widths: label 90, and 80 + 5 + 20 =
    // 105 for value, gap and unit. The headline's 120 fits within them and widens nothing.
    World().dimensions["first1"] = {90, 80, 20, 22};
    World().dimensions["head"] = {0, 120, 0, 18};
    EXPECT_EQ(dlg->GetControlWindow(&page), S_OK);
    page->resize(700, 500);
    page->show();
    ASSERT_EQ(Build(), S_OK);
  }
  // The dialog's own page, borrowed here; one test deletes it to see how the dialog copes.
  QWidget* page = nullptr;
};

TEST_F(LayoutFixture, TwoColumnsShareTheWidthsAndTheScrollBarsFollowTheContent) {
  EXPECT_EQ(dlg->Layout().labelWidth, 90);
  EXPECT_EQ(dlg->Layout().valueWidth, 105);
  const int32_t W = 90 + 105 + 46;
  // An item without a unit gets the full 105 for its value. "first1" below keeps 80 and 20, and
  // the 5 missing from 105 is the gap between value and unit.
  EXPECT_NE(std::find(Ctrl("first0")->calls.begin(), Ctrl("first0")->calls.end(), "SetLayout(90,105,0)"),
            Ctrl("first0")->calls.end());
  EXPECT_NE(std::find(Ctrl("first1")->calls.begin(), Ctrl("first1")->calls.end(), "SetLayout(90,80,20)"),
            Ctrl("first1")->calls.end());
  // The headline above reports a height of 18, yet this item starts 22 below the top: every row
  // takes the height of the tallest item.
  EXPECT_EQ(Ctrl("first0")->label->geometry(), QRect(5, 10 + 22, W, 22));
  // The second column starts at 5 + 241 + 20 = 266, and its first item is back at the top.
  EXPECT_EQ(Ctrl("second0")->label->geometry(), QRect(5 + W + 20, 10, W, 22));
  EXPECT_EQ(Ctrl("second4")->label->y(), 10 + 4 * 22 + 10) << "the empty field leaves 10 pixels";
  // The first column decides the height with 10 + 13 * 22 = 296. The second reaches only 10 + 8 *
  // 22 + 10 = 196.
  EXPECT_EQ(dlg->Scroll().contentHeight, 10 + 13 * 22);
  EXPECT_FALSE(dlg->Scroll().vertical.shown);
  EXPECT_FALSE(kv::gui::test::GrabPng(page, "display-dialog-two-columns").empty());

  // The content measures 507 by 296, so at 400 by 200 it exceeds the client both ways and both
  // bars appear. The resize alone has to bring this about, without a new build.
  page->resize(400, 200);
  EXPECT_TRUE(dlg->Scroll().vertical.shown);
  EXPECT_TRUE(dlg->Scroll().horizontal.shown);
  EXPECT_EQ(dlg->Scroll().vertical.max, 10 + 13 * 22 + 30);
  EXPECT_EQ(dlg->Scroll().horizontal.max, 5 + W + 20 + W + 30);
  int32_t width = 0, height = 0;
  // The client size is asked for instead of assumed, since the two bars may take space from the
  // page.
  dlg->ClientSize(&width, &height);
  auto* bar = static_cast<QAbstractScrollArea*>(page)->verticalScrollBar();
  EXPECT_EQ(bar->pageStep(), height);
  // The two maxima differ in meaning. The state's maximum is the end of the range, 326 here, while
  // Qt's is the largest position, so the visible height is taken off.
  EXPECT_EQ(bar->maximum(), dlg->Scroll().vertical.max - height);
}

TEST_F(LayoutFixture, KeysWheelAndBarActionsScrollThroughTheRules) {
  page->resize(400, 200);
  int32_t width = 0, height = 0;
  dlg->ClientSize(&width, &height);
  // Positions are rounded down to hundredths of the client, with 1 as the smallest step for
  // clients under 100 pixels. A client 330 high would give step 3 and turn its quarter of 82 into
  // 81.
  const int32_t step = std::max(height / 100, 1);
  const int32_t quarter = (height / 4) / step * step;
  auto* area = static_cast<QAbstractScrollArea*>(page);

  QKeyEvent ctrlDown(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
  // Key events go straight to the page, so the test does not depend on which widget has the
  // keyboard focus.
  QApplication::sendEvent(page, &ctrlDown);
  EXPECT_EQ(dlg->Scroll().vertical.pos, quarter);
  EXPECT_EQ(area->verticalScrollBar()->value(), quarter);
  EXPECT_EQ(Ctrl("first0")->label->y(), 10 + 22 - quarter) << "items move by the position";

  // A positive delta turns the wheel away from the user and scrolls a line up, which undoes the
  // Ctrl+Down exactly; the negative one goes a line down again.
  EXPECT_EQ(dlg->MouseWheel(120, 0), S_OK);
  EXPECT_EQ(dlg->Scroll().vertical.pos, 0);
  EXPECT_EQ(dlg->MouseWheel(-120, 0), S_OK);
  EXPECT_EQ(dlg->Scroll().vertical.pos, quarter);

  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(page, &pageDown);
  // The last page's position, 326 less the client height. With a client 185 high that is 141, less
  // than 46 + 185, so Page Down stops there instead of moving a full page.
  const int32_t limit = dlg->Scroll().vertical.max - height;
  EXPECT_EQ(dlg->Scroll().vertical.pos, std::min(quarter + height, limit) / step * step);

  // Works through Qt's own scroll bar, so the dialog has to take the position over from the widget
  // as well as set it.
  area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(dlg->Scroll().vertical.pos, limit);
  area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  const int32_t hStep = std::max(width / 100, 1), hLimit = dlg->Scroll().horizontal.max - width;
  // A step sideways is a whole client width. The range ends at 537, so a client of about 400
  // reaches the last page first and the position is that limit, not rounded.
  EXPECT_EQ(dlg->Scroll().horizontal.pos, width < hLimit ? width / hStep * hStep : hLimit);
  EXPECT_FALSE(kv::gui::test::GrabPng(page, "display-dialog-scrolled").empty());

  QKeyEvent plainDown(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  // Without Ctrl the arrow key is not the dialog's, so the event must remain unaccepted for others
  // to use.
  EXPECT_FALSE(QApplication::sendEvent(page, &plainDown) && plainDown.isAccepted());

  // Larger than the content of 507 by 296 both ways, so both bars go. Their positions have to
  // return to 0, or the items would stay shifted with no bar to bring them back.
  page->resize(900, 600);
  EXPECT_FALSE(dlg->Scroll().vertical.shown);
  EXPECT_EQ(dlg->Scroll().vertical.pos, 0) << "a content that fits resets the positions";
  EXPECT_EQ(dlg->Scroll().horizontal.pos, 0);
  EXPECT_EQ(Ctrl("first0")->label->y(), 10 + 22);
}

TEST_F(LayoutFixture, RestoreFocusHandsTheRememberedWindowToTheCommandSink) {
  QWidget* remembered = Ctrl("first2")->label;
  EXPECT_EQ(dlg->RestoreFocus(remembered), S_OK);
  // A call with a window only stores it, and no command reaches the sink.
  EXPECT_TRUE(sink.commands.empty());
  EXPECT_EQ(dlg->RestoreFocus(nullptr), S_OK);
  ASSERT_EQ(sink.windows.size(), 2u);
  EXPECT_EQ(sink.windows[1], remembered);
  EXPECT_EQ(dlg->RestoreFocus(nullptr), S_OK);
  // Handing the window back also forgets it, so this call with null adds nothing to the sink's
  // record.
  EXPECT_EQ(sink.windows.size(), 2u) << "the window is handed back once";
}

TEST_F(LayoutFixture, ADisplayStyleChangeReachesEveryItemAndLaysOutAgain) {
  EXPECT_EQ(dlg->SetDisplayStyle(1), S_OK);
  EXPECT_EQ(Ctrl("first5")->displayStyle, 1);
  // The headline takes the style too: the change is passed to all items, not only to the
  // variables.
  EXPECT_EQ(Ctrl("head")->displayStyle, 1);
  EXPECT_EQ(dlg->LayoutDisplay(), S_OK);
  // Deletes the page while the dialog lives. The dialog has to notice this and must not touch the
  // dead widget; TearDown still expects its Disconnect to succeed.
  delete page;
  EXPECT_EQ(dlg->LayoutDisplay(), S_FALSE) << "no page, no layout";
}

// --- Call-backs and visibility ---------------------------------------------------------------

class CallbackFixture : public DisplayDlgFixture {
protected:
  // Rows for the call-back tests. The id "b" is used by a variable and by a headline, so a test
  // can tell whether a change meant for the variable also hits the headline. "cond" is the only
  // one whose handling the model leaves conditional.
  void SetUp() override {
    DisplayDlgFixture::SetUp();
    model->parameters = {{"cond", {TYPE_DD_FLOAT, kCONDITIONAL}}};
    Rows({{"a", PAR_VARIABLE, CTRL_VAR_EDIT},
          {"b", PAR_VARIABLE, CTRL_VAR_EDIT},
          {"cond", PAR_VARIABLE, CTRL_VAR_EDIT},
          {"c", PAR_VARIABLE, CTRL_VAR_EDIT},
          {"b", PAR_HEADLINE, 12}});
  }
  // Counts all controls created so far. The difference around a call tells whether it recreated a
  // control or left the items alone.
  int32_t Created() const { return World().created; }
};

TEST_F(CallbackFixture, AnInvalidVariableLeavesThePageAndComesBackInItsPlace) {
  ASSERT_EQ(Build(), S_OK);
  const int32_t yC = Ctrl("c")->label->y();
  const int32_t created = World().created;
  Observer("b", kValidity)->Notify(Variant(false));
  // Only the slot of the variable "b" empties. The headline of the same id at the end stays, and
  // "c" keeps its index 3 although it moves up on the page.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "-", "cond", "c", "b"}));
  EXPECT_NE(dlg->Removed("b"), nullptr);
  EXPECT_LT(Ctrl("c")->label->y(), yC) << "the layout closes the gap";
  Observer("b", kValidity)->Notify(Variant(true));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "cond", "c", "b"}));
  EXPECT_EQ(dlg->Removed("b"), nullptr);
  EXPECT_EQ(Ctrl("c")->label->y(), yC);
  EXPECT_NE(World().Live("b"), nullptr);
  EXPECT_EQ(dlg->Items()[1]->Control(), static_cast<IBaseDisplayCtrl*>(Ctrl("b")));
  // One creation in all: the return of "b" must not rebuild its neighbours.
  EXPECT_EQ(World().created, created + 1) << "a new control";
  // The new control comes after "a" in the tab order.
  QWidget* w = Ctrl("a")->label->nextInFocusChain();
  bool beforeCond = false;
  // Walks the tab order from "a" and stops at "cond", noting whether the new control's host came
  // first. The focus chain is a ring, so the count of 50 ends the walk if "cond" is not met.
  for (int i = 0; i < 50 && w; ++i, w = w->nextInFocusChain()) {
    if (w == dlg->Items()[1]->HostWidget()) beforeCond = true;
    if (w == Ctrl("cond")->label) break;
  }
  EXPECT_TRUE(beforeCond);
}

TEST_F(CallbackFixture, ARecreationInsideTheFocusedPageRemembersTheFocusForTheFrame) {
  QWidget* page = nullptr;
  EXPECT_EQ(dlg->GetControlWindow(&page), S_OK);
  page->show();
  // Qt reports a focus widget only within the active window, so the page is activated before "a"
  // asks for the focus.
  QApplication::setActiveWindow(page);
  ASSERT_EQ(Build(), S_OK);
  QWidget* focused = Ctrl("a")->label;
  focused->setFocus();
  if (QApplication::focusWidget() != focused) GTEST_SKIP() << "no keyboard focus on this platform";
  // Another variable's control is replaced while "a" has the focus.
  Observer("cond", kHandling)->Notify(Variant(int32_t{1}));
  // The handling of 1 made "cond" read-only through a new control. That replacement could have
  // moved the focus, which is why the dialog remembers the field that had it.
  EXPECT_EQ(Ctrl("cond")->handling, 1u);
  EXPECT_EQ(dlg->RestoreFocus(nullptr), S_OK);
  ASSERT_EQ(sink.windows.size(), 2u) << "the focused field was remembered";
  EXPECT_EQ(sink.windows[1], focused);
}

TEST_F(CallbackFixture, MenuItemsExtHidesAndShowsVariablesButNeverHeadlines) {
  ASSERT_EQ(Build(), S_OK);
  // "b" hidden, "c" not named: both leave; the headline "b" stays.
  Observer("menu", kMenuItemsExt)->Notify(MenuItemsExt({{"a", 0, 0}, {"b", MENUITEM_HIDDEN, 0}, {"cond", 0, 0}}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "-", "cond", "-", "b"}));
  // Valid again while hidden: stays off until the menu lists it.
  EXPECT_EQ(dlg->SetValidity("c", Variant(true)), S_OK);
  EXPECT_EQ(Shown()[3], "-");
  EXPECT_EQ(dlg->SetMenuItemsExt(MenuItemsExt({{"a", 0, 0}, {"b", 0, 0}, {"cond", 0, 0}, {"c", 0, 0}})), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "cond", "c", "b"}));
  // Invalid while listed, then valid: back.
  EXPECT_EQ(dlg->SetValidity("a", Variant(false)), S_OK);
  // The list leaves out "a" while it is also invalid. Becoming valid again then lifts just one of
  // the two reasons, and the slot must stay empty.
  EXPECT_EQ(dlg->SetMenuItemsExt(MenuItemsExt({{"b", 0, 0}, {"cond", 0, 0}, {"c", 0, 0}})), S_OK);
  EXPECT_EQ(dlg->SetValidity("a", Variant(true)), S_OK);
  EXPECT_EQ(Shown()[0], "-") << "valid but not listed";
  EXPECT_EQ(dlg->UpdateMenuItems(Variant()), E_NOTIMPL);
}

TEST_F(CallbackFixture, ConditionalHandlingMenuReadOnlyAndWriteDenial) {
  model->rwCondition = 1;
  ASSERT_EQ(Build(), S_OK);
  EXPECT_EQ(Observer("cond", kHandling)->EnabledClients(), 1) << "only the conditional variable";
  EXPECT_EQ(Observer("a", kHandling)->clients.size(), 0u);

  // Taken again before each step that may create controls, so that every comparison covers one
  // call only.
  int32_t created = Created();
  Observer("cond", kHandling)->Notify(Variant(int32_t{1}));
  EXPECT_EQ(Ctrl("cond")->handling, 1u);
  EXPECT_EQ(Created(), created + 1);
  Observer("cond", kHandling)->Notify(Variant(int32_t{1}));
  EXPECT_EQ(Created(), created + 1) << "the handling held already recreates nothing";

  // Keeps all four variables listed and varies only the flags of "a". A variable left out of the
  // list would go off the page and spoil the counts.
  const auto menu = [&](int32_t flagsOfA) {
    return MenuItemsExt({{"a", flagsOfA, 0}, {"b", 0, 0}, {"cond", 0, 0}, {"c", 0, 0}});
  };
  EXPECT_EQ(dlg->SetMenuItemsExt(menu(MENUITEM_READONLY)), S_OK);
  EXPECT_EQ(Ctrl("a")->handling, 1u);
  created = Created();
  // MENUITEM_READONLY was set before, so only MENUITEM_REVIEW is new. The handling that follows
  // from the flags is the same, and no control is recreated.
  EXPECT_EQ(dlg->SetMenuItemsExt(menu(MENUITEM_READONLY | MENUITEM_REVIEW)), S_OK);
  EXPECT_EQ(Created(), created) << "the review bit alone changes nothing";
  EXPECT_EQ(dlg->SetMenuItemsExt(menu(0)), S_OK);
  EXPECT_EQ(Ctrl("a")->handling, 3u);

  // Write denial: every variable read-only, also one that is off the page meanwhile.
  EXPECT_EQ(dlg->SetValidity("c", Variant(false)), S_OK);
  EXPECT_EQ(dlg->SetDTMWriteHandling(false), S_OK);
  EXPECT_EQ(Ctrl("a")->handling, 1u);
  EXPECT_EQ(Ctrl("b")->handling, 1u);
  created = Created();
  EXPECT_EQ(dlg->SetDTMWriteHandling(false), S_OK);
  EXPECT_EQ(Created(), created) << "the same value again recreates nothing";
  EXPECT_EQ(dlg->SetValidity("c", Variant(true)), S_OK);
  EXPECT_EQ(Ctrl("c")->handling, 1u);
  EXPECT_EQ(dlg->SetDTMWriteHandling(true), S_OK);
  EXPECT_EQ(Ctrl("a")->handling, 3u);
  EXPECT_EQ(Ctrl("c")->handling, 3u);
  // Granting write access lifts only the denial. "cond" was set to 1 by its own handling observer,
  // so it does not go to 3 with the others.
  EXPECT_EQ(Ctrl("cond")->handling, 1u) << "its own handling stays";
}

TEST_F(CallbackFixture, AControlTakenOffFromItsOwnCallIsFreedAfterTheCallReturns) {
  ASSERT_EQ(Build(), S_OK);
  // Control "b" reports itself invalid from inside its own SetDisplayStyle. The dialog takes the
  // item off at once but must not free the control while its method is still on the stack.
  World().hook = [&](FakeValueCtrl& ctrl, const std::string& call) {
    if (ctrl.varId == "b" && call == "SetDisplayStyle(3)") {
      EXPECT_EQ(ctrl.owner->SetValidity("b", Variant(false)), S_OK);
    }
  };
  FakeValueCtrl* b = Ctrl("b");
  EXPECT_EQ(dlg->SetDisplayStyle(3), S_OK);
  EXPECT_EQ(Shown()[1], "-");
  EXPECT_EQ(World().Live("b"), nullptr) << "released once the style call returned";
  (void)b;
  World().hook = nullptr;
  // A rebuild from a type notification while an item's observer reports: every item goes.
  bool once = true;
  World().hook = [&](FakeValueCtrl& ctrl, const std::string& call) {
    // The flag is cleared before the rebuild starts, so the same call on the new control "a"
    // cannot start a second one.
    if (ctrl.varId == "a" && call == "SetDisplayStyle(4)" && std::exchange(once, false)) {
      EXPECT_EQ(dlg->Initialize("", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), S_OK);
    }
  };
  const int32_t passes = dlg->BuildPasses();
  EXPECT_EQ(dlg->SetDisplayStyle(4), S_OK);
  // The style call is no build, so this Initialize runs directly and counts one pass. All items
  // are replaced while SetDisplayStyle is still going through them.
  EXPECT_EQ(dlg->BuildPasses(), passes + 1);
  // "b", taken off above, is back, because the rebuild makes its items from the rows again.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "cond", "c", "b"}));
}

TEST_F(CallbackFixture, TypeCodesAndPlaceholderSequence) {
  // "x" belongs to another display and "sub" is a menu. The five entries therefore leave four, of
  // which three point to variables of this display.
  model->menuItems = {{"x", "other"}, {"a", "disp"}, {"__1", "disp"}, {"__2", "disp"}, {"sub", "disp"}};
  model->itemTypes["sub"] = ITEM_MENU;
  model->parameters["p1"] = {TYPE_DD_FLOAT, kREADWRITE};
  model->parameters["p2"] = {TYPE_DD_FLOAT, kREADWRITE};
  Rows(
      {{"a", PAR_VARIABLE, CTRL_VAR_EDIT}, {"__1", PAR_VARIABLE, CTRL_VAR_EDIT}, {"__2", PAR_VARIABLE, CTRL_VAR_EDIT}});
  ASSERT_EQ(Build(), S_OK);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a"}));
  ASSERT_EQ(dlg->MenuEntries().size(), 4u) << "menus are no variables";
  EXPECT_EQ(dlg->MenuEntries()[0].displayVariableIndex, -1) << "another display's";
  EXPECT_EQ(dlg->MenuEntries()[1].displayVariableIndex, 0);
  EXPECT_EQ(dlg->MenuEntries()[2].displayVariableIndex, 1);
  EXPECT_EQ(dlg->MenuEntries()[3].displayVariableIndex, 2);

  // The menu lists its variables: the placeholders take p1 and p2 and watch their types.
  Observer("menu", kMenuItemsExt)->Notify(MenuItemsExt({{"x", 0, 0}, {"a", 0, 0}, {"p1", 0, 0}, {"p2", 0, 0}}));
  EXPECT_EQ(dlg->VariableEntries()[1]->varId, "p1");
  EXPECT_EQ(dlg->VariableEntries()[2]->varId, "p2");
  EXPECT_EQ(Observer("p1", kType)->EnabledClients(), 1);
  const int32_t passes = dlg->BuildPasses();

  // Codes from 27 on are stored 7 higher, so 27 becomes 34, which is TYPE_DD_INT8_FP, and 28 below
  // becomes 35. The type comes from the notification, not from the float the model holds for "p1".
  Observer("p1", kType)->Notify(Variant(int32_t{27}));
  EXPECT_EQ(dlg->VariableEntries()[1]->varType, TYPE_DD_INT8_FP);
  EXPECT_EQ(dlg->BuildPasses(), passes + 1);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "p1"})) << "p2's type is not known yet";
  EXPECT_EQ(Ctrl("p1")->varType, TYPE_DD_INT8_FP);
  Observer("p1", kType)->Notify(Variant(int32_t{27}));
  EXPECT_EQ(dlg->BuildPasses(), passes + 1) << "the same type rebuilds nothing";
  Observer("p2", kType)->Notify(Variant(int32_t{28}));
  EXPECT_EQ(dlg->VariableEntries()[2]->varType, TYPE_DD_INT16_FP);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "p1", "p2"}));
  EXPECT_EQ(dlg->SetType(0, 7), S_OK) << "an index beyond the entries does nothing";
  // A negative index is ignored like one that is too large. The pass count shows that only the two
  // real type changes led to a rebuild.
  EXPECT_EQ(dlg->SetType(1, -1), S_OK);
  EXPECT_EQ(dlg->BuildPasses(), passes + 2);
  EXPECT_TRUE(dlg->MenuItemsExtObserver().IsEnabled(0));

  // Resolved to another variable: the old type observer goes, the new one comes.
  EXPECT_EQ(dlg->SetMenuItemsExt(MenuItemsExt({{"a", 0, 0}, {"p1", 0, 0}, {"q2", 0, 0}})), S_OK);
  EXPECT_EQ(dlg->VariableEntries()[2]->varId, "q2");
  EXPECT_EQ(Observer("p2", kType)->clients.size(), 0u);
  EXPECT_EQ(Observer("q2", kType)->EnabledClients(), 1);
  // The type learned for "p2" must not pass to "q2"; 0 marks it as unknown until the new observer
  // reports.
  EXPECT_EQ(dlg->VariableEntries()[2]->varType, 0);

  // Disconnect lets go of every observer it attached.
  EXPECT_EQ(dlg->Disconnect(), S_OK);
  EXPECT_TRUE(Observer("menu", kMenuItemsExt)->clients.empty());
  EXPECT_TRUE(Observer("q2", kType)->clients.empty());
  EXPECT_TRUE(Observer("a", kValidity)->clients.empty());
  EXPECT_TRUE(dlg->VariableEntries().empty());
}

TEST_F(CallbackFixture, NavigationGoesToTheFrameAndModulesAreLocked) {
  // A frame that records the paths it is asked to open, so the test can see which calls got
  // through.
  struct Frame final : kv::ComObject<Frame, ISTDGUIModuleNavigateCB> {
    std::vector<std::string> paths;
    HRESULT ReleaseNavigate() override { return S_OK; }
    HRESULT NavigateToPath(const std::string& path) override {
      paths.push_back(path);
      return S_OK;
    }
  };
  auto frame = kv::MakeCom<Frame>();
  // There is no frame yet, so the path is dropped with S_OK. It must not be kept and sent later:
  // "nowhere" is absent from the frame's record.
  EXPECT_EQ(dlg->NavigateToPath("nowhere"), S_OK);
  EXPECT_EQ(dlg->SetGenericDtmGuiPtr(frame.Get()), S_OK);
  // Null does not clear the frame set before, as the navigation below still reaches it.
  EXPECT_EQ(dlg->SetGenericDtmGuiPtr(nullptr), S_OK);
  // Starts from IBaseDisplayDlg, the interface value controls hold, to show that navigation can be
  // reached from there.
  auto nav = QueryAs<ISTDGUIModuleNavigateCB>(static_cast<IBaseDisplayDlg*>(dlg.Get()));
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->NavigateToPath("root/menu"), S_OK);
  EXPECT_EQ(frame->paths, (std::vector<std::string>{"root/menu"}));

  Rows({{"a", PAR_VARIABLE, CTRL_VAR_EDIT}, {"m", PAR_MODULE, CTRL_MOD_BUTTON}});
  ASSERT_EQ(Build(), S_OK);
  EXPECT_EQ(dlg->LockGUI(), S_OK);
  EXPECT_EQ(dlg->UnlockGUI(), S_OK);
  EXPECT_EQ(dlg->OnConnectionStatusChange("bus", 0), S_OK);
  EXPECT_EQ(dlg->OnLanguageIDChange(model.Get()), S_OK);
  // The module control gets the lock, the unlock and the connection status.
  const auto& m = Ctrl("m")->calls;
  EXPECT_NE(std::find(m.begin(), m.end(), "LockGUI"), m.end());
  EXPECT_NE(std::find(m.begin(), m.end(), "UnlockGUI"), m.end());
  EXPECT_NE(std::find(m.begin(), m.end(), "OnConnectionStatusChange(bus,0)"), m.end());
  const auto& a = Ctrl("a")->calls;
  // Locking is for modules alone, so a variable's control sees no LockGUI, while the language
  // change reaches it.
  EXPECT_EQ(std::find(a.begin(), a.end(), "LockGUI"), a.end());
  EXPECT_NE(std::find(a.begin(), a.end(), "OnLanguageIDChange"), a.end());
}

}  // namespace
}  // namespace kv::fparts
