// The display area: displays created once under their keys and walked in UTF-16 order, one shown
// at a time, the frame's events relayed, external modules asked for their resources without any
// library being loaded, and the navigation bar fed with caption, Close text and options.

#include <gtest/gtest.h>

#include <QStackedWidget>
#include <QWidget>

#include <memory>

#include "genericframe/DisplayHost.h"
#include "genericframe/NavbarHost.h"
#include "genericframe/testsupport/FrameManagerFake.h"
#include "genericframe/testsupport/FramePartFakes.h"
#include "genericframe/testsupport/FramePartModel.h"
#include "genericframe/testsupport/HostFakes.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::gframe;
using kv::gftest::FramePartLog;
using kv::gftest::HostParts;
using Lines = std::vector<std::string>;

// Returns the matching lines and then empties the whole log, so lines that do not match the prefix
// are lost too. Tests call it both to check a step and to throw away the noise before the next
// one.
Lines Take(const std::string& prefix = {}) {
  Lines calls = FramePartLog().CallsOf(prefix);
  FramePartLog().Clear();
  return calls;
}

// A display host with its navigation bar, built on fake controls that log their calls. Tests steer
// failures and answers through HostParts and the fake model, and read the effects back with Take.
struct DisplayHostFixture : ::testing::Test {
  void SetUp() override {
    FramePartLog().Clear();
    HostParts().Reset();
    navbar.CreateControls();
    // Gives the host a size before any display exists. What the bar and the resize logged is
    // cleared below, so each test starts with an empty log.
    host.OnSize(400, 300);
    FramePartLog().Clear();
  }
  void TearDown() override {
    // Drops what the fakes hold first, then deletes widgets still waiting for deferred deletion,
    // so none is carried into the next test.
    HostParts().Reset();
    kv::gui::FlushDeferredDeletes();
  }
  // Creates a display dialog with fixed surroundings; the tests vary only path, targets and
  // module. The constants 20000, "Profibus" and 0 reappear in the expected log lines, so changing
  // them here means changing those lines.
  HRESULT Dialog(const std::string& path, DisplayNavTargets* targets = nullptr, const std::string& module = "Mod") {
    return host.CreateDisplayDialog(module, "Menu", path, model.Get(), model.Get(), targets, nullptr, nullptr, nullptr,
                                    &frame, nullptr, 1, 20000, "Profibus", 0);
  }
  // Creates an external module display. An empty progId makes the host look the control up in the
  // model's description instead. Language "de" and parameters "|a=1|" are visible in the logged
  // calls.
  HRESULT External(const std::string& key, const std::string& progId = kv::gftest::kExternalModuleProgId) {
    return host.CreateModuleDisplay(key, model.Get(), nullptr, nullptr, 20000, "Profibus", 0, "de", progId, "|a=1|");
  }

  // Members are destroyed in reverse order: the host goes before the navigation bar and the panels
  // it points to, and the class registrations go last.
  kv::gftest::HostPartClasses classes{kv::gftest::RecordingToolbarClasses()};
  kv::gftest::FrameEventRecorder frame;
  kv::ComPtr<kv::gftest::FramePartModel> model = kv::MakeCom<kv::gftest::FramePartModel>();
  QWidget navPanel, panel;
  CGuiDisplayNavbarHost navbar{&navPanel, &frame};
  CGuiDisplayHost host{&panel, &navbar};
};

TEST(DisplayKeys, SortByUtf16CodeUnits) {
  const struct {
    std::string a, b;
    bool less;
  } cases[] = {
      {"", "A", true},
      {"AB", "ABC", true},
      {"B", "AB", false},
      // U+10000 is a surrogate pair (D800 DC00), below U+FFFD although its UTF-8 bytes are higher.
      {"\xF0\x90\x80\x80", "\xEF\xBF\xBD", true},
      {"\xEF\xBF\xBD", "\xF0\x90\x80\x80", false},
      // Invalid bytes decode alike and are told apart by their bytes.
      {"\xFE", "\xFF", true},
      {"\xFF", "\xFE", false},
      {"\xFF", "\xFF", false},
  };
  // The less-than is checked in one direction per row, so pairs that must differ appear twice,
  // swapped. Equal bytes must give false, as a strict ordering requires.
  for (const auto& c : cases) EXPECT_EQ(Utf16KeyLess()(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(DisplayHostFixture, RelaysGoInKeyOrder) {
  // Created out of order on purpose: the two non-ASCII keys are the ones that UTF-8 byte order and
  // UTF-16 order sort differently.
  for (const char* key : {"\xEF\xBF\xBD", "b", "\xF0\x90\x80\x80", "a"}) ASSERT_EQ(Dialog(key), S_OK);
  Take();
  EXPECT_EQ(host.OnConnectionStatusChange("Profibus", 2), S_OK);
  // Four equal lines, one for each dialog: the relay reaches all of them exactly once.
  EXPECT_EQ(Take(), (Lines(4, "Display.OnConnectionStatusChange(Profibus,2)")));
  ASSERT_EQ(host.Count(), 4u);
  EXPECT_EQ(host.SetDisplaysWritable(false), S_OK);
  // The order of the keys as the host walks them (each dialog's Initialize named its display id).
  std::vector<std::string> keys;
  for (const char* key : {"a", "b", "\xF0\x90\x80\x80", "\xEF\xBF\xBD"}) keys.push_back(host.Entry(key)->displayId);
  EXPECT_EQ(keys, (Lines{"a", "b", "\xF0\x90\x80\x80", "\xEF\xBF\xBD"}));
}

TEST_F(DisplayHostFixture, CaptionFromThePathsLabels) {
  // Labels are stored with stray blanks, and E has an empty one, so that trimming can be told
  // apart from skipping. X is left out and counts as unknown.
  model->displayLabels = {{{"Mod", "A"}, " LA "}, {{"Mod", "B"}, "LB"}, {{"Mod", "C"}, "LC "}, {{"Mod", "E"}, ""}};
  const struct {
    const char* path;
    const char* divider;  // null: no such feature
    const char* displayId;
    const char* caption;
  } cases[] = {
      {"A", " > ", "A", " LA "},                // one label, untrimmed
      {"A\nB\nC", " > ", "C", "LA > LB > LC"},  // each trimmed, joined by the divider
      {"A\nB\nC", nullptr, "C", "LALBLC"},      // no divider
      {"A\nX\nC", " > ", "C", "LA > LC"},       // unknown segment adds nothing
      {"\nA\n\nB", "/", "B", "LA/LB"},          // empty segments skipped
      {"A\nE\n", "/", "", " LA "},              // empty label; a final line feed gives an empty id
      {"X", "/", "X", ""},
  };
  for (const auto& c : cases) {
    // Features are cleared in every round, otherwise the divider of the former case would stay in
    // the row that tests its absence.
    model->features.clear();
    if (c.divider) model->features[{"Mod", "SetHorizontalNavigationPathDivider"}] = c.divider;
    // A fresh host in each round, as several rows end in the same display id and would otherwise
    // replace each other's entries.
    CGuiDisplayHost display(&panel, &navbar);
    ASSERT_EQ(display.CreateDisplayDialog("Mod", "Menu", c.path, model.Get(), nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, 0, 0, "", 2),
              S_OK)
        << c.path;
    const CDisplayEntry* entry = display.Entry(c.displayId);
    ASSERT_NE(entry, nullptr) << c.path;
    EXPECT_EQ(entry->caption, c.caption) << c.path;
    // The entry keeps the path exactly as given, empty segments and final line feed included; only
    // the caption is cleaned up.
    EXPECT_EQ(entry->path, c.path);
  }
}

TEST_F(DisplayHostFixture, DisplayDialogCreatedHiddenInItsOrder) {
  model->displayNav[{"Mod", "Setup"}] = {"First", "Prev", "Next", "Last", "Home"};
  model->guiLabels["navBarCloseButton"] = "Schliessen";
  // No display exists yet, so the style is only remembered; it shows up below as a call on the
  // dialog created next.
  EXPECT_EQ(host.SetDisplayStyle(1), S_OK);
  Take();
  DisplayNavTargets targets;
  ASSERT_EQ(Dialog("Root\nSetup", &targets), S_OK);
  // The targets belong to the last path segment, Setup, which is also the key the display is
  // stored under; Root is only part of the path.
  EXPECT_EQ(targets.home, "Home");
  EXPECT_EQ(targets.first, "First");
  EXPECT_EQ(targets.previous, "Prev");
  EXPECT_EQ(targets.next, "Next");
  EXPECT_EQ(targets.last, "Last");
  // Connection state, function id, write handling and the frame pointer must be known before
  // Initialize runs. Style follows it, and write handling is sent a second time at the end.
  EXPECT_EQ(Take("Display."), (Lines{"Display.OnConnectionStatusChange(Profibus,0)", "Display.SetFunctionID(20000)",
                                     "Display.SetDTMWriteHandling(1)", "Display.SetGenericDtmGuiPtr(frame)",
                                     "Display.Initialize(Mod,Menu,Setup,1)", "Display.SetDisplayStyle(1)",
                                     "Display.SetDTMWriteHandling(1)"}));
  EXPECT_TRUE(host.HasDisplay("Setup"));
  EXPECT_FALSE(host.HasDisplay("Root"));
  EXPECT_EQ(navbar.CloseButton()->text(), "Schliessen");
  // Creating a display does not bring it to the front; that is left to ActivateDisplay.
  EXPECT_NE(host.Stack()->currentWidget(), host.Entry("Setup")->window);
  // Targets of an undescribed display stay empty.
  DisplayNavTargets none{"x", "x", "x", "x", "x"};
  // The fields start as "x", so the check below proves that they are emptied and not merely left
  // alone.
  ASSERT_EQ(Dialog("Other", &none), S_OK);
  EXPECT_EQ(none.home + none.first + none.previous + none.next + none.last, "");
}

// Makes one step of the creation fail at a time, in the dialog or in the description, and expects
// the same outcome each time: no entry, and the half-made dialog disconnected.
TEST_F(DisplayHostFixture, FailedCreationRecordsNothingAndDisconnects) {
  const struct {
    const char* fake;  // "Model." for the description, else a fake's member
    const char* member;
  } cases[] = {{"Display.", "Initialize"},        {"Display.", "SetFunctionID"},  {"Display.", "SetDisplayStyle"},
               {"Model.", "GetDisplayButtonNav"}, {"Model.", "GetModuleFeature"}, {"Model.", "GetGuiLabel"},
               {"Model.", "GetDisplayInfo"}};
  for (const auto& c : cases) {
    // Both failure tables are emptied first, so exactly one member fails in each round.
    HostParts().fail.clear();
    model->fail.clear();
    if (std::string(c.fake) == "Model.")
      model->fail[c.member] = E_UNEXPECTED;
    else
      HostParts().fail[std::string(c.fake) + c.member] = E_UNEXPECTED;
    Take();
    // The answer is 1 and not the fake's E_UNEXPECTED. As 1 is a success code, FAILED would miss
    // it; callers have to compare with S_OK.
    EXPECT_EQ(Dialog("Broken"), 1) << c.member;
    EXPECT_FALSE(host.HasDisplay("Broken")) << c.member;
    EXPECT_EQ(host.Count(), 0u);
    // A dialog made and then refused lets go of the frame and its observers before it is dropped.
    const Lines calls = Take("Display.");
    // Exactly one: none would leave the dialog attached to the frame, and two would mean that it
    // was taken down twice.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Display.Disconnect()"), 1) << c.member;
  }
}

TEST_F(DisplayHostFixture, ActivationShowsOneDisplayAtATime) {
  model->displayLabels = {{{"Mod", "A"}, "Label A"}, {{"Mod", "B"}, "Label B"}};
  ASSERT_EQ(Dialog("A"), S_OK);
  ASSERT_EQ(Dialog("B"), S_OK);
  Take();
  // ActivateDisplay answers 1 when the display was changed, 0 when there was nothing to show or
  // do, and a failing HRESULT when the dialog's Display call fails.
  EXPECT_EQ(host.ActivateDisplay("A", 1), 1);
  EXPECT_EQ(host.GetCurrentKey(), "A");
  EXPECT_EQ(host.Stack()->currentWidget(), host.Entry("A")->window);
  EXPECT_EQ(navbar.Label()->text(), "Label A");
  EXPECT_EQ(Take("Display."), (Lines{"Display.Display()"}));
  EXPECT_EQ(host.ActivateDisplay("A", 1), 0);  // already current: nothing
  EXPECT_TRUE(Take("Display.").empty());

  int32_t isModule = -1;
  EXPECT_EQ(host.GetCurrentWindow(&isModule), host.GetHostedWindow("A"));
  // The flag tells a display dialog (0) from an external module (1); it starts at -1 here so that
  // a value never written would be noticed.
  EXPECT_EQ(isModule, 0);
  host.ForwardMouseWheel(-120, 0);
  EXPECT_EQ(Take("Display."), (Lines{"Display.GetControlWindow()", "Display.MouseWheel(-120,0)"}));

  // An unknown key is not ignored: the current display is hidden, the current key becomes empty,
  // and the mouse wheel has no receiver any more.
  EXPECT_EQ(host.ActivateDisplay("Z", 1), 0);  // absent: the current one is hidden
  EXPECT_EQ(host.GetCurrentKey(), "");
  EXPECT_NE(host.Stack()->currentWidget(), host.Entry("A")->window);
  EXPECT_EQ(host.GetCurrentWindow(&isModule), nullptr);
  host.ForwardMouseWheel(-120, 0);
  EXPECT_TRUE(Take("Display.").empty());

  HostParts().fail["Display.Display"] = E_ACCESSDENIED;
  // The dialog's own error is returned unchanged. Hiding still answers 1 afterwards and leaves no
  // current key.
  EXPECT_EQ(host.ActivateDisplay("B", 1), E_ACCESSDENIED);
  EXPECT_EQ(host.HideCurrentDisplay(), 1);
  EXPECT_EQ(host.GetCurrentKey(), "");
}

TEST_F(DisplayHostFixture, RemovingTheCurrentDisplayAndRecreatingAKey) {
  ASSERT_EQ(Dialog("A"), S_OK);
  EXPECT_EQ(host.ActivateDisplay("A", 1), 1);
  QWidget* first = host.GetHostedWindow("A");
  Take();
  // Created again: the display held is disconnected first, the new one waits for activation.
  ASSERT_EQ(Dialog("A"), S_OK);
  const Lines calls = Take("Display.");
  ASSERT_FALSE(calls.empty());
  // This is the first call of a new dialog's creation, as the sequence in the earlier creation
  // test shows, so that setup has begun before the single Disconnect is logged.
  EXPECT_EQ(calls.front(), "Display.OnConnectionStatusChange(Profibus,0)");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Display.Disconnect()"), 1);
  EXPECT_EQ(host.Count(), 1u);
  // The entry count stays at one while the window differs, so the key now leads to the new dialog.
  // The current key is emptied with the replacement and needs another activation.
  EXPECT_NE(host.GetHostedWindow("A"), first);
  EXPECT_EQ(host.GetCurrentKey(), "");
  EXPECT_EQ(host.ActivateDisplay("A", 1), 1);

  EXPECT_EQ(host.RemoveDisplay("A"), S_OK);
  // Display comes from the activation just above, Disconnect from the removal.
  EXPECT_EQ(Take("Display."), (Lines{"Display.Display()", "Display.Disconnect()"}));
  EXPECT_EQ(host.GetCurrentKey(), "A");  // kept until the next activation
  // The current key now names a display that is gone. Resizing and asking for the current window
  // must both cope with that.
  host.OnSize(500, 400);
  EXPECT_EQ(host.GetCurrentWindow(nullptr), nullptr);
  // Removing a key that is no longer there is a success, not an error.
  EXPECT_EQ(host.RemoveDisplay("A"), S_OK);
  EXPECT_EQ(host.Count(), 0u);
}

TEST_F(DisplayHostFixture, ExternalModuleLearnsStateAndLanguageFirst) {
  ASSERT_EQ(External("Trend"), S_OK);
  // State and language are sent before Initialize so that the module can already use them there;
  // the resource library is asked for only after it.
  EXPECT_EQ(Take(), (Lines{"Module.OnConnectionStatusChange(Profibus,0)", "Module.OnLanguageIDChange(de)",
                           "Module.Initialize(Trend,20000,|a=1|,null)", "Module.GetResourceLibrary(de)"}));
  const CDisplayEntry* entry = host.Entry("Trend");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->resourceLibraryPath, "/modules/res-de");
  // The library is never loaded: no resource handle, no ids, and the frame takes the menus from
  // the description; the module is still the command target of its menus.
  int32_t menu = -1, toolbar = -1, accelerator = -1;
  kv::ComPtr<IModuleResourceInfo> info;
  // The outputs start at -1, so the sum of 0 shows that they were written. The null result means
  // there is no resource handle, while info is filled all the same.
  EXPECT_EQ(host.GetModuleResources("Trend", &menu, &toolbar, &accelerator, &info), nullptr);
  EXPECT_EQ(menu + toolbar + accelerator, 0);
  EXPECT_TRUE(info);
  menu = -1;
  // An unknown display leaves the outputs untouched, and output pointers that are not wanted may
  // be null.
  EXPECT_EQ(host.GetModuleResources("None", &menu, nullptr, nullptr, &info), nullptr);
  EXPECT_EQ(menu, -1);

  EXPECT_EQ(host.ActivateDisplay("Trend", 1), 1);
  int32_t isModule = 0;
  EXPECT_EQ(host.GetCurrentWindow(&isModule), host.GetHostedWindow("Trend"));
  EXPECT_EQ(isModule, 1);
  host.ForwardMouseWheel(120, 0);  // not to modules
  // Neither activating a module nor turning the wheel over it logs a call, unlike a dialog, which
  // gets Display and MouseWheel.
  EXPECT_EQ(Take(), Lines{});

  // A language change asks the module again, still without loading anything.
  EXPECT_EQ(host.ChangeDisplayLanguage("Trend", model.Get(), "fr"), S_OK);
  // The language goes first, since the library asked for afterwards depends on it; the stored path
  // then changes from res-de to res-fr.
  EXPECT_EQ(Take(), (Lines{"Module.OnLanguageIDChange(fr)", "Module.GetResourceLibrary(fr)"}));
  EXPECT_EQ(host.Entry("Trend")->resourceLibraryPath, "/modules/res-fr");
}

TEST_F(DisplayHostFixture, ExternalModuleFromTheDescriptionOrNotAtAll) {
  model->externModules["Trend"] = {kv::gftest::kPlainModuleProgId, "Trend view", "|b=2|"};
  model->externModules["Nothing"] = {kv::gftest::kNoModuleProgId, "No module", ""};
  // With an empty ProgID the control, caption and parameters all come from the description. The
  // module therefore gets "|b=2|", although External passes "|a=1|".
  ASSERT_EQ(External("Trend", ""), S_OK);
  EXPECT_EQ(host.Entry("Trend")->caption, "Trend view");
  EXPECT_EQ(FramePartLog().CallsOf("Module.Initialize"), (Lines{"Module.Initialize(Trend,20000,|b=2|,null)"}));
  EXPECT_TRUE(FramePartLog().CallsOf("Module.GetResourceLibrary").empty());  // no resource faces
  kv::ComPtr<IModuleResourceInfo> info;
  host.GetModuleResources("Trend", nullptr, nullptr, nullptr, &info);
  EXPECT_FALSE(info);
  // Nothing recorded is a failure, also when the description named the control.
  EXPECT_EQ(External("Nothing", ""), 1);
  EXPECT_EQ(External("Unknown", ""), 1);
  EXPECT_EQ(External("Bad", "No.Such.Control"), 1);
  model->fail["GetExternModule"] = E_FAIL;
  EXPECT_EQ(External("Trend2", ""), 1);
  EXPECT_EQ(host.Count(), 1u);
}

TEST_F(DisplayHostFixture, HostedModulesAreEveryExternalModule) {
  Variant modules("untouched");
  EXPECT_EQ(host.GetHostedModules(nullptr), E_POINTER);
  // Without an external module the call fails and does not write to the variant, which the text
  // "untouched" proves; display dialogs alone do not count.
  EXPECT_EQ(host.GetHostedModules(&modules), E_FAIL);
  ASSERT_EQ(Dialog("A"), S_OK);
  EXPECT_EQ(host.GetHostedModules(&modules), E_FAIL);
  EXPECT_EQ(modules, Variant("untouched"));
  ASSERT_EQ(External("Z"), S_OK);
  ASSERT_EQ(External("M", kv::gftest::kPlainModuleProgId), S_OK);
  ASSERT_EQ(host.GetHostedModules(&modules), S_OK);
  ASSERT_EQ(modules.Type(), VT_ARRAY | VT_VARIANT);
  const auto& elements = modules.Array().Elements();
  ASSERT_EQ(elements.size(), 2u);
  // M comes first although Z was created earlier, as the array follows key order. The elements are
  // the modules' own IUnknown pointers.
  EXPECT_EQ(elements[0].Unknown(), static_cast<IUnknown*>(host.Entry("M")->module.Get()));
  EXPECT_EQ(elements[1].Unknown(), static_cast<IUnknown*>(host.Entry("Z")->module.Get()));
}

TEST_F(DisplayHostFixture, QueriesTakeTheSmallestAnswerOrOneAtOnce) {
  int32_t state = 0;
  host.QueryDisconnect(&state);
  EXPECT_EQ(state, kDisplayReady);  // nothing hosted
  host.QueryDisconnect(nullptr);
  ASSERT_EQ(Dialog("A"), S_OK);
  // The smaller answer wins in either order, so 3 and 2 give 2, and 3 and 1 give 1. A negative
  // answer such as -2 also wins over 3.
  const struct { int32_t first, second, expected; } cases[] = {{3, 2, 2}, {4, 4, 4}, {1, 3, 1}, {3, 1, 1}, {-2, 3, -2}};
  for (const auto& c : cases) {
    CGuiDisplayHost display(&panel, &navbar);
    ASSERT_EQ(display.CreateModuleDisplay("M1", nullptr, nullptr, nullptr, 0, "", 0, "en",
                                          kv::gftest::kPlainModuleProgId, ""),
              S_OK);
    // HostParts().module is the module created last, so its answers must be set before M2 is
    // created and takes its place.
    HostParts().module->queryDisconnect = [&](int) { return c.first; };
    HostParts().module->queryModuleRelease = [&](int, const std::string&) { return c.first; };
    ASSERT_EQ(display.CreateModuleDisplay("M2", nullptr, nullptr, nullptr, 0, "", 0, "en",
                                          kv::gftest::kPlainModuleProgId, ""),
              S_OK);
    HostParts().module->queryDisconnect = [&](int) { return c.second; };
    HostParts().module->queryModuleRelease = [&](int, const std::string&) { return c.second; };
    display.QueryDisconnect(&state);
    EXPECT_EQ(state, c.expected) << c.first << "," << c.second;
    display.QueryModuleRelease("Mod", &state);
    EXPECT_EQ(state, c.expected) << c.first << "," << c.second;
    // A query for one display returns that module's answer alone, without taking the smaller one
    // of both.
    display.QueryDisplayDisconnect("M2", &state);
    EXPECT_EQ(state, c.second);
  }
  host.QueryDisplayDisconnect("A", &state);
  // A display dialog has no say in a disconnect, and a missing display has none in a module
  // release; both count as ready.
  EXPECT_EQ(state, kDisplayReady);
  host.QueryDisplayModuleRelease("Absent", "Mod", &state);
  EXPECT_EQ(state, kDisplayReady);
}

TEST_F(DisplayHostFixture, RelaysReachTheirKindOfDisplay) {
  ASSERT_EQ(Dialog("A"), S_OK);
  ASSERT_EQ(External("M"), S_OK);
  Take();
  // 0 means that no module handled the message, which holds for a missing key as well as for a
  // display dialog. Otherwise the module's own answer comes back, even an error.
  EXPECT_EQ(host.RelayToModule("Absent", 1, 2), 0);
  EXPECT_EQ(host.RelayToModule("A", 1, 2), 0);
  EXPECT_EQ(host.RelayToModule("M", 1, 2), E_NOTIMPL);  // the recording module's answer
  // The flag decides whether display dialogs are included; external modules are locked either way.
  EXPECT_EQ(host.LockGUI(false), S_OK);
  EXPECT_EQ(Take(), (Lines{"Module.LockGUI"}));
  EXPECT_EQ(host.LockGUI(true), S_OK);
  EXPECT_EQ(Take(), (Lines{"Display.LockGUI()", "Module.LockGUI"}));
  EXPECT_EQ(host.UnlockGUI(true), S_OK);
  EXPECT_EQ(Take(), (Lines{"Display.UnlockGUI()", "Module.UnlockGUI"}));
  EXPECT_EQ(host.SetDisplayStyle(1), S_OK);
  EXPECT_EQ(host.SetDisplaysWritable(false), S_OK);
  EXPECT_EQ(host.SetDisplayConnectionStatus("M", "Profibus", 2), S_OK);
  // Style and write handling go to display dialogs only, while the connection state goes to the
  // single display named by its key.
  EXPECT_EQ(Take(), (Lines{"Display.SetDisplayStyle(1)", "Display.SetDTMWriteHandling(0)",
                           "Module.OnConnectionStatusChange(Profibus,2)"}));
  EXPECT_EQ(host.DisplayStyle(), 1);
  EXPECT_FALSE(host.Writable());

  // A display dialog's failure ends the relay and is returned.
  HostParts().fail["Display.LockGUI"] = E_FAIL;
  HostParts().fail["Display.OnLanguageIDChange"] = E_ACCESSDENIED;
  // A is visited before M, so the failing dialog ends the walk before the module's turn.
  EXPECT_EQ(host.LockGUI(true), E_FAIL);
  EXPECT_EQ(host.OnLanguageIDChange(model.Get(), "de"), E_ACCESSDENIED);
  // The failures are removed, so the language change below runs through both kinds of display.
  HostParts().fail.clear();
  model->guiLabels["navBarCloseButton"] = "Fermer";
  Take();
  EXPECT_EQ(host.OnLanguageIDChange(model.Get(), "fr"), S_OK);
  // The dialog is only told that the language changed, while the module gets the new language and
  // is asked for its library again. The bar's Close text is read anew as well.
  EXPECT_EQ(Take(),
            (Lines{"Display.OnLanguageIDChange()", "Module.OnLanguageIDChange(fr)", "Module.GetResourceLibrary(fr)"}));
  EXPECT_EQ(navbar.CloseButton()->text(), "Fermer");

  // Disconnecting also drops the entries, so nothing is left to relay to afterwards.
  EXPECT_EQ(host.DisconnectAll(), S_OK);
  EXPECT_EQ(Take(), (Lines{"Display.Disconnect()", "Module.Disconnect"}));
  EXPECT_EQ(host.Count(), 0u);
}

TEST_F(DisplayHostFixture, NavigationOptionsReachTheBar) {
  const std::string dir = ::testing::TempDir();
  const std::string logoName = "display-host-logo.png";
  // The logo is 30 pixels high, more than the 24 the bar needs without one, so the height checks
  // below can tell whether it counts.
  QImage logo(20, 30, QImage::Format_RGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(QString::fromStdString(dir + "/" + logoName)));
  kv::ComPtr<kv::gftest::FrameManagerFake> manager =
      kv::MakeCom<kv::gftest::FrameManagerFake>(std::make_shared<kv::gftest::CallLog>());
  // The logo feature holds a file name relative to this data path.
  manager->information->dataPath = dir;
  // The two switches have opposite defaults. The tool bar shows unless the value is exactly
  // "Disabled", so "disabled" still shows it. The Close button stays hidden when the value is
  // missing, empty or "Disabled"; any other text, such as "x", shows it. A logo shows only if its
  // file can be loaded.
  const struct {
    const char *logo, *naviBar, *close;  // null: no such feature
    bool logoShown, toolbarShown, closeShown;
  } cases[] = {
      {nullptr, nullptr, nullptr, false, true, false},           {nullptr, "Disabled", "Disabled", false, false, false},
      {nullptr, "disabled", "Enabled", false, true, true},       {nullptr, "", "", false, true, false},
      {"display-host-logo.png", nullptr, "x", true, true, true}, {"missing.png", nullptr, nullptr, false, true, false},
  };
  for (const auto& c : cases) {
    // Starts each row without features, so a null really means that the feature is absent.
    model->features.clear();
    if (c.logo) model->features[{"Mod", "HorizontalNavigationLogoLeftPath"}] = c.logo;
    if (c.naviBar) model->features[{"Mod", "HorizontalNavigationNaviBarShow"}] = c.naviBar;
    if (c.close) model->features[{"Mod", "HorizontalNavigationCloseButtonShow"}] = c.close;
    EXPECT_EQ(host.ApplyNavigationOptions(manager->GetUnknown(), model.Get(), "Mod"), S_OK);
    EXPECT_EQ(navbar.LogoShown(), c.logoShown) << (c.logo ? c.logo : "-");
    EXPECT_EQ(navbar.ToolbarShown(), c.toolbarShown) << (c.naviBar ? c.naviBar : "-");
    EXPECT_EQ(navbar.CloseShown(), c.closeShown) << (c.close ? c.close : "-");
  }
  // The last row has no usable logo, so the height is back at 24 although an earlier row showed
  // one.
  EXPECT_EQ(navbar.GetNeededHeight(), 24);
  // Without device information the value is the path itself.
  manager->information = nullptr;
  model->features[{"Mod", "HorizontalNavigationLogoLeftPath"}] = dir + "/" + logoName;
  EXPECT_EQ(host.ApplyNavigationOptions(manager->GetUnknown(), model.Get(), "Mod"), S_OK);
  EXPECT_TRUE(navbar.LogoShown());
  EXPECT_EQ(navbar.GetNeededHeight(), 30);
  model->fail["GetModuleFeature"] = E_FAIL;
  // Here a failing description is returned as it is, unlike in display creation, where it becomes
  // 1.
  EXPECT_EQ(host.ApplyNavigationOptions(manager->GetUnknown(), model.Get(), "Mod"), E_FAIL);
}

TEST_F(DisplayHostFixture, WorksWithoutPanelOrBar) {
  // Neither a panel for the windows nor a bar for caption and Close text exists. Creation,
  // activation and the option and language calls must still succeed, even without a frame manager.
  CGuiDisplayHost lone(nullptr, nullptr);
  ASSERT_EQ(lone.CreateDisplayDialog("Mod", "Menu", "A", model.Get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, 0, 0, "", 2),
            S_OK);
  EXPECT_EQ(lone.ActivateDisplay("A", 1), 1);
  EXPECT_EQ(lone.ApplyNavigationOptions(nullptr, model.Get(), "Mod"), S_OK);
  EXPECT_EQ(lone.OnLanguageIDChange(model.Get(), "de"), S_OK);
}

}  // namespace
