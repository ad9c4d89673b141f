#pragma once
// One outstanding request of the communication wrapper (a transaction, a connect or disconnect
// request, a read of the directory service): what it is, when it started and the flags that end
// the wait for it. The wrapper keeps them keyed by invoke identifier.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/shared/KeyedList.h"
#include "platform/com/ComBase.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/SourcePlace.h"

namespace kv::fdtbusiness {

// Tells the context's user interfaces (its DDDTMGUI) a transaction's communication signal. A
// failure is traced at `where` and ignored: the transaction's result, not the signal, tells how it
// ended.
void SignalCommunication(IDDContext* context, i_enumCommunicationSignal signal, ICDDTransactionDef* transaction,
                         SourcePlace where = SourcePlace::current()) noexcept;

// The keeper of request time-outs (in place of the outside response-code monitor): always there,
// it ends a request that is older than its time.
class ITimeoutKeeper {
public:
  virtual ~ITimeoutKeeper() = default;
  // False: the request has timed out. kind: "SyncTrans", "ASyncTrans", "Connect", "Disconnect".
  virtual bool CheckEntry(uint32_t startTick, const std::string& kind, const std::string& invokeId) = 0;
  virtual void DeleteEntry(const std::string& invokeId) = 0;
};

// The keeper on the thread's loop: a request is timed out once more than timeoutMs have passed
// since its start (unsigned 32-bit tick differences, so the wrap of the tick count is harmless).
class TimeoutKeeper final : public ITimeoutKeeper {
public:
  static constexpr uint32_t kDefaultTimeout = 60000;
  explicit TimeoutKeeper(uint32_t timeoutMs = kDefaultTimeout) : timeout_(timeoutMs) {}
  bool CheckEntry(uint32_t startTick, const std::string& kind, const std::string& invokeId) override;
  void DeleteEntry(const std::string&) override {}
  uint32_t Timeout() const { return timeout_; }

private:
  uint32_t timeout_;
};

// A flag that ends the wait for its record: each change is noted to the waits that name the
// record's changes (the wrapper's, CDDCommWrapper::ExecuteTransaction), so that the loop looks at
// them again. Read and assigned as a bool.
class WaitEndingFlag {
public:
  explicit WaitEndingFlag(const std::shared_ptr<kv::WaitChanges>& changes) : changes_(changes) {}
  WaitEndingFlag(const WaitEndingFlag&) = delete;
  WaitEndingFlag& operator=(const WaitEndingFlag&) = delete;
  WaitEndingFlag& operator=(bool value) {
    if (value != value_) {
      value_ = value;
      if (changes_) changes_->Note();
    }
    return *this;
  }
  operator bool() const { return value_; }

private:
  const std::shared_ptr<kv::WaitChanges>& changes_;
  bool value_ = false;
};

class CCommunicationObject {
public:
  enum Kind : int32_t { kTransaction = 0, kConnect = 1, kDisconnect = 2 };

  // Noted whenever Finished or Abort changes (none: nobody watches); set by the wrapper.
  std::shared_ptr<kv::WaitChanges> Changes;

  std::string InvokeID;
  int32_t Kind = kTransaction;
  ComPtr<ICDDTransactionDef> TransactionDef;
  uint32_t TimeStamp = 0;
  uint32_t LastPendingMessage = 0;
  std::time_t StartSeconds = 0;  // the start; StartTime gives it as the record's OLE date
  WaitEndingFlag Finished{Changes};
  bool TimedOut = false;
  ComPtr<IDDContext> Components;
  const void* ComParent = nullptr;  // the object that made the record (no reference)
  bool IsAsync = false;
  bool isSpecial = false;
  int32_t AccessMode = 0;
  WaitEndingFlag Abort{Changes};
  std::string ResponseFrame;

  // When the request started: an OLE date of local time.
  double StartTime() const;

  void InitializeSync(IDDContext* components, const std::string& invokeId, int32_t kind, int32_t access,
                      ICDDTransactionDef* transactionDef);
  // As InitializeSync, but IsAsync set and isSpecial left as it is.
  void InitializeASync(IDDContext* components, const std::string& invokeId, int32_t kind, int32_t access,
                       ICDDTransactionDef* transactionDef);

  // The keeper the record asks and tells (none: no time-out); set by the wrapper.
  ITimeoutKeeper* Keeper = nullptr;

  ~CCommunicationObject();
  // The time-out check: the keeper's answer false times the request out (with the warning);
  // every timeoutMs the transaction is signalled Pending to the user interfaces.
  void IsTimeOut(uint32_t timeoutMs);
  // Marks the request timed out and finished; a transaction gets CommunicationResult -2 and
  // CommandResponseCode 0. With verbatim, the warning is shown and traced.
  void SetTimeOut(bool verbatim);
  // "SyncTrans", "ASyncTrans", "Connect" or "Disconnect".
  std::string KindText() const;

private:
  void ShowCommunicationWarning(const std::string& text);
};

using CommandsInProgress = KeyedList<CCommunicationObject>;

// The local date and time of an instant as an OLE date. Every request records its start, most
// of them never read: they keep the instant, and only a reader pays for the time zone.
double OleDateOf(std::time_t instant);
// The tick count of the thread's message loop (0 when it has none).
uint32_t CurrentTick();

}  // namespace kv::fdtbusiness
