#include "ddmodel/items/CDDMethod.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/CDDBitArray.h"

namespace {

const CDDObjectClassRegistrar<CDDMethod> s_MethodRegistrar;

// Both absent, or both present and equal.
void CheckMethodClassBit(int32_t bit) {
  if (bit < 0 || bit > i_ddmCMax) {
    throw ECommonException(DD_E_INVALIDARG, "CDDMethodClass.ClassInfo", "Index is out of range!");
  }
}

std::unique_ptr<CDDBitArray> NewMethodClassBits() {
  auto bits = std::make_unique<CDDBitArray>();
  bits->SetArraySize(CDDMethodClass::kFlagCount);
  return bits;
}

}  // namespace

// ---- CDDMethodClass -----------------------------------------------------------------------------

CDDMethodClass::CDDMethodClass() : m_ClassInfo(NewMethodClassBits()) {}

CDDMethodClass::CDDMethodClass(const CDDMethodClass& other) : CDDPersistent(other) {
  AssignOwnedCopy(m_ClassInfo, other.m_ClassInfo);
}

CDDMethodClass::~CDDMethodClass() = default;

CDDMethodClass& CDDMethodClass::operator=(const CDDMethodClass& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    AssignOwnedCopy(m_ClassInfo, other.m_ClassInfo);
  }
  return *this;
}

bool CDDMethodClass::operator==(const CDDMethodClass& other) const {
  const CStrPP mine = m_ClassInfo ? m_ClassInfo->GetStringMask() : CStrPP();
  const CStrPP theirs = other.m_ClassInfo ? other.m_ClassInfo->GetStringMask() : CStrPP();
  return mine == theirs;
}

bool CDDMethodClass::operator<(const CDDMethodClass& /*other*/) const { return false; }

bool CDDMethodClass::getClassInfo(int32_t bit) const {
  CheckMethodClassBit(bit);
  return m_ClassInfo && m_ClassInfo->TestAt(bit);
}

void CDDMethodClass::putClassInfo(int32_t bit, bool value) {
  CheckMethodClassBit(bit);
  if (!m_ClassInfo) {
    m_ClassInfo = NewMethodClassBits();
  }
  m_ClassInfo->GrowTo(bit + 1);
  m_ClassInfo->SetAt(bit, value);
}

void CDDMethodClass::putClassInfoObject(const CDDBitArray& bits) { AssignOwnedCopy(m_ClassInfo, &bits); }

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
  for (int32_t bit = 0; bit < kFlagCount; ++bit) {
    if (m_ClassInfo && m_ClassInfo->TestAt(bit)) {
      // The method class flags share their names with the variable class flags.
      stream << "<CLASS_TYPES CLASS_TYPE = \"" << CDDVariableClass::ClassTypeName(bit) << "\"/>";
    }
  }
  stream << "</METHOD_CLASS>";
}

void CDDMethodClass::Write(std::ostream& stream) const { WriteOptionalObject(stream, m_ClassInfo); }

void CDDMethodClass::Read(std::istream& stream) { ReadOptionalObject(stream, m_ClassInfo); }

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
  return SameOptional(m_Class.get(), other.m_Class.get()) &&
         SameOptional(getcDefinition(), other.getcDefinition()) && m_Validity == other.m_Validity &&
         m_Label == other.m_Label && m_Help == other.m_Help && m_UID == other.m_UID;
}

bool CDDMethod::operator<(const CDDMethod& /*other*/) const { return false; }

CDDObject* CDDMethod::GetObjectCopy() const { return new CDDMethod(*this); }

CDDMethod* CDDMethod::CastToMethod() { return IsOfKind(i_ddoKMethodDef) ? this : nullptr; }

void CDDMethod::putClass(const CDDMethodClass& methodClass) { AssignOwnedCopy(m_Class, &methodClass); }

void CDDMethod::setClass(CDDMethodClass* methodClass) {
  if (methodClass != m_Class.get()) {
    m_Class.reset(methodClass);
  }
}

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
  if (m_Access == i_ddmaTOnline) {
    stream << " ACCESS = \"ONLINE\"";
  } else if (m_Access == i_ddmaTOffline) {
    stream << " ACCESS = \"OFFLINE\"";
  }
  if (m_Help.Len() > 0) {
    ConvertAttribute(stream, CStrPP("HELP"), m_Help);
  }
  stream << ">";
  if (m_Class) {
    m_Class->ToXML(stream);
  }
  stream << "</METHOD>";
}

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
  m_Validity = ReadUInt8(stream) != 0;
  m_UID = ReadInt32(stream);
  m_Access = static_cast<enumDDAccessType>(ReadInt32(stream));
  ReadOptionalObject(stream, m_Class);
}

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
  WriteTestXMLDocument(*method1, fileName);
  SelfCheckStep(out, "delete M1, M2, M3", [&] {
    method1.reset();
    method2.reset();
    method3.reset();
  });
  return true;
}

// ---- CDDArgument --------------------------------------------------------------------------------

CDDArgument::CDDArgument() = default;

CDDArgument::CDDArgument(const CDDArgument& other) : CDDPersistent(other), m_Type(other.m_Type) {
  if (m_Type == i_ddaTValue) {
    m_Value = other.m_Value;
  } else if (m_Type == i_ddaTVariable) {
    AssignOwnedCopy(m_Variable, other.m_Variable);
  }
}

CDDArgument::~CDDArgument() = default;

CDDArgument& CDDArgument::operator=(const CDDArgument& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Type = other.m_Type;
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
  switch (m_Type) {
    case i_ddaTValue:
      return !(m_Value != other.m_Value);
    case i_ddaTVariable:
      return SameOptional(m_Variable.get(), other.m_Variable.get());
    default:
      return true;
  }
}

bool CDDArgument::operator<(const CDDArgument& other) const {
  switch (m_Type) {
    case i_ddaTValue:
      return m_Value < other.m_Value;
    case i_ddaTVariable:
      if (!other.m_Variable) {
        return false;
      }
      return !m_Variable || m_Variable->getID() < other.m_Variable->getID();
    default:
      return false;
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
  if (variable != m_Variable.get()) {
    m_Variable.reset(variable);
  }
  m_Type = i_ddaTVariable;
}

CStrPP CDDArgument::ToString(int32_t level) const {
  switch (m_Type) {
    case i_ddaTValue:
      return CStrPP("ARGUMENT{Value:") + m_Value.ToString(level - 1) + "}";
    case i_ddaTVariable:
      return CStrPP("ARGUMENT{Variable:") + (m_Variable ? m_Variable->getName() : CStrPP()) + "}";
    default:
      return CStrPP("ARGUMENT{unknown}");
  }
}

void CDDArgument::FromString(const CStrPP& /*text*/) {
  ThrowMethodNotImplemented("void CDDArgument::FromString(const String& Text)");
}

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
  m_Type = static_cast<enumDDArgumentType>(ReadInt32(stream));
  m_Variable.reset();
  if (m_Type == i_ddaTValue) {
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

// ---- CDDParameter -------------------------------------------------------------------------------

CDDParameter::CDDParameter() : m_Name("unknown") {}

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

void CDDParameter::setItem(CDDDefinition* item) {
  if (item != m_Item.get()) {
    m_Item.reset(item);
  }
}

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
