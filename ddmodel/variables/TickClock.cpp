/*
 * Supplies a millisecond tick count through a replaceable function pointer. The pointer is atomic,
 * so threads can read it while another swaps it, and null selects the default clock.
 */
#include "ddmodel/variables/TickClock.h"

#include <atomic>
#include <chrono>

#include "platform/loop/MessageLoop.h"

namespace {

std::atomic<DDTickCountSource> g_Source{nullptr};

}  // namespace

uint32_t DDDefaultTickCount() {
  if (const kv::MessageLoop* loop = kv::MessageLoop::Current()) {
    return loop->GetTickCount();
  }
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // Keeps the low 32 bits: 4294967301 ms gives 5.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

uint32_t DDGetTickCount() {
  const DDTickCountSource source = g_Source.load(std::memory_order_acquire);
  return source != nullptr ? source() : DDDefaultTickCount();
}

DDTickCountSource DDSetTickCountSource(DDTickCountSource source) {
  return g_Source.exchange(source, std::memory_order_acq_rel);
}
