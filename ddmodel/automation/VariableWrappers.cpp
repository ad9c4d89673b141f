// Wrappers of variables, arrays and their common base.
#include "ddmodel/automation/WrapperClasses.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/variant/Variant.h"

namespace kv::automation {

class W_Variable final : public ItemWrapper<ICDDVariable, CDDVariable> {
public:
  using ItemWrapper::ItemWrapper;
  KV_DEFINE_MEMBERS(KV_ICDDVariable_MEMBERS)
};

// Written by hand because ValueGetMember accepts only getters without parameters, and this model
// function takes two. Both arguments are fixed here, so a client cannot choose them.
HRESULT W_Variable::get_IsLegalValue(bool* value) {
  if (!value) return E_FAIL;
  return RunMember(*this, [&] {
    *value = Object()->IsLegalValue(nullptr, ddvTUndefined);
    return S_OK;
  });
}

}  // namespace kv::automation

// Variable names its class explicitly because W_Variable is written out above.
KV_WRAPPER_MAKER(Variable, kv::automation::W_Variable)
KV_ITEM_WRAPPER(Array)
KV_PLAIN_WRAPPER(ObjectVariable)
