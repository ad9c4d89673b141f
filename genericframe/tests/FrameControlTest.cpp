// The generic frame control with its real panels and hosts, the recording part controls, the real
// description reader on the frame's fixture and a recording SDK manager: the posted build behind
// the splash, the connection status held and replayed, the write state from the reserved
// variables and the lock, Tab and Shift+Tab, calls arriving by nested dispatch during the build,
// and pictures of the frame in its states.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QWidget>

#include <cstring>

#include "genericframe/FrameControl.h"
#include "genericframe/FramePanels.h"
#include "genericframe/FrameSplash.h"
#include "genericframe/NavigationHost.h"
#include "genericframe/ToolbarControl.h"
#include "genericframe/testsupport/FrameClasses.h"
#include "genericframe/testsupport/FrameFixture.h"
#include "genericframe/testsupport/FrameManagerFake.h"
#include "genericframe/testsupport/FramePartFakes.h"
#include "genericframe/testsupport/HostFakes.h"
#include "guixml/testsupport/ReaderFiles.h"
#include "platform/com/ComCreate.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::gframe;
using kv::gftest::FramePartLog;
using Calls = std::vector<std::string>;

// The reader, the frame's classes (the frame control among them) with the recording tool bar in
// place of the real one, and the part fakes.
std::vector<kv::ComClassInfo> Classes() {
  // The real tool bar is filtered out by the text of its ProgID, not by its place in the list, so
  // the order in which FrameAndReaderClasses returns its entries does not matter.
  std::vector<kv::ComClassInfo> classes;
  for (const kv::ComClassInfo& info : kv::gftest::FrameAndReaderClasses())
    if (std::strcmp(info.versionIndependentProgId, kToolbarControlProgId) != 0) classes.push_back(info);
  for (const kv::ComClassInfo& info : kv::gftest::RecordingToolbarClasses()) classes.push_back(info);
  return classes;
}

// Key=value pairs between bars. The closing bar lets a test append another pair directly: adding
// "LockGui=ALL|" gives "...frameloc.xml|LockGui=ALL|". The two file names must match those the
// fixture writes to its folder.
constexpr const char* kFiles = "|DuvoveName=frame.xml|DuvoveLocName=frameloc.xml|";

// Holds a frame that has its widget but is not yet initialized, so a test can send calls or change
// the SDK fake before it calls Init.
class FrameControlTest : public ::testing::Test {
protected:
  // The part log, the header script and the host parts are reached through free functions and
  // outlive a single test, so they are reset here. Otherwise calls recorded by one test, or the
  // header height of 120 set by another, would show up in the next.
  FrameControlTest() : folder(KV_GUIXML_DATA_DIR) {
    folder.Write("frame.xml", kv::guixml::testsupport::DescriptionText(kv::gftest::kFrameDescriptionBody));
    folder.Write("frameloc.xml", kv::guixml::testsupport::LocalizedText(kv::gftest::kFrameLocalizedBody));
    FramePartLog().Clear();
    kv::gftest::HeaderControlScript() = {};
    kv::gftest::HostParts().Reset();
    sdk->information->dataPath = folder.Path();
    EXPECT_EQ(frame->GetWidget(&widget), S_OK);
    widget->resize(900, 560);
  }
  // Runs while all members still exist. The result is ignored because some tests have disconnected
  // the frame already, and a repeated Disconnect does nothing.
  ~FrameControlTest() override { (void)frame->Disconnect(); }
  // Initialize only posts the build; RunPending then carries it out. The returned value is that of
  // Initialize, so a test that needs the outcome of the build has to look at State() as well.
  HRESULT Init(const std::string& init = kFiles, int32_t functionId = 20000) {
    const HRESULT hr = frame->Initialize("gui", functionId, init, sdk.Get());
    loop.RunPending();
    return hr;
  }
  Calls Toolbar(const std::string& member) { return FramePartLog().CallsOf("Toolbar." + member); }
  // Fails only if no picture comes back; nothing here compares it with a reference.
  void Grab(const char* name) { EXPECT_FALSE(kv::gui::test::GrabPng(widget, name).empty()); }

  // The order of the members matters: the classes and the current loop are in place before the
  // frame is created, and since members are destroyed in reverse, the frame's reference is
  // released before the SDK manager, the loop and the classes go.
  std::vector<kv::ComClassInfo> classList = Classes();
  kv::gftest::HostPartClasses classes{classList};
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop scope{loop};
  kv::guixml::testsupport::ScratchFolder folder;
  std::shared_ptr<kv::gftest::CallLog> log = std::make_shared<kv::gftest::CallLog>();
  kv::ComPtr<kv::gftest::FrameManagerFake> sdk = kv::MakeCom<kv::gftest::FrameManagerFake>(log);
  kv::ComPtr<CVQGenericDtmGui> frame = kv::MakeCom<CVQGenericDtmGui>();
  QWidget* widget = nullptr;
};

TEST_F(FrameControlTest, CreatedByItsProgId) {
  kv::ComPtr<ISDKModule> module;
  ASSERT_EQ(kv::CreateInstance(kGenericDtmGuiProgId, &module), S_OK);
  EXPECT_NE(kv::QueryAs<ISDKModule2>(module.Get()), nullptr);
  EXPECT_NE(kv::QueryAs<ISTDGUIModuleNavigateCB>(module.Get()), nullptr);
  EXPECT_NE(kv::QueryAs<IVQGenericDtmGui>(module.Get()), nullptr);
}

// Calls Initialize directly, because Init would also run the loop and the state between posting
// and building could not be seen.
TEST_F(FrameControlTest, BuildsOnceBehindTheSplash) {
  EXPECT_EQ(frame->Initialize("gui", 20000, kFiles, sdk.Get()), S_OK);
  EXPECT_TRUE(frame->SplashShown());
  EXPECT_FALSE(frame->State().Built());
  Grab("genericframe-frame-splash");
  loop.RunPending();
  EXPECT_TRUE(frame->State().Built());
  EXPECT_FALSE(frame->SplashShown());
  EXPECT_TRUE(frame->Manager().TreeShown());
  // The reserved variables are observed for the offline data set.
  for (const char* name : {kUserLevelVariable, kDataSetLockVariable, kDisabledFunctionsVariable})
    EXPECT_EQ(sdk->observers->Observer(1, name, 1)->EnabledClients(), 1) << name;
  Grab("genericframe-frame-built");
  frame->Manager().OnSelChanged(0, 1);
  Grab("genericframe-frame-display");
}

TEST_F(FrameControlTest, TheHeadersLayoutRequestLaysThePanelsOutAgain) {
  ASSERT_EQ(Init(), S_OK);
  // Fetches the layout anew on each call, so the same lambda gives the height before and after the
  // relayout.
  const auto headerHeight = [&] {
    const PanelRect& header = frame->Manager().Layout().header;
    return header.bottom - header.top;
  };
  EXPECT_EQ(headerHeight(), 80);  // the header's minimum
  // The header grew (a longer text, a larger font) and asks its host window for a layout.
  kv::gftest::HeaderControlScript().neededHeight = 120;
  // Changing the scripted height does not move anything by itself; the event does. It goes through
  // Qt's own queue, and sendPostedEvents delivers just this kind of event to this widget before
  // the checks.
  QCoreApplication::postEvent(widget, new QEvent(QEvent::LayoutRequest));
  QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
  // Both the computed rectangle and the real widget must go from 80 to 120; checking one alone
  // would miss a layout that was calculated but never applied.
  EXPECT_EQ(headerHeight(), 120);
  EXPECT_EQ(frame->Panels().HeaderArea()->height(), 120);
}

TEST_F(FrameControlTest, EmptyDataPathAnswersFalseAndTheBuildStillRuns) {
  sdk->information->dataPath.clear();
  // S_FALSE is a success code, so a caller testing with SUCCEEDED does not notice it. After the
  // loop has run, the splash is down and no build is pending, but Built() stays false.
  EXPECT_EQ(Init(), S_FALSE);
  EXPECT_FALSE(frame->State().Built());
  EXPECT_FALSE(frame->SplashShown());
  EXPECT_FALSE(frame->BuildPosted());
}

TEST_F(FrameControlTest, StatusBeforeInitializeIsReplayedOnceTheLast) {
  // Three statuses come in, 0, 2 and 0, and a single call with 0 goes out: held statuses overwrite
  // each other instead of queueing up.
  EXPECT_EQ(frame->OnConnectionStatusChange("bus", 0), S_OK);
  EXPECT_EQ(frame->OnConnectionStatusChange("bus", 2), S_OK);
  EXPECT_EQ(frame->OnConnectionStatusChange("bus", 0), S_OK);
  EXPECT_TRUE(Toolbar("OnConnectionStatusChange").empty());
  ASSERT_EQ(Init(), S_OK);
  EXPECT_EQ(Toolbar("OnConnectionStatusChange"), Calls{"Toolbar.OnConnectionStatusChange(bus,0)"});
  EXPECT_EQ(frame->OnConnectionStatusChange("bus", 0), S_OK);  // after the build: passed on at once
  // The second 0 equals the replayed one and is still forwarded, so the frame does not filter out
  // repeated statuses.
  EXPECT_EQ(Toolbar("OnConnectionStatusChange").size(), 2u);
}

TEST_F(FrameControlTest, UserLevelAndDataSetLockToggleWritableOnceEach) {
  ASSERT_EQ(Init(), S_OK);
  // Drops the calls made during the build, so that the exact list below holds only what the
  // notifications cause.
  FramePartLog().Clear();
  // The frame is writable while the value of callback 0 is nonzero and that of callback 1 is zero.
  // Traced: (0,0) gives 0, its repeat nothing, (0,1) gives 1, (1,1) gives 0, its repeat nothing,
  // (1,0) gives 1. Six notifications thus make four calls.
  const struct { int32_t callbackId, value; } steps[] = {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}};
  for (const auto& s : steps) EXPECT_EQ(frame->ObserverNotify(s.callbackId, Variant(s.value)), S_OK);
  EXPECT_EQ(Toolbar("SetWriteHandling"), (Calls{"Toolbar.SetWriteHandling(0)", "Toolbar.SetWriteHandling(1)",
                                                "Toolbar.SetWriteHandling(0)", "Toolbar.SetWriteHandling(1)"}));
  // A text where a number is expected is refused and leaves the previous write state in force.
  EXPECT_TRUE(FAILED(frame->ObserverNotify(0, Variant(std::string("high")))));
  EXPECT_TRUE(frame->State().IsGuiWritable());
  EXPECT_EQ(frame->ObserverNotify(2, Variant(std::string(""))), S_OK);  // an empty list still reaches the tool bar
  EXPECT_EQ(Toolbar("SetDisabledFunctionIds"), Calls{"Toolbar.SetDisabledFunctionIds()"});
}

TEST_F(FrameControlTest, LockGuiAllLocksTheWholeFrame) {
  struct Case {
    const char* value;
    bool whole;
  };
  // The value must match exactly: "all ", in lower case and with a trailing blank, does not lock
  // the whole frame.
  for (const Case& c : {Case{"ALL", true}, Case{"all ", false}}) {
    // Each case needs a frame of its own, since the option is passed in the init string. The
    // fixture's destructor only disconnects its own frame, so this one is disconnected at the end
    // of the loop.
    kv::ComPtr<CVQGenericDtmGui> other = kv::MakeCom<CVQGenericDtmGui>();
    ASSERT_EQ(other->Initialize("gui", 20000, std::string(kFiles) + "LockGui=" + c.value + "|", sdk.Get()), S_OK);
    loop.RunPending();
    FramePartLog().Clear();
    EXPECT_EQ(other->LockGUI(), S_OK);
    EXPECT_EQ(other->UnlockGUI(), S_OK);
    // With "ALL", locking and unlocking together reach the tool bar twice; otherwise the pair
    // leaves its write handling alone.
    EXPECT_EQ(Toolbar("SetWriteHandling").size(), c.whole ? 2u : 0u) << c.value;
    EXPECT_EQ(FramePartLog().CallsOf("Header.LockGUI").size(), c.whole ? 1u : 0u) << c.value;
    EXPECT_EQ(other->Disconnect(), S_OK);
  }
}

TEST_F(FrameControlTest, TabFromTheLastDisplayControlGoesToTheTreeAndShiftTabLeavesTheFrame) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* before = new QLineEdit(&window);
  layout->addWidget(before);
  widget->setParent(&window);
  layout->addWidget(widget);
  window.resize(1000, 600);
  window.show();
  // QApplication::focusWidget() returns null while no window of the application is active, so the
  // focus checks below depend on this.
  QApplication::setActiveWindow(&window);
  ASSERT_EQ(Init(), S_OK);
  frame->Manager().OnSelChanged(0, 1);
  QWidget* display = frame->Manager().GetDisplayWindow(nullptr);
  ASSERT_NE(display, nullptr);
  // Qt appends new widgets to the window's focus chain, so the order of creation makes the second
  // edit the last one. Both need show(), because children added to a visible parent stay hidden.
  auto* first = new QLineEdit(display);
  auto* last = new QLineEdit(display);
  first->show();
  last->show();
  QWidget* tree = frame->Panels().Navigation().ControlWidget();
  ASSERT_NE(tree, nullptr);

  last->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), last);
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(last, &tab);
  EXPECT_EQ(QApplication::focusWidget(), tree);

  first->setFocus();  // not the last control: Qt's chain goes on inside the display
  QKeyEvent tabInside(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(first, &tabInside);
  EXPECT_NE(QApplication::focusWidget(), tree);

  tree->setFocus();
  // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with a modifier.
  QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
  QApplication::sendEvent(tree, &backtab);
  EXPECT_EQ(QApplication::focusWidget(), before);
  // The local window would delete its children when it goes out of scope, the frame's widget among
  // them, while the frame is still in use by the fixture's destructor.
  widget->setParent(nullptr);
}

TEST_F(FrameControlTest, StatusAndSelectionByNestedDispatchDuringTheBuild) {
  // The hook runs inside a call the frame itself makes to the SDK manager, so both calls arrive
  // before Init has returned. The status must still reach the tool bar exactly once.
  sdk->duringGetObjectID = [this] {
    EXPECT_EQ(frame->OnConnectionStatusChange("bus", 0), S_OK);
    frame->Manager().Navigate(kv::dtm::WM_SELCHANGED, 0, 1);
  };
  ASSERT_EQ(Init(), S_OK);
  EXPECT_TRUE(frame->State().Built());
  EXPECT_EQ(Toolbar("OnConnectionStatusChange"), Calls{"Toolbar.OnConnectionStatusChange(bus,0)"});
  EXPECT_FALSE(frame->Manager().IsDisconnected());
}

TEST_F(FrameControlTest, SelectionAndStatusDuringTheLanguageChange) {
  ASSERT_EQ(Init(), S_OK);
  frame->Manager().OnSelChanged(0, 1);
  sdk->duringGetObjectID = [this] {
    EXPECT_EQ(frame->OnConnectionStatusChange("bus", 0), S_OK);
    frame->Manager().Navigate(kv::dtm::WM_SELCHANGED, 0, 2);  // dropped while the tree is relabelled
  };
  frame->Manager().CreateCallbackObjects(0, 1);  // observers bound before the change
  FramePartLog().Clear();
  EXPECT_EQ(frame->OnLanguageIDChange("de"), S_OK);
  frame->Manager().CreateCallbackObjects(0, 2);  // runs the nested calls now, after the change
  // The nested calls must not undo the change: the new language stands, the busy flag is down
  // again, and the status they brought, 0, is kept.
  EXPECT_EQ(frame->Manager().LanguageId(), "de");
  EXPECT_FALSE(frame->Manager().LanguageBusy());
  EXPECT_EQ(frame->Manager().ConnectionState(), 0);
}

TEST_F(FrameControlTest, PicturesOfTheFrameStates) {
  ASSERT_EQ(Init(), S_OK);
  frame->Manager().OnSelChanged(0, 1);
  // These ids are the ToggleTree, ToggleHeader and TogglePictures commands of the command table;
  // each is sent once, starting from the built state in which the tree is shown.
  frame->Manager().ExecuteCommand(32771, false);
  frame->Manager().ExecuteCommand(32783, false);
  frame->Manager().ExecuteCommand(32784, false);
  // The frame's widget is never shown here, so isVisible() would be false for any panel.
  // isVisibleTo asks whether the panel would appear if the widget were shown.
  EXPECT_FALSE(frame->Panels().NavigationPanel()->isVisibleTo(widget));
  Grab("genericframe-frame-hidden-parts");

  EXPECT_EQ(frame->OnConnectionStatusChange("bus", 2), S_OK);  // an online function: the frame waits for the device
  EXPECT_TRUE(frame->Manager().IsDisconnected());
  EXPECT_FALSE(widget->isEnabled());
  Grab("genericframe-frame-disconnected");
  EXPECT_EQ(frame->OnConnectionStatusChange("bus", 0), S_OK);
  EXPECT_TRUE(widget->isEnabled());
}

TEST_F(FrameControlTest, ModuleMode) {
  ASSERT_EQ(Init(std::string("|LoadModuleId=ext|ModuleProgId=") + kv::gftest::kExternalModuleProgId + "|"), S_OK);
  // Built() being false is therefore no sign of a failed start; S_OK from Initialize together with
  // ModuleMode() tells the two apart.
  EXPECT_FALSE(frame->State().Built());  // module mode never counts as built
  EXPECT_TRUE(frame->Manager().ModuleMode());
  Variant hosted;
  EXPECT_EQ(frame->GetHostedModules(&hosted), S_OK);
  EXPECT_EQ(frame->GetHostedModules(nullptr), E_POINTER);
  Grab("genericframe-frame-module-mode");
}

TEST_F(FrameControlTest, ModuleProtocolAnswers) {
  ASSERT_EQ(Init(), S_OK);
  int32_t state = 0;
  EXPECT_EQ(frame->QueryDisconnect(&state), S_OK);
  EXPECT_EQ(state, 4);
  EXPECT_EQ(frame->QueryModuleRelease("x", nullptr), S_OK);
  // The variant starts with 7 so that a call which cleared or overwrote it would be noticed:
  // GetPersistentData succeeds and leaves its argument as it was.
  Variant data(int32_t{7});
  EXPECT_EQ(frame->GetPersistentData(&data), S_OK);
  EXPECT_EQ(data.I4(), 7);
  EXPECT_EQ(frame->Disconnect(), S_OK);
  EXPECT_TRUE(frame->IsDisconnected());
  // Counterpart of the check after the build: each reserved variable had one enabled client then
  // and must have none after Disconnect.
  for (const char* name : {kUserLevelVariable, kDataSetLockVariable, kDisabledFunctionsVariable})
    EXPECT_EQ(sdk->observers->Observer(1, name, 1)->EnabledClients(), 0) << name;
  EXPECT_EQ(frame->Disconnect(), S_OK);  // a second one does nothing
}

}  // namespace
