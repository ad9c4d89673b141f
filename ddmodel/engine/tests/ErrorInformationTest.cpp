/*
 * Checks how the processing model turns a transaction's communication result and command response
 * code into error information on the reply variables, the error reporter and the tracer. The
 * fixture starts an in-process engine that knows one variable and one item of response codes. Most
 * tests build a finished READ by hand, pass it to SetErrorInformation through ModelPeer and then
 * inspect the variable inside that same transaction. The first tests cover the two steps beneath
 * this: describing an error answer and finding a code by its value. The last test runs the whole
 * path, from a scripted bridge answer to the variable stored in the online data set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/tests/FakeBridge.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/variables/CDDResponseCode.h"

using namespace bridgetest;

namespace {

CDDResponseCode Code(int32_t value, enumDDResponseCodeType kind, const char* description) {
  CDDResponseCode code(value);
  code.putKind(kind);
  code.putDescription(CStrPP(description));
  return code;
}

// The codes sit in the specifier itself, while Referenced gives only the definition of an item
// whose codes must be found elsewhere.
CDDResponseCodeSpecifier Embedded(const std::vector<CDDResponseCode>& codes) {
  CDDResponseCodeSet set;
  for (const CDDResponseCode& c : codes) set.Add(c);
  CDDResponseCodeSpecifier specifier;
  specifier.putResponseCodeSet(set);
  return specifier;
}

CDDResponseCodeSpecifier Referenced(const CDDDefinition& definition) {
  CDDResponseCodeSpecifier specifier;
  specifier.putDefinition(definition);
  return specifier;
}

class ErrorInformationTest : public ::testing::Test {
protected:
  BridgeTestEngine e;
  // These must match what SetUp adds: id 10 is repeated there and in Failed as a literal, while
  // the codes item is built from RC.
  CDDDefinition P = Def(10, "Pressure");
  CDDDefinition RC = Def(50, "PressureCodes", i_ddoKResponseCodesDef);

  void SetUp() override {
    e.Add(Variable(10, "Pressure", CDDCommonVariant(1)));
    CDDResponseCodes codes(RC);
    codes.AddResponseCode(Code(9, ddrcTPROCESS_ERROR, "Sensor broken"));
    e.Add(codes);
    // Start registers the items given so far, so both Add calls have to come first. A failed
    // assertion here makes gtest skip the test body.
    ASSERT_TRUE(e.Start());
  }

  // A READ transaction whose reply holds a copy of `variable`, with the results given.
  static CDDTransactionDef Transaction(const CDDVariable& variable, int32_t result, int32_t responseCode,
                                       const CDDResponseCodeSpecifier* commandCodes = nullptr) {
    // One transaction, number 0, with an empty request and a single reply item; ReplyVariable
    // relies on this shape.
    CDDCommand command = Command(100, "ReadP", i_ddcoTRead, {{0, {}, {Ref(*variable.getcDefinition())}}});
    if (commandCodes) command.putResponseCodes(*commandCodes);
    // Ref supplies only a definition. Putting the object in as well carries the variable's state,
    // such as the old error from Failed, into the reply.
    command.getTransactionSet()->getItem(0)->getReply()->getItem(0)->putReferencedObject(variable);
    CDDTransactionDef transaction(command, 0);
    transaction.putCommunicationResult(static_cast<enumDDBuiltinResponses>(result));
    transaction.putCommandResponseCode(responseCode);
    return transaction;
  }
  // The reference points into the transaction's reply, so the transaction must outlive it. Nothing
  // in the chain is checked for null.
  static CDDVariable& ReplyVariable(CDDTransactionDef& transaction) {
    return *transaction.getTransactionSet()
                ->getItem(0)
                ->getReply()
                ->getItem(0)
                ->getReferencedObject()
                ->CastToVariable();
  }
  // A variable with an error left from earlier. Neither -3 nor "NoDevice" is expected by any test,
  // so a check passes only if the old error was really replaced.
  CDDVariable Failed() {
    CDDVariable variable = Variable(10, "Pressure", CDDCommonVariant(1));
    variable.putErrorCode(-3);
    variable.putErrorText(CStrPP("NoDevice"));
    return variable;
  }
};

// ---- the description of a DP-V1 error answer ----

TEST_F(ErrorInformationTest, DescribeCommandErrorDecodesTheErrorBytes) {
  struct Case {
    int32_t operation;
    // Unsigned because 0xFF80A000 does not fit in int32_t, and brace initialisation rejects such a
    // narrowing.
    uint32_t value;
    const char* text;
  };
  // The operation picks the title and the second-highest byte its suffix: 80 gives "(DP/DP E)", FE
  // gives "(PROFIBUS-FMS)" and 01 none. The bytes are repeated in hex at the end, the highest only
  // when it is not zero: 0x0080A000 ends in "80 A0 00", 0xFF80A000 in "FF 80 A0 00". Texts are
  // compared exactly, spacing and quotes included.
  const Case cases[] = {
      {i_ddcoTRead, 0x0080A000u,
       "Read Error (DP/DP E):\nResponse from Device: \"Application Error - Read Error (80 A0 00)\""},
      {i_ddcoTWrite, 0x00FEB100u,
       "Write Error (PROFIBUS-FMS):\nResponse from Device: \"Access Error - Write Length Error (FE B1 00)\""},
      {i_ddcoTCommand, 0x0001C300u,
       "Communication Error:\nResponse from Device: \"Resource Error - Resource Unavailable (01 C3 00)\""},
      {i_ddcoTDataExchange, 0x0080A100u,
       "Communication Error (DP/DP E):\nResponse from Device:\"Application Error - Write Error (80 A1 00)\""},
      {i_ddcoTRead, 0x12805007u, "Read Error (DP/DP E):\nUser Specific (12 80 50 07)\""},
      {i_ddcoTRead, 0xFF80A000u,
       "Read Error (DP/DP E):\nResponse from Device: \"Application Error - Read Error (FF 80 A0 00)\""},
      {i_ddcoTRead, 0x0080A300u, "Read Error (DP/DP E):\n (80 A3 00)\""},  // a class code without text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CDDResponseCode code(static_cast<int32_t>(c.value));
    ModelPeer(*e.model).DescribeCommandError(c.operation, code);
    EXPECT_EQ(code.getDescription().str(), c.text);
    EXPECT_EQ(code.getKind(), ddrcTMISC_ERROR);
    // Describing must leave the value alone. The cast back to unsigned compares the bit pattern,
    // which matters for the FF row, negative as int32_t.
    EXPECT_EQ(static_cast<uint32_t>(code.getValue()), c.value);
  }
}

TEST_F(ErrorInformationTest, DescribeCommandErrorUsesTheEngineLanguage) {
  // The title in the engine's language.
  e.hub->SetLanguage(CStrPP("de"));
  CDDResponseCode code(0x0080A000);
  ModelPeer(*e.model).DescribeCommandError(i_ddcoTRead, code);
  // "Lesefehler" is ten characters long, so only the start of the title is compared and the rest
  // of the text is left open.
  EXPECT_EQ(code.getDescription().Left(10).str(), "Lesefehler");
}

// ---- finding response codes ----

TEST_F(ErrorInformationTest, FindResponseCodeInEmbeddedAndReferencedSets) {
  const CDDResponseCodeSpecifier embedded = Embedded({Code(7, ddrcTDATA_ENTRY_ERROR, "Too high")});
  const CDDResponseCodeSpecifier referenced = Referenced(RC);
  const CDDResponseCodeSpecifier elsewhere = Referenced(Def(51, "Other", i_ddoKResponseCodesDef));
  CDDObjectSet objects;
  CDDDefinition rc(RC);
  // The caller owns what GetResponseCodes returns. The set holds item 50 only, so the reference to
  // item 51 finds nothing, although value 9 exists in item 50.
  objects.Insert(CDDObjectPtr(e.model->GetResponseCodes(DD_ACCESS_ONLINE, &rc)));

  struct Case {
    const char* what;
    const CDDResponseCodeSpecifier* specifier;
    int32_t value;
    const char* found;  // description, or null
  };
  const Case cases[] = {
      {"embedded", &embedded, 7, "Too high"},          {"embedded, other value", &embedded, 8, nullptr},
      {"referenced", &referenced, 9, "Sensor broken"}, {"referenced set not among the objects", &elsewhere, 9, nullptr},
      {"no specifier", nullptr, 7, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Called without a model: the specifier and the object set passed in are all the test gives it
    // to search.
    const CDDResponseCode* code = ModelPeer::FindResponseCode(c.value, c.specifier, &objects);
    if (!c.found) {
      EXPECT_EQ(code, nullptr);
    } else {
      ASSERT_NE(code, nullptr);
      EXPECT_EQ(code->getDescription().str(), c.found);
    }
  }
}

TEST_F(ErrorInformationTest, GetResponseCodesGivesTheItemAndRefusesOtherKinds) {
  CDDDefinition rc(RC);
  std::unique_ptr<CDDResponseCodes> codes(e.model->GetResponseCodes(DD_ACCESS_ONLINE, &rc));
  ASSERT_NE(codes, nullptr);
  EXPECT_NE(codes->getcResponseCode(9), nullptr);
  CDDDefinition p(P);
  try {
    // The call is expected to throw, so the delete runs only if an object comes back after all,
    // and then keeps it from leaking.
    delete e.model->GetResponseCodes(DD_ACCESS_ONLINE, &p);
    ADD_FAILURE() << "no error";
  } catch (const ECommonException& error) {
    // Id 10 does exist in the engine, but as a variable; an item of the wrong kind is answered
    // with the same number as a missing one.
    EXPECT_EQ(error.getErrorNumber(), DD_ENGINE_E_NOT_FOUND);
  }
}

// ---- error information of a finished transaction ----

TEST_F(ErrorInformationTest, SuccessClearsTheErrorOfVariablesWithoutResponseCodes) {
  CDDTransactionDef transaction = Transaction(Failed(), BI_SUCCESS, 0);
  ModelPeer(*e.model).SetErrorInformation(DD_ACCESS_ONLINE, &transaction);
  CDDVariable& v = ReplyVariable(transaction);
  EXPECT_EQ(v.getErrorCode(), 0);
  EXPECT_EQ(v.getErrorText().str(), "");
  // Success leaves a response code with value 0 on the variable, not a null pointer.
  ASSERT_NE(v.getcLastResponseCode(), nullptr);
  EXPECT_EQ(v.getcLastResponseCode()->getValue(), 0);
  EXPECT_TRUE(v.getAvailablePlain());
  EXPECT_TRUE(e.reporter.responseCodeErrors.empty());
}

TEST_F(ErrorInformationTest, ResponseCodesOfCommandAndVariable) {
  const CDDResponseCodeSpecifier command = Embedded({Code(7, ddrcTDATA_ENTRY_ERROR, "Too high")});
  struct Case {
    const char* what;
    bool ownCodes;         // the variable has a code of the same value
    const char* text;      // error text of the variable afterwards
    int32_t reportedCode;  // value of the reported response code
  };
  // Both sources define value 7, so the error code is 7 in either row and only the text shows
  // which one was used.
  const Case cases[] = {
      {"the command's code", false, "Too high", 7},
      {"the variable's own code wins", true, "Mine", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The engine is shared by all rows; without clearing, the second row would count two reported
    // errors instead of one.
    e.reporter.responseCodeErrors.clear();
    CDDVariable variable = Failed();
    if (c.ownCodes) variable.putResponseCodes(Embedded({Code(7, ddrcTMODE_ERROR, "Mine")}));
    // The communication itself succeeds here; the nonzero response code alone makes this an error
    // for the variable.
    CDDTransactionDef transaction = Transaction(variable, BI_SUCCESS, 7, &command);
    ModelPeer(*e.model).SetErrorInformation(DD_ACCESS_ONLINE, &transaction);
    CDDVariable& v = ReplyVariable(transaction);
    EXPECT_EQ(v.getErrorText().str(), c.text);
    EXPECT_EQ(v.getErrorCode(), 7);
    ASSERT_EQ(e.reporter.responseCodeErrors.size(), 1u);
    EXPECT_FALSE(e.reporter.silent) << "silent mode not restored";
  }
}

TEST_F(ErrorInformationTest, FailedTransactionsTakeTheDescribedCode) {
  struct Case {
    const char* what;
    int32_t result;
    bool reported;  // to the error reporter (silently); otherwise only to the tracer
  };
  // Both rows carry the same response code and must leave the same text on the variable; they
  // differ only in where the error is announced.
  const Case cases[] = {
      {"no device", BI_NO_DEVICE, true},
      {"aborted", BI_ABORT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e.reporter.responseCodeErrors.clear();
    e.tracer.errors.clear();
    // Neither the command nor the variable has response codes, so the expected text is the decoded
    // one, as in the first row of the describing test.
    CDDTransactionDef transaction = Transaction(Variable(10, "Pressure", CDDCommonVariant(1)), c.result, 0x0080A000);
    ModelPeer(*e.model).SetErrorInformation(DD_ACCESS_ONLINE, &transaction);
    CDDVariable& v = ReplyVariable(transaction);
    ASSERT_NE(v.getcLastResponseCode(), nullptr);
    EXPECT_EQ(v.getcLastResponseCode()->getValue(), 0x0080A000);
    EXPECT_EQ(v.getErrorText().str(),
              "Read Error (DP/DP E):\nResponse from Device: \"Application Error - Read Error (80 A0 00)\"");
    EXPECT_TRUE(v.getAvailablePlain());
    EXPECT_EQ(e.reporter.responseCodeErrors.size(), c.reported ? 1u : 0u);
    // The whole list is compared, so a reported error must leave the tracer without entries, and
    // an aborted one must leave exactly this entry.
    EXPECT_EQ(e.tracer.errors, c.reported ? std::vector<std::string>{} : std::vector<std::string>{"ResponseCodeError"});
    EXPECT_FALSE(e.reporter.silent);
  }
}

TEST(ErrorInformationRunTest, ResponseCodesGivenByReferenceReachTheVariablesOfARun) {
  // A command that refers to the RESPONSE_CODES item, answered with code 9 by the device.
  const CDDDefinition P = Def(10, "Pressure");
  const CDDDefinition RC = Def(50, "PressureCodes", i_ddoKResponseCodesDef);
  BridgeTestEngine engine;
  engine.Add(Variable(10, "Pressure", CDDCommonVariant(1)));
  CDDResponseCodes codes(RC);
  codes.AddResponseCode(Code(9, ddrcTPROCESS_ERROR, "Sensor broken"));
  engine.Add(codes);
  CDDCommand command = Command(100, "ReadP", i_ddcoTRead, {{0, {}, {Ref(P)}}});
  command.putResponseCodes(Referenced(RC));
  engine.Add(command);
  // States that the reply of transaction 0 carries P. Like the items, this is handed to the model
  // during Start, so it must be given before.
  engine.Carries(Def(100, "ReadP", i_ddoKCommandDef), 0, true, {P});
  ASSERT_TRUE(engine.Start());
  // Needs a started engine, since the state is written through the model that Start creates.
  engine.SetFDTState(7);
  FakeBridge::Answer answer;
  // ok and result keep their defaults, so the bridge reports a good exchange and only the code
  // signals trouble. The answer serves one transaction; a further one would fall back to
  // defaultAnswer with code 0.
  answer.responseCode = 9;
  answer.values[10] = CDDCommonVariant(5);
  engine.bridge.nextAnswers.push_back(answer);

  CDDDefinition p(P);
  std::unique_ptr<CDDTransactionDef> transaction(engine.model->FindReadCommand(DD_ACCESS_ONLINE, &p, nullptr));
  ASSERT_NE(transaction, nullptr);
  // The return value tells how the communication went, so it is BI_SUCCESS even though the device
  // answered with code 9.
  EXPECT_EQ(engine.model->ExecuteTransaction(DD_ACCESS_ONLINE, transaction.get()), BI_SUCCESS);
  // Read from the data set, not from the transaction, to show that the error information was
  // stored along with the value.
  std::unique_ptr<CDDVariable> stored = engine.Stored(DD_ACCESS_ONLINE, P);
  ASSERT_NE(stored->getcLastResponseCode(), nullptr);
  EXPECT_EQ(stored->getcLastResponseCode()->getValue(), 9);
  EXPECT_EQ(stored->getErrorText().str(), "Sensor broken");
  // The device's value 5 replaces the initial 1 despite the error code.
  EXPECT_EQ(stored->getValuePlain()->getLong(), 5);
  EXPECT_EQ(engine.reporter.responseCodeErrors.size(), 1u);
}

}  // namespace
