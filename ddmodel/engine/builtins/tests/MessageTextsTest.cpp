// Message texts, error reports and variable access of the built-in library.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/builtins/tests/BuiltinTestSupport.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/variables/CDDArray.h"

namespace {

// Checks how the library turns texts, values and identifiers into messages, how it reports errors,
// and how it reads and stores variables. The constructor puts three variables, an array and the
// running method into both data sets and then binds a library to the offline one. Tests steer the
// outcome through the engine's language, method label and scripted answer, and read it back from
// the recorded messages, the stop flag, the abort list and the read and backup counts. Engine
// state outlives a new binding, so loops clear the messages themselves. The last two tests need no
// engine, as they call static helpers.
class MessageTextsTest : public ::testing::Test {
protected:
  // Hides the constant of the same name and value from the support header inside the fixture and
  // its tests.
  static constexpr int32_t kRunning = 20;

  MessageTextsTest() {
    CDDVariable count = MakeTypedVariable(12, "Count", ddvTInt, CDDCommonVariant(42L));
    // The value itself carries two languages: "Hello" without a code, then "Hallo" for de.
    CDDVariable greeting = MakeTypedVariable(7, "Greeting", ddvTASCII, CDDCommonVariant("Hello|de|Hallo"));
    CDDVariable third = MakeTypedVariable(30, "Third", ddvTInt, CDDCommonVariant(3L));
    CDDArray array = MakeArray(40, "Table", 2);
    CDDMethod running(MethodDefinition(kRunning, "Running"));
    // Add stores copies, so these locals may end with the constructor.
    for (CDDObject* item : std::initializer_list<CDDObject*>{&count, &greeting, &third, &array, &running})
      engine.Add(*item);
    Bind(nullptr);
  }

  // Starts a fresh run: stop flag, abort methods, arguments and accessed definitions belong to the
  // library and begin anew, while the engine keeps its messages and data. Access is offline, so
  // the tests look for backups and stored values in the offline data set.
  void Bind(CDDObject* object) {
    library = std::make_unique<CBuiltinLibrary>();
    const CDDDefinition method = MethodDefinition(kRunning, "Running");
    library->Initialize(DD_ACCESS_OFFLINE, &engine.context, &method, object);
  }
  // Keeps the order of the entries, which counts wherever a placeholder goes by position.
  CVBCollection Values(std::initializer_list<std::pair<const char*, CDDCommonVariant>> entries) {
    CVBCollection values;
    for (const auto& [key, value] : entries) values.Add(CStrPP(key), value);
    return values;
  }
  // The looked-up definition belongs to the caller, hence the unique_ptr.
  std::unique_ptr<CDDDefinition> Def(const char* name) {
    return std::unique_ptr<CDDDefinition>(library->LookUpDefinition(CStrPP(name)));
  }

  // Must precede the library, which is given a pointer to the engine's context; members are
  // destroyed in reverse order.
  BuiltinEngine engine;
  std::unique_ptr<CBuiltinLibrary> library;
};

TEST_F(MessageTextsTest, TextsAreReducedToTheCurrentLanguage) {
  struct Case {
    const char* language;
    uint32_t id;
    const char* text;
  };
  // Two German rows are easy to get wrong: one text is expected to be empty, and the other appears
  // in its English wording.
  const Case cases[] = {
      {"en", idTitleMessage, "Message"},
      {"de", idTitleMessage, "Nachricht"},
      {"it", idTitleSyntaxError, "Errore di sintassi"},
      {"de", idErrVarNameNotDefined, ""},
      {"de", idErrWrongContext, "DD Syntax Error: Wrong context!"},
  };
  for (const Case& c : cases) {
    // Set after the library was bound: the language is looked up at each call, not fixed by
    // Initialize.
    engine.context.language = CStrPP(c.language);
    EXPECT_EQ(library->LoadText(c.id).str(), c.text) << c.language << " " << c.id;
  }
  engine.context.language = CStrPP("fr");
  // The first part has no code and serves as the default; after it, codes and texts alternate, so
  // fr selects "Oui".
  EXPECT_EQ(library->FilterText(CStrPP("Yes|de|Ja|fr|Oui")).str(), "Oui");
}

TEST_F(MessageTextsTest, FormatTextUsesTheGivenValuesOrTheArgumentsAndEmptiesTheArguments) {
  // Both sources define s. The given 8 wins over "kept", and the arguments are emptied although
  // they were not used.
  library->SetArgumentCollection(new CVBCollection(Values({{"s", CDDCommonVariant("kept")}})));
  EXPECT_EQ(library->FormatText(CStrPP("Value %{s}"), Values({{"s", CDDCommonVariant(8L)}})).str(), "Value 8");
  EXPECT_EQ(library->getArguments()->getCount(), 0);

  // With no values given, the arguments step in and s becomes "first".
  library->SetArgumentCollection(new CVBCollection(Values({{"s", CDDCommonVariant("first")}})));
  EXPECT_EQ(library->FormatText(CStrPP("A %{s}"), CVBCollection()).str(), "A first");
  // Values given before the first message do not reach the second.
  EXPECT_EQ(library->FormatText(CStrPP("B %{s}"), CVBCollection()).str(), "B %{BAD_VALUE<s>}");

  engine.context.language = CStrPP("de");
  // Two values are told apart as s1 and s2: 5 goes to the response code and 48 to the command.
  const CVBCollection two = Values({{"s1", CDDCommonVariant(5L)}, {"s2", CDDCommonVariant(48L)}});
  EXPECT_EQ(library->FormatText(LoadStdString(idErrCommandResp), two).str(),
            "DD Syntax Error: Response code \"5\" for command \"48\" not found!");
}

TEST_F(MessageTextsTest, AMessageWithoutIdentifiersExpandsNothing) {
  // A matching argument is present on purpose: with a null identifier list the placeholder stays
  // as written, yet the arguments are still emptied.
  library->SetArgumentCollection(new CVBCollection(Values({{"s", CDDCommonVariant("x")}})));
  EXPECT_EQ(library->FormatMessageText(CStrPP("Left %{s} as it is|de|Bleibt %{s}"), nullptr).str(),
            "Left %{s} as it is");
  EXPECT_EQ(library->getArguments()->getCount(), 0);
}

TEST_F(MessageTextsTest, IdentifierValuesFillThePlaceholdersInListOrderInTheCurrentLanguage) {
  engine.context.language = CStrPP("de");
  // The closing 0 ends the list. The ids are not in ascending order, so list order and id order
  // would give different texts.
  const int32_t ids[] = {12, 7, 30, 0};
  // The German part counts from 0 and the English part from s1, and both reach the same values: 12
  // gives 42, 7 gives "Hello|de|Hallo" reduced to "Hallo", and 30 gives 3.
  EXPECT_EQ(library->FormatMessageText(CStrPP("%{s1}, %{s2}, %{s3}|de|%{0}; %{1}; %{2}"), ids).str(), "42; Hallo; 3");
  const int32_t reversed[] = {30, 7, 12, 0};
  EXPECT_EQ(library->FormatMessageText(CStrPP("%{s1} %{s2} %{s3}"), reversed).str(), "3 Hallo 42");
  // Each variable was read for the run and backed up once.
  EXPECT_EQ(library->getAccessedDefinitions()->getCount(), 3);
  // Six reads over two messages, but three backups.
  EXPECT_EQ(engine.offline.GetMethodBackupCount(), 3);
  EXPECT_TRUE(engine.gui.messages.empty());
}

TEST_F(MessageTextsTest, ABadIdentifierIsReportedAndTheValuesGatheredStay) {
  // No item has id 99. It stands in the middle to show that the ids behind it are still read.
  const int32_t ids[] = {12, 99, 30, 0};
  const CStrPP text = library->FormatMessageText(CStrPP("%{s1} / %{s2} / %{s3}"), ids);
  EXPECT_EQ(text.str(), "42 / Bad VARIABLE_ID 99 / 3");
  ASSERT_EQ(engine.gui.messages.size(), 1u);
  // The message to the user leaves out the number; the formatted text carries it in the place of
  // the value.
  EXPECT_EQ(engine.gui.messages[0].prompt, "Bad VARIABLE_ID");
  EXPECT_EQ(engine.gui.messages[0].icon, i_ddmICritical);
  EXPECT_EQ(engine.gui.messages[0].delay, 600);
  // The run is marked to stop, but the text is still completed and returned.
  EXPECT_TRUE(library->GetStopFlag());

  // A single value is reached as plain s, without a number.
  const int32_t onlyBad[] = {99, 0};
  EXPECT_EQ(library->FormatMessageText(CStrPP("Value: %{s}"), onlyBad).str(), "Value: Bad VARIABLE_ID 99");
}

TEST_F(MessageTextsTest, ArgumentsFollowTheIdentifierValues) {
  // The key "extra" plays no part in the result: numbering runs on from the identifiers, so this
  // argument becomes s2 behind the one variable.
  library->SetArgumentCollection(new CVBCollection(Values({{"extra", CDDCommonVariant("more")}})));
  const int32_t ids[] = {12, 0};
  EXPECT_EQ(library->FormatMessageText(CStrPP("%{s1} %{s2}"), ids).str(), "42 more");
  EXPECT_EQ(library->getArguments()->getCount(), 0);
}

TEST_F(MessageTextsTest, TheTitleIsTheMethodLabelOrMessage) {
  engine.context.language = CStrPP("de");
  // An empty label falls back to the general title, which is itself translated.
  engine.model.methodLabel = "";
  EXPECT_EQ(library->MessageTitle().str(), "Nachricht");
  engine.model.methodLabel = "Calibrate|de|Abgleich";
  EXPECT_EQ(library->MessageTitle().str(), "Abgleich");
}

TEST_F(MessageTextsTest, ReportLevelsDecideHowTheRunGoesOn) {
  struct Case {
    int32_t level;
    int32_t answer;
    int32_t delay;
    bool stops;
    bool dropsAbortMethods;
  };
  // Level 0 stops when the user cancels but keeps the abort methods. Level 1 goes on. Levels 2 and
  // 3 use a delay of 600, stop, and drop the abort methods, whatever the answer was.
  const Case cases[] = {
      {0, 0, -1, false, false}, {0, DD_USER_MESSAGE_CANCELLED, -1, true, false}, {1, 1, -1, false, false},
      {2, 0, 600, true, true},  {3, DD_USER_MESSAGE_CANCELLED, 600, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Needed in each round, since a stop flag set by one row would otherwise carry over to the
    // next.
    Bind(nullptr);
    engine.gui.messages.clear();
    engine.gui.messageAnswer = c.answer;
    // One entry, so that a kept list (1) can be told from a dropped one (0).
    library->AddAbortMethod(CStrPP("Running"));
    library->ReportError(CStrPP("Problem"), c.level);
    ASSERT_EQ(engine.gui.messages.size(), 1u);
    const auto& m = engine.gui.messages[0];
    EXPECT_EQ(m.icon, i_ddmICritical);
    EXPECT_EQ(m.title, "Syntax error");
    EXPECT_EQ(m.prompt, "Problem");
    EXPECT_EQ(m.help, "Syntax error in DDL declaration");
    EXPECT_FALSE(m.hasInput);
    EXPECT_EQ(m.delay, c.delay);
    EXPECT_EQ(library->GetStopFlag(), c.stops);
    EXPECT_EQ(library->GetAbortMethods()->getCount(), c.dropsAbortMethods ? 0 : 1);
  }
}

TEST_F(MessageTextsTest, TypeErrorsNameTheValuesOwnType) {
  library->ReportTypeError(CDDCommonVariant(7L), CStrPP("IntValue"));
  ASSERT_EQ(engine.gui.messages.size(), 1u);
  // The literal is split because a hex escape takes in every hex digit that follows: "\x10"
  // directly before the B of "Builtin" would be read as one longer number.
  EXPECT_EQ(engine.gui.messages[0].prompt,
            "Wrong variable type.\x13\x10"
            "Builtin Function: IntValue\r\nCannot convert Long");
  EXPECT_TRUE(library->GetStopFlag());

  struct Case {
    CDDCommonVariant value;
    const char* name;
  };
  // The literal suffixes matter, as 1, 1L, 1U and 1UL are different types here. A long double is
  // named Currency and a char Byte.
  const Case cases[] = {
      {CDDCommonVariant(), "Null"},
      {CDDCommonVariant(true), "Boolean"},
      {CDDCommonVariant(1), "Integer"},
      {CDDCommonVariant(1L), "Long"},
      {CDDCommonVariant(1.0f), "Float"},
      {CDDCommonVariant(1.0), "Double"},
      {CDDCommonVariant(1.0L), "Currency"},
      {CDDCommonVariant(CDDDateTime{0}), "DateTime"},
      {CDDCommonVariant("t"), "String"},
      {CDDCommonVariant('c'), "Byte"},
      {CDDCommonVariant(1UL), "UnsignedLong"},
      {CDDCommonVariant(1U), "UnsignedInteger"},
  };
  for (const Case& c : cases) EXPECT_EQ(CBuiltinLibrary::TypeNameOfValue(c.value).str(), c.name);
}

TEST_F(MessageTextsTest, AVariableReadTwiceIsBackedUpOnce) {
  // Reads made earlier are in the counter too, so the difference is compared.
  const int reads = engine.model.readCount;
  auto d = Def("Count");
  std::unique_ptr<CDDVariable> first(library->AccessVariable(d.get()));
  std::unique_ptr<CDDVariable> second(library->AccessVariable(d.get()));
  EXPECT_EQ(engine.model.readCount, reads + 2);
  EXPECT_EQ(engine.offline.GetMethodBackupCount(), 1);
  EXPECT_EQ(library->getAccessedDefinitions()->getCount(), 1);
  // Each access hands out a new object that the caller owns; what happens once per run is the
  // backup, tracked in the accessed definitions.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(second->getValue()->getLong(), 42);

  auto a = Def("Table");
  std::unique_ptr<CDDArray> array(library->AccessArray(a.get()));
  EXPECT_EQ(array->getNumberOfElements(), 2);
}

TEST_F(MessageTextsTest, TheNaNNameGivesAFloatNaNAndReadsNothing) {
  const int reads = engine.model.readCount;
  // The name alone decides: the id 0 belongs to no item here, and the returned variable has the id
  // -1.
  const CDDDefinition nan(0, CStrPP(kNaNVariableName), i_ddoKVariableDef);
  std::unique_ptr<CDDVariable> v(library->AccessVariable(&nan));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getcDefinition()->getID(), -1);
  EXPECT_EQ(v->getTypeInfo()->getKind(), ddvTFloat);
  EXPECT_EQ(v->getValue()->getVariantType(), i_vtFloat);
  // NaN is unequal even to itself, so an equality check could not succeed.
  EXPECT_TRUE(std::isnan(v->getValue()->getFloat()));
  EXPECT_EQ(engine.model.readCount, reads);
  EXPECT_EQ(library->getAccessedDefinitions()->getCount(), 0);
}

TEST_F(MessageTextsTest, AMissingOrWrongItemIsReportedAndThrown) {
  struct Case {
    const char* name;  // nullptr: no definition
    bool array;
  };
  // In turn: no definition at all, an array asked for as a variable, and a variable asked for as
  // an array.
  const Case cases[] = {{nullptr, false}, {"Table", false}, {"Count", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "none");
    Bind(nullptr);
    engine.gui.messages.clear();
    library->AddAbortMethod(CStrPP("Running"));
    auto d = c.name ? Def(c.name) : nullptr;
    try {
      // The delete frees an object that is returned against expectation, before the failure below
      // is recorded.
      if (c.array)
        delete library->AccessArray(d.get());
      else
        delete library->AccessVariable(d.get());
      ADD_FAILURE() << "no exception";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
      EXPECT_EQ(e.getErrorSource().str(), "CBuiltinLibrary::AccessVariable");
      EXPECT_EQ(e.getErrorDescription().str(), "");
    }
    ASSERT_EQ(engine.gui.messages.size(), 1u);
    // Reported in the severe form: besides the exception, the run is stopped and the abort methods
    // are dropped.
    EXPECT_EQ(engine.gui.messages[0].delay, 600);
    EXPECT_TRUE(library->GetStopFlag());
    EXPECT_EQ(library->GetAbortMethods()->getCount(), 0);
  }
}

TEST_F(MessageTextsTest, TheMethodContextIsOneOfTheVariablesActions) {
  EXPECT_FALSE(library->CheckMethodContext());  // no object: no message
  EXPECT_TRUE(engine.gui.messages.empty());

  CDDVariable withAction = MakeTypedVariable(50, "Edited", ddvTInt, CDDCommonVariant(1L));
  // The context is right when the running method is among the bound variable's actions, here as a
  // post-edit action.
  CDDDefinitionList actions;
  actions.Add(MethodDefinition(kRunning, "Running"));
  withAction.putPostEditActions(actions);
  engine.Add(withAction);
  Bind(&withAction);
  EXPECT_TRUE(library->CheckMethodContext());
  EXPECT_TRUE(engine.gui.messages.empty());

  CDDVariable without = MakeTypedVariable(51, "Other", ddvTInt, CDDCommonVariant(1L));
  engine.Add(without);
  Bind(&without);
  // The same kind of variable without actions: a bound object that does not list the method is an
  // error, whereas having no object just answers false.
  EXPECT_FALSE(library->CheckMethodContext());
  ASSERT_EQ(engine.gui.messages.size(), 1u);
  EXPECT_EQ(engine.gui.messages[0].prompt, "DD Syntax Error: Wrong context!");
  EXPECT_TRUE(library->GetStopFlag());
}

TEST_F(MessageTextsTest, SetObjectValueStoresTheValueToBeWritten) {
  auto stored = engine.Stored(DD_ACCESS_OFFLINE, 12);
  Bind(stored.get());
  // The returned object is a copy for the caller to free, and it already holds the new value.
  std::unique_ptr<CDDObject> copy(library->SetObjectValue(CDDCommonVariant(77L)));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->CastToVariable(), nullptr);
  EXPECT_EQ(copy->CastToVariable()->getValue()->getLong(), 77);
  // Read again from the data set, because the first copy was taken before the change and says
  // nothing about what is stored.
  auto now = engine.Stored(DD_ACCESS_OFFLINE, 12);
  EXPECT_EQ(now->getValue()->getLong(), 77);
  EXPECT_TRUE(now->getToBeWritten());
}

TEST(CallerBufferTest, CopiesAreBoundedByTheMaximumLength) {
  struct Case {
    const char* text;
    int32_t maxLength;
    const char* copied;  // nullptr: nothing written
    bool fitted;
  };
  // The maximum counts characters without the terminator, so "abcdef" with 3 writes four bytes and
  // the buffer needs room for one more than the maximum. With 0 just the terminator is written,
  // with -1 nothing. The answer tells whether the whole text fitted.
  const Case cases[] = {
      {"abcdef", 3, "abc", false}, {"abc", 3, "abc", true},     {"ab", 10, "ab", true},
      {"abc", 0, "", false},       {"abc", -1, nullptr, false},
  };
  for (const Case& c : cases) {
    char buffer[16];
    // The filler makes every byte that was written recognisable.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(CBuiltinLibrary::CopyToCallerBuffer(CStrPP(c.text), buffer, c.maxLength), c.fitted) << c.text;
    if (c.copied) {
      EXPECT_STREQ(buffer, c.copied);
      // The byte behind the terminator is untouched: no overrun, and no padding up to the maximum,
      // as "ab" with 10 shows.
      EXPECT_EQ(buffer[std::strlen(c.copied) + 1], '#');
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
  }
  EXPECT_FALSE(CBuiltinLibrary::CopyToCallerBuffer(CStrPP("abc"), nullptr, 3));
}

TEST(IdentifierListTest, StopsAtTheZeroOrTheBound) {
  EXPECT_TRUE(CBuiltinLibrary::IdentifierList(nullptr).empty());
  // The 7 behind the zero must not appear in the result.
  const int32_t listed[] = {5, 6, 0, 7};
  EXPECT_EQ(CBuiltinLibrary::IdentifierList(listed), (std::vector<int32_t>{5, 6}));
  // No terminating zero within the bound: the walk stops at the bound.
  std::vector<int32_t> unterminated(kMaxIdentifiers + 10, 9);
  // The vector is ten entries longer than the bound, so a walk that went slightly too far would
  // yield a longer list instead of leaving the memory.
  const std::vector<int32_t> list = CBuiltinLibrary::IdentifierList(unterminated.data());
  EXPECT_EQ(list.size(), static_cast<size_t>(kMaxIdentifiers));
}

}  // namespace
