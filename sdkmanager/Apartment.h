#pragma once
// The module apartment: one extra thread (a QThread serving its own kv::QtLoop) on which SDK
// modules that ask for it are created and live. The manager's thread gets an ISDKModule proxy that
// runs every call on the apartment's loop while the caller waits (serving its own loop); the module
// gets an ISDKManager proxy that calls back on the manager's loop the same way. Only values cross:
// members that take or give objects answer E_NOTIMPL through a proxy.
//
// Created with the manager, the thread starts on the first apartment module. Destruction asks the
// thread to end after everything posted to it (the releases of its modules included) and joins it
// for a bounded time; a thread that does not end keeps its shared state and the library loaded
// (DllCanUnloadNow answers S_FALSE) until it does.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ComBase.h"
#include "platform/sdk/SdkModule.h"

class QThread;

namespace kv::sdk {

class CPRXAxApartment {
public:
  static constexpr uint32_t kReadyTimeout = 120000;
  static constexpr uint32_t kJoinTimeout = 5000;

  CPRXAxApartment();
  ~CPRXAxApartment();
  CPRXAxApartment(const CPRXAxApartment&) = delete;
  CPRXAxApartment& operator=(const CPRXAxApartment&) = delete;

  // 0 when the thread started and reported ready, 1 when one runs already, E_FAIL when it could
  // not start, reported failure (no Qt application) or was not ready in time. The wait serves the
  // calling thread's loop; a call nested in it waits for the same start and answers 1.
  HRESULT StartApartment();
  // Creates the object of progId on the apartment thread and hands out a proxy of its ISDKModule.
  // E_ACCESSDENIED without a thread; E_INVALIDARG for an empty ProgID or a non-empty slot; E_FAIL
  // when the thread has ended, the creation failed or did not finish within the marshal time-out
  // (a module made later is released on its thread); E_NOINTERFACE for an object without
  // ISDKModule.
  HRESULT CreateModule(const std::string& progId, kv::ComPtr<ISDKModule>* module);

  bool IsRunning() const;
  // Deletes the threads of destroyed apartments that did not end in time and have ended since;
  // answers how many are still running.
  static size_t ReapEndedThreads();
  // Time-outs in ms (tests shorten them); the call time-out defaults to MarshalTimeout.
  void SetTimeouts(uint32_t ready, uint32_t call, uint32_t join);

  struct Shared;

private:
  // Waits (bounded by the ready time-out) until the thread reported; true when it is ready.
  bool WaitUntilStarted();
  static std::mutex& OrphanMutex();
  static std::vector<QThread*>& Orphans();

  std::shared_ptr<Shared> m_Shared;
  class Thread;
  Thread* m_Thread = nullptr;  // owned; kept among the ended threads to reap when it does not join in time
  uint32_t m_ReadyTimeout = kReadyTimeout;
  uint32_t m_CallTimeout;
  uint32_t m_JoinTimeout = kJoinTimeout;
};

}  // namespace kv::sdk
