/*
 * Holds the reader's replaceable surroundings in variables shared by the whole process. The
 * setters for the log and the notifier hand back the previous value, so a caller can put it back
 * later.
 */
#include "guixml/ReaderServices.h"

#include "platform/com/ComServer.h"

namespace kv::guixml {

namespace {
LogFunction g_log = nullptr;
IReaderNotifier* g_notifier = nullptr;
std::string g_helpFolder;
bool g_validation = true;
}  // namespace

LogFunction SetReaderLog(LogFunction log) {
  const LogFunction old = g_log;
  g_log = log;
  return old;
}

void ReaderLog(std::string_view text) {
  if (g_log) g_log(text);
}

bool ReaderLogActive() { return g_log != nullptr; }

IReaderNotifier* SetReaderNotifier(IReaderNotifier* notifier) {
  IReaderNotifier* old = g_notifier;
  g_notifier = notifier;
  return old;
}

void NotifyUser(std::string_view text, std::string_view caption) {
  if (g_notifier) g_notifier->ShowMessage(text, caption);
}

void SetDefaultHelpFolder(std::string folder) { g_helpFolder = std::move(folder); }

// Without a set folder, the path of the module holding this very function is cut after its last
// slash: "/opt/kv/libreader.so" gives "/opt/kv/". A path without a slash gives empty text.
std::string DefaultHelpFolder() {
  if (!g_helpFolder.empty()) return g_helpFolder;
  const std::string path = ModulePathOf(reinterpret_cast<const void*>(&DefaultHelpFolder));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void SetValidationForTesting(bool on) { g_validation = on; }
bool ValidationOn() { return g_validation; }

}  // namespace kv::guixml
