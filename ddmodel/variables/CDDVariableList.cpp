/*
 * Implements a labelled group of member variables with response codes, and a smaller entry that
 * pairs a definition with an optional variable. Both own their parts through unique pointers, so
 * copying, assigning and comparing go through helpers that accept an absent part. The binary form
 * is positional: reading takes the parts in the order in which writing puts them. Whatever
 * replaces an entry's variable also raises a counter, by which a holder of pointers into the old
 * variable can tell that they are stale. Each class ends in a self-check that builds, copies,
 * assigns, serializes and destroys instances.
 */
#include "ddmodel/variables/CDDVariableList.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

const CDDObjectClassRegistrar<CDDVariableList> s_VariableListRegistrar;

}  // namespace

// ---- CDDVariableList ----------------------------------------------------------------------------

CDDVariableList::CDDVariableList()
    : CDDObject(i_ddoKVariableListDef),
      m_Members(std::make_unique<CDDMemberSet>()),
      m_ResponseCodes(std::make_unique<CDDResponseCodeSpecifier>()) {}

CDDVariableList::CDDVariableList(const CDDDefinition& definition)
    : CDDObject(definition),
      m_Members(std::make_unique<CDDMemberSet>()),
      m_ResponseCodes(std::make_unique<CDDResponseCodeSpecifier>()) {}

// Both owned parts start out null here, unlike in the other constructors, and the helper fills
// them from the source, so a part that the source lacks stays absent.
CDDVariableList::CDDVariableList(const CDDVariableList& other)
    : CDDObject(other), m_Label(other.m_Label), m_Help(other.m_Help) {
  AssignOwnedCopy(m_Members, other.m_Members);
  AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
}

// Defined here and not in the header, which only forward-declares the member set and the
// specifier: deleting them through unique_ptr needs their complete types.
CDDVariableList::~CDDVariableList() = default;

CDDVariableList& CDDVariableList::operator=(const CDDVariableList& other) {
  if (this != &other) {
    // Of the base part only the definition is assigned. That is why the target's change levels and
    // flag survive.
    AssignDefinition(other);
    AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
    AssignOwnedCopy(m_Members, other.m_Members);
    m_Label = other.m_Label;
    m_Help = other.m_Help;
  }
  return *this;
}

// The base's change levels and flag are not compared, so a list still equals the one it was
// assigned from when those differ.
bool CDDVariableList::operator==(const CDDVariableList& other) const {
  return SameOptional(getcDefinition(), other.getcDefinition()) &&
         SameOptional(m_ResponseCodes.get(), other.m_ResponseCodes.get()) &&
         SameOptional(m_Members.get(), other.m_Members.get()) && m_Label == other.m_Label && m_Help == other.m_Help;
}

// The caller owns the returned object.
CDDObject* CDDVariableList::GetObjectCopy() const { return new CDDVariableList(*this); }

CDDVariableList* CDDVariableList::CastToVariableList() { return IsOfKind(i_ddoKVariableListDef) ? this : nullptr; }

void CDDVariableList::putMembers(const CDDMemberSet& members) { AssignOwnedCopy(m_Members, &members); }

void CDDVariableList::setMembers(CDDMemberSet* members) { TakeOwned(m_Members, members); }

void CDDVariableList::putResponseCodes(const CDDResponseCodeSpecifier& codes) {
  AssignOwnedCopy(m_ResponseCodes, &codes);
}

void CDDVariableList::setResponseCodes(CDDResponseCodeSpecifier* codes) { TakeOwned(m_ResponseCodes, codes); }

CStrPP CDDVariableList::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("VARIABLE_LIST_ITEM{Label:");
  text << m_Label << ", Help:" << m_Help;
  // The level is passed on unreduced; the helper does the lowering by one for the nested texts.
  if (level > 1) {
    AppendMemberGroupText(text, level, m_Members.get(), ", ResponseCode:", m_ResponseCodes.get());
  }
  text << "}";
  return text;
}

void CDDVariableList::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDVariableList.FromString"); }

void CDDVariableList::ToXML(std::ostream& stream) const {
  MemberGroupToXML(stream, "VARIABLE_LIST", m_Label, m_Help, m_Members.get(), m_ResponseCodes.get());
}

// An absent member set or specifier still fills its place with a marker, which keeps the reader
// aligned with the parts that follow. A part added or moved here needs the same change in
// ReadObject.
void CDDVariableList::WriteObject(std::ostream& stream) const {
  m_Label.Serialize(stream);
  m_Help.Serialize(stream);
  WriteOptionalObject(stream, m_Members);
  WriteOptionalObject(stream, m_ResponseCodes);
}

void CDDVariableList::ReadObject(std::istream& stream) {
  m_Label.Deserialize(stream);
  m_Help.Deserialize(stream);
  ReadOptionalObject(stream, m_Members);
  ReadOptionalObject(stream, m_ResponseCodes);
}

bool CDDVariableList::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  // The kind is tested before the class, so an object without definition or with one of another
  // kind is unequal whatever its class. The cast below then covers an object of another class that
  // carries this kind.
  if (definition == nullptr || definition->getKind() != i_ddoKVariableListDef) {
    return false;
  }
  const auto* list = dynamic_cast<const CDDVariableList*>(&other);
  return list != nullptr && *this == *list;
}

bool CDDVariableList::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDVariableList ...");
  // Declared outside the steps because each step is a lambda of its own and later ones use the
  // objects that earlier ones made.
  std::unique_ptr<CDDVariableList> list1;
  std::unique_ptr<CDDVariableList> list2;
  std::unique_ptr<CDDVariableList> list3;
  SelfCheckStep(out, "VL1 = new CDDVariableList(Def)", [&] {
    list1 = std::make_unique<CDDVariableList>(CDDDefinition(1, "var_list1", i_ddoKVariableListDef));
    int32_t id = 10;
    for (const char* name : {"name1", "name2", "name3"}) {
      CDDMember member{CStrPP(name)};
      // The id is raised before use, so name1 to name3 get the definitions 11 var_name1, 12
      // var_name2 and 13 var_name3.
      member.putDefinition(CDDDefinition(++id, CStrPP("var_") + name, i_ddoKVariableDef));
      list1->getMembers()->Add(member);
    }
  });
  SelfCheckStep(out, "VL2 = new CDDVariableList(VL1)", [&] { list2 = std::make_unique<CDDVariableList>(*list1); });
  SelfCheckRequireEqual(*list2 == *list1);
  out << list1->ToString(3) << "\n";
  SelfCheckStep(out, "VL3 = new CDDVariableList(); *VL3 = *VL1", [&] {
    list3 = std::make_unique<CDDVariableList>();
    *list3 = *list1;
  });
  SelfCheckRequireEqual(*list3 == *list1);
  CDDVariableList fresh;
  SelfCheckSerialization(out, *list1, fresh);
  SelfCheckStep(out, "delete VL1, VL2, VL3", [&] {
    // The original goes first while its copies still exist; they own their parts, so they must not
    // depend on it.
    list1.reset();
    list2.reset();
    list3.reset();
  });
  return true;
}

// ---- CDDVariableItem ----------------------------------------------------------------------------

CDDVariableItem::CDDVariableItem() = default;

// The change counter is not copied. It belongs to the item and not to its content, so the copy
// starts again at 0.
CDDVariableItem::CDDVariableItem(const CDDVariableItem& other) : CDDPersistent(other) {
  AssignOwnedCopy(m_Definition, other.m_Definition);
  AssignOwnedCopy(m_Variable, other.m_Variable);
}

// Defined here because the header only forward-declares CDDVariable, whose complete type the
// unique_ptr needs for deletion.
CDDVariableItem::~CDDVariableItem() = default;

CDDVariableItem& CDDVariableItem::operator=(const CDDVariableItem& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    AssignOwnedCopy(m_Definition, other.m_Definition);
    AssignOwnedCopy(m_Variable, other.m_Variable);
    // Raised, not taken from other: a view compares the counter with the number it last saw, and a
    // copied number could happen to match it and hide the change.
    ++m_VariableChanges;
  }
  return *this;
}

bool CDDVariableItem::operator==(const CDDVariableItem& other) const {
  return SameOptional(m_Definition.get(), other.m_Definition.get()) &&
         SameOptional(m_Variable.get(), other.m_Variable.get());
}

bool CDDVariableItem::operator<(const CDDVariableItem& other) const {
  // Testing other first makes two items without definition equivalent, as a strict ordering needs.
  // With ids 5 and 9, 5 comes before 9; no definition comes before 5; 5 does not come before no
  // definition.
  if (!other.m_Definition) {
    return false;
  }
  return !m_Definition || m_Definition->getID() < other.m_Definition->getID();
}

void CDDVariableItem::putDefinition(const CDDDefinition& definition) { AssignOwnedCopy(m_Definition, &definition); }

void CDDVariableItem::setDefinition(CDDDefinition* definition) { TakeOwned(m_Definition, definition); }

void CDDVariableItem::putVariable(const CDDVariable& variable) {
  AssignOwnedCopy(m_Variable, &variable);
  ++m_VariableChanges;
}

void CDDVariableItem::setVariable(CDDVariable* variable) {
  TakeOwned(m_Variable, variable);
  // Counted even when the pointer passed in is the one already held, so views may look again
  // without need but do not miss a replacement.
  ++m_VariableChanges;
}

CStrPP CDDVariableItem::ToString(int32_t level) const {
  if (level <= 0) {
    return CStrPP();
  }
  CStrPP text("VARIABLEITEM{Definition:");
  if (m_Definition) {
    text << m_Definition->ToString(level);
  } else {
    text << "unknown";
  }
  if (level > 1 && m_Variable) {
    text << ", Variable:" << m_Variable->ToString(level);
  }
  text << "}";
  return text;
}

void CDDVariableItem::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDVariableItem.FromString"); }

void CDDVariableItem::ToXML(std::ostream& stream) const {
  stream << "<VARIABLE_MENU_ITEM";
  ConvertAttribute(stream, CStrPP("idref"), m_Definition ? m_Definition->getName() : CStrPP());
  if (m_Variable) {
    ConvertAttribute(stream, CStrPP("DISPLAY_VALUE"), m_Variable->getLabel());
    if (m_Variable->getHandling(ddvhTRead)) {
      ConvertAttribute(stream, CStrPP("READ_ONLY"), CStrPP("1"));
    }
  }
  stream << "/>";
}

// The change counter is left out, as it only has meaning for views of this one object in memory.
void CDDVariableItem::Write(std::ostream& stream) const {
  WriteOptionalObject(stream, m_Definition);
  WriteOptionalObject(stream, m_Variable);
}

void CDDVariableItem::Read(std::istream& stream) {
  // Both parts are dropped and the counter is raised before the first byte is read. If reading
  // throws, the item no longer holds its old variable and its views have still been told.
  m_Definition.reset();
  m_Variable.reset();
  ++m_VariableChanges;
  ReadOptionalObject(stream, m_Definition);
  ReadOptionalObject(stream, m_Variable);
}

bool CDDVariableItem::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDVariableItem ...");
  std::unique_ptr<CDDVariableItem> item1;
  std::unique_ptr<CDDVariableItem> item2;
  std::unique_ptr<CDDVariableItem> item3;
  SelfCheckStep(out, "VI1 = new CDDVariableItem(); VI1->setVariable(var_test)", [&] {
    const CDDDefinition definition(100, "var_test", i_ddoKVariableDef);
    auto type = std::make_unique<CDDType>(ddvTUnsigned);
    type->putSize(2);
    type->putMaxRangeNo(1);
    // The two ranges, 0 to 100 and 200 to 300, leave a gap between them; the value 42 stored below
    // lies in the first.
    type->putMinMaxValue(0, CDDCommonVariant(0u), CDDCommonVariant(100u));
    type->putMinMaxValue(1, CDDCommonVariant(200u), CDDCommonVariant(300u));
    type->putScalingFactor(2.5);
    type->putDisplayFormat("%5u");
    type->putEditFormat("%u");
    auto variable = std::make_unique<CDDVariable>(definition);
    variable->putLabel("Test variable");
    // setTypeInfo takes ownership, so the local pointer has to let go of the type; otherwise it
    // would be deleted twice.
    variable->setTypeInfo(type.release());
    variable->putHandling(ddvhTWrite, false);
    variable->putHandling(ddvhTRead, true);
    variable->putValue(CDDCommonVariant(42u));
    item1 = std::make_unique<CDDVariableItem>();
    // The definition is copied, as the local one also served to build the variable, while the
    // variable itself is handed over in the next call.
    item1->putDefinition(definition);
    item1->setVariable(variable.release());
  });
  SelfCheckStep(out, "VI2 = new CDDVariableItem(VI1)", [&] { item2 = std::make_unique<CDDVariableItem>(*item1); });
  SelfCheckRequireEqual(*item2 == *item1);
  SelfCheckStep(out, "VI3 = new CDDVariableItem(); *VI3 = *VI1", [&] {
    item3 = std::make_unique<CDDVariableItem>();
    *item3 = *item1;
  });
  SelfCheckRequireEqual(*item3 == *item1);
  // Level 2 is the lowest at which the variable appears in the text.
  out << item1->ToString(2) << "\n";
  CDDVariableItem fresh;
  SelfCheckSerialization(out, *item1, fresh);
  SelfCheckStep(out, "delete VI1, VI2, VI3", [&] {
    item1.reset();
    item2.reset();
    item3.reset();
  });
  return true;
}
