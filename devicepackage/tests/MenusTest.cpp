// Menus and methods through the real engine: every record as it says in both data sets, the
// standard menus walked to their leaves, the conditional entries and the transfer lists' commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "devicepackage/runtime/KindRoutines.h"
#include "devicepackage/runtime/PackageInformation.h"
#include "devicepackage/tests/PackageTestEngine.h"
#include "devicepackage/tests/RecordChecks.h"
#include "devicepackage/tests/TransferLists.h"

namespace {

using namespace devicepackage;

// Scans the records in order and returns the first with this id, or null when none has it; Walk
// asserts on the result before it uses the record.
const MenuRecord* FindMenuRecord(int32_t id) {
  for (const MenuRecord& record : MenuRecords()) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

class Menus : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(engine.StartInProcess()); }
  PackageAttributeCalculation& package() { return engine.Package(); }
  // Binds conditions to one data set, so the expected entries are worked out from the same values
  // as the menu under check. The callable captures the fixture's this pointer and must not outlive
  // the test.
  packagetest::Holds HoldsIn(int32_t access) {
    return [this, access](const Condition& c) { return ConditionHolds(package(), c, access); };
  }
  // Marks the menu's attributes as not available before fetching it, so that GetMenu has to
  // calculate them from the values the test has just set instead of relying on an earlier result.
  // The caller owns the returned menu.
  std::unique_ptr<CDDMenu> Recalculated(int32_t access, int32_t id) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(id, access);
    engine.DataSet(access).SetAttributesAvailable(false, definition.get());
    return engine.Get<CDDMenu>(access, id, &IProcessingModel::GetMenu);
  }
  packagetest::PackageEngine<> engine;
};

TEST_F(Menus, EveryMenuAndMethodRecordEndsAsItSaysAndASecondRunChangesNothing) {
  // The loops below check only the records that are there, so a lost record would go unnoticed
  // without these fixed counts.
  ASSERT_EQ(MenuRecords().size(), 82u);
  ASSERT_EQ(MethodRecords().size(), 7u);
  std::set<int32_t> offline;
  for (const MenuRecord& record : MenuRecords()) {
    if (record.access == i_ddmaTOffline) offline.insert(record.id);
    for (int32_t access : {DD_ACCESS_OFFLINE, DD_ACCESS_ONLINE}) {
      std::unique_ptr<CDDMenu> menu = engine.Get<CDDMenu>(access, record.id, &IProcessingModel::GetMenu);
      ASSERT_TRUE(menu) << record.id;
      packagetest::ExpectMenuAsRecorded(record, *menu, HoldsIn(access));
      // The engine puts the data set's access over the declared one; the routine sets its own.
      EXPECT_EQ(package().CalculateMenu(access, menu.get()), menu.get());
      EXPECT_EQ(menu->getAccess(), record.access);
      // The snapshot is taken after the first direct calculation, so the comparison shows anything
      // a second one appends, drops or flips.
      const std::string first = packagetest::Serialized(*menu);
      package().CalculateMenu(access, menu.get());
      EXPECT_EQ(packagetest::Serialized(*menu), first) << record.id;
      // The earlier check saw only the menu as the engine handed it out; this one ties the state
      // after two direct calculations to the record as well.
      packagetest::ExpectMenuAsRecorded(record, *menu, HoldsIn(access));
    }
  }
  // The offline pages: the calibration pages' and the tabs' twins, the offline menu, the GSD menu.
  EXPECT_EQ(offline, (std::set<int32_t>{200, 202, 204, 209, 213, 215, 217, 219, 221, 224, 229, 392, 420}));
  for (const MethodRecord& record : MethodRecords()) {
    for (int32_t access : {DD_ACCESS_OFFLINE, DD_ACCESS_ONLINE}) {
      std::unique_ptr<CDDMethod> method = engine.Get<CDDMethod>(access, record.id, &IProcessingModel::GetMethod);
      ASSERT_TRUE(method) << record.id;
      packagetest::ExpectMethodAsRecorded(record, *method);
    }
  }
  // Evaluation errors collect in the reporter over the whole test, so one check at the end covers
  // both loops and both data sets.
  EXPECT_TRUE(engine.reporter.evaluationErrors.empty());
}

// Walks a menu and everything below it, each submenu in the data set of its own declared access;
// every entry must be a catalog item of an entry kind that the engine hands out, with no cycle.
void Walk(packagetest::PackageEngine<>& engine, int32_t id, std::vector<int32_t>& path, std::set<int32_t>& reached) {
  SCOPED_TRACE("menu " + std::to_string(id));
  // The path holds only the menus still open above this one. A menu reached through two branches
  // is therefore fine, while one that is its own ancestor fails here, and the return ends the
  // recursion.
  ASSERT_EQ(std::find(path.begin(), path.end(), id), path.end()) << "cycle";
  const MenuRecord* record = FindMenuRecord(id);
  ASSERT_TRUE(record);
  // Only a declared offline access selects the offline data set; a menu with another declared
  // access is walked online.
  const int32_t access = record->access == i_ddmaTOffline ? DD_ACCESS_OFFLINE : DD_ACCESS_ONLINE;
  std::unique_ptr<CDDMenu> menu = engine.Get<CDDMenu>(access, id, &IProcessingModel::GetMenu);
  ASSERT_TRUE(menu);
  path.push_back(id);
  reached.insert(id);
  for (CDDMenuItem& item : *menu->getMenuItems()) {
    const int32_t entry = item.getcDefinition()->getID();
    const CatalogEntry* catalog = FindCatalogEntry(entry);
    ASSERT_TRUE(catalog) << entry;
    reached.insert(entry);
    switch (catalog->kind) {
      // A submenu takes its data set from its own record, while variables and methods are fetched
      // in the data set of the menu that shows them.
      case i_ddoKMenuDef: Walk(engine, entry, path, reached); break;
      case i_ddoKVariableDef:
        EXPECT_TRUE(engine.template Get<CDDVariable>(access, entry, &IProcessingModel::GetVariable)) << entry;
        break;
      case i_ddoKMethodDef:
        EXPECT_TRUE(engine.template Get<CDDMethod>(access, entry, &IProcessingModel::GetMethod)) << entry;
        break;
      default: ADD_FAILURE() << "entry of another kind: " << entry;
    }
  }
  // Leaving the menu takes it off the path again; otherwise a second branch that leads to the same
  // menu would be reported as a cycle.
  path.pop_back();
}

TEST_F(Menus, StandardMenusNameCatalogMenusAndReachOnlyCatalogItemsWithoutACycle) {
  PackageInformation information;
  std::set<int32_t> named;
  // Tries -1 to 20, then jumps to 10000 and runs to 10010. Ids without a standard menu give an
  // empty name and are skipped.
  for (int32_t menuId = -1; menuId <= 10010; menuId = menuId == 20 ? 10000 : menuId + 1) {
    const std::string name = information.StandardMenuEntry(menuId).str();
    if (name.empty()) continue;
    const CatalogEntry* entry = nullptr;
    for (const CatalogEntry& candidate : Catalog()) {
      if (name == candidate.name) entry = &candidate;
    }
    ASSERT_TRUE(entry) << name;
    EXPECT_EQ(entry->kind, i_ddoKMenuDef) << name;
    named.insert(entry->id);
  }
  // Being a set, this compares the distinct catalog menus; two standard menu ids that name the
  // same one count once.
  EXPECT_EQ(named, (std::set<int32_t>{268, 389, 390, 391, 392, 393, 395, 397}));
  std::set<int32_t> reached;
  for (int32_t root : named) {
    // Each root starts with an empty path, so menus walked under an earlier root are not taken for
    // ancestors.
    std::vector<int32_t> path;
    Walk(engine, root, path, reached);
  }
  // Every other menu, reachable or not, is walked as a root of its own.
  for (const MenuRecord& record : MenuRecords()) {
    std::vector<int32_t> path;
    Walk(engine, record.id, path, reached);
  }
  EXPECT_TRUE(engine.reporter.evaluationErrors.empty());
}

TEST_F(Menus, ConditionalEntriesAreEditableOnlyWhileTheirBlockIsOutOfServiceInTheirOwnDataSet) {
  // Menu, controlling mode variable, the positions of its conditional entries.
  const struct {
    int32_t menu, mode;
    // Positions count from 0: for menu 214 only the third entry is conditional.
    std::vector<int32_t> conditional;
  } pages[] = {
      {199, 62, {0}}, {201, 62, {0}}, {203, 62, {0}}, {214, 113, {2}}, {216, 113, {0, 1}}, {220, 113, {0, 1, 2}},
  };
  // 128 is the out-of-service mode. 136 is 128 + 8 and must still give read-only entries, which
  // shows that the whole value is compared and not just one bit.
  for (int mode : {128, 8, 16, 0, 136}) {
    SCOPED_TRACE(mode);
    // The two data sets never agree on being out of service: mode 128 offline goes with 8 online,
    // and every other mode with 128 online. A condition evaluated in the wrong data set thus gives
    // the opposite result.
    const int other = mode == 128 ? 8 : 128;
    for (const auto& page : pages) {
      SCOPED_TRACE(page.menu);
      engine.SetValue(DD_ACCESS_OFFLINE, page.mode, CDDCommonVariant(mode));
      engine.SetValue(DD_ACCESS_ONLINE, page.mode, CDDCommonVariant(other));
      for (int32_t access : {DD_ACCESS_OFFLINE, DD_ACCESS_ONLINE}) {
        const bool editable = (access == DD_ACCESS_OFFLINE ? mode : other) == 128;
        std::unique_ptr<CDDMenu> menu = Recalculated(access, page.menu);
        for (int32_t i = 0; i < menu->getMenuItems()->getCount(); ++i) {
          const bool conditional =
              std::find(page.conditional.begin(), page.conditional.end(), i) != page.conditional.end();
          // Entries outside the conditional list are checked too: they must not be read-only in
          // either state.
          EXPECT_EQ(menu->getMenuItems()->getItem(i)->getQualification(ddmiqTReadOnly), conditional && !editable)
              << "entry " << i << " access " << access;
        }
      }
    }
  }
}

TEST_F(Menus, SimulationMenuFollowsTheJumper) {
  // The value 1 shows that any non-zero jumper counts as set, not just 0x10000000.
  for (long jumper : {0L, 0x10000000L, 1L}) {
    SCOPED_TRACE(jumper);
    engine.SetValue(DD_ACCESS_OFFLINE, 35, CDDCommonVariant(jumper));
    engine.SetValue(DD_ACCESS_ONLINE, 35, CDDCommonVariant(jumper == 0 ? 0x10000000L : 0L));
    for (int32_t access : {DD_ACCESS_OFFLINE, DD_ACCESS_ONLINE}) {
      // The online data set holds the opposite state. With jumper 1, offline is set and online
      // holds 0, so it is not; with jumper 0 it is the other way round.
      const bool set = (access == DD_ACCESS_OFFLINE) == (jumper != 0);
      std::unique_ptr<CDDMenu> menu = Recalculated(access, 395);
      std::vector<bool> readOnly;
      for (CDDMenuItem& item : *menu->getMenuItems()) readOnly.push_back(item.getQualification(ddmiqTReadOnly));
      // The first entry is never read-only; the other three are read-only together while the
      // jumper is not set.
      EXPECT_EQ(readOnly, (std::vector<bool>{false, !set, !set, !set})) << "access " << access;
    }
  }
}

// A processing model that counts the value reads of one variable.
class CountingModel : public CProcessingModel {
public:
  int32_t watched = 0;
  int reads = 0;
  // Counts reads in either data set and then forwards to the real model, so the calculated result
  // is unchanged. A null definition is passed on uncounted.
  CDDCommonVariant* ReadVariableValue(int32_t access, CDDDefinition* definition) override {
    if (definition && definition->getID() == watched) ++reads;
    return CProcessingModel::ReadVariableValue(access, definition);
  }
};

TEST(MenuReads, EachConditionalEntryReadsItsValueTheSimulationMenuOnceForAllThree) {
  packagetest::PackageEngine<CountingModel> engine;
  ASSERT_TRUE(engine.StartInProcess());
  const struct {
    int32_t menu, variable;
    int reads;
  } cases[] = {{199, 62, 1}, {216, 113, 2}, {220, 113, 3}, {395, 35, 1}, {221, 113, 0}};
  for (const auto& c : cases) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(c.menu);
    engine.offline.SetAttributesAvailable(false, definition.get());
    engine.model->watched = c.variable;
    // Reset right before the fetch, so that reads from the start-up or the previous case are not
    // counted.
    engine.model->reads = 0;
    std::unique_ptr<CDDMenu> menu(engine.model->GetMenu(DD_ACCESS_OFFLINE, definition.get()));
    EXPECT_EQ(engine.model->reads, c.reads) << c.menu;
  }
}

TEST_F(Menus, EveryEntryOfTheUploadListIsReadAndOfTheDownloadListWrittenByACommand) {
  const std::vector<int32_t> upload = packagetest::ListEntries(engine, packagetest::kUploadList);
  const std::vector<int32_t> download = packagetest::ListEntries(engine, packagetest::kDownloadList);
  ASSERT_EQ(upload.size(), 30u);
  ASSERT_EQ(download.size(), 19u);
  for (int32_t id : upload) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(id, DD_ACCESS_ONLINE);
    std::unique_ptr<CDDTransactionDef> read(engine.model->FindReadCommand(DD_ACCESS_ONLINE, definition.get(), nullptr));
    EXPECT_TRUE(read) << id;
  }
  for (int32_t id : download) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(id, DD_ACCESS_ONLINE);
    std::unique_ptr<CDDTransactionDef> write(
        engine.model->FindWriteCommand(DD_ACCESS_ONLINE, definition.get(), nullptr));
    EXPECT_TRUE(write) << id;
    EXPECT_NE(std::find(upload.begin(), upload.end(), id), upload.end()) << "the Upload list holds it too: " << id;
  }
  // The hysteresis comes before the limits it presets, the warning limits before the alarm limits.
  auto at = [&](int32_t id) { return std::find(download.begin(), download.end(), id) - download.begin(); };
  EXPECT_LT(at(133), at(135));
  // With the next line this fixes the order 136, 134, 137, whereas 135 is only required to follow
  // 133.
  EXPECT_LT(at(136), at(134));
  EXPECT_LT(at(134), at(137));
}

}  // namespace
