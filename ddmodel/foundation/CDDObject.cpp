/*
 * Implements the state common to all items, the table that maps a signature to an item class, and
 * the owning pointer that streams an item without knowing its class. When a pointer is written,
 * the item writes its own signature, version, definition, flag and fields. When it is read, the
 * signature selects a creator from the table, and the new item reads the rest. A class must
 * therefore be registered before a stream that contains it is read.
 */
#include "ddmodel/foundation/CDDObject.h"

#include <map>
#include <ostream>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlText.h"

// ---- CDDObject -------------------------------------------------------------------------------------

CDDObject::CDDObject() = default;

CDDObject::CDDObject(const CDDDefinition& definition) : m_Definition(std::in_place, definition) {}

CDDObject::CDDObject(int32_t id, const CStrPP& name, enumDDObjectKind kind)
    : m_Definition(std::in_place, id, name, kind) {}

// Items built this way share the id -1, so IsSameItem answers true between two of them until a
// real definition is stored.
CDDObject::CDDObject(enumDDObjectKind kind) : m_Definition(std::in_place, -1, CStrPP("unknown"), kind) {}

CDDObject::CDDObject(const CDDObject& other)
    : CDDPersistent(other),
      m_ChangeLevel(other.m_ChangeLevel),
      m_LastChangeLevel(other.m_LastChangeLevel),
      m_AttributesAvailable(other.m_AttributesAvailable) {
  // InlineOwned can't be copied in the initialiser list. The definition starts out absent here and
  // is copy-constructed in place, or stays absent when the source has none.
  AssignOwnedCopy(m_Definition, other.m_Definition);
}

CDDObject::CDDObject(CDDObject&& other) noexcept
    : CDDPersistent(other),
      m_Definition(std::move(other.m_Definition)),
      m_ChangeLevel(other.m_ChangeLevel),
      m_LastChangeLevel(other.m_LastChangeLevel),
      m_AttributesAvailable(other.m_AttributesAvailable) {}

CDDObject::~CDDObject() = default;

CDDObject& CDDObject::operator=(const CDDObject& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    // A definition already held is assigned in place, so pointers from getDefinition stay valid as
    // long as the source has a definition too; otherwise the held one is destroyed.
    AssignDefinition(other);
    m_ChangeLevel = other.m_ChangeLevel;
    m_LastChangeLevel = other.m_LastChangeLevel;
    m_AttributesAvailable = other.m_AttributesAvailable;
  }
  return *this;
}

// With this ordering no item comes before another, so an ordered container that relies on it would
// treat all its items as duplicates of the first.
bool CDDObject::operator<(const CDDObject& /*other*/) const { return false; }

bool CDDObject::operator==(const CDDObject& other) const {
  // CompareTo runs last and only for items whose definitions already match. The stream version is
  // not compared, so an item that was never streamed can equal one that was.
  return SameOptional(m_Definition.get(), other.m_Definition.get()) && m_ChangeLevel == other.m_ChangeLevel &&
         m_LastChangeLevel == other.m_LastChangeLevel && m_AttributesAvailable == other.m_AttributesAvailable &&
         CompareTo(other);
}

// The target classes can stay forward declared for these casts, because each body returns null and
// converts no pointer. An override that returns this needs the full class.
CDDVariable* CDDObject::CastToVariable() { return nullptr; }
CDDCommand* CDDObject::CastToCommand() { return nullptr; }
CDDMenu* CDDObject::CastToMenu() { return nullptr; }
CDDEditDisplay* CDDObject::CastToEditDisplay() { return nullptr; }
CDDMethod* CDDObject::CastToMethod() { return nullptr; }
CDDRefresh* CDDObject::CastToRefresh() { return nullptr; }
CDDUnit* CDDObject::CastToUnit() { return nullptr; }
CDDWriteAsOne* CDDObject::CastToWriteAsOne() { return nullptr; }
CDDArray* CDDObject::CastToArray() { return nullptr; }
CDDCollection* CDDObject::CastToCollection() { return nullptr; }
CDDItemArray* CDDObject::CastToItemArray() { return nullptr; }
CDDConnection* CDDObject::CastToConnection() { return nullptr; }
CDDBlock* CDDObject::CastToBlock() { return nullptr; }
CDDRecord* CDDObject::CastToRecord() { return nullptr; }
CDDDomain* CDDObject::CastToDomain() { return nullptr; }
CDDVariableList* CDDObject::CastToVariableList() { return nullptr; }
CDDProgram* CDDObject::CastToProgram() { return nullptr; }
CDDObjectVariable* CDDObject::CastToObjectVariable() { return nullptr; }
CDDTransactionDef* CDDObject::CastToTransactionDef() { return nullptr; }
CDDResponseCodes* CDDObject::CastToResponseCodes() { return nullptr; }

void CDDObject::putDefinition(const CDDDefinition& definition) { AssignOwnedCopy(m_Definition, &definition); }

// The contents are moved out and the argument is then deleted, so it must come from new. Never
// pass the address of a local or of another item's held definition.
void CDDObject::setDefinition(CDDDefinition* definition) { TakeOwned(m_Definition, definition); }

void CDDObject::ObjectToXML(std::ostream& stream) const {
  stream << "<BRVObject";
  ConvertAttribute(stream, CStrPP("IDENTIFIER"), m_Definition ? m_Definition->getName() : CStrPP());
  stream << ">";
  ToXML(stream);
  stream << "</BRVObject>";
}

// The order of the three parts must match Read exactly, since nothing in the stream marks where
// one ends.
void CDDObject::Write(std::ostream& stream) const {
  WriteDefinition(stream);
  WriteUInt8(stream, m_AttributesAvailable ? 1 : 0);
  WriteObject(stream);
}

// The change levels keep their values here, so an item fresh from a creator has 0 for both unless
// its class sets them. The definition is already in place when ReadObject runs.
void CDDObject::Read(std::istream& stream) {
  ReadDefinition(stream);
  // Write stores only 0 or 1, but any nonzero byte reads as true.
  m_AttributesAvailable = ReadUInt8(stream) != 0;
  ReadObject(stream);
}

bool CDDObject::IsOfKind(enumDDObjectKind kind) const { return m_Definition && m_Definition->getKind() == kind; }

void CDDObject::AssignDefinition(const CDDObject& other) {
  if (this != &other) {
    AssignOwnedCopy(m_Definition, other.m_Definition);
  }
}

// The definition is left alone here. No self-check is needed, because these are plain values that
// can be copied onto themselves.
void CDDObject::AssignObjectState(const CDDObject& other) {
  CDDPersistent::operator=(other);
  m_ChangeLevel = other.m_ChangeLevel;
  m_LastChangeLevel = other.m_LastChangeLevel;
  m_AttributesAvailable = other.m_AttributesAvailable;
}

void CDDObject::WriteDefinition(std::ostream& stream) const { WriteOptionalObject(stream, m_Definition); }

void CDDObject::ReadDefinition(std::istream& stream) { ReadOptionalObject(stream, m_Definition); }

// ---- Table signature -> item class -----------------------------------------------------------------

namespace {

// The map is a function-local static because registrars are static objects in other source files,
// whose order of construction is not fixed. The first registration builds the map, whichever file
// it comes from.
std::map<int32_t, CDDObjectCreator>& CreatorTable() {
  static std::map<int32_t, CDDObjectCreator> table;
  return table;
}

// Item classes have signatures below the list range, except the variable list, whose
// signature lies among the lists'.
bool IsItemSignature(int32_t signature) {
  if (signature == i_enumDDVariableListSign) {
    return true;
  }
  // For example, 0x18 passes, while 0x100 is a list and 0x47 is the pointer class itself. The null
  // marker 0x1000 fails too, so it can never get a creator and stays unambiguous in
  // CDDObjectPtr::Read.
  return signature > 0 && signature < i_enumDDValueListSign && signature != i_enumDDObjectPtrSign;
}

}  // namespace

bool RegisterObjectClass(int32_t signature, CDDObjectCreator creator) {
  if (creator == nullptr || !IsItemSignature(signature)) {
    return false;
  }
  // emplace does not overwrite, so the first creator of a signature stays. Registering the same
  // creator again still counts as success.
  auto [it, inserted] = CreatorTable().emplace(signature, creator);
  return inserted || it->second == creator;
}

CDDObjectCreator FindObjectClass(int32_t signature) {
  const auto& table = CreatorTable();
  auto it = table.find(signature);
  return it == table.end() ? nullptr : it->second;
}

// ---- CDDObjectPtr ----------------------------------------------------------------------------------

CDDObjectPtr::CDDObjectPtr(CDDObject* object) : m_Object(object) {}

// The virtual GetObjectCopy keeps the item's real class, which this code does not know.
CDDObjectPtr::CDDObjectPtr(const CDDObjectPtr& other)
    : CDDPersistent(other), m_Object(other.m_Object ? other.m_Object->GetObjectCopy() : nullptr) {}

CDDObjectPtr::CDDObjectPtr(CDDObjectPtr&& other) noexcept : CDDPersistent(other), m_Object(std::move(other.m_Object)) {}

CDDObjectPtr::~CDDObjectPtr() = default;

CDDObjectPtr& CDDObjectPtr::operator=(const CDDObjectPtr& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    // The copy is made before the held item is released, so the held item survives if copying
    // throws.
    std::unique_ptr<CDDObject> copy(other.m_Object ? other.m_Object->GetObjectCopy() : nullptr);
    m_Object = std::move(copy);
  }
  return *this;
}

CDDObjectPtr& CDDObjectPtr::operator=(CDDObjectPtr&& other) noexcept {
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Object = std::move(other.m_Object);
  }
  return *this;
}

// Copying a pointer copies its item, so a copy of a non-empty pointer never equals its source.
bool CDDObjectPtr::operator==(const CDDObjectPtr& other) const { return m_Object.get() == other.m_Object.get(); }

void CDDObjectPtr::Attach(CDDObject* object) {
  // Without this check, reset would delete the very item being attached and leave the pointer
  // dangling.
  if (object != m_Object.get()) {
    m_Object.reset(object);
  }
}

CDDObject* CDDObjectPtr::Detach() { return m_Object.release(); }

namespace {
CStrPP HeldName(const CDDObject* object) {
  const CDDDefinition* definition = object ? object->getcDefinition() : nullptr;
  return definition ? definition->getName() : CStrPP();
}
}  // namespace

CStrPP CDDObjectPtr::ToString(int32_t /*level*/) const {
  CStrPP text("OBJECT_PTR{Name:");
  text << HeldName(m_Object.get()) << "}";
  return text;
}

void CDDObjectPtr::FromString(const CStrPP& /*text*/) {
  ThrowMethodNotImplemented("void CDDObjectPtr::FromString(const String& Text)");
}

void CDDObjectPtr::ToXML(std::ostream& stream) const { WriteXMLElement(stream, "ID", HeldName(m_Object.get())); }

void CDDObjectPtr::Write(std::ostream& stream) const {
  if (m_Object) {
    m_Object->Serialize(stream);
  } else {
    // This is the bare 0x1000, not the pointer's own absent marker 0x1047. An empty pointer
    // written with Serialize is thus three int32 values: 0x47, 1, 0x1000.
    WriteInt32(stream, i_enumNullSign);
  }
}

void CDDObjectPtr::Read(std::istream& stream) {
  // The old item goes first, so a failure at any later step leaves the pointer empty.
  m_Object.reset();
  const int32_t signature = ReadClassSignature(stream);
  if (signature == i_enumNullSign) {
    return;
  }
  const CDDObjectCreator create = FindObjectClass(signature);
  if (create == nullptr) {
    ThrowWrongKind("CDDObjectPtr::Read()");
  }
  std::unique_ptr<CDDObject> object(create());
  // This nests inside the pointer's own Deserialize, so a pointer and its item use two levels of
  // the depth limit. If it throws, the local unique_ptr deletes the half-read item.
  object->Deserialize(stream);
  m_Object = std::move(object);
}

int32_t CDDObjectPtr_makeKey::make_key(const CDDObjectPtr& item) {
  const CDDObject* object = item.getcPtr();
  const CDDDefinition* definition = object ? object->getcDefinition() : nullptr;
  // Falling back to id 0, as getDefinitionID does, would give all such pointers the same key in a
  // set.
  if (definition == nullptr) {
    throw ECommonException(DD_E_INVALIDARG, "CDDObjectPtr_makeKey",
                           "The object pointer holds no object with a definition.");
  }
  return definition->getID();
}
