/*
 * Connects the seven parts of an engine and binds them to one device package. The parts are
 * plugged in through setters first; SetDeviceLibrary then resolves the package's information
 * object and attaches the parts, and InitProcessingModel passes the remembered library on to the
 * processing model. QueryDisconnect and Disconnect both run from the processing model to the
 * tracer, so that tracing ends last. The built-in library factory is shared by all hubs of the
 * process, while modules and information object belong to a single hub.
 */
#include "ddmodel/engine/CEngineContext.h"

#include <new>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/builtins/IBRVBuiltinLibrary.h"

namespace {

// The library's own export; the access type is not used to choose the object.
IBRVBuiltinLibrary* LibraryBuiltinLibrary(int32_t) { return ::GetBuiltinLibrary(); }

BuiltinLibraryFactory g_BuiltinLibraryFactory = &LibraryBuiltinLibrary;

}  // namespace

void SetBuiltinLibraryFactory(BuiltinLibraryFactory factory) {
  g_BuiltinLibraryFactory = factory ? factory : &LibraryBuiltinLibrary;
}

BuiltinLibraryFactory GetBuiltinLibraryFactory() { return g_BuiltinLibraryFactory; }

CEngineContext::CEngineContext() : m_BuiltinLibraryName(kDefaultBuiltinLibraryName), m_Language(kDefaultLanguage) {}

CEngineContext::~CEngineContext() {
  // The information object's code lives in the device package: delete it while that is loaded.
  m_Information.reset();
  m_LoadedLibraries.Clear();
}

IBRVBuiltinLibrary* CEngineContext::GetBuiltinLibrary(int32_t access) { return g_BuiltinLibraryFactory(access); }

void CEngineContext::SetLanguage(const CStrPP& language) {
  m_Language = language;
  // Only a sink that is already plugged in is told; SetGUI itself passes no language on.
  if (m_GUI) m_GUI->SetLanguageIdentifier(m_Language);
}

void CEngineContext::SetDataSet(int32_t access, IDataSet* dataSet) {
  if (access == DD_ACCESS_OFFLINE) {
    m_OfflineDataSet = dataSet;
  } else {
    m_OnlineDataSet = dataSet;
  }
}

void CEngineContext::RequireAllParts(const char* operation) const {
  if (!m_Tracer || !m_ErrorReporter || !m_ProcessingModel || !m_Communication || !m_OfflineDataSet ||
      !m_OnlineDataSet || !m_GUI) {
    ThrowEngineNotInitialized("CEngineContext", operation);
  }
}

void CEngineContext::SetDeviceLibrary(const CStrPP& library) {
  RequireAllParts("SetDeviceLibrary");
  CStrPP identifier(library);
  // A library "Device.dll" gives "Device.dll::GetInformation".
  identifier << "::GetInformation";
  const auto getInformation = ResolveLibraryFunctionAs<GetInformationFunc>(identifier, m_LoadedLibraries);
  // A second binding replaces the first information object instead of leaking it.
  m_Information.reset(getInformation());
  // Stored after the binding, so that an exception from it leaves the previous library name and
  // information object in place.
  m_DeviceLibrary = library;

  // The information object must be bound by now: the processing model reads the device name from
  // it while attaching, and asks the tracer, attached before it, whether it is connected.
  m_Tracer->AttachContext(this);
  m_ErrorReporter->AttachContext(this);
  m_ProcessingModel->AttachContext(this);
  m_Communication->AttachContext(this);
  m_OfflineDataSet->AttachContext(this);
  m_OnlineDataSet->AttachContext(this);
  m_GUI->AttachContext(this);
}

bool CEngineContext::InitProcessingModel() {
  if (!m_ProcessingModel) ThrowEngineNotInitialized("CEngineContext", "InitProcessingModel");
  return m_ProcessingModel->InitializeAttributeCalculation(m_DeviceLibrary);
}

bool CEngineContext::QueryDisconnect() {
  RequireAllParts("QueryDisconnect");
  // The first refusal ends the chain and the later parts are not asked. Asking can change state:
  // the processing model leaves an entered object and answers false, so a repeated call may
  // succeed.
  return m_ProcessingModel->QueryDisconnect() && m_Communication->QueryDisconnect() && m_GUI->QueryDisconnect() &&
         m_OfflineDataSet->QueryDisconnect() && m_OnlineDataSet->QueryDisconnect() &&
         m_ErrorReporter->QueryDisconnect() && m_Tracer->QueryDisconnect();
}

void CEngineContext::Disconnect() {
  RequireAllParts("Disconnect");
  m_ProcessingModel->Disconnect();
  m_Communication->Disconnect();
  m_GUI->Disconnect();
  m_OfflineDataSet->Disconnect();
  m_OnlineDataSet->Disconnect();
  m_ErrorReporter->Disconnect();
  m_Tracer->Disconnect();
}

CDataSet& CEngineContext::GetEngineDataSet(int32_t access) {
  // The one place where the engine meets its data sets as its own class: a data set of another
  // make fails loudly here.
  auto* own = dynamic_cast<CDataSet*>(GetDataSet(access));
  if (!own)
    ThrowEngineNotInitialized("CEngineContext", access != DD_ACCESS_ONLINE ? "OfflineDataSet" : "OnlineDataSet");
  return *own;
}

CProcessingModel& CEngineContext::GetEngineProcessingModel() {
  auto* own = dynamic_cast<CProcessingModel*>(m_ProcessingModel);
  if (!own) ThrowEngineNotInitialized("CEngineContext", "ProcessingModel");
  return *own;
}

IEngineInternal& EngineInternalOf(IEngineContext* context, const char* operation) {
  auto* internal = dynamic_cast<IEngineInternal*>(context);
  if (!internal) ThrowEngineNotInitialized("CEngineContext", operation);
  return *internal;
}

// The nothrow form covers the hub's own memory; an exception from a member's construction still
// reaches the caller.
IEngineContextControl* CreateEngineContext() { return new (std::nothrow) CEngineContext(); }
