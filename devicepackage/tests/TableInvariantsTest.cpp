// Whole-table invariants over the catalog and every record the package carries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ddmodel/foundation/CDDCollections.h"
#include "devicepackage/items/ItemTables.h"
#include "devicepackage/tests/PackageTestEngine.h"
#include "devicepackage/tests/RecordChecks.h"

namespace {

using namespace devicepackage;

// An ID without a catalog entry gives i_ddoKUndefined, which none of the kind lists below
// contains, so a dangling reference shows up as a failed expectation and not as a null access.
enumDDObjectKind KindOf(int32_t id) {
  const CatalogEntry* entry = FindCatalogEntry(id);
  return entry ? entry->kind : i_ddoKUndefined;
}

std::string Lower(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for a negative char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(CatalogInvariants, IdsOnceKindsCountedNamesUnique) {
  std::map<enumDDObjectKind, int> counts;
  std::set<std::string> names;
  // Counts up with the entries, so the IDs must run 1, 2, 3 in table order without a gap. It ends
  // one past the last ID: 422 entries, the sum of the counts below, leave 423.
  int32_t expected = 1;
  for (const CatalogEntry& entry : Catalog()) {
    EXPECT_EQ(entry.id, expected++);
    ++counts[entry.kind];
    // insert reports false for a name already present; since names are lowered first, two that
    // differ in case alone count as the same.
    EXPECT_TRUE(names.insert(Lower(entry.name)).second) << entry.name;
    EXPECT_LE(std::string(entry.name).size(), 37u) << entry.name;
    if (entry.kind == i_ddoKVariableDef) {
      EXPECT_TRUE(entry.classMask == kContained || entry.classMask == kContainedDynamic || entry.classMask == kLocal)
          << entry.name;
    }
  }
  EXPECT_EQ(expected, 423);
  EXPECT_EQ(counts[i_ddoKVariableDef], 212);
  EXPECT_EQ(counts[i_ddoKCommandDef], 113);
  EXPECT_EQ(counts[i_ddoKMenuDef], 82);
  EXPECT_EQ(counts[i_ddoKMethodDef], 7);
  EXPECT_EQ(counts[i_ddoKUnitDef], 4);
  EXPECT_EQ(counts[i_ddoKRefreshDef], 1);
  EXPECT_EQ(counts[i_ddoKBlockDef], 3);
  // The IDs just outside both ends must find nothing. The lookup of 40 ties one ID in the middle
  // to its name, which the counts above cannot do.
  EXPECT_EQ(FindCatalogEntry(0), nullptr);
  EXPECT_EQ(FindCatalogEntry(423), nullptr);
  EXPECT_STREQ(FindCatalogEntry(40)->name, "qx_trigger_reset");
}

TEST(CatalogInvariants, NamesAreDistinctFromTheEnginesSystemItems) {
  packagetest::PackageEngine<> engine;
  ASSERT_TRUE(engine.StartInProcess());
  std::set<std::string> package;
  for (const CatalogEntry& entry : Catalog()) package.insert(Lower(entry.name));
  int systemItems = 0;
  // The kinds are walked by number, so the loop relies on the enumeration's order from variables
  // to response codes. A kind may have no set; a returned set is owned here.
  for (int32_t kind = i_ddoKVariableDef; kind <= i_ddoKResponseCodesDef; ++kind) {
    std::unique_ptr<CDDDefinitionSet> set(engine.offline.DefinitionSet(kind));
    if (!set) continue;
    for (auto& entry : *set) {
      // Package IDs start at 1, so a negative ID marks an item that the engine brought itself.
      if (entry.second.getID() >= 0) continue;
      ++systemItems;
      EXPECT_EQ(package.count(Lower(entry.second.getName().str())), 0u) << entry.second.getName().str();
    }
  }
  // Without this the test would pass when the sets hold no system items and nothing was compared.
  EXPECT_GT(systemItems, 0);
}

// Every record of a kind names an item of that kind once, and every item it names exists with
// an allowed kind.
TEST(RecordInvariants, RecordsNameCatalogItemsOfAllowedKinds) {
  // One set serves all the record tables, so an ID used in a variable table and again in a menu
  // record fails, as does one repeated within a table.
  std::set<int32_t> seen;
  auto own = [&](int32_t id, std::initializer_list<enumDDObjectKind> kinds) {
    EXPECT_TRUE(seen.insert(id).second) << "record twice: " << id;
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), KindOf(id)), kinds.end()) << "record of another kind: " << id;
  };
  // Checks a reference by kind alone and remembers nothing, because several records may name the
  // same item.
  auto names = [](int32_t id, std::initializer_list<enumDDObjectKind> kinds) {
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), KindOf(id)), kinds.end()) << "names " << id;
  };
  for (std::span<const VariableRecord> table : VariableRecordTables()) {
    for (const VariableRecord& record : table) {
      own(record.id, {i_ddoKVariableDef});
      for (int32_t id : packagetest::Ids(record.preWriteActions)) names(id, {i_ddoKMethodDef});
      for (int32_t id : packagetest::Ids(record.postReadActions)) names(id, {i_ddoKMethodDef});
      for (int32_t id : packagetest::Ids(record.postEditActions)) names(id, {i_ddoKMethodDef});
      if (record.handlingCondition) names(record.handlingCondition->item, {i_ddoKVariableDef});
      if (record.rangeMaxItem) names(record.rangeMaxItem, {i_ddoKVariableDef});
      if (record.rangeMinItem) names(record.rangeMinItem, {i_ddoKVariableDef});
      for (const EnumSegment& segment : record.segments) {
        if (segment.condition) names(segment.condition->item, {i_ddoKVariableDef});
      }
      // Fails for a conditional record without a condition and equally for a condition on a record
      // that is not conditional. The menu entries below follow the same rule.
      EXPECT_EQ(record.handling == Handling::Conditional, record.handlingCondition != nullptr) << record.id;
    }
  }
  for (const BlockRecord& record : BlockRecords()) own(record.id, {i_ddoKBlockDef});
  for (const CommandRecord& record : CommandRecords()) {
    own(record.id, {i_ddoKCommandDef});
    names(record.block, {i_ddoKBlockDef});
    EXPECT_GT(packagetest::Ids(record.items).size(), 0u) << record.id;
    for (int32_t id : packagetest::Ids(record.items)) names(id, {i_ddoKVariableDef});
  }
  for (const RelationRecord& record : RelationRecords()) {
    own(record.id, {i_ddoKUnitDef, i_ddoKRefreshDef});
    // The relation table mixes two kinds, told apart by `unit`: a unit relation must name its unit
    // variable, and a refresh relation must have 0 there.
    EXPECT_EQ(record.unit != 0, KindOf(record.id) == i_ddoKUnitDef);
    if (record.unit) names(record.unit, {i_ddoKVariableDef});
    for (int32_t id : packagetest::Ids(record.reread)) names(id, {i_ddoKVariableDef});
    for (int32_t id : packagetest::Ids(record.changed)) names(id, {i_ddoKVariableDef});
  }
  for (const MenuRecord& record : MenuRecords()) {
    own(record.id, {i_ddoKMenuDef});
    for (const MenuEntry& entry : record.entries) {
      names(entry.item, {i_ddoKVariableDef, i_ddoKMenuDef, i_ddoKMethodDef});
      EXPECT_EQ(entry.qualifier == EntryQualifier::Conditional, entry.condition != nullptr) << record.id;
      if (entry.condition) names(entry.condition->item, {i_ddoKVariableDef});
    }
    for (int32_t id : packagetest::Ids(record.preWriteActions)) names(id, {i_ddoKMethodDef});
    for (int32_t id : packagetest::Ids(record.postWriteActions)) names(id, {i_ddoKMethodDef});
  }
  for (const MethodRecord& record : MethodRecords()) own(record.id, {i_ddoKMethodDef});
}

TEST(RecordInvariants, EnumeratorValuesAndMasksAreUniquePerItem) {
  for (std::span<const VariableRecord> table : VariableRecordTables()) {
    for (const VariableRecord& record : table) {
      // The conditions are all answered false in one pass and all true in the other, each with a
      // fresh set. A value may thus appear in both passes, but not twice among the enumerators
      // offered together.
      for (bool choice : {false, true}) {
        std::set<int32_t> values;
        for (const packagetest::Enumerator& e :
             packagetest::Offered(record, [&](const Condition&) { return choice; })) {
          EXPECT_TRUE(values.insert(e.value).second) << record.id << ": " << e.value;
        }
      }
    }
  }
}

TEST(RecordInvariants, EveryItemOfTheCatalogHasOneRecord) {
  std::map<int32_t, int> records;
  for (std::span<const VariableRecord> table : VariableRecordTables()) {
    for (const VariableRecord& record : table) ++records[record.id];
  }
  for (const BlockRecord& record : BlockRecords()) ++records[record.id];
  for (const CommandRecord& record : CommandRecords()) ++records[record.id];
  for (const RelationRecord& record : RelationRecords()) ++records[record.id];
  for (const MenuRecord& record : MenuRecords()) ++records[record.id];
  for (const MethodRecord& record : MethodRecords()) ++records[record.id];
  // operator[] adds a zero count for an ID without a record, so a missing record fails here
  // against 1. After this loop the map holds each catalog ID, and a size above 422 means that a
  // record has an ID outside the catalog.
  for (const CatalogEntry& entry : Catalog()) EXPECT_EQ(records[entry.id], 1) << entry.name;
  EXPECT_EQ(records.size(), 422u);
}

// Device parameters travel in commands, the DTM's own settings never do: every variable that is
// not Local is carried by a command except the three placeholders, and no Local one is except the
// filler word.
TEST(RecordInvariants, DeviceVariablesTravelInCommandsAndLocalOnesDoNot) {
  std::set<int32_t> carried;
  for (const CommandRecord& command : CommandRecords()) {
    for (int32_t id : packagetest::Ids(command.items)) carried.insert(id);
  }
  for (const CatalogEntry& entry : Catalog()) {
    if (entry.kind != i_ddoKVariableDef) continue;
    const bool local = (entry.classMask & kLocal) != 0;
    const bool placeholder = entry.id >= 401 && entry.id <= 403;
    // Compares in both directions. ID 402 gives false on the right, so a command carrying it
    // fails; ID 1 gives true whatever its class. An item in both a read and a write command still
    // counts once, as `carried` is a set.
    EXPECT_EQ(carried.count(entry.id) == 1, entry.id == 1 || (!local && !placeholder)) << entry.name;
  }
}

// The settings of communication errors: one variable per range of the one-byte error code, named
// by the range's ends, covering 0x00 to 0xFF once in ascending ID order; 0xB0, 0xB2, 0xB5 and 0xB8
// are ignored by default, every other code checked.
TEST(RecordInvariants, CommunicationErrorRangesCoverEveryCodeOnce) {
  std::map<int32_t, const VariableRecord*> records;
  for (std::span<const VariableRecord> table : VariableRecordTables()) {
    for (const VariableRecord& record : table) records[record.id] = &record;
  }
  // Holds the first code not yet covered. "CommError_0000_009F" gives 0x00 and 0x9F and moves it
  // to 0xA0, where the next name must begin; a gap or an overlap makes `first` differ from it.
  int32_t next = 0;
  for (int32_t id = 236; id <= 261; ++id) {
    const std::string name = FindCatalogEntry(id)->name;
    // An assertion because the fixed offsets 10 and 15 below need the full length: substr throws
    // when its start lies beyond the end.
    ASSERT_EQ(name.size(), std::string("CommError_0000_009F").size()) << name;
    const int32_t first = std::stoi(name.substr(10, 4), nullptr, 16);
    const int32_t last = std::stoi(name.substr(15, 4), nullptr, 16);
    EXPECT_EQ(first, next) << name;
    EXPECT_GE(last, first) << name;
    next = last + 1;
    // The exceptions apply to a range of a single code; a wider range that includes 0xB0 is still
    // expected to have the default 1.
    const bool ignored = first == last && (first == 0xB0 || first == 0xB2 || first == 0xB5 || first == 0xB8);
    EXPECT_EQ(records.at(id)->defaultValue.integer, ignored ? 0 : 1) << name;
  }
  EXPECT_EQ(next, 0x100);
}

// The engine's content lists, as the package registered them, against the commands' data items.
TEST(RecordInvariants, ContentListsEqualTheCommandsDataItems) {
  packagetest::PackageEngine<> engine;
  ASSERT_TRUE(engine.StartInProcess());
  std::map<int32_t, const CommandRecord*> records;
  for (const CommandRecord& record : CommandRecords()) records[record.id] = &record;
  // Fetches the list filed under the command and transaction 0. A missing list is recorded as a
  // failure, so a command that carries nothing in one direction needs an empty list there. The
  // lambda still returns an empty vector, and the remaining commands are compared too.
  auto listed = [&](CDDDefinitionSetSetSet* store, int32_t command) {
    std::vector<int32_t> ids;
    CDDDefinitionSetSet* byTransaction = store ? store->getItem(command) : nullptr;
    EXPECT_TRUE(byTransaction) << command;
    CDDDefinitionSet* set = byTransaction ? byTransaction->getItem(0) : nullptr;
    EXPECT_TRUE(set) << command;
    if (set) {
      for (auto& entry : *set) ids.push_back(entry.second.getID());
    }
    return ids;
  };
  int commands = 0;
  for (const CatalogEntry& entry : Catalog()) {
    if (entry.kind != i_ddoKCommandDef) continue;
    ++commands;
    const std::vector<int32_t> request = listed(ModelPeer(*engine.model).GetRequestContents(), entry.id);
    const std::vector<int32_t> reply = listed(ModelPeer(*engine.model).GetReplyContents(), entry.id);
    auto it = records.find(entry.id);
    if (it == records.end()) {
      EXPECT_TRUE(request.empty() && reply.empty()) << entry.name;
      continue;
    }
    const CommandRecord& record = *it->second;
    std::vector<int32_t> items = packagetest::Ids(record.items);
    std::sort(items.begin(), items.end());
    const bool write = record.operation == i_ddcoTWrite;
    // A write sends the items in its request and has none in its reply; a read is the reverse.
    EXPECT_EQ(write ? request : reply, items) << entry.name;
    EXPECT_TRUE((write ? reply : request).empty()) << entry.name;
    EXPECT_EQ(std::string(entry.name).rfind(write ? "write_" : "read_", 0), 0u) << entry.name;
  }
  EXPECT_EQ(commands, 113);
  // A read of the actual mode finds read_phys_mode.
  std::unique_ptr<CDDDefinition> actualMode = engine.Definition(20);
  std::unique_ptr<CDDTransactionDef> read(engine.model->FindReadCommand(DD_ACCESS_ONLINE, actualMode.get(), nullptr));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getcDefinition()->getID(), 284);
  // Every variable has one, empty, dependency list, and nothing else has one.
  CDDDefinitionSetSet* dependencies = ModelPeer(*engine.model).GetDependencyLists();
  ASSERT_TRUE(dependencies);
  // With 212 lists in all and one found for each of the 212 variables in the loop, no list can be
  // left under an ID outside the catalog.
  EXPECT_EQ(dependencies->getCount(), 212);
  for (const CatalogEntry& entry : Catalog()) {
    CDDDefinitionSet* list = dependencies->getItem(entry.id);
    EXPECT_EQ(list != nullptr, entry.kind == i_ddoKVariableDef) << entry.name;
    if (list) {
      EXPECT_EQ(list->getCount(), 0) << entry.name;
    }
  }
}

}  // namespace

namespace {

TEST(VariableTables, EveryBlockHasTheStandardHeaderRowsAfterItsClass) {
  const std::string header[] = {"DD Reference",     "DD Revision",          "Profile",
                                "Profile Revision", "Execution Time",       "No. of Parameters",
                                "Index of View_1",  "Number of View Lists", "Static Revision No."};
  struct Block {
    const char* name;
    std::span<const devicepackage::VariableRecord> rows;
    int32_t firstHeaderId;
  };
  const Block blocks[] = {{"physical", devicepackage::PhysicalBlockVariables(), 7},
                          {"transducer", devicepackage::TransducerBlockVariables(), 49},
                          {"function", devicepackage::FunctionBlockVariables(), 100}};
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.name);
    for (std::size_t i = 1; i < block.rows.size(); ++i) EXPECT_LT(block.rows[i - 1].id, block.rows[i].id);
    const auto at = std::find_if(block.rows.begin(), block.rows.end(), [](const devicepackage::VariableRecord& r) {
      return std::string(r.label) == "DD Reference";
    });
    // These assertions guard the steps after them: `at` must be a real row with one before it for
    // at - 1, and ten rows must remain for the nine headers and the tag. A failure ends the whole
    // test, so later blocks are then not looked at.
    ASSERT_NE(at, block.rows.end());
    ASSERT_NE(at, block.rows.begin());
    EXPECT_EQ(std::string((at - 1)->label), "Class");
    ASSERT_GE(block.rows.end() - at, 10);
    for (std::size_t k = 0; k < std::size(header); ++k) {
      // Header IDs are consecutive: for the physical block, k from 0 to 8 covers the IDs 7 to 15,
      // and the tag has 16.
      EXPECT_EQ(at[k].id, block.firstHeaderId + static_cast<int32_t>(k));
      EXPECT_EQ(at[k].label, header[k]);
      EXPECT_EQ(at[k].handling, devicepackage::Handling::Read);
    }
    EXPECT_EQ(at[std::size(header)].id, block.firstHeaderId + 9);  // the tag follows
  }
}

}  // namespace
