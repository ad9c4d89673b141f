// The device's data items: command layout, vocabularies, and the items whose attributes follow
// other values, through the real engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ddmodel/engine/ValueTexts.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "devicepackage/items/Vocabularies.h"
#include "devicepackage/runtime/PackageTexts.h"
#include "devicepackage/tests/PackageTestEngine.h"
#include "devicepackage/tests/RecordChecks.h"

namespace {

using namespace devicepackage;
using packagetest::Ids;

// Searches all record tables in turn and returns a pointer into the table, or null when no record
// has the ID.
const VariableRecord* FindVariableRecord(int32_t id) {
  for (std::span<const VariableRecord> table : VariableRecordTables()) {
    for (const VariableRecord& record : table) {
      if (record.id == id) return &record;
    }
  }
  return nullptr;
}

// ---- commands --------------------------------------------------------------------------------------------

TEST(CommandLayout, EveryContainedVariableIsReadByExactlyOneCommand) {
  std::map<int32_t, int> reads;
  for (const CommandRecord& command : CommandRecords()) {
    if (command.operation == i_ddcoTRead) {
      // An item listed in several read commands is counted once for each listing, which is how a
      // second reader shows up below.
      for (int32_t id : Ids(command.items)) ++reads[id];
    }
  }
  for (const CatalogEntry& entry : Catalog()) {
    if (entry.kind != i_ddoKVariableDef) continue;
    const bool contained = (entry.classMask & kContained) != 0;
    const bool unread = entry.id == 38 || (entry.id >= 401 && entry.id <= 403);
    // Item 1 is expected in three reads, whatever its class. Items 38 and 401 to 403 are expected
    // in none although they may be contained, and any other variable in one read if it is
    // contained and in none if not.
    const int expected = entry.id == 1 ? 3 : (contained && !unread ? 1 : 0);
    // operator[] makes a missing count 0, so a variable that no command reads compares properly
    // with an expected 0.
    EXPECT_EQ(reads[entry.id], expected) << entry.name;
  }
  // The fixed total makes an added or dropped command show here even when the read counts still
  // fit.
  EXPECT_EQ(CommandRecords().size(), 113u);
}

TEST(CommandLayout, EveryWriteSendsWhatTheReadAtItsIndexBrings) {
  std::map<std::pair<int32_t, int32_t>, const CommandRecord*> readsAt;
  for (const CommandRecord& command : CommandRecords()) {
    // The map holds one read for each pair of block and index, and a later one would replace an
    // earlier one. Reads 296 and 399 are kept out so that they can't become the partner of a
    // write.
    if (command.operation == i_ddcoTRead && command.id != 296 && command.id != 399) {
      readsAt[{command.block, command.index}] = &command;
    }
  }
  for (const CommandRecord& command : CommandRecords()) {
    if (command.operation != i_ddcoTWrite) continue;
    auto it = readsAt.find({command.block, command.index});
    // Command 299 is the one write that must find nothing at its place. It is checked apart and
    // skipped, because the assertion below would end the test on it.
    if (command.id == 299) {
      EXPECT_EQ(it, readsAt.end()) << "the factory reset has no read";
      continue;
    }
    // Has to be a fatal check, since the next line dereferences the iterator.
    ASSERT_NE(it, readsAt.end()) << command.id;
    EXPECT_EQ(Ids(command.items), Ids(it->second->items)) << command.id;
  }
}

TEST(CommandLayout, IndexesAndFrameWidthsAreTheDevicesOwn) {
  std::map<int32_t, std::set<int32_t>> indexes;
  std::map<int32_t, int32_t> widths;
  for (const CommandRecord& command : CommandRecords()) {
    // A set, so a read and a write at the same index count once, and only the indexes in use are
    // compared.
    indexes[command.block].insert(command.index);
    int32_t width = 0;
    for (int32_t id : Ids(command.items)) {
      const VariableRecord* record = FindVariableRecord(id);
      // Once the width is -1 it stays so, because the test for width >= 0 then fails for each
      // later item. A partial sum thus can't pass for a full width.
      width = record && width >= 0 ? width + packagetest::FrameWidth(*record) : -1;  // -1: not all recorded yet
    }
    widths[command.id] = width;
  }
  // Turns closed spans into a set of single indexes: {0, 16}, {19, 19}, {30, 32} gives 17 + 1 + 3
  // = 21 of them.
  auto range = [](std::initializer_list<std::pair<int32_t, int32_t>> spans) {
    std::set<int32_t> out;
    for (auto [first, last] : spans) {
      for (int32_t i = first; i <= last; ++i) out.insert(i);
    }
    return out;
  };
  EXPECT_EQ(indexes[2], range({{0, 16}, {19, 19}, {30, 32}}));
  EXPECT_EQ(indexes[44], range({{0, 24}, {26, 30}, {32, 32}}));
  EXPECT_EQ(indexes[95],
            range({{0, 7}, {10, 12}, {14, 14}, {16, 16}, {19, 19}, {21, 21}, {23, 23}, {25, 25}, {27, 27}, {30, 34}}));
  const std::pair<int32_t, int32_t> bytes[] = {
      {274, 20}, {275, 2},  {276, 32}, {277, 32}, {278, 2},  {279, 2},  {280, 1},  {281, 1}, {282, 1}, {283, 1},
      {284, 3},  {285, 8},  {286, 16}, {287, 16}, {288, 2},  {289, 16}, {290, 16}, {291, 4}, {295, 6}, {296, 6},
      {297, 4},  {298, 6},  {299, 2},  {300, 32}, {301, 32}, {302, 32}, {303, 32}, {304, 8}, {305, 8}, {306, 20},
      {307, 2},  {308, 32}, {309, 32}, {310, 2},  {311, 2},  {312, 1},  {313, 1},  {314, 1}, {315, 1}, {316, 3},
      {317, 8},  {318, 4},  {319, 4},  {320, 4},  {321, 4},  {322, 4},  {323, 4},  {324, 4}, {325, 4}, {326, 4},
      {327, 2},  {328, 2},  {329, 5},  {330, 1},  {331, 1},  {332, 2},  {333, 4},  {334, 5}, {335, 2}, {336, 1},
      {337, 1},  {338, 2},  {339, 2},  {340, 2},  {341, 2},  {342, 2},  {343, 2},  {344, 2}, {345, 2}, {346, 2},
      {347, 2},  {348, 5},  {349, 2},  {350, 2},  {351, 2},
  };
  // An ID without a command would give the map's default width 0, which differs from each expected
  // width, so a missing command fails here too.
  for (auto [id, expected] : bytes) EXPECT_EQ(widths[id], expected) << id;
  // The limit-alarm records as a device of this profile sends them: unacknowledged 1, state 1,
  // time stamp 8, subcode 2, value 4.
  for (int32_t alarm : {383, 384, 385, 386}) EXPECT_EQ(widths[alarm], 16) << alarm;
}

// ---- vocabularies ----------------------------------------------------------------------------------------

// The English description of a status byte by its composition rule.
std::string StatusByRule(int32_t v) {
  static const char* const quality[] = {"Bad", "Uncertain", "Good"};
  // The first index is the quality, the second the substatus. A null at position 0 means that no
  // substatus is named, and a null further on marks a code that isn't used.
  static const std::vector<std::vector<const char*>> sub = {
      {nullptr, "Value not accepted", "Not connected", "Device failure", "Sensor failure",
       "Last value (no communication)", "No value (no communication)", "Out of service", "Value not supported"},
      {nullptr, "Last usable value", "Substitute value", "O/S initial value", "Value not accurate", "Out of range",
       "Sub-normal", "Configuration error"},
      {nullptr, "Update event", "Warning Limit", "Alarm Limit", "Unacknowledged block alarm", "Unacknowledged Warning",
       "Unacknowledged Alarm", nullptr, "Initiate fail-safe"}};
  static const char* const limit[] = {nullptr, "Limit underflow", "Limit overflow", "Value constant"};
  // Bits 7 and 6 hold the quality, bits 5 to 2 the substatus and bits 1 and 0 the limit. 0x89
  // gives q = 2, s = 2, l = 1, so the rule reads "Good, Warning Limit, Limit underflow".
  const int32_t q = v >> 6, s = (v >> 2) & 15, l = v & 3;
  // The order matters: q is checked before it indexes `sub`, and s before it indexes the row. An
  // empty result means that the byte has no status text.
  if (q > 2 || s >= static_cast<int32_t>(sub[q].size()) || (s && !sub[q][s])) return std::string();
  std::string text = quality[q];
  if (s) text += std::string(", ") + sub[q][s];
  if (l) text += std::string(", ") + limit[l];
  return text;
}

std::string English(const char* text) {
  const std::string whole(text);
  // Cuts only at a bar behind two blanks, the form the status texts have. A text whose tags follow
  // directly would come back whole.
  const size_t bar = whole.find("  |");
  return bar == std::string::npos ? whole : whole.substr(0, bar);
}

TEST(Vocabularies, StatusCodesFollowTheRuleButForSixAndAllFiveStatusVariablesCarryThem) {
  const std::map<int32_t, std::string> exceptions = {
      {0x03, "Bad, Value constant."},          {0x45, "Uncertain, last usable value, Limit underflow"},
      {0x89, "Good, Warning Limit underflow"}, {0x8A, "Good, Warning Limit overflow"},
      {0x8D, "Good, Alarm Limit underflow"},   {0x8E, "Good, Alarm Limit overflow"},
  };
  std::vector<int32_t> byRule;
  for (int32_t v = 0; v < 256; ++v) {
    if (!StatusByRule(v).empty()) byRule.push_back(v);
  }
  // The rule yields 9 substatus choices for Bad, 8 for Uncertain and 8 for Good, no substatus
  // included. That makes 25, and with four limits each 100 codes.
  ASSERT_EQ(byRule.size(), 100u);
  for (int32_t i = 0; i < kStatusCodeCount; ++i) {
    const EnumEntry& entry = kStatusCodes[i];
    // Compared position by position with a list built in ascending order, so the vocabulary must
    // be sorted by value as well as complete.
    EXPECT_EQ(entry.value, byRule[static_cast<size_t>(i)]);
    auto exception = exceptions.find(entry.value);
    // The six exceptions are texts whose wording departs from the rule. 0x89, for one, reads
    // "Good, Warning Limit underflow", without the second comma and the repeated "Limit".
    EXPECT_EQ(English(entry.text), exception != exceptions.end() ? exception->second : StatusByRule(entry.value));
    EXPECT_EQ(entry.help, nullptr);
  }
  EXPECT_STREQ(kStatusCodes[0].text, "Bad  |de|Schlecht  |fr|Mauvais  |it|Scarto  |es|Malo");
  for (int32_t id : {77, 82, 92, 121, 158}) {
    const VariableRecord* record = FindVariableRecord(id);
    ASSERT_TRUE(record);
    // Compares addresses, not contents: the five variables must share the one table, and an equal
    // copy would fail.
    EXPECT_EQ(record->enumerators.data(), kStatusCodes) << id;
    EXPECT_EQ(record->enumerators.size(), 100u) << id;
  }
}

TEST(Vocabularies, UnitCodesAndTheSubsetsOfTheFiveUnitVariables) {
  // As a set this checks which codes occur, not their order or repetition. The two positions that
  // matter are checked separately below.
  std::set<int32_t> codes;
  for (const EnumEntry& entry : kUnitCodes) codes.insert(entry.value);
  std::set<int32_t> expected;
  for (auto [first, last] :
       {std::pair{1, 116}, {120, 142}, {150, 153}, {160, 160}, {162, 168}, {235, 239}, {250, 253}, {1342, 1342}}) {
    for (int32_t c = first; c <= last; ++c) expected.insert(c);
  }
  EXPECT_EQ(codes, expected);
  // The two percent codes stand next to each other in the table. The output unit offers one of
  // them at a time, as the last part of this test shows.
  EXPECT_EQ(kUnitCodes[kPercentPosition].value, 1342);
  EXPECT_EQ(kUnitCodes[kPercentPosition + 1].value, 57);
  for (int32_t c : {151, 250, 251, 252, 253}) {
    for (const EnumEntry& entry : kUnitCodes) {
      if (entry.value == c) {
        EXPECT_EQ(entry.help, nullptr) << c;
      }
    }
  }

  // Answers every condition with the same fixed truth value, so both outcomes can be listed
  // without an engine or a stored value.
  auto offered = [](int32_t id, bool is1342) {
    std::vector<int32_t> values;
    for (const auto& e : packagetest::Offered(*FindVariableRecord(id), [&](const Condition&) { return is1342; })) {
      values.push_back(e.value);
    }
    return values;
  };
  std::vector<int32_t> pressure;
  for (int32_t c = 1; c <= 14; ++c) pressure.push_back(c);
  EXPECT_EQ(offered(75, false), pressure);
  EXPECT_EQ(offered(85, false), pressure);
  EXPECT_EQ(offered(94, false), (std::vector<int32_t>{32, 33}));
  std::vector<int32_t> input = pressure;
  // The input unit is expected to offer the 14 pressure codes and then 57, in that order.
  input.push_back(57);
  EXPECT_EQ(offered(124, false), input);
  for (bool is1342 : {false, true}) {
    const std::vector<int32_t> output = offered(128, is1342);
    ASSERT_EQ(output.size(), 160u);
    // Index 139 is position 140. The neighbours 56 and 59 are checked in both cases, which shows
    // that the choice swaps one entry and shifts nothing.
    EXPECT_EQ(output[139], is1342 ? 1342 : 57) << "position 140";
    EXPECT_EQ(output[138], 56);
    EXPECT_EQ(output[140], 59);
    // The code not chosen must be absent altogether, not just moved to another position.
    EXPECT_EQ(std::count(output.begin(), output.end(), is1342 ? 57 : 1342), 0);
  }
}

TEST(Vocabularies, ManufacturersAndBitTables) {
  const auto manufacturers = packagetest::Offered(*FindVariableRecord(29), [](const Condition&) { return false; });
  // The values 1 to 113 and 250 to 253 make 113 + 4 = 117 entries. The checks below look at both
  // sides of the gap, where index 112 holds 113 and index 113 holds 250.
  ASSERT_EQ(manufacturers.size(), 117u);
  EXPECT_EQ(manufacturers[0].value, 1);
  EXPECT_EQ(manufacturers[37].text, "Manufacturer 38");
  EXPECT_EQ(manufacturers[112].value, 113);
  EXPECT_EQ(manufacturers[113].value, 250);
  EXPECT_EQ(manufacturers[116].value, 253);

  const auto diagnosis = packagetest::Offered(*FindVariableRecord(32), [](const Condition&) { return false; });
  ASSERT_EQ(diagnosis.size(), 16u);
  // Bit 31 makes the 32-bit value negative, so the expected mask goes through the same conversion
  // to int32_t before it is compared.
  EXPECT_EQ(diagnosis[15].value, static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(SplitText(diagnosis[15].text).english, "More information available.");
  // This help has a Spanish part and no English one, and must come through with its leading and
  // trailing blanks intact.
  EXPECT_EQ(diagnosis[5].help, "  |es|Error de medición. ");
  const auto extension = packagetest::Offered(*FindVariableRecord(34), [](const Condition&) { return false; });
  const auto mask = packagetest::Offered(*FindVariableRecord(37), [](const Condition&) { return false; });
  ASSERT_EQ(extension.size(), 13u);
  ASSERT_EQ(mask.size(), 13u);
  EXPECT_EQ(extension[7].value, 0x10000);
  EXPECT_EQ(extension[7].text, "OUT OF SERVICE");
  EXPECT_EQ(extension[7].help, "OUT OF SERVICE");
  EXPECT_EQ(mask[7].text, "OUT OF SERIVE");
  EXPECT_EQ(mask[7].help, "");
  EXPECT_EQ(extension[1].value, 0x10000000);
  EXPECT_EQ(extension[1].text, "SIMULATE ACTIVE");
}

// ---- through the engine ------------------------------------------------------------------------------

class DeviceDataEngine : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an engine that
  // didn't start.
  void SetUp() override { ASSERT_TRUE(engine.StartInProcess()); }

  // The variable calculated afresh in the data set of `access`.
  std::unique_ptr<CDDVariable> Recalculated(int32_t access, int32_t id) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(id, access);
    // Marks the attributes as missing before the variable is fetched. Otherwise the engine could
    // hand out attributes calculated for an earlier value.
    engine.DataSet(access).SetAttributesAvailable(false, definition.get());
    return engine.Get<CDDVariable>(access, id, &IProcessingModel::GetVariable);
  }
  std::vector<int32_t> Values(CDDVariable& variable) {
    std::vector<int32_t> out;
    // The keys of the enumerator set are the enumerator values, listed here in the set's own
    // order.
    for (auto& entry : *variable.getTypeInfo()->getEnumeratorSet()) out.push_back(entry.first);
    return out;
  }
  // gtest makes a new fixture object for each test, so a test has its own engine and must set the
  // values it depends on.
  packagetest::PackageEngine<> engine;
};

// The enumerators of the DTM's own variables, as a person (and an FDT document) reads them: the
// treatments keep the German they always had and gain the further languages; the display choice
// reads in every language; the header and the identity texts read the same in every language.
TEST_F(DeviceDataEngine, DtmVariableEnumeratorsReadExactlyInEachLanguage) {
  // KeptTexts() leaves the descriptions of item 292 and of items 404 to 420 without translations,
  // so their cases expect the English text in the other languages as well.
  const struct {
    int32_t id;
    int32_t value;
    const char* english;
    const char* german;
    const char* french;
  } cases[] = {
      {236, 0, "Ignore", "Ignorieren", "Ignorer"},
      {236, 1, "Check", "Prüfen", "Contrôler"},
      {244, 0, "Ignore", "Ignorieren", "Ignorer"},
      {261, 1, "Check", "Prüfen", "Contrôler"},
      {262, 0, "don't show", "nicht anzeigen", "ne pas afficher"},
      {262, 1, "show", "anzeigen", "afficher"},
      {292, 0, "OK", "OK", "OK"},
      {292, 5, "Check Phys.  Block and  AI Block", "Check Phys.  Block and  AI Block",
       "Check Phys.  Block and  AI Block"},
      {292, 7, "Check Phys., Trans. and AI Block", "Check Phys., Trans. and AI Block",
       "Check Phys., Trans. and AI Block"},
      {404, 18530, "4862 PB", "4862 PB", "4862 PB"},
      {418, 1, "AI-OUT", "AI-OUT", "AI-OUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " value " + std::to_string(c.value));
    std::unique_ptr<CDDVariable> variable = Recalculated(DD_ACCESS_OFFLINE, c.id);
    // Looked up by the enumerator's value, not by its position, and asserted before use because a
    // missing value gives no object to read.
    const CDDEnumerator* enumerator = variable->getTypeInfo()->getEnumeratorSet()->getcItem(c.value);
    ASSERT_TRUE(enumerator);
    EXPECT_EQ(FilterLanguageText(enumerator->getDescription(), CStrPP("en")).str(), c.english);
    EXPECT_EQ(FilterLanguageText(enumerator->getDescription(), CStrPP("de")).str(), c.german);
    EXPECT_EQ(FilterLanguageText(enumerator->getDescription(), CStrPP("fr")).str(), c.french);
  }
}

TEST_F(DeviceDataEngine, OutputUnitOffersItsPercentCodeByItsOwnValue) {
  // Only a stored 1342 brings 1342 into the list. An unrelated code and a missing value both fall
  // back to 57, so the absence of a value needs its own case.
  const struct {
    const char* name;
    CDDCommonVariant value;
    int32_t offered;
  } cases[] = {
      {"1342", CDDCommonVariant(static_cast<int>(1342)), 1342},
      {"57", CDDCommonVariant(static_cast<int>(57)), 57},
      {"another code", CDDCommonVariant(static_cast<int>(1130)), 57},
      {"nothing", CDDCommonVariant(), 57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The value must be stored before the recalculation, because the choice of the percent code is
    // made from it.
    engine.SetValue(DD_ACCESS_OFFLINE, 128, c.value);
    std::unique_ptr<CDDVariable> unit = Recalculated(DD_ACCESS_OFFLINE, 128);
    const std::vector<int32_t> values = Values(*unit);
    EXPECT_EQ(values.size(), 160u);
    EXPECT_EQ(std::count(values.begin(), values.end(), c.offered), 1);
    // Together with the size of 160 this shows that one percent code replaces the other rather
    // than joining it.
    EXPECT_EQ(std::count(values.begin(), values.end(), c.offered == 57 ? 1342 : 57), 0);
  }
}

// Its enumerators were calculated while it held 57; a stored 1342 (a loaded project, a frame's
// parameters) makes them follow, in each data set, and back again.
TEST_F(DeviceDataEngine, OutputUnitEnumeratorsFollowAChangedValue) {
  // Fetches the variable without marking its attributes as missing, unlike Recalculated, so the
  // new list must come from the engine noticing the changed value.
  const auto offers = [&](int32_t access, int32_t code) {
    std::unique_ptr<CDDVariable> unit = engine.Get<CDDVariable>(access, 128, &IProcessingModel::GetVariable);
    const std::vector<int32_t> values = Values(*unit);
    return std::count(values.begin(), values.end(), code) == 1;
  };
  for (int32_t access : {DD_ACCESS_OFFLINE, DD_ACCESS_ONLINE}) {
    SCOPED_TRACE(access);
    engine.SetValue(access, 128, CDDCommonVariant(static_cast<int>(57)));
    // The result is dropped on purpose. The call matters because it leaves enumerators calculated
    // for 57, the state the later changes start from.
    Recalculated(access, 128);
    EXPECT_TRUE(offers(access, 57));
    // From here on nothing asks for a recalculation, and storing the value must be enough to make
    // the list change.
    engine.SetValue(access, 128, CDDCommonVariant(static_cast<int>(1342)));
    EXPECT_TRUE(offers(access, 1342));
    EXPECT_FALSE(offers(access, 57));
    // The way back uses a code other than 57, so it also covers the fallback to 57.
    engine.SetValue(access, 128, CDDCommonVariant(static_cast<int>(1130)));
    EXPECT_TRUE(offers(access, 57));
  }
}

// Read online while neither its value nor its attributes are there: the attributes are calculated
// first (their own value cannot be read while they are being calculated), then one device read.
TEST_F(DeviceDataEngine, OutputUnitReadOnlineWithoutAValueReadsTheDeviceOnce) {
  engine.SetFDTState(7);
  engine.bridge.deviceValues[128] = CDDCommonVariant(static_cast<int>(1130));
  std::unique_ptr<CDDDefinition> definition = engine.Definition(128, DD_ACCESS_ONLINE);
  // Value and attributes are both marked as missing. With either one present, the order of
  // calculation and device read wouldn't be put to the test.
  engine.online.SetVariableAvailable(false, definition.get());
  engine.online.SetAttributesAvailable(false, definition.get());
  // Cleared after the set-up, so the count below covers the calls made by the read itself and
  // nothing before it.
  engine.bridge.calls.clear();
  std::unique_ptr<CDDVariable> unit(engine.model->ReadVariable(DD_ACCESS_ONLINE, definition.get()));
  ASSERT_TRUE(unit);
  // Must be fatal, since the next line uses the first call. A second entry would mean that
  // calculating the attributes had caused a device read of its own.
  ASSERT_EQ(engine.bridge.calls.size(), 1u);
  EXPECT_EQ(engine.bridge.calls[0].commandId, 367);
  EXPECT_EQ(unit->getValue()->getLong(), 1130);
  // The full count shows that the attributes were calculated as well, although the read began
  // without them.
  EXPECT_EQ(Values(*unit).size(), 160u);
}

TEST_F(DeviceDataEngine, LimitsFollowTheOutputScaleOfTheirOwnDataSet) {
  // Items 126 and 127 are the upper and lower end of the scale. The two data sets get different
  // numbers, so a limit taken from the wrong one shows up at once.
  engine.SetValue(DD_ACCESS_OFFLINE, 126, CDDCommonVariant(50.0));
  engine.SetValue(DD_ACCESS_OFFLINE, 127, CDDCommonVariant(-5.0));
  engine.SetValue(DD_ACCESS_ONLINE, 126, CDDCommonVariant(10.0));  // an inverted scale stays inverted
  engine.SetValue(DD_ACCESS_ONLINE, 127, CDDCommonVariant(200.0));
  for (int32_t id : {134, 135, 136, 137}) {
    std::unique_ptr<CDDVariable> offline = Recalculated(DD_ACCESS_OFFLINE, id);
    EXPECT_EQ(offline->getTypeInfo()->getcMaxValues(0)->getDouble(), 50.0);
    EXPECT_EQ(offline->getTypeInfo()->getcMinValues(0)->getDouble(), -5.0);
    std::unique_ptr<CDDVariable> online = Recalculated(DD_ACCESS_ONLINE, id);
    // The online maximum of 10 lies below the minimum of 200. The limits take items 126 and 127 as
    // they stand, and sorting them would fail here.
    EXPECT_EQ(online->getTypeInfo()->getcMaxValues(0)->getDouble(), 10.0);
    EXPECT_EQ(online->getTypeInfo()->getcMinValues(0)->getDouble(), 200.0);
  }
}

TEST_F(DeviceDataEngine, SimulationItemsAreWritableWhileTheDiagnosisExtensionHasABitSet) {
  const struct {
    const char* name;
    CDDCommonVariant extension;
    bool writable;
  } cases[] = {
      {"0", CDDCommonVariant(static_cast<long>(0)), false},
      {"simulate", CDDCommonVariant(static_cast<long>(0x10000000)), true},
      {"other bit", CDDCommonVariant(static_cast<long>(0x200)), true},
      {"no value", CDDCommonVariant(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine.SetValue(DD_ACCESS_OFFLINE, 34, c.extension);
    for (int32_t id : {158, 159, 160}) {
      // The write right is an attribute that depends on item 34, so it has to be calculated anew
      // after each change of that item.
      std::unique_ptr<CDDVariable> variable = Recalculated(DD_ACCESS_OFFLINE, id);
      // Reading must stay allowed in each case, since only the write right depends on the
      // diagnosis extension.
      EXPECT_TRUE(variable->getHandling(ddvhTRead)) << id;
      EXPECT_EQ(variable->getHandling(ddvhTWrite), c.writable) << id;
    }
  }
}

TEST_F(DeviceDataEngine, ADiagnosisWithBit31MatchesMoreInformationAvailable) {
  // INT32_MIN has bit 31 set and no other, so exactly one enumerator should match.
  engine.SetValue(DD_ACCESS_OFFLINE, 32, CDDCommonVariant(static_cast<long>(INT32_MIN)));
  std::unique_ptr<CDDVariable> diagnosis = Recalculated(DD_ACCESS_OFFLINE, 32);
  // Value and mask are compared unsigned, which keeps bit 31 an ordinary bit instead of a sign.
  const uint32_t value = static_cast<uint32_t>(diagnosis->getValue()->getLong());
  std::vector<std::string> set;
  for (auto& bit : *diagnosis->getTypeInfo()->getBitEnumeratorSet()) {
    const uint32_t mask = static_cast<uint32_t>(bit.second.getValue());
    // A mask with several bits matches only if all of them are set. SplitText then drops the
    // translations, so the comparison holds for the English part.
    if ((value & mask) == mask) set.push_back(std::string(SplitText(bit.second.getDescription().str()).english));
  }
  EXPECT_EQ(set, (std::vector<std::string>{"More information available."}));
  // The expected text has 16 digits, as many as this item has enumerators, not 32. The single 1 in
  // front is bit 31.
  EXPECT_EQ(FormatVariableValue(*diagnosis).str(), "1000000000000000");
}

TEST_F(DeviceDataEngine, AnOutputScaleWriteSendsAllFourWithTheDecimalPointAsRead) {
  engine.SetFDTState(7);
  engine.bridge.deviceValues[126] = CDDCommonVariant(100.0f);
  engine.bridge.deviceValues[127] = CDDCommonVariant(0.0f);
  engine.bridge.deviceValues[128] = CDDCommonVariant(static_cast<int>(1130));
  engine.bridge.deviceValues[130] = CDDCommonVariant(static_cast<int>(3));
  // The upper value, item 126, is the one written and isn't marked here. The other three have no
  // value yet, so the engine must read them before it can send the whole scale.
  for (int32_t id : {127, 128, 130}) {
    std::unique_ptr<CDDDefinition> member = engine.Definition(id, DD_ACCESS_ONLINE);
    engine.online.SetVariableAvailable(false, member.get());  // nothing read from the device yet
  }
  // Drops the calls made during the set-up, so that the search below sees those caused by the
  // write.
  engine.bridge.calls.clear();
  std::unique_ptr<CDDDefinition> upper = engine.Definition(126, DD_ACCESS_ONLINE);
  engine.model->WriteVariableValue(DD_ACCESS_ONLINE, upper.get(), CDDCommonVariant(250.0f));
  const FakeBridge::Call* write = nullptr;
  for (const FakeBridge::Call& call : engine.bridge.calls) {
    // There is no break, so the last call of command 368 is the one kept. The pointer leads into
    // the list of calls and holds only while nothing is added to it.
    if (call.commandId == 368) write = &call;
  }
  ASSERT_TRUE(write);
  // Exactly four entries, so that the first, the two after it and the last name each key once.
  // With fewer, the steps through the map below would run past its end.
  ASSERT_EQ(write->request.size(), 4u);
  // The value written is not checked here: the engine's read of the unread members applies the
  // whole output-scale reply, which also replaces the pending upper value (reported to the engine).
  EXPECT_EQ(std::set<int32_t>({126, 127, 128, 130}),
            std::set<int32_t>({write->request.begin()->first, std::next(write->request.begin())->first,
                               std::next(write->request.begin(), 2)->first, write->request.rbegin()->first}));
  EXPECT_EQ(write->request.at(130).getLong(), 3) << "the decimal point as read from the device";
  // A write of the channel finds its own command.
  std::unique_ptr<CDDDefinition> channel = engine.Definition(131, DD_ACCESS_ONLINE);
  std::unique_ptr<CDDTransactionDef> found(engine.model->FindWriteCommand(DD_ACCESS_ONLINE, channel.get(), nullptr));
  ASSERT_TRUE(found);
  // Command 370 rather than 368, which shows that the search goes by the item and not by the
  // command used just before.
  EXPECT_EQ(found->getcDefinition()->getID(), 370);
}

TEST_F(DeviceDataEngine, ChannelSetUpIsWritableWhileItsSlotIsUnprotected) {
  // Only 0 or a missing value leaves the item writable. The case with 7 shows that any other value
  // protects, not just 1.
  const struct {
    const char* name;
    CDDCommonVariant protection;
    bool writable;
  } cases[] = {
      {"0", CDDCommonVariant(0), true},
      {"1", CDDCommonVariant(1), false},
      {"another value", CDDCommonVariant(7), false},
      {"no value", CDDCommonVariant(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine.SetValue(DD_ACCESS_OFFLINE, 419, c.protection);
    // Item 418 takes its write right from item 419, so it is recalculated after the protection has
    // been stored.
    std::unique_ptr<CDDVariable> setUp = Recalculated(DD_ACCESS_OFFLINE, 418);
    EXPECT_TRUE(setUp->getHandling(ddvhTRead));
    EXPECT_EQ(setUp->getHandling(ddvhTWrite), c.writable);
    // The selected set-up's help holds the module's configuration bytes.
    EXPECT_EQ(setUp->getTypeInfo()->getEnumeratorSet()->getItem(1)->getHelp().str(), "42840805");
  }
}

// ---- failures ------------------------------------------------------------------------------------------

TEST(DeviceDataFailures, AnEngineErrorLeavesTheStatesOfTheRecords) {
  packagetest::PackageEngine<packagetest::FailingReadModel> engine;
  ASSERT_TRUE(engine.StartInProcess());
  // Switched on after the start, so that starting the engine can still read, and the failure
  // strikes in the calls under test.
  engine.model->failReads = true;
  std::unique_ptr<CDDDefinition> unitDefinition = engine.Definition(128);
  // Built straight from its definition and filled by a direct call, because the test needs to see
  // the half-filled object that the exception leaves behind.
  CDDVariable unit(*unitDefinition);
  EXPECT_THROW(FillVariable(engine.Package(), *FindVariableRecord(128), DD_ACCESS_OFFLINE, &unit), ECommonException);
  // The 139 entries ahead of the percent code, indexes 0 to 138, don't depend on a value and are
  // already in place. The failing read comes when the entry at index 139 is to be chosen.
  EXPECT_EQ(unit.getTypeInfo()->getEnumeratorSet()->getCount(), 139);
  // The flag must stay false after a failure, or the shortened list would count as complete.
  EXPECT_FALSE(unit.getAttributesAvailable());
  for (int32_t id : {158, 159, 160}) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(id);
    CDDVariable variable(*definition);
    variable.putHandling(ddvhTRead, true);
    // Both rights are set to true first. The checks for false below then prove that the filling
    // cleared them before it failed, and don't just see a default.
    variable.putHandling(ddvhTWrite, true);
    EXPECT_THROW(FillVariable(engine.Package(), *FindVariableRecord(id), DD_ACCESS_OFFLINE, &variable),
                 ECommonException);
    EXPECT_FALSE(variable.getHandling(ddvhTRead)) << id;
    EXPECT_FALSE(variable.getHandling(ddvhTWrite)) << id;
    EXPECT_FALSE(variable.getAttributesAvailable()) << id;
  }
  // Reads work again before the engine is destroyed at the end of the test, so its teardown
  // doesn't meet the forced failure.
  engine.model->failReads = false;
}

}  // namespace
