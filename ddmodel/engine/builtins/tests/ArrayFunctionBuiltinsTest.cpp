// Array element built-ins and the numeric and text functions of the built-in library.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/builtins/tests/BuiltinTestSupport.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/variables/CDDArray.h"

namespace {

constexpr int32_t kCountId = 12;
// The three elements mix two doubles and a text so that one array serves the numeric reads, the
// text reads and the reads that must fail to convert.
constexpr int32_t kTableId = 40;   // 3 doubles 2.0, 4.0, "abcdef"; element type scaled by 1.5
constexpr int32_t kCountsId = 41;  // 2 longs 10, 20; element type named by definition, scaled by 2
constexpr int32_t kCountTypeId = 60;

// Every test starts with the same three items and one online run named library. Tests that need an
// offline run, traced calls or the end of a run make their own with Start, because the fixture's
// run lasts until the test is torn down.
class ArrayFunctionTest : public ::testing::Test {
protected:
  ArrayFunctionTest() {
    CDDVariable count = MakeTypedVariable(kCountId, "Count", ddvTInt, CDDCommonVariant(42L));
    engine.Add(count);

    CDDArray table(Def(kTableId, "Table", i_ddoKArrayDef));
    table.putNumberOfElements(3);
    table.putItem(0, CDDCommonVariant(2.0));
    table.putItem(1, CDDCommonVariant(4.0));
    table.putItem(2, CDDCommonVariant("abcdef"));
    // The type variable hangs directly on the array and is not added to the engine, so Table
    // carries its factor itself. With 1.5 a scaled read of element 0 gives 2.0 * 1.5 = 3.0.
    auto* scaled = new CDDVariable(MakeTypedVariable(61, "TableType", ddvTDouble, CDDCommonVariant(0.0)));
    scaled->getTypeInfo()->putScalingFactor(1.5);
    table.setTypeVariable(scaled);
    engine.Add(table);

    // Here the element type is an item of its own. Counts names it through putType further down,
    // so a scaled read has to look the type up in the data set, which leaves a mark in the run's
    // accessed definitions.
    CDDVariable countType = MakeTypedVariable(kCountTypeId, "CountType", ddvTInt, CDDCommonVariant(0L));
    countType.getTypeInfo()->putScalingFactor(2.0);
    engine.Add(countType);
    CDDArray counts(Def(kCountsId, "Counts", i_ddoKArrayDef));
    counts.putNumberOfElements(2);
    counts.putItem(0, CDDCommonVariant(10L));
    counts.putItem(1, CDDCommonVariant(20L));
    counts.putType(Def(kCountTypeId, "CountType"));
    engine.Add(counts);

    // The method is added before Start, which binds the run to a definition with the same
    // identifier and name.
    CDDMethod running(MethodDefinition(kRunning, "Running"));
    engine.Add(running);
    library = Start(DD_ACCESS_ONLINE);
  }

  // Makes a further run on the same engine. The last argument of Initialize is the object the run
  // works for; null means that it has none. The caller owns the run, and destroying it without
  // SaveValues puts back what it changed.
  std::unique_ptr<CBuiltinLibrary> Start(int32_t access) {
    auto run = std::make_unique<CBuiltinLibrary>();
    const CDDDefinition method = MethodDefinition(kRunning, "Running");
    run->Initialize(access, &engine.context, &method, nullptr);
    return run;
  }
  // Reads the array as the data set holds it now, past the library. The answer is null for an
  // unknown identifier and for an item that is no array. The cast is tested before release, so an
  // object of another kind is still freed by its unique_ptr.
  std::unique_ptr<CDDArray> StoredArray(int32_t access, int32_t id) {
    std::unique_ptr<CDDDefinition> d(engine.Of(access).DefinitionById(id));
    std::unique_ptr<CDDObject> o(d ? engine.Of(access).ReadObject(*d) : nullptr);
    if (!o || !o->CastToArray()) return nullptr;
    return std::unique_ptr<CDDArray>(o.release()->CastToArray());
  }
  // Changes a value behind the library's back: the stored variable is read, given the value and
  // written again under a definition lock. No run takes a backup for this, so the value stays when
  // runs end. The identifier must name a stored variable, as the result of the read is used
  // unchecked.
  void SetStored(int32_t access, int32_t id, const CDDCommonVariant& value) {
    std::unique_ptr<CDDVariable> variable = engine.Stored(access, id);
    variable->putValue(value);
    DefinitionLockPtr lock(engine.Of(access).LockDefinition(*variable->getcDefinition()));
    engine.Of(access).StoreObject(lock.get(), variable.get());
  }
  // Gives the message texts in the order in which they were shown, so one comparison checks
  // number, order and wording.
  std::vector<std::string> Prompts() const {
    std::vector<std::string> prompts;
    for (const auto& m : engine.gui.messages) prompts.push_back(m.prompt);
    return prompts;
  }

  // Declared before library and therefore destroyed after it. The run holds a pointer to
  // engine.context and may still restore values when it ends, so the two members must keep this
  // order.
  BuiltinEngine engine;
  std::unique_ptr<CBuiltinLibrary> library;
};

// ---- functions of one value ----

struct UnaryCase {
  int32_t code;
  CDDCommonVariant value;
  double expected;
  // The expected stop flag after the call. It tells a refused value from a real result of 0.0,
  // since both answer 0.0.
  bool stops;
};

// Each parameter gets a fresh fixture, so a stop flag set by one case cannot leak into the next.
class UnaryFunctionTest : public ArrayFunctionTest, public ::testing::WithParamInterface<UnaryCase> {};

TEST_P(UnaryFunctionTest, DoubleValueOfComputesTheFunctionOfTheCode) {
  const UnaryCase& c = GetParam();
  const double result = library->DoubleValueOf(c.code, c.value);
  // The tolerance takes up rounding: the tangent of M_PI / 4, for example, need not be exactly 1.0
  // in a double.
  EXPECT_NEAR(result, c.expected, 1e-12) << c.code;
  EXPECT_EQ(library->GetStopFlag(), c.stops) << c.code;
  // Holds for the refused texts too: they set the stop flag without showing a message.
  EXPECT_TRUE(engine.gui.messages.empty());
}

const double kDenormal = std::numeric_limits<double>::denorm_min();
const double kInfinity = std::numeric_limits<double>::infinity();

// The rounding codes differ on negative input: 1017 cuts towards zero, so -2.7 gives -2, while
// 1018 goes down, so -1.5 gives -2. Code 1017 also clamps, so 1e20 gives 2147483647. Code 1020
// reads the number at the start of a text and ignores the rest: " 1e3xyz" gives 1000 and "none"
// gives 0. Code 1014 is defined for negative values, with -8 giving -2. The unknown code 9999
// answers 0 and lets the run go on.
INSTANTIATE_TEST_SUITE_P(
    Codes, UnaryFunctionTest,
    ::testing::Values(
        UnaryCase{1000, CDDCommonVariant(0.0), 1.0, false}, UnaryCase{1001, CDDCommonVariant(M_PI / 2), 1.0, false},
        UnaryCase{1002, CDDCommonVariant(M_PI / 4), 1.0, false}, UnaryCase{1003, CDDCommonVariant(1L), 0.0, false},
        UnaryCase{1004, CDDCommonVariant(1.0f), M_PI / 2, false},
        UnaryCase{1005, CDDCommonVariant(1.0), std::cosh(1.0), false},
        UnaryCase{1006, CDDCommonVariant(1.0), std::sinh(1.0), false},
        UnaryCase{1007, CDDCommonVariant(1.0), std::tanh(1.0), false},
        UnaryCase{1008, CDDCommonVariant(1.0), M_E, false}, UnaryCase{1009, CDDCommonVariant(M_E), 1.0, false},
        UnaryCase{1010, CDDCommonVariant(1000L), 3.0, false}, UnaryCase{1011, CDDCommonVariant(8L), 3.0, false},
        UnaryCase{1012, CDDCommonVariant(-2.5), 2.5, false}, UnaryCase{1013, CDDCommonVariant(16.0), 4.0, false},
        UnaryCase{1014, CDDCommonVariant(-8.0), -2.0, false}, UnaryCase{1014, CDDCommonVariant(0.0), 0.0, false},
        UnaryCase{1015, CDDCommonVariant(1.2), 2.0, false}, UnaryCase{1016, CDDCommonVariant(5.0), 0.0, false},
        UnaryCase{1017, CDDCommonVariant(-2.7), -2.0, false},
        UnaryCase{1017, CDDCommonVariant(1e20), 2147483647.0, false},
        UnaryCase{1018, CDDCommonVariant(-1.5), -2.0, false}, UnaryCase{1019, CDDCommonVariant(0.0), 4.0, false},
        UnaryCase{1019, CDDCommonVariant(kDenormal), 4.0, false}, UnaryCase{1019, CDDCommonVariant(-3.0), 1.0, false},
        UnaryCase{1019, CDDCommonVariant(kInfinity), 2.0, false},
        UnaryCase{1019, CDDCommonVariant(std::nan("")), 3.0, false},
        UnaryCase{1020, CDDCommonVariant("2.5"), 2.5, false},
        UnaryCase{1020, CDDCommonVariant(" 1e3xyz"), 1000.0, false},
        UnaryCase{1020, CDDCommonVariant("none"), 0.0, false}, UnaryCase{1021, CDDCommonVariant("0.25"), 0.25, false},
        // A text is no number for the codes that read x, even one that spells one.
        UnaryCase{1009, CDDCommonVariant("2.5"), 0.0, true}, UnaryCase{1013, CDDCommonVariant("16"), 0.0, true},
        UnaryCase{9999, CDDCommonVariant(3.0), 0.0, false}));

TEST_F(ArrayFunctionTest, ResultKindsFollowTheCode) {
  struct Case {
    int32_t code;
    CDDCommonVariant value;
    enumVariantType tag;
    int32_t asLong;
  };
  // The kind depends on the code, not on the argument: 1017 and 1019 give an integer, 1015 a
  // double although its result is whole, and 1021 a float. Code 1016 needs a second value; with
  // one it gives a null variant, which reads as 0.
  const Case cases[] = {
      {1017, CDDCommonVariant(-2.7), i_vtInteger, -2}, {1019, CDDCommonVariant(1.0), i_vtInteger, 1},
      {1015, CDDCommonVariant(1.2), i_vtDouble, 2},    {1021, CDDCommonVariant("1.5"), i_vtFloat, 1},
      {1016, CDDCommonVariant(1.2), i_vtNull, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(library->ValueOf(c.code, c.value).getVariantType(), c.tag) << c.code;
    // LongValueOf cuts the fraction: code 1021 turns "1.5" into the float 1.5, and the long answer
    // is 1.
    EXPECT_EQ(library->LongValueOf(c.code, c.value), c.asLong) << c.code;
  }
  EXPECT_FALSE(library->GetStopFlag());
}

TEST_F(ArrayFunctionTest, ValuesCarryingPointersAreNeverRead) {
  // Code 1012 gives the absolute value, so reading through the pointer would answer 4.0. The 0.0
  // together with the stop flag shows that the pointer was refused.
  const double stored = 4.0;
  EXPECT_EQ(library->DoubleValueOf(1012, CDDCommonVariant(&stored)), 0.0);
  EXPECT_TRUE(library->GetStopFlag());
}

// ---- functions of two values ----

struct BinaryCase {
  int32_t code;
  CDDCommonVariant first;
  CDDCommonVariant second;
  double expected;
};

class BinaryFunctionTest : public ArrayFunctionTest, public ::testing::WithParamInterface<BinaryCase> {};

TEST_P(BinaryFunctionTest, DoubleArrayValueOfComputesTheFunctionOfTheCode) {
  const BinaryCase& c = GetParam();
  EXPECT_NEAR(library->DoubleArrayValueOf(c.code, c.first, c.second), c.expected, 1e-12) << c.code;
  // The cast cuts towards zero as the long form of the function must: an expected 2.3 becomes 2,
  // and 0 and -1 stay as they are.
  EXPECT_EQ(library->LongArrayValueOf(c.code, c.first, c.second), static_cast<int32_t>(c.expected)) << c.code;
  EXPECT_FALSE(library->GetStopFlag());
}

INSTANTIATE_TEST_SUITE_P(Codes, BinaryFunctionTest,
                         ::testing::Values(BinaryCase{1016, CDDCommonVariant(2.25), CDDCommonVariant(1L), 2.3},
                                           BinaryCase{1016, CDDCommonVariant(2.25), CDDCommonVariant(8L), 2.25},
                                           BinaryCase{1016, CDDCommonVariant(2.0 / 3.0), CDDCommonVariant(0L), 1.0},
                                           BinaryCase{1016, CDDCommonVariant(1.23456789), CDDCommonVariant(7L),
                                                      1.2345679},
                                           // Decimals below 0 have no power in the table: the value stays as it is.
                                           BinaryCase{1016, CDDCommonVariant(2.25), CDDCommonVariant(-1L), 2.25},
                                           BinaryCase{3000, CDDCommonVariant("b"), CDDCommonVariant("a"), 1.0},
                                           BinaryCase{3000, CDDCommonVariant("a"), CDDCommonVariant("ab"), -1.0},
                                           BinaryCase{3000, CDDCommonVariant("same"), CDDCommonVariant("same"), 0.0},
                                           // Bytes compare unsigned: a UTF-8 letter sorts after ASCII.
                                           BinaryCase{3000, CDDCommonVariant("\xC3\xA4"), CDDCommonVariant("z"), 1.0},
                                           BinaryCase{3000, CDDCommonVariant(12L), CDDCommonVariant("12"), 0.0},
                                           BinaryCase{1000, CDDCommonVariant(0.0), CDDCommonVariant(0.0), 0.0}));

TEST_F(ArrayFunctionTest, TextComparisonOfAPointerStopsTheRun) {
  const int32_t stored = 1;
  // The answer 0 is also the one for equal texts, so the stop flag is what marks the failed
  // comparison. Numbers are turned into text for this code, but pointers are not.
  EXPECT_EQ(library->LongArrayValueOf(3000, CDDCommonVariant("a"), CDDCommonVariant(CDDLongPointer{&stored})), 0);
  EXPECT_TRUE(library->GetStopFlag());
}

TEST_F(ArrayFunctionTest, MessageFunctionShowsTheTextWithTheValuesOfThePointedIdentifiers) {
  // The identifier list has no length of its own and ends at the first 0. The number in %{0} is
  // the position in this list, so it stands for Count, whose value is 42.
  const int ids[] = {kCountId, 0};
  EXPECT_EQ(library->LongArrayValueOf(4000, CDDCommonVariant("Count is %{0}"), CDDCommonVariant(ids)), 0);
  ASSERT_EQ(engine.gui.messages.size(), 1u);
  EXPECT_EQ(engine.gui.messages[0].prompt, "Count is 42");
  EXPECT_EQ(engine.gui.messages[0].icon, i_ddmICritical);
  EXPECT_EQ(engine.gui.messages[0].title, "Message");
  EXPECT_EQ(engine.gui.messages[0].delay, -1);

  // No pointer, or identifiers that start with 0: the text as it is.
  const int32_t none[] = {0, kCountId, 0};
  // The leading 0 ends the list before kCountId is reached, so %{0} has nothing to stand for and
  // stays in the text.
  library->LongArrayValueOf(4000, CDDCommonVariant("Left %{0}"), CDDCommonVariant(CDDLongPointer{none}));
  library->LongArrayValueOf(4000, CDDCommonVariant("Plain %{0}"), CDDCommonVariant(7L));
  EXPECT_EQ(Prompts(), (std::vector<std::string>{"Count is 42", "Left %{0}", "Plain %{0}"}));
  EXPECT_FALSE(library->GetStopFlag());
}

TEST_F(ArrayFunctionTest, MessageFunctionRefusesAPointerToAnythingButIdentifiers) {
  // The pointer's type decides here: floats cannot be identifiers, so the text is not shown at
  // all, unlike with a plain number, where it appears unchanged.
  const float notIds[] = {1.0f, 0.0f};
  EXPECT_EQ(library->DoubleArrayValueOf(4000, CDDCommonVariant("Text"), CDDCommonVariant(notIds)), 0.0);
  EXPECT_TRUE(engine.gui.messages.empty());
  EXPECT_TRUE(library->GetStopFlag());
}

TEST_F(ArrayFunctionTest, CopyToOfflineTakesTheOnlineValueAndLeavesNoBackupInTheOfflineSet) {
  // The online value is moved away from the 42 of the set-up, so that a copy can be seen in the
  // offline set.
  SetStored(DD_ACCESS_ONLINE, kCountId, CDDCommonVariant(77L));
  EXPECT_EQ(library->DoubleValueOf(4002, CDDCommonVariant("Count")), 0.0);
  EXPECT_FALSE(library->GetStopFlag());
  EXPECT_EQ(engine.Stored(DD_ACCESS_OFFLINE, kCountId)->getValue()->getLong(), 77);
  // A backup left in the offline set could be used to undo the copy when a run ends. The count of
  // 0 shows that the copied value is there to stay.
  EXPECT_EQ(engine.offline.GetMethodBackupCount(), 0);
  // The online variable was reached by the run like any variable it names.
  EXPECT_TRUE(library->getAccessedDefinitions()->IsInSet(kCountId));

  // An offline run copies nothing; an unknown name stops the run.
  auto offlineRun = Start(DD_ACCESS_OFFLINE);
  // With 5 online and 77 offline, a copy by the offline run would show up as 5 in the next check.
  SetStored(DD_ACCESS_ONLINE, kCountId, CDDCommonVariant(5L));
  offlineRun->DoubleValueOf(4002, CDDCommonVariant("Count"));
  EXPECT_EQ(engine.Stored(DD_ACCESS_OFFLINE, kCountId)->getValue()->getLong(), 77);
  // Comes last because the stop flag stays set on the run, and the checks above need it clear.
  library->DoubleValueOf(4002, CDDCommonVariant("NoSuchVariable"));
  EXPECT_TRUE(library->GetStopFlag());
}

// ---- array elements ----

TEST_F(ArrayFunctionTest, GetBuiltinsReadElementsScaledByTheElementType) {
  double d = 0;
  float f = 0;
  int32_t s = 0;
  uint32_t u = 0;
  // The scaled reads take the stored element times the factor of the element type: Table gives 2.0
  // * 1.5 = 3.0 and 4.0 * 1.5 = 6, Counts gives 20 * 2 = 40. GetDoubleValue is the exception and
  // hands out the stored 2.0.
  EXPECT_EQ(library->GetDoubleValue(CStrPP("Table"), 0, &d), BI_SUCCESS);
  EXPECT_EQ(d, 2.0);  // never scaled
  EXPECT_EQ(library->GetFloatValue(CStrPP("Table"), 0, &f), BI_SUCCESS);
  EXPECT_EQ(f, 3.0f);
  EXPECT_EQ(library->GetSignedValue(CStrPP("Table"), 1, &s), BI_SUCCESS);
  EXPECT_EQ(s, 6);
  // The element type named by the array's type definition, read for the run.
  EXPECT_EQ(library->GetUnsignedValue(CStrPP("Counts"), 1, &u), BI_SUCCESS);
  EXPECT_EQ(u, 40u);
  // Looking up the element type counts as an access of the run, just as reaching the array does.
  EXPECT_TRUE(library->getAccessedDefinitions()->IsInSet(kCountTypeId));
  EXPECT_FALSE(library->GetStopFlag());
  EXPECT_TRUE(engine.gui.messages.empty());

  CDDCommonVariant element;
  // VAvalue hands out the raw element: 10, not the 20 that the factor 2 would make of it.
  EXPECT_TRUE(library->VAvalue(CStrPP("Counts"), 0, element));
  EXPECT_EQ(element.getLong(), 10);
}

TEST_F(ArrayFunctionTest, GetStringValueCutsToTheGivenLength) {
  struct Case {
    // The length argument works both ways: it goes in as the most characters wanted and comes back
    // as the number delivered. Asking for 20 of "abcdef" returns 6; zero and negative limits give
    // an empty text and the length 0.
    int32_t maximum;
    const char* text;
  };
  for (const Case& c : {Case{3, "abc"}, Case{20, "abcdef"}, Case{0, ""}, Case{-4, ""}}) {
    // The old content shows that the text is replaced even when the result is empty.
    CStrPP text("old");
    int32_t length = c.maximum;
    EXPECT_EQ(library->GetStringValue(CStrPP("Table"), 2, text, &length), BI_SUCCESS);
    EXPECT_EQ(text.str(), c.text);
    EXPECT_EQ(length, static_cast<int32_t>(std::string(c.text).size()));
  }
}

TEST_F(ArrayFunctionTest, ElementsThatDoNotConvertOrMissingOutArgumentsAreReported) {
  float f = 9.0f;
  // The message names GetArrayValue because scaling takes place in the shared element read.
  // GetDoubleValue does not scale, so it gets the text and reports the failed conversion under its
  // own name.
  EXPECT_EQ(library->GetFloatValue(CStrPP("Table"), 2, &f), BI_ABORT);  // a text times the factor
  EXPECT_EQ(f, 9.0f);
  double d = 9.0;
  EXPECT_EQ(library->GetDoubleValue(CStrPP("Table"), 2, &d), BI_ABORT);
  // A null out argument is reported with the same text as a failed conversion, so "GetDoubleValue:
  // Internal Error." is expected twice.
  EXPECT_EQ(library->GetDoubleValue(CStrPP("Table"), 0, nullptr), BI_ABORT);
  CStrPP text;
  EXPECT_EQ(library->GetStringValue(CStrPP("Table"), 2, text, nullptr), BI_ABORT);
  EXPECT_EQ(Prompts(),
            (std::vector<std::string>{"GetArrayValue: Internal Error #2.", "GetDoubleValue: Internal Error.",
                                      "GetDoubleValue: Internal Error.", "GetStringValue: Internal Error."}));
  EXPECT_EQ(d, 9.0);
  EXPECT_TRUE(library->GetStopFlag());
}

// Every element built-in with an index outside the array, a name of no item and the name of an
// item that is no array.
struct BadAccessCase {
  const char* name;
  int32_t index;
  int32_t expectedGet;
  // The messages of a single call; the test repeats them for each of the five read built-ins.
  std::vector<std::string> getMessages;
};

class BadElementAccessTest : public ArrayFunctionTest, public ::testing::WithParamInterface<BadAccessCase> {};

TEST_P(BadElementAccessTest, GetBuiltinsStopTheRunAndLeaveTheOutArgument) {
  const BadAccessCase& c = GetParam();
  const CStrPP name(c.name);
  // Start values that no element of the arrays holds, so any write to an out argument on the
  // failure path would be noticed.
  double d = -1;
  float f = -1;
  int32_t s = -1;
  uint32_t u = 7;
  CStrPP text("kept");
  int32_t length = 10;
  // A braced list evaluates its calls from left to right, so the order of the messages is fixed.
  // The first call already sets the stop flag, yet the later ones still run and report.
  const std::vector<int32_t> answers = {
      library->GetDoubleValue(name, c.index, &d), library->GetFloatValue(name, c.index, &f),
      library->GetSignedValue(name, c.index, &s), library->GetUnsignedValue(name, c.index, &u),
      library->GetStringValue(name, c.index, text, &length)};
  EXPECT_EQ(answers, std::vector<int32_t>(5, c.expectedGet));
  EXPECT_TRUE(library->GetStopFlag());
  EXPECT_EQ(d, -1);
  EXPECT_EQ(f, -1);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(u, 7u);
  EXPECT_EQ(text.str(), "kept");
  EXPECT_EQ(length, 10);
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) expected.insert(expected.end(), c.getMessages.begin(), c.getMessages.end());
  EXPECT_EQ(Prompts(), expected);
}

// Index 3 is the first one behind the three elements, and 2147483647 is the largest int32_t, where
// an index + 1 in a range check would overflow. An unknown name fails without a message, while a
// wrong index reports one.
INSTANTIATE_TEST_SUITE_P(Cases, BadElementAccessTest,
                         ::testing::Values(BadAccessCase{"Table", 3, BI_ABORT, {"Wrong array item index."}},
                                           BadAccessCase{"Table", -1, BI_ABORT, {"Wrong array item index."}},
                                           BadAccessCase{"Table", 2147483647, BI_ABORT, {"Wrong array item index."}},
                                           BadAccessCase{"Nothing", 0, BI_ABORT, {}},
                                           // The access reports the item first (string-table text 1000 has no entry).
                                           BadAccessCase{
                                               "Count", 0, BI_ABORT, {"", "GetArrayValue: Internal Error #1."}}));

TEST_F(ArrayFunctionTest, PutOutsideTheArrayChangesNoElementButStoresTheArray) {
  // Two elements make 2 the first index outside. Unlike the read built-ins, a write outside the
  // array answers BI_SUCCESS and leaves the stop flag clear.
  for (int32_t index : {2, -1, 2147483647}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(library->PutSignedValue(CStrPP("Counts"), index, 99), BI_SUCCESS);
    auto stored = StoredArray(DD_ACCESS_ONLINE, kCountsId);
    EXPECT_EQ(stored->getNumberOfElements(), 2);
    EXPECT_EQ(stored->getItem(0)->getLong(), 10);
    EXPECT_EQ(stored->getItem(1)->getLong(), 20);
    // The array is marked for writing although neither its size nor its elements changed.
    EXPECT_TRUE(stored->getToBeWritten());
  }
  EXPECT_FALSE(library->GetStopFlag());
  EXPECT_EQ(library->PutDoubleValue(CStrPP("Nothing"), 0, 1.0), BI_ABORT);
  EXPECT_TRUE(library->GetStopFlag());
  EXPECT_TRUE(engine.gui.messages.empty());
}

TEST_F(ArrayFunctionTest, PutBuiltinsStoreTypedValuesThatTheRunKeepsOnlyWhenSaved) {
  struct Case {
    // The call is a function taking the library, so that the loop can apply each case to a run of
    // its own.
    int32_t (*put)(CBuiltinLibrary&);
    int32_t index;
    enumVariantType tag;
    const char* text;
  };
  // Values are stored without the element type's factor: 0.5 stays 0.5 in Table. The stored kind
  // follows the built-in, so PutSignedValue turns a double element into a long. PutStringValue
  // cuts to its last argument, "xyz123" with 3 giving "xyz", and takes a negative length as an
  // empty text.
  const Case cases[] = {
      {[](CBuiltinLibrary& l) { return l.PutDoubleValue(CStrPP("Table"), 0, 0.5); }, 0, i_vtDouble, "0.5"},
      {[](CBuiltinLibrary& l) { return l.PutFloatValue(CStrPP("Table"), 1, 1.5f); }, 1, i_vtFloat, "1.5"},
      {[](CBuiltinLibrary& l) { return l.PutSignedValue(CStrPP("Table"), 0, -3); }, 0, i_vtLong, "-3"},
      {[](CBuiltinLibrary& l) { return l.PutUnsignedValue(CStrPP("Table"), 1, 4000000000u); }, 1, i_vtUnsignedLong,
       "4000000000"},
      {[](CBuiltinLibrary& l) { return l.PutStringValue(CStrPP("Table"), 2, CStrPP("xyz123"), 3); }, 2, i_vtString,
       "xyz"},
      {[](CBuiltinLibrary& l) { return l.PutStringValue(CStrPP("Table"), 2, CStrPP("xyz"), -1); }, 2, i_vtString, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    {
      // The run lives in this block so that it ends, and its changes are undone, before the array
      // is read again below.
      auto run = Start(DD_ACCESS_ONLINE);
      EXPECT_EQ(c.put(*run), BI_SUCCESS);
      auto stored = StoredArray(DD_ACCESS_ONLINE, kTableId);
      EXPECT_EQ(stored->getItem(c.index)->getVariantType(), c.tag);
      EXPECT_EQ(stored->getItem(c.index)->getString().str(), c.text);
      EXPECT_TRUE(stored->getToBeWritten());
    }
    // The run ended without SaveValues: the element is back.
    auto restored = StoredArray(DD_ACCESS_ONLINE, kTableId);
    // The texts in the table differ from what the set-up stored at these indexes, so a difference
    // here means that the old element has returned.
    EXPECT_NE(restored->getItem(c.index)->getString().str(), c.text);
  }

  {
    auto run = Start(DD_ACCESS_ONLINE);
    EXPECT_EQ(run->PutDoubleValue(CStrPP("Table"), 0, 0.5), BI_SUCCESS);
    // SaveValues must come before the run is destroyed; after it the end of the run has nothing to
    // restore, and 0.5 stays.
    run->SaveValues();
  }
  EXPECT_EQ(StoredArray(DD_ACCESS_ONLINE, kTableId)->getItem(0)->getDouble(), 0.5);
}

TEST_F(ArrayFunctionTest, AssignArrayValueSetsTheElementAndRefusesPointers) {
  EXPECT_TRUE(library->AssignArrayValue(CStrPP("Counts"), 1, CDDCommonVariant(5L)));
  EXPECT_EQ(StoredArray(DD_ACCESS_ONLINE, kCountsId)->getItem(1)->getLong(), 5);
  // Takes the same path as AssignArrayValue as far as the data set can show: the element is set
  // and the run goes on.
  EXPECT_TRUE(library->AssignArrayValueAlt(CStrPP("Counts"), 0, CDDCommonVariant(6L)));
  EXPECT_EQ(StoredArray(DD_ACCESS_ONLINE, kCountsId)->getItem(0)->getLong(), 6);
  EXPECT_FALSE(library->GetStopFlag());

  const int32_t local = 1;
  // The pointer leads to a local of this test and would dangle if it were stored. The element
  // keeps the 6 assigned just before.
  EXPECT_FALSE(library->AssignArrayValue(CStrPP("Counts"), 0, CDDCommonVariant(CDDLongPointer{&local})));
  EXPECT_EQ(StoredArray(DD_ACCESS_ONLINE, kCountsId)->getItem(0)->getLong(), 6);
  ASSERT_EQ(engine.gui.messages.size(), 1u);
  EXPECT_NE(engine.gui.messages[0].prompt.find("Builtin Function: AssignArrayValue"), std::string::npos);
  EXPECT_TRUE(library->GetStopFlag());
}

TEST_F(ArrayFunctionTest, AssignArrayValueAndVAvalueReportArraysTheyCannotReach) {
  EXPECT_FALSE(library->AssignArrayValue(CStrPP("Nothing"), 0, CDDCommonVariant(1L)));
  CDDCommonVariant value(3L);
  EXPECT_FALSE(library->VAvalue(CStrPP("Nothing"), 0, value));
  EXPECT_FALSE(library->VAvalue(CStrPP("Count"), 0, value));
  // Index 2 is one behind the last element. As in the failures before it, the caller's value stays
  // at 3.
  EXPECT_FALSE(library->VAvalue(CStrPP("Counts"), 2, value));
  EXPECT_EQ(value.getLong(), 3);
  EXPECT_EQ(Prompts(), (std::vector<std::string>{"", "ARRAY not found, Nothing", "", "ARRAY not found, Count",
                                                 "Wrong array item index."}));
  EXPECT_TRUE(library->GetStopFlag());
}

TEST_F(ArrayFunctionTest, ElementBuiltinsTraceAsGetArrayValueAndTwoValueFunctionsAsAcknowledge) {
  engine.SetTraceSettings(0x40, 0);
  // Settings and viewer are in place before the new run starts. The fixture's own run was bound
  // without them, so the test does not use it.
  engine.tracer.connected = true;
  auto run = Start(DD_ACCESS_ONLINE);
  double d = 0;
  run->GetDoubleValue(CStrPP("Table"), 0, &d);
  // Index 5 is outside the array, but the write still counts as a success and is traced with
  // Exit(1).
  run->PutDoubleValue(CStrPP("Table"), 5, 1.0);
  run->DoubleValueOf(1012, CDDCommonVariant(-1.0));
  run->LongArrayValueOf(3000, CDDCommonVariant("a"), CDDCommonVariant("b"));
  // Four calls give three pairs of lines: the function of one value leaves no trace. Reading and
  // writing an element share the name GetArrayValue.
  const std::vector<std::string> expected = {
      "Add:BuiltinMethod GetArrayValue", "Release:BuiltinMethod GetArrayValue: Exit(1)",
      "Add:BuiltinMethod GetArrayValue", "Release:BuiltinMethod GetArrayValue: Exit(1)",
      "Add:BuiltinMethod Acknowledge",   "Release:BuiltinMethod Acknowledge: Exit(1)",
  };
  EXPECT_EQ(engine.tracer.lines, expected);
}

}  // namespace
