/*
 * Names the program a thread belongs to by way of the /proc file system; each failed step gives an
 * empty name.
 */
#include "fdtbusiness/shared/Process.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kv::fdtbusiness::Process {

std::string GetProcessExeName(int64_t threadId) {
  if (threadId <= 0) return {};
  // The thread's status names its process (Tgid); the process's exe link names the program.
  std::ifstream status("/proc/" + std::to_string(threadId) + "/status");
  std::string line;
  std::string process;
  while (std::getline(status, line)) {
    // For thread 1205 of process 1200 this line holds 1200, so the link read below is
    // /proc/1200/exe.
    if (line.rfind("Tgid:", 0) == 0) {
      const std::size_t first = line.find_first_not_of(" \t", 5);
      if (first != std::string::npos) process = line.substr(first);
      break;
    }
  }
  if (process.empty() || process.find_first_not_of("0123456789") != std::string::npos) return {};
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + process + "/exe", ec);
  if (ec) return {};
  return exe.filename().string();
}

// The kernel's thread number, which is what /proc uses and GetProcessExeName expects; a pthread_t
// would not fit there.
int64_t CurrentThreadId() { return static_cast<int64_t>(::syscall(SYS_gettid)); }

int32_t GetPlatform() { return 3; }

}  // namespace kv::fdtbusiness::Process
