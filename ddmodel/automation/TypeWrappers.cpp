// Wrappers of a variable's type system: types, sub types, enumerators, bit enumerators, string
// options, dedicated values, status, output-status and variable classes, bit arrays.
#include "ddmodel/automation/WrapperClasses.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDStringOption.h"
#include "ddmodel/variables/CDDType.h"
#include "platform/variant/Variant.h"

namespace kv::automation {

class W_BitArray final : public PlainWrapper<ICDDBitArray, CDDBitArray> {
public:
  using PlainWrapper::PlainWrapper;
  KV_DEFINE_MEMBERS(KV_ICDDBitArray_MEMBERS)
};

// Written by hand because the bit is handed out as text, while the flag templates store a bool or
// a number. The null slot is refused before RunMember, as in those templates.
HRESULT W_BitArray::get_At(int32_t index, std::string* value) {
  if (!value) return E_FAIL;
  return RunMember(*this, [&] {
    // The size is read on every call, after RunMember has found the wrapper valid. With 8 bits the
    // indexes 0 to 7 pass, while 8 and -1 answer E_INVALIDARG and leave the caller's string as it
    // was.
    if (index < 0 || index >= Object()->GetArraySize()) return E_INVALIDARG;
    // Replaces the whole text the caller's string held with one character.
    value->assign(1, Object()->GetAt(index) ? '1' : '0');
    return S_OK;
  });
}

}  // namespace kv::automation

KV_PLAIN_WRAPPER(Type)
KV_PLAIN_WRAPPER(SubType)
KV_PLAIN_WRAPPER(Enumerator)
KV_PLAIN_WRAPPER(BitEnumerator)
KV_PLAIN_WRAPPER(StringOption)
KV_PLAIN_WRAPPER(DedicatedValue)
KV_PLAIN_WRAPPER(StatusClass)
KV_PLAIN_WRAPPER(OutputStatusClass)
KV_PLAIN_WRAPPER(VariableClass)
KV_WRAPPER_MAKER(BitArray, kv::automation::W_BitArray)
