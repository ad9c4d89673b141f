/*
 * Holds two persistent value classes, each pairing a tagged value with a description and a help
 * text, and derives the keys under which sets store them. Writing and reading mirror each other:
 * the tagged value goes first, then the description, then the help, with nothing in the stream to
 * tell the two texts apart. Reading passes through a shared helper that checks the signature ahead
 * of the tagged value. Each class ends with a self-check that runs copying, assignment, printing
 * and a round trip in turn, and reports failure by an exception.
 */
#include "ddmodel/variables/CDDStringOption.h"

#include <istream>
#include <memory>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/VariableRules.h"

namespace {

// Reads the framed tagged value that both element classes carry first.
void ReadFramedVariant(std::istream& stream, CDDCommonVariant& value, const char* source, const char* text) {
  // The signature is consumed here, so Deserialize starts behind it. A mismatch throws before
  // value is touched, and source and text let the exception name the class that was being read.
  if (ReadInt32(stream) != CDDCommonVariant::ClassType)
    throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, source, text);
  value.Deserialize(stream);
}

}  // namespace

// ---- CDDStringOption ----------------------------------------------------------------------------

CDDStringOption::CDDStringOption() : m_Ident(0) {}

// The parameter is the constructor's own copy, so moving from it leaves the caller's variant
// alone.
CDDStringOption::CDDStringOption(CDDCommonVariant ident) : m_Ident(std::move(ident)) {}

CDDStringOption::CDDStringOption(const CDDStringOption& other) = default;

CDDStringOption::~CDDStringOption() = default;

CDDStringOption& CDDStringOption::operator=(const CDDStringOption& other) {
  if (this != &other) {
    // The base part has to be assigned explicitly in a hand-written operator. A new member must
    // also be added here, in operator==, Write and Read; the defaulted copy constructor picks it
    // up by itself.
    CDDPersistent::operator=(other);
    m_Ident = other.m_Ident;
    m_Description = other.m_Description;
    m_Help = other.m_Help;
  }
  return *this;
}

// Stricter than the set key, which comes from the ident alone: two options with ident "kPa" but
// different help texts share a key and still compare unequal.
bool CDDStringOption::operator==(const CDDStringOption& other) const {
  return VariantsEqual(m_Ident, other.m_Ident) && TextsEqual(m_Description, other.m_Description) &&
         TextsEqual(m_Help, other.m_Help);
}

CStrPP CDDStringOption::ToString(int32_t level) const {
  if (level <= 0) return CStrPP();
  CStrPP text("StringOption{Ident:");
  // The ident gets one level less than the option, so level 2 prints it at level 1, followed by ",
  // Description:Kilopascal, Help:Pressure unit}" for the option built in TestObject.
  text << m_Ident.ToString(level - 1);
  if (level > 1) text << ", Description:" << m_Description << ", Help:" << m_Help;
  text << "}";
  return text;
}

void CDDStringOption::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDStringOption.FromString"); }

void CDDStringOption::ToXML(std::ostream& stream) const {
  stream << "<StringOptionS_ELEMENT";
  // Attributes have to be written before the ">" below closes the start tag; an empty text leaves
  // its attribute out altogether.
  if (m_Description.Len() > 0) ConvertAttribute(stream, "DESCRIPTION", m_Description);
  if (m_Help.Len() > 0) ConvertAttribute(stream, "HELP", m_Help);
  stream << ">";
  m_Ident.ValueToXML(stream);
  stream << "</StringOptionS_ELEMENT>";
}

// The order is the stored format: changing it here without changing Read would swap or misread
// fields.
void CDDStringOption::Write(std::ostream& stream) const {
  m_Ident.Serialize(stream);
  m_Description.Serialize(stream);
  m_Help.Serialize(stream);
}

// Fields are overwritten one after another, so an exception while reading a text leaves the new
// ident already in place.
void CDDStringOption::Read(std::istream& stream) {
  ReadFramedVariant(stream, m_Ident, "CDDStringOption::Deserialize", "CDDStringOption");
  m_Description.Deserialize(stream);
  m_Help.Deserialize(stream);
}

bool CDDStringOption::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDStringOption ...");
  std::unique_ptr<CDDStringOption> option1;
  std::unique_ptr<CDDStringOption> option2;
  std::unique_ptr<CDDStringOption> option3;
  SelfCheckStep(out, "[Opt1 = new CDDStringOption(\"kPa\")]",
                [&] { option1 = std::make_unique<CDDStringOption>(CDDCommonVariant("kPa")); });
  SelfCheckStep(out, "[Opt1->putDescription(\"Kilopascal\")]", [&] { option1->putDescription("Kilopascal"); });
  SelfCheckStep(out, "[Opt1->putHelp(\"Pressure unit\")]", [&] { option1->putHelp("Pressure unit"); });
  SelfCheckStep(out, "[Opt2 = new CDDStringOption(Opt1)]",
                [&] { option2 = std::make_unique<CDDStringOption>(*option1); });
  // Copying and assignment are checked separately because the constructor is defaulted while
  // operator= lists its members by hand.
  SelfCheckRequireEqual(*option2 == *option1);
  SelfCheckStep(out, "[Opt3 = new CDDStringOption()]", [&] { option3 = std::make_unique<CDDStringOption>(); });
  SelfCheckStep(out, "[*Opt3 = *Opt1]", [&] { *option3 = *option1; });
  SelfCheckRequireEqual(*option3 == *option1);
  out << option1->ToString(2) << "\n";

  // Starts with ident 0 and empty texts, differing from option1 in all three fields, so a field
  // that was not restored would make the two unequal.
  CDDStringOption fresh;
  SelfCheckSerialization(out, *option1, fresh);

  SelfCheckStep(out, "[delete Opt3]", [&] { option3.reset(); });
  SelfCheckStep(out, "[delete Opt2]", [&] { option2.reset(); });
  SelfCheckStep(out, "[delete Opt1]", [&] { option1.reset(); });
  return true;
}

CStrPP CDDStringOption_makeKey::make_key(const CDDStringOption& item) { return item.getIdent()->getString(); }

// ---- CDDDedicatedValue --------------------------------------------------------------------------

CDDDedicatedValue::CDDDedicatedValue() = default;

CDDDedicatedValue::CDDDedicatedValue(const CDDCommonVariant& value) : m_Value(value) {}

CDDDedicatedValue::CDDDedicatedValue(const CDDDedicatedValue& other) = default;

CDDDedicatedValue::~CDDDedicatedValue() = default;

CDDDedicatedValue& CDDDedicatedValue::operator=(const CDDDedicatedValue& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Value = other.m_Value;
    m_Description = other.m_Description;
    m_Help = other.m_Help;
  }
  return *this;
}

bool CDDDedicatedValue::operator==(const CDDDedicatedValue& other) const {
  return VariantsEqual(m_Value, other.m_Value) && TextsEqual(m_Description, other.m_Description) &&
         TextsEqual(m_Help, other.m_Help);
}

CStrPP CDDDedicatedValue::ToString(int32_t level) const {
  if (level <= 0) return CStrPP();
  CStrPP text;
  // The two forms differ in spacing as well as content: level 1 begins "VARIANTEX{Variant:" and
  // higher levels "VARIANTEX{Variant: ", so the short text is no prefix of the long one.
  if (level == 1) {
    text << "VARIANTEX{Variant:" << m_Value.ToString(1);
  } else {
    text << "VARIANTEX{Variant: " << m_Value.ToString(1) << ", "
         << "Description: \"" << m_Description << "\", "
         << "Help: \"" << m_Help << "\"";
  }
  text << "}";
  return text;
}

void CDDDedicatedValue::FromString(const CStrPP& /*text*/) {
  throw ECommonException(DD_E_NOTIMPL, "CDDDedicatedValue::FromString", "Not yet implemented.");
}

void CDDDedicatedValue::ToXML(std::ostream& stream) const {
  stream << "<VARIANT_EX";
  if (m_Description.Len() > 0) ConvertAttribute(stream, "Description", m_Description);
  if (m_Help.Len() > 0) ConvertAttribute(stream, "Help", m_Help);
  stream << ">";
  m_Value.ToXML(stream);
  stream << "</VARIANT_EX>";
}

void CDDDedicatedValue::Write(std::ostream& stream) const {
  m_Value.Serialize(stream);
  m_Description.Serialize(stream);
  m_Help.Serialize(stream);
}

// Must follow the order used in Write; the helper takes the signature and the value, leaving the
// stream at the description.
void CDDDedicatedValue::Read(std::istream& stream) {
  ReadFramedVariant(stream, m_Value, "CDDDedicatedValue::Deserialize", "CDDDedicatedValue");
  m_Description.Deserialize(stream);
  m_Help.Deserialize(stream);
}

bool CDDDedicatedValue::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDDedicatedValue ...");
  std::unique_ptr<CDDDedicatedValue> value1;
  std::unique_ptr<CDDDedicatedValue> value2;
  std::unique_ptr<CDDDedicatedValue> value3;
  SelfCheckStep(out, "[Val1 = new CDDDedicatedValue(100.0)]",
                [&] { value1 = std::make_unique<CDDDedicatedValue>(CDDCommonVariant(100.0)); });
  SelfCheckStep(out, "[Val1->putDescription(\"Upper range\")]", [&] { value1->putDescription("Upper range"); });
  SelfCheckStep(out, "[Val1->putHelp(\"Upper range value\")]", [&] { value1->putHelp("Upper range value"); });
  SelfCheckStep(out, "[Val2 = new CDDDedicatedValue(Val1)]",
                [&] { value2 = std::make_unique<CDDDedicatedValue>(*value1); });
  SelfCheckRequireEqual(*value2 == *value1);
  SelfCheckStep(out, "[Val3 = new CDDDedicatedValue()]", [&] { value3 = std::make_unique<CDDDedicatedValue>(); });
  SelfCheckStep(out, "[*Val3 = *Val1]", [&] { *value3 = *value1; });
  SelfCheckRequireEqual(*value3 == *value1);
  out << value1->ToString(2) << "\n";

  CDDDedicatedValue fresh;
  SelfCheckSerialization(out, *value1, fresh);

  SelfCheckStep(out, "[delete Val3]", [&] { value3.reset(); });
  SelfCheckStep(out, "[delete Val2]", [&] { value2.reset(); });
  SelfCheckStep(out, "[delete Val1]", [&] { value1.reset(); });
  return true;
}

// The key is display text, so changing how a variant prints at level 1 changes the keys too.
// Description and help play no part in it.
CStrPP CDDDedicatedValue_makeKey::make_key(const CDDDedicatedValue& item) { return item.getValue()->ToString(1); }
