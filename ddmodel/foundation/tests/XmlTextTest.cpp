/*
 * Checks how texts and values become XML, mostly by comparing exact output strings, and at the end
 * by letting Xerces-C++ parse the output back. Two escaping rules run side by side: the one of
 * XMLStr and ConvertAttribute also replaces '=', '/', tabs and line breaks, while XMLEscape leaves
 * these as they are. The table of escape cases feeds both rules with the same input. Further tests
 * cover the text of each variant kind, string ids and the indented output of MakeReadable.
 */
#include "ddmodel/foundation/XmlText.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"

namespace {

struct EscapeCase {
  // Shown by SCOPED_TRACE when a row fails, as some of the texts do not print well.
  const char* name;
  std::string text;
  std::string xmlStr;   // XMLStr / ConvertAttribute rule
  std::string escaped;  // XMLEscape rule
};

// Bytes that are not valid UTF-8 become one space each, so the length shows how many were refused:
// the overlong form of '/' gives two, the surrogate three, and F4 90 80 80, which would be
// U+110000, four. An existing reference is escaped again: "&#38;" becomes "&#38;#38;". Some
// literals are split in two because a following letter such as b or e would be read as part of the
// hex escape.
const EscapeCase kEscapeCases[] = {
    {"markup", "a<b & \"c\"", "a&#60;b &#38; &#34;c&#34;", "a&#60;b &#38; &#34;c&#34;"},
    {"slashEquals", "x=1/2", "x&#61;1&#47;2", "x=1/2"},
    {"apostropheGreater", "it's > 3", "it&#39;s &#62; 3", "it&#39;s &#62; 3"},
    {"escapedOnce", "&#38;", "&#38;#38;", "&#38;#38;"},
    {"tab", "a\tb", "a b", "a\tb"},
    {"lineBreaks", "a\r\nb", "a  b", "a\r\nb"},
    {"otherControls",
     std::string("a\x01\x1f"
                 "b"),
     "a  b", "a  b"},
    {"umlauts",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC \xF0\x9F\x98\x80",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC \xF0\x9F\x98\x80",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"latin1Byte",
     "Gr\xFC"
     "n",
     "Gr n", "Gr n"},
    {"strayContinuation",
     "a\x80"
     "b",
     "a b", "a b"},
    {"overlong", "\xC0\xAF", "  ", "  "},
    {"surrogate", "\xED\xA0\x80", "   ", "   "},
    {"truncatedAtEnd", "ab\xC3", "ab ", "ab "},
    {"beyondUnicode", "\xF4\x90\x80\x80", "    ", "    "},
    {"empty", "", "", ""},
};

TEST(XmlText, EscapingTable) {
  for (const EscapeCase& c : kEscapeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XMLStrText(c.text), c.xmlStr);
    EXPECT_EQ(XMLEscape(c.text), c.escaped);
    const CStrPP s(c.text);
    // The pointer belongs to the temporary XMLStr, which lives until the end of the statement, so
    // it is copied within it.
    EXPECT_EQ(std::string(XMLStr(s).ptr()), c.xmlStr);
    EXPECT_EQ(XMLEscape(s), c.escaped);
  }
  // A null pointer counts as an empty text. The cast selects the overload for character pointers.
  EXPECT_EQ(std::string(XMLStr(static_cast<const char*>(nullptr)).ptr()), "");
}

TEST(XmlText, XMLStrOfValues) {
  struct Case {
    const char* name;
    // Bools come out as 1 and 0, not as words. Null and date values give an empty text without an
    // error. Texts and single characters are escaped like any other text.
    CDDCommonVariant value;
    const char* expected;
  } cases[] = {
      {"true", CDDCommonVariant(true), "1"},
      {"false", CDDCommonVariant(false), "0"},
      {"integer", CDDCommonVariant(-5), "-5"},
      {"long", CDDCommonVariant(-2147483647L - 1), "-2147483648"},
      {"unsignedLong", CDDCommonVariant(4294967295UL), "4294967295"},
      {"double", CDDCommonVariant(0.5), "0.5"},
      {"float", CDDCommonVariant(0.25f), "0.25"},
      {"currency", CDDCommonVariant(1.5L), "1.5"},
      {"string", CDDCommonVariant("a<b=c"), "a&#60;b&#61;c"},
      {"byte", CDDCommonVariant('&'), "&#38;"},
      {"null", CDDCommonVariant(), ""},
      {"dateTime", CDDCommonVariant(CDDDateTime{86400}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(XMLStr(c.value).ptr(), c.expected);
  }
  try {
    // The suffix u makes this an unsigned int, a kind that is refused with an exception, although
    // an unsigned long is accepted in the table above.
    XMLStr(CDDCommonVariant(5u));  // UnsignedInteger has no XML text
    FAIL() << "no exception";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), 0x8000FFFFu);
    EXPECT_STREQ(e.getErrorSource().ptr(), "CDDCommonVariant");
    EXPECT_STREQ(e.getErrorDescription().ptr(), "The Object has the wrong kind for that action!");
  }
}

TEST(XmlText, ConvertAttribute) {
  struct Case {
    const char* name;
    // Wrapping each call in a function lets one table cover overloads with different argument
    // types.
    std::function<void(std::ostream&)> write;
    const char* expected;
  } cases[] = {
      {"text", [](std::ostream& s) { ConvertAttribute(s, "IDENTIFIER", "Var1"); }, " IDENTIFIER = \"Var1\""},
      {"escaped", [](std::ostream& s) { ConvertAttribute(s, CStrPP("A"), CStrPP("<x=\"1\"/>")); },
       " A = \"&#60;x&#61;&#34;1&#34;&#47;&#62;\""},
      {"negative", [](std::ostream& s) { ConvertAttribute(s, "N", int32_t{-2147483647 - 1}); }, " N = \"-2147483648\""},
      {"unsigned", [](std::ostream& s) { ConvertAttribute(s, "U", uint32_t{0xFFFFFFFFu}); }, " U = \"4294967295\""},
      {"bool", [](std::ostream& s) { ConvertAttribute(s, "B", true); }, " B = \"1\""},
      {"char", [](std::ostream& s) { ConvertAttribute(s, "C", '&'); }, " C = \"&#38;\""},
      {"double", [](std::ostream& s) { ConvertAttribute(s, "D", 0.5); }, " D = \"0.5\""},
      {"empty", [](std::ostream& s) { ConvertAttribute(s, "E", ""); }, " E = \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    c.write(out);
    // The expected texts start with a space, so an attribute can follow an element name or another
    // attribute directly.
    EXPECT_EQ(out.str(), c.expected);
  }
}

TEST(XmlText, ElementsAndText) {
  std::ostringstream out;
  WriteXMLElement(out, "HELP", "a < b & c");
  // Writes escaped text without tags, so it lands between the two elements. An empty element still
  // gets a start and an end tag, not the short form.
  WriteXMLText(out, CStrPP("'q'"));
  WriteXMLElement(out, "EMPTY", CStrPP());
  EXPECT_EQ(out.str(), "<HELP>a &#60; b &#38; c</HELP>&#39;q&#39;<EMPTY></EMPTY>");
}

TEST(XmlText, MakeStringId) {
  struct Case {
    const char* text;
    // Each step doubles the id and combines it with the next character by exclusive or. For "AB",
    // 65 doubled is 130, and 130 ^ 66 is 192. Bytes from 0x80 up count as negative: "\x80" gives
    // -128, doubled -256, and -256 ^ 65 is -191.
    int32_t id;
  } cases[] = {{"", 0},
               {"A", 65},
               {"AB", 192},
               {"\xFF", -1},
               {"\x80"
                "A",
                -191}};
  for (const Case& c : cases) {
    EXPECT_EQ(make_string_id(CStrPP(c.text)), c.id) << c.text;
  }
  // A long text wraps around in 32 bits instead of overflowing.
  const std::string longText(200, 'z');
  const int32_t id = make_string_id(CStrPP(longText.c_str()));
  // Repeats the calculation in unsigned arithmetic, where wrapping is defined. With 200 characters
  // the doublings push the early ones out of the 32 bits.
  uint32_t expected = 0;
  for (char ch : longText) {
    expected = static_cast<uint32_t>(ch) ^ (expected * 2u);
  }
  EXPECT_EQ(static_cast<uint32_t>(id), expected);
}

TEST(XmlText, MakeReadableIndentsByNesting) {
  // Each level adds two spaces: A stands at 0, B at 2 and its text at 4. The XML declaration does
  // not count as a level, the blanks between </B> and <C/> disappear, and <C/> leaves the depth
  // unchanged.
  std::istringstream in("<?xml version=\"1.0\"?><A x=\"1\"><B>text</B>  <C/><D><E>t2</E></D></A>");
  std::ostringstream out;
  MakeReadable(in, out);
  EXPECT_EQ(out.str(),
            "<?xml version=\"1.0\"?>\n"
            "<A x=\"1\">\n"
            "  <B>\n"
            "    text\n"
            "  </B>\n"
            "  <C/>\n"
            "  <D>\n"
            "    <E>\n"
            "      t2\n"
            "    </E>\n"
            "  </D>\n"
            "</A>\n");
}

// The escaped output is well-formed XML that a parser reads back as the original text.
class XmlParseTest : public ::testing::Test {
protected:
  // Xerces needs this before any parser or transcoder is created; the matching Terminate follows
  // the last test of the suite.
  static void SetUpTestSuite() { xercesc::XMLPlatformUtils::Initialize(); }
  static void TearDownTestSuite() { xercesc::XMLPlatformUtils::Terminate(); }

  static std::string Utf8(const XMLCh* text) {
    xercesc::TranscodeToStr utf8(text, "UTF-8");
    // Copies by length, before the converter frees its buffer at the end of the function.
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
  }
};

TEST_F(XmlParseTest, EscapedTextsParseBack) {
  // Holds no tabs or line breaks, since ConvertAttribute would turn them into spaces and the text
  // could not come back unchanged. The content below may have a line feed, because element text
  // keeps it.
  const std::string attribute =
      "a<b & \"c\" 'd' x=1/2 Gr\xC3\xBC\xC3\x9F"
      "e";
  const std::string content = "1 < 2 && 3 > 2\n'quoted' \"text\" \xE2\x82\xAC";
  std::ostringstream doc;
  doc << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT";
  ConvertAttribute(doc, "NAME", CStrPP(attribute.c_str()));
  // Writes the same text by the other rule. Here '=' and '/' stay as they are, which is legal
  // inside a quoted attribute, so both attributes must parse to the same value.
  doc << " OTHER=\"" << XMLEscape(attribute) << "\">";
  WriteXMLText(doc, content);
  doc << "</ROOT>";
  const std::string text = doc.str();

  xercesc::XercesDOMParser parser;
  xercesc::HandlerBase errors;
  // HandlerBase throws on fatal errors, so a document that is not well formed fails the
  // ASSERT_NO_THROW below.
  parser.setErrorHandler(&errors);
  parser.setDisableDefaultEntityResolution(true);
  // The source reads the bytes of text without copying them, so text must stay alive and unchanged
  // until parsing is done.
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "doc");
  ASSERT_NO_THROW(parser.parse(source)) << text;
  const xercesc::DOMElement* root = parser.getDocument()->getDocumentElement();
  ASSERT_NE(root, nullptr);
  XMLCh* name = xercesc::XMLString::transcode("NAME");
  XMLCh* other = xercesc::XMLString::transcode("OTHER");
  // Both rules must give back the original: the parser has resolved the references by now.
  EXPECT_EQ(Utf8(root->getAttribute(name)), attribute);
  EXPECT_EQ(Utf8(root->getAttribute(other)), attribute);
  EXPECT_EQ(Utf8(root->getTextContent()), content);
  xercesc::XMLString::release(&name);
  xercesc::XMLString::release(&other);
}

}  // namespace
