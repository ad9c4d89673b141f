#pragma once
// Test support: for its scope, the reports of wrong-thread uses (ThreadAffinity.h) are recorded
// instead of ending the process; at its end the handler installed before is put back. A report
// made on another thread is read after that thread is joined.
//
//   kv::RecordedWrongThreadUses reports;
//   std::thread other([&] { object.Use(); });
//   other.join();
//   ASSERT_EQ(reports.uses.size(), 1u);

#include <vector>

#include "platform/loop/ThreadAffinity.h"

namespace kv {

class RecordedWrongThreadUses {
public:
  RecordedWrongThreadUses()
      : previous_(SetWrongThreadHandler([this](const WrongThreadUse& use) { uses.push_back(use); })) {}
  RecordedWrongThreadUses(const RecordedWrongThreadUses&) = delete;
  RecordedWrongThreadUses& operator=(const RecordedWrongThreadUses&) = delete;
  ~RecordedWrongThreadUses() { SetWrongThreadHandler(previous_); }

  std::vector<WrongThreadUse> uses;

private:
  WrongThreadHandler previous_;
};

}  // namespace kv
