#pragma once
// The container's refresh of the pages' dynamic variables. The refresh-trigger timer (2000 ms) has
// the pages collect them into the refresh set; the asynchronizer timer (500 ms) reads them one at a
// time, oldest first; a finished communication signal (the engine's, or the trigger's own once the
// countdown has run out) ends the wait for a read. All moves between the states are made here:
//
//   Waiting --finished signal, no item outstanding----------------------> Armed
//   Armed   --asynchronizer step (BeginStep, then ReadOldest)----------> Reading (read started)
//                                                                         Armed   (nothing to read, start refused)
//   Reading --finished signal, the item's variable available or none---> Armed
//   Reading --trigger: the set refilled, or the countdown ran out-------> Waiting
//
// A finished signal while the set is empty or the device offline only stops the countdown.

#include <cstdint>

#include "ddmodel/context/ContextInterfaces.h"

namespace kv::fdtcontainer {

class RefreshCycle {
public:
  enum class State {
    Waiting,  // no read may start until a finished signal finds no item outstanding
    Armed,    // the next asynchronizer tick may start a read
    Reading,  // a read is outstanding: Item() names it; Countdown() trigger ticks are left for it
  };
  // Ticks of the refresh trigger granted to a read.
  static constexpr int32_t kReadTicks = 20;

  // A new refresh set and a blank item from the context's types factory (the item stands for the
  // read the cycle waits for until the first trigger tick drops it); false when either fails.
  bool Begin(IDDContext* context);
  void Release();

  State Current() const { return state_; }
  ICDDDefinitionSet* Set() const { return set_.Get(); }
  ICDDDefinition* Item() const { return item_.Get(); }
  int32_t Countdown() const { return countdown_; }
  // The set holds entries.
  bool Pending() const;

  // A shown object whose variable is available leaves the set.
  void Shown(ICDDObject* object, ICDDDefinition* definition);

  // The asynchronizer's read step, once the container found the cycle Armed, the set pending, the
  // device online and no nested loop: BeginStep grants the countdown (the container shows its
  // activity and the online state), ReadOldest drops the variables already available and starts
  // the read of the one set longest ago.
  void BeginStep();
  void ReadOldest(IDDContext* context);

  // The trigger: Renew replaces the set by a new one (kept when the factory fails) for the pages to
  // fill; DropItem forgets the outstanding read; CountDown uses up one tick, false when none was left.
  void Renew(IDDContext* context);
  void DropItem();
  bool CountDown();

  // A finished communication signal while the set holds entries and the device is online: the item
  // is dropped once its variable is available (or it is no variable); with none left the cycle is
  // Armed. Otherwise the signal only stops the countdown (StopCountdown).
  void Finished(IDDContext* context);
  void StopCountdown() { countdown_ = 0; }

private:
  void Arm();

  State state_ = State::Waiting;
  kv::ComPtr<ICDDDefinitionSet> set_;
  kv::ComPtr<ICDDDefinition> item_;
  int32_t countdown_ = 0;
};

}  // namespace kv::fdtcontainer
