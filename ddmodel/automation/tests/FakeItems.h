/*
 * Expands the member lists of the model interfaces into overrides that fail with E_NOTIMPL, then
 * derives fakes that override just the members a caller is meant to reach. FakeVariable keeps one
 * FakeType and one FakeValue and hands out those same objects, while FakeType builds its
 * enumerator sets and range bounds anew from its TypeShape on each call. ScriptedTransaction
 * returns the ScriptedCommand it holds, whose public fields and `failing` set a test fills in
 * before the code under test reads them. A failing getter leaves the caller's variable as it was,
 * so a test can tell a refused read from a written zero.
 */
#pragma once
// Small model items for tests of code that reads and writes model items: each interface answered from its member list
// with E_NOTIMPL (NullItem<Itf>), and fakes that fill in what rows read and write: a definition,
// a value, enumerators and bit enumerators, a type and a variable; and a transaction of one
// scripted device command whose getters can fail.

#include <set>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/items/CDDCommand.h"
#include "platform/variant/EnumVariant.h"
#include "platform/variant/Variant.h"

// A member of the list forms that answers E_NOTIMPL.
#define KV_NULL_Compare(Name) \
  HRESULT CompareToCDD##Name(ICDD##Name*, bool*) override { return E_NOTIMPL; }
// The argument `acc` comes with the list entry and has no use here, but the macro must still
// accept it, because the number of arguments has to match what the list passes for this form.
#define KV_NULL_TextGet(Prop, acc) \
  HRESULT get_##Prop(std::string*) override { return E_NOTIMPL; }
#define KV_NULL_TextPut(Prop, acc) \
  HRESULT put_##Prop(const std::string&) override { return E_NOTIMPL; }
#define KV_NULL_FlagGet(Prop, acc) \
  HRESULT get_##Prop(bool*) override { return E_NOTIMPL; }
#define KV_NULL_FlagPut(Prop, acc) \
  HRESULT put_##Prop(bool) override { return E_NOTIMPL; }
#define KV_NULL_ValueGet(Prop, Type, acc) \
  HRESULT get_##Prop(Type*) override { return E_NOTIMPL; }
#define KV_NULL_ValuePut(Prop, Type, acc) \
  HRESULT put_##Prop(Type) override { return E_NOTIMPL; }
#define KV_NULL_ObjectGet(Prop, Itf, acc) \
  HRESULT get_##Prop(Itf**) override { return E_NOTIMPL; }
#define KV_NULL_ObjectAt(Prop, Itf, acc) \
  HRESULT get_##Prop(int32_t, Itf**) override { return E_NOTIMPL; }
// Expands to the same signature as ObjectAt. It is a form of its own because its list entries
// carry one more argument, the container.
#define KV_NULL_ElementAt(Prop, Itf, acc, container) \
  HRESULT get_##Prop(int32_t, Itf**) override { return E_NOTIMPL; }
#define KV_NULL_HeldGet(Prop, Itf, acc, counter) \
  HRESULT get_##Prop(Itf**) override { return E_NOTIMPL; }
#define KV_NULL_ArgumentPut(Prop, Itf, put) \
  HRESULT put_##Prop(Itf*) override { return E_NOTIMPL; }
#define KV_NULL_VariantPut(Prop, get, put) \
  HRESULT put_##Prop(const Variant&) override { return E_NOTIMPL; }
#define KV_NULL_FlagAt(Prop, Index, lo, hi, acc) \
  HRESULT get_##Prop(Index, bool*) override { return E_NOTIMPL; }
// The out parameter has the type of the index enumeration, not bool as in FlagAt, so the flag
// comes back as a number in that enumeration type.
#define KV_NULL_BitAt(Prop, Index, lo, hi, acc) \
  HRESULT get_##Prop(Index, Index*) override { return E_NOTIMPL; }
// `parameters` must arrive with its own parentheses: they keep the commas between parameters from
// splitting the macro argument, and they become the parameter list of the override. Names given
// there stay unused in the body.
#define KV_NULL_Method(name, parameters) \
  HRESULT name parameters override { return E_NOTIMPL; }
// The member lists take this macro as their argument and call it for each entry; the form name is
// pasted onto KV_NULL_ to pick the macro above. An entry with a form that has no such macro does
// not compile, so a new form needs a KV_NULL_ definition here first.
#define KV_NULL_MEMBER(form, ...) KV_NULL_##form(__VA_ARGS__)

namespace kv::automationtest {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// The warning about unused parameters is off for these structs because entries of the Method form
// can name their parameters. The structs only fill in the interface's members; the fakes below add
// kv::ComObject on top to become usable objects.
struct NullDefinition : ICDDDefinition {
  KV_ICDDDefinition_MEMBERS(KV_NULL_MEMBER)
};
struct NullCommonVariant : ICDDCommonVariant {
  KV_ICDDCommonVariant_MEMBERS(KV_NULL_MEMBER)
};
struct NullEnumerator : ICDDEnumerator {
  KV_ICDDEnumerator_MEMBERS(KV_NULL_MEMBER)
};
struct NullBitEnumerator : ICDDBitEnumerator {
  KV_ICDDBitEnumerator_MEMBERS(KV_NULL_MEMBER)
};
struct NullType : ICDDType {
  KV_ICDDType_MEMBERS(KV_NULL_MEMBER)
};
struct NullVariable : ICDDVariable {
  // Two lists are needed because the variable interface also carries the members of ICDDObject;
  // with one of them left out the struct would stay abstract.
  KV_ICDDObject_MEMBERS(KV_NULL_MEMBER) KV_ICDDVariable_MEMBERS(KV_NULL_MEMBER)
};
struct NullSlot : ICDDSlot {
  KV_ICDDSlot_MEMBERS(KV_NULL_MEMBER)
};
struct NullIndex : ICDDIndex {
  KV_ICDDIndex_MEMBERS(KV_NULL_MEMBER)
};
struct NullCommand : ICDDCommand {
  KV_ICDDObject_MEMBERS(KV_NULL_MEMBER) KV_ICDDCommand_MEMBERS(KV_NULL_MEMBER)
};
struct NullTransactionDef : ICDDTransactionDef {
  KV_ICDDTransactionDef_MEMBERS(KV_NULL_MEMBER)
};
#pragma GCC diagnostic pop

class FakeDefinition final : public kv::ComObject<FakeDefinition, NullDefinition> {
public:
  FakeDefinition(std::string name, i_enumDDObjectKind kind) : name_(std::move(name)), kind_(kind) {}
  // The comma expression assigns first and then yields S_OK as the returned value. The short
  // getters below use the same idiom.
  HRESULT get_Name(std::string* v) override { return *v = name_, S_OK; }
  HRESULT get_Kind(i_enumDDObjectKind* v) override { return *v = kind_, S_OK; }
  HRESULT get_ID(int32_t* v) override { return *v = 0, S_OK; }

private:
  std::string name_;
  i_enumDDObjectKind kind_;
};

// The value; reading it as a number or text converts.
class FakeValue final : public kv::ComObject<FakeValue, NullCommonVariant> {
public:
  explicit FakeValue(Variant value) : value(std::move(value)) {}
  HRESULT get_ValueAsVariant(Variant* v) override { return *v = value, S_OK; }
  HRESULT put_ValueAsVariant(const Variant& v) override { return value = v, S_OK; }
  // Reads through As, so the number is converted from whatever type the value holds: a stored
  // VT_I4 of 7 is read as 7.0 and stays a VT_I4.
  HRESULT get_Double(double* v) override {
    return As(VT_R8, [&](const Variant& c) { *v = c.R8(); });
  }
  HRESULT get_Long(int32_t* v) override {
    return As(VT_I4, [&](const Variant& c) { *v = c.I4(); });
  }
  HRESULT get_Int(int32_t* v) override { return get_Long(v); }
  HRESULT get_String(std::string* v) override {
    return As(VT_BSTR, [&](const Variant& c) { *v = c.Bstr(); });
  }
  // Public so that FakeVariable can replace and expose the content directly, without a call
  // through the interface.
  Variant value;

private:
  // Converts a copy, so a read never changes the type of the stored value. A failed conversion
  // answers E_FAIL rather than ChangeType's own code, and since `take` has not run by then, the
  // caller's variable is untouched.
  template <class F>
  HRESULT As(VARTYPE type, F&& take) {
    Variant c = value;
    if (FAILED(c.ChangeType(type))) return E_FAIL;
    take(c);
    return S_OK;
  }
};

// One template serves enumerators and bit enumerators. It relies on both Null bases declaring
// these three getters with the same signatures; if one differed, `override` would stop the build.
template <class Null>
class FakeEntry final : public kv::ComObject<FakeEntry<Null>, Null> {
public:
  FakeEntry(int32_t value, std::string description) : value_(value), description_(std::move(description)) {}
  HRESULT get_Value(int32_t* v) override { return *v = value_, S_OK; }
  HRESULT get_Description(std::string* v) override { return *v = description_, S_OK; }
  HRESULT get_Help(std::string* v) override { return v->clear(), S_OK; }

private:
  int32_t value_;
  std::string description_;
};

class FakeEnumeratorSet final : public kv::ComObject<FakeEnumeratorSet, ICDDEnumeratorSet> {
public:
  // The entry objects are made once, here, and kept, so repeated enumerations hand out the same
  // objects in the order given.
  explicit FakeEnumeratorSet(std::vector<std::pair<int32_t, std::string>> entries) {
    for (auto& [v, d] : entries) entries_.push_back(kv::MakeCom<FakeEntry<NullEnumerator>>(v, d));
  }
  HRESULT CompareToCDDEnumeratorSet(ICDDEnumeratorSet*, bool*) override { return E_NOTIMPL; }
  HRESULT get__NewEnum(IUnknown** v) override { return Enum(v); }
  HRESULT get_Count(int32_t* v) override { return *v = static_cast<int32_t>(entries_.size()), S_OK; }
  // Lookup by number is refused, so the content can be reached only by walking get__NewEnum.
  HRESULT get_Item(int32_t, ICDDEnumerator**) override { return E_NOTIMPL; }
  HRESULT Insert(ICDDEnumerator*) override { return E_NOTIMPL; }
  HRESULT Remove(ICDDEnumerator*) override { return E_NOTIMPL; }
  HRESULT IsInSet(ICDDEnumerator*, bool*) override { return E_NOTIMPL; }

private:
  HRESULT Enum(IUnknown** v) {
    std::vector<Variant> items;
    // The cast goes through ICDDEnumerator first, so that the IUnknown stored in the Variant is
    // the one belonging to that interface.
    for (auto& e : entries_) items.emplace_back(static_cast<IUnknown*>(static_cast<ICDDEnumerator*>(e.Get())));
    *v = kv::ComPtr<IUnknown>(kv::CreateEnumVariant(std::move(items))).Detach();
    return S_OK;
  }
  std::vector<kv::ComPtr<FakeEntry<NullEnumerator>>> entries_;
};

class FakeBitEnumeratorSet final : public kv::ComObject<FakeBitEnumeratorSet, ICDDBitEnumeratorSet> {
public:
  // Built like FakeEnumeratorSet, from the same kind of pairs; the entries differ only in the
  // interface they answer.
  explicit FakeBitEnumeratorSet(std::vector<std::pair<int32_t, std::string>> entries) {
    for (auto& [v, d] : entries) entries_.push_back(kv::MakeCom<FakeEntry<NullBitEnumerator>>(v, d));
  }
  HRESULT CompareToCDDBitEnumeratorSet(ICDDBitEnumeratorSet*, bool*) override { return E_NOTIMPL; }
  HRESULT get__NewEnum(IUnknown** v) override {
    std::vector<Variant> items;
    for (auto& e : entries_) items.emplace_back(static_cast<IUnknown*>(static_cast<ICDDBitEnumerator*>(e.Get())));
    *v = kv::ComPtr<IUnknown>(kv::CreateEnumVariant(std::move(items))).Detach();
    return S_OK;
  }
  HRESULT get_Count(int32_t* v) override { return *v = static_cast<int32_t>(entries_.size()), S_OK; }
  HRESULT get_Item(int32_t, ICDDBitEnumerator**) override { return E_NOTIMPL; }
  HRESULT Insert(ICDDBitEnumerator*) override { return E_NOTIMPL; }
  HRESULT Remove(ICDDBitEnumerator*) override { return E_NOTIMPL; }
  HRESULT IsInSet(ICDDBitEnumerator*, bool*) override { return E_NOTIMPL; }

private:
  std::vector<kv::ComPtr<FakeEntry<NullBitEnumerator>>> entries_;
};

// The constructor is not explicit and all but the kind have defaults, so a kind alone converts to
// a shape: scaling 1.0, empty format, size 8, no entries. `ranges` is not a constructor argument
// and must be filled in before the shape goes to a FakeType or FakeVariable, which keep their own
// copy.
struct TypeShape {
  TypeShape(i_enumDDVariableType k, double s = 1.0, std::string f = {}, int32_t n = 8,
            std::vector<std::pair<int32_t, std::string>> e = {})
      : kind(k), scaling(s), format(std::move(f)), size(n), entries(std::move(e)) {}
  i_enumDDVariableType kind;
  double scaling;
  std::string format;
  int32_t size;
  std::vector<std::pair<int32_t, std::string>> entries;  // enumerators or bit enumerators
  // Ranges by their bounds: Empty is a missing bound object, Null a bound without value.
  std::vector<std::pair<Variant, Variant>> ranges;
};

class FakeType final : public kv::ComObject<FakeType, NullType> {
public:
  explicit FakeType(TypeShape shape) : shape_(std::move(shape)) {}
  // Answers false for any argument, even this same object, so a caller that compares types always
  // sees a difference.
  HRESULT CompareToCDDType(ICDDType*, bool* v) override { return *v = false, S_OK; }
  HRESULT get_Kind(i_enumDDVariableType* v) override { return *v = shape_.kind, S_OK; }
  HRESULT get_ScalingFactor(double* v) override { return *v = shape_.scaling, S_OK; }
  HRESULT get_DisplayFormat(std::string* v) override { return *v = shape_.format, S_OK; }
  HRESULT get_Size(int32_t* v) override { return *v = shape_.size, S_OK; }
  // This is the highest range index, not a count: two ranges give 1, and no ranges give -1.
  HRESULT get_MaxRangeNo(int32_t* v) override { return *v = static_cast<int32_t>(shape_.ranges.size()) - 1, S_OK; }
  HRESULT get_MinValues(int32_t i, ICDDCommonVariant** v) override { return Bound(i, true, v); }
  HRESULT get_MaxValues(int32_t i, ICDDCommonVariant** v) override { return Bound(i, false, v); }
  // The kind is not consulted: this getter and get_BitEnumeratorSet both serve the same `entries`,
  // whatever the shape's kind. Each call makes a new set, so pointers from two calls differ.
  HRESULT get_EnumeratorSet(ICDDEnumeratorSet** v) override {
    *v = kv::ComPtr<ICDDEnumeratorSet>(kv::MakeCom<FakeEnumeratorSet>(shape_.entries)).Detach();
    return S_OK;
  }
  HRESULT get_BitEnumeratorSet(ICDDBitEnumeratorSet** v) override {
    *v = kv::ComPtr<ICDDBitEnumeratorSet>(kv::MakeCom<FakeBitEnumeratorSet>(shape_.entries)).Detach();
    return S_OK;
  }

private:
  // A missing bound is no error: an index out of range gives null with S_OK. With the one range
  // (Empty, 5), the minimum at 0 is null, the maximum at 0 is an object holding 5, and both are
  // null at 1.
  HRESULT Bound(int32_t i, bool min, ICDDCommonVariant** v) {
    *v = nullptr;
    if (i < 0 || i >= static_cast<int32_t>(shape_.ranges.size())) return S_OK;
    const Variant& bound =
        min ? shape_.ranges[static_cast<std::size_t>(i)].first : shape_.ranges[static_cast<std::size_t>(i)].second;
    // Only Empty suppresses the object. A Null bound passes this test and becomes a FakeValue that
    // holds Null. The object gets a copy, so writing to it does not change the shape.
    if (!bound.IsEmpty()) *v = kv::ComPtr<ICDDCommonVariant>(kv::MakeCom<FakeValue>(bound)).Detach();
    return S_OK;
  }
  TypeShape shape_;
};

// A variable of a type, with its value; a row's Tag may hold it (it answers ICDDObject).
class FakeVariable final : public kv::ComObject<FakeVariable, NullVariable, kv::ComVia<ICDDObject, NullVariable>> {
public:
  FakeVariable(TypeShape shape, Variant value)
      : type_(kv::MakeCom<FakeType>(std::move(shape))), value_(kv::MakeCom<FakeValue>(std::move(value))) {}
  HRESULT get_Definition(ICDDDefinition** v) override {
    *v = kv::ComPtr<ICDDDefinition>(kv::MakeCom<FakeDefinition>("fake", i_ddoKVariableDef)).Detach();
    return S_OK;
  }
  // Answers this same object through its variable interface, so what is written through the result
  // shows in the original.
  HRESULT get_CastToVariable(ICDDVariable** v) override {
    *v = kv::ComPtr<ICDDVariable>(static_cast<ICDDVariable*>(this)).Detach();
    return S_OK;
  }
  HRESULT get_TypeInfo(ICDDType** v) override { return *v = kv::ComPtr<ICDDType>(type_).Detach(), S_OK; }
  HRESULT get_Value(ICDDCommonVariant** v) override {
    return *v = kv::ComPtr<ICDDCommonVariant>(value_).Detach(), S_OK;
  }
  // Replaces the content of the held value, not the object, so a pointer obtained earlier from
  // get_Value sees the new content. Nothing is converted to the variable's type: text put on a
  // float variable is stored as text.
  HRESULT put_ValueAsVariant(const Variant& v) override { return value_->value = v, S_OK; }
  // A fixed text that follows neither value nor format, so a test can tell it apart from a text
  // formatted from the value.
  HRESULT get_DisplayString(std::string* v) override { return *v = "shown", S_OK; }
  const Variant& Stored() const { return value_->value; }

private:
  kv::ComPtr<FakeType> type_;
  kv::ComPtr<FakeValue> value_;
};

// The getters of a ScriptedCommand's request that a test can make fail (with E_FAIL).
enum class CommandGetter { kCommand, kAddressKind, kOperation, kNumber, kSlot, kSlotNumber, kIndex, kIndexNumber };

// A slot or index of a command: its number, or a failure.
template <class Null>
class FakeAddressPart final : public kv::ComObject<FakeAddressPart<Null>, Null> {
public:
  // Number and failure flag are fixed at construction; a later change to the command does not
  // reach a part already handed out.
  FakeAddressPart(int32_t number, bool fails) : number_(number), fails_(fails) {}
  HRESULT get_Number(int32_t* v) override { return fails_ ? E_FAIL : (*v = number_, S_OK); }

private:
  int32_t number_;
  bool fails_;
};

// A device command addressed by slot and index, by number or by block, without request or reply
// items; the getters in `failing` fail.
class ScriptedCommand final : public kv::ComObject<ScriptedCommand, NullCommand, kv::ComVia<ICDDObject, NullCommand>> {
public:
  // By default the command is a read addressed by slot, with all numbers 0. The fields are
  // independent: another address kind does not make get_Slot or get_Index fail.
  i_enumDDCommandClassType addressKind = i_ddcTSlot;
  i_enumDDCommandOperationType operation = i_ddcoTRead;
  int32_t number = 0, slot = 0, index = 0;
  // Consulted at each call, so a test may change it between calls. kCommand is the exception in
  // who asks: the transaction's get_Command tests it, no getter of this class does.
  std::set<CommandGetter> failing;

  HRESULT get_AddressKind(i_enumDDCommandClassType* v) override {
    return Answer(CommandGetter::kAddressKind, addressKind, v);
  }
  HRESULT get_Operation(i_enumDDCommandOperationType* v) override {
    return Answer(CommandGetter::kOperation, operation, v);
  }
  HRESULT get_Number(int32_t* v) override { return Answer(CommandGetter::kNumber, number, v); }
  // There are two ways to fail. With kSlot no object is given at all; with kSlotNumber the caller
  // gets a slot whose get_Number fails. If both are set, kSlot wins. get_Index works the same way.
  HRESULT get_Slot(ICDDSlot** v) override {
    if (Fails(CommandGetter::kSlot)) return E_FAIL;
    return kv::ComPtr<ICDDSlot>(new FakeAddressPart<NullSlot>(slot, Fails(CommandGetter::kSlotNumber))).CopyTo(v);
  }
  HRESULT get_Index(ICDDIndex** v) override {
    if (Fails(CommandGetter::kIndex)) return E_FAIL;
    return kv::ComPtr<ICDDIndex>(new FakeAddressPart<NullIndex>(index, Fails(CommandGetter::kIndexNumber))).CopyTo(v);
  }
  HRESULT get_TransactionSet(ICDDTransactionSet** v) override { return *v = nullptr, S_OK; }

private:
  bool Fails(CommandGetter getter) const { return failing.count(getter) > 0; }
  template <class T>
  HRESULT Answer(CommandGetter getter, T answer, T* v) const {
    return Fails(getter) ? E_FAIL : (*v = answer, S_OK);
  }
};

// A transaction (number 0) of a scripted command; keeps the results put on it.
class ScriptedTransaction final : public kv::ComObject<ScriptedTransaction, NullTransactionDef> {
public:
  // Made together with the transaction so that a test can script it at once, for example
  // `command->slot = 2`. It must not be set to null, since get_Command reads its `failing` set.
  kv::ComPtr<ScriptedCommand> command = kv::MakeCom<ScriptedCommand>();
  i_enumDDBuiltinResponses communicationResult = i_BI_SUCCESS;
  int32_t commandResponseCode = 0;
  // Needed because the result starts as i_BI_SUCCESS: putting that same value would otherwise
  // leave no mark. A put of the response code does not set it.
  bool resultPut = false;  // whether a communication result was put

  HRESULT get_Command(ICDDCommand** v) override {
    if (command->failing.count(CommandGetter::kCommand)) return E_FAIL;
    return kv::ComPtr<ICDDCommand>(command.Get()).CopyTo(v);
  }
  HRESULT get_TransNumber(int32_t* v) override { return *v = 0, S_OK; }
  HRESULT get_CommunicationResult(i_enumDDBuiltinResponses* v) override { return *v = communicationResult, S_OK; }
  HRESULT put_CommunicationResult(i_enumDDBuiltinResponses v) override {
    resultPut = true;
    return communicationResult = v, S_OK;
  }
  HRESULT get_CommandResponseCode(int32_t* v) override { return *v = commandResponseCode, S_OK; }
  HRESULT put_CommandResponseCode(int32_t v) override { return commandResponseCode = v, S_OK; }
};

}  // namespace kv::automationtest
