#pragma once
// CFDT12BO: the DTM main object that a frame creates for every instance of this DTM. It does none
// of the DTM's own work: it finds the device family of its sub device type in the registry, creates
// the family's business object on first need, keeps its interfaces and forwards every FDT call to
// it; it persists a small property set of its own in which the business object's private data
// travels as DTM data text; and before a sub device type is known it answers GetInformation with
// the device types of every family joined into one document.
//
// QueryInterface: IUnknown and IDispatch (answered with IFDT12BO) come from the object itself and
// create nothing. Any other id first makes sure the business object exists. The main object's own
// interfaces (and IPersist, their base) are always its own, so the set it answers never shrinks
// once a business object exists; any other id is asked of the business object, whose
// IPersistStream and IInternalFDT12Util are refused (the private-data interface is the main
// object's way to its business object, not one of the DTM's interfaces).
//
// Loading: a saved DTM comes back whole or not at all. Every value is read and checked, and the
// business object of the loaded family takes the private data, before a property is stored; a
// refused load or put of InternalDtmData leaves the object as it was (a business object made for
// it goes again). A DTM that holds its data already (started by InitNew, loaded, or running) refuses
// another with E_UNEXPECTED and no message. Damaged data, or data the business object refuses,
// fails with an error record, and the frame hears "Fatal Error initializing a dtm from persistant
// data." at once, or with the next Environment (which then answers False) when the load came
// before the frame's container.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fdtmain/BusinessInterfaces.h"
#include "fdtmain/FdtMainInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/com/Persist.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/variant/Variant.h"

namespace kv::fdtmain {

// The id that stands for IDispatch; the main object answers it with IFDT12BO.
[[gnu::visibility("hidden")]] inline constexpr IID kIidDispatch =
    ::kv::MakeGuid("{00020400-0000-0000-C000-000000000046}");

// The message the frame receives when a stored DTM cannot get its private data back.
inline constexpr const char* kRestoreFailedMessage = "Fatal Error initializing a dtm from persistant data.";
// The error record of a load or restore refused because the DTM holds its data already.
inline constexpr const char* kAlreadyInitialisedMessage =
    "The DTM holds its data already: a saved DTM loads only into a new one.";

// The business object's private data in a text of InternalDtmData: nullopt when the text is no
// DTM data text the encoder makes, carried through UTF-8 unchanged.
std::optional<std::vector<uint8_t>> PrivateDataOf(const std::string& dtmDataText);

// The sub device type of a device-type document, found textually: the value of the first
// "subDeviceType" followed by "=" and a quoted value (either quote); nullopt when there is none.
std::optional<std::string> SubDeviceTypeOf(std::string_view deviceTypeDocument);

template <class... I>
struct InterfaceList {
  template <class Derived>
  using Object = ComObject<Derived, I...>;
  static constexpr bool Contains(REFIID iid) { return ((iid == I::kIid) || ...); }
};

// The main object's own interfaces, in the order of its interface table.
using MainObjectInterfaces =
    InterfaceList<IFDT12BO, IDtm, IDtmActiveXInformation, IDtmChannel, IDtmDiagnosis, IDtmDocumentation,
                  IDtmImportExport, IDtmInformation, IDtmOnlineDiagnosis, IDtmOnlineParameter, IDtmParameter,
                  IFdtEvents, IPersistPropertyBag, IPersistStreamInit, IPersistStorage, IFdtCommunicationEvents>;

class CFDT12BO final : public MainObjectInterfaces::Object<CFDT12BO> {
public:
  CFDT12BO();

  // IFDT12BO
  HRESULT get_MajorVersion(int32_t* value) override;
  HRESULT put_MajorVersion(int32_t value) override;
  HRESULT get_MinorVersion(int32_t* value) override;
  HRESULT put_MinorVersion(int32_t value) override;
  HRESULT get_FDTClassName(std::string* value) override;
  HRESULT put_FDTClassName(const std::string& value) override;
  HRESULT get_SubDeviceType(std::string* value) override;
  HRESULT put_SubDeviceType(const std::string& value) override;
  HRESULT get_InternalDtmData(std::string* value) override;
  HRESULT put_InternalDtmData(const std::string& value) override;

  // IDtm
  HRESULT Environment(const std::string& systemTag, IFdtContainer* container, VARIANT_BOOL* result) override;
  HRESULT InitNew(const std::string& deviceType, VARIANT_BOOL* result) override;
  HRESULT Config(const std::string& userInformation, VARIANT_BOOL* result) override;
  HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override;
  HRESULT PrepareToRelease(VARIANT_BOOL* result) override;
  HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override;
  HRESULT ReleaseCommunication(VARIANT_BOOL* result) override;
  HRESULT PrepareToDelete(VARIANT_BOOL* result) override;
  HRESULT SetLanguage(int32_t languageId, VARIANT_BOOL* result) override;
  HRESULT GetFunctions(const std::string& operationState, std::string* result) override;
  HRESULT InvokeFunctionRequest(const std::string& invokeId, const std::string& functionCall,
                                VARIANT_BOOL* result) override;
  HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override;
  // IDtmActiveXInformation
  HRESULT GetActiveXGuid(const std::string& functionCall, std::string* result) override;
  HRESULT GetActiveXProgId(const std::string& functionCall, std::string* result) override;
  // IDtmChannel
  HRESULT GetChannels(ChannelCollectionFdtView** channels) override;
  // IDtmDiagnosis
  HRESULT Verify(VARIANT_BOOL* result) override;
  HRESULT InitCompare(const std::string& systemTag, VARIANT_BOOL* result) override;
  HRESULT Compare(VARIANT_BOOL* result) override;
  HRESULT ReleaseCompare(VARIANT_BOOL* result) override;
  // IDtmDocumentation
  HRESULT GetDocumentation(const std::string& functionCall, std::string* result) override;
  // IDtmImportExport: a header of the main object's properties before the business object's data;
  // an import the business object does not take leaves the properties as they were.
  HRESULT Import(IStream* stream, VARIANT_BOOL* result) override;
  HRESULT Export(IStream* stream, VARIANT_BOOL* result) override;
  // IDtmInformation: the merged information of every family while no sub device type is known.
  HRESULT GetInformation(std::string* result) override;
  // IDtmOnlineDiagnosis
  HRESULT Compare(std::string* result) override;
  HRESULT GetDeviceStatus(std::string* result) override;
  // IDtmOnlineParameter
  HRESULT CancelAction(const std::string& invokeId, VARIANT_BOOL* result) override;
  HRESULT DownloadRequest(const std::string& invokeId, const std::string& parameterPath, VARIANT_BOOL* result) override;
  HRESULT UploadRequest(const std::string& invokeId, const std::string& parameterPath, VARIANT_BOOL* result) override;
  // IDtmParameter
  HRESULT GetParameters(const std::string& parameterPath, std::string* result) override;
  HRESULT SetParameters(const std::string& parameterPath, const std::string& xmlDocument,
                        VARIANT_BOOL* result) override;
  // IFdtEvents
  HRESULT OnChildParameterChanged(const std::string& systemTag) override;
  HRESULT OnParameterChanged(const std::string& systemTag, const std::string& parameter) override;
  HRESULT OnLockDataSet(const std::string& systemTag, const std::string& userName) override;
  HRESULT OnUnlockDataSet(const std::string& systemTag, const std::string& userName, VARIANT_BOOL* result) override;
  // IFdtCommunicationEvents
  HRESULT OnAbort(const std::string& communicationReference) override;
  HRESULT OnConnectResponse(const std::string& invokeId, const std::string& response) override;
  HRESULT OnDisconnectResponse(const std::string& invokeId, const std::string& response) override;
  HRESULT OnTransactionResponse(const std::string& invokeId, const std::string& response) override;

  // IPersist, IPersistPropertyBag, IPersistStreamInit, IPersistStorage
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* errorLog) override;
  HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAllProperties) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, bool clearDirty) override;
  HRESULT GetSizeMax(uint64_t* size) override;
  HRESULT InitNew(IStorage* storage) override;
  HRESULT Load(IStorage* storage) override;
  HRESULT Save(IStorage* storage, bool sameAsLoad) override;
  HRESULT SaveCompleted(IStorage* storage) override;
  HRESULT HandsOffStorage() override;

  // True when a business object exists and accepted its first Environment; creates it first
  // when a sub device type or ProgID makes that possible. Every forwarder starts with it.
  bool EnsureBusinessObject();

  struct Rule;

protected:
  ~CFDT12BO() override;
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override;

private:
  // Replaces FDTClassName by the ProgID of the family of the sub device type, when one has it.
  void LookupProgId();
  bool ParseSubDeviceType(const std::string& deviceType);
  // Hands the private data (decoded from its DTM data text; nullopt when the text is not one the
  // encoder makes) to the business object, created for it when none is held. S_OK when it takes
  // it; otherwise the object is as it was (a business object made here is released) and the
  // answer is E_UNEXPECTED (it holds its data already) or E_FAIL, with the error record for `iid`
  // and, for E_FAIL, the message to the frame.
  HRESULT RestorePrivateData(const std::optional<std::vector<uint8_t>>& data, REFIID iid);
  // "Fatal Error initializing a dtm from persistant data." to the frame, or kept for the next
  // Environment while no container is held.
  void TellRestoreFailure();
  // A load refused before it stored anything: the message to the frame (with the business object's
  // reason, when it gives one), and `hr` with the error record of the message; the object stays as
  // it was.
  HRESULT RefuseLoad(REFIID iid, HRESULT hr = E_FAIL, const std::string& reason = {});
  std::string RestoreFailureMessage() const;
  // Reads the five tagged values of a stream; with `whole`, nothing may follow them.
  HRESULT LoadStream(IStream* stream, REFIID iid, bool whole);
  // Stores the values read by a load (one per property, none for a property the bag lacks),
  // converted to their properties' types, once the business object has taken the private data;
  // refuses the load, storing nothing, when a value does not convert or the restore is refused.
  HRESULT StoreLoaded(const std::optional<Variant> (&values)[5], REFIID iid);
  // Asks the container for IDtmEvents and calls `send` with it, when it answers (an exception is
  // ignored). False when no container is held.
  bool TellFrame(const std::function<HRESULT(IDtmEvents*)>& send);
  HRESULT GetMergedInformation(std::string* result);

  // The forwarder: the rule's steps, then call(business object's interface).
  template <class I, class Out, class Call>
  HRESULT Forward(const Rule& rule, Out* out, Call&& call);

  // The persisted properties by number, as their typed get and put see them; the put takes a value
  // of the property's type.
  HRESULT GetProperty(int32_t id, Variant& value);
  HRESULT PutProperty(int32_t id, const Variant& value);

  BusinessInterfaces business_;
  VARIANT_BOOL environmentAccepted_ = VARIANT_TRUE;
  ComPtr<IFdtContainer> container_;
  std::optional<std::string> systemTag_;
  std::optional<std::string> fdtClassName_;
  std::optional<std::string> subDeviceType_;
  int32_t majorVersion_ = 0;
  int32_t minorVersion_ = 0;
  bool requiresSave_ = true;
  bool restoreFailureUntold_ = false;  // a failed restore the frame has not heard of yet
  std::string restoreFailureReason_;   // the business object's reason for the last refusal
};

}  // namespace kv::fdtmain
