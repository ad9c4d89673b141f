#pragma once
// Which program hosts the DTM: the executable file name of the process that owns a thread.

#include <cstdint>
#include <string>

namespace kv::fdtbusiness::Process {

// The file name (without folder) of the executable of the process that owns the thread
// `threadId` (a Linux thread id), read through /proc; empty when it cannot be determined.
std::string GetProcessExeName(int64_t threadId);
// The thread id of the calling thread.
int64_t CurrentThreadId();
// The platform family: always 3 (an NT 5 or later kind of system).
int32_t GetPlatform();

}  // namespace kv::fdtbusiness::Process
