#pragma once
// The automation objects that the context's getters make over the engine's parts: the bridge
// (CComCommunication), the package information (CComInformation), a data set (CComStatus) and
// the error reporter (CComErrorHandler). Each holds its part without owning it and a guard that
// fails once the context has released its engine: every member then answers E_FAIL.
//
// QueryInterface answers only their own interfaces (and IUnknown). Result objects are wrappers
// that own new copies through the context's wrapper registry. Wrapper arguments must be this
// library's; a null or foreign one gives E_INVALIDARG. Null result slots give E_POINTER; an
// exception of the engine E_FAIL.

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/engine/EngineParts.h"

class CDDCommunicationBridge;
class CWrapperGuard;
class CWrapperRegistry;
class IDataSet;
class IPackageInformation;
class CProcessingModel;

// The guard every object made over the engine keeps: valid while the engine lives.
using EngineGuard = kv::ComPtr<CWrapperGuard>;

// IDDCommunication, IDDCommunicationManage and IDDCommunicationMarshal over the bridge.
// Initialize answers the success code 0x32. AsyncExecuteTransaction hands the bridge a copy of
// the caller's transaction, which stays the caller's.
kv::ComPtr<IDDCommunication> NewComCommunication(CDDCommunicationBridge* bridge, CWrapperRegistry* registry,
                                                 const EngineGuard& alive);
// IDDInformation and IDDOwedToDevice over the package's information object (every member E_FAIL
// without one). model: the engine's own processing model, whose owed items and state it hands out
// (none for null).
kv::ComPtr<IDDInformation> NewComInformation(IPackageInformation* information, CProcessingModel* model,
                                             const EngineGuard& alive);
// IDDStatus over one data set.
kv::ComPtr<IDDStatus> NewComStatus(IDataSet* dataSet, CWrapperRegistry* registry, const EngineGuard& alive);
// IDDError over the error reporter.
kv::ComPtr<IDDError> NewComErrorHandler(IBRVErrorReporter* reporter, const EngineGuard& alive);

// The success code of IDDCommunication::Initialize on the bridge's face.
[[gnu::visibility("hidden")]] inline constexpr HRESULT kInitializeAnswer = 0x32;
