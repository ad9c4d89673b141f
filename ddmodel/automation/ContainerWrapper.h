#pragma once
// One wrapper for the model's lists and sets (CDDCommonList, CDDCommonSet with number or text
// keys). Each list or set interface is one instantiation:
//   KV_CONTAINER_WRAPPER(DefinitionList, Definition)
//
// Element wrappers are views of the stored element with the container wrapper's registry and
// owner; they also watch the container's change counter, so that once its elements have changed
// (added, removed, replaced, assigned, read) they answer E_FAIL instead of reading an element
// that moved or is gone.

#include <string>
#include <type_traits>
#include <vector>

#include "ddmodel/automation/WrapperClasses.h"
#include "platform/variant/EnumVariant.h"
#include "platform/variant/Variant.h"

namespace kv::automation {

template <class M>
concept SetContainer = requires {
  M::kTextKeyed;
};

template <class M>
constexpr bool TextKeyed() {
  if constexpr (SetContainer<M>)
    return M::kTextKeyed;
  else
    return false;
}

template <class Itf, class M, class ElemItf>
class ContainerWrapper : public PlainWrapper<Itf, M> {
public:
  using Element = typename M::value_type;
  using Key = std::conditional_t<TextKeyed<M>(), const std::string&, int32_t>;
  using PlainWrapper<Itf, M>::PlainWrapper;

  HRESULT get__NewEnum(IUnknown** value) override {
    if (!value) return E_FAIL;
    return RunMember(*this, [&] {
      std::vector<Variant> items;
      items.reserve(static_cast<size_t>(this->Object()->getCount()));
      const WrapperLink link = ElementLink();
      auto add = [&](Element& element) {
        kv::ComPtr<ElemItf> wrapper = Wrap<ElemItf>(&element, link);
        if (!wrapper) throw std::bad_alloc();
        items.emplace_back(static_cast<IUnknown*>(wrapper.Get()));
      };
      if constexpr (SetContainer<M>) {
        for (auto& pair : *this->Object()) add(pair.second);
      } else {
        for (Element& element : *this->Object()) add(element);
      }
      kv::ComPtr<IEnumVARIANT> enumerator = kv::CreateEnumVariant(std::move(items));
      return enumerator->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(value));
    });
  }

  HRESULT get_Count(int32_t* value) override {
    if (!value) return E_FAIL;
    return RunMember(*this, [&] {
      *value = this->Object()->getCount();
      return S_OK;
    });
  }

  // A bad position or a missing key is no error: S_OK with a null result.
  HRESULT get_Item(Key key, ElemItf** value) override {
    if (!value) return E_FAIL;
    return RunMember(*this, [&] {
      Element* element = nullptr;
      if constexpr (TextKeyed<M>())
        element = this->Object()->getItem(TextIn(key));
      else
        element = this->Object()->getItem(key);
      *value = Wrap<ElemItf>(element, ElementLink()).Detach();
      return S_OK;
    });
  }

  HRESULT Insert(ElemItf* element) override {
    return RunMember(*this, [&] {
      const Element* item = ArgumentModel(element);
      if (!item) return E_FAIL;
      if constexpr (SetContainer<M>)
        this->Object()->Insert(*item);
      else
        this->Object()->Add(*item, -1, -1);
      return S_OK;
    });
  }

  HRESULT Remove(ElemItf* element) override {
    return RunMember(*this, [&] {
      const Element* item = ArgumentModel(element);
      if (!item) return E_FAIL;
      this->Object()->Remove(*item);
      return S_OK;
    });
  }

protected:
  // Elements fail once the container's elements change.
  WrapperLink ElementLink() const { return WatchedPartLink(*this, this->Object()->getChangeStamp()); }
};

template <class Itf, class M, class ElemItf>
class ListWrapper : public ContainerWrapper<Itf, M, ElemItf> {
public:
  using ContainerWrapper<Itf, M, ElemItf>::ContainerWrapper;

  HRESULT FindFirst(ElemItf* element, int32_t* index) override {
    if (!index) return E_FAIL;
    return RunMember(*this, [&] {
      const auto* item = ArgumentModel(element);
      if (!item) return E_FAIL;
      *index = this->Object()->FindFirst(*item, -1);
      return S_OK;
    });
  }
};

template <class Itf, class M, class ElemItf>
class NumberSetWrapper : public ContainerWrapper<Itf, M, ElemItf> {
public:
  using ContainerWrapper<Itf, M, ElemItf>::ContainerWrapper;

  // Whether an element with the argument's key is stored; nothing else is compared.
  HRESULT IsInSet(ElemItf* element, bool* result) override {
    if (!result) return E_FAIL;
    return RunMember(*this, [&] {
      const auto* item = ArgumentModel(element);
      if (!item) return E_FAIL;
      *result = this->Object()->IsInSet(*item);
      return S_OK;
    });
  }
};

template <class Itf, class M, class ElemItf>
class TextSetWrapper : public ContainerWrapper<Itf, M, ElemItf> {
public:
  using ContainerWrapper<Itf, M, ElemItf>::ContainerWrapper;

  HRESULT IsInSet(const std::string& key, bool* result) override {
    if (!result) return E_FAIL;
    return RunMember(*this, [&] {
      *result = this->Object()->IsInSet(TextIn(key));
      return S_OK;
    });
  }
};

template <class M>
struct ContainerKindOf {
  template <class Itf, class ElemItf>
  using Wrapper = std::conditional_t<
      !SetContainer<M>, ListWrapper<Itf, M, ElemItf>,
      std::conditional_t<TextKeyed<M>(), TextSetWrapper<Itf, M, ElemItf>, NumberSetWrapper<Itf, M, ElemItf>>>;
};

}  // namespace kv::automation

// The wrapper class of ICDD<Name> (a list or set of elements shown as ICDD<Elem>) and its maker.
#define KV_CONTAINER_WRAPPER(Name, Elem)                                                               \
  namespace kv::automation {                                                                           \
  class W_##Name final : public ContainerKindOf<CDD##Name>::template Wrapper<ICDD##Name, ICDD##Elem> { \
  public:                                                                                              \
    using Base = ContainerKindOf<CDD##Name>::template Wrapper<ICDD##Name, ICDD##Elem>;                 \
    using Model = CDD##Name;                                                                           \
    using Base::Base;                                                                                  \
    KV_DEFINE_Compare(Name)                                                                            \
  };                                                                                                   \
  }                                                                                                    \
  KV_WRAPPER_MAKER(Name, kv::automation::W_##Name)
