// Wrappers of the item groupings (records, collections, item arrays, variable lists, domains and
// programs) and of their parts (members, elements, variable items).
#include "ddmodel/automation/WrapperClasses.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace kv::automation {

class W_VariableItem final : public PlainWrapper<ICDDVariableItem, CDDVariableItem> {
public:
  using PlainWrapper::PlainWrapper;
  KV_DEFINE_MEMBERS(KV_ICDDVariableItem_MEMBERS)
};

namespace {
bool HoldsVariable(const void* item, uintptr_t variable) {
  return reinterpret_cast<uintptr_t>(static_cast<const CDDVariableItem*>(item)->getcVariable()) == variable;
}
}  // namespace

// The variable's wrapper lasts while the item holds this very variable; the wrappers of its parts
// only until the item's variable changes (a put may drop a part).
HRESULT W_VariableItem::get_Variable(ICDDVariable** value) {
  if (!value) return E_FAIL;
  return RunMember(*this, [&] {
    CDDVariable* variable = Object()->getVariable();
    WrapperLink link = PartLink();
    link.guard = CWrapperGuard::Condition(std::move(link.guard), &HoldsVariable, Object(),
                                          reinterpret_cast<uintptr_t>(variable));
    kv::ComPtr<ICDDVariable> wrapper = Wrap<ICDDVariable>(variable, std::move(link));
    if (auto* core = dynamic_cast<WrapperCore*>(wrapper.Get()))
      core->WatchPartsBy(Object()->getVariableChangeCounter());
    *value = wrapper.Detach();
    return S_OK;
  });
}

}  // namespace kv::automation

KV_ITEM_WRAPPER(Record)
KV_ITEM_WRAPPER(Collection)
KV_ITEM_WRAPPER(ItemArray)
KV_ITEM_WRAPPER(VariableList)
KV_PLAIN_WRAPPER(Member)
KV_PLAIN_WRAPPER(Element)
KV_WRAPPER_MAKER(VariableItem, kv::automation::W_VariableItem)
KV_ITEM_WRAPPER(Domain)
KV_ITEM_WRAPPER(Program)
