#pragma once
// What makes a grab run (kvframe --window --grab) end by itself, whatever the DTM asks:
//   ModalAnswerer  answers every modal window and pop-up menu that opens while it lives, after
//                  writing a PNG of it
//   RunBound       ends the process with exit status 2 when the run outlives its bound

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

class QWidget;

namespace kv::frame {

// Watches the application's windows. Each modal window (a message box, a dialog) and each pop-up
// menu that is shown is written as <subject>question_<n>.png into the folder and then answered
// with its default: a message box with its own default button (as Enter would), a dialog is
// rejected (as Escape or its Cancel button would), a menu is closed without a choice. The answer
// comes from the event loop the window runs, so the caller that opened it returns as if a person
// had answered. Each answer is told to `note` as one line.
class ModalAnswerer final : public QObject {
public:
  ModalAnswerer(std::string folder, std::function<void(const std::string&)> note);
  ~ModalAnswerer() override;
  ModalAnswerer(const ModalAnswerer&) = delete;
  ModalAnswerer& operator=(const ModalAnswerer&) = delete;

  // What leads the names of the next PNGs ("function_3_"); empty: nothing.
  void SetSubject(std::string subject) { subject_ = std::move(subject); }
  // The PNGs written, and how many windows were answered.
  const std::vector<std::string>& Written() const { return written_; }
  int32_t Answered() const { return answered_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Answer(QWidget* window);

  std::string folder_;
  std::function<void(const std::string&)> note_;
  std::string subject_;
  std::vector<std::string> written_;
  int32_t answered_ = 0;
};

// Ends the process (std::_Exit(2), after a line on standard error naming `what`) unless it is
// destroyed within `milliseconds` of its creation. It watches from a thread of its own, so a run
// stuck anywhere on the user-interface thread ends as well.
class RunBound {
public:
  RunBound(uint64_t milliseconds, std::string what);
  ~RunBound();
  RunBound(const RunBound&) = delete;
  RunBound& operator=(const RunBound&) = delete;

private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
  std::thread watch_;
};

}  // namespace kv::frame
