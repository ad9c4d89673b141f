#pragma once
// Short forms of the model's automation calls used by the job steps: a failed call raises
// AutomationError (ModelCalls.h), so that a step ends with the model's error.

#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "fdtbusiness/shared/ModelCalls.h"

namespace kv::fdtbusiness::jobmodel {

// Values of the model's enumerations that the steps test.
inline constexpr auto kReadCommand = static_cast<i_enumDDCommandOperationType>(2);
inline constexpr auto kWriteCommand = static_cast<i_enumDDCommandOperationType>(3);
inline constexpr auto kReferenceItem = static_cast<i_enumDDDataItemType>(1);

template <class O, class Itf>
bool Flag(O* object, HRESULT (Itf::*member)(bool*)) {
  bool value = false;
  Check((object->*member)(&value));
  return value;
}
template <class O, class Itf, class Which>
bool FlagOf(O* object, HRESULT (Itf::*member)(Which, bool*), Which which) {
  bool value = false;
  Check((object->*member)(which, &value));
  return value;
}
template <class T, class O, class Itf>
T Value(O* object, HRESULT (Itf::*member)(T*)) {
  T value{};
  Check((object->*member)(&value));
  return value;
}
template <class R, class O, class Itf>
ComPtr<R> Object(O* object, HRESULT (Itf::*member)(R**)) {
  ComPtr<R> result;
  Check((object->*member)(result.ReleaseAndGetAddressOf()));
  return result;
}
template <class O, class Itf>
std::string Text(O* object, HRESULT (Itf::*member)(std::string*)) {
  std::string value;
  Check((object->*member)(&value));
  return value;
}

// The definition's kind, or i_ddoKUndefined without a definition.
inline i_enumDDObjectKind KindOf(ICDDDefinition* definition) {
  return definition ? Value(definition, &ICDDDefinition::get_Kind) : i_ddoKUndefined;
}
inline i_enumDDObjectKind KindOf(ICDDObject* object) {
  if (!object) return i_ddoKUndefined;
  ComPtr<ICDDDefinition> definition = Object(object, &ICDDObject::get_Definition);
  return KindOf(definition.Get());
}

// A variable or array is local when its class carries i_ddvCLocal.
template <class V>
bool IsLocal(V* object) {
  ComPtr<ICDDVariableClass> cls = Object(object, &V::get_Class);
  return cls && FlagOf(cls.Get(), &ICDDVariableClass::get_ClassInfo, i_ddvCLocal);
}

// The variable's value as a variant (Empty when it has none).
inline Variant VariableValue(ICDDVariable* variable) {
  Variant value;
  if (ComPtr<ICDDCommonVariant> v = Object(variable, &ICDDVariable::get_Value)) Check(v->get_ValueAsVariant(&value));
  return value;
}

// The menu's items in order.
inline std::vector<ComPtr<ICDDMenuItem>> MenuItems(ICDDMenu* menu) {
  std::vector<ComPtr<ICDDMenuItem>> items;
  ComPtr<ICDDMenuItemList> list = Object(menu, &ICDDMenu::get_MenuItems);
  if (!list) return items;
  const int32_t count = Value(list.Get(), &ICDDMenuItemList::get_Count);
  for (int32_t i = 0; i < count; ++i) {
    ComPtr<ICDDMenuItem> item;
    Check(list->get_Item(i, item.ReleaseAndGetAddressOf()));
    items.push_back(item);
  }
  return items;
}

inline bool IsReadOnly(ICDDMenuItem* item) { return FlagOf(item, &ICDDMenuItem::get_Qualification, i_ddmiqTReadOnly); }

// Visits the menu's items in order whose definition the data set holds an object for:
// visit (item, definition, object, the definition's kind) answers whether to go on. Read-only items
// are passed over, before their object is read, when skipReadOnly is set.
template <class DataSet, class Visit>
void ForEachItemObject(ICDDMenu* menu, DataSet* dataSet, bool skipReadOnly, Visit visit) {
  for (const ComPtr<ICDDMenuItem>& item : MenuItems(menu)) {
    if (skipReadOnly && IsReadOnly(item.Get())) continue;
    ComPtr<ICDDDefinition> definition = Object(item.Get(), &ICDDMenuItem::get_Definition);
    if (!definition) continue;
    ComPtr<ICDDObject> object;
    Check(dataSet->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    if (!object) continue;
    if (!visit(item.Get(), definition, object, KindOf(definition.Get()))) return;
  }
}

// The record's members in order.
inline std::vector<ComPtr<ICDDMember>> RecordMembers(ICDDRecord* record) {
  std::vector<ComPtr<ICDDMember>> members;
  ComPtr<ICDDMemberList> list = Object(record, &ICDDRecord::get_Members);
  if (!list) return members;
  const int32_t count = Value(list.Get(), &ICDDMemberList::get_Count);
  for (int32_t i = 0; i < count; ++i) {
    ComPtr<ICDDMember> member;
    Check(list->get_Item(i, member.ReleaseAndGetAddressOf()));
    if (member) members.push_back(member);
  }
  return members;
}

// Clears a failure left in a variable or array (code 0, empty text); true when one was set.
template <class V>
bool ClearError(V* object) {
  if (Value(object, &V::get_ErrorCode) == 0 && Text(object, &V::get_ErrorText).empty()) return false;
  Check(object->put_ErrorCode(0));
  Check(object->put_ErrorText(std::string()));
  return true;
}

// The reference data items (no info items) of a write transaction's request, in order; none for
// a transaction of another operation. `command` is the transaction's.
inline std::vector<ComPtr<ICDDDataItem>> WrittenReferenceItems(ICDDTransactionDef* transaction, ICDDCommand* command) {
  std::vector<ComPtr<ICDDDataItem>> items;
  if (!command || Value(command, &ICDDCommand::get_Operation) != kWriteCommand) return items;
  ComPtr<ICDDTransactionSet> set = Object(command, &ICDDCommand::get_TransactionSet);
  ComPtr<ICDDTransaction> entry;
  if (set)
    Check(set->get_Item(Value(transaction, &ICDDTransactionDef::get_TransNumber), entry.ReleaseAndGetAddressOf()));
  ComPtr<ICDDDataItemList> request = entry ? Object(entry.Get(), &ICDDTransaction::get_Request) : nullptr;
  const int32_t count = request ? Value(request.Get(), &ICDDDataItemList::get_Count) : 0;
  for (int32_t i = 0; i < count; ++i) {
    ComPtr<ICDDDataItem> item;
    Check(request->get_Item(i, item.ReleaseAndGetAddressOf()));
    if (item && !Flag(item.Get(), &ICDDDataItem::get_Info) &&
        Value(item.Get(), &ICDDDataItem::get_Kind) == kReferenceItem)
      items.push_back(item);
  }
  return items;
}
inline std::vector<ComPtr<ICDDDataItem>> WrittenReferenceItems(ICDDTransactionDef* transaction) {
  ComPtr<ICDDCommand> command;
  Check(transaction->get_Command(command.ReleaseAndGetAddressOf()));
  return WrittenReferenceItems(transaction, command.Get());
}

// Runs a menu's actions; a menu without such actions succeeds.
template <class Model>
i_enumDDBuiltinResponses RunActions(Model* model, i_enumDDAccessType access, ICDDDefinitionList* actions,
                                    ICDDObject* object) {
  if (!actions) return static_cast<i_enumDDBuiltinResponses>(0);
  i_enumDDBuiltinResponses result{};
  Check(model->ExecuteActions(access, actions, object, &result));
  return result;
}

}  // namespace kv::fdtbusiness::jobmodel
