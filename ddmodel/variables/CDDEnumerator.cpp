/*
 * Implements one enumeration entry: an integer value with a description and a help text. Copying
 * and equality cover all three fields, while the header's ordering and set key use the value
 * alone. Write and Read must keep the same field order.
 */
#include "ddmodel/variables/CDDEnumerator.h"

#include <istream>
#include <memory>
#include <ostream>

#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"

CDDEnumerator::CDDEnumerator() = default;

CDDEnumerator::CDDEnumerator(int32_t value) : m_Value(value) {}

CDDEnumerator::CDDEnumerator(const CDDEnumerator& other) = default;

CDDEnumerator::~CDDEnumerator() = default;

CDDEnumerator& CDDEnumerator::operator=(const CDDEnumerator& other) {
  if (this != &other) {
    // A hand-written assignment does not assign the base by itself, so the base part is handled
    // explicitly.
    CDDPersistent::operator=(other);
    m_Help = other.m_Help;
    m_Description = other.m_Description;
    m_Value = other.m_Value;
  }
  return *this;
}

bool CDDEnumerator::operator==(const CDDEnumerator& other) const {
  // Two entries with value 3 but different descriptions are unequal here, yet neither is less than
  // the other under operator<, which looks only at the value.
  return CStrPP::strCompare(m_Description.ptr(), other.m_Description.ptr()) == 0 &&
         CStrPP::strCompare(m_Help.ptr(), other.m_Help.ptr()) == 0 && m_Value == other.m_Value;
}

CStrPP CDDEnumerator::ToString(int32_t level) const {
  if (level <= 0) return CStrPP();
  CStrPP text("ENUMERATOR{Description:");
  text << m_Description;
  if (level > 1) text << ", Value:" << m_Value << ", Help:" << m_Help;
  text << "}";
  return text;
}

void CDDEnumerator::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDEnumerator.FromString"); }

void CDDEnumerator::ToXML(std::ostream& stream) const {
  // Both texts are escaped because they stand inside quoted attributes. An empty description still
  // gives a LABEL attribute, whereas an empty help text gives none.
  stream << "<ENUMERATED_ELEMENT INTNUMBER = \"" << m_Value << "\" LABEL = \"" << XMLEscape(m_Description) << "\"";
  if (m_Help.Len() > 0) stream << " HELP = \"" << XMLEscape(m_Help) << "\"";
  stream << "/>";
}

void CDDEnumerator::Write(std::ostream& stream) const {
  // The value goes first, then description and help. Read consumes them in this order, which is
  // not the order in which the members are declared.
  WriteInt32(stream, m_Value);
  m_Description.Serialize(stream);
  m_Help.Serialize(stream);
}

void CDDEnumerator::Read(std::istream& stream) {
  m_Value = ReadInt32(stream);
  m_Description.Deserialize(stream);
  m_Help.Deserialize(stream);
}

bool CDDEnumerator::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDEnumerator ...");
  std::unique_ptr<CDDEnumerator> enum1;
  std::unique_ptr<CDDEnumerator> enum2;
  std::unique_ptr<CDDEnumerator> enum3;
  SelfCheckStep(out, "[Enum1 = new CDDEnumerator(3)]", [&] { enum1 = std::make_unique<CDDEnumerator>(3); });
  SelfCheckStep(out, "[Enum1->putDescription(\"Manual\")]", [&] { enum1->putDescription("Manual"); });
  SelfCheckStep(out, "[Enum1->putHelp(\"Operator sets the output\")]",
                [&] { enum1->putHelp("Operator sets the output"); });
  SelfCheckStep(out, "[Enum2 = new CDDEnumerator(Enum1)]", [&] { enum2 = std::make_unique<CDDEnumerator>(*enum1); });
  SelfCheckRequireEqual(*enum2 == *enum1);
  // Starts with value 0 and empty texts, so the assignment has to carry over every field for the
  // next comparison to hold.
  SelfCheckStep(out, "[Enum3 = new CDDEnumerator()]", [&] { enum3 = std::make_unique<CDDEnumerator>(); });
  SelfCheckStep(out, "[*Enum3 = *Enum1]", [&] { *enum3 = *enum1; });
  SelfCheckRequireEqual(*enum3 == *enum1);
  out << enum1->ToString(2) << "\n";

  CDDEnumerator fresh;
  SelfCheckSerialization(out, *enum1, fresh);

  SelfCheckStep(out, "[delete Enum3]", [&] { enum3.reset(); });
  SelfCheckStep(out, "[delete Enum2]", [&] { enum2.reset(); });
  SelfCheckStep(out, "[delete Enum1]", [&] { enum1.reset(); });
  return true;
}
