/*
 * Checks how values and tags from a parameter document are turned into what the device model
 * takes. XML fragments, written by hand or by clsXmlConverter, go through ValueOf into
 * ReadFdtVariantValue, and Text turns the result into a short string with the variant type in
 * front, so that one table can check type and value together. The remaining tests cover the
 * recognition of the password mask and the fitting of a tag to the character set and length of its
 * kind.
 */
#include <gtest/gtest.h>

#include "fdtbusiness/fdtxml/ParameterValues.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "platform/xml/XmlDocument.h"

using namespace kv::fdtbusiness;

namespace {

// The value of a document holding one fdt:DtmVariable with that fdt:Variant content.
std::optional<Variant> ValueOf(const std::string& variant) {
  const auto doc =
      kv::xml::Document::Parse("<fdt:DtmVariable name=\"V\"><fdt:Value>" + variant + "</fdt:Value></fdt:DtmVariable>");
  EXPECT_TRUE(doc) << variant;
  return doc ? ReadFdtVariantValue(*doc->Root()) : std::nullopt;
}

std::string Number(const char* type, const char* number) {
  return std::string("<fdt:Variant dataType=\"") + type + "\"><fdt:NumberData number=\"" + number +
         "\"/></fdt:Variant>";
}

// Keeps three outcomes apart: "none" for no value at all, "null" for a value that is VT_NULL, and
// "type:text" for the rest, where 2 is VT_I2, 3 is VT_I4, 5 is VT_R8 and 8 is VT_BSTR. The type is
// noted before ChangeType, which overwrites it, and the work is done on a copy so that the
// argument stays as it was.
std::string Text(const std::optional<Variant>& v) {
  if (!v) return "none";
  Variant copy = *v;
  if (copy.Type() == VT_NULL) return "null";
  const VARTYPE type = copy.Type();
  if (FAILED(copy.ChangeType(VT_BSTR))) return "?";
  return std::to_string(type) + ":" + copy.Bstr();
}

}  // namespace

TEST(ParameterValues, ValuesByDataType) {
  // Index 4 appears twice to show that the bits are combined by OR: adding would count it twice.
  // The entry without an index contributes nothing, and the high bit forces a 32-bit result where
  // smaller numbers come back as 16-bit values.
  const std::string bits =
      "<fdt:Variant dataType=\"bitEnumerator\"><fdt:BitEnumeratorVariable><fdt:BitVariable>\r\n\t" +
      clsXmlConverter::xmlConvertEnumeratorEntry(1, "Low", "") + "\r\n\t" +
      clsXmlConverter::xmlConvertEnumeratorEntry(4, "Fault", "") + "\r\n\t" +
      clsXmlConverter::xmlConvertEnumeratorEntry(4, "Again", "") + "\r\n\t" +
      clsXmlConverter::xmlConvertEnumeratorEntry(INT32_MIN, "High bit", "") +
      "<fdt:EnumeratorEntry name=\"no index\"/></fdt:BitVariable>\r\n\t<fdt:BitEnumeratorEntries>"
      "<fdt:EnumeratorEntry index=\"2\"/></fdt:BitEnumeratorEntries></fdt:BitEnumeratorVariable></fdt:Variant>";
  // A missing element and a missing attribute differ: a float variant without NumberData has no
  // value, one with an empty NumberData is null. Floating-point text is read as far as it makes a
  // number, so " -2.5e3kg" gives -2500 and "abc" gives 0, whereas integer text that does not
  // convert is kept as a string.
  const std::pair<std::string, std::string> cases[] = {
      {Number("int", "-5"), "2:-5"},
      {Number("unsigned", "40000"), "8:40000"},  // beyond 16 bits: the text
      {Number("index", "x1"), "8:x1"},
      {Number("float", "1.5"), "5:1.5"},
      {Number("double", " -2.5e3kg"), "5:-2500"},
      {Number("float", "abc"), "5:0"},
      {"<fdt:Variant dataType=\"float\"><fdt:NumberData/></fdt:Variant>", "null"},
      {"<fdt:Variant dataType=\"float\"></fdt:Variant>", "none"},
      {"<fdt:Variant dataType=\"ascii\"><fdt:StringData string=\"a&lt;b\"/></fdt:Variant>", "8:a<b"},
      {"<fdt:Variant dataType=\"ascii\"></fdt:Variant>", "none"},
      {"<fdt:Variant dataType=\"date\"><fdt:TimeData time=\"2005-01-31\"/></fdt:Variant>", "8:2005-01-31"},
      {"<fdt:Variant dataType=\"binary\"><fdt:BinaryVariable binData=\"0A0B\"/></fdt:Variant>", "8:0A0B"},
      {"<fdt:Variant dataType=\"Float\"><fdt:NumberData number=\"1\"/></fdt:Variant>", "none"},  // case counts
      {"<fdt:Variant dataType=\"enumerator\"><fdt:EnumeratorVariable>\r\n\t<fdt:Variable>\r\n\t"
       "<fdt:EnumeratorEntry index=\"2\" name=\"Off\"/></fdt:Variable></fdt:EnumeratorVariable></fdt:Variant>",
       "2:2"},
      {"<fdt:Variant dataType=\"enumerator\"><fdt:EnumeratorVariable><fdt:Variable><fdt:EnumeratorEntry/>"
       "</fdt:Variable></fdt:EnumeratorVariable></fdt:Variant>",
       "none"},
      {bits, "3:-2147483643"},  // 1 | 4 | the high bit, the list of possible entries not counted
  };
  for (const auto& [variant, expected] : cases) EXPECT_EQ(Text(ValueOf(variant)), expected) << variant;
  EXPECT_FALSE(ValueOf("<x/>"));
}

// Ties the reader to the writer: a change of the fragment format on one side alone fails here. The
// string holds quotes and angle brackets, so it also checks that escaping and parsing cancel each
// other out.
TEST(ParameterValues, TheWritersOwnFragmentsReadBack) {
  const std::string entry = clsXmlConverter::xmlConvertEnumeratorEntry(1, "On", "");
  const std::string fragments[] = {
      "<fdt:Variant dataType=\"int\">" + clsXmlConverter::xmlConvertNumberData(Variant(int32_t{-7})) + "</fdt:Variant>",
      "<fdt:Variant dataType=\"ascii\">" + clsXmlConverter::xmlConvertStringData("PT \"1\" / <2>") + "</fdt:Variant>",
      "<fdt:Variant dataType=\"enumerator\"><fdt:EnumeratorVariable>" +
          clsXmlConverter::xmlConvertVariable(1, "On", "") + "</fdt:EnumeratorVariable></fdt:Variant>",
  };
  const char* expected[] = {"2:-7", "8:PT \"1\" / <2>", "2:1"};
  for (std::size_t i = 0; i < std::size(fragments); ++i) EXPECT_EQ(Text(ValueOf(fragments[i])), expected[i]);
}

// The mask has to match as a whole. Seven asterisks are taken as an ordinary value, and so is
// Null.
TEST(ParameterValues, TheMaskOfAPasswordIsNoValue) {
  EXPECT_TRUE(IsMaskedPassword(Variant(kPasswordMask)));
  EXPECT_FALSE(IsMaskedPassword(Variant("*******")));
  EXPECT_FALSE(IsMaskedPassword(Variant::Null()));
}

TEST(ParameterValues, TagsAreFittedToTheDeviceEncoding) {
  struct Case {
    const char* tag;
    int32_t kind;
    int32_t size;
    const char* fitted;
  };
  // Kinds 7 and 8 turn letters to upper case, replace characters outside their set by "?" and cut
  // the tag to the given size. With size 2, "abc" becomes "AB".
  const Case cases[] = {
      {"pt-101 a", 7, 32, "PT-101 A"},
      {"0123456789012345678901234567890123456789", 7, 32, "01234567890123456789012345678901"},
      {"abc", 7, 2, "AB"},
      {"a~{b", 7, 10, "A~{B"},
      {"a~{b", 8, 10, "A??B"},            // packed: blank to "_" only
      {"x\xC3\xA4y\tz", 7, 10, "X?Y?Z"},  // ä is one character
      {"tag", 2, 1, "tag"},               // other kinds keep the tag
      {"", 7, 32, ""},
  };
  for (const Case& c : cases) {
    const auto fitted = FitTag(c.tag, c.kind, c.size);
    ASSERT_TRUE(fitted) << c.tag;
    EXPECT_EQ(*fitted, c.fitted) << c.tag;
  }
  EXPECT_FALSE(FitTag(std::string(300, 'a'), 7, 300)) << "more than 255 characters";
  // The limit of 255 applies after cutting: the same 300 characters pass when the size brings them
  // down to 255.
  EXPECT_TRUE(FitTag(std::string(300, 'a'), 7, 255));
}
