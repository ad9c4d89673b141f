// The presentation model on the real description reader and the fixture, with a recording
// navigation control: load order and arguments, first texts, numbered rows, image lists, the
// first selection, rows without handle, relabelling, help paths and releasing the tree.

#include <gtest/gtest.h>

#include <cstdlib>

#include "genericframe/PresentationModel.h"
#include "genericframe/testsupport/FrameClasses.h"
#include "genericframe/testsupport/FrameFixture.h"
#include "genericframe/testsupport/NavigationFakes.h"
#include "platform/com/ComCreate.h"

namespace {

using namespace kv::gframe;
using kv::gftest::CallLog;
using kv::gftest::FrameFixtureFiles;
using kv::gftest::RecordingNavigationCtrl;
using Calls = std::vector<std::string>;

// Members are built from top to bottom and destroyed in reverse. The model therefore goes first,
// while the control, the scratch folder and the classes registered by ProgID still exist. Keep
// classes at the head and model at the end when adding members.
class PresentationModelTest : public ::testing::Test {
protected:
  // Sets the control and opens the description, but loads no module yet, so a test can script
  // refusals between this and LoadModules. Function 20000 is the one whose entry in the fixture
  // lists modA and modB.
  HRESULT Create(const std::string& sdkInit = "", const std::string& language = "en") {
    model.SetNavigationCtrl(nav.Get());
    return model.CreateModel(files.Directory(), FrameFixtureFiles::kDescription, FrameFixtureFiles::kLocalized,
                             language, 20000, nullptr, sdkInit);
  }
  // Compares with S_OK and not with FAILED, so even a success code such as S_FALSE ends the load
  // here and reaches the caller's assertion.
  HRESULT Load() {
    const HRESULT created = Create();
    if (created != S_OK) return created;
    return model.LoadModules(nullptr, "en");
  }
  // Goes from item id to handle through the module's index. An id without a row gives -1, which
  // tests use to prove absence, while an unknown module number makes at() throw.
  int32_t Handle(int32_t module, const std::string& id) const {
    const auto& index = model.Modules().at(module).itemIdIndex;
    auto it = index.find(id);
    return it == index.end() ? -1 : it->second;
  }
  // Reading through operator[] creates the entry when there is none, so a text that was never set
  // comes back empty and leaves a trace in shown. A test for absence has to use find instead.
  std::string Shown(int32_t module, int32_t handle, const char* what) { return nav->shown[{module, handle}][what]; }
  // The control calls of the load, without the reader's own.
  Calls Tree() const {
    // rfind with position 0 matches only at the start of the entry, so a call that merely contains
    // one of the two prefixes stays in the list.
    Calls out;
    for (const std::string& c : log->Calls())
      if (c.rfind("Manager.", 0) != 0 && c.rfind("id(", 0) != 0) out.push_back(c);
    return out;
  }

  kv::gftest::FrameClasses classes;
  FrameFixtureFiles files;
  // One log serves the control and the fake managers that tests add, so entries from different
  // objects keep their common order.
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  kv::ComPtr<RecordingNavigationCtrl> nav = kv::MakeCom<RecordingNavigationCtrl>(log);
  CGuiPresentationModel model;
};

// Comparing the whole list at once pins the order across calls: image list, module, root menu,
// then rows depth first, each row's texts right after its insertion. Each module is expanded once
// its rows are in, and the single selection comes after the last module.
TEST_F(PresentationModelTest, LoadsModulesRootsAndMenusInOrder) {
  ASSERT_EQ(Load(), S_OK);
  const std::string dir = files.Directory() + "/";
  // The number after "=" is the handle handed out. Handles start at 0 with the root in each
  // module, so PV is 1 and subA is 3, and the rows below subA name 3 as their parent. The last two
  // arguments are icon and type: 0,1 for a root, 1,2 for a submenu, 2,3 for a variable, 3,4 for a
  // method. PV reads "Heading" because its LABEL_REF points to lab. The method row go gets no
  // value or unit text.
  EXPECT_EQ(Tree(), (Calls{"LoadUserImageListFromFile(" + dir + "tree.bmp,8421376)",
                           "AddModule(" + dir + "a.png,Module A,1,en,modA)=0",
                           "AddRootMenu(0,rootA,Root A,0,1)=0",
                           "InsertTreeItem(0,0,PV,Heading,2,3)=1",
                           "SetConditionalLabels(0,1,1 rows)",
                           "UpdateVariable(0,1,-----)",
                           "UpdateVariableUnit(0,1,---)",
                           "InsertTreeItem(0,0,MODE,Mode,2,3)=2",
                           "UpdateVariable(0,2,-----)",
                           "UpdateVariableUnit(0,2,---)",
                           "InsertTreeItem(0,0,subA,Sub A,1,2)=3",
                           "InsertTreeItem(0,3,__1PV,First,2,3)=4",
                           "UpdateVariable(0,4,-----)",
                           "UpdateVariableUnit(0,4,---)",
                           "InsertTreeItem(0,3,__2PV,Second,2,3)=5",
                           "UpdateVariable(0,5,-----)",
                           "UpdateVariableUnit(0,5,---)",
                           "ExpandRoot(0)",
                           "LoadStdImageList(254,8421376)",
                           "AddModule(,Module B,0,en,modB)=1",
                           "AddRootMenu(1,rootB,Root B,0,1)=0",
                           "InsertTreeItem(1,0,go,Go,3,4)=1",
                           "ExpandRoot(1)",
                           "SelectTreeItem(0,0,0)"}));
  EXPECT_EQ(model.Modules().size(), 2u);
  EXPECT_EQ(model.Modules().at(0).moduleId, "modA");
  EXPECT_EQ(model.Modules().at(0).name, "Module A");
  EXPECT_EQ(model.Modules().at(1).moduleId, "modB");
}

// Covers rows directly under the root and rows one menu deeper, since both must get their
// placeholders during the load, before an observer has delivered anything.
TEST_F(PresentationModelTest, VariablesStartWithPlaceholderTexts) {
  ASSERT_EQ(Load(), S_OK);
  for (const char* id : {"PV", "MODE", "__1PV", "__2PV"}) {
    const int32_t h = Handle(0, id);
    // Stops on a missing row, as Shown would otherwise quietly create an entry for handle -1 and
    // report empty texts.
    ASSERT_GE(h, 0) << id;
    EXPECT_EQ(Shown(0, h, "value"), "-----") << id;
    EXPECT_EQ(Shown(0, h, "unit"), "---") << id;
  }
  // A root menu has no value, so it must have no entry at all. Asking with Shown would create one.
  EXPECT_TRUE(nav->shown.find({0, Handle(0, "rootA")}) == nav->shown.end());
}

// The number comes from the id, 1 for "__1PV", and each entry also keeps the handle its row
// received. The list is created only for a menu that has such rows, so it must be tested before it
// is dereferenced.
TEST_F(PresentationModelTest, NumberedRowsAreKeptOnTheirMenu) {
  ASSERT_EQ(Load(), S_OK);
  CGuiTreeItem* sub = nullptr;
  ASSERT_EQ(model.GetItem(0, Handle(0, "subA"), &sub), S_OK);
  ASSERT_TRUE(sub->numberedChildren);
  ASSERT_EQ(sub->numberedChildren->size(), 2u);
  EXPECT_EQ((*sub->numberedChildren)[0].number, 1);
  EXPECT_EQ((*sub->numberedChildren)[1].itemHandle, Handle(0, "__2PV"));
  CGuiTreeItem* root = nullptr;
  ASSERT_EQ(model.GetItem(0, Handle(0, "rootA"), &root), S_OK);
  EXPECT_FALSE(root->numberedChildren);  // no numbered row there
}

TEST_F(PresentationModelTest, ImageListsFallBackToTheStandardOne) {
  ASSERT_EQ(Load(), S_OK);
  EXPECT_EQ(model.Modules().at(0).imageListId, 1);  // its own tree icons
  EXPECT_EQ(model.Modules().at(1).imageListId, 0);  // none: the standard list
  EXPECT_EQ(log->CallsOf("LoadStdImageList"), Calls{"LoadStdImageList(254,8421376)"});
}

// A refused user list must not end the load: LoadModules still answers S_OK and the module carries
// list 0, like a module that names no icons.
TEST_F(PresentationModelTest, AUserImageListThatFailsGivesTheStandardList) {
  ASSERT_EQ(Create(), S_OK);
  std::string treeIcons;
  EXPECT_EQ(model.GetGuiXmlModel()->GetModuleTreeIconList("modA", &treeIcons), S_OK);
  // A refusal is keyed by method and argument, so the path has to be exactly the one the reader
  // reports. It can be asked for only after Create, and must be registered before LoadModules,
  // which makes the call.
  nav->refuse.insert({"LoadUserImageListFromFile", treeIcons});
  ASSERT_EQ(model.LoadModules(nullptr, "en"), S_OK);
  EXPECT_EQ(model.Modules().at(0).imageListId, 0);
}

TEST_F(PresentationModelTest, TheFirstRootIsSelected) {
  ASSERT_EQ(Load(), S_OK);
  EXPECT_EQ(log->CallsOf("SelectTreeItem"), Calls{"SelectTreeItem(0,0,0)"});
  EXPECT_EQ(model.GetActiveModuleNumber(), 0);
  int32_t out = 0;
  // S_FALSE is a success code here: the active item really moves from module 0 to module 1, as the
  // rootB read back below shows.
  EXPECT_EQ(model.SetActiveItem(1, 0, &out), S_FALSE);
  EXPECT_EQ(out, 1);
  // The caller supplies the record and GetActiveItem fills it. The empty id and handle -1 make
  // sure that rootB comes from the model.
  CGuiTreeItem active("", -1);
  EXPECT_EQ(model.GetActiveItem(&active), S_OK);
  EXPECT_EQ(active.itemId, "rootB");
}

// The failed row is missing from the index, yet it keeps its place in the parent's numbered list
// with handle -1. Positions in that list therefore still match the described rows, and a user of
// the list must check the handle first.
TEST_F(PresentationModelTest, ARowWithoutHandleIsLeftOut) {
  // Must come before Load, because the tree is built there and the refusal is consulted at the
  // insertion.
  nav->refuse.insert({"InsertTreeItem", "__1PV"});
  ASSERT_EQ(Load(), S_OK);
  EXPECT_EQ(Handle(0, "__1PV"), -1);
  CGuiTreeItem* sub = nullptr;
  ASSERT_EQ(model.GetItem(0, Handle(0, "subA"), &sub), S_OK);
  ASSERT_TRUE(sub->numberedChildren);
  EXPECT_EQ((*sub->numberedChildren)[0].itemHandle, -1);
  EXPECT_GE((*sub->numberedChildren)[1].itemHandle, 0);
  // The next row got its own handle; nothing is kept under another item's handle.
  for (const auto& [handle, item] : model.Modules().at(0).items) EXPECT_EQ(Handle(0, item.itemId), handle);
}

// Lookups that miss answer in different ways: -1 for a display, E_POINTER for an item handle,
// S_FALSE for a module number. Callers have to test for the right one.
TEST_F(PresentationModelTest, DisplaysAndLookups) {
  ASSERT_EQ(Load(), S_OK);
  // rootA, PV and MODE all refer to pA. The root was inserted first, with handle 0, and wins.
  EXPECT_EQ(model.FindItemByDisplay(0, 0, "pA"), Handle(0, "rootA"));  // the first of three
  EXPECT_EQ(model.FindItemByDisplay(0, 0, "nope"), -1);
  EXPECT_EQ(model.FindItemByDisplay(7, 0, "pA"), -1);
  CGuiTreeItem* pv = nullptr;
  ASSERT_EQ(model.GetItem(0, Handle(0, "PV"), &pv), S_OK);
  EXPECT_EQ(pv->displayNav.displayId, "pA");
  // Only PV has a COND on its VARIABLE_NAV, so it alone gets conditional labels.
  EXPECT_EQ(log->CallsOf("SetConditionalLabels"),
            Calls{"SetConditionalLabels(0," + std::to_string(Handle(0, "PV")) + ",1 rows)"});
  CGuiTreeItem* mode = nullptr;
  ASSERT_EQ(model.GetItem(0, Handle(0, "MODE"), &mode), S_OK);
  // This 2 is the COND of MODE's DATATYPE in the fixture, as its navigation entry has none.
  EXPECT_EQ(mode->conditionalAttribute, 2);
  EXPECT_EQ(model.GetItem(0, 999, &pv), E_POINTER);
  std::string id;
  EXPECT_EQ(model.GetModuleId(1, &id), S_OK);
  EXPECT_EQ(id, "modB");
  EXPECT_EQ(model.GetModuleId(5, &id), S_FALSE);
}

// The load attaches no observer here, so the test wires PV's value by hand: create the callback,
// give it the entry and the control, attach, then activate. A language switch must reach the
// labels, the module names and this observer.
TEST_F(PresentationModelTest, RelabellingReentersCallbacksAndReplaysObservers) {
  ASSERT_EQ(Load(), S_OK);
  CGuiTreeItem* pv = nullptr;
  ASSERT_EQ(model.GetItem(0, Handle(0, "PV"), &pv), S_OK);
  auto manager = kv::MakeCom<kv::gftest::FakeObserverManager>(log);
  ASSERT_EQ(kv::CreateInstance(kObserverCallbackGuiProgId, &pv->value.callback), S_OK);
  EXPECT_EQ(pv->value.callback->SetEntry("PV", pv->type, 0, Handle(0, "PV"), model.GetGuiXmlModel().Get()), S_OK);
  EXPECT_EQ(pv->value.callback->SetNavCtrlPtr(nav.Get()), S_OK);
  auto callback = kv::QueryAs<ISDKObserverCallback>(pv->value.callback.Get());
  // The 0 here selects the observer that the manager knows as Observer(1, ...): the record's
  // argument and the object id's first number run opposite ways.
  ASSERT_EQ(pv->value.object.AttachObserver("PV", manager.Get(), callback.Get(), 0), S_OK);
  EXPECT_EQ(pv->value.object.ActivateAccess(0), S_OK);
  // Drops the calls from loading and attaching, so the expectations below see only what the
  // language switch caused.
  log->Clear();

  // The German texts are deliberately incomplete. Module B, without a German label, keeps its
  // English name, and so does the heading of PV. PV's own German label "Druck" is not used,
  // because the row takes its text from lab.
  ASSERT_EQ(model.OnLanguageIDChange("de", nullptr), S_OK);
  const int32_t h = Handle(0, "PV");
  EXPECT_EQ(Shown(0, Handle(0, "rootA"), "label"), "Wurzel A");
  EXPECT_EQ(Shown(0, h, "label"), "Heading");  // its label reference has no German text
  EXPECT_EQ(Shown(0, Handle(0, "__1PV"), "label"), "Erster");
  EXPECT_EQ(log->CallsOf("OnLanguageIDChangeModuleItem"),
            (Calls{"OnLanguageIDChangeModuleItem(0,Modul A,de)", "OnLanguageIDChangeModuleItem(1,Module B,de)"}));
  // The value observer was disabled and enabled again (it then delivers its value once more).
  EXPECT_EQ(log->CallsOf("id(1,PV)"), (Calls{"id(1,PV).1.Disable(1)", "id(1,PV).1.Enable(1)"}));
  // The fixture gives PV the format ".2f", so 1.5 is shown as "1.50". This also proves that the
  // callback still knows its entry and its control after the switch.
  manager->Observer(1, "PV", 1)->Notify(Variant(1.5));
  EXPECT_EQ(Shown(0, h, "value"), "1.50");
  // Detaches the observer attached by hand while the local manager is still held, since the model
  // itself outlives this test body.
  model.ReleaseItems(0);
}

// Each unit gets both observers, but only the one for argument 1 is activated. Releasing with 1
// has to leave the clients attached, and releasing with 0 has to remove them for both and drop the
// modules.
TEST_F(PresentationModelTest, ReleasingTheTreeDetachesEveryObserver) {
  ASSERT_EQ(Load(), S_OK);
  auto manager = kv::MakeCom<kv::gftest::FakeObserverManager>(log);
  for (const char* id : {"PV", "MODE"}) {
    CGuiTreeItem* item = nullptr;
    ASSERT_EQ(model.GetItem(0, Handle(0, id), &item), S_OK);
    ASSERT_EQ(kv::CreateInstance(kUnitCallbackProgId, &item->unit.callback), S_OK);
    auto callback = kv::QueryAs<ISDKObserverCallback>(item->unit.callback.Get());
    ASSERT_EQ(item->unit.object.AttachObserver(id, manager.Get(), callback.Get(), 0), S_OK);
    // The second attachment passes neither manager nor callback and still succeeds, because the
    // record keeps what the first one gave it. The client counted below on Observer(0, ...) proves
    // that it was really attached.
    ASSERT_EQ(item->unit.object.AttachObserver(id, nullptr, nullptr, 1), S_OK);
    EXPECT_EQ(item->unit.object.ActivateAccess(1), S_OK);
  }
  model.ReleaseItems(1);
  // No client is enabled any more, but the client itself is still there: the first release
  // suspends and does not detach.
  EXPECT_EQ(manager->Observer(0, "PV", 15)->EnabledClients(), 0);
  EXPECT_EQ(manager->Observer(0, "PV", 15)->clients.size(), 1u);
  model.ReleaseItems(0);
  for (const char* id : {"PV", "MODE"})
    for (int32_t offline : {0, 1}) EXPECT_EQ(manager->Observer(offline, id, 15)->clients.size(), 0u) << id;
  EXPECT_TRUE(model.Modules().empty());
  EXPECT_EQ(model.SetNavigationCtrl(nullptr), 1);
}

// Index 0 takes the HelpDtmParameter template and index 1 the HelpUiParameter one. An environment
// variable that is not set expands to nothing, so the second path begins with "/x/".
TEST_F(PresentationModelTest, HelpPathsFromTheSdkInitialization) {
  ::setenv("KV_GF_HELP_ROOT", "/opt/help", 1);
  ASSERT_EQ(Create("|HelpDtmParameter=[ENV:KV_GF_HELP_ROOT]/[LANGID]/[HELPFILEPATHNAME]"
                   "|HelpUiParameter=[ENV:KV_GF_NOT_SET]/x/[HELPFILEPATHNAME]|"),
            S_OK);
  std::string dtmPath, uiPath, described;
  int32_t anchor = -1;
  kv::guixml::AnchorType describedAnchor = kv::guixml::kNO;
  // Asks the reader for the described path, so the expectation checks only what the template adds
  // in front of it.
  EXPECT_EQ(model.GetGuiXmlModel()->GetHelpFilePath(0, &described, &describedAnchor), S_OK);
  model.GetHelpFile(0, &dtmPath, &anchor);
  EXPECT_EQ(dtmPath, "/opt/help/en/" + described);
  EXPECT_EQ(anchor, describedAnchor);
  model.GetHelpFile(1, &uiPath, &anchor);
  EXPECT_EQ(uiPath.rfind("/x/", 0), 0u) << uiPath;
  // Any index without a help file must leave the caller's string as it was, hence the preset text.
  std::string unchanged = "keep";
  model.GetHelpFile(2, &unchanged, &anchor);
  EXPECT_EQ(unchanged, "keep");
  EXPECT_EQ(anchor, 1);
  ::unsetenv("KV_GF_HELP_ROOT");
}

// With an empty initialization string there is no template, so the reader's path passes through
// unchanged. The application name has no setting either, and the caller's own text survives.
TEST_F(PresentationModelTest, WithoutTemplateTheDescribedPathStays) {
  ASSERT_EQ(Create(), S_OK);
  std::string path, described;
  int32_t anchor = 0;
  kv::guixml::AnchorType describedAnchor = kv::guixml::kNO;
  EXPECT_EQ(model.GetGuiXmlModel()->GetHelpFilePath(0, &described, &describedAnchor), S_OK);
  model.GetHelpFile(0, &path, &anchor);
  EXPECT_EQ(path, described);
  std::string application = "viewer";
  model.GetHelpApplication(0, &application);
  EXPECT_EQ(application, "viewer");
}

TEST(HelpTemplate, Expansion) {
  // Stands in for the process environment, so the cases depend on no real variable. NEXT yields
  // another placeholder and SELF yields itself plus one character, which exercises repeated
  // expansion.
  const EnvironmentLookup env = [](const std::string& name) -> std::optional<std::string> {
    if (name == "ROOT") return std::string("/r");
    if (name == "SELF") return std::string("[ENV:SELF]x");
    if (name == "NEXT") return std::string("[ENV:ROOT]");
    return std::nullopt;
  };
  struct Case {
    const char* in;
    const char* out;
  };
  // Values from the environment are expanded again: "[ENV:NEXT]/a" becomes "[ENV:ROOT]/a" and then
  // "/r/a". SELF would never end, so the passes are limited, and each one leaves one more x
  // behind. A placeholder without its closing bracket stays plain text.
  const Case cases[] = {
      {"[ENV:ROOT]\\[LANGID]\\[HELPFILEPATHNAME]", "/r\\de\\h.pdf"},
      {"[ENV:UNSET]\\[LANGID]", "\\de"},
      {"[ENV:NEXT]/a", "/r/a"},
      {"[ENV:ROOT/a", "[ENV:ROOT/a"},
      {"[ENV:SELF]", "[ENV:SELF]xxxxxxxxxxxxxxxx"},
      {"[LANGID][LANGID]", "dede"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandHelpTemplate(c.in, env, "de", "h.pdf"), c.out) << c.in;
  // A language that holds the placeholder is inserted once.
  EXPECT_EQ(ExpandHelpTemplate("[LANGID]", env, "[LANGID]", ""), "[LANGID]");
}

// The fixture describes no function 30000, yet creating the model succeeds. The lack of modules
// shows only in LoadModules.
TEST_F(PresentationModelTest, AFunctionWithoutTabModulesLoadsAndSelectsNothing) {
  model.SetNavigationCtrl(nav.Get());
  ASSERT_EQ(model.CreateModel(files.Directory(), FrameFixtureFiles::kDescription, FrameFixtureFiles::kLocalized, "en",
                              30000, nullptr, ""),
            S_OK);
  Variant tabs;
  const HRESULT described = model.GetGuiXmlModel()->GetTabModules(1, &tabs);
  // The expected code is taken from the reader itself, as LoadModules has to pass on that result
  // and not one of its own.
  EXPECT_EQ(model.LoadModules(nullptr, "en"), described);
  EXPECT_TRUE(model.Modules().empty());
  EXPECT_TRUE(log->CallsOf("SelectTreeItem").empty());
  EXPECT_TRUE(log->CallsOf("AddModule").empty());
}

// A control alone is not enough: until CreateModel has run, these calls must answer E_FAIL and not
// touch a reader that does not exist.
TEST_F(PresentationModelTest, WithoutModelNothingLoads) {
  model.SetNavigationCtrl(nav.Get());
  EXPECT_EQ(model.LoadModules(nullptr, "en"), E_FAIL);
  EXPECT_EQ(model.OnLanguageIDChange("de", nullptr), E_FAIL);
  EXPECT_EQ(model.UnsupportedOperation(1, 2, 3), E_FAIL);
}

}  // namespace
