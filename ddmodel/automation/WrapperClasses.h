/*
 * Turns a model object and a WrapperLink into a COM object that forwards its interface to the
 * model. A wrapper class derives from PlainWrapper or ItemWrapper, whose ModelWrapperCore base
 * keeps the object pointer and the link and counts the owner in the registry. The public WrapCDD
 * creators and the internal NewWrapper overloads all end in MakeWrapper. The public ones check
 * their arguments, build the link and turn exceptions into an empty pointer, while NewWrapper lets
 * exceptions pass to its caller.
 */
#pragma once
// The two wrapper kinds, for the files that define wrapper classes.
//
//   class W_Enumerator final : public PlainWrapper<ICDDEnumerator, CDDEnumerator> {
//   public:
//     using PlainWrapper::PlainWrapper;
//     KV_DEFINE_MEMBERS(KV_ICDDEnumerator_MEMBERS)
//   };
//   KV_WRAPPER_MAKER(Enumerator, W_Enumerator)
//
// A plain wrapper answers IUnknown and its interface. An item wrapper (ItemWrapper) also answers
// ICDDObject, implements its members on the same object, and has the internal face
// IWrappedObject. KV_WRAPPER_MAKER defines the wrapper's maker (NewWrapper) and its two public
// creators (WrapCreators.h).

#include <new>
#include <type_traits>
#include <utility>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/MemberForwarding.h"
#include "ddmodel/automation/WrapCreators.h"
#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/Exceptions.h"

namespace kv::automation {

template <class Itf, class M>
class PlainWrapper : public kv::ComObject<PlainWrapper<Itf, M>, Itf>, public ModelWrapperCore<M> {
public:
  using Interface = Itf;
  using Model = M;
  // Link is forwarded so that a temporary link is moved into WrapperCore and a named one is
  // copied; each case has its own WrapperCore constructor.
  template <class Link>
  PlainWrapper(M* object, Link&& link) : ModelWrapperCore<M>(object, std::forward<Link>(link)) {}
};

// ICDDObject is listed once when it is Itf itself; for other interfaces ComVia names it as reached
// through Itf.
template <class Itf, class Self>
using ItemComObject = std::conditional_t<std::is_same_v<Itf, ICDDObject>, kv::ComObject<Self, ICDDObject>,
                                         kv::ComObject<Self, Itf, kv::ComVia<ICDDObject, Itf>>>;

// IWrappedObject does not depend on M, so ArgumentModel can reach the model of an item wrapper
// passed as a bare ICDDObject, whose ModelWrapperCore type it cannot name.
template <class Itf, class M>
class ItemWrapper : public ItemComObject<Itf, ItemWrapper<Itf, M>>, public ModelWrapperCore<M>, public IWrappedObject {
public:
  using Interface = Itf;
  using Model = M;
  template <class Link>
  ItemWrapper(M* object, Link&& link) : ModelWrapperCore<M>(object, std::forward<Link>(link)) {}

  // The check comes first because the raw pointer may dangle once the guard fails, for instance
  // after a loan has ended.
  CDDObject* GetWrappedObject() override { return this->Valid() ? this->Object() : nullptr; }

  // GetCopy is only declared here; its body follows the class.
  KV_DEFINE_MEMBERS(KV_ICDDObject_MEMBERS)
};

// A copy of the item, in a new wrapper of this wrapper's own interface owned by the copy alone.
template <class Itf, class M>
HRESULT ItemWrapper<Itf, M>::GetCopy(ICDDObject** copy) {
  if (!copy) return E_FAIL;
  return RunMember(*this, [&] {
    std::unique_ptr<CDDObject> object(this->Object()->GetObjectCopy());
    // A null copy or one of another class gives null here, and the unique_ptr then deletes
    // whatever was made.
    auto* typed = dynamic_cast<M*>(object.get());
    if (!typed) return E_FAIL;
    // The copy is its own owner, so its count starts at 1 and it is deleted with its last wrapper.
    // The guard is null because the copy depends on no loan or container: it stays usable after
    // this wrapper's guard fails.
    kv::ComPtr<Itf> wrapper = Wrap<Itf>(typed, WrapperLink{this->Link().registry, typed, nullptr});
    if (!wrapper) return E_FAIL;
    // Must follow the null check: until a wrapper has counted the copy, only the unique_ptr would
    // delete it.
    object.release();  // the registry owns it now
    *copy = wrapper.Detach();
    return S_OK;
  });
}

template <class W, class Link>
kv::ComPtr<typename W::Interface> MakeWrapper(typename W::Model* object, Link&& link) {
  if (!object) return {};
  // A failed allocation gives an empty pointer without running the constructor, so no owner is
  // counted. The constructor itself can still throw when the registry's table has to grow.
  return kv::ComPtr<typename W::Interface>(new (std::nothrow) W(object, std::forward<Link>(link)));
}

// The public creators' checks: an owned wrapper needs its owner, every wrapper its registry.
WrapperLink OwnedLink(CWrapperRegistry* registry, CDDPersistent* owner);
WrapperLink LentLink(CWrapperRegistry* registry, const CWrapperLoan& loan);

}  // namespace kv::automation

// Expand at global scope: the macro opens kv::automation itself and defines the WrapCDD creators
// outside it. The unnamed first parameter of NewWrapper only selects the overload; Wrap passes a
// typed null. When a WrapCDD creator returns empty, that call has not counted the owner.
#define KV_WRAPPER_MAKER(Name, W)                                                                                 \
  namespace kv::automation {                                                                                      \
  kv::ComPtr<ICDD##Name> NewWrapper(ICDD##Name*, CDD##Name* object, const WrapperLink& link) {                    \
    return MakeWrapper<W>(object, link);                                                                          \
  }                                                                                                               \
  kv::ComPtr<ICDD##Name> NewWrapper(ICDD##Name*, CDD##Name* object, WrapperLink&& link) {                         \
    return MakeWrapper<W>(object, std::move(link));                                                               \
  }                                                                                                               \
  }                                                                                                               \
  kv::ComPtr<ICDD##Name> WrapCDD##Name(CDD##Name* object, CWrapperRegistry* registry, CDDPersistent* owner) {     \
    if (!registry || !owner) return {};                                                                           \
    try {                                                                                                         \
      return kv::automation::MakeWrapper<W>(object, kv::automation::OwnedLink(registry, owner));                  \
    } catch (...) {                                                                                               \
      TraceCaughtFailure();                                                                                       \
      return {};                                                                                                  \
    }                                                                                                             \
  }                                                                                                               \
  kv::ComPtr<ICDD##Name> WrapCDD##Name(CDD##Name* object, CWrapperRegistry* registry, const CWrapperLoan& loan) { \
    if (!registry) return {};                                                                                     \
    try {                                                                                                         \
      return kv::automation::MakeWrapper<W>(object, kv::automation::LentLink(registry, loan));                    \
    } catch (...) {                                                                                               \
      TraceCaughtFailure();                                                                                       \
      return {};                                                                                                  \
    }                                                                                                             \
  }

// The wrapper class of an interface whose every member comes from its member list, and its maker.
#define KV_LISTED_WRAPPER(Kind, Name)                         \
  namespace kv::automation {                                  \
  class W_##Name final : public Kind<ICDD##Name, CDD##Name> { \
  public:                                                     \
    using Kind::Kind;                                         \
    KV_DEFINE_MEMBERS(KV_ICDD##Name##_MEMBERS)                \
  };                                                          \
  }                                                           \
  KV_WRAPPER_MAKER(Name, kv::automation::W_##Name)
// The model class must convert to CDDObject, as GetWrappedObject returns it as one.
#define KV_ITEM_WRAPPER(Name) KV_LISTED_WRAPPER(ItemWrapper, Name)
#define KV_PLAIN_WRAPPER(Name) KV_LISTED_WRAPPER(PlainWrapper, Name)
