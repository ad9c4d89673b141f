// The wrappers over what the real engine hands out: the test device package loaded by the engine,
// a variable and a command taken as owned copies and read down to their parts, each part still
// valid after the wrappers on the way to it are released.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/automation/tests/ModelHeaders.h"
#include "ddmodel/engine/tests/testpackage/TestPackageEngine.h"

namespace {

using namespace automationtest;
using kv::ComPtr;

// Reads objects delivered by a running engine through the wrappers, going from a variable or a
// command down to its smallest parts. Each object from the engine is wrapped with itself as owner,
// and the parts taken from it count as references to that owner. The tests release the wrappers on
// the way as soon as the next part is in hand, then check that the part still reads correctly. At
// the end of the longer walks the owner count must be back at zero.
class EngineEndToEndTest : public AutomationTest {
protected:
  // Each test gets an engine of its own. As a member of the derived fixture it is destroyed before
  // the registry in the base.
  testpackage::TestPackageEngine engine{KV_TEST_PACKAGE_PATH};

  // Reports a missing definition by name but still returns it, because ASSERT cannot be used in a
  // function that returns a value. Callers must check for null before using the pointer.
  std::unique_ptr<CDDDefinition> Definition(const char* name) {
    auto definition = engine.Definition(DD_ACCESS_OFFLINE, name);
    EXPECT_TRUE(definition) << name;
    return definition;
  }
};

TEST_F(EngineEndToEndTest, AVariableReadDownToItsType) {
  auto definition = Definition("PRESSURE");
  ASSERT_TRUE(definition);
  CDDVariable* pressure = engine.model->GetVariable(DD_ACCESS_OFFLINE, definition.get());
  ASSERT_TRUE(pressure);
  // The variable is passed both as the object to show and as its own owner, so the registry
  // deletes it after the last wrapper.
  ComPtr<ICDDVariable> variable = WrapCDDVariable(pressure, registry.Get(), pressure);
  ASSERT_TRUE(variable);
  EXPECT_TRUE(Get<bool>(variable.Get(), &ICDDObject::get_AttributesAvailable));
  auto name = GetObject<ICDDDefinition>(variable.Get(), &ICDDObject::get_Definition);
  EXPECT_EQ(Get<std::string>(name.Get(), &ICDDDefinition::get_Name), "PRESSURE");
  // Both parts are fetched while the variable's wrapper lives and are read after it is released.
  auto type = GetObject<ICDDType>(variable.Get(), &ICDDVariable::get_TypeInfo);
  auto actions = GetObject<ICDDDefinitionList>(variable.Get(), &ICDDVariable::get_PreReadActions);
  variable.Reset();
  name.Reset();

  ASSERT_TRUE(type);
  EXPECT_EQ(Get<i_enumDDVariableType>(type.Get(), &ICDDType::get_Kind), i_ddvTFloat);
  ComPtr<ICDDDefinition> first;
  ASSERT_EQ(actions->get_Item(0, first.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(first);
  EXPECT_EQ(Get<std::string>(first.Get(), &ICDDDefinition::get_Name), "APPEND_A");
  actions.Reset();
  // `type` and `first` hold one reference each. The list wrapper that gave `first` is already gone
  // and no longer counts.
  EXPECT_EQ(registry->OwnerReferences(pressure), 2);
  type.Reset();
  first.Reset();
  EXPECT_EQ(registry->OwnerCount(), 0);  // the copy went with its last wrapper
}

TEST_F(EngineEndToEndTest, ACommandReadDownToTheObjectsItsReplyRefersTo) {
  auto definition = Definition("PRESSURE");
  ASSERT_TRUE(definition);
  // The read transaction of PRESSURE, run once so that the engine resolves its data items.
  CDDTransactionDef* transaction = engine.model->FindReadCommand(DD_ACCESS_OFFLINE, definition.get(), nullptr);
  ASSERT_TRUE(transaction);
  // Must come before the reply is read: the reference in the data item is resolved by this run.
  ASSERT_EQ(engine.model->ExecuteTransaction(DD_ACCESS_OFFLINE, transaction), BI_SUCCESS);
  ComPtr<ICDDTransactionDef> wrapper = WrapCDDTransactionDef(transaction, registry.Get(), transaction);
  ASSERT_TRUE(wrapper);
  // Kept as a plain number because the wrapper is released before the number is needed as a key.
  const int32_t number = Get<int32_t>(wrapper.Get(), &ICDDTransactionDef::get_TransNumber);

  ComPtr<ICDDCommand> command = GetObject<ICDDCommand>(wrapper.Get(), &ICDDTransactionDef::get_Command);
  wrapper.Reset();
  auto commandName = GetObject<ICDDDefinition>(command.Get(), &ICDDObject::get_Definition);
  EXPECT_EQ(Get<std::string>(commandName.Get(), &ICDDDefinition::get_Name), "READ_PRESSURE");
  EXPECT_EQ(Get<i_enumDDCommandOperationType>(command.Get(), &ICDDCommand::get_Operation), i_ddcoTRead);
  auto set = GetObject<ICDDTransactionSet>(command.Get(), &ICDDCommand::get_TransactionSet);
  command.Reset();
  commandName.Reset();
  ComPtr<ICDDTransaction> read;
  // The set is asked by transaction number, not by position.
  ASSERT_EQ(set->get_Item(number, read.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(read);
  set.Reset();
  auto reply = GetObject<ICDDDataItemList>(read.Get(), &ICDDTransaction::get_Reply);
  read.Reset();
  EXPECT_EQ(Get<int32_t>(reply.Get(), &ICDDDataItemList::get_Count), 2);
  ComPtr<ICDDDataItem> item;
  ASSERT_EQ(reply->get_Item(0, item.ReleaseAndGetAddressOf()), S_OK);
  reply.Reset();
  EXPECT_EQ(Get<i_enumDDDataItemType>(item.Get(), &ICDDDataItem::get_Kind), i_dddiTReference);
  // The wrapper for the variable PRESSURE is reached from the data item, but its lifetime still
  // hangs on the transaction at the top.
  auto referenced = GetObject<ICDDObject>(item.Get(), &ICDDDataItem::get_ReferencedObject);
  item.Reset();
  ASSERT_TRUE(referenced);

  // Only the referenced object's wrapper is left; the transaction it belongs to lives on.
  EXPECT_EQ(registry->OwnerReferences(transaction), 1);
  // The cast, the name and the value add further references to the same transaction, so all four
  // wrappers must be released before the count can reach zero.
  auto pressure = GetObject<ICDDVariable>(referenced.Get(), &ICDDObject::get_CastToVariable);
  ASSERT_TRUE(pressure);
  auto name = GetObject<ICDDDefinition>(pressure.Get(), &ICDDObject::get_Definition);
  EXPECT_EQ(Get<std::string>(name.Get(), &ICDDDefinition::get_Name), "PRESSURE");
  auto value = GetObject<ICDDCommonVariant>(pressure.Get(), &ICDDVariable::get_Value);
  EXPECT_EQ(Get<i_enumVariantType>(value.Get(), &ICDDCommonVariant::get_VariantType), i_vtFloat);
  referenced.Reset();
  pressure.Reset();
  name.Reset();
  value.Reset();
  EXPECT_EQ(registry->OwnerCount(), 0);
}

TEST_F(EngineEndToEndTest, ACommandCopyFromTheEngineShowsItsTransactions) {
  auto definition = Definition("READ_PRESSURE");
  ASSERT_TRUE(definition);
  CDDCommand* read = engine.model->GetCommand(DD_ACCESS_OFFLINE, definition.get());
  ASSERT_TRUE(read);
  ComPtr<ICDDCommand> command = WrapCDDCommand(read, registry.Get(), read);
  EXPECT_EQ(Get<int32_t>(command.Get(), &ICDDCommand::get_Number), 1);
  auto set = GetObject<ICDDTransactionSet>(command.Get(), &ICDDCommand::get_TransactionSet);
  EXPECT_EQ(Get<int32_t>(set.Get(), &ICDDTransactionSet::get_Count), 1);
  ComPtr<ICDDObject> copy;
  // The copy is made from the command's wrapper and so answers ICDDCommand too.
  ASSERT_EQ(command->GetCopy(copy.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(Answers<ICDDCommand>(copy.Get()));
  command.Reset();
  // The set is a part of the first command, so it must keep that command alive after its wrapper
  // is released.
  EXPECT_EQ(Get<int32_t>(set.Get(), &ICDDTransactionSet::get_Count), 1);
}

}  // namespace
