/*
 * Creates default-constructed model objects for automation clients and hands each one out in a
 * wrapper that owns it. The class list expands into one creating method per model class, and all
 * of them end in the same template, NewObject. The factory's only state is the wrapper registry,
 * which goes into every link it makes. The class is local to this unit, so callers get it through
 * CreateTypesFactory.
 */
#include "ddmodel/automation/TypesFactory.h"

#include <memory>
#include <new>

#include "ddmodel/automation/WrapperClasses.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDStringOption.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace kv::automation {
namespace {

class BRVPBTypesFactory final : public kv::ComObject<BRVPBTypesFactory, IBRVPBTypesFactory> {
public:
  explicit BRVPBTypesFactory(CWrapperRegistry* registry) : m_Registry(registry) {}

// The template argument is deduced from the type of the result slot, so the interface alone
// selects the model class that is constructed.
#define KV_DEFINE_NEW_OBJECT(Name) \
  HRESULT NewCDD##Name(ICDD##Name** result) override { return NewObject(result); }
  KV_TYPES_FACTORY_CLASSES(KV_DEFINE_NEW_OBJECT)
#undef KV_DEFINE_NEW_OBJECT

private:
  // A new default object of the interface's class in a wrapper that owns it. An object that
  // cannot be allocated gives a null result (S_OK); a constructor that throws gives E_FAIL.
  template <class Itf>
  HRESULT NewObject(Itf** result) {
    if (!result) return E_FAIL;
    try {
      // The nothrow form covers only the storage of the object itself; an allocation that throws
      // inside the constructor still reaches the catch below.
      std::unique_ptr<ModelOf<Itf>> object(new (std::nothrow) ModelOf<Itf>());
      // The object is passed twice, as the thing wrapped and as its own owner, because it is not
      // part of a larger object.
      kv::ComPtr<Itf> wrapper = Wrap<Itf>(object.get(), WrapperLink{m_Registry, object.get(), nullptr});
      // Until a wrapper exists the unique_ptr remains the owner, so a null wrapper leaves the
      // object to be deleted here. Releasing is tied to success because two owners would delete it
      // twice.
      if (wrapper) object.release();  // the registry owns it now
      *result = wrapper.Detach();
      return S_OK;
    } catch (...) {
      TraceCaughtFailure();
      return E_FAIL;
    }
  }

  kv::ComPtr<CWrapperRegistry> m_Registry;
};

}  // namespace
}  // namespace kv::automation

kv::ComPtr<IBRVPBTypesFactory> CreateTypesFactory(CWrapperRegistry* registry) {
  // Refused here so that NewObject can put the registry into its links without checking it.
  if (!registry) return {};
  return kv::ComPtr<IBRVPBTypesFactory>(new kv::automation::BRVPBTypesFactory(registry));
}
