#pragma once
// The frame of every compiled method body: a fresh built-in library object per run, bound to the
// run; the body's statements; the stop-flag check after each command; SaveValues at the end; an
// int thrown by the check ends the run with BI_ABORT. The library object is deleted on every way
// out, and any other exception passes to the engine.

#include <cstdint>
#include <optional>
#include <vector>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "devicepackage/runtime/ItemRecords.h"

class CDDMethod;
class CDDObject;
class CStrPP;
class IBRVBuiltinLibrary;
class IProcessingModel;

namespace devicepackage {

class PackageAttributeCalculation;

// What a body's statements see of their run.
class MethodRun {
public:
  MethodRun(PackageAttributeCalculation& package, IBRVBuiltinLibrary& library, int32_t access, CDDObject* object,
            bool isAbort)
      : m_Package(package), m_Library(library), m_Access(access), m_Object(object), m_IsAbort(isAbort) {}

  IBRVBuiltinLibrary& Library() { return m_Library; }
  int32_t Access() const { return m_Access; }
  CDDObject* Object() const { return m_Object; }
  bool IsAbort() const { return m_IsAbort; }
  // The name of item `id`, as the definition table holds it.
  CStrPP Name(int32_t id) const;

  // Sends the command named by item `id` (ReadCommand or WriteCommand), then checks the stop flag.
  void ReadCommand(int32_t id);
  void WriteCommand(int32_t id);
  // After a command: when the stop flag is set and the run is not an abort run, Abort(false) and
  // throw the int 0, which the frame turns into BI_ABORT.
  void CheckStop();
  // CheckStop in two steps, for a body that tidies up before it stops: whether the run must stop,
  // and the stop itself.
  bool StopRequested();
  [[noreturn]] void Stop();

  // What the device is owed for the item's device variable (OwedItemRecord, ItemRecords.h): the
  // engine's own state (ddmodel/engine/OwedToDevice.h), which the DTM saves and which every write
  // of the variable that the device takes settles; a stopped run leaves it as it is. Owe is false,
  // and nothing is owed, for a value the device cannot hold (NaN).
  std::optional<CDDCommonVariant> Owed(const OwedItemRecord& item) const;
  bool Owe(const OwedItemRecord& item, const CDDCommonVariant& value);
  // Reads variable `id` from the device with command `read` and answers what the device sent, or
  // nothing when the read failed. A reply never replaces a value that waits to be written, so the
  // variable's mark in the run's data set goes first; the data set then holds the device's value.
  // No stop-flag check.
  std::optional<CDDCommonVariant> ReadFromDevice(int32_t read, int32_t id);
  // Writes `value` to the device variable for a while: the device is owed `owed` from before the
  // write goes out and still after it, whether the device took it or not. False, with nothing
  // written, when `owed` cannot be owed. No stop-flag check.
  bool WriteForAWhile(const OwedItemRecord& item, const CDDCommonVariant& owed, const CDDCommonVariant& value);
  // Writes what the item is owed back to the device (through `via` first), each write checked;
  // nothing when it is owed nothing.
  void PutBack(const OwedItemRecord& item);
  // Marks variable `id` to be written in the run's own data set, also when the run stops: the
  // device may hold something else than the data set after a write whose outcome is not known.
  void MarkToBeWritten(int32_t id);
  // Marks MarkToBeWritten's variables again, after the end of a stopped run has put back what it
  // changed (the frame calls it once the library object is gone).
  void MarkAgain() const;

private:
  void Mark(int32_t id) const;
  IProcessingModel* Model() const;
  // The device variable `id` takes `value` with the built-in of the value's type.
  void Assign(int32_t id, const CDDCommonVariant& value);

  PackageAttributeCalculation& m_Package;
  IBRVBuiltinLibrary& m_Library;
  int32_t m_Access;
  CDDObject* m_Object;
  bool m_IsAbort;
  std::vector<int32_t> m_Marked;  // MarkToBeWritten's variables
};

// Runs one method body in the frame; the run's result (an enumDDBuiltinResponses value). Without a
// library object from the engine the run reports an evaluation error and ends with BI_ERROR.
int32_t RunMethodBody(PackageAttributeCalculation& package, const MethodRecord& record, int32_t access,
                      CDDMethod* method, CDDObject* object, bool isAbort);

}  // namespace devicepackage
