#pragma once
// The FDT 1.2 interfaces between a frame application and a DTM, as plain C++ interfaces.
// Members stand in their slot order. Texts go in as `const std::string&` and come out through
// `std::string*`; Booleans are VARIANT_BOOL (true -1, false 0), results through
// `VARIANT_BOOL*`. The persistence interfaces a frame uses are those of platform/com/Persist.h.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

struct IStream;
class Variant;

// As platform/variant/Variant.h declares it (a repeated alias declaration is allowed).
using VARIANT_BOOL = int16_t;

struct IFdtContainer;
struct IFdtCommunication;
struct IFdtChannel;

// ============================================================ DTM side

struct IDtm : IUnknown {
  KV_INTERFACE_ID("{036D1481-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT Environment(const std::string& systemTag, IFdtContainer* container, VARIANT_BOOL* result) = 0;
  virtual HRESULT InitNew(const std::string& deviceType, VARIANT_BOOL* result) = 0;
  virtual HRESULT Config(const std::string& userInformation, VARIANT_BOOL* result) = 0;
  virtual HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) = 0;
  virtual HRESULT PrepareToRelease(VARIANT_BOOL* result) = 0;
  virtual HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) = 0;
  virtual HRESULT ReleaseCommunication(VARIANT_BOOL* result) = 0;
  virtual HRESULT PrepareToDelete(VARIANT_BOOL* result) = 0;
  virtual HRESULT SetLanguage(int32_t languageId, VARIANT_BOOL* result) = 0;
  virtual HRESULT GetFunctions(const std::string& operationState, std::string* result) = 0;
  virtual HRESULT InvokeFunctionRequest(const std::string& invokeId, const std::string& functionCall,
                                        VARIANT_BOOL* result) = 0;
  virtual HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) = 0;
};

struct IDtmActiveXInformation : IUnknown {
  KV_INTERFACE_ID("{036D1480-387B-11D4-86E1-00E0987270B9}");
  // The control's class id without braces, or empty.
  virtual HRESULT GetActiveXGuid(const std::string& functionCall, std::string* result) = 0;
  virtual HRESULT GetActiveXProgId(const std::string& functionCall, std::string* result) = 0;
};

// The frame's view of a DTM's channel collection.
struct ChannelCollectionFdtView : IUnknown {
  KV_INTERFACE_ID("{E4F31A10-45BF-11D4-BBB3-0060080993FF}");
  // key: the channel's key text or its position (1 .. Count).
  virtual HRESULT get_Item(const Variant& key, IFdtChannel** channel) = 0;
  virtual HRESULT get_Count(int32_t* count) = 0;
  // An enumerator over the channels.
  virtual HRESULT get_NewEnum(IUnknown** enumerator) = 0;
};

struct IDtmChannel : IUnknown {
  KV_INTERFACE_ID("{036D1489-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT GetChannels(ChannelCollectionFdtView** channels) = 0;
};

struct IDtmDiagnosis : IUnknown {
  KV_INTERFACE_ID("{036D1476-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT Verify(VARIANT_BOOL* result) = 0;
  virtual HRESULT InitCompare(const std::string& systemTag, VARIANT_BOOL* result) = 0;
  virtual HRESULT Compare(VARIANT_BOOL* result) = 0;
  virtual HRESULT ReleaseCompare(VARIANT_BOOL* result) = 0;
};

struct IDtmDocumentation : IUnknown {
  KV_INTERFACE_ID("{036D147C-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT GetDocumentation(const std::string& functionCall, std::string* result) = 0;
};

struct IDtmImportExport : IUnknown {
  KV_INTERFACE_ID("{036D148E-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT Import(IStream* stream, VARIANT_BOOL* result) = 0;
  virtual HRESULT Export(IStream* stream, VARIANT_BOOL* result) = 0;
};

struct IDtmInformation : IUnknown {
  KV_INTERFACE_ID("{036D147F-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT GetInformation(std::string* result) = 0;
};

struct IDtmOnlineDiagnosis : IUnknown {
  KV_INTERFACE_ID("{036D1477-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT Compare(std::string* result) = 0;
  virtual HRESULT GetDeviceStatus(std::string* result) = 0;
};

struct IDtmOnlineParameter : IUnknown {
  KV_INTERFACE_ID("{036D1483-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT CancelAction(const std::string& invokeId, VARIANT_BOOL* result) = 0;
  virtual HRESULT DownloadRequest(const std::string& invokeId, const std::string& parameterPath,
                                  VARIANT_BOOL* result) = 0;
  virtual HRESULT UploadRequest(const std::string& invokeId, const std::string& parameterPath,
                                VARIANT_BOOL* result) = 0;
};

struct IDtmParameter : IUnknown {
  KV_INTERFACE_ID("{036D147D-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT GetParameters(const std::string& parameterPath, std::string* result) = 0;
  virtual HRESULT SetParameters(const std::string& parameterPath, const std::string& xmlDocument,
                                VARIANT_BOOL* result) = 0;
};

struct IFdtEvents : IUnknown {
  KV_INTERFACE_ID("{036D1478-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT OnChildParameterChanged(const std::string& systemTag) = 0;
  virtual HRESULT OnParameterChanged(const std::string& systemTag, const std::string& parameter) = 0;
  virtual HRESULT OnLockDataSet(const std::string& systemTag, const std::string& userName) = 0;
  virtual HRESULT OnUnlockDataSet(const std::string& systemTag, const std::string& userName, VARIANT_BOOL* result) = 0;
};

// What a communication channel answers to the requests of IFdtCommunication.
struct IFdtCommunicationEvents : IUnknown {
  KV_INTERFACE_ID("{036D1485-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT OnAbort(const std::string& communicationReference) = 0;
  virtual HRESULT OnConnectResponse(const std::string& invokeId, const std::string& response) = 0;
  virtual HRESULT OnDisconnectResponse(const std::string& invokeId, const std::string& response) = 0;
  virtual HRESULT OnTransactionResponse(const std::string& invokeId, const std::string& response) = 0;
};

struct IFdtChannel : IUnknown {
  KV_INTERFACE_ID("{036D1488-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT GetChannelParameters(const std::string& parameterPath, const std::string& protocolId,
                                       std::string* result) = 0;
  virtual HRESULT GetChannelPath(std::string* result) = 0;
  virtual HRESULT SetChannelParameters(const std::string& parameterPath, const std::string& protocolId,
                                       const std::string& xmlDocument, VARIANT_BOOL* result) = 0;
};

// ============================================================ frame side

// The frame's event sink for its DTMs. Fire and forget: a DTM does not rely on the results.
struct IDtmEvents : IUnknown {
  KV_INTERFACE_ID("{F15BA42E-BBF1-42ED-8009-7F664A002CFB}");
  virtual HRESULT OnErrorMessage(const std::string& systemTag, const std::string& message) = 0;
  virtual HRESULT OnProgress(const std::string& systemTag, const std::string& title, int16_t percent,
                             VARIANT_BOOL show) = 0;
  virtual HRESULT OnUploadFinished(const std::string& invokeId, VARIANT_BOOL success) = 0;
  virtual HRESULT OnDownloadFinished(const std::string& invokeId, VARIANT_BOOL success) = 0;
  virtual HRESULT OnFunctionChanged(const std::string& systemTag) = 0;
  virtual HRESULT OnOnlineStateChanged(const std::string& systemTag, VARIANT_BOOL online) = 0;
  virtual HRESULT OnPreparedToRelease(const std::string& systemTag) = 0;
  virtual HRESULT OnPreparedToReleaseCommunication(const std::string& systemTag) = 0;
  virtual HRESULT OnInvokedFunctionFinished(const std::string& invokeId, VARIANT_BOOL success) = 0;
  virtual HRESULT OnParameterChanged(const std::string& systemTag, const std::string& parameter) = 0;
  virtual HRESULT OnApplicationClosed(const std::string& invokeId) = 0;
  virtual HRESULT OnChannelFunctionChanged(const std::string& systemTag, const std::string& channelPath) = 0;
  // Asks the frame to print the function that the function-call document names.
  virtual HRESULT OnPrint(const std::string& systemTag, const std::string& functionCall) = 0;
};

// The container a DTM receives with IDtm::Environment.
struct IFdtContainer : IUnknown {
  KV_INTERFACE_ID("{036D1487-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT SaveRequest(const std::string& systemTag, VARIANT_BOOL* result) = 0;
  // True: the DTM now holds the project's lock on its data set.
  virtual HRESULT LockDataSet(const std::string& systemTag, VARIANT_BOOL* result) = 0;
  virtual HRESULT UnlockDataSet(const std::string& systemTag, VARIANT_BOOL* result) = 0;
  // The folder of the FDT XML schemas.
  virtual HRESULT GetXmlSchemaPath(std::string* result) = 0;
};

struct IDtmDialog : IUnknown {
  KV_INTERFACE_ID("{15C19931-6161-11D4-A0A9-005004011A04}");
  // Shows a user-message document; the answer holds an FDTUserMessage element with
  // `resultMessage` and, for a value input, an fdt:Variant element with the value.
  virtual HRESULT UserDialog(const std::string& systemTag, const std::string& userMessage, std::string* answer) = 0;
};

struct IFdtTopology : IUnknown {
  KV_INTERFACE_ID("{55D4E79A-51F6-4A18-9EA1-3C308ABE300B}");
  // The DTM of that tag, kept locked by the frame until ReleaseDtmForSystemTag.
  virtual HRESULT GetDtmForSystemTag(const std::string& systemTag, IUnknown** dtm) = 0;
  virtual HRESULT ReleaseDtmForSystemTag(const std::string& systemTag, VARIANT_BOOL* result) = 0;
};

struct IFdtBulkData : IUnknown {
  KV_INTERFACE_ID("{036D148D-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT GetProjectRelatedPath(const std::string& systemTag, std::string* path) = 0;
  virtual HRESULT GetInstanceRelatedPath(const std::string& systemTag, std::string* path) = 0;
};

struct IFdtActiveX : IUnknown {
  KV_INTERFACE_ID("{5959F485-2C51-4A55-80A7-DD3C45D8BAF2}");
  // Asks the frame to open the user interface of the function the document names.
  virtual HRESULT OpenActiveXControlRequest(const std::string& systemTag, const std::string& functionCall,
                                            VARIANT_BOOL* result) = 0;
  virtual HRESULT CloseActiveXControlRequest(const std::string& invokeId, VARIANT_BOOL* result) = 0;
};

struct IFdtAuditTrail : IUnknown {
  KV_INTERFACE_ID("{036D1479-387B-11D4-86E1-00E0987270B9}");
  virtual HRESULT StartTransaction(const std::string& systemTag, VARIANT_BOOL* result) = 0;
  virtual HRESULT AuditTrailEvent(const std::string& systemTag, const std::string& document) = 0;
  virtual HRESULT EndTransaction(const std::string& systemTag, VARIANT_BOOL* result) = 0;
};

// A communication channel. True from a request means the channel took it and will answer
// through the callback's IFdtCommunicationEvents; false means it did not.
struct IFdtCommunication : IUnknown {
  KV_INTERFACE_ID("{039ECFC4-9CA8-44E6-944D-B37F288A34D8}");
  virtual HRESULT ConnectRequest(IFdtCommunicationEvents* callback, const std::string& invokeId,
                                 const std::string& protocolId, const std::string& request, VARIANT_BOOL* result) = 0;
  virtual HRESULT DisconnectRequest(const std::string& invokeId, const std::string& request, VARIANT_BOOL* result) = 0;
  virtual HRESULT TransactionRequest(const std::string& invokeId, const std::string& request, VARIANT_BOOL* result) = 0;
  virtual HRESULT Abort(const std::string& communicationReference) = 0;
  virtual HRESULT GetSupportedProtocols(std::string* result) = 0;
  virtual HRESULT SequenceBegin(const std::string& document, VARIANT_BOOL* result) = 0;
  virtual HRESULT SequenceStart(const std::string& document, VARIANT_BOOL* result) = 0;
  virtual HRESULT SequenceEnd(const std::string& document, VARIANT_BOOL* result) = 0;
};

// The face of a DTM's user-interface control that the frame hosts.
struct IDtmActiveXControl : IUnknown {
  KV_INTERFACE_ID("{41245C27-A013-49DA-BFDA-C91909A4053F}");
  // True when the control is ready.
  virtual HRESULT Init(const std::string& invokeId, const std::string& functionCall, IUnknown* dtm,
                       VARIANT_BOOL* result) = 0;
  // True when the frame may release the control now.
  virtual HRESULT PrepareToRelease(VARIANT_BOOL* result) = 0;
};
