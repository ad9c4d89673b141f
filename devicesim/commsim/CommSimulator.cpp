/*
 * Carries out one transaction on the simulated device's memory and writes the result back into the
 * data object that described it. StartCommunication reads the command through ReadSimCommand, maps
 * it to a slot and index, and does the read or write at once; the call type decides merely when
 * Apply delivers the finished Outcome. Refusals by the device travel in the data object's status
 * and code, while unusable input comes back as a failed HRESULT. The class table at the end makes
 * both objects creatable through COM.
 */
#include "devicesim/commsim/CommSimulator.h"

#include "devicesim/Hex.h"
#include "platform/com/ComServer.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::devicesim {

namespace {

constexpr const char* kSource = "KvCommSimulator";

class CommunicationData final : public ComObject<CommunicationData, IEDDCommSilmulatorData> {
public:
  HRESULT get_AddressInformation(ICDDNamedVariantSet** value) override { return address_.CopyTo(value); }
  HRESULT putref_AddressInformation(ICDDNamedVariantSet* value) override {
    address_ = value;
    return S_OK;
  }
  HRESULT get_TransactionDef(ICDDTransactionDef** value) override { return transaction_.CopyTo(value); }
  HRESULT putref_TransactionDef(ICDDTransactionDef* value) override {
    transaction_ = value;
    return S_OK;
  }
  HRESULT get_RequestData(std::string* value) override { return Get(value, request_); }
  HRESULT put_RequestData(const std::string& value) override { return Put(request_, value); }
  HRESULT get_ResponseData(std::string* value) override { return Get(value, response_); }
  HRESULT put_ResponseData(const std::string& value) override { return Put(response_, value); }
  HRESULT get_ResponseCode(int32_t* value) override { return Get(value, code_); }
  HRESULT put_ResponseCode(int32_t value) override { return Put(code_, value); }
  HRESULT get_ResponseType(enumResponseType* value) override { return Get(value, type_); }
  HRESULT put_ResponseType(enumResponseType value) override { return Put(type_, value); }
  HRESULT get_Callback(IEDDCommSilmulatorCallBack** value) override { return callback_.CopyTo(value); }
  HRESULT putref_Callback(IEDDCommSilmulatorCallBack* value) override {
    callback_ = value;
    return S_OK;
  }
  HRESULT get_TagData(Variant* value) override { return Get(value, tag_); }
  HRESULT put_TagData(const Variant& value) override { return Put(tag_, value); }
  HRESULT get_CommandStatus(enumCommandStatus* value) override { return Get(value, status_); }
  HRESULT put_CommandStatus(enumCommandStatus value) override { return Put(status_, value); }
  HRESULT get_CommandCallType(enumCommandCallType* value) override { return Get(value, callType_); }
  HRESULT put_CommandCallType(enumCommandCallType value) override { return Put(callType_, value); }

private:
  // Shared by the value getters: a null out pointer yields E_POINTER, and the field is copied out
  // otherwise.
  template <class T>
  static HRESULT Get(T* out, const T& value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  template <class T>
  static HRESULT Put(T& field, const T& value) {
    field = value;
    return S_OK;
  }

  ComPtr<ICDDNamedVariantSet> address_;
  ComPtr<ICDDTransactionDef> transaction_;
  std::string request_;
  std::string response_;
  int32_t code_ = 0;
  enumResponseType type_ = rtData;
  ComPtr<IEDDCommSilmulatorCallBack> callback_;
  Variant tag_;
  // Stays here until someone puts another status; the object itself runs no state machine.
  enumCommandStatus status_ = csPreparation;
  enumCommandCallType callType_ = cctSynchronous;
};

// What the device made of one transaction.
struct Outcome {
  // The defaults describe success without data. The response stays empty on errors.
  enumCommandStatus status = csFinisched;
  int32_t code = 0;
  std::string response;
};

// Stores the outcome with the status last, so code that watches the status finds type, code and
// data in place once it turns final. A failing put does not stop the ones after it.
void Apply(IEDDCommSilmulatorData* data, const Outcome& o) {
  kv::IgnoreFailed(data->put_ResponseType(rtData), "put_ResponseType");
  kv::IgnoreFailed(data->put_ResponseCode(o.code), "put_ResponseCode");
  // On an error ResponseData is left alone and keeps whatever the object held before.
  if (o.status == csFinisched) kv::IgnoreFailed(data->put_ResponseData(o.response), "put_ResponseData");
  kv::IgnoreFailed(data->put_CommandStatus(o.status), "put_CommandStatus");
}

// Keeps this library loaded while a call it posted is pending.
struct ModuleHold {
  ModuleHold() { ModuleLock(); }
  // Copies of the closure that carries this object are destroyed one by one, and each destructor
  // unlocks once. A copy therefore takes its own lock, or the count would drop too early.
  // Declaring this constructor also means that moves copy.
  ModuleHold(const ModuleHold&) { ModuleLock(); }
  ~ModuleHold() { ModuleUnlock(); }
};

class CommInterface final : public ComObject<CommInterface, IEDDCommSilmulatorEntry> {
public:
  // Returns S_OK even when the device refuses the access; callers must look at the command status
  // to tell. A failed HRESULT means that nothing was accessed and the data object was not updated.
  HRESULT StartCommunication(IEDDCommSilmulatorData* data) override {
    if (!data) return E_POINTER;
    ComPtr<ICDDTransactionDef> transaction;
    kv::IgnoreFailed(data->get_TransactionDef(transaction.ReleaseAndGetAddressOf()), "get_TransactionDef");
    // A missing transaction and one that cannot be read both end as nullopt and share the error
    // below.
    const std::optional<SimCommand> command = transaction ? ReadSimCommand(transaction.Get()) : std::nullopt;
    if (!command)
      return ReportError(E_INVALIDARG, kSource, "The transaction names no command the simulator can address.",
                         IEDDCommSilmulatorEntry::kIid);
    std::string request;
    // Stays in force if the getter fails, so such a call ends synchronously.
    enumCommandCallType callType = cctSynchronous;
    kv::IgnoreFailed(data->get_RequestData(&request), "get_RequestData");
    kv::IgnoreFailed(data->get_CommandCallType(&callType), "get_CommandCallType");

    // The shared pointer keeps this transmitter alive for the whole call, even if another one
    // becomes current meanwhile.
    const std::shared_ptr<Transmitter> device = CurrentTransmitter();
    Outcome outcome;
    const auto address = MapCommand(device->GetMemory().Layout(), *command);
    // Operation 3 is the write; every other value takes the read branch.
    const bool write = command->operation == 3;
    if (!address) {
      // An address outside the layout is reported like an index the device does not know, for
      // example a second physical block where the layout has one.
      outcome = {csError, static_cast<int32_t>(kErrorUnknownIndex), {}};
      device->Note("! simulator: the command's address cannot be mapped");
    } else if (write) {
      std::vector<uint8_t> bytes;
      // Leaves before any note or Apply, so the object keeps the status it came with.
      if (!ParseHex(request, bytes, true))
        return ReportError(E_INVALIDARG, kSource, "RequestData is not hex text.", IEDDCommSilmulatorEntry::kIid);
      const uint32_t code = device->GetMemory().Write(address->first, address->second, bytes);
      // The echo is the request text as given, not the bytes formatted anew.
      outcome = code == 0 ? Outcome{csFinisched, 0, request} : Outcome{csError, static_cast<int32_t>(code), {}};
    } else {
      const ReadResult r = device->GetMemory().Read(address->first, address->second);
      outcome = r.errorCode == 0 ? Outcome{csFinisched, 0, ToHex(r.bytes, true)}
                                 : Outcome{csError, static_cast<int32_t>(r.errorCode), {}};
    }
    if (address) {
      device->Note(std::string("> simulator ") + (write ? "write" : "read") +
                   " slot=" + std::to_string(address->first) + " index=" + std::to_string(address->second) +
                   (write ? " data=" + request : std::string()));
    }
    device->Note("< simulator " + std::string(outcome.status == csFinisched ? "finished " + outcome.response
                                                                            : "error " + std::to_string(outcome.code)));

    // Tests for "not asynchronous", so an unexpected call type also ends here.
    if (callType != cctAsynchronous) {
      Apply(data, outcome);
      return S_OK;
    }
    // Must come before finish can run: without a loop it runs inside this call, and a later put
    // would overwrite the final status with csInProgress. The memory access is already done, so
    // later changes to the memory do not alter the result.
    kv::IgnoreFailed(data->put_CommandStatus(csInProgress), "put_CommandStatus");
    ComPtr<IEDDCommSilmulatorData> keep(data);
    // The closure owns a reference to the data object, so the caller may release its own before
    // the end arrives.
    auto finish = [keep, outcome, hold = ModuleHold()] {
      Apply(keep.Get(), outcome);
      // Looked up at the end rather than at the start, so a callback set after StartCommunication
      // returned is still called.
      ComPtr<IEDDCommSilmulatorCallBack> callback;
      kv::IgnoreFailed(keep->get_Callback(callback.ReleaseAndGetAddressOf()), "get_Callback");
      if (callback) kv::IgnoreFailed(callback->Finisched(keep.Get()), "Finisched");
    };
    MessageLoop* loop = MessageLoop::Current();
    const uint32_t latency = SimulatorLatency();
    if (!loop) {
      finish();
    } else if (latency == 0) {
      // Posting instead of calling lets StartCommunication return before the callback runs.
      loop->Post(finish);
    } else {
      // The id is known once StartTimer has returned, yet the closure needs it, so both share this
      // cell. The closure stops the timer first, which makes it fire once.
      auto timer = std::make_shared<TimerId>(0);
      *timer = loop->StartTimer(latency, [loop, timer, finish] {
        loop->StopTimer(*timer);
        finish();
      });
    }
    return S_OK;
  }
};

const ComClassInfo kClasses[] = {
    {CLSID_CommSimulatorData,
     "KvCommSimulator.CommunicationData.1",
     "KvCommSimulator.CommunicationData",
     "Simulated transmitter: communication data",
     &CreateComInstance<CommunicationData>,
     {}},
    {CLSID_CommSimulatorEntry,
     "KvCommSimulator.CommInterface.1",
     "KvCommSimulator.CommInterface",
     "Simulated transmitter: communication interface",
     &CreateComInstance<CommInterface>,
     {}},
};

}  // namespace

// Needs a transaction that is not null. A failed getter gives nullopt, while a getter that
// succeeds with a null index, block or slot leaves that part at the SimCommand default.
std::optional<SimCommand> ReadSimCommand(ICDDTransactionDef* transaction) {
  ComPtr<ICDDCommand> command;
  i_enumDDCommandClassType kind{};
  i_enumDDCommandOperationType operation{};
  SimCommand c;
  // The order matters: the command must be known to be there before its own getters are called.
  if (FAILED(transaction->get_Command(command.ReleaseAndGetAddressOf())) || !command ||
      FAILED(command->get_AddressKind(&kind)) || FAILED(command->get_Operation(&operation)) ||
      FAILED(command->get_Number(&c.number)))
    return std::nullopt;
  c.addressKind = kind;
  c.operation = operation;
  // A part of the address that cannot be read leaves the command unaddressable: with a default in
  // its place the simulator would answer for another slot or index.
  ComPtr<ICDDIndex> index;
  if (FAILED(command->get_Index(index.ReleaseAndGetAddressOf())) || (index && FAILED(index->get_Number(&c.index))))
    return std::nullopt;
  // Kind 1 is addressed by block and index, kind 0 by slot and index. For other kinds neither
  // block nor slot is asked for, so a failure there cannot spoil the command.
  if (c.addressKind == 1) {
    ComPtr<ICDDBlock> block;
    i_enumDDBlockType type{};
    if (FAILED(command->get_Block(block.ReleaseAndGetAddressOf())) ||
        (block && (FAILED(block->get_Type(&type)) || FAILED(block->get_Number(&c.blockNumber)))))
      return std::nullopt;
    if (block) c.blockType = type;
  }
  ComPtr<ICDDSlot> slot;
  if (c.addressKind == 0 &&
      (FAILED(command->get_Slot(slot.ReleaseAndGetAddressOf())) || (slot && FAILED(slot->get_Number(&c.slot)))))
    return std::nullopt;
  return c;
}

}  // namespace kv::devicesim

using kv::devicesim::kClasses;
KV_COM_SERVER(kClasses)
