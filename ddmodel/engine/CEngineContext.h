#pragma once
// CEngineContext: the hub of one engine. Holds the parts that the object-model context plugs in
// (not owned), the device package's information object and the modules loaded to bind it (owned),
// and the language of user-visible texts; orders attaching and disconnecting of all parts.

#include <cstdint>
#include <memory>

#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/LibraryBinding.h"
#include "ddmodel/foundation/CStrPP.h"

// Makes a new built-in library object for the hub's GetBuiltinLibrary.
using BuiltinLibraryFactory = IBRVBuiltinLibrary* (*)(int32_t access);
// Installs the factory that every hub uses (null restores the default, the library's own
// GetBuiltinLibrary); tests install fakes.
void SetBuiltinLibraryFactory(BuiltinLibraryFactory factory);
BuiltinLibraryFactory GetBuiltinLibraryFactory();

class CEngineContext : public IEngineContextControl, public IEngineInternal {
public:
  static constexpr const char* kDefaultBuiltinLibraryName = "KvDdModelStd.DLL::GetBuiltinLibrary";
  static constexpr const char* kDefaultLanguage = "en";

  CEngineContext();
  // Deletes the information object first (its code lives in the device package), then releases
  // every loaded module. The parts are left to whoever created them.
  ~CEngineContext() override;
  CEngineContext(const CEngineContext&) = delete;
  CEngineContext& operator=(const CEngineContext&) = delete;

  // IEngineContext
  [[nodiscard]] IBRVBuiltinLibrary* GetBuiltinLibrary(int32_t access) override;
  IProcessingModel* GetProcessingModel() override { return m_ProcessingModel; }
  IDataSet* GetDataSet(int32_t access) override { return access != 0 ? m_OfflineDataSet : m_OnlineDataSet; }
  CCommunicationBridge* GetCommunication() override { return m_Communication; }
  IBRVGUISink* GetGUI() override { return m_GUI; }
  IBRVErrorReporter* GetErrorReporter() override { return m_ErrorReporter; }
  IBRVTracer* GetTracer() override { return m_Tracer; }
  const CStrPP& GetLanguage() override { return m_Language; }
  void SetLanguage(const CStrPP& language) override;

  // IEngineContextControl. SetDeviceLibrary, QueryDisconnect and Disconnect need every part
  // plugged in, InitProcessingModel the processing model: a missing part raises error 1001
  // naming the operation, before anything is called or changed.
  void SetDeviceLibrary(const CStrPP& library) override;
  bool InitProcessingModel() override;
  bool QueryDisconnect() override;
  void Disconnect() override;
  void SetBuiltinLibraryName(const CStrPP& identifier) override { m_BuiltinLibraryName = identifier; }
  const CStrPP& GetBuiltinLibraryName() override { return m_BuiltinLibraryName; }
  void SetProcessingModel(IProcessingModel* model) override { m_ProcessingModel = model; }
  void SetDataSet(int32_t access, IDataSet* dataSet) override;
  void SetCommunication(CCommunicationBridge* communication) override { m_Communication = communication; }
  void SetGUI(IBRVGUISink* gui) override { m_GUI = gui; }
  void SetErrorReporter(IBRVErrorReporter* reporter) override { m_ErrorReporter = reporter; }
  void SetTracer(IBRVTracer* tracer) override { m_Tracer = tracer; }
  IPackageInformation* GetInformation() override { return m_Information.get(); }

  // IEngineInternal: the data sets and processing model plugged in, as the engine's own classes.
  CDataSet& GetEngineDataSet(int32_t access) override;
  CProcessingModel& GetEngineProcessingModel() override;

  // The device library as passed to SetDeviceLibrary (empty before).
  const CStrPP& GetDeviceLibrary() const { return m_DeviceLibrary; }
  // The modules loaded for the hub.
  CLibraryModuleCache& GetLoadedLibraries() { return m_LoadedLibraries; }

private:
  void RequireAllParts(const char* operation) const;

  CStrPP m_BuiltinLibraryName;
  CStrPP m_DeviceLibrary;
  CCommunicationBridge* m_Communication = nullptr;
  IBRVGUISink* m_GUI = nullptr;
  IBRVErrorReporter* m_ErrorReporter = nullptr;
  IDataSet* m_OfflineDataSet = nullptr;
  IDataSet* m_OnlineDataSet = nullptr;
  IProcessingModel* m_ProcessingModel = nullptr;
  IBRVTracer* m_Tracer = nullptr;
  std::unique_ptr<IPackageInformation> m_Information;
  CStrPP m_Language;
  CLibraryModuleCache m_LoadedLibraries;
};

// A new hub with the defaults (language "en", the standard built-in library identifier); the caller
// owns it. Null when it cannot be allocated.
[[nodiscard]] IEngineContextControl* CreateEngineContext();
