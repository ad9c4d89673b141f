#pragma once
// Test support: for its scope, the device waits that would nest on the thread's stack (Fiber.h,
// CheckDeviceWait) are recorded, each by where it was made; at its end the handler installed
// before is put back.
//
//   kv::RecordedNestedDeviceWaits nested;
//   ... run the operation ...
//   EXPECT_TRUE(nested.where.empty());

#include <string>
#include <vector>

#include "platform/loop/Fiber.h"

namespace kv {

class RecordedNestedDeviceWaits {
public:
  RecordedNestedDeviceWaits()
      : previous_(SetNestedDeviceWaitHandler([this](const char* at) { where.emplace_back(at ? at : ""); })) {}
  RecordedNestedDeviceWaits(const RecordedNestedDeviceWaits&) = delete;
  RecordedNestedDeviceWaits& operator=(const RecordedNestedDeviceWaits&) = delete;
  ~RecordedNestedDeviceWaits() { SetNestedDeviceWaitHandler(std::move(previous_)); }

  std::vector<std::string> where;

private:
  NestedDeviceWaitHandler previous_;
};

}  // namespace kv
