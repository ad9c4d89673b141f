#pragma once
// What the test package's sources share among themselves (not for its users).

#include <cstdint>
#include <memory>

#include "ddmodel/engine/tests/testpackage/TestPackage.h"

class CDDDefinition;
class CDDObject;
class CDDTransactionRef;
class IEngineContext;

namespace testpackage {

// Counts a new package object / a destroyed one (and tells the release hook).
void NoteCreated();
void NoteReleased(const char* what);

// Throws ECommonException E_FAIL with the source "KvTestPackage" and the text.
[[noreturn]] void ThrowPackageError(const char* text);

// The compiled body of method `methodId`, run for `object` (may be null) on the data set of
// `access`; answers the run's result (an enumDDBuiltinResponses value).
int32_t RunMethodBody(IEngineContext& context, int32_t access, int32_t methodId, const CDDDefinition* method,
                      CDDObject* object, bool isAbort);

// A transaction reference (transaction number, command).
struct TransactionRefDeleter {
  void operator()(CDDTransactionRef* reference) const;
};
using TransactionRefPtr = std::unique_ptr<CDDTransactionRef, TransactionRefDeleter>;
TransactionRefPtr MakeTransactionRef(int32_t number, const CDDDefinition& command);

}  // namespace testpackage
