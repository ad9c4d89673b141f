/*
 * Routes user-interface services through one set of global pointers with Qt implementations behind
 * them. Each accessor returns the installed replacement, or a default object built on first use
 * when the pointer is null. ScopedGuiServices swaps the pointers and puts them back, so nested
 * scopes must end in reverse order. The Qt message boxes, dialogs and menus also raise a shared
 * modal counter while they run, which NestedLoopDepth adds to the loop's own depth.
 */
#include "platform/gui/GuiServices.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#include "platform/loop/MessageLoop.h"

namespace kv::gui {

UiServices::~UiServices() = default;
Launcher::~Launcher() = default;
CursorProvider::~CursorProvider() = default;
LocaleInfo::~LocaleInfo() = default;

namespace {

// A plain counter without locking, meant for the user-interface thread; changed only by
// ModalRunScope, so it drops back on every way out of a modal run.
int32_t g_modalDepth = 0;

class QtUiServices final : public UiServices {
public:
  // The style packs three independent fields, each picked out by its mask. For example 0x124 gives
  // type 0x4 (Yes and No), icon 0x20 (question) and default 0x100 (second button, No).
  int32_t MessageBox(const MessageBoxRequest& r) override {
    ModalRunScope modal;
    QMessageBox box(r.parent);
    box.setText(QString::fromStdString(r.text));
    box.setWindowTitle(r.title.empty() ? QApplication::applicationName() : QString::fromStdString(r.title));
    switch (r.style & MB_ICONMASK) {
      case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    struct Button {
      QMessageBox::StandardButton button;
      int32_t answer;
    };
    // The order matters: the default button is chosen by its index in this list.
    std::vector<Button> buttons;
    switch (r.style & MB_TYPEMASK) {
      case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
      case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
      case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
      case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
      default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons all;
    for (const Button& b : buttons) all |= b.button;
    box.setStandardButtons(all);
    const std::size_t def = (r.style & MB_DEFMASK) == MB_DEFBUTTON3   ? 2
                            : (r.style & MB_DEFMASK) == MB_DEFBUTTON2 ? 1
                                                                      : 0;
    // A default index past the end is ignored: MB_DEFBUTTON3 on a Yes/No box gives index 2 of 2
    // buttons, and the choice is left to Qt.
    if (def < buttons.size()) box.setDefaultButton(buttons[def].button);
    const int chosen = box.exec();
    for (const Button& b : buttons)
      if (b.button == chosen) return b.answer;
    // Reached when the result matches no listed button: a one-button box then answers IDOK, any
    // other IDCANCEL, even if it offers no Cancel.
    return buttons.size() == 1 ? IDOK : IDCANCEL;
  }
  void Beep(BeepKind) override { QApplication::beep(); }
  int32_t RunModal(QDialog& dialog) override {
    ModalRunScope modal;
    return dialog.exec();
  }
  int32_t PopupMenu(QMenu& menu, QPoint global) override {
    ModalRunScope modal;
    QAction* chosen = menu.exec(global);
    // The index counts separators too, since they are actions of the menu. indexOf also gives -1
    // for an action that belongs to a submenu.
    return chosen ? int32_t(menu.actions().indexOf(chosen)) : -1;
  }
};

class DesktopLauncher final : public Launcher {
public:
  bool OpenDocument(const std::string& path, const std::string& fragment) override {
    // Built from a local path, so a '#' in the file name stays part of the name; the anchor is set
    // separately.
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (!fragment.empty()) url.setFragment(QString::fromStdString(fragment));
    return QDesktopServices::openUrl(url);
  }
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override {
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    // Does not wait for the program; the result tells only whether it was started.
    return QProcess::startDetached(QString::fromStdString(program), args);
  }
};

class QtCursor final : public CursorProvider {
public:
  QPoint ScreenPos() const override { return QCursor::pos(); }
};

class QtLocale final : public LocaleInfo {
public:
  vbrt::NumberSymbols Numbers() const override {
    // Constructed on each call, so a later change of the application's default locale is picked
    // up.
    const QLocale l;
    return {l.decimalPoint().toStdString(), l.groupSeparator().toStdString()};
  }
};

struct Current {
  UiServices* ui = nullptr;
  Launcher* launcher = nullptr;
  const CursorProvider* cursor = nullptr;
  const LocaleInfo* locale = nullptr;
};
Current g_current;

template <class T>
T& Default() {
  // Created on the first call for each T and kept until the process exits.
  static T instance;
  return instance;
}

}  // namespace

UiServices& Ui() { return g_current.ui ? *g_current.ui : Default<QtUiServices>(); }
Launcher& QtLauncher() { return Default<DesktopLauncher>(); }
Launcher& Launch() { return g_current.launcher ? *g_current.launcher : QtLauncher(); }
const CursorProvider& Cursor() { return g_current.cursor ? *g_current.cursor : Default<QtCursor>(); }
const LocaleInfo& Locale() { return g_current.locale ? *g_current.locale : Default<QtLocale>(); }

// Saves all four pointers, including those not replaced. A null argument leaves the current
// service in place, so an outer scope's replacement stays in force. The services are not owned and
// must outlive the scope.
ScopedGuiServices::ScopedGuiServices(UiServices* ui, Launcher* launcher, const CursorProvider* cursor,
                                     const LocaleInfo* locale)
    : ui_(g_current.ui), launcher_(g_current.launcher), cursor_(g_current.cursor), locale_(g_current.locale) {
  if (ui) g_current.ui = ui;
  if (launcher) g_current.launcher = launcher;
  if (cursor) g_current.cursor = cursor;
  if (locale) g_current.locale = locale;
}

ScopedGuiServices::~ScopedGuiServices() { g_current = {ui_, launcher_, cursor_, locale_}; }

int32_t ModalRunDepth() { return g_modalDepth; }
ModalRunScope::ModalRunScope() { ++g_modalDepth; }
ModalRunScope::~ModalRunScope() { --g_modalDepth; }

int32_t NestedLoopDepth(const MessageLoop& loop) { return loop.DispatchDepth() + ModalRunDepth(); }

// The point is mapped into the widget's own coordinates, where rect() starts at 0,0. For a 100 by
// 20 widget at screen position 300,200, a pointer at 350,210 maps to 50,10 and is inside. A null
// or hidden widget gives false.
bool IsCursorOver(const QWidget* widget) {
  if (!widget || !widget->isVisible()) return false;
  return widget->rect().contains(widget->mapFromGlobal(Cursor().ScreenPos()));
}

}  // namespace kv::gui
