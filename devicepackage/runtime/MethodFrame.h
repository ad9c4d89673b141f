#pragma once
// The frame of every compiled method body: a fresh built-in library object per run, bound to the
// run; the body's statements; the stop-flag check after each command; SaveValues at the end; an
// int thrown by the check ends the run with BI_ABORT. The library object is deleted on every way
// out, and any other exception passes to the engine.

#include <cstdint>
#include <optional>
#include <vector>

#include "devicepackage/runtime/ItemRecords.h"

class CDDMethod;
class CDDObject;
class CStrPP;
class IBRVBuiltinLibrary;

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

  // What the run owes the device and the DTM keeps with its saved data: the value of variable
  // `id` in the offline data set while it is marked to be written there. Read and set in the data
  // set directly: the built-ins work in the run's own data set, their assignments never mark a
  // local variable, their reads store the variable again (which takes a local variable's mark
  // away), and the end of a stopped run puts back what the run changed.
  std::optional<int32_t> Owed(int32_t id) const;
  // Marks variable `id` to be written in the run's own data set, also when the run stops: the
  // device may hold something else than the data set after a write whose outcome is not known.
  void MarkToBeWritten(int32_t id);
  // Marks MarkToBeWritten's variables again, after the end of a stopped run has put back what it
  // changed (the frame calls it once the library object is gone).
  void MarkAgain() const;
  void Owe(int32_t id, int32_t value);
  void Settle(int32_t id);

private:
  void Mark(int32_t id) const;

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
