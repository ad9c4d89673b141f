/*
 * Implements an item array and the elements it holds, each element tying an index to a definition,
 * a description and a help text. The array keeps its elements in an owned CDDElementSet and
 * forwards count, lookup and insertion to it, treating a missing set as empty when reading and
 * creating one when an element is put. Copies are deep on both levels, and pointers passed to the
 * set methods become owned. The stream methods of each class must keep the same field order.
 */
#include "ddmodel/variables/CDDItemArray.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"

namespace {

// Static initialization runs its constructor; nothing else here uses the object.
const CDDObjectClassRegistrar<CDDItemArray> s_ItemArrayRegistrar;

// Both absent, or both present and equal.
}  // namespace

// ---- CDDElement ---------------------------------------------------------------------------------

CDDElement::CDDElement() : m_Definition(std::make_unique<CDDDefinition>()) {}

// Stores its own copy of the definition, so the caller's object may go away afterwards, as the
// temporaries in the self-checks do.
CDDElement::CDDElement(int32_t index, const CDDDefinition& definition)
    : m_Index(index), m_Definition(std::make_unique<CDDDefinition>(definition)) {}

CDDElement::CDDElement(const CDDElement& other)
    : CDDPersistent(other), m_Index(other.m_Index), m_Description(other.m_Description), m_Help(other.m_Help) {
  // The definition pointer is not in the initializer list because a unique_ptr cannot be copied;
  // it starts null and gets its own copy here.
  AssignOwnedCopy(m_Definition, other.m_Definition);
}

CDDElement::~CDDElement() = default;

CDDElement& CDDElement::operator=(const CDDElement& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    // The definition is replaced by a copy rather than shared, so later changes to one element's
    // definition do not reach the other.
    AssignOwnedCopy(m_Definition, other.m_Definition);
    m_Index = other.m_Index;
    m_Description = other.m_Description;
    m_Help = other.m_Help;
  }
  return *this;
}

bool CDDElement::operator==(const CDDElement& other) const {
  return SameOptional(m_Definition.get(), other.m_Definition.get()) && m_Index == other.m_Index &&
         m_Description == other.m_Description && m_Help == other.m_Help;
}

void CDDElement::putDefinition(const CDDDefinition& definition) { AssignOwnedCopy(m_Definition, &definition); }

void CDDElement::setDefinition(CDDDefinition* definition) {
  // Setting the pointer already held must do nothing, since reset would delete the object and
  // leave the member dangling. A null leaves the element without a definition, which ToString,
  // ToXML and Write allow for.
  if (definition != m_Definition.get()) {
    m_Definition.reset(definition);
  }
}

CStrPP CDDElement::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("ELEMENT{");
  if (m_Definition) {
    // The definition is printed one level lower than the element, so an element at level 2 prints
    // it at level 1. CDDItemArray::ToString passes its level on to its definition unchanged.
    text << "Definition:" << m_Definition->ToString(level - 1);
  }
  if (level > 1) {
    // The number printed after Value is the element's index.
    text << ", Value:" << m_Index << ", Description:" << m_Description << ", Help:" << m_Help;
  }
  text << "}";
  return text;
}

void CDDElement::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDElement.FromString"); }

void CDDElement::ToXML(std::ostream& stream) const {
  stream << "<ITEM_ARRAY_ELEMENT";
  // The id attribute carries the definition's name, not its numeric id: the self-check element
  // with id 4711 is written as pv_scale. Without a definition the name passed is empty.
  ConvertAttribute(stream, CStrPP("id"), m_Definition ? m_Definition->getName() : CStrPP());
  ConvertAttribute(stream, CStrPP("index"), m_Index);
  if (m_Description.Len() > 0) {
    ConvertAttribute(stream, CStrPP("DESCRIPTION"), m_Description);
  }
  if (m_Help.Len() > 0) {
    ConvertAttribute(stream, CStrPP("HELP"), m_Help);
  }
  stream << "/>";
}

void CDDElement::Write(std::ostream& stream) const {
  // Index, definition, description, help: Read takes them back in exactly this order, so a change
  // on one side needs the same change on the other.
  WriteInt32(stream, m_Index);
  WriteOptionalObject(stream, m_Definition);
  m_Description.Serialize(stream);
  m_Help.Serialize(stream);
}

void CDDElement::Read(std::istream& stream) {
  m_Index = ReadInt32(stream);
  ReadOptionalObject(stream, m_Definition);
  m_Description.Deserialize(stream);
  m_Help.Deserialize(stream);
}

bool CDDElement::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDElement ...");
  std::unique_ptr<CDDElement> element1;
  std::unique_ptr<CDDElement> element2;
  std::unique_ptr<CDDElement> element3;
  SelfCheckStep(out, "El1 = new CDDElement(1, Def)", [&] {
    element1 = std::make_unique<CDDElement>(1, CDDDefinition(4711, "pv_scale", i_ddoKVariableDef));
    element1->putDescription("Scale|de|Skala");
    element1->putHelp("Scale of the primary value");
  });
  SelfCheckStep(out, "El2 = new CDDElement(El1)", [&] { element2 = std::make_unique<CDDElement>(*element1); });
  SelfCheckRequireEqual(*element2 == *element1);
  SelfCheckStep(out, "El3 = new CDDElement(); *El3 = *El1", [&] {
    // The default element has index 0 and empty texts, so the comparison below shows whether the
    // assignment copied them.
    element3 = std::make_unique<CDDElement>();
    *element3 = *element1;
  });
  SelfCheckRequireEqual(*element3 == *element1);
  CDDElement fresh;
  SelfCheckSerialization(out, *element1, fresh);
  SelfCheckStep(out, "delete El1, El2, El3", [&] {
    element1.reset();
    element2.reset();
    element3.reset();
  });
  return true;
}

// ---- CDDItemArray -------------------------------------------------------------------------------

CDDItemArray::CDDItemArray() : CDDObject(i_ddoKItemArrayDef), m_ElementSet(std::make_unique<CDDElementSet>()) {}

// Starts with an empty element set, not a missing one. The kind in the definition is not checked
// here, but CompareTo rejects an argument whose kind is not that of an item array.
CDDItemArray::CDDItemArray(const CDDDefinition& definition)
    : CDDObject(definition), m_ElementSet(std::make_unique<CDDElementSet>()) {}

CDDItemArray::CDDItemArray(const CDDItemArray& other) : CDDObject(other), m_Label(other.m_Label), m_Help(other.m_Help) {
  AssignOwnedCopy(m_ElementSet, other.m_ElementSet);
}

CDDItemArray::~CDDItemArray() = default;

CDDItemArray& CDDItemArray::operator=(const CDDItemArray& other) {
  if (this != &other) {
    // Takes over the definition through AssignDefinition, whereas the copy constructor copies the
    // whole base through CDDObject.
    AssignDefinition(other);
    AssignOwnedCopy(m_ElementSet, other.m_ElementSet);
    m_Help = other.m_Help;
    m_Label = other.m_Label;
  }
  return *this;
}

bool CDDItemArray::operator==(const CDDItemArray& other) const {
  // A missing set differs from an empty one here, even though getCount returns 0 for both.
  return SameOptional(getcDefinition(), other.getcDefinition()) &&
         SameOptional(m_ElementSet.get(), other.m_ElementSet.get()) && m_Help == other.m_Help &&
         m_Label == other.m_Label;
}

// Returns a new deep copy that the caller must delete.
CDDObject* CDDItemArray::GetObjectCopy() const { return new CDDItemArray(*this); }

CDDItemArray* CDDItemArray::CastToItemArray() { return IsOfKind(i_ddoKItemArrayDef) ? this : nullptr; }

void CDDItemArray::putElementSet(const CDDElementSet& set) { AssignOwnedCopy(m_ElementSet, &set); }

void CDDItemArray::setElementSet(CDDElementSet* set) {
  // Guards against reset deleting the set that is to be kept. Null is accepted and leaves the
  // array without a set.
  if (set != m_ElementSet.get()) {
    m_ElementSet.reset(set);
  }
}

int32_t CDDItemArray::getCount() const { return m_ElementSet ? m_ElementSet->getCount() : 0; }

// Returns null when no set is held, so callers must test the result before using it.
CDDElement* CDDItemArray::getItem(int32_t index) { return m_ElementSet ? m_ElementSet->getItem(index) : nullptr; }

const CDDElement* CDDItemArray::getcItem(int32_t index) const {
  return m_ElementSet ? m_ElementSet->getcItem(index) : nullptr;
}

void CDDItemArray::putItem(int32_t index, const CDDElement& element) {
  // The set can be missing after setElementSet was given null or a source without one was copied,
  // so it is created on demand.
  if (!m_ElementSet) {
    m_ElementSet = std::make_unique<CDDElementSet>();
  }
  // The index argument and the index stored in the element are separate values, and this method
  // does not compare them. Callers should pass the same number for both, as the self-check does.
  m_ElementSet->Add(index, element);
}

CStrPP CDDItemArray::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("ITEM_ARRAY{Definition:");
  if (getcDefinition() != nullptr) {
    text << getcDefinition()->ToString(level);
  }
  // At level 1 only the definition is printed. At level 2 label and help are added and the element
  // set is printed at level 1.
  if (level > 1) {
    text << ", Label:" << m_Label << ", Help:" << m_Help << ", Elements:";
    if (m_ElementSet) {
      text << m_ElementSet->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDItemArray::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDItemArray.FromString"); }

void CDDItemArray::ToXML(std::ostream& stream) const {
  stream << "<ITEM_ARRAY";
  // LABEL is passed on even when empty, while HELP is left out when there is no text. The array's
  // own definition is not written here.
  ConvertAttribute(stream, CStrPP("LABEL"), m_Label);
  if (m_Help.Len() > 0) {
    ConvertAttribute(stream, CStrPP("HELP"), m_Help);
  }
  stream << ">";
  if (m_ElementSet) {
    m_ElementSet->ToXML(stream);
  }
  stream << "</ITEM_ARRAY>";
}

void CDDItemArray::WriteObject(std::ostream& stream) const {
  // Label and help precede the element set, and ReadObject expects them in that order.
  m_Label.Serialize(stream);
  m_Help.Serialize(stream);
  WriteOptionalObject(stream, m_ElementSet);
}

void CDDItemArray::ReadObject(std::istream& stream) {
  m_Label.Deserialize(stream);
  m_Help.Deserialize(stream);
  ReadOptionalObject(stream, m_ElementSet);
}

bool CDDItemArray::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  // An argument without a definition is rejected before its kind is read. The cast below then
  // makes sure that the object really is a CDDItemArray before its elements are compared.
  if (definition == nullptr || definition->getKind() != i_ddoKItemArrayDef) {
    return false;
  }
  const auto* array = dynamic_cast<const CDDItemArray*>(&other);
  return array != nullptr && *this == *array;
}

bool CDDItemArray::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDItemArray ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "itemarray_test_xml.xml");
  std::unique_ptr<CDDItemArray> array1;
  std::unique_ptr<CDDItemArray> array2;
  std::unique_ptr<CDDItemArray> array3;
  SelfCheckStep(out, "IA1 = new CDDItemArray(Def)", [&] {
    array1 = std::make_unique<CDDItemArray>(CDDDefinition(815, "ia_channels", i_ddoKItemArrayDef));
    array1->putLabel("Channels|de|Kanäle");
    array1->putHelp("Selectable channels");
    // Gives elements 1, 2 and 3 the definition ids 901, 902 and 903, with the same number as key
    // and as element index.
    for (int32_t index = 1; index <= 3; ++index) {
      CDDElement element(index, CDDDefinition(900 + index, CStrPP("channel_") + CStrPP(index), i_ddoKVariableDef));
      element.putDescription(CStrPP("Channel ") + CStrPP(index));
      array1->putItem(index, element);
    }
  });
  SelfCheckStep(out, "IA2 = new CDDItemArray(IA1)", [&] { array2 = std::make_unique<CDDItemArray>(*array1); });
  SelfCheckRequireEqual(*array2 == *array1);
  SelfCheckStep(out, "IA3 = new CDDItemArray(); *IA3 = *IA1", [&] {
    array3 = std::make_unique<CDDItemArray>();
    *array3 = *array1;
  });
  SelfCheckRequireEqual(*array3 == *array1);
  // Begins with no elements and empty texts, so nothing in it matches IA1's contents before the
  // serialization check.
  CDDItemArray fresh;
  SelfCheckSerialization(out, *array1, fresh);
  WriteTestXMLDocument(*array1, fileName);
  SelfCheckStep(out, "delete IA1, IA2, IA3", [&] {
    array1.reset();
    array2.reset();
    array3.reset();
  });
  return true;
}
