// The navigation panel through INavigationCtrl: modules and their columns, the reports to the
// command sink, image lists and bad identifiers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QScrollBar>
#include <QTabBar>
#include <QToolTip>
#include <QTreeView>
#include <QWidget>

#include <string>
#include <vector>

#include "framecontrols/navigation/NavigationCtrl.h"
#include "genericframe/testsupport/FramePartModel.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace kv::fparts {
namespace {

using kv::dtm::INavigationCtrl;
using kv::gftest::FramePartModel;
using kv::gui::test::RecordingFrameCommandSink;

// Drives the navigation panel through its control interface and checks three things: the result
// codes, the state of the trees behind the tabs, and the commands that reach a recording sink. The
// fixture connects a model with settable features and labels to a new control, whose command
// target is the sink. Tests usually build a small module, clear the sink, act, then compare the
// recorded lines with texts made by Nav, so message, module and item must match in order. Two
// closing tests cover number parsing and panel geometry without a control.
std::string Nav(int32_t message, int32_t module, int32_t item) {
  return "Navigate(" + std::to_string(message) + "," + std::to_string(module) + "," + std::to_string(item) + ")";
}

// Holds one control per test with its model and sink. The asserts in SetUp end a test at once when
// the control can't be initialized or connected, because nothing after that would mean anything.
class NavigationFixture : public ::testing::Test {
protected:
  void SetUp() override {
    model = kv::MakeCom<FramePartModel>();
    control = kv::MakeCom<NavigationCtrl>();
    ASSERT_EQ(control->Initialize(model.Get(), nullptr), S_OK);
    ASSERT_EQ(control->SetCmdHandlerWnd(&sink), S_OK);
  }
  // Releases the control while the sink and the model still exist. Members are destroyed in
  // reverse order of declaration, so without this step the sink would go before the control that
  // was given its address. The flush comes after the release, so that deletions it postponed are
  // carried out within the same test.
  void TearDown() override {
    control.Reset();
    kv::gui::FlushDeferredDeletes();
  }
  // Returns the number the control assigned, which the other calls take as their module argument.
  // The result is checked with EXPECT, so a failure is recorded but the test runs on with whatever
  // number was written.
  int32_t AddModule(const std::string& moduleId, const std::string& label = "Tab") {
    int32_t number = -1;
    EXPECT_EQ(control->AddModule("", label, 0, "de", moduleId, &number), S_OK);
    return number;
  }
  // Module "params": root(0) { a(1) { a1(2) { a1x(3) } a2(4) } b(5) }
  int32_t BuildParams() {
    // Handles follow insertion order, so the literal parents 0, 1, 2, 1, 0 below are the handles
    // of items inserted earlier, and h is only a place for the output. Adding or moving an
    // insertion shifts the numbers 0 to 5 that the tests use directly.
    const int32_t m = AddModule("params", "Parameters");
    int32_t h = -1;
    EXPECT_EQ(control->AddRootMenu(m, "root", "Device", 0, 1, &h), S_OK);
    EXPECT_EQ(control->InsertTreeItem(m, 0, "a", "Basic settings", 0, 1, &h), S_OK);
    EXPECT_EQ(control->InsertTreeItem(m, 1, "a1", "Measurement", 0, 1, &h), S_OK);
    EXPECT_EQ(control->InsertTreeItem(m, 2, "a1x", "Pressure", 2, 3, &h), S_OK);
    EXPECT_EQ(control->InsertTreeItem(m, 1, "a2", "Damping", 2, 3, &h), S_OK);
    EXPECT_EQ(control->InsertTreeItem(m, 0, "b", "Diagnosis", 2, 1, &h), S_OK);
    return m;
  }

  kv::ComPtr<FramePartModel> model;
  kv::ComPtr<NavigationCtrl> control;
  RecordingFrameCommandSink sink;
};

TEST_F(NavigationFixture, ModuleColumnsFollowTheModuleFeatures) {
  // Each case names its features and the widths expected for label, value and unit. The value
  // "Disabled" must match in case, as "disabled" leaves 100 and 80 in place. A width text of
  // twelve characters is ignored although it would read as 300, whereas "abc" is accepted and
  // yields 0.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> features;
    std::vector<int32_t> widths;
  } cases[] = {
      {"defaults", {}, {250, 100, 80}},
      {"no value and unit", {{"TreeValueUnitColumnsShow", "Disabled"}}, {250, 0, 0}},
      {"other case shows them", {{"TreeValueUnitColumnsShow", "disabled"}}, {250, 100, 80}},
      {"widths", {{"InitialTreeColumnLabelWidth", "300"}, {"InitialTreeColumnUnitWidth", "120"}}, {300, 100, 120}},
      {"twelve characters keep the default", {{"InitialTreeColumnLabelWidth", "000000000300"}}, {250, 100, 80}},
      {"no digits give 0", {{"InitialTreeColumnLabelWidth", "abc"}}, {0, 100, 80}},
  };
  for (const Case& c : cases) {
    // The case name doubles as the module identifier, and features are keyed by identifier and
    // feature name. A feature set for one case therefore can't influence a later one, although all
    // cases share the same model and control.
    const std::string moduleId = c.name;
    // Features have to be in the model before the module is added, since the widths are checked
    // right after AddModule with no further call to refresh them.
    for (const auto& [name, value] : c.features) model->features[{moduleId, name}] = value;
    const int32_t m = AddModule(moduleId);
    EXPECT_EQ(control->ColumnWidths(m), c.widths) << c.name;
    auto* view = static_cast<QTreeView*>(control->TreeWidget(m));
    EXPECT_EQ(view->isColumnHidden(1), c.widths[1] == 0) << c.name;
  }
  // Only two of the three header labels are supplied. The unit column then shows its own key,
  // "naviColumnHeadUnit", which is the fall-back for a label the model doesn't know.
  model->guiLabels = {{"naviColumnHeadLabel", "Label"}, {"naviColumnHeadValue", "Value"}};
  const int32_t m = AddModule("labels");
  EXPECT_EQ(control->ColumnHeaders(m), (std::vector<std::string>{"Label", "Value", "naviColumnHeadUnit"}));
}

TEST_F(NavigationFixture, AddModuleWithoutModelOrWithAFailingOneAddsNothing) {
  // This control never gets Initialize, so it has no model to ask. AddModule answers E_POINTER and
  // still writes its output: number goes from -1 to 0, so a caller must look at the result code
  // and not at the number.
  auto bare = kv::MakeCom<NavigationCtrl>();
  int32_t number = -1;
  EXPECT_EQ(bare->AddModule("", "Tab", 0, "en", "m", &number), E_POINTER);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(bare->ModuleCount(), 0);
  // Makes the model's feature query fail. The error code comes back from AddModule unchanged and
  // the module count stays 0, so no half-built module is left behind.
  model->fail["GetModuleFeature"] = E_FAIL;
  EXPECT_EQ(control->AddModule("", "Tab", 0, "en", "m", &number), E_FAIL);
  EXPECT_EQ(control->ModuleCount(), 0);
  // The fixture's TearDown knows only its own control, so this local one is released and flushed
  // here.
  bare.Reset();
  kv::gui::FlushDeferredDeletes();
}

TEST_F(NavigationFixture, ExpandRootAnnouncesTopItemsAndExpandingReportsChildrenDepthFirst) {
  const int32_t m = BuildParams();
  sink.commands.clear();
  // The sink gets one line for the top item itself. The root is not opened by this call, which is
  // why the test can expand it by hand next.
  ASSERT_EQ(control->ExpandRoot(m), S_OK);
  EXPECT_EQ(sink.commands, (std::vector<std::string>{Nav(1126, m, 0)}));

  sink.commands.clear();
  // The tree reports the expanded item, but the control passes on its children: opening root(0)
  // yields a(1) and b(5) and no line for 0. a is still collapsed, so a1 and a2 are left out.
  control->Tree(m)->Expand(0);
  EXPECT_EQ(sink.commands, (std::vector<std::string>{Nav(1126, m, 1), Nav(1126, m, 5)}));
  control->Tree(m)->Expand(1);
  control->Tree(m)->Expand(2);
  sink.commands.clear();
  // With a and a1 open as well, collapsing the root reports all five items below it. The order is
  // depth first, 1, 2, 3, 4, 5, which here equals the handle order because the module was built
  // depth first.
  control->Tree(m)->Collapse(0);
  EXPECT_EQ(sink.commands, (std::vector<std::string>{Nav(1127, m, 1), Nav(1127, m, 2), Nav(1127, m, 3), Nav(1127, m, 4),
                                                     Nav(1127, m, 5)}));
}

TEST_F(NavigationFixture, WithoutACommandSinkNothingIsReported) {
  // A second control shares the fixture's model but never gets a command sink. Adding, expanding
  // and updating must still succeed, so the missing sink can't be treated as an error.
  auto quiet = kv::MakeCom<NavigationCtrl>();
  EXPECT_EQ(quiet->Initialize(model.Get(), nullptr), S_OK);
  int32_t number = -1, h = -1;
  EXPECT_EQ(quiet->AddModule("", "Tab", 0, "en", "m", &number), S_OK);
  EXPECT_EQ(quiet->AddRootMenu(number, "r", "R", 0, 0, &h), S_OK);
  EXPECT_EQ(quiet->ExpandRoot(number), S_OK);
  EXPECT_EQ(quiet->UpdateMenu(number, h, Variant()), S_OK);
  // Starts with the value 5, so that finding it empty afterwards shows that GetLastMenu really
  // wrote to it.
  Variant last(int32_t{5});
  EXPECT_EQ(quiet->GetLastMenu(&last), S_OK);
  EXPECT_TRUE(last.IsEmpty());
  quiet.Reset();
  kv::gui::FlushDeferredDeletes();
}

TEST_F(NavigationFixture, ShowingAnItemAgainReReportsItsParentsChildren) {
  const int32_t m = BuildParams();
  control->Tree(m)->Expand(0);
  sink.commands.clear();
  // Hiding b removes its row without a command. Showing it again makes the tree report a collapse
  // and an expansion of the parent, root. The control turns these into 1127 for the children 1 and
  // 5, then 1126 for the same two. Items 2 to 4 don't appear because a is collapsed.
  EXPECT_EQ(control->UpdateValidity(m, 5, false), S_OK);
  EXPECT_TRUE(sink.commands.empty());
  EXPECT_EQ(control->UpdateValidity(m, 5, true), S_OK);
  EXPECT_EQ(sink.commands,
            (std::vector<std::string>{Nav(1127, m, 1), Nav(1127, m, 5), Nav(1126, m, 1), Nav(1126, m, 5)}));
}

TEST_F(NavigationFixture, UpdatesOfAHiddenModuleAreReportedWithThatModule) {
  const int32_t first = BuildParams();
  // Both modules have the same identifier and the same item handles, so only the module number
  // tells their commands apart. The first is active while the second changes, and the commands
  // must carry the second's number, not the active one's.
  const int32_t second = BuildParams();
  EXPECT_EQ(control->SetActiveModule(first), S_OK);
  control->Tree(second)->Expand(0);
  sink.commands.clear();
  EXPECT_EQ(control->UpdateValidity(second, 5, false), S_OK);
  EXPECT_EQ(control->UpdateValidity(second, 5, true), S_OK);
  ASSERT_FALSE(sink.commands.empty());
  EXPECT_EQ(sink.commands.front(), Nav(1127, second, 1));
}

TEST_F(NavigationFixture, MenuAndDisplayValidityMessages) {
  const int32_t m = BuildParams();
  sink.commands.clear();
  // The row names "x", which is no item of this module. The test needs only a recognisable value
  // that GetLastMenu must hand back equal to what was passed in.
  const Variant menu = kv::gftest::MenuRows({{"x", 2, 0, "x"}});
  EXPECT_EQ(control->UpdateMenu(m, 0, menu), S_OK);
  EXPECT_EQ(sink.commands, (std::vector<std::string>{Nav(1130, m, 0)}));
  Variant last;
  EXPECT_EQ(control->GetLastMenu(&last), S_OK);
  EXPECT_EQ(last, menu);

  sink.commands.clear();
  // Items are displayable from the start, so this call changes nothing in the tree and still sends
  // 1131. The second call sends 1132 and hides the root, which takes away the only row and leaves
  // a row count of 0.
  EXPECT_EQ(control->UpdateDisplayValidity(m, 0, true), S_OK);
  EXPECT_EQ(control->UpdateDisplayValidity(m, 0, false), S_OK);
  EXPECT_EQ(sink.commands, (std::vector<std::string>{Nav(1131, m, 0), Nav(1132, m, 0)}));
  EXPECT_EQ(control->Tree(m)->RowCount(), 0);
}

TEST_F(NavigationFixture, TextsReachTheColumns) {
  const int32_t m = BuildParams();
  // The value is shown without its surrounding blanks and tab. The unit keeps its whole
  // multilingual text in the item, and the part for a language is chosen only when it is shown.
  EXPECT_EQ(control->UpdateVariable(m, 0, "  12.5 \t"), S_OK);
  EXPECT_EQ(control->UpdateVariableUnit(m, 0, "|en|bar|de|Bar"), S_OK);
  EXPECT_EQ(control->UpdateLabel(m, 0, "Transmitter"), S_OK);
  // Refers to the control's own tree, not a copy, so the checks after the later language calls see
  // the new label and language through it.
  const CTreeListCtrl& tree = *control->Tree(m);
  EXPECT_EQ(tree.ShownText(0, 1), "12.5");
  EXPECT_EQ(tree.ShownText(0, 0), "Transmitter");
  EXPECT_EQ(tree.Item(0).texts[2], "|en|bar|de|Bar");
  EXPECT_EQ(control->OnLanguageIDChangeTreeItem(m, 0, "Geraet"), S_OK);
  EXPECT_EQ(tree.ShownText(0, 0), "Geraet");
  // Changing a module's language replaces the tab text and the tree's language together. For a
  // module that doesn't exist this call answers E_FAIL, unlike the item updates in the next test,
  // which answer E_INVALIDARG.
  EXPECT_EQ(control->OnLanguageIDChangeModuleItem(m, "Parameter", "en"), S_OK);
  EXPECT_EQ(control->TabText(m), "Parameter");
  EXPECT_EQ(tree.GetLanguage(), "en");
  EXPECT_EQ(control->OnLanguageIDChangeModuleItem(7, "x", "en"), E_FAIL);
}

TEST_F(NavigationFixture, BadModulesAndItemsChangeNothing) {
  const int32_t m = BuildParams();
  sink.commands.clear();
  const Variant v;
  // The module has items 0 to 5, so 6 is the first invalid handle, and numbers such as 1, 5 and 9
  // name no module. The calls fall into two groups: most reject bad numbers with E_INVALIDARG,
  // while the last five answer an unknown module with S_OK or S_FALSE. Callers that rely on either
  // answer would notice a change here.
  struct Case {
    const char* name;
    std::function<HRESULT(INavigationCtrl&)> call;
    HRESULT expected;
  } cases[] = {
      {"UpdateMenu", [&](INavigationCtrl& n) { return n.UpdateMenu(m, 6, v); }, E_INVALIDARG},
      {"UpdateVariable", [&](INavigationCtrl& n) { return n.UpdateVariable(9, 0, "1"); }, E_INVALIDARG},
      {"UpdateVariableUnit", [&](INavigationCtrl& n) { return n.UpdateVariableUnit(m, -1, "1"); }, E_INVALIDARG},
      {"UpdateValidity", [&](INavigationCtrl& n) { return n.UpdateValidity(m, 99, false); }, E_INVALIDARG},
      {"UpdateDisplayValidity", [&](INavigationCtrl& n) { return n.UpdateDisplayValidity(-1, 0, false); },
       E_INVALIDARG},
      {"UpdateIcon", [&](INavigationCtrl& n) { return n.UpdateIcon(m, 6, 1); }, E_INVALIDARG},
      {"UpdateMenuVisibilty", [&](INavigationCtrl& n) { return n.UpdateMenuVisibilty(m, 6, false); }, E_INVALIDARG},
      {"SetConditionalLabels", [&](INavigationCtrl& n) { return n.SetConditionalLabels(m, 6, v); }, E_INVALIDARG},
      {"UpdateLabelRef", [&](INavigationCtrl& n) { return n.UpdateLabelRef(m, 6, v); }, E_INVALIDARG},
      {"UpdateLabel", [&](INavigationCtrl& n) { return n.UpdateLabel(1, 0, "x"); }, E_INVALIDARG},
      {"ExpandRoot", [&](INavigationCtrl& n) { return n.ExpandRoot(1); }, E_INVALIDARG},
      {"InsertTreeItem bad parent",
       [&](INavigationCtrl& n) {
         // The value -7 marks an output that hasn't been touched. If InsertTreeItem wrote to h
         // despite the bad parent, the lambda would return E_UNEXPECTED and the case would fail on
         // the code comparison.
         int32_t h = -7;
         const HRESULT hr = n.InsertTreeItem(m, 42, "x", "x", 0, 0, &h);
         return h == -7 ? hr : E_UNEXPECTED;
       },
       E_INVALIDARG},
      {"SelectTreeItem bad item", [&](INavigationCtrl& n) { return n.SelectTreeItem(m, 6, 0); }, E_INVALIDARG},
      // Members that answer an unknown module themselves keep their answers.
      {"SetActiveModule", [&](INavigationCtrl& n) { return n.SetActiveModule(5); }, S_OK},
      {"SelectTreeItem", [&](INavigationCtrl& n) { return n.SelectTreeItem(5, 0, 0); }, S_OK},
      {"OnLanguageIDChangeTreeItem", [&](INavigationCtrl& n) { return n.OnLanguageIDChangeTreeItem(5, 0, "x"); }, S_OK},
      {"AddRootMenu",
       [&](INavigationCtrl& n) {
         int32_t h = -7;
         return n.AddRootMenu(5, "x", "x", 0, 0, &h);
       },
       S_FALSE},
      {"InsertTreeItem",
       [&](INavigationCtrl& n) {
         int32_t h = -7;
         return n.InsertTreeItem(5, 0, "x", "x", 0, 0, &h);
       },
       S_FALSE},
  };
  // All calls run on the same control, and the checks after the loop cover them together: no
  // command sent, still six items, and the active module unchanged even though SetActiveModule(5)
  // answered S_OK.
  for (const Case& c : cases) EXPECT_EQ(c.call(*control), c.expected) << c.name;
  EXPECT_TRUE(sink.commands.empty());
  EXPECT_EQ(control->Tree(m)->ItemCount(), 6);
  EXPECT_EQ(control->ActiveModule(), m);
}

TEST_F(NavigationFixture, ActiveModuleAndPathExpansion) {
  // The value 42 shows that GetActiveModule leaves its output alone while there is no module. A
  // caller must therefore initialize the variable, as S_OK alone doesn't mean that it was written.
  int32_t active = 42;
  EXPECT_EQ(control->GetActiveModule(&active), S_OK);
  EXPECT_EQ(active, 42);  // no module yet: unchanged
  const int32_t first = BuildParams();
  const int32_t second = AddModule("diag");
  EXPECT_EQ(control->GetActiveModule(&active), S_OK);
  EXPECT_EQ(active, first);

  // The first part of a path is the module's identifier, and alone it just activates that module.
  // The following parts are item identifiers. A leading slash makes the first part empty, so
  // "/params/root" finds no module, changes nothing and still answers S_OK.
  EXPECT_EQ(control->ExpandTreePath("diag"), S_OK);
  EXPECT_EQ(control->ActiveModule(), second);
  sink.commands.clear();
  EXPECT_EQ(control->ExpandTreePath("/params/root"), S_OK);
  EXPECT_EQ(control->ActiveModule(), second);
  EXPECT_TRUE(sink.commands.empty());
  // Switches back to the first module, opens the way to a and selects it. The selection report
  // 1125 is checked as the last command because the expansions on the way send commands of their
  // own.
  EXPECT_EQ(control->ExpandTreePath("params/root/a"), S_OK);
  EXPECT_EQ(control->ActiveModule(), first);
  EXPECT_EQ(control->Tree(first)->SelectedItem(), 1);
  EXPECT_EQ(sink.commands.back(), Nav(1125, first, 1));
  EXPECT_EQ(control->ExpandTreePath("nothing/root"), S_OK);
  EXPECT_EQ(control->ActiveModule(), first);
}

TEST_F(NavigationFixture, SelectingInTheViewReportsTheItem) {
  const int32_t m = BuildParams();
  auto* view = static_cast<QTreeView*>(control->TreeWidget(m));
  // Opens the root so that the rows are root, a, b. Row 2 is then item 5, and the expected command
  // carries the handle 5, which shows that the row is translated before reporting.
  control->Tree(m)->Expand(0);
  sink.commands.clear();
  view->setCurrentIndex(view->model()->index(2, 0));  // the user picks "Diagnosis"
  EXPECT_EQ(sink.commands, (std::vector<std::string>{Nav(1125, m, 5)}));
  sink.commands.clear();
  EXPECT_EQ(control->SelectTreeItem(m, 1, 0), S_OK);  // the frame's own selection is not reported back
  EXPECT_TRUE(sink.commands.empty());
  EXPECT_EQ(view->currentIndex().row(), 1);
}

TEST_F(NavigationFixture, ImageListsFromResourcesAndFiles) {
  kv::gui::ResourceModule resources("test");
  // The strip is 48 pixels wide and 16 high and gives three images, so index 2 exists and index 3
  // doesn't.
  resources.AddPicture(130, [] {
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 0));
    return strip;
  });
  EXPECT_EQ(control->LoadStdImageList(&resources, 130, 0x0000FF), S_OK);
  EXPECT_NE(control->ListImage(0, 2), nullptr);
  EXPECT_EQ(control->ListImage(0, 3), nullptr);
  EXPECT_EQ(control->LoadStdImageList(&resources, 131, 0), E_FAIL);
  EXPECT_EQ(control->LoadStdImageList(nullptr, 130, 0), E_FAIL);

  int32_t id = 7;
  // The standard list has number 0, so the first user list gets 1. A failed load sets id to -1
  // whatever it held, with E_FAIL for a missing resource module and S_FALSE for a missing file.
  // Neither adds a list, hence the count of 2 below.
  EXPECT_EQ(control->LoadUserImageList(&resources, 130, 0, &id), S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(control->LoadUserImageList(nullptr, 130, 0, &id), E_FAIL);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(control->LoadUserImageListFromFile("/no/such/file.bmp", 0, &id), S_FALSE);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(control->ImageListCount(), 2);

  // A module whose icon file is missing shows the first tab image.
  int32_t number = -1;
  EXPECT_EQ(control->AddModule("/no/such/icon.ico", "Tab", 1, "en", "m", &number), S_OK);
  EXPECT_EQ(control->TabImage(number), 0);
}

TEST_F(NavigationFixture, PanelPicture) {
  kv::gui::ResourceModule resources("test");
  // Two 16 by 16 images side by side, each a coloured square of 10 by 10 pixels (3 to 12 in both
  // directions) on red. Icon index 1 used below picks the right-hand one.
  resources.AddPicture(130, [] {
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 0));
    for (int x = 3; x < 13; ++x)
      for (int y = 3; y < 13; ++y) {
        strip.setPixel(x, y, qRgb(230, 200, 60));
        strip.setPixel(x + 16, y, qRgb(60, 140, 230));
      }
    return strip;
  });
  EXPECT_EQ(control->LoadStdImageList(&resources, 130, 0x0000FF), S_OK);
  model->guiLabels = {
      {"naviColumnHeadLabel", "Parameter"}, {"naviColumnHeadValue", "Value"}, {"naviColumnHeadUnit", "Unit"}};
  const int32_t m = BuildParams();
  AddModule("diag", "Diagnosis");
  // The icon value combines an index and flags: 1 | kIconBold is 0x0101, image 1 in the low 8 bits
  // and the bold flag above them. The next two lines keep the image and change only the text
  // colour.
  EXPECT_EQ(control->UpdateIcon(m, 3, 1 | kIconBold), S_OK);
  EXPECT_EQ(control->UpdateIcon(m, 4, 1 | kIconRed), S_OK);
  EXPECT_EQ(control->UpdateIcon(m, 5, 1 | kIconNavy), S_OK);
  EXPECT_EQ(control->UpdateVariable(m, 3, "1.013"), S_OK);
  EXPECT_EQ(control->UpdateVariableUnit(m, 3, "bar"), S_OK);
  EXPECT_EQ(control->UpdateVariable(m, 4, "0.5"), S_OK);
  EXPECT_EQ(control->UpdateVariableUnit(m, 4, "s"), S_OK);
  control->Tree(m)->Expand(0, true);
  EXPECT_EQ(control->SelectTreeItem(m, 3, 0), S_OK);
  QWidget* widget = nullptr;
  ASSERT_EQ(control->GetWidget(&widget), S_OK);
  widget->resize(460, 300);
  widget->show();
  // Only checks that a picture was produced, not what it looks like. The checks after it cover the
  // state: the control window is the active module's tree, and the other module's tree is not
  // visible.
  EXPECT_FALSE(kv::gui::test::GrabPng(widget, "navigation_panel").empty());
  QWidget* tree = nullptr;
  EXPECT_EQ(control->GetControlWindow(&tree), S_OK);
  EXPECT_EQ(tree, control->TreeWidget(m));
  EXPECT_TRUE(tree->isVisible());
  EXPECT_FALSE(control->TreeWidget(1)->isVisible());
}

TEST_F(NavigationFixture, ClippedLabelsShowATipOverTheTree) {
  const int32_t m = AddModule("params");
  int32_t h = -1;
  EXPECT_EQ(control->AddRootMenu(m, "long", std::string(200, 'x'), 0, 0, &h), S_OK);
  EXPECT_EQ(control->AddRootMenu(m, "short", "Ok", 0, 0, &h), S_OK);
  QWidget* widget = nullptr;
  EXPECT_EQ(control->GetWidget(&widget), S_OK);
  widget->resize(200, 200);
  widget->show();
  auto* view = static_cast<QTreeView*>(control->TreeWidget(m));
  // Asked for the short label first: a hidden tip stays visible for a moment.
  auto tipAt = [&](int32_t row) {
    const QPoint pos = view->visualRect(view->model()->index(row, 0)).center();
    QHelpEvent event(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  };
  EXPECT_EQ(tipAt(1), "");
  EXPECT_EQ(tipAt(0), std::string(79, 'x'));
}

// At the size the panel asks for, every entry shows whole in its label column (widened beyond the
// configured 250 for a long one), every column's header whole, the columns need no horizontal
// scroll bar, and every module's tab shows whole.
TEST_F(NavigationFixture, AtItsSizeHintEveryEntryAndTabShowsWhole) {
  const int32_t m = BuildParams();
  int32_t h = -1;
  EXPECT_EQ(control->InsertTreeItem(m, 5, "b1", "Calibration", 0, 1, &h), S_OK);
  // h goes in as the parent, the item just inserted, and comes back as the handle of the new one.
  // From here on it means the long entry, four levels deep and soon bold, which is what forces the
  // label column wider.
  EXPECT_EQ(control->InsertTreeItem(m, h, "deep", "Lower sensor calibration point of the second transducer", 0, 3, &h),
            S_OK);
  EXPECT_EQ(control->UpdateIcon(m, h, kIconBold), S_OK);
  AddModule("diag", "Diagnosis");
  AddModule("offline", "Offline parameters");
  control->Tree(m)->Expand(0, true);
  QWidget* widget = nullptr;
  ASSERT_EQ(control->GetWidget(&widget), S_OK);
  widget->show();
  // Events are processed once after showing and again after resizing, so that pending layout work
  // is done before sizes are read.
  QApplication::processEvents();
  widget->resize(widget->sizeHint());
  QApplication::processEvents();
  auto* view = static_cast<QTreeView*>(control->TreeWidget(m));
  EXPECT_GT(view->columnWidth(0), TREE_COLUMN_LABEL_WIDTH);
  // The cast is needed to compile: sizeHintForColumn is public in QAbstractItemView but protected
  // in QTreeView. The call is virtual, so the tree view's own measurement is still used.
  EXPECT_LE(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(0), view->columnWidth(0));
  for (int c = 0; c < 3; ++c) EXPECT_LE(view->header()->sectionSizeHint(c), view->columnWidth(c)) << c;
  EXPECT_LE(view->columnWidth(0) + view->columnWidth(1) + view->columnWidth(2), view->viewport()->width());
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
  const auto* tabs = widget->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  for (int i = 0; i < tabs->count(); ++i) EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << i;
  EXPECT_FALSE(kv::gui::test::GrabPng(widget, "navigation_needed").empty());

  // A module with the configured width only keeps it; the need never narrows a column.
  const PanelNeed before = control->NeededSize();
  EXPECT_EQ(control->UpdateLabel(m, h, "Short"), S_OK);
  control->FitColumns();
  EXPECT_EQ(view->columnWidth(0), TREE_COLUMN_LABEL_WIDTH);
  EXPECT_LT(control->NeededSize().width, before.width);
}

TEST_F(NavigationFixture, HostedAsAWidgetControl) {
  QWidget container;
  // Starts as a failure, so the S_OK checked below must have been written by Adopt. The container
  // is declared before the host and so outlives it.
  HRESULT hr = E_FAIL;
  auto host = kv::gui::ControlHost::Adopt(static_cast<INavigationCtrl*>(control.Get()), &container, &hr);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(host->Widget()->parentWidget(), &container);
  EXPECT_NE(host->As<INavigationCtrl>(), nullptr);
}

TEST_F(NavigationFixture, AWidgetDestroyedByItsContainerLeavesTheTreesWorking) {
  const int32_t m = BuildParams();
  QWidget* widget = nullptr;
  EXPECT_EQ(control->GetWidget(&widget), S_OK);
  // Destroys the panel from outside, as a parent widget would. Item updates, expansion and
  // selection work on the tree model and still succeed, with all six rows present. Calls that need
  // the panel itself, AddModule and GetWidget, answer E_UNEXPECTED.
  delete widget;
  EXPECT_EQ(control->UpdateVariable(m, 0, "1"), S_OK);
  control->Tree(m)->Expand(0, true);
  EXPECT_EQ(control->Tree(m)->RowCount(), 6);
  EXPECT_EQ(control->SelectTreeItem(m, 3, 0), S_OK);
  int32_t number = -1;
  EXPECT_EQ(control->AddModule("", "Tab", 0, "en", "m", &number), E_UNEXPECTED);
  EXPECT_EQ(control->GetWidget(&widget), E_UNEXPECTED);
}

// A missing or empty feature gives the default. Otherwise the leading number counts: "300px" is
// 300, a sign is kept, and a number too large for 32 bits is capped at INT32_MAX.
TEST(NavigationRules, FeatureNumbersAndTreeArea) {
  EXPECT_EQ(FeatureNumber(std::nullopt, 250), 250);
  EXPECT_EQ(FeatureNumber(std::string(), 250), 250);
  EXPECT_EQ(FeatureNumber(std::string("300px"), 250), 300);
  EXPECT_EQ(FeatureNumber(std::string("99999999999"), 250), INT32_MAX);
  EXPECT_EQ(FeatureNumber(std::string("-5"), 250), -5);
  // The insets are 4 at the left and top and 5 at the other sides: 200 - 5 = 195 and 270 - 5 =
  // 265, the bottom coming from the third argument. With width 8 the right edge is 3, left of 4.
  // With 9 as third argument the bottom is 4, equal to the top, which also counts as empty.
  const TreeArea area = TreeAreaOf(200, 300, 270);
  EXPECT_EQ(area.left, 4);
  EXPECT_EQ(area.top, 4);
  EXPECT_EQ(area.right, 195);
  EXPECT_EQ(area.bottom, 265);
  EXPECT_TRUE(TreeAreaOf(8, 300, 270).Empty());
  EXPECT_TRUE(TreeAreaOf(200, 10, 9).Empty());
}

TEST(NavigationRules, ThePanelNeedsItsColumnsInsideTheInsetsOrItsTabs) {
  // The wider of the configured and the needed width wins, so a short content never narrows a
  // column.
  EXPECT_EQ(FittedColumnWidth(250, 180), 250);
  EXPECT_EQ(FittedColumnWidth(250, 310), 310);
  // 4 + 430 columns + 20 frame and bar + 5; 4 + 200 rows + 5 + 30 tabs.
  EXPECT_EQ(NavigationPanelNeed(430, 20, 200, 300, 30), (PanelNeed{459, 239}));
  // The columns would need 4 + 100 + 20 + 5 = 129, less than the 300 of the tabs, so the tabs
  // decide the width. The height is made up as before.
  EXPECT_EQ(NavigationPanelNeed(100, 20, 200, 300, 30), (PanelNeed{300, 239}));  // the tabs are wider
}

}  // namespace
}  // namespace kv::fparts
