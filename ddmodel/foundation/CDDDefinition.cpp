/*
 * Implements a copyable, movable identity record whose name is shared text and whose parameter
 * list is owned by each instance. Copying and putNamedParameters go through AssignOwnedCopy, while
 * moving and setNamedParameters hand the list over. Equality rests on kind, id and name and
 * ignores the list. Write and Read form a pair that must handle the same fields in the same order,
 * and TestObject runs copying, comparison and the stream round trip in sequence.
 */
#include "ddmodel/foundation/CDDDefinition.h"

#include <ostream>
#include <utility>

#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"

namespace {
// The name of a default definition, shared by all of them.
const CSharedText& DefaultName() {
  // Built on the first call, so a default definition constructed during static initialization
  // elsewhere still finds the name ready.
  static const CSharedText name{CStrPP("unknown")};
  return name;
}
}  // namespace

// Kind and id come from the member initializers in the class, -1 and 0, so two default definitions
// compare equal through the undefined-kind rule.
CDDDefinition::CDDDefinition()
    : m_Name(DefaultName()), m_NamedParameters(DefaultOwned<CDDNamedVariantList>::kDefault) {}

CDDDefinition::CDDDefinition(int32_t id, const CStrPP& name, enumDDObjectKind kind)
    : m_Kind(kind), m_Name(name), m_ID(id), m_NamedParameters(DefaultOwned<CDDNamedVariantList>::kDefault) {}

CDDDefinition::CDDDefinition(const CDDDefinition& other)
    : CDDPersistent(other), m_Kind(other.m_Kind), m_Name(other.m_Name), m_ID(other.m_ID) {
  // The list is absent from the initializer list above, so it starts in its own default state and
  // is filled here.
  AssignOwnedCopy(m_NamedParameters, other.m_NamedParameters);
}

// The base is copied because other is an lvalue here; only the name and the list are moved.
CDDDefinition::CDDDefinition(CDDDefinition&& other) noexcept
    : CDDPersistent(other),
      m_Kind(other.m_Kind),
      m_Name(std::move(other.m_Name)),
      m_ID(other.m_ID),
      m_NamedParameters(std::move(other.m_NamedParameters)) {}

// Defined here because the class header only forward-declares CDDNamedVariantList, while this file
// has its full type for destroying the list.
CDDDefinition::~CDDDefinition() = default;

CDDDefinition& CDDDefinition::operator=(const CDDDefinition& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Name = other.m_Name;
    m_Kind = other.m_Kind;
    m_ID = other.m_ID;
    AssignOwnedCopy(m_NamedParameters, other.m_NamedParameters);
  }
  return *this;
}

CDDDefinition& CDDDefinition::operator=(CDDDefinition&& other) noexcept {
  // Without this test a self-move would move the name and list onto themselves.
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Name = std::move(other.m_Name);
    m_Kind = other.m_Kind;
    m_ID = other.m_ID;
    m_NamedParameters = std::move(other.m_NamedParameters);
  }
  return *this;
}

bool CDDDefinition::operator==(const CDDDefinition& other) const {
  if (m_Kind != other.m_Kind) {
    return false;
  }
  // The kinds already match here, so testing one side is enough; id and name play no part for
  // undefined definitions.
  if (m_Kind == i_ddoKUndefined) {
    return true;
  }
  // Id 0 counts as unset and never matches by itself. Differing ids do not end the comparison: ids
  // 1 and 2 with the same kind and the same name are still equal through the name test below.
  if (m_ID == other.m_ID && m_ID != 0) {
    return true;
  }
  return CStrPP::strCompare(m_Name.get().ptr(), other.m_Name.get().ptr()) == 0;
}

bool CDDDefinition::operator<(const CDDDefinition& /*other*/) const { return true; }

void CDDDefinition::putNamedParameters(const CDDNamedVariantList& list) { AssignOwnedCopy(m_NamedParameters, &list); }

CDDNamedVariantList* CDDDefinition::getNamedParameters() { return m_NamedParameters.get(); }
const CDDNamedVariantList* CDDDefinition::getcNamedParameters() const { return m_NamedParameters.get(); }

void CDDDefinition::setNamedParameters(CDDNamedVariantList* list) { TakeOwned(m_NamedParameters, list); }

// Level 2 on a variable definition named Def1 gives DEFINITION{Name:Def1, Kind:0}; the kind is
// printed as its number.
CStrPP CDDDefinition::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("DEFINITION{Name:");
  text << m_Name.get();
  if (level > 1) {
    text << ", Kind:" << static_cast<int32_t>(m_Kind);
  }
  text << "}";
  return text;
}

void CDDDefinition::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDDefinition.FromString"); }

// Only the name is written as the reference; id, kind and parameters do not appear in the XML.
void CDDDefinition::ToXML(std::ostream& stream) const {
  stream << "<OBJECT_REF";
  ConvertAttribute(stream, CStrPP("idref"), m_Name.get());
  stream << "/>";
}

void CDDDefinition::Write(std::ostream& stream) const {
  WriteInt32(stream, m_Kind);
  WriteInt32(stream, m_ID);
  m_Name.Serialize(stream);
  WriteOptionalObject(stream, m_NamedParameters);
}

// Fields carry no tags in this method, so changing the order or width of one here requires the
// same change in Write.
void CDDDefinition::Read(std::istream& stream) {
  m_Kind = static_cast<enumDDObjectKind>(ReadInt32(stream));
  m_ID = ReadInt32(stream);
  m_Name.Deserialize(stream);
  ReadOptionalObject(stream, m_NamedParameters);
}

bool CDDDefinition::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDDefinition ...");
  std::unique_ptr<CDDDefinition> def1;
  std::unique_ptr<CDDDefinition> def2;
  std::unique_ptr<CDDDefinition> def3;
  SelfCheckStep(out, "[Def1 = new CDDDefinition(1, \"Def1\", i_ddoKVariableDef)]",
                [&] { def1 = std::make_unique<CDDDefinition>(1, "Def1", i_ddoKVariableDef); });
  SelfCheckStep(out, "[Def1->putNamedParameters(List)]", [&] {
    CDDNamedVariantList list;
    list.Add(CDDNamedVariant("Size", 4));
    list.Add(CDDNamedVariant("Label", "Pressure"));
    def1->putNamedParameters(list);
  });
  SelfCheckStep(out, "[Def2 = new CDDDefinition(Def1)]", [&] { def2 = std::make_unique<CDDDefinition>(*def1); });
  // Both have kind 0 and id 1, so operator== answers at the id test without comparing names.
  SelfCheckRequireEqual(*def2 == *def1);
  SelfCheckStep(out, "[Def3 = new CDDDefinition()]", [&] { def3 = std::make_unique<CDDDefinition>(); });
  SelfCheckStep(out, "[*Def3 = *Def1]", [&] { *def3 = *def1; });
  SelfCheckRequireEqual(*def3 == *def1);
  out << def1->ToString(2) << "\n";

  // Starts undefined and serves as the target of the serialization check.
  CDDDefinition fresh;
  SelfCheckSerialization(out, *def1, fresh);

  SelfCheckStep(out, "[delete Def3]", [&] { def3.reset(); });
  SelfCheckStep(out, "[delete Def2]", [&] { def2.reset(); });
  SelfCheckStep(out, "[delete Def1]", [&] { def1.reset(); });
  return true;
}
