// kv_first_dtm_probe: a fresh process that starts DTMs as kvframe does (the same libraries linked,
// Qt's loop, kvframe's default settings, the build tree's registry through KV_REGISTRY), so that
// the first DTM pays what a frame's first DTM pays: loading the DTM's libraries and every one-time
// set-up. It times each DTM from its creation through Environment to InitNew (the frame asks for
// the information document on the way, as kvframe does), then releases them, and prints one line:
//   first_us=N first_cpu_us=N first_process_cpu_us=N later_us=N later_cpu_us=N
//   later_process_cpu_us=N first_faults=N first_heap_kb=N later_faults=N later_heap_kb=N
//   first_thread_faults=N later_thread_faults=N fresh_page_us=N
// (wall microseconds of the first and of a second DTM; the CPU of the frame's thread and of the
// whole process, whose other threads can do some of the work; each one's page faults in the whole
// process and how far it grew the heap, in KiB; the frame thread's own page faults; and, measured
// afterwards in the same process, what the machine takes to give a fresh page of memory on its
// first touch: on a virtual machine whose host backs memory on first touch, each fault costs
// microseconds). Exit status 0 when both started, 1 otherwise (the reason on standard error).
#include <QCoreApplication>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "devicesim/SimulatorService.h"
#include "frame/FrameProject.h"
#include "frame/KvFrameOptions.h"
#include "platform/qtloop/QtLoop.h"

namespace {

using namespace kv::frame;

int64_t CpuMicroseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

struct Timing {
  int64_t wallUs = 0;
  int64_t cpuUs = 0;
  int64_t processCpuUs = 0;
  int64_t faults = 0;
  int64_t heapKb = 0;
  int64_t threadFaults = 0;
};

rusage Usage(int who) {
  rusage u{};
  getrusage(who, &u);
  return u;
}

// Microseconds the first write to a fresh page of memory takes, the median of three runs over
// 256 pages each.
double FreshPageMicroseconds() {
  constexpr std::size_t kPages = 256;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<double> runs;
  for (int run = 0; run < 3; ++run) {
    void* block = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return -1;
    volatile char* bytes = static_cast<char*>(block);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kPages; ++i) bytes[i * page] = 1;
    runs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                   kPages);
    munmap(block, kPages * page);
  }
  std::sort(runs.begin(), runs.end());
  return runs[1];
}

// Creates, gives the environment and initialises one DTM as kvframe's CreateNew begins.
StepResult Start(FrameProject& project, Timing& timing) {
  const auto wall = std::chrono::steady_clock::now();
  const int64_t cpu = CpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
  const int64_t processCpu = CpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
  const rusage before = Usage(RUSAGE_SELF);
  const rusage threadBefore = Usage(RUSAGE_THREAD);
  const struct mallinfo2 heapBefore = mallinfo2();
  StepResult r = project.Create(project.Settings().dtm);
  if (r) r = project.Environment();
  if (r) r = project.InitNew();
  timing.wallUs =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - wall).count();
  timing.cpuUs = CpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
  timing.processCpuUs = CpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - processCpu;
  const rusage threadAfter = Usage(RUSAGE_THREAD);
  const rusage after = Usage(RUSAGE_SELF);
  const struct mallinfo2 heapAfter = mallinfo2();
  timing.heapKb = static_cast<int64_t>(heapAfter.arena + heapAfter.hblkhd) / 1024 -
                  static_cast<int64_t>(heapBefore.arena + heapBefore.hblkhd) / 1024;
  timing.faults = after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt;
  timing.threadFaults = threadAfter.ru_minflt - threadBefore.ru_minflt + threadAfter.ru_majflt - threadBefore.ru_majflt;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  KvFrameOptions options;
  std::string error;
  if (!ParseKvFrameOptions({"--latency", "0", "info"}, options, error)) {
    std::fprintf(stderr, "kv_first_dtm_probe: %s\n", error.c_str());
    return 1;
  }
  auto device = MakeDevice(options, error);
  if (!device) {
    std::fprintf(stderr, "kv_first_dtm_probe: %s\n", error.c_str());
    return 1;
  }
  kv::devicesim::SetCurrentTransmitter(device);
  QCoreApplication app(argc, argv);
  kv::QtLoop loop;
  kv::ScopedCurrentLoop current(loop);
  int code = 0;
  {
    ProjectSettings second = options.project;
    second.tag = "KV_DTM_2";
    FrameProject first(loop, device, options.project);
    FrameProject later(loop, device, second);
    Timing a, b;
    StepResult r = Start(first, a);
    if (r) r = Start(later, b);
    if (!r) {
      std::fprintf(stderr, "kv_first_dtm_probe: %s\n", r.message.c_str());
      code = 1;
    } else {
      std::printf(
          "first_us=%lld first_cpu_us=%lld first_process_cpu_us=%lld later_us=%lld later_cpu_us=%lld "
          "later_process_cpu_us=%lld first_faults=%lld first_heap_kb=%lld later_faults=%lld later_heap_kb=%lld "
          "first_thread_faults=%lld later_thread_faults=%lld fresh_page_us=%.2f\n",
          static_cast<long long>(a.wallUs), static_cast<long long>(a.cpuUs), static_cast<long long>(a.processCpuUs),
          static_cast<long long>(b.wallUs), static_cast<long long>(b.cpuUs), static_cast<long long>(b.processCpuUs),
          static_cast<long long>(a.faults), static_cast<long long>(a.heapKb), static_cast<long long>(b.faults),
          static_cast<long long>(b.heapKb), static_cast<long long>(a.threadFaults),
          static_cast<long long>(b.threadFaults), FreshPageMicroseconds());
    }
    (void)later.Teardown();
    (void)first.Teardown();
  }
  kv::devicesim::SetCurrentTransmitter(nullptr);
  return code;
}
