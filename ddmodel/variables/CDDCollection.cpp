/*
 * Copies, compares, prints and streams collection items and the chains of item kinds that describe
 * what their members are. A chain is a singly owned linked list: copying, text, XML and streaming
 * pass from each link to the next, while comparison walks the links in a loop. A collection adds a
 * label, a help text, an optional chain and a member set to the definition held by its CDDObject
 * base, and hands the work on to these parts. Either part may be absent, so code that uses one
 * tests for null first. The write and read methods form pairs that must keep the same field order.
 */
#include "ddmodel/variables/CDDCollection.h"

#include <istream>
#include <iterator>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/CDDRecord.h"

namespace {

// Constructed during static initialization, so CDDCollection is registered without an explicit
// call. The object is never used by name, yet removing it would remove the registration.
const CDDObjectClassRegistrar<CDDCollection> s_CollectionRegistrar;

// Both absent, or both present and equal.
// OBJECT_TYPE names of the item kinds 0 to 16.
const char* const kKindNames[] = {
    "VARIABLE", "COMMAND",      "MENU",   "EDIT_DISPLAY",  "METHOD",     "REFRESH",
    "UNIT",     "WRITE_AS_ONE", "ARRAY",  "COLLECTION",    "ITEM_ARRAY", "CONNECTION",
    "BLOCK",    "RECORD",       "DOMAIN", "VARIABLE_LIST", "PROGRAM",
};

}  // namespace

// ---- CDDSubType ---------------------------------------------------------------------------------

CDDSubType::CDDSubType() = default;

CDDSubType::CDDSubType(enumDDObjectKind kind) : m_Kind(kind) {}

CDDSubType::CDDSubType(const CDDSubType& other) : CDDPersistent(other), m_Kind(other.m_Kind) {
  AssignOwnedCopy(m_SubType, other.m_SubType);
}

CDDSubType::~CDDSubType() = default;

CDDSubType& CDDSubType::operator=(const CDDSubType& other) {
  if (this != &other) {
    // The source may be part of this chain (or this part of the source's): copy the source's
    // chain whole before anything here changes.
    std::unique_ptr<CDDSubType> chain;
    // Take a chain Array -> Variable assigned from its own nested link: the source is then an
    // object that m_SubType owns. Copying first also means that a failed allocation leaves the
    // target unchanged.
    if (other.m_SubType) {
      chain = std::make_unique<CDDSubType>(*other.m_SubType);
    }
    CDDPersistent::operator=(other);
    // The kind has to be read before the move below, because that move destroys the old chain and
    // the source may be a link of it.
    m_Kind = other.m_Kind;
    m_SubType = std::move(chain);
  }
  return *this;
}

bool CDDSubType::operator==(const CDDSubType& other) const {
  const CDDSubType* a = this;
  const CDDSubType* b = &other;
  // Both chains advance in step, without recursion. For Array -> Variable against a lone Array,
  // the first pass finds equal kinds, then a points to the Variable link while b is null, and the
  // loop stops.
  while (a != nullptr && b != nullptr) {
    if (a->m_Kind != b->m_Kind) {
      return false;
    }
    a = a->m_SubType.get();
    b = b->m_SubType.get();
  }
  // At least one pointer is null here, so they are equal only when both chains ended together. A
  // chain that is a mere prefix of the other gives false.
  return a == b;
}

bool CDDSubType::operator<(const CDDSubType& /*other*/) const { return true; }

void CDDSubType::putSubType(const CDDSubType& subType) { AssignOwnedCopy(m_SubType, &subType); }

void CDDSubType::setSubType(CDDSubType* subType) {
  // Resetting a unique_ptr to the pointer it already holds would delete the object and keep a
  // dangling pointer. Any other argument must come from new and have no other owner; null drops
  // the nested chain.
  if (subType != m_SubType.get()) {
    m_SubType.reset(subType);
  }
}

CStrPP CDDSubType::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("SUBTYPE{Kind:");
  text << static_cast<int32_t>(m_Kind);
  if (m_SubType) {
    // Each link uses up one level, so the level also limits how much of the chain is shown. Kind 8
    // holding kind 0 gives "SUBTYPE{Kind:8, SubType:SUBTYPE{Kind:0}}" at level 2, but
    // "SUBTYPE{Kind:8, SubType:}" at level 1.
    text << ", SubType:" << m_SubType->ToString(level - 1);
  }
  text << "}";
  return text;
}

void CDDSubType::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDSubType.FromString"); }

const char* CDDSubType::KindName(enumDDObjectKind kind) {
  const int32_t index = static_cast<int32_t>(kind);
  // Read and putKind store a kind without a range check, so the index is tested here before it
  // reaches the table. The table has 17 names: 16 gives "PROGRAM", while -1 and 17 give
  // "UNDEFINED". A new name must stand at the index equal to its kind.
  if (index < 0 || index >= static_cast<int32_t>(std::size(kKindNames))) {
    return "UNDEFINED";
  }
  return kKindNames[index];
}

void CDDSubType::ToXML(std::ostream& stream) const {
  stream << "<SUB_TYPE OBJECT_TYPE = \"" << KindName(m_Kind) << "\"";
  if (m_SubType) {
    stream << ">";
    // The nested link writes its own complete element as content, so an Array of Variables becomes
    // a SUB_TYPE element for "ARRAY" enclosing an empty one for "VARIABLE".
    m_SubType->ToXML(stream);
    stream << "</SUB_TYPE>";
  } else {
    stream << "/>";
  }
}

void CDDSubType::Write(std::ostream& stream) const {
  WriteInt32(stream, static_cast<int32_t>(m_Kind));
  WriteOptionalObject(stream, m_SubType);
}

void CDDSubType::Read(std::istream& stream) {
  m_Kind = static_cast<enumDDObjectKind>(ReadInt32(stream));
  // Each nested frame goes through Deserialize, whose nesting limit bounds the chain.
  ReadOptionalObject(stream, m_SubType);
}

bool CDDSubType::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDSubType ...");
  std::unique_ptr<CDDSubType> sub1;
  std::unique_ptr<CDDSubType> sub2;
  std::unique_ptr<CDDSubType> sub3;
  SelfCheckStep(out, "[Sub1 = new CDDSubType(Array)]", [&] {
    sub1 = std::make_unique<CDDSubType>(i_ddoKArrayDef);
    sub1->setSubType(new CDDSubType(i_ddoKVariableDef));
  });
  SelfCheckStep(out, "[Sub2 = new CDDSubType(Sub1)]", [&] { sub2 = std::make_unique<CDDSubType>(*sub1); });
  SelfCheckRequireEqual(*sub2 == *sub1);
  SelfCheckStep(out, "[Sub3 = new CDDSubType(); *Sub3 = *Sub1]", [&] {
    sub3 = std::make_unique<CDDSubType>();
    *sub3 = *sub1;
  });
  SelfCheckRequireEqual(*sub3 == *sub1);
  out << sub1->ToString(2) << "\n";

  // Starts with an undefined kind and no nested link, so it differs from sub1 until the stream has
  // filled it.
  CDDSubType fresh;
  SelfCheckSerialization(out, *sub1, fresh);

  SelfCheckStep(out, "[delete Sub3]", [&] { sub3.reset(); });
  SelfCheckStep(out, "[delete Sub2]", [&] { sub2.reset(); });
  SelfCheckStep(out, "[delete Sub1]", [&] { sub1.reset(); });
  return true;
}

// ---- CDDCollection ------------------------------------------------------------------------------

CDDCollection::CDDCollection() : CDDObject(i_ddoKCollectionDef), m_MemberSet(std::make_unique<CDDMemberSet>()) {}

CDDCollection::CDDCollection(const CDDDefinition& definition)
    : CDDObject(definition), m_MemberSet(std::make_unique<CDDMemberSet>()) {}

CDDCollection::CDDCollection(const CDDCollection& other)
    : CDDObject(other), m_Label(other.m_Label), m_Help(other.m_Help) {
  AssignOwnedCopy(m_SubType, other.m_SubType);
  AssignOwnedCopy(m_MemberSet, other.m_MemberSet);
}

CDDCollection::~CDDCollection() = default;

CDDCollection& CDDCollection::operator=(const CDDCollection& other) {
  if (this != &other) {
    // Copies the definition rather than assigning the whole CDDObject base, because the target's
    // change levels and flag must survive.
    AssignDefinition(other);
    AssignOwnedCopy(m_SubType, other.m_SubType);
    AssignOwnedCopy(m_MemberSet, other.m_MemberSet);
    m_Label = other.m_Label;
    m_Help = other.m_Help;
  }
  return *this;
}

bool CDDCollection::operator==(const CDDCollection& other) const {
  return SameOptional(m_SubType.get(), other.m_SubType.get()) &&
         SameOptional(m_MemberSet.get(), other.m_MemberSet.get()) &&
         SameOptional(getcDefinition(), other.getcDefinition()) && m_Label == other.m_Label && m_Help == other.m_Help;
}

bool CDDCollection::operator<(const CDDCollection& /*other*/) const { return true; }

CDDObject* CDDCollection::GetObjectCopy() const { return new CDDCollection(*this); }

// The answer rests on the kind test, not on the C++ type, so callers must expect null even from a
// CDDCollection.
CDDCollection* CDDCollection::CastToCollection() { return IsOfKind(i_ddoKCollectionDef) ? this : nullptr; }

void CDDCollection::putMemberSet(const CDDMemberSet& memberSet) { AssignOwnedCopy(m_MemberSet, &memberSet); }

void CDDCollection::setMemberSet(CDDMemberSet* memberSet) {
  // The same pointer is skipped for the reason given in CDDSubType::setSubType. Null is accepted
  // and leaves no member set, after which getMemberSet returns null.
  if (memberSet != m_MemberSet.get()) {
    m_MemberSet.reset(memberSet);
  }
}

void CDDCollection::putSubType(const CDDSubType& subType) { AssignOwnedCopy(m_SubType, &subType); }

void CDDCollection::setSubType(CDDSubType* subType) {
  if (subType != m_SubType.get()) {
    m_SubType.reset(subType);
  }
}

CStrPP CDDCollection::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("COLLECTION{Definition:");
  if (getcDefinition() != nullptr) {
    text << getcDefinition()->ToString(level);
  }
  // Level 1 stops after the definition. At level 2 the sub-type is printed at level 1, so its own
  // kind appears but the text of a nested link is empty.
  if (level > 1) {
    if (m_SubType) {
      text << ", SubType:" << m_SubType->ToString(level - 1);
    }
    text << ", Label:" << m_Label << ", Help" << m_Help << ", Members:";
    if (m_MemberSet) {
      text << m_MemberSet->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDCollection::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDCollection.FromString"); }

void CDDCollection::ToXML(std::ostream& stream) const {
  stream << "<COLLECTION";
  // Attributes must be written before the ">" that closes the start tag. The definition and
  // ItemsType are not put into this element.
  ConvertAttribute(stream, CStrPP("LABEL"), m_Label);
  ConvertAttribute(stream, CStrPP("HELP"), m_Help);
  stream << ">";
  if (m_SubType) {
    m_SubType->ToXML(stream);
  }
  if (m_MemberSet) {
    m_MemberSet->ToXML(stream);
  }
  stream << "</COLLECTION>";
}

void CDDCollection::WriteObject(std::ostream& stream) const {
  // ReadObject takes the fields in exactly this order. Changing the order or adding a field here
  // alone would make it read the wrong bytes.
  m_Label.Serialize(stream);
  m_Help.Serialize(stream);
  WriteOptionalObject(stream, m_SubType);
  WriteOptionalObject(stream, m_MemberSet);
}

void CDDCollection::ReadObject(std::istream& stream) {
  m_Label.Deserialize(stream);
  m_Help.Deserialize(stream);
  ReadOptionalObject(stream, m_SubType);
  ReadOptionalObject(stream, m_MemberSet);
}

bool CDDCollection::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  if (definition == nullptr || definition->getKind() != i_ddoKCollectionDef) {
    return false;
  }
  // The kind is only a value in the definition and does not prove the object's class, so the cast
  // is checked before the comparison uses collection members.
  const auto* collection = dynamic_cast<const CDDCollection*>(&other);
  return collection != nullptr && *this == *collection;
}

bool CDDCollection::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDCollection ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "Collection_test_xml.xml");
  std::unique_ptr<CDDCollection> coll1;
  std::unique_ptr<CDDCollection> coll2;
  std::unique_ptr<CDDCollection> coll3;
  // Label, help, sub-type and members all get non-default values, so a field lost in copying,
  // assignment or streaming shows up as an inequality.
  SelfCheckStep(out, "[Coll1 = new CDDCollection(Def)]", [&] {
    coll1 = std::make_unique<CDDCollection>(CDDDefinition(5001, "coll_scaling", i_ddoKCollectionDef));
    coll1->putLabel("Scaling|de|Skalierung");
    coll1->putHelp("Scaling of the primary value");
    coll1->setSubType(new CDDSubType(i_ddoKVariableDef));
    CDDMember low(CStrPP("EU_0"));
    low.putDefinition(CDDDefinition(5002, "scale_eu_0", i_ddoKVariableDef));
    low.putDescription("Lower range value");
    CDDMember high(CStrPP("EU_100"));
    high.putDefinition(CDDDefinition(5003, "scale_eu_100", i_ddoKVariableDef));
    high.putDescription("Upper range value");
    coll1->getMemberSet()->Add(low);
    coll1->getMemberSet()->Add(high);
  });
  SelfCheckStep(out, "[Coll2 = new CDDCollection(Coll1)]", [&] { coll2 = std::make_unique<CDDCollection>(*coll1); });
  SelfCheckRequireEqual(*coll2 == *coll1);
  SelfCheckStep(out, "[Coll3 = new CDDCollection(); *Coll3 = *Coll1]", [&] {
    coll3 = std::make_unique<CDDCollection>();
    *coll3 = *coll1;
  });
  SelfCheckRequireEqual(*coll3 == *coll1);
  out << coll1->ToString(2) << "\n";

  CDDCollection fresh;
  SelfCheckSerialization(out, *coll1, fresh);
  WriteTestXMLDocument(*coll1, fileName);

  // Each object owns its parts alone, so the copies can be deleted first and coll1 remains whole
  // until its own turn.
  SelfCheckStep(out, "[delete Coll3]", [&] { coll3.reset(); });
  SelfCheckStep(out, "[delete Coll2]", [&] { coll2.reset(); });
  SelfCheckStep(out, "[delete Coll1]", [&] { coll1.reset(); });
  return true;
}
