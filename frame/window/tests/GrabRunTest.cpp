// A grab run's answers and its bound: every modal window and pop-up menu that opens is written as
// a PNG and answered with its default, so the call that opened it returns; a run that does not
// end is ended with exit status 2.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMessageBox>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "frame/window/GrabRun.h"

namespace kv::frame {
namespace {

std::string GrabFolder(const std::string& name) {
  const char* root = std::getenv("KV_GRAB_DIR");
  return std::string(root ? root : "grabs") + "/frame_window/" + name;
}

TEST(ModalAnswerer, EachMessageBoxIsWrittenAndAnsweredWithCancelElseItsDefault) {
  std::vector<std::string> notes;
  ModalAnswerer answerer(GrabFolder("answerer"), [&](const std::string& line) { notes.push_back(line); });
  answerer.SetSubject("box_");
  const struct {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton preset, answer;
  } cases[] = {
      {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
      {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel},
      {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel},
      {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No},
      {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry, QMessageBox::Retry},
  };
  int n = 0;
  for (const auto& c : cases) {
    QMessageBox box;
    box.setWindowTitle("DTM");
    box.setText(QString("question %1").arg(++n));
    box.setStandardButtons(c.buttons);
    box.setDefaultButton(c.preset);
    EXPECT_EQ(box.exec(), c.answer) << n;
  }
  EXPECT_EQ(answerer.Answered(), n);
  ASSERT_EQ(answerer.Written().size(), std::size_t(n));
  EXPECT_EQ(answerer.Written()[0], GrabFolder("answerer") + "/box_question_1.png");
  for (const std::string& path : answerer.Written()) EXPECT_TRUE(QFile::exists(QString::fromStdString(path))) << path;
  ASSERT_EQ(notes.size(), std::size_t(n));
  EXPECT_EQ(notes[1], "answered the message box \"DTM\" (\"question 2\") with Cancel; box_question_2.png");
}

TEST(ModalAnswerer, ADialogIsRejectedAndAMenuClosedWithoutAChoice) {
  std::vector<std::string> notes;
  ModalAnswerer answerer(GrabFolder("answerer"), [&](const std::string& line) { notes.push_back(line); });
  answerer.SetSubject("dialog_");
  QDialog dialog;
  dialog.setWindowTitle("DD Comparison tool");
  dialog.resize(200, 100);
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  QMenu menu;
  menu.addAction("Copy");
  EXPECT_EQ(menu.exec(QPoint(10, 10)), nullptr);
  // A window that is neither modal nor a menu is left alone.
  QDialog modeless;
  modeless.show();
  QApplication::processEvents();
  EXPECT_TRUE(modeless.isVisible());
  EXPECT_EQ(answerer.Answered(), 2);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "answered the dialog \"DD Comparison tool\" with Cancel (rejected); dialog_question_1.png",
                       "closed the pop-up menu without a choice; dialog_question_2.png"}));
}

TEST(RunBound, AnEndedRunIsLeftAlone) {
  { RunBound bound(600000, "a quick run"); }
  SUCCEED();  // the bound let the run go on and stopped watching at once
}

TEST(RunBoundDeathTest, ARunThatDoesNotEndIsEndedWithExitStatus2) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunBound bound(50, "the stuck run");
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      },
      ::testing::ExitedWithCode(2), "kvframe: the stuck run did not end within 50 ms; ended");
}

}  // namespace
}  // namespace kv::frame
