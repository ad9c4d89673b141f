#pragma once
// State the standard parameter page keeps beside its rows: the active control lock that keeps a
// nested event from starting a second edit, commit, action or page change, and the data-set-locked
// flag that the pages of one context share.

#include <cstdint>

#include "platform/com/ComBase.h"

struct IDDContext;

namespace kv::stdpages {

// One slot: free or held, with the control it was taken for. Any caller releases it.
class ActiveControlManager {
public:
  bool LockActiveControl(IUnknown* control) {
    if (locked_) return false;
    activeVarObject_ = control;
    locked_ = true;
    return true;
  }
  bool UnlockActiveControl() {
    if (!locked_) return false;
    activeVarObject_ = nullptr;
    locked_ = false;
    return true;
  }
  bool IsLocked() const { return locked_; }
  IUnknown* ActiveVarObject() const { return activeVarObject_.Get(); }

private:
  bool locked_ = false;
  kv::ComPtr<IUnknown> activeVarObject_;
};

// Takes the lock for a scope and releases it on every way out, errors included.
class LockScope {
public:
  LockScope(ActiveControlManager& lock, IUnknown* control) : lock_(lock), taken_(lock.LockActiveControl(control)) {}
  ~LockScope() { Release(); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;
  bool Taken() const { return taken_; }
  void Release() {
    if (taken_) (void)lock_.UnlockActiveControl();
    taken_ = false;
  }

private:
  ActiveControlManager& lock_;
  bool taken_;
};

// The data-set-locked flag of each context's pages. A page attaches while it holds the context;
// the flag a context's first page meets starts from the offline data set's
// __BRV__DATASETLOCKSTATE (1: locked by another user); it goes when the last page detaches.
namespace datasetlock {
void Attach(IDDContext* context);
void Detach(IDDContext* context);
bool IsLocked(IDDContext* context);
void MarkLocked(IDDContext* context);
void MarkUnlocked(IDDContext* context);
}  // namespace datasetlock

}  // namespace kv::stdpages
