// Slot order of the interfaces that a separately built device package calls: every member sits in
// the slot the binary contract gives it, so that a reordering fails here and not in a package.

#include <gtest/gtest.h>

#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/tests/SlotOrder.h"

namespace {

using enginetest::SlotRow;

// Compares the table position of each row with the slot written beside it. The entry has to be one
// higher than the slot: a row for slot 1 must carry entry 2, and a row for slot 86 must carry
// entry 87. As the tables below start at slot 1, the lowest entry they accept is 2. Rows are
// checked one by one and not against each other, so a gap or a slot number given twice in a table
// shows up only through the entry of the row concerned.
void ExpectSlots(std::initializer_list<SlotRow> rows) {
  // EXPECT_EQ and not ASSERT_EQ, so the loop goes on after a mismatch and one run lists the
  // misplaced rows together. A virtual member inserted in the middle of an interface moves those
  // behind it as well, so the first name reported is the place to look and the later ones are
  // usually its consequence.
  for (const SlotRow& row : rows) EXPECT_EQ(row.entry, row.slot + 1) << row.name << " is not in slot " << row.slot;
}

// Covers slots 1 to 89 in one run of numbers that crosses a class border. Slots 1 to 86 are named
// through IProcessingModel, the last three through CProcessingModel, whose own virtual members
// follow those it inherits. A member appended to the interface would therefore take slot 87 and
// push ReadRecord, WriteRecord and StoreObjectInDataSet to 88, 89 and 90, which breaks callers
// that were built against the old positions.
TEST(InterfaceSlots, ProcessingModel) {
  // The member names are the declared identifiers, unusual spellings such as GetEditDispaly
  // included; ItemAccessTest.cpp calls that getter by the same spelling. Only listed members are
  // compared, so a virtual member added behind the last row stays unchecked until it gets a row of
  // its own.
  ExpectSlots({
      KV_SLOT(IProcessingModel, AttachContext, 1),
      KV_SLOT(IProcessingModel, InitializeAttributeCalculation, 2),
      KV_SLOT(IProcessingModel, QueryDisconnect, 3),
      KV_SLOT(IProcessingModel, Disconnect, 4),
      KV_SLOT(IProcessingModel, AddNewDDObject, 5),
      KV_SLOT(IProcessingModel, AddCommandRequestContentList, 6),
      KV_SLOT(IProcessingModel, AddCommandReplyContentList, 7),
      KV_SLOT(IProcessingModel, AddAttributeDependencyList, 8),
      KV_SLOT(IProcessingModel, GetModified, 9),
      KV_SLOT(IProcessingModel, PutModified, 10),
      KV_SLOT(IProcessingModel, SerializePersistentData, 11),
      KV_SLOT(IProcessingModel, DeSerializePersistentData, 12),
      KV_SLOT(IProcessingModel, StopUserEdit, 13),
      KV_SLOT(IProcessingModel, GetArray, 14),
      KV_SLOT(IProcessingModel, ReadArray, 15),
      KV_SLOT(IProcessingModel, AsyncReadARRAY, 16),
      KV_SLOT(IProcessingModel, GetArrayElement, 17),
      KV_SLOT(IProcessingModel, SetArrayElement, 18),
      KV_SLOT(IProcessingModel, WriteArray, 19),
      KV_SLOT(IProcessingModel, GetBlock, 20),
      KV_SLOT(IProcessingModel, GetCollection, 21),
      KV_SLOT(IProcessingModel, GetCollectionMember, 22),
      KV_SLOT(IProcessingModel, GetConnection, 23),
      KV_SLOT(IProcessingModel, GetCommand, 24),
      KV_SLOT(IProcessingModel, GetSafeCommand, 25),
      KV_SLOT(IProcessingModel, FindReadCommand, 26),
      KV_SLOT(IProcessingModel, FindWriteCommand, 27),
      KV_SLOT(IProcessingModel, FindCommand, 28),
      KV_SLOT(IProcessingModel, ExecuteTransaction, 29),
      KV_SLOT(IProcessingModel, AsyncExecuteTransactionStart, 30),
      KV_SLOT(IProcessingModel, AsyncExecuteTransactionEnd, 31),
      KV_SLOT(IProcessingModel, GetDomain, 32),
      KV_SLOT(IProcessingModel, GetEditDispaly, 33),
      KV_SLOT(IProcessingModel, StartEditDisplay, 34),
      KV_SLOT(IProcessingModel, EnterEditDisplayObject, 35),
      KV_SLOT(IProcessingModel, ExecuteEditDisplayObject, 36),
      KV_SLOT(IProcessingModel, ExitEditDisplayObject, 37),
      KV_SLOT(IProcessingModel, ExitEditDisplay, 38),
      KV_SLOT(IProcessingModel, GetItemArray, 39),
      KV_SLOT(IProcessingModel, GetItemArrayElement, 40),
      KV_SLOT(IProcessingModel, GetMenu, 41),
      KV_SLOT(IProcessingModel, RecalcMenuObjects, 42),
      KV_SLOT(IProcessingModel, GetMenuValidity, 43),
      KV_SLOT(IProcessingModel, StartMenu, 44),
      KV_SLOT(IProcessingModel, EnterMenuObject, 45),
      KV_SLOT(IProcessingModel, ExecuteMenuObject, 46),
      KV_SLOT(IProcessingModel, ExitMenuObject, 47),
      KV_SLOT(IProcessingModel, ExitMenu, 48),
      KV_SLOT(IProcessingModel, GetMethod, 49),
      KV_SLOT(IProcessingModel, GetMethodValidity, 50),
      KV_SLOT(IProcessingModel, ExecuteMethod, 51),
      KV_SLOT(IProcessingModel, ExecuteActions, 52),
      KV_SLOT(IProcessingModel, ExecutePreWrites, 53),
      KV_SLOT(IProcessingModel, ExecutePostWrites, 54),
      KV_SLOT(IProcessingModel, ExecutePreReads, 55),
      KV_SLOT(IProcessingModel, ExecutePostReads, 56),
      KV_SLOT(IProcessingModel, GetProgram, 57),
      KV_SLOT(IProcessingModel, GetRecord, 58),
      KV_SLOT(IProcessingModel, GetRecordMember, 59),
      KV_SLOT(IProcessingModel, StartRecord, 60),
      KV_SLOT(IProcessingModel, EnterRecordObject, 61),
      KV_SLOT(IProcessingModel, ExecuteRecordObject, 62),
      KV_SLOT(IProcessingModel, ExitRecordObject, 63),
      KV_SLOT(IProcessingModel, ExitRecord, 64),
      KV_SLOT(IProcessingModel, GetRefresh, 65),
      KV_SLOT(IProcessingModel, ExecuteRefresh, 66),
      KV_SLOT(IProcessingModel, GetUnit, 67),
      KV_SLOT(IProcessingModel, ExecuteUnit, 68),
      KV_SLOT(IProcessingModel, ExecuteRelations, 69),
      KV_SLOT(IProcessingModel, GetVariable, 70),
      KV_SLOT(IProcessingModel, GetVariableValidity, 71),
      KV_SLOT(IProcessingModel, ReadVariable, 72),
      KV_SLOT(IProcessingModel, ReadVariableValue, 73),
      KV_SLOT(IProcessingModel, AsyncReadVariable, 74),
      KV_SLOT(IProcessingModel, WriteVariableValue, 75),
      KV_SLOT(IProcessingModel, GetVariableList, 76),
      KV_SLOT(IProcessingModel, GetVariableListMember, 77),
      KV_SLOT(IProcessingModel, GetWriteAsOne, 78),
      KV_SLOT(IProcessingModel, StartWriteAsOne, 79),
      KV_SLOT(IProcessingModel, EnterWriteAsOneObject, 80),
      KV_SLOT(IProcessingModel, ExecuteWriteAsOneObject, 81),
      KV_SLOT(IProcessingModel, ExitWriteAsOneObject, 82),
      KV_SLOT(IProcessingModel, ExitWriteAsOne, 83),
      KV_SLOT(IProcessingModel, GetResponseCodes, 84),
      KV_SLOT(IProcessingModel, ExecuteAttributeDependecies, 85),
      KV_SLOT(IProcessingModel, CheckDataCategory, 86),
      KV_SLOT(CProcessingModel, ReadRecord, 87),
      KV_SLOT(CProcessingModel, WriteRecord, 88),
      KV_SLOT(CProcessingModel, StoreObjectInDataSet, 89),
  });
}

// Covers slots 1 to 26, named through a single interface with no derived part. The validity
// calculations stand directly behind the calculation of their item, for example CalculateMenu in
// 13 and CalculateMenuValidity in 14. Were those two declared the other way round, both rows would
// fail: CalculateMenu would come out as entry 15 where 14 is expected, and CalculateMenuValidity
// as entry 14 where 15 is expected. Calls through the old slots would then reach the wrong one of
// the two.
TEST(InterfaceSlots, AttributeCalculation) {
  ExpectSlots({
      KV_SLOT(IBRVAttributeCalculation, Init, 1),
      KV_SLOT(IBRVAttributeCalculation, IsReady, 2),
      KV_SLOT(IBRVAttributeCalculation, ResetContext, 3),
      KV_SLOT(IBRVAttributeCalculation, Initialize, 4),
      KV_SLOT(IBRVAttributeCalculation, CalculateArray, 5),
      KV_SLOT(IBRVAttributeCalculation, CalculateBlock, 6),
      KV_SLOT(IBRVAttributeCalculation, CalculateCollection, 7),
      KV_SLOT(IBRVAttributeCalculation, CalculateCommand, 8),
      KV_SLOT(IBRVAttributeCalculation, CalculateConnection, 9),
      KV_SLOT(IBRVAttributeCalculation, CalculateDomain, 10),
      KV_SLOT(IBRVAttributeCalculation, CalculateEditDisplay, 11),
      KV_SLOT(IBRVAttributeCalculation, CalculateItemArray, 12),
      KV_SLOT(IBRVAttributeCalculation, CalculateMenu, 13),
      KV_SLOT(IBRVAttributeCalculation, CalculateMenuValidity, 14),
      KV_SLOT(IBRVAttributeCalculation, CalculateMethod, 15),
      KV_SLOT(IBRVAttributeCalculation, CalculateMethodValidity, 16),
      KV_SLOT(IBRVAttributeCalculation, ExecuteMethod, 17),
      KV_SLOT(IBRVAttributeCalculation, CalculateProgram, 18),
      KV_SLOT(IBRVAttributeCalculation, CalculateRecord, 19),
      KV_SLOT(IBRVAttributeCalculation, CalculateRefresh, 20),
      KV_SLOT(IBRVAttributeCalculation, CalculateUnit, 21),
      KV_SLOT(IBRVAttributeCalculation, CalculateVariable, 22),
      KV_SLOT(IBRVAttributeCalculation, CalculateVariableValidity, 23),
      KV_SLOT(IBRVAttributeCalculation, CalculateVariableList, 24),
      KV_SLOT(IBRVAttributeCalculation, CalculateWriteAsOne, 25),
      KV_SLOT(IBRVAttributeCalculation, CalculateResponseCodes, 26),
  });
}

// Covers slots 1 to 22 across two interfaces. IEngineContext fills 1 to 9 and
// IEngineContextControl carries on at 10, so the control members lie behind the inherited ones in
// the same table. A tenth virtual member in IEngineContext would shift the thirteen control rows
// by one, SetDeviceLibrary from 10 to 11 and GetInformation from 22 to 23, although nothing in the
// control interface itself had been edited.
TEST(InterfaceSlots, EngineContext) {
  ExpectSlots({
      KV_SLOT(IEngineContext, GetBuiltinLibrary, 1),
      KV_SLOT(IEngineContext, GetProcessingModel, 2),
      KV_SLOT(IEngineContext, GetDataSet, 3),
      KV_SLOT(IEngineContext, GetCommunication, 4),
      KV_SLOT(IEngineContext, GetGUI, 5),
      KV_SLOT(IEngineContext, GetErrorReporter, 6),
      KV_SLOT(IEngineContext, GetTracer, 7),
      KV_SLOT(IEngineContext, GetLanguage, 8),
      KV_SLOT(IEngineContext, SetLanguage, 9),
      KV_SLOT(IEngineContextControl, SetDeviceLibrary, 10),
      KV_SLOT(IEngineContextControl, InitProcessingModel, 11),
      KV_SLOT(IEngineContextControl, QueryDisconnect, 12),
      KV_SLOT(IEngineContextControl, Disconnect, 13),
      KV_SLOT(IEngineContextControl, SetBuiltinLibraryName, 14),
      KV_SLOT(IEngineContextControl, GetBuiltinLibraryName, 15),
      KV_SLOT(IEngineContextControl, SetProcessingModel, 16),
      KV_SLOT(IEngineContextControl, SetDataSet, 17),
      KV_SLOT(IEngineContextControl, SetCommunication, 18),
      KV_SLOT(IEngineContextControl, SetGUI, 19),
      KV_SLOT(IEngineContextControl, SetErrorReporter, 20),
      KV_SLOT(IEngineContextControl, SetTracer, 21),
      KV_SLOT(IEngineContextControl, GetInformation, 22),
  });
}

// Covers slots 1 to 31: IDataSetStatus holds 1 to 21 and IDataSet continues from 22 to 31, so
// growth of the status interface moves the ten rows of IDataSet.
TEST(InterfaceSlots, DataSet) {
  // The order within a pair follows no single pattern and has to be taken from the row.
  // GetModified in 4 comes before PutModified in 5, while the availability members have the setter
  // first, as with SetVariableAvailable in 14 and GetVariableAvailable in 15. Sorting the
  // declarations into a uniform order would change the contract.
  ExpectSlots({
      KV_SLOT(IDataSetStatus, AttachContext, 1),
      KV_SLOT(IDataSetStatus, QueryDisconnect, 2),
      KV_SLOT(IDataSetStatus, Disconnect, 3),
      KV_SLOT(IDataSetStatus, GetModified, 4),
      KV_SLOT(IDataSetStatus, PutModified, 5),
      KV_SLOT(IDataSetStatus, AddNewObject, 6),
      KV_SLOT(IDataSetStatus, DefinitionById, 7),
      KV_SLOT(IDataSetStatus, Definition, 8),
      KV_SLOT(IDataSetStatus, DefinitionSet, 9),
      KV_SLOT(IDataSetStatus, ReadObject, 10),
      KV_SLOT(IDataSetStatus, LockDefinition, 11),
      KV_SLOT(IDataSetStatus, IsDefinitionLocked, 12),
      KV_SLOT(IDataSetStatus, StoreObject, 13),
      KV_SLOT(IDataSetStatus, SetVariableAvailable, 14),
      KV_SLOT(IDataSetStatus, GetVariableAvailable, 15),
      KV_SLOT(IDataSetStatus, SetVariableIsChecked, 16),
      KV_SLOT(IDataSetStatus, GetVariableIsChecked, 17),
      KV_SLOT(IDataSetStatus, SetVariableToBeWritten, 18),
      KV_SLOT(IDataSetStatus, GetVariableToBeWritten, 19),
      KV_SLOT(IDataSetStatus, SetAttributesAvailable, 20),
      KV_SLOT(IDataSetStatus, GetAttributesAvailable, 21),
      KV_SLOT(IDataSet, SetAccessType, 22),
      KV_SLOT(IDataSet, GetAccessType, 23),
      KV_SLOT(IDataSet, SetDynamicAvailability, 24),
      KV_SLOT(IDataSet, GetDynamicAvailability, 25),
      KV_SLOT(IDataSet, SetStaticAvailability, 26),
      KV_SLOT(IDataSet, GetStaticAvailability, 27),
      KV_SLOT(IDataSet, WriteStream, 28),
      KV_SLOT(IDataSet, ReadStream, 29),
      KV_SLOT(IDataSet, WriteObjectSet, 30),
      KV_SLOT(IDataSet, ReadObjectSet, 31),
  });
}

}  // namespace
