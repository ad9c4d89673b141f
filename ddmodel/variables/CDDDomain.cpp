/*
 * Gives the domain and program items their copying, comparison, text, XML and stream forms. Both
 * hold their sub-objects through owning pointers that may be null, so copies go through
 * AssignOwnedCopy, equality through SameOptional and streaming through the optional-object
 * helpers. The definition sits in the CDDObject base and is read through getcDefinition. Putting a
 * whole sub-object stores a copy, while the matching set method takes over the caller's pointer.
 * WriteObject and ReadObject of a class must handle the members in the same order.
 */
#include "ddmodel/variables/CDDDomain.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/CDDArgument.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDType.h"

namespace {

// Constructed during static initialization for the effect of its constructor; no other code here
// refers to it by name.
const CDDObjectClassRegistrar<CDDDomain> s_DomainRegistrar;
const CDDObjectClassRegistrar<CDDProgram> s_ProgramRegistrar;

// Both absent, or both present and equal.
// Two bits, Write and Read, both set.
std::unique_ptr<CDDBitArray> NewDomainHandling() {
  auto handling = std::make_unique<CDDBitArray>();
  // The size comes first because the two SetAt calls address bits 0 and 1, which must exist by
  // then.
  handling->SetArraySize(2);
  handling->SetAt(ddvhTWrite, true);
  handling->SetAt(ddvhTRead, true);
  return handling;
}

}  // namespace

// ---- CDDDomain ----------------------------------------------------------------------------------

CDDDomain::CDDDomain()
    : CDDObject(i_ddoKDomainDef),
      m_ResponseCodes(std::make_unique<CDDResponseCodeSpecifier>()),
      m_Handling(NewDomainHandling()) {}

// The kind inside the definition is not checked here. CompareTo returns false for an argument
// whose definition has another kind, so callers should pass one of kind Domain.
CDDDomain::CDDDomain(const CDDDefinition& definition)
    : CDDObject(definition),
      m_ResponseCodes(std::make_unique<CDDResponseCodeSpecifier>()),
      m_Handling(NewDomainHandling()) {}

// Written by hand because unique_ptr members cannot be copied. Both start null and receive their
// own copies, so the two domains share no sub-object.
CDDDomain::CDDDomain(const CDDDomain& other) : CDDObject(other) {
  AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
  AssignOwnedCopy(m_Handling, other.m_Handling);
}

// Defaulted here rather than in the header, where the sub-object classes are only forward
// declared; unique_ptr needs the complete types to delete them.
CDDDomain::~CDDDomain() = default;

CDDDomain& CDDDomain::operator=(const CDDDomain& other) {
  if (this != &other) {
    AssignDefinition(other);
    AssignOwnedCopy(m_Handling, other.m_Handling);
    AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
  }
  return *this;
}

bool CDDDomain::operator==(const CDDDomain& other) const {
  // Change levels and flag take no part, so a domain equals its source after an assignment even
  // though the assignment leaves those of the target alone.
  return SameOptional(m_Handling.get(), other.m_Handling.get()) &&
         SameOptional(getcDefinition(), other.getcDefinition()) &&
         SameOptional(m_ResponseCodes.get(), other.m_ResponseCodes.get());
}

// The caller owns the returned object and must delete it.
CDDObject* CDDDomain::GetObjectCopy() const { return new CDDDomain(*this); }

CDDDomain* CDDDomain::CastToDomain() { return IsOfKind(i_ddoKDomainDef) ? this : nullptr; }

void CDDDomain::putResponseCodes(const CDDResponseCodeSpecifier& codes) { AssignOwnedCopy(m_ResponseCodes, &codes); }

void CDDDomain::setResponseCodes(CDDResponseCodeSpecifier* codes) {
  // Resetting a unique_ptr to the pointer it already holds would delete the object and keep a
  // dangling pointer, hence the test. Passing null drops the specifier.
  if (codes != m_ResponseCodes.get()) {
    m_ResponseCodes.reset(codes);
  }
}

// With no array held, both handlings read as false, unlike in a newly constructed domain, where
// both are true.
bool CDDDomain::getHandling(enumDDVariableHandlingType type) const { return m_Handling && m_Handling->TestAt(type); }

void CDDDomain::putHandling(enumDDVariableHandlingType type, bool value) {
  if (!m_Handling) {
    m_Handling = std::make_unique<CDDBitArray>();
    m_Handling->SetArraySize(2);
  }
  // Bits are counted from 0, so type 1 needs a size of 2 and type 4 would need 5. A negative type
  // skips the growth and reaches SetAt, which reports the range error.
  if (type >= 0) {
    m_Handling->GrowTo(type + 1);
  }
  m_Handling->SetAt(type, value);
}

void CDDDomain::putHandlingObj(const CDDBitArray& handling) { AssignOwnedCopy(m_Handling, &handling); }

void CDDDomain::setHandlingObj(CDDBitArray* handling) {
  // Same guard as in setResponseCodes. After a null is set, getHandling returns false until
  // putHandling creates a new array.
  if (handling != m_Handling.get()) {
    m_Handling.reset(handling);
  }
}

CStrPP CDDDomain::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("DOMAIN{");
  if (getcDefinition() != nullptr) {
    text << getcDefinition()->ToString(level);
  }
  // At level 2 the definition is printed at level 2 and the specifier at level 1; at level 1 only
  // the definition appears. Both labels are printed even when the sub-object behind them is
  // missing.
  if (level > 1) {
    text << ", Handling:";
    if (m_Handling) {
      text << m_Handling->GetStringMask();
    }
    text << ", ResponseCodes:";
    if (m_ResponseCodes) {
      text << m_ResponseCodes->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDDomain::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDDomain.FromString"); }

void CDDDomain::ToXML(std::ostream& stream) const {
  stream << "<DOMAIN";
  // A cleared handling is shown by leaving its attribute out, not by writing 0. A domain with only
  // Write set therefore starts with <DOMAIN WRITE = "1">.
  if (getHandling(ddvhTRead)) {
    stream << " READ = \"1\"";
  }
  if (getHandling(ddvhTWrite)) {
    stream << " WRITE = \"1\"";
  }
  stream << ">";
  if (m_ResponseCodes) {
    m_ResponseCodes->ToXML(stream);
  }
  stream << "</DOMAIN>";
}

// The order, handling before response codes, is part of the stream format and must change together
// with ReadObject.
void CDDDomain::WriteObject(std::ostream& stream) const {
  WriteOptionalObject(stream, m_Handling);
  WriteOptionalObject(stream, m_ResponseCodes);
}

void CDDDomain::ReadObject(std::istream& stream) {
  ReadOptionalObject(stream, m_Handling);
  ReadOptionalObject(stream, m_ResponseCodes);
}

bool CDDDomain::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  // The kind is tested before the cast, and both must fit. An argument without a definition never
  // matches here, although operator== treats two absent definitions as equal.
  if (definition == nullptr || definition->getKind() != i_ddoKDomainDef) {
    return false;
  }
  const auto* domain = dynamic_cast<const CDDDomain*>(&other);
  return domain != nullptr && *this == *domain;
}

bool CDDDomain::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDDomain ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "Domain_test_xml.xml");
  std::unique_ptr<CDDDomain> domain1;
  std::unique_ptr<CDDDomain> domain2;
  std::unique_ptr<CDDDomain> domain3;
  SelfCheckStep(out, "D1 = new CDDDomain(Def)", [&] {
    domain1 = std::make_unique<CDDDomain>(CDDDefinition(1, "Name1", i_ddoKDomainDef));
    // Read is cleared because a new domain has both bits set; a copy or assignment that lost the
    // handling would then show up as unequal to D1.
    domain1->putHandling(ddvhTRead, false);
    domain1->putHandling(ddvhTWrite, true);
  });
  SelfCheckStep(out, "D2 = new CDDDomain(D1)", [&] { domain2 = std::make_unique<CDDDomain>(*domain1); });
  SelfCheckRequireEqual(*domain2 == *domain1);
  SelfCheckStep(out, "D3 = new CDDDomain(); *D3 = *D1", [&] {
    domain3 = std::make_unique<CDDDomain>();
    *domain3 = *domain1;
  });
  SelfCheckRequireEqual(*domain3 == *domain1);
  out << domain1->ToString(2) << "\n";
  // Starts with both handling bits set, so its state differs from D1 before the serialization
  // check.
  CDDDomain fresh;
  SelfCheckSerialization(out, *domain1, fresh);
  WriteTestXMLDocument(*domain1, fileName);
  SelfCheckStep(out, "delete D1, D2, D3", [&] {
    domain1.reset();
    domain2.reset();
    domain3.reset();
  });
  return true;
}

// ---- CDDProgram ---------------------------------------------------------------------------------

CDDProgram::CDDProgram() : CDDObject(i_ddoKProgramDef), m_ResponseCodes(std::make_unique<CDDResponseCodeSpecifier>()) {}

// Only the specifier is created; the argument list stays null until putArguments, setArguments or
// ReadObject supplies one.
CDDProgram::CDDProgram(const CDDDefinition& definition)
    : CDDObject(definition), m_ResponseCodes(std::make_unique<CDDResponseCodeSpecifier>()) {}

CDDProgram::CDDProgram(const CDDProgram& other) : CDDObject(other) {
  AssignOwnedCopy(m_Arguments, other.m_Arguments);
  AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
}

// Defaulted where the argument list and specifier types are complete, as for CDDDomain.
CDDProgram::~CDDProgram() = default;

CDDProgram& CDDProgram::operator=(const CDDProgram& other) {
  if (this != &other) {
    AssignDefinition(other);
    AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
    AssignOwnedCopy(m_Arguments, other.m_Arguments);
  }
  return *this;
}

bool CDDProgram::operator==(const CDDProgram& other) const {
  // A missing argument list and an empty one are unequal here, although ToXML writes the same text
  // for both.
  return SameOptional(m_Arguments.get(), other.m_Arguments.get()) &&
         SameOptional(m_ResponseCodes.get(), other.m_ResponseCodes.get()) &&
         SameOptional(getcDefinition(), other.getcDefinition());
}

bool CDDProgram::operator<(const CDDProgram& other) const {
  const CDDDefinition* mine = getcDefinition();
  const CDDDefinition* theirs = other.getcDefinition();
  // With ids 20 and 10, the program with 20 compares as less and sorts first. Only ids count, so
  // two programs with the same id are equivalent in the order even when operator== finds them
  // different.
  return mine != nullptr && theirs != nullptr && theirs->getID() < mine->getID();
}

CDDObject* CDDProgram::GetObjectCopy() const { return new CDDProgram(*this); }

CDDProgram* CDDProgram::CastToProgram() { return IsOfKind(i_ddoKProgramDef) ? this : nullptr; }

void CDDProgram::putArguments(const CDDArgumentList& arguments) { AssignOwnedCopy(m_Arguments, &arguments); }

void CDDProgram::setArguments(CDDArgumentList* arguments) {
  // Keeps reset from deleting the list that is being kept. Null removes the list.
  if (arguments != m_Arguments.get()) {
    m_Arguments.reset(arguments);
  }
}

void CDDProgram::putResponseCodes(const CDDResponseCodeSpecifier& codes) { AssignOwnedCopy(m_ResponseCodes, &codes); }

void CDDProgram::setResponseCodes(CDDResponseCodeSpecifier* codes) {
  if (codes != m_ResponseCodes.get()) {
    m_ResponseCodes.reset(codes);
  }
}

CStrPP CDDProgram::ToString(int32_t level) const {
  CStrPP text("PROGRAM{Definition:");
  if (getcDefinition() != nullptr) {
    text << getcDefinition()->ToString(level);
  }
  // Unlike the domain, a program prints its definition part even at level 0. At level 3 the
  // definition gets 3 while arguments and response codes get 2. A missing argument list drops its
  // label too, whereas the ResponseCodes label stays.
  if (level > 0) {
    if (m_Arguments) {
      text << ", Arguments:" << m_Arguments->ToString(level - 1);
    }
    text << ", ResponseCodes:";
    if (m_ResponseCodes) {
      text << m_ResponseCodes->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDProgram::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDProgram.FromString"); }

void CDDProgram::ToXML(std::ostream& stream) const {
  stream << "<PROGRAM>";
  if (m_Arguments && m_Arguments->getCount() > 0) {
    m_Arguments->ToXML(stream);
  }
  // The enclosing element is written here even without a specifier, so it can be empty; CDDDomain
  // writes its specifier without such a wrapper.
  stream << "<RESPONSE_CODES>";
  if (m_ResponseCodes) {
    m_ResponseCodes->ToXML(stream);
  }
  stream << "</RESPONSE_CODES>";
  stream << "</PROGRAM>";
}

// Arguments come before response codes, and ReadObject relies on that order.
void CDDProgram::WriteObject(std::ostream& stream) const {
  WriteOptionalObject(stream, m_Arguments);
  WriteOptionalObject(stream, m_ResponseCodes);
}

void CDDProgram::ReadObject(std::istream& stream) {
  ReadOptionalObject(stream, m_Arguments);
  ReadOptionalObject(stream, m_ResponseCodes);
}

bool CDDProgram::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  if (definition == nullptr || definition->getKind() != i_ddoKProgramDef) {
    return false;
  }
  // The cast guards the comparison against an object whose definition says Program but whose class
  // is another one.
  const auto* program = dynamic_cast<const CDDProgram*>(&other);
  return program != nullptr && *this == *program;
}

bool CDDProgram::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDProgram ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "program_test_xml.xml");
  std::unique_ptr<CDDProgram> program1;
  std::unique_ptr<CDDProgram> program2;
  std::unique_ptr<CDDProgram> program3;
  SelfCheckStep(out, "P1 = new CDDProgram(Def)", [&] {
    program1 = std::make_unique<CDDProgram>(CDDDefinition(1, "Test1", i_ddoKProgramDef));
    CDDArgumentList arguments;
    // One argument object is reused for all additions, so the check relies on the list storing
    // copies. The third addition still refers to variable 13 and now carries 100; the same object
    // with 400 then goes to index 1.
    CDDArgument argument;
    argument.putVariableDef(CDDDefinition(11, "Var1", i_ddoKVariableDef));
    arguments.Add(argument);
    argument.putVariableDef(CDDDefinition(13, "Var3", i_ddoKVariableDef));
    arguments.Add(argument);
    argument.putValue(CDDCommonVariant(100));
    arguments.Add(argument);
    argument.putValue(CDDCommonVariant(400));
    arguments.putItem(1, argument);
    program1->putArguments(arguments);
  });
  SelfCheckStep(out, "P2 = new CDDProgram(P1)", [&] { program2 = std::make_unique<CDDProgram>(*program1); });
  SelfCheckRequireEqual(*program2 == *program1);
  SelfCheckStep(out, "P3 = new CDDProgram(); *P3 = *P1", [&] {
    program3 = std::make_unique<CDDProgram>();
    *program3 = *program1;
  });
  SelfCheckRequireEqual(*program3 == *program1);
  out << program1->ToString(3) << "\n";
  CDDProgram fresh;
  SelfCheckSerialization(out, *program1, fresh);
  WriteTestXMLDocument(*program1, fileName);
  SelfCheckStep(out, "delete P1, P2, P3", [&] {
    program1.reset();
    program2.reset();
    program3.reset();
  });
  return true;
}
