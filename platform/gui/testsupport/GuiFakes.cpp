/*
 * Implements the GUI test doubles, which answer from queues filled by the test and record each
 * request. A question takes the front entry of its queue; with the queue empty it adds a test
 * failure and returns a refusing or closing result, so no test waits for a user. Fakes() holds the
 * one shared set, and ResetFakes() returns it to its starting state between tests. Two helpers
 * save a widget as a PNG and click a dialog's buttons.
 */
#include "platform/gui/testsupport/GuiFakes.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>

namespace kv::gui::test {

int32_t ScriptedUiServices::MessageBox(const MessageBoxRequest& request) {
  ModalRunScope modal;
  messages.push_back(request);
  if (answers_.empty()) {
    ADD_FAILURE() << "unscripted message box: \"" << request.text << "\" (title \"" << request.title << "\")";
    // The mask strips icon bits and the like from the style: a plain OK box answers IDOK, any
    // other type IDCANCEL.
    return (request.style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
  }
  const int32_t answer = answers_.front();
  answers_.pop_front();
  return answer;
}

int32_t ScriptedUiServices::RunModal(QDialog& dialog) {
  ModalRunScope modal;
  ++modalRuns;
  if (modal_.empty()) {
    ADD_FAILURE() << "unscripted modal dialog \"" << dialog.windowTitle().toStdString() << "\"";
    return QDialog::Rejected;
  }
  // Taken off the queue before it runs, so a dialog opened from within act gets the next entry and
  // not this one again.
  auto act = std::move(modal_.front());
  modal_.pop_front();
  return act(dialog);
}

int32_t ScriptedUiServices::PopupMenu(QMenu& menu, QPoint global) {
  ModalRunScope modal;
  Popup shown{{}, global};
  for (QAction* a : menu.actions())
    if (a->isVisible()) shown.actions.push_back(a->text().toStdString());
  popups.push_back(shown);
  if (popups_.empty()) {
    ADD_FAILURE() << "unscripted pop-up menu with " << shown.actions.size() << " entries";
    return -1;
  }
  const std::optional<std::string> choice = std::move(popups_.front());
  popups_.pop_front();
  if (!choice) return -1;
  const auto actions = menu.actions();
  // The index counts hidden actions too: with A hidden and B and C visible, choosing "C" returns
  // 2. Of equal texts the first visible one wins.
  for (int i = 0; i < actions.size(); ++i)
    if (actions[i]->isVisible() && actions[i]->text().toStdString() == *choice) return i;
  ADD_FAILURE() << "the pop-up menu has no entry \"" << *choice << "\"";
  return -1;
}

void ScriptedUiServices::Reset() {
  answers_.clear();
  modal_.clear();
  popups_.clear();
  popups.clear();
  messages.clear();
  beeps.clear();
  modalRuns = 0;
}

bool RecordingLauncher::OpenDocument(const std::string& path, const std::string& fragment) {
  calls.push_back({true, path, fragment, {}});
  return result;
}

bool RecordingLauncher::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  calls.push_back({false, program, {}, arguments});
  return result;
}

// Converted once, at the call; the pointer does not follow a widget that moves later.
void FakeCursor::MoveOver(const QWidget* widget, QPoint local) { pos_ = widget->mapToGlobal(local); }

void RecordingFrameCommandSink::SaveLastActiveWindow(QWidget* sender) {
  Add("SaveLastActiveWindow");
  windows.push_back(sender);
}
void RecordingFrameCommandSink::ActivateChildOf(QWidget* sender) {
  Add("ActivateChildOf");
  windows.push_back(sender);
}
void RecordingFrameCommandSink::SetFocusWindow(QWidget* focusNow, QWidget* remembered) {
  Add("SetFocusWindow");
  windows.push_back(focusNow);
  windows.push_back(remembered);
}
void RecordingFrameCommandSink::Navigate(int32_t message, int32_t moduleId, uint64_t item) {
  Add("Navigate(" + std::to_string(message) + "," + std::to_string(moduleId) + "," + std::to_string(item) + ")");
}

GuiFakes& Fakes() {
  static GuiFakes fakes;
  return fakes;
}

void ResetFakes() {
  GuiFakes& f = Fakes();
  f.ui.Reset();
  f.launcher.Reset();
  f.cursor.Reset();
  // Assigned in place, because the installed services were given the address of this object.
  f.locale = FixedLocaleInfo();
}

std::string GrabPng(QWidget* widget, const std::string& name) {
  if (!widget) return {};
  std::string folder;
  // An empty variable counts as unset.
  if (const char* dir = std::getenv("KV_GRAB_DIR"); dir && *dir)
    folder = dir;
  else
    folder = QDir::tempPath().toStdString() + "/kv-grabs";  // a program run by hand
  std::string file;
  for (const char c : name)
    file += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
  if (file.empty()) file = "grab";
  if (!QDir().mkpath(QString::fromStdString(folder))) return {};
  const std::string path = folder + "/" + file + ".png";
  if (!widget->grab().save(QString::fromStdString(path), "PNG")) return {};
  return path;
}

int32_t ClickButton(QDialog& dialog, const QString& text, const std::function<void()>& then) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->text() == text) button->click();
  // Runs after the clicks, so it can deliver calls that they posted.
  if (then) then();
  return 0;
}

}  // namespace kv::gui::test
