#include "fdtbusiness/comm/CommunicationObject.h"

#include <ctime>

#include "platform/loop/MessageLoop.h"

namespace kv::fdtbusiness {

double NowAsOleDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // Seconds of the local wall clock since 1970, then days since 1899-12-30.
  const double seconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
  return seconds / 86400.0 + 25569.0;
}

uint32_t CurrentTick() {
  MessageLoop* loop = MessageLoop::Current();
  return loop ? loop->GetTickCount() : 0;
}

void CCommunicationObject::InitializeSync(IDDContext* components, const std::string& invokeId, int32_t kind,
                                          int32_t access, ICDDTransactionDef* transactionDef) {
  InvokeID = invokeId;
  Kind = kind;
  Components = components;
  AccessMode = access;
  TransactionDef = transactionDef;
  TimeStamp = CurrentTick();
  LastPendingMessage = TimeStamp;
  StartTime = NowAsOleDate();
  IsAsync = false;
  isSpecial = false;
  Abort = false;
}

void CCommunicationObject::InitializeASync(IDDContext* components, const std::string& invokeId, int32_t kind,
                                           int32_t access, ICDDTransactionDef* transactionDef) {
  const bool special = isSpecial;
  InitializeSync(components, invokeId, kind, access, transactionDef);
  IsAsync = true;
  isSpecial = special;
}

}  // namespace kv::fdtbusiness
