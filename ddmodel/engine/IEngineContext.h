#pragma once
// The engine context hub as its parts and the device package see it (IEngineContext), and as the
// object-model context builds and tears it down (IEngineContextControl).
//
// The declaration order of the virtual operations is a binary contract with every device package:
// add nothing in between, change no signature.

#include <cstdint>

class CStrPP;
class IProcessingModel;
class IDataSet;
class IBRVAttributeCalculation;
class IBRVBuiltinLibrary;
class IPackageInformation;
class CCommunicationBridge;
class IBRVGUISink;
class IBRVErrorReporter;
class IBRVTracer;

// Errors of the engine: ECommonException numbers, all raised with the source kDdEngineErrorSource.
inline constexpr const char kDdEngineErrorSource[] = "KvDdModelStd.DLL";
// An engine object used before it is attached to (or assembled with) its engine context.
constexpr uint32_t DD_ENGINE_E_NOT_INITIALIZED = 1001;
// A library identifier without "::", or a second binding of the package's attribute calculation.
constexpr uint32_t DD_ENGINE_E_IDENTIFIER = 2001;
// A library that cannot be loaded, or an item that is missing or of the wrong kind.
constexpr uint32_t DD_ENGINE_E_NOT_FOUND = 2002;
// A function that the library does not export, or a registration before the catalog exists.
constexpr uint32_t DD_ENGINE_E_NO_EXPORT = 2003;
// A collection member, item-array element, record member or variable-list member that does not exist.
constexpr uint32_t DD_ENGINE_E_NO_MEMBER = 2004;
// Traced, never thrown: an element exit with nothing entered.
constexpr uint32_t DD_ENGINE_E_EXIT_NOTHING_ENTERED = 2006;
// Traced, never thrown: an executed element that is not the entered one.
constexpr uint32_t DD_ENGINE_E_NOT_ENTERED_ELEMENT = 2009;

// Throws ECommonException `number` (DD_ENGINE_E_NOT_INITIALIZED unless given) with the text
//   Object of type "<className>" is not yet initialized for processing call of "<operation>"!
[[noreturn]] void ThrowEngineNotInitialized(const char* className, const char* operation,
                                            uint32_t number = DD_ENGINE_E_NOT_INITIALIZED);

// Access types of the data sets.
constexpr int32_t DD_ACCESS_ONLINE = 0;
constexpr int32_t DD_ACCESS_OFFLINE = 1;

class IEngineContext {
public:
  virtual ~IEngineContext() = default;
  // A new built-in library object on every call; the caller owns it. Null while the built-in
  // library is not available. The access type is the caller's; the hub does not use it.
  [[nodiscard]] virtual IBRVBuiltinLibrary* GetBuiltinLibrary(int32_t access) = 0;
  virtual IProcessingModel* GetProcessingModel() = 0;
  // 0 gives the online data set, every other value the offline one.
  virtual IDataSet* GetDataSet(int32_t access) = 0;
  virtual CCommunicationBridge* GetCommunication() = 0;
  virtual IBRVGUISink* GetGUI() = 0;
  virtual IBRVErrorReporter* GetErrorReporter() = 0;
  virtual IBRVTracer* GetTracer() = 0;
  // Language code of user-visible texts ("en" at start).
  virtual const CStrPP& GetLanguage() = 0;
  // Stores a copy and passes it on to the user-interface sink when one is plugged in.
  virtual void SetLanguage(const CStrPP& language) = 0;
};

class IEngineContextControl : public IEngineContext {
public:
  // Binds the device package's information object and attaches every part (all must be plugged
  // in). Binding errors (2001 to 2003) reach the caller; nothing is stored or attached then.
  virtual void SetDeviceLibrary(const CStrPP& library) = 0;
  // Binds the package's attribute calculation in the processing model and builds the catalog.
  virtual bool InitProcessingModel() = 0;
  // True when every part agrees to be released; stops at the first refusal.
  virtual bool QueryDisconnect() = 0;
  virtual void Disconnect() = 0;
  // The built-in library identifier is only stored and reported.
  virtual void SetBuiltinLibraryName(const CStrPP& identifier) = 0;
  virtual const CStrPP& GetBuiltinLibraryName() = 0;
  // The parts are not owned by the hub.
  virtual void SetProcessingModel(IProcessingModel* model) = 0;
  // Access type 1 stores the offline data set, every other value the online one.
  virtual void SetDataSet(int32_t access, IDataSet* dataSet) = 0;
  virtual void SetCommunication(CCommunicationBridge* communication) = 0;
  virtual void SetGUI(IBRVGUISink* gui) = 0;
  virtual void SetErrorReporter(IBRVErrorReporter* reporter) = 0;
  virtual void SetTracer(IBRVTracer* tracer) = 0;
  // The information object bound by SetDeviceLibrary (owned by the hub), or null.
  virtual IPackageInformation* GetInformation() = 0;
};
