// The panel manager on the real description reader and the frame's fixture, with recording
// panels, navigation tree, header, SDK manager and processing requests: the build with and
// without menu bar, module mode, an empty data path; connection changes in online and offline
// functions; displays kept and evicted; repeated selections; the redirect over invalid displays;
// the device's menu context; numbered menu rows; help; language changes.

#include <gtest/gtest.h>

#include <QWidget>

#include "genericframe/HeaderHost.h"
#include "genericframe/PanelManager.h"
#include "genericframe/testsupport/FrameClasses.h"
#include "genericframe/testsupport/FrameFixture.h"
#include "genericframe/testsupport/FrameManagerFake.h"
#include "genericframe/testsupport/FramePartFakes.h"
#include "genericframe/testsupport/HostFakes.h"
#include "genericframe/testsupport/NavigationFakes.h"
#include "genericframe/testsupport/RecordingPanels.h"
#include "guixml/testsupport/ReaderFiles.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::gframe;
using kv::gftest::CallLog;
using Calls = std::vector<std::string>;

// The fixture's description with a second, offline function and modA keeping two displays.
std::string Description() {
  // Both insertions search for exact text from the fixture's body, so the tags here must match it
  // character for character. The option goes directly inside modA's opening tag, and function
  // 20001 is placed ahead of 20000.
  std::string body = kv::gftest::kFrameDescriptionBody;
  const std::string modA = "<MODULE_DEC MOD_ID=\"modA\" MOD_ICON=\"a.png\" MOD_INTEGRATION=\"TAB\">";
  body.insert(body.find(modA) + modA.size(), "<FEATURES><FEATURE NAME=\"MaxMRUdisplays\" VALUE=\"2\"/></FEATURES>");
  const std::string function = "<FUNCTION_ID ID=\"20000\"";
  body.insert(body.find(function),
              "<FUNCTION_ID ID=\"20001\" IS_ONLINE=\"FALSE\"><MODULE MOD_REF=\"modA\"/><MODULE MOD_REF=\"modB\"/>"
              "</FUNCTION_ID>");
  return kv::guixml::testsupport::DescriptionText(body);
}

// Handles of the fixture's tree: module 0 rootA(0) > PV(1), MODE(2), subA(3) > __1PV(4), __2PV(5);
// module 1 rootB(0) > go(1).
constexpr int32_t kPV = 1, kSubA = 3, kFirst = 4, kSecond = 5, kGo = 1;

// Member order matters. The class list comes before the object that takes it, the call log before
// the fakes that share it, and the header's parent widget before the header. Destruction runs in
// reverse, so the manager goes first, while the panels, header and tree it was given still exist.
class PanelManagerTest : public ::testing::Test {
protected:
  PanelManagerTest() : folder(KV_GUIXML_DATA_DIR) {
    folder.Write("frame.xml", Description());
    folder.Write("frameloc.xml", kv::guixml::testsupport::LocalizedText(kv::gftest::kFrameLocalizedBody));
    // The header's calls go to a log that is reached through a function and is separate from the
    // fixture's own. It is cleared here, along with the header script, so that calls from an
    // earlier test do not count in this one.
    kv::gftest::FramePartLog().Clear();
    kv::gftest::HeaderControlScript() = {};
    header.CreateControl();
    manager.SetPanels(panels.Set(nav.Get(), &header), true);
  }
  HRESULT Build(const std::string& init = "", int32_t functionId = 20000, const std::string& path = "") {
    // The init data is handed over before the build, which depends on it for options such as the
    // menu bar and module mode. An empty path argument means the scratch folder, so a test of a
    // really empty path has to call BuildGui itself.
    manager.SetInitData("frameModule", functionId, init, sdk.Get());
    return manager.BuildGui(path.empty() ? folder.Path() : path, "frame.xml", "frameloc.xml", "en", functionId, nullptr,
                            nullptr);
  }
  Calls Take(const std::string& prefix) {
    // Clearing drops every recorded call, not just those with the prefix, so each Take covers only
    // what happened since the previous one.
    Calls out = log->CallsOf(prefix);
    log->Clear();
    return out;
  }
  int32_t ActiveItem() { return manager.Model().GetActiveItemHandle(); }

  std::vector<kv::ComClassInfo> readerClasses = kv::gftest::FrameAndReaderClasses();
  kv::gftest::HostPartClasses classes{readerClasses};
  kv::guixml::testsupport::ScratchFolder folder;
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  kv::ComPtr<kv::gftest::RecordingNavigationCtrl> nav = kv::MakeCom<kv::gftest::RecordingNavigationCtrl>(log);
  kv::ComPtr<kv::gftest::FrameManagerFake> sdk = kv::MakeCom<kv::gftest::FrameManagerFake>(log);
  kv::gftest::RecordingPanels panels{log};
  QWidget headerPanel;
  CGuiHeaderHost header{&headerPanel, nullptr};
  CGuiPanelManager manager;
};

TEST_F(PanelManagerTest, BuildsWithMenuBar) {
  ASSERT_EQ(Build(), S_OK);
  EXPECT_EQ(manager.GetStatus(), 1);  // 20000 is an online function
  EXPECT_TRUE(manager.MenuBarEnabled());
  EXPECT_EQ(manager.MenuBarHeight(), 26);
  EXPECT_EQ(log->CallsOf("Menu."), (Calls{"Menu.Create", "Menu.Initialize(1)", "Menu.LoadDtmMenu"}));
  EXPECT_EQ(log->CallsOf("Tool.Initialize"), Calls{"Tool.Initialize(model)"});
  // Without the option inserted by Description the test could not tell a value read from the file
  // from a default.
  EXPECT_EQ(manager.Displays().Capacity(), 2);  // modA's option
  EXPECT_TRUE(manager.TreeShown());
  EXPECT_TRUE(panels.treePane);
  EXPECT_EQ(log->CallsOf("Navbar."), Calls{"Navbar.SetServices(frameModule)"});
  // The header is initialised for the module shown first, on the online data set.
  EXPECT_EQ(kv::gftest::FramePartLog().CallsOf("Header.Initialize"),
            Calls{"Header.Initialize(1,11,16777216,modA,20000)"});
  // The layout stays suspended (zero size) until the frame releases it.
  EXPECT_EQ(panels.placed.toolBar.top, 26);
  manager.ReleaseLayout();
  // The panel area is 800 by 600 with 3 free at each side. The edges add up as 26 + 24 = 50 for
  // the tool bar and 50 + 80 = 130 for the header, and the main area takes the rest.
  EXPECT_EQ(panels.placed.toolBar, (PanelRect{3, 26, 797, 50}));
  EXPECT_EQ(panels.placed.header, (PanelRect{3, 50, 797, 130}));
  EXPECT_EQ(panels.placed.main, (PanelRect{3, 130, 797, 600}));
}

TEST_F(PanelManagerTest, BuildsWithoutHeaderControl) {
  // This replaces the set passed in the constructor, and it has to happen before the build, which
  // then must cope with a null header.
  manager.SetPanels(panels.Set(nav.Get(), nullptr), true);  // a header panel whose control is missing
  EXPECT_EQ(Build(), S_OK);
}

TEST_F(PanelManagerTest, BuildsWithoutMenuBar) {
  // Options are written as name=value between vertical bars. With the menu bar off, no menu call
  // is made at all and the tool bar moves up to 0.
  ASSERT_EQ(Build("|EnableMenuBar=DISABLED|"), S_OK);
  EXPECT_FALSE(manager.MenuBarEnabled());
  EXPECT_TRUE(log->CallsOf("Menu.").empty());
  manager.ReleaseLayout();
  EXPECT_EQ(panels.placed.toolBar, (PanelRect{3, 0, 797, 24}));
}

TEST_F(PanelManagerTest, ModuleModeShowsTheModuleAndNeverCountsAsBuilt) {
  // A doubled bar inside a value stands for one literal bar, so "a||b" arrives at the module as
  // "a|b" and does not end the option.
  const HRESULT built = Build("|LoadModuleId=ext|ModuleProgId=Some.Module|ModuleInitstring=a||b|RequiresOnline=2|");
  // The failing result does not mean that nothing was shown: the module's display is created and
  // current. Callers cannot treat a failure here as an empty frame.
  EXPECT_TRUE(FAILED(built));
  EXPECT_TRUE(manager.ModuleMode());
  // Function 20000 is online, yet the status is 0, so in module mode the option decides and not
  // the function.
  EXPECT_EQ(manager.GetStatus(), 0);  // RequiresOnline 2: the offline data set
  EXPECT_EQ(log->CallsOf("Display.Create"), Calls{"Display.Create(ext,,external=1)"});
  EXPECT_EQ(panels.requests.at("ext").progId, "Some.Module");
  EXPECT_EQ(panels.requests.at("ext").initString, "a|b");
  EXPECT_EQ(panels.current, "ext");
  // Only one display is kept here, although modA's option would allow two.
  EXPECT_EQ(manager.Displays().Capacity(), 1);
  EXPECT_FALSE(manager.TreeShown());
  EXPECT_FALSE(manager.HeaderShown());
  EXPECT_FALSE(manager.PicturesShown());
  manager.ReleaseLayout();
  EXPECT_EQ(log->CallsOf("Window.Place").back(), "Window.Place(menu=1,navbar=-1)");  // no navigation bar
}

TEST_F(PanelManagerTest, EmptyDataPathFailsTheBuild) {
  // The frame hands an empty data path and no file names when the DTM gives no data path.
  manager.SetInitData("frameModule", 20000, "", sdk.Get());
  // BuildGui is called directly because Build would replace the empty path with the scratch
  // folder. The failure has to come before any menu bar or tree module is created.
  EXPECT_NE(manager.BuildGui("", "", "", "en", 20000, nullptr, nullptr), S_OK);
  EXPECT_TRUE(log->CallsOf("Menu.").empty());
  EXPECT_TRUE(nav->CallsOf("AddModule").empty());
}

TEST_F(PanelManagerTest, OfflineThenOnlineInAnOnlineFunctionDisablesAndRestores) {
  ASSERT_EQ(Build(), S_OK);
  EXPECT_EQ(manager.OnSelChanged(0, kPV), 1);
  log->Clear();
  // State 2 reports the connection as lost and state 0 as restored. In an online function the loss
  // disables the panels and leaves the device's menu, since that context cannot outlive the
  // connection.
  manager.OnConnectionStatusChange("bus", 2);
  EXPECT_TRUE(manager.IsDisconnected());
  EXPECT_TRUE(panels.disconnected);
  EXPECT_EQ(log->CallsOf("Processing."), Calls{"Processing.ExitMenu(id(0,rootA))"});
  // Clearing the fixture's log leaves the header's log untouched, so only its last entry is looked
  // at.
  EXPECT_EQ(kv::gftest::FramePartLog().CallsOf("Header.Disconnect").back(), "Header.Disconnect(1)");
  log->Clear();

  manager.OnConnectionStatusChange("bus", 0);
  EXPECT_FALSE(manager.IsDisconnected());
  EXPECT_FALSE(panels.disconnected);
  // The saved menu is selected again and its menu context entered anew.
  EXPECT_EQ(nav->CallsOf("SelectTreeItem"), Calls{"SelectTreeItem(0,0,0)"});
  EXPECT_EQ(log->CallsOf("Processing."), Calls{"Processing.StartMenu(id(0,rootA))"});
  EXPECT_EQ(manager.CurrentMenu(), std::make_pair(0, 0));
}

TEST_F(PanelManagerTest, OfflineInAnOfflineFunctionChangesNothing) {
  // Function 20001 is declared with IS_ONLINE="FALSE", so it works on the offline data and does
  // not need the connection. The tool bar is still told of the change, but the window is not
  // disabled.
  ASSERT_EQ(Build("", 20001), S_OK);
  EXPECT_EQ(manager.GetStatus(), 0);
  log->Clear();
  manager.OnConnectionStatusChange("bus", 2);
  EXPECT_FALSE(manager.IsDisconnected());
  EXPECT_TRUE(log->CallsOf("Window.SetDisconnected").empty());
  EXPECT_EQ(log->CallsOf("Tool.OnConnectionStatusChange"), Calls{"Tool.OnConnectionStatusChange(bus,2)"});
}

TEST_F(PanelManagerTest, KeepsTheTwoMostRecentDisplays) {
  ASSERT_EQ(Build(), S_OK);
  manager.OnSelChanged(0, kPV);     // pA
  manager.OnSelChanged(0, kFirst);  // pB
  log->Clear();
  manager.OnSelChanged(1, kGo);  // pC evicts pA
  // With a capacity of two, pA is the oldest when pC arrives and is the one destroyed.
  EXPECT_EQ(log->CallsOf("Display.Destroy"), Calls{"Display.Destroy(pA)"});
  manager.OnSelChanged(0, kFirst);  // pB again, then pC: nothing destroyed
  manager.OnSelChanged(1, kGo);
  // The log was not cleared in between, so the same single entry proves that going back to pB and
  // pC destroyed nothing. Each selection also renews the order, which ends as pB, pC.
  EXPECT_EQ(log->CallsOf("Display.Destroy"), Calls{"Display.Destroy(pA)"});
  EXPECT_EQ(manager.Displays().Ids(), (std::vector<std::string>{"pB", "pC"}));
  EXPECT_EQ(panels.current, "pC");
  EXPECT_EQ(panels.requests.at("pC").moduleId, "modB");
}

TEST_F(PanelManagerTest, RepeatedSelectionIsDroppedUntilATreeChange) {
  ASSERT_EQ(Build(), S_OK);
  manager.OnSelChanged(0, kPV);
  log->Clear();
  manager.OnSelChanged(0, kPV);
  EXPECT_TRUE(log->CallsOf("Display.Activate").empty());
  // Collapsing subA changes the tree without touching PV, yet it lifts the block on repeats, so
  // the same selection activates pA again.
  manager.OnItemCollapsed(0, kSubA);
  manager.OnSelChanged(0, kPV);
  EXPECT_EQ(log->CallsOf("Display.Activate"), Calls{"Display.Activate(pA)"});
}

TEST_F(PanelManagerTest, MenuSelectionSkipsInvalidDisplays) {
  ASSERT_EQ(Build(), S_OK);
  EXPECT_EQ(manager.SetDisplayValid(0, kFirst, false), S_OK);
  // Selecting a menu whose following item is invalid moves the active item on to the first valid
  // one: handle 4 is skipped and 5 becomes active.
  manager.OnSelChanged(0, kSubA);
  EXPECT_EQ(ActiveItem(), kSecond);  // the first valid item below the menu

  EXPECT_EQ(manager.SetDisplayValid(0, kFirst, true), S_OK);
  // Selecting PV in between makes the second choice of subA a new selection; a direct repeat would
  // be dropped.
  manager.OnSelChanged(0, kPV);
  manager.OnSelChanged(0, kSubA);
  EXPECT_EQ(ActiveItem(), kSubA);  // the item right after the menu is valid: the menu itself
  EXPECT_EQ(manager.SetDisplayValid(-1, 0, true), E_FAIL);
}

TEST_F(PanelManagerTest, MenuContextFollowsTheSelection) {
  ASSERT_EQ(Build(), S_OK);
  log->Clear();
  manager.OnSelChanged(0, kPV);
  EXPECT_EQ(Take("Processing."), Calls{"Processing.StartMenu(id(0,rootA))"});
  manager.OnSelChanged(0, kFirst);
  // subA lies inside rootA, so entering it does not leave rootA. Going back to PV therefore exits
  // only subA and does not start rootA again.
  EXPECT_EQ(Take("Processing."), Calls{"Processing.StartMenu(id(0,subA))"});
  manager.OnSelChanged(0, kPV);
  EXPECT_EQ(Take("Processing."), Calls{"Processing.ExitMenu(id(0,subA))"});
  manager.OnSelChanged(1, kGo);
  // Moving to the other module leaves the old root before the new one is entered; the order is
  // part of what is checked.
  EXPECT_EQ(Take("Processing."), (Calls{"Processing.ExitMenu(id(0,rootA))", "Processing.StartMenu(id(0,rootB))"}));
}

TEST_F(PanelManagerTest, ExpansionAttachesObserversAndCollapseReleasesThem) {
  ASSERT_EQ(Build(), S_OK);
  // Expanding an item attaches one client to the value's observer and collapsing it takes that
  // client away, so the count goes from 0 to 1 and back.
  manager.CreateCallbackObjects(0, kPV);
  kv::gftest::RecordingObserver* value = sdk->observers->Observer(0, "PV", 1);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->EnabledClients(), 1);
  manager.OnItemCollapsed(0, kPV);
  EXPECT_EQ(value->EnabledClients(), 0);
}

TEST_F(PanelManagerTest, NumberedMenuRowsFollowTheDevice) {
  ASSERT_EQ(Build(), S_OK);
  // The array has two rows of three columns, both counted from 0. The first column carries the
  // item's name, which the manager resolves to a tree handle: __1PV to 4 and __2PV to 5. Both
  // items are then made visible.
  SafeArray rows(VT_VARIANT, {2, 0}, {3, 0});
  EXPECT_EQ(rows.PutElement(0, 0, Variant(std::string("__1PV"))), S_OK);
  EXPECT_EQ(rows.PutElement(0, 1, Variant(int32_t{0})), S_OK);
  EXPECT_EQ(rows.PutElement(0, 2, Variant(int32_t{0})), S_OK);
  EXPECT_EQ(rows.PutElement(1, 0, Variant(std::string("__2PV"))), S_OK);
  EXPECT_EQ(rows.PutElement(1, 1, Variant(int32_t{0})), S_OK);
  EXPECT_EQ(rows.PutElement(1, 2, Variant(int32_t{0})), S_OK);
  nav->lastMenu = Variant(std::move(rows));
  log->Clear();
  EXPECT_EQ(manager.OnItemGotMenu(0, kSubA), S_OK);
  EXPECT_EQ(nav->CallsOf("UpdateMenuVisibilty"), (Calls{"UpdateMenuVisibilty(0,4,1)", "UpdateMenuVisibilty(0,5,1)"}));
  EXPECT_EQ(manager.OnItemGotMenu(0, kPV), 1);  // no numbered rows
}

TEST_F(PanelManagerTest, HelpOpensThroughTheLauncher) {
  // [LANGID] is replaced by the language given to the build, here "en". The last option needs no
  // closing bar.
  ASSERT_EQ(Build("|HelpDtmParameter=/help/[LANGID]/manual.pdf|HelpUiParameter=/help/ui file.pdf"
                  "|HelpUiApplication=viewer"),
            S_OK);
  kv::gui::test::RecordingLauncher launcher;
  // The launcher is declared before the scope that installs it, so it is still alive when the
  // scope ends.
  kv::gui::ScopedGuiServices services(nullptr, &launcher);
  EXPECT_EQ(manager.OnCommand(57670, {}, 0), 1);  // device help: the file opened
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_TRUE(launcher.calls[0].document);
  EXPECT_EQ(launcher.calls[0].target, "/help/en/manual.pdf");
  EXPECT_EQ(manager.OnCommand(32785, {}, 0), 1);  // interface help: the application with one argument
  ASSERT_EQ(launcher.calls.size(), 2u);
  EXPECT_FALSE(launcher.calls[1].document);
  EXPECT_EQ(launcher.calls[1].target, "viewer");
  // The path contains a space but stays one argument; splitting it would hand the application two
  // wrong names.
  EXPECT_EQ(launcher.calls[1].arguments, std::vector<std::string>{"/help/ui file.pdf"});

  launcher.Reset();
  // With the dialog disabled or its answer failing nothing is launched, yet the command still
  // returns 1 because it was recognised. The return value therefore does not say whether help
  // opened.
  sdk->dialogEnabled = false;
  EXPECT_EQ(manager.OnCommand(32785, {}, 0), 1);
  sdk->dialogEnabled = true;
  sdk->dialogAnswer = E_FAIL;  // a failing answer opens nothing either
  EXPECT_EQ(manager.OnCommand(57670, {}, 0), 1);
  EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(PanelManagerTest, CallFunctionAndShowModuleCommands) {
  ASSERT_EQ(Build(), S_OK);
  log->Clear();
  manager.CallFunction("20001");                     // the menu bar's 1024
  EXPECT_EQ(manager.OnCommand(1228, "diag", 0), 1);  // 1228
  // An empty module name counts as handled but sends no request, which is why only two requests
  // appear below.
  EXPECT_EQ(manager.OnCommand(1228, "", 0), 1);
  EXPECT_EQ(log->CallsOf("Manager.RequestModule"),
            (Calls{"Manager.RequestModule(20001,null)", "Manager.RequestModule(diag,null)"}));
  manager.ShowModule("modB");
  EXPECT_EQ(log->CallsOf("Display.Create"), Calls{"Display.Create(modB,,external=1)"});
  EXPECT_EQ(manager.OnCommand(4711, {}, 0), 0);  // not a frame command
}

TEST_F(PanelManagerTest, NavigationStepStopsWithoutTarget) {
  ASSERT_EQ(Build(), S_OK);
  manager.OnSelChanged(0, kPV);
  nav->log->Clear();
  // The return value 0 shows that no step was taken, and the tree selection must stay as it was.
  EXPECT_EQ(manager.OnCommand(32780, {}, 0), 0);  // no "next" target
  EXPECT_TRUE(nav->CallsOf("SelectTreeItem").empty());
}

TEST_F(PanelManagerTest, TogglesAndMenuHeight) {
  ASSERT_EQ(Build(), S_OK);
  manager.ReleaseLayout();
  log->Clear();
  manager.ExecuteCommand(32783, false);
  EXPECT_FALSE(manager.HeaderShown());
  // With the header hidden its band has no height, so the main area starts at 26 + 24 = 50 and not
  // at 130.
  EXPECT_EQ(panels.placed.main.top, 50);  // right below the tool bar
  manager.ExecuteCommand(32784, false);
  EXPECT_EQ(manager.DisplayStyle(), 1);
  manager.ExecuteCommand(32771, false);
  EXPECT_FALSE(panels.treePane);
  // Each toggle also unchecks its own tool bar button, which keeps button and panel in step.
  EXPECT_EQ(log->CallsOf("Tool.CheckButton"),
            (Calls{"Tool.CheckButton(32783,0)", "Tool.CheckButton(32784,0)", "Tool.CheckButton(32771,0)"}));
  // A height of 0 followed by 26 leaves the bar at 26, while 30 is taken over and moves the tool
  // bar at once.
  manager.MenuHeightChanged(0);
  manager.MenuHeightChanged(26);
  EXPECT_EQ(manager.MenuBarHeight(), 26);
  manager.MenuHeightChanged(30);
  EXPECT_EQ(panels.placed.toolBar.top, 30);
}

TEST_F(PanelManagerTest, SameLanguageTwiceRelabelsOnce) {
  ASSERT_EQ(Build(), S_OK);
  manager.OnSelChanged(0, kPV);
  log->Clear();
  manager.SetLanguage("de");
  EXPECT_EQ(log->CallsOf("Display.OnLanguageIDChange").size(), 1u);
  EXPECT_FALSE(nav->CallsOf("OnLanguageIDChangeTreeItem").empty());
  log->Clear();
  // The language is already "de", so neither the display nor the tree is relabelled. The busy
  // state must also be off again afterwards.
  manager.SetLanguage("de");
  EXPECT_TRUE(log->CallsOf("Display.OnLanguageIDChange").empty());
  EXPECT_TRUE(nav->CallsOf("OnLanguageIDChangeTreeItem").empty());
  EXPECT_FALSE(manager.LanguageBusy());
}

TEST_F(PanelManagerTest, QueriesLocksAndWriteState) {
  ASSERT_EQ(Build(), S_OK);
  int32_t state = 0;
  // With no answers set by the displays the result is 4; the answers 3 and 2 combine to 2. A null
  // result pointer is accepted.
  manager.QueryDisconnect(&state);
  EXPECT_EQ(state, 4);
  panels.releaseAnswers = {{"a", 3}, {"b", 2}};
  manager.QueryModuleRelease("x", &state);
  EXPECT_EQ(state, 2);
  manager.QueryDisconnect(nullptr);
  log->Clear();
  manager.LockGUI(false);
  manager.UnlockGUI(true);
  manager.SetGuiWritable(false);
  // The whole log is compared, so any further call or a different order fails the test. The header
  // gets the unlock called with true but not the lock called with false.
  EXPECT_EQ(log->Calls(),
            (Calls{"Display.Lock(0)", "Display.Unlock(1)", "Display.SetGuiWritable(0)", "Tool.SetWriteHandling(0)"}));
  EXPECT_EQ(kv::gftest::FramePartLog().CallsOf("Header.UnlockGUI").size(), 1u);
  EXPECT_TRUE(kv::gftest::FramePartLog().CallsOf("Header.LockGUI").empty());
}

TEST_F(PanelManagerTest, FinalDisconnectReleasesEverything) {
  ASSERT_EQ(Build(), S_OK);
  manager.OnSelChanged(0, kPV);
  // A final disconnect takes down the panels and the menu bar once each and empties the model, so
  // no module handle stays usable afterwards.
  manager.Disconnect(false);
  EXPECT_FALSE(manager.PanelsCreated());
  EXPECT_EQ(log->CallsOf("Window.DestroyPanels").size(), 1u);
  EXPECT_EQ(log->CallsOf("Menu.Disconnect").size(), 1u);
  EXPECT_TRUE(manager.Model().Modules().empty());
}

}  // namespace
