// GSD variable names and the content index of the item catalog.

#include "ddmodel/engine/ItemCatalog.h"

#include <cstring>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/items/CDDTransactionDef.h"

namespace {

// These names must match in full, while the ones in kGsdPrefixes below need only match at the
// start. A new fixed name belongs here, a numbered family there.
constexpr const char* kGsdNames[] = {
    "_BRVGSD_SIFlag",        "_BRVGSD_SlaveType",  "_BRVGSD_OctetReserved", "_BRVGSD_AddTab",
    "_BRVGSD_SlaveUserData", "_BRVGSD_ParamFlags", "_BRVGSD_WatchDogZeit",  "_BRVGSD_minTsdr",
    "_BRVGSD_groupIdent",    "_BRVGSD_userPrm",    "_BRVGSD_identNumber",   "_BRVGSD_Modular_Station",
    "_BRVGSD_MaxModule",
};

constexpr const char* kGsdPrefixes[] = {"_BRVGSD_ChannelSetup", "_BRVGSD_ChannelProtectionSlot"};

}  // namespace

bool IsGsdVariableName(const CStrPP& name) {
  const char* text = name.ptr();
  for (const char* gsd : kGsdNames) {
    if (std::strcmp(text, gsd) == 0) return true;
  }
  for (const char* prefix : kGsdPrefixes) {
    // Only the prefix's own length is compared: "_BRVGSD_ChannelSetup" and "_BRVGSD_ChannelSetup3"
    // both match, but "_BRVGSD_AddTab3" passes neither loop.
    if (std::strncmp(text, prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

std::vector<uint16_t> BuildOwnDataCategoryTable(int32_t itemCount, const CDDDefinitionSet* variables) {
  // A negative count is treated as 0, so entry 0 exists even then. An itemCount of 5 gives indexes
  // 0 to 5.
  std::vector<uint16_t> table(static_cast<size_t>(itemCount > 0 ? itemCount : 0) + 1, 0);
  if (!variables) return table;
  for (const auto& entry : *variables) {
    const int32_t id = entry.second.getID();
    if (id <= 0 || id > kMaxOwnDataCategoryId || !IsGsdVariableName(entry.second.getName())) continue;
    // Ids may lie beyond the count: id 12 in a table built for 5 items grows it from 6 to 13
    // entries, the new ones 0.
    if (static_cast<size_t>(id) >= table.size()) table.resize(static_cast<size_t>(id) + 1, 0);
    table[static_cast<size_t>(id)] = kGsdVariableDataCategory;
  }
  return table;
}

CDDDefinitionSet& DefinitionSetEntry(CDDDefinitionSetSet& sets, int32_t key) {
  CDDDefinitionSet* entry = sets.getItem(key);
  if (!entry) {
    sets.Add(key, CDDDefinitionSet());
    // Looked up again after Add, because the reference returned must be to the stored set and not
    // to the temporary.
    entry = sets.getItem(key);
  }
  return *entry;
}

std::unique_ptr<CDDDefinitionSetSet> BuildContentIndex(const CDDDefinitionSet& commands,
                                                       const CDDDefinitionSetSetSet& contents,
                                                       CDDDefinitionSet& withoutContent) {
  auto index = std::make_unique<CDDDefinitionSetSet>();
  for (const auto& commandEntry : commands) {
    const CDDDefinition& command = commandEntry.second;
    const CDDDefinitionSetSet* transactions = contents.getItem(command.getID());
    if (!transactions) {
      // Only a missing map entry counts. A command whose entry holds no items ends up neither here
      // nor in the index.
      withoutContent.Insert(command);
      continue;
    }
    for (const auto& transaction : *transactions) {
      for (const auto& item : transaction.second) DefinitionSetEntry(*index, item.second.getID()).Insert(command);
    }
  }
  return index;
}

bool PutTransactionContent(CDDDefinitionSetSetSet& contents, const CDDTransactionRef& transaction,
                           const CDDDefinitionSet& items) {
  const CDDDefinition* command = transaction.getcCommandDef();
  // Checked before the map is touched, so a refused reference leaves no empty entry behind.
  if (!command) return false;
  CDDDefinitionSetSet* transactions = contents.getItem(command->getID());
  if (!transactions) {
    contents.Add(command->getID(), CDDDefinitionSetSet());
    transactions = contents.getItem(command->getID());
  }
  transactions->Insert(transaction.getNumber(), items);
  return true;
}
