#pragma once
// The communication bridge between the engine and the objects that talk to a device.
//
// The engine hands every bus transaction to the bridge; by its communication mode the bridge
// passes it to the main communication object (channel 1, installed by the client), to the
// simulator connector "KvDdModel.CommSimConnector" (channel 0, created on first use), to both
// (Monitor: the main object first, then the simulator), or to nobody (Default, ReflectOnly, or no
// channel to use: the reply is taken as given and its variables marked available). Each channel
// gets its own call-back (AsyncCallBack) for the frames of a transaction, the end of asynchronous
// ones and progress signals. The bridge also keeps the device's address description (named values,
// "BusAddress" among them) in step with the variable that holds the bus address.
//
// Ownership of transactions: a synchronous transaction stays the caller's; the channel sees it
// through a wrapper lent for the call. An asynchronous one is handed over when the bridge answers
// true (false leaves it to the caller, to be dropped): the channel works on a transaction of its
// own, which takes over the handed-over one's command, and keeps it alive through its wrapper;
// meanwhile the handed-over transaction keeps only its numbers. The end brings the channel's
// transaction back into the handed-over one (a copy: the channel may still look at its own), which
// the engine's AsyncExecuteTransactionEnd then applies and releases. An end that arrives while its
// start still runs is handed on at once, so the engine's start sees it ended.

#include <cstdint>
#include <memory>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/engine/EngineParts.h"
#include "platform/com/ErrorInfo.h"

class CDDDefinition;
class CDDNamedVariantSet;
class CWrapperRegistry;
class AsyncCallBack;

inline constexpr GUID CLSID_AsyncCallBack = kv::MakeGuid("{AF0103D2-5878-4310-A2B9-6218B5F8235A}");
// The simulator connector that channel 0 creates.
inline constexpr const char kCommSimConnectorProgId[] = "KvDdModel.CommSimConnector";

class CDDCommunicationBridge final : public CCommunicationBridge {
public:
  // With the context's registry (kept, not closed by the bridge), or with one of its own.
  explicit CDDCommunicationBridge(CWrapperRegistry* registry = nullptr);
  // Disconnects, then closes a registry of its own.
  ~CDDCommunicationBridge() override;
  CDDCommunicationBridge(const CDDCommunicationBridge&) = delete;
  CDDCommunicationBridge& operator=(const CDDCommunicationBridge&) = delete;

  // CCommunicationBridge
  void AttachContext(IEngineContext* context) override;
  bool QueryDisconnect() override;
  void Disconnect() override;
  CDDNamedVariantSet* GetAddressDescription() override;
  void PutAddressDescription(const CDDNamedVariantSet& set) override;
  bool ExecuteTransaction(int32_t access, CDDTransactionDef* transaction) override;
  bool AsyncExecuteTransaction(int32_t access, CDDTransactionDef* transaction) override;
  bool EstablishConnection() override;
  bool DisestablishConnection() override;
  bool IsOnline() override;
  void PutCommunicationMode(int32_t mode) override;
  int32_t GetCommunicationMode() override;

  // Installs the main communication object (also while detached); null removes it.
  void SetMainCommunicationObject(IDDCommunication* communication);
  // From the call-back of `channel`: the end of an asynchronous transaction.
  int32_t AsyncExecuteTransactionEnd(int32_t channel, int32_t access, ICDDTransactionDef* transaction);
  void CommunicationSignal(int32_t signal, ICDDTransactionDef* transaction);

  IEngineContext* Hub() const { return m_Hub; }
  CWrapperRegistry* Registry() const { return m_Registry.Get(); }
  bool Attached() const { return m_Hub && m_AddressSet; }

private:
  enum { kSimulator = 0, kMain = 1 };

  // Whether a channel can be used; channel 0 creates the simulator connector when missing.
  bool EnsureChannel(int32_t channel);
  bool FindBusAddressVariable();
  void PublishAddressDescription();
  void Reflect(CDDTransactionDef& transaction);
  // Starts the transaction asynchronously on a channel (see the header comment).
  bool StartOnChannel(int32_t channel, int32_t access, CDDTransactionDef* transaction);

  IEngineContext* m_Hub = nullptr;
  std::unique_ptr<CDDDefinition> m_BusAddress;
  kv::ComPtr<ICDDNamedVariantSet> m_Address;
  CDDNamedVariantSet* m_AddressSet = nullptr;  // inside m_Address
  int32_t m_Mode = i_brvMDefault;
  kv::ComPtr<IDDCommunication> m_Channels[2];
  kv::ComPtr<AsyncCallBack> m_CallBacks[2];
  kv::ComPtr<CWrapperRegistry> m_Registry;
  bool m_OwnsRegistry = false;

  // Asynchronous transactions between start and end: the copy a channel works on, the transaction
  // handed over by the engine (owned once the start has returned true) and whether the start
  // still runs.
  struct Pending {
    const CDDTransactionDef* channelCopy;
    CDDTransactionDef* transaction;
    bool starting;
  };
  std::vector<Pending> m_Pending;
};

// The call-back a channel gets: frames, ends and signals go to the bridge while it is attached.
class AsyncCallBack final : public kv::ComObject<AsyncCallBack, IDDCommunicationCallBack, ISupportErrorInfo> {
public:
  AsyncCallBack(CDDCommunicationBridge* bridge, int32_t channel);
  // The bridge's disconnect: no channel (-1) and no bridge from now on.
  void Detach() {
    m_Bridge = nullptr;
    m_Channel = -1;
  }

  HRESULT AsyncExecuteTransactionEnd(i_enumDDAccessType access, ICDDTransactionDef* transaction,
                                     i_enumDDBuiltinResponses* result) override;
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) override;
  HRESULT GetRequestFrame(ICDDTransactionDef* transaction, std::string* frame, bool* result) override;
  HRESULT SetRequestFrame(ICDDTransactionDef* transaction, const std::string& frame, bool* result) override;
  HRESULT GetReplyFrame(ICDDTransactionDef* transaction, std::string* frame, bool* result) override;
  HRESULT SetReplyFrame(ICDDTransactionDef* transaction, const std::string& frame, bool* result) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == IDDCommunicationCallBack::kIid ? S_OK : S_FALSE;
  }

private:
  HRESULT Frame(ICDDTransactionDef* transaction, bool build, bool request, std::string* out, const std::string& in,
                bool* result);

  CDDCommunicationBridge* m_Bridge;
  int32_t m_Channel;
};

// A bridge with a wrapper registry of its own, for callers without a context; the caller deletes
// it. Null when it cannot be made.
extern "C" CCommunicationBridge* GetCommunication();
