#pragma once
// The implementing side of member lists (MemberForms.h): KV_DEFINE_MEMBERS(list) inside a wrapper
// class defines every member of the list as one call of its form's forwarding template. The class
// provides `Model` (its model class), Object() (the model object), Valid() and PartLink()
// (WrapperCore.h); the accessors named in the list are members of Model or of a base of it.
//
// Every forwarding template keeps the conventions of the automation members: E_FAIL for a null
// result slot, for a wrapper that may no longer touch its object and for any exception; the
// result slot receives a value only on success.

#include <string>
#include <type_traits>
#include <utility>

#include "ddmodel/automation/MemberForms.h"
#include "ddmodel/automation/VariantConversion.h"
#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"

#define KV_MEMBER_DEFINE(form, ...) KV_DEFINE_##form(__VA_ARGS__)
#define KV_DEFINE_MEMBERS(list) list(KV_MEMBER_DEFINE)

#define KV_DEFINE_Compare(Name)                                          \
  HRESULT CompareToCDD##Name(ICDD##Name* other, bool* result) override { \
    return ::kv::automation::CompareMember(*this, other, result);        \
  }
#define KV_DEFINE_TextGet(Prop, acc) \
  HRESULT get_##Prop(std::string* value) override { return ::kv::automation::TextGetMember(*this, &Model::acc, value); }
#define KV_DEFINE_TextPut(Prop, acc)                                   \
  HRESULT put_##Prop(const std::string& value) override {              \
    return ::kv::automation::TextPutMember(*this, &Model::acc, value); \
  }
#define KV_DEFINE_FlagGet(Prop, acc) \
  HRESULT get_##Prop(bool* value) override { return ::kv::automation::ValueGetMember(*this, &Model::acc, value); }
#define KV_DEFINE_FlagPut(Prop, acc) \
  HRESULT put_##Prop(bool value) override { return ::kv::automation::ValuePutMember(*this, &Model::acc, value); }
#define KV_DEFINE_ValueGet(Prop, Type, acc) \
  HRESULT get_##Prop(Type* value) override { return ::kv::automation::ValueGetMember(*this, &Model::acc, value); }
#define KV_DEFINE_ValuePut(Prop, Type, acc) \
  HRESULT put_##Prop(Type value) override { return ::kv::automation::ValuePutMember(*this, &Model::acc, value); }
#define KV_DEFINE_ObjectGet(Prop, Itf, acc) \
  HRESULT get_##Prop(Itf** value) override { return ::kv::automation::ObjectGetMember(*this, &Model::acc, value); }
#define KV_DEFINE_ObjectAt(Prop, Itf, acc)                                     \
  HRESULT get_##Prop(int32_t index, Itf** value) override {                    \
    return ::kv::automation::ObjectAtMember(*this, &Model::acc, index, value); \
  }
#define KV_DEFINE_ElementAt(Prop, Itf, acc, container)                                             \
  HRESULT get_##Prop(int32_t index, Itf** value) override {                                        \
    return ::kv::automation::ElementAtMember<&Model::container>(*this, &Model::acc, index, value); \
  }
#define KV_DEFINE_HeldGet(Prop, Itf, acc, counter)                                      \
  HRESULT get_##Prop(Itf** value) override {                                            \
    return ::kv::automation::HeldGetMember(*this, &Model::acc, &Model::counter, value); \
  }
#define KV_DEFINE_ArgumentPut(Prop, Itf, put) \
  HRESULT put_##Prop(Itf* value) override { return ::kv::automation::ArgumentPutMember(*this, &Model::put, value); }
#define KV_DEFINE_VariantPut(Prop, get, put)                                           \
  HRESULT put_##Prop(const Variant& value) override {                                  \
    return ::kv::automation::VariantPutMember(*this, &Model::get, &Model::put, value); \
  }
#define KV_DEFINE_FlagAt(Prop, Index, lo, hi, acc)                                   \
  HRESULT get_##Prop(Index which, bool* value) override {                            \
    return ::kv::automation::FlagAtMember(*this, &Model::acc, lo, hi, which, value); \
  }
#define KV_DEFINE_BitAt(Prop, Index, lo, hi, acc)                                   \
  HRESULT get_##Prop(Index which, Index* value) override {                          \
    return ::kv::automation::BitAtMember(*this, &Model::acc, lo, hi, which, value); \
  }
#define KV_DEFINE_Method(name, parameters) HRESULT name parameters override;
// The six container members come from the container wrapper templates (ContainerWrapper.h).
#define KV_DEFINE_List(Elem)
#define KV_DEFINE_NumberSet(Elem)
#define KV_DEFINE_TextSet(Elem)

namespace kv::automation {

// Runs a member's work: E_FAIL for a wrapper that may no longer touch its object and for any
// exception, else what the work answers.
template <class Self, class Work>
HRESULT RunMember(const Self& self, Work&& work) noexcept {
  if (!self.Valid()) return E_FAIL;
  try {
    return work();
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

// Stores an object result: a new wrapper of the part with the wrapper's part link (null part:
// null result).
template <class Self, class Itf>
HRESULT StorePart(const Self& self, ModelOf<Itf>* part, Itf** value) {
  *value = WrapPart<Itf>(part, self).Detach();
  return S_OK;
}

template <class Self, class Itf>
HRESULT CompareMember(Self& self, Itf* other, bool* result) {
  if (!result) return E_FAIL;
  return RunMember(self, [&] {
    auto* theirs = ArgumentModel(other);
    if (!theirs) return E_FAIL;
    // As the argument's class: an item wrapper compares as an ICDDObject by the virtual comparison.
    const std::remove_pointer_t<decltype(theirs)>& mine = *self.Object();
    *result = mine == *theirs;
    return S_OK;
  });
}

template <class Self, class M>
HRESULT TextGetMember(Self& self, CStrPP (M::*get)() const, std::string* value) {
  if (!value) return E_FAIL;
  return RunMember(self, [&] {
    std::string text = TextOut((self.Object()->*get)());
    *value = std::move(text);
    return S_OK;
  });
}
template <class Self, class M>
HRESULT TextGetMember(Self& self, CStrPP (M::*get)(), std::string* value) {
  if (!value) return E_FAIL;
  return RunMember(self, [&] {
    std::string text = TextOut((self.Object()->*get)());
    *value = std::move(text);
    return S_OK;
  });
}

template <class Self, class M, class P>
HRESULT TextPutMember(Self& self, void (M::*put)(P), const std::string& value) {
  return RunMember(self, [&] {
    (self.Object()->*put)(TextIn(value));
    return S_OK;
  });
}

// Numbers, enumerations and flags: the model value passes unchanged (enumerations of the
// interfaces carry the model's numbers).
template <class Self, class M, class R, class Out>
HRESULT ValueGetMember(Self& self, R (M::*get)() const, Out* value) {
  if (!value) return E_FAIL;
  return RunMember(self, [&] {
    *value = static_cast<Out>((self.Object()->*get)());
    return S_OK;
  });
}

template <class Self, class M, class P, class In>
HRESULT ValuePutMember(Self& self, void (M::*put)(P), In value) {
  return RunMember(self, [&] {
    (self.Object()->*put)(static_cast<P>(value));
    return S_OK;
  });
}

template <class Self, class M, class T, class Itf>
HRESULT ObjectGetMember(Self& self, T* (M::*get)(), Itf** value) {
  if (!value) return E_FAIL;
  return RunMember(self, [&] { return StorePart<Self, Itf>(self, (self.Object()->*get)(), value); });
}

template <class Self, class M, class T, class Itf>
HRESULT ObjectAtMember(Self& self, T* (M::*get)(int32_t), int32_t index, Itf** value) {
  if (!value) return E_FAIL;
  return RunMember(self, [&] { return StorePart<Self, Itf>(self, (self.Object()->*get)(index), value); });
}

// Whether `holder` (of class H) still holds the container at address `expected`.
template <auto Container, class H>
bool HoldsContainer(const void* holder, uintptr_t expected) {
  return reinterpret_cast<uintptr_t>((static_cast<H*>(const_cast<void*>(holder))->*Container)()) == expected;
}

// An element of a container that the object holds: the view fails once the object holds another
// container or the container's elements change.
template <auto Container, class Self, class M, class T, class Itf>
HRESULT ElementAtMember(Self& self, T* (M::*get)(int32_t), int32_t index, Itf** value) {
  if (!value) return E_FAIL;
  return RunMember(self, [&] {
    using Holder = typename Self::Model;
    Holder* holder = self.Object();
    T* element = (holder->*get)(index);
    WrapperLink link = self.PartLink();
    if (auto* container = (holder->*Container)()) {
      link.guard = CWrapperGuard::Condition(std::move(link.guard), &HoldsContainer<Container, Holder>, holder,
                                            reinterpret_cast<uintptr_t>(container));
      link.guard = CWrapperGuard::Watch(std::move(link.guard), container->getChangeStamp());
    }
    *value = Wrap<Itf>(element, std::move(link)).Detach();
    return S_OK;
  });
}

// An object that the wrapped object holds and may replace: the view fails once the holder's
// change counter for it moves.
template <class Self, class M, class T, class N, class Itf>
HRESULT HeldGetMember(Self& self, T* (M::*get)(), const uint32_t* (N::*counter)() const, Itf** value) {
  if (!value) return E_FAIL;
  return RunMember(self, [&] {
    *value = Wrap<Itf>((self.Object()->*get)(), WatchedPartLink(self, (self.Object()->*counter)())).Detach();
    return S_OK;
  });
}

// Hands the argument wrapper's model object to the model, which stores a copy.
template <class Self, class M, class P, class Itf>
HRESULT ArgumentPutMember(Self& self, void (M::*put)(const P&), Itf* value) {
  return RunMember(self, [&] {
    const P* argument = ArgumentModel(value);
    if (!argument) return E_FAIL;
    (self.Object()->*put)(*argument);
    return S_OK;
  });
}

// An automation value converted for the kind of the value held now (VariantConversion.h) and
// stored; one that does not convert fails and changes nothing.
template <class Self, class M, class N, class P>
HRESULT VariantPutMember(Self& self, CDDCommonVariant* (M::*get)(), void (N::*put)(P), const Variant& value) {
  return RunMember(self, [&] {
    CDDCommonVariant converted;
    if (FAILED(VariantToCDDCommonVariant(value, (self.Object()->*get)()->getVariantType(), converted))) return E_FAIL;
    (self.Object()->*put)(converted);
    return S_OK;
  });
}

// One flag selected by an enumeration value: outside lo ... hi E_INVALIDARG, nothing read.
template <class Self, class M, class P, class Index, class Out>
HRESULT FlagAtMember(Self& self, bool (M::*get)(P) const, int32_t lo, int32_t hi, Index which, Out* value) {
  if (!value) return E_FAIL;
  return RunMember(self, [&] {
    const auto n = static_cast<int32_t>(which);
    if (n < lo || n > hi) return E_INVALIDARG;
    *value = static_cast<Out>((self.Object()->*get)(static_cast<P>(n)));
    return S_OK;
  });
}

// The same flag as the number 1 or 0 in a result of the enumeration's type.
template <class Self, class M, class P, class Index>
HRESULT BitAtMember(Self& self, bool (M::*get)(P) const, int32_t lo, int32_t hi, Index which, Index* value) {
  if (!value) return E_FAIL;
  bool flag = false;
  const HRESULT hr = FlagAtMember(self, get, lo, hi, which, &flag);
  if (SUCCEEDED(hr)) *value = static_cast<Index>(flag ? 1 : 0);
  return hr;
}

}  // namespace kv::automation
