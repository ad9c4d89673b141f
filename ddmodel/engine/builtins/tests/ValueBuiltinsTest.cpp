// Value built-ins: assignments and values by name, the variable a method runs for, conversions,
// the tick count and the unit table.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/UnitConversion.h"
#include "ddmodel/engine/builtins/tests/BuiltinTestSupport.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/TickClock.h"

namespace {

// Checks the built-ins that read, set and convert values in the offline data set. Some find a
// variable by name, others work on the object the run was bound to, which can be set only while
// the running method is one of that variable's actions. The fixture therefore makes "Running" a
// post-edit action of Edited alone, and Bind starts a run with or without an object. Failures show
// up in the answer, the stop flag, engine.gui.messages or context.reporter. Cases start with a new
// Bind, which clears the flag but not the messages.
constexpr int32_t kMinLong = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxLong = std::numeric_limits<int32_t>::max();

// The data-set tests' hub with an error reporter.
class ReportingContext : public DataSetTestContext {
public:
  FakeErrorReporter reporter;
  // Hands out a member, which stays owned by the context, so the caller must not delete it.
  IBRVErrorReporter* GetErrorReporter() override { return &reporter; }
};

class ValueBuiltinsTest : public ::testing::Test {
protected:
  ValueBuiltinsTest() {
    CDDVariable count = MakeTypedVariable(12, "Count", ddvTInt, CDDCommonVariant(42L));
    CDDVariable name = MakeTypedVariable(7, "Name", ddvTASCII, CDDCommonVariant("abcd"));
    // Size 4 is the limit AssignStr checks: "wxyz" fits and "abcde" is refused. Free gets no size
    // and accepts a longer text.
    name.getTypeInfo()->putSize(4);
    CDDVariable free = MakeTypedVariable(8, "Free", ddvTASCII, CDDCommonVariant("x"));
    CDDVariable level = MakeTypedVariable(9, "Level", ddvTDouble, CDDCommonVariant(2.5));
    CDDVariable edited = MakeTypedVariable(50, "Edited", ddvTInt, CDDCommonVariant(12345L));
    CDDDefinitionList actions;
    actions.Add(MethodDefinition(kRunning, "Running"));
    // This list makes Edited the variable whose value "Running" may get and set. Other has no such
    // list and serves as the wrong context.
    edited.putPostEditActions(actions);
    CDDVariable other = MakeTypedVariable(51, "Other", ddvTInt, CDDCommonVariant(1L));
    CDDArray table = MakeArray(40, "Table", 2);
    CDDMethod running(MethodDefinition(kRunning, "Running"));
    for (CDDVariable* v : {&count, &name, &free, &level, &edited, &other}) v->putHandling(ddvhTWrite, true);
    for (CDDObject* item :
         std::initializer_list<CDDObject*>{&count, &name, &free, &level, &edited, &other, &table, &running})
      engine.Add(*item);
    // The library works with this context and not with engine.context, so it must be given the
    // engine's data sets, model and sinks before Bind uses it. A later change to engine.context
    // does not reach it.
    context.online = engine.context.online;
    context.offline = engine.context.offline;
    context.model = engine.context.model;
    context.gui = engine.context.gui;
    context.tracer = engine.context.tracer;
    Bind(nullptr);
  }

  // A fresh run of "Running", for the variable of that name or without object.
  void Bind(const char* objectName) {
    library = std::make_unique<CBuiltinLibrary>();
    const CDDDefinition method = MethodDefinition(kRunning, "Running");
    std::unique_ptr<CDDVariable> object;
    if (objectName) {
      // The name must belong to a stored item, because the definition is dereferenced without a
      // check.
      std::unique_ptr<CDDDefinition> d(engine.offline.Definition(CStrPP(objectName)));
      object = engine.Stored(DD_ACCESS_OFFLINE, d->getID());
    }
    // With no objectName the pointer is null, and the method runs without an object.
    library->Initialize(DD_ACCESS_OFFLINE, &context, &method, object.get());
  }
  std::unique_ptr<CDDVariable> Stored(int32_t id) { return engine.Stored(DD_ACCESS_OFFLINE, id); }
  // Keeps the order of the messages, so comparing the list checks their number and sequence as
  // well as their texts.
  std::vector<std::string> Prompts() const {
    std::vector<std::string> prompts;
    for (const auto& m : engine.gui.messages) prompts.push_back(m.prompt);
    return prompts;
  }

  // The order of these members matters: they are destroyed in reverse, so the library goes before
  // the context it points to, and the context before the engine it refers to.
  BuiltinEngine engine;
  ReportingContext context;
  std::unique_ptr<CBuiltinLibrary> library;
};

// For "IntValue" and "String" this gives "Wrong variable type.", the separator, "Builtin Function:
// IntValue", a line break and "Cannot convert String".
std::string TypeError(const char* builtin, const char* type) {
  return std::string("Wrong variable type.") + kStatusTextSeparator + "Builtin Function: " + builtin +
         "\r\nCannot convert " + type;
}

// ---- assignments by name ------------------------------------------------------------------------------

TEST_F(ValueBuiltinsTest, AssignmentsByNameStoreTheValueToBeWritten) {
  using Assign = std::function<bool(CBuiltinLibrary&)>;
  struct Case {
    const char* name;
    Assign assign;
    int32_t id;
    // Carries the type as well as the value. The value keeps the type it was assigned with and not
    // that of the variable: AssignFloat leaves a float in Level, and AssignVar leaves the double
    // 2.5 in the integer Count. AssignInt and AssignLong store a long, hence the literal -3L and
    // the cast.
    CDDCommonVariant expected;
  };
  const Case cases[] = {
      {"AssignDouble", [](CBuiltinLibrary& l) { return l.AssignDouble(CStrPP("Level"), 0.25); }, 9,
       CDDCommonVariant(0.25)},
      {"AssignDoubleAlt", [](CBuiltinLibrary& l) { return l.AssignDoubleAlt(CStrPP("Level"), 1.0); }, 9,
       CDDCommonVariant(1.0)},
      {"AssignFloat", [](CBuiltinLibrary& l) { return l.AssignFloat(CStrPP("Level"), 1.5f); }, 9,
       CDDCommonVariant(1.5f)},
      {"AssignInt", [](CBuiltinLibrary& l) { return l.AssignInt(CStrPP("Count"), -3); }, 12, CDDCommonVariant(-3L)},
      {"AssignLong", [](CBuiltinLibrary& l) { return l.AssignLong(CStrPP("Count"), kMinLong); }, 12,
       CDDCommonVariant(static_cast<long>(kMinLong))},
      {"AssignStr", [](CBuiltinLibrary& l) { return l.AssignStr(CStrPP("Name"), CStrPP("wxyz")); }, 7,
       CDDCommonVariant("wxyz")},
      {"AssignStr unsized", [](CBuiltinLibrary& l) { return l.AssignStr(CStrPP("Free"), CStrPP("a long text")); }, 8,
       CDDCommonVariant("a long text")},
      {"AssignVar", [](CBuiltinLibrary& l) { return l.AssignVar(CStrPP("Count"), CStrPP("Level")); }, 12,
       CDDCommonVariant(2.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(nullptr);
    EXPECT_TRUE(c.assign(*library));
    const auto stored = Stored(c.id);
    EXPECT_EQ(stored->getcValue()->getVariantType(), c.expected.getVariantType());
    EXPECT_TRUE(*stored->getcValue() == c.expected);
    // The assignment changes only the data set and marks the variable, leaving the actual writing
    // for later.
    EXPECT_TRUE(stored->getToBeWritten());
    EXPECT_TRUE(engine.gui.messages.empty());
    // The next case's run starts from the values before this run (nothing was saved).
  }
}

TEST_F(ValueBuiltinsTest, AssignmentsToAnArrayOrAMissingNameReportAndAnswerFalse) {
  using Assign = std::function<bool(CBuiltinLibrary&, const CStrPP&)>;
  // AssignVar appears twice, once with the bad name as the target and once as the source.
  const Assign assigns[] = {
      [](CBuiltinLibrary& l, const CStrPP& n) { return l.AssignDouble(n, 1.0); },
      [](CBuiltinLibrary& l, const CStrPP& n) { return l.AssignFloat(n, 1.0f); },
      [](CBuiltinLibrary& l, const CStrPP& n) { return l.AssignInt(n, 1); },
      [](CBuiltinLibrary& l, const CStrPP& n) { return l.AssignLong(n, 1); },
      [](CBuiltinLibrary& l, const CStrPP& n) { return l.AssignStr(n, CStrPP("a")); },
      [](CBuiltinLibrary& l, const CStrPP& n) { return l.AssignVar(n, CStrPP("Count")); },
      [](CBuiltinLibrary& l, const CStrPP& n) { return l.AssignVar(CStrPP("Count"), n); },
  };
  // Table exists but is an array and not a variable; Missing does not exist at all. Both must fail
  // in the same way.
  for (const char* name : {"Table", "Missing"}) {
    for (size_t i = 0; i < std::size(assigns); ++i) {
      SCOPED_TRACE(std::string(name) + " #" + std::to_string(i));
      Bind(nullptr);
      engine.gui.messages.clear();
      // Starts as true so that the false below can only come from the call.
      bool done = true;
      EXPECT_NO_THROW(done = assigns[i](*library, CStrPP(name)));
      EXPECT_FALSE(done);
      EXPECT_TRUE(library->GetStopFlag());
      ASSERT_EQ(engine.gui.messages.size(), 1u);
      EXPECT_EQ(engine.gui.messages[0].delay, 600);
    }
  }
  // Count was the intended target when the bad name was the source, and it must still have its
  // original value.
  EXPECT_EQ(Stored(12)->getcValue()->getLong(), 42);
}

TEST_F(ValueBuiltinsTest, AssignStrRefusesATextLongerThanTheVariable) {
  // Five characters against a size of 4. The text is refused as a whole, not cut, so the old value
  // stays and nothing is marked for writing.
  EXPECT_FALSE(library->AssignStr(CStrPP("Name"), CStrPP("abcde")));
  EXPECT_EQ(context.reporter.evaluationErrors, std::vector<std::string>{"Value length more then VARIABLE size."});
  EXPECT_EQ(Stored(7)->getcValue()->getString().str(), "abcd");
  EXPECT_FALSE(Stored(7)->getToBeWritten());
}

// ---- values by name -----------------------------------------------------------------------------------

TEST_F(ValueBuiltinsTest, ValuesByNameConvertOrReportAsEachBuiltinDoes) {
  using Read = std::function<double(CBuiltinLibrary&, const CStrPP&)>;
  const Read floatValue = [](CBuiltinLibrary& l, const CStrPP& n) { return l.FloatValue(n); };
  const Read floatValueAlt = [](CBuiltinLibrary& l, const CStrPP& n) { return l.FloatValueAlt(n); };
  const Read dvarValue = [](CBuiltinLibrary& l, const CStrPP& n) { return l.DvarValue(n); };
  const Read intValue = [](CBuiltinLibrary& l, const CStrPP& n) { return double(l.IntValue(n)); };
  const Read intValueAlt = [](CBuiltinLibrary& l, const CStrPP& n) { return double(l.IntValueAlt(n)); };
  const Read longValue = [](CBuiltinLibrary& l, const CStrPP& n) { return double(l.LongValue(n)); };
  const Read longValueAlt = [](CBuiltinLibrary& l, const CStrPP& n) { return double(l.LongValueAlt(n)); };
  struct Case {
    const char* label;
    Read read;
    const char* name;
    double expected;
    std::vector<std::string> prompts;  // "" is the failed access's own report
  };
  // The built-ins fail differently. For a text, FloatValue answers 0 silently, while IntValue and
  // LongValue report the type. For a missing name, IntValue adds its own message to that of the
  // failed access, while FloatValue and LongValue leave it at the first. IntValue reads 2.5 as 2.
  const Case cases[] = {
      {"FloatValue", floatValue, "Level", 2.5, {}},
      {"FloatValue", floatValue, "Count", 42.0, {}},
      {"FloatValueAlt", floatValueAlt, "Level", 2.5, {}},
      {"FloatValue text", floatValue, "Name", 0.0, {}},
      {"FloatValue missing", floatValue, "Missing", 0.0, {""}},
      {"DvarValue", dvarValue, "Level", 2.5, {}},
      {"IntValue", intValue, "Count", 42, {}},
      {"IntValue double", intValue, "Level", 2, {}},
      {"IntValueAlt", intValueAlt, "Count", 42, {}},
      {"IntValue text", intValue, "Name", 0, {TypeError("IntValue", "String")}},
      {"IntValue missing", intValue, "Missing", 0, {"", "Variable not found, Missing"}},
      {"LongValue", longValue, "Count", 42, {}},
      {"LongValueAlt", longValueAlt, "Count", 42, {}},
      {"LongValue text", longValue, "Name", 0, {TypeError("LongValue", "String")}},
      {"LongValue missing", longValue, "Missing", 0, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.name);
    Bind(nullptr);
    engine.gui.messages.clear();
    EXPECT_EQ(c.read(*library, CStrPP(c.name)), c.expected);
    EXPECT_EQ(Prompts(), c.prompts);
    // The run is stopped exactly in the cases that produced a message; the silent 0 for a text
    // lets it continue.
    EXPECT_EQ(library->GetStopFlag(), !c.prompts.empty());
  }
}

TEST_F(ValueBuiltinsTest, StringValueCopiesOnlyWhatFitsTheBuffer) {
  struct Case {
    const char* name;
    int32_t maxLength;
    const char* copied;  // null: nothing copied
    const char* report;  // null: no report
  };
  // The length leaves out the terminator, so "abcd" needs 4 here and five bytes in the buffer.
  // With 3 nothing is copied at all, unlike GetString, which cuts. Count shows that a number is
  // copied as text.
  const Case cases[] = {
      {"Name", 4, "abcd", nullptr},
      {"Name", 10, "abcd", nullptr},
      {"Count", 2, "42", nullptr},
      {"Name", 3, nullptr, "Wrong VARIABLE(size)."},
      {"Name", -1, nullptr, "Wrong VARIABLE(size)."},
      {"Missing", 10, nullptr, "Variable not found, Missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.maxLength));
    Bind(nullptr);
    engine.gui.messages.clear();
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    library->StringValue(CStrPP(c.name), buffer, c.maxLength);
    if (c.copied) {
      EXPECT_STREQ(buffer, c.copied);
      // The byte after the terminator, index 5 for "abcd", must still hold the fill pattern.
      EXPECT_EQ(buffer[std::strlen(c.copied) + 1], '#');
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
    if (c.report) {
      ASSERT_FALSE(engine.gui.messages.empty());
      // Only the last message is compared, since a failed access can put its own report in front,
      // as it does for IntValue.
      EXPECT_EQ(engine.gui.messages.back().prompt, c.report);
    } else {
      EXPECT_TRUE(engine.gui.messages.empty());
    }
  }
  Bind(nullptr);
  EXPECT_NO_THROW(library->StringValue(CStrPP("Name"), nullptr, 10));
}

TEST_F(ValueBuiltinsTest, VaridAnswersTheIdentifier) {
  EXPECT_EQ(library->VARID(CStrPP("Count")), 12);
  // Looking up the identifier by name counts as an access, so the definition is recorded for the
  // run.
  EXPECT_EQ(library->getAccessedDefinitions()->getCount(), 1);
  // An unknown name answers -1 without a message, which is checked before the array is tried. The
  // array gives the same -1 but must also stop the run.
  EXPECT_EQ(library->VARID(CStrPP("Missing")), -1);
  EXPECT_TRUE(engine.gui.messages.empty());
  EXPECT_EQ(library->VARID(CStrPP("Table")), -1);
  EXPECT_TRUE(library->GetStopFlag());
}

// ---- the variable the method runs for -------------------------------------------------------------------

TEST_F(ValueBuiltinsTest, OutsideTheVariablesActionsNothingIsSet) {
  struct Case {
    const char* name;
    std::function<double(CBuiltinLibrary&)> call;
    double expected;
  };
  // In the wrong context the setters answer differently: Fsetval and Lsetval give the negated
  // argument, Isetval gives 0. The smallest 32-bit number has no positive counterpart in that
  // type, so Lsetval gives it back unchanged.
  const Case cases[] = {
      {"Fsetval", [](CBuiltinLibrary& l) { return l.Fsetval(2.5); }, -2.5},
      {"Isetval", [](CBuiltinLibrary& l) { return double(l.Isetval(7)); }, 0},
      {"Lsetval", [](CBuiltinLibrary& l) { return double(l.Lsetval(7)); }, -7},
      {"Lsetval smallest", [](CBuiltinLibrary& l) { return double(l.Lsetval(kMinLong)); }, kMinLong},
      {"Fgetval", [](CBuiltinLibrary& l) { return l.Fgetval(); }, 0},
      {"Igetval", [](CBuiltinLibrary& l) { return double(l.Igetval()); }, 0},
      {"Lgetval", [](CBuiltinLibrary& l) { return double(l.Lgetval()); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bind("Other");
    engine.gui.messages.clear();
    EXPECT_EQ(c.call(*library), c.expected);
    EXPECT_EQ(Prompts(), std::vector<std::string>{"DD Syntax Error: Wrong context!"});
    // The refused setters must leave the 1 in Other as it was.
    EXPECT_EQ(Stored(51)->getcValue()->getLong(), 1);
  }
}

TEST_F(ValueBuiltinsTest, InTheVariablesActionTheValueIsReadAndSet) {
  Bind("Edited");
  EXPECT_EQ(library->Fgetval(), 12345.0);
  EXPECT_EQ(library->Igetval(), 12345);
  EXPECT_EQ(library->Lgetval(), 12345);
  EXPECT_EQ(library->Fsetval(2.5), 2.5);
  // The integer variable now holds a double, as with the assignments by name.
  EXPECT_TRUE(*Stored(50)->getcValue() == CDDCommonVariant(2.5));
  EXPECT_TRUE(Stored(50)->getToBeWritten());
  EXPECT_EQ(library->Lsetval(-9), -9);
  // This must be the last setter: the reads below all expect 11, which shows that they see a value
  // set in the same run before anything is saved.
  EXPECT_EQ(library->Isetval(11), 11);

  double d = 0;
  float f = 0;
  int32_t s = 0;
  uint32_t u = 0;
  char text[8];
  EXPECT_EQ(library->GetDouble(&d), 0);
  EXPECT_EQ(library->GetFloat(&f), 0);
  EXPECT_EQ(library->GetSigned(&s), 0);
  EXPECT_EQ(library->GetUnsigned(&u), 0);
  // The length 7 leaves the eighth byte of text for the terminator.
  EXPECT_EQ(library->GetString(text, 7), 0);
  EXPECT_EQ(d, 11.0);
  EXPECT_EQ(f, 11.0f);
  EXPECT_EQ(s, 11);
  EXPECT_EQ(u, 11u);
  EXPECT_STREQ(text, "11");
  EXPECT_TRUE(engine.gui.messages.empty());
}

TEST_F(ValueBuiltinsTest, GetBuiltinsWithoutObjectOrOutArgumentAnswerMinusOne) {
  // The start values differ from what a failing call may write, so the checks show who touches the
  // argument. GetDouble sets 0 and GetSigned -1, while GetFloat, GetUnsigned and GetString leave
  // theirs alone.
  double d = 5;
  float f = 5;
  int32_t s = 5;
  uint32_t u = 5;
  char text[4] = "ab";
  EXPECT_EQ(library->GetDouble(&d), -1);
  EXPECT_EQ(library->GetFloat(&f), -1);
  EXPECT_EQ(library->GetSigned(&s), -1);
  EXPECT_EQ(library->GetUnsigned(&u), -1);
  EXPECT_EQ(library->GetString(text, 3), -1);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(f, 5.0f);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(u, 5u);
  EXPECT_STREQ(text, "ab");
  // Without an object these calls fail silently, whereas the setval and getval family reports a
  // wrong context when the object does not fit.
  EXPECT_TRUE(engine.gui.messages.empty());

  // Now there is an object, so the -1 can only come from the null pointer or the negative length.
  Bind("Edited");
  EXPECT_EQ(library->GetDouble(nullptr), -1);
  EXPECT_EQ(library->GetFloat(nullptr), -1);
  EXPECT_EQ(library->GetSigned(nullptr), -1);
  EXPECT_EQ(library->GetUnsigned(nullptr), -1);
  EXPECT_EQ(library->GetString(nullptr, 3), -1);
  EXPECT_EQ(library->GetString(text, -1), -1);
  EXPECT_STREQ(text, "ab");
}

TEST_F(ValueBuiltinsTest, GetStringCutsTheTextToTheBuffer) {
  Bind("Edited");
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // "12345" is cut to "123" and the call still succeeds. The terminator goes to index 3, so index
  // 4 keeps the pattern.
  EXPECT_EQ(library->GetString(buffer, 3), 0);
  EXPECT_STREQ(buffer, "123");
  EXPECT_EQ(buffer[4], '#');
}

// ---- conversions and the rest -------------------------------------------------------------------------

TEST_F(ValueBuiltinsTest, TextsAndNumbersConvertAsTheCLibraryDoes) {
  struct IntCase {
    const char* text;
    int32_t expected;
  };
  // Reading stops at the first character that does not fit, so "12abc" gives 12 and "0x10" gives
  // 0, as only decimal digits count. Numbers beyond 32 bits end at the nearest limit and do not
  // wrap.
  const IntCase ints[] = {{"12abc", 12},
                          {"  -7", -7},
                          {"+5", 5},
                          {"abc", 0},
                          {"", 0},
                          {"99999999999", kMaxLong},
                          {"-99999999999", kMinLong},
                          {"0x10", 0}};
  for (const IntCase& c : ints) EXPECT_EQ(library->Atoi(CStrPP(c.text)), c.expected) << c.text;

  struct FloatCase {
    const char* text;
    double expected;
  };
  // Leading blanks, an exponent, a sign and a missing integer part are accepted; text after the
  // number is ignored.
  const FloatCase floats[] = {{"abc", 0.0}, {" 1.5e2", 150.0}, {"-2.5x", -2.5}, {"+.5", 0.5}, {"", 0.0}};
  for (const FloatCase& c : floats) EXPECT_EQ(library->Atof(CStrPP(c.text)), c.expected) << c.text;

  // Six decimals are always written, as printf does for %f.
  EXPECT_EQ(library->Ftoa(1.5f).str(), "1.500000");
  EXPECT_EQ(library->Ftoa(-0.25f).str(), "-0.250000");
  EXPECT_EQ(library->Itoa(-42).str(), "-42");
  EXPECT_EQ(library->Itoa(kMinLong).str(), "-2147483648");
}

// A fixed tick count 16 below the 32-bit wrap. It is too large for a signed number, so a signed
// conversion on the way would be exposed to the comparison.
uint32_t NearTheWrap() { return 0xFFFFFFF0u; }

TEST_F(ValueBuiltinsTest, TickCountIsTheModelsTickCount) {
  // Replaces the tick source only while this object lives, so other tests keep their own.
  DDScopedTickCountSource source(&NearTheWrap);
  EXPECT_EQ(library->TickCount(), 0xFFFFFFF0u);
}

TEST_F(ValueBuiltinsTest, AddUnitConversionRegistersInTheProcessingModel) {
  CProcessingModel model;
  // The library was bound before this swap and must use the context's model at the time of the
  // call.
  context.model = &model;
  library->AddUnitConversion(1133, 2.0, 0.5, CStrPP("xunit"), CStrPP("second"));
  const CUnitRecord* record = ModelPeer(model).GetUnitTable().Find(CStrPP("xunit"));
  // Stops the test here, because the next lines dereference the record.
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->code, 1133);
  EXPECT_EQ(record->factor, 2.0);
  EXPECT_EQ(record->offset, 0.5);
  EXPECT_EQ(record->secondText.str(), "second");
  // The local model is destroyed at the end of the test, while the context lives on in the
  // fixture, so the engine's model is put back.
  context.model = engine.context.model;
}

TEST_F(ValueBuiltinsTest, TracedValueBuiltinsAndTheUntracedOnes) {
  // The settings and the connected tracer must be in place before Bind, so that the new run starts
  // with tracing on.
  engine.SetTraceSettings(0x40, 0);
  engine.tracer.connected = true;
  Bind("Edited");
  ASSERT_TRUE(library->getTraceOn());
  double d = 0;
  library->GetDouble(&d);
  library->TickCount();
  library->DvarValue(CStrPP("Level"));
  // GetDouble and TickCount leave no lines. DvarValue closes its own entry before FloatValue opens
  // one, so the two appear one after the other and not nested.
  const std::vector<std::string> expected = {
      "Add:BuiltinMethod DvarValue",
      "Release:BuiltinMethod DvarValue: Exit(1)",
      "Add:BuiltinMethod FloatValue",
      "Release:BuiltinMethod FloatValue: Exit(1)",
  };
  EXPECT_EQ(engine.tracer.lines, expected);
}

}  // namespace
