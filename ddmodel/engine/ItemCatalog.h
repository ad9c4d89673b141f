#pragma once
// Pieces of the item catalog that the processing model builds when the device package is bound:
// the recognition of GSD variables, the index from an item to the commands whose transactions
// carry it, and the entries of tables of definition sets.

#include <cstdint>
#include <memory>
#include <vector>

class CStrPP;
class CDDDefinitionSet;
class CDDDefinitionSetSet;
class CDDDefinitionSetSetSet;
class CDDTransactionRef;

// True for the names of the variables that carry values of the device's GSD file: one of the
// fixed "_BRVGSD_" names (byte-wise), or a name beginning with "_BRVGSD_ChannelSetup" or
// "_BRVGSD_ChannelProtectionSlot".
bool IsGsdVariableName(const CStrPP& name);

// The data-category entry that the engine gives a GSD variable in the table it builds itself.
constexpr uint16_t kGsdVariableDataCategory = 3;
// Ids above this get no entry in that table (their category is 0), so that sparse ids cannot make
// it huge.
constexpr int32_t kMaxOwnDataCategoryId = 1 << 20;

// The data-category table the engine builds when the device package supplies none, indexed by item
// id: itemCount + 1 entries, all 0, except category 3 for every GSD variable among `variables`.
// System variables (ids of 0 and below) take theirs from the built-in table and get no entry; a
// GSD variable beyond the table's end (up to kMaxOwnDataCategoryId) extends it.
std::vector<uint16_t> BuildOwnDataCategoryTable(int32_t itemCount, const CDDDefinitionSet* variables);

// The set filed under `key` in a table of definition sets (item id -> definitions), created empty
// when there is none.
CDDDefinitionSet& DefinitionSetEntry(CDDDefinitionSetSet& sets, int32_t key);

// The index item id -> commands whose transactions carry the item, built from a content map
// (command id -> transaction number -> items carried). Commands are visited in id order; a command
// without an entry in the map is added to `withoutContent` instead.
std::unique_ptr<CDDDefinitionSetSet> BuildContentIndex(const CDDDefinitionSet& commands,
                                                       const CDDDefinitionSetSetSet& contents,
                                                       CDDDefinitionSet& withoutContent);

// Stores a copy of `items` as the content of the referenced command's transaction (command id ->
// transaction number -> items), replacing an earlier one. False, and nothing stored, when the
// reference names no command.
bool PutTransactionContent(CDDDefinitionSetSetSet& contents, const CDDTransactionRef& transaction,
                           const CDDDefinitionSet& items);
