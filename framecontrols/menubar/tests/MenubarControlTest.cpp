// The menu bar through IMenuBarCtrl: command identifiers and dispatch, graying, the enumeration
// popups against recording observers and processing, module menus, accelerators, menu height
// and the tool-bar variant.
#include <gtest/gtest.h>

#include <QAction>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QToolBar>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "displaycontrols/static/StaticCallbacks.h"
#include "framecontrols/menubar/EnumPopup.h"
#include "framecontrols/menubar/MenubarControl.h"
#include "genericframe/testsupport/FramePartModel.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace kv::fparts {
namespace {

using kv::gftest::EnumRows;
using kv::gftest::FakeObserverManager;
using kv::gftest::FramePartModel;
using kv::gftest::MenuRow;
using kv::gftest::MenuRows;
using kv::gftest::RecordingProcessing;
using kv::gui::test::RecordingFrameCommandSink;

// The class made available to the fixture through InProcessClasses. The row pairs the class
// identifier and both program identifiers with the function that creates an instance.
const kv::ComClassInfo kCallbackClasses[] = {
    {kv::display::kStaticStatusCallbackClsid,
     "ORVGui.StaticStatusCallback.1",
     kv::display::kStaticStatusCallbackProgId,
     "callback",
     &kv::CreateComInstance<kv::display::CStaticStatusCallback>,
     {}},
};

// Stands in for a module that owns its menu. It records the commands it is asked to run and
// answers state queries from a table the test fills.
class FakeMenuTarget final : public kv::ComObject<FakeMenuTarget, IModuleMenuTarget> {
public:
  std::vector<int32_t> executed;
  std::map<int32_t, std::pair<int16_t, int16_t>> states;  // id -> (check, enable)
  // The identifier arrives as a signed 16-bit number. The cast through uint16_t records
  // identifiers above 32767 as positive: 40000 would arrive as -25536 and is stored as 40000
  // again.
  HRESULT ExecuteCommand(int16_t id) override {
    executed.push_back(static_cast<uint16_t>(id));
    return S_OK;
  }
  // An identifier without an entry in states fails and leaves both outputs unwritten, so a caller
  // must look at the result before it reads them.
  HRESULT GetCommandState(int32_t id, int16_t* check, int16_t* enable) override {
    const auto it = states.find(id);
    if (it == states.end()) return E_FAIL;
    *check = it->second.first;
    *enable = it->second.second;
    return S_OK;
  }
};

// An item with neither children nor the separator flag. Inside a popup it becomes an entry; as a
// top-level position the control leaves it out, as ModuleMenusFromRowsAndFromTheModule shows.
ModuleMenuItem Command(const char* text, int32_t id) {
  ModuleMenuItem item;
  item.text = text;
  item.commandId = id;
  return item;
}
ModuleMenuItem Separator() {
  ModuleMenuItem item;
  item.separator = true;
  return item;
}
// A popup is recognised by its children and gets no command identifier here. The list is taken by
// value and moved into the item.
ModuleMenuItem Popup(const char* text, std::vector<ModuleMenuItem> children) {
  ModuleMenuItem item;
  item.text = text;
  item.children = std::move(children);
  return item;
}

// Wraps the values in a VT_I4 array, the form in which the list of valid values is sent to a
// popup. The order is kept, because the popup lists its entries in that order.
Variant IntArray(const std::vector<int32_t>& values) {
  SafeArray array(VT_I4, static_cast<uint32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(array.PutElement(static_cast<int32_t>(i), Variant(values[i])), S_OK);
  return Variant(std::move(array));
}

// Returns the texts of the widget's own actions in display order, without descending into
// submenus. A separator gives an empty string and the & of a mnemonic stays in the text, so
// expected lists must contain both.
std::vector<std::string> MenuTexts(const QWidget* menu) {
  std::vector<std::string> texts;
  for (QAction* action : menu->actions()) texts.push_back(action->text().trimmed().toStdString());
  return texts;
}

// Gives each test a control connected to a recording SDK manager and a model with a small menu. No
// menu is loaded in SetUp, so a test can change the model or initialize again before it calls
// Load().
class MenubarFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Manager and processing write to the same log. Tests therefore select lines by prefix with
    // CallsOf and clear the log before the step they want to examine.
    manager = kv::MakeCom<FakeObserverManager>(log);
    processing = kv::MakeCom<RecordingProcessing>(log);
    manager->processing = processing;
    model = kv::MakeCom<FramePartModel>();
    // "known" is the one module listed. The row that names "unknown" is there to produce a
    // disabled entry.
    model->modules = {"known"};
    model->parameterTypes["MODE"] = kv::guixml::TYPE_DD_ENUM8;
    model->enumItems["MODE"] = EnumRows({{"one", 1}, {"two", 2}, {"three", 3}});
    // A row holds label, kind, action and target. As the tests show, kind 0 opens a popup, 1
    // closes it, 2 is an item and 3 a separator. The actions are 0 for a dialog, 1 a module, 2 a
    // function, 3 a language and 4 an enumeration. Popup and separator rows take no command
    // number, but an enumeration takes one for each of its values: Open, Module, Other, Deep and
    // Plain are 1324 to 1328, Mode's three entries 1329 to 1331, and Deutsch is 1332.
    model->menubar = MenuRows({
        {"&File", 0},
        {"&Open", 2, 0, "dlg1"},
        {"Module", 2, 1, "known"},
        {"Other", 2, 1, "unknown"},
        {"Sub", 0},
        {"Deep", 2, 2, "fn2"},
        {"", 1},
        {"", 3},
        {"", 1},
        {"Plain", 2, 2, "fn"},
        {"Mode", 0, 4, "", "m1", "MODE"},
        {"", 1},
        {"Deutsch", 2, 3, "de"},
    });
    control = kv::MakeCom<CMenubarControl>();
    // Status 0 makes the popups use identifiers of data set 1, such as id(1,MODE). Status 1
    // selects data set 0 instead.
    ASSERT_EQ(control->Initialize(nullptr, Manager(), 0), S_OK);
  }
  // The control keeps a plain pointer to sink, and sink is declared after control, so it would be
  // destroyed first. Releasing the control here ends its use of the sink in time. Widgets queued
  // for deletion are then deleted while the rest of the fixture still exists.
  void TearDown() override {
    control.Reset();
    kv::gui::FlushDeferredDeletes();
  }
  // Starts the height at -1, so that a load which does not write it can be told from one that
  // reports a real height.
  HRESULT Load() {
    int32_t height = -1;
    const HRESULT hr = control->LoadDtmMenu(model.Get(), &sink, &height);
    loadedHeight = height;
    return hr;
  }
  // Returns the observer for MODE in data set 1. The kinds a popup attaches to are 5, 14, 8 and 1.
  // It suits a control initialized with status 0; the online test asks the manager for data set 0
  // itself.
  kv::gftest::RecordingObserver* Observer(int32_t kind) { return manager->Observer(1, "MODE", kind); }
  // The cast through ISDKManager fixes which base class supplies the IUnknown pointer that
  // Initialize receives.
  IUnknown* Manager() const { return static_cast<ISDKManager*>(manager.Get()); }
  // Sends a popup the four notifications it needs before it is enabled: 1 for kinds 5 and 14, the
  // current value for kind 1 and the valid values for kind 8. Call it after Load(), which is when
  // the popups attach their observers.
  void MakeReady(const std::vector<int32_t>& valid, int32_t value) {
    Observer(5)->Notify(Variant(int32_t{1}));
    Observer(14)->Notify(Variant(int32_t{1}));
    Observer(1)->Notify(Variant(value));
    Observer(8)->Notify(IntArray(valid));
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  kv::gui::InProcessClasses classes{kCallbackClasses};
  std::shared_ptr<kv::gftest::CallLog> log = std::make_shared<kv::gftest::CallLog>();
  kv::ComPtr<FakeObserverManager> manager;
  kv::ComPtr<RecordingProcessing> processing;
  kv::ComPtr<FramePartModel> model;
  kv::ComPtr<CMenubarControl> control;
  RecordingFrameCommandSink sink;
  int32_t loadedHeight = -1;
};

// Checks the numbering of the command table, the shape of the bar built from the rows, and what
// each kind of action sends to the sink.
TEST_F(MenubarFixture, CommandsAreNumberedFrom1324AndDispatchedByAction) {
  ASSERT_EQ(Load(), S_OK);
  const auto& commands = control->Commands();
  ASSERT_EQ(commands.size(), 9u);  // five items, three entries of the popup, one more item
  EXPECT_EQ(commands[0].id, "dlg1");
  // Entries 5 to 7 belong to the first popup, so its first command is 1324 + 5 = 1329. Each entry
  // holds the value it writes, and the last one holds 3.
  EXPECT_EQ(commands[5].popupIndex, 0);
  EXPECT_EQ(commands[7].enumValue, 3);
  EXPECT_EQ(commands[8].id, "de");
  EXPECT_EQ(control->Popup(0)->FirstCommand(), 1329);

  EXPECT_EQ(MenuTexts(control->MenuBar()), (std::vector<std::string>{"&File", "Plain", "Mode", "Deutsch"}));
  QMenu* file = control->MenuBar()->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  // The closing empty text is the separator row. Deep is missing because it sits one level down,
  // in Sub.
  EXPECT_EQ(MenuTexts(file), (std::vector<std::string>{"&Open", "Module", "Other", "Sub", ""}));
  EXPECT_EQ(control->MenuBar()->actions()[1]->menu(), nullptr);  // a plain command on the bar
  EXPECT_TRUE(control->ActionOf(1325)->isEnabled());
  EXPECT_FALSE(control->ActionOf(1326)->isEnabled());  // a module the description does not know

  control->ActionOf(1324)->trigger();
  control->ActionOf(1325)->trigger();
  control->ActionOf(1327)->trigger();
  // 1332 is entry 8, the language item. Calling OnCommand directly takes the same route as
  // triggering the action.
  control->OnCommand(1332);
  // This identifier lies outside the command table, yet it is handled and reaches the sink as
  // Help(0).
  control->OnCommand(0xE146);
  control->OnCommand(1400);  // outside the table, no module: nothing
  EXPECT_EQ(sink.commands, (std::vector<std::string>{"CallFunction(dlg1)", "ShowModule(known)", "CallFunction(fn2)",
                                                     "SetLanguage(de)", "Help(0)"}));
}

// A missing height pointer gives E_POINTER, a missing model S_FALSE with an empty bar, and an
// error from the model is passed on unchanged with an empty command table.
TEST_F(MenubarFixture, LoadingWithoutAModelOrWithAFailingOne) {
  EXPECT_EQ(control->LoadDtmMenu(nullptr, &sink, nullptr), E_POINTER);
  int32_t height = 0;
  EXPECT_EQ(control->LoadDtmMenu(nullptr, &sink, &height), S_FALSE);
  EXPECT_TRUE(control->MenuBar()->actions().isEmpty());
  model->fail["GetMenubarItems"] = E_ACCESSDENIED;
  EXPECT_EQ(control->LoadDtmMenu(model.Get(), &sink, &height), E_ACCESSDENIED);
  EXPECT_TRUE(control->Commands().empty());
  // A null height still builds the menu.
  model->fail.clear();
  EXPECT_EQ(control->LoadDtmMenu(model.Get(), &sink, nullptr), E_POINTER);
  EXPECT_EQ(control->Commands().size(), 9u);
}

// Two popups on the same parameter share its observers and are told apart by callback identifier
// alone. The second popup starts at 1 * 128, so its four bindings are 128 to 131, attached in the
// same order as 0 to 3 of the first.
TEST_F(MenubarFixture, PopupObserversUsePopupIndexTimes128PlusBinding) {
  model->menubar = MenuRows({{"A", 0, 4, "", "m1", "MODE"}, {"", 1}, {"B", 0, 4, "", "m1", "MODE"}, {"", 1}});
  ASSERT_EQ(Load(), S_OK);
  const std::vector<std::string> attaches = log->CallsOf("id(1,MODE).");
  std::vector<std::string> expected;
  for (const char* line : {"id(1,MODE).5.Attach(0)=1", "id(1,MODE).14.Attach(1)=1", "id(1,MODE).8.Attach(2)=1",
                           "id(1,MODE).1.Attach(3)=1", "id(1,MODE).5.Attach(128)=2", "id(1,MODE).14.Attach(129)=2",
                           "id(1,MODE).8.Attach(130)=2", "id(1,MODE).1.Attach(131)=2"})
    expected.push_back(line);
  std::vector<std::string> got;
  // Other calls on these observers are logged under the same prefix, so just the attach lines are
  // kept for the comparison.
  for (const std::string& line : attaches)
    if (line.find(".Attach(") != std::string::npos) got.push_back(line);
  EXPECT_EQ(got, expected);
  // Both popups are clients of this one observer. Disconnect must detach each of them, or a
  // notification could still arrive for a popup that is no longer bound.
  EXPECT_EQ(Observer(5)->EnabledClients(), 2);
  EXPECT_EQ(control->Disconnect(), S_OK);
  EXPECT_EQ(Observer(5)->EnabledClients(), 0);
  EXPECT_FALSE(control->Popup(0)->Bound());
}

// Follows one popup from disabled to enabled and back. The valid list decides which entries are
// shown and in what order, and the entries' commands are rewritten to match.
TEST_F(MenubarFixture, APopupIsEnabledOnlyWhenAllFourAreKnown) {
  ASSERT_EQ(Load(), S_OK);
  CEnumPopup* popup = control->Popup(0);
  auto enabled = [&] { return popup->Menu()->menuAction()->isEnabled(); };
  EXPECT_FALSE(enabled());
  Observer(5)->Notify(Variant(int32_t{1}));
  Observer(14)->Notify(Variant(int32_t{1}));
  Observer(1)->Notify(Variant(int32_t{2}));
  EXPECT_FALSE(enabled());
  Observer(8)->Notify(IntArray({3, 1, 7}));  // 7 has no entry
  ASSERT_TRUE(enabled());
  EXPECT_EQ(MenuTexts(popup->Menu()), (std::vector<std::string>{"three", "one"}));
  // The current value is 2, which the valid list lacks, so the first entry, three, is not checked.
  EXPECT_FALSE(popup->Menu()->actions()[0]->isChecked());
  // Command identifiers belong to positions, not to values. After the list 3, 1 command 1329
  // writes 3 and 1330 writes 1, although they were built for 1 and 2.
  EXPECT_EQ(control->Commands()[5].enumValue, 3);  // entry 0 of the popup now writes 3
  EXPECT_EQ(control->Commands()[6].enumValue, 1);

  Observer(1)->Notify(Variant(int32_t{3}));
  EXPECT_TRUE(popup->Menu()->actions()[0]->isChecked());
  // A null value does not clear the current value; the popup keeps the last one, 3.
  Observer(1)->Notify(Variant::Null());
  EXPECT_EQ(popup->CurrentValue(), 3);
  // Withdrawing one of the four conditions is enough to disable the popup again.
  Observer(5)->Notify(Variant(int32_t{0}));
  EXPECT_FALSE(enabled());
  // The popup stays in its place on the bar.
  EXPECT_EQ(control->MenuBar()->actions()[2]->menu(), popup->Menu());
}

// The popup has three command numbers, 1329 to 1331, one for each enumeration value. Four valid
// values would need a fourth, 1332, which is the language item, so the list is cut at three
// entries and command 8 stays untouched.
TEST_F(MenubarFixture, ValuesListedTwiceNeverReachTheNextCommand) {
  ASSERT_EQ(Load(), S_OK);
  MakeReady({1, 1, 1, 1}, 1);
  EXPECT_EQ(control->Popup(0)->Menu()->actions().size(), 3);
  EXPECT_EQ(control->Commands()[8].id, "de");
  EXPECT_EQ(control->Commands()[8].enumValue, 0);
}

// A write is a fixed sequence: start the menu, enter the object, execute with the value, exit the
// object, exit the menu. Each step names the menu m1, and the inner three also name the parameter.
TEST_F(MenubarFixture, ChoosingAnEntryWritesThroughTheFiveMenuSteps) {
  ASSERT_EQ(Load(), S_OK);
  MakeReady({3, 1}, 3);
  log->Clear();
  // With the valid list 3, 1 the second position is 1329 + 1 = 1330 and stands for the value 1.
  control->ActionOf(1330)->trigger();  // "one"
  EXPECT_EQ(log->CallsOf("Processing."),
            (std::vector<std::string>{
                "Processing.StartMenu(id(1,m1))", "Processing.EnterMenuObject(id(1,m1),id(1,MODE))",
                "Processing.ExecuteMenuObject(id(1,m1),id(1,MODE),3:1,null)",
                "Processing.ExitMenuObject(id(1,m1),id(1,MODE),null)", "Processing.ExitMenu(id(1,m1))"}));
  // Without an SDK manager nothing is written.
  EXPECT_EQ(control->Disconnect(), S_OK);
  log->Clear();
  control->OnCommand(1330);
  EXPECT_TRUE(log->CallsOf("Processing.").empty());
}

TEST_F(MenubarFixture, OnlinePopupsObserveAndWriteTheOnlineDataSet) {
  // This second Initialize must come before Load(), because the popups attach to the data set
  // chosen at that time.
  EXPECT_EQ(control->Initialize(nullptr, Manager(), 1), S_OK);
  ASSERT_EQ(Load(), S_OK);
  manager->Observer(0, "MODE", 5)->Notify(Variant(int32_t{1}));
  manager->Observer(0, "MODE", 14)->Notify(Variant(int32_t{1}));
  manager->Observer(0, "MODE", 1)->Notify(Variant(int32_t{1}));
  manager->Observer(0, "MODE", 8)->Notify(IntArray({1}));
  EXPECT_TRUE(control->Popup(0)->Ready());
  log->Clear();
  control->OnCommand(1329);
  EXPECT_EQ(log->CallsOf("Processing.StartMenu"), (std::vector<std::string>{"Processing.StartMenu(id(0,m1))"}));
}

// Covers both ways a module gets a menu. Rows from the model extend the command table and go to
// the frame's sink; a menu the module describes itself keeps its own identifiers and goes to its
// target.
TEST_F(MenubarFixture, ModuleMenusFromRowsAndFromTheModule) {
  ASSERT_EQ(Load(), S_OK);
  model->modulebars["trend"] = MenuRows({{"Start", 2, 2, "startFn"}, {"More", 0}, {"Stop", 2, 2, "stopFn"}, {"", 1}});
  // The rows are placed in a popup titled with the module's identifier. They continue after the
  // nine existing commands: Start is 1333 and Stop 1334, while the popup row More takes no number.
  ASSERT_EQ(control->LoadModuleMenu(model.Get(), &sink, "trend"), S_OK);
  EXPECT_EQ(MenuTexts(control->MenuBar()).back(), "trend");
  control->OnCommand(1334);
  EXPECT_EQ(sink.commands.back(), "CallFunction(stopFn)");

  auto target = kv::MakeCom<FakeMenuTarget>();
  kv::gui::ResourceModule resources("module");
  ModuleMenuDescription description;
  description.menuId = 300;
  description.positions = {
      Popup("&Tools", {Command("Zero", 30001), Separator(), Popup("Sub", {Command("Deep", 30002)})}),
      Command("NotAPopup", 30009)};
  description.acceleratorId = 301;
  description.accelerators = {{"Ctrl+F5", 30001}};
  // Without a resource library or a target the call answers S_FALSE.
  EXPECT_EQ(control->LoadModuleMenuH(nullptr, 300, 301, &description, target.Get()), S_FALSE);
  EXPECT_EQ(control->LoadModuleMenuH(&resources, 300, 301, &description, nullptr), S_FALSE);
  ASSERT_EQ(control->LoadModuleMenuH(&resources, 300, 301, &description, target.Get()), S_OK);
  EXPECT_EQ(MenuTexts(control->MenuBar()).back(), "&Tools");
  // A top-level position without children is left out, so no action exists for its identifier.
  EXPECT_EQ(control->ActionOf(30009), nullptr);

  // Each pair is check state, then enable state, with -1 (VARIANT_TRUE) for true. 30001 becomes
  // disabled, 30002 enabled and checked.
  target->states = {{30001, {0, 0}}, {30002, {-1, -1}}};
  control->RefreshModuleCommands();
  EXPECT_FALSE(control->ActionOf(30001)->isEnabled());
  EXPECT_TRUE(control->ActionOf(30002)->isChecked());

  control->ActionOf(30002)->trigger();
  // A key is translated when the message lies in 256 to 264 and the combination is in the
  // accelerator table. 512 fails the first condition, Ctrl+F6 the second. The shortcut reaches
  // 30001 although its menu entry has just been disabled.
  EXPECT_TRUE(control->TranslateAccelerator(256, QKeyCombination(Qt::CTRL, Qt::Key_F5).toCombined()));
  EXPECT_FALSE(control->TranslateAccelerator(512, QKeyCombination(Qt::CTRL, Qt::Key_F5).toCombined()));
  EXPECT_FALSE(control->TranslateAccelerator(256, QKeyCombination(Qt::CTRL, Qt::Key_F6).toCombined()));
  EXPECT_EQ(target->executed, (std::vector<int32_t>{30002, 30001}));
  // The frame's host routes keys through the interface.
  const auto keys = kv::QueryAs<kv::dtm::IMenuKeyTranslation>(static_cast<kv::dtm::IMenuBarCtrl*>(control.Get()));
  // Through the interface the call returns S_OK in both cases; whether the key was translated is
  // reported in the output flag alone.
  ASSERT_TRUE(keys);
  bool translated = false;
  ASSERT_EQ(keys->TranslateAccelerator(256, QKeyCombination(Qt::CTRL, Qt::Key_F5).toCombined(), &translated), S_OK);
  EXPECT_TRUE(translated);
  ASSERT_EQ(keys->TranslateAccelerator(256, QKeyCombination(Qt::CTRL, Qt::Key_F6).toCombined(), &translated), S_OK);
  EXPECT_FALSE(translated);
  EXPECT_EQ(target->executed, (std::vector<int32_t>{30002, 30001, 30001}));
  // Commands of the table still go to the frame.
  control->OnCommand(1324);
  EXPECT_EQ(sink.commands.back(), "CallFunction(dlg1)");

  // Once the module menu is removed its target gets no more commands, so the count stays at three.
  ASSERT_EQ(control->RemoveModuleMenu("tools"), S_OK);
  control->OnCommand(30001);
  EXPECT_EQ(target->executed.size(), 3u);
}

// The sink hears of a height only when it differs from the last known one. LoadDtmMenu returns the
// first height directly, so neither loading nor the first resize produces a report.
TEST_F(MenubarFixture, MenuHeightIsReportedWhenItChanges) {
  ASSERT_EQ(Load(), S_OK);
  EXPECT_GT(loadedHeight, 0);
  EXPECT_EQ(loadedHeight, control->MenuBar()->sizeHint().height());
  QWidget* widget = nullptr;
  EXPECT_EQ(control->GetWidget(&widget), S_OK);
  widget->resize(400, 60);
  EXPECT_TRUE(sink.commands.empty());
  // QRect::bottom() is top + height - 1, so the last row of a widget 60 high is 59.
  EXPECT_EQ(control->MenuBar()->geometry().bottom(), 59);  // the bar sits at the bottom
  QFont big = control->MenuBar()->font();
  big.setPixelSize(40);
  control->MenuBar()->setFont(big);
  widget->resize(420, 80);
  const int32_t height = control->MenuBar()->sizeHint().height();
  // Guards the next check: if the larger font left the height as it was, there would be no report
  // to expect.
  ASSERT_NE(height, loadedHeight);
  EXPECT_EQ(sink.commands, (std::vector<std::string>{"MenuHeightChanged(" + std::to_string(height) + ")"}));
  EXPECT_EQ(control->MenuHeight(), height);
}

// Buttons can be added once LoadToolbarImageList has made the tool bar; before that AddButton
// answers S_FALSE. The second half builds a tool bar from the menu rows instead.
TEST_F(MenubarFixture, ToolBarVariant) {
  EXPECT_EQ(control->AddButton("x", 1, &sink, 4, 0), S_FALSE);  // no tool bar yet
  kv::gui::ResourceModule resources("module");
  resources.AddPicture(140, [] {
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(QColor(40, 120, 200));
    return strip;
  });
  EXPECT_EQ(control->LoadToolbarImageList(&sink, nullptr, 140, 16, 1, 0xFF), S_FALSE);
  ASSERT_EQ(control->LoadToolbarImageList(&sink, &resources, 140, 16, 1, 0xFF), S_OK);
  EXPECT_EQ(control->ToolBar()->objectName().toStdString(), "DTM Toolbar");
  ASSERT_EQ(Load(), S_OK);
  // The 32-pixel strip holds two 16-pixel images, so image 1 is the second. Button number 4
  // becomes command 1324 + 4 = 1328, the Plain row, which calls fn.
  ASSERT_EQ(control->AddToolbarButton(1, 4, &sink, 4, 0), S_OK);
  control->ActionOf(1328)->trigger();
  EXPECT_EQ(sink.commands.back(), "CallFunction(fn)");
  // AddButton uses the identifier as given, without adding 1324. The doubled & stands for a
  // literal one, and state 0 lacks the 4 that makes a button enabled.
  ASSERT_EQ(control->AddButton("Save && Exit", 5000, &sink, 0, 0), S_OK);
  EXPECT_EQ(control->ActionOf(5000)->text().toStdString(), "Save & Exit");
  EXPECT_FALSE(control->ActionOf(5000)->isEnabled());
  int32_t width = 0, height = 0;
  EXPECT_EQ(control->GetMaxSize(&width, &height), S_OK);
  EXPECT_EQ(width, control->ToolBar()->sizeHint().width());

  // Built from the rows: each top-level popup becomes a text button with an inactive record.
  auto tools = kv::MakeCom<CMenubarControl>();
  ASSERT_EQ(tools->LoadImageList(model.Get(), &sink, &resources, 140, 16, 1, 0xFF), S_OK);
  std::vector<std::string> dropdowns;
  for (const MenuCommand& command : tools->Commands())
    if (command.inactive && command.dropdown) dropdowns.push_back(command.dropdown->title().toStdString());
  EXPECT_EQ(dropdowns, (std::vector<std::string>{"&File", "Mode"}));
  // Only the popups File and Mode get buttons; the top-level items Plain and Deutsch do not. The
  // button text drops the mnemonic, while the dropdown's title keeps it.
  EXPECT_EQ(MenuTexts(tools->ToolBar()), (std::vector<std::string>{"File", "Mode"}));
  tools.Reset();
}

// In the state value 4 means enabled, 1 checked and 8 hidden, so 5 is an enabled, checked button
// and 8 alone is both hidden and disabled.
TEST_F(MenubarFixture, ToolBarButtonsByCommandIdentifier) {
  kv::gui::ResourceModule resources("module");
  resources.AddPicture(140, [] { return QImage(32, 16, QImage::Format_RGB32); });
  resources.AddString(1326, "Read from device");
  ASSERT_EQ(control->LoadToolbarImageList(&sink, &resources, 140, 16, 1, 0xFF), S_OK);
  ASSERT_EQ(control->AddToolbarButton(0, 2, &sink, 4, 0), S_OK);   // command 1326
  ASSERT_EQ(control->AddButton("Lock", 7000, &sink, 5, 2), S_OK);  // a check button, checked
  ASSERT_EQ(control->AddButton("Hidden", 7001, &sink, 8, 0), S_OK);

  struct Case {
    int32_t id;
    int32_t result;
    bool enabled, checked;
  } const before[] = {{1326, 0, true, false}, {7000, 0, true, true}, {7001, 0, false, false}, {2, 1, false, false}};
  // The last case uses 2, the number the first button was added with, not its identifier 1326. It
  // answers 1, and both flags keep their starting value false.
  for (const Case& c : before) {
    bool enabled = false, checked = false;
    EXPECT_EQ(control->IsButtonEnabled(c.id, &enabled), c.result) << c.id;
    EXPECT_EQ(control->IsButtonChecked(c.id, &checked), c.result) << c.id;
    EXPECT_EQ(enabled, c.enabled) << c.id;
    EXPECT_EQ(checked, c.checked) << c.id;
  }
  EXPECT_FALSE(control->ActionOf(7001)->isVisible());

  EXPECT_EQ(control->EnableButton(1326, false), 0);
  EXPECT_EQ(control->CheckButton(1326, true), 0);
  EXPECT_EQ(control->CheckButton(7000, false), 0);
  EXPECT_EQ(control->EnableButton(2, true), 1);  // a number, not the button's identifier
  EXPECT_EQ(control->CheckButton(99, true), 1);
  // Starts as true so that the false read next must have been written by the call.
  bool state = true;
  EXPECT_EQ(control->IsButtonEnabled(1326, &state), 0);
  EXPECT_FALSE(state);
  EXPECT_EQ(control->IsButtonChecked(1326, &state), 0);
  EXPECT_TRUE(state);
  EXPECT_EQ(control->IsButtonChecked(7000, &state), 0);
  EXPECT_FALSE(state);

  // Tips come from the tip library's strings by command identifier, and go with it.
  control->SetToolTipInstance(&resources);
  // The buttons existed before the library was set, so setting it also updates the tips of buttons
  // already on the bar.
  EXPECT_EQ(control->ActionOf(1326)->toolTip().toStdString(), "Read from device");
  control->ClearToolTipInstance();
  // Without the library this button has no text to fall back on and its tip is empty, while Lock
  // shows its own text.
  EXPECT_EQ(control->ActionOf(1326)->toolTip().toStdString(), "");
  EXPECT_EQ(control->ActionOf(7000)->toolTip().toStdString(), "Lock");
}

TEST_F(MenubarFixture, BarPicture) {
  ASSERT_EQ(Load(), S_OK);
  MakeReady({1, 2, 3}, 2);
  QWidget* widget = nullptr;
  EXPECT_EQ(control->GetWidget(&widget), S_OK);
  widget->resize(360, loadedHeight);
  widget->show();
  EXPECT_FALSE(kv::gui::test::GrabPng(widget, "menubar").empty());
  QMenu* mode = control->Popup(0)->Menu();
  // The popup is never opened here, so it is given its natural size before it is drawn.
  mode->adjustSize();
  EXPECT_FALSE(kv::gui::test::GrabPng(mode, "menubar_enum_popup").empty());
}

TEST(MenubarRules, TitlesAreCentredAndTwoPixelsWiderThanTheirText) {
  struct Case {
    int32_t left, top, width, height, textWidth, textHeight;
    int32_t x, y;
  } const cases[] = {
      {10, 0, 42, 19, 40, 13, 11, 3},  // 1 and 3
      {0, 2, 43, 20, 40, 15, 2, 5},    // 1.5 and 2.5 round away from zero
      {5, 0, 30, 10, 40, 14, 0, -2},   // a text wider than its item
  };
  // In the second case x is 0 + 1.5 rounded to 2, and y is 2 + 2.5 rounded to 5; cutting off the
  // fraction would give 1 and 4. In the third the text is larger than the item, so the offsets are
  // -5 and -2 and the results 0 and -2.
  for (const Case& c : cases) {
    const TitlePlace place = PlaceTitle(c.left, c.top, c.width, c.height, c.textWidth, c.textHeight);
    EXPECT_EQ(place.x, c.x) << c.width;
    EXPECT_EQ(place.y, c.y) << c.width;
  }
  EXPECT_EQ(TitleWidth(40), 42);
}

// The title is measured and drawn as File, without its &. Under the mouse it gets a light edge at
// the top and left and a shadow edge at the right and bottom.
TEST_F(MenubarFixture, TheTitleUnderTheMouseIsFramedRaisedAndTitlesShowNoMnemonics) {
  ASSERT_EQ(Load(), S_OK);
  QMenuBar* bar = control->MenuBar();
  bar->adjustSize();
  QAction* file = bar->actions().front();
  const QRect item = bar->actionGeometry(file);
  ASSERT_FALSE(item.isEmpty());
  const QString shown = QStringLiteral("File");
  EXPECT_EQ(item.width(),
            QFontMetrics(QFontDatabase::systemFont(QFontDatabase::TitleFont)).horizontalAdvance(shown) + 2);

  // One title drawn cold and hot.
  QStyleOptionMenuItem option;
  option.initFrom(bar);
  option.rect = QRect(0, 0, item.width(), item.height());
  option.text = file->text();
  option.menuItemType = QStyleOptionMenuItem::Normal;
  option.state = QStyle::State_Enabled;
  QImage cold(option.rect.size(), QImage::Format_RGB32);
  QImage hot(option.rect.size(), QImage::Format_RGB32);
  // The cold image must come first, because the selected state is added to the shared option and
  // stays there. The painter ends with each pass, before the pixels are read.
  for (QImage* image : {&cold, &hot}) {
    if (image == &hot) option.state |= QStyle::State_Selected;
    QPainter painter(image);
    bar->style()->drawControl(QStyle::CE_MenuBarItem, &option, &painter, bar);
  }
  const QRgb face = option.palette.color(QPalette::Button).rgb();
  const QRgb light = kv::gui::SystemColor(kv::gui::COLOR_BTNHIGHLIGHT).rgb();
  const QRgb shadow = kv::gui::SystemColor(kv::gui::COLOR_BTNSHADOW).rgb();
  // The images are not filled beforehand, so finding the face colour in two opposite corners shows
  // that the style paints the background itself.
  EXPECT_EQ(cold.pixel(0, 0), face);
  EXPECT_EQ(cold.pixel(cold.width() - 1, cold.height() - 1), face);
  EXPECT_EQ(hot.pixel(0, 0), light);
  EXPECT_EQ(hot.pixel(hot.width() / 2, 0), light);
  EXPECT_EQ(hot.pixel(0, hot.height() / 2), light);
  EXPECT_EQ(hot.pixel(hot.width() - 1, hot.height() / 2), shadow);
  EXPECT_EQ(hot.pixel(hot.width() / 2, hot.height() - 1), shadow);
}

// A container may delete the widget while the control is still referenced. Its actions then read
// as null, but commands, notifications and a new load must go on working.
TEST_F(MenubarFixture, AWidgetDestroyedByItsContainerLeavesTheControlWorking) {
  ASSERT_EQ(Load(), S_OK);
  auto target = kv::MakeCom<FakeMenuTarget>();
  kv::gui::ResourceModule resources("module");
  ModuleMenuDescription description;
  description.positions = {Popup("Tools", {Command("Zero", 30001)})};
  ASSERT_EQ(control->LoadModuleMenuH(&resources, 0, 0, &description, target.Get()), S_OK);
  QWidget* widget = nullptr;
  EXPECT_EQ(control->GetWidget(&widget), S_OK);
  delete widget;
  EXPECT_EQ(control->ActionOf(30001), nullptr);
  target->states = {{30001, {0, 0}}};
  // The module's command is still known although its action is gone, so the refresh has to pass
  // over it.
  control->RefreshModuleCommands();
  MakeReady({1, 2}, 1);
  control->OnCommand(1324);
  EXPECT_EQ(sink.commands.back(), "CallFunction(dlg1)");
  int32_t height = 0;
  EXPECT_EQ(control->LoadDtmMenu(model.Get(), &sink, &height), S_OK);
  // The widget is not created again, not even by the load just before, so asking for it fails.
  EXPECT_EQ(control->GetWidget(&widget), E_UNEXPECTED);
}

// The property starts as true, and setting it marks the control as changed.
TEST(QXMenu, EnabledProperty) {
  auto menu = kv::MakeCom<CQXMenu>();
  int16_t enabled = 0;
  EXPECT_EQ(menu->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(menu->put_Enabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(menu->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  EXPECT_TRUE(menu->Dirty());
  menu.Reset();
  // This test has no fixture to do it, so it deletes the queued widget itself after the control is
  // released.
  kv::gui::FlushDeferredDeletes();
}

}  // namespace
}  // namespace kv::fparts
