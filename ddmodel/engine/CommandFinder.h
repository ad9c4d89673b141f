#pragma once
// CCommandFinder: one search for the command transaction that carries a variable or an array,
// made by the processing model's FindReadCommand and FindWriteCommand and destroyed when it ends.
// Candidates come from the content indexes of the processing model (definition id -> commands
// whose request or reply content names it) and from fallback sets of commands. A command whose
// transaction reaches the wanted item only through an index variable (an item array addressed by
// that variable) is found too: the index values chosen are written to the data set before the
// returned transaction definition is built.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ddmodel/engine/IProcessingModel.h"

class CDDTransaction;
class CDDObjectSet;
class CDDDefinitionSet;
class CDDDefinitionSetSet;
class CDDReferencePath;
class CDDDataItem;
class CDDItemArray;

class CCommandFinder {
public:
  // Indexes and fallbacks are not owned and may be null (no candidates from them).
  CCommandFinder(IEngineContext* context, int32_t access, CDDDefinitionSetSet* replyCandidates,
                 CDDDefinitionSetSet* requestCandidates, CDDDefinitionSet* readFallback,
                 CDDDefinitionSet* writeFallback);
  virtual ~CCommandFinder();
  CCommandFinder(const CCommandFinder&) = delete;
  CCommandFinder& operator=(const CCommandFinder&) = delete;

  // A new transaction definition (owned by the caller) that reads (writes) the definition, or
  // null. With a previous transaction only the transaction after it, in the same command, is
  // examined.
  CDDTransactionDef* FindRead(CDDDefinition* definition, CDDTransactionDef* previous);
  CDDTransactionDef* FindWrite(CDDDefinition* definition, CDDTransactionDef* previous);

private:
  CDDTransactionDef* Find(int32_t operation, CDDDefinition* definition, CDDTransactionDef* previous);
  CDDTransactionDef* ScanCandidates(const CDDDefinitionSet& candidates, const CDDDefinition& definition,
                                    CDDTransactionDef* previous);
  // The transaction definition of the command's matching transaction, built from the command
  // itself: a command that matches is left empty.
  CDDTransactionDef* MatchCommand(CDDCommand& command, const CDDDefinition& definition, CDDTransactionDef* previous);
  bool DirectMatch(const CDDDataItem& item, const CDDDefinition& definition);
  bool FindIndexedReference(CDDTransaction& transaction);
  // The walk over the reference path of one data item (m_Path, outermost node first); `node` is
  // the index of the node that selects inside the aggregate.
  bool WalkCollection(CDDDefinition& collectionDefinition, size_t node);
  bool WalkItemArray(CDDDefinition& itemArrayDefinition, size_t node);
  bool CheckElement(CDDItemArray& itemArray, int32_t elementIndex, size_t node);
  bool RecordHasMember(CDDDefinition& recordDefinition);
  CDDCommand* BuildIndexedCommand(CDDCommand& command, int32_t transactionNumber);
  IProcessingModel& Model() const;

  IEngineContext* m_Context;
  int32_t m_Access;
  int32_t m_Operation = 0;
  std::unique_ptr<CDDObjectSet> m_IndexVariables;
  CDDDefinitionSetSet* m_ReplyCandidates;
  CDDDefinitionSetSet* m_RequestCandidates;
  CDDDefinitionSet* m_ReadFallback;
  CDDDefinitionSet* m_WriteFallback;
  const CDDDefinition* m_Wanted = nullptr;      // during one search
  std::vector<const CDDReferencePath*> m_Path;  // during one walk
};
