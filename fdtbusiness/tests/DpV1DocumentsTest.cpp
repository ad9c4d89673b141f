// The PROFIBUS DP/V1 read and write documents and the reading of their answers.

#include <gtest/gtest.h>

#include "ddmodel/automation/tests/FakeItems.h"
#include "fdtbusiness/comm/DeviceManagement.h"
#include "fdtbusiness/comm/DpV1Documents.h"

namespace {

using namespace kv::fdtbusiness;

const std::string kHead =
    "<?xml version=\"1.0\"?>\r\n<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
    "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n";

TEST(DpV1DocumentsTest, RequestsAreByteExact) {
  EXPECT_EQ(BuildWriteRequest(1, 16, "7", "01 02 0A"),
            kHead +
                "<WriteRequest slot=\"1\" index=\"16\" communicationReference=\"7\">\r\n"
                "<fdt:CommunicationData byteArray=\"01020A\"/>\r\n</WriteRequest>\r\n</FDT>\r\n");
  EXPECT_EQ(
      BuildWriteRequest(0, 73, "", ""),
      kHead +
          "<WriteRequest slot=\"0\" index=\"73\" communicationReference=\"\">\r\n\r\n</WriteRequest>\r\n</FDT>\r\n");
  EXPECT_EQ(BuildReadRequest(0, 73, "$SLOT\"<"),
            kHead + "<ReadRequest slot=\"0\" index=\"73\" communicationReference=\"$SLOT&quot;&lt;\"/>\r\n</FDT>");
}

TEST(DpV1DocumentsTest, AnswersGiveResponseCodeAndResult) {
  constexpr int32_t kRead = 2, kWrite = 3, kCommand = 0;
  const auto error = [](const char* text) {
    return "<FDT><fdt:CommunicationError communicationError=\"" + std::string(text) + "\"/></FDT>";
  };
  struct Case {
    std::string document;
    int32_t operation;
    bool ok;
    int32_t code;
    int32_t result;
    std::vector<uint8_t> reply;  // a read's bytes; empty: none
  } cases[] = {
      {error("Busy"), kRead, false, -1, -6, {}},
      {error("BUSY"), kWrite, false, -1, -6, {}},
      {error("noConnection"), kRead, false, -1, -3, {}},
      {error("strange"), kRead, false, -1, -1, {}},  // a text outside the table is a failure
      {error("1F"), kRead, false, 31, -1, {}},
      // A channel that leaves out the prefix still reports a communication error.
      {"<FDT><CommunicationError communicationError=\"abort\"/></FDT>", kWrite, false, -1, -2, {}},
      {"<FDT><CommunicationError communicationError=\"timeout\"/></FDT>", kRead, false, -1, -2, {}},
      {"<FDT><WriteResponse errorCode=\"0\"/></FDT>", kWrite, true, 0, 0, {}},
      {"<FDT><WriteResponse/></FDT>", kWrite, true, 0, 0, {}},
      {"<FDT><WriteResponse errorCode=\"B5\"/></FDT>", kWrite, false, 0xB5, -4, {}},
      {"<FDT><ReadResponse errorCode=\"1F\"/></FDT>", kRead, false, 31, -4, {}},
      {"<FDT><ReadResponse/></FDT>", kRead, false, 0, -1, {}},  // no data: no value
      {"<FDT><ReadResponse><fdt:CommunicationData byteArray=\"0102\"/></ReadResponse></FDT>",
       kRead,
       true,
       0,
       0,
       {1, 2}},
      {"<FDT><ReadResponse><fdt:CommunicationData byteArray=\"0a 0B\"/></ReadResponse></FDT>",
       kRead,
       true,
       0,
       0,
       {10, 11}},
      // Malformed: a stray character among the digits, half a byte, an answer of another kind, nothing.
      {"<FDT><ReadResponse><fdt:CommunicationData byteArray=\"01?2\"/></ReadResponse></FDT>", kRead, false, 0, -1, {}},
      {"<FDT><ReadResponse><fdt:CommunicationData byteArray=\"012\"/></ReadResponse></FDT>", kRead, false, 0, -1, {}},
      {"<FDT><ReadResponse><fdt:CommunicationData byteArray=\"0102\"/></ReadResponse></FDT>", kWrite, false, 0, -1, {}},
      {"<FDT></FDT>", kWrite, false, 0, -1, {}},
      {"<FDT><ReadResponse/></FDT>", kCommand, true, 0, 0, {}},
      {"not a document", kRead, false, 0, -1, {}},
      {"", kWrite, false, 0, -1, {}},
  };
  for (const Case& c : cases) {
    const TransactionOutcome outcome = ReadTransactionResponse(c.document, c.operation);
    EXPECT_EQ(outcome.ok, c.ok) << c.document;
    EXPECT_EQ(outcome.commandResponseCode, c.code) << c.document;
    EXPECT_EQ(outcome.communicationResult, c.result) << c.document;
    EXPECT_EQ(outcome.replyBytes.value_or(std::vector<uint8_t>{}), c.reply) << c.document;
    EXPECT_EQ(outcome.replyBytes.has_value(), c.ok && c.operation == kRead) << c.document;
    // The directory service reads a read answer the same way.
    if (c.operation == kRead) {
      const ReadResponse read = ParseReadResponse(c.document);
      EXPECT_EQ(read.data, outcome.replyBytes) << c.document;
      EXPECT_EQ(read.errorCode, c.ok ? 0 : c.code) << c.document;
    }
  }
  EXPECT_EQ(HexCodeOrZero("  "), 0);
  EXPECT_EQ(HexCodeOrZero(" 1f "), 31);
}

// Answers in the form of the DTM's own requests are read without the document parser; each reads
// as its twin does, the same document with a blank in the end tag, which only the parser reads.
TEST(DpV1DocumentsTest, AnswersInTheRequestsFormReadAsAnyOtherForm) {
  constexpr int32_t kRead = 2, kWrite = 3, kCommand = 0;
  const auto read = [](const std::string& bytes) {
    return kHead + "<ReadResponse><fdt:CommunicationData byteArray=\"" + bytes + "\"/></ReadResponse>\r\n</FDT>";
  };
  const std::string write = kHead + "<WriteResponse/>\r\n</FDT>";
  struct Case {
    std::string document;
    int32_t operation;
    bool ok;
    std::vector<uint8_t> reply;
  } cases[] = {
      {read("0102FFab"), kRead, true, {1, 2, 0xFF, 0xAB}},
      {read("01 02"), kRead, true, {1, 2}},
      {read(""), kRead, true, {}},
      {read("012"), kRead, false, {}},       // half a byte
      {read("01&#x32;"), kRead, false, {}},  // a reference: only the parser reads it ("012")
      {read("0102"), kWrite, false, {}},     // an answer of another kind
      {read("0102"), kCommand, true, {}},    // neither read nor write: no bytes taken
      {write, kWrite, true, {}},
      {write, kRead, false, {}},
      {write + "\r\n", kWrite, true, {}},  // not exactly the form: the parser reads it
  };
  for (const Case& c : cases) {
    const TransactionOutcome outcome = ReadTransactionResponse(c.document, c.operation);
    std::string twin = c.document;
    twin.replace(twin.rfind("</FDT>"), 6, "</FDT >");
    const TransactionOutcome parsed = ReadTransactionResponse(twin, c.operation);
    EXPECT_EQ(outcome.ok, c.ok) << c.document;
    EXPECT_EQ(outcome.replyBytes.value_or(std::vector<uint8_t>{}), c.reply) << c.document;
    EXPECT_EQ(outcome.ok, parsed.ok) << c.document;
    EXPECT_EQ(outcome.commandResponseCode, parsed.commandResponseCode) << c.document;
    EXPECT_EQ(outcome.communicationResult, parsed.communicationResult) << c.document;
    EXPECT_EQ(outcome.replyBytes, parsed.replyBytes) << c.document;
  }
}

// Every getter a request is built from must answer: one that fails sends nothing. (With a default in
// its place a write went out as a read, or to slot 0 or index 0.)
TEST(DpV1DocumentsTest, AFailingGetterBuildsNoRequest) {
  using kv::automationtest::CommandGetter;
  struct Case {
    CommandGetter getter;
    i_enumDDCommandClassType kind;
  } cases[] = {
      {CommandGetter::kCommand, i_ddcTSlot},     {CommandGetter::kAddressKind, i_ddcTSlot},
      {CommandGetter::kOperation, i_ddcTSlot},   {CommandGetter::kSlot, i_ddcTSlot},
      {CommandGetter::kSlotNumber, i_ddcTSlot},  {CommandGetter::kIndex, i_ddcTSlot},
      {CommandGetter::kIndexNumber, i_ddcTSlot}, {CommandGetter::kNumber, i_ddcTNumber},
      {CommandGetter::kOperation, i_ddcTNumber},
  };
  for (const Case& c : cases) {
    const auto transaction = kv::MakeCom<kv::automationtest::ScriptedTransaction>();
    kv::automationtest::ScriptedCommand& command = *transaction->command;
    command.addressKind = c.kind;
    command.operation = i_ddcoTWrite;
    command.slot = 1;
    command.index = 20;
    command.number = 7;
    command.failing = {c.getter};
    RequestRefusal refusal = RequestRefusal::kNone;
    EXPECT_EQ(PreExecuteCommand(transaction.Get(), nullptr, nullptr, "REF", refusal), "") << int(c.getter);
    EXPECT_EQ(refusal, RequestRefusal::kUnreadable) << int(c.getter);
    // The same command with every getter answering.
    command.failing.clear();
    command.operation = i_ddcoTRead;
    const bool byNumber = c.kind == i_ddcTNumber;
    EXPECT_EQ(PreExecuteCommand(transaction.Get(), nullptr, nullptr, "REF", refusal),
              BuildReadRequest(byNumber ? 0 : 1, byNumber ? 7 : 20, "REF"));
    EXPECT_EQ(refusal, RequestRefusal::kNone);
    command.operation = i_ddcoTWrite;  // no engine to give the frame
    EXPECT_EQ(PreExecuteCommand(transaction.Get(), nullptr, nullptr, "REF", refusal), "");
    EXPECT_EQ(refusal, RequestRefusal::kFrameRefused);
  }
  // A block address whose block cannot be read (the double has none to give) maps to nothing.
  const auto transaction = kv::MakeCom<kv::automationtest::ScriptedTransaction>();
  transaction->command->addressKind = i_ddcTBlock;
  PBDeviceManagement directory;
  RequestRefusal refusal = RequestRefusal::kNone;
  EXPECT_EQ(PreExecuteCommand(transaction.Get(), &directory, nullptr, "REF", refusal), "");
  EXPECT_EQ(refusal, RequestRefusal::kUnreadable);
}

// An answer to a transaction whose operation cannot be read is not taken: a communication error.
TEST(DpV1DocumentsTest, AnAnswerWithoutItsOperationIsACommunicationError) {
  const auto transaction = kv::MakeCom<kv::automationtest::ScriptedTransaction>();
  transaction->command->failing = {kv::automationtest::CommandGetter::kOperation};
  transaction->commandResponseCode = 9;
  EXPECT_FALSE(
      PostExecuteCommand(transaction.Get(), nullptr,
                         "<FDT><ReadResponse><fdt:CommunicationData byteArray=\"00000003\"/></ReadResponse></FDT>"));
  EXPECT_EQ(transaction->communicationResult, i_BI_COMM_ERR);
  EXPECT_EQ(transaction->commandResponseCode, 0);
}

}  // namespace
