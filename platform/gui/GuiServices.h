#pragma once
// The services user interfaces reach through one replaceable point, so that tests answer
// message boxes by script, record launched programs and move a fake cursor:
//   UiServices      message boxes, beeps, modal dialogs
//   Launcher        opening documents and starting programs (never through a shell)
//   CursorProvider  the pointer's screen position
//   LocaleInfo      the user's regional rule for numbers shown and typed
// GUI processes use the Qt implementations (the default); ScopedGuiServices replaces any of
// them for a scope.

#include <cstdint>
#include <string>
#include <vector>

#include <QPoint>

#include "platform/vbrt/VbRuntime.h"

class QDialog;
class QMenu;
class QWidget;

namespace kv {
class MessageLoop;
}

namespace kv::gui {

// Message box styles and answers, with the numbers callers have always used.
inline constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                          MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF;
inline constexpr uint32_t MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40,
                          MB_ICONMASK = 0xF0;
inline constexpr uint32_t MB_ICONSTOP = MB_ICONHAND, MB_ICONERROR = MB_ICONHAND, MB_ICONWARNING = MB_ICONEXCLAMATION,
                          MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00;
inline constexpr int32_t IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

enum class BeepKind { Plain, Exclamation };

struct MessageBoxRequest {
  std::string text;
  std::string title;  // empty: the application's name
  uint32_t style = MB_OK;
  QWidget* parent = nullptr;
};

class UiServices {
public:
  virtual ~UiServices();
  // Shows a modal message box; the answer is one of the ID* numbers.
  virtual int32_t MessageBox(const MessageBoxRequest& request) = 0;
  virtual void Beep(BeepKind kind) = 0;
  // Runs a dialog modally and returns its result. Implementations count the run in
  // ModalRunDepth (ModalRunScope).
  virtual int32_t RunModal(QDialog& dialog) = 0;
  // Pops a menu up at a global point and waits for the choice: the index of the chosen action
  // in menu.actions(), -1 when the menu was closed without a choice.
  virtual int32_t PopupMenu(QMenu& menu, QPoint global) = 0;
};

class Launcher {
public:
  virtual ~Launcher();
  // Opens a file with the desktop's opener; a non-empty fragment becomes the URL's anchor.
  virtual bool OpenDocument(const std::string& path, const std::string& fragment) = 0;
  // Starts a program with an argument list (each argument stays one argument; no shell).
  virtual bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

class CursorProvider {
public:
  virtual ~CursorProvider();
  virtual QPoint ScreenPos() const = 0;
};

class LocaleInfo {
public:
  virtual ~LocaleInfo();
  virtual vbrt::NumberSymbols Numbers() const = 0;
};

// A locale with fixed symbols (tests and the C locale).
class FixedLocaleInfo final : public LocaleInfo {
public:
  explicit FixedLocaleInfo(vbrt::NumberSymbols symbols = {}) : symbols_(std::move(symbols)) {}
  vbrt::NumberSymbols Numbers() const override { return symbols_; }

private:
  vbrt::NumberSymbols symbols_;
};

// The Qt implementation of the launcher, whatever is installed.
Launcher& QtLauncher();

UiServices& Ui();
Launcher& Launch();
const CursorProvider& Cursor();
const LocaleInfo& Locale();

// Replaces the services given (non-null) for its lifetime; the previous ones come back after.
class ScopedGuiServices {
public:
  ScopedGuiServices(UiServices* ui, Launcher* launcher = nullptr, const CursorProvider* cursor = nullptr,
                    const LocaleInfo* locale = nullptr);
  ~ScopedGuiServices();
  ScopedGuiServices(const ScopedGuiServices&) = delete;
  ScopedGuiServices& operator=(const ScopedGuiServices&) = delete;

private:
  UiServices* ui_;
  Launcher* launcher_;
  const CursorProvider* cursor_;
  const LocaleInfo* locale_;
};

// Modal runs now in progress (message boxes and dialogs of every UiServices).
int32_t ModalRunDepth();
class ModalRunScope {
public:
  ModalRunScope();
  ~ModalRunScope();
  ModalRunScope(const ModalRunScope&) = delete;
  ModalRunScope& operator=(const ModalRunScope&) = delete;
};

// How deeply the user-interface thread is nested: the loop's dispatch depth plus modal runs.
int32_t NestedLoopDepth(const MessageLoop& loop);

// Whether the pointer (at the current cursor position) lies on the widget's own area: the
// widget is shown and the point is inside its rectangle. Widgets above it are not considered.
bool IsCursorOver(const QWidget* widget);

}  // namespace kv::gui
