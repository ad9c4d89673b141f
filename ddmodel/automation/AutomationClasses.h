/*
 * Keeps one list of class names and expands it here into a forward declaration of an ICDD struct
 * and a CDD class for each name. The list macro takes another macro as its argument and applies it
 * to each entry. It stays defined after this header, so an includer can pass a macro of its own,
 * while the declaring macro is undefined after its single use. The types stay incomplete here:
 * enough for pointers and references, but calling members or converting between classes needs
 * their full definitions.
 */
#pragma once
// The model classes that have an automation interface: ICDD<Name> shows CDD<Name>. The list
// drives the declarations that exist once per interface (forward declarations, creators).

// clang-format off
#define KV_AUTOMATION_CLASSES(X)                                                                    \
  X(Object)                                                                                        \
  X(CommonVariant) X(NamedVariant) X(Definition) X(Reference) X(ReferencePath) X(ObjectPtr)        \
  X(ArgumentList) X(DataItemList) X(DefinitionList) X(EditDisplayItemList) X(ElementList)          \
  X(MemberList) X(MenuItemList) X(ParameterList) X(VariableItemList)                               \
  X(BitEnumeratorSet) X(DefinitionSet) X(ElementSet) X(EnumeratorSet) X(ObjectSet)                 \
  X(ResponseCodeSet) X(TransactionSet) X(VariableDefinitionSet)                                    \
  X(DedicatedValueSet) X(MemberSet) X(NamedVariantSet) X(OutputStatusClassSet)                     \
  X(StringOptionSet) X(TransactionDefSet)                                                          \
  X(Variable) X(Array) X(ObjectVariable)                                                           \
  X(Type) X(SubType) X(Enumerator) X(BitEnumerator) X(StringOption) X(DedicatedValue)              \
  X(StatusClass) X(OutputStatusClass) X(VariableClass) X(BitArray)                                 \
  X(Record) X(Collection) X(ItemArray) X(VariableList) X(Member) X(Element) X(VariableItem)        \
  X(Command) X(Block) X(Connection) X(TransactionDef) X(Transaction) X(DataItem) X(Slot)           \
  X(Index) X(ResponseCode) X(ResponseCodes) X(ResponseCodeSpecifier)                               \
  X(Menu) X(EditDisplay) X(Method) X(Unit) X(WriteAsOne) X(MenuItem) X(EditDisplayItem)            \
  X(MethodClass) X(Parameter) X(Argument) X(Refresh)                                               \
  X(Domain) X(Program)
// clang-format on

#define KV_FORWARD_DECLARE_AUTOMATION_CLASS(Name) \
  struct ICDD##Name;                              \
  class CDD##Name;
// X(Record), for instance, becomes "struct ICDDRecord; class CDDRecord;". The semicolons are in
// the macro's body, so neither the list nor this line has any.
KV_AUTOMATION_CLASSES(KV_FORWARD_DECLARE_AUTOMATION_CLASS)
#undef KV_FORWARD_DECLARE_AUTOMATION_CLASS

class CDDPersistent;
// Declared by hand, since a list entry would always produce an ICDD and CDD pair.
class CWrapperRegistry;
class CWrapperLoan;
struct IBRVPBTypesFactory;
