/*
 * Models an editing view: a display owns a label, two lists of entries and two lists of action
 * definitions, an entry pairs a definition with an optional owned object, and a write-as-one group
 * owns a list of variable items with two state flags. The default objects of entries and the ones
 * Read creates are variables, blocks or write-as-one groups. XML output names an entry by its
 * definition alone, whereas the binary stream also carries the object. For definitions, objects
 * and lists, put methods store a copy and set methods take ownership of the pointer. Each write
 * method and its read counterpart must handle the fields in the same order.
 */
#include "ddmodel/items/CDDEditDisplay.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/ItemRules.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace {

// Both constants have static storage, so their constructors run during the static initialization
// of this translation unit. The order relative to statics of other source files is not fixed by
// the language.
const CDDObjectClassRegistrar<CDDEditDisplay> s_EditDisplayRegistrar;
const CDDObjectClassRegistrar<CDDWriteAsOne> s_WriteAsOneRegistrar;

// Text of a list at a level; an absent list reads as an empty one.
template <class List>
CStrPP ListText(const List* list, int32_t level) {
  return list != nullptr ? list->ToString(level) : List().ToString(level);
}

// A new item of the class an edit-display entry of that kind holds, or null for another kind.
std::unique_ptr<CDDObject> NewEntryObject(enumDDObjectKind kind) {
  // The same three kinds appear in IsEntryKind, in CDDEditDisplayItem::ToXML and, as class
  // signatures, in CDDEditDisplayItem::Read. A new kind of entry has to be added in all of them.
  switch (kind) {
    case i_ddoKVariableDef: return std::make_unique<CDDVariable>();
    case i_ddoKWriteAsOneDef: return std::make_unique<CDDWriteAsOne>();
    case i_ddoKBlockDef: return std::make_unique<CDDBlock>();
    // Null tells MakeDefaultObject that the kind is not supported, and it turns that into a
    // wrong-kind error.
    default: return nullptr;
  }
}

}  // namespace

// ---- CDDEditDisplayItem -------------------------------------------------------------------------

CDDEditDisplayItem::CDDEditDisplayItem() = default;

// Stores the definition only: no object is created and the kind is not checked, unlike
// putDefinition, which does both.
CDDEditDisplayItem::CDDEditDisplayItem(int32_t id, const CStrPP& name, enumDDObjectKind kind)
    : m_Definition(std::make_unique<CDDDefinition>(id, name, kind)) {}

CDDEditDisplayItem::CDDEditDisplayItem(const CDDDefinition& definition)
    : m_Definition(std::make_unique<CDDDefinition>(definition)) {}

// Takes ownership through setObject. With no definition held yet the compatibility check lets any
// object pass, and the entry adopts a copy of the object's definition. A null pointer equals the
// initial empty object, so setObject returns at once and the entry stays blank.
CDDEditDisplayItem::CDDEditDisplayItem(CDDObject* object) { setObject(object); }

// Makes a deep copy: the new entry owns its own definition and its own object, so either entry can
// be deleted first. The change counter is not taken over from the other entry.
CDDEditDisplayItem::CDDEditDisplayItem(const CDDEditDisplayItem& other)
    : CDDPersistent(other), m_Help(other.m_Help), m_Description(other.m_Description) {
  AssignOwnedCopy(m_Definition, other.m_Definition);
  if (other.m_Object) {
    m_Object.reset(other.m_Object->GetObjectCopy());
  }
}

CDDEditDisplayItem::~CDDEditDisplayItem() = default;

CDDEditDisplayItem& CDDEditDisplayItem::operator=(const CDDEditDisplayItem& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    // The object is copied before the definition is touched, so if GetObjectCopy throws, this
    // entry keeps its own definition and object.
    std::unique_ptr<CDDObject> object(other.m_Object ? other.m_Object->GetObjectCopy() : nullptr);
    AssignOwnedCopy(m_Definition, other.m_Definition);
    m_Object = std::move(object);
    // The counter goes up whenever m_Object is replaced or cleared: here, in MakeDefaultObject,
    // setObject, putObject and Read. Code that adds another way to change m_Object has to raise it
    // as well.
    ++m_ObjectChanges;
    m_Help = other.m_Help;
    m_Description = other.m_Description;
  }
  return *this;
}

bool CDDEditDisplayItem::operator==(const CDDEditDisplayItem& other) const {
  if (!SameOptional(m_Definition.get(), other.m_Definition.get())) {
    return false;
  }
  if (m_Object.get() == other.m_Object.get()) {
    return true;
  }
  return m_Help == other.m_Help && m_Description == other.m_Description;
}

bool CDDEditDisplayItem::operator<(const CDDEditDisplayItem& /*other*/) const { return true; }

bool CDDEditDisplayItem::IsEntryKind(enumDDObjectKind kind) {
  return kind == i_ddoKVariableDef || kind == i_ddoKWriteAsOneDef || kind == i_ddoKBlockDef;
}

// Replaces the held object with a default-constructed one that fits the kind of the definition.
// The definition must already be set, as it is dereferenced without a test; both callers store it
// first. The source text is passed on to the error raised for an unsupported kind.
void CDDEditDisplayItem::MakeDefaultObject(const char* source) {
  std::unique_ptr<CDDObject> object = NewEntryObject(m_Definition->getKind());
  if (!object) {
    ThrowWrongKind(source);
  }
  m_Object = std::move(object);
  ++m_ObjectChanges;
}

// Changing the definition discards the held object even when the kind stays the same, so any data
// in it is lost. With (301, "pv_upper_range", i_ddoKVariableDef), for example, the entry ends up
// with a blank CDDVariable. To keep particular data, call putObject or setObject instead.
void CDDEditDisplayItem::putDefinition(const CDDDefinition& definition) {
  AssignOwnedCopy(m_Definition, &definition);
  MakeDefaultObject("CDDEditDisplayItem::putDefinition()");
}

void CDDEditDisplayItem::setDefinition(CDDDefinition* definition) {
  // Passing the held pointer again keeps the definition and the object as they are. This test
  // comes before the null check, so null is accepted silently while no definition is held and
  // raises the error only when one is.
  if (definition == m_Definition.get()) {
    return;
  }
  if (definition == nullptr) {
    throw ECommonException(DD_E_INVALIDARG, "CDDEditDisplayItem::setDefinition()", "Invalid pointer!");
  }
  // From here on the entry owns the definition, even if MakeDefaultObject throws for its kind, so
  // the caller must not delete it after such an error.
  m_Definition.reset(definition);
  MakeDefaultObject("CDDEditDisplayItem::putDefinition()");
}

// An entry without a definition, or with one of undefined kind, accepts any object. Otherwise the
// object needs a definition equal to the entry's own; an object without a definition is refused.
void CDDEditDisplayItem::CheckCompatible(const CDDObject& object) const {
  if (m_Definition && m_Definition->getKind() != i_ddoKUndefined) {
    const CDDDefinition* definition = object.getcDefinition();
    if (definition == nullptr || !(*m_Definition == *definition)) {
      throw ECommonException(DD_E_INVALIDARG, "CEditDisplayItem.Obj", "No compatible Definition!");
    }
  }
}

void CDDEditDisplayItem::setObject(CDDObject* object) {
  // Protects the held object from being deleted and then kept as a dangling pointer. The counter
  // stays unchanged because nothing was replaced.
  if (object == m_Object.get()) {
    return;
  }
  // Null drops the object only; the definition stays, so the entry can still be named in XML.
  if (object == nullptr) {
    m_Object.reset();
    ++m_ObjectChanges;
    return;
  }
  // Ownership has not passed yet at this point: if the check throws, the object still belongs to
  // the caller.
  CheckCompatible(*object);
  // Matters for an entry that had no defined kind, which takes its identity from the object here.
  // An object without a definition leaves the entry's definition alone.
  if (const CDDDefinition* definition = object->getcDefinition()) {
    AssignOwnedCopy(m_Definition, definition);
  }
  m_Object.reset(object);
  ++m_ObjectChanges;
}

void CDDEditDisplayItem::putObject(const CDDObject& object) {
  CheckCompatible(object);
  // The parameter may be the very object this entry holds. It is therefore copied, and its
  // definition read, while it is still alive; the assignment to m_Object that can delete it comes
  // last.
  std::unique_ptr<CDDObject> copy(object.GetObjectCopy());
  if (const CDDDefinition* definition = object.getcDefinition()) {
    AssignOwnedCopy(m_Definition, definition);
  }
  m_Object = std::move(copy);
  ++m_ObjectChanges;
}

// Level 1 prints the definition alone, and from level 2 the object follows. Both get the level
// unchanged, so the depth does not shrink here.
CStrPP CDDEditDisplayItem::ToString(int32_t level) const {
  if (level < 1) {
    return CStrPP();
  }
  CStrPP text("EDITDISPLAYITEM{");
  if (m_Definition) {
    text << "Definition:" << m_Definition->ToString(level);
  }
  if (level > 1 && m_Object) {
    text << ", Object:" << m_Object->ToString(level);
  }
  text << "}";
  return text;
}

void CDDEditDisplayItem::FromString(const CStrPP& /*text*/) {
  ThrowMethodNotImplemented("CDDEditDisplayItem.FromString");
}

// Uses nothing but the kind and name of the definition; the held object, the help and the
// description do not appear. An entry without a definition writes nothing at all.
void CDDEditDisplayItem::ToXML(std::ostream& stream) const {
  if (!m_Definition) {
    return;
  }
  switch (m_Definition->getKind()) {
    case i_ddoKVariableDef:
      stream << "<VARIABLE_MENU_ITEM";
      ConvertAttribute(stream, CStrPP("idref"), m_Definition->getName());
      stream << "/>";
      break;
    case i_ddoKWriteAsOneDef: WriteXMLElement(stream, "WRITE_AS_ONE_REF", m_Definition->getName()); break;
    case i_ddoKBlockDef: WriteXMLElement(stream, "BLOCK_REF", m_Definition->getName()); break;
    // Definitions of other kinds produce no output, so an edit item of such a kind leaves its
    // <EDIT_ITEM> wrapper empty.
    default: break;
  }
}

void CDDEditDisplayItem::Write(std::ostream& stream) const {
  WriteOptionalObject(stream, m_Definition);
  if (m_Object) {
    m_Object->Serialize(stream);
  } else {
    // The null signature stands where an object's class signature would be, which lets Read tell a
    // missing object from a present one before it creates anything.
    WriteInt32(stream, i_enumNullSign);
  }
  m_Help.Serialize(stream);
  m_Description.Serialize(stream);
}

void CDDEditDisplayItem::Read(std::istream& stream) {
  ReadOptionalObject(stream, m_Definition);
  // The old object goes before the new one is read, so a read that fails halfway leaves no object
  // from the earlier state.
  m_Object.reset();
  ++m_ObjectChanges;
  const int32_t signature = ReadClassSignature(stream);
  if (signature != i_enumNullSign) {
    // The object stays in a local until Deserialize has finished. If that throws, the half-filled
    // object is freed and m_Object remains null.
    std::unique_ptr<CDDObject> object;
    // The signature in the stream chooses the class, not the kind in the definition read just
    // before. A signature outside these three ends in the wrong-kind error.
    switch (signature) {
      case i_enumDDBlockSign: object = std::make_unique<CDDBlock>(); break;
      case i_enumDDVariableSign: object = std::make_unique<CDDVariable>(); break;
      case i_enumDDWriteAsOneSign: object = std::make_unique<CDDWriteAsOne>(); break;
      default: ThrowWrongKind("CDDObjectPtr::Read()");
    }
    object->Deserialize(stream);
    m_Object = std::move(object);
  }
  m_Help.Deserialize(stream);
  m_Description.Deserialize(stream);
}

bool CDDEditDisplayItem::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDEditDisplayItem ...");
  std::unique_ptr<CDDEditDisplayItem> item1;
  std::unique_ptr<CDDEditDisplayItem> item2;
  std::unique_ptr<CDDEditDisplayItem> item3;
  SelfCheckStep(out, "I1 = new CDDEditDisplayItem(Def)", [&] {
    item1 = std::make_unique<CDDEditDisplayItem>();
    // putDefinition also creates a default variable, so this entry has an object and the copies
    // below go through GetObjectCopy.
    item1->putDefinition(CDDDefinition(301, "pv_upper_range", i_ddoKVariableDef));
  });
  SelfCheckStep(out, "I2 = new CDDEditDisplayItem(I1)", [&] { item2 = std::make_unique<CDDEditDisplayItem>(*item1); });
  SelfCheckRequireEqual(*item2 == *item1);
  SelfCheckStep(out, "I3 = new CDDEditDisplayItem(); *I3 = *I1", [&] {
    // The target starts with another id, name and kind and without an object, so the assignment
    // has to replace the definition and add an object.
    item3 = std::make_unique<CDDEditDisplayItem>(7, "wao_range", i_ddoKWriteAsOneDef);
    *item3 = *item1;
  });
  SelfCheckRequireEqual(*item3 == *item1);
  out << item1->ToString(3) << "\n";
  CDDEditDisplayItem fresh;
  SelfCheckSerialization(out, *item1, fresh);
  SelfCheckStep(out, "delete I1, I2, I3", [&] {
    item1.reset();
    item2.reset();
    item3.reset();
  });
  return true;
}

// ---- CDDEditDisplayItemList ---------------------------------------------------------------------

void CDDEditDisplayItemList::ToXML(std::ostream& /*stream*/) const {
  // The list cannot be written as a whole. CDDEditDisplay::ToXML goes through ListToXML for the
  // display items and loops over the edit items itself.
  ThrowMethodNotImplemented("virtual void CDDEditDisplayItemList::ToXML(ostream& stream)");
}

// ---- CDDEditDisplay -----------------------------------------------------------------------------

CDDEditDisplay::CDDEditDisplay()
    : CDDObject(i_ddoKEditDisplayDef),
      m_DisplayItems(std::make_unique<CDDEditDisplayItemList>()),
      m_EditItems(std::make_unique<CDDEditDisplayItemList>()),
      m_PreEditActions(std::make_unique<CDDDefinitionList>()),
      m_PostEditActions(std::make_unique<CDDDefinitionList>()) {}

// All four lists start out empty but present, so a new display can be filled through its getters
// at once, as TestObject does. A later set call with null can remove a list, which is why other
// methods test the pointers. The kind of the definition is not checked here.
CDDEditDisplay::CDDEditDisplay(const CDDDefinition& definition)
    : CDDObject(definition),
      m_DisplayItems(std::make_unique<CDDEditDisplayItemList>()),
      m_EditItems(std::make_unique<CDDEditDisplayItemList>()),
      m_PreEditActions(std::make_unique<CDDDefinitionList>()),
      m_PostEditActions(std::make_unique<CDDDefinitionList>()) {}

CDDEditDisplay::CDDEditDisplay(const CDDEditDisplay& other) : CDDObject(other), m_Label(other.m_Label) {
  AssignOwnedCopy(m_DisplayItems, other.m_DisplayItems);
  AssignOwnedCopy(m_EditItems, other.m_EditItems);
  AssignOwnedCopy(m_PreEditActions, other.m_PreEditActions);
  AssignOwnedCopy(m_PostEditActions, other.m_PostEditActions);
}

CDDEditDisplay::~CDDEditDisplay() = default;

CDDEditDisplay& CDDEditDisplay::operator=(const CDDEditDisplay& other) {
  if (this != &other) {
    // The definition belongs to the CDDObject base and is assigned separately from the lists;
    // leaving this call out would keep the old identity on the new contents.
    AssignDefinition(other);
    AssignOwnedCopy(m_DisplayItems, other.m_DisplayItems);
    AssignOwnedCopy(m_EditItems, other.m_EditItems);
    AssignOwnedCopy(m_PreEditActions, other.m_PreEditActions);
    AssignOwnedCopy(m_PostEditActions, other.m_PostEditActions);
    m_Label = other.m_Label;
  }
  return *this;
}

// An absent list and an empty one count as different here, although ToString prints the display
// and edit lists the same way in both cases.
bool CDDEditDisplay::operator==(const CDDEditDisplay& other) const {
  return SameOptional(getcDefinition(), other.getcDefinition()) &&
         SameOptional(m_DisplayItems.get(), other.m_DisplayItems.get()) &&
         SameOptional(m_EditItems.get(), other.m_EditItems.get()) &&
         SameOptional(m_PreEditActions.get(), other.m_PreEditActions.get()) &&
         SameOptional(m_PostEditActions.get(), other.m_PostEditActions.get()) && m_Label == other.m_Label;
}

bool CDDEditDisplay::operator<(const CDDEditDisplay& other) const { return DefinitionIdLess(*this, other); }

CDDObject* CDDEditDisplay::GetObjectCopy() const { return new CDDEditDisplay(*this); }

// The answer depends on the kind in the definition, not on the C++ type: a display built from a
// definition of another kind returns null here.
CDDEditDisplay* CDDEditDisplay::CastToEditDisplay() { return IsOfKind(i_ddoKEditDisplayDef) ? this : nullptr; }

void CDDEditDisplay::putDisplayItems(const CDDEditDisplayItemList& list) { AssignOwnedCopy(m_DisplayItems, &list); }
void CDDEditDisplay::setDisplayItems(CDDEditDisplayItemList* list) {
  // As in the other set methods, handing back the held pointer must not delete it. Null is allowed
  // and removes the list, after which getDisplayItems has no list to add to.
  if (list != m_DisplayItems.get()) {
    m_DisplayItems.reset(list);
  }
}

void CDDEditDisplay::putEditItems(const CDDEditDisplayItemList& list) { AssignOwnedCopy(m_EditItems, &list); }
void CDDEditDisplay::setEditItems(CDDEditDisplayItemList* list) {
  if (list != m_EditItems.get()) {
    m_EditItems.reset(list);
  }
}

void CDDEditDisplay::putPreEditActions(const CDDDefinitionList& list) { AssignOwnedCopy(m_PreEditActions, &list); }
void CDDEditDisplay::setPreEditActions(CDDDefinitionList* list) {
  if (list != m_PreEditActions.get()) {
    m_PreEditActions.reset(list);
  }
}

void CDDEditDisplay::putPostEditActions(const CDDDefinitionList& list) { AssignOwnedCopy(m_PostEditActions, &list); }
void CDDEditDisplay::setPostEditActions(CDDDefinitionList* list) {
  if (list != m_PostEditActions.get()) {
    m_PostEditActions.reset(list);
  }
}

// Unlike the entries, a display prints its label and definition even at level 0. The definition
// gets the level unchanged and the lists get one less: at level 3 they are printed at level 2, and
// at level 1 they are printed at level 0.
CStrPP CDDEditDisplay::ToString(int32_t level) const {
  CStrPP text("EDITDISPLAY{Label:");
  text << m_Label << ", Definition:";
  if (const CDDDefinition* definition = getcDefinition()) {
    text << definition->ToString(level);
  }
  if (level > 0) {
    text << ", DisplayItems:" << ListText(m_DisplayItems.get(), level - 1);
    text << ", EditItems:" << ListText(m_EditItems.get(), level - 1);
    // Empty action lists are left out of the text, while the display and edit lists above always
    // appear. The test also guards the dereference in the next line.
    if (HasEntries(m_PreEditActions.get())) {
      text << ", PreEditActions:" << m_PreEditActions->ToString(level - 1);
    }
    if (HasEntries(m_PostEditActions.get())) {
      text << ", PostEditActions:" << m_PostEditActions->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDEditDisplay::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDEditDisplay.FromString"); }

// The four section elements are written even when their lists are absent or empty, so the outline
// of the element stays the same for every display.
void CDDEditDisplay::ToXML(std::ostream& stream) const {
  stream << "<EDIT_DISPLAY ";
  ConvertAttribute(stream, CStrPP("LABEL"), m_Label);
  stream << ">";
  stream << "<DISPLAY_ITEMS>";
  if (m_DisplayItems) {
    m_DisplayItems->ListToXML(stream);
  }
  stream << "</DISPLAY_ITEMS>";
  stream << "<EDIT_ITEMS>";
  if (m_EditItems) {
    // Edit items are wrapped one by one. A display with the three edit items built in TestObject
    // gives three <EDIT_ITEM> elements, the first two around a <VARIABLE_MENU_ITEM> and the third
    // around a <WRITE_AS_ONE_REF>.
    for (const CDDEditDisplayItem& item : *m_EditItems) {
      stream << "<EDIT_ITEM>";
      item.ToXML(stream);
      stream << "</EDIT_ITEM>";
    }
  }
  stream << "</EDIT_ITEMS>";
  stream << "<PRE_EDIT_ACTIONS>";
  if (HasEntries(m_PreEditActions.get())) {
    m_PreEditActions->ToXML(stream);
  }
  stream << "</PRE_EDIT_ACTIONS>";
  stream << "<POST_EDIT_ACTIONS>";
  if (HasEntries(m_PostEditActions.get())) {
    m_PostEditActions->ToXML(stream);
  }
  stream << "</POST_EDIT_ACTIONS>";
  stream << "</EDIT_DISPLAY>";
}

// ReadObject must take the label and the four lists in exactly this order, as no field names are
// written here. Neither method handles the definition.
void CDDEditDisplay::WriteObject(std::ostream& stream) const {
  m_Label.Serialize(stream);
  WriteOptionalObject(stream, m_DisplayItems);
  WriteOptionalObject(stream, m_EditItems);
  WriteOptionalObject(stream, m_PreEditActions);
  WriteOptionalObject(stream, m_PostEditActions);
}

void CDDEditDisplay::ReadObject(std::istream& stream) {
  m_Label.Deserialize(stream);
  ReadOptionalObject(stream, m_DisplayItems);
  ReadOptionalObject(stream, m_EditItems);
  ReadOptionalObject(stream, m_PreEditActions);
  ReadOptionalObject(stream, m_PostEditActions);
}

bool CDDEditDisplay::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  // An object without a definition is never equal, not even to a display that has none itself.
  if (definition == nullptr || definition->getKind() != i_ddoKEditDisplayDef) {
    return false;
  }
  // The kind comes from the definition and does not prove the class of the object, so the cast is
  // checked as well before the full comparison.
  const auto* display = dynamic_cast<const CDDEditDisplay*>(&other);
  return display != nullptr && *this == *display;
}

bool CDDEditDisplay::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDEditDisplay ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "EditDisplay_test_xml.xml");
  std::unique_ptr<CDDEditDisplay> display1;
  std::unique_ptr<CDDEditDisplay> display2;
  std::unique_ptr<CDDEditDisplay> display3;
  SelfCheckStep(out, "E1 = new CDDEditDisplay(Def)", [&] {
    display1 = std::make_unique<CDDEditDisplay>(CDDDefinition(2100, "ed_range", i_ddoKEditDisplayDef));
    display1->putLabel("Measuring range|de|Messbereich");
    for (int32_t i = 0; i < 3; ++i) {
      // Gives ids 400 to 402 with the names pv_0 to pv_2. These entries come from the id
      // constructor and hold no object, so the round trip below covers the null signature in the
      // entry's Write.
      display1->getDisplayItems()->Add(CDDEditDisplayItem(400 + i, CStrPP("pv_") << i, i_ddoKVariableDef));
    }
    display1->getEditItems()->Add(CDDEditDisplayItem(410, "pv_lower_range", i_ddoKVariableDef));
    display1->getEditItems()->Add(CDDEditDisplayItem(411, "pv_upper_range", i_ddoKVariableDef));
    display1->getEditItems()->Add(CDDEditDisplayItem(412, "wao_range", i_ddoKWriteAsOneDef));
    // Only the pre-edit list gets an action. The post-edit list stays empty, which covers both
    // outcomes of the HasEntries tests in ToString and ToXML.
    display1->getPreEditActions()->Add(CDDDefinition(1201, "m_check_range", i_ddoKMethodDef));
  });
  SelfCheckStep(out, "E2 = new CDDEditDisplay(E1)", [&] { display2 = std::make_unique<CDDEditDisplay>(*display1); });
  SelfCheckRequireEqual(*display2 == *display1);
  SelfCheckStep(out, "E3 = new CDDEditDisplay(); *E3 = *E1", [&] {
    // The target is a default display, so the assignment has to bring over the definition as well
    // as the label and the lists.
    display3 = std::make_unique<CDDEditDisplay>();
    *display3 = *display1;
  });
  SelfCheckRequireEqual(*display3 == *display1);
  out << display1->ToString(3) << "\n";
  CDDEditDisplay fresh;
  SelfCheckSerialization(out, *display1, fresh);
  WriteTestXMLDocument(*display1, fileName);
  SelfCheckStep(out, "delete E1, E2, E3", [&] {
    display1.reset();
    display2.reset();
    display3.reset();
  });
  return true;
}

// ---- CDDWriteAsOne ------------------------------------------------------------------------------

CDDWriteAsOne::CDDWriteAsOne() : CDDObject(i_ddoKWriteAsOneDef), m_Modified(std::make_unique<CDDVariableItemList>()) {}

// The list of variable items exists from the start, so getModified can be used for adding right
// away. As with the display, the kind of the definition is not checked.
CDDWriteAsOne::CDDWriteAsOne(const CDDDefinition& definition)
    : CDDObject(definition), m_Modified(std::make_unique<CDDVariableItemList>()) {}

// The list is copied item by item into a list of its own, and the progress flags come along: a
// copy of a group in progress is in progress too.
CDDWriteAsOne::CDDWriteAsOne(const CDDWriteAsOne& other)
    : CDDObject(other),
      m_Help(other.m_Help),
      m_Description(other.m_Description),
      m_InProgress(other.m_InProgress),
      m_IsComplete(other.m_IsComplete) {
  AssignOwnedCopy(m_Modified, other.m_Modified);
}

CDDWriteAsOne::~CDDWriteAsOne() = default;

CDDWriteAsOne& CDDWriteAsOne::operator=(const CDDWriteAsOne& other) {
  if (this != &other) {
    AssignDefinition(other);
    AssignOwnedCopy(m_Modified, other.m_Modified);
    m_InProgress = other.m_InProgress;
    m_IsComplete = other.m_IsComplete;
    m_Help = other.m_Help;
    m_Description = other.m_Description;
  }
  return *this;
}

// The two state flags take part, so groups with the same definition and items differ while only
// one of them is in progress.
bool CDDWriteAsOne::operator==(const CDDWriteAsOne& other) const {
  return SameOptional(getcDefinition(), other.getcDefinition()) &&
         SameOptional(m_Modified.get(), other.m_Modified.get()) && m_InProgress == other.m_InProgress &&
         m_IsComplete == other.m_IsComplete && m_Help == other.m_Help && m_Description == other.m_Description;
}

bool CDDWriteAsOne::operator<(const CDDWriteAsOne& other) const { return DefinitionIdLess(*this, other); }

CDDObject* CDDWriteAsOne::GetObjectCopy() const { return new CDDWriteAsOne(*this); }

// Decided by the definition's kind, as in CastToEditDisplay; a group whose definition has another
// kind gives null.
CDDWriteAsOne* CDDWriteAsOne::CastToWriteAsOne() { return IsOfKind(i_ddoKWriteAsOneDef) ? this : nullptr; }

void CDDWriteAsOne::putModified(const CDDVariableItemList& list) { AssignOwnedCopy(m_Modified, &list); }

// Takes ownership of the list. Null removes it; ToXML then writes an empty element, and ToString
// prints the text of an empty list.
void CDDWriteAsOne::setModified(CDDVariableItemList* list) {
  if (list != m_Modified.get()) {
    m_Modified.reset(list);
  }
}

// Below level 1 the text is empty, unlike that of a display. Level 1 shows the two flags, and from
// level 2 the list follows at one level less, so level 3 prints it at level 2. The definition,
// help and description are not part of the text.
CStrPP CDDWriteAsOne::ToString(int32_t level) const {
  if (level < 1) {
    return CStrPP();
  }
  CStrPP text("WRITE_AS_ONE{InProgress:");
  text << (m_InProgress ? "true" : "false") << ", IsComplete:" << (m_IsComplete ? "true" : "false");
  if (level > 1) {
    text << ", Modified:" << ListText(m_Modified.get(), level - 1);
  }
  text << "}";
  return text;
}

void CDDWriteAsOne::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDWriteAsOne.FromString"); }

// Only the list of items is written; the flags, help and description exist in the binary stream
// but not in XML.
void CDDWriteAsOne::ToXML(std::ostream& stream) const {
  stream << "<WRITE_AS_ONE>";
  if (m_Modified) {
    m_Modified->ToXML(stream);
  }
  stream << "</WRITE_AS_ONE>";
}

// Each flag takes one byte, 1 or 0, ahead of the list and the two texts. ReadObject relies on this
// order.
void CDDWriteAsOne::WriteObject(std::ostream& stream) const {
  WriteUInt8(stream, m_InProgress ? 1 : 0);
  WriteUInt8(stream, m_IsComplete ? 1 : 0);
  WriteOptionalObject(stream, m_Modified);
  m_Help.Serialize(stream);
  m_Description.Serialize(stream);
}

void CDDWriteAsOne::ReadObject(std::istream& stream) {
  // Any byte other than 0 reads as true, though WriteObject itself writes just 0 and 1.
  m_InProgress = ReadUInt8(stream) != 0;
  m_IsComplete = ReadUInt8(stream) != 0;
  ReadOptionalObject(stream, m_Modified);
  m_Help.Deserialize(stream);
  m_Description.Deserialize(stream);
}

// Same rule as for displays: the other object needs a definition of the write-as-one kind and must
// really be a CDDWriteAsOne before the contents are compared.
bool CDDWriteAsOne::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  if (definition == nullptr || definition->getKind() != i_ddoKWriteAsOneDef) {
    return false;
  }
  const auto* group = dynamic_cast<const CDDWriteAsOne*>(&other);
  return group != nullptr && *this == *group;
}

bool CDDWriteAsOne::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDWriteAsOne ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "WriteAsOne_test_xml.xml");
  std::unique_ptr<CDDWriteAsOne> group1;
  std::unique_ptr<CDDWriteAsOne> group2;
  std::unique_ptr<CDDWriteAsOne> group3;
  SelfCheckStep(out, "W1 = new CDDWriteAsOne(Def)", [&] {
    group1 = std::make_unique<CDDWriteAsOne>(CDDDefinition(2200, "wao_range", i_ddoKWriteAsOneDef));
    for (int32_t i = 0; i < 3; ++i) {
      CDDVariableItem item;
      // One definition serves both the item and its variable, so the two agree. The loop gives ids
      // 500 to 502 with the names range_0 to range_2.
      const CDDDefinition definition(500 + i, CStrPP("range_") << i, i_ddoKVariableDef);
      item.putDefinition(definition);
      item.putVariable(CDDVariable(definition));
      // The list is built before the flag is set, so the copies below have both nested items and a
      // state flag to carry over.
      group1->getModified()->Add(item);
    }
    group1->putInProgress(true);
  });
  SelfCheckStep(out, "W2 = new CDDWriteAsOne(W1)", [&] { group2 = std::make_unique<CDDWriteAsOne>(*group1); });
  SelfCheckRequireEqual(*group2 == *group1);
  SelfCheckStep(out, "W3 = new CDDWriteAsOne(); *W3 = *W1", [&] {
    group3 = std::make_unique<CDDWriteAsOne>();
    *group3 = *group1;
  });
  SelfCheckRequireEqual(*group3 == *group1);
  out << group1->ToString(3) << "\n";
  CDDWriteAsOne fresh;
  // Reads into a default group, so the list and the flags there have to come from the stream.
  SelfCheckSerialization(out, *group1, fresh);
  WriteTestXMLDocument(*group1, fileName);
  SelfCheckStep(out, "delete W1, W2, W3", [&] {
    group1.reset();
    group2.reset();
    group3.reset();
  });
  return true;
}
