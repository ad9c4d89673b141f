/*
 * Covers the helpers the controls share: error numbers and their way across interfaces as
 * HRESULTs, mouse and window tests, list and bit strings, and work posted to the message loop.
 * Fakes stand in for the message box and the cursor, and a VirtualLoop made current for the test
 * decides when posted calls run, so nothing waits for a user or real time. Several tests change
 * shared state, such as the trace sink, and must put it back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BRVHelpers.h"
#include "paramcontrols/BRVTypes.h"
#include "paramcontrols/DeferredCalls.h"
#include "paramcontrols/WinSDK.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace {

using namespace kv::brv;
using kv::gui::test::Fakes;

// Runs f and hands back the error it raised. If nothing is raised, the test is marked as failed
// and an error with number 0 and empty texts is returned, so the caller's comparisons can still
// run.
BRVError Caught(const std::function<void()>& f) {
  try {
    f();
  } catch (const BRVError& e) {
    return e;
  }
  ADD_FAILURE() << "nothing was raised";
  return BRVError(0, "", "");
}

TEST(BRVErrorsTest, TextsOfTheLibrarysNumbers) {
  EXPECT_EQ(GetErrorText(-2147221503), "Object is not initialized.");
  EXPECT_EQ(GetErrorText(-2147221502), "Object is already initialized.");
  EXPECT_EQ(GetErrorText(-2147221501), "Object not in collection.");
  EXPECT_EQ(GetErrorText(382), "Let/Set not supported at run time.");
  EXPECT_EQ(GetErrorText(383), "Let/Set not supported at design time.");
  EXPECT_EQ(GetErrorText(393), "Get not supported at run time.");
  EXPECT_EQ(GetErrorText(394), "Get not supported at design time.");
  // A number the library has no text for gives an empty result, which tells the caller to look
  // elsewhere.
  EXPECT_FALSE(GetErrorText(1));
}

TEST(BRVErrorsTest, RaiseErrorFillsSourceAndDescription) {
  BRVError e = Caught([] { RaiseError(394, std::string("BRVEdit")); });
  EXPECT_EQ(e.Number(), 394);
  EXPECT_EQ(e.Source(), "BRVEdit");
  EXPECT_EQ(e.Description(), "Get not supported at design time.");
  e = Caught([] { RaiseError(kErrNotInCollection, std::string("clsBRVCollection")); });
  EXPECT_EQ(e.Description(), "Object not in collection.");
  e = Caught([] { RaiseError(1); });  // no text of the library: the run time's own
  EXPECT_EQ(e.Number(), 1);
  EXPECT_EQ(e.Description(), "Application-defined or object-defined error");
  // A description passed in wins over any text found by number.
  e = Caught([] { RaiseError(13, std::string("X"), std::string("own text")); });
  EXPECT_EQ(e.Description(), "own text");
}

TEST(BRVErrorsTest, ErrorsCrossInterfacesAsRecordAndHResult) {
  // A positive number goes into the low 16 bits of 0x800A0000: 394 is 0x18A, which gives
  // 0x800A018A. The negative numbers are HRESULTs already and pass unchanged.
  EXPECT_EQ(HResultOfError(394), kvMakeHr(0x800A018Au));
  EXPECT_EQ(HResultOfError(-2147221501), -2147221501);
  EXPECT_EQ(ErrorNumberOf(HResultOfError(13)), 13);
  // Guard ends the exception at the interface: the HRESULT carries the number, and the error
  // record carries source and description. ThrowIfFailed below joins them again on the caller's
  // side.
  const HRESULT hr = Guard([] { RaiseError(383, std::string("BRVMenuItem")); });
  EXPECT_EQ(hr, HResultOfError(383));
  const auto record = kv::PeekErrorInfo();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->source, "BRVMenuItem");
  const BRVError back = Caught([hr] { ThrowIfFailed(hr); });
  EXPECT_EQ(back.Number(), 383);
  EXPECT_EQ(back.Description(), "Let/Set not supported at design time.");
}

TEST(BRVErrorsTest, ShowErrorWritesNumberSourceAndDescription) {
  // The answer is set before the call, because ShowError asks the fake for it as soon as the
  // message appears.
  Fakes().ui.Answer(kv::gui::IDOK);
  ShowError(BRVError(-2147221501, "clsBRVCollection", "Object not in collection."));
  ASSERT_EQ(Fakes().ui.messages.size(), 1u);
  EXPECT_EQ(Fakes().ui.messages[0].text, "Error -2147221501 from clsBRVCollection: Object not in collection.");
  EXPECT_EQ(Fakes().ui.messages[0].style, kv::gui::MB_OK | kv::gui::MB_ICONSTOP);
}

TEST(WinSDKTest, MouseInRectCountsRightAndBottomEdges) {
  QWidget w;
  w.setGeometry(50, 60, 40, 30);
  w.show();
  // Both edges belong to the rectangle, so 0 to 15 spans 16 pixels: 15 is inside and 16 is the
  // first position outside.
  const InclusiveRect r{0, 0, 15, 15};
  Fakes().cursor.MoveOver(&w, QPoint(15, 15));
  EXPECT_TRUE(IsMouseInRect(&w, r));
  Fakes().cursor.MoveOver(&w, QPoint(16, 0));
  EXPECT_FALSE(IsMouseInRect(&w, r));
  EXPECT_FALSE(IsWindowShown(nullptr));
  EXPECT_TRUE(IsWindowShown(&w));
  // Inclusive edges add one to each side: from 2 to 4 is a width of 3, and from 3 to 5 a height of
  // 3.
  EXPECT_EQ(ToQRect({2, 3, 4, 5}), QRect(2, 3, 3, 3));
}

TEST(BRVHelpersTest, LinesTokensAndLists) {
  EXPECT_EQ(CountLines(""), 1);
  EXPECT_EQ(CountLines("a\r\nb"), 2);
  // A line break is the pair of carriage return and line feed. This text holds two of them, which
  // makes three lines; the lone line feed does not count.
  EXPECT_EQ(CountLines("a\r\n\r\nb\nc"), 3);
  // NextToken cuts the token and its separator off the string it is given, so repeated calls walk
  // through the list until the string is empty. Blanks around a token are dropped.
  std::string rule = " 0..100;  200..300 ";
  EXPECT_EQ(NextToken(rule, ';'), "0..100");
  EXPECT_EQ(rule, "200..300 ");
  EXPECT_EQ(NextToken(rule, ';'), "200..300");
  EXPECT_EQ(rule, "");
  // The comparison is exact in case and length: "off" skips "Off" at 1, and "Of" does not match
  // "On" or a longer entry.
  EXPECT_EQ(FindListIndex({"On", "Off", "off"}, "off"), 2);
  EXPECT_EQ(FindListIndex({"On"}, "Of"), -1);
}

TEST(BRVHelpersTest, BitStringsCountEntryZeroFromTheRight) {
  std::string bits;
  // Bit i is the i-th character from the right. Setting bit 3 in an empty text pads the lower
  // places with zeros and gives "1000".
  SetBit(bits, 3, true);
  EXPECT_EQ(bits, "1000");
  EXPECT_TRUE(GetBit(bits, 3));
  for (int i : {0, 1, 2, 4}) EXPECT_FALSE(GetBit(bits, i)) << i;
  SetBit(bits, 0, true);
  EXPECT_EQ(bits, "1001");
  // Clearing a bit beyond the left end still lengthens the text, here from four to five digits.
  SetBit(bits, 4, false);
  EXPECT_EQ(bits, "01001");
  SetBit(bits, 6, true);
  EXPECT_EQ(bits, "1001001");
  // A negative index, like one past the left end, reads as not set.
  EXPECT_FALSE(GetBit("1", -1));
}

class Target final : public PostCodeTarget {
public:
  void Callback(Variant& code) override { codes.push_back(code.I4()); }
  std::vector<int32_t> codes;
};

TEST(DeferredCallsTest, EachPostDeliversItsOwnCodeOnceAfterTheCurrentEvent) {
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current(loop);
  PostCode post;
  Target target;
  // Both posts stay pending side by side; the second neither replaces the first nor changes its
  // code.
  post.PostThisCode(target, Variant(int32_t(1)));
  post.PostThisCode(target, Variant(int32_t(2)));
  EXPECT_TRUE(target.codes.empty());
  loop.RunPending();
  EXPECT_EQ(target.codes, (std::vector<int32_t>{1, 2}));
  loop.RunPending();
  EXPECT_EQ(target.codes.size(), 2u);
}

TEST(DeferredCallsTest, CancelledOrOrphanedPostsDeliverNothing) {
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current(loop);
  PostCode post;
  Target target;
  post.PostThisCode(target, Variant(int32_t(1)));
  // Cancelling affects what is pending at this moment. Code 2, posted afterwards through the same
  // object, still arrives.
  post.CancelPostCode();
  post.PostThisCode(target, Variant(int32_t(2)));
  {
    // This target is destroyed before the loop runs, so its pending post has to be dropped and not
    // call a dead object.
    Target gone;
    post.PostThisCode(gone, Variant(int32_t(3)));
  }
  loop.RunPending();
  EXPECT_EQ(target.codes, std::vector<int32_t>{2});
}

TEST(DeferredCallsTest, GuardedReferencesForgetAGoneObject) {
  GuardedRef<Target> ref;
  EXPECT_EQ(ref.Get(), nullptr);
  auto t = std::make_unique<Target>();
  // The reference takes the object together with its anchor; the anchor is what lets it notice the
  // deletion and answer null.
  ref.Set(t.get(), &t->Anchor());
  EXPECT_EQ(ref.Get(), t.get());
  t.reset();
  EXPECT_TRUE(ref.Get() == nullptr);  // compared, not printed: the object is gone
}

TEST(DeferredCallsTest, WatcherFollowsTheTopLevelWindowAndTheApplication) {
  QWidget window;
  QWidget child(&window);
  window.show();
  std::vector<std::string> events;
  WindowWatcher::Handlers h;
  h.activate = [&] { events.push_back("Activate"); };
  h.deactivate = [&] { events.push_back("Deactivate"); };
  h.appGotFocus = [&] { events.push_back("AppGotFocus"); };
  h.appLostFocus = [&] { events.push_back("AppLostFocus"); };
  WindowWatcher watcher(h);
  // Given a child, the watcher follows the top-level window above it.
  watcher.SetWindow(&child);
  EXPECT_EQ(watcher.Window(), &window);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activate);  // not handled unless asked for
  watcher.SetHandleActivate(true);
  QApplication::sendEvent(&window, &activate);
  QEvent close(QEvent::Close);
  QApplication::sendEvent(&window, &close);
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  // The first activation is not in the list because handling was still off. The first AppLostFocus
  // comes from the Close event and the second from the application going inactive.
  EXPECT_EQ(events, (std::vector<std::string>{"Activate", "AppLostFocus", "AppLostFocus", "AppGotFocus"}));
  // Without a window the watcher also ignores the application's state, so neither of the next two
  // steps adds an event.
  watcher.SetWindow(nullptr);
  QApplication::sendEvent(&window, &close);
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(events.size(), 4u);
}

TEST(DeferredCallsTest, TracesGoToTheInstalledSinkOnly) {
  SendTrace("nobody listens", 0);
  std::vector<std::string> lines;
  SetTraceSink([&](const std::string& text, int32_t level, const std::string& title) {
    lines.push_back(title + text + "/" + std::to_string(level));
  });
  SendTrace("AppGotFocus", 0);
  // The empty function takes the sink out. That matters beyond the check below, because the lambda
  // refers to the local list, which ends with this test.
  SetTraceSink({});
  SendTrace("after", 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(": AppGotFocus/0"), std::string::npos);
  EXPECT_FALSE(IsDesignEnvironment());
}

}  // namespace
