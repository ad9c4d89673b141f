/*
 * Checks the XML document from the outside: text is parsed into a tree, the tree is queried by
 * paths and attributes, and in some tests it is written back and parsed again. Most inputs are
 * literals small enough to trace by hand, and ids of one digit let a whole selection be compared
 * as a short string. Besides results, the tests pin down the limits (bad input, nesting depth) and
 * the independence of parses from one another, both in sequence and across threads.
 */
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <thread>

namespace kv::xml {
namespace {

// Has a default namespace, a prefixed one and CRLF line ends, so lookups must cope with prefixes
// and with white space between elements. The thread test parses it too.
const char* const kRead =
    "<?xml version=\"1.0\"?>\r\n"
    "<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n"
    "<ReadResponse><fdt:CommunicationData byteArray=\"0102\"/></ReadResponse>\r\n"
    "</FDT>";

// A failed parse is recorded with its message and yields an empty Document, whose Root() is null,
// so callers that use the root at once rely on valid input. EXPECT is used because ASSERT cannot
// return from a function with a result.
Document MustParse(std::string_view text) {
  std::string error;
  auto doc = Document::Parse(text, &error);
  EXPECT_TRUE(doc) << error;
  return doc ? std::move(*doc) : Document();
}

TEST(XmlDocument, NamesKeepTheirPrefixesAndPathsMatchThemExactly) {
  const Document doc = MustParse(kRead);
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(doc.Root()->Name(), "FDT");
  EXPECT_EQ(*doc.Root()->FindAttribute("xmlns:fdt"), "x-schema:FDTDataTypesSchema.xml");
  const Element* data = doc.Select("FDT/ReadResponse/fdt:CommunicationData");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->AttributeOr("byteArray"), "0102");
  EXPECT_EQ(doc.Select("FDT/ReadResponse/CommunicationData"), nullptr);
  EXPECT_EQ(doc.Select("ReadResponse"), nullptr) << "the first step names the root";
  EXPECT_NE(doc.Select("//fdt:CommunicationData"), nullptr);
  EXPECT_EQ(doc.AttributeAt("FDT/ReadResponse/fdt:CommunicationData/byteArray"), "0102");
  // Here the element exists and the attribute is missing; in the next line the element itself is
  // missing. Both give empty text.
  EXPECT_EQ(doc.AttributeAt("FDT/ReadResponse/errorCode"), "");
  EXPECT_EQ(doc.AttributeAt("FDT/WriteResponse/errorCode"), "");
}

// The id attributes of elements, joined.
std::string Ids(const std::vector<const Element*>& elements) {
  // An element without an id adds nothing to the string, so give every element a test may select
  // an id, of one digit.
  std::string s;
  for (const Element* e : elements) s += e->AttributeOr("id");
  return s;
}

TEST(XmlDocument, SelectWalksChildAndDescendantStepsInDocumentOrder) {
  const Document doc =
      MustParse("<r><a id='1'><b id='2'/><c><b id='3'/></c></a><a id='4'><b id='5'/></a><b id='6'/></r>");
  EXPECT_EQ(Ids(doc.SelectAll("r/a/b")), "25");
  EXPECT_EQ(Ids(doc.SelectAll("r//b")), "2356");
  EXPECT_EQ(Ids(doc.SelectAll("//b")), "2356");
  EXPECT_EQ(Ids(doc.SelectAll("r/a//b")), "235");
  // Element 6 is left out because it stands directly under r, with no a above it.
  EXPECT_EQ(Ids(doc.SelectAll("//a//b")), "235");
  EXPECT_EQ(doc.Select("r//b")->AttributeOr("id"), "2");
  // From an element the first step names a child, not the element itself, unlike a path from the
  // document.
  EXPECT_EQ(doc.Root()->Select("a/c/b")->AttributeOr("id"), "3");
  // A path that ends in a slash has an empty last step and finds nothing, rather than falling back
  // to r.
  EXPECT_EQ(doc.Select("r/"), nullptr);
  EXPECT_EQ(doc.Select(""), nullptr);
}

TEST(XmlDocument, WildcardAndSelfStepsSelectLikeTheSelectionLanguage) {
  const Document doc =
      MustParse("<r id='0'><a id='1'><b id='2'/><c id='7'><b id='3'/></c></a><x id='4'><b id='5'/></x><b id='6'/></r>");
  const Element* a = doc.Select("r/a");
  ASSERT_NE(a, nullptr);
  struct Case {
    const Element* from;  // null: from the document
    const char* path;
    const char* ids;
  };
  const Case cases[] = {
      {nullptr, "r/*", "146"}, {nullptr, "r/*/b", "25"},  {nullptr, "*", "0"},        {nullptr, "*/*/b", "25"},
      {nullptr, "./r/x", "4"}, {nullptr, ".//b", "2356"}, {nullptr, "//*/b", "2356"}, {nullptr, ".", ""},
      {a, ".", "1"},           {a, ".//b", "23"},         {a, "./c/b", "3"},          {a, "*", "27"},
      {a, "*/b", "3"},         {a, "./*/./b", "3"},       {doc.Root(), "*/b", "25"},  {doc.Root(), ".//*", "1273456"},
  };
  for (const Case& c : cases) {
    const auto found = c.from ? c.from->SelectAll(c.path) : doc.SelectAll(c.path);
    EXPECT_EQ(Ids(found), c.ids) << c.path;
    const Element* one = c.from ? c.from->Select(c.path) : doc.Select(c.path);
    // Select must agree with the first hit of SelectAll. Ids have one digit, so that is the first
    // character: "2356" expects "2", and an empty list expects null, turned into "" here.
    EXPECT_EQ(one ? one->AttributeOr("id") : "", std::string(c.ids).substr(0, std::string(c.ids).empty() ? 0 : 1))
        << c.path;
  }
}

TEST(XmlDocument, TextAndAttributesAreReadWithEntitiesResolved) {
  // The CDATA section contributes its characters unparsed, so "t>", "<raw>" and "u" join into one
  // text and no child element arises.
  const Document doc = MustParse("<a v=\"x&amp;&lt;&quot;&#65;&#x42;\">t&gt;<![CDATA[<raw>]]>u</a>");
  EXPECT_EQ(doc.Root()->AttributeOr("v"), "x&<\"AB");
  EXPECT_EQ(doc.Root()->Text(), "t><raw>u");
}

TEST(XmlDocument, BadDocumentsAreRefusedWithAPlace) {
  // The second field is only a part of the message: the place for syntax errors, the reason for
  // empty text and document types. The SYSTEM case must fail for its declaration, not for an
  // unreachable address.
  struct Case {
    const char* text;
    const char* contains;
  } cases[] = {
      {"", "empty"},
      {"<a>", "line 1"},
      {"<a></b>", "line 1"},
      {"<a x='1' x='2'/>", "line 1"},
      {"no xml", "line 1"},
      {"<a/><b/>", "line 1"},
      {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "document type"},
      {"<!DOCTYPE a SYSTEM 'http://example.invalid/a.dtd'><a/>", "document type"},
      {"<a>&undefined;</a>", "line 1"},
      {"<a>\xff\xfe</a>", "line 1"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
    std::string error;
    EXPECT_FALSE(Document::Parse(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.contains), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(XmlDocument, NestingIsBounded) {
  std::string deep;
  // One level over the limit, 257 with kMaxDepth at 256, and properly closed below, so depth is
  // the only ground for refusal.
  for (int i = 0; i < Document::kMaxDepth + 1; ++i) deep += "<a>";
  for (int i = 0; i < Document::kMaxDepth + 1; ++i) deep += "</a>";
  std::string error;
  EXPECT_FALSE(Document::Parse(deep, &error));
  EXPECT_NE(error.find("nested too deep"), std::string::npos) << error;
  // A reader that failed leaves the next parse unharmed.
  EXPECT_TRUE(Document::Parse("<ok/>"));
}

// The parser is kept across documents: what one document declared must not change how the next
// is read. After an XML 1.1 document, whole or broken, a document without declaration is read
// by the 1.0 rules (a DEL in an attribute allowed, NEL no line end).
TEST(XmlDocument, TheVersionOfOneDocumentDoesNotCarryIntoTheNext) {
  const char* const before[] = {
      "<?xml version=\"1.1\"?><a/>", "\xEF\xBB\xBF<?xml version=\"1.1\" encoding=\"UTF-8\"?><a/>",
      "<?xml version=\"1.1\"?><a",                  // fails after the declaration
      "<?xml version=\"1.1\" unknown=\"x\"?><a/>",  // fails inside the declaration
  };
  // Tells the two rule sets apart: under 1.1 the raw 7F would be refused, and C2 85 would count as
  // a line end and come back as a space.
  const std::string next = "<a v=\"x\x7Fy\xC2\x85z\"/>";
  for (const char* first : before) {
    (void)Document::Parse(first);
    std::string error;
    const std::optional<Document> doc = Document::Parse(next, &error);
    ASSERT_TRUE(doc) << first << " -> " << error;
    EXPECT_EQ(doc->Root()->AttributeOr("v"), "x\x7Fy\xC2\x85z") << first;
  }
  EXPECT_TRUE(Document::Parse("<?xml version=\"1.1\"?><a v=\"&#x7F;\"/>")) << "1.1 documents still read";
}

TEST(XmlDocument, EscapeKeepsEveryTextReadableAsWritten) {
  EXPECT_EQ(Escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(Escape("t\tn\nr\r"), "t&#9;n&#10;r&#13;");
  // The control character and the stray byte each become one "?", so the neighbouring letters
  // stay.
  EXPECT_EQ(Escape(std::string("x\x01y\xff", 4)), "x?y?");
  EXPECT_EQ(Escape("\xC3\xA4\xE2\x82\xAC"), "\xC3\xA4\xE2\x82\xAC");

  Element e("e");
  // Written raw, the tab and line ends would turn into spaces in the attribute, and the CR LF pair
  // into a single LF in the text. Only character references bring both back unchanged.
  const std::string awkward = "  \"<$SLOT>\"\t\r\n&\xC2\xB0 ";
  e.SetAttribute("v", awkward);
  e.AppendText(awkward);
  const Document back = MustParse(e.ToText());
  EXPECT_EQ(back.Root()->AttributeOr("v"), awkward);
  EXPECT_EQ(back.Root()->Text(), awkward);
}

TEST(XmlDocument, WrittenTreeReadsBackEqual) {
  const Document doc =
      MustParse("<?xml version='1.0' encoding='ISO-8859-1'?><r a='1' b='\xe4'>x<c/>y<d e=''>z</d></r>");
  EXPECT_EQ(doc.Root()->AttributeOr("b"), "\xC3\xA4");
  const std::string text = doc.ToText();
  // Text pieces are joined and written ahead of the children, so "x<c/>y" becomes "xy<c/>". The
  // input's encoding is not repeated, as the output is UTF-8. The tree read back is still equal,
  // since the first parse had already joined the text.
  EXPECT_EQ(text, "<?xml version=\"1.0\"?><r a=\"1\" b=\"\xC3\xA4\">xy<c/><d e=\"\">z</d></r>");
  EXPECT_EQ(MustParse(text), doc);
}

TEST(XmlDocument, ParsesOnSeveralThreads) {
  std::vector<std::thread> threads;
  // Counted across the threads and checked after all have been joined: 4 threads with 50 parses
  // each make 200.
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        if (auto d = Document::Parse(kRead); d && d->Select("FDT/ReadResponse")) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 200);
}

}  // namespace
}  // namespace kv::xml
