/*
 * Checks the XML fragments and audit documents that clsXmlConverter makes from variables of the
 * device model. A test builds a variable with Make, shapes its value, type and access, wraps it as
 * the ICDDVariable the converter takes, and compares the resulting text. Most expectations are
 * exact down to blanks and line breaks. Many tests go on changing the variable through the fixture
 * after wrapping it and convert again, so one wrapper serves several cases and the order of the
 * changes within a test matters.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/automation/tests/ModelHeaders.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/shared/WendrakeError.h"

using namespace kv::fdtbusiness;
using kv::ComPtr;

namespace {

// Opening of the audit documents; the schema differs from that of the parameter documents.
constexpr const char* kAuditHeader =
    "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMAuditTrailSchema.xml\" "
    "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";

// Holds the variable under test. Make comes first, then the changes to the value or type, then
// Wrap; a further Make starts a new variable and leaves earlier wrappers with theirs.
class XmlConverterTest : public automationtest::AutomationTest {
protected:
  // A model variable of a kind with a name; the test shapes it, then wraps it.
  CDDVariable& Make(enumDDVariableType kind, const char* name = "VAR") {
    // The variable is allocated with new and not deleted by the fixture. After Wrap the tests
    // still change it through variable_, so the wrapper has to be held as long as that goes on.
    variable_ = new CDDVariable(CDDDefinition(7, CStrPP(name), i_ddoKVariableDef));
    variable_->putTypeInfo(CDDType(kind));
    return *variable_;
  }
  // Gives access to the type that belongs to the current variable, so changes made here show in
  // the next conversion.
  CDDType& Type() { return *variable_->getTypeInfo(); }
  ComPtr<ICDDVariable> Wrap() { return Own<ICDDVariable>(variable_); }

  // Each item is value, description and help. An empty help text leads to an entry without a
  // descriptor attribute.
  static CDDEnumeratorSet Enumerators(std::initializer_list<std::tuple<int32_t, const char*, const char*>> items) {
    CDDEnumeratorSet set;
    for (const auto& [value, description, help] : items) {
      CDDEnumerator e(value);
      e.putDescription(CStrPP(description));
      e.putHelp(CStrPP(help));
      set.Insert(e);
    }
    return set;
  }
  // Three single bits with the values 1, 2 and 4, so a value such as 5 stands for Low and Fault
  // with High left out.
  static CDDBitEnumeratorSet Bits() {
    CDDBitEnumeratorSet set;
    const std::pair<int32_t, const char*> items[] = {{1, "Low"}, {2, "High"}, {4, "Fault"}};
    for (const auto& [mask, description] : items) {
      CDDBitEnumerator b(mask);
      b.putDescription(CStrPP(description));
      set.Insert(b);
    }
    return set;
  }

  // Null until the first Make, and Type and Wrap need it set. It points to the variable made last,
  // while older wrappers refer to earlier ones.
  CDDVariable* variable_ = nullptr;
};

// Lets a test expect whatever the model displays without spelling out its number format.
std::string Display(ICDDVariable* v) {
  std::string text;
  EXPECT_EQ(v->get_DisplayString(&text), S_OK);
  return text;
}

}  // namespace

TEST_F(XmlConverterTest, NumberValuesAndTheirAccess) {
  Make(ddvTFloat).putValue(CDDCommonVariant(1.5));
  auto v = Wrap();
  EXPECT_EQ(clsXmlConverter::xmlConvertValue(v.Get()),
            "<fdt:Value  writeAccess=\"1\"><fdt:Variant dataType=\"float\"><fdt:NumberData number=\"1.5\"/>"
            "</fdt:Variant></fdt:Value>");
  // The flags are taken away one after the other. A writable variable carries writeAccess="1", one
  // that can just be read carries no attribute, and one with neither right carries readAccess="0".
  variable_->putHandling(ddvhTWrite, false);
  EXPECT_EQ(clsXmlConverter::xmlConvertValue(v.Get()).substr(0, 12), "<fdt:Value >");
  variable_->putHandling(ddvhTRead, false);
  EXPECT_EQ(clsXmlConverter::xmlConvertValue(v.Get()).substr(0, 27), "<fdt:Value  readAccess=\"0\">");
}

TEST_F(XmlConverterTest, AValueWithoutNumberTextFallsBackToTheDisplayString) {
  // Infinity cannot be written as number data. The variant comes out empty, and the value element
  // then shows the display string in its place.
  Make(ddvTDouble).putValue(CDDCommonVariant(std::numeric_limits<double>::infinity()));
  auto v = Wrap();
  EXPECT_EQ(clsXmlConverter::xmlConvertVariant(v.Get()), "");
  EXPECT_EQ(clsXmlConverter::xmlConvertValue(v.Get()),
            "<fdt:Value  writeAccess=\"1\"><fdt:Display string=\"" + Display(v.Get()) + "\"/></fdt:Value>");
}

TEST_F(XmlConverterTest, StringsDatesAndTypeNames) {
  Make(ddvTASCII, "TAG").putValue(CDDCommonVariant("a<b"));
  auto v = Wrap();
  EXPECT_EQ(clsXmlConverter::xmlConvertVariant(v.Get()),
            "<fdt:Variant dataType=\"ascii\"><fdt:StringData string=\"a&lt;b\"/></fdt:Variant>");
  // The number counts days from 1899-12-30, so 38383 is 2005-01-31. The fraction is the time of
  // day and is dropped: 0.5 is noon of day 0 and gives just the date.
  EXPECT_EQ(clsXmlConverter::xmlConvertTimeData(38383.5833), "<fdt:TimeData time=\"2005-01-31\"/>");
  EXPECT_EQ(clsXmlConverter::xmlConvertTimeData(0.5), "<fdt:TimeData time=\"1899-12-30\"/>");
  // Kinds without a name in the schema, and numbers outside the range such as -1, give an empty
  // string instead of an error.
  const std::pair<int32_t, const char*> names[] = {
      {0, "float"}, {3, "unsigned"},     {5, "bitEnumerator"}, {8, "packedAscii"}, {10, "bitString"}, {11, ""},
      {13, ""},     {16, "dateAndTime"}, {17, "duration"},     {18, ""},           {-1, ""}};
  for (const auto& [kind, name] : names) EXPECT_EQ(clsXmlConverter::ConvertTypeToString(kind), name) << kind;
}

// A variable is masked when its kind is password, or when it is a text kind whose name points to a
// password. The name alone is not enough: a bit string called PASSWORD is shown. PASS_CODE shows
// that "PASS" in a name does not suffice either.
TEST_F(XmlConverterTest, PasswordsAreMasked) {
  struct Case {
    enumDDVariableType kind;
    const char* name;
    bool masked;
  };
  const Case cases[] = {{ddvTPassword, "CODE", true},
                        {ddvTASCII, "UserPassword", true},
                        {ddvTPackedASCII, "DEVICE_PASSWD", true},
                        {ddvTASCII, "PASS_CODE", false},
                        {ddvTBitString, "PASSWORD", false}};
  for (const Case& c : cases) {
    Make(c.kind, c.name).putValue(CDDCommonVariant("secret"));
    auto v = Wrap();
    const std::string text = clsXmlConverter::xmlConvertVariant(v.Get());
    // Both directions are checked: a masked text must not hold the secret, and an unmasked one
    // must still show it.
    EXPECT_EQ(text.find("secret") == std::string::npos, c.masked) << c.name << ": " << text;
    EXPECT_EQ(text.find("********") != std::string::npos, c.masked) << c.name;
    // The test that others use to recognise a password has to agree with what the writer masks.
    EXPECT_EQ(IsPasswordVariable(v.Get()), c.masked) << c.name;
  }
}

TEST_F(XmlConverterTest, EnumeratorVariableAndItsFallBacks) {
  // The items are inserted as 1, 2, -1, but the expected list begins with -1. Its index is written
  // as an unsigned 32-bit number, 4294967295.
  const auto set = Enumerators({{1, "On", ""}, {2, "Off", "switched off"}, {-1, "All", ""}});
  Make(ddvTEnumerator).putValue(CDDCommonVariant(1L));
  Type().putEnumeratorSet(set);
  variable_->putHelp(CStrPP("own help"));
  auto v = Wrap();
  const std::string entries =
      "<fdt:EnumeratorEntries>\r\n\t<fdt:EnumeratorEntry index=\"4294967295\" name=\"All\"/>\r\n\t"
      "<fdt:EnumeratorEntry index=\"1\" name=\"On\"/>\r\n\t"
      "<fdt:EnumeratorEntry index=\"2\" name=\"Off\" descriptor=\"switched off\"/>\r\n</fdt:EnumeratorEntries>";
  // The value 1 is in the set, so its own entry is used. In this case no line break stands before
  // the Variable element, unlike in the two fall-backs below.
  EXPECT_EQ(clsXmlConverter::xmlConvertEnumeratorVariable(v.Get()),
            "<fdt:EnumeratorVariable><fdt:Variable>\r\n\t<fdt:EnumeratorEntry index=\"1\" name=\"On\"/></fdt:Variable>"
            "\r\n\t" +
                entries + "\r\n</fdt:EnumeratorVariable>");

  // Not in the set: the default value's entry with the variable's own help.
  variable_->putValue(CDDCommonVariant(9L));
  // The value 9 has no entry, so the default 2 is looked up. The name is Off, but the descriptor
  // is the variable's help and not the "switched off" of the set.
  Type().putDefaultValue(CDDCommonVariant(2L));
  EXPECT_EQ(clsXmlConverter::xmlConvertEnumeratorVariable(v.Get()),
            "<fdt:EnumeratorVariable>\r\n\t<fdt:Variable>\r\n\t<fdt:EnumeratorEntry index=\"2\" name=\"Off\" "
            "descriptor=\"own help\"/></fdt:Variable>\r\n\t" +
                entries + "\r\n</fdt:EnumeratorVariable>");

  // Neither value nor default in the set.
  Type().putDefaultValue(CDDCommonVariant(8L));
  // With 9 and 8 both unknown a fixed entry with index 0 takes the place of the value. The list of
  // possible entries is written all the same.
  EXPECT_EQ(clsXmlConverter::xmlConvertEnumeratorVariable(v.Get()),
            "<fdt:EnumeratorVariable>\r\n\t<fdt:Variable>\r\n\t<fdt:EnumeratorEntry index=\"0\" name=\"unknown\" "
            "descriptor=\"undefine\"/></fdt:Variable>\r\n\t" +
                entries + "\r\n</fdt:EnumeratorVariable>");
}

TEST_F(XmlConverterTest, EnumeratorKindWithoutSetShowsTheDisplayString) {
  Make(ddvTEnumerator).putValue(CDDCommonVariant(1L));
  // Without a set there is nothing to name the value by, so the variant is empty and the value
  // element turns to the display string, as it does for an infinite number.
  Type().setEnumeratorSet(nullptr);
  auto v = Wrap();
  EXPECT_EQ(clsXmlConverter::xmlConvertVariant(v.Get()), "");
  EXPECT_NE(clsXmlConverter::xmlConvertValue(v.Get()).find("<fdt:Display string="), std::string::npos);
}

TEST_F(XmlConverterTest, BitEnumerations) {
  Make(ddvTBitEnumerator).putValue(CDDCommonVariant(5L));
  Type().setBitEnumeratorSet(new CDDBitEnumeratorSet(Bits()));
  auto v = Wrap();
  // 5 is 1 + 4, so Low and Fault are listed and High, which is not set, is left out.
  EXPECT_EQ(clsXmlConverter::xmlConvertBitVariable(v.Get()),
            "<fdt:BitVariable>\r\n\t<fdt:EnumeratorEntry index=\"1\" name=\"Low\"/>\r\n\t"
            "<fdt:EnumeratorEntry index=\"4\" name=\"Fault\"/>\r\n</fdt:BitVariable>");
  // The text form names the cleared bits as well, marked off, in contrast to the XML form above. A
  // value that is not a number raises an error.
  EXPECT_EQ(clsXmlConverter::BitListText(v.Get(), Variant(int32_t{5})), "Low:on | High:off | Fault:on");
  EXPECT_THROW(clsXmlConverter::BitListText(v.Get(), Variant("x")), AutomationError);
  // The variant holds two lists: first the bits that are set, then the possible ones. High appears
  // in the second list although the value does not contain it.
  const std::string all = clsXmlConverter::xmlConvertVariant(v.Get());
  EXPECT_EQ(all.rfind("<fdt:Variant dataType=\"bitEnumerator\"><fdt:BitEnumeratorVariable><fdt:BitVariable>", 0), 0u);
  EXPECT_NE(all.find("</fdt:BitVariable>\r\n\t<fdt:BitEnumeratorEntries>\r\n\t<fdt:EnumeratorEntry index=\"1\" "
                     "name=\"Low\"/>\r\n\t<fdt:EnumeratorEntry index=\"2\" name=\"High\"/>"),
            std::string::npos)
      << all;
  variable_->putValue(CDDCommonVariant(0L));
  // With no bit set the element stays, holding a line break and no entry.
  EXPECT_EQ(clsXmlConverter::xmlConvertBitVariable(v.Get()), "<fdt:BitVariable>\r\n</fdt:BitVariable>");
}

TEST_F(XmlConverterTest, UnitsAndRanges) {
  // Range 1 has no limits: empty limit elements.
  Make(ddvTFloat).putValue(CDDCommonVariant(1.0));
  // Without the write right the unit and range elements carry no access attribute, which is why
  // the expected tags end in a blank.
  variable_->putHandling(ddvhTWrite, false);
  variable_->putConstantUnit(CStrPP("kg"));
  auto v = Wrap();
  const std::string unit =
      "<fdt:Unit ><fdt:EnumeratorVariable><fdt:Variable><fdt:EnumeratorEntry index=\"251\" name=\"kg\"/>"
      "</fdt:Variable></fdt:EnumeratorVariable></fdt:Unit>";
  EXPECT_EQ(clsXmlConverter::xmlConvertUnit(v.Get()), unit);
  // The variable has a unit but no limits yet, and the unit alone does not make a range.
  EXPECT_EQ(clsXmlConverter::xmlConvertRanges(v.Get()), "") << "no ranges";

  // The highest range number is 1, so there are two ranges, 0 and 1. Limits are set for range 0
  // alone, and the unit is repeated in both.
  Type().putMaxRangeNo(1);
  Type().putMinMaxValue(0, CDDCommonVariant(0.0), CDDCommonVariant(100.0));
  EXPECT_EQ(clsXmlConverter::xmlConvertRanges(v.Get()),
            "<fdt:Ranges ><fdt:Range><fdt:LowerRange><fdt:NumberData number=\"0\"/></fdt:LowerRange>"
            "<fdt:UpperRange><fdt:NumberData number=\"100\"/></fdt:UpperRange>" +
                unit + "</fdt:Range><fdt:Range><fdt:LowerRange/><fdt:UpperRange/>" + unit +
                "</fdt:Range></fdt:Ranges>");

  // An empty unit is still written, as index 0 with the name unknown.
  variable_->putConstantUnit(CStrPP(""));
  EXPECT_EQ(clsXmlConverter::xmlConvertUnit(v.Get()),
            "<fdt:Unit ><fdt:EnumeratorVariable><fdt:Variable><fdt:EnumeratorEntry index=\"0\" name=\"unknown\" "
            "descriptor=\"\"/></fdt:Variable></fdt:EnumeratorVariable></fdt:Unit>");
  // The variable unit is used here while the constant unit is empty. It gets the same index 251 as
  // "kg" did, so the name has to be read to tell units apart.
  variable_->putVariableUnit(CStrPP("bar"));
  EXPECT_NE(clsXmlConverter::xmlConvertUnit(v.Get()).find("index=\"251\" name=\"bar\""), std::string::npos);
}

// Walks through the sources of the status in rising priority: the last response code, then the
// error code, then the validity. Each step leaves the earlier settings in place, so it also proves
// that the stronger source wins.
TEST_F(XmlConverterTest, StatusInformation) {
  Make(ddvTFloat).putValue(CDDCommonVariant(1.0));
  CDDResponseCodeSet codes;
  // Code 5 is a warning and code 6 an error. The kind found in this set decides between the names
  // Warning5 and Error6.
  CDDResponseCode warning(5);
  warning.putKind(ddrcTDATA_ENTRY_WARNING);
  codes.Insert(warning);
  CDDResponseCode error(6);
  error.putKind(ddrcTMODE_ERROR);
  codes.Insert(error);
  CDDResponseCodeSpecifier specifier;
  specifier.putResponseCodeSet(codes);
  variable_->putResponseCodes(specifier);
  auto v = Wrap();
  // Converts anew on each call, so it sees the change made just before.
  const auto status = [&] { return clsXmlConverter::xmlConvertStatusInformation(v.Get()); };
  const auto entry = [](const std::string& e) { return "<fdt:StatusInformation>" + e + "</fdt:StatusInformation>"; };

  EXPECT_EQ(status(), "") << "valid, no error, no response";
  CDDResponseCode busy(3);
  busy.putDescription(CStrPP("Busy"));
  variable_->putLastResponseCode(busy);
  // Code 3 is not among the variable's response codes. It is named as an error, and the
  // description comes from the last response itself.
  EXPECT_EQ(status(), entry("<fdt:EnumeratorEntry index=\"3\" name=\"Error3\" descriptor=\"Busy\"/>"));
  // From here the error code hides the response 3. No error text is set yet, so the entry has no
  // descriptor.
  variable_->putErrorCode(5);
  EXPECT_EQ(status(), entry("<fdt:EnumeratorEntry index=\"5\" name=\"Warning5\"/>"));
  variable_->putErrorCode(6);
  variable_->putErrorText(CStrPP("mode & state"));
  EXPECT_EQ(status(), entry("<fdt:EnumeratorEntry index=\"6\" name=\"Error6\" descriptor=\"mode &amp; state\"/>"));
  variable_->putErrorCode(-1);  // not among the codes: no name
  // The index is the negative code less 32768, written as an unsigned 32-bit number: -1 - 32768 =
  // -32769, and 4294967296 - 32769 = 4294934527.
  EXPECT_EQ(status(), entry("<fdt:EnumeratorEntry index=\"4294934527\" name=\"\" descriptor=\"mode &amp; state\"/>"));
  variable_->putErrorCode(std::numeric_limits<int32_t>::min());
  EXPECT_THROW(status(), AutomationError) << "reducing it would overflow";
  // The error code still has the value that raised an error a moment ago. That no error comes now
  // shows that an invalid variable is reported before its error code is looked at.
  variable_->putValidity(false);
  EXPECT_EQ(status(), entry("<fdt:EnumeratorEntry index=\"0\" name=\"Invalid\"/>"));
}

TEST_F(XmlConverterTest, DtmVariableEscapesItsNameAndSubstituteValueNeedsAValue) {
  Make(ddvTInt, "A<&B").putValue(CDDCommonVariant(7L));
  auto v = Wrap();
  EXPECT_EQ(clsXmlConverter::xmlConvertDtmVariable(v.Get()),
            "<fdt:DtmVariable name=\"A&lt;&amp;B\"><fdt:Value  writeAccess=\"1\"><fdt:Variant dataType=\"int\">"
            "<fdt:NumberData number=\"7\"/></fdt:Variant></fdt:Value></fdt:DtmVariable>");
  // Carries just the variant, without the access attributes and the Value element of the fragment
  // above.
  EXPECT_EQ(clsXmlConverter::xmlConvertSubstituteValue(v.Get()),
            "<fdt:SubstituteValue>\r\n\t<fdt:Variant dataType=\"int\"><fdt:NumberData number=\"7\"/></fdt:Variant>"
            "</fdt:SubstituteValue>");

  // This variable never gets a value, so there is nothing to substitute.
  Make(ddvTEUC, "OCT");
  auto euc = Wrap();
  // Caught by hand because number and description are both checked. FAIL reports the case in which
  // no error is raised.
  try {
    clsXmlConverter::xmlConvertSubstituteValue(euc.Get());
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), E_FAIL);
    EXPECT_EQ(e.Description(), "Unbekannter Fehler");
  }
}

TEST_F(XmlConverterTest, AuditTrailDocuments) {
  EXPECT_EQ(clsXmlConverter::xmlAUTAuditTrailFunctionEvents("Reset done"),
            std::string(kAuditHeader) +
                "<AuditTrailEvent><AuditTrailFunctionEvent fdt:display=\"Reset done\"/></AuditTrailEvent></FDT>");

  Make(ddvTFloat, "PV").putValue(CDDCommonVariant(1.0));
  variable_->putConstantUnit(CStrPP("kg"));
  auto v = Wrap();
  // A null old value leaves the display of ChangedFrom empty and writes no unit there. The label
  // is escaped and takes the place of the variable's identifier.
  const std::string document =
      clsXmlConverter::xmlAUTAuditTrailVariableEvents(v.Get(), "Block: <PV>", Variant(2.5), nullptr);
  // This variable has kept its write right, so the unit carries the access attribute that the unit
  // test does not have.
  const std::string unit =
      "<fdt:Unit  writeAccess=\"1\"><fdt:EnumeratorVariable><fdt:Variable><fdt:EnumeratorEntry index=\"251\" "
      "name=\"kg\"/></fdt:Variable></fdt:EnumeratorVariable></fdt:Unit>";
  EXPECT_EQ(document, std::string(kAuditHeader) +
                          "<AuditTrailEvent><AuditTrailVariableEvent fdt:name=\"Block: &lt;PV&gt;\" "
                          "fdt:descriptor=\"Device\"><ChangedFrom><AuditTrailVariable  fdt:display=\"\" "
                          "fdt:statusFlag=\"ok\"></AuditTrailVariable></ChangedFrom><ChangedTo><AuditTrailVariable  "
                          "fdt:display=\"" +
                          Display(v.Get()) + "\" fdt:statusFlag=\"ok\">" + unit +
                          "</AuditTrailVariable></ChangedTo></AuditTrailVariableEvent></AuditTrailEvent></FDT>");

  // An empty label names the identifier; an error code flags both values.
  variable_->putErrorCode(3);
  const std::string flagged = clsXmlConverter::xmlAUTAuditTrailVariableEvents(v.Get(), "", Variant(1.0), nullptr);
  EXPECT_NE(flagged.find("fdt:name=\"PV\""), std::string::npos);
  // Searching the whole document for "ok" covers ChangedFrom and ChangedTo at once.
  EXPECT_EQ(flagged.find("statusFlag=\"ok\""), std::string::npos);

  // Old and new value are both given, and neither may reach the audit document; each side shows
  // the mask instead.
  Make(ddvTPassword, "CODE").putValue(CDDCommonVariant("old"));
  auto password = Wrap();
  const Variant old("old");
  const std::string secret = clsXmlConverter::xmlAUTAuditTrailVariableEvents(password.Get(), "", Variant("new"), &old);
  EXPECT_EQ(secret.find("old\""), std::string::npos);
  EXPECT_EQ(secret.find("new"), std::string::npos);
  EXPECT_NE(secret.find("<ChangedFrom><AuditTrailVariable  fdt:display=\"********\""), std::string::npos) << secret;
  EXPECT_NE(secret.find("<ChangedTo><AuditTrailVariable  fdt:display=\"********\""), std::string::npos) << secret;

  Make(ddvTBitEnumerator, "STATUS").putValue(CDDCommonVariant(0L));
  Type().setBitEnumeratorSet(new CDDBitEnumeratorSet(Bits()));
  auto bits = Wrap();
  // The variable itself holds 0, for which each bit would be off. The expected text therefore has
  // to come from the 5 that is passed in.
  const std::string bitDoc = clsXmlConverter::xmlAUTAuditTrailVariableEvents(bits.Get(), "", Variant(int32_t{5}));
  EXPECT_NE(bitDoc.find("fdt:display=\"Low:on | High:off | Fault:on\""), std::string::npos) << bitDoc;
}
