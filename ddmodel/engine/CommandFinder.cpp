// The command finder: which transaction of which command reads or writes a variable or an array.

#include "ddmodel/engine/CommandFinder.h"

#include <algorithm>
#include <utility>

#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// Finds the transaction whose reply (for a read) or request (for a write) carries a wanted
// definition, and hands it back with its command as a new transaction definition. Find sets the
// operation and the wanted definition that the helpers rely on, then scans the indexed candidates
// and, if they give nothing, the fallback set. Each command's transactions are first tested for a
// direct reference, then, where the request has an index item, by walking reference paths through
// collections and item arrays. A successful walk leaves its index choices in m_IndexVariables,
// which BuildIndexedCommand uses to evaluate the command again, so the walk must come first.
bool SameDefinition(const CDDDefinition* a, const CDDDefinition& b) { return a && *a == b; }

}  // namespace

// Only stores its arguments; a null context is not noticed until a search first calls Model().
CCommandFinder::CCommandFinder(IEngineContext* context, int32_t access, CDDDefinitionSetSet* replyCandidates,
                               CDDDefinitionSetSet* requestCandidates, CDDDefinitionSet* readFallback,
                               CDDDefinitionSet* writeFallback)
    : m_Context(context),
      m_Access(access),
      m_ReplyCandidates(replyCandidates),
      m_RequestCandidates(requestCandidates),
      m_ReadFallback(readFallback),
      m_WriteFallback(writeFallback) {}

// Defined here because the header only forward-declares CDDObjectSet, and the unique_ptr member
// needs the complete type to delete it.
CCommandFinder::~CCommandFinder() = default;

IProcessingModel& CCommandFinder::Model() const {
  IProcessingModel* model = m_Context ? m_Context->GetProcessingModel() : nullptr;
  if (!model) ThrowEngineNotInitialized("CCommandFinder", "ProcessingModel");
  return *model;
}

CDDTransactionDef* CCommandFinder::FindRead(CDDDefinition* definition, CDDTransactionDef* previous) {
  return Find(i_ddcoTRead, definition, previous);
}

CDDTransactionDef* CCommandFinder::FindWrite(CDDDefinition* definition, CDDTransactionDef* previous) {
  return Find(i_ddcoTWrite, definition, previous);
}

// Shared body of both searches. m_Wanted borrows the caller's definition and is cleared before
// returning, so the match helpers are meaningful only while this call runs. A null definition
// yields null before any state is touched.
CDDTransactionDef* CCommandFinder::Find(int32_t operation, CDDDefinition* definition, CDDTransactionDef* previous) {
  if (!definition) return nullptr;
  m_Operation = operation;
  m_Wanted = definition;
  m_IndexVariables = std::make_unique<CDDObjectSet>();

  std::unique_ptr<CDDTransactionDef> result;
  // A read looks for the definition in replies, a write in requests; MatchCommand picks its item
  // list by the same rule.
  CDDDefinitionSetSet* index = operation == i_ddcoTRead ? m_ReplyCandidates : m_RequestCandidates;
  if (index) {
    if (CDDDefinitionSet* candidates = index->getItem(definition->getID()))
      result.reset(ScanCandidates(*candidates, *definition, previous));
  }
  CDDDefinitionSet* fallback = operation == i_ddcoTRead ? m_ReadFallback : m_WriteFallback;
  // The fallback set is scanned only when the index has no entry for the definition or none of its
  // commands matched.
  if (!result && fallback) result.reset(ScanCandidates(*fallback, *definition, previous));

  m_IndexVariables.reset();
  m_Wanted = nullptr;
  return result.release();
}

// Evaluates the candidates one by one and returns the first match in set order, so later
// candidates are never evaluated. Commands that do not match are freed at the end of their turn.
CDDTransactionDef* CCommandFinder::ScanCandidates(const CDDDefinitionSet& candidates, const CDDDefinition& definition,
                                                  CDDTransactionDef* previous) {
  // A copy: evaluating a command must not disturb the walk over the processing model's sets.
  CDDDefinitionSet walk(candidates);
  for (auto& entry : walk) {
    std::unique_ptr<CDDCommand> command(Model().GetCommand(m_Access, &entry.second));
    if (!command) continue;
    // With a previous transaction only its own command is searched again.
    if (previous) {
      const CDDDefinition* wantedCommand = previous->getcDefinition();
      if (!wantedCommand || !SameDefinition(command->getcDefinition(), *wantedCommand)) continue;
    }
    // A candidate set may name commands of the other operation, and MatchCommand does not check
    // this itself.
    if (command->getOperation() != m_Operation) continue;
    if (CDDTransactionDef* result = MatchCommand(*command, definition, previous)) return result;
  }
  return nullptr;
}

CDDTransactionDef* CCommandFinder::MatchCommand(CDDCommand& command, const CDDDefinition& definition,
                                                CDDTransactionDef* previous) {
  CDDTransactionSet* transactions = command.getTransactionSet();
  if (!transactions) return nullptr;
  // While set, transactions are skipped up to and including the previous one. If the set yields 1,
  // 2, 3 and the previous number is 1, then 1 clears the flag, 2 is examined and 3 is never
  // reached. If the previous number does not occur, everything is skipped and the result is null.
  bool beforePrevious = previous != nullptr;
  for (auto& entry : *transactions) {
    CDDTransaction& transaction = entry.second;
    if (beforePrevious) {
      if (transaction.getTNo() == previous->getTransNumber()) beforePrevious = false;
      continue;
    }

    CDDDataItemList* items = m_Operation == i_ddcoTRead ? transaction.getReply() : transaction.getRequest();
    if (items) {
      for (const CDDDataItem& item : *items) {
        // The command is moved into the result, so the loops over its transactions and items must
        // end here.
        if (item.getKind() == i_dddiTReference && DirectMatch(item, definition))
          return new CDDTransactionDef(std::move(command), transaction.getTNo());
      }
    }

    // The path walk is tried only if the request has an index item. The request is checked for
    // reads too, where the wanted item itself is sought in the reply.
    bool hasIndexItem = false;
    if (CDDDataItemList* request = transaction.getRequest()) {
      hasIndexItem =
          std::any_of(request->getBegin(), request->getEnd(), [](const CDDDataItem& item) { return item.getIndex(); });
    }
    if (hasIndexItem && FindIndexedReference(transaction)) {
      // Here the result is built from a newly evaluated command, and the one being scanned is not
      // moved from. If that evaluation gives null, a search without a previous transaction goes on
      // to the next one.
      std::unique_ptr<CDDCommand> indexed(BuildIndexedCommand(command, transaction.getTNo()));
      if (indexed) return new CDDTransactionDef(std::move(*indexed), transaction.getTNo());
    }
    // With a previous transaction only the one after it is examined.
    if (previous) return nullptr;
  }
  return nullptr;
}

// Tests the referenced definition itself, without following a path. A record item matches in two
// ways: a wanted variable is looked up among the record's members, while a wanted record must be
// the same definition.
bool CCommandFinder::DirectMatch(const CDDDataItem& item, const CDDDefinition& definition) {
  const CDDDefinition* referenced = item.getcReferencedDefinition();
  if (!referenced) return false;
  switch (referenced->getKind()) {
    case i_ddoKVariableDef: return *referenced == definition;
    case i_ddoKArrayDef: return definition.getKind() == i_ddoKArrayDef && *referenced == definition;
    case i_ddoKRecordDef:
      if (definition.getKind() == i_ddoKVariableDef) {
        CDDDefinition record(*referenced);
        return RecordHasMember(record);
      }
      return definition.getKind() == i_ddoKRecordDef && *referenced == definition;
    default: return false;
  }
}

// Compares against m_Wanted, not a parameter, and looks one level deep: a member that is itself a
// record is not opened.
bool CCommandFinder::RecordHasMember(CDDDefinition& recordDefinition) {
  std::unique_ptr<CDDRecord> record(Model().GetRecord(m_Access, &recordDefinition));
  if (!record || !record->getMembers() || !m_Wanted) return false;
  for (CDDMember& member : *record->getMembers()) {
    if (SameDefinition(member.getDefinition(), *m_Wanted)) return true;
  }
  return false;
}

// Returns true at the first item whose path leads to m_Wanted, leaving the index choices of that
// walk in m_IndexVariables for BuildIndexedCommand. Index items and info items are passed over,
// since they are not the data being sought.
bool CCommandFinder::FindIndexedReference(CDDTransaction& transaction) {
  CDDDataItemList* items = m_Operation == i_ddcoTRead ? transaction.getReply() : transaction.getRequest();
  if (!items) return false;
  for (CDDDataItem& item : *items) {
    if (item.getKind() != i_dddiTReference || item.getIndex() || item.getInfo()) continue;
    const CDDReference* reference = item.getcReference();
    if (!reference) continue;

    // The path runs from the referenced item inward as stored; the walk starts at the outermost
    // aggregate.
    m_Path.clear();
    for (const CDDReferencePath* node = reference->getcReferencePath(); node; node = node->getcReferencePath())
      m_Path.push_back(node);
    // Following the links from A to B to C pushes A, B, C; after the reversal C is at the front,
    // and its definition names the aggregate where the walk begins.
    std::reverse(m_Path.begin(), m_Path.end());
    if (m_Path.empty() || !m_Path.front()->getcDefinition()) continue;

    CDDDefinition first(*m_Path.front()->getcDefinition());
    // A new set for each item, so that choices recorded for one item cannot reach the command
    // built for another.
    m_IndexVariables = std::make_unique<CDDObjectSet>();
    bool found = false;
    if (first.getKind() == i_ddoKCollectionDef)
      found = WalkCollection(first, 0);
    else if (first.getKind() == i_ddoKItemArrayDef)
      found = WalkItemArray(first, 0);
    m_Path.clear();
    if (found) return true;
  }
  return false;
}

// Follows the one member that the path node names. Nested aggregates are entered with node + 1,
// and the bound check ends the walk as not found when the path is shorter than the nesting.
bool CCommandFinder::WalkCollection(CDDDefinition& collectionDefinition, size_t node) {
  if (node >= m_Path.size()) return false;
  std::unique_ptr<CDDCollection> collection(Model().GetCollection(m_Access, &collectionDefinition));
  CDDMemberSet* members = collection ? collection->getMemberSet() : nullptr;
  CDDMember* member = members ? members->getItem(m_Path[node]->getCollectionMember()) : nullptr;
  if (!member || !member->getDefinition()) return false;
  CDDDefinition& memberDefinition = *member->getDefinition();
  switch (memberDefinition.getKind()) {
    case i_ddoKVariableDef: return memberDefinition == *m_Wanted;
    case i_ddoKItemArrayDef: return WalkItemArray(memberDefinition, node + 1);
    case i_ddoKCollectionDef: return WalkCollection(memberDefinition, node + 1);
    case i_ddoKRecordDef: return m_Wanted->getKind() == i_ddoKVariableDef && RecordHasMember(memberDefinition);
    default: return false;
  }
}

// An index in the path fixes a single element. A definition in the path means the index is held in
// a variable, so each existing element is tried until one leads to the wanted item.
bool CCommandFinder::WalkItemArray(CDDDefinition& itemArrayDefinition, size_t node) {
  if (node >= m_Path.size()) return false;
  const CDDReferencePath& step = *m_Path[node];
  if (step.getPathKind() != i_ddrpKArrayRefByDefinition && step.getPathKind() != i_ddrpKArrayRefByIndex) return false;
  std::unique_ptr<CDDItemArray> itemArray(Model().GetItemArray(m_Access, &itemArrayDefinition));
  if (!itemArray) return false;
  if (step.getPathKind() == i_ddrpKArrayRefByIndex) return CheckElement(*itemArray, step.getArrayItemIndex(), node);

  CDDElementSet* elements = itemArray->getElementSet();
  if (!elements) return false;
  // The keys are collected first, so the loop does not iterate the element set while CheckElement
  // works on the same item array. With elements 0, 2 and 5, just those three are tried, not the
  // gaps between them.
  std::vector<int32_t> indexes;
  for (const auto& entry : *elements) indexes.push_back(entry.first);
  for (int32_t index : indexes) {
    if (CheckElement(*itemArray, index, node)) return true;
  }
  return false;
}

// Decides whether one element leads to m_Wanted and, if the path addresses it through a variable,
// records the element's index as that variable's value. Recording happens as the recursion
// unwinds, so inner nodes are recorded before outer ones.
bool CCommandFinder::CheckElement(CDDItemArray& itemArray, int32_t elementIndex, size_t node) {
  CDDElement* element = itemArray.getItem(elementIndex);
  if (!element || !element->getDefinition()) return false;
  CDDDefinition elementDefinition(*element->getDefinition());
  bool found = false;
  switch (elementDefinition.getKind()) {
    case i_ddoKVariableDef: found = elementDefinition == *m_Wanted; break;
    case i_ddoKCollectionDef: found = WalkCollection(elementDefinition, node + 1); break;
    case i_ddoKItemArrayDef: found = WalkItemArray(elementDefinition, node + 1); break;
    case i_ddoKRecordDef:
      // Reached through a record member: nothing to record for the index.
      return m_Wanted->getKind() == i_ddoKVariableDef && RecordHasMember(elementDefinition);
    default: return false;
  }
  if (!found) return false;

  const CDDReferencePath& step = *m_Path[node];
  if (step.getPathKind() == i_ddrpKArrayRefByDefinition && step.getcArrayItemDefinition()) {
    IDataSet* dataSet = m_Context->GetDataSet(m_Access);
    // The object is owned here until release() passes it to the set. If it cannot be read or is
    // not a variable, no choice is recorded, but the element still counts as found.
    std::unique_ptr<CDDObject> copy(dataSet ? dataSet->ReadObject(*step.getcArrayItemDefinition()) : nullptr);
    if (CDDVariable* variable = copy ? copy->CastToVariable() : nullptr) {
      variable->putValue(CDDCommonVariant(static_cast<long>(elementIndex)));
      // An index variable met twice on one path keeps the outermost choice.
      m_IndexVariables->Insert(CDDObjectPtr(copy.release()));
    }
  }
  return true;
}

// Evaluates the command again with the chosen index values in place. The values are written before
// GetCommand so that the evaluation can see them. Null means the command has no definition or
// could not be evaluated.
CDDCommand* CCommandFinder::BuildIndexedCommand(CDDCommand& command, int32_t transactionNumber) {
  IProcessingModel& model = Model();
  for (auto& entry : *m_IndexVariables) {
    CDDObject* object = entry.second.getPtr();
    CDDVariable* variable = object ? object->CastToVariable() : nullptr;
    if (!variable || !variable->getDefinition()) continue;
    CDDDefinition definition(*variable->getDefinition());
    model.WriteVariableValue(m_Access, &definition, *variable->getValuePlain());
  }

  if (!command.getDefinition()) return nullptr;
  CDDDefinition commandDefinition(*command.getDefinition());
  std::unique_ptr<CDDCommand> evaluated(model.GetCommand(m_Access, &commandDefinition));
  if (!evaluated) return nullptr;
  CDDTransactionSet* transactions = evaluated->getTransactionSet();
  CDDTransaction* transaction = transactions ? transactions->getItem(transactionNumber) : nullptr;
  CDDDataItemList* request = transaction ? transaction->getRequest() : nullptr;
  if (request) {
    IDataSet* dataSet = m_Context->GetDataSet(m_Access);
    for (CDDDataItem& item : *request) {
      if (!item.getIndex()) continue;
      CDDDefinition* referenced = item.getReferencedDefinition();
      if (!referenced) continue;
      // A chosen index variable takes precedence; an index item the walk did not choose gets the
      // object currently in the data set. If element 2 was chosen for a variable, the request item
      // referring to it receives the object holding 2.
      if (CDDObjectPtr* chosen = m_IndexVariables->getItem(referenced->getID()); chosen && chosen->getPtr()) {
        item.putReferencedObject(*chosen->getPtr());
      } else if (dataSet) {
        if (CDDObject* stored = dataSet->ReadObject(*referenced)) item.setReferencedObject(stored);
      }
    }
  }
  return evaluated.release();
}
