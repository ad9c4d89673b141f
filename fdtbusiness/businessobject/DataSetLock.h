#pragma once
// The frame's data-set lock as the business object keeps it: whether another user holds the lock
// (and who), and the DTM's own online actions (uploads and downloads) that hold it meanwhile.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kv::fdtbusiness {

class DataSetLock {
public:
  bool LockedByOther() const { return lockedByOther_; }
  const std::string& User() const { return user_; }
  void MarkLockedBy(std::string userName) {
    lockedByOther_ = true;
    user_ = std::move(userName);
  }
  void ClearMark() {
    lockedByOther_ = false;
    user_.clear();
  }

  // The invoke identifiers of the online actions under way, each listed once.
  const std::vector<std::string>& Actions() const { return actions_; }
  bool ActionRunning() const { return actionRunning_; }
  void ActionStarted(const std::string& invokeId) {
    if (std::find(actions_.begin(), actions_.end(), invokeId) == actions_.end()) actions_.push_back(invokeId);
    actionRunning_ = true;
  }
  // A job ended: it leaves the list; ActionStopped follows for uploads and downloads.
  void Forget(const std::string& invokeId) {
    actions_.erase(std::remove(actions_.begin(), actions_.end(), invokeId), actions_.end());
  }
  void ActionStopped() { actionRunning_ = false; }

private:
  bool lockedByOther_ = false;
  std::string user_;
  std::vector<std::string> actions_;
  bool actionRunning_ = false;
};

}  // namespace kv::fdtbusiness
