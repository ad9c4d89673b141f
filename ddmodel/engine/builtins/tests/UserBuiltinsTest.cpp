// User-interaction built-ins: messages and questions through the user-interface sink, status and
// response-code texts, trace lines, waiting and starting programs.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "ddmodel/engine/builtins/tests/BuiltinTestSupport.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "platform/loop/MessageLoop.h"

namespace {

// Drives the user-interaction built-ins against a recording user interface and checks the dialog a
// call produced, its answer and whether the run was stopped. The fixture stores a few variables,
// an array and a method in an engine and binds a library to that method; a test calls the library,
// then reads recorded messages, trace lines or stored values. Messages pile up in engine.gui until
// cleared, so loops that count them empty the list first. The stop flag belongs to the library
// object, so a case that needs it clear after a cancelled one begins with Rebind.
const std::string kSeparator(kStatusTextSeparator);

// Answers FindCommand, GetCommand and GetResponseCodes for one command with number 48 whose
// codes are either embedded or referenced.
class ResponseCodeModel : public BuiltinTestModel {
public:
  CDDDefinition commandDefinition{90, CStrPP("Cmd48"), i_ddoKCommandDef};
  // Chooses the route to the codes: false puts the set straight into the command, true puts in
  // only definition 91, so the codes can be reached only through GetResponseCodes.
  bool referenced = false;

  // Returns the address of a member, so the caller must not delete it. A number other than 48
  // gives null, which the case with command 7 relies on.
  CDDDefinition* FindCommand(int32_t, int32_t number) override { return number == 48 ? &commandDefinition : nullptr; }
  // Allocates a new command on each call and keeps no pointer to it, so ownership goes to the
  // caller, unlike the result of FindCommand.
  CDDCommand* GetCommand(int32_t, CDDDefinition* definition) override {
    auto* command = new CDDCommand(*definition);
    CDDResponseCodeSpecifier specifier;
    if (referenced) {
      specifier.putDefinition(CDDDefinition(91, CStrPP("Codes"), i_ddoKResponseCodesDef));
    } else {
      specifier.putResponseCodeSet(Codes());
    }
    command->putResponseCodes(specifier);
    return command;
  }
  // Answers the same set whichever definition is passed, but dereferences it, so it must not be
  // null. The new object belongs to the caller.
  CDDResponseCodes* GetResponseCodes(int32_t, CDDDefinition* definition) override {
    auto* codes = new CDDResponseCodes(*definition);
    codes->putResponseCodeSet(Codes());
    return codes;
  }

private:
  static CDDResponseCodeSet Codes() {
    CDDResponseCodeSet set;
    CDDResponseCode busy(32);
    busy.putDescription(CStrPP("Busy|de|Beschaeftigt"));
    set.Add(busy);
    return set;
  }
};

// Each pair is a bit value and its text, and the variable itself starts at 0. The texts may carry
// language parts such as "One|de|Eins".
CDDVariable MakeBitEnumeration(int32_t id, const char* name,
                               std::initializer_list<std::pair<int32_t, const char*>> bits) {
  CDDVariable v = MakeTypedVariable(id, name, ddvTBitEnumerator, CDDCommonVariant(0L));
  for (const auto& [value, text] : bits) {
    CDDBitEnumerator bit(value);
    bit.putDescription(CStrPP(text));
    v.getTypeInfo()->getBitEnumeratorSet()->Add(bit);
  }
  return v;
}

class UserBuiltinsTest : public ::testing::Test {
protected:
  UserBuiltinsTest() {
    CDDVariable count = MakeTypedVariable(12, "Count", ddvTInt, CDDCommonVariant(42L));
    // Count is the one variable here marked writable, and it is the one the GetDevVarValue tests
    // store into.
    count.putHandling(ddvhTWrite, true);
    CDDVariable secret = MakeTypedVariable(13, "Secret", ddvTPassword, CDDCommonVariant("hunter2"));
    // The values are picked for status 5 = 1 + 4, which matches One and Four. The entry with value
    // 0 is listed as well, although it has no bit to match.
    CDDVariable status = MakeBitEnumeration(14, "Status", {{0, "Always"}, {1, "One|de|Eins"}, {4, "Four"}});
    // Holds only bit 2 and no entry for 0, so status 1 finds no text in it.
    CDDVariable upper = MakeBitEnumeration(15, "Upper", {{2, "Two"}});
    CDDArray table = MakeArray(40, "Table", 2);
    CDDMethod running(MethodDefinition(kRunning, "Running"));
    for (CDDObject* item : std::initializer_list<CDDObject*>{&count, &secret, &status, &upper, &table, &running})
      engine.Add(*item);
    // Becomes the dialog title: "Calibrate" under the fixture's default language and "Kalibrieren"
    // once a test sets the language to "de".
    engine.model.methodLabel = "Calibrate|de|Kalibrieren";
    Rebind();
  }

  // A fresh run of the method "Running" without object.
  void Rebind() {
    // A new object drops the stop flag of the previous run. The engine stays as it is, including
    // recorded messages, scripted answers and stored values.
    library = std::make_unique<CBuiltinLibrary>();
    const CDDDefinition method = MethodDefinition(kRunning, "Running");
    library->Initialize(DD_ACCESS_OFFLINE, &engine.context, &method, nullptr);
  }

  // EXPECT is used because gtest's fatal assertions need a function returning void. The reference
  // points into engine.gui.messages, so it must not be used after the list is cleared.
  const FakeGUISink::Message& OnlyMessage() {
    EXPECT_EQ(engine.gui.messages.size(), 1u);
    return engine.gui.messages.back();
  }
  std::unique_ptr<CDDVariable> Stored(int32_t id) { return engine.Stored(DD_ACCESS_OFFLINE, id); }

  // Declared before library so that it is destroyed after it, because the library was initialized
  // with a pointer to engine.context.
  BuiltinEngine engine;
  std::unique_ptr<CBuiltinLibrary> library;
};

// ---- messages ---------------------------------------------------------------------------------------

TEST_F(UserBuiltinsTest, MessagesShowTheExpandedTextInTheCurrentLanguageAndStopOnCancel) {
  struct Case {
    const char* name;
    // Gives built-ins with different signatures one shape. The wrappers for those without a result
    // return 0, so for them only the message and the stop flag are really tested.
    std::function<int32_t(CBuiltinLibrary&, const CStrPP&, const int32_t*)> call;
    // The delay the recorded message must carry: Delay passes on its own argument 5, Display uses
    // 2, the other two -1.
    int32_t delay;
    bool cancelStops;
    int32_t cancelAnswer;  // the built-in's answer on cancel (0 for those that answer nothing)
  };
  const Case cases[] = {
      {"Acknowledge", [](CBuiltinLibrary& l, const CStrPP& t, const int32_t* i) { return l.Acknowledge(t, i); }, -1,
       true, -2},
      {"Delay",
       [](CBuiltinLibrary& l, const CStrPP& t, const int32_t* i) {
         l.Delay(5, t, i);
         return 0;
       },
       5, true, 0},
      {"Display",
       [](CBuiltinLibrary& l, const CStrPP& t, const int32_t* i) {
         l.Display(t, i);
         return 0;
       },
       2, false, 0},
      {"PutMessage",
       [](CBuiltinLibrary& l, const CStrPP& t, const int32_t* i) {
         l.PutMessage(t, i);
         return 0;
       },
       -1, true, 0},
  };
  // The list of ids ends with 0. The placeholder %{s1} refers to its first entry, variable 12.
  const int32_t ids[] = {12, 0};
  engine.context.language = CStrPP("de");
  for (const Case& c : cases) {
    for (const bool cancel : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (cancel ? " cancelled" : " answered"));
      engine.gui.messages.clear();
      // The sink answers -2 for a cancel. The ordinary answer 1 is not passed through: Acknowledge
      // turns it into 0.
      engine.gui.messageAnswer = cancel ? -2 : 1;
      // Acknowledge cancelled is directly followed by Delay answered, which expects a clear stop
      // flag, so each round needs its own run.
      Rebind();

      // With the language "de" the part after "|de|" is taken, giving "Wert %{s1}", and the value
      // 42 of Count then makes it "Wert 42".
      const int32_t answer = c.call(*library, CStrPP("Value %{s1}|de|Wert %{s1}"), ids);
      const FakeGUISink::Message& m = OnlyMessage();
      EXPECT_EQ(m.icon, i_ddmIInformation);
      EXPECT_EQ(m.title, "Kalibrieren");
      EXPECT_EQ(m.prompt, "Wert 42");
      EXPECT_EQ(m.help, "");
      EXPECT_FALSE(m.hasInput);
      EXPECT_EQ(m.delay, c.delay);
      EXPECT_EQ(answer, cancel ? c.cancelAnswer : 0);
      // Display is the exception: its cancelled round must leave the flag clear.
      EXPECT_EQ(library->GetStopFlag(), cancel && c.cancelStops);
    }
  }
}

TEST_F(UserBuiltinsTest, AbortWithAMessageShowsItUnexpandedAndStops) {
  // Even with an argument collection in place, Abort must leave %{s} literally in the text.
  library->SetArgumentCollection(new CVBCollection());
  EXPECT_TRUE(library->Abort(CStrPP("Stopped at %{s}|de|Angehalten bei %{s}")));
  const FakeGUISink::Message& m = OnlyMessage();
  EXPECT_EQ(m.icon, i_ddmICritical);
  EXPECT_EQ(m.title, "Calibrate");
  // The language part is still selected, as the German half is gone; only the placeholder is left
  // alone.
  EXPECT_EQ(m.prompt, "Stopped at %{s}");
  EXPECT_EQ(m.delay, -1);
  EXPECT_TRUE(library->GetStopFlag());
}

TEST_F(UserBuiltinsTest, DisplayMarksTheShownVariablesForRecalculation) {
  // The attributes are first marked available, otherwise the check below could pass without
  // Display doing anything. The temporary pointer frees the definition, but only at the end of the
  // full expression, after the call has used it.
  engine.offline.SetAttributesAvailable(true, std::unique_ptr<CDDDefinition>(engine.offline.DefinitionById(12)).get());
  const int32_t ids[] = {12, 0};
  library->Display(CStrPP("%{s1}"), ids);
  std::unique_ptr<CDDDefinition> count(engine.offline.DefinitionById(12));
  EXPECT_FALSE(engine.offline.GetAttributesAvailable(*count));
  EXPECT_FALSE(library->GetStopFlag());
}

// ---- questions --------------------------------------------------------------------------------------

TEST_F(UserBuiltinsTest, GetDevVarValueStoresWhatTheUserEntered) {
  // Plays the user: it writes the entry into the variable the dialog offers and confirms with 1.
  // The built-in has to carry that value into the data set.
  engine.gui.onMessage = [](CDDVariable* input) {
    EXPECT_NE(input, nullptr);
    // A failed EXPECT does not leave the function, so the null check is still needed to avoid a
    // crash.
    if (input) input->putValue(CDDCommonVariant(77L));
    return 1;
  };
  EXPECT_EQ(library->GetDevVarValue(CStrPP("Enter"), nullptr, CStrPP("Count")), 0);
  EXPECT_EQ(OnlyMessage().icon, i_ddmIInput);
  EXPECT_EQ(Stored(12)->getcValue()->getLong(), 77);
  EXPECT_FALSE(library->GetStopFlag());
}

TEST_F(UserBuiltinsTest, GetDevVarValueCancelledOrMissingStopsTheRunAndStoresNothing) {
  // Enters 77 before cancelling, so the 42 read back shows that the entry was discarded and not
  // merely absent.
  engine.gui.onMessage = [](CDDVariable* input) {
    if (input) input->putValue(CDDCommonVariant(77L));
    return -2;
  };
  EXPECT_EQ(library->GetDevVarValue(CStrPP("Enter"), nullptr, CStrPP("Count")), -2);
  EXPECT_EQ(Stored(12)->getcValue()->getLong(), 42);
  EXPECT_TRUE(library->GetStopFlag());

  // The cancel above has set the stop flag; only a new run can show that the missing name sets it
  // too. The answer -1 also tells this failure from the cancel's -2.
  Rebind();
  int32_t answer = 0;
  EXPECT_NO_THROW(answer = library->GetDevVarValue(CStrPP("Enter"), nullptr, CStrPP("Missing")));
  EXPECT_EQ(answer, -1);
  EXPECT_TRUE(library->GetStopFlag());
}

TEST_F(UserBuiltinsTest, GetLocalVarValueAsksWithAVariableOfTheValuesKind) {
  struct Case {
    CDDCommonVariant value;
    enumDDVariableType kind;
    CDDCommonVariant entered;
  };
  // Both long and int ask with an integer variable, both double and float with a double one, and a
  // bool falls to text.
  const Case cases[] = {
      {CDDCommonVariant(5L), ddvTInt, CDDCommonVariant(6L)},
      {CDDCommonVariant(5), ddvTInt, CDDCommonVariant(6L)},
      {CDDCommonVariant(1.5), ddvTDouble, CDDCommonVariant(2.5)},
      {CDDCommonVariant(1.5f), ddvTDouble, CDDCommonVariant(2.5)},
      {CDDCommonVariant("abc"), ddvTASCII, CDDCommonVariant("xyz")},
      {CDDCommonVariant(true), ddvTASCII, CDDCommonVariant("yes")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.ToString(1).str());
    for (const bool cancel : {false, true}) {
      Rebind();
      CDDVariable asked;
      // The callback captures loop variables by reference, so it is valid only for this round; the
      // next round installs its own before asking.
      engine.gui.onMessage = [&](CDDVariable* input) {
        if (!input) return 0;
        // Must be copied before the entry is written: the checks below compare what the dialog
        // offered, for example 5, and not the 6 typed in.
        asked = *input;
        input->putValue(c.entered);
        return cancel ? -2 : 1;
      };
      // The built-in writes the entry back through its argument, so it gets a copy and c.value
      // stays available for comparison.
      CDDCommonVariant value = c.value;
      EXPECT_EQ(library->GetLocalVarValue(CStrPP("Enter"), nullptr, value), cancel ? -2 : 0);
      // Also catches a dialog without an input variable, where asked would have stayed empty and
      // the next lines would dereference null.
      ASSERT_NE(asked.getcTypeInfo(), nullptr);
      EXPECT_EQ(asked.getcTypeInfo()->getKind(), c.kind);
      if (c.kind == ddvTInt) {
        EXPECT_EQ(asked.getcTypeInfo()->getSize(), 4);
      }
      ASSERT_NE(asked.getcClass(), nullptr);
      EXPECT_TRUE(asked.getcClass()->getClassInfo(ddvCLocal));
      EXPECT_TRUE(*asked.getcValuePlain() == c.value);
      // A confirmed entry replaces the caller's value, 5 becoming 6; a cancelled one leaves 5
      // although the callback wrote 6 into the dialog's variable.
      EXPECT_TRUE(value == (cancel ? c.value : c.entered));
      EXPECT_EQ(library->GetStopFlag(), cancel);
    }
  }
}

TEST_F(UserBuiltinsTest, SelectFromListOffersTheNonEmptyEntriesAndAnswersTheChoice) {
  engine.context.language = CStrPP("de");
  std::vector<std::pair<int32_t, std::string>> offered;
  engine.gui.onMessage = [&](CDDVariable* input) {
    if (!input || !input->getcTypeInfo() || !input->getcTypeInfo()->getcEnumeratorSet()) return 0;
    EXPECT_EQ(input->getcTypeInfo()->getKind(), ddvTEnumerator);
    // The maximum index equals the number of entries, 2, while the entries themselves are numbered
    // 0 and 1.
    EXPECT_EQ(input->getcTypeInfo()->getMaxEnumIndex(), 2);
    const CDDEnumeratorSet& set = *input->getcTypeInfo()->getcEnumeratorSet();
    for (auto it = set.getcBegin(); it != set.getcEnd(); ++it)
      offered.emplace_back(it->second.getValue(), it->second.getDescription().str());
    input->putValue(CDDCommonVariant(1L));
    return 1;
  };
  // German takes "a;;b;", which splits into a, an empty entry, b and another empty one. The empty
  // ones are dropped before numbering, so a is 0 and b is 1, and choosing 1 means b.
  EXPECT_EQ(library->SelectFromList(CStrPP("Pick"), nullptr, CStrPP("x;y|de|a;;b;")), 1);
  EXPECT_EQ(OnlyMessage().icon, i_ddmIQuestion);
  const std::vector<std::pair<int32_t, std::string>> expected{{0, "a"}, {1, "b"}};
  EXPECT_EQ(offered, expected);

  // Without a callback the sink replies with messageAnswer.
  engine.gui.onMessage = nullptr;
  engine.gui.messageAnswer = -2;
  // A cancel answers 0, the same number as choosing the first entry, so only the stop flag tells
  // the two apart.
  EXPECT_EQ(library->SelectFromList(CStrPP("Pick"), nullptr, CStrPP("a;b")), 0);
  EXPECT_TRUE(library->GetStopFlag());
}

// ---- status bytes and response codes ----------------------------------------------------------------

TEST_F(UserBuiltinsTest, StatusBytesShowTheTextsOfTheSetBits) {
  struct Case {
    bool device;
    int32_t status;
    std::string prompt;  // empty: reported as not found
    const char* notFound;
  };
  // Without 0x80 the value 0x02 counts as not found, while 0x82 has a text. Adding 0x01 to that
  // puts a second text in front, with two separators between them. For the device status, 0x101
  // yields a single text, so the bit above the low byte adds nothing.
  const Case cases[] = {
      {false, 0x83, "Buffer overflow" + kSeparator + kSeparator + "Failed to load persistent data", ""},
      {false, 0x82, "Failed to load persistent data", ""},
      {false, 0x02, "", "DD Syntax Error: Comm status \"2\" not found!"},
      {false, 0x00, "", "DD Syntax Error: Comm status \"0\" not found!"},
      {true, 0x00, "", "DD Syntax Error: Device status \"0\" not found!"},
      {true, 0x101, FilterLanguageText(LoadStdString(idPVOutOfLimits), CStrPP("en")).str(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    engine.gui.messages.clear();
    if (c.device) {
      library->DisplayDeviceStatus(c.status);
    } else {
      library->DisplayCommStatus(c.status);
    }
    const FakeGUISink::Message& m = OnlyMessage();
    if (!c.prompt.empty()) {
      EXPECT_EQ(m.icon, i_ddmIExclamation);
      EXPECT_EQ(m.title, "Communication error");
      EXPECT_EQ(m.prompt, c.prompt);
    } else {
      EXPECT_EQ(m.icon, i_ddmICritical);
      EXPECT_EQ(m.prompt, c.notFound);
      EXPECT_EQ(m.delay, -1);
    }
  }
  // The same library served all cases, so this one check covers the critical reports too.
  EXPECT_FALSE(library->GetStopFlag());
}

TEST_F(UserBuiltinsTest, TransmitterStatusListsTheMatchingBitEnumerators) {
  engine.context.language = CStrPP("de");
  // Status 5 lists the entries for 0, 1 and 4 in that order, in German where a text has a German
  // part.
  library->DisplayXmtrStatus(CStrPP("Status"), 5);
  const FakeGUISink::Message& m = OnlyMessage();
  EXPECT_EQ(m.icon, i_ddmIInformation);
  EXPECT_EQ(m.title, "Geräte Status");
  EXPECT_EQ(m.prompt, "Always" + kSeparator + "Eins" + kSeparator + "Four");

  struct Case {
    const char* variable;
    std::vector<std::string> reports;
  };
  // A variable of the wrong type is reported but does not end the call: the lookup goes on and
  // adds the not-found report, so Count yields two messages.
  const Case cases[] = {
      {"Upper", {"DD Syntax Error: Status \"1\" in status variable \"Upper\" not found!"}},
      {"Count",
       {"DD Syntax Error: Variable \"Count\" has the wrong type!",
        "DD Syntax Error: Status \"1\" in status variable \"Count\" not found!"}},
  };
  for (const Case& c : cases) {
    engine.gui.messages.clear();
    library->DisplayXmtrStatus(CStrPP(c.variable), 1);
    std::vector<std::string> prompts;
    for (const auto& message : engine.gui.messages) prompts.push_back(message.prompt);
    EXPECT_EQ(prompts, c.reports) << c.variable;
  }
  EXPECT_FALSE(library->GetStopFlag());
}

TEST_F(UserBuiltinsTest, StatusCodeStringFillsTheBoundedBuffer) {
  char buffer[16];
  // The fill pattern makes every byte the built-in did not write recognizable.
  std::memset(buffer, '#', sizeof buffer);
  library->GetStatusCodeString(CStrPP("Status"), 1, buffer, 8);
  // The texts are joined with their language parts still in them. The limit 8 counts characters
  // without the terminator: indexes 0 to 7 hold text, 8 the terminator, and 9 must be untouched.
  const std::string full = "Always" + kSeparator + "One|de|Eins";
  EXPECT_EQ(std::string(buffer), full.substr(0, 8));
  EXPECT_EQ(buffer[9], '#');

  std::memset(buffer, '#', sizeof buffer);
  library->GetStatusCodeString(CStrPP("Count"), 1, buffer, 8);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(OnlyMessage().prompt, "DD Syntax Error: Variable \"Count\" has the wrong type!");
  // Here the wrong type stops the run, whereas DisplayXmtrStatus gives the same report and lets it
  // continue.
  EXPECT_TRUE(library->GetStopFlag());

  // Null buffers and negative lengths are never written.
  EXPECT_NO_THROW(library->GetStatusCodeString(CStrPP("Status"), 1, nullptr, 8));
  library->GetStatusCodeString(CStrPP("Status"), 1, buffer, -1);
  // The buffer still holds the pattern set before the wrong-type call, as that call wrote nothing
  // either.
  EXPECT_EQ(buffer[0], '#');
}

TEST_F(UserBuiltinsTest, ResponseCodesAreFoundEmbeddedOrReferenced) {
  ResponseCodeModel model;
  model.context = &engine.context;
  // Swapped after the fixture has bound the library, with no Rebind: the library must find
  // commands through the context's current model.
  engine.context.model = &model;
  engine.context.language = CStrPP("de");
  for (const bool referenced : {false, true}) {
    SCOPED_TRACE(referenced);
    model.referenced = referenced;
    engine.gui.messages.clear();
    library->DisplayResponseStatus(48, 32);
    const FakeGUISink::Message& m = OnlyMessage();
    EXPECT_EQ(m.title, "Antwort-Codes");
    EXPECT_EQ(m.prompt, "Beschaeftigt");

    CStrPP text("old");
    // The limit 4 cuts the unfiltered "Busy|de|Beschaeftigt" to "Busy". The German text, which the
    // dialog shows, would have given "Besc".
    library->RspcodeString(48, 32, text, 4);
    EXPECT_EQ(text.str(), "Busy");
  }

  struct Case {
    int32_t command, code;
    const char* report;
    const char* destination;
  };
  // The two failures treat the destination differently: an unknown code leaves "old" in place, an
  // unknown command empties it.
  const Case cases[] = {
      {48, 5, "DD Syntax Error: Response code \"5\" for command \"48\" not found!", "old"},
      {7, 5, "DD Syntax Error: Command \"7\" not found!", ""},
  };
  for (const Case& c : cases) {
    engine.gui.messages.clear();
    library->DisplayResponseStatus(c.command, c.code);
    EXPECT_EQ(OnlyMessage().prompt, c.report);
    engine.gui.messages.clear();
    CStrPP text("old");
    library->RspcodeString(c.command, c.code, text, 10);
    EXPECT_EQ(OnlyMessage().prompt, c.report);
    EXPECT_EQ(text.str(), c.destination);
  }
  EXPECT_FALSE(library->GetStopFlag());
}

TEST_F(UserBuiltinsTest, DictionaryStringIsACopyCutToTheMaximumLength) {
  struct Case {
    const char* source;
    int32_t maxLength;
    const char* expected;
  };
  // A limit equal to or above the length copies the whole text without padding. Zero and negative
  // limits give an empty text and do not leave the previous "x".
  const Case cases[] = {{"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"abc", 10, "abc"}, {"abc", 0, ""}, {"abc", -4, ""}};
  for (const Case& c : cases) {
    CStrPP destination("x");
    EXPECT_EQ(library->GetDictionaryString(CStrPP(c.source), destination, c.maxLength), 0);
    EXPECT_EQ(destination.str(), c.expected) << c.source << " " << c.maxLength;
  }
}

// ---- trace, wait, start a program -------------------------------------------------------------------

TEST_F(UserBuiltinsTest, DebugTracesTheItemsAndMasksPasswords) {
  engine.tracer.traceLevel = 1;
  // A plain variable, a password, an id nothing is stored under, and the closing 0.
  const int32_t ids[] = {12, 13, 99, 0};
  library->Debug(CStrPP("Check"), ids);
  ASSERT_EQ(engine.tracer.lines.size(), 1u);
  const std::string& line = engine.tracer.lines[0];
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // test. All items share one trace entry, separated by line breaks.
  EXPECT_EQ(line.rfind("Text32:Check\nVARIABLE{", 0), 0u) << line;
  EXPECT_NE(line.find("VALUE:42"), std::string::npos) << line;
  EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  EXPECT_NE(line.find("\n99 - {not defined}"), std::string::npos) << line;
  // The password itself is unchanged.
  EXPECT_EQ(Stored(13)->getcValue()->getString().str(), "hunter2");

  // With no tracer in the context, Debug must return without using it.
  engine.context.tracer = nullptr;
  EXPECT_NO_THROW(library->Debug(CStrPP("Nobody listens"), ids));
}

TEST_F(UserBuiltinsTest, DelayTimeWaitsAtLeastTheTimeAndServesEvents) {
  kv::VirtualLoop loop;
  // Makes the loop current until the end of the test. Declared after loop, it is released before
  // the loop is destroyed.
  kv::ScopedCurrentLoop current(loop);
  int served = 0;
  loop.Post([&] { ++served; });
  // A zero delay returns at once and does not even run the task already posted; the two-second
  // delay below does.
  library->DelayTime(0);
  EXPECT_EQ(loop.Elapsed(), 0u);
  EXPECT_EQ(served, 0);

  library->DelayTime(2);
  // The argument is in seconds and the loop counts milliseconds, so 2 must advance it by at least
  // 2000.
  EXPECT_GE(loop.Elapsed(), 2000u);
  EXPECT_EQ(served, 1);
  const uint64_t before = loop.Elapsed();
  library->DelayTime(-3);
  EXPECT_EQ(loop.Elapsed(), before);
}

TEST_F(UserBuiltinsTest, ShellExecuteReportsAProgramThatCannotBeStarted) {
  struct Case {
    const char* command;
    bool reported;
  };
  // Leading blanks are skipped and the first word names the program, the rest being arguments. The
  // first two cases need a program called true on the machine that runs the test.
  const Case cases[] = {
      {"  true", false},
      {"true with arguments", false},
      {"kv-no-such-program-here --help", true},
      {"", true},
  };
  for (const Case& c : cases) {
    engine.gui.messages.clear();
    library->ShellExecute(CStrPP(c.command));
    ASSERT_EQ(engine.gui.messages.size(), c.reported ? 1u : 0u) << c.command;
    if (c.reported) {
      EXPECT_EQ(engine.gui.messages[0].icon, i_ddmICritical);
      EXPECT_NE(engine.gui.messages[0].prompt.find("cannot be started"), std::string::npos);
    }
  }
}

}  // namespace
