/*
 * Exercises the replaceable GUI services through their global accessors, with the shared fakes
 * standing behind them. A test scripts answers or moves the pointer in Fakes(), calls the service
 * as a program would, then reads back what the fake recorded. One launcher test uses the real Qt
 * launcher and looks for its effect on disk. The last two tests queue frame commands on a virtual
 * loop, where nothing arrives until the loop runs.
 */
#include "platform/gui/GuiServices.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace {

using kv::gui::test::Fakes;

TEST(UiServicesTest, ScriptedQuestionsAnswerInOrderAndAreRecorded) {
  Fakes().ui.Answer(kv::gui::IDNO);
  Fakes().ui.Answer(kv::gui::IDYES);
  // Takes the oldest answer, IDNO; the next question gets IDYES.
  EXPECT_EQ(kv::gui::Ui().MessageBox({"Save?", "Title", kv::gui::MB_YESNO}), kv::gui::IDNO);
  EXPECT_EQ(kv::gui::Ui().MessageBox({"Really?", "", kv::gui::MB_YESNO | kv::gui::MB_ICONQUESTION}), kv::gui::IDYES);
  ASSERT_EQ(Fakes().ui.messages.size(), 2u);
  EXPECT_EQ(Fakes().ui.messages[1].text, "Really?");
  EXPECT_TRUE(Fakes().ui.ScriptUsed());
  kv::gui::Ui().Beep(kv::gui::BeepKind::Exclamation);
  EXPECT_EQ(Fakes().ui.beeps, std::vector<kv::gui::BeepKind>{kv::gui::BeepKind::Exclamation});
}

TEST(UiServicesTest, AnUnscriptedQuestionFailsTheTestAndDoesNotBlock) {
  int32_t answer = 0;
  // The macro catches the failure that the fake reports, so this test passes only if that failure
  // occurs and contains this text.
  EXPECT_NONFATAL_FAILURE(answer = kv::gui::Ui().MessageBox({"Unexpected", "", kv::gui::MB_OKCANCEL}),
                          "unscripted message box: \"Unexpected\"");
  EXPECT_EQ(answer, kv::gui::IDCANCEL);
  QDialog dialog;
  dialog.setWindowTitle("Options");
  // Starts at 1 so that the Rejected expected below, which is 0, must come from RunModal.
  int32_t result = 1;
  EXPECT_NONFATAL_FAILURE(result = kv::gui::Ui().RunModal(dialog), "unscripted modal dialog \"Options\"");
  EXPECT_EQ(result, QDialog::Rejected);
}

TEST(UiServicesTest, ModalRunsCountInTheNestingDepth) {
  kv::VirtualLoop loop;
  std::vector<int32_t> seen;
  // Two scripted runs, one for the direct RunModal and one for the posted call; each notes the
  // depth it sees.
  for (int i = 0; i < 2; ++i)
    Fakes().ui.AnswerModal([&](QDialog&) {
      seen.push_back(kv::gui::NestedLoopDepth(loop));
      return QDialog::Accepted;
    });
  EXPECT_EQ(kv::gui::NestedLoopDepth(loop), 0);
  QDialog dialog;
  EXPECT_EQ(kv::gui::Ui().RunModal(dialog), QDialog::Accepted);
  loop.Post([&] {
    QDialog inner;
    kv::gui::Ui().RunModal(inner);
  });
  (void)loop.ProcessPending();  // a nested dispatch runs the posted call
  // The direct run sees only itself, 1. The posted one sees the nested dispatch and its own modal
  // run, 2.
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(kv::gui::ModalRunDepth(), 0);
}

TEST(LauncherTest, AnArgumentWithBlanksAndSemicolonsStaysOneArgument) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("kv-launch-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A shell would split this name at the blank and the semicolon, touching "a" in the folder and
  // "x" in the working directory. The checks below look for both.
  const fs::path target = dir / "a b;touch x";
  ASSERT_TRUE(kv::gui::QtLauncher().StartProgram("touch", {target.string()}));
  // The started program may not have created the file yet, so this polls for at most 500 × 10 ms,
  // about 5 seconds.
  for (int i = 0; i < 500 && !fs::exists(target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_FALSE(fs::exists("x"));
  fs::remove_all(dir);
}

TEST(LauncherTest, TestsRecordWhatWouldBeLaunched) {
  kv::gui::Launch().OpenDocument("/opt/help/page one.html", "anchor");
  kv::gui::Launch().StartProgram("viewer", {"/opt/help/a b;c.pdf"});
  const auto& calls = Fakes().launcher.calls;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].document);
  EXPECT_EQ(calls[0].fragment, "anchor");
  EXPECT_EQ(calls[1].arguments, std::vector<std::string>{"/opt/help/a b;c.pdf"});
}

TEST(CursorTest, CursorOverAWidgetUsesItsOwnRectangle) {
  QWidget w;
  w.setGeometry(100, 100, 40, 20);
  w.show();
  // The widget is 40 by 20, so (39, 19) is its last point inside and x = 40 the first one outside.
  Fakes().cursor.MoveOver(&w, QPoint(39, 19));
  EXPECT_TRUE(kv::gui::IsCursorOver(&w));
  Fakes().cursor.MoveOver(&w, QPoint(40, 0));
  EXPECT_FALSE(kv::gui::IsCursorOver(&w));
  Fakes().cursor.MoveOver(&w, QPoint(0, 0));
  // The pointer stays within the rectangle, so only the hiding can change the answer.
  w.hide();
  EXPECT_FALSE(kv::gui::IsCursorOver(&w));
  EXPECT_FALSE(kv::gui::IsCursorOver(nullptr));
}

TEST(FrameCommandsTest, AQueuedCommandKeepsItsTextAfterItsSourceChanged) {
  kv::VirtualLoop loop;
  kv::gui::test::RecordingFrameCommandSink frame;
  kv::gui::PostingFrameCommandSink posting(frame, loop);
  std::string id = "MODULE_A";
  posting.ShowModule(id);
  id = "changed";
  std::string language = "de";
  posting.SetLanguage(language);
  language.clear();
  posting.MenuHeightChanged(22);
  posting.Navigate(kv::gui::FrameCommandSink::kNavigationFirst, 3, 77);
  auto window = std::make_unique<QWidget>();
  posting.ActivateChildOf(window.get());
  window.reset();  // gone before delivery: arrives as null
  EXPECT_TRUE(frame.commands.empty());
  loop.RunPending();
  EXPECT_EQ(frame.commands,
            (std::vector<std::string>{"ShowModule(MODULE_A)", "SetLanguage(de)", "MenuHeightChanged(22)",
                                      "Navigate(1125,3,77)", "ActivateChildOf"}));
  // The command text of ActivateChildOf carries no window; the null that replaced the deleted
  // widget is found here.
  EXPECT_EQ(frame.windows, std::vector<QWidget*>{nullptr});
}

TEST(FrameCommandsTest, CommandsQueuedByAGoneSenderAreDropped) {
  kv::VirtualLoop loop;
  kv::gui::test::RecordingFrameCommandSink frame;
  {
    kv::gui::PostingFrameCommandSink posting(frame, loop);
    posting.CallFunction("F1");
  }
  loop.RunPending();
  EXPECT_TRUE(frame.commands.empty());
}

}  // namespace
