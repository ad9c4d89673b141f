#pragma once
// Calls of the model's automation interfaces from a client library: ComCalls (Check, NotNull, Val,
// Get, Elements) with the library's failure policy, and what every client asks of an item.

#include <string>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "platform/com/ComCalls.h"

namespace kv::automation {

template <class Failure>
struct ModelCalls : ComCalls<Failure> {
  using Calls = ComCalls<Failure>;

  // The definition of an item (an object, a menu item, a member, ...); an item without one is the
  // missing-object failure.
  template <class Item>
  static ComPtr<ICDDDefinition> DefinitionOf(Item* item) {
    ComPtr<ICDDDefinition> definition = Calls::template Get<ICDDDefinition>(item, &Item::get_Definition);
    Calls::NotNull(definition);
    return definition;
  }
  template <class Item>
  static ComPtr<ICDDDefinition> DefinitionOf(const ComPtr<Item>& item) {
    return DefinitionOf(item.Get());
  }

  // The kind of a definition; i_ddoKUndefined for none.
  static i_enumDDObjectKind KindOf(ICDDDefinition* definition) {
    return definition ? Calls::template Val<i_enumDDObjectKind>(definition, &ICDDDefinition::get_Kind)
                      : i_ddoKUndefined;
  }
  // The kind of an object by its definition (which it must have).
  static i_enumDDObjectKind KindOf(ICDDObject* object) { return KindOf(DefinitionOf(object).Get()); }

  // The name of a definition; empty for none.
  static std::string NameOf(ICDDDefinition* definition) {
    return definition ? Calls::template Val<std::string>(definition, &ICDDDefinition::get_Name) : std::string();
  }
  // The name of an object by its definition (which it must have).
  static std::string NameOf(ICDDObject* object) { return NameOf(DefinitionOf(object).Get()); }

  // The kind of a type.
  static i_enumDDVariableType KindOf(ICDDType* type) {
    return Calls::template Val<i_enumDDVariableType>(type, &ICDDType::get_Kind);
  }
  // The kind of a variable's type; i_ddvTUndefined for a variable without a type.
  static i_enumDDVariableType TypeKindOf(ICDDVariable* variable) {
    ComPtr<ICDDType> type = Calls::template Get<ICDDType>(variable, &ICDDVariable::get_TypeInfo);
    return type ? KindOf(type.Get()) : i_ddvTUndefined;
  }
};

// The calls of a client that lets failed calls and missing objects pass.
using LenientModelCalls = ModelCalls<IgnoreFailures>;

}  // namespace kv::automation
