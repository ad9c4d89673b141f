/*
 * Implements the state that variables and arrays have in common and the ways it is copied,
 * compared, aged and streamed. Sub-objects sit in holders that can stay default or be shared
 * between copies, so copying goes through CopyFields while HoldsCopyOf tells whether a copy would
 * change anything. The stored Available flag and LastSetTime work as a pair: setting the flag
 * stamps the time, and PeekAvailable weighs the two against a window chosen by the class flags.
 * Both binary forms fix the order of their fields, so each write method and its read method must
 * change together, and the subclass adds its own part through the pure virtual hooks.
 */
#include "ddmodel/variables/CDDObjectVariable.h"

#include <cstring>
#include <istream>
#include <ostream>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/variables/CDDBitArray.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/TickClock.h"

namespace {

// The empty class every new item starts with, shared until one of them writes to its class.
const std::shared_ptr<CDDVariableClass>& DefaultClass() {
  // Built on the first call and kept until the program ends. The function returns a reference, and
  // each Adopt takes its own share of the one object.
  static const std::shared_ptr<CDDVariableClass> empty = std::make_shared<CDDVariableClass>();
  return empty;
}

}  // namespace

// The two response code holders have no initializer in the class definition, so each constructor
// that starts from nothing must name them default here; the action lists and relations get theirs
// in the header. Adopting the empty class means a new item has a class to read from the start,
// with no allocation per item.
CDDObjectVariable::CDDObjectVariable(enumDDObjectKind kind)
    : CDDObject(kind),
      m_ResponseCodes(DefaultOwned<CDDResponseCodeSpecifier>::kDefault),
      m_LastResponseCode(DefaultOwned<CDDResponseCode>::kDefault) {
  m_Class.Adopt(DefaultClass());
}

CDDObjectVariable::CDDObjectVariable(const CDDDefinition& definition)
    : CDDObject(definition),
      m_ResponseCodes(DefaultOwned<CDDResponseCodeSpecifier>::kDefault),
      m_LastResponseCode(DefaultOwned<CDDResponseCode>::kDefault) {
  m_Class.Adopt(DefaultClass());
}

CDDObjectVariable::CDDObjectVariable(const CDDObjectVariable& other) : CDDObject(other) {
  // The holders skipped in the initializer list get their contents here, so no default is set
  // first.
  CopyFields(other);  // the base part (with the definition) is already copied
}

// Defaulted here because the header only forward-declares the sub-object classes, and a holder
// needs the complete type to delete its object.
CDDObjectVariable::~CDDObjectVariable() = default;

CDDObjectVariable& CDDObjectVariable::operator=(const CDDObjectVariable& other) {
  if (this == &other) {
    return *this;
  }
  // Takes the definition alone, not the whole base part: the target's change levels and its
  // attributes flag must survive an assignment, unlike in the copy constructor.
  AssignDefinition(other);
  CopyFields(other);
  return *this;
}

// A field added to the class must be added here, and also to HoldsCopyOf, or that method would
// answer true for an item that a copy would still change. The stored Available flag is copied as
// it stands, together with LastSetTime, so the copy expires at the same tick as the source if its
// windows and class stay the same.
void CDDObjectVariable::CopyFields(const CDDObjectVariable& other) {
  AssignOwnedCopy(m_Class, other.m_Class);
  AssignOwnedCopy(m_UnitVariable, other.m_UnitVariable);
  AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
  AssignOwnedCopy(m_LastResponseCode, other.m_LastResponseCode);
  AssignOwnedCopy(m_PreEditActions, other.m_PreEditActions);
  AssignOwnedCopy(m_PostEditActions, other.m_PostEditActions);
  AssignOwnedCopy(m_PreReadActions, other.m_PreReadActions);
  AssignOwnedCopy(m_PostReadActions, other.m_PostReadActions);
  AssignOwnedCopy(m_PreWriteActions, other.m_PreWriteActions);
  AssignOwnedCopy(m_PostWriteActions, other.m_PostWriteActions);
  AssignOwnedCopy(m_Relations, other.m_Relations);
  m_Texts = other.m_Texts;
  m_ReadTimeOut = other.m_ReadTimeOut;
  m_WriteTimeOut = other.m_WriteTimeOut;
  m_Validity = other.m_Validity;
  m_ErrorCode = other.m_ErrorCode;
  m_IsChecked = other.m_IsChecked;
  m_ToBeWritten = other.m_ToBeWritten;
  m_ToBeEdited = other.m_ToBeEdited;
  m_Available = other.m_Available;
  m_Availability = other.m_Availability;
  m_DynamicAvailability = other.m_DynamicAvailability;
  m_StaticAvailability = other.m_StaticAvailability;
  m_LastSetTime = other.m_LastSetTime;
}

namespace {

bool SameBytes(const CStrPP& a, const CStrPP& b) {
  if (&a == &b) return true;  // one shared text
  // The length test comes first so that memcmp never reads past the shorter text, and the zero
  // test keeps the pointers of empty texts out of memcmp.
  return a.Len() == b.Len() && (a.Len() == 0 || std::memcmp(a.ptr(), b.ptr(), static_cast<size_t>(a.Len())) == 0);
}

// Kind, id, name and named parameters alike (operator== finds an item by id or name alone).
bool SameDefinition(const CDDDefinition* a, const CDDDefinition* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->getKind() == b->getKind() && a->getID() == b->getID() && SameBytes(a->getcName(), b->getcName()) &&
         a->getcNamedParameters() == b->getcNamedParameters();
}

// Both holders read as the same object: both default, or both holding the one object.
template <class Holder>
bool SamePart(const Holder& a, const Holder& b) {
  // One default and one filled holder count as different even when the filled one has default
  // content. That costs at most an unneeded copy.
  return a.IsDefault() ? b.IsDefault() : !b.IsDefault() && a.get() == b.get();
}

// The class flags alike bit for bit. A class that was handed out for writing is copied with every
// copy of its item: the one held and the one copied are then two objects.
bool SameClass(const CDDVariableClass* a, const CDDVariableClass* b) {
  // Also covers two absent classes, so the next line only has to turn down the case where just one
  // is absent.
  if (a == b) return true;
  return a != nullptr && b != nullptr && a->getcBitArray().SameBytes(b->getcBitArray());
}

// The same definitions, each alike (SameDefinition).
bool SameRelations(const SharedDefaultOwned<CDDVariableDefinitionSet>& a,
                   const SharedDefaultOwned<CDDVariableDefinitionSet>& b) {
  // The quick answer for shared or default holders. Sets held in two separate objects are compared
  // by content below.
  if (SamePart(a, b)) return true;
  const CDDVariableDefinitionSet* x = a.get();
  const CDDVariableDefinitionSet* y = b.get();
  // With equal counts, one pass over x is enough: an entry found only in y would leave some entry
  // of x without a partner. For keys {1, 2} against {1, 3} the counts match, but the lookup of 2
  // decides. A null from that lookup counts as a difference, because SameDefinition accepts null
  // only against null.
  if (x == nullptr || y == nullptr || x->getCount() != y->getCount()) return false;
  for (const auto& entry : *x) {
    if (!SameDefinition(&entry.second, y->getcItem(entry.first))) return false;
  }
  return true;
}

}  // namespace

// True must be exact, since it says that copying can be left out; false may simply mean that equal
// content sits in two objects. The test reads the stored fields directly and never calls
// getAvailable, so comparing cannot clear an expired flag in either item.
bool CDDObjectVariable::HoldsCopyOf(const CDDObjectVariable& other, StateLeftOut leftOut) const {
  // The plain fields first: an item that differs nearly always differs in one of them.
  if (getChangeLevel() != other.getChangeLevel() || getLastChangeLevel() != other.getLastChangeLevel() ||
      getAttributesAvailable() != other.getAttributesAvailable() || m_ErrorCode != other.m_ErrorCode ||
      m_ReadTimeOut != other.m_ReadTimeOut || m_WriteTimeOut != other.m_WriteTimeOut ||
      m_Validity != other.m_Validity || m_IsChecked != other.m_IsChecked || m_ToBeWritten != other.m_ToBeWritten ||
      m_ToBeEdited != other.m_ToBeEdited || m_Availability != other.m_Availability)
    return false;
  // The time is compared exactly: two available values stamped at ticks 1000 and 1001 are
  // different here, even if neither has expired.
  if (!leftOut.available && (m_Available != other.m_Available || m_LastSetTime != other.m_LastSetTime)) return false;
  if (!leftOut.availabilityTimes &&
      (m_DynamicAvailability != other.m_DynamicAvailability || m_StaticAvailability != other.m_StaticAvailability))
    return false;
  // The response codes and action lists are compared by identity, not content. Two items with
  // equal but separate response codes fail here although operator== can call them equal.
  if (!SameClass(m_Class.get(), other.m_Class.get()) || !SamePart(m_ResponseCodes, other.m_ResponseCodes) ||
      !SamePart(m_LastResponseCode, other.m_LastResponseCode) || !SamePart(m_PreEditActions, other.m_PreEditActions) ||
      !SamePart(m_PostEditActions, other.m_PostEditActions) || !SamePart(m_PreReadActions, other.m_PreReadActions) ||
      !SamePart(m_PostReadActions, other.m_PostReadActions) || !SamePart(m_PreWriteActions, other.m_PreWriteActions) ||
      !SamePart(m_PostWriteActions, other.m_PostWriteActions) || !SameRelations(m_Relations, other.m_Relations))
    return false;
  return m_Texts.SameAs(other.m_Texts) && SameDefinition(getcDefinition(), other.getcDefinition()) &&
         SameDefinition(m_UnitVariable.get(), other.m_UnitVariable.get());
}

// Compares content, so separate but equal sub-objects match, and definitions may match by id or
// name alone. Equality here therefore does not mean that a copy would change nothing; HoldsCopyOf
// answers that. Available is the stored flag, so an expired value that nobody has asked about
// still counts as available.
bool CDDObjectVariable::operator==(const CDDObjectVariable& other) const {
  return SameOptional(getcDefinition(), other.getcDefinition()) &&
         SameOptional(m_ResponseCodes.get(), other.m_ResponseCodes.get()) &&
         SameOptional(m_LastResponseCode.get(), other.m_LastResponseCode.get()) &&
         SameOptional(m_Class.get(), other.m_Class.get()) && m_Texts == other.m_Texts &&
         m_ErrorCode == other.m_ErrorCode && SameOptional(m_UnitVariable.get(), other.m_UnitVariable.get()) &&
         SameOptional(m_PreEditActions.get(), other.m_PreEditActions.get()) &&
         SameOptional(m_PostEditActions.get(), other.m_PostEditActions.get()) &&
         SameOptional(m_PreReadActions.get(), other.m_PreReadActions.get()) &&
         SameOptional(m_PostReadActions.get(), other.m_PostReadActions.get()) &&
         SameOptional(m_PreWriteActions.get(), other.m_PreWriteActions.get()) &&
         SameOptional(m_PostWriteActions.get(), other.m_PostWriteActions.get()) &&
         m_ReadTimeOut == other.m_ReadTimeOut && m_WriteTimeOut == other.m_WriteTimeOut &&
         m_Validity == other.m_Validity && m_Available == other.m_Available && m_Availability == other.m_Availability &&
         m_DynamicAvailability == other.m_DynamicAvailability && m_StaticAvailability == other.m_StaticAvailability &&
         m_LastSetTime == other.m_LastSetTime && m_ToBeWritten == other.m_ToBeWritten &&
         m_IsChecked == other.m_IsChecked && m_ToBeEdited == other.m_ToBeEdited;
}

bool CDDObjectVariable::operator<(const CDDObjectVariable& /*other*/) const { return true; }

CDDObjectVariable* CDDObjectVariable::CastToObjectVariable() {
  // The kind in the definition decides, not the C++ class, so replacing the definition can change
  // the answer.
  return IsOfKind(i_ddoKVariableDef) || IsOfKind(i_ddoKArrayDef) ? this : nullptr;
}

CDDObject* CDDObjectVariable::CastToObject() { return this; }

void CDDObjectVariable::FromString(const CStrPP& /*text*/) {
  ThrowMethodNotImplemented("CDDObjectVariable.FromString");
}

// ---- owned sub-objects ----

// ---- sub-objects that start out default (see DefaultOwned) ----

CDDVariableClass* CDDObjectVariable::getClass() { return m_Class.get(); }
// Use this form for reading. The non-const getClass counts as write access: an item that shares
// its class first gets a copy of its own, and copies of the item stop sharing it until shareClass
// is called.
const CDDVariableClass* CDDObjectVariable::getcClass() const { return m_Class.get(); }
CDDResponseCodeSpecifier* CDDObjectVariable::getResponseCodes() { return m_ResponseCodes.get(); }
const CDDResponseCodeSpecifier* CDDObjectVariable::getcResponseCodes() const { return m_ResponseCodes.get(); }
CDDResponseCode* CDDObjectVariable::getLastResponseCode() { return m_LastResponseCode.get(); }
const CDDResponseCode* CDDObjectVariable::getcLastResponseCode() const { return m_LastResponseCode.get(); }
CDDDefinitionList* CDDObjectVariable::getPreEditActions() { return m_PreEditActions.get(); }
const CDDDefinitionList* CDDObjectVariable::getcPreEditActions() const { return m_PreEditActions.get(); }
CDDDefinitionList* CDDObjectVariable::getPostEditActions() { return m_PostEditActions.get(); }
const CDDDefinitionList* CDDObjectVariable::getcPostEditActions() const { return m_PostEditActions.get(); }
CDDDefinitionList* CDDObjectVariable::getPreReadActions() { return m_PreReadActions.get(); }
const CDDDefinitionList* CDDObjectVariable::getcPreReadActions() const { return m_PreReadActions.get(); }
CDDDefinitionList* CDDObjectVariable::getPostReadActions() { return m_PostReadActions.get(); }
const CDDDefinitionList* CDDObjectVariable::getcPostReadActions() const { return m_PostReadActions.get(); }
CDDDefinitionList* CDDObjectVariable::getPreWriteActions() { return m_PreWriteActions.get(); }
const CDDDefinitionList* CDDObjectVariable::getcPreWriteActions() const { return m_PreWriteActions.get(); }
CDDDefinitionList* CDDObjectVariable::getPostWriteActions() { return m_PostWriteActions.get(); }
const CDDDefinitionList* CDDObjectVariable::getcPostWriteActions() const { return m_PostWriteActions.get(); }
CDDVariableDefinitionSet* CDDObjectVariable::getRelations() { return m_Relations.get(); }
const CDDVariableDefinitionSet* CDDObjectVariable::getcRelations() const { return m_Relations.get(); }

void CDDObjectVariable::putClass(const CDDVariableClass& value) { AssignOwnedCopy(m_Class, &value); }
void CDDObjectVariable::setClass(CDDVariableClass* value) { TakeOwned(m_Class, value); }
// A pointer still kept from getClass would, after this call, write into a class that later copies
// of the item may also hold.
void CDDObjectVariable::shareClass() { m_Class.Share(); }
// Made and released by this library's code only, as the empty class is.
std::shared_ptr<CDDVariableClass> CDDObjectVariable::classToShare() { return m_Class.ShareOut(); }
// The pointer is taken by value, so a caller that passes a copy keeps its own share and can hand
// the same class to further items.
void CDDObjectVariable::adoptClass(std::shared_ptr<CDDVariableClass> variableClass) {
  m_Class.Adopt(std::move(variableClass));
}
// Not inline, and the lists copied here: what copies share is made by this library's code, never by a
// device package's (which may be unloaded while they live on).
void CDDObjectVariable::shareListsAndRelations() {
  // The response codes are missing from this list because their holder type keeps one object per
  // item. The relations follow separately because they are of another type.
  for (SharedDefaultOwned<CDDDefinitionList>* list : {&m_PreEditActions, &m_PostEditActions, &m_PreReadActions,
                                                      &m_PostReadActions, &m_PreWriteActions, &m_PostWriteActions})
    list->ShareCopy();
  m_Relations.ShareCopy();
}
bool CDDObjectVariable::HasClass(enumDDVariableClassType type) const { return m_Class && m_Class->getClassInfo(type); }

void CDDObjectVariable::putUnitVariable(const CDDDefinition& value) { AssignOwnedCopy(m_UnitVariable, &value); }
void CDDObjectVariable::setUnitVariable(CDDDefinition* value) { TakeOwned(m_UnitVariable, value); }

void CDDObjectVariable::putResponseCodes(const CDDResponseCodeSpecifier& value) {
  AssignOwnedCopy(m_ResponseCodes, &value);
}
void CDDObjectVariable::setResponseCodes(CDDResponseCodeSpecifier* value) { TakeOwned(m_ResponseCodes, value); }

void CDDObjectVariable::putLastResponseCode(const CDDResponseCode& value) {
  AssignOwnedCopy(m_LastResponseCode, &value);
  // Runs after the copy is stored, because TakeLastError reads the code from the holder and not
  // from the argument.
  TakeLastError();
}

void CDDObjectVariable::setLastResponseCode(CDDResponseCode* value) {
  // Guards against resetting the holder with the object it already owns. The early return also
  // skips TakeLastError, so a code changed in place through getLastResponseCode does not reach
  // ErrorText and ErrorCode by being set again.
  if (m_LastResponseCode.Holds() && value == m_LastResponseCode.get()) {
    return;
  }
  m_LastResponseCode.reset(value);
  TakeLastError();
}

void CDDObjectVariable::TakeLastError() {
  // as_const selects the reading form of get(), so looking at the code does not ask the holder for
  // write access.
  const CDDResponseCode* last = std::as_const(m_LastResponseCode).get();
  // The two error fields remember the last error, not the last response. A code of kind 3 with
  // value 17 sets ErrorCode to 17; a following code of kind 2, or a null one, leaves 17 and its
  // text in place until something else overwrites them.
  if (last && last->getKind() >= ddrcTDATA_ENTRY_ERROR) {
    m_Texts.put(CItemTexts::kErrorText, last->getDescription());
    m_ErrorCode = last->getValue();
  }
}

void CDDObjectVariable::putPreEditActions(const CDDDefinitionList& value) { AssignOwnedCopy(m_PreEditActions, &value); }
// As with the other lists and the relations, the caller may still hold the pointer it passed in.
// Call shareListsAndRelations once nobody does, so that copies of the item can share the list
// again.
void CDDObjectVariable::setPreEditActions(CDDDefinitionList* value) { TakeOwned(m_PreEditActions, value); }
void CDDObjectVariable::putPostEditActions(const CDDDefinitionList& value) {
  AssignOwnedCopy(m_PostEditActions, &value);
}
void CDDObjectVariable::setPostEditActions(CDDDefinitionList* value) { TakeOwned(m_PostEditActions, value); }
void CDDObjectVariable::putPreReadActions(const CDDDefinitionList& value) { AssignOwnedCopy(m_PreReadActions, &value); }
void CDDObjectVariable::setPreReadActions(CDDDefinitionList* value) { TakeOwned(m_PreReadActions, value); }
void CDDObjectVariable::putPostReadActions(const CDDDefinitionList& value) {
  AssignOwnedCopy(m_PostReadActions, &value);
}
void CDDObjectVariable::setPostReadActions(CDDDefinitionList* value) { TakeOwned(m_PostReadActions, value); }
void CDDObjectVariable::putPreWriteActions(const CDDDefinitionList& value) {
  AssignOwnedCopy(m_PreWriteActions, &value);
}
void CDDObjectVariable::setPreWriteActions(CDDDefinitionList* value) { TakeOwned(m_PreWriteActions, value); }
void CDDObjectVariable::putPostWriteActions(const CDDDefinitionList& value) {
  AssignOwnedCopy(m_PostWriteActions, &value);
}
void CDDObjectVariable::setPostWriteActions(CDDDefinitionList* value) { TakeOwned(m_PostWriteActions, value); }

void CDDObjectVariable::putRelations(const CDDVariableDefinitionSet& value) { AssignOwnedCopy(m_Relations, &value); }
void CDDObjectVariable::setRelations(CDDVariableDefinitionSet* value) { TakeOwned(m_Relations, value); }

// ---- availability ----

bool CDDObjectVariable::getAvailable() const {
  // A const call can change the item here, and with it what operator== and the write methods see.
  // Keeping the cleared flag matters because the tick count wraps: a value that expired long ago
  // would otherwise look fresh again once the difference had run round to a small number.
  m_Available = PeekAvailable();
  return m_Available;
}

bool CDDObjectVariable::PeekAvailable() const {
  // A cleared flag wins over every window, including the negative ones that never expire.
  if (!m_Available) {
    return false;
  }
  int32_t window = m_StaticAvailability;
  // Dynamic is tested before Local, so an item with both flags ages by its dynamic window. With
  // neither flag, or without a class, the static window set above applies.
  if (HasClass(ddvCDynamic)) {
    window = m_DynamicAvailability;
  } else if (HasClass(ddvCLocal)) {
    return true;  // a local value never ages
  }
  // Must come before the cast below, which would turn -1 into 4294967295. All windows start at -1,
  // so a value does not age until a window is given.
  if (window < 0) {
    return true;
  }
  // Stamped at 4294967000 and read at tick 200, the difference is 496 milliseconds, as it should
  // be.
  const uint32_t elapsed = DDGetTickCount() - m_LastSetTime;  // unsigned: harmless across the wrap
  // The limit itself still counts as available: with a window of 500, an elapsed time of 500
  // passes and 501 does not. A window of 0 lasts only for the tick of the stamp.
  return elapsed <= static_cast<uint32_t>(window);
}

void CDDObjectVariable::putAvailable(bool available) {
  m_Available = available;
  // Clearing the flag leaves the old time standing. Setting it restarts the window even when the
  // flag was already set.
  if (available) {
    StampLastSetTime();
  }
}

void CDDObjectVariable::StampLastSetTime() { m_LastSetTime = DDGetTickCount(); }

// ---- description form ----

void CDDObjectVariable::WriteObject(std::ostream& stream) const {
  // ReadObject takes the fields back in this same order, so moving, adding or dropping one here
  // without the same change there shifts everything that follows.
  WriteOptionalObject(stream, m_Class);
  m_Texts.Serialize(CItemTexts::kHelp, stream);
  m_Texts.Serialize(CItemTexts::kLabel, stream);
  m_Texts.Serialize(CItemTexts::kConstantUnit, stream);
  m_Texts.Serialize(CItemTexts::kVariableUnit, stream);
  WriteOptionalObject(stream, m_UnitVariable);
  WriteOptionalObject(stream, m_ResponseCodes);
  WriteOptionalObject(stream, m_LastResponseCode);
  // Writes the stored flag, not the aged one, so that saving an item does not change it.
  WriteUInt8(stream, m_Available ? 1 : 0);
  WriteInt32(stream, m_Availability);
  WriteInt32(stream, m_DynamicAvailability);
  WriteInt32(stream, m_StaticAvailability);
  WriteUInt8(stream, m_ToBeWritten ? 1 : 0);
  WriteUInt8(stream, m_ToBeEdited ? 1 : 0);
  WriteUInt8(stream, m_Validity ? 1 : 0);
  WriteUInt8(stream, m_IsChecked ? 1 : 0);
  m_Texts.Serialize(CItemTexts::kErrorText, stream);
  WriteInt32(stream, m_ErrorCode);
  // The tick count goes out unconverted. After a read, the age of the value is measured against
  // the reader's own tick count.
  WriteUInt32(stream, m_LastSetTime);
  WriteInt32(stream, m_ReadTimeOut);
  WriteInt32(stream, m_WriteTimeOut);
  WriteOptionalObject(stream, m_Relations);
  WriteOptionalObject(stream, m_PreEditActions);
  WriteOptionalObject(stream, m_PostEditActions);
  WriteOptionalObject(stream, m_PreReadActions);
  WriteOptionalObject(stream, m_PostReadActions);
  WriteOptionalObject(stream, m_PreWriteActions);
  WriteOptionalObject(stream, m_PostWriteActions);
  // The subclass part comes last, so when it is read back, the fields of this class are already in
  // place.
  WriteObjectVariable(stream);
}

void CDDObjectVariable::ReadObject(std::istream& stream) {
  ReadOptionalObject(stream, m_Class);
  m_Texts.Deserialize(CItemTexts::kHelp, stream);
  m_Texts.Deserialize(CItemTexts::kLabel, stream);
  m_Texts.Deserialize(CItemTexts::kConstantUnit, stream);
  m_Texts.Deserialize(CItemTexts::kVariableUnit, stream);
  ReadOptionalObject(stream, m_UnitVariable);
  ReadOptionalObject(stream, m_ResponseCodes);
  // Read straight into the holder, without TakeLastError: the error text and code have places of
  // their own further on and may differ from what this response code would give.
  ReadOptionalObject(stream, m_LastResponseCode);
  // Sets the member directly. putAvailable would stamp the current tick, while the time that
  // belongs to this flag follows later in the stream.
  m_Available = ReadUInt8(stream) != 0;
  m_Availability = ReadInt32(stream);
  m_DynamicAvailability = ReadInt32(stream);
  m_StaticAvailability = ReadInt32(stream);
  m_ToBeWritten = ReadUInt8(stream) != 0;
  m_ToBeEdited = ReadUInt8(stream) != 0;
  m_Validity = ReadUInt8(stream) != 0;
  m_IsChecked = ReadUInt8(stream) != 0;
  m_Texts.Deserialize(CItemTexts::kErrorText, stream);
  m_ErrorCode = ReadInt32(stream);
  m_LastSetTime = ReadUInt32(stream);
  m_ReadTimeOut = ReadInt32(stream);
  m_WriteTimeOut = ReadInt32(stream);
  ReadOptionalObject(stream, m_Relations);
  ReadOptionalObject(stream, m_PreEditActions);
  ReadOptionalObject(stream, m_PostEditActions);
  ReadOptionalObject(stream, m_PreReadActions);
  ReadOptionalObject(stream, m_PostReadActions);
  ReadOptionalObject(stream, m_PreWriteActions);
  ReadOptionalObject(stream, m_PostWriteActions);
  ReadObjectVariable(stream);
}

bool CDDObjectVariable::CompareTo(const CDDObject& other) const {
  // Only the C++ type is checked here; the kinds play a part through the definitions that
  // operator== compares. The value held by a subclass is not looked at.
  const auto* variable = dynamic_cast<const CDDObjectVariable*>(&other);
  return variable != nullptr && *this == *variable;
}

// ---- run-time record ----

void CDDObjectVariable::WriteObjectData(std::ostream& stream) const {
  // The signature lets ReadObjectVariableRecord choose the class before an object exists.
  // ReadObjectData does not read it, so a caller using that method directly must have taken these
  // four bytes off the stream first.
  WriteInt32(stream, getClassType());
  WriteObjectVariableData(stream);
  WriteDefinition(stream);
  WriteOptionalObject(stream, m_UnitVariable);
  WriteUInt8(stream, m_Available ? 1 : 0);
  WriteUInt8(stream, m_ToBeWritten ? 1 : 0);
  WriteInt32(stream, m_ErrorCode);
  WriteUInt32(stream, m_LastSetTime);
}

void CDDObjectVariable::ReadObjectData(std::istream& stream) {
  // The value data comes before the definition, so the subclass reads it while the item still has
  // its previous definition and cannot rely on the one in the record.
  ReadObjectVariableData(stream);
  ReadDefinition(stream);
  ReadOptionalObject(stream, m_UnitVariable);
  m_Available = ReadUInt8(stream) != 0;
  m_ToBeWritten = ReadUInt8(stream) != 0;
  m_ErrorCode = ReadInt32(stream);
  // Nothing here touches the texts, windows or class flags, so when a record is read into an
  // existing item, this method leaves those as they were.
  m_LastSetTime = ReadUInt32(stream);
}

std::unique_ptr<CDDObjectVariable> ReadObjectVariableRecord(std::istream& stream) {
  const int32_t signature = ReadClassSignature(stream);
  // Checked before the lookup so that a signature belonging to some other kind of item is turned
  // down without creating an object.
  if (signature != i_enumDDVariableSign && signature != i_enumDDArraySign) {
    ThrowUnexpectedSignature();
  }
  const CDDObjectCreator create = FindObjectClass(signature);
  if (create == nullptr) {
    ThrowUnexpectedSignature();
  }
  // Owned from the start, so the object is freed if the cast below fails and the function throws.
  std::unique_ptr<CDDObject> object(create());
  auto* variable = dynamic_cast<CDDObjectVariable*>(object.get());
  if (variable == nullptr) {
    ThrowUnexpectedSignature();
  }
  // Ownership moves to a pointer of the derived type. Nothing between the release and the new
  // owner can throw, so the object neither leaks nor has two owners.
  object.release();
  std::unique_ptr<CDDObjectVariable> result(variable);
  // The result already owns the object, so an exception during reading destroys the half-filled
  // item and the caller gets nothing.
  result->ReadObjectData(stream);
  return result;
}
