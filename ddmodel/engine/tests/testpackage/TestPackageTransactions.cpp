// Transaction references (transaction number, command) behind an opaque owner, for sources that
// want one without including the transaction-definition header.

#include "ddmodel/engine/tests/testpackage/TestPackageInternal.h"
#include "ddmodel/items/CDDTransactionDef.h"

namespace testpackage {

TransactionRefPtr MakeTransactionRef(int32_t number, const CDDDefinition& command) {
  return TransactionRefPtr(new CDDTransactionRef(number, command));
}

void TransactionRefDeleter::operator()(CDDTransactionRef* reference) const { delete reference; }

}  // namespace testpackage
