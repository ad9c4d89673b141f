// Communication built-ins: sending commands by number or by name, retries on response codes, the
// more-status request and the handling of response codes.

#include <memory>
#include <utility>

#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/builtins/CBuiltinLibrary.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDTransactionDef.h"

namespace {

// The command that answers the request for more status, and the key of its transaction.
constexpr int32_t kMoreStatusCommand = 48;
constexpr int32_t kMoreStatusTransactionKey = 1;
// The key of the transaction that Send runs.
constexpr int32_t kSendTransactionKey = 0;
// Bit of the status text's third character that tells that more status is available.
constexpr unsigned char kMoreStatusAvailable = 0x10;

IProcessingModel* ModelOf(CBuiltinLibrary& library) {
  IEngineContext* context = library.getContext();
  return context ? context->GetProcessingModel() : nullptr;
}

// The evaluated command of that number (owned by the caller). When there is none, library text
// 1006 with the number is reported at level 2 (the run stops) and the answer is null.
std::unique_ptr<CDDCommand> CommandByNumber(CBuiltinLibrary& library, int32_t number) {
  std::unique_ptr<CDDCommand> command;
  try {
    IProcessingModel* model = ModelOf(library);
    // The found definition stays the processing model's.
    const CDDDefinition* found = model ? model->FindCommand(library.getAccess(), number) : nullptr;
    if (found) {
      CDDDefinition definition(*found);
      command.reset(model->GetCommand(library.getAccess(), &definition));
    }
  } catch (const ECommonException&) {
    command.reset();
  }
  if (!command) {
    library.ReportError(library.FormatText(library.LoadText(idErrCommand), CDDCommonVariant(number)), 2);
  }
  return command;
}

// Number of the transaction stored under the key of the command's transaction set, or -1.
int32_t TransactionUnderKey(const CDDCommand& command, int32_t key) {
  const CDDTransactionSet* set = command.getcTransactionSet();
  const CDDTransaction* transaction = set ? set->getcItem(key) : nullptr;
  return transaction ? transaction->getTNo() : -1;
}

// Runs one transaction and applies its outcome: the result field takes its communication result,
// its command response code is handled. A transaction the engine could not run at all counts as
// failed even when it left its result untouched.
void RunTransaction(CBuiltinLibrary& library, IProcessingModel& model, CDDTransactionDef& transaction) {
  const int32_t answer = model.ExecuteTransaction(library.getAccess(), &transaction);
  int32_t result = transaction.getCommunicationResult();
  if (result == BI_SUCCESS && answer != BI_SUCCESS) result = answer;
  library.SetResult(result);
  library.HandleResponseCode(transaction.getCommandResponseCode());
}

// Sends the transaction of the command, again while the retry flag asks for it and retries are
// left, unless the stop flag ends it. A fresh transaction definition per try, or one for all.
// Answers the number of tries made.
int64_t RunTries(CBuiltinLibrary& library, const CDDCommand& command, int32_t transactionNumber, bool freshPerTry) {
  IProcessingModel* model = ModelOf(library);
  if (!model) {
    library.SetResult(BI_ERROR);
    return 0;
  }
  std::unique_ptr<CDDTransactionDef> transaction;
  int64_t tries = 0;
  do {
    ++tries;
    if (!transaction || freshPerTry) transaction = std::make_unique<CDDTransactionDef>(command, transactionNumber);
    RunTransaction(library, *model, *transaction);
  } while (!library.GetStopFlag() && library.GetCommAbortFlag() && tries <= library.getNumberOfRetries());
  return tries;
}

// An engine failure while sending: reported with its text (level 0), the result is BI_ERROR.
int32_t SendFailed(CBuiltinLibrary& library, const ECommonException& error) {
  library.SetResult(BI_ERROR);
  library.ReportError(error.getErrorDescription().Len() > 0 ? error.getErrorDescription() : error.getErrorSource(), 0);
  return BI_ERROR;
}

// Send and SendTrans: the transaction under key 0, or the given transaction number.
int32_t SendCommandNumber(CBuiltinLibrary& library, int32_t number, const int32_t* transactionNumber) {
  // The retry flag applies to the send it is set for: a response code that asked for retries
  // earlier in the run does not make this command go out more than once.
  library.putRetryFlag(false);
  std::unique_ptr<CDDCommand> command = CommandByNumber(library, number);
  if (!command) return BI_ERROR;
  // Transactions are keyed by their number.
  const int32_t key = transactionNumber ? *transactionNumber : kSendTransactionKey;
  const int32_t transaction = TransactionUnderKey(*command, key);
  if (transaction < 0) {
    // The command has no such transaction: nothing goes out.
    library.SetResult(BI_ERROR);
    return BI_ERROR;
  }
  try {
    RunTries(library, *command, transaction, true);
  } catch (const ECommonException& error) {
    return SendFailed(library, error);
  }
  return library.GetResult();
}

// The end of ExtSendCommand and ExtSendCommandTrans after the send answered `sent`.
int32_t FinishExtendedSend(CBuiltinLibrary& library, int32_t sent, const CStrPP& status, CStrPP& moreStatus,
                           CStrPP& moreData) {
  if (sent != BI_SUCCESS) return sent;
  // Past the end of the text this reads its terminating zero.
  if ((static_cast<unsigned char>(status[2]) & kMoreStatusAvailable) != 0)
    return library.GetMoreStatus(moreStatus, moreData);
  moreStatus = CStrPP('\0', moreStatus.Len());
  moreData = CStrPP('\0', moreData.Len());
  return sent;
}

// The text reported for a command name that names nothing; loaded only then, as a read's
// every call would else load and filter it for nothing.
using NotFoundText = CStrPP (*)(CBuiltinLibrary&);

// ReadCommand and WriteCommand: every transaction of the named command, in ascending order,
// once each, when the command has the expected operation.
void RunNamedCommand(CBuiltinLibrary& library, const CStrPP& name, enumDDCommandOperationType operation,
                     NotFoundText notFoundText) {
  library.putRetryFlag(false);
  std::unique_ptr<CDDDefinition> definition(library.LookUpDefinition(name));
  if (!definition) {
    library.ReportError(library.FormatText(notFoundText(library), CDDCommonVariant(name)), 0);
    return;
  }
  IProcessingModel* model = ModelOf(library);
  std::unique_ptr<CDDCommand> command;
  try {
    if (model) command.reset(model->GetCommand(library.getAccess(), definition.get()));
  } catch (const ECommonException&) {
    command.reset();  // not a command, or not evaluable: reported below
  }
  if (!command) {
    library.ReportError(
        library.FormatText(library.LoadText(idErrMethodNotInList), CDDCommonVariant(definition->getName())), 0);
    return;
  }
  if (command->getOperation() != operation) {
    library.ReportError(library.FormatText(CStrPP("Wrong Command operation type !!!"), CDDCommonVariant(name)), 0);
    return;
  }
  const CDDTransactionSet* set = command->getcTransactionSet();
  if (!set || set->getCount() == 0) return;
  try {
    // Each transaction runs on a command as GetCommand handed it out: a copy for each but the last,
    // which takes the command itself (its set is not looked at afterwards).
    for (auto next = set->begin(), end = set->end();;) {
      const int32_t number = next->second.getTNo();
      const bool last = ++next == end;
      CDDTransactionDef transaction =
          last ? CDDTransactionDef(std::move(*command), number) : CDDTransactionDef(*command, number);
      const int32_t answer = model->ExecuteTransaction(library.getAccess(), &transaction);
      library.HandleResponseCode(transaction.getCommandResponseCode());
      if (transaction.getCommunicationResult() != BI_SUCCESS || answer != BI_SUCCESS) library.SetStopFlag();
      if (last) break;
    }
  } catch (const ECommonException& error) {
    library.ReportError(error.getErrorDescription().Len() > 0 ? error.getErrorDescription() : error.getErrorSource(),
                        0);
    library.SetStopFlag();
  }
}

}  // namespace

// ---- response-code handling -----------------------------------------------------------------------

void CBuiltinLibrary::HandleResponseCode(int32_t responseCode) {
  if (responseCode == 0) return;
  if (m_AllRespCodeHandling == i_ddbhAbort)
    m_StopFlag = true;
  else if (m_AllRespCodeHandling == i_ddbhRetry)
    m_RetryFlag = true;
}

namespace {

// A handling setter that only answers its handling.
int32_t AnswerHandling(CBuiltinLibrary& library, const char* traceText, int32_t handling) {
  CBuiltinTraceScope trace(library, traceText);
  trace.Exit(1);
  return handling;
}

}  // namespace

int32_t CBuiltinLibrary::SetCommStatus(int32_t, int32_t handling) {
  return AnswerHandling(*this, "BuiltinMethod SetCommStatus", handling);
}
int32_t CBuiltinLibrary::SetDeviceStatus(int32_t, int32_t handling) {
  return AnswerHandling(*this, "BuiltinMethod SetDeviceStatus", handling);
}
int32_t CBuiltinLibrary::SetRespCode(int32_t, int32_t handling) {
  return AnswerHandling(*this, "BuiltinMethod SetRespCode", handling);
}
int32_t CBuiltinLibrary::SetXmtrCommStatus(int32_t, int32_t handling) {
  return AnswerHandling(*this, "BuiltinMethod SetXmtrCommStatus", handling);
}
int32_t CBuiltinLibrary::SetXmtrAllData(int32_t handling) {
  return AnswerHandling(*this, "BuiltinMethod SetXmtrAllData", handling);
}
int32_t CBuiltinLibrary::SetXmtrDeviceStatus(int32_t, int32_t handling) {
  return AnswerHandling(*this, "BuiltinMethod SetXmtrDeviceStatus", handling);
}
int32_t CBuiltinLibrary::SetXmtrData(int32_t, int32_t, int32_t handling) {
  return AnswerHandling(*this, "BuiltinMethod SetXmtrData", handling);
}
int32_t CBuiltinLibrary::SetXmtrRespCode(int32_t, int32_t handling) {
  return AnswerHandling(*this, "BuiltinMethod SetXmtrRespCode", handling);
}
int32_t CBuiltinLibrary::SetAllRespCode(int32_t handling) {
  m_AllRespCodeHandling = handling;
  return AnswerHandling(*this, "BuiltinMethod SetAllRespCode", handling);
}
int32_t CBuiltinLibrary::SetXmtrAllRespCode(int32_t handling) {
  m_XmtrAllRespCodeHandling = handling;
  return AnswerHandling(*this, "BuiltinMethod SetXmtrAllRespCode", handling);
}
int32_t CBuiltinLibrary::SetNoDevice(int32_t handling) {
  m_NoDeviceHandling = handling;
  return AnswerHandling(*this, "BuiltinMethod SetNoDevice", handling);
}
int32_t CBuiltinLibrary::SetXmtrNoDevice(int32_t handling) {
  m_XmtrNoDeviceHandling = handling;
  return AnswerHandling(*this, "BuiltinMethod SetXmtrNoDevice", handling);
}

int32_t CBuiltinLibrary::SETNUMBEROFRETRIES(int32_t number) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod SETNUMBEROFRETRIES");
  if (number >= 0) m_NumberOfRetries = number;
  trace.Exit(1);
  return m_NumberOfRetries;
}

// ---- senders ----------------------------------------------------------------------------------------

int32_t CBuiltinLibrary::Send(int32_t command, CStrPP&) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Send");
  const int32_t result = SendCommandNumber(*this, command, nullptr);
  trace.Exit(1);
  return result;
}

int32_t CBuiltinLibrary::SendTrans(int32_t command, int32_t transaction, CStrPP&) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod SendTrans");
  const int32_t result = SendCommandNumber(*this, command, &transaction);
  trace.Exit(1);
  return result;
}

int32_t CBuiltinLibrary::SendCommand(int32_t command) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod SendCommand");
  CStrPP status;
  const int32_t result = Send(command, status);
  trace.Exit(1);
  return result;
}

int32_t CBuiltinLibrary::SendCommandTrans(int32_t command, int32_t transaction) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod SendCommandTrans");
  CStrPP status;
  const int32_t result = SendTrans(command, transaction, status);
  trace.Exit(1);
  return result;
}

int32_t CBuiltinLibrary::ExtSendCommand(int32_t command, CStrPP& status, CStrPP& moreStatus, CStrPP& moreData) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod ExtSendCommand");
  const int32_t result = FinishExtendedSend(*this, Send(command, status), status, moreStatus, moreData);
  trace.Exit(1);
  return result;
}

int32_t CBuiltinLibrary::ExtSendCommandTrans(int32_t command, int32_t transaction, CStrPP& status, CStrPP& moreStatus,
                                             CStrPP& moreData) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod ExtSendCommandTrans");
  const int32_t result =
      FinishExtendedSend(*this, SendTrans(command, transaction, status), status, moreStatus, moreData);
  trace.Exit(1);
  return result;
}

int32_t CBuiltinLibrary::GetMoreStatus(CStrPP&, CStrPP&) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod GetMoreStatus");
  m_RetryFlag = false;
  std::unique_ptr<CDDCommand> command = CommandByNumber(*this, kMoreStatusCommand);
  if (!command) {
    trace.Exit(2);
    return BI_ERROR;
  }
  const int32_t transaction = TransactionUnderKey(*command, kMoreStatusTransactionKey);
  if (transaction < 0) {
    m_Result = BI_ERROR;
    trace.Exit(3);
    return BI_ERROR;
  }
  try {
    const int64_t tries = RunTries(*this, *command, transaction, false);
    // Retries used up and the device still answers a response code: the run stops.
    if (m_RetryFlag && tries > m_NumberOfRetries && !m_StopFlag) m_StopFlag = true;
  } catch (const ECommonException& error) {
    trace.Exit(4);
    return SendFailed(*this, error);
  }
  trace.Exit(1);
  return m_Result;
}

void CBuiltinLibrary::ReadCommand(const CStrPP& commandName) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod ReadCommand");
  RunNamedCommand(*this, commandName, i_ddcoTRead,
                  [](CBuiltinLibrary& library) { return library.LoadText(idErrMethodNotInList); });
  trace.Exit(1);
}

void CBuiltinLibrary::WriteCommand(const CStrPP& commandName) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod WriteCommand");
  RunNamedCommand(*this, commandName, i_ddcoTWrite, [](CBuiltinLibrary&) { return CStrPP("Command not found."); });
  trace.Exit(1);
}
