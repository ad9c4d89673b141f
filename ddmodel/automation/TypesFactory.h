#pragma once
// The types factory: makes new, empty model objects for automation clients. Each NewCDD<Name>
// default-constructs a CDD<Name> and hands it out in a new wrapper that owns it: the object lives
// as long as any wrapper of it or of its parts, independent of the factory.
//
// The class has no class factory and is not registered: creating it by its class id fails; the
// context's TypesFactory getter makes one with the context's wrapper registry (CreateTypesFactory).

#include "ddmodel/automation/ICDDInterfaces.h"

// The 72 model classes the factory makes, in the interface's slot order.
// clang-format off
#define KV_TYPES_FACTORY_CLASSES(X)                                                                  \
  X(Argument) X(ArgumentList) X(Array) X(BitArray) X(BitEnumerator) X(BitEnumeratorSet) X(Block)     \
  X(Collection) X(Command) X(CommonVariant) X(Connection) X(DataItem) X(DataItemList)                \
  X(DedicatedValue) X(DedicatedValueSet) X(Definition) X(DefinitionList) X(DefinitionSet) X(Domain)  \
  X(EditDisplay) X(EditDisplayItem) X(EditDisplayItemList) X(Element) X(ElementList) X(ElementSet)   \
  X(Enumerator) X(EnumeratorSet) X(Index) X(ItemArray) X(Member) X(MemberSet) X(MemberList) X(Menu)  \
  X(MenuItem) X(MenuItemList) X(Method) X(MethodClass) X(NamedVariant) X(NamedVariantSet)            \
  X(ObjectPtr) X(ObjectSet) X(OutputStatusClass) X(OutputStatusClassSet) X(Parameter)                \
  X(ParameterList) X(Program) X(Record) X(Reference) X(ReferencePath) X(Refresh) X(ResponseCode)     \
  X(ResponseCodes) X(ResponseCodeSet) X(ResponseCodeSpecifier) X(Slot) X(StatusClass)                \
  X(StringOption) X(StringOptionSet) X(SubType) X(Transaction) X(TransactionDef)                     \
  X(TransactionDefSet) X(TransactionSet) X(Type) X(Unit) X(Variable) X(VariableClass)                \
  X(VariableDefinitionSet) X(VariableItem) X(VariableItemList) X(VariableList) X(WriteAsOne)
// clang-format on

#define KV_DECLARE_NEW_OBJECT(Name) virtual HRESULT NewCDD##Name(ICDD##Name** result) = 0;

struct IBRVPBTypesFactory : IUnknown {
  KV_INTERFACE_ID("{F957A226-1826-400D-BCD8-44764B0F170A}");
  KV_TYPES_FACTORY_CLASSES(KV_DECLARE_NEW_OBJECT)

protected:
  ~IBRVPBTypesFactory() = default;
};

#undef KV_DECLARE_NEW_OBJECT

[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVPBTypesFactory =
    kv::MakeGuid("{0ED8AD38-704D-4539-9C3C-2E0D86CD288A}");

// A new factory that makes its wrappers with `registry` (which it keeps alive); null for a null
// registry.
kv::ComPtr<IBRVPBTypesFactory> CreateTypesFactory(CWrapperRegistry* registry);
