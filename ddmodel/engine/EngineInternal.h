#pragma once
// What the engine's own parts share and nothing outside the engine uses.

#include <cstdint>

#include "ddmodel/engine/EngineParts.h"

class CStrPP;
class CDataSet;
class CProcessingModel;
class IEngineContext;
class IPackageInformation;

// The object errors the processing model reports (ReportObjectError): a variable that cannot be read,
// one that is not valid, cannot be written or whose write was refused, an unknown menu item, a
// display item that is no variable, an edit item of the wrong kind, a write-as-one not all checked.
inline constexpr int32_t kObjectErrorCannotRead = 1;
inline constexpr int32_t kObjectErrorNotValid = 3;
inline constexpr int32_t kObjectErrorCannotWrite = 4;
inline constexpr int32_t kObjectErrorWriteRefused = 5;
inline constexpr int32_t kObjectErrorUnknownMenuItem = 7;
inline constexpr int32_t kObjectErrorDisplayItemNotVariable = 8;
inline constexpr int32_t kObjectErrorEditItemKind = 9;
inline constexpr int32_t kObjectErrorNotAllChecked = 11;

// The hub's face for the engine's own parts: what they reach of each other beyond the published
// interfaces (the data sets' dependency records and method backups, the processing model's unit
// table, the package's information object). A hub without this face, or a data set or processing
// model of another make plugged into the hub, makes these calls fail with error 1001 instead of
// quietly doing without the feature.
class IEngineInternal {
public:
  // The package's information object (null before a package is bound).
  virtual IPackageInformation* GetInformation() = 0;
  // The engine's own data set of the access type (0 online, else offline) and processing model.
  virtual CDataSet& GetEngineDataSet(int32_t access) = 0;
  virtual CProcessingModel& GetEngineProcessingModel() = 0;

protected:
  ~IEngineInternal() = default;
};

// The hub's engine-internal face. ECommonException 1001 naming `operation` when the hub is null or
// has none.
IEngineInternal& EngineInternalOf(IEngineContext* context, const char* operation);

// Switches the error reporter silent for its lifetime and restores the setting it had, also when
// an exception passes. Nothing without a reporter.
class SilentReporterScope {
public:
  explicit SilentReporterScope(IBRVErrorReporter* reporter) : m_Reporter(reporter) {
    if (m_Reporter) {
      m_Previous = m_Reporter->GetSilentMode();
      m_Reporter->SetSilentMode(true);
    }
  }
  ~SilentReporterScope() {
    if (m_Reporter) m_Reporter->SetSilentMode(m_Previous);
  }
  SilentReporterScope(const SilentReporterScope&) = delete;
  SilentReporterScope& operator=(const SilentReporterScope&) = delete;

private:
  IBRVErrorReporter* m_Reporter;
  bool m_Previous = false;
};

// Throws ECommonException DD_ENGINE_E_NO_MEMBER, source "KvDdModelStd.DLL": "\"<name>\" is not
// existent!" (a collection member, item-array element or record member the container does not hold).
[[noreturn]] void ThrowNoMember(const CStrPP& name);
