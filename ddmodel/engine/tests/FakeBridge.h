#pragma once
// A scripted communication bridge for the engine tests: a small simulated device behind the
// bridge's operations.
//
// - The device holds values by definition id (deviceValues for variables, deviceArrays for
//   arrays). A successful READ transaction writes them into its reply objects; a successful
//   WRITE transaction takes its request values into the device first. Every reply variable and
//   array (not flagged as info) of a successful transaction is marked available, as the real
//   communication side does when it decodes a reply.
// - Answers: the bridge's answer, the communication result and the command response code left in
//   the transaction, and extra reply values. They come from, in this order: the one-shot queue
//   (nextAnswers), the first rule of the table whose command id and transaction number match
//   (-1 matches any), or defaultAnswer.
// - duringTransaction runs while a transaction is "on the bus" (before the answer is written: a
//   synchronous one inside its call, an asynchronous one in FinishAsync), so a test can re-enter
//   the engine as a dispatched window message would, or leave what a failing decoder leaves.
// - Communication modes as the real bridge: 0 and 1 send nothing and mark the reply variables
//   available; 2 to 4 use the device; other modes answer false.
// - Asynchronous transactions are kept until FinishAsync, which writes their answers and hands
//   each to the processing model's AsyncExecuteTransactionEnd (which releases it).
//
// Every call is recorded in `calls` (a copy of what a test may need) and, like the other fakes,
// in an optional EngineCallLog as "Communication.<Operation>".
//
// BridgeTestEngine assembles an engine around the bridge as the object-model context does (real
// hub, data sets and processing model, recording fakes of the other parts) with an in-process
// package whose items, commands and content lists a test gives before Start.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/engine/tests/EngineRig.h"
#include "ddmodel/engine/tests/ItemTestEngine.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/engine/tests/TestDefinition.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/registry/Registry.h"

class FakeBridge : public CCommunicationBridge, public FakePartBase {
public:
  // The bytes of a DP-V1 error answer as the command response code carries them: from high to
  // low the extension byte, the error decode, error code 1 and error code 2.
  static int32_t DpV1Error(uint8_t decode, uint8_t code1, uint8_t code2, uint8_t extension = 0) {
    return static_cast<int32_t>((static_cast<uint32_t>(extension) << 24) | (static_cast<uint32_t>(decode) << 16) |
                                (static_cast<uint32_t>(code1) << 8) | code2);
  }

  struct Answer {
    bool ok = true;                              // the bridge's answer
    int32_t result = BI_SUCCESS;                 // communication result left in the transaction
    int32_t responseCode = 0;                    // command response code left in the transaction
    std::map<int32_t, CDDCommonVariant> values;  // reply values by definition id (over the device's)
  };
  struct Rule {
    int32_t commandId;    // -1: any command
    int32_t transaction;  // -1: any transaction
    Answer answer;
  };
  struct Call {
    int32_t access;
    bool async;
    std::string command;  // name of the command's definition
    int32_t commandId;
    int32_t transaction;
    int32_t operation;
    // Values of the request's variables as sent, by definition id.
    std::map<int32_t, CDDCommonVariant> request;
    // Ids of the reply's referenced objects, in list order.
    std::vector<int32_t> reply;
  };

  explicit FakeBridge(EngineCallLog* log = nullptr) : FakePartBase("Communication", log) {}
  ~FakeBridge() override {
    for (auto& pending : m_Pending) delete pending.second;
  }

  // ---- the script ----
  std::map<int32_t, CDDCommonVariant> deviceValues;
  std::map<int32_t, std::vector<CDDCommonVariant>> deviceArrays;
  std::deque<Answer> nextAnswers;
  std::vector<Rule> rules;
  Answer defaultAnswer;
  std::function<void(int32_t access, CDDTransactionDef& transaction)> duringTransaction;
  int32_t mode = i_brvMCommunicate;
  bool online = true;
  bool asyncAnswer = true;
  // An asynchronous transaction ends inside its start (the model's AsyncExecuteTransactionEnd runs
  // before AsyncExecuteTransaction returns).
  bool endAtOnce = false;
  bool attachedRequired = false;  // answer as a detached bridge when no context was attached

  // ---- what happened ----
  std::vector<Call> calls;
  int reflected = 0;  // transactions answered without communication (modes 0 and 1)
  CDDNamedVariantSet* addressDescription = nullptr;

  // Convenience for the script.
  void FailNext(int32_t result, int32_t responseCode = 0) {
    Answer a;
    a.ok = false;
    a.result = result;
    a.responseCode = responseCode;
    nextAnswers.push_back(a);
  }
  void AddRule(int32_t commandId, int32_t transaction, const Answer& answer) {
    rules.push_back({commandId, transaction, answer});
  }
  int BusCalls() const { return static_cast<int>(calls.size()); }
  size_t PendingAsync() const { return m_Pending.size(); }

  // Ends every started asynchronous transaction through the processing model; the results of
  // AsyncExecuteTransactionEnd in order.
  std::vector<int32_t> FinishAsync(IProcessingModel& model) {
    std::vector<int32_t> results;
    auto pending = std::move(m_Pending);
    m_Pending.clear();
    for (auto& [access, transaction] : pending) {
      const Answer answer = Pick(*transaction);
      if (duringTransaction) duringTransaction(access, *transaction);
      Apply(*transaction, answer);
      results.push_back(model.AsyncExecuteTransactionEnd(access, transaction));
    }
    return results;
  }

  // ---- CCommunicationBridge ----
  void AttachContext(IEngineContext* c) override { DoAttach(c); }
  bool QueryDisconnect() override { return DoQueryDisconnect(); }
  void Disconnect() override { DoDisconnect(); }
  CDDNamedVariantSet* GetAddressDescription() override {
    Record("GetAddressDescription");
    return addressDescription;
  }
  void PutAddressDescription(const CDDNamedVariantSet&) override { Record("PutAddressDescription"); }

  bool ExecuteTransaction(int32_t access, CDDTransactionDef* transaction) override {
    Record("ExecuteTransaction");
    if (!transaction || Detached() || mode < i_brvMDefault || mode > i_brvMMonitor) return false;
    transaction->putCommunicationResult(BI_SUCCESS);
    if (mode == i_brvMDefault || mode == i_brvMReflectOnly) {
      ++reflected;
      MarkReplyAvailable(*transaction);
      return true;
    }
    calls.push_back(Describe(access, false, *transaction));
    const Answer answer = Pick(*transaction);
    if (duringTransaction) duringTransaction(access, *transaction);
    Apply(*transaction, answer);
    return answer.ok;
  }

  bool AsyncExecuteTransaction(int32_t access, CDDTransactionDef* transaction) override {
    Record("AsyncExecuteTransaction");
    if (!transaction || Detached() || mode < i_brvMDefault || mode > i_brvMMonitor) return false;
    if (mode == i_brvMDefault || mode == i_brvMReflectOnly || !asyncAnswer) return false;
    transaction->putCommunicationResult(BI_SUCCESS);
    calls.push_back(Describe(access, true, *transaction));
    if (endAtOnce && context && context->GetProcessingModel()) {
      Apply(*transaction, Pick(*transaction));
      context->GetProcessingModel()->AsyncExecuteTransactionEnd(access, transaction);
      return true;
    }
    m_Pending.emplace_back(access, transaction);
    return true;
  }

  bool EstablishConnection() override {
    Record("EstablishConnection");
    return true;
  }
  bool DisestablishConnection() override {
    Record("DisestablishConnection");
    return true;
  }
  bool IsOnline() override {
    Record("IsOnline");
    if (Detached() || mode < i_brvMUseSimulator || mode > i_brvMMonitor) return false;
    return online;
  }
  void PutCommunicationMode(int32_t m) override {
    Record("PutCommunicationMode");
    mode = m;
  }
  int32_t GetCommunicationMode() override { return mode; }

private:
  bool Detached() const { return attachedRequired && context == nullptr; }

  static CDDTransaction* TransactionOf(CDDTransactionDef& transaction) {
    CDDTransactionSet* set = transaction.getTransactionSet();
    return set ? set->getItem(transaction.getTransNumber()) : nullptr;
  }

  // Visits every variable or array object of a data item list (record members included).
  template <typename F>
  static void ForEachObject(CDDDataItemList* list, bool skipInfo, F&& visit) {
    if (!list) return;
    for (CDDDataItem& item : *list) {
      if (item.getKind() != i_dddiTReference || (skipInfo && item.getInfo())) continue;
      CDDObject* object = item.getReferencedObject();
      if (!object) continue;
      if (CDDRecord* record = object->CastToRecord()) {
        if (!record->getMembers()) continue;
        for (CDDMember& member : *record->getMembers()) {
          if (member.getVariable()) visit(*member.getVariable());
        }
      } else if (object->CastToVariable() || object->CastToArray()) {
        visit(*object);
      }
    }
  }

  Call Describe(int32_t access, bool async, CDDTransactionDef& transaction) const {
    Call call{access,
              async,
              std::string(),
              -1,
              transaction.getTransNumber(),
              static_cast<int32_t>(transaction.getOperation()),
              {},
              {}};
    if (const CDDDefinition* d = transaction.getcDefinition()) {
      call.command = d->getName().str();
      call.commandId = d->getID();
    }
    if (CDDTransaction* t = TransactionOf(transaction)) {
      ForEachObject(t->getRequest(), false, [&](CDDObject& o) {
        if (CDDVariable* v = o.CastToVariable()) call.request[Id(o)] = *v->getValuePlain();
      });
      ForEachObject(t->getReply(), false, [&](CDDObject& o) { call.reply.push_back(Id(o)); });
    }
    return call;
  }

  static int32_t Id(const CDDObject& o) { return o.getcDefinition() ? o.getcDefinition()->getID() : 0; }

  Answer Pick(CDDTransactionDef& transaction) {
    if (!nextAnswers.empty()) {
      Answer a = nextAnswers.front();
      nextAnswers.pop_front();
      return a;
    }
    const int32_t commandId = transaction.getcDefinition() ? transaction.getcDefinition()->getID() : -1;
    for (const Rule& rule : rules) {
      if ((rule.commandId == -1 || rule.commandId == commandId) &&
          (rule.transaction == -1 || rule.transaction == transaction.getTransNumber()))
        return rule.answer;
    }
    return defaultAnswer;
  }

  void Apply(CDDTransactionDef& transaction, const Answer& answer) {
    transaction.putCommunicationResult(static_cast<enumDDBuiltinResponses>(answer.result));
    transaction.putCommandResponseCode(answer.responseCode);
    if (!answer.ok) return;
    CDDTransaction* t = TransactionOf(transaction);
    if (!t) return;
    if (transaction.getOperation() == i_ddcoTWrite) {
      ForEachObject(t->getRequest(), true, [&](CDDObject& o) {
        if (CDDVariable* v = o.CastToVariable()) deviceValues[Id(o)] = *v->getValuePlain();
        if (CDDArray* a = o.CastToArray()) {
          std::vector<CDDCommonVariant> items;
          for (int32_t i = 0; i < a->getNumberOfElements(); ++i) items.push_back(*a->getItem(i));
          deviceArrays[Id(o)] = items;
        }
      });
    }
    ForEachObject(t->getReply(), true, [&](CDDObject& o) {
      const int32_t id = Id(o);
      if (CDDVariable* v = o.CastToVariable()) {
        if (auto it = answer.values.find(id); it != answer.values.end())
          v->putValue(it->second);
        else if (auto dv = deviceValues.find(id); dv != deviceValues.end())
          v->putValue(dv->second);
        v->putAvailable(true);
      } else if (CDDArray* a = o.CastToArray()) {
        if (auto da = deviceArrays.find(id); da != deviceArrays.end()) {
          for (int32_t i = 0; i < static_cast<int32_t>(da->second.size()); ++i) a->putItem(i, da->second[i]);
        }
        a->putAvailable(true);
      }
    });
  }

  static void MarkReplyAvailable(CDDTransactionDef& transaction) {
    CDDTransaction* t = TransactionOf(transaction);
    if (!t) return;
    ForEachObject(t->getReply(), true, [](CDDObject& o) {
      if (CDDVariable* v = o.CastToVariable()) v->putAvailable(true);
    });
  }

  std::vector<std::pair<int32_t, CDDTransactionDef*>> m_Pending;  // owned until handed to the model
};

// ---- an engine around the bridge ---------------------------------------------------------------------

namespace bridgetest {

using ::Def;

inline CDDVariable Variable(int32_t id, const char* name, const CDDCommonVariant& value) {
  CDDVariable variable(Def(id, name));
  variable.setTypeInfo(new CDDType(ddvTInt));
  variable.putValue(value);
  return variable;
}

// A data item that references an item (flags as given).
inline CDDDataItem Ref(const CDDDefinition& definition, bool index = false, bool info = false) {
  CDDDataItem item;
  item.putReference(CDDReference(definition));
  item.putIndex(index);
  item.putInfo(info);
  return item;
}

inline CDDDataItem Constant(int32_t value) {
  CDDDataItem item;
  item.putConstantValue(CDDCommonVariant(value));
  return item;
}

struct TransactionSpec {
  int32_t number;
  std::vector<CDDDataItem> request;
  std::vector<CDDDataItem> reply;
};

inline CDDCommand Command(int32_t id, const char* name, enumDDCommandOperationType operation,
                          const std::vector<TransactionSpec>& transactions, int32_t number = -1) {
  CDDCommand command(Def(id, name, i_ddoKCommandDef));
  command.putOperation(operation);
  if (number >= 0) command.putNumber(number);
  CDDTransactionSet set;
  for (const TransactionSpec& spec : transactions) {
    CDDTransaction transaction(spec.number);
    CDDDataItemList request, reply;
    for (const CDDDataItem& item : spec.request) request.Add(item, -1, -1);
    for (const CDDDataItem& item : spec.reply) reply.Add(item, -1, -1);
    transaction.putRequest(request);
    transaction.putReply(reply);
    set.Add(transaction);
  }
  command.putTransactionSet(set);
  return command;
}

// The processing model with a log of the action and relation calls that transactions make.
class BridgeTestModel : public CProcessingModel {
public:
  std::vector<std::string> calls;
  // Answers of the pre- and post-actions instead of running them, when set.
  std::function<int32_t(const char* which, CDDDataItemList*)> onActions;

  int32_t ExecutePreWrites(int32_t access, CDDDataItemList* list) override {
    return Actions("PreWrites", list, [&] { return CProcessingModel::ExecutePreWrites(access, list); });
  }
  int32_t ExecutePostWrites(int32_t access, CDDDataItemList* list) override {
    return Actions("PostWrites", list, [&] { return CProcessingModel::ExecutePostWrites(access, list); });
  }
  int32_t ExecutePreReads(int32_t access, CDDDataItemList* list) override {
    return Actions("PreReads", list, [&] { return CProcessingModel::ExecutePreReads(access, list); });
  }
  int32_t ExecutePostReads(int32_t access, CDDDataItemList* list) override {
    return Actions("PostReads", list, [&] { return CProcessingModel::ExecutePostReads(access, list); });
  }
  // Runs before every store of the model (a test may throw from it).
  std::function<void(CDDObject*)> onStore;
  int32_t StoreObjectInDataSet(IDataSet* dataSet, CDefinitionLock* token, CDDObject* object) override {
    if (onStore) onStore(object);
    return CProcessingModel::StoreObjectInDataSet(dataSet, token, object);
  }
  bool ExecuteRelations(int32_t access, CDDDefinition* variable) override {
    calls.push_back("ExecuteRelations:" + (variable ? variable->getName().str() : std::string()));
    return CProcessingModel::ExecuteRelations(access, variable);
  }

private:
  template <typename F>
  int32_t Actions(const char* which, CDDDataItemList* list, F&& real) {
    calls.push_back(which);
    return onActions ? onActions(which, list) : real();
  }
};

// The items and command contents an in-process package registers when the catalog is built.
struct PackageItems {
  std::vector<std::unique_ptr<CDDObject>> items;
  struct Content {
    CDDDefinition command;
    int32_t transaction;
    bool reply;
    std::vector<CDDDefinition> carried;
  };
  std::vector<Content> contents;

  void Add(const CDDObject& item) { items.emplace_back(item.GetObjectCopy()); }
  void Carries(const CDDDefinition& command, int32_t transaction, bool reply, std::vector<CDDDefinition> carried) {
    contents.push_back({command, transaction, reply, std::move(carried)});
  }
  // Registers everything given so far with the model.
  void RegisterWith(IProcessingModel& m) {
    for (auto& item : items) m.AddNewDDObject(item.get());
    for (Content& content : contents) {
      CDDTransactionRef ref(content.transaction, content.command);
      CDDDefinitionSet set;
      for (const CDDDefinition& d : content.carried) set.Insert(d);
      if (content.reply)
        m.AddCommandReplyContentList(&ref, &set);
      else
        m.AddCommandRequestContentList(&ref, &set);
    }
  }
};

// Items of the in-process package (give before Start) and the engine around the bridge.
struct BridgeTestEngine : PackageItems, enginetest::EngineRig<FakeBridge, BridgeTestModel> {
  // Builds the engine, registers the package's items and contents and builds the catalog.
  bool Start() {
    Build();
    AttachParts();
    auto* calculation = new itemtest::PassThroughCalculation();
    calculation->onInitialize = [this](IProcessingModel& m) { RegisterWith(m); };
    return ModelPeer(*model).InitializeWithCalculation(calculation, CStrPP());
  }

  // The FDT state the DTM is in (the reserved variable of the online data set).
  void SetFDTState(int32_t state) {
    std::unique_ptr<CDDDefinition> definition(online.Definition(CStrPP("__BRV__FDTDTMState")));
    ModelPeer(*model).writeValueToStatus(DD_ACCESS_ONLINE, definition.get(), CDDCommonVariant(state));
  }
};

}  // namespace bridgetest
