// The wrapper of ICDDObject itself: any item, seen only through the object base.
#include "ddmodel/automation/WrapperClasses.h"

namespace kv::automation {

class W_Object final : public ItemWrapper<ICDDObject, CDDObject> {
public:
  using ItemWrapper::ItemWrapper;
};

}  // namespace kv::automation

KV_WRAPPER_MAKER(Object, kv::automation::W_Object)
