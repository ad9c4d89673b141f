#pragma once
// Member lists: one list per interface declares the interface and drives its implementation, so
// that no forwarding member is written by hand. The automation wrappers of the model use them,
// and the context's facades reuse the mechanism for theirs.
//
// A member list is a macro that takes one argument X and calls X(Form, arguments...) once per
// member, in the interface's slot order:
//
//   #define KV_ICDDEnumerator_MEMBERS(X)
//     X(Compare, Enumerator)
//     X(ValueGet, Value, int32_t, getValue)
//     X(TextGet, Description, getDescription)
//     X(TextGet, Help, getHelp)
//   (each line of the macro but the last ending in a backslash)
//   KV_AUTOMATION_INTERFACE(ICDDEnumerator, IUnknown, "{...}", KV_ICDDEnumerator_MEMBERS)
//
// The interface declares every member as a pure virtual function (KV_DECLARE_MEMBERS); the
// implementing class defines them with KV_DEFINE_MEMBERS (MemberForwarding.h), each member one
// call of its form's forwarding template on the class's model object. A form is a pair of macros,
// KV_DECLARE_<Form> and KV_DEFINE_<Form>, and a forwarding template; a user of the mechanism adds
// its own forms the same way (the Method form covers members written by hand).
//
// The forms of the model's wrappers (Prop: the property's name; acc: the model accessor, a member
// of the wrapped model class; every member returns an HRESULT):
//   Compare(Name)                     CompareToCDD<Name>(ICDD<Name>* other, bool* result)
//   TextGet(Prop, acc)                get_<Prop>(std::string* value)       from CStrPP acc()
//   TextPut(Prop, acc)                put_<Prop>(const std::string& value) to acc(CStrPP)
//   FlagGet(Prop, acc)                get_<Prop>(bool* value)              from bool acc()
//   FlagPut(Prop, acc)                put_<Prop>(bool value)               to acc(bool)
//   ValueGet(Prop, Type, acc)         get_<Prop>(Type* value)              from a number or enumeration
//   ValuePut(Prop, Type, acc)         put_<Prop>(Type value)               to acc(number or enumeration)
//   ObjectGet(Prop, Itf, acc)         get_<Prop>(Itf** value)              a new wrapper of the part acc() gives
//   ObjectAt(Prop, Itf, acc)          get_<Prop>(int32_t index, Itf** value) the part acc(index) gives (null: none)
//   ElementAt(Prop, Itf, acc, list)   get_<Prop>(int32_t index, Itf** value) the element acc(index) gives, a view
//                                                                          that fails once the container list()
//                                                                          changes its elements
//   HeldGet(Prop, Itf, acc, counter)  get_<Prop>(Itf** value)              the object acc() gives, a view that
//                                                                          fails once *counter() changes (the
//                                                                          holder replaced or dropped it)
//   ArgumentPut(Prop, Itf, put)       put_<Prop>(Itf* value)               put(the argument's model object), which
//                                                                          stores a copy; a null or foreign
//                                                                          argument: E_FAIL, nothing changed
//   VariantPut(Prop, get, put)        put_<Prop>(const Variant& value)     the value converted for the kind of
//                                                                          get()'s value, stored with put(value);
//                                                                          one that does not convert: E_FAIL
//   FlagAt(Prop, Index, lo, hi, acc)  get_<Prop>(Index which, bool* value) flag acc(which); which outside lo ... hi:
//                                                                          E_INVALIDARG, nothing read
//   BitAt(Prop, Index, lo, hi, acc)   get_<Prop>(Index which, Index* value) the same flag as the number 1 or 0
//   Method(name, (parameters))        name(parameters)                     written by hand in the implementing class
//   List(Elem), NumberSet(Elem), TextSet(Elem)
//                                     the six members every list and set has after its Compare:
//                                     get__NewEnum, get_Count, get_Item, Insert, Remove and
//                                     FindFirst (lists) or IsInSet (sets)

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

class Variant;

#define KV_MEMBER_DECLARE(form, ...) KV_DECLARE_##form(__VA_ARGS__)
#define KV_DECLARE_MEMBERS(list) list(KV_MEMBER_DECLARE)

// An interface of the member-list kind: `struct Itf : Base` with its id and its members.
#define KV_AUTOMATION_INTERFACE(Itf, Base, iid, list) \
  struct Itf : Base {                                 \
    KV_INTERFACE_ID(iid);                             \
    KV_DECLARE_MEMBERS(list)                          \
                                                      \
  protected:                                          \
    ~Itf() = default;                                 \
  };

#define KV_DECLARE_Compare(Name) virtual HRESULT CompareToCDD##Name(ICDD##Name* other, bool* result) = 0;
#define KV_DECLARE_TextGet(Prop, acc) virtual HRESULT get_##Prop(std::string* value) = 0;
#define KV_DECLARE_TextPut(Prop, acc) virtual HRESULT put_##Prop(const std::string& value) = 0;
#define KV_DECLARE_FlagGet(Prop, acc) virtual HRESULT get_##Prop(bool* value) = 0;
#define KV_DECLARE_FlagPut(Prop, acc) virtual HRESULT put_##Prop(bool value) = 0;
#define KV_DECLARE_ValueGet(Prop, Type, acc) virtual HRESULT get_##Prop(Type* value) = 0;
#define KV_DECLARE_ValuePut(Prop, Type, acc) virtual HRESULT put_##Prop(Type value) = 0;
#define KV_DECLARE_ObjectGet(Prop, Itf, acc) virtual HRESULT get_##Prop(Itf** value) = 0;
#define KV_DECLARE_ObjectAt(Prop, Itf, acc) virtual HRESULT get_##Prop(int32_t index, Itf** value) = 0;
#define KV_DECLARE_ElementAt(Prop, Itf, acc, container) virtual HRESULT get_##Prop(int32_t index, Itf** value) = 0;
#define KV_DECLARE_HeldGet(Prop, Itf, acc, counter) virtual HRESULT get_##Prop(Itf** value) = 0;
#define KV_DECLARE_ArgumentPut(Prop, Itf, put) virtual HRESULT put_##Prop(Itf* value) = 0;
#define KV_DECLARE_VariantPut(Prop, get, put) virtual HRESULT put_##Prop(const Variant& value) = 0;
#define KV_DECLARE_FlagAt(Prop, Index, lo, hi, acc) virtual HRESULT get_##Prop(Index which, bool* value) = 0;
#define KV_DECLARE_BitAt(Prop, Index, lo, hi, acc) virtual HRESULT get_##Prop(Index which, Index* value) = 0;
#define KV_DECLARE_Method(name, parameters) virtual HRESULT name parameters = 0;

#define KV_DECLARE_CONTAINER_COMMON(Elem, Key)               \
  virtual HRESULT get__NewEnum(IUnknown** value) = 0;        \
  virtual HRESULT get_Count(int32_t* value) = 0;             \
  virtual HRESULT get_Item(Key key, ICDD##Elem** value) = 0; \
  virtual HRESULT Insert(ICDD##Elem* element) = 0;           \
  virtual HRESULT Remove(ICDD##Elem* element) = 0;
// Lists: Item by position (from 0); FindFirst gives the position of the first equal element or -1.
#define KV_DECLARE_List(Elem)                \
  KV_DECLARE_CONTAINER_COMMON(Elem, int32_t) \
  virtual HRESULT FindFirst(ICDD##Elem* element, int32_t* index) = 0;
// Sets with number keys: Item by key; IsInSet: whether an element with the element's key is stored.
#define KV_DECLARE_NumberSet(Elem)           \
  KV_DECLARE_CONTAINER_COMMON(Elem, int32_t) \
  virtual HRESULT IsInSet(ICDD##Elem* element, bool* result) = 0;
// Sets with text keys (compared byte for byte, case included): Item and IsInSet by key.
#define KV_DECLARE_TextSet(Elem)                        \
  KV_DECLARE_CONTAINER_COMMON(Elem, const std::string&) \
  virtual HRESULT IsInSet(const std::string& key, bool* result) = 0;
