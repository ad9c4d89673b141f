#pragma once
// What the description reader needs of its surroundings, each behind one small seam so that the
// reader builds and is tested without them: the display controls' logger, the message boxes of
// the user interface (the notifier), the progress display, the folder of the default help files,
// and a switch that lets tests and fuzzers walk documents without validation.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::guixml {

// Progress of `Initialize`, in place of the progress window's private messages.
struct IProgressSink {
  virtual void SetRange(int32_t low, int32_t high) = 0;
  virtual void SetStep(int32_t step) = 0;
  virtual void StepIt() = 0;
  // Moves the bar to pos (the display dialog's last step); sinks without a position ignore it.
  virtual void SetPos(int32_t /*pos*/) {}

protected:
  ~IProgressSink() = default;
};

// The least the reader needs of the user interface's notifier: one message box with an OK button
// and no owner window.
struct IReaderNotifier {
  virtual void ShowMessage(std::string_view text, std::string_view caption) = 0;

protected:
  ~IReaderNotifier() = default;
};

using LogFunction = void (*)(std::string_view text);

// Installs the log (null: nothing is logged, as while the logger is inactive); returns the old one.
LogFunction SetReaderLog(LogFunction log);
void ReaderLog(std::string_view text);
bool ReaderLogActive();

// Installs the notifier (null: messages are dropped); returns the old one.
IReaderNotifier* SetReaderNotifier(IReaderNotifier* notifier);
void NotifyUser(std::string_view text, std::string_view caption);

// The folder searched for "default_device_help_<language>.pdf": the reader library's own folder
// unless set (tests set it; empty text restores the default).
void SetDefaultHelpFolder(std::string folder);
std::string DefaultHelpFolder();

// Validation of the description and the localized file; on unless a test or fuzzer turns it off.
void SetValidationForTesting(bool on);
bool ValidationOn();

}  // namespace kv::guixml
