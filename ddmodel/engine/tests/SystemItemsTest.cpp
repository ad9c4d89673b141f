// The system items: their identity, and the attributes their routines give variables and the
// refresh method (evaluated through the standard calculation without an engine context: those
// routines need none).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/StandardAttributeCalculation.h"
#include "ddmodel/engine/SystemItems.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/registry/Registry.h"

namespace {

// The expected values are written out here and not derived from GetSystemItems, so a changed
// number, name or kind in the table fails the test.
struct ExpectedItem {
  int32_t number;
  const char* name;
  enumDDObjectKind kind;
};

constexpr enumDDObjectKind V = i_ddoKVariableDef;

// Every system item, by number.
const ExpectedItem kExpectedItems[] = {
    {1, "__BRV__DynAvailability", V},
    {2, "__BRV__StaticAvailability", V},
    {3, "__BRV__BusAddress", V},
    {4, "__BRV__CommunicationMenu", i_ddoKMenuDef},
    {5, "__BRV__ProgressValue", V},
    {6, "__BRV__ProgressTitle", V},
    {7, "__BRV__ProgressSubtitle", V},
    {8, "__BRV__DTMOnlineState", V},
    {9, "__BRV__RefreshOnConnect", V},
    {13, "__BRV__FDTUserLevel", V},
    {14, "__BRV__FDTUserName", V},
    {15, "__BRV__FDTLoginLocation", V},
    {16, "__BRV__FDTAdministrator", V},
    {17, "__BRV__FDTOEMService", V},
    {18, "__BRV__FDTProjectName", V},
    {19, "__BRV__FDTSessionDescription", V},
    {20, "__BRV__FDTDTMState", V},
    {21, "__BRV__DATASETLOCKSTATE", V},
    {22, "__BRV__DUMMYCHANNEL_PROCTECTIONSLOT", V},
    {23, "__BRV__ONLINEACTIONSTATE", V},
    {24, "__BRV__PRIVATEDIALOGENABLED", V},
    {25, "_BRVGSD_Max_Diag_Data_Len", V},
    {26, "_BRVGSD_Max_Alarm_Len", V},
    {27, "_BRVGSD_Max_Channel_Data_Len", V},
    {28, "_BRVGSD_Diag_Upd_Delay", V},
    {29, "_BRVGSD_Alarm_Mode", V},
    {30, "_BRVGSD_Add_SI_Flag", V},
    {31, "_BRVGSD_1_6_OctetReserverd", V},
    {32, "__BRV__STORAGESTATE", V},
    {33, "__BRV__DATASETSTATE", V},
    {34, "__BRV__HostLocale", V},
    {35, "__BRV__ACTIVEMODALFUNCTIONID", V},
    {36, "__BRV__BUSCATEGORY", V},
    {37, "__BRV__DISABLEDFUNCTIONIDS", V},
    {38, "__BRV__RECONNECTRETRYNO", V},
    {39, "__BRV__METHOD_REFRESH_DATASET", i_ddoKMethodDef},
};

TEST(SystemItemsTable, HoldsEveryItemWithItsNumberNameAndKind) {
  // Equal sizes make the check complete: each of the 36 distinct numbers below must be found, so
  // an additional item in the table would show up here.
  ASSERT_EQ(GetSystemItems().size(), std::size(kExpectedItems));
  for (const ExpectedItem& expected : kExpectedItems) {
    SCOPED_TRACE(expected.number);
    const SystemItem* item = FindSystemItem(expected.number);
    // Ends the test when a number is not found, since the checks below dereference the item.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->number, expected.number);
    EXPECT_STREQ(item->name, expected.name);
    EXPECT_EQ(item->kind, expected.kind);
  }
}

TEST(SystemItemsTable, NumbersWithoutItemFindNothing) {
  // The lookup takes item numbers, not object identifiers, so -1 and -39 find nothing although 1
  // and 39 exist. The other values are the gap in the numbering, zero, the first numbers past the
  // end and both extremes.
  for (int32_t number : {0, 10, 11, 12, 40, 41, -1, -39, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(FindSystemItem(number), nullptr) << number;
  }
}

TEST(SystemItemsTable, StringTableHoldsTheTextsTheItemsUse) {
  struct Entry {
    uint32_t id;
    const char* text;
  };
  // In an entry the first text stands alone and each further one follows its language code, all
  // separated by "|". Entries listed with a single text, such as 1819, may still carry
  // translations in the string table.
  const Entry entries[] = {
      {1500, "Communication|de|Kommunikation"},
      {1601, "Refresh Time (dynamic)|de|Aktualisierungsintervall (dynamisch)"},
      {1602,
       "timer interval for refresh of dynamic variables|de|Zeitintervall f\u00fcr die Aktualisierung "
       "dynamischer Variablen"},
      {1615, "Refresh Time (static)|de|Aktualisierungsintervall (static)"},
      {1616,
       "timer interval for refresh of static variables|de|Zeitintervall f\u00fcr die Aktualisierung "
       "statischer Variablen"},
      {1617, "Bus Address|de|Bus-Adresse"},
      {1618, "defines the communication address for the device|de|entspricht der Bus-Addresse des Ger\u00e4ts"},
      {1800, "Progress|fr|Progr\u00e8s|de|Vortschritt"},
      {1801, "Action|fr|Action|de|Aktion"},
      {1802, "Step|fr|\u00c9tape|de|Schritt"},
      {1807, "Online Mode|de|Online Modus"},
      {1812, "Not Connected"},
      {1813, "No Device"},
      {1814, "Wrong Device"},
      {1815, "Connecting..."},
      {1816, "Check Connection..."},
      {1817, "Prepare to Disconnect ..."},
      {1818, "Disconnecting..."},
      {1819, "Connected"},
  };
  // Each as listed; the languages of ours may follow (docs/texts.md).
  for (const Entry& e : entries) {
    const std::string entry = LoadStdString(e.id).str();
    // The separator is part of the prefix: "Connected" matches "Connected|de|Verbunden" but not a
    // longer word that merely begins the same way.
    EXPECT_TRUE(entry == e.text || entry.starts_with(std::string(e.text) + "|")) << e.id << ": " << entry;
  }
}

// ---- evaluation -------------------------------------------------------------------------------------

class SystemItemEvaluation : public ::testing::Test {
protected:
  void SetUp() override { Start(); }

  // Replaces any earlier calculation. Init reads the registry options, so a test that changes them
  // has to call this again before it evaluates. The null context suffices for the variable and
  // method routines used here.
  void Start() {
    calculation = std::make_unique<StandardAttributeCalculation>();
    calculation->Init(nullptr);
  }

  // A bare item object as Initialize creates it, evaluated through the variable slot.
  std::unique_ptr<CDDVariable> Evaluate(int32_t number) {
    // The number must belong to an item, because the name is read without a null check.
    const SystemItem* item = FindSystemItem(number);
    // Objects carry the negated number as identifier; with the positive one the variable would
    // pass for a package item and stay bare.
    auto variable = std::make_unique<CDDVariable>(CDDDefinition(-number, CStrPP(item->name), i_ddoKVariableDef));
    CDDObject* result = calculation->CalculateVariable(DD_ACCESS_OFFLINE, variable.get());
    // The routine fills in the object it was given and returns the same pointer, so ownership
    // stays with the unique_ptr.
    EXPECT_EQ(result, variable.get());
    return variable;
  }

  // Built before SetUp runs, so the first Init already reads from this registry, which starts
  // without the device options.
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  std::unique_ptr<StandardAttributeCalculation> calculation;
};

// Picks one language from a multilingual text: "Progress|fr|Progrès|de|Vortschritt" gives
// "Progress" for "en" and "Progrès" for "fr".
std::string Filtered(const CStrPP& text, const char* language) {
  return FilterLanguageText(text, CStrPP(language)).str();
}

// One row of expectations. The kind of default decides which of the two default fields is
// compared; the other one is only a filler. For the help, null demands an entirely empty text,
// while "" demands just an empty English part.
struct ExpectedVariable {
  int32_t number;
  enumDDVariableType type;
  int32_t size;
  int32_t maxEnumIndex;  // 1 when the routine leaves the type's own
  const char* labelEn;
  const char* labelOther;  // label in `language`
  const char* language;
  const char* help;  // English part; null: no help set
  enum { None, Int, Text } defaultKind;
  int32_t defaultInt;
  const char* defaultText;
  const char* format;  // display and edit format ("" none)
  int32_t enumeratorCount;
};

// The sizes of enumerators are bytes of a signed number. Item 1 needs 3 because its largest
// choice, 60000, exceeds the 32767 that two bytes can hold; item 8 manages with 1, since its
// largest value is 100.
const ExpectedVariable kExpectedVariables[] = {
    {1, ddvTEnumerator, 3, 1, "Refresh Time (dynamic)", "Aktualisierungsintervall (dynamisch)", "de",
     "timer interval for refresh of dynamic variables", ExpectedVariable::Int, 5000, nullptr, "", 6},
    // Size 2 cannot hold 3,600,000: the size is widened to what the values need.
    {2, ddvTEnumerator, 3, 1, "Refresh Time (static)", "Aktualisierungsintervall (static)", "de",
     "timer interval for refresh of static variables", ExpectedVariable::Int, -1000, nullptr, "", 8},
    {3, ddvTUnsigned, 1, 1, "Bus Address", "Bus-Adresse", "de", "defines the communication address for the device",
     ExpectedVariable::Int, 0, nullptr, "%u", 0},
    {5, ddvTDouble, -1, 1, "Progress", "Progr\u00e8s", "fr", "Help", ExpectedVariable::None, 0, nullptr, "%G", 0},
    {6, ddvTASCII, 30, 1, "Action", "Aktion", "de", "Help", ExpectedVariable::None, 0, nullptr, "", 0},
    {8, ddvTEnumerator, 1, 100, "Online Mode", "Online Modus", "de", nullptr, ExpectedVariable::Int, 1, nullptr, "%d",
     9},
    {9, ddvTEnumerator, 1, 1, "Refresh Connect", "Refresh Connect", "de", "Help for Refresh Connect",
     ExpectedVariable::Int, 1, nullptr, "%d", 2},
    {13, ddvTEnumerator, 1, 1, "FDT User Role", "FDT User Role", "de", "Help for FDT User Role", ExpectedVariable::Int,
     0, nullptr, "%d", 4},
    {18, ddvTASCII, 50, 1, "FDT OEM Service", "FDT OEM Service", "de", "Help for FDT OEM Service",
     ExpectedVariable::None, 0, nullptr, "", 0},
    {19, ddvTASCII, 100, 1, "FDT Sessoin Description", "FDT Sessoin Description", "de",
     "Help for FDT Sessoin Description", ExpectedVariable::None, 0, nullptr, "", 0},
    {20, ddvTEnumerator, 1, 11, "DTMFDTState", "DTMFDTState", "de", "DTMFDTState Help", ExpectedVariable::Int, 0,
     nullptr, "%d", 12},
    {22, ddvTEnumerator, 1, 1, "Dummy Channel Protection Slot", "Dummy Channel Protection Slot", "de", nullptr,
     ExpectedVariable::Int, 0, nullptr, "%d", 2},
    {27, ddvTInt, 1, 1, "MAXCHANNEL_DATA_LEN", "MAXCHANNEL_DATA_LEN", "de", "Help for MAXCHANNEL_DATA_LEN",
     ExpectedVariable::Int, 244, nullptr, "", 0},
    {31, ddvTASCII, 12, 1, "BRVGSD_6OCTETRESERVED", "BRVGSD_6OCTETRESERVED", "de", "Help BRVGSD_6OCTETRESERVED",
     ExpectedVariable::Text, 0, "000000000000", "", 0},
    {33, ddvTEnumerator, 1, 1, "Dataset State", "Dataset State", "de", "Dataset State Help", ExpectedVariable::Int, 0,
     nullptr, "%d", 5},
    {36, ddvTEnumerator, 1, 3, "BusCategory", "BusCategory", "de", "PROFIBUS(ALL) - 2", ExpectedVariable::Int, 2,
     nullptr, "%d", 1},
    {37, ddvTASCII, 1024, 1, "Active Functions (disabled)", "Active Functions (disabled)", "de", "",
     ExpectedVariable::None, 0, nullptr, "", 0},
    {38, ddvTInt, 2, 1, "Reconnect Retry Counter", "Reconnect Retry Counter", "de", "Reconnect Retry Counter",
     ExpectedVariable::Int, 2, nullptr, "", 0},
};

TEST_F(SystemItemEvaluation, VariablesGetTheirAttributes) {
  for (const ExpectedVariable& e : kExpectedVariables) {
    SCOPED_TRACE(e.number);
    auto variable = Evaluate(e.number);
    EXPECT_TRUE(variable->getAttributesAvailable());
    EXPECT_EQ(Filtered(variable->getLabel(), "en"), e.labelEn);
    // Each row names its own second language, so French is checked for the progress value and
    // German for the others. Labels without a translation are expected to read the same in both.
    EXPECT_EQ(Filtered(variable->getLabel(), e.language), e.labelOther);
    if (e.help) {
      EXPECT_EQ(Filtered(variable->getHelp(), "en"), e.help);
    } else {
      // Compares the raw text, not the English part, so a help that holds only some other language
      // would be noticed as well.
      EXPECT_EQ(variable->getHelp().str(), "");
    }
    const CDDType* type = variable->getcTypeInfo();
    // Everything below goes through the type, so a variable without one ends the test here.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getKind(), e.type);
    EXPECT_EQ(type->getSize(), e.size);
    EXPECT_EQ(type->getMaxEnumIndex(), e.maxEnumIndex);
    EXPECT_EQ(type->getDisplayFormat().str(), e.format);
    EXPECT_EQ(type->getEditFormat().str(), e.format);
    const CDDCommonVariant* def = type->getcDefaultValue();
    // An absent default is a variant of the null type, not a null pointer. For numbers the
    // variant's type is checked along with the value, so a default stored as text does not pass as
    // a number.
    switch (e.defaultKind) {
      case ExpectedVariable::None: EXPECT_EQ(def->getVariantType(), i_vtNull); break;
      case ExpectedVariable::Int:
        EXPECT_EQ(def->getVariantType(), i_vtInteger);
        EXPECT_EQ(def->getInt(), e.defaultInt);
        break;
      case ExpectedVariable::Text: EXPECT_EQ(def->getString().str(), e.defaultText); break;
    }
    const CDDEnumeratorSet* enumerators = type->getcEnumeratorSet();
    // A type without enumerators may have no set at all, which counts as zero like an empty one.
    EXPECT_EQ(enumerators ? enumerators->getCount() : 0, e.enumeratorCount);
  }
}

TEST_F(SystemItemEvaluation, BusAddressIsAnUnsignedFromZeroTo126) {
  auto variable = Evaluate(sysBusAddress);
  const CDDType* type = variable->getcTypeInfo();
  EXPECT_EQ(type->getScalingFactor(), 1.0);
  // This is the index of the last range and not a count: 0 means exactly one range. It is asserted
  // because the next lines read range 0.
  ASSERT_EQ(type->getMaxRangeNo(), 0);
  EXPECT_EQ(type->getcMinValues(0)->getLong(), 0);
  EXPECT_EQ(type->getcMaxValues(0)->getLong(), 126);
  // The upper limit belongs to the range: 126 is accepted and 127, the next value, is not.
  CDDCommonVariant inRange(126), outOfRange(127);
  EXPECT_TRUE(variable->IsLegalValue(&inRange));
  EXPECT_FALSE(variable->IsLegalValue(&outOfRange));
  EXPECT_TRUE(variable->getcClass()->getClassInfo(ddvCLocal));
  EXPECT_TRUE(variable->getHandling(ddvhTRead));
  EXPECT_TRUE(variable->getHandling(ddvhTWrite));
}

TEST_F(SystemItemEvaluation, OnlineStateEnumeratorsAreRebuiltOnEveryEvaluation) {
  const CDDDefinition definition(-sysDTMOnlineState, CStrPP("__BRV__DTMOnlineState"), i_ddoKVariableDef);
  // The same object is used in both rounds. If the routine added to the existing enumerators
  // instead of rebuilding them, the second round would not see the same nine entries.
  CDDVariable variable(definition);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    calculation->CalculateVariable(DD_ACCESS_ONLINE, &variable);
    const CDDEnumeratorSet* set = variable.getcTypeInfo()->getcEnumeratorSet();
    ASSERT_NE(set, nullptr);
    // The descriptions are multilingual; the English and the German of each.
    std::vector<std::pair<int32_t, std::string>> seen, german;
    // Iterating gives key and enumerator pairs; the value is taken from the enumerator itself. The
    // order of the entries is part of the comparison below, ascending by value.
    for (const auto& entry : *set) {
      const CStrPP description = entry.second.getDescription();
      seen.emplace_back(entry.second.getValue(), FilterLanguageText(description, CStrPP("en")).str());
      german.emplace_back(entry.second.getValue(), FilterLanguageText(description, CStrPP("de")).str());
    }
    // Values 0 and 1 share one description, so the text does not identify the state; the value has
    // to be used for that.
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {0, "Not Connected"},
        {1, "Not Connected"},
        {2, "No Device"},
        {3, "Wrong Device"},
        {10, "Prepare to Disconnect ..."},
        {11, "Disconnecting..."},
        {20, "Connecting..."},
        {21, "Check Connection..."},
        {100, "Connected"},
    };
    EXPECT_EQ(seen, expected);
    const std::vector<std::pair<int32_t, std::string>> expectedGerman = {
        {0, "Nicht verbunden"},
        {1, "Nicht verbunden"},
        {2, "Kein Ger\u00e4t"},
        {3, "Falsches Ger\u00e4t"},
        {10, "Trennen wird vorbereitet ..."},
        {11, "Verbindung wird getrennt..."},
        {20, "Verbindungsaufbau..."},
        {21, "Verbindung wird gepr\u00fcft..."},
        {100, "Verbunden"},
    };
    EXPECT_EQ(german, expectedGerman);
  }
}

TEST_F(SystemItemEvaluation, RefreshIntervalsOfferTheirChoices) {
  struct Case {
    int32_t number;
    std::vector<std::pair<int32_t, std::string>> enumerators;
  };
  // The values are milliseconds: 5000 is offered as 5 seconds and 3600000 as 60 minutes. The
  // negative value -1000 stands for no refresh and, being the smallest, comes first in the
  // expected order.
  const Case cases[] = {
      {sysDynAvailability,
       {{-1000, "No Refresh"},
        {5000, "after 5 sec."},
        {10000, "after 10 sec."},
        {20000, "after 20 sec."},
        {30000, "after 30 sec."},
        {60000, "after 60 sec."}}},
      {sysStaticAvailability,
       {{-1000, "No Refresh"},
        {60000, "after 1 min."},
        {120000, "after 2 min."},
        {300000, "after 5 min."},
        {600000, "after 10 min."},
        {1200000, "after 20 min."},
        {1800000, "after 30 min."},
        {3600000, "after 60 min."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    auto variable = Evaluate(c.number);
    std::vector<std::pair<int32_t, std::string>> seen;
    for (const auto& entry : *variable->getcTypeInfo()->getcEnumeratorSet())
      seen.emplace_back(entry.second.getValue(), entry.second.getDescription().str());
    // The descriptions are compared unfiltered, unlike those of the online state, so adding a
    // translation to one of them would fail here.
    EXPECT_EQ(seen, c.enumerators);
  }
}

// Every enumerator value and default of an enumerated system variable fits a signed number of the
// type's size.
TEST_F(SystemItemEvaluation, EnumeratedSizesHoldTheirValues) {
  // The limit is two to the power of 8 * size - 1: size 1 allows -128 to 127, and size 3 allows up
  // to 8388607, enough for 3600000. Computing in 64 bits keeps the shift for size 4 from
  // overflowing.
  auto fits = [](int64_t value, int32_t size) {
    const int64_t limit = int64_t{1} << (8 * size - 1);
    return value >= -limit && value < limit;
  };
  int checked = 0;
  for (const SystemItem& item : GetSystemItems()) {
    if (item.kind != i_ddoKVariableDef || item.type != ddvTEnumerator) continue;
    SCOPED_TRACE(item.name);
    auto variable = Evaluate(item.number);
    const CDDType* type = variable->getcTypeInfo();
    // These two are assertions because the size goes into a shift: a value such as -1, which the
    // progress value has, would make the shift count negative.
    ASSERT_GE(type->getSize(), 1);
    ASSERT_LE(type->getSize(), 4);
    EXPECT_TRUE(fits(type->getcDefaultValue()->getLong(), type->getSize()));
    for (const auto& entry : *type->getcEnumeratorSet()) EXPECT_TRUE(fits(entry.second.getValue(), type->getSize()));
    ++checked;
  }
  // Guards against a loop that skips too much: if the filter matched nothing, every check above
  // would pass unexecuted. The number has to be adjusted when an enumerated item is added or
  // removed.
  EXPECT_EQ(checked, 13);
}

TEST_F(SystemItemEvaluation, EveryVariableIsLocalReadableAndWritable) {
  for (const SystemItem& item : GetSystemItems()) {
    // The menu and the method are skipped because Evaluate builds a variable whatever the number
    // is.
    if (item.kind != i_ddoKVariableDef) continue;
    SCOPED_TRACE(item.name);
    auto variable = Evaluate(item.number);
    // A stale class flag from the package side is cleared.
    for (int32_t flag = 0; flag <= ddvCMax; ++flag) {
      // The loop includes ddvCMax itself, so every flag up to the last is compared and local has
      // to be the single one set.
      const bool expected = flag == ddvCLocal;
      EXPECT_EQ(variable->getcClass()->getClassInfo(static_cast<enumDDVariableClassType>(flag)), expected) << flag;
    }
    EXPECT_TRUE(variable->getHandling(ddvhTRead));
    EXPECT_TRUE(variable->getHandling(ddvhTWrite));
  }
}

TEST_F(SystemItemEvaluation, ClassFlagsSetBeforeEvaluationAreCleared) {
  CDDVariable variable(CDDDefinition(-sysProgressTitle, CStrPP("__BRV__ProgressTitle"), i_ddoKVariableDef));
  // Puts the variable into the opposite of the expected state, with foreign flags on and writing
  // off. The checks afterwards can therefore pass only if the evaluation resets them and does not
  // merely add its own.
  for (auto flag : {ddvCInput, ddvCOutput, ddvCDynamic, ddvCDiagnostic, ddvCTune})
    variable.getClass()->putClassInfo(flag, true);
  variable.putHandling(ddvhTWrite, false);
  calculation->CalculateVariable(DD_ACCESS_OFFLINE, &variable);
  for (auto flag : {ddvCInput, ddvCOutput, ddvCDynamic, ddvCDiagnostic, ddvCTune})
    EXPECT_FALSE(variable.getcClass()->getClassInfo(flag)) << flag;
  EXPECT_TRUE(variable.getcClass()->getClassInfo(ddvCLocal));
  EXPECT_TRUE(variable.getHandling(ddvhTWrite));
}

// AvailabilityReadOnly (read by Init) makes the two refresh intervals read-only, nothing else.
TEST_F(SystemItemEvaluation, AvailabilityReadOnlyOptionLocksTheRefreshIntervals) {
  struct Case {
    const char* label;
    bool present;
    uint32_t value;
    bool readOnly;
  };
  // An absent value and zero both leave the intervals writable; any other number locks them, not
  // just 1.
  const Case cases[] = {
      {"missing", false, 0, false}, {"zero", true, 0, false}, {"one", true, 1, true}, {"two", true, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removes what the previous case stored. For the first case this leaves no key at all, which
    // has to work like a value of zero.
    registry.DeleteKey(HKEY_LOCAL_MACHINE, kDeviceOptionsBaseKey);
    if (c.present)
      registry.SetValue(HKEY_LOCAL_MACHINE, kDeviceOptionsBaseKey, "AvailabilityReadOnly",
                        kv::RegValue::Dword(c.value));
    // SetUp made its calculation before the value was stored, and the option is read by Init, so a
    // new one is needed to pick it up.
    Start();
    EXPECT_EQ(calculation->IsAvailabilityReadOnly(), c.readOnly);
    for (const SystemItem& item : GetSystemItems()) {
      if (item.kind != i_ddoKVariableDef) continue;
      auto variable = Evaluate(item.number);
      const bool interval = item.number == sysDynAvailability || item.number == sysStaticAvailability;
      EXPECT_TRUE(variable->getHandling(ddvhTRead)) << item.name;
      // With the value 2, items 1 and 2 lose writing while the bus address, item 3, keeps it; with
      // 0 all of them stay writable. Reading is unaffected in each case.
      EXPECT_EQ(variable->getHandling(ddvhTWrite), !(interval && c.readOnly)) << item.name;
    }
  }
}

TEST_F(SystemItemEvaluation, RefreshMethodIsValidContainedAndOnline) {
  CDDMethod method(CDDDefinition(-sysMethodRefreshDataSet, CStrPP("__BRV__METHOD_REFRESH_DATASET"), i_ddoKMethodDef));
  // Flags, validity and access start out different from what is expected below, so each check
  // shows a change made by the routine and not a default.
  method.getClass()->putClassInfo(i_ddmCLocal, true);
  method.getClass()->putClassInfo(i_ddmCService, true);
  method.putValidity(false);
  method.putAccess(i_ddmaTOffline);
  EXPECT_EQ(calculation->CalculateMethod(DD_ACCESS_OFFLINE, &method), &method);
  // Contained must be the single flag left, which means that local and service, set above, were
  // cleared. The loop includes i_ddmCMax itself.
  for (int32_t flag = 0; flag <= i_ddmCMax; ++flag)
    EXPECT_EQ(method.getcClass()->getClassInfo(flag), flag == i_ddmCContained) << flag;
  EXPECT_EQ(method.getLabel().str(), "Refresh Dataset");
  EXPECT_EQ(method.getHelp().str(), "Refresh online dataset");
  // The method becomes an online one even though it was evaluated with offline access: the access
  // parameter does not decide this attribute.
  EXPECT_EQ(method.getAccess(), i_ddmaTOnline);
  EXPECT_TRUE(method.getValidity());
  EXPECT_TRUE(method.getAttributesAvailable());
}

// An item object whose class does not fit its system number is passed through untouched.
TEST_F(SystemItemEvaluation, ObjectOfAnotherClassPassesUnchanged) {
  // The slot does not matter for a system item, but the object's class does: a method with the bus
  // address's identifier cannot take a variable's attributes, so it must come back as it was.
  CDDMethod method(CDDDefinition(-sysBusAddress, CStrPP("__BRV__BusAddress"), i_ddoKMethodDef));
  const CDDMethod before(method);
  EXPECT_EQ(calculation->CalculateVariable(DD_ACCESS_OFFLINE, &method), &method);
  EXPECT_TRUE(method == before);
  // The reverse case: the identifier selects the method routine, the object is a variable, and the
  // flag that marks evaluated attributes stays off.
  CDDVariable variable(CDDDefinition(-sysMethodRefreshDataSet, CStrPP("x"), i_ddoKVariableDef));
  EXPECT_EQ(calculation->CalculateMethod(DD_ACCESS_OFFLINE, &variable), &variable);
  EXPECT_FALSE(variable.getAttributesAvailable());
}

}  // namespace
