/*
 * An array item adds three owned sub-objects to its value-bearing base: the list of element
 * values, a definition naming the element type and an optional template variable. The element
 * count is not stored but taken from the list, so replacing the list changes the count too. The
 * full binary form carries all three sub-objects, while the data form carries only the list, so
 * values can be read into an array whose type and template stay in place. Setters accept null,
 * which is why the readers of these members test them first.
 */
#include "ddmodel/variables/CDDArray.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// Not used by name in this file: what matters is its constructor, which runs during static
// initialisation.
const CDDObjectClassRegistrar<CDDArray> s_ArrayRegistrar;

// Both absent, or both present and equal.
// Version of the object-pointer frame around the template variable.
constexpr int32_t kObjectPtrVersion = 1;

}  // namespace

// The list and the Type definition exist from the start, so getValueList() and getType() give null
// only after a later call or read has removed them. The template variable starts absent.
CDDArray::CDDArray()
    : CDDObjectVariable(i_ddoKArrayDef),
      m_ValueList(std::make_unique<CDDValueList>()),
      m_Type(std::make_unique<CDDDefinition>()) {}

// The kind is taken from the definition as given. CompareTo rejects an object whose definition is
// not of kind Array, so pass i_ddoKArrayDef.
CDDArray::CDDArray(const CDDDefinition& definition)
    : CDDObjectVariable(definition),
      m_ValueList(std::make_unique<CDDValueList>()),
      m_Type(std::make_unique<CDDDefinition>()) {}

// The members start null, so the copy has a sub-object only where the source has one. Nothing is
// shared: changing an element of the copy leaves the source alone.
CDDArray::CDDArray(const CDDArray& other) : CDDObjectVariable(other) {
  AssignOwnedCopy(m_ValueList, other.m_ValueList);
  AssignOwnedCopy(m_Type, other.m_Type);
  AssignOwnedCopy(m_TypeVariable, other.m_TypeVariable);
}

CDDArray::~CDDArray() = default;

CDDArray& CDDArray::operator=(const CDDArray& other) {
  if (this != &other) {
    CDDObjectVariable::operator=(other);
    AssignOwnedCopy(m_ValueList, other.m_ValueList);
    AssignOwnedCopy(m_Type, other.m_Type);
    AssignOwnedCopy(m_TypeVariable, other.m_TypeVariable);
  }
  return *this;
}

bool CDDArray::operator==(const CDDArray& other) const {
  // Comparing an array with itself ends here, without going through its elements.
  if (this == &other) {
    return true;
  }
  return CDDObjectVariable::operator==(other) && SameOptional(m_TypeVariable.get(), other.m_TypeVariable.get()) &&
         SameOptional(m_ValueList.get(), other.m_ValueList.get()) && SameOptional(m_Type.get(), other.m_Type.get());
}

bool CDDArray::operator<(const CDDArray& /*other*/) const { return true; }

// The copy comes from new and belongs to the caller.
CDDObject* CDDArray::GetObjectCopy() const { return new CDDArray(*this); }

CDDArray* CDDArray::CastToArray() { return IsOfKind(i_ddoKArrayDef) ? this : nullptr; }

// ---- elements ----

int32_t CDDArray::getNumberOfElements() const { return m_ValueList ? m_ValueList->getCount() : 0; }

void CDDArray::putNumberOfElements(int32_t n) {
  // An array without a list also reports 0 elements, so the second test is needed:
  // putNumberOfElements(0) then creates an empty list instead of returning.
  if (n == getNumberOfElements() && m_ValueList) {
    return;
  }
  // The new list is finished before it replaces the old one, so the old values survive if an
  // allocation throws. Afterwards, pointers obtained from getItem() or getValueList() are
  // dangling. With 3 elements held, n = 5 gives five Null values and n = -2 an empty list.
  auto list = std::make_unique<CDDValueList>();
  if (n > 0) {
    list->resize(n);
  }
  m_ValueList = std::move(list);
}

// The value list refuses indexes outside 0 .. count - 1, negative ones included.
CDDCommonVariant* CDDArray::getItem(int32_t i) { return m_ValueList ? m_ValueList->getItem(i) : nullptr; }

const CDDCommonVariant* CDDArray::getcItem(int32_t i) const { return m_ValueList ? m_ValueList->getcItem(i) : nullptr; }

// Does not grow the list. Set the size with putNumberOfElements first, since without a list the
// value is dropped silently.
void CDDArray::putItem(int32_t i, const CDDCommonVariant& value) {
  if (m_ValueList) {
    m_ValueList->putItem(i, value);
  }
}

void CDDArray::putValueList(const CDDValueList& list) { AssignOwnedCopy(m_ValueList, &list); }

// After null the array has no list: the count is 0, getItem gives null and putItem does nothing
// until a list is set or created.
void CDDArray::setValueList(CDDValueList* list) {
  if (list != m_ValueList.get()) {
    m_ValueList.reset(list);
  }
}

// ---- element type ----

void CDDArray::putType(const CDDDefinition& type) { AssignOwnedCopy(m_Type, &type); }

void CDDArray::setType(CDDDefinition* type) {
  // Resetting to the pointer already held would delete the definition still in use.
  if (type != m_Type.get()) {
    m_Type.reset(type);
  }
}

void CDDArray::putTypeVariable(const CDDVariable& variable) { AssignOwnedCopy(m_TypeVariable, &variable); }

void CDDArray::setTypeVariable(CDDVariable* variable) {
  if (variable != m_TypeVariable.get()) {
    m_TypeVariable.reset(variable);
  }
}

// ---- text forms ----

CStrPP CDDArray::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("ARRAY{Definition:");
  if (getcDefinition() != nullptr) {
    text << getcDefinition()->ToString(level);
  }
  // Lists are printed one level lower, which limits the depth of the output: level 2 shows the
  // values at level 1, while level 1 stops after the definition.
  if (level > 1) {
    text << ", Label:" << getLabel() << ", Help:" << getHelp() << ", TypeReference: ";
    if (m_Type) {
      text << m_Type->getName();
    }
    if (m_ValueList) {
      text << ", ValueList:" << m_ValueList->ToString(level - 1);
    }
    if (getcResponseCodes() != nullptr) {
      text << ", ResponseCodes:" << getcResponseCodes()->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDArray::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDArray.FromString"); }

// The count attribute is taken from the same list that is written below it, so the two agree. The
// template variable is not part of the XML and survives only in the full binary form.
void CDDArray::ToXML(std::ostream& stream) const {
  stream << "<ARRAY";
  ConvertAttribute(stream, CStrPP("LABEL"), getLabel());
  const CStrPP help = getHelp();
  if (help.Len() > 0) {
    ConvertAttribute(stream, CStrPP("HELP"), help);
  }
  ConvertAttribute(stream, CStrPP("NUMBER_OF_ELEMENTS"), getNumberOfElements());
  ConvertAttribute(stream, CStrPP("VARIABLE_REF"), m_Type ? m_Type->getName() : CStrPP());
  stream << ">";
  if (m_ValueList) {
    m_ValueList->ToXML(stream);
  }
  if (getcResponseCodes() != nullptr) {
    getcResponseCodes()->ToXML(stream);
  }
  stream << "</ARRAY>";
}

// ---- binary forms ----

bool CDDArray::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  // Both tests are needed: the kind is data in the definition and does not prove the C++ class,
  // which the cast checks.
  if (definition == nullptr || definition->getKind() != i_ddoKArrayDef) {
    return false;
  }
  const auto* array = dynamic_cast<const CDDArray*>(&other);
  return array != nullptr && *this == *array;
}

// The order must match ReadObjectVariable, as the parts carry no names.
void CDDArray::WriteObjectVariable(std::ostream& stream) const {
  WriteOptionalObject(stream, m_Type);
  WriteOptionalObject(stream, m_ValueList);
  // Writes by hand the frame that a CDDObjectPtr reads back, since the member is a plain
  // unique_ptr. The frame is written even without a template, with a marker in place of the
  // variable.
  WriteInt32(stream, CDDObjectPtr::ClassType);
  WriteInt32(stream, kObjectPtrVersion);
  if (m_TypeVariable) {
    m_TypeVariable->Serialize(stream);
  } else {
    WriteAbsentObjectMarker(stream, 0);
  }
}

void CDDArray::ReadObjectVariable(std::istream& stream) {
  ReadOptionalObject(stream, m_Type);
  ReadOptionalObject(stream, m_ValueList);
  // Cleared first, so that each way out below without a variable leaves no template from the
  // earlier state.
  m_TypeVariable.reset();
  if (ReadClassSignature(stream) != CDDObjectPtr::ClassType) {
    return;  // no object pointer in this place: no template
  }
  CDDObjectPtr pointer;
  pointer.Deserialize(stream);
  // Owned here at once, so that an object that turns out not to be a variable is deleted on
  // return.
  std::unique_ptr<CDDObject> object(pointer.Detach());
  CDDVariable* variable = object ? object->CastToVariable() : nullptr;
  if (variable != nullptr) {
    // Ownership is given up only after the cast has succeeded, and before m_TypeVariable takes it,
    // so the object never has two owners.
    object.release();
    m_TypeVariable.reset(variable);
  }
}

// Type and template are left out, so the reader must already have them. The element count after
// reading is that of the list read.
void CDDArray::WriteObjectVariableData(std::ostream& stream) const { WriteOptionalObject(stream, m_ValueList); }

void CDDArray::ReadObjectVariableData(std::istream& stream) { ReadOptionalObject(stream, m_ValueList); }

// ---- self-check ----

bool CDDArray::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDArray ...");
  std::unique_ptr<CDDArray> array1;
  std::unique_ptr<CDDArray> array2;
  std::unique_ptr<CDDArray> array3;
  SelfCheckStep(out, "[Arr1 = new CDDArray(Def)]", [&] {
    array1 = std::make_unique<CDDArray>(CDDDefinition(6001, "arr_coefficients", i_ddoKArrayDef));
    array1->putLabel("Coefficients|de|Koeffizienten");
    array1->putHelp("Linearisation coefficients");
    array1->putType(CDDDefinition(6002, "coefficient", i_ddoKVariableDef));
    // Has to come before putItem, because a new array has an empty list and would ignore the
    // values.
    array1->putNumberOfElements(3);
    for (int32_t i = 0; i < 3; ++i) {
      // Gives 0.5, 1.0 and 1.5.
      array1->putItem(i, CDDCommonVariant(0.5 * (i + 1)));
    }
    // The array takes over the new variable, so it is not deleted here.
    array1->setTypeVariable(new CDDVariable(CDDDefinition(6002, "coefficient", i_ddoKVariableDef)));
  });
  SelfCheckStep(out, "[Arr2 = new CDDArray(Arr1)]", [&] { array2 = std::make_unique<CDDArray>(*array1); });
  SelfCheckRequireEqual(*array2 == *array1);
  SelfCheckStep(out, "[Arr3 = new CDDArray(); *Arr3 = *Arr1]", [&] {
    array3 = std::make_unique<CDDArray>();
    *array3 = *array1;
  });
  SelfCheckRequireEqual(*array3 == *array1);
  out << array1->ToString(2) << "\n";

  CDDArray fresh;
  SelfCheckSerialization(out, *array1, fresh);

  // Each array owns its own sub-objects, so deleting one leaves the others intact.
  SelfCheckStep(out, "[delete Arr3]", [&] { array3.reset(); });
  SelfCheckStep(out, "[delete Arr2]", [&] { array2.reset(); });
  SelfCheckStep(out, "[delete Arr1]", [&] { array1.reset(); });
  return true;
}
