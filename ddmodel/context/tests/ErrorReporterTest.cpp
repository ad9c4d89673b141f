/*
 * Sends errors through a CErrorReporter whose hub holds a recording tracer and a recording GUI
 * sink, then compares three outcomes: the handler result, the trace entry and the user message.
 * The hub also supplies the language that picks one part of texts such as "Pressure|de|Druck".
 * Silent mode and missing parts suppress output but leave the handler result as it was.
 * DescribeObject, which names an item by kind, name and label, is tested on its own at the end.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ddmodel/context/ErrorReporter.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace {

// The first argument is the same for every item, because the expected texts depend on the name and
// the kind.
CDDDefinition ReportDef(const char* name, enumDDObjectKind kind) { return CDDDefinition(1, CStrPP(name), kind); }

// The hub and the reporter work with raw pointers to the members declared above them. Members are
// destroyed in reverse order, so the fakes and their log outlive both; keep the order when adding
// a member.
class ErrorReporterTest : public ::testing::Test {
protected:
  EngineCallLog log;
  FakeTracer tracer{&log};
  FakeGUISink gui{&log};
  CEngineContext hub;
  CErrorReporter reporter;
  CDDVariable variable{ReportDef("PRESSURE", i_ddoKVariableDef)};

  ErrorReporterTest() {
    hub.SetTracer(&tracer);
    hub.SetGUI(&gui);
    reporter.AttachContext(&hub);
    // The part before the first bar is used for English, the part after "de" for German, so one
    // label serves the tests in both languages.
    variable.putLabel("Pressure|de|Druck");
  }
  // Takes the kind as a plain number so that the case table can list it beside the object error
  // types.
  std::unique_ptr<CDDResponseCode> Code(int32_t kind) {
    auto code = std::make_unique<CDDResponseCode>();
    code->putKind(static_cast<enumDDResponseCodeType>(kind));
    code->putDescription("Too high|de|Zu hoch");
    return code;
  }
};

}  // namespace

TEST_F(ErrorReporterTest, HandlerResultsFollowTheErrorTypeAndTheResponseCodeKind) {
  struct Case {
    bool responseCode;  // false: ObjectError with `value` as type; true: ResponseCodeError of kind `value`
    int32_t value;
    bool silent;
    // The result does not tell whether a message was shown: kind 5 in silent mode still returns
    // i_ddhrStandard.
    int32_t result;
    // Silent mode normally leaves the trace alone, as for kind 5. The exception in the table is
    // object error type -1, which is then neither traced nor shown but still returns
    // i_ddhrFireError.
    bool traced;
    bool shown;
  };
  const Case cases[] = {
      {false, -2, false, i_ddhrFireError, true, true},    {false, -1, false, i_ddhrFireError, true, true},
      {false, 0, false, i_ddhrStandard, true, true},      {false, 3, false, i_ddhrDoNotDisplay, true, false},
      {false, 6, false, i_ddhrDoNotDisplay, true, false}, {false, 12, false, i_ddhrDoNotDisplay, true, false},
      {false, 13, false, i_ddhrStandard, true, true},     {false, -1, true, i_ddhrFireError, false, false},
      {true, 0, false, i_ddhrDoNotDisplay, true, false},  {true, 1, false, i_ddhrDoNotDisplay, true, false},
      {true, 2, false, i_ddhrDoNotDisplay, true, false},  {true, 3, false, i_ddhrStandard, true, true},
      {true, 5, false, i_ddhrStandard, true, true},       {true, 6, false, i_ddhrStandard, true, true},
      {true, 7, false, i_ddhrDoNotDisplay, true, false},  {true, 5, true, i_ddhrStandard, true, false},
  };
  CDDTransactionDef transaction;
  for (const Case& c : cases) {
    // The fakes collect entries across calls, so they are emptied for each row; otherwise the
    // expected counts of 0 and 1 would not hold.
    tracer.errors.clear();
    gui.messages.clear();
    reporter.SetSilentMode(c.silent);
    const auto code = Code(c.value);
    // The code object is built for the ObjectError rows too, where it goes unused.
    const int32_t result = c.responseCode ? reporter.ResponseCodeError(&transaction, code.get())
                                          : reporter.ObjectError(&variable, c.value, "m");
    const std::string what =
        (c.responseCode ? "kind " : "type ") + std::to_string(c.value) + (c.silent ? " silent" : "");
    EXPECT_EQ(result, c.result) << what;
    EXPECT_EQ(tracer.errors.size(), c.traced ? 1u : 0u) << what;
    EXPECT_EQ(gui.messages.size(), c.shown ? 1u : 0u) << what;
  }
}

TEST_F(ErrorReporterTest, ReportsAreCriticalMessagesWithTheStackAsHelp) {
  reporter.ObjectError(&variable, 0, "bad value");
  // Pushed after the first report, so that message 0 has an empty help text and message 1 carries
  // the stack.
  tracer.AddStack("A");
  reporter.EvaluationError("not evaluable");
  // Copies the object, because the temporary owner returned by Code is gone at the end of this
  // statement.
  const CDDResponseCode code = *Code(5);
  CDDTransactionDef transaction(CDDCommand(ReportDef("READ_PRESSURE", i_ddoKCommandDef)), 0);
  reporter.ResponseCodeError(&transaction, const_cast<CDDResponseCode*>(&code));
  reporter.RuntimeError(-1, "Source", "Description");
  ASSERT_EQ(gui.messages.size(), 4u);
  const auto& object = gui.messages[0];
  EXPECT_EQ(object.icon, i_ddmICritical);
  EXPECT_EQ(object.title, "DD-Object Error");
  EXPECT_EQ(object.prompt, "VARIABLE PRESSURE: Pressure\nbad value");
  EXPECT_EQ(object.help, "");  // empty stack: no block
  EXPECT_FALSE(object.hasInput);
  EXPECT_EQ(object.delay, -1);
  EXPECT_EQ(gui.messages[1].title, "DD - Evaluation Error");
  EXPECT_EQ(gui.messages[1].prompt, "not evaluable");
  EXPECT_EQ(gui.messages[1].help, "Call Stack Information:" + tracer.StackInformation().str());
  EXPECT_EQ(gui.messages[2].title, "Response Code Error");
  // The command has no label, so nothing follows the colon and the space before the line break.
  EXPECT_EQ(gui.messages[2].prompt, "COMMAND READ_PRESSURE: \nToo high");
  EXPECT_EQ(gui.messages[3].title, "Runtime Erro");
  // The number is printed as unsigned 32 bits: -1 becomes 2^32 - 1 = 4294967295. The tracer
  // receives it signed, as the last check shows.
  EXPECT_EQ(gui.messages[3].prompt, "Runtime Error 4294967295 in Source:\nDescription");
  EXPECT_EQ(tracer.errors.back(), "RuntimeError:-1:Source:Description");
}

TEST_F(ErrorReporterTest, ShowsTitlesAndMessagesInTheCurrentLanguage) {
  hub.SetLanguage("de");
  // Label and message are resolved separately, giving "Druck" in the first line and "schlecht" in
  // the second.
  reporter.ObjectError(&variable, 0, "bad|de|schlecht");
  // Kind 4 is not in the result table above; the count of four messages shows that it is displayed
  // as well.
  const auto code = Code(4);
  CDDTransactionDef transaction;
  reporter.ResponseCodeError(&transaction, code.get());
  reporter.EvaluationError("x|de|y");
  reporter.RuntimeError(1, "S", "D|de|E");
  ASSERT_EQ(gui.messages.size(), 4u);
  EXPECT_EQ(gui.messages[0].title, "DD-Objektfehler");
  EXPECT_EQ(gui.messages[0].prompt, "VARIABLE PRESSURE: Druck\nschlecht");
  EXPECT_EQ(gui.messages[1].title, "Kommunikationsfehler");
  // The transaction was built without a command, so its description is not compared, just the text
  // from the line break on. Without a line break substr would throw, which fails the test too.
  EXPECT_EQ(gui.messages[1].prompt.substr(gui.messages[1].prompt.find('\n')), "\nZu hoch");
  EXPECT_EQ(gui.messages[2].title, "DD - Evaluierungsfehler");
  EXPECT_EQ(gui.messages[2].prompt, "y");
  EXPECT_EQ(gui.messages[3].title, "Laufzeitfehler");
  // The title and the description are translated, but the "Runtime Error 1 in S:" line stays
  // English.
  EXPECT_EQ(gui.messages[3].prompt, "Runtime Error 1 in S:\nE");
}

TEST_F(ErrorReporterTest, SilentModeHidesAllButRuntimeErrors) {
  reporter.SetSilentMode(true);
  EXPECT_TRUE(reporter.GetSilentMode());
  reporter.EvaluationError("e");
  EXPECT_TRUE(gui.messages.empty());
  EXPECT_EQ(tracer.errors.size(), 1u);  // still traced
  // Runtime errors ignore silent mode, so this one is the first message to arrive.
  reporter.RuntimeError(2, "S", "D");
  EXPECT_EQ(gui.messages.size(), 1u);
}

// Covers three states: never attached to a hub, attached to a hub without parts, and disconnected
// again. Reports have to return a handler result in each of them, since the engine acts on it.
TEST_F(ErrorReporterTest, ReportsWithoutHubOrPartsStillAnswer) {
  CErrorReporter alone;
  EXPECT_EQ(alone.ObjectError(&variable, -1, "m"), i_ddhrFireError);
  EXPECT_EQ(alone.EvaluationError("m"), i_ddhrStandard);
  CDDTransactionDef transaction;
  // A null response code is accepted and gives the same result as the kinds that are not
  // displayed.
  EXPECT_EQ(alone.ResponseCodeError(&transaction, nullptr), i_ddhrDoNotDisplay);
  CEngineContext bare;  // neither tracer nor user-interface sink
  alone.AttachContext(&bare);
  EXPECT_EQ(alone.RuntimeError(1, "S", "D"), i_ddhrStandard);
  EXPECT_EQ(alone.ObjectError(&variable, 0, "m"), i_ddhrStandard);
  // The fixture's hub still has its tracer and sink, so the empty message list below shows that
  // the reporter itself let go of the hub.
  reporter.Disconnect();
  EXPECT_EQ(reporter.EvaluationError("after"), i_ddhrStandard);
  EXPECT_TRUE(gui.messages.empty());
  EXPECT_TRUE(reporter.QueryDisconnect());
  std::unique_ptr<IBRVErrorReporter> made(CreateErrorReporter());
  ASSERT_TRUE(made);
  EXPECT_FALSE(made->GetSilentMode());
}

TEST(DescribeObjectTest, NamesTheItemByItsKind) {
  struct Case {
    std::unique_ptr<CDDObject> object;
    const char* expected;
  };
  // Sets the label through the concrete type, then passes ownership on as a CDDObject. Items built
  // without this helper have no label, and their expected text ends after the colon and space.
  auto labelled = [](auto object) {
    object->putLabel("Label|de|Beschriftung");
    return std::unique_ptr<CDDObject>(object.release());
  };
  // A plain array is initialised in place, which suits the move-only unique_ptr; a std::vector
  // filled from a braced list would have to copy the cases.
  Case cases[] = {
      {labelled(std::make_unique<CDDVariable>(ReportDef("V", i_ddoKVariableDef))), "VARIABLE V: Beschriftung"},
      {std::make_unique<CDDCommand>(ReportDef("C", i_ddoKCommandDef)), "COMMAND C: "},
      {labelled(std::make_unique<CDDMenu>(ReportDef("M", i_ddoKMenuDef))), "MENU M: Beschriftung"},
      {labelled(std::make_unique<CDDEditDisplay>(ReportDef("E", i_ddoKEditDisplayDef))),
       "EDIT_DISPLAY E: Beschriftung"},
      {labelled(std::make_unique<CDDMethod>(ReportDef("ME", i_ddoKMethodDef))), "METHOD ME: Beschriftung"},
      {std::make_unique<CDDRefresh>(ReportDef("R", i_ddoKRefreshDef)), "REFRESH R: "},
      {std::make_unique<CDDUnit>(ReportDef("U", i_ddoKUnitDef)), "UNIT U: "},
      {std::make_unique<CDDWriteAsOne>(ReportDef("W", i_ddoKWriteAsOneDef)), "WRITE_AS_ONE W: "},
      {labelled(std::make_unique<CDDArray>(ReportDef("A", i_ddoKArrayDef))), "ARRAY A: Beschriftung"},
      {labelled(std::make_unique<CDDCollection>(ReportDef("CO", i_ddoKCollectionDef))), "COLLECTION CO: Beschriftung"},
      {labelled(std::make_unique<CDDItemArray>(ReportDef("IA", i_ddoKItemArrayDef))), "ITEM_ARRAY IA: Beschriftung"},
      {std::make_unique<CDDConnection>(ReportDef("CN", i_ddoKConnectionDef)), "CONNECTION CN: "},
      {labelled(std::make_unique<CDDBlock>(ReportDef("B", i_ddoKBlockDef), enumDDBlockKind{})),
       "BLOCK B: Beschriftung"},
      {labelled(std::make_unique<CDDRecord>(ReportDef("RE", i_ddoKRecordDef))), "RECORD RE: Beschriftung"},
      {std::make_unique<CDDDomain>(ReportDef("D", i_ddoKDomainDef)), "DOMAIN D: "},
      {std::make_unique<CDDVariableList>(ReportDef("VL", i_ddoKVariableListDef)), "VARIABLE_LIST VL: "},
      {std::make_unique<CDDProgram>(ReportDef("P", i_ddoKProgramDef)), "PROGRAM P: "},
      {std::make_unique<CDDTransactionDef>(CDDCommand(ReportDef("T", i_ddoKTransactionDefDef)), 3),
       "TRANSACTION T, 3: "},
      {std::make_unique<CDDResponseCodes>(ReportDef("RC", i_ddoKResponseCodesDef)), "RESPONSE_CODES RC: "},
      {std::make_unique<CDDVariable>(ReportDef("X", i_ddoKUndefined)), ""},
  };
  for (Case& c : cases) {
    // The kind in the definition picks the keyword, not the C++ class: the last case is a
    // CDDVariable of undefined kind and yields an empty text. A transaction adds its number after
    // the name, as in "TRANSACTION T, 3: ".
    EXPECT_EQ(DescribeObject(c.object.get(), "de").str(), c.expected);
  }
  // Null yields an empty text, so a caller can describe an object without checking it first.
  EXPECT_EQ(DescribeObject(nullptr, "en").str(), "");
}
