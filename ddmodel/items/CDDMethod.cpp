/*
 * Implements three data holders: a method item, the set of class flags it owns, and a named
 * parameter that may own the definition of another item. All three can be copied, compared,
 * printed as text or XML and streamed in binary form, but not parsed back from text: each
 * FromString throws. Owned parts are held by pointer and may be null, so code that looks into them
 * tests first. The binary form carries no field names, so each reader must take the fields in
 * exactly the order its writer puts them. The TestObject functions run copy, assignment and a
 * stream round trip on sample values.
 */
#include "ddmodel/items/CDDMethod.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/CDDBitArray.h"

namespace {

// Nothing here refers to this object by name; running its constructor during static initialization
// is its whole purpose.
const CDDObjectClassRegistrar<CDDMethod> s_MethodRegistrar;

// Both absent, or both present and equal.
void CheckMethodClassBit(int32_t bit) {
  // The upper bound is inclusive: i_ddmCMax itself is a valid flag number, i_ddmCMax + 1 throws.
  if (bit < 0 || bit > i_ddmCMax) {
    throw ECommonException(DD_E_INVALIDARG, "CDDMethodClass.ClassInfo", "Index is out of range!");
  }
}

// Sizing the array to kFlagCount at once gives each flag a place from the start, so the mask text
// has its full length before any flag is set.
std::unique_ptr<CDDBitArray> NewMethodClassBits() {
  auto bits = std::make_unique<CDDBitArray>();
  bits->SetArraySize(CDDMethodClass::kFlagCount);
  return bits;
}

}  // namespace

// ---- CDDMethodClass -----------------------------------------------------------------------------

CDDMethodClass::CDDMethodClass() : m_ClassInfo(NewMethodClassBits()) {}

// The pointer member cannot be copied by the compiler, so the flags are duplicated explicitly;
// afterwards a change to one object's flags does not show in the other.
CDDMethodClass::CDDMethodClass(const CDDMethodClass& other) : CDDPersistent(other) {
  AssignOwnedCopy(m_ClassInfo, other.m_ClassInfo);
}

// Defined here, where CDDBitArray is a complete type, because destroying the owning pointer needs
// its destructor.
CDDMethodClass::~CDDMethodClass() = default;

CDDMethodClass& CDDMethodClass::operator=(const CDDMethodClass& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    AssignOwnedCopy(m_ClassInfo, other.m_ClassInfo);
  }
  return *this;
}

// Compares the mask texts rather than the arrays. An absent array counts as an empty text, so two
// objects without flags are equal.
bool CDDMethodClass::operator==(const CDDMethodClass& other) const {
  const CStrPP mine = m_ClassInfo ? m_ClassInfo->GetStringMask() : CStrPP();
  const CStrPP theirs = other.m_ClassInfo ? other.m_ClassInfo->GetStringMask() : CStrPP();
  return mine == theirs;
}

// Gives no ordering: any two objects rank as equivalent, so a sort cannot arrange them and an
// ordered set would keep just one. Use operator== to tell them apart.
bool CDDMethodClass::operator<(const CDDMethodClass& /*other*/) const { return false; }

// The range check comes first, so a bad number throws even when there is no array; a valid number
// without an array reads as clear.
bool CDDMethodClass::getClassInfo(int32_t bit) const {
  CheckMethodClassBit(bit);
  return m_ClassInfo && m_ClassInfo->TestAt(bit);
}

void CDDMethodClass::putClassInfo(int32_t bit, bool value) {
  CheckMethodClassBit(bit);
  // A missing array is created only now, on the first write, with all places present.
  if (!m_ClassInfo) {
    m_ClassInfo = NewMethodClassBits();
  }
  // An array handed in through putClassInfoObject or setClassInfoObject may have another size than
  // kFlagCount. Flags count from 0, so flag 5 needs room for 6 entries before SetAt.
  m_ClassInfo->GrowTo(bit + 1);
  m_ClassInfo->SetAt(bit, value);
}

void CDDMethodClass::putClassInfoObject(const CDDBitArray& bits) { AssignOwnedCopy(m_ClassInfo, &bits); }

// Takes ownership of bits; null drops the current array. The test matters because resetting a
// unique_ptr to the pointer it already holds would delete the array and keep a dangling address.
void CDDMethodClass::setClassInfoObject(CDDBitArray* bits) {
  if (bits != m_ClassInfo.get()) {
    m_ClassInfo.reset(bits);
  }
}

CStrPP CDDMethodClass::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("MethodClass{Type:");
  if (m_ClassInfo) {
    text << m_ClassInfo->GetStringMask();
  }
  text << "}";
  return text;
}

void CDDMethodClass::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDMethodClass.FromString"); }

void CDDMethodClass::ToXML(std::ostream& stream) const {
  stream << "<METHOD_CLASS>";
  // Writes one element for each set flag, in rising flag number. Clear flags leave no trace, and
  // without an array the METHOD_CLASS element is simply empty.
  for (int32_t bit = 0; bit < kFlagCount; ++bit) {
    if (m_ClassInfo && m_ClassInfo->TestAt(bit)) {
      // The method class flags share their names with the variable class flags.
      stream << "<CLASS_TYPES CLASS_TYPE = \"" << CDDVariableClass::ClassTypeName(bit) << "\"/>";
    }
  }
  stream << "</METHOD_CLASS>";
}

void CDDMethodClass::Write(std::ostream& stream) const { WriteOptionalObject(stream, m_ClassInfo); }

// May leave m_ClassInfo null when the stream holds no array, a state the accessors and printers
// here handle.
void CDDMethodClass::Read(std::istream& stream) { ReadOptionalObject(stream, m_ClassInfo); }

// Returns true whenever it reaches the end; reporting a failed comparison is left to the SelfCheck
// helpers. The assignment case starts from a default object so that operator= is exercised apart
// from the copy constructor.
bool CDDMethodClass::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDMethodClass ...");
  std::unique_ptr<CDDMethodClass> class1;
  std::unique_ptr<CDDMethodClass> class2;
  std::unique_ptr<CDDMethodClass> class3;
  SelfCheckStep(out, "MC1 = new CDDMethodClass()", [&] {
    class1 = std::make_unique<CDDMethodClass>();
    class1->putClassInfo(i_ddmCCorrection, true);
    class1->putClassInfo(i_ddmCContained, true);
  });
  SelfCheckStep(out, "MC2 = new CDDMethodClass(MC1)", [&] { class2 = std::make_unique<CDDMethodClass>(*class1); });
  SelfCheckRequireEqual(*class2 == *class1);
  SelfCheckStep(out, "MC3 = new CDDMethodClass(); *MC3 = *MC1", [&] {
    class3 = std::make_unique<CDDMethodClass>();
    *class3 = *class1;
  });
  SelfCheckRequireEqual(*class3 == *class1);
  out << class1->ToString(2) << "\n";
  // A default object without the two flags set above, so the round trip has to bring them in from
  // the stream.
  CDDMethodClass fresh;
  SelfCheckSerialization(out, *class1, fresh);
  SelfCheckStep(out, "delete MC1, MC2, MC3", [&] {
    class1.reset();
    class2.reset();
    class3.reset();
  });
  return true;
}

// ---- CDDMethod ----------------------------------------------------------------------------------

CDDMethod::CDDMethod() : CDDObject(i_ddoKMethodDef), m_Class(std::make_unique<CDDMethodClass>()) {}

CDDMethod::CDDMethod(const CDDDefinition& definition)
    : CDDObject(definition), m_Class(std::make_unique<CDDMethodClass>()) {}

CDDMethod::CDDMethod(const CDDMethod& other)
    : CDDObject(other),
      m_Label(other.m_Label),
      m_Help(other.m_Help),
      m_Validity(other.m_Validity),
      m_UID(other.m_UID),
      m_Access(other.m_Access) {
  AssignOwnedCopy(m_Class, other.m_Class);
}

CDDMethod::~CDDMethod() = default;

// Takes only the definition from the CDDObject part, through AssignDefinition, whereas the copy
// constructor passes the whole base through CDDObject(other). Calling the base assignment here
// would change what the target keeps.
CDDMethod& CDDMethod::operator=(const CDDMethod& other) {
  if (this != &other) {
    AssignOwnedCopy(m_Class, other.m_Class);
    AssignDefinition(other);
    m_Validity = other.m_Validity;
    m_Label = other.m_Label;
    m_Help = other.m_Help;
    m_UID = other.m_UID;
    m_Access = other.m_Access;
  }
  return *this;
}

bool CDDMethod::operator==(const CDDMethod& other) const {
  // The class flags and the definition go through SameOptional because either side may lack them.
  return SameOptional(m_Class.get(), other.m_Class.get()) && SameOptional(getcDefinition(), other.getcDefinition()) &&
         m_Validity == other.m_Validity && m_Label == other.m_Label && m_Help == other.m_Help && m_UID == other.m_UID;
}

bool CDDMethod::operator<(const CDDMethod& /*other*/) const { return false; }

CDDObject* CDDMethod::GetObjectCopy() const { return new CDDMethod(*this); }

// Answers by item kind, not by C++ type, so callers must expect null even from an object of this
// class.
CDDMethod* CDDMethod::CastToMethod() { return IsOfKind(i_ddoKMethodDef) ? this : nullptr; }

void CDDMethod::putClass(const CDDMethodClass& methodClass) { AssignOwnedCopy(m_Class, &methodClass); }

// The caller gives up methodClass; null leaves the method without class flags, and getClass must
// then be tested before use. Passing the pointer already held is a no-op, since resetting to it
// would destroy the object in use.
void CDDMethod::setClass(CDDMethodClass* methodClass) {
  if (methodClass != m_Class.get()) {
    m_Class.reset(methodClass);
  }
}

// The definition is printed at the caller's level, the class flags one level lower. ToString(3)
// prints the definition at 3 and the flags at 2; ToString(1) stops after the definition.
CStrPP CDDMethod::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("METHOD{Definition:");
  if (getcDefinition() != nullptr) {
    text << getcDefinition()->ToString(level);
  }
  if (level > 1) {
    text << ", Label:" << m_Label << ", Help:" << m_Help << ", Validity:" << (m_Validity ? "1" : "0")
         << ", UID:" << m_UID;
    if (m_Class) {
      text << ", Class:" << m_Class->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDMethod::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDMethod.FromString"); }

void CDDMethod::ToXML(std::ostream& stream) const {
  stream << "<METHOD ";
  ConvertAttribute(stream, CStrPP("LABEL"), m_Label);
  stream << " VALIDITY = \"" << (m_Validity ? "1" : "0") << "\"";
  // An access value other than these two writes no ACCESS attribute at all.
  if (m_Access == i_ddmaTOnline) {
    stream << " ACCESS = \"ONLINE\"";
  } else if (m_Access == i_ddmaTOffline) {
    stream << " ACCESS = \"OFFLINE\"";
  }
  // HELP is left out when empty, while LABEL is written even then.
  if (m_Help.Len() > 0) {
    ConvertAttribute(stream, CStrPP("HELP"), m_Help);
  }
  stream << ">";
  if (m_Class) {
    m_Class->ToXML(stream);
  }
  stream << "</METHOD>";
}

// The access value is stored as a 32-bit integer, so renumbering the enum would change the meaning
// of existing streams. Any new field must be added here and in ReadObject at the same position.
void CDDMethod::WriteObject(std::ostream& stream) const {
  m_Label.Serialize(stream);
  m_Help.Serialize(stream);
  WriteUInt8(stream, m_Validity ? 1 : 0);
  WriteInt32(stream, m_UID);
  WriteInt32(stream, m_Access);
  WriteOptionalObject(stream, m_Class);
}

void CDDMethod::ReadObject(std::istream& stream) {
  m_Label.Deserialize(stream);
  m_Help.Deserialize(stream);
  // Any nonzero byte counts as valid, though WriteObject stores only 0 or 1.
  m_Validity = ReadUInt8(stream) != 0;
  m_UID = ReadInt32(stream);
  m_Access = static_cast<enumDDAccessType>(ReadInt32(stream));
  ReadOptionalObject(stream, m_Class);
}

// Both tests are needed: the kind rejects a CDDMethod built on a definition of another kind, and
// the cast rejects an object of another class whose definition claims the method kind.
bool CDDMethod::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  if (definition == nullptr || definition->getKind() != i_ddoKMethodDef) {
    return false;
  }
  const auto* method = dynamic_cast<const CDDMethod*>(&other);
  return method != nullptr && *this == *method;
}

bool CDDMethod::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDMethod ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "method_test_xml.xml");
  std::unique_ptr<CDDMethod> method1;
  std::unique_ptr<CDDMethod> method2;
  std::unique_ptr<CDDMethod> method3;
  SelfCheckStep(out, "M1 = new CDDMethod(Def)", [&] {
    method1 = std::make_unique<CDDMethod>(CDDDefinition(1200, "m_zero_trim", i_ddoKMethodDef));
    method1->putLabel("Zero trim|de|Nullpunktabgleich");
    method1->putHelp("Sets the zero point of the sensor");
    method1->putAccess(i_ddmaTOnline);
    method1->putUID(4711);
    // getClass can be dereferenced untested here because the constructor has just created the
    // flags object.
    method1->getClass()->putClassInfo(i_ddmCContained, true);
  });
  SelfCheckStep(out, "M2 = new CDDMethod(M1)", [&] { method2 = std::make_unique<CDDMethod>(*method1); });
  SelfCheckRequireEqual(*method2 == *method1);
  SelfCheckStep(out, "M3 = new CDDMethod(); *M3 = *M1", [&] {
    method3 = std::make_unique<CDDMethod>();
    *method3 = *method1;
  });
  SelfCheckRequireEqual(*method3 == *method1);
  out << method1->ToString(3) << "\n";
  CDDMethod fresh;
  SelfCheckSerialization(out, *method1, fresh);
  // Leaves method_test_xml.xml in folder as a by-product, so the folder must be writable.
  WriteTestXMLDocument(*method1, fileName);
  SelfCheckStep(out, "delete M1, M2, M3", [&] {
    method1.reset();
    method2.reset();
    method3.reset();
  });
  return true;
}

// ---- CDDParameter -------------------------------------------------------------------------------

CDDParameter::CDDParameter() : m_Name("unknown") {}

// Copies the item definition too, so each parameter owns its own and neither depends on the
// lifetime of the other.
CDDParameter::CDDParameter(const CDDParameter& other)
    : CDDPersistent(other), m_Name(other.m_Name), m_Description(other.m_Description), m_Help(other.m_Help) {
  AssignOwnedCopy(m_Item, other.m_Item);
}

CDDParameter::~CDDParameter() = default;

CDDParameter& CDDParameter::operator=(const CDDParameter& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Help = other.m_Help;
    m_Name = other.m_Name;
    m_Description = other.m_Description;
    AssignOwnedCopy(m_Item, other.m_Item);
  }
  return *this;
}

bool CDDParameter::operator==(const CDDParameter& other) const {
  return SameOptional(m_Item.get(), other.m_Item.get()) && m_Help == other.m_Help && m_Name == other.m_Name &&
         m_Description == other.m_Description;
}

void CDDParameter::putItem(const CDDDefinition& item) { AssignOwnedCopy(m_Item, &item); }

// Takes ownership of item; null removes the reference. The comparison keeps a repeated call with
// the held pointer from deleting it.
void CDDParameter::setItem(CDDDefinition* item) {
  if (item != m_Item.get()) {
    m_Item.reset(item);
  }
}

// Level 1 gives the name alone. Level 2 adds the texts and the item at level 1, so the nested
// definition is always printed with less detail than its parameter.
CStrPP CDDParameter::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("PARAMETER{Name:");
  text << m_Name;
  if (level > 1) {
    text << ", Description:" << m_Description << ", Help:" << m_Help;
    if (m_Item) {
      text << ", Item:" << m_Item->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDParameter::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDParameter.FromString"); }

void CDDParameter::ToXML(std::ostream& stream) const {
  stream << "<PARAMETER";
  ConvertAttribute(stream, CStrPP("NAME"), m_Name);
  // The item is written as a reference by name, not as a nested element; its id and kind do not
  // reach the XML. Without an item there is no idref attribute.
  if (m_Item) {
    ConvertAttribute(stream, CStrPP("idref"), m_Item->getName());
  }
  if (m_Help.Len() > 0) {
    ConvertAttribute(stream, CStrPP("HELP"), m_Help);
  }
  if (m_Description.Len() > 0) {
    ConvertAttribute(stream, CStrPP("DESCRIPTION"), m_Description);
  }
  stream << "/>";
}

// Three strings follow one another with nothing to tell them apart, so swapping two of them here
// but not in Read would exchange their contents without an error.
void CDDParameter::Write(std::ostream& stream) const {
  m_Name.Serialize(stream);
  m_Description.Serialize(stream);
  m_Help.Serialize(stream);
  WriteOptionalObject(stream, m_Item);
}

void CDDParameter::Read(std::istream& stream) {
  m_Name.Deserialize(stream);
  m_Description.Deserialize(stream);
  m_Help.Deserialize(stream);
  ReadOptionalObject(stream, m_Item);
}

bool CDDParameter::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDParameter ...");
  std::unique_ptr<CDDParameter> parameter1;
  std::unique_ptr<CDDParameter> parameter2;
  std::unique_ptr<CDDParameter> parameter3;
  SelfCheckStep(out, "P1 = new CDDParameter()", [&] {
    parameter1 = std::make_unique<CDDParameter>();
    parameter1->putName("PV_SCALE");
    parameter1->putDescription("Scale of the process value");
    parameter1->putHelp("Upper and lower range value");
    // The item is a temporary; putItem stores a copy, so the parameter keeps it after this
    // statement ends.
    parameter1->putItem(CDDDefinition(301, "pv_scale", i_ddoKRecordDef));
  });
  SelfCheckStep(out, "P2 = new CDDParameter(P1)", [&] { parameter2 = std::make_unique<CDDParameter>(*parameter1); });
  SelfCheckRequireEqual(*parameter2 == *parameter1);
  SelfCheckStep(out, "P3 = new CDDParameter(); *P3 = *P1", [&] {
    parameter3 = std::make_unique<CDDParameter>();
    *parameter3 = *parameter1;
  });
  SelfCheckRequireEqual(*parameter3 == *parameter1);
  out << parameter1->ToString(2) << "\n";
  CDDParameter fresh;
  SelfCheckSerialization(out, *parameter1, fresh);
  SelfCheckStep(out, "delete P1, P2, P3", [&] {
    parameter1.reset();
    parameter2.reset();
    parameter3.reset();
  });
  return true;
}
