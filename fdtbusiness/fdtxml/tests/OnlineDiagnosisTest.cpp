// The online diagnosis documents from the library's templates: the device status with and without
// entries, and the three compare answers (the sample tag replaced, the status element left out
// without status information). Every document parses.
#include <gtest/gtest.h>

#include "fdtbusiness/fdtxml/OnlineDiagnosis.h"
#include "platform/xml/XmlDocument.h"

using namespace kv::fdtbusiness;

namespace {

const kv::xml::Element* Parsed(const std::string& text, std::optional<kv::xml::Document>& holder, const char* path) {
  std::string error;
  holder = kv::xml::Document::Parse(text, &error);
  EXPECT_TRUE(holder) << error << "\n" << text;
  return holder ? holder->Select(path) : nullptr;
}

constexpr const char* kEntries =
    "<fdt:EnumeratorEntry index=\"1\" name=\"Hardware failure electronics.\"/>"
    "<fdt:EnumeratorEntry index=\"2\" name=\"Hardware failure mechanics.\"/>";

TEST(OnlineDiagnosisDocuments, DeviceStatusWithAndWithoutEntries) {
  struct Case {
    std::string information;
    std::string flag;
    std::string expectedFlag;
    std::size_t entries;
  } cases[] = {{"", "", "ok", 0}, {kEntries, "warning", "warning", 2}, {"", "error", "error", 0}};
  for (const Case& c : cases) {
    const std::string text = DeviceStatusDocument(c.information, c.flag);
    EXPECT_EQ(text.find("$("), std::string::npos) << text;
    std::optional<kv::xml::Document> document;
    const kv::xml::Element* status = Parsed(text, document, "//DeviceStatus");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->AttributeOr("fdt:statusFlag"), c.expectedFlag);
    EXPECT_EQ(document->SelectAll("//fdt:StatusInformation").size(), c.information.empty() ? 0u : 1u);
    EXPECT_EQ(document->SelectAll("//fdt:EnumeratorEntry").size(), c.entries);
  }
}

TEST(OnlineDiagnosisDocuments, CompareAnswers) {
  std::optional<kv::xml::Document> document;
  EXPECT_TRUE(Parsed(CompareEqualDocument(), document, "//CompareResult"));

  const std::string error = CompareComErrorDocument("PT <1>");
  EXPECT_EQ(error.find(kSampleSystemTag), std::string::npos);
  const kv::xml::Element* communication = Parsed(error, document, "//fdt:CommunicationError");
  ASSERT_TRUE(communication);
  EXPECT_EQ(communication->AttributeOr("fdt:tag"), "PT <1>");

  const std::string without = CompareNotEqualDocument("");
  EXPECT_EQ(without.find("StatusInformation"), std::string::npos) << without;
  EXPECT_TRUE(Parsed(without, document, "//CompareResult"));
  const std::string with = CompareNotEqualDocument(kEntries);
  EXPECT_TRUE(Parsed(with, document, "//CompareResult"));
  EXPECT_EQ(document->SelectAll("//fdt:StatusInformation/fdt:EnumeratorEntry").size(), 2u);
}

}  // namespace
