/*
 * Holds one process-wide transmitter behind a mutex and a latency in an atomic, and turns a
 * command's addressing into a slot and index. The lock covers only the pointer; the shared_ptr
 * returned keeps a transmitter alive for its caller after another is set.
 */
#include "devicesim/SimulatorService.h"

#include <atomic>
#include <mutex>

namespace kv::devicesim {

namespace {
std::mutex g_mutex;
std::shared_ptr<Transmitter> g_current;
std::atomic<uint32_t> g_latency{20};
}  // namespace

std::shared_ptr<Transmitter> CurrentTransmitter() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_current) g_current = std::make_shared<Transmitter>();
  return g_current;
}

void SetCurrentTransmitter(std::shared_ptr<Transmitter> transmitter) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_current = std::move(transmitter);
}

uint32_t SimulatorLatency() { return g_latency.load(); }
void SetSimulatorLatency(uint32_t ms) { g_latency.store(ms); }

std::optional<std::pair<int32_t, int32_t>> MapCommand(const Image& layout, const SimCommand& c) {
  if (c.addressKind == 1) {
    if (c.blockType < 0 || c.blockType > 2) return std::nullopt;
    const BlockLayout* b = layout.FindBlock(static_cast<BlockType>(c.blockType), c.blockNumber);
    // The count itself is accepted: with start 16 and count 10, index 10 gives 26 and 11 gives
    // nullopt.
    if (!b || c.index < 0 || c.index > b->count) return std::nullopt;
    return std::make_pair(b->slot, b->start + c.index);
  }
  if (c.addressKind == 2) return std::make_pair(0, c.number);
  return std::make_pair(c.slot, c.index);
}

}  // namespace kv::devicesim
