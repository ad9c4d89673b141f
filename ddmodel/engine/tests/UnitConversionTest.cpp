// The built-in unit table, the unit-text rule and the run-time unit table.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ddmodel/engine/UnitConversion.h"

namespace {

// Changes only the ASCII letters a to z, so bytes above 0x7F in a unit name stay as they are and
// the result does not depend on the locale.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

TEST(BuiltinUnitTable, HoldsDistinctUnitsUpToTheEndRow) {
  const BuiltinUnitRow* table = BuiltinUnitTable();
  // Names are stored in upper case, so two rows whose names differ only in case count as
  // duplicates and fail the test.
  std::set<std::string> names;
  std::set<int32_t> codes;
  int32_t count = 0;
  // The walk ends at the row whose code is -1 and not at a count, so without that row it would run
  // past the table.
  for (const BuiltinUnitRow* row = table; row->code != -1; ++row) {
    ++count;
    EXPECT_TRUE(names.insert(Upper(row->name)).second) << row->name;
    EXPECT_TRUE(codes.insert(row->code).second) << row->name;
    EXPECT_NE(row->quantity, UnitQuantity::Unknown) << row->name;
    // Zero is an accepted factor: it marks a unit that is listed but cannot be converted, as the
    // "%" cases below show. Negative, infinite and NaN factors fail.
    EXPECT_TRUE(std::isfinite(row->factor) && row->factor >= 0.0) << row->name;
    if (row->quantity != UnitQuantity::Temperature) {
      EXPECT_EQ(row->offset, 0.0) << row->name;
    }
  }
  // The end row is not counted, so it sits at index kBuiltinUnitCount and the table has one row
  // more than that constant.
  EXPECT_EQ(count, kBuiltinUnitCount);
  EXPECT_EQ(table[kBuiltinUnitCount].code, -1);
}

// The four values the table derives from its own reference units.
TEST(BuiltinUnitTable, DerivedRowsFollowTheirReferences) {
  // A factor is the number of units in one reference unit, and the offset is added before
  // multiplying. One reference unit of flow is 35.31466673 Cuft/s, hence about 3051187.2 Cuft/d.
  struct Case {
    const char* name;
    double factor;
    double offset;
  } const cases[] = {
      {"Cuft/d", 35.31466673 * 86400.0, 0.0},         // Cuft/s per day
      {"MMgal/d", 264.1720525 * 86400.0 / 1e6, 0.0},  // million gal/s per day
      {"datherm", 3.412141633e-6, 0.0},               // 1000000 Btu
      {"degR", 1.8, 273.15},                          // Rankine: (degC + 273.15) * 1.8
  };
  for (const Case& c : cases) {
    const BuiltinUnitRow* row = FindBuiltinUnit(CStrPP(c.name));
    // ASSERT leaves the test here, because the next lines would dereference a null row.
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_DOUBLE_EQ(row->factor, c.factor) << c.name;
    EXPECT_DOUBLE_EQ(row->offset, c.offset) << c.name;
  }
}

// The label becomes part of the test's name, so it has to be unique among the rows and made of
// letters, digits or underscores only.
struct ConversionCase {
  const char* label;
  double value;
  const char* from;
  const char* to;
  bool converted;
  double expected;  // the result (the value itself when not converted)
};

class BuiltinConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(BuiltinConversion, ConvertsOrLeavesTheValue) {
  const ConversionCase& c = GetParam();
  const CStrPP from(c.from);
  const CStrPP to(c.to);
  const CBuiltinUnitConverter converter;
  // A marker that no case expects as a result, so a refused TryConvert that still writes its
  // output is noticed.
  double result = -12345.0;
  EXPECT_EQ(converter.TryConvert(c.value, from, to, result), c.converted);
  if (!c.converted) {
    EXPECT_EQ(result, -12345.0);  // untouched
  }
  // Convert reports no failure: when it refuses, it returns the input, which is why refused rows
  // repeat their value as the expected one.
  const double converted = converter.Convert(c.value, &from, &to);
  // The tolerance is relative for large results and absolute below 1, so an expected 0 still has a
  // margin of 1e-9.
  EXPECT_NEAR(converted, c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected)));
}

// A value goes to the reference unit as value / factor - offset, then to the target as (reference
// + offset) * factor: 212 degF / 1.8 - 17.78 gives 100 degC. The degree sign is the UTF-8 pair C2
// B0; its literal is split from the next letter because C and f are hex digits and would be read
// as part of the escape.
const ConversionCase kConversions[] = {
    {"CelsiusToFahrenheit", 100.0, "degC", "degF", true, 212.0},
    {"FahrenheitToCelsius", 212.0, "degF", "degC", true, 100.0},
    {"MillibarToBar", 1000.0, "mbar", "bar", true, 1.0},
    {"BarToMillibar", 2.5, "bar", "mbar", true, 2500.0},
    {"DegreeSignAndK", 0.0,
     "\xC2\xB0"
     "C",
     "K", true, 273.15},
    {"DegreeSignLowerCase", 32.0,
     "\xC2\xB0"
     "f",
     "degC", true, 0.0},
    {"LowerCaseKelvinWord", 0.0, "degC", "kelvin", true, 273.15},
    {"CelsiusToRankine", 0.0, "degC", "degR", true, 491.67},
    {"FahrenheitToRankine", 32.0, "degF", "degR", true, 491.67},
    {"KelvinToRankine", 0.0, "Kelvin", "degR", true, 0.0},
    {"CubicFeetPerSecondToPerDay", 1.0, "Cuft/s", "Cuft/d", true, 86400.0},
    {"GallonsPerDayToMillions", 1e6, "gal/d", "MMgal/d", true, 1.0},
    {"BtuToDecatherm", 1e6, "Btu", "datherm", true, 1.0},
    {"LanguageTaggedText", 1000.0, "|en|mbar", "bar", true, 1.0},
    {"PieceAfterBarStartingWithZero", 1000.0, "x|0__mbar", "bar", true, 1.0},
    {"FirstPieceWins", 1000.0, "mbar|en|psi", "bar", true, 1.0},
    {"BlanksAroundName", 1000.0, "  mbar ", "bar", true, 1.0},
    // Refused: the value stays.
    {"LowerCaseKIsNoUnit", 0.0, "degC", "k", false, 0.0},
    {"UnknownSource", 5.0, "furlong", "m", false, 5.0},
    {"UnknownTarget", 5.0, "m", "furlong", false, 5.0},
    {"EmptyText", 5.0, "", "bar", false, 5.0},
    {"FromFactorZero", 5.0, "%", "bar", false, 5.0},
    {"ToFactorZero", 5.0, "bar", "%", false, 5.0},
    {"OtherQuantity", 1.0, "mbar", "degF", false, 1.0},
    {"CurrentToVoltage", 4.0, "mA", "V", false, 4.0},
    {"DegreeSignAsLatin1Byte", 0.0,
     "\xB0"
     "C",
     "K", false, 0.0},
};

// The lambda names each test after its label, so a failure shows the case and not just its index.
INSTANTIATE_TEST_SUITE_P(Units, BuiltinConversion, ::testing::ValuesIn(kConversions),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.label; });

TEST(BuiltinUnitTable, FindsRowsByCode) {
  const BuiltinUnitRow* row = FindBuiltinUnitByCode(8);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->name, "mbar");
  // The end row carries code -1, so the search must stop before matching it.
  EXPECT_EQ(FindBuiltinUnitByCode(-1), nullptr);
  EXPECT_EQ(FindBuiltinUnitByCode(9999), nullptr);
}

// Records are keyed by their text and not by their code: three calls to Add with two different
// texts leave two records.
TEST(UnitTable, FirstRecordOfATextStaysAndEveryAddSetsInUse) {
  CUnitTable table;
  EXPECT_FALSE(table.InUse());
  table.Add(5, 1.0, 0.0, CStrPP("5"), CStrPP("first"));
  // Same code, another text: a record of its own.
  table.Add(5, 2.0, 0.0, CStrPP("x"), CStrPP("second"));
  // Same text again: the first record stays.
  table.Add(6, 3.0, 0.0, CStrPP("x"), CStrPP("third"));
  EXPECT_TRUE(table.InUse());
  EXPECT_EQ(table.Count(), 2);
  const CUnitRecord* x = table.Find(CStrPP("x"));
  ASSERT_NE(x, nullptr);
  // Code 5 and factor 2.0 come from the second Add; the third one, with code 6 and factor 3.0,
  // changed nothing.
  EXPECT_EQ(x->code, 5);
  EXPECT_EQ(x->factor, 2.0);
  EXPECT_EQ(x->secondText.str(), "second");
  ASSERT_NE(table.Find(CStrPP("5")), nullptr);

  // A fresh table with a single record of factor 0 shows that even a record useless for conversion
  // sets InUse.
  CUnitTable other;
  other.Add(1, 0.0, 0.0, CStrPP("z"), CStrPP());
  EXPECT_TRUE(other.InUse());
}

TEST(UnitTable, ConvertsBetweenItsOwnRecordsOnly) {
  CUnitTable table;
  table.Add(7, 1e-5, 0.0, CStrPP("bar"), CStrPP());
  table.Add(8, 0.01, 0.0, CStrPP("mbar"), CStrPP());
  // The offset is 32 / 1.8, since it is added before the factor is applied.
  table.Add(33, 1.8, 17.77777777778, CStrPP("degF"), CStrPP());
  table.Add(57, 0.0, 0.0, CStrPP("%"), CStrPP());
  table.Add(900, 2.0, 0.0, CStrPP("half"), CStrPP());  // a code of no known quantity

  // For example, 2 bar / 1e-5 is 200000 in the reference unit, and times 0.01 that gives 2000
  // mbar. From "half" to "bar", 2 / 2.0 * 1e-5 gives 1e-5.
  struct Case {
    const char* from;
    const char* to;
    double value;
    bool converted;
    double expected;
  } const cases[] = {
      {"bar", "mbar", 2.0, true, 2000.0},
      {"half", "bar", 2.0, true, 1e-5},  // unknown quantity converts with every unit
      {"Bar", "mbar", 2.0, false, 2.0},  // exact texts only
      {"bar", "psi", 2.0, false, 2.0},   // not in the table, even though built in
      {"bar", "degF", 2.0, false, 2.0},  // another quantity
      {"bar", "%", 2.0, false, 2.0},     // factor 0
      {"%", "bar", 2.0, false, 2.0},
  };
  for (const Case& c : cases) {
    double result = -1.0;
    EXPECT_EQ(table.TryConvert(c.value, CStrPP(c.from), CStrPP(c.to), result), c.converted) << c.from << "->" << c.to;
    // The margin is absolute and tiny because one expected result is only 1e-5; refused rows get
    // their own value back.
    EXPECT_NEAR(table.Convert(c.value, CStrPP(c.from), CStrPP(c.to)), c.expected, 1e-12) << c.from << "->" << c.to;
  }
}

// Unlike the built-in names, these texts are case-sensitive. If case were ignored, the second Add
// would be dropped as a repeat and "B" would return code 1.
TEST(UnitTable, OrdersTextsByteWise) {
  CUnitTable table;
  table.Add(1, 1.0, 0.0, CStrPP("b"), CStrPP());
  table.Add(2, 1.0, 0.0, CStrPP("B"), CStrPP());
  ASSERT_NE(table.Find(CStrPP("b")), nullptr);
  ASSERT_NE(table.Find(CStrPP("B")), nullptr);
  EXPECT_EQ(table.Find(CStrPP("b"))->code, 1);
  EXPECT_EQ(table.Find(CStrPP("B"))->code, 2);
}

}  // namespace
