#pragma once
// What the communication simulator service (KvCommSimulator) answers from: the process's current
// transmitter, and how a command's addressing becomes a DP/V1 slot and index.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "devicesim/Transmitter.h"

namespace kv::devicesim {

// The transmitter the simulator service serves: the one set by the frame or a test, else one
// made on first use from the default image. Set null to go back to the default.
std::shared_ptr<Transmitter> CurrentTransmitter();
void SetCurrentTransmitter(std::shared_ptr<Transmitter> transmitter);

// Milliseconds after which the service ends an asynchronous transaction (default 20).
uint32_t SimulatorLatency();
void SetSimulatorLatency(uint32_t ms);

// The addressing of a command, as the model describes it.
struct SimCommand {
  int32_t addressKind = -1;  // 1 block, 2 number, anything else slot and index
  int32_t blockType = 0;     // 0 Physical, 1 Transducer, 2 Function
  int32_t blockNumber = 0;   // within its type, from 1
  int32_t slot = 0;          // the command's slot number (slot addressing)
  int32_t index = 0;         // the index number: relative to the block, or absolute
  int32_t number = 0;        // the command number (number addressing)
  int32_t operation = 2;     // 3 write, anything else reads
};

// The DP/V1 address of a command: a block and a relative index through the device's own layout
// (the block's slot, its start plus the relative index, which may not exceed the block's
// parameter count); a number as slot 0 and that index; otherwise slot and index as given.
// Nullopt for a block the layout does not hold or an index beyond it.
std::optional<std::pair<int32_t, int32_t>> MapCommand(const Image& layout, const SimCommand& command);

}  // namespace kv::devicesim
