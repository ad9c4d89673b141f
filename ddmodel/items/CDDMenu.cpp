/*
 * Holds menus and their entries in memory, copies and compares them, and turns them into text, XML
 * and a binary stream. A menu owns a list of entries and one definition list per action slot,
 * while an entry pairs a definition with qualification bits and, optionally, the item the
 * definition refers to. The definition decides which objects an entry accepts: setObject compares
 * the two before it takes ownership, and putObject goes through setObject with a copy. Binary
 * writing and reading are mirrored pairs, so a field must keep its place in both. Replacing an
 * entry's object also advances a change counter in that entry.
 */
#include "ddmodel/items/CDDMenu.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/ItemRules.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

const CDDObjectClassRegistrar<CDDMenu> s_MenuRegistrar;

// Source text shared by the entry comparison, the creation of entry objects, entry assignment and
// both definition setters, so an error carrying it does not have to come from reading a stream.
const char* const kObjectPtrRead = "CDDObjectPtr::Read()";

// Equal as objects of class T; an object that is not of class T makes the pair unequal.
template <class T>
bool EqualAs(const CDDObject& a, const CDDObject& b) {
  // The pointer form of dynamic_cast gives null for a foreign class instead of throwing, so an
  // object whose kind and class disagree compares as unequal.
  const auto* ta = dynamic_cast<const T*>(&a);
  const auto* tb = dynamic_cast<const T*>(&b);
  return ta != nullptr && tb != nullptr && *ta == *tb;
}

// Equality of two entry objects of the same kind, by the class of that kind.
bool EqualEntryObjects(const CDDObject& a, const CDDObject& b) {
  // Looks at the kind of a alone; CDDMenuItem::operator== has already made sure that b has the
  // same kind. No value is returned after the default branch, so the function relies on
  // ThrowWrongKind not returning.
  switch (a.getDefinitionKind()) {
    case i_ddoKVariableDef: return EqualAs<CDDVariable>(a, b);
    case i_ddoKMenuDef: return EqualAs<CDDMenu>(a, b);
    case i_ddoKEditDisplayDef: return EqualAs<CDDEditDisplay>(a, b);
    case i_ddoKMethodDef: return EqualAs<CDDMethod>(a, b);
    case i_ddoKArrayDef: return EqualAs<CDDArray>(a, b);
    case i_ddoKRecordDef: return EqualAs<CDDRecord>(a, b);
    default: ThrowWrongKind(kObjectPtrRead);
  }
}

// A new item for an object signature a menu entry may hold; null for 0x1000; anything else
// throws the wrong-kind error.
std::unique_ptr<CDDObject> NewEntryObject(int32_t signature) {
  // The new item holds default values until CDDMenuItem::Read deserializes into it. The signature
  // has already been taken from the stream at that point, because it selects the class to create.
  switch (signature) {
    case i_enumNullSign: return nullptr;
    case i_enumDDArraySign: return std::make_unique<CDDArray>();
    case i_enumDDVariableSign: return std::make_unique<CDDVariable>();
    case i_enumDDMenuSign: return std::make_unique<CDDMenu>();
    case i_enumDDEditDisplaySign: return std::make_unique<CDDEditDisplay>();
    case i_enumDDMethodSign: return std::make_unique<CDDMethod>();
    case i_enumDDRecordSign: return std::make_unique<CDDRecord>();
    default: ThrowWrongKind(kObjectPtrRead);
  }
}

// The upper bound is inclusive: ddmiqTMax itself is a valid index and ddmiqTMax + 1 is not. The
// parameter is a plain integer, so a negative value cast to the enum is caught as well.
void CheckQualification(int32_t kind) {
  if (kind < 0 || kind > ddmiqTMax) {
    throw ECommonException(DD_E_INVALIDARG, "CDDMenuItem.Qualification", "Index is out of range!");
  }
}

// Sizes the array up front, so the masks of all entries that start from here have the same length
// and can be compared as text.
std::unique_ptr<CDDBitArray> NewQualification() {
  auto bits = std::make_unique<CDDBitArray>();
  bits->SetArraySize(CDDMenuItem::kQualificationCount);
  return bits;
}

}  // namespace

// ---- CDDMenuItem --------------------------------------------------------------------------------

CDDMenuItem::CDDMenuItem() : m_Definition(std::make_unique<CDDDefinition>()), m_Qualification(NewQualification()) {}

// The kind is tested after the members are built. If the test throws, the finished members are
// destroyed by the language rules and no entry comes into being.
CDDMenuItem::CDDMenuItem(const CDDDefinition& definition)
    : m_Definition(std::make_unique<CDDDefinition>(definition)), m_Qualification(NewQualification()) {
  if (!IsEntryKind(definition.getKind())) {
    ThrowWrongKind("CDDMenuItem::CDDMenuItem()");
  }
}

// Each entry owns its parts alone, so definition, bits and object are duplicated rather than
// shared. The change counter is left out of the copy, since it counts the changes of one
// particular entry.
CDDMenuItem::CDDMenuItem(const CDDMenuItem& other)
    : CDDPersistent(other), m_Help(other.m_Help), m_Description(other.m_Description) {
  AssignOwnedCopy(m_Definition, other.m_Definition);
  AssignOwnedCopy(m_Qualification, other.m_Qualification);
  if (other.m_Object) {
    // GetObjectCopy is virtual and creates an object of the source's own class; the raw pointer
    // goes straight into the owning member.
    m_Object.reset(other.m_Object->GetObjectCopy());
  }
}

// Defined here, where the owned classes are complete types, which deleting through unique_ptr
// requires.
CDDMenuItem::~CDDMenuItem() = default;

CDDMenuItem& CDDMenuItem::operator=(const CDDMenuItem& other) {
  // Without this test, self-assignment would drop the held object further down and then find
  // nothing left to copy.
  if (this == &other) {
    return *this;
  }
  CDDPersistent::operator=(other);
  m_Help = other.m_Help;
  m_Description = other.m_Description;
  AssignOwnedCopy(m_Definition, other.m_Definition);
  AssignOwnedCopy(m_Qualification, other.m_Qualification);
  // The old object goes before the new kind is tested. When that test throws, the entry already
  // has the source's texts, definition and bits but holds no object, and the counter shows the
  // change.
  m_Object.reset();
  ++m_ObjectChanges;
  if (other.m_Object) {
    if (!IsEntryKind(other.m_Object->getDefinitionKind())) {
      ThrowWrongKind(kObjectPtrRead);
    }
    m_Object.reset(other.m_Object->GetObjectCopy());
  }
  return *this;
}

// Compares definitions first, then objects, then texts and bits. One entry with an object and one
// without are unequal even when everything else matches.
bool CDDMenuItem::operator==(const CDDMenuItem& other) const {
  if (!SameOptional(m_Definition.get(), other.m_Definition.get())) {
    return false;
  }
  if (m_Object || other.m_Object) {
    if (!m_Object || !other.m_Object) {
      return false;
    }
    // The same address needs no comparison by value, which is the case when an entry is compared
    // with itself. Different objects must agree in kind before the class-specific comparison may
    // run.
    if (m_Object.get() != other.m_Object.get()) {
      if (m_Object->getDefinitionKind() != other.m_Object->getDefinitionKind() ||
          !EqualEntryObjects(*m_Object, *other.m_Object)) {
        return false;
      }
    }
  }
  // Bits are compared through their text masks, so an entry without a bit array equals one whose
  // array is still as NewQualification made it.
  return m_Help == other.m_Help && m_Description == other.m_Description &&
         QualificationMask() == other.QualificationMask();
}

bool CDDMenuItem::operator<(const CDDMenuItem& other) const {
  if (!m_Definition || !other.m_Definition) {
    return false;
  }
  return m_Definition->getID() < other.m_Definition->getID();
}

// The same six kinds appear in EqualEntryObjects, NewEntryObject and the element choice in ToXML.
// A new kind has to be added to all of these, or entries of that kind will fail to compare, load
// or appear in the XML.
bool CDDMenuItem::IsEntryKind(enumDDObjectKind kind) {
  switch (kind) {
    case i_ddoKVariableDef:
    case i_ddoKMenuDef:
    case i_ddoKEditDisplayDef:
    case i_ddoKMethodDef:
    case i_ddoKArrayDef:
    case i_ddoKRecordDef: return true;
    default: return false;
  }
}

// The definition is stored before its kind is tested, so it remains in the entry when the call
// throws. The held object and the change counter are not touched.
void CDDMenuItem::putDefinition(const CDDDefinition& definition) {
  AssignOwnedCopy(m_Definition, &definition);
  if (!IsEntryKind(m_Definition->getKind())) {
    ThrowWrongKind(kObjectPtrRead);
  }
}

void CDDMenuItem::setDefinition(CDDDefinition* definition) {
  // Must come before the reset below: resetting a unique_ptr to the pointer it already holds would
  // delete the definition and keep its address.
  if (definition == m_Definition.get()) {
    return;
  }
  if (definition == nullptr) {
    throw ECommonException(DD_E_INVALIDARG, "CDDMenuItem::setDefinition()", "Invalid pointer!");
  }
  // Ownership passes here, ahead of the kind test. After a wrong-kind error the entry owns the
  // definition and the caller must not delete it, whereas after the null error above nothing has
  // changed.
  m_Definition.reset(definition);
  if (!IsEntryKind(m_Definition->getKind())) {
    ThrowWrongKind(kObjectPtrRead);
  }
}

void CDDMenuItem::setObject(CDDObject* object) {
  // Handing back the held pointer is a no-op; going on to the reset would destroy that very
  // object.
  if (object == m_Object.get()) {
    return;
  }
  // Null drops the object and counts as a change, but the definition stays, so a later object
  // still has to match it.
  if (object == nullptr) {
    m_Object.reset();
    ++m_ObjectChanges;
    return;
  }
  const CDDDefinition* definition = object->getcDefinition();
  // An entry without a definition, or with one of kind undefined, accepts the object's definition
  // as it comes. Otherwise both must be equal: an entry defined as variable 301 refuses an object
  // that has no definition at all.
  if (m_Definition && m_Definition->getKind() != i_ddoKUndefined &&
      (definition == nullptr || !(*m_Definition == *definition))) {
    throw ECommonException(DD_E_INVALIDARG, "CMenuItem.Object", "No compatible Definition!");
  }
  if (definition != nullptr) {
    // Copied while the caller still owns the object. If copying throws, ownership has not moved
    // and the caller can release the object as usual.
    AssignOwnedCopy(m_Definition, definition);
  }
  m_Object.reset(object);
  ++m_ObjectChanges;
}

void CDDMenuItem::putObject(const CDDObject& object) {
  // The local pointer keeps ownership until setObject has returned. If setObject throws for an
  // incompatible definition, the copy is deleted here and the entry keeps its old object.
  std::unique_ptr<CDDObject> copy(object.GetObjectCopy());
  setObject(copy.get());
  copy.release();  // owned by the entry now
}

bool CDDMenuItem::getQualification(enumDDMenuItemQualificationType kind) const {
  CheckQualification(kind);
  // An absent bit array reads as false for each valid index; an index out of range throws before
  // the array is looked at.
  return m_Qualification && m_Qualification->TestAt(kind);
}

void CDDMenuItem::putQualification(enumDDMenuItemQualificationType kind, bool value) {
  CheckQualification(kind);
  if (!m_Qualification) {
    m_Qualification = NewQualification();
  }
  // Index kind needs kind + 1 bits, so setting index 2 asks for a length of three. Growing has to
  // come before SetAt.
  m_Qualification->GrowTo(kind + 1);
  m_Qualification->SetAt(kind, value);
}

CStrPP CDDMenuItem::QualificationMask() const {
  // Falls back to a temporary fresh array, so callers get a full mask whether or not an array is
  // held.
  return m_Qualification ? m_Qualification->GetStringMask() : NewQualification()->GetStringMask();
}

// The definition is printed at the given level and the object one level lower. At level 3 the
// definition gets 3 and the object 2; at level 1 bits and object are left out.
CStrPP CDDMenuItem::ToString(int32_t level) const {
  if (level < 1) {
    return CStrPP("MENUITEM{}");
  }
  CStrPP text("MENUITEM{");
  if (m_Definition) {
    text << "Definition:" << m_Definition->ToString(level);
  }
  if (level > 1) {
    text << ", Qualification:" << QualificationMask();
    if (m_Object) {
      text << ", Object:" << m_Object->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDMenuItem::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDMenuItem.FromString"); }

void CDDMenuItem::ToXML(std::ostream& stream) const {
  stream << "<MENU_ITEM>";
  if (m_Definition) {
    // Stays null for a kind without an element. The entry is then written as an empty MENU_ITEM
    // pair, as it is when no definition is held.
    const char* element = nullptr;
    switch (m_Definition->getKind()) {
      // These five kinds share the variable element; just a menu has its own. The reference is
      // written by name, so the definition's id does not appear in the XML.
      case i_ddoKVariableDef:
      case i_ddoKEditDisplayDef:
      case i_ddoKMethodDef:
      case i_ddoKArrayDef:
      case i_ddoKRecordDef: element = "<VARIABLE_MENU_ITEM"; break;
      case i_ddoKMenuDef: element = "<MENU_MENU_ITEM"; break;
      default: break;
    }
    if (element != nullptr) {
      stream << element;
      ConvertAttribute(stream, CStrPP("idref"), m_Definition->getName());
      stream << "/>";
    }
  }
  stream << "</MENU_ITEM>";
}

// The order is help, description, definition, bits, object, and Read takes them back in exactly
// this order.
void CDDMenuItem::Write(std::ostream& stream) const {
  m_Help.Serialize(stream);
  m_Description.Serialize(stream);
  WriteOptionalObject(stream, m_Definition);
  WriteOptionalObject(stream, m_Qualification);
  if (m_Object) {
    m_Object->Serialize(stream);
  } else {
    // The null signature fills the place of the object's own signature, so the reader finds one
    // there in both cases and can tell that nothing follows.
    WriteInt32(stream, i_enumNullSign);
  }
}

void CDDMenuItem::Read(std::istream& stream) {
  m_Help.Deserialize(stream);
  m_Description.Deserialize(stream);
  ReadOptionalObject(stream, m_Definition);
  ReadOptionalObject(stream, m_Qualification);
  // Dropped and counted before the new object is read, so an entry whose reading fails at that
  // point has no object rather than the previous one.
  m_Object.reset();
  ++m_ObjectChanges;
  std::unique_ptr<CDDObject> object = NewEntryObject(ReadClassSignature(stream));
  if (object) {
    // Filled while still in a local pointer. If deserializing throws, the half-read object is
    // deleted and never becomes part of the entry.
    object->Deserialize(stream);
    m_Object = std::move(object);
  }
}

bool CDDMenuItem::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDMenuItem ...");
  std::unique_ptr<CDDMenuItem> item1;
  std::unique_ptr<CDDMenuItem> item2;
  std::unique_ptr<CDDMenuItem> item3;
  SelfCheckStep(out, "I1 = new CDDMenuItem(Def)", [&] {
    item1 = std::make_unique<CDDMenuItem>(CDDDefinition(301, "pv_upper_range", i_ddoKVariableDef));
    item1->putQualification(ddmiqTReadOnly, true);
    item1->putDescription("Upper range|de|Messende");
    // The variable is built from the entry's own definition, so it passes the compatibility test
    // in setObject.
    item1->putObject(CDDVariable(*item1->getcDefinition()));
  });
  SelfCheckStep(out, "I2 = new CDDMenuItem(I1)", [&] { item2 = std::make_unique<CDDMenuItem>(*item1); });
  SelfCheckRequireEqual(*item2 == *item1);
  SelfCheckStep(out, "I3 = new CDDMenuItem(); *I3 = *I1", [&] {
    item3 = std::make_unique<CDDMenuItem>();
    *item3 = *item1;
  });
  SelfCheckRequireEqual(*item3 == *item1);
  // At level 3 the output includes the definition, the bit mask and the variable, the latter
  // printed at level 2.
  out << item1->ToString(3) << "\n";
  CDDMenuItem fresh;
  SelfCheckSerialization(out, *item1, fresh);
  SelfCheckStep(out, "delete I1, I2, I3", [&] {
    item1.reset();
    item2.reset();
    item3.reset();
  });
  return true;
}

// ---- CDDMenu ------------------------------------------------------------------------------------

CDDMenu::CDDMenu() : CDDObject(i_ddoKMenuDef) {
  // Puts every action slot into its default state. The getters hand out the raw pointers, and code
  // such as the self-check adds to a list right after construction without a null test.
  for (auto& list : m_Actions) list.SetDefault();
}

// The definition is taken without a test of its kind, unlike the matching constructor of
// CDDMenuItem.
CDDMenu::CDDMenu(const CDDDefinition& definition) : CDDObject(definition) {
  for (auto& list : m_Actions) list.SetDefault();
}

CDDMenu::CDDMenu(const CDDMenu& other)
    : CDDObject(other),
      m_Access(other.m_Access),
      m_Style(other.m_Style),
      m_Label(other.m_Label),
      m_Help(other.m_Help),
      m_Review(other.m_Review),
      m_Validity(other.m_Validity) {
  // No SetDefault here: the slots take over the state of the source instead of starting from the
  // default.
  AssignOwnedCopy(m_MenuItems, other.m_MenuItems);
  for (int i = 0; i < kActionCount; ++i) {
    AssignOwnedCopy(m_Actions[i], other.m_Actions[i]);
  }
}

CDDMenu::~CDDMenu() = default;

CDDMenu& CDDMenu::operator=(const CDDMenu& other) {
  if (this != &other) {
    // Transfers the definition in place of a full base class assignment, whereas the copy
    // constructor passes the whole source to CDDObject.
    AssignDefinition(other);
    AssignOwnedCopy(m_MenuItems, other.m_MenuItems);
    for (int i = 0; i < kActionCount; ++i) {
      AssignOwnedCopy(m_Actions[i], other.m_Actions[i]);
    }
    m_Label = other.m_Label;
    m_Help = other.m_Help;
    m_Review = other.m_Review;
    m_Access = other.m_Access;
    m_Style = other.m_Style;
    m_Validity = other.m_Validity;
  }
  return *this;
}

bool CDDMenu::operator==(const CDDMenu& other) const {
  if (!(m_Label == other.m_Label && m_Review == other.m_Review && m_Access == other.m_Access &&
        m_Validity == other.m_Validity && m_Style == other.m_Style && m_Help == other.m_Help &&
        SameOptional(getcDefinition(), other.getcDefinition()) &&
        SameOptional(m_MenuItems.get(), other.m_MenuItems.get()))) {
    return false;
  }
  // Lists are compared slot by slot, so the same method under pre-read in one menu and under
  // post-read in the other makes the menus unequal.
  for (int i = 0; i < kActionCount; ++i) {
    if (!SameOptional(m_Actions[i].get(), other.m_Actions[i].get())) {
      return false;
    }
  }
  return true;
}

bool CDDMenu::operator<(const CDDMenu& other) const {
  const CDDDefinition* mine = getcDefinition();
  const CDDDefinition* theirs = other.getcDefinition();
  if (mine == nullptr || theirs == nullptr) {
    // A menu without a definition comes before one that has a definition, and two without are
    // equivalent. With definitions the ids decide, so 3100 comes before 3101.
    return mine == nullptr && theirs != nullptr;
  }
  return mine->getID() < theirs->getID();
}

// The caller owns the returned object and should put it into an owning pointer at once, as
// CDDMenuItem does.
CDDObject* CDDMenu::GetObjectCopy() const { return new CDDMenu(*this); }

// IsOfKind decides here, not the C++ class: a CDDMenu that does not report the menu kind gives
// null.
CDDMenu* CDDMenu::CastToMenu() { return IsOfKind(i_ddoKMenuDef) ? this : nullptr; }

// Copies the list, so the caller keeps its own; setMenuItems below takes the pointer over instead,
// and the caller must not delete it afterwards.
void CDDMenu::putMenuItems(const CDDMenuItemList& list) { AssignOwnedCopy(m_MenuItems, &list); }
void CDDMenu::setMenuItems(CDDMenuItemList* list) { TakeOwned(m_MenuItems, list); }

namespace {

// Works on one slot of the action array; the public put methods differ just in the slot index they
// pass.
void PutList(DefaultOwned<CDDDefinitionList>& held, const CDDDefinitionList& list) { AssignOwnedCopy(held, &list); }

void SetList(DefaultOwned<CDDDefinitionList>& held, CDDDefinitionList* list) { TakeOwned(held, list); }

}  // namespace

// The getters return a pointer into the menu, which keeps ownership. Do not hold it across a set
// call for the same slot, since that call can replace the list.
CDDDefinitionList* CDDMenu::getPreReadActions() { return m_Actions[kPreRead].get(); }
const CDDDefinitionList* CDDMenu::getcPreReadActions() const { return m_Actions[kPreRead].get(); }
CDDDefinitionList* CDDMenu::getPostReadActions() { return m_Actions[kPostRead].get(); }
const CDDDefinitionList* CDDMenu::getcPostReadActions() const { return m_Actions[kPostRead].get(); }
CDDDefinitionList* CDDMenu::getPreWriteActions() { return m_Actions[kPreWrite].get(); }
const CDDDefinitionList* CDDMenu::getcPreWriteActions() const { return m_Actions[kPreWrite].get(); }
CDDDefinitionList* CDDMenu::getPostWriteActions() { return m_Actions[kPostWrite].get(); }
const CDDDefinitionList* CDDMenu::getcPostWriteActions() const { return m_Actions[kPostWrite].get(); }
CDDDefinitionList* CDDMenu::getPreEditActions() { return m_Actions[kPreEdit].get(); }
const CDDDefinitionList* CDDMenu::getcPreEditActions() const { return m_Actions[kPreEdit].get(); }
CDDDefinitionList* CDDMenu::getPostEditActions() { return m_Actions[kPostEdit].get(); }
const CDDDefinitionList* CDDMenu::getcPostEditActions() const { return m_Actions[kPostEdit].get(); }

void CDDMenu::putPreReadActions(const CDDDefinitionList& list) { PutList(m_Actions[kPreRead], list); }
void CDDMenu::setPreReadActions(CDDDefinitionList* list) { SetList(m_Actions[kPreRead], list); }
void CDDMenu::putPostReadActions(const CDDDefinitionList& list) { PutList(m_Actions[kPostRead], list); }
void CDDMenu::setPostReadActions(CDDDefinitionList* list) { SetList(m_Actions[kPostRead], list); }
void CDDMenu::putPreWriteActions(const CDDDefinitionList& list) { PutList(m_Actions[kPreWrite], list); }
void CDDMenu::setPreWriteActions(CDDDefinitionList* list) { SetList(m_Actions[kPreWrite], list); }
void CDDMenu::putPostWriteActions(const CDDDefinitionList& list) { PutList(m_Actions[kPostWrite], list); }
void CDDMenu::setPostWriteActions(CDDDefinitionList* list) { SetList(m_Actions[kPostWrite], list); }
void CDDMenu::putPreEditActions(const CDDDefinitionList& list) { PutList(m_Actions[kPreEdit], list); }
void CDDMenu::setPreEditActions(CDDDefinitionList* list) { SetList(m_Actions[kPreEdit], list); }
void CDDMenu::putPostEditActions(const CDDDefinitionList& list) { PutList(m_Actions[kPostEdit], list); }
void CDDMenu::setPostEditActions(CDDDefinitionList* list) { SetList(m_Actions[kPostEdit], list); }

CStrPP CDDMenu::ToString(int32_t level) const {
  // Gives an empty text here, while a menu entry at the same level still prints its name and
  // braces.
  if (level < 1) {
    return CStrPP();
  }
  CStrPP text("MENU{Definition:");
  if (const CDDDefinition* definition = getcDefinition()) {
    text << definition->ToString(level);
  }
  if (level > 1) {
    text << ", Label:" << m_Label << ", Help:" << m_Help << ", Review:" << (m_Review ? "1" : "0")
         << ", Access:" << static_cast<int32_t>(m_Access) << ", Validity:" << (m_Validity ? "1" : "0")
         << ", Style:" << static_cast<int32_t>(m_Style);
    if (m_MenuItems) {
      // The list gets one level less, so printing the menu at level 2 asks for its entries at
      // level 1.
      text << ", Items:" << m_MenuItems->ToString(level - 1);
    }
    // Looked up by slot index, so the labels must stay in the order of the slot constants: read,
    // write, edit. The XML uses a different order and has its own table.
    static const char* const kLabels[kActionCount] = {
        ", PreReadActions:",   ", PostReadActions:", ", PreWriteActions:",
        ", PostWriteActions:", ", pPreEditActions:", ", pPostEditActions:"};
    for (int i = 0; i < kActionCount; ++i) {
      // Covers an absent list as well as an empty one, so the dereference in the next line is
      // reached with a list that has entries.
      if (HasEntries(m_Actions[i].get())) {
        text << kLabels[i] << m_Actions[i]->ToString(level - 1);
      }
    }
  }
  text << "}";
  return text;
}

void CDDMenu::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDMenu.FromString"); }

void CDDMenu::ToXML(std::ostream& stream) const {
  stream << "<MENU ";
  ConvertAttribute(stream, CStrPP("LABEL"), m_Label);
  ConvertAttribute(stream, CStrPP("HELP"), m_Help);
  stream << " REVIEW = \"" << (m_Review ? "1" : "0") << "\"";
  // A style without a text here produces no STYLE attribute at all, and the access type below is
  // treated the same way. REVIEW and VALIDITY are written in either state.
  switch (m_Style) {
    case ddmsTDialog: stream << " STYLE = \"DIALOG\""; break;
    case ddmsTWindow: stream << " STYLE = \"WINDOW\""; break;
    case ddmsTUserDefine: stream << " STYLE = \"USER_DEFINE\""; break;
    default: break;
  }
  if (m_Access == i_ddmaTOnline) {
    stream << " ACCESS = \"ONLINE\"";
  } else if (m_Access == i_ddmaTOffline) {
    stream << " ACCESS = \"OFFLINE\"";
  }
  stream << " VALIDITY = \"" << (m_Validity ? "1" : "0") << "\">";
  if (m_MenuItems) {
    m_MenuItems->ToXML(stream);
  } else {
    // A temporary empty list writes the XML, so an absent list and an empty one look the same to a
    // consumer.
    CDDMenuItemList().ToXML(stream);
  }
  // The XML names the action blocks edit first, then read, then write.
  static const struct {
    int index;
    const char* tag;
  } kBlocks[kActionCount] = {{kPreEdit, "PRE_EDIT_ACTIONS"},   {kPostEdit, "POST_EDIT_ACTIONS"},
                             {kPreRead, "PRE_READ_ACTIONS"},   {kPostRead, "POST_READ_ACTIONS"},
                             {kPreWrite, "PRE_WRITE_ACTIONS"}, {kPostWrite, "POST_WRITE_ACTIONS"}};
  // Each block gets its tags even when there is nothing inside. A menu whose sole action is a
  // pre-write method yields five empty pairs and one filled block.
  for (const auto& block : kBlocks) {
    stream << '<' << block.tag << '>';
    const CDDDefinitionList* list = m_Actions[block.index].get();
    if (HasEntries(list)) {
      list->ToXML(stream);
    }
    stream << "</" << block.tag << '>';
  }
  stream << "</MENU>";
}

void CDDMenu::WriteObject(std::ostream& stream) const {
  m_Label.Serialize(stream);
  m_Help.Serialize(stream);
  WriteInt32(stream, m_Access);
  WriteInt32(stream, m_Style);
  WriteUInt8(stream, m_Review ? 1 : 0);
  WriteUInt8(stream, m_Validity ? 1 : 0);
  WriteOptionalObject(stream, m_MenuItems);
  // Written in slot order with no slot number or count, so adding or reordering slots changes the
  // stream layout and ReadObject has to change with it.
  for (const auto& list : m_Actions) {
    WriteOptionalObject(stream, list);
  }
}

void CDDMenu::ReadObject(std::istream& stream) {
  m_Label.Deserialize(stream);
  m_Help.Deserialize(stream);
  // The number is taken over as read; a value that ToXML has no text for just leaves the ACCESS
  // attribute out there.
  m_Access = static_cast<enumDDAccessType>(ReadInt32(stream));
  m_Style = static_cast<enumDDMenuStyleType>(ReadInt32(stream));
  // Nonzero means true, so a stored 2 is read as true and would be written back as 1.
  m_Review = ReadUInt8(stream) != 0;
  m_Validity = ReadUInt8(stream) != 0;
  ReadOptionalObject(stream, m_MenuItems);
  for (auto& list : m_Actions) {
    ReadOptionalObject(stream, list);
  }
}

bool CDDMenu::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  // Another object without a definition is unequal even if this menu has none either, which is
  // stricter than operator==.
  if (definition == nullptr || definition->getKind() != i_ddoKMenuDef) {
    return false;
  }
  // The kind alone does not prove the class, so the cast is tested too before the menus are
  // compared by value.
  const auto* menu = dynamic_cast<const CDDMenu*>(&other);
  return menu != nullptr && *this == *menu;
}

bool CDDMenu::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDMenu ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "Menu_test_xml.xml");
  std::unique_ptr<CDDMenu> menu1;
  std::unique_ptr<CDDMenu> menu2;
  std::unique_ptr<CDDMenu> menu3;
  SelfCheckStep(out, "M1 = new CDDMenu(Def)", [&] {
    menu1 = std::make_unique<CDDMenu>(CDDDefinition(3100, "menu_basic_setup", i_ddoKMenuDef));
    menu1->putLabel("Basic setup|de|Grundeinstellung");
    menu1->putHelp("Range and unit of the measurement");
    menu1->putStyle(ddmsTDialog);
    // Variable, method and menu entries together exercise both element names of the entry XML; the
    // pre-write action below fills one of the action blocks.
    CDDMenuItem variable(CDDDefinition(301, "pv_upper_range", i_ddoKVariableDef));
    variable.putQualification(ddmiqTReadOnly, true);
    menu1->getMenuItems()->Add(variable);
    menu1->getMenuItems()->Add(CDDMenuItem(CDDDefinition(1200, "m_zero_trim", i_ddoKMethodDef)));
    menu1->getMenuItems()->Add(CDDMenuItem(CDDDefinition(3101, "menu_unit", i_ddoKMenuDef)));
    menu1->getPreWriteActions()->Add(CDDDefinition(1201, "m_check_range", i_ddoKMethodDef));
  });
  SelfCheckStep(out, "M2 = new CDDMenu(M1)", [&] { menu2 = std::make_unique<CDDMenu>(*menu1); });
  SelfCheckRequireEqual(*menu2 == *menu1);
  SelfCheckStep(out, "M3 = new CDDMenu(); *M3 = *M1", [&] {
    menu3 = std::make_unique<CDDMenu>();
    *menu3 = *menu1;
  });
  SelfCheckRequireEqual(*menu3 == *menu1);
  out << menu1->ToString(3) << "\n";
  CDDMenu fresh;
  SelfCheckSerialization(out, *menu1, fresh);
  WriteTestXMLDocument(*menu1, fileName);
  // Released inside a step of their own, so the destructors run as part of the check rather than
  // at the end of the function.
  SelfCheckStep(out, "delete M1, M2, M3", [&] {
    menu1.reset();
    menu2.reset();
    menu3.reset();
  });
  return true;
}
