/*
 * Takes the container control through its life against recording fakes: created by ProgID, opened
 * with a function number, used through its buttons and its IDDGUI interface, and released. Init
 * asks the DTM first and then builds either standard pages or the module that the SDK
 * configuration names. The fake pages write their calls into one shared Script log, prefixed with
 * the page's number. A rig's constructor resets that script, so scripted answers are set after the
 * rig is made, while registry values and configuration have to stand before Init. Releases can be
 * postponed, so the tests move a virtual clock instead of waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolButton>

#include "fdtcontainer/ContainerTexts.h"
#include "fdtcontainer/tests/ContainerRig.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/variant/EnumVariant.h"

namespace kv::fdtcontainer::test {
namespace {

using kv::gui::test::Fakes;

bool Has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Width is set in the registry; Height is left alone and comes out as 635 pixels. Both are handed
// out in twips: 700 * 15 = 10500. put_Width takes twips as they are, without another factor.
TEST(Container, CreatesItsStatusBarAndReadsItsSize) {
  ContainerRig rig;
  rig.context.registry.SetValue(HKEY_LOCAL_MACHINE, kRegisteredPackagesKey, "Width", kv::RegValue::Dword(700));
  kv::ComPtr<IUnknown> control;
  ASSERT_EQ(kv::CreateInstance(kProgIdGUIContainer, &control), S_OK);
  auto sized = kv::QueryAs<IGUIContainerControl>(control.Get());
  int32_t width = 0, height = 0;
  ASSERT_EQ(sized->get_Width(&width), S_OK);
  ASSERT_EQ(sized->get_Height(&height), S_OK);
  EXPECT_EQ(width, 700 * 15);
  EXPECT_EQ(height, 635 * 15);
  EXPECT_EQ(sized->put_Width(3000), S_OK);
  EXPECT_EQ(sized->get_Width(&width), S_OK);
  EXPECT_EQ(width, 3000);
  EXPECT_NE(kv::QueryAs<IGUIContainerSelf>(control.Get())->Self()->StatusBar(), nullptr);
  control = nullptr;
}

// Function 2 gives one page and needs the device. The page's first three calls have a fixed order:
// it gets the context, then the action type, then its start menu; the place of the refresh in the
// log isn't fixed here. The strip has a caption for the single page but stays hidden.
TEST(Container, InitShowsTheOnlineParameterPage) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  GUIContainer& c = *rig.container;
  ASSERT_EQ(c.StandardPages().size(), 1u);
  EXPECT_TRUE(c.OnlineRequired());
  EXPECT_EQ(rig.dtm->calls, (std::vector<std::string>{"ActiveXControlInit(2)", "OnActiveXControlInit(INV1)"}));
  const std::vector<std::string> page = Script().Calls("1.");
  ASSERT_GE(page.size(), 4u);
  EXPECT_EQ(page[0], "1.Initialize(context)");
  EXPECT_EQ(page[1], "1.ActionType(3)");
  EXPECT_EQ(page[2].rfind("1.SetStartMenu(0,", 0), 0u);
  EXPECT_TRUE(Has(page, "1.RefreshView"));
  EXPECT_TRUE(c.PrintAllowed());
  EXPECT_EQ(c.TabCaptions().size(), 1u);
  EXPECT_FALSE(c.Tabs()->isVisible());
  kv::gui::test::GrabPng(rig.container->Root(), "fdtcontainer_small_bar");
}

// Function 4 gives two pages, one of them from the connection menu. An unset UseConnectionMenu
// counts as on, and 0 leaves one page. A number outside the function table isn't an error: Init
// answers true and creates no page.
TEST(Container, FunctionTableAndSettings) {
  struct Case {
    const char* name;
    int32_t function;
    int32_t useConnectionMenu;  // -1: not set
    bool result;
    std::size_t pages;
  } cases[] = {
      {"offline parameterize with the connection menu", 4, -1, true, 2},
      {"offline parameterize without it", 4, 0, true, 1},
      {"outside the table", 1, -1, true, 0},
      {"outside the table, 14", 14, -1, true, 0},
  };
  for (const Case& c : cases) {
    ContainerRig rig;
    if (c.useConnectionMenu >= 0) rig.SetDeviceValue("UseConnectionMenu", kv::RegValue::Dword(c.useConnectionMenu));
    EXPECT_EQ(rig.Init(c.function), c.result) << c.name;
    EXPECT_EQ(rig.container->StandardPages().size(), c.pages) << c.name;
  }
}

// Two separate switches. DisablePrintButton4Functions lists function numbers parted by semicolons:
// printing stays allowed in general, but the button is disabled in a listed function, here 7.
// DisablePrintButton withdraws printing altogether and hides the button.
TEST(Container, PrintSettings) {
  ContainerRig rig;
  rig.SetDeviceValue("DisablePrintButton4Functions", kv::RegValue::Sz("2;7"));
  ASSERT_TRUE(rig.Init(7));
  EXPECT_TRUE(rig.container->PrintAllowed());
  EXPECT_TRUE(rig.container->PrintDisabledForThisFunction());
  EXPECT_FALSE(rig.container->BarButton("cmdPrintS")->isEnabled());

  ContainerRig off;
  off.SetDeviceValue("DisablePrintButton", kv::RegValue::Dword(1));
  ASSERT_TRUE(off.Init(2));
  EXPECT_FALSE(off.container->PrintAllowed());
  EXPECT_FALSE(off.container->BarButton("cmdPrint")->isVisibleTo(off.container->Root()));
}

// In these cases the call itself succeeds and the refusal is in the result: no DTM object, a
// document without a function number, a DTM that refuses, and a DTM without a context.
// InitErrorPath below covers the way that ends in a failing HRESULT.
TEST(Container, InitFailures) {
  {
    ContainerRig rig;
    rig.Create();
    // Starts at -1, the COM value for true, so a 0 afterwards was written by the call.
    VARIANT_BOOL result = -1;
    EXPECT_EQ(kv::QueryAs<IDtmActiveXControl>(rig.control.Get())->Init("I", FunctionCall(2), nullptr, &result), S_OK);
    EXPECT_EQ(result, 0);
  }
  {
    ContainerRig rig;
    rig.Create();
    VARIANT_BOOL result = -1;
    EXPECT_EQ(kv::QueryAs<IDtmActiveXControl>(rig.control.Get())->Init("I", "<FDT/>", rig.dtm->Unknown(), &result),
              S_OK);
    EXPECT_EQ(result, 0);
    // The document is judged before the DTM is spoken to, so the DTM has recorded nothing.
    EXPECT_TRUE(rig.dtm->calls.empty());
  }
  {
    ContainerRig rig;
    rig.dtm->allowInit = false;
    EXPECT_FALSE(rig.Init(2));
    EXPECT_TRUE(rig.container->StandardPages().empty());
  }
  {
    // Without a context the frame hears at once that the user interface closed.
    ContainerRig rig;
    rig.dtm->provideContext = false;
    EXPECT_FALSE(rig.Init(2));
    // Releasing after the failed Init succeeds and doesn't repeat the message to the frame.
    EXPECT_TRUE(rig.PrepareToRelease());
    EXPECT_EQ(rig.dtm->frame->calls, (std::vector<std::string>{"OnApplicationClosed(INV1)"}));
  }
}

// A call on the container's IDDGUI interface goes to the pages in order, first 1, then 2. The log
// is cleared after Init, so it holds these calls alone.
TEST(Container, ForwardsToItsPages) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(4));
  ASSERT_EQ(rig.container->StandardPages().size(), 2u);
  Script().log.clear();
  IDDGUI* gui = rig.container;
  EXPECT_EQ(gui->StopEditItem(nullptr, 3, nullptr), S_OK);
  EXPECT_EQ(gui->OnLockDataSet("ann"), S_OK);
  EXPECT_EQ(gui->put_LockUpdate(true), S_OK);
  bool lock = false;
  EXPECT_EQ(gui->get_LockUpdate(&lock), S_OK);
  EXPECT_TRUE(lock);
  EXPECT_EQ(Script().log,
            (std::vector<std::string>{"1.StopEditItem(3)", "2.StopEditItem(3)", "1.OnLockDataSet(ann)",
                                      "2.OnLockDataSet(ann)", "1.LockUpdate(true)", "2.LockUpdate(true)"}));
  // A page's error ends the loop and reaches the caller.
  Script().log.clear();
  // The first page answers with this error, so the second isn't called, and the container returns
  // the same HRESULT.
  Script().showObjectHr = E_ACCESSDENIED;
  EXPECT_EQ(gui->ShowObject(i_ddmaTOnline, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(Script().log, (std::vector<std::string>{"1.ShowObject(0)"}));
  // Connection changes reach the pages.
  Script().log.clear();
  EXPECT_EQ(gui->NotifyConnectionStatusChange(true), S_OK);
  EXPECT_TRUE(Has(Script().log, "2.NotifyConnectionStatusChange(true)"));
}

// The lock is a flag and not a count: two LockGUI calls are undone by one UnlockGUI, and the page
// hears of each change once. While the flag is set the root widget is disabled, and
// QueryDisconnect answers false by itself without asking the page.
TEST(Container, LockWithoutCounting) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(4));
  IDDGUI* gui = rig.container;
  Script().log.clear();
  EXPECT_EQ(gui->LockGUI(), S_OK);
  EXPECT_EQ(gui->LockGUI(), S_OK);
  EXPECT_TRUE(rig.container->GuiLocked());
  EXPECT_FALSE(rig.container->Root()->isEnabled());
  bool ok = true;
  EXPECT_EQ(gui->QueryDisconnect(&ok), S_OK);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Script().Calls("1.QueryDisconnect").size(), 0u);
  EXPECT_EQ(gui->UnlockGUI(), S_OK);
  EXPECT_FALSE(rig.container->GuiLocked());
  EXPECT_TRUE(rig.container->Root()->isEnabled());
  EXPECT_EQ(Script().Calls("1.LockGUI").size(), 1u);
  EXPECT_EQ(Script().Calls("1.UnlockGUI").size(), 1u);
  EXPECT_EQ(gui->QueryDisconnect(&ok), S_OK);
  EXPECT_TRUE(ok);
}

// A page's key is its menu followed by the control's name, and a key can exist once. Asking for
// the same menu again returns false, shows one error box and leaves the first page as it is.
TEST(Container, SamePageTwiceIsReported) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  // Queued beforehand, because the box is shown inside CreatePage and needs its answer there.
  Fakes().ui.Answer(kv::gui::IDOK);
  // Cuts the control's suffix from the first page's key, which leaves the menu part that
  // CreatePage expects.
  const std::string menu = rig.container->StandardPages()[0].key.substr(
      0, rig.container->StandardPages()[0].key.size() - std::string("_KvStdControls_ctrlStdParam").size());
  EXPECT_FALSE(rig.container->CreatePage(0, menu, "again", 3, ""));
  ASSERT_EQ(Fakes().ui.messages.size(), 1u);
  const std::string& text = Fakes().ui.messages[0].text;
  EXPECT_EQ(text.rfind("Error ", 0), 0u);
  EXPECT_NE(text.find("\r\nin "), std::string::npos);
  // 27 is the length of the closing line with the line break before it: 25 + 2.
  EXPECT_EQ(text.substr(text.size() - 27), "\r\nPlease report this Error!");
  EXPECT_EQ(Fakes().ui.messages[0].style & kv::gui::MB_ICONMASK, kv::gui::MB_ICONHAND);
  EXPECT_EQ(rig.container->StandardPages().size(), 1u);
}

// The error boxes read in the session's language: the word "Error", "in" and the closing line; the
// description and the source as the error record gives them.
TEST(Container, ErrorBoxesReadInTheSessionsLanguage) {
  const struct {
    const char* language;
    const char* report;
    const char* failedToOpen;
  } cases[] = {
      {"en", "Error 5 : Broken\r\nin KvX\r\nPlease report this Error!", "Failed to open: help.pdf"},
      {"de", "Fehler 5 : Broken\r\nin KvX\r\nBitte melden Sie diesen Fehler!", "Öffnen fehlgeschlagen: help.pdf"},
      {"fr", "Erreur 5 : Broken\r\ndans KvX\r\nVeuillez signaler cette erreur !", "Impossible d'ouvrir : help.pdf"},
  };
  for (const auto& c : cases) {
    kv::SetApartmentLanguage(c.language);
    EXPECT_EQ(ErrorBoxText(5, "Broken", "KvX", text::kReportError), c.report) << c.language;
    EXPECT_EQ(ContainerText(text::kFailedToOpen) + "help.pdf", c.failedToOpen) << c.language;
  }
  kv::SetApartmentLanguage("fr");
  EXPECT_EQ(ContainerText(text::kNoSdkModule, "A.B"), "Le module A.B ne prend pas en charge les fonctions SDK");
  // The 22 characters skipped are the lines before the closing one: "Erreur 1 : x" with its line
  // break is 14, "dans y" with its own is 8.
  EXPECT_EQ(ErrorBoxText(1, "x", "y", text::kCheckSdkConfiguration).substr(22),
            "Vérifiez le fichier de configuration SDK de ce DTM !");
  // The container shows it so: a page added twice in a German session.
  {
    ContainerRig rig;
    ASSERT_TRUE(rig.Init(2));
    // Changed on the container after Init; a box shown later has to follow the new language.
    ASSERT_EQ(rig.container->put_LanguageIdentifier("de"), S_OK);
    Fakes().ui.Answer(kv::gui::IDOK);
    const std::string key = rig.container->StandardPages()[0].key;
    const std::string menu = key.substr(0, key.size() - std::string("_KvStdControls_ctrlStdParam").size());
    EXPECT_FALSE(rig.container->CreatePage(0, menu, "again", 3, ""));
    ASSERT_EQ(Fakes().ui.messages.size(), 1u);
    const std::string& shown = Fakes().ui.messages[0].text;
    EXPECT_EQ(shown.rfind("Fehler ", 0), 0u) << shown;
    EXPECT_NE(shown.find("\r\nin "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\nBitte melden Sie diesen Fehler!"), std::string::npos) << shown;
  }
  // The language belongs to the thread, so it is put back for the tests that follow.
  kv::SetApartmentLanguage("en");
}

// A page whose SetStartMenu fails is taken back completely: it is disconnected, its tab is removed
// and its entry dropped. Init still answers true, so a failing page doesn't refuse the whole
// container.
TEST(Container, FailingStartMenuUndoesThePage) {
  ContainerRig rig;
  Script().setStartMenuHr = E_FAIL;
  ASSERT_TRUE(rig.Init(2));
  EXPECT_TRUE(rig.container->StandardPages().empty());
  EXPECT_EQ(rig.container->Tabs()->count(), 0);
  EXPECT_TRUE(Has(Script().log, "1.Disconnect"));
}

// The pages are asked in turn until one says it has delivered. If none does, done is set to false
// although it came in as true. If the first page answers, the second isn't asked and the log keeps
// a single entry.
TEST(Container, PrintDocumentation) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(4));
  std::string data;
  bool done = true;
  IDDPrint* print = rig.container;
  EXPECT_EQ(print->GetDocumentation(4, "x", &data, &done), S_OK);
  EXPECT_FALSE(done);
  Script().printAnswer = true;
  Script().log.clear();
  EXPECT_EQ(print->GetDocumentation(4, "x", &data, &done), S_OK);
  EXPECT_TRUE(done);
  EXPECT_EQ(Script().Calls("").size(), 1u);  // the first page answered
}

// Three entries for three paths: function 3 names a control without the module interface, function
// 2 a full module with its own settings, and function 6 has no ProgID.
const char* kSdkConf = R"(<SDKConf>
  <GUI id="Other" functionID="3"><ProgID value="KvFdtContainerTest.Plain"/></GUI>
  <GUI id="Module" functionID="2"><Label value="Module function"/><ProgID value="KvFdtContainerTest.Module"/>
    <RequiresOnline value="0"/><BottomBarStyle value="1"/><Modal value="1"/></GUI>
  <GUI id="NoProgId" functionID="6"><RequiresOnline value="0"/><BottomBarStyle value="0"/></GUI>
</SDKConf>)";

// An entry with a ProgID replaces the standard pages: function 2, which gives a parameter page
// without this configuration, now starts the module through the SDK manager. RequiresOnline and
// BottomBarStyle are taken from the entry as well, so the device isn't required and the style is
// 1.
TEST(Container, SdkModulePath) {
  ContainerRig rig;
  auto sdk = kv::MakeCom<FakeSdkManager>();
  rig.sdkContext->sdk = sdk;
  rig.UseSdkConf(kSdkConf);
  ASSERT_TRUE(rig.Init(2));
  EXPECT_EQ(sdk->calls, (std::vector<std::string>{"StartActiveX(KvFdtContainerTest.Module,2,INV1)"}));
  ASSERT_NE(sdk->started, nullptr);
  EXPECT_TRUE(rig.container->StandardPages().empty());
  ASSERT_EQ(rig.container->SdkPages().size(), 1u);
  EXPECT_FALSE(rig.container->OnlineRequired());
  int32_t style = -1;
  EXPECT_EQ(rig.container->get_BottomBarStyle(&style), S_OK);
  EXPECT_EQ(style, 1);
  // The module's refresh face is called by RefreshView.
  Script().log.clear();
  bool ignored = false;
  EXPECT_EQ(rig.container->RefreshView(&ignored), S_OK);
  EXPECT_EQ(Script().Calls("1.RefreshView").size(), 1u);
  // Releasing closes the module through the SDK manager.
  EXPECT_TRUE(rig.PrepareToRelease());
  EXPECT_EQ(sdk->calls.back(), "CloseActiveX(2,INV1)");
}

// Without a ProgID the container falls back to its standard pages, and the bar style comes from
// the device's registry value 2, not from the entry's 0.
TEST(Container, SdkEntryWithoutProgIdGivesStandardPages) {
  ContainerRig rig;
  rig.sdkContext->sdk = kv::MakeCom<FakeSdkManager>();
  rig.UseSdkConf(kSdkConf);
  rig.SetDeviceValue("BottomBarStyle", kv::RegValue::Dword(2));
  ASSERT_TRUE(rig.Init(6));
  EXPECT_EQ(rig.container->StandardPages().size(), 1u);
  int32_t style = -1;
  EXPECT_EQ(rig.container->get_BottomBarStyle(&style), S_OK);
  EXPECT_EQ(style, 2);
  kv::gui::test::GrabPng(rig.container->Root(), "fdtcontainer_big_bar");
}

// The control lacks the interface the container asks of a module, so it isn't handed to the SDK
// manager. One message names it and no tab remains, yet Init answers true with an empty container.
TEST(Container, ModuleWithoutTheModuleFace) {
  ContainerRig rig;
  auto sdk = kv::MakeCom<FakeSdkManager>();
  rig.sdkContext->sdk = sdk;
  rig.UseSdkConf(kSdkConf);
  Fakes().ui.Answer(kv::gui::IDOK);
  ASSERT_TRUE(rig.Init(3));
  EXPECT_EQ(sdk->started, nullptr);
  ASSERT_EQ(Fakes().ui.messages.size(), 1u);
  EXPECT_EQ(Fakes().ui.messages[0].text, "Module KvFdtContainerTest.Plain doesn't support SDK functionality");
  EXPECT_EQ(rig.container->Tabs()->count(), 0);
  EXPECT_TRUE(rig.container->SdkPages().empty());
}

// The frame is told that the user interface closed, and the DTM gets ActiveXControlRelease before
// OnActiveXControlTerminate. Afterwards the container holds no DTM, and neither a further
// TerminateControl nor the destruction tells either of them again.
TEST(Container, ReleaseTellsEveryoneOnce) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  rig.dtm->calls.clear();
  EXPECT_TRUE(rig.PrepareToRelease());
  EXPECT_EQ(rig.dtm->frame->calls, (std::vector<std::string>{"OnApplicationClosed(INV1)"}));
  EXPECT_EQ(rig.dtm->calls, (std::vector<std::string>{"ActiveXControlRelease(2)", "OnActiveXControlTerminate(INV1)"}));
  EXPECT_FALSE(rig.container->HasDtm());
  EXPECT_TRUE(rig.container->StandardPages().empty());
  rig.container->TerminateControl();  // a second time: nothing
  rig.Destroy();
  EXPECT_EQ(rig.dtm->calls.size(), 2u);
  EXPECT_EQ(rig.dtm->frame->calls.size(), 1u);
}

// Answer 1 from a module is a veto: the release returns false and the container keeps its DTM.
// Answer 3 means busy; a module that keeps repeating it is asked six times altogether and then no
// longer holds up the release.
TEST(Container, ModuleVetoAndBusyModule) {
  {
    ContainerRig rig;
    rig.sdkContext->sdk = kv::MakeCom<FakeSdkManager>();
    rig.UseSdkConf(kSdkConf);
    ASSERT_TRUE(rig.Init(2));
    Script().moduleAnswers = {1};
    EXPECT_FALSE(rig.PrepareToRelease());
    EXPECT_TRUE(rig.container->HasDtm());
  }
  {
    ContainerRig rig;
    rig.sdkContext->sdk = kv::MakeCom<FakeSdkManager>();
    rig.UseSdkConf(kSdkConf);
    ASSERT_TRUE(rig.Init(2));
    Script().moduleAnswers = {3};
    EXPECT_TRUE(rig.PrepareToRelease());
    EXPECT_EQ(Script().Calls("1.QueryDisconnect").size(), 6u);
    EXPECT_FALSE(rig.container->HasDtm());
  }
}

// A busy module (3) is asked again from the loop, which serves its posted calls between the
// questions; after five more questions the last answer counts, as it always did.
TEST(Container, ABusyModuleIsAskedAgainWhileTheLoopRuns) {
  struct Case {
    std::deque<int32_t> script;  // the module's answers (the last one repeats)
    std::vector<int32_t> asked;  // the answers the container gets, in order
    bool released;
  };
  // The last two rows show the limit: the sixth answer decides. A 3 there lets the release
  // through, and the veto placed seventh in the script comes too late to matter. In the second row
  // the veto is the third answer and still counts.
  const Case cases[] = {
      {{3, 4}, {3, 4}, true},
      {{3, 3, 1}, {3, 3, 1}, false},
      {{3}, {3, 3, 3, 3, 3, 3}, true},
      {{3, 3, 3, 3, 3, 3, 1}, {3, 3, 3, 3, 3, 3}, true},
  };
  for (const Case& c : cases) {
    ContainerRig rig;
    rig.sdkContext->sdk = kv::MakeCom<FakeSdkManager>();
    rig.UseSdkConf(kSdkConf);
    ASSERT_TRUE(rig.Init(2));
    Script().moduleAnswers = c.script;
    // Runs with each answer of the module and posts a call instead of logging directly, so "loop
    // ran" stands between two answers if the loop really got its turn there.
    Script().during = [&rig](const std::string& call) {
      if (call.rfind("QueryDisconnect=", 0) == 0) rig.loop.Post([] { Script().log.push_back("loop ran"); });
    };
    EXPECT_EQ(rig.PrepareToRelease(), c.released);
    // The callback refers to this round's rig, so it is removed before the rig goes.
    Script().during = nullptr;
    EXPECT_EQ(rig.container->HasDtm(), !c.released);
    std::vector<std::string> expected;
    for (const int32_t answer : c.asked) {
      if (!expected.empty()) expected.push_back("loop ran");
      expected.push_back("1.QueryDisconnect=" + std::to_string(answer));
    }
    std::vector<std::string> seen;
    for (const std::string& entry : Script().log)
      if (entry == "loop ran" || entry.rfind("1.QueryDisconnect=", 0) == 0) seen.push_back(entry);
    // The call posted by the last answer can run as well and isn't part of the check, so entries
    // beyond the expected length are cut off. A list that is too short still compares unequal.
    seen.resize(std::min(seen.size(), expected.size()));
    EXPECT_EQ(seen, expected) << "answers " << c.asked.size();
  }
}

// Without a model the container can't finish, yet PrepareToRelease answers true and a timer tries
// again every 500 ms. The counter is 2 after the first attempt and grows by one a tick, so 20
// ticks give 22. On the next tick the waiting for the frame ends: it is told of the close and the
// counter goes back to 1, while the DTM is held until the model returns.
TEST(Container, ReleasePostponedWithoutModel) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  rig.sdkContext->noModel = true;
  EXPECT_TRUE(rig.PrepareToRelease());
  EXPECT_EQ(rig.container->ReleaseRetry(), 2);
  EXPECT_TRUE(rig.dtm->frame->calls.empty());
  rig.loop.AdvanceTime(500 * 20);
  EXPECT_EQ(rig.container->ReleaseRetry(), 22);
  EXPECT_TRUE(rig.dtm->frame->calls.empty());
  rig.loop.AdvanceTime(500);
  EXPECT_EQ(rig.container->ReleaseRetry(), 1);
  EXPECT_EQ(rig.dtm->frame->calls, (std::vector<std::string>{"OnApplicationClosed(INV1)"}));
  // Ten more ticks must not tell the frame a second time.
  rig.loop.AdvanceTime(5000);
  EXPECT_EQ(rig.dtm->frame->calls.size(), 1u);
  // The model comes back: the next tick releases.
  rig.sdkContext->noModel = false;
  rig.loop.AdvanceTime(500);
  EXPECT_FALSE(rig.container->HasDtm());
  EXPECT_EQ(rig.dtm->frame->calls.size(), 1u);
}

// While a release still waits for its timer, the destruction has to do the outstanding part
// itself: the frame and the DTM get their messages although the clock isn't moved.
TEST(Container, DestroyedWithAReleasePending) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  rig.sdkContext->noModel = true;
  EXPECT_TRUE(rig.PrepareToRelease());
  EXPECT_TRUE(rig.dtm->frame->calls.empty());
  // The context lets the container go (its registration dropped), then the frame does.
  kv::ComPtr<IDDGUI> broadcaster;
  ASSERT_EQ(rig.context.context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf()), S_OK);
  auto manage = kv::QueryAs<IDDGUIManage>(broadcaster.Get());
  // The context's registration holds the container and would keep it alive through Destroy. Its id
  // isn't known here, so the ids 1 to 7 are tried and the results ignored.
  for (int32_t id = 1; id < 8; ++id) (void)manage->UnAdviseDirect(id);
  rig.Destroy();
  EXPECT_EQ(rig.dtm->frame->calls, (std::vector<std::string>{"OnApplicationClosed(INV1)"}));
  EXPECT_TRUE(Has(rig.dtm->calls, "ActiveXControlRelease(2)"));
  EXPECT_TRUE(Has(rig.dtm->calls, "OnActiveXControlTerminate(INV1)"));
}

// The frame's call arrives through ProcessPending while the GUI is locked. Tearing the pages down
// at that moment could take them away from under a call still running, so the request is answered
// with true, the counter shows 2 and the work is left to the timer. The first tick after UnlockGUI
// carries it out.
TEST(Container, ReleaseWhileAPageWaitsInNestedDispatch) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  IDDGUI* gui = rig.container;
  ASSERT_EQ(gui->LockGUI(), S_OK);
  bool answer = false;
  rig.loop.Post([&] { answer = rig.PrepareToRelease(); });
  rig.loop.ProcessPending();  // the page's nested wait delivers the frame's call
  EXPECT_TRUE(answer);
  EXPECT_EQ(rig.container->ReleaseRetry(), 2);
  EXPECT_TRUE(rig.container->HasDtm());
  ASSERT_EQ(gui->UnlockGUI(), S_OK);
  rig.loop.AdvanceTime(500);
  EXPECT_FALSE(rig.container->HasDtm());
  EXPECT_EQ(rig.dtm->frame->calls, (std::vector<std::string>{"OnApplicationClosed(INV1)"}));
}

// Refresh and Reconnect reach the DTM as function calls of their own, 10010 and 10009. Upload goes
// to the DTM as well, while Print goes to the frame with the document of the function that is
// open.
TEST(Container, Buttons) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  rig.dtm->calls.clear();
  rig.container->Click(GUIContainer::Button::Refresh);
  rig.container->Click(GUIContainer::Button::Reconnect);
  rig.container->Click(GUIContainer::Button::Upload);
  ASSERT_EQ(rig.dtm->calls.size(), 3u);
  const std::string& refresh = rig.dtm->calls[0];
  const std::size_t comma = refresh.find(',');
  // The entry ends in id,document and a closing bracket. The eight characters before the comma are
  // the end of the id; the document runs from behind the comma to before the bracket, hence the
  // length size - comma - 2.
  EXPECT_EQ(refresh.substr(comma - 8, 8), "INTERNAL");
  EXPECT_EQ(refresh.substr(comma + 1, refresh.size() - comma - 2), FunctionCallDocument(10010));
  EXPECT_NE(rig.dtm->calls[1].find(FunctionCallDocument(10009)), std::string::npos);
  EXPECT_EQ(rig.dtm->calls[2].substr(rig.dtm->calls[2].size() - 5), ",FDT)");

  rig.container->Click(GUIContainer::Button::Print);
  EXPECT_EQ(rig.dtm->frame->calls.back(), "OnPrint(DTM1," + FunctionCall(2) + ")");

  // Help opens the manual through the launcher; a failure is reported.
  if (!rig.container->HelpFile().empty()) {
    rig.container->Click(GUIContainer::Button::Help);
    ASSERT_EQ(Fakes().launcher.calls.size(), 1u);
    EXPECT_EQ(Fakes().launcher.calls[0].target, rig.container->HelpFile());
    // From here the launcher reports failure, which has to bring up a message with the file's
    // name. The answer to that message is queued before the click.
    Fakes().launcher.result = false;
    Fakes().ui.Answer(kv::gui::IDOK);
    rig.container->Click(GUIContainer::Button::Help);
    ASSERT_EQ(Fakes().ui.messages.size(), 1u);
    EXPECT_EQ(Fakes().ui.messages[0].text, "Failed to open: " + rig.container->HelpFile());
  }
}

// Disconnect ends the work as a release does: the DTM and the pages are gone. The result tells
// whether there was something to end, so the second call still returns S_OK but gives false.
TEST(Container, DisconnectEndsTheWork) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(4));
  bool result = false;
  EXPECT_EQ(rig.container->Disconnect(&result), S_OK);
  EXPECT_TRUE(result);
  EXPECT_FALSE(rig.container->HasDtm());
  EXPECT_TRUE(rig.container->StandardPages().empty());
  EXPECT_EQ(rig.container->Disconnect(&result), S_OK);
  EXPECT_FALSE(result);
}

}  // namespace
}  // namespace kv::fdtcontainer::test

namespace kv::fdtcontainer::test {
namespace {

// Here the call itself fails: the E_OUTOFMEMORY of the types factory reaches the caller as
// 0x80041004 and not as itself, and the result is set to 0.
TEST(Container, InitErrorPath) {
  ContainerRig rig;
  rig.sdkContext->typesFactoryHr = E_OUTOFMEMORY;
  rig.Create();
  VARIANT_BOOL result = -1;
  EXPECT_EQ(kv::QueryAs<IDtmActiveXControl>(rig.control.Get())->Init("I", FunctionCall(2), rig.dtm->Unknown(), &result),
            static_cast<HRESULT>(0x80041004));
  EXPECT_EQ(result, 0);
}

// The value stands in the key above the devices, whereas SetDeviceValue writes into the device's
// own subkey. The container honours the setting there too.
TEST(Container, PrintSettingFromTheBaseKey) {
  ContainerRig rig;
  rig.context.registry.SetValue(HKEY_LOCAL_MACHINE, kRegisteredPackagesKey, "DisablePrintButton",
                                kv::RegValue::Dword(1));
  ASSERT_TRUE(rig.Init(2));
  EXPECT_FALSE(rig.container->PrintAllowed());
}

// The container shows function 4, but the data set names 2 as the open function, and kSdkConf
// declares 2 as modal. The release is then refused with a warning dialog, the DTM is kept and the
// frame hears nothing.
TEST(Container, AnotherModalFunctionMustCloseFirst) {
  ContainerRig rig;
  rig.UseSdkConf(kSdkConf);
  ASSERT_TRUE(rig.Init(4));
  // The business object marks function 2 as the open modal function.
  kv::ComPtr<ICDDDefinition> definition = rig.context.Definition("__BRV__ACTIVEMODALFUNCTIONID");
  ASSERT_NE(definition, nullptr);
  kv::ComPtr<ICDDVariable> variable;
  ASSERT_EQ(rig.context.model->get_Variable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(variable->put_ValueAsVariant(Variant(int32_t(2))), S_OK);
  kv::ComPtr<ICDDCommonVariant> value;
  ASSERT_EQ(variable->get_Value(value.ReleaseAndGetAddressOf()), S_OK);
  i_enumDDBuiltinResponses response = i_BI_ERROR;
  ASSERT_EQ(rig.context.model->WriteVariableValue(i_ddmaTOffline, definition.Get(), value.Get(), &response), S_OK);
  std::string title;
  // PrepareToRelease doesn't return while the dialog is open, so the title is read by a callback
  // that runs during that time; 0 is the answer given to the dialog.
  Fakes().ui.AnswerModal([&](QDialog& d) {
    title = d.windowTitle().toStdString();
    return 0;
  });
  EXPECT_FALSE(rig.PrepareToRelease());
  EXPECT_EQ(title, "Warning");
  EXPECT_TRUE(rig.container->HasDtm());
  EXPECT_TRUE(rig.dtm->frame->calls.empty());
}

// A module's tab carries its ProgID, not the configuration's label, and keeps it on a language
// change. Standard pages get the new language passed on and are refreshed; the two checks look at
// page 1 for the first and page 2 for the second.
TEST(Container, LanguageChangeKeepsTheModuleCaption) {
  ContainerRig rig;
  rig.sdkContext->sdk = kv::MakeCom<FakeSdkManager>();
  rig.UseSdkConf(kSdkConf);
  ASSERT_TRUE(rig.Init(2));
  ASSERT_EQ(rig.container->put_LanguageIdentifier("de"), S_OK);
  EXPECT_EQ(rig.container->TabCaptions(), (std::vector<std::string>{"KvFdtContainerTest.Module"}));

  ContainerRig pages;
  ASSERT_TRUE(pages.Init(4));
  Script().log.clear();
  ASSERT_EQ(pages.container->put_LanguageIdentifier("de"), S_OK);
  EXPECT_TRUE(Has(Script().log, "1.LanguageIdentifier(de)"));
  EXPECT_TRUE(Has(Script().log, "2.RefreshView"));
}

// The busy frame advances by time and not by the number of signals: two progress signals at the
// same moment give frame 1, and one that comes 300 ms later gives frame 2. The page still receives
// the three progress signals.
TEST(Container, ActivityIndicator) {
  ContainerRig rig;
  rig.SetDeviceValue("BottomBarStyle", kv::RegValue::Dword(2));
  ASSERT_TRUE(rig.Init(4));
  IDDGUI* gui = rig.container;
  rig.loop.AdvanceTime(1000);
  ASSERT_EQ(gui->CommunicationSignal(i_csStarted, nullptr), S_OK);
  EXPECT_EQ(rig.container->Indicator().radarFrame, 1);
  ASSERT_EQ(gui->CommunicationSignal(i_csInProgress, nullptr), S_OK);
  ASSERT_EQ(gui->CommunicationSignal(i_csInProgress, nullptr), S_OK);
  EXPECT_EQ(rig.container->Indicator().busyFrame, 1);
  rig.loop.AdvanceTime(300);
  ASSERT_EQ(gui->CommunicationSignal(i_csInProgress, nullptr), S_OK);
  EXPECT_EQ(rig.container->Indicator().busyFrame, 2);
  EXPECT_EQ(Script().Calls("1.CommunicationSignal(1)").size(), 3u);
}

// The big indicator is four rows taller than a frame of its strips: whatever frames the
// figure and the radar show, those rows stay black, so nothing of the next frame peeks out.
TEST(Container, TheBigIndicatorShowsOneFrameOfEachStrip) {
  ContainerRig rig;
  rig.SetDeviceValue("BottomBarStyle", kv::RegValue::Dword(2));
  ASSERT_TRUE(rig.Init(4));
  IDDGUI* gui = rig.container;
  auto* indicator = rig.container->Root()->findChild<QWidget*>("Indicator");
  ASSERT_TRUE(indicator);
  ASSERT_EQ(indicator->height(), 42);
  // Twenty steps of 300 ms, each with a signal for the radar and one for the figure, so the black
  // rows are checked over many combinations of frames.
  for (int step = 0; step < 20; ++step) {
    SCOPED_TRACE(step);
    const QImage shown = indicator->grab().toImage();
    int lit = 0;
    for (int y = 38; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) lit += shown.pixelColor(x, y) == QColor(Qt::black) ? 0 : 1;
    EXPECT_EQ(lit, 0) << "frames " << rig.container->Indicator().radarFrame << "/"
                      << rig.container->Indicator().busyFrame;
    // An indicator that painted nothing would pass the check above, so something has to be drawn
    // in the upper 38 rows.
    int drawn = 0;
    for (int y = 0; y < 38; ++y)
      for (int x = 0; x < shown.width(); ++x) drawn += shown.pixelColor(x, y) == QColor(Qt::black) ? 0 : 1;
    EXPECT_GT(drawn, 0);
    if (step == 3) kv::gui::test::GrabPng(indicator, "fdtcontainer_big_indicator");
    rig.loop.AdvanceTime(300);
    ASSERT_EQ(gui->CommunicationSignal(i_csStarted, nullptr), S_OK);
    ASSERT_EQ(gui->CommunicationSignal(i_csInProgress, nullptr), S_OK);
  }
}

// Here the page's wait lasts longer than a tick. The timer fires inside that wait, finds that the
// release still can't be done and counts another try, so the counter is 3 and not 2. The release
// happens on the first tick after the unlock.
TEST(Container, TicksAndReleaseWhileAPageWaits) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  IDDGUI* gui = rig.container;
  ASSERT_EQ(gui->LockGUI(), S_OK);
  bool inside = false, answer = false;
  Script().during = [&](const std::string& call) {
    // Acts on the first RefreshView and ignores those that come while its wait is running, which
    // could otherwise nest again and again.
    if (call != "RefreshView" || inside) return;
    inside = true;
    rig.loop.Post([&] { answer = rig.PrepareToRelease(); });
    rig.loop.Sleep(1200);
    rig.loop.ProcessPending();  // the frame's call and the ticks arrive in the page's nested wait
    inside = false;
  };
  // Posted, so that the refresh itself runs from the loop and the ProcessPending in the callback
  // is a nested one.
  rig.loop.Post([&] {
    bool ignored = false;
    (void)rig.container->RefreshView(&ignored);
  });
  rig.loop.RunPending();
  Script().during = nullptr;
  EXPECT_TRUE(answer);
  EXPECT_TRUE(rig.container->HasDtm());
  EXPECT_EQ(rig.container->ReleaseRetry(), 3);  // the tick in the same wait tried again
  ASSERT_EQ(gui->UnlockGUI(), S_OK);
  rig.loop.AdvanceTime(500);
  EXPECT_FALSE(rig.container->HasDtm());
}

// Turns success without an object into E_FAIL, so callers can rely on the HRESULT alone before
// they use the value.
HRESULT ValueOf(ICDDVariable* variable, Variant* v) {
  kv::ComPtr<ICDDCommonVariant> value;
  const HRESULT hr = variable->get_Value(value.ReleaseAndGetAddressOf());
  if (FAILED(hr) || !value) return FAILED(hr) ? hr : E_FAIL;
  return value->get_ValueAsVariant(v);
}

// Takes a variable from the package, moves it off its default and expects the button to bring it
// back. The variable is searched for at run time, so the test isn't tied to a name in the package.
TEST(Container, SetDefaultsOnThePackage) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(4));
  kv::ComPtr<IDDStatus> offline = rig.context.Status(i_ddmaTOffline);
  kv::ComPtr<ICDDDefinitionSet> set;
  ASSERT_EQ(offline->get_DefinitionSet(0, set.ReleaseAndGetAddressOf()), S_OK);
  // The first plain number variable that holds its default.
  kv::ComPtr<ICDDDefinition> chosen;
  for (const auto& definition : kv::CollectionElements<ICDDDefinition>(set.Get(), [](HRESULT) {})) {
    kv::ComPtr<ICDDVariable> variable;
    if (FAILED(rig.context.model->get_Variable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf())) ||
        !variable)
      continue;
    bool isDefault = false;
    Variant v;
    std::string name;
    (void)definition->get_Name(&name);
    // Names with two leading underscores, such as the one that holds the open modal function, are
    // left out.
    if (name.rfind("__", 0) == 0) continue;
    if (FAILED(variable->get_IsDefaultValue(&isDefault)) || !isDefault || FAILED(ValueOf(variable.Get(), &v))) continue;
    if (v.Type() != VT_R4 && v.Type() != VT_R8) continue;
    // Starts as true, so a check that leaves the flag alone skips the variable instead of choosing
    // it.
    bool dynamic = true;
    if (FAILED(rig.context.model->CheckDataCategory(definition.Get(), 2, &dynamic)) || dynamic) continue;
    chosen = definition;
    break;
  }
  ASSERT_NE(chosen, nullptr);
  // Reads the object from the data set on each call, so it sees what the click wrote and not the
  // state of an object fetched earlier.
  auto isDefault = [&] {
    kv::ComPtr<ICDDObject> object;
    kv::ComPtr<ICDDVariable> variable;
    bool result = false;
    EXPECT_EQ(offline->ReadObject(chosen.Get(), object.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(variable->get_IsDefaultValue(&result), S_OK);
    return result;
  };
  {
    kv::ComPtr<ICDDObject> object;
    kv::ComPtr<ICDDVariable> variable;
    ASSERT_EQ(offline->ReadObject(chosen.Get(), object.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    Variant v;
    ASSERT_EQ(ValueOf(variable.Get(), &v), S_OK);
    // The value can be a VT_R4, so it is widened before R8() reads it and 1.0 is added.
    ASSERT_EQ(v.ChangeType(VT_R8), S_OK);
    ASSERT_EQ(variable->put_ValueAsVariant(Variant(v.R8() + 1.0)), S_OK);
    bool done = false;
    ASSERT_EQ(offline->WriteObject(variable.Get(), &done), S_OK);
  }
  // Makes sure the write took the variable off its default; otherwise a button that does nothing
  // would pass.
  ASSERT_FALSE(isDefault());
  Script().log.clear();
  rig.container->Click(GUIContainer::Button::SetDefault);
  EXPECT_TRUE(isDefault());
  EXPECT_TRUE(Has(Script().log, "1.RefreshView"));
}

}  // namespace
}  // namespace kv::fdtcontainer::test

namespace kv::fdtcontainer::test {
namespace {

// The two buttons of one action carry the same tooltip. Help needs both a help file and a frame
// that permits private dialogs. RefreshView looks at the second condition again, so withdrawing
// the permission disables the button after a refresh.
TEST(Container, ToolTipsAndHelpButtons) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  EXPECT_FALSE(rig.container->BarButton("cmdRefreshS")->toolTip().isEmpty());
  EXPECT_EQ(rig.container->BarButton("cmdRefreshS")->toolTip(), rig.container->BarButton("cmdRefresh")->toolTip());
  // Help follows the help file and the frame's private dialogs.
  const bool helpFile = !rig.container->HelpFile().empty();
  EXPECT_EQ(rig.container->BarButton("cmdHelp")->isEnabled(), helpFile);
  rig.dtm->privateDialogs = false;
  bool ignored = false;
  ASSERT_EQ(rig.container->RefreshView(&ignored), S_OK);
  EXPECT_FALSE(rig.container->BarButton("cmdHelp")->isEnabled());
}

// OnHide ends the work with the same last message to the DTM as a release. OnShow doesn't bring
// the pages back.
TEST(Container, HidingTerminates) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(2));
  ASSERT_EQ(kv::QueryAs<IGUIContainerControl>(rig.control.Get())->OnHide(), S_OK);
  EXPECT_FALSE(rig.container->HasDtm());
  EXPECT_EQ(rig.dtm->calls.back(), "OnActiveXControlTerminate(INV1)");
  EXPECT_EQ(kv::QueryAs<IGUIContainerControl>(rig.control.Get())->OnShow(), S_OK);  // nothing more
  EXPECT_TRUE(rig.container->StandardPages().empty());
}

}  // namespace
}  // namespace kv::fdtcontainer::test

namespace kv::fdtcontainer::test {
namespace {

// Tells whether the widget would be seen if root were shown, so the answer doesn't depend on the
// state of the window around it.
bool ShownIn(QWidget* widget, QWidget* root) { return widget->isVisibleTo(root); }

// The rig's context isn't connected and function 2 needs the device. The page exists but is hidden
// while the online-state pane is shown. Reconnect is enabled and Refresh isn't, printing is
// disabled, and the buttons for upload and defaults don't appear.
TEST(Container, OnlineRequiredFunctionWhileOffline) {
  ContainerRig rig;
  rig.SetDeviceValue("BottomBarStyle", kv::RegValue::Dword(2));
  ASSERT_TRUE(rig.Init(2));
  GUIContainer& c = *rig.container;
  QWidget* root = c.Root();
  EXPECT_FALSE(ShownIn(c.BarButton("cmdSetDefault"), root));
  EXPECT_FALSE(c.BarButton("cmdSetDefault")->isEnabled());
  EXPECT_TRUE(ShownIn(c.BarButton("cmdReconnect"), root) || ShownIn(c.BarButton("cmdRefresh"), root));
  EXPECT_TRUE(c.BarButton("cmdReconnect")->isEnabled());
  EXPECT_FALSE(c.BarButton("cmdRefresh")->isEnabled());
  EXPECT_FALSE(c.BarButton("cmdPrint")->isEnabled());
  EXPECT_FALSE(ShownIn(c.BarButton("cmdUpload"), root));
  EXPECT_TRUE(ShownIn(c.OnlinePane(), root));
  ASSERT_EQ(c.StandardPages().size(), 1u);
  EXPECT_FALSE(c.StandardPages()[0].host->Visible());
}

// Function 4 works without the device, so the missing connection changes nothing: there is no pane
// and no button to refresh or reconnect, and the defaults can be set.
TEST(Container, OfflineFunctionShowsItsPages) {
  ContainerRig rig;
  ASSERT_TRUE(rig.Init(4));
  GUIContainer& c = *rig.container;
  QWidget* root = c.Root();
  EXPECT_TRUE(c.BarButton("cmdSetDefaultS")->isEnabled());
  EXPECT_TRUE(ShownIn(c.BarButton("cmdSetDefaultS"), root));
  EXPECT_FALSE(ShownIn(c.BarButton("cmdRefreshS"), root));
  EXPECT_FALSE(ShownIn(c.BarButton("cmdReconnectS"), root));
  EXPECT_FALSE(ShownIn(c.OnlinePane(), root));
  EXPECT_TRUE(ShownIn(c.Tabs(), root));
  // The selected tab's page is the one shown.
  ASSERT_EQ(c.StandardPages().size(), 2u);
  c.Tabs()->setCurrentIndex(1);
  EXPECT_FALSE(c.StandardPages()[0].host->Visible());
  EXPECT_TRUE(c.StandardPages()[1].host->Visible());
  c.Tabs()->setCurrentIndex(0);
  EXPECT_TRUE(c.StandardPages()[0].host->Visible());
  EXPECT_FALSE(c.StandardPages()[1].host->Visible());
  kv::gui::test::GrabPng(root, "fdtcontainer_two_tabs");
}

}  // namespace
}  // namespace kv::fdtcontainer::test

namespace kv::fdtcontainer::test {
namespace {

// The online-state pane of a function that needs the device while it is offline.
class PaneRig : public ContainerRig {
public:
  // Separate data and library folders under a name made from the process id, emptied first in case
  // an earlier run with the same id left files behind.
  PaneRig() {
    root = std::filesystem::temp_directory_path() / ("kv-pane-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "lib");
    sdkContext->dataFolder = (root / "data").string();
  }
  ~PaneRig() { std::filesystem::remove_all(root); }
  void Write(const char* folder, const char* name) {
    std::ofstream(root / folder / name) << "<html><body>" << name << "</body></html>";
  }
  std::string Path(const char* folder, const char* name) { return (root / folder / name).string(); }
  bool InitOffline() {
    Create();
    // Set between creation and Init, because the pane's page is already searched for during Init.
    container->SetOnlineStatusFolder((root / "lib").string());
    return Init(2);
  }
  std::filesystem::path root;
};

// The data folder comes before the library's and the language's page before the plain one: with
// de, a plain page in the data folder wins over a German one in the library. The English page is a
// last try, left out if the language is already en. If nothing is found, the picture is shown
// instead of the browser.
TEST(OnlinePane, CandidatesInOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    const char* language;
    const char* folder;  // of the page shown; null: the picture
    const char* file;
  } cases[] = {
      {"the language's page in the data folder",
       {{"data", "OnlineStatus_de.html"}, {"data", "OnlineStatus.html"}},
       "de",
       "data",
       "OnlineStatus_de.html"},
      {"the plain page in the data folder",
       {{"data", "OnlineStatus.html"}, {"lib", "OnlineStatus_de.html"}},
       "de",
       "data",
       "OnlineStatus.html"},
      {"the library's", {{"lib", "OnlineStatus.html"}}, "de", "lib", "OnlineStatus.html"},
      {"English last", {{"lib", "OnlineStatus_EN.html"}}, "de", "lib", "OnlineStatus_EN.html"},
      {"en: no further English attempt", {{"lib", "OnlineStatus_EN.html"}}, "en", nullptr, nullptr},
      {"none: the picture", {}, "de", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    PaneRig rig;
    for (auto& [folder, file] : c.files) rig.Write(folder, file);
    ASSERT_TRUE(rig.InitOffline()) << c.name;
    ASSERT_EQ(kv::QueryAs<IDDGUI>(rig.control.Get())->put_LanguageIdentifier(c.language), S_OK);
    GUIContainer& g = *rig.container;
    ASSERT_TRUE(g.OnlinePane()->isVisibleTo(g.Root())) << c.name;
    if (c.folder) {
      EXPECT_EQ(g.OnlineStatePage(), rig.Path(c.folder, c.file)) << c.name;
      EXPECT_TRUE(g.OnlineBrowser()->isVisibleTo(g.Root())) << c.name;
      EXPECT_FALSE(g.OnlinePicture()->isVisibleTo(g.Root())) << c.name;
      EXPECT_EQ(g.OnlineBrowser()->contextMenuPolicy(), Qt::NoContextMenu);
    } else {
      EXPECT_EQ(g.OnlineStatePage(), "") << c.name;
      EXPECT_TRUE(g.OnlinePicture()->isVisibleTo(g.Root())) << c.name;
      EXPECT_FALSE(g.OnlineBrowser()->isVisibleTo(g.Root())) << c.name;
    }
    // Lets the container go while the folder exists, since ~PaneRig removes the folder before the
    // base class destroys what is left.
    rig.Destroy();
  }
  kv::SetApartmentLanguage("en");
}

// Each change of language repeats the search. There is no page for en, so the last step ends at
// the plain page and doesn't keep the German one shown before.
TEST(OnlinePane, LanguageChangeLoadsTheNewLanguage) {
  PaneRig rig;
  rig.Write("data", "OnlineStatus.html");
  rig.Write("data", "OnlineStatus_de.html");
  ASSERT_TRUE(rig.InitOffline());
  GUIContainer& g = *rig.container;
  EXPECT_EQ(g.OnlineStatePage(), rig.Path("data", "OnlineStatus.html"));
  ASSERT_EQ(kv::QueryAs<IDDGUI>(rig.control.Get())->put_LanguageIdentifier("de"), S_OK);
  EXPECT_EQ(g.OnlineStatePage(), rig.Path("data", "OnlineStatus_de.html"));
  kv::gui::test::GrabPng(g.Root(), "fdtcontainer_online_pane");
  ASSERT_EQ(kv::QueryAs<IDDGUI>(rig.control.Get())->put_LanguageIdentifier("en"), S_OK);
  EXPECT_EQ(g.OnlineStatePage(), rig.Path("data", "OnlineStatus.html"));
}

}  // namespace
}  // namespace kv::fdtcontainer::test

namespace kv::fdtcontainer::test {
namespace {

// The least size is the pages' minimum plus the container's own parts: from 100 by 100 the root
// grows back to a width of 500 and to a height of 300 plus the bar and the tab strip.
TEST(ContainerLayout, BelowTheMinimumGrowsBackAndPagesTakeTheClientArea) {
  ContainerRig rig;
  // Scripted before Init, which creates the pages and takes their minimum sizes.
  Script().minWidth = 500;
  Script().minHeight = 300;
  ASSERT_TRUE(rig.Init(4));
  GUIContainer& c = *rig.container;
  ASSERT_EQ(c.MinPageWidth(), 500);
  ASSERT_EQ(c.MinPageHeight(), 300);
  c.Root()->resize(100, 100);
  EXPECT_EQ(c.Root()->width(), 500);
  // One of the two bars is in use, and the height of that one goes into the sum.
  const int32_t bar = c.SmallBar()->isVisibleTo(c.Root()) ? c.SmallBar()->height() : c.BigBar()->height();
  EXPECT_EQ(c.Root()->height(), 300 + bar + c.Tabs()->sizeHint().height());
  // Two tabs: the pages lie below the strip, above the bar.
  ASSERT_EQ(c.StandardPages().size(), 2u);
  QWidget* page = c.StandardPages()[0].host->Widget();
  EXPECT_EQ(page->y(), c.Tabs()->sizeHint().height());
  // A gap between page and bar is allowed, an overlap isn't.
  EXPECT_LE(page->y() + page->height(), c.Root()->height() - bar);
}

}  // namespace
}  // namespace kv::fdtcontainer::test
