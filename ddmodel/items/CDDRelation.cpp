/*
 * Implements two relation items, each a definition plus owned sets of variable definitions, the
 * unit item also holding one definition for its unit variable. Every member besides the definition
 * is an optional heap object, so copying, comparing, printing and streaming go through shared
 * helpers that accept an absent object. Copies are deep, so two items never share a set. The write
 * and read methods of a class form a pair and must visit the members in the same order. Each class
 * ends with a self-check that runs an item through copying, assignment, serialization and XML
 * output.
 */
#include "ddmodel/items/CDDRelation.h"

#include <ostream>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/items/ItemRules.h"

namespace {

// Nothing refers to these two objects by name: they exist for what their constructors do during
// static initialization, so they must not be removed as unused.
const CDDObjectClassRegistrar<CDDRefresh> s_RefreshRegistrar;
const CDDObjectClassRegistrar<CDDUnit> s_UnitRegistrar;

// "<label>" and the object's text at level, when the object is held.
template <class T>
void AppendText(CStrPP& text, const char* label, const std::unique_ptr<T>& object, int32_t level) {
  // An absent object drops its label too, so the text then has no ", Reread:" part at all rather
  // than an empty one.
  if (object) {
    text << label << object->ToString(level);
  }
}

// The definition's text at level, empty when there is none.
CStrPP DefinitionText(const CDDObject& item, int32_t level) {
  const CDDDefinition* definition = item.getcDefinition();
  return definition != nullptr ? definition->ToString(level) : CStrPP();
}

// Writes nothing for an absent set; the callers write the enclosing tags themselves, so those
// appear either way.
void SetXML(std::ostream& stream, const std::unique_ptr<CDDVariableDefinitionSet>& set) {
  if (set) {
    set->ToXML(stream);
  }
}

// Builds a new definition on each call because every unit item owns and later deletes its own.
std::unique_ptr<CDDDefinition> NewUnknownUnit() {
  return std::make_unique<CDDDefinition>(-1, CStrPP("unknown"), i_ddoKVariableDef);
}

}  // namespace

// ---- CDDRefresh ----------------------------------------------------------------------------------

CDDRefresh::CDDRefresh()
    : CDDObject(i_ddoKRefreshDef),
      m_Reread(std::make_unique<CDDVariableDefinitionSet>()),
      m_Changed(std::make_unique<CDDVariableDefinitionSet>()) {}

// The kind inside the definition is not checked here. CompareTo does look at it, so an item built
// with another kind is unequal to everything when it is the argument there.
CDDRefresh::CDDRefresh(const CDDDefinition& definition)
    : CDDObject(definition),
      m_Reread(std::make_unique<CDDVariableDefinitionSet>()),
      m_Changed(std::make_unique<CDDVariableDefinitionSet>()) {}

// The set members start out null here, unlike in the other constructors, and are filled only from
// the source.
CDDRefresh::CDDRefresh(const CDDRefresh& other) : CDDObject(other) {
  AssignOwnedCopy(m_Reread, other.m_Reread);
  AssignOwnedCopy(m_Changed, other.m_Changed);
}

// Defaulted here and not in the header, because the header only forward-declares the set class and
// unique_ptr needs the complete type to delete it.
CDDRefresh::~CDDRefresh() = default;

CDDRefresh& CDDRefresh::operator=(const CDDRefresh& other) {
  if (this != &other) {
    // Takes over only the definition, whereas the copy constructor copies the whole base part.
    AssignDefinition(other);
    AssignOwnedCopy(m_Reread, other.m_Reread);
    AssignOwnedCopy(m_Changed, other.m_Changed);
  }
  return *this;
}

bool CDDRefresh::operator==(const CDDRefresh& other) const {
  return SameOptional(getcDefinition(), other.getcDefinition()) && SameOptional(m_Reread.get(), other.m_Reread.get()) &&
         SameOptional(m_Changed.get(), other.m_Changed.get());
}

// Looks at ids alone, while == also compares the sets: two items with id 500 and different changed
// sets are neither less than one another nor equal, so an ordered container using < would treat
// them as duplicates.
bool CDDRefresh::operator<(const CDDRefresh& other) const { return DefinitionIdLess(*this, other); }

// The caller owns the returned object.
CDDObject* CDDRefresh::GetObjectCopy() const { return new CDDRefresh(*this); }

CDDRefresh* CDDRefresh::CastToRefresh() { return IsOfKind(i_ddoKRefreshDef) ? this : nullptr; }

// A put takes a reference and so cannot make the set absent; only a set call with null does that.
// Pointers obtained earlier from getReread or getChanged should not be kept across either call,
// since the held object may be replaced.
void CDDRefresh::putReread(const CDDVariableDefinitionSet& set) { AssignOwnedCopy(m_Reread, &set); }
void CDDRefresh::setReread(CDDVariableDefinitionSet* set) { TakeOwned(m_Reread, set); }
void CDDRefresh::putChanged(const CDDVariableDefinitionSet& set) { AssignOwnedCopy(m_Changed, &set); }
void CDDRefresh::setChanged(CDDVariableDefinitionSet* set) { TakeOwned(m_Changed, set); }

CStrPP CDDRefresh::ToString(int32_t level) const {
  CStrPP text;
  if (level < 1) {
    return text;
  }
  // At level 1 only the definition is shown. At level 2 the definition is printed at level 2 and
  // the sets at level 1, so the detail shrinks with each nesting step.
  text << "REFRESH{Definition:" << DefinitionText(*this, level);
  if (level > 1) {
    AppendText(text, ", Reread:", m_Reread, level - 1);
    AppendText(text, ", Changed:", m_Changed, level - 1);
  }
  text << "}";
  return text;
}

void CDDRefresh::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDRefresh.FromString"); }

// The item's own definition, with its id and name, is not written here.
void CDDRefresh::ToXML(std::ostream& stream) const {
  stream << "<REFRESH><REFRESH_LEFT>";
  SetXML(stream, m_Reread);
  stream << "</REFRESH_LEFT><REFRESH_RIGHT>";
  SetXML(stream, m_Changed);
  stream << "</REFRESH_RIGHT></REFRESH>";
}

// Both sets have the same type, so exchanging the two lines here or in ReadObject alone would load
// each set into the other's member.
void CDDRefresh::WriteObject(std::ostream& stream) const {
  WriteOptionalObject(stream, m_Reread);
  WriteOptionalObject(stream, m_Changed);
}

// Either set may be null afterwards if the stream held an absent marker, so callers must test the
// getters' results.
void CDDRefresh::ReadObject(std::istream& stream) {
  ReadOptionalObject(stream, m_Reread);
  ReadOptionalObject(stream, m_Changed);
}

bool CDDRefresh::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  if (definition == nullptr || definition->getKind() != i_ddoKRefreshDef) {
    return false;
  }
  // The kind is only data in the definition and does not prove the C++ type, hence the cast as a
  // second test.
  const auto* refresh = dynamic_cast<const CDDRefresh*>(&other);
  return refresh != nullptr && *this == *refresh;
}

bool CDDRefresh::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDRefresh ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "refresh_test_xml.xml");
  // Declared outside the steps because the lambdas fill them by reference and later steps still
  // need them.
  std::unique_ptr<CDDRefresh> refresh1;
  std::unique_ptr<CDDRefresh> refresh2;
  std::unique_ptr<CDDRefresh> refresh3;
  SelfCheckStep(out, "Ref1 = new CDDRefresh(Def)", [&] {
    refresh1 = std::make_unique<CDDRefresh>(CDDDefinition(500, "refresh_relation", i_ddoKRefreshDef));
    refresh1->getReread()->Add(CDDDefinition(1, "primary_value", i_ddoKVariableDef));
    refresh1->getReread()->Add(CDDDefinition(2, "secondary_value", i_ddoKVariableDef));
    refresh1->getChanged()->Add(CDDDefinition(3, "sensor_type", i_ddoKVariableDef));
  });
  SelfCheckStep(out, "Ref2 = new CDDRefresh(Ref1)", [&] { refresh2 = std::make_unique<CDDRefresh>(*refresh1); });
  SelfCheckRequireEqual(*refresh2 == *refresh1);
  // The target starts with id -1 and empty sets, so equality shows that the assignment replaced
  // all of them.
  SelfCheckStep(out, "Ref3 = new CDDRefresh(); *Ref3 = *Ref1", [&] {
    refresh3 = std::make_unique<CDDRefresh>();
    *refresh3 = *refresh1;
  });
  SelfCheckRequireEqual(*refresh3 == *refresh1);
  CDDRefresh fresh;
  SelfCheckSerialization(out, *refresh1, fresh);
  WriteTestXMLDocument(*refresh1, fileName);
  SelfCheckStep(out, "delete Ref1, Ref2, Ref3", [&] {
    refresh1.reset();
    refresh2.reset();
    refresh3.reset();
  });
  return true;
}

// ---- CDDUnit -------------------------------------------------------------------------------------

CDDUnit::CDDUnit()
    : CDDObject(i_ddoKUnitDef),
      m_Reread(std::make_unique<CDDVariableDefinitionSet>()),
      m_Modified(std::make_unique<CDDVariableDefinitionSet>()),
      m_Unit(NewUnknownUnit()) {}

CDDUnit::CDDUnit(const CDDDefinition& definition)
    : CDDObject(definition),
      m_Reread(std::make_unique<CDDVariableDefinitionSet>()),
      m_Modified(std::make_unique<CDDVariableDefinitionSet>()),
      m_Unit(NewUnknownUnit()) {}

CDDUnit::CDDUnit(const CDDUnit& other) : CDDObject(other) {
  AssignOwnedCopy(m_Reread, other.m_Reread);
  AssignOwnedCopy(m_Modified, other.m_Modified);
  AssignOwnedCopy(m_Unit, other.m_Unit);
}

CDDUnit::~CDDUnit() = default;

CDDUnit& CDDUnit::operator=(const CDDUnit& other) {
  if (this != &other) {
    AssignDefinition(other);
    AssignOwnedCopy(m_Reread, other.m_Reread);
    AssignOwnedCopy(m_Modified, other.m_Modified);
    AssignOwnedCopy(m_Unit, other.m_Unit);
  }
  return *this;
}

bool CDDUnit::operator==(const CDDUnit& other) const {
  return SameOptional(getcDefinition(), other.getcDefinition()) && SameOptional(m_Reread.get(), other.m_Reread.get()) &&
         SameOptional(m_Modified.get(), other.m_Modified.get()) && SameOptional(m_Unit.get(), other.m_Unit.get());
}

bool CDDUnit::operator<(const CDDUnit& other) const { return DefinitionIdLess(*this, other); }

CDDObject* CDDUnit::GetObjectCopy() const { return new CDDUnit(*this); }

CDDUnit* CDDUnit::CastToUnit() { return IsOfKind(i_ddoKUnitDef) ? this : nullptr; }

void CDDUnit::putReread(const CDDVariableDefinitionSet& set) { AssignOwnedCopy(m_Reread, &set); }
void CDDUnit::setReread(CDDVariableDefinitionSet* set) { TakeOwned(m_Reread, set); }
void CDDUnit::putModified(const CDDVariableDefinitionSet& set) { AssignOwnedCopy(m_Modified, &set); }
void CDDUnit::setModified(CDDVariableDefinitionSet* set) { TakeOwned(m_Modified, set); }
// The kind of the definition is not checked here; the default unit and the self-check both use a
// variable definition.
void CDDUnit::putUnit(const CDDDefinition& unit) { AssignOwnedCopy(m_Unit, &unit); }
void CDDUnit::setUnit(CDDDefinition* unit) { TakeOwned(m_Unit, unit); }

CStrPP CDDUnit::ToString(int32_t level) const {
  CStrPP text;
  if (level < 1) {
    return text;
  }
  text << "UNIT{Definition" << DefinitionText(*this, level);
  // At level 3, for example, the definition is printed at level 3 and the sets and unit variable
  // at level 2.
  if (level > 1) {
    AppendText(text, ", Reread:", m_Reread, level - 1);
    AppendText(text, ", Modified:", m_Modified, level - 1);
    AppendText(text, ", Unit:", m_Unit, level - 1);
  }
  text << "}";
  return text;
}

void CDDUnit::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDUnit.FromString"); }

void CDDUnit::ToXML(std::ostream& stream) const {
  stream << "<UNIT><REFRESH_LEFT>";
  SetXML(stream, m_Reread);
  stream << "</REFRESH_LEFT><REFRESH_RIGHT>";
  // Unlike SetXML, this also skips a set that is held but empty, leaving REFRESH_RIGHT without
  // content. The null test must stay first, as getCount is called through the pointer.
  if (m_Modified && m_Modified->getCount() > 0) {
    m_Modified->ToXML(stream);
  }
  stream << "</REFRESH_RIGHT></UNIT>";
}

// The unit variable goes between the two sets, which differs from the order of the members in the
// class; ReadObject relies on exactly this sequence.
void CDDUnit::WriteObject(std::ostream& stream) const {
  WriteOptionalObject(stream, m_Reread);
  WriteOptionalObject(stream, m_Unit);
  WriteOptionalObject(stream, m_Modified);
}

void CDDUnit::ReadObject(std::istream& stream) {
  ReadOptionalObject(stream, m_Reread);
  ReadOptionalObject(stream, m_Unit);
  ReadOptionalObject(stream, m_Modified);
}

bool CDDUnit::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  if (definition == nullptr || definition->getKind() != i_ddoKUnitDef) {
    return false;
  }
  // As in CDDRefresh, a matching kind alone is not enough to treat the other item as this class.
  const auto* unit = dynamic_cast<const CDDUnit*>(&other);
  return unit != nullptr && *this == *unit;
}

bool CDDUnit::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDUnit ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "unit_test_xml.xml");
  std::unique_ptr<CDDUnit> unit1;
  std::unique_ptr<CDDUnit> unit2;
  std::unique_ptr<CDDUnit> unit3;
  SelfCheckStep(out, "Unit1 = new CDDUnit(Def)", [&] {
    unit1 = std::make_unique<CDDUnit>(CDDDefinition(600, "unit_relation", i_ddoKUnitDef));
    // Replaces the placeholder with id -1. The unit's XML leaves this variable out, so the checks
    // on copying and serialization are what exercise it.
    unit1->putUnit(CDDDefinition(10, "pressure_unit", i_ddoKVariableDef));
    unit1->getReread()->Add(CDDDefinition(11, "pressure", i_ddoKVariableDef));
    unit1->getModified()->Add(CDDDefinition(12, "pressure_max", i_ddoKVariableDef));
  });
  SelfCheckStep(out, "Unit2 = new CDDUnit(Unit1)", [&] { unit2 = std::make_unique<CDDUnit>(*unit1); });
  SelfCheckRequireEqual(*unit2 == *unit1);
  SelfCheckStep(out, "Unit3 = new CDDUnit(); *Unit3 = *Unit1", [&] {
    unit3 = std::make_unique<CDDUnit>();
    *unit3 = *unit1;
  });
  SelfCheckRequireEqual(*unit3 == *unit1);
  CDDUnit fresh;
  SelfCheckSerialization(out, *unit1, fresh);
  WriteTestXMLDocument(*unit1, fileName);
  // Resetting inside a step makes destruction part of the self-check, instead of leaving it to the
  // end of the function.
  SelfCheckStep(out, "delete Unit1, Unit2, Unit3", [&] {
    unit1.reset();
    unit2.reset();
    unit3.reset();
  });
  return true;
}
