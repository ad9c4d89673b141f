#include "platform/trace/TraceFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace kv {

std::filesystem::path UserTraceFolder() {
  namespace fs = std::filesystem;
  fs::path base;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state && fs::path(state).is_absolute()) {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home)
      throw fs::filesystem_error("no home folder for the trace folder", std::make_error_code(std::errc::no_such_file_or_directory));
    base = fs::path(home) / ".local" / "state";
  }
  fs::create_directories(base);
  const fs::path folder = base / "kv";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw fs::filesystem_error("cannot create the trace folder", folder, std::error_code(errno, std::generic_category()));
  if (!fs::is_directory(folder))
    throw fs::filesystem_error("the trace folder is not a folder", folder, std::make_error_code(std::errc::not_a_directory));
  return folder;
}

}  // namespace kv
