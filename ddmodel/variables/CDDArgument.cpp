/*
 * An argument is a type tag plus two payloads, an embedded value and an owned heap copy of a
 * variable definition, and the tag decides which payload counts. Copying, comparing, text, XML and
 * binary output all branch on the tag, so a payload left over from an earlier type has no effect
 * on them. The put and set methods change payload and tag together. Write puts the tag first
 * because Read needs it to know what follows.
 */
#include "ddmodel/variables/CDDArgument.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"

// ---- CDDArgument --------------------------------------------------------------------------------

CDDArgument::CDDArgument() = default;

// After putValue(100) and then putVariableDef(Var1), the source still holds 100, but its copy gets
// only Var1 and a default value.
CDDArgument::CDDArgument(const CDDArgument& other) : CDDPersistent(other), m_Type(other.m_Type) {
  if (m_Type == i_ddaTValue) {
    m_Value = other.m_Value;
  } else if (m_Type == i_ddaTVariable) {
    AssignOwnedCopy(m_Variable, other.m_Variable);
  }
}

CDDArgument::~CDDArgument() = default;

CDDArgument& CDDArgument::operator=(const CDDArgument& other) {
  // Without this test, self-assignment would delete the variable below before it could be copied.
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Type = other.m_Type;
    // Dropped whatever the new type is, so that a value argument never keeps the variable of its
    // earlier state.
    m_Variable.reset();
    if (m_Type == i_ddaTValue) {
      m_Value = other.m_Value;
    } else if (m_Type == i_ddaTVariable) {
      AssignOwnedCopy(m_Variable, other.m_Variable);
    }
  }
  return *this;
}

bool CDDArgument::operator==(const CDDArgument& other) const {
  if (m_Type != other.m_Type) {
    return false;
  }
  // Two variable arguments with equal variables are equal even if their leftover values differ.
  switch (m_Type) {
    case i_ddaTValue: return !(m_Value != other.m_Value);
    case i_ddaTVariable: return SameOptional(m_Variable.get(), other.m_Variable.get());
    default: return true;
  }
}

bool CDDArgument::operator<(const CDDArgument& other) const {
  switch (m_Type) {
    case i_ddaTValue: return m_Value < other.m_Value;
    case i_ddaTVariable:
      // The absent cases come first so that neither pointer is dereferenced while null. Id 3 is
      // less than id 7, an absent variable is less than id 3, and of two absent ones neither is
      // less.
      if (!other.m_Variable) {
        return false;
      }
      return !m_Variable || m_Variable->getID() < other.m_Variable->getID();
    default: return false;
  }
}

void CDDArgument::putValue(const CDDCommonVariant& value) {
  m_Value = value;
  m_Type = i_ddaTValue;
  m_Variable.reset();
}

void CDDArgument::putVariableDef(const CDDDefinition& variable) {
  AssignOwnedCopy(m_Variable, &variable);
  m_Type = i_ddaTVariable;
}

void CDDArgument::setVariableDef(CDDDefinition* variable) {
  // Handing back the pointer from getVariableDef() must not reach reset, which would delete the
  // object and keep a dangling pointer to it.
  if (variable != m_Variable.get()) {
    m_Variable.reset(variable);
  }
  m_Type = i_ddaTVariable;
}

CStrPP CDDArgument::ToString(int32_t level) const {
  switch (m_Type) {
    case i_ddaTValue: return CStrPP("ARGUMENT{Value:") + m_Value.ToString(level - 1) + "}";
    case i_ddaTVariable: return CStrPP("ARGUMENT{Variable:") + (m_Variable ? m_Variable->getName() : CStrPP()) + "}";
    default: return CStrPP("ARGUMENT{unknown}");
  }
}

void CDDArgument::FromString(const CStrPP& /*text*/) {
  ThrowMethodNotImplemented("void CDDArgument::FromString(const String& Text)");
}

// An argument of unknown type still gives the complete frame, with an empty VALUE element.
void CDDArgument::ToXML(std::ostream& stream) const {
  stream << "<ARGUMENT><VALUE>";
  if (m_Type == i_ddaTValue) {
    m_Value.ValueToXML(stream);
  } else if (m_Type == i_ddaTVariable) {
    WriteXMLElement(stream, "STRING", m_Variable ? m_Variable->getName() : CStrPP());
  }
  stream << "</VALUE></ARGUMENT>";
}

void CDDArgument::Write(std::ostream& stream) const {
  WriteInt32(stream, m_Type);
  if (m_Type == i_ddaTValue) {
    m_Value.Serialize(stream);
  } else if (m_Type == i_ddaTVariable) {
    WriteOptionalObject(stream, m_Variable);
  }
}

void CDDArgument::Read(std::istream& stream) {
  // For a number other than 0 or 1 nothing more is read, and m_Value stays as it was.
  m_Type = static_cast<enumDDArgumentType>(ReadInt32(stream));
  m_Variable.reset();
  if (m_Type == i_ddaTValue) {
    // Checked before the value is read, so that another object in this place is not taken for a
    // value. When this throws, the type has already been replaced and the old variable dropped.
    if (ReadClassSignature(stream) != CDDCommonVariant::ClassType) {
      throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, "Deserialize", "CDDCommonVariant");
    }
    m_Value.Deserialize(stream);
  } else if (m_Type == i_ddaTVariable) {
    ReadOptionalObject(stream, m_Variable);
  }
}

bool CDDArgument::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDArgument ...");
  // Declared outside the steps because each lambda fills or frees objects that later steps use.
  std::unique_ptr<CDDArgument> argument1;
  std::unique_ptr<CDDArgument> argument2;
  std::unique_ptr<CDDArgument> argument3;
  std::unique_ptr<CDDArgument> argument4;
  SelfCheckStep(out, "A1 = new CDDArgument(); A1->putValue(100)", [&] {
    argument1 = std::make_unique<CDDArgument>();
    argument1->putValue(CDDCommonVariant(100));
  });
  SelfCheckStep(out, "A2 = new CDDArgument(); A2->putVariableDef(Var1)", [&] {
    argument2 = std::make_unique<CDDArgument>();
    argument2->putVariableDef(CDDDefinition(1, "Var1", i_ddoKVariableDef));
  });
  SelfCheckStep(out, "A3 = new CDDArgument(A1)", [&] { argument3 = std::make_unique<CDDArgument>(*argument1); });
  SelfCheckRequireEqual(*argument3 == *argument1);
  SelfCheckStep(out, "A4 = new CDDArgument(); *A4 = *A2", [&] {
    argument4 = std::make_unique<CDDArgument>();
    *argument4 = *argument2;
  });
  SelfCheckRequireEqual(*argument4 == *argument2);
  out << argument1->ToString(2) << "\n" << argument2->ToString(2) << "\n";
  CDDArgument fresh1;
  SelfCheckSerialization(out, *argument1, fresh1);
  CDDArgument fresh2;
  SelfCheckSerialization(out, *argument2, fresh2);
  SelfCheckStep(out, "delete A1, A2, A3, A4", [&] {
    argument1.reset();
    argument2.reset();
    argument3.reset();
    argument4.reset();
  });
  return true;
}
