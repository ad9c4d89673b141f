/*
 * Follows one outstanding request from its start to its end. The Initialize calls stamp the start
 * twice, as a loop tick for measuring age and as a wall-clock instant for StartTime. IsTimeOut is
 * meant to be called repeatedly: it asks the Keeper whether the request is still in time, ends it
 * through SetTimeOut if not, and repeats the Pending signal at intervals. A time-out sets the
 * flags and the transaction's failure result before it warns; the destructor signals a timed-out
 * transaction as stopped and drops the Keeper's entry.
 */
#include "fdtbusiness/comm/CommunicationObject.h"

#include <ctime>

#include "fdtbusiness/shared/ModelCalls.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

double OleDateOf(std::time_t instant) {
  std::tm local{};
  ::localtime_r(&instant, &local);
  // Seconds of the local wall clock since 1970, then days since 1899-12-30.
  const double seconds = static_cast<double>(instant) + static_cast<double>(local.tm_gmtoff);
  // 25569 is the day number of 1970-01-01 in this count. Instant 43200 in a zone one hour ahead of
  // UTC gives 46800 seconds and so 25569.5417, which is 13:00 local time.
  return seconds / 86400.0 + 25569.0;
}

double CCommunicationObject::StartTime() const { return OleDateOf(StartSeconds); }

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
  StartSeconds = std::time(nullptr);
  IsAsync = false;
  isSpecial = false;
  Abort = false;
}

void CCommunicationObject::InitializeASync(IDDContext* components, const std::string& invokeId, int32_t kind,
                                           int32_t access, ICDDTransactionDef* transactionDef) {
  // InitializeSync clears isSpecial, so a value set before this call has to be carried across it.
  const bool special = isSpecial;
  InitializeSync(components, invokeId, kind, access, transactionDef);
  IsAsync = true;
  isSpecial = special;
}

bool TimeoutKeeper::CheckEntry(uint32_t startTick, const std::string&, const std::string&) {
  return TickDiff(startTick, CurrentTick()) <= timeout_;
}

CCommunicationObject::~CCommunicationObject() {
  // Nothing may leave a destructor; each step runs whatever the other did.
  if (Components && TransactionDef && TimedOut)
    SignalCommunication(Components.Get(), i_csStopped, TransactionDef.Get());
  TransactionDef = nullptr;
  // Keeper is a plain pointer and is still used here, so it must outlive the record.
  if (Keeper) kv::RunIgnoringFailure([&] { Keeper->DeleteEntry(InvokeID); });
}

std::string CCommunicationObject::KindText() const {
  if (Kind == kTransaction) return IsAsync ? "ASyncTrans" : "SyncTrans";
  return Kind == kConnect ? "Connect" : "Disconnect";
}

// Two clocks run here: TimeStamp stays at the start and is judged by the Keeper's own limit, while
// timeoutMs only spaces the Pending signals.
void CCommunicationObject::IsTimeOut(uint32_t timeoutMs) {
  bool alive = true;
  // A Keeper that throws counts as a time-out, so that its failure cannot leave the request
  // waiting without end.
  try {
    alive = !Keeper || Keeper->CheckEntry(TimeStamp, KindText(), InvokeID);
  } catch (...) {
    kv::IgnoreFailure();
    alive = false;
  }
  if (!alive) SetTimeOut(true);
  const uint32_t now = CurrentTick();
  if (TickDiff(LastPendingMessage, now) > timeoutMs) {
    // With timeoutMs 2000 and a last message at tick 10000, tick 12000 stays quiet, 12001 signals,
    // and the next signal is due after 14001.
    LastPendingMessage = now;
    if (TransactionDef && Components) SignalCommunication(Components.Get(), i_csPending, TransactionDef.Get());
  }
}

void CCommunicationObject::SetTimeOut(bool verbatim) {
  TimedOut = true;
  Finished = true;
  if (TransactionDef) {
    // A timed-out transaction is no success for anyone who looks at it.
    kv::IgnoreFailed(TransactionDef->put_CommunicationResult(static_cast<i_enumDDBuiltinResponses>(-2)),
                     "put_CommunicationResult");
    kv::IgnoreFailed(TransactionDef->put_CommandResponseCode(0), "put_CommandResponseCode");
  }
  if (!verbatim || !Components) return;
  // The warning only tells of the time-out, which the result above reports already.
  kv::RunIgnoringFailure([&] {
    std::string text;
    if (Kind == kTransaction) {
      if (!TransactionDef) return;
      ComPtr<ICDDCommand> command;
      ComPtr<ICDDDefinition> definition;
      std::string name;
      int32_t number = 0;
      if (SUCCEEDED(TransactionDef->get_Command(command.ReleaseAndGetAddressOf())) && command &&
          SUCCEEDED(command->get_Definition(definition.ReleaseAndGetAddressOf())) && definition)
        kv::IgnoreFailed(definition->get_Name(&name), "get_Name");
      kv::IgnoreFailed(TransactionDef->get_TransNumber(&number), "get_TransNumber");
      // InvokeID 7, name "read" and number 2 give "Transaction 7:readT2 timed out!"; the name
      // stays empty when the command or its definition cannot be had.
      text = "Transaction " + InvokeID + ":" + name + "T" + std::to_string(number) + " timed out!";
    } else if (Kind == kConnect) {
      text = "ConnectRequest " + InvokeID + " timed out!";
    } else {
      text = "DisconnectRequest " + InvokeID + " timed out!";
    }
    ShowCommunicationWarning(text);
  });
}

// Components must be set, which SetTimeOut checks beforehand. The message and the trace are
// independent, so a missing user interface does not keep the text from the tracer.
void CCommunicationObject::ShowCommunicationWarning(const std::string& text) {
  ComPtr<IDDGUI> gui;
  if (SUCCEEDED(Components->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui) {
    i_enumDDBuiltinResponses answer{};
    kv::IgnoreFailed(gui->ShowUserMessage(i_ddmICritical, "Communication Warning", text, nullptr, "", -1, &answer),
                     "ShowUserMessage");
  }
  ComPtr<IDDTracer> tracer;
  if (SUCCEEDED(Components->get_Tracer(tracer.ReleaseAndGetAddressOf())) && tracer) {
    i_enumHandlerResult handled{};
    kv::IgnoreFailed(tracer->TraceText(-100, text, &handled), "TraceText");
  }
}

void SignalCommunication(IDDContext* context, i_enumCommunicationSignal signal, ICDDTransactionDef* transaction,
                         SourcePlace where) noexcept {
  kv::RunIgnoringFailure(
      [&] {
        ComPtr<IDDGUI> gui;
        if (context && SUCCEEDED(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui)
          kv::IgnoreFailed(gui->CommunicationSignal(signal, transaction), "CommunicationSignal");
      },
      where);
}

}  // namespace kv::fdtbusiness
