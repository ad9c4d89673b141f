// A grab run's answers and its bound: every modal window and pop-up menu that opens is written as
// a PNG and answered with its default, so the call that opened it returns; a run that does not
// end is ended with exit status 2.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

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

TEST(ModalAnswerer, EachMessageBoxIsWrittenAndAnsweredWithItsOwnDefaultButton) {
  std::vector<std::string> notes;
  ModalAnswerer answerer(GrabFolder("answerer"), [&](const std::string& line) { notes.push_back(line); });
  answerer.SetSubject("box_");
  // NoButton: none set, the box shows its first accepting button as default.
  const struct {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton preset, answer;
  } cases[] = {
      {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
      {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok},
      {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel},
      {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Yes},
      {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No},
      {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry, QMessageBox::Retry},
      {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton, QMessageBox::Ok},
  };
  int n = 0;
  for (const auto& c : cases) {
    QMessageBox box;
    box.setWindowTitle("DTM");
    box.setText(QString("question %1").arg(++n));
    box.setStandardButtons(c.buttons);
    if (c.preset != QMessageBox::NoButton) box.setDefaultButton(c.preset);
    EXPECT_EQ(box.exec(), c.answer) << n;
  }
  EXPECT_EQ(answerer.Answered(), n);
  ASSERT_EQ(answerer.Written().size(), std::size_t(n));
  EXPECT_EQ(answerer.Written()[0], GrabFolder("answerer") + "/box_question_1.png");
  for (const std::string& path : answerer.Written()) EXPECT_TRUE(QFile::exists(QString::fromStdString(path))) << path;
  ASSERT_EQ(notes.size(), std::size_t(n));
  EXPECT_EQ(notes[1], "answered the message box \"DTM\" (\"question 2\") with OK; box_question_2.png");
  EXPECT_EQ(notes[2], "answered the message box \"DTM\" (\"question 3\") with Cancel; box_question_3.png");
}

// A dialog with OK as default and Cancel beside it, as the compare page asks. Its OK closes it at
// once, through the loop (as a control's button answers), or never.
enum class OkCloses { AtOnce, ThroughTheLoop, Never };
struct TwoButtonDialog : QDialog {
  explicit TwoButtonDialog(OkCloses closes) {
    setWindowTitle("DD Comparison tool");
    auto* ok = new QPushButton("&OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->move(80, 0);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, this, [this, closes] {
      ++okClicks;
      if (closes == OkCloses::AtOnce) accept();
      if (closes == OkCloses::ThroughTheLoop) QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
    });
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(200, 100);
  }
  int okClicks = 0;
};

TEST(ModalAnswerer, ADialogTakesItsDefaultButtonElseIsRejectedAndAMenuIsClosedWithoutAChoice) {
  std::vector<std::string> notes;
  ModalAnswerer answerer(GrabFolder("answerer"), [&](const std::string& line) { notes.push_back(line); });
  answerer.SetSubject("dialog_");
  for (OkCloses closes : {OkCloses::AtOnce, OkCloses::ThroughTheLoop}) {
    TwoButtonDialog question(closes);
    EXPECT_EQ(question.exec(), QDialog::Accepted);
    EXPECT_EQ(question.okClicks, 1);
  }
  // Its default button leaves it open: rejected a moment after it, so the run goes on.
  TwoButtonDialog stubborn(OkCloses::Never);
  EXPECT_EQ(stubborn.exec(), QDialog::Rejected);
  EXPECT_EQ(stubborn.okClicks, 1);
  QDialog plain;  // no default button
  plain.setWindowTitle("Plain");
  plain.resize(200, 100);
  EXPECT_EQ(plain.exec(), QDialog::Rejected);
  QMenu menu;
  menu.addAction("Copy");
  EXPECT_EQ(menu.exec(QPoint(10, 10)), nullptr);
  // A window that is neither modal nor a menu is left alone.
  QDialog modeless;
  modeless.show();
  QApplication::processEvents();
  EXPECT_TRUE(modeless.isVisible());
  EXPECT_EQ(answerer.Answered(), 5);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "answered the dialog \"DD Comparison tool\" with OK; dialog_question_1.png",
                       "answered the dialog \"DD Comparison tool\" with OK; dialog_question_2.png",
                       "answered the dialog \"DD Comparison tool\" with OK; dialog_question_3.png",
                       "the dialog \"DD Comparison tool\" stayed open after its default button: rejected",
                       "answered the dialog \"Plain\" with Cancel (rejected); dialog_question_4.png",
                       "closed the pop-up menu without a choice; dialog_question_5.png"}));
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
