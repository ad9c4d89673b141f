/*
 * Keeps, copies, compares, prints and streams a record: an item with a definition, label, help
 * text, a list of members and response codes. A member refers to its item through a definition of
 * its own and may carry a variable attached later. The sub-objects are owned through unique
 * pointers and may be absent, so printing, comparing and streaming allow for null. Text and XML
 * output start at the record and pass through two shared helpers into the members and codes.
 * Reading must follow the field order used in writing, since the fields are told apart by position
 * alone.
 */
#include "ddmodel/variables/CDDRecord.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// Nothing uses this object by name; it exists for what its constructor does during static
// initialization, so it must not be removed as unused.
const CDDObjectClassRegistrar<CDDRecord> s_RecordRegistrar;

// A new copy of a variable of whatever class it is (null when there is none).
std::unique_ptr<CDDVariable> CopyVariable(const CDDVariable* source) {
  if (source == nullptr) {
    return nullptr;
  }
  // GetObjectCopy hands over a raw pointer. Holding it here at once means that a copy which turns
  // out not to be a CDDVariable is freed on the early return below.
  std::unique_ptr<CDDObject> copy(source->GetObjectCopy());
  auto* variable = dynamic_cast<CDDVariable*>(copy.get());
  if (variable == nullptr) {
    return nullptr;
  }
  // Both pointers name the same object, so ownership must leave the first before the second takes
  // it; otherwise the object would be deleted twice.
  copy.release();
  return std::unique_ptr<CDDVariable>(variable);
}

// The variables name the same item.
bool SameItem(const CDDVariable& a, const CDDVariable& b) {
  // Two variables that both lack a definition also count as the same item.
  return SameOptional(a.getcDefinition(), b.getcDefinition());
}

}  // namespace

// ---- CDDMember ----------------------------------------------------------------------------------

CDDMember::CDDMember() : m_Definition(std::make_unique<CDDDefinition>()) {}

// The member name has no setter: it changes through construction, assignment or Read. A member set
// uses it as its key.
CDDMember::CDDMember(const CStrPP& ident) : m_Definition(std::make_unique<CDDDefinition>()), m_Ident(ident) {}

// The variable goes through CopyVariable, so an object of a derived class keeps its class.
// m_Definition starts out null and is filled in the body, staying null when the source has none.
CDDMember::CDDMember(const CDDMember& other)
    : CDDPersistent(other),
      m_Help(other.m_Help),
      m_Description(other.m_Description),
      m_Ident(other.m_Ident),
      m_Variable(CopyVariable(other.m_Variable.get())) {
  AssignOwnedCopy(m_Definition, other.m_Definition);
}

// Defined here because the header only forward-declares CDDVariable, and the unique pointer needs
// the complete type to delete it.
CDDMember::~CDDMember() = default;

CDDMember& CDDMember::operator=(const CDDMember& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    AssignOwnedCopy(m_Definition, other.m_Definition);
    AssignOwnedCopy(m_Variable, other.m_Variable);
    m_Ident = other.m_Ident;
    m_Description = other.m_Description;
    m_Help = other.m_Help;
  }
  return *this;
}

bool CDDMember::operator==(const CDDMember& other) const {
  return SameOptional(m_Definition.get(), other.m_Definition.get()) && m_Ident == other.m_Ident &&
         m_Description == other.m_Description && m_Help == other.m_Help;
}

bool CDDMember::operator<(const CDDMember& /*other*/) const { return true; }

void CDDMember::putDefinition(const CDDDefinition& definition) {
  // Putting back the member's own definition keeps the object. Any other argument replaces it, and
  // pointers obtained earlier from getDefinition become invalid.
  if (&definition != m_Definition.get()) {
    m_Definition = std::make_unique<CDDDefinition>(definition);
  }
}

void CDDMember::setDefinition(CDDDefinition* definition) { TakeOwned(m_Definition, definition); }

void CDDMember::setVariable(CDDVariable* variable) {
  // This test must come before the pointer is wrapped below. Otherwise two unique pointers would
  // own one object, and it would be deleted twice.
  if (variable == m_Variable.get()) {
    return;
  }
  std::unique_ptr<CDDVariable> given(variable);  // handed over: freed unless taken
  // The null tests come first because SameItem needs two objects. For example, a member holding
  // the variable of definition 3002 that is given one of definition 3003 keeps its own, and the
  // new one is freed on return.
  if (!m_Variable || !given || SameItem(*m_Variable, *given)) {
    m_Variable = std::move(given);
  }
}

void CDDMember::putVariable(const CDDVariable& variable) {
  // With a matching definition the held object is assigned into rather than replaced, so pointers
  // from getVariable stay valid here, unlike after a successful setVariable.
  if (!m_Variable) {
    m_Variable = std::make_unique<CDDVariable>(variable);
  } else if (m_Variable.get() != &variable && SameItem(*m_Variable, variable)) {
    *m_Variable = variable;
  }
}

CStrPP CDDMember::ToString(int32_t level) const {
  // The level limits the depth. At level 2 the definition is printed at level 1 and the texts
  // follow; at level 1 the definition gets level 0 and the texts are left out.
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("MEMBER{Definition:");
  if (m_Definition) {
    text << m_Definition->ToString(level - 1);
  }
  if (level > 1) {
    text << ", Ident:" << m_Ident << ", Description:" << m_Description << ", Help:" << m_Help;
  }
  text << "}";
  return text;
}

void CDDMember::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDMember.FromString"); }

void CDDMember::ToXML(std::ostream& stream) const {
  // NAME and id are written even when they are empty: a member without a definition gives an empty
  // NAME, while empty description and help texts drop their attributes.
  stream << "<MEMBERS_ELEMENT NAME = \"";
  if (m_Definition) {
    WriteXMLText(stream, m_Definition->getName());
  }
  stream << "\" id = \"";
  WriteXMLText(stream, m_Ident);
  stream << "\"";
  if (m_Description.Len() > 0) {
    ConvertAttribute(stream, CStrPP("DESCRIPTION"), m_Description);
  }
  if (m_Help.Len() > 0) {
    ConvertAttribute(stream, CStrPP("HELP"), m_Help);
  }
  stream << "/>";
}

void CDDMember::Write(std::ostream& stream) const {
  m_Ident.Serialize(stream);
  WriteOptionalObject(stream, m_Definition);
  m_Description.Serialize(stream);
  m_Help.Serialize(stream);
}

// Takes the fields in the order of Write. The variable is not touched, so one attached before
// reading is still there afterwards.
void CDDMember::Read(std::istream& stream) {
  m_Ident.Deserialize(stream);
  ReadOptionalObject(stream, m_Definition);
  m_Description.Deserialize(stream);
  m_Help.Deserialize(stream);
}

bool CDDMember::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDMember ...");
  std::unique_ptr<CDDMember> member1;
  std::unique_ptr<CDDMember> member2;
  std::unique_ptr<CDDMember> member3;
  SelfCheckStep(out, "[Mem1 = new CDDMember(\"PV\")]", [&] {
    member1 = std::make_unique<CDDMember>(CStrPP("PV"));
    member1->putDefinition(CDDDefinition(4711, "primary_value", i_ddoKVariableDef));
    member1->putDescription("Primary value|de|Primärwert");
    member1->putHelp("Measured pressure");
  });
  SelfCheckStep(out, "[Mem2 = new CDDMember(Mem1)]", [&] { member2 = std::make_unique<CDDMember>(*member1); });
  SelfCheckRequireEqual(*member2 == *member1);
  SelfCheckStep(out, "[Mem3 = new CDDMember(); *Mem3 = *Mem1]", [&] {
    member3 = std::make_unique<CDDMember>();
    *member3 = *member1;
  });
  SelfCheckRequireEqual(*member3 == *member1);
  out << member1->ToString(2) << "\n";

  // Starts with an empty name and empty texts, so a field that Write and Read failed to carry
  // could not match member1 by chance.
  CDDMember fresh;
  SelfCheckSerialization(out, *member1, fresh);

  SelfCheckStep(out, "[delete Mem3]", [&] { member3.reset(); });
  SelfCheckStep(out, "[delete Mem2]", [&] { member2.reset(); });
  SelfCheckStep(out, "[delete Mem1]", [&] { member1.reset(); });
  return true;
}

// ---- What a record and a variable list show alike ------------------------------------------------

void MemberGroupToXML(std::ostream& stream, const char* element, const CStrPP& label, const CStrPP& help,
                      const CDDPersistent* members, const CDDPersistent* codes) {
  // The element name is written as it stands, without escaping, so callers must pass a valid XML
  // name. LABEL appears even when the label is empty.
  stream << "<" << element;
  ConvertAttribute(stream, CStrPP("LABEL"), label);
  if (help.Len() > 0) {
    ConvertAttribute(stream, CStrPP("HELP"), help);
  }
  stream << ">";
  if (members != nullptr) {
    members->ToXML(stream);
  }
  if (codes != nullptr) {
    codes->ToXML(stream);
  }
  stream << "</" << element << ">";
}

void AppendMemberGroupText(CStrPP& text, int32_t level, const CDDPersistent* members, const char* codesTag,
                           const CDDPersistent* codes) {
  // Adds to the caller's text and writes no closing brace. For a record printed at level 2 the
  // specifier gets level 1, at which it shows just its kind.
  text << ", Members:";
  if (members != nullptr) {
    text << members->ToString(level - 1);
  }
  text << codesTag;
  if (codes != nullptr) {
    text << codes->ToString(level - 1);
  }
}

// ---- CDDRecord ----------------------------------------------------------------------------------

CDDRecord::CDDRecord()
    : CDDObject(i_ddoKRecordDef),
      m_Members(std::make_unique<CDDMemberList>()),
      m_ResponseCodes(std::make_unique<CDDResponseCodeSpecifier>()) {}

CDDRecord::CDDRecord(const CDDDefinition& definition)
    : CDDObject(definition),
      m_Members(std::make_unique<CDDMemberList>()),
      m_ResponseCodes(std::make_unique<CDDResponseCodeSpecifier>()) {}

CDDRecord::CDDRecord(const CDDRecord& other) : CDDObject(other), m_Help(other.m_Help), m_Label(other.m_Label) {
  AssignOwnedCopy(m_Members, other.m_Members);
  AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
}

// Defined where CDDResponseCodeSpecifier is a complete type, which its unique pointer needs for
// deletion.
CDDRecord::~CDDRecord() = default;

CDDRecord& CDDRecord::operator=(const CDDRecord& other) {
  if (this != &other) {
    // Takes just the definition from the base part instead of using the base assignment, which is
    // how the target keeps its own change state.
    AssignDefinition(other);
    AssignOwnedCopy(m_Members, other.m_Members);
    AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
    m_Label = other.m_Label;
    m_Help = other.m_Help;
  }
  return *this;
}

bool CDDRecord::operator==(const CDDRecord& other) const {
  return SameOptional(m_Members.get(), other.m_Members.get()) &&
         SameOptional(getcDefinition(), other.getcDefinition()) && m_Label == other.m_Label && m_Help == other.m_Help &&
         SameOptional(m_ResponseCodes.get(), other.m_ResponseCodes.get());
}

bool CDDRecord::operator<(const CDDRecord& /*other*/) const { return true; }

// The caller owns the new object and must delete it.
CDDObject* CDDRecord::GetObjectCopy() const { return new CDDRecord(*this); }

CDDRecord* CDDRecord::CastToRecord() { return IsOfKind(i_ddoKRecordDef) ? this : nullptr; }

void CDDRecord::putMembers(const CDDMemberList& members) { AssignOwnedCopy(m_Members, &members); }

// Null leaves the record without a list. Output, comparison and streaming cope with that, but
// getMembers then returns null and callers that add members must test it.
void CDDRecord::setMembers(CDDMemberList* members) { TakeOwned(m_Members, members); }

void CDDRecord::putResponseCodes(const CDDResponseCodeSpecifier& codes) { AssignOwnedCopy(m_ResponseCodes, &codes); }

void CDDRecord::setResponseCodes(CDDResponseCodeSpecifier* codes) { TakeOwned(m_ResponseCodes, codes); }

CStrPP CDDRecord::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("RECORD{Definition:");
  if (getcDefinition() != nullptr) {
    text << getcDefinition()->ToString(level);
  }
  if (level > 1) {
    text << ", Label:" << m_Label << ", Help:" << m_Help;
    AppendMemberGroupText(text, level, m_Members.get(), ", ResponseCodes:", m_ResponseCodes.get());
  }
  text << "}";
  return text;
}

void CDDRecord::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDRecord.FromString"); }

void CDDRecord::ToXML(std::ostream& stream) const {
  MemberGroupToXML(stream, "RECORD", m_Label, m_Help, m_Members.get(), m_ResponseCodes.get());
}

void CDDRecord::WriteObject(std::ostream& stream) const {
  // This order is the stored format. A change here needs the same change in ReadObject, and data
  // already written would no longer fit.
  m_Label.Serialize(stream);
  m_Help.Serialize(stream);
  WriteOptionalObject(stream, m_Members);
  WriteOptionalObject(stream, m_ResponseCodes);
}

void CDDRecord::ReadObject(std::istream& stream) {
  m_Label.Deserialize(stream);
  m_Help.Deserialize(stream);
  ReadOptionalObject(stream, m_Members);
  ReadOptionalObject(stream, m_ResponseCodes);
}

bool CDDRecord::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  // The kind is data inside the definition and does not prove the class of the object, so the cast
  // below is still needed and its result tested.
  if (definition == nullptr || definition->getKind() != i_ddoKRecordDef) {
    return false;
  }
  const auto* record = dynamic_cast<const CDDRecord*>(&other);
  return record != nullptr && *this == *record;
}

bool CDDRecord::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDRecord ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "record_test_xml.xml");
  std::unique_ptr<CDDRecord> record1;
  std::unique_ptr<CDDRecord> record2;
  std::unique_ptr<CDDRecord> record3;
  SelfCheckStep(out, "[Rec1 = new CDDRecord(Def)]", [&] {
    record1 = std::make_unique<CDDRecord>(CDDDefinition(3001, "rec_pv", i_ddoKRecordDef));
    record1->putLabel("Primary value|de|Primärwert");
    record1->putHelp("Value and status of the primary value");
    // This member has a description and no help, the next one help and no description, so the XML
    // shows both optional attributes present and absent.
    CDDMember value(CStrPP("VALUE"));
    value.putDefinition(CDDDefinition(3002, "pv_value", i_ddoKVariableDef));
    value.putDescription("Value");
    CDDMember status(CStrPP("STATUS"));
    status.putDefinition(CDDDefinition(3003, "pv_status", i_ddoKVariableDef));
    status.putHelp("Status of the value");
    record1->getMembers()->Add(value);
    record1->getMembers()->Add(status);
  });
  SelfCheckStep(out, "[Rec2 = new CDDRecord(Rec1)]", [&] { record2 = std::make_unique<CDDRecord>(*record1); });
  SelfCheckRequireEqual(*record2 == *record1);
  SelfCheckStep(out, "[Rec3 = new CDDRecord(); *Rec3 = *Rec1]", [&] {
    record3 = std::make_unique<CDDRecord>();
    *record3 = *record1;
  });
  SelfCheckRequireEqual(*record3 == *record1);
  out << record1->ToString(2) << "\n";

  CDDRecord fresh;
  SelfCheckSerialization(out, *record1, fresh);
  WriteTestXMLDocument(*record1, fileName);

  SelfCheckStep(out, "[delete Rec3]", [&] { record3.reset(); });
  SelfCheckStep(out, "[delete Rec2]", [&] { record2.reset(); });
  SelfCheckStep(out, "[delete Rec1]", [&] { record1.reset(); });
  return true;
}
