/*
 * Gives blocks, slots, indexes and connections their copying, comparison, text, XML and binary
 * stream forms. One stored value steers much of this: a block's kind, or a slot's or index's type,
 * decides which fields are copied, compared and written, so it has to be set or read before the
 * fields that depend on it. Slots and indexes keep their state and streaming in a shared base and
 * add their own text and XML. Lists and variables are held through unique_ptr; the put methods
 * store a copy, the set methods take over the caller's pointer. Each write method fixes the field
 * order that its read method must follow.
 */
#include "ddmodel/items/CDDBlock.h"

#include <ostream>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/items/CDDMethod.h"

namespace {

// Nothing in this code names these two objects again. Being at namespace scope, they are
// constructed during static initialization, and their effect comes from that, so they must stay
// even though they look idle.
const CDDObjectClassRegistrar<CDDBlock> s_BlockRegistrar;
const CDDObjectClassRegistrar<CDDConnection> s_ConnectionRegistrar;

// Error number of an action that the object's kind does not allow.
constexpr uint32_t kWrongKindError = 0x80070008u;
const char* const kToXMLSource = "void CDDBlock::ToXML(ostream& stream)";

// Both absent, or both present and equal.
bool IsPBOrFF(enumDDBlockKind kind) { return kind == i_ddbKPB || kind == i_ddbKFF; }

// The XML word of a block type, null for a type without one.
const char* BlockTypeWord(enumDDBlockType type) {
  // The default branch also catches numbers outside the enum, which can occur because ReadObject
  // casts whatever int32 the stream holds.
  switch (type) {
    case i_ddbTPhysical: return "PHYSICAL";
    case i_ddbTTransducer: return "TRANSDUCER";
    case i_ddbTFunction: return "FUNCTION";
    default: return nullptr;
  }
}

// An absent list and an empty one give the same answer, which lets the XML writers leave out
// content for both with one test.
template <class L>
bool HasEntries(const std::unique_ptr<L>& list) {
  return list && list->getCount() > 0;
}

// ", <label>" and the list's text at level, when the list is held.
template <class L>
void AppendListText(CStrPP& text, const char* label, const std::unique_ptr<L>& list, int32_t level) {
  // The label brings its own leading comma, so an absent list leaves no stray separator in the
  // text.
  if (list) {
    text << label << list->ToString(level);
  }
}

}  // namespace

// ---- CDDBlock ------------------------------------------------------------------------------------

CDDBlock::CDDBlock() : CDDObject(i_ddoKBlockDef), m_Number(0) {}

CDDBlock::CDDBlock(const CDDDefinition& definition, enumDDBlockKind kind) : CDDObject(definition), m_Kind(kind) {}

// The kind has to be set in the initializer list, because CopyFields branches on this object's
// kind and not on the other's. Fields that the kind does not use keep their in-class initial
// values.
CDDBlock::CDDBlock(const CDDBlock& other) : CDDObject(other), m_Kind(other.m_Kind) { CopyFields(other); }

CDDBlock::~CDDBlock() = default;

CDDBlock& CDDBlock::operator=(const CDDBlock& other) {
  // Without this test a self-assignment would release the lists and then try to copy from them.
  if (this != &other) {
    AssignDefinition(other);
    // CopyFields touches the lists for an FF block only. Assigning a PB block to an FF block would
    // otherwise leave the old four lists in place.
    ReleaseLists();
    m_Kind = other.m_Kind;
    CopyFields(other);
  }
  return *this;
}

// Expects m_Kind to hold the source's kind already; both callers see to that first.
void CDDBlock::CopyFields(const CDDBlock& other) {
  if (m_Kind == i_ddbKFF) {
    AssignOwnedCopy(m_Characteristics, other.m_Characteristics);
    AssignOwnedCopy(m_Parameters, other.m_Parameters);
    AssignOwnedCopy(m_ItemList, other.m_ItemList);
    AssignOwnedCopy(m_ParameterLists, other.m_ParameterLists);
    m_Help = other.m_Help;
    m_Label = other.m_Label;
  }
  // For a kind that is neither PB nor FF, number and type are left as they were. Assigning an
  // empty block to a PB block with number 1 keeps the 1: operator== ignores it for that kind, but
  // operator< still compares it.
  if (IsPBOrFF(m_Kind)) {
    m_Number = other.m_Number;
    m_Type = other.m_Type;
  }
}

// Drops the list objects themselves instead of emptying them. The getters return null afterwards,
// and pointers they handed out earlier dangle.
void CDDBlock::ReleaseLists() {
  m_Characteristics.reset();
  m_Parameters.reset();
  m_ItemList.reset();
  m_ParameterLists.reset();
}

bool CDDBlock::operator==(const CDDBlock& other) const {
  if (!SameOptional(getcDefinition(), other.getcDefinition()) || m_Kind != other.m_Kind) {
    return false;
  }
  // The kinds are known to be equal here, so this block's kind decides for both. Help and label
  // count for FF only: two PB blocks of the same number and type are equal even if their labels
  // differ.
  switch (m_Kind) {
    case i_ddbKPB: return m_Number == other.m_Number && m_Type == other.m_Type;
    case i_ddbKFF:
      return SameOptional(m_Characteristics.get(), other.m_Characteristics.get()) &&
             SameOptional(m_Parameters.get(), other.m_Parameters.get()) &&
             SameOptional(m_ItemList.get(), other.m_ItemList.get()) &&
             SameOptional(m_ParameterLists.get(), other.m_ParameterLists.get()) && m_Number == other.m_Number &&
             m_Help == other.m_Help && m_Label == other.m_Label && m_Type == other.m_Type;
    default: return true;  // empty blocks: definition and kind say it all
  }
}

// This order is coarser than operator==. Two FF blocks with number 3 and different labels are
// unequal, yet neither is less than the other, so a sorted container using this order would treat
// them as duplicates.
bool CDDBlock::operator<(const CDDBlock& other) const { return m_Number < other.m_Number; }

// The caller owns the returned object and has to delete it.
CDDObject* CDDBlock::GetObjectCopy() const { return new CDDBlock(*this); }

CDDBlock* CDDBlock::CastToBlock() { return IsOfKind(i_ddoKBlockDef) ? this : nullptr; }

void CDDBlock::putBlockKind(enumDDBlockKind kind) {
  if (kind == i_ddbKUndefined) {
    ThrowWrongKind("void CDDBlock::putBlockKind(enumDDBlockKind Kind)", kWrongKindError);
  }
  m_Kind = kind;
  if (kind == i_ddbKPB) {
    ReleaseLists();
  } else if (kind == i_ddbKFF) {
    // The lists are replaced even when the block is FF already, so a second call discards their
    // entries and invalidates pointers from the getters. Call it before filling the lists. Number,
    // type, label and help survive a change of kind.
    m_Characteristics = std::make_unique<CDDDefinitionList>();
    m_Parameters = std::make_unique<CDDParameterList>();
    m_ItemList = std::make_unique<CDDDefinitionList>();
    m_ParameterLists = std::make_unique<CDDDefinitionList>();
  }
}

// None of these list setters looks at the kind. A PB block can therefore be given lists, but
// copying, comparison, text, XML and streaming all pass over them until the kind is FF.
void CDDBlock::putCharacteristics(const CDDDefinitionList& list) { AssignOwnedCopy(m_Characteristics, &list); }
// The block later frees the list through unique_ptr, so the pointer must come from new and the
// caller must not delete it after the call.
void CDDBlock::setCharacteristics(CDDDefinitionList* list) { TakeOwned(m_Characteristics, list); }
void CDDBlock::putParameters(const CDDParameterList& list) { AssignOwnedCopy(m_Parameters, &list); }
void CDDBlock::setParameters(CDDParameterList* list) { TakeOwned(m_Parameters, list); }
void CDDBlock::putItemList(const CDDDefinitionList& list) { AssignOwnedCopy(m_ItemList, &list); }
void CDDBlock::setItemList(CDDDefinitionList* list) { TakeOwned(m_ItemList, list); }
void CDDBlock::putParameterLists(const CDDDefinitionList& list) { AssignOwnedCopy(m_ParameterLists, &list); }
void CDDBlock::setParameterLists(CDDDefinitionList* list) { TakeOwned(m_ParameterLists, list); }

CStrPP CDDBlock::ToString(int32_t level) const {
  CStrPP text;
  if (m_Kind == i_ddbKPB) {
    text << "BLOCK_PB{Number:" << m_Number << ", Type:" << static_cast<int32_t>(m_Type) << "}";
  } else if (m_Kind == i_ddbKFF) {
    text << "BLOCK_FF{Label:" << m_Label << ", Number:" << m_Number << "}, Type:" << static_cast<int32_t>(m_Type)
         << ", Help:" << m_Help;
    // Each nesting step lowers the level by one. The default level 1 asks the lists for their text
    // at level 0, and a block printed at level 0 or below leaves them out.
    if (level > 0) {
      AppendListText(text, ", Characteristics:", m_Characteristics, level - 1);
      AppendListText(text, ", Parameters:", m_Parameters, level - 1);
      AppendListText(text, ", ItemList:", m_ItemList, level - 1);
      AppendListText(text, ", ParameterLists:", m_ParameterLists, level - 1);
    }
    text << "}";
  } else {
    text << "BLOCK{Kind:" << static_cast<int32_t>(m_Kind) << "}";
  }
  return text;
}

void CDDBlock::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDBlock.FromString"); }

void CDDBlock::ToXML(std::ostream& stream) const {
  const char* typeWord = BlockTypeWord(m_Type);
  // A null word must not reach the stream operators below. Testing before the first write also
  // keeps half an element out of the stream. An empty block does not use the word, so it passes
  // with type -1.
  if (IsPBOrFF(m_Kind) && typeWord == nullptr) {
    throw ECommonException(DD_E_INVALIDARG, kToXMLSource, "Wrong block type");
  }
  stream << "<BLOCK>";
  if (m_Kind == i_ddbKPB) {
    stream << "<PB_BLOCK BLOCKTYPE = \"" << typeWord << "\" BLOCK_NUMBER = \"" << m_Number << "\"/>";
  } else if (m_Kind == i_ddbKFF) {
    // The tag stays open here so that the label and help attributes can follow; the closing
    // bracket comes with the first child element.
    stream << "<FF_BLOCK BLOCKTYPE = \"" << typeWord << "\" BLOCK_NUMBER = \"" << m_Number << "\"";
    ConvertAttribute(stream, CStrPP("LABEL"), m_Label);
    // This changes the member itself, which a const method can do because m_Help is mutable, so
    // getHelp returns the trimmed text from now on. A help made up of blanks ends with length 0
    // and its attribute is left out.
    m_Help.Trim(1);
    if (m_Help.Len() > 0) {
      ConvertAttribute(stream, CStrPP("HELP"), m_Help);
    }
    // The characteristics and parameters elements are written even when their lists are absent or
    // empty, while the item list and parameter list elements appear only when they have entries.
    stream << "><FF_BLOCK_CHARACTERISTIC>";
    if (m_Characteristics) {
      m_Characteristics->ToXML(stream);
    }
    stream << "</FF_BLOCK_CHARACTERISTIC><FF_BLOCK_PARAMETERS>";
    if (m_Parameters) {
      m_Parameters->ToXML(stream);
    }
    stream << "</FF_BLOCK_PARAMETERS>";
    if (HasEntries(m_ItemList)) {
      stream << "<FF_BLOCK_ITEM_LIST>";
      m_ItemList->ToXML(stream);
      stream << "</FF_BLOCK_ITEM_LIST>";
    }
    if (HasEntries(m_ParameterLists)) {
      stream << "<FF_BLOCK_PARAMETER_LIST>";
      m_ParameterLists->ToXML(stream);
      stream << "</FF_BLOCK_PARAMETER_LIST>";
    }
    stream << "</FF_BLOCK>";
  }
  stream << "</BLOCK>";
}

void CDDBlock::WriteObject(std::ostream& stream) const {
  // The kind goes first because ReadObject needs it to know what follows: nothing more for an
  // empty block, two further int32 values for PB, and after those the texts and lists for FF.
  WriteInt32(stream, m_Kind);
  if (!IsPBOrFF(m_Kind)) {
    return;
  }
  WriteInt32(stream, m_Number);
  WriteInt32(stream, m_Type);
  if (m_Kind == i_ddbKFF) {
    m_Label.Serialize(stream);
    m_Help.Serialize(stream);
    WriteOptionalObject(stream, m_Characteristics);
    WriteOptionalObject(stream, m_Parameters);
    WriteOptionalObject(stream, m_ItemList);
    WriteOptionalObject(stream, m_ParameterLists);
  }
}

void CDDBlock::ReadObject(std::istream& stream) {
  m_Kind = static_cast<enumDDBlockKind>(ReadInt32(stream));
  // The object being read into may hold lists from earlier use. Only the FF branch reads lists, so
  // for other kinds the old ones have to be dropped here.
  if (m_Kind != i_ddbKFF) {
    ReleaseLists();
  }
  // An empty block has no more data in the stream, and reading on would consume the next object's
  // bytes. Number and type keep their earlier values.
  if (!IsPBOrFF(m_Kind)) {
    return;
  }
  m_Number = ReadInt32(stream);
  m_Type = static_cast<enumDDBlockType>(ReadInt32(stream));
  if (m_Kind == i_ddbKFF) {
    m_Label.Deserialize(stream);
    m_Help.Deserialize(stream);
    ReadOptionalObject(stream, m_Characteristics);
    ReadOptionalObject(stream, m_Parameters);
    ReadOptionalObject(stream, m_ItemList);
    ReadOptionalObject(stream, m_ParameterLists);
  }
}

bool CDDBlock::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  // A block without a definition does not match here, not even against another one without a
  // definition, although operator== accepts two absent definitions.
  if (definition == nullptr || definition->getKind() != i_ddoKBlockDef) {
    return false;
  }
  // The definition's kind is only data and does not prove the class, so the cast is tested as well
  // before operator== is used.
  const auto* block = dynamic_cast<const CDDBlock*>(&other);
  return block != nullptr && *this == *block;
}

bool CDDBlock::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDBlock ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "Block_test_xml.xml");
  std::unique_ptr<CDDBlock> pb;
  std::unique_ptr<CDDBlock> ff;
  std::unique_ptr<CDDBlock> copy;
  SelfCheckStep(out, "PB = new CDDBlock(Def, PB)", [&] {
    pb = std::make_unique<CDDBlock>(CDDDefinition(100, "physical_block", i_ddoKBlockDef), i_ddbKPB);
    pb->putType(i_ddbTPhysical);
    pb->putNumber(1);
  });
  SelfCheckStep(out, "FF = new CDDBlock(Def, FF)", [&] {
    ff = std::make_unique<CDDBlock>(CDDDefinition(101, "ff_block", i_ddoKBlockDef), i_ddbKFF);
    // Needed although the constructor was already given the FF kind: the constructor creates no
    // lists, and the Add calls below would go through null pointers.
    ff->putBlockKind(i_ddbKFF);
    ff->putType(i_ddbTFunction);
    ff->putNumber(3);
    ff->putLabel("FF block");
    ff->putHelp("Help of the FF block");
    ff->getCharacteristics()->Add(CDDDefinition(7, "characteristics", i_ddoKRecordDef));
    ff->getItemList()->Add(CDDDefinition(8, "value", i_ddoKVariableDef));
  });
  SelfCheckStep(out, "Copy = new CDDBlock(FF)", [&] { copy = std::make_unique<CDDBlock>(*ff); });
  SelfCheckRequireEqual(*copy == *ff);
  // Takes the copy from FF to PB, the case in which assignment has to release lists without
  // copying new ones.
  SelfCheckStep(out, "*Copy = *PB", [&] { *copy = *pb; });
  SelfCheckRequireEqual(*copy == *pb);
  CDDBlock fresh;
  SelfCheckSerialization(out, *pb, fresh);
  SelfCheckSerialization(out, *ff, fresh);
  WriteTestXMLDocument(*ff, fileName);
  SelfCheckStep(out, "delete PB, FF, Copy", [&] {
    pb.reset();
    ff.reset();
    copy.reset();
  });
  return true;
}

// ---- CDDSlot and CDDIndex ------------------------------------------------------------------------

CDDSlotIndexBase::CDDSlotIndexBase() = default;

CDDSlotIndexBase::CDDSlotIndexBase(int32_t number) : m_Number(number), m_Type(i_ddiTIndex) {}

CDDSlotIndexBase::CDDSlotIndexBase(const CDDDefinition& variable)
    : m_Variable(std::make_unique<CDDDefinition>(variable)), m_Type(i_ddiTName) {}

// The members already have their in-class initial values when the body runs, so the assignment
// starts from a valid object of unknown type without a variable.
CDDSlotIndexBase::CDDSlotIndexBase(const CDDSlotIndexBase& other) : CDDPersistent(other) { *this = other; }

CDDSlotIndexBase::~CDDSlotIndexBase() = default;

CDDSlotIndexBase& CDDSlotIndexBase::operator=(const CDDSlotIndexBase& other) {
  if (this == &other) {
    return *this;
  }
  CDDPersistent::operator=(other);
  m_Type = other.m_Type;
  // The number is copied only when it counts. After putNumber(5) and then setVariable, the source
  // still returns 5 from getNumber, while its copy returns -1; the two are equal because type 1
  // compares variables.
  m_Number = m_Type == i_ddiTIndex ? other.m_Number : -1;
  if (m_Type == i_ddiTName) {
    AssignOwnedCopy(m_Variable, other.m_Variable);
  } else {
    m_Variable.reset();
  }
  return *this;
}

bool CDDSlotIndexBase::operator==(const CDDSlotIndexBase& other) const {
  if (m_Type != other.m_Type) {
    return false;
  }
  switch (m_Type) {
    case i_ddiTIndex: return m_Number == other.m_Number;
    case i_ddiTName: return SameOptional(m_Variable.get(), other.m_Variable.get());
    // Two objects of unknown type are equal whatever number they hold.
    default: return true;
  }
}

void CDDSlotIndexBase::putNumber(int32_t number) {
  m_Type = i_ddiTIndex;
  m_Number = number;
  // Pointers obtained from getVariable earlier dangle after this.
  m_Variable.reset();
}

// The previous number stays in m_Number and getNumber keeps returning it, so callers have to check
// getType before relying on it.
void CDDSlotIndexBase::setVariable(CDDDefinition* variable) {
  TakeOwned(m_Variable, variable);
  m_Type = i_ddiTName;
}

void CDDSlotIndexBase::StoreVariable(const CDDDefinition& variable) {
  AssignOwnedCopy(m_Variable, &variable);
  m_Type = i_ddiTName;
}

CStrPP CDDSlotIndexBase::VariableName() const {
  // getcVariable returns null both for another type and for type 1 without a variable, so this one
  // test covers both. In the latter case the XML gets an empty name attribute.
  const CDDDefinition* variable = getcVariable();
  return variable != nullptr ? variable->getName() : CStrPP();
}

void CDDSlotIndexBase::Write(std::ostream& stream) const {
  WriteInt32(stream, m_Type);
  if (m_Type == i_ddiTIndex) {
    WriteInt32(stream, m_Number);
  } else if (m_Type == i_ddiTName) {
    WriteOptionalObject(stream, m_Variable);
  }
}

void CDDSlotIndexBase::Read(std::istream& stream) {
  m_Type = static_cast<enumDDSlotIndexType>(ReadInt32(stream));
  // Returns before the release below, because the read itself settles what m_Variable holds. The
  // number is not in the stream for this type and keeps its earlier value.
  if (m_Type == i_ddiTName) {
    ReadOptionalObject(stream, m_Variable);
    return;
  }
  // Removes a variable left from earlier use, which would otherwise stay allocated behind a type
  // that hides it.
  m_Variable.reset();
  if (m_Type == i_ddiTIndex) {
    m_Number = ReadInt32(stream);
  }
}

CDDSlot::CDDSlot() = default;
CDDSlot::CDDSlot(int32_t number) : CDDSlotIndexBase(number) {}
CDDSlot::CDDSlot(const CDDDefinition& variable) : CDDSlotIndexBase(variable) {}
CDDSlot::CDDSlot(const CDDSlot& other) = default;
CDDSlot::~CDDSlot() = default;

CDDSlot& CDDSlot::operator=(const CDDSlot& other) {
  CDDSlotIndexBase::operator=(other);
  return *this;
}

void CDDSlot::putVariable(const CDDDefinition& variable) {
  // A definition of another kind is ignored without an error, so a caller who needs to know has to
  // look at the slot afterwards. The constructor and setVariable do not make this test.
  if (variable.getKind() == i_ddoKVariableDef) {
    StoreVariable(variable);
  }
}

CStrPP CDDSlot::ToString(int32_t level) const {
  CStrPP text;
  // Exactly 0 gives the empty text; a negative level prints like a positive one.
  if (level == 0) {
    return text;
  }
  if (getType() == i_ddiTIndex) {
    text << "SLOT{Number:" << getNumber() << "}";
  } else if (getType() == i_ddiTName) {
    text << "SLOT{Name:" << VariableName() << "}";
  } else {
    text << "}";
  }
  return text;
}

void CDDSlot::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDSlot.FromString"); }

void CDDSlot::ToXML(std::ostream& stream) const {
  stream << "<SLOT>";
  if (getType() == i_ddiTIndex) {
    stream << "<SLOT_NUMBER_INDEX SLOT_NUMBER = \"" << getNumber() << "\"/>";
  } else if (getType() == i_ddiTName) {
    // The name is free text inside a quoted attribute, so it goes through XMLEscape; a number
    // needs no escaping.
    stream << "<SLOT_NAME_INDEX SLOT_NAME = \"" << XMLEscape(VariableName()) << "\"/>";
  }
  stream << "</SLOT>";
}

bool CDDSlot::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDSlot ...");
  CDDSlot byNumber(2);
  CDDSlot byVariable(CDDDefinition(20, "slot_variable", i_ddoKVariableDef));
  CDDSlot copy;
  SelfCheckStep(out, "Slot3 = Slot1", [&] { copy = byNumber; });
  SelfCheckRequireEqual(copy == byNumber);
  SelfCheckStep(out, "Slot3 = Slot2", [&] { copy = byVariable; });
  SelfCheckRequireEqual(copy == byVariable);
  CDDSlot fresh;
  SelfCheckSerialization(out, byNumber, fresh);
  SelfCheckSerialization(out, byVariable, fresh);
  return true;
}

CDDIndex::CDDIndex() = default;
CDDIndex::CDDIndex(int32_t number) : CDDSlotIndexBase(number) {}
CDDIndex::CDDIndex(const CDDDefinition& variable) : CDDSlotIndexBase(variable) {}
CDDIndex::CDDIndex(const CDDIndex& other) = default;
CDDIndex::~CDDIndex() = default;

CDDIndex& CDDIndex::operator=(const CDDIndex& other) {
  CDDSlotIndexBase::operator=(other);
  return *this;
}

void CDDIndex::putVariable(const CDDDefinition& variable) { StoreVariable(variable); }

CStrPP CDDIndex::ToString(int32_t /*level*/) const {
  CStrPP text;
  if (getType() == i_ddiTIndex) {
    text << "INDEX{Number:" << getNumber() << "}";
  } else if (getType() == i_ddiTName) {
    text << "INDEX{Name:" << VariableName() << "}";
  }
  return text;
}

void CDDIndex::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDIndex.FromString"); }

void CDDIndex::ToXML(std::ostream& stream) const {
  // There is no enclosing element as there is for a slot, so an index of unknown type leaves no
  // trace in the XML.
  if (getType() == i_ddiTIndex) {
    stream << "<BLOCKINDEX BLOCK_NUMBER =\"" << getNumber() << "\"/>";
  } else if (getType() == i_ddiTName) {
    stream << "<BLOCKINDEX BLOCK_NAME =\"" << XMLEscape(VariableName()) << "\"/>";
  }
}

bool CDDIndex::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDIndex ...");
  CDDIndex byNumber(16);
  CDDIndex byVariable(CDDDefinition(21, "index_variable", i_ddoKVariableDef));
  CDDIndex copy;
  SelfCheckStep(out, "Index3 = Index1", [&] { copy = byNumber; });
  SelfCheckRequireEqual(copy == byNumber);
  SelfCheckStep(out, "Index3 = Index2", [&] { copy = byVariable; });
  SelfCheckRequireEqual(copy == byVariable);
  CDDIndex fresh;
  SelfCheckSerialization(out, byNumber, fresh);
  SelfCheckSerialization(out, byVariable, fresh);
  return true;
}

// ---- CDDConnection -------------------------------------------------------------------------------

CDDConnection::CDDConnection() : CDDObject(i_ddoKConnectionDef), m_AppInstances(std::make_unique<CDDArgumentList>()) {}

// The list exists from the start, so getAppInstances()->Add works at once, unlike the lists of a
// newly constructed FF block. It can become null later through setAppInstances, or by assigning
// from or reading a connection without a list.
CDDConnection::CDDConnection(const CDDDefinition& definition)
    : CDDObject(definition), m_AppInstances(std::make_unique<CDDArgumentList>()) {}

CDDConnection::CDDConnection(const CDDConnection& other) : CDDObject(other) {
  AssignOwnedCopy(m_AppInstances, other.m_AppInstances);
}

CDDConnection::~CDDConnection() = default;

CDDConnection& CDDConnection::operator=(const CDDConnection& other) {
  if (this != &other) {
    AssignDefinition(other);
    AssignOwnedCopy(m_AppInstances, other.m_AppInstances);
  }
  return *this;
}

bool CDDConnection::operator==(const CDDConnection& other) const {
  return SameOptional(getcDefinition(), other.getcDefinition()) &&
         SameOptional(m_AppInstances.get(), other.m_AppInstances.get());
}

bool CDDConnection::operator<(const CDDConnection& other) const {
  const CDDDefinition* mine = getcDefinition();
  const CDDDefinition* theirs = other.getcDefinition();
  // Keeps the order strict when a definition is missing: with both absent the result is false,
  // with only this one absent it is true, and with only the other absent it is false.
  if (mine == nullptr || theirs == nullptr) {
    return mine == nullptr && theirs != nullptr;
  }
  return mine->getID() < theirs->getID();
}

CDDObject* CDDConnection::GetObjectCopy() const { return new CDDConnection(*this); }

CDDConnection* CDDConnection::CastToConnection() { return IsOfKind(i_ddoKConnectionDef) ? this : nullptr; }

void CDDConnection::putAppInstances(const CDDArgumentList& list) { AssignOwnedCopy(m_AppInstances, &list); }

void CDDConnection::setAppInstances(CDDArgumentList* list) { TakeOwned(m_AppInstances, list); }

CStrPP CDDConnection::ToString(int32_t level) const {
  CStrPP text;
  if (level < 0) {
    return text;
  }
  text << "CONNECTION{Definition:";
  if (const CDDDefinition* definition = getcDefinition()) {
    text << definition->ToString(level);
  }
  // The default level 1 shows the definition alone; level 2 adds the arguments, printed at level
  // 1.
  if (level > 1 && m_AppInstances) {
    text << ", AppInstance:" << m_AppInstances->ToString(level - 1);
  }
  text << "}";
  return text;
}

void CDDConnection::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDConnection.FromString"); }

void CDDConnection::ToXML(std::ostream& stream) const {
  stream << "<CONNECTION>";
  // An absent list and an empty one give the same XML, whereas the binary form keeps them apart
  // through its absent marker.
  if (HasEntries(m_AppInstances)) {
    m_AppInstances->ToXML(stream);
  }
  stream << "</CONNECTION>";
}

void CDDConnection::WriteObject(std::ostream& stream) const { WriteOptionalObject(stream, m_AppInstances); }

void CDDConnection::ReadObject(std::istream& stream) { ReadOptionalObject(stream, m_AppInstances); }

bool CDDConnection::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  // Same two-stage test as for blocks: first the kind in the definition, then the actual class.
  if (definition == nullptr || definition->getKind() != i_ddoKConnectionDef) {
    return false;
  }
  const auto* connection = dynamic_cast<const CDDConnection*>(&other);
  return connection != nullptr && *this == *connection;
}

bool CDDConnection::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDConnection ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "Connection_test_xml.xml");
  std::unique_ptr<CDDConnection> connection1;
  std::unique_ptr<CDDConnection> connection2;
  SelfCheckStep(out, "Con1 = new CDDConnection(Def)", [&] {
    connection1 = std::make_unique<CDDConnection>(CDDDefinition(300, "connection", i_ddoKConnectionDef));
    CDDArgument argument;
    argument.putVariableDef(CDDDefinition(30, "instance", i_ddoKVariableDef));
    connection1->getAppInstances()->Add(argument);
  });
  SelfCheckStep(out, "Con2 = new CDDConnection(Con1)",
                [&] { connection2 = std::make_unique<CDDConnection>(*connection1); });
  SelfCheckRequireEqual(*connection2 == *connection1);
  CDDConnection fresh;
  SelfCheckSerialization(out, *connection1, fresh);
  WriteTestXMLDocument(*connection1, fileName);
  SelfCheckStep(out, "delete Con1, Con2", [&] {
    connection1.reset();
    connection2.reset();
  });
  return true;
}
