#pragma once
// One outstanding request of the communication wrapper (a transaction, a connect or disconnect
// request, a read of the directory service): what it is, when it started and the flags that end
// the wait for it. The wrapper keeps them keyed by invoke identifier.

#include <cstdint>
#include <string>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/shared/KeyedList.h"
#include "platform/com/ComBase.h"

namespace kv::fdtbusiness {

class CCommunicationObject {
public:
  enum Kind : int32_t { kTransaction = 0, kConnect = 1, kDisconnect = 2 };

  std::string InvokeID;
  int32_t Kind = kTransaction;
  ComPtr<ICDDTransactionDef> TransactionDef;
  uint32_t TimeStamp = 0;
  uint32_t LastPendingMessage = 0;
  double StartTime = 0;  // OLE date, local time
  bool Finished = false;
  bool TimedOut = false;
  ComPtr<IDDContext> Components;
  const void* ComParent = nullptr;  // the object that made the record (no reference)
  bool IsAsync = false;
  bool isSpecial = false;
  int32_t AccessMode = 0;
  bool Abort = false;
  std::string ResponseFrame;

  void InitializeSync(IDDContext* components, const std::string& invokeId, int32_t kind, int32_t access,
                      ICDDTransactionDef* transactionDef);
  // As InitializeSync, but IsAsync set and isSpecial left as it is.
  void InitializeASync(IDDContext* components, const std::string& invokeId, int32_t kind, int32_t access,
                       ICDDTransactionDef* transactionDef);
};

using CommandsInProgress = KeyedList<CCommunicationObject>;

// The local date and time now as an OLE date.
double NowAsOleDate();
// The tick count of the thread's message loop (0 when it has none).
uint32_t CurrentTick();

}  // namespace kv::fdtbusiness
