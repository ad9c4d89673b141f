/*
 * Checks XML reading, text escaping, file output and parse-error reporting through real parses and
 * real files. The ClsXml cases share one small document and look elements up by path, sibling and
 * attribute value. The escaping and masking cases run tables of input and expected output. The
 * last test follows a broken document from the parser through the raised error and the user
 * notification to the report file on disk, so it depends on the notifier and the state folder
 * being redirected before the document is loaded.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fdtbusiness/fdtxml/tests/TestFiles.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdtbusiness/shared/Xml.h"
#include "fdtbusiness/shared/XmlParseReport.h"
#include "platform/notify/MessageNotifier.h"
#include "platform/variant/Variant.h"

using namespace kv;
using namespace kv::fdtbusiness;
using fdtxmltest::ReadFile;
using fdtxmltest::TempFolder;
namespace fs = std::filesystem;

namespace {

// Stands in for the user's message box: it keeps what would be shown, so a test can check both the
// wording and how often something was reported.
struct RecordingNotifier final : MessageNotifier {
  struct Shown {
    NotifyIcon icon;
    std::string title;
    std::string text;
  };
  std::vector<Shown> shown;
  void Notify(NotifyIcon icon, const std::string& title, const std::string& text) override {
    shown.push_back({icon, title, text});
  }
};

// A and B are siblings under the first DtmDevice, C sits alone under the second. Only B has a
// child element, which lets the path tests tell the first match from a later one.
constexpr const char* kDocument =
    "<FDT xmlns=\"x-schema:DTMParameterSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n"
    "  <DtmDevice>\r\n"
    "    <fdt:DtmVariable name=\"A\" id=\"1\"/>\r\n"
    "    <!-- note -->\r\n"
    "    <fdt:DtmVariable name=\"B\" id=\"2\"><fdt:Value writeAccess=\"1\"/></fdt:DtmVariable>\r\n"
    "  </DtmDevice>\r\n"
    "  <DtmDevice><fdt:DtmVariable name=\"C\" id=\"3\"/></DtmDevice>\r\n"
    "</FDT>";

}  // namespace

TEST(ClsXml, FindsElementsSiblingsAndAttributeValues) {
  clsXml xml;
  xml.SetXmlStream(kDocument);
  const auto all = xml.FindElements("fdt:DtmVariable");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]->AttributeOr("name"), "C");
  EXPECT_TRUE(xml.FindElements("DtmVariable").empty()) << "names match with their prefix";

  // Whitespace and comments between elements are no siblings.
  EXPECT_EQ(xml.GetNextElement(all[0]), all[1]);
  EXPECT_EQ(xml.GetNextElement(all[1]), nullptr);
  // Goes from the first DtmDevice to the second, whose first child is C.
  EXPECT_EQ(xml.GetNextElement(xml.GetFirstElement("FDT/DtmDevice"))->Children().front().get(), all[2]);
  EXPECT_EQ(xml.GetNextElement(nullptr), nullptr);

  EXPECT_EQ(xml.SearchNodeWithAttrValue("FDT/DtmDevice/fdt:DtmVariable", "name", "B"), all[1]);
  EXPECT_EQ(xml.SearchNodeWithAttrValue("//fdt:DtmVariable", "id", "3"), all[2]);
  // Values compare case-sensitively: "b" does not find B.
  EXPECT_EQ(xml.SearchNodeWithAttrValue("//fdt:DtmVariable", "name", "b"), nullptr);
  // An absent attribute is not the same as an empty one, so searching for "" finds nothing here.
  EXPECT_EQ(xml.SearchNodeWithAttrValue("//fdt:DtmVariable", "missing", ""), nullptr);
  EXPECT_EQ(xml.SearchNodeWithAttrValue("FDT//", "name", "A"), nullptr) << "a bad path selects nothing";
}

// The part after the last separator is the attribute name, the part before it the element path.
// With a backslash present the split is made there: "FDT/DtmDevice/fdt:DtmVariable\id" gives the
// element path up to fdt:DtmVariable and the attribute id, hence "1".
TEST(ClsXml, GetInformationSplitsAtTheLastSeparator) {
  clsXml xml;
  xml.SetXmlStream(kDocument);
  const kv::xml::Element* device = xml.GetFirstElement("FDT/DtmDevice");
  ASSERT_NE(device, nullptr);
  struct Case {
    // Null searches from the document, otherwise the path is relative to this element.
    const kv::xml::Element* start;
    const char* path;
    const char* value;
  };
  // The fdt:Value rows need a search over all matches of a step: the first fdt:DtmVariable, A, has
  // no such child, and the "1" comes from B. Whatever cannot be found yields an empty string, not
  // an error.
  const Case cases[] = {
      {nullptr, "FDT/DtmDevice/fdt:DtmVariable/name", "A"},
      {nullptr, "FDT\\DtmDevice\\fdt:DtmVariable\\name", ""},  // a backslash is no step
      {nullptr, "FDT/DtmDevice/fdt:DtmVariable\\id", "1"},     // a backslash wins over the slashes
      {nullptr, "name", ""},                                   // no element part from the document
      {nullptr, "/xmlns", ""},
      {nullptr, "FDT/xmlns", "x-schema:DTMParameterSchema.xml"},
      {nullptr, "FDT/DtmDevice/fdt:DtmVariable/fdt:Value/writeAccess", "1"},
      {nullptr, "FDT/*/fdt:DtmVariable/name", "A"},
      {nullptr, ".//fdt:Value/writeAccess", "1"},
      {device, "fdt:DtmVariable/name", "A"},
      {device, "/name", ""},  // the start element itself has no name
      {device, "./fdt:DtmVariable/id", "1"},
      {device, ".//fdt:Value/writeAccess", "1"},
      {device, "*/fdt:Value/writeAccess", "1"},
      {device, "fdt:DtmVariable/missing", ""},
      {device, "nothing/name", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(xml.GetInformation(c.path, c.start), c.value) << c.path;
}

TEST(XmlTools, EscapingWorksOnCodePoints) {
  // Non-ASCII characters become decimal references of the whole code point, not of their bytes: C3
  // A9 is 3 * 64 + 41 = 233. Tab and other control characters turn into a space, while CR and LF
  // stay.
  const std::pair<std::string, std::string> cases[] = {
      {"a<b & c", "a&lt;b &amp; c"},
      {"\"'", "&quot;&apos;"},
      {"1/2=3", "1&#47;2&#61;3"},
      {"a\tb\x01", "a b "},
      {"a\r\nb", "a\r\nb"},
      {"\xC3\xA9", "&#233;"},       // é
      {"\xE2\x82\xAC", "&#8364;"},  // the euro sign by its code point
      {"x\xE9y", "x?y"},            // a byte that is no UTF-8
      {"\xF0\x9F\x98\x80", "&#128512;"},
      {"\xC3", "?"},  // cut short
      {"plain 123 ABC", "plain 123 ABC"},
      {"KVSIM-1 ~\x7F", "KVSIM-1 ~\x7F"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(xmlTools::EscapeXmlText(in), out) << in;
    // A string held in a Variant must come out escaped exactly like the plain string.
    EXPECT_EQ(xmlTools::VariantToXmlText(Variant(in)), out) << in;
  }
}

// Escaped text stays a well-formed attribute whatever document was read before it on the thread
// (a document declared XML 1.1 once left the parser reading the next one by the 1.1 rules).
TEST(XmlTools, EscapedTextReadsAfterAnyDocument) {
  // The 7F byte is what makes the text sensitive to the version: it may stand raw in XML 1.0 but
  // not in XML 1.1. FF and the C8 bytes without a continuation byte are no UTF-8.
  const std::string text = "<c<c\xFF'\xC8\x7F'\xC8";
  // The last document is cut short, so a parse that fails midway must not leave its version behind
  // either.
  for (const char* before : {"<a/>", "<?xml version=\"1.1\"?><a/>", "<?xml version=\"1.1\"?><a"}) {
    clsXml first;
    (void)first.TryLoad(before);
    clsXml escaped;
    EXPECT_TRUE(escaped.TryLoad("<a v=\"" + xmlTools::EscapeXmlText(text) + "\"/>"))
        << before << ": " << escaped.LastParseError();
  }
}

TEST(XmlTools, PrintToFileWritesTheTextAndALineBreakAndFailsSilently) {
  TempFolder folder;
  const std::string path = folder.Path() + "/out.txt";
  xmlTools::PrintToFile("first", path);
  // The shorter-lived "first" must be gone afterwards, which shows that a write replaces the file
  // instead of appending.
  xmlTools::PrintToFile("a\xC3\xA4", path);  // truncates
  EXPECT_EQ(ReadFile(path), "a\xC3\xA4\r\n");
  // The missing folder is neither created nor reported as an error.
  xmlTools::PrintToFile("x", folder.Path() + "/missing/out.txt");
  EXPECT_FALSE(fs::exists(folder.Path() + "/missing"));
}

TEST(XmlParseReport, NamesTheFileByLocalTimeAndNeverOverwrites) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026, which the stem
  // writes as 2612.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 12;
  t.tm_hour = 9;
  t.tm_min = 15;
  t.tm_sec = 30;
  const std::string stem = ParseReportStem(t);
  EXPECT_EQ(stem, "KvFdtBusiness_Err_261212_091530");

  TempFolder folder;
  const std::string first = WriteParseReport("<a>", folder.Path(), stem);
  // The same stem again, as with two errors within one second: the second report gets the suffix
  // _2 and the first keeps its content.
  const std::string second = WriteParseReport("<b>", folder.Path(), stem);
  EXPECT_EQ(first, folder.Path() + "/KvFdtBusiness_Err_261212_091530.XML");
  EXPECT_EQ(second, folder.Path() + "/KvFdtBusiness_Err_261212_091530_2.XML");
  EXPECT_EQ(ReadFile(first), "<a>\r\n");
  EXPECT_EQ(ReadFile(second), "<b>\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  // Only the owner may read or write a report. The mask drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A report that cannot be written is told by an empty path.
  EXPECT_EQ(WriteParseReport("<a>", folder.Path() + "/missing", stem), "");
}

// Masking is decided tag by tag and does not depend on attribute order. The attribute name must
// match as a whole, so bytestring is kept. The mask is eight asterisks whatever the value's
// length, the quote style is kept, and a value without a closing quote is masked to the end of the
// text.
TEST(XmlParseReport, PasswordValuesAreMasked) {
  const std::pair<std::string, std::string> cases[] = {
      {"<fdt:Variant dataType=\"password\"><fdt:StringData string=\"secret\"/>",
       "<fdt:Variant dataType=\"password\"><fdt:StringData string=\"secret\"/>"},  // another tag: kept
      {"<v dataType=\"password\" string=\"secret\"/>", "<v dataType=\"password\" string=\"********\"/>"},
      {"<v string='s1' dataType=\"password\"/><w string=\"s2\"/>",
       "<v string='********' dataType=\"password\"/><w string=\"s2\"/>"},
      {"<v dataType=\"password\" bytestring=\"x\"/>", "<v dataType=\"password\" bytestring=\"x\"/>"},
      {"<v dataType=\"password\" string=\"open", "<v dataType=\"password\" string=\"********"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(MaskPasswordValues(in), out) << in;
}

TEST(ClsXml, ANotWellFormedDocumentIsReportedAndFailsWithEFail) {
  TempFolder folder;
  ::setenv("XDG_STATE_HOME", folder.Path().c_str(), 1);
  // Declared before the scope that points to it, so it is destroyed after the scope.
  RecordingNotifier notifier;
  ScopedMessageNotifier scope(&notifier);
  clsXml xml;
  const std::string text = "<FDT>\n<DtmDevice name=\"x\">\n</FDT>";
  try {
    xml.SetXmlStream(text);
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), E_FAIL);
    // The error carries just the number; the details reach the user through the notification.
    EXPECT_EQ(e.Description(), "");
  }
  EXPECT_FALSE(xml.Loaded());
  ASSERT_EQ(notifier.shown.size(), 1u);
  const std::string& message = notifier.shown[0].text;
  EXPECT_EQ(notifier.shown[0].icon, NotifyIcon::Information);
  // rfind with position 0 matches only at the start, so this is a prefix test. 80004005 is E_FAIL
  // in hexadecimal.
  EXPECT_EQ(message.rfind("XML Parser Error\r\n\r\n\r\nError: 80004005\r\nDesc: ", 0), 0u) << message;
  EXPECT_NE(message.find("\r\nnear:</FDT>\r\nline:3\r\nlinepos:"), std::string::npos) << message;
  const std::size_t more = message.find("\r\nFile: More info in: ");
  ASSERT_NE(more, std::string::npos) << message;
  // 22 is the length of the marker searched for above, line break included. The path must be the
  // last thing in the message, since the rest is taken as the file name.
  const std::string report = message.substr(more + 22);
  EXPECT_EQ(report.rfind(folder.Path() + "/kv/KvFdtBusiness_Err_", 0), 0u) << report;
  EXPECT_EQ(ReadFile(report), text + "\r\n");
  ::unsetenv("XDG_STATE_HOME");

  // A device reply read quietly reports nothing.
  EXPECT_FALSE(xml.TryLoad("<FDT"));
  EXPECT_NE(xml.LastParseError().find("line 1"), std::string::npos);
  // Still the one message from SetXmlStream: TryLoad leaves its error in LastParseError instead of
  // notifying.
  EXPECT_EQ(notifier.shown.size(), 1u);
}
