#pragma once
// Test doubles of the GUI layer, shared by every GUI test (target KvGuiTestSupport):
//   ScriptedUiServices  message boxes and modal dialogs answered from a script; an unscripted
//                       one fails the running test and returns at once (never blocks)
//   RecordingLauncher   records documents opened and programs started
//   FakeCursor          a pointer position the test moves
//   RecordingFrameCommandSink  the frame's command window, recording each command
//   InProcessClasses    (platform/gui/InProcessClasses.h) a library's classes creatable in process
//   GrabPng             writes a PNG of a widget into grabs/ of the build tree
//   ClickButton         answers a modal dialog by the text of one of its buttons
// The GUI test environment (kv_add_gui_test) installs the first three for every test: Fakes().

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/ComServer.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/InProcessClasses.h"

class QString;
class QWidget;

namespace kv::gui::test {

class ScriptedUiServices final : public UiServices {
public:
  // The next message box answers id.
  void Answer(int32_t id) { answers_.push_back(id); }
  // The next modal dialog runs act (which may change the dialog) and returns its result.
  void AnswerModal(std::function<int32_t(QDialog&)> act) { modal_.push_back(std::move(act)); }
  // The next pop-up menu chooses the action with this text (nullopt: closed without a choice).
  void AnswerPopup(std::optional<std::string> actionText) { popups_.push_back(std::move(actionText)); }

  int32_t MessageBox(const MessageBoxRequest& request) override;
  void Beep(BeepKind kind) override { beeps.push_back(kind); }
  int32_t RunModal(QDialog& dialog) override;
  int32_t PopupMenu(QMenu& menu, QPoint global) override;

  // Whether every scripted answer was used.
  bool ScriptUsed() const { return answers_.empty() && modal_.empty() && popups_.empty(); }
  void Reset();

  std::vector<MessageBoxRequest> messages;  // every message box shown, in order
  std::vector<BeepKind> beeps;
  int32_t modalRuns = 0;
  struct Popup {
    std::vector<std::string> actions;  // texts of the visible actions, in order
    QPoint global;
  };
  std::vector<Popup> popups;  // every pop-up menu shown

private:
  std::deque<int32_t> answers_;
  std::deque<std::function<int32_t(QDialog&)>> modal_;
  std::deque<std::optional<std::string>> popups_;
};

class RecordingLauncher final : public Launcher {
public:
  struct Call {
    bool document = false;               // OpenDocument (else StartProgram)
    std::string target;                  // path or program
    std::string fragment;                // OpenDocument
    std::vector<std::string> arguments;  // StartProgram
  };
  bool OpenDocument(const std::string& path, const std::string& fragment) override;
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
  void Reset() {
    calls.clear();
    result = true;
  }

  std::vector<Call> calls;
  bool result = true;
};

class FakeCursor final : public CursorProvider {
public:
  QPoint ScreenPos() const override { return pos_; }
  void MoveTo(QPoint global) { pos_ = global; }
  // Moves onto the point of the widget given in its own coordinates.
  void MoveOver(const QWidget* widget, QPoint local);
  void Reset() { pos_ = QPoint(-10000, -10000); }

private:
  QPoint pos_{-10000, -10000};
};

class RecordingFrameCommandSink : public FrameCommandSink {
public:
  void ShowModule(const std::string& moduleId) override { Add("ShowModule(" + moduleId + ")"); }
  void SetLanguage(const std::string& code) override { Add("SetLanguage(" + code + ")"); }
  void CallFunction(const std::string& functionId) override { Add("CallFunction(" + functionId + ")"); }
  void Help(int64_t parameter) override { Add("Help(" + std::to_string(parameter) + ")"); }
  void MenuHeightChanged(int32_t height) override { Add("MenuHeightChanged(" + std::to_string(height) + ")"); }
  void SaveLastActiveWindow(QWidget* sender) override;
  void ActivateChildOf(QWidget* sender) override;
  void SetFocusWindow(QWidget* focusNow, QWidget* remembered) override;
  void Navigate(int32_t message, int32_t moduleId, uint64_t item) override;

  std::vector<std::string> commands;
  std::vector<QWidget*> windows;  // the windows the window commands named, in order

protected:
  void Add(std::string c) { commands.push_back(std::move(c)); }
};

// The frame's own side: also records the frame commands that a sink which is no frame ignores
// (tool-bar commands and wheel turns).
class RecordingFrameWindow final : public RecordingFrameCommandSink {
public:
  void ExecuteCommand(int32_t id, bool checked) override {
    Add("ExecuteCommand(" + std::to_string(id) + "," + (checked ? "1" : "0") + ")");
  }
  void MouseWheel(int32_t delta) override { Add("MouseWheel(" + std::to_string(delta) + ")"); }
};

// The services the GUI test main installs for every test (reset before each test).
struct GuiFakes {
  ScriptedUiServices ui;
  RecordingLauncher launcher;
  FakeCursor cursor;
  FixedLocaleInfo locale;
};
GuiFakes& Fakes();
void ResetFakes();

using kv::gui::InProcessClasses;

// Writes widget->grab() to <build>/grabs/<name>.png (KV_GRAB_DIR, which CTest sets; else the
// temporary folder's kv-grabs) and returns the path; the name keeps only letters, digits, '-',
// '_' and '.'. Empty when it cannot be written.
std::string GrabPng(QWidget* widget, const std::string& name);

// Answers a modal dialog by clicking its button with this text, then runs `then` (the test loop's
// pending calls, say); gives the dialog result RunModal returns for it (0).
int32_t ClickButton(QDialog& dialog, const QString& text, const std::function<void()>& then = {});

}  // namespace kv::gui::test
