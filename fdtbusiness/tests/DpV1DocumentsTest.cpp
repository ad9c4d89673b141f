// The PROFIBUS DP/V1 read and write documents and the reading of their answers.

#include <gtest/gtest.h>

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
    const char* reply;
  } cases[] = {
      {error("Busy"), kRead, false, -1, -6, nullptr},
      {error("BUSY"), kWrite, false, -1, -6, nullptr},
      {error("noConnection"), kRead, false, -1, -3, nullptr},
      {error("strange"), kRead, false, -1, -1, nullptr},  // a text outside the table is a failure
      {error("1F"), kRead, false, 31, -1, nullptr},
      {"<FDT><WriteResponse errorCode=\"0\"/></FDT>", kWrite, true, 0, 0, nullptr},
      {"<FDT><WriteResponse errorCode=\"B5\"/></FDT>", kWrite, false, 0xB5, -4, nullptr},
      {"<FDT><ReadResponse errorCode=\"1F\"/></FDT>", kRead, false, 31, -4, nullptr},
      {"<FDT><ReadResponse/></FDT>", kRead, false, 0, -1, nullptr},  // no data: no value
      {"<FDT><ReadResponse><fdt:CommunicationData byteArray=\"0102\"/></ReadResponse></FDT>", kRead, true, 0, 0,
       "0102"},
      {"<FDT><ReadResponse/></FDT>", kCommand, true, 0, 0, nullptr},
      {"not a document", kRead, false, 0, -1, nullptr},
  };
  for (const Case& c : cases) {
    const TransactionOutcome outcome = ReadTransactionResponse(c.document, c.operation);
    EXPECT_EQ(outcome.ok, c.ok) << c.document;
    EXPECT_EQ(outcome.commandResponseCode, c.code) << c.document;
    EXPECT_EQ(outcome.communicationResult, c.result) << c.document;
    EXPECT_EQ(outcome.replyFrame.has_value(), c.reply != nullptr) << c.document;
    if (c.reply && outcome.replyFrame) {
      EXPECT_EQ(*outcome.replyFrame, c.reply);
    }
  }
  EXPECT_EQ(HexCodeOrZero("  "), 0);
  EXPECT_EQ(HexCodeOrZero(" 1f "), 31);
}

}  // namespace
