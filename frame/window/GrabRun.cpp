#include "frame/window/GrabRun.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kv::frame {
namespace {

// How long a dialog may stay open after its default button was pressed (a control may answer the
// press through the loop) before it is rejected.
constexpr int kDialogCloseMs = 1000;

// A modal window or a pop-up menu that was just shown.
bool IsQuestion(const QWidget* widget) {
  if (!widget->isWindow()) return false;
  return widget->isModal() || qobject_cast<const QMenu*>(widget);
}

// The button Enter presses in a dialog: its visible default push button.
QPushButton* DefaultPushButton(const QDialog& dialog) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->isDefault() && button->isVisible()) return button;
  return nullptr;
}

// The button a message box answers with when nobody chooses: its own default button (the one set,
// else the one it shows as default), else its escape button, else its first.
QAbstractButton* DefaultAnswer(QMessageBox& box) {
  if (QAbstractButton* preset = box.defaultButton()) return preset;
  if (QAbstractButton* shown = DefaultPushButton(box)) return shown;
  if (QAbstractButton* escape = box.escapeButton()) return escape;
  const auto buttons = box.buttons();
  return buttons.isEmpty() ? nullptr : buttons.front();
}

std::string Plain(QString text) { return text.remove('&').toStdString(); }

}  // namespace

ModalAnswerer::ModalAnswerer(std::string folder, std::function<void(const std::string&)> note)
    : folder_(std::move(folder)), note_(std::move(note)) {
  qApp->installEventFilter(this);
}

ModalAnswerer::~ModalAnswerer() { qApp->removeEventFilter(this); }

bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (IsQuestion(widget)) {
      // Answered from the loop the window runs (its exec), once it is up.
      QMetaObject::invokeMethod(
          this, [this, window = QPointer<QWidget>(widget)] { Answer(window.data()); }, Qt::QueuedConnection);
    }
  }
  return false;
}

void ModalAnswerer::Answer(QWidget* window) {
  if (!window || !window->isVisible()) return;  // answered or closed meanwhile
  ++answered_;
  const std::string name = subject_ + "question_" + std::to_string(answered_) + ".png";
  std::string picture = "no picture";
  if (QDir().mkpath(QString::fromStdString(folder_))) {
    const std::string path = folder_ + "/" + name;
    if (window->grab().save(QString::fromStdString(path), "PNG")) {
      written_.push_back(path);
      picture = name;
    }
  }
  const std::string title = Plain(window->windowTitle());
  if (auto* box = qobject_cast<QMessageBox*>(window)) {
    QAbstractButton* button = DefaultAnswer(*box);
    note_("answered the message box \"" + title + "\" (\"" + Plain(box->text()) + "\") with " +
          (button ? Plain(button->text()) : std::string("closing it")) + "; " + picture);
    if (button)
      button->click();
    else
      box->reject();
  } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
    // Its default button where it has an enabled one; a dialog that has none, or stays open after
    // it, is rejected, so the run goes on.
    QPushButton* button = DefaultPushButton(*dialog);
    if (button && button->isEnabled()) {
      note_("answered the dialog \"" + title + "\" with " + Plain(button->text()) + "; " + picture);
      button->click();
      QTimer::singleShot(kDialogCloseMs, this, [this, open = QPointer<QDialog>(dialog), title] {
        if (!open || !open->isVisible()) return;
        note_("the dialog \"" + title + "\" stayed open after its default button: rejected");
        open->reject();
      });
    } else {
      note_("answered the dialog \"" + title + "\" with Cancel (rejected); " + picture);
      dialog->reject();
    }
  } else if (auto* menu = qobject_cast<QMenu*>(window)) {
    note_("closed the pop-up menu without a choice; " + picture);
    menu->close();
  } else {
    note_("closed the modal window \"" + title + "\"; " + picture);
    window->close();
  }
}

RunBound::RunBound(uint64_t milliseconds, std::string what)
    : watch_([this, milliseconds, what = std::move(what)] {
        std::unique_lock lock(mutex_);
        if (done_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return ended_; })) return;
        std::fprintf(stderr, "kvframe: %s did not end within %llu ms; ended\n", what.c_str(),
                     static_cast<unsigned long long>(milliseconds));
        std::fflush(stderr);
        std::_Exit(2);
      }) {}

RunBound::~RunBound() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  done_.notify_all();
  watch_.join();
}

}  // namespace kv::frame
