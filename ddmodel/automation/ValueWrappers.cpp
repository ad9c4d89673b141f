// Wrappers of the model's small value types: tagged and named values, definitions, references
// and object pointers.
#include "ddmodel/automation/WrapperClasses.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "platform/variant/Variant.h"

namespace kv::automation {

// Reading and writing through a Variant are not exact inverses: an UnsignedLong of 4294967295 is
// read as -1, and writing -1 back fails.
class W_CommonVariant final : public PlainWrapper<ICDDCommonVariant, CDDCommonVariant> {
public:
  using PlainWrapper::PlainWrapper;
  KV_DEFINE_MEMBERS(KV_ICDDCommonVariant_MEMBERS)
};

HRESULT W_CommonVariant::get_ValueAsVariant(Variant* value) {
  if (!value) return E_FAIL;
  // The conversion reports no errors, so a value the model refuses to read arrives as an empty
  // Variant together with S_OK.
  return RunMember(*this, [&] {
    *value = CDDCommonVariantToVariant(*Object());
    return S_OK;
  });
}

// Converted for the value's present kind; a Null value stays Null.
HRESULT W_CommonVariant::put_ValueAsVariant(const Variant& value) {
  // The target kind is taken from the object at each write, and the write itself can change it. A
  // Byte given 200 becomes an Integer, and the next number written makes it a Long.
  return RunMember(*this, [&] {
    CDDCommonVariant converted;
    // Converting into a local first keeps the object untouched on failure. The specific conversion
    // error is replaced by E_FAIL, so writing "abc" to a Long gives E_FAIL and the old number
    // stays.
    if (FAILED(VariantToCDDCommonVariant(value, Object()->getVariantType(), converted))) return E_FAIL;
    *Object() = converted;
    return S_OK;
  });
}

class W_NamedVariant final : public PlainWrapper<ICDDNamedVariant, CDDNamedVariant> {
public:
  using PlainWrapper::PlainWrapper;
  KV_DEFINE_MEMBERS(KV_ICDDNamedVariant_MEMBERS)
};

// The named value itself is the value.
HRESULT W_NamedVariant::get_Value(ICDDCommonVariant** value) {
  if (!value) return E_FAIL;
  // Relies on the named variant being derived from the common variant: the same object is wrapped
  // again through its base, with this wrapper's part link.
  return RunMember(*this, [&] { return StorePart<W_NamedVariant, ICDDCommonVariant>(*this, Object(), value); });
}

// Suits classes whose member list is covered by the forwarding templates. A Method entry in a list
// only declares its member, so such a class needs a body of its own, as the two classes above
// have.
#define KV_VALUE_WRAPPER(Name)                                        \
  class W_##Name final : public PlainWrapper<ICDD##Name, CDD##Name> { \
  public:                                                             \
    using PlainWrapper::PlainWrapper;                                 \
    KV_DEFINE_MEMBERS(KV_ICDD##Name##_MEMBERS)                        \
  };
KV_VALUE_WRAPPER(Definition)
KV_VALUE_WRAPPER(Reference)
KV_VALUE_WRAPPER(ReferencePath)
KV_VALUE_WRAPPER(ObjectPtr)

}  // namespace kv::automation

KV_WRAPPER_MAKER(CommonVariant, kv::automation::W_CommonVariant)
KV_WRAPPER_MAKER(NamedVariant, kv::automation::W_NamedVariant)
KV_WRAPPER_MAKER(Definition, kv::automation::W_Definition)
KV_WRAPPER_MAKER(Reference, kv::automation::W_Reference)
KV_WRAPPER_MAKER(ReferencePath, kv::automation::W_ReferencePath)
KV_WRAPPER_MAKER(ObjectPtr, kv::automation::W_ObjectPtr)
