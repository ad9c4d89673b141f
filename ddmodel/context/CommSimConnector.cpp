/*
 * Hands single transactions to an outside simulator and brings its answer back into the
 * transaction. Both execute calls share one path: Send checks arguments and the online flag,
 * Prepare fills a data object, Start passes it on, and a finish step decides what the caller gets.
 * The synchronous finish waits in Await and then calls TakeResults; the asynchronous one returns
 * at once, and Finisched later calls TakeResults and reports the end. Initialize has to supply the
 * call-back before a transaction runs online, because frames, signals and the asynchronous end go
 * through it.
 */
#include "ddmodel/context/CommSimConnector.h"

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDMethod.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

using kv::ComPtr;

namespace {

constexpr const char kSource[] = "KvDdModel.CommSimConnector";
// Passes of the synchronous wait between two Pending signals.
constexpr int32_t kPassesPerPendingSignal = 100;

// The test is on whether a value was found, not on its number: a stored 0 is returned as 0 and
// does not give way to the default. A registry read that throws falls back to the default, so a
// wait has a limit in either case.
uint32_t DeviceTimeout() {
  try {
    if (auto ms = kv::CurrentRegistry().GetDword(HKEY_LOCAL_MACHINE, kDeviceTimeoutKey, "Timeout")) return *ms;
  } catch (...) {
    kv::IgnoreFailure();
  }
  return kDefaultDeviceTimeout;
}

// The status is preset to csError, so a getter that fails without writing it reads as "no longer
// waiting" and ends the wait instead of prolonging it to the time-out. csPreparation counts as not
// waiting too, which is why Prepare sets csWaiting before the start.
bool Waiting(IEDDCommSilmulatorData* data) {
  enumCommandStatus status = csError;
  kv::IgnoreFailed(data->get_CommandStatus(&status), "get_CommandStatus");
  return status == csWaiting || status == csInProgress;
}

class CommSimConnector final
    : public kv::ComObject<CommSimConnector, IDDCommunication, IEDDCommSilmulatorCallBack, ISupportErrorInfo> {
public:
  HRESULT Initialize(IDDCommunicationCallBack* callBack) override {
    m_CallBack = callBack;
    return S_OK;
  }
  HRESULT QueryDisconnect(bool* result) override { return Answer(result, true); }
  // After this Signal is silent, Prepare fails with E_FAIL and Finisched returns without reporting
  // an end, until Initialize supplies a call-back again. The online flag and the mode keep their
  // values.
  HRESULT Disconnect() override {
    m_CallBack = nullptr;
    m_Address = nullptr;
    return S_OK;
  }
  HRESULT get_AddressDescription(ICDDNamedVariantSet** value) override { return m_Address.CopyTo(value); }
  HRESULT put_AddressDescription(ICDDNamedVariantSet* value) override {
    m_Address = value;
    return S_OK;
  }
  HRESULT ExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) override;
  HRESULT AsyncExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) override;
  HRESULT EstablishConnection(bool* result) override {
    m_Online = true;
    return Answer(result, true);
  }
  HRESULT DisestablishConnection(bool* result) override {
    m_Online = false;
    return Answer(result, true);
  }
  HRESULT IsOnline(bool* result) override { return Answer(result, m_Online); }
  HRESULT get_CommunicationMode(i_enumCommunicationMode* mode) override {
    if (!mode) return E_POINTER;
    *mode = m_Mode;
    return S_OK;
  }
  HRESULT put_CommunicationMode(i_enumCommunicationMode mode) override {
    m_Mode = mode;
    return S_OK;
  }

  // IEDDCommSilmulatorCallBack
  HRESULT Finisched(IEDDCommSilmulatorData* data) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == IDDCommunication::kIid || iid == IEDDCommSilmulatorCallBack::kIid ? S_OK : S_FALSE;
  }

private:
  static HRESULT Answer(bool* result, bool value) {
    if (!result) return E_POINTER;
    *result = value;
    return S_OK;
  }
  // A failing signal is ignored: signals only inform the other side and do not change the outcome
  // of the transaction.
  void Signal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) {
    if (m_CallBack) kv::IgnoreFailed(m_CallBack->CommunicationSignal(signal, transaction), "CommunicationSignal");
  }
  // A data object for the transaction, with its frames; a failure code when it cannot be made.
  HRESULT Prepare(ICDDTransactionDef* transaction, enumCommandCallType callType, ComPtr<IEDDCommSilmulatorData>& data);
  HRESULT Start(IEDDCommSilmulatorData* data);
  // Offline: a Stopped signal and false. Otherwise the transaction goes to the simulator and
  // finish(data) gives the result.
  template <class Finish>
  HRESULT Send(ICDDTransactionDef* transaction, enumCommandCallType callType, bool* result, Finish&& finish);
  // The synchronous wait and its result.
  HRESULT Await(IEDDCommSilmulatorData* data, ICDDTransactionDef* transaction, bool* done);
  // The simulator's answer into the transaction; whether it finished.
  bool TakeResults(IEDDCommSilmulatorData* data, ICDDTransactionDef* transaction);

  ComPtr<IDDCommunicationCallBack> m_CallBack;
  ComPtr<ICDDNamedVariantSet> m_Address;
  // Starts online, so transactions reach the simulator even when EstablishConnection was not
  // called first.
  bool m_Online = true;
  // Only stored and handed back; no decision in this class depends on it.
  i_enumCommunicationMode m_Mode = i_brvMDefault;
};

HRESULT CommSimConnector::Prepare(ICDDTransactionDef* transaction, enumCommandCallType callType,
                                  ComPtr<IEDDCommSilmulatorData>& data) {
  if (!m_CallBack) return kv::ReportError(E_FAIL, kSource, "The connector has no call-back.", IDDCommunication::kIid);
  const HRESULT hr = kv::CreateInstance(kSimulatorDataProgId, &data);
  if (FAILED(hr) || !data)
    return kv::ReportError(E_FAIL, kSource, "The communication simulator is not installed.", IDDCommunication::kIid);
  std::string request, reply;
  bool built = false;
  // A frame that cannot be built, or data the simulator does not take, starts no transaction: the
  // caller hears of it rather than the simulator answering a request it never got.
  HRESULT failed = S_OK;
  // Keeps the first failure. Later steps still run, but their codes cannot replace it, so the
  // caller sees the original cause.
  const auto step = [&failed](HRESULT hr) {
    if (SUCCEEDED(failed) && FAILED(hr)) failed = hr;
  };
  // Both frames are built before anything is put into the data object; a failure here returns
  // before the simulator's object has been given the transaction or this call-back.
  step(m_CallBack->GetRequestFrame(transaction, &request, &built));
  step(m_CallBack->GetReplyFrame(transaction, &reply, &built));
  if (FAILED(failed)) return failed;
  step(data->putref_AddressInformation(m_Address.Get()));
  step(data->putref_TransactionDef(transaction));
  step(data->put_RequestData(request));
  step(data->put_ResponseData(reply));
  step(data->put_CommandStatus(csWaiting));
  step(data->putref_Callback(this));
  step(data->put_CommandCallType(callType));
  return failed;
}

// The entry is released when this returns, and the connector keeps no reference to it. Whatever
// failure code StartCommunication gives, the caller sees E_FAIL.
HRESULT CommSimConnector::Start(IEDDCommSilmulatorData* data) {
  ComPtr<IEDDCommSilmulatorEntry> entry;
  if (FAILED(kv::CreateInstance(kSimulatorEntryProgId, &entry)) || !entry)
    return kv::ReportError(E_FAIL, kSource, "The communication simulator is not installed.", IDDCommunication::kIid);
  const HRESULT hr = entry->StartCommunication(data);
  return FAILED(hr) ? E_FAIL : S_OK;
}

// Used for both kinds of call, and needs m_CallBack to be set. The reply goes in first, then the
// response code, and the status decides the answer last: with csError the reply and the code are
// still carried over, but the result is false.
bool CommSimConnector::TakeResults(IEDDCommSilmulatorData* data, ICDDTransactionDef* transaction) {
  // A response type that cannot be read counts as rtData, so the reply is then taken from the data
  // object.
  enumResponseType type = rtData;
  kv::IgnoreFailed(data->get_ResponseType(&type), "get_ResponseType");
  std::string reply;
  bool ok = false;
  if (type == rtInfo) {
    // The reply built from the model is parsed straight back into the transaction, so it passes
    // through the same SetReplyFrame step as a reply that the simulator supplied. It is also
    // stored in the data object, which then holds the frame that was used.
    kv::IgnoreFailed(m_CallBack->GetReplyFrame(transaction, &reply, &ok), "GetReplyFrame");
    kv::IgnoreFailed(m_CallBack->SetReplyFrame(transaction, reply, &ok), "SetReplyFrame");
    kv::IgnoreFailed(data->put_ResponseData(reply), "put_ResponseData");
  } else if (FAILED(data->get_ResponseData(&reply)) || FAILED(m_CallBack->SetReplyFrame(transaction, reply, &ok))) {
    return false;  // the answer never reached the transaction: it did not end
  }
  int32_t code = 0;
  if (FAILED(data->get_ResponseCode(&code)) || FAILED(transaction->put_CommandResponseCode(code))) return false;
  enumCommandStatus status = csError;
  kv::IgnoreFailed(data->get_CommandStatus(&status), "get_CommandStatus");
  return status == csFinisched;
}

template <class Finish>
HRESULT CommSimConnector::Send(ICDDTransactionDef* transaction, enumCommandCallType callType, bool* result,
                               Finish&& finish) {
  if (!result) return E_POINTER;
  if (!transaction) return E_INVALIDARG;
  // The wait serves the message loop, and a message handled there may release the last outside
  // reference to this connector. This reference keeps it alive until the call returns.
  ComPtr<IUnknown> keep(GetUnknown());
  try {
    if (!m_Online) {
      Signal(i_csStopped, transaction);
      *result = false;
      return S_OK;
    }
    // The connector's own reference to the data object ends with this call. For an asynchronous
    // transaction the simulator hands the object back as the argument of Finisched.
    ComPtr<IEDDCommSilmulatorData> data;
    if (HRESULT hr = Prepare(transaction, callType, data); FAILED(hr)) return hr;
    if (HRESULT hr = Start(data.Get()); FAILED(hr)) return hr;
    return finish(data.Get(), result);
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

HRESULT CommSimConnector::Await(IEDDCommSilmulatorData* data, ICDDTransactionDef* transaction, bool* done) {
  // A simulator that completed the transaction inside StartCommunication is seen here, and no wait
  // is entered.
  bool finished = !Waiting(data);
  if (!finished) {
    // The wait needs the thread's message loop. On a thread without one, a transaction that is
    // still waiting is not waited for and goes directly to the communication error below.
    if (kv::MessageLoop* loop = kv::MessageLoop::Current()) {
      int32_t passes = 0;
      finished = kv::WaitUntil(
                     *loop,
                     [&] {
                       // The counter restarts at 1, not 0, because the current pass is counted
                       // already. The first signal comes in pass 102 and the next in pass 203,
                       // which leaves 100 passes between them.
                       if (++passes > kPassesPerPendingSignal + 1) {
                         Signal(i_csPending, transaction);
                         passes = 1;
                       }
                       return !Waiting(data);
                     },
                     DeviceTimeout()) == kv::WaitResult::Done;
    }
  }
  if (!finished) {
    // The simulator never answered: the transaction ends as a communication error. One that cannot
    // take that result fails the call, so that no caller reads its stale result as the device's.
    const HRESULT hr = transaction->put_CommunicationResult(i_BI_COMM_ERR);
    Signal(i_csStopped, transaction);
    *done = false;
    return FAILED(hr) ? hr : S_OK;
  }
  *done = TakeResults(data, transaction);
  return S_OK;
}

HRESULT CommSimConnector::ExecuteTransaction(i_enumDDAccessType, ICDDTransactionDef* transaction, bool* result) {
  return Send(transaction, cctSynchronous, result,
              [&](IEDDCommSilmulatorData* data, bool* done) { return Await(data, transaction, done); });
}

HRESULT CommSimConnector::AsyncExecuteTransaction(i_enumDDAccessType, ICDDTransactionDef* transaction, bool* result) {
  // True means only that the simulator accepted the start; the outcome arrives through Finisched.
  return Send(transaction, cctAsynchronous, result, [](IEDDCommSilmulatorData*, bool* started) {
    *started = true;
    return S_OK;
  });
}

// The simulator's report that a transaction is done. The data object itself tells which
// transaction it was, so the connector keeps no list of running ones.
HRESULT CommSimConnector::Finisched(IEDDCommSilmulatorData* data) {
  if (!data) return E_POINTER;
  ComPtr<IUnknown> keep(GetUnknown());
  try {
    // The preset makes a call type that cannot be read count as synchronous, so no end is reported
    // for it.
    enumCommandCallType callType = cctSynchronous;
    kv::IgnoreFailed(data->get_CommandCallType(&callType), "get_CommandCallType");
    if (callType != cctAsynchronous || !m_CallBack) return S_OK;  // a synchronous call ends in its wait
    ComPtr<ICDDTransactionDef> transaction;
    kv::IgnoreFailed(data->get_TransactionDef(transaction.ReleaseAndGetAddressOf()), "get_TransactionDef");
    if (!transaction) return E_FAIL;
    // The results have to be in the transaction before the end is reported, because the receiver
    // reads them from there. The end is reported whether or not the simulator finished, so the
    // answer of TakeResults is not used.
    kv::Discard(TakeResults(data, transaction.Get()));
    // A reference of its own, since a Disconnect during the end call clears m_CallBack while the
    // call-back object is still running.
    ComPtr<IDDCommunicationCallBack> callBack = m_CallBack;
    i_enumDDBuiltinResponses ignored = i_BI_SUCCESS;
    kv::IgnoreFailed(callBack->AsyncExecuteTransactionEnd(i_ddmaTOnline, transaction.Get(), &ignored),
                     "AsyncExecuteTransactionEnd");
    return S_OK;
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

}  // namespace

HRESULT CreateCommSimConnector(IUnknown* outer, REFIID iid, void** object) {
  return kv::CreateComInstance<CommSimConnector>(outer, iid, object);
}
