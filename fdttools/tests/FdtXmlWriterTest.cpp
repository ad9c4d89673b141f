// The element writers of the FDT documents on variables made in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDVariable.h"
#include "fdttools/FdtXmlWriter.h"
#include "platform/xml/XmlDocument.h"

namespace {

using namespace kv::fdttools;

// Builds a variable with no engine behind it, from a fixed item id, a type and a value. Unit,
// ranges, help and label stay unset, so a test sees only the elements it asks for.
std::unique_ptr<CDDVariable> MakeVariable(enumDDVariableType kind, const CDDCommonVariant& value,
                                          const char* name = "P") {
  auto v = std::make_unique<CDDVariable>(CDDDefinition(7, CStrPP(name), i_ddoKVariableDef));
  v->putTypeInfo(CDDType(kind));
  v->putValue(value);
  return v;
}

// The writer's text after `write`, checked to be well-formed inside a root element.
template <class Write>
std::string Written(Write&& write, const char* language = "en") {
  // Each call gets a new writer because the text accumulates in it. There is no package
  // information, so the elements tested this way must do without it.
  FdtXmlWriter w(nullptr, language, "/pkg/device");
  write(w);
  std::string error;
  // The root element lets an empty text or several sibling elements pass as one document.
  EXPECT_TRUE(kv::xml::Document::Parse("<r>" + w.Text() + "</r>", &error)) << error << "\n" << w.Text();
  return w.Text();
}

TEST(FdtXmlWriterTest, AFloatVariableHoldsOnlyItsValue) {
  auto v = MakeVariable(ddvTFloat, CDDCommonVariant(12.5));
  // The text is compared whole, so an added label, unit or range element would fail here.
  EXPECT_EQ(Written([&](FdtXmlWriter& w) { w.DtmVariable(*v); }),
            "<fdt:DtmVariable name=\"P\"><fdt:Value writeAccess=\"1\"><fdt:Variant dataType=\"float\">"
            "<fdt:NumberData number=\"12.5\"/></fdt:Variant></fdt:Value></fdt:DtmVariable>");
}

TEST(FdtXmlWriterTest, AccessAttributesFollowTheHandling) {
  struct Case {
    bool read, write;
    const char* attributes;
  } cases[] = {
      {true, true, " writeAccess=\"1\""},
      {true, false, ""},
      {false, true, " readAccess=\"0\" writeAccess=\"1\""},
      {false, false, " readAccess=\"0\""},
  };
  // Only departures from readable and not writable are written: readAccess appears as "0" when
  // reading is off, writeAccess as "1" when writing is on. A variable that is readable but not
  // writable therefore has no attribute at all.
  for (const Case& c : cases) {
    auto v = MakeVariable(ddvTInt, CDDCommonVariant(3));
    v->putHandling(ddvhTRead, c.read);
    v->putHandling(ddvhTWrite, c.write);
    EXPECT_EQ(Written([&](FdtXmlWriter& w) { w.Value(*v); }),
              std::string("<fdt:Value") + c.attributes +
                  "><fdt:Variant dataType=\"int\"><fdt:NumberData number=\"3\"/></fdt:Variant></fdt:Value>");
  }
}

TEST(FdtXmlWriterTest, EscapingPerCodePoint) {
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"<Temp>", "&lt;Temp&gt;"},
      {"\xC2\xB0"
       "C",
       "&#176;C"},
      {"a\tb\nc", "a b c"},
      {"x\"&'/=y", "x&quot;&amp;&apos;&#47;&#61;y"},
      {"\xE2\x82\xAC 5", "&#8364; 5"},
      {"\xF0\x9F\x98\x80", "&#128512;"},
      {"\xB0", "&#176;"},  // a byte that is no UTF-8 stands for itself
      {"\xEF\xBF\xBF", " "},
  };
  // Characters beyond ASCII become decimal references to the whole code point: E2 82 AC is U+20AC,
  // written as 8364, and the four bytes F0 9F 98 80 give the single number 128512. Tabs and line
  // feeds become blanks, and so does U+FFFF, which XML 1.0 does not allow even as a reference.
  for (const Case& c : cases) EXPECT_EQ(EscapeText(c.text), c.escaped) << c.text;
  auto v = MakeVariable(ddvTASCII, CDDCommonVariant("<Temp>"));
  // The label carries its translations after bars, here a default text and a German one. The
  // literal is split after B0 because the following C would otherwise be read as another hex
  // digit.
  v->putLabel(
      CStrPP("<Temp> \xC2\xB0"
             "C|de|Temperatur"));
  const std::string doc = Written([&](FdtXmlWriter& w) { w.DocumentVariable(*v); });
  EXPECT_NE(doc.find("fdt:name=\"&lt;Temp&gt; &#176;C\""), std::string::npos) << doc;
  // Same variable, but a writer for "de", which picks the German part of the label.
  EXPECT_NE(Written([&](FdtXmlWriter& w) { w.DocumentVariable(*v); }, "de").find("fdt:name=\"Temperatur\""),
            std::string::npos);
}

TEST(FdtXmlWriterTest, Classification) {
  struct Case {
    const char* description;
    const char* classification;
  } cases[] = {
      {"pressure transmitter", "pressure"}, {"Pressure", "dtmSpecific"}, {"", "dtmSpecific"},
      {"   flow  meter", "flow"},           {"low", "dtmSpecific"},      {"analogInput", "analogInput"},
  };
  // The first word decides, after leading blanks, and must match a known word entirely and in the
  // same case. "Pressure" fails on its capital, and "low" is not accepted as a part of "flow".
  // Everything else becomes "dtmSpecific".
  for (const Case& c : cases) EXPECT_EQ(Classification(c.description), c.classification) << c.description;
}

// Packs the given bytes into a double, first byte at the lowest address and the rest zero, because
// time values travel as the raw bytes of a double. The number itself has no meaning. At most eight
// bytes fit.
double FromBytes(std::initializer_list<uint8_t> bytes) {
  uint8_t b[8] = {};
  std::copy(bytes.begin(), bytes.end(), b);
  double d = 0;
  std::memcpy(&d, b, sizeof d);
  return d;
}

TEST(FdtXmlWriterTest, TimeTexts) {
  // Day 5, month 1 and the years since 1900: 124 gives 2024.
  EXPECT_EQ(TimeText(ddvTDate, FromBytes({5, 1, 124})), "2024-01-05");
  // The first four bytes are a little-endian count, 0x2710 = 10000, and the fifth is the 3 written
  // in front with two digits.
  EXPECT_EQ(TimeText(ddvTTime, FromBytes({0x10, 0x27, 0, 0, 3})), "03,10000");
  // The fifth byte is signed, so FF reads as -1. The count 7 is padded to four digits.
  EXPECT_EQ(TimeText(ddvTDuration, FromBytes({7, 0, 0, 0, 0xFF})), "-1:0007");
  // E8 03 is 1000, followed by minute 30 and hour 14. 0x65 holds two fields: the low five bits
  // give day 5, the high three bits give weekday 3, "wed". Month 6 and year 124 complete the date.
  EXPECT_EQ(TimeText(ddvTDateAndTime, FromBytes({0xE8, 0x03, 30, 14, 0x65, 6, 124})), "05-06-2024 wed 14:30,1000");
  // A type that is no time gives an empty text and no error.
  EXPECT_EQ(TimeText(ddvTInt, 1.0), "");
  auto v = MakeVariable(ddvTDate, CDDCommonVariant(FromBytes({5, 1, 124})));
  EXPECT_EQ(Written([&](FdtXmlWriter& w) { w.VariantElement(*v); }),
            "<fdt:Variant dataType=\"date\"><fdt:TimeData time=\"2024-01-05\"/></fdt:Variant>");
}

// A variable with the bits 1, 2 and 4 described, of which only bit 4 has a status class. The value
// chooses which of them are set.
std::unique_ptr<CDDVariable> BitVariable(int32_t value) {
  auto v = MakeVariable(ddvTBitEnumerator, CDDCommonVariant(value), "STATUS");
  auto* set = new CDDBitEnumeratorSet();
  for (int32_t bit : {1, 2, 4}) {
    CDDBitEnumerator e(bit);
    e.putDescription(CStrPP(("bit" + std::to_string(bit)).c_str()));
    e.putHelp(CStrPP("help"));
    // The hardware class is what makes the documentation flag bit 4 as "error" below, while the
    // other two read "ok".
    if (bit == 4) {
      CDDStatusClass hardware;
      hardware.putOther(ddsoTHardware, true);
      e.putStatusClass(hardware);
    }
    set->Add(e);
  }
  v->getTypeInfo()->setBitEnumeratorSet(set);
  return v;
}

TEST(FdtXmlWriterTest, BitEnumerations) {
  // 0x05 is 4 + 1, so bits 1 and 4 are set and bit 2 is clear.
  auto v = BitVariable(0x05);
  const std::string value = Written([&](FdtXmlWriter& w) { w.BitVariable(*v); });
  EXPECT_EQ(value,
            "<fdt:BitVariable><fdt:EnumeratorEntry index=\"1\" name=\"bit1\" descriptor=\"help\"/>"
            "<fdt:EnumeratorEntry index=\"4\" name=\"bit4\" descriptor=\"help\"/></fdt:BitVariable>");
  // BitVariable lists only the set bits, whereas the documentation lists every described bit and
  // tells set from clear by its display value, 1 or 0.
  const auto doc = kv::xml::Document::Parse(Written([&](FdtXmlWriter& w) { w.BitDocumentVariables(*v); }));
  ASSERT_TRUE(doc);
  std::vector<std::string> marks;
  for (const auto* e : doc->SelectAll("DocumentVariables/DocumentVariable"))
    marks.push_back(e->AttributeOr("fdt:name") + "=" + e->AttributeOr("fdt:display") + "/" +
                    e->AttributeOr("fdt:statusFlag"));
  EXPECT_EQ(marks, (std::vector<std::string>{"bit1=1/ok", "bit2=0/ok", "bit4=1/error"}));
  // The whole value with every entry of the type.
  EXPECT_NE(Written([&](FdtXmlWriter& w) { w.DtmVariable(*v); }).find("<fdt:BitEnumeratorEntries>"), std::string::npos);
}

TEST(FdtXmlWriterTest, EnumerationsThatCannotBeWritten) {
  auto bits = BitVariable(0);
  // Only the exceptions count here, so the writer is used directly and its text, cut short by the
  // throws, is not read.
  FdtXmlWriter w(nullptr, "en", "");
  try {
    w.BitVariable(*bits);
    // Reached only when nothing was thrown. FAIL ends the test at once.
    FAIL();
  } catch (const EDDXMLException& e) {
    EXPECT_EQ(e.getErrorNumber(), 4096u);
    // The source names the element that would have been left without entries.
    EXPECT_EQ(e.getErrorSource().str(), "<fdt:BitEnumeratorEntries/>");
    EXPECT_EQ(e.getErrorDescription().str(), "Should be 1 or more");
  }
  // The value 9 has no entry in a set that describes only 1, so there is no name to write.
  auto v = MakeVariable(ddvTEnumerator, CDDCommonVariant(9));
  CDDEnumeratorSet set;
  CDDEnumerator one(1);
  one.putDescription(CStrPP("one"));
  set.Add(one);
  v->getTypeInfo()->putEnumeratorSet(set);
  try {
    w.DtmVariable(*v);
    FAIL();
  } catch (const EDDXMLException& e) {
    EXPECT_EQ(e.getErrorNumber(), 4097u);
    EXPECT_EQ(e.getErrorDescription().str(), "Cannot found value in the enumerator");
  }
  // An empty enumerator set is refused in the same way as a bit value without set bits.
  EXPECT_THROW(w.EnumeratorEntries(CDDEnumeratorSet()), EDDXMLException);
  // With a value the set knows, the same variable can be written: first the current entry, then
  // the list of the type's entries. No help was given, so the entry has no descriptor.
  v->putValue(CDDCommonVariant(1));
  EXPECT_NE(
      Written([&](FdtXmlWriter& x) {
        x.DtmVariable(*v);
      }).find("<fdt:Variable><fdt:EnumeratorEntry index=\"1\" name=\"one\"/></fdt:Variable><fdt:EnumeratorEntries>"),
      std::string::npos);
}

TEST(FdtXmlWriterTest, UnitsAndRanges) {
  auto v = MakeVariable(ddvTFloat, CDDCommonVariant(1.5));
  v->putConstantUnit(CStrPP("mbar"));
  v->putHelp(CStrPP("Pressure"));
  // This is the highest range index and not a count: 1 means the ranges 0 and 1, hence two Range
  // elements below.
  v->getTypeInfo()->putMaxRangeNo(1);
  v->getTypeInfo()->putMinMaxValue(0, CDDCommonVariant(0.0), CDDCommonVariant(10.0));
  // Range 1 gets an upper limit only, so its lower range must come out without a number.
  v->getTypeInfo()->putMaxValues(1, CDDCommonVariant(20.0));
  const std::string unit = Written([&](FdtXmlWriter& w) { w.Unit(*v); });
  // The constant unit is written as an enumerator entry that takes its name from the unit and its
  // descriptor from the variable's help. The two blanks after the element name are part of the
  // compared text.
  EXPECT_EQ(unit,
            "<fdt:Unit  writeAccess=\"1\"><fdt:EnumeratorVariable><fdt:Variable><fdt:EnumeratorEntry index=\"251\" "
            "name=\"mbar\" descriptor=\"Pressure\"/></fdt:Variable></fdt:EnumeratorVariable></fdt:Unit>");
  const auto doc = kv::xml::Document::Parse(Written([&](FdtXmlWriter& w) { w.DtmVariable(*v); }));
  ASSERT_TRUE(doc);
  const auto ranges = doc->SelectAll("fdt:DtmVariable/fdt:Ranges/fdt:Range");
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0]->Select("fdt:UpperRange/fdt:NumberData")->AttributeOr("number"), "10");
  EXPECT_FALSE(ranges[1]->Select("fdt:LowerRange/fdt:NumberData"));
  // The unit belongs to the variable but is repeated inside a range, even one that lacks a limit.
  EXPECT_TRUE(ranges[1]->Select("fdt:Unit"));

  // Without unit: the empty unit; a range that fails is left out and the ranges end.
  auto plain = MakeVariable(ddvTInt, CDDCommonVariant(1));
  EXPECT_NE(Written([&](FdtXmlWriter& w) {
              w.Unit(*plain);
            }).find("<fdt:EnumeratorVariable><fdt:Variable/></fdt:EnumeratorVariable>"),
            std::string::npos);
  // Highest index 0, so one range is attempted.
  plain->getTypeInfo()->putMaxRangeNo(0);
  plain->putUnitVariable(CDDDefinition(8, CStrPP("UNIT"), i_ddoKVariableDef));  // no engine to read it
  // The failed range leaves no partial text behind, and the surrounding element is still closed,
  // which keeps the document well-formed.
  EXPECT_EQ(Written([&](FdtXmlWriter& w) { w.Ranges(*plain); }), "<fdt:Ranges  writeAccess=\"1\"></fdt:Ranges>");
}

TEST(FdtXmlWriterTest, StatusInformationAndFlags) {
  CDDResponseCodeSet codes;
  // The kind set on each code decides both the entry's name, "Warning" or "Error", and the flag.
  // The negative code checks that the sign survives lookup and output.
  CDDResponseCode warning(5), error(6), negative(-3);
  warning.putKind(ddrcTDATA_ENTRY_WARNING);
  error.putKind(ddrcTPROCESS_ERROR);
  negative.putKind(ddrcTMISC_WARNING);
  codes.Add(warning);
  codes.Add(error);
  codes.Add(negative);
  CDDResponseCodeSpecifier specifier;
  specifier.putResponseCodeSet(codes);
  // This response brings its own description, which becomes the entry's name in place of a word
  // derived from the kind.
  CDDResponseCode last(12);
  last.putKind(ddrcTSUCCESS);
  last.putDescription(CStrPP("last"));
  struct Case {
    const char* what;
    bool valid;
    int32_t code;
    bool withLast;
    const char* status;  // the StatusInformation element, "" for none
    const char* flag;
  } cases[] = {
      {"invalid", false, 0, false,
       "<fdt:StatusInformation><fdt:EnumeratorEntry index=\"0\" name=\"invalid\"/></fdt:StatusInformation>", "invalid"},
      {"a warning", true, 5, false,
       "<fdt:StatusInformation><fdt:EnumeratorEntry index=\"5\" name=\"Warning\" "
       "descriptor=\"why\"/></fdt:StatusInformation>",
       "warning"},
      {"an error", true, 6, false,
       "<fdt:StatusInformation><fdt:EnumeratorEntry index=\"6\" name=\"Error\" "
       "descriptor=\"why\"/></fdt:StatusInformation>",
       "error"},
      {"a negative code", true, -3, false,
       "<fdt:StatusInformation><fdt:EnumeratorEntry index=\"-3\" name=\"Warning\" "
       "descriptor=\"why\"/></fdt:StatusInformation>",
       "warning"},
      {"an unknown code", true, 99, false, "", "error"},
      {"the last response", true, 0, true,
       "<fdt:StatusInformation><fdt:EnumeratorEntry index=\"12\" name=\"last\"/></fdt:StatusInformation>", "ok"},
      {"nothing", true, 0, false, "", "ok"},
  };
  // The table runs in order of precedence: an invalid variable reports index 0 whatever else is
  // set, then a nonzero error code is looked up among the response codes, and with code 0 the last
  // response is used if there is one. Code 99 is not in the set, so it gives no element but still
  // counts as "error".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new variable for each case, so that a last response or an error code cannot carry over.
    auto v = MakeVariable(ddvTInt, CDDCommonVariant(1));
    v->putValidity(c.valid);
    v->putErrorCode(c.code);
    // Set in every case, but expected in the output only where the error code is found, as the
    // descriptor.
    v->putErrorText(CStrPP("why"));
    v->putResponseCodes(specifier);
    if (c.withLast) v->putLastResponseCode(last);
    EXPECT_EQ(Written([&](FdtXmlWriter& w) { w.StatusInformation(*v); }), c.status);
    // The flag is computed from the variable alone and needs no writer.
    EXPECT_EQ(FdtXmlWriter::StatusFlag(*v), c.flag);
  }
}

}  // namespace
