/*
 * Picks a base folder from the environment or the password database, creates what is missing below
 * it, and returns the path only once its last folder has proved to be a real directory of the user
 * with mode 0700. An empty string reports failure.
 */
#include "platform/trace/TraceFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kv {

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

// Creates every missing folder of path (parents with 0755 less the umask, as mkdir -p does).
bool MakeFolders(const std::string& path, mode_t lastMode) {
  // Stops at each slash after the first character and at the end: "/a/b" makes "/a", then "/a/b".
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    const mode_t mode = pos == path.size() ? lastMode : 0755;
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::string TraceFolder() {
  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    base = state;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    base = home + "/.local/state";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/kv";
  if (!MakeFolders(folder, 0700)) return {};
  struct stat st {};
  // lstat does not follow links, so a link named kv is refused even if it leads to a folder.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return folder;
}

}  // namespace kv
