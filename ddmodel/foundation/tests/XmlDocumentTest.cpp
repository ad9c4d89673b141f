/*
 * Checks the writing of XML test documents and the self-check helpers that item classes use for
 * their reports. TestItem stands in for a real item class: its TestObject creates, copies,
 * serialises and writes an item, and the fixture then reads the file both as raw bytes and through
 * Xerces-C++. Comparing bytes fixes the exact header and footer, while parsing shows that the
 * escaping can be undone. Xerces must be initialised before a parser exists, which the fixture
 * does once for its suite. The remaining tests cover path joining, report lines and the exceptions
 * raised for failures.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"

namespace {

namespace fs = std::filesystem;
using namespace xercesc;

// A small item: a definition and one text.
class TestItem : public CDDObject {
public:
  // Gives an object without content, which serialization needs as the target to read into.
  TestItem() : CDDObject(i_ddoKUnitDef) {}
  TestItem(int32_t id, const char* name, const char* text) : CDDObject(id, name, i_ddoKUnitDef), m_Text(text) {}
  TestItem(const TestItem&) = default;
  // Declaring this operator hides the assignments of the base class, so the using line below
  // brings them back. The definition is copied by the base helper, and a field added to this class
  // has to be copied here by hand.
  TestItem& operator=(const TestItem& other) {
    AssignDefinition(other);
    m_Text = other.m_Text;
    return *this;
  }
  using CDDObject::operator=;

  // The copy is made with new and returned as a raw pointer, so deleting it falls to the caller.
  CDDObject* GetObjectCopy() const override { return new TestItem(*this); }
  CStrPP ToString(int32_t level) const override { return level > 0 ? CStrPP("TEST_ITEM{}") : CStrPP(); }
  void FromString(const CStrPP&) override { ThrowMethodNotImplemented("TestItem.FromString"); }
  // Escapes the text on its way out: x>y'z becomes x&#62;y&#39;z, which the report test looks for.
  void ToXML(std::ostream& stream) const override { WriteXMLElement(stream, "TEST_ITEM", m_Text); }
  enumSignatureClassType getClassType() const override { return i_enumDDUnitSign; }
  int32_t getClassVersion() const override { return 1; }

  // The self-check as every item class writes it.
  static bool TestObject(std::ostream& out, const CStrPP& folder) {
    SelfCheckTitle(out, "Testing TestItem ...");
    // Declared outside the steps because each step is a lambda that captures them by reference,
    // and later steps use what earlier ones created.
    TestItem* item1 = nullptr;
    TestItem* item2 = nullptr;
    // The name holds markup characters and an umlaut, so the document gets an attribute that needs
    // escaping as well as bytes outside ASCII.
    SelfCheckStep(out, "Item1 = new TestItem(1, \"a<b\")", [&] { item1 = new TestItem(1, "a<b & \"c\" ä", "x>y'z"); });
    SelfCheckStep(out, "Item2 = new TestItem(Item1)", [&] { item2 = new TestItem(*item1); });
    SelfCheckRequireEqual(*item1 == *item2);
    // Starts out different from item1, so equality after the round trip can come only from the
    // data that was read.
    TestItem fresh;
    SelfCheckSerialization(out, *item1, fresh);
    WriteTestXMLDocument(*item1, SelfCheckFilePath(folder, "testitem_test_xml.xml"));
    SelfCheckStep(out, "delete Item2", [&] { delete item2; });
    SelfCheckStep(out, "delete Item1", [&] { delete item1; });
    return true;
  }

protected:
  // WriteObject and ReadObject must handle the same fields in the same order, since the stream is
  // read back in sequence.
  void WriteObject(std::ostream& stream) const override { m_Text.Serialize(stream); }
  void ReadObject(std::istream& stream) override { m_Text.Deserialize(stream); }
  enumDDObjectKind getTopObjectType() const override { return i_ddoKUnitDef; }
  bool CompareTo(const CDDObject& other) const override {
    // The pointer form of dynamic_cast gives null for another class, so objects of different types
    // compare as unequal and no exception is thrown.
    const auto* item = dynamic_cast<const TestItem*>(&other);
    return item != nullptr && item->m_Text == m_Text;
  }

private:
  CStrPP m_Text;
};

std::string Utf8(const XMLCh* text) {
  if (text == nullptr) {
    return {};
  }
  // The converter owns the UTF-8 buffer and frees it on return, so the bytes are copied into a
  // std::string first. A null text was already turned into an empty one above.
  TranscodeToStr utf8(text, "UTF-8");
  return reinterpret_cast<const char*>(utf8.str());
}

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps the bytes as written, without line-break conversion on platforms that do
  // one. A file that cannot be opened reads as empty.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class XmlDocumentTest : public ::testing::Test {
protected:
  // Runs once for the suite, before the first test. Terminate comes after the last one, when the
  // parsers local to the tests are gone.
  static void SetUpTestSuite() { XMLPlatformUtils::Initialize(); }
  static void TearDownTestSuite() { XMLPlatformUtils::Terminate(); }

  void SetUp() override {
    // An unset variable and an empty one both lead to the system's temporary folder. The files go
    // into a subfolder, which may already exist from an earlier run.
    const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
    m_Folder = (base && *base ? fs::path(base) : fs::temp_directory_path()) / "xml_document_test";
    fs::create_directories(m_Folder);
  }

  CStrPP Folder() const { return CStrPP(m_Folder.string().c_str()); }

  // Parses a file with Xerces-C++ (no namespaces, no DTD, no validation); a document that is
  // not well formed fails the test.
  std::unique_ptr<XercesDOMParser> Parse(const fs::path& path) {
    auto parser = std::make_unique<XercesDOMParser>();
    parser->setValidationScheme(XercesDOMParser::Val_Never);
    parser->setDoNamespaces(false);
    parser->setLoadExternalDTD(false);
    // The parser keeps a pointer to the handler without owning it. The handler is a member of the
    // fixture, so it outlives the parser that is returned to the test.
    parser->setErrorHandler(&m_Errors);
    try {
      parser->parse(path.string().c_str());
    } catch (const SAXParseException& e) {
      // ADD_FAILURE records the failure but does not leave the function, hence the null result.
      // Callers check for it before they use the parser.
      ADD_FAILURE() << "not well formed: " << Utf8(e.getMessage()) << " at line " << e.getLineNumber() << " column "
                    << e.getColumnNumber();
      return nullptr;
    }
    // Fatal errors have left by exception; this catches those the parser merely counted.
    EXPECT_EQ(parser->getErrorCount(), 0u);
    return parser;
  }

  fs::path m_Folder;
  HandlerBase m_Errors;  // throws on fatal errors
};

TEST_F(XmlDocumentTest, SelfCheckWritesItsReportAndAWellFormedDocument) {
  std::ostringstream report;
  ASSERT_TRUE(TestItem::TestObject(report, Folder()));
  const std::string text = report.str();
  // Looks for fragments instead of comparing the whole report, so text between them may change
  // without failing the test.
  for (const char* expected : {"\n====", "\nTesting TestItem ...\n", "[Item2 = new TestItem(Item1)] ... Ok.\n",
                               " SERIALIZATION \n", "Object signature :48\n", "Test equal objects ... Ok.\n",
                               "Test XML:<TEST_ITEM>x&#62;y&#39;z</TEST_ITEM>\n", "[delete Item1] ... Ok.\n"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << text;
  }

  const fs::path file = m_Folder / "testitem_test_xml.xml";
  const std::string written = ReadFile(file);
  EXPECT_EQ(written.rfind(kTestXMLDocumentStart, 0), 0u);
  // The closing tag is 13 characters long and must be the very end of the file, with no line break
  // after it.
  EXPECT_EQ(written.substr(written.size() - 13), "</BRVObjects>");

  auto parser = Parse(file);
  ASSERT_NE(parser, nullptr);
  // The document belongs to the parser, so the elements below are valid only while the parser
  // lives.
  DOMElement* root = parser->getDocument()->getDocumentElement();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Utf8(root->getTagName()), "BRVObjects");
  // With namespace handling off, xmlns can be read like an ordinary attribute. transcode allocates
  // the string, which must be given back with XMLString::release.
  XMLCh* xmlns = XMLString::transcode("xmlns");
  EXPECT_EQ(Utf8(root->getAttribute(xmlns)), "x-schema:BRVEDDObjectsSchema.xml");
  XMLString::release(&xmlns);

  DOMElement* object = root->getFirstElementChild();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Utf8(object->getTagName()), "BRVObject");
  XMLCh* identifier = XMLString::transcode("IDENTIFIER");
  // The parser resolves the character references, so the original name must come back, not its
  // escaped form.
  EXPECT_EQ(Utf8(object->getAttribute(identifier)), "a<b & \"c\" ä");
  XMLString::release(&identifier);
  DOMElement* item = object->getFirstElementChild();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Utf8(item->getTagName()), "TEST_ITEM");
  EXPECT_EQ(Utf8(item->getTextContent()), "x>y'z");
  // One item written means one BRVObject under the root.
  EXPECT_EQ(object->getNextElementSibling(), nullptr);
}

TEST_F(XmlDocumentTest, HeaderAroundTheRestOfAStream) {
  const fs::path file = m_Folder / "header_test.xml";
  std::stringstream stream;
  stream << "<BRVObject IDENTIFIER = \"v\"><A/></BRVObject>";
  add_xml_header(stream, CStrPP(file.string().c_str()));
  EXPECT_EQ(ReadFile(file),
            std::string(kTestXMLDocumentStart) + "<BRVObject IDENTIFIER = \"v\"><A/></BRVObject>" + "</BRVObjects>");
  EXPECT_NE(Parse(file), nullptr);

  // Only what is still readable counts.
  std::stringstream partly;
  partly << "skip<B/>";
  // Reading four characters consumes "skip" and leaves "<B/>", which is all that may reach the
  // file.
  char skipped[4];
  partly.read(skipped, 4);
  add_xml_header(partly, CStrPP(file.string().c_str()));
  EXPECT_EQ(ReadFile(file), std::string(kTestXMLDocumentStart) + "<B/></BRVObjects>");

  // A failed stream contributes nothing.
  std::stringstream failed;
  failed << "<C/>";
  // The characters are still in the buffer, but the stream's state counts. The file then holds an
  // empty root element, and nothing of the earlier content written under the same name.
  failed.setstate(std::ios::failbit);
  add_xml_header(failed, CStrPP(file.string().c_str()));
  EXPECT_EQ(ReadFile(file), std::string(kTestXMLDocumentStart) + "</BRVObjects>");
  EXPECT_NE(Parse(file), nullptr);
}

TEST_F(XmlDocumentTest, AFileThatCannotBeWrittenIsAnError) {
  // The folder is not created by SetUp, so opening the file for writing has to fail.
  const CStrPP missing((m_Folder / "no_such_folder" / "x.xml").string().c_str());
  TestItem item(1, "name", "text");
  // Pass 0 writes an object and pass 1 wraps a stream. Both ways must report the same error
  // number.
  for (int which = 0; which < 2; ++which) {
    try {
      if (which == 0) {
        WriteTestXMLDocument(item, missing);
      } else {
        std::stringstream stream("<A/>");
        add_xml_header(stream, missing);
      }
      ADD_FAILURE() << "no error for " << which;
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_E_FAIL);
    }
  }
}

TEST(SelfCheckFilePath, JoinsAFolderAndAPlainName) {
  // A separator is added only if the folder does not already end with one.
  EXPECT_EQ(SelfCheckFilePath("/tmp/out", "menu_test_xml.xml").str(), "/tmp/out/menu_test_xml.xml");
  EXPECT_EQ(SelfCheckFilePath("/tmp/out/", "a.xml").str(), "/tmp/out/a.xml");
  const struct {
    const char* folder;
    const char* name;
  } bad[] = {{"", "a.xml"},  {"/tmp", ""},         {"/tmp", nullptr},     {"/tmp", "."},
             {"/tmp", ".."}, {"/tmp", "../a.xml"}, {"/tmp", "sub/a.xml"}, {"/tmp", "sub\\a.xml"}};
  // The name must be a single plain component: empty, null, dot names and names with either kind
  // of slash are refused, and so is an empty folder.
  for (const auto& b : bad) {
    try {
      SelfCheckFilePath(b.folder, b.name);
      // Streaming a null character pointer is undefined, so the message replaces it with a text.
      ADD_FAILURE() << "accepted '" << b.folder << "' '" << (b.name ? b.name : "(null)") << "'";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
    }
  }
}

TEST(SelfCheck, StepsReportOkOrErrorAndPassExceptionsOn) {
  std::ostringstream out;
  SelfCheckStep(out, "A = 1", [] {});
  // The step has to write its "Error." line before it passes the exception on; the comparison
  // below needs both lines in full.
  EXPECT_THROW(SelfCheckStep(out, "B = boom", [] { throw ECommonException(DD_E_FAIL, "src", "boom"); }),
               ECommonException);
  EXPECT_EQ(out.str(), "[A = 1] ... Ok.\n[B = boom] ... Error.\n");

  std::ostringstream title;
  SelfCheckTitle(title, "Checking CDDType");
  EXPECT_EQ(title.str(), "\n" + std::string(60, '=') + "\nChecking CDDType\n");
}

TEST(SelfCheck, UnequalObjectsAreReportedByException) {
  try {
    SelfCheckRequireEqual(false);
    FAIL();
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_E_FAIL);
    EXPECT_EQ(e.getErrorSource().str(), "WARNING.");
    EXPECT_EQ(e.getErrorDescription().str(), "Objects not equal.");
  }
  EXPECT_NO_THROW(SelfCheckRequireEqual(true));

  std::ostringstream out;
  TestItem item(1, "n", "t");
  TestItem fresh;
  try {
    // The comparison passed in here replaces the normal one and denies equality even after a
    // correct round trip. The exception then has an empty description, unlike the one from
    // SelfCheckRequireEqual.
    SelfCheckSerialization(out, item, fresh, [](const CDDPersistent&, const CDDPersistent&) { return false; });
    FAIL();
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_E_FAIL);
    EXPECT_EQ(e.getErrorSource().str(), "WARNING.");
    EXPECT_EQ(e.getErrorDescription().str(), "");
  }
  // The line of the step was begun but must not end in "Ok.", because the exception came in
  // between.
  EXPECT_NE(out.str().find("Test equal objects ... "), std::string::npos);
  EXPECT_EQ(out.str().find("Test equal objects ... Ok."), std::string::npos);
}

}  // namespace
