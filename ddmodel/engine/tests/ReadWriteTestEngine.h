#pragma once
// An engine for the tests of variable and array reads and writes: a real hub, data sets and
// processing model, the scripted bridge in front of a simulated device, recording fakes of the
// other parts, and a tiny in-process device package made of fully built items:
//
//   PRESSURE        Float, read and write, range -100 .. 1000, pre-write action WRITE_GUARD
//   LOCAL_NOTE      Float, class Local
//   WRITE_ONLY      Float, write handling only
//   ORPHAN          Float, read and write, carried by no command
//   SCALE           array of 3 x SCALE_ELEMENT (Float)
//   READ_PRESSURE   read command, transactions 0 and 1 both reply PRESSURE
//   WRITE_PRESSURE  write command, request PRESSURE
//   READ_SCALE      read command, reply SCALE
//   WRITE_SCALE     write command, request SCALE
//   WRITE_GUARD     method; its answer is the test's (preWriteAnswer)
//   PRESSURE_LIST   variable list, member "P" -> PRESSURE
//
// Every value starts unavailable; `SetBusState` puts __BRV__FDTDTMState into the online data set
// (7: the device is reached over the bus).

#include <cstdint>
#include <memory>
#include <string>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/engine/tests/FakeBridge.h"
#include "ddmodel/engine/tests/ItemTestEngine.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"
#include "platform/registry/Registry.h"

namespace rwtest {

enum ItemId : int32_t {
  kPressure = 1,
  kLocalNote = 2,
  kWriteOnly = 3,
  kOrphan = 4,
  kScale = 5,
  kScaleElement = 6,
  kReadPressure = 7,
  kWritePressure = 8,
  kReadScale = 9,
  kWriteScale = 10,
  kWriteGuard = 11,
  kPressureList = 12,
};

inline CDDDefinition Def(int32_t id) {
  switch (id) {
    case kPressure: return CDDDefinition(id, CStrPP("PRESSURE"), i_ddoKVariableDef);
    case kLocalNote: return CDDDefinition(id, CStrPP("LOCAL_NOTE"), i_ddoKVariableDef);
    case kWriteOnly: return CDDDefinition(id, CStrPP("WRITE_ONLY"), i_ddoKVariableDef);
    case kOrphan: return CDDDefinition(id, CStrPP("ORPHAN"), i_ddoKVariableDef);
    case kScale: return CDDDefinition(id, CStrPP("SCALE"), i_ddoKArrayDef);
    case kScaleElement: return CDDDefinition(id, CStrPP("SCALE_ELEMENT"), i_ddoKVariableDef);
    case kReadPressure: return CDDDefinition(id, CStrPP("READ_PRESSURE"), i_ddoKCommandDef);
    case kWritePressure: return CDDDefinition(id, CStrPP("WRITE_PRESSURE"), i_ddoKCommandDef);
    case kReadScale: return CDDDefinition(id, CStrPP("READ_SCALE"), i_ddoKCommandDef);
    case kWriteScale: return CDDDefinition(id, CStrPP("WRITE_SCALE"), i_ddoKCommandDef);
    case kWriteGuard: return CDDDefinition(id, CStrPP("WRITE_GUARD"), i_ddoKMethodDef);
    case kPressureList: return CDDDefinition(id, CStrPP("PRESSURE_LIST"), i_ddoKVariableListDef);
    default: return CDDDefinition();
  }
}

// A Float variable with the given handling; class Local on request.
inline CDDVariable MakeFloat(int32_t id, bool read, bool write, bool local = false) {
  CDDVariable variable(Def(id));
  auto* type = new CDDType(ddvTFloat);
  type->putSize(4);
  type->putDefaultValue(CDDCommonVariant(0.0f));
  variable.setTypeInfo(type);
  variable.putHandling(ddvhTRead, read);
  variable.putHandling(ddvhTWrite, write);
  variable.getClass()->putClassInfo(local ? ddvCLocal : ddvCContained, true);
  return variable;
}

inline CDDDataItemList References(std::initializer_list<int32_t> ids) {
  CDDDataItemList list;
  for (int32_t id : ids) {
    CDDDataItem item;
    item.putReference(CDDReference(Def(id)));
    list.Add(item);
  }
  return list;
}

// A command whose transactions (numbers 0, 1, ...) carry `ids` in the reply (read) or the request
// (write).
inline CDDCommand MakeCommand(int32_t id, enumDDCommandOperationType operation, int32_t number,
                              std::initializer_list<int32_t> ids, int32_t transactions = 1) {
  CDDCommand command(Def(id));
  command.putOperation(operation);
  command.putNumber(number);
  CDDTransactionSet set;
  for (int32_t n = 0; n < transactions; ++n) {
    CDDTransaction transaction(n);
    if (operation == i_ddcoTWrite)
      transaction.putRequest(References(ids));
    else
      transaction.putReply(References(ids));
    set.Add(transaction);
  }
  command.putTransactionSet(set);
  return command;
}

// The package: registers the items above with their command contents; methods answer
// `preWriteAnswer` and are counted.
class ReadWritePackage : public itemtest::PassThroughCalculation {
public:
  int32_t preWriteAnswer = 0;
  int methodRuns = 0;

  ReadWritePackage() {
    onInitialize = [](IProcessingModel& model) { Register(model); };
  }
  int32_t ExecuteMethod(int32_t, CDDMethod*, CDDObject*, bool) override {
    ++methodRuns;
    return preWriteAnswer;
  }

private:
  static void Add(IProcessingModel& model, const CDDObject& object) {
    std::unique_ptr<CDDObject> copy(object.GetObjectCopy());
    model.AddNewDDObject(copy.get());
  }
  static void Contents(IProcessingModel& model, int32_t command, int32_t transaction, bool request,
                       std::initializer_list<int32_t> ids) {
    CDDTransactionRef reference(transaction, Def(command));
    CDDDefinitionSet content;
    for (int32_t id : ids) content.Add(Def(id));
    if (request)
      model.AddCommandRequestContentList(&reference, &content);
    else
      model.AddCommandReplyContentList(&reference, &content);
  }
  static void Register(IProcessingModel& model) {
    CDDVariable pressure = MakeFloat(kPressure, true, true);
    pressure.getTypeInfo()->putMaxRangeNo(0);
    pressure.getTypeInfo()->putMinMaxValue(0, CDDCommonVariant(-100.0f), CDDCommonVariant(1000.0f));
    CDDDefinitionList guard;
    guard.Add(Def(kWriteGuard));
    pressure.putPreWriteActions(guard);
    Add(model, pressure);
    Add(model, MakeFloat(kLocalNote, true, true, true));
    Add(model, MakeFloat(kWriteOnly, false, true));
    Add(model, MakeFloat(kOrphan, true, true));

    CDDArray scale(Def(kScale));
    scale.putType(Def(kScaleElement));
    scale.putTypeVariable(MakeFloat(kScaleElement, true, true));
    scale.putNumberOfElements(3);
    Add(model, scale);
    Add(model, MakeFloat(kScaleElement, true, true));

    Add(model, MakeCommand(kReadPressure, i_ddcoTRead, 1, {kPressure}, 2));
    Add(model, MakeCommand(kWritePressure, i_ddcoTWrite, 2, {kPressure}));
    Add(model, MakeCommand(kReadScale, i_ddcoTRead, 3, {kScale}));
    Add(model, MakeCommand(kWriteScale, i_ddcoTWrite, 4, {kScale}));
    CDDMethod guardMethod(Def(kWriteGuard));
    guardMethod.putAccess(i_ddmaTOnline);
    Add(model, guardMethod);

    CDDVariableList list(Def(kPressureList));
    CDDMemberSet members;
    CDDMember member{CStrPP("P")};
    member.putDefinition(Def(kPressure));
    members.Add(member);
    list.putMembers(members);
    Add(model, list);

    Contents(model, kReadPressure, 0, false, {kPressure});
    Contents(model, kReadPressure, 1, false, {kPressure});
    Contents(model, kWritePressure, 0, true, {kPressure});
    Contents(model, kReadScale, 0, false, {kScale});
    Contents(model, kWriteScale, 0, true, {kScale});
  }
};

// The assembled engine. Tracing is off (an empty in-memory registry).
struct ReadWriteEngine : enginetest::EngineRig<FakeBridge, CProcessingModel> {
  ReadWritePackage* package = nullptr;  // owned by the model

  ReadWriteEngine() {
    Build();
    AttachParts();
    package = new ReadWritePackage();
    ModelPeer(*model).InitializeWithCalculation(package, CStrPP());
  }

  // The stored variable (a copy).
  using EngineRig::Stored;
  std::unique_ptr<CDDVariable> Stored(int32_t access, int32_t id) { return Stored(access, Def(id)); }
  std::unique_ptr<CDDArray> StoredArray(int32_t access, int32_t id) {
    std::unique_ptr<CDDObject> object(DataSet(access).ReadObject(Def(id)));
    if (!object || !object->CastToArray()) return nullptr;
    return std::unique_ptr<CDDArray>(object.release()->CastToArray());
  }
  // Replaces the stored variable's value and flags.
  void Put(int32_t access, int32_t id, const CDDCommonVariant& value, bool available, bool toBeWritten = false) {
    std::unique_ptr<CDDObject> object(DataSet(access).ReadObject(Def(id)));
    CDDVariable* variable = object->CastToVariable();
    variable->putValue(value);
    variable->putAvailable(available);
    variable->putToBeWritten(toBeWritten);
    DefinitionLockPtr lock(DataSet(access).LockDefinition(Def(id)));
    DataSet(access).StoreObject(lock.get(), variable);
  }
  // A system variable's definition by name.
  std::unique_ptr<CDDDefinition> System(int32_t access, const char* name) {
    return std::unique_ptr<CDDDefinition>(DataSet(access).Definition(CStrPP(name)));
  }
  void SetBusState(int32_t state) {
    std::unique_ptr<CDDDefinition> d(System(DD_ACCESS_ONLINE, "__BRV__FDTDTMState"));
    std::unique_ptr<CDDObject> object(online.ReadObject(*d));
    CDDVariable* variable = object->CastToVariable();
    variable->putValue(CDDCommonVariant(state));
    variable->putAvailable(true);
    DefinitionLockPtr lock(online.LockDefinition(*d));
    online.StoreObject(lock.get(), variable);
  }
  // The names of the objects shown, in order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> names;
    for (const auto& s : gui.shown) {
      if (s.operation == "ShowObject") names.push_back(s.name);
    }
    return names;
  }
};

inline float AsFloat(const CDDCommonVariant& value) { return static_cast<float>(value.getDouble()); }

}  // namespace rwtest
