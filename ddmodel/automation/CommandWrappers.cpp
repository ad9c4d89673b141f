// Wrappers of the device-communication model: commands, blocks, connections, transaction
// definitions, transactions, data items, slots, indexes and response codes.
#include "ddmodel/automation/WrapperClasses.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/items/CDDTransactionDef.h"

namespace kv::automation {

class W_TransactionDef final : public PlainWrapper<ICDDTransactionDef, CDDTransactionDef> {
public:
  using PlainWrapper::PlainWrapper;
  KV_DEFINE_MEMBERS(KV_ICDDTransactionDef_MEMBERS)
};

// The very object as a command.
HRESULT W_TransactionDef::get_Command(ICDDCommand** value) {
  if (!value) return E_FAIL;
  return RunMember(*this, [&] { return StorePart<W_TransactionDef, ICDDCommand>(*this, Object(), value); });
}

}  // namespace kv::automation

KV_ITEM_WRAPPER(Command)
KV_ITEM_WRAPPER(Block)
KV_ITEM_WRAPPER(Connection)
KV_WRAPPER_MAKER(TransactionDef, kv::automation::W_TransactionDef)
KV_PLAIN_WRAPPER(Transaction)
KV_PLAIN_WRAPPER(DataItem)
KV_PLAIN_WRAPPER(Slot)
KV_PLAIN_WRAPPER(Index)
KV_PLAIN_WRAPPER(ResponseCode)
KV_PLAIN_WRAPPER(ResponseCodes)
KV_PLAIN_WRAPPER(ResponseCodeSpecifier)
