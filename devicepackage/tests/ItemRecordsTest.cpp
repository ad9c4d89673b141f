// Every record through its kind routine in the real engine, and the routines' conditional and
// failure paths on fixture records.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/builtins/CBuiltinLibrary.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "devicepackage/runtime/KindRoutines.h"
#include "devicepackage/runtime/MethodFrame.h"
#include "devicepackage/runtime/PackageTexts.h"
#include "devicepackage/tests/PackageTestEngine.h"
#include "devicepackage/tests/RecordChecks.h"

namespace {

using namespace devicepackage;
using packagetest::PackageEngine;

class RecordTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(engine.StartInProcess()); }
  PackageAttributeCalculation& package() { return engine.Package(); }
  // Decides a condition the way the routine does, on the data set of `access`.
  packagetest::Holds HoldsIn(int32_t access) {
    return [this, access](const Condition& c) { return ConditionHolds(package(), c, access); };
  }
  PackageEngine<packagetest::FailingReadModel> engine;
};

TEST_F(RecordTest, EveryVariableRecordEndsAsItSaysAndASecondRunChangesNothing) {
  int32_t checked = 0;
  for (std::span<const VariableRecord> table : VariableRecordTables()) {
    for (const VariableRecord& record : table) {
      for (int32_t access : {DD_ACCESS_OFFLINE, DD_ACCESS_ONLINE}) {
        std::unique_ptr<CDDVariable> variable =
            engine.Get<CDDVariable>(access, record.id, &IProcessingModel::GetVariable);
        ASSERT_TRUE(variable) << record.id;
        packagetest::ExpectVariableAsRecorded(record, *variable, HoldsIn(access));
        const std::string first = packagetest::Serialized(*variable);
        EXPECT_EQ(package().CalculateVariable(access, variable.get()), variable.get());
        EXPECT_EQ(packagetest::Serialized(*variable), first) << record.id;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(RecordTest, EveryCommandAndBlockRecordEndsAsItSays) {
  for (const CommandRecord& record : CommandRecords()) {
    for (int32_t access : {DD_ACCESS_OFFLINE, DD_ACCESS_ONLINE}) {
      std::unique_ptr<CDDCommand> command = engine.Get<CDDCommand>(access, record.id, &IProcessingModel::GetCommand);
      ASSERT_TRUE(command) << record.id;
      packagetest::ExpectCommandAsRecorded(record, *command);
      const std::string first = packagetest::Serialized(*command);
      package().CalculateCommand(access, command.get());
      EXPECT_EQ(packagetest::Serialized(*command), first) << record.id;
    }
  }
  for (const BlockRecord& record : BlockRecords()) {
    std::unique_ptr<CDDBlock> block = engine.Get<CDDBlock>(DD_ACCESS_OFFLINE, record.id, &IProcessingModel::GetBlock);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->getType(), record.type);
    EXPECT_EQ(block->getNumber(), 1);
    EXPECT_EQ(block->getBlockKind(), i_ddbKPB);
    EXPECT_EQ(block->getLabel().str(), "");
  }
}

// ---- menus: conditional entries ------------------------------------------------------------------------

constexpr Condition kFunctionOutOfService{113, Test::Equals, 128};
constexpr Condition kSimulationJumper{35, Test::NonZero};
constexpr MenuEntry kFixtureEntries[] = {
    {20},
    {113, EntryQualifier::Conditional, &kFunctionOutOfService},
    {35, EntryQualifier::Conditional, &kSimulationJumper},
    {16, EntryQualifier::ReadOnly},
};
constexpr MenuRecord kFixtureMenu{
    .id = 166, .access = i_ddmaTOffline, .label = "Fixture|de|Probe", .style = ddmsTDialog, .entries = kFixtureEntries};

std::vector<bool> ReadOnlyFlags(CDDMenu& menu) {
  std::vector<bool> out;
  for (CDDMenuItem& item : *menu.getMenuItems()) out.push_back(item.getQualification(ddmiqTReadOnly));
  return out;
}

TEST_F(RecordTest, ConditionalEntriesFollowTheValueOfTheirOwnDataSet) {
  const struct {
    int32_t mode;
    int32_t jumper;
    bool modeReadOnly, jumperReadOnly;
  } cases[] = {
      {128, 0, false, true}, {0, 1, true, false},    {8, 0x10000000, true, false},
      {16, 0, true, true},   {136, -1, true, false},
  };
  std::unique_ptr<CDDDefinition> definition = engine.Definition(166);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    engine.SetValue(DD_ACCESS_OFFLINE, 113, CDDCommonVariant(static_cast<int>(c.mode)));
    engine.SetValue(DD_ACCESS_OFFLINE, 35, CDDCommonVariant(static_cast<long>(c.jumper)));
    // The online data set holds the opposite of the mode case.
    engine.SetValue(DD_ACCESS_ONLINE, 113, CDDCommonVariant(static_cast<int>(c.mode == 128 ? 8 : 128)));
    engine.SetValue(DD_ACCESS_ONLINE, 35, CDDCommonVariant(static_cast<long>(0)));
    for (int run = 0; run < 2; ++run) {
      CDDMenu offline(*definition);
      FillMenu(package(), kFixtureMenu, DD_ACCESS_OFFLINE, &offline);
      EXPECT_EQ(ReadOnlyFlags(offline), (std::vector<bool>{false, c.modeReadOnly, c.jumperReadOnly, true}));
      EXPECT_EQ(offline.getLabel().str(), "Fixture|de|Probe");
      EXPECT_EQ(offline.getAccess(), i_ddmaTOffline);
      EXPECT_EQ(offline.getStyle(), ddmsTDialog);
      CDDMenu online(*definition);
      FillMenu(package(), kFixtureMenu, DD_ACCESS_ONLINE, &online);
      EXPECT_EQ(ReadOnlyFlags(online), (std::vector<bool>{false, !c.modeReadOnly, true, true}));
    }
  }
  // Twice on one object: the entries are rebuilt, not doubled.
  CDDMenu menu(*definition);
  FillMenu(package(), kFixtureMenu, DD_ACCESS_OFFLINE, &menu);
  FillMenu(package(), kFixtureMenu, DD_ACCESS_OFFLINE, &menu);
  EXPECT_EQ(menu.getMenuItems()->getCount(), 4);
  // Without a style in the record the menu keeps a new menu's window style.
  MenuRecord plain = kFixtureMenu;
  plain.style = kNoStyle;
  CDDMenu window(*definition);
  FillMenu(package(), plain, DD_ACCESS_OFFLINE, &window);
  EXPECT_EQ(window.getStyle(), ddmsTWindow);
}

// ---- variables: conditions and a failing read -----------------------------------------------------------

constexpr Condition kJumperSet{34, Test::NonZero};
constexpr EnumEntry kPercent[] = {{1342, "%", "Percent"}, {57, "%", "Percent"}};
constexpr EnumEntry kBefore[] = {{1, "one"}, {2, "two"}};
constexpr Condition kHolds1342{128, Test::Equals, 1342};
constexpr EnumSegment kSegments[] = {
    {EnumSource::Entries, kBefore},
    {EnumSource::Choice, kPercent, {}, &kHolds1342},
    {EnumSource::Numbered, {}, {}, nullptr, 200, 202, "Maker"},
};
constexpr VariableRecord kConditionalVariable{.id = 128,
                                              .label = "Fixture",
                                              .size = 2,
                                              .segments = kSegments,
                                              .defaultValue = IntDefaultAhead(57),
                                              .handling = Handling::Conditional,
                                              .handlingCondition = &kJumperSet,
                                              .preWriteActions = {129}};

TEST_F(RecordTest, ConditionalEnumeratorsAndHandlingFollowTheReadValues) {
  std::unique_ptr<CDDDefinition> definition = engine.Definition(128);
  const struct {
    int32_t unit;
    int32_t jumper;
  } cases[] = {{1342, 0}, {57, 0x10000000}, {1130, 0x200}};
  for (const auto& c : cases) {
    engine.SetValue(DD_ACCESS_OFFLINE, 128, CDDCommonVariant(static_cast<int>(c.unit)));
    engine.SetValue(DD_ACCESS_OFFLINE, 34, CDDCommonVariant(static_cast<long>(c.jumper)));
    CDDVariable variable(*definition);
    FillVariable(package(), kConditionalVariable, DD_ACCESS_OFFLINE, &variable);
    packagetest::ExpectVariableAsRecorded(kConditionalVariable, variable, HoldsIn(DD_ACCESS_OFFLINE));
    EXPECT_EQ(variable.getTypeInfo()->getEnumeratorSet()->getCount(), 6);
    EXPECT_EQ(variable.getTypeInfo()->getEnumeratorSet()->IsInSet(1342), c.unit == 1342);
    EXPECT_EQ(variable.getHandling(ddvhTWrite), c.jumper != 0);
    EXPECT_EQ(variable.getTypeInfo()->getEnumeratorSet()->getItem(201)->getDescription().str(), "Maker 201");
  }
}

// An enumeration without a choice is the same every time: it is built once and shared by the
// types of every later calculation; a copy that writes gets a set of its own. One with a choice
// is built once for each outcome of its conditions.
constexpr VariableRecord kFixedEnumeration{.id = 128, .label = "Fixed", .size = 2, .enumerators = kBefore};

TEST_F(RecordTest, AnEnumerationWithoutAChoiceIsBuiltOnceAndShared) {
  std::unique_ptr<CDDDefinition> definition = engine.Definition(128);
  const auto fill = [&](const VariableRecord& record) {
    auto variable = std::make_unique<CDDVariable>(*definition);
    FillVariable(package(), record, DD_ACCESS_OFFLINE, variable.get());
    return variable;
  };
  const auto first = fill(kFixedEnumeration);
  const auto second = fill(kFixedEnumeration);
  ASSERT_NE(first->getcTypeInfo()->getcEnumeratorSet(), nullptr);
  EXPECT_EQ(first->getcTypeInfo()->getcEnumeratorSet(), second->getcTypeInfo()->getcEnumeratorSet());
  EXPECT_EQ(second->getcTypeInfo()->getcEnumeratorSet()->getCount(), 2);

  second->getTypeInfo()->getEnumeratorSet()->Add(CDDEnumerator(3));
  EXPECT_EQ(first->getcTypeInfo()->getcEnumeratorSet()->getCount(), 2);
  EXPECT_EQ(fill(kFixedEnumeration)->getcTypeInfo()->getcEnumeratorSet()->getCount(), 2);

  // With a choice the calculations whose conditions come out the same share one set; another
  // outcome has a set of its own.
  engine.SetValue(DD_ACCESS_OFFLINE, 128, CDDCommonVariant(1342));
  const auto chosen = fill(kConditionalVariable);
  const auto again = fill(kConditionalVariable);
  EXPECT_EQ(chosen->getcTypeInfo()->getcEnumeratorSet(), again->getcTypeInfo()->getcEnumeratorSet());
  EXPECT_EQ(again->getcTypeInfo()->getcEnumeratorSet()->getCount(), 6);
  engine.SetValue(DD_ACCESS_OFFLINE, 128, CDDCommonVariant(57));
  const auto other = fill(kConditionalVariable);
  EXPECT_NE(other->getcTypeInfo()->getcEnumeratorSet(), chosen->getcTypeInfo()->getcEnumeratorSet());
  EXPECT_FALSE(other->getcTypeInfo()->getcEnumeratorSet()->IsInSet(1342));
  EXPECT_TRUE(chosen->getcTypeInfo()->getcEnumeratorSet()->IsInSet(1342));
}

TEST_F(RecordTest, AFailingReadLeavesTheHandlingClearedAndTheAttributesUnavailable) {
  std::unique_ptr<CDDDefinition> definition = engine.Definition(128);
  CDDVariable variable(*definition);
  variable.putHandling(ddvhTRead, true);
  variable.putHandling(ddvhTWrite, true);
  VariableRecord record = kConditionalVariable;
  record.segments = {};
  engine.model->failReads = true;
  EXPECT_THROW(FillVariable(package(), record, DD_ACCESS_OFFLINE, &variable), ECommonException);
  EXPECT_FALSE(variable.getHandling(ddvhTRead));
  EXPECT_FALSE(variable.getHandling(ddvhTWrite));
  EXPECT_FALSE(variable.getAttributesAvailable());
  EXPECT_EQ(variable.getLabel().str(), "Fixture");

  // During the choice of an enumerator: the ones before it stay.
  CDDVariable partial(*definition);
  EXPECT_THROW(FillVariable(package(), kConditionalVariable, DD_ACCESS_OFFLINE, &partial), ECommonException);
  EXPECT_EQ(partial.getTypeInfo()->getEnumeratorSet()->getCount(), 2);
  EXPECT_FALSE(partial.getAttributesAvailable());
  engine.model->failReads = false;
}

// ---- variables: what the first calculation of a record keeps -------------------------------------------

// A variable that is not as the package makes one: a class flag no calculation sets, stale texts, a
// handling bit beyond read and write and a type of another kind.
std::unique_ptr<CDDVariable> ForeignVariable(const CDDDefinition& definition) {
  auto variable = std::make_unique<CDDVariable>(definition);
  variable->getClass()->putClassInfo(ddvCCorrection, true);
  variable->getClass()->putClassInfo(ddvCService, true);
  variable->putLabel(CStrPP("stale"));
  variable->putHelp(CStrPP("stale help"));
  variable->putConstantUnit(CStrPP("stale unit"));
  variable->putHandling(static_cast<enumDDVariableHandlingType>(4), true);
  variable->putTypeInfo(CDDType(ddvTASCII));
  return variable;
}

// What a calculation leaves of such a variable: the texts the record has none of, the class flags no
// calculation sets, the handling bits it does not set (all of them when the record leaves handling).
void ExpectForeignPartsKept(const VariableRecord& record, CDDVariable& variable) {
  EXPECT_EQ(variable.getHelp().str(),
            record.help ? WithTranslations(record.help, {record.id, TextField::Help}) : "stale help");
  EXPECT_EQ(variable.getConstantUnit().str(), record.constantUnit ? record.constantUnit : "stale unit");
  const uint32_t mask = FindCatalogEntry(record.id)->classMask;
  EXPECT_TRUE(variable.getcClass()->getClassInfo(ddvCCorrection));
  EXPECT_EQ(variable.getcClass()->getClassInfo(ddvCService), ((mask >> ddvCService) & 1u) != 0);
  EXPECT_TRUE(variable.getHandling(static_cast<enumDDVariableHandlingType>(4)));
  if (record.handling == Handling::Unchanged) {
    EXPECT_TRUE(variable.getHandling(ddvhTRead));
    EXPECT_TRUE(variable.getHandling(ddvhTWrite));
  }
  EXPECT_EQ(variable.getcTypeInfo()->getKind(), FindCatalogEntry(record.id)->type);
}

// Every record, from every kind of starting variable, in both data sets, with reads that work and
// reads that fail: the calculation that builds the record's attributes (a record nothing was kept
// for) and the ones that take what the first kept end in the same variable, to the byte.
TEST_F(RecordTest, EveryVariableRecordFillsTheSameFromWhatItsFirstCalculationKept) {
  std::deque<VariableRecord> copies;  // records at addresses nothing was kept for
  const auto fresh = [&](const VariableRecord& record) -> const VariableRecord& { return copies.emplace_back(record); };
  // The variable as it ends (with the exception's text when the calculation fails).
  const auto filled = [&](const VariableRecord& record, int32_t access, const CDDVariable& start) {
    CDDVariable variable(start);
    std::string error;
    try {
      FillVariable(package(), record, access, &variable);
    } catch (const ECommonException& e) {
      error = e.getErrorDescription().str();
    }
    return error + "|" + packagetest::Serialized(variable);
  };
  int32_t compared = 0;
  for (std::span<const VariableRecord> table : VariableRecordTables()) {
    for (const VariableRecord& record : table) {
      for (int32_t access : {DD_ACCESS_OFFLINE, DD_ACCESS_ONLINE}) {
        SCOPED_TRACE(testing::Message() << "item " << record.id << " access " << access);
        std::unique_ptr<CDDDefinition> definition = engine.Definition(record.id, access);
        ASSERT_TRUE(definition);
        std::unique_ptr<CDDVariable> starts[] = {
            std::make_unique<CDDVariable>(*definition),
            engine.Get<CDDVariable>(access, record.id, &IProcessingModel::GetVariable),
            ForeignVariable(*definition),
        };
        for (const std::unique_ptr<CDDVariable>& start : starts) {
          ASSERT_TRUE(start);
          // Reads that fail in the first calculation of a record and in one of a record kept before.
          const VariableRecord& first = fresh(record);
          engine.model->failReads = true;
          const std::string failed = filled(first, access, *start);
          EXPECT_EQ(filled(record, access, *start), failed);
          engine.model->failReads = false;
          // A record's first calculation, then the ones that take what it kept (also after a failed one).
          const std::string built = filled(fresh(record), access, *start);
          EXPECT_EQ(filled(first, access, *start), built);
          EXPECT_EQ(filled(first, access, *start), built);
          EXPECT_EQ(filled(record, access, *start), built);
          ++compared;
        }
        CDDVariable foreign(*starts[2]);
        FillVariable(package(), record, access, &foreign);
        ExpectForeignPartsKept(record, foreign);
      }
    }
  }
  EXPECT_GT(compared, 0);
}

// Variables calculated from one record share what was kept (type, class, texts); one that is
// changed gets a copy of its own first, and the others and later calculations stay as they were.
TEST_F(RecordTest, AChangedVariableLeavesTheOthersOfItsRecordAsTheyWere) {
  for (std::span<const VariableRecord> table : VariableRecordTables()) {
    for (const VariableRecord& record : table) {
      SCOPED_TRACE(record.id);
      std::unique_ptr<CDDDefinition> definition = engine.Definition(record.id);
      CDDVariable changed(*definition);
      FillVariable(package(), record, DD_ACCESS_OFFLINE, &changed);
      const std::string first = packagetest::Serialized(changed);
      // A later calculation with other range values leaves the first as it was.
      if (record.rangeMaxItem != 0) engine.SetValue(DD_ACCESS_OFFLINE, record.rangeMaxItem, CDDCommonVariant(123.0f));
      if (record.rangeMinItem != 0) engine.SetValue(DD_ACCESS_OFFLINE, record.rangeMinItem, CDDCommonVariant(-7.0f));
      CDDVariable other(*definition);
      FillVariable(package(), record, DD_ACCESS_OFFLINE, &other);
      EXPECT_EQ(packagetest::Serialized(changed), first);
      if (record.rangeMaxItem == 0 && record.rangeMinItem == 0) {
        EXPECT_EQ(changed.getcTypeInfo(), other.getcTypeInfo());
      }
      EXPECT_EQ(changed.getcClass(), other.getcClass());
      const std::string before = packagetest::Serialized(other);

      CDDType* type = changed.getTypeInfo();
      constexpr int32_t kNew = 0x7FFF1234;  // a value no record offers
      if (CDDEnumeratorSet* set = type->getEnumeratorSet()) set->Add(CDDEnumerator(kNew));
      if (CDDBitEnumeratorSet* set = type->getBitEnumeratorSet()) set->Add(CDDBitEnumerator(kNew));
      type->putSize(77);
      type->putDisplayFormat(CStrPP("%x"));
      type->putDefaultValue(CDDCommonVariant(5));
      changed.getClass()->putClassInfo(ddvCCorrection, true);
      changed.getClass()->putClassInfo(ddvCInput, !changed.getClass()->getClassInfo(ddvCInput));
      changed.putLabel(CStrPP("changed"));

      EXPECT_EQ(packagetest::Serialized(other), before);
      CDDVariable later(*definition);
      FillVariable(package(), record, DD_ACCESS_OFFLINE, &later);
      EXPECT_EQ(packagetest::Serialized(later), before);
      EXPECT_NE(packagetest::Serialized(changed), before);
    }
  }
}

// ---- the method frame ----------------------------------------------------------------------------------

// A built-in library that records the calls a body makes and fails commands on demand.
struct LibraryScript {
  std::vector<std::string> calls;
  std::string failCommand;  // a command whose run sets the stop flag
  int deleted = 0;
  bool noLibrary = false;
};
LibraryScript* g_Script = nullptr;

class RecordingLibrary : public CBuiltinLibrary {
public:
  ~RecordingLibrary() override { ++g_Script->deleted; }
  void ReadCommand(const CStrPP& name) override { Command("Read:", name); }
  void WriteCommand(const CStrPP& name) override { Command("Write:", name); }
  bool GetStopFlag() override { return m_Stop; }
  bool Abort(bool show) override {
    g_Script->calls.push_back(show ? "Abort:show" : "Abort");
    m_Stop = true;
    return true;
  }
  using CBuiltinLibrary::Abort;
  int32_t SaveValues() override {
    g_Script->calls.push_back("SaveValues");
    return 0;
  }

private:
  void Command(const char* kind, const CStrPP& name) {
    g_Script->calls.push_back(kind + name.str());
    if (name.str() == g_Script->failCommand) m_Stop = true;
  }
  bool m_Stop = false;
};

IBRVBuiltinLibrary* MakeRecordingLibrary(int32_t) { return g_Script->noLibrary ? nullptr : new RecordingLibrary(); }

void ModeStatements(MethodRun& run) {
  run.ReadCommand(284);
  run.WriteCommand(283);
}
void ThrowingStatements(MethodRun& run) {
  run.ReadCommand(284);
  throw ECommonException(DD_E_FAIL, CStrPP("test"), CStrPP("engine error"));
}

class MethodFrameTest : public RecordTest {
protected:
  void SetUp() override {
    RecordTest::SetUp();
    g_Script = &script;
    SetBuiltinLibraryFactory(&MakeRecordingLibrary);
  }
  void TearDown() override {
    SetBuiltinLibraryFactory(nullptr);
    g_Script = nullptr;
  }
  int32_t Run(MethodStatements statements, bool isAbort) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(272);
    CDDMethod method(*definition);
    return RunMethodBody(package(), MethodRecord{272, i_ddmCContained, statements}, DD_ACCESS_ONLINE, &method, nullptr,
                         isAbort);
  }
  LibraryScript script;
};

TEST_F(MethodFrameTest, RunsAndAbortsAsTheStopFlagSays) {
  const struct {
    const char* failCommand;
    bool isAbort;
    int32_t result;
    std::vector<std::string> calls;
  } cases[] = {
      {"", false, BI_SUCCESS, {"Read:read_phys_mode", "Write:write_phys_target_mode", "SaveValues"}},
      {"read_phys_mode", false, BI_ABORT, {"Read:read_phys_mode", "Abort"}},
      {"write_phys_target_mode", false, BI_ABORT, {"Read:read_phys_mode", "Write:write_phys_target_mode", "Abort"}},
      {"read_phys_mode", true, BI_SUCCESS, {"Read:read_phys_mode", "Write:write_phys_target_mode", "SaveValues"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failCommand);
    script = LibraryScript{};
    script.failCommand = c.failCommand;
    EXPECT_EQ(Run(&ModeStatements, c.isAbort), c.result);
    EXPECT_EQ(script.calls, c.calls);
    EXPECT_EQ(script.deleted, 1);
  }
}

TEST_F(MethodFrameTest, OtherExceptionsPassAndTheLibraryGoesAnyway) {
  EXPECT_THROW(Run(&ThrowingStatements, false), ECommonException);
  EXPECT_EQ(script.calls, (std::vector<std::string>{"Read:read_phys_mode"}));
  EXPECT_EQ(script.deleted, 1);
}

TEST_F(MethodFrameTest, NoLibraryObjectEndsWithAnErrorReport) {
  script.noLibrary = true;
  EXPECT_EQ(Run(&ModeStatements, false), BI_ERROR);
  EXPECT_TRUE(script.calls.empty());
  ASSERT_EQ(engine.reporter.evaluationErrors.size(), 1u);
  EXPECT_NE(engine.reporter.evaluationErrors[0].find("meth_set_device_in_OOS"), std::string::npos);
}

TEST_F(MethodFrameTest, TheMethodCallbackSetsItsClassAndValidity) {
  std::unique_ptr<CDDDefinition> definition = engine.Definition(267);
  CDDMethod method(*definition);
  method.getClass()->putClassInfo(i_ddmCLocal, true);
  method.getClass()->putClassInfo(i_ddmCHart, true);
  FillMethod(package(), MethodRecord{267, i_ddmCInput, &ModeStatements}, DD_ACCESS_OFFLINE, &method);
  EXPECT_EQ(method.getLabel().str(), "");
  EXPECT_EQ(method.getAccess(), i_ddmaTOnline);
  EXPECT_TRUE(method.getClass()->getClassInfo(i_ddmCInput));
  EXPECT_FALSE(method.getClass()->getClassInfo(i_ddmCLocal));
  EXPECT_TRUE(method.getClass()->getClassInfo(i_ddmCHart)) << "flags outside the ten stay";
  EXPECT_TRUE(method.getValidity());
  EXPECT_TRUE(method.getAttributesAvailable());
}

}  // namespace
