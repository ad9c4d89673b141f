#pragma once
// The SDK manager's busy lock: steps that may re-enter the thread through a nested message loop
// (observer update slices, the exclusive-communication grant, processing requests) take it through
// a guard on the stack; a nested step finds it taken and backs off. Everything runs on the
// manager's thread, so a flag is the whole lock and TryEnter never blocks.

namespace kv::sdk {

class CSDKBusyLock {
public:
  bool IsBusy() const noexcept { return m_Busy; }

private:
  friend class CSDKBusyGuard;
  bool m_Busy = false;
};

class CSDKBusyGuard {
public:
  explicit CSDKBusyGuard(CSDKBusyLock& lock) noexcept : m_Lock(lock) {}
  ~CSDKBusyGuard() {
    if (m_Owner) m_Lock.m_Busy = false;
  }
  CSDKBusyGuard(const CSDKBusyGuard&) = delete;
  CSDKBusyGuard& operator=(const CSDKBusyGuard&) = delete;

  // True when this guard took the lock; false (changing nothing) when it is held already.
  bool TryEnter() noexcept {
    if (m_Lock.m_Busy) return false;
    m_Lock.m_Busy = true;
    m_Owner = true;
    return true;
  }
  // Frees the lock early; true when this guard held it. Ownership stays, so a later destruction
  // clears the flag again (as the lock is then free anyway, that changes nothing).
  bool Leave() noexcept {
    if (!m_Owner) return false;
    m_Lock.m_Busy = false;
    return true;
  }

private:
  CSDKBusyLock& m_Lock;
  bool m_Owner = false;
};

}  // namespace kv::sdk
