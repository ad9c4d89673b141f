// The data-set stream and the object-set form of CDataSet.
//
// Data-set stream (little-endian int32 throughout):
//   version (2)
//   online:  dynamic availability, static availability
//   offline: the run-time record of every stored variable and array in id order, then the record of
//            a default-constructed variable that closes the list
// Version 1 offline streams carry, instead of run-time records, object pointers (signature 0x47)
// holding whole items.
//
// A damaged stream is read up to the damage: every record before it stays applied, nothing after
// it is guessed at, and the caller gets ESerializeException 0x80005000.

#include <exception>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/ValueTexts.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

// The one item whose state is never restored from a stream: the device's connection state.
constexpr const char kOnlineStateName[] = "__BRV__DTMOnlineState";

constexpr int32_t kObjectSetFormVersion = 1;

bool IsOnline(int32_t access) { return access == DD_ACCESS_ONLINE; }

// A variable without a type counts as not text, so its unit text comes from FormatVariableValue.
bool IsTextKind(const CDDVariable& variable) {
  const CDDType* type = variable.getcTypeInfo();
  if (type == nullptr) return false;
  const int32_t kind = type->getKind();
  return kind == ddvTASCII || kind == ddvTPackedASCII || kind == ddvTPassword;
}

// The available flag a record carries, as the engine reads it.
bool RecordAvailable(CDDObjectVariable& record) {
  if (CDDVariable* v = dynamic_cast<CDDVariable*>(&record)) return v->getAvailable();
  return record.getAvailable();
}

}  // namespace

// A unit variable of a text kind gives its string as stored; one of another kind gives its value
// as FormatVariableValue renders it.
CStrPP VariableUnitText(CDDVariable& unitVariable) {
  if (IsTextKind(unitVariable)) return unitVariable.getValue()->getString();
  return FormatVariableValue(unitVariable);
}

// ---- data-set stream ---------------------------------------------------------------------------

void CDataSet::WriteStream(std::ostream& stream) {
  WriteInt32(stream, m_StreamVersion);
  if (IsOnline(m_Access)) {
    WriteInt32(stream, m_DynamicAvailability);
    WriteInt32(stream, m_StaticAvailability);
  } else {
    for (const auto& entry : *m_Objects) {
      const CDDObject* object = entry.second.getcPtr();
      const CDDDefinition* d = object != nullptr ? object->getcDefinition() : nullptr;
      // The reader of this form builds variables and arrays only, so items of other kinds must
      // stay out; an item without a definition has no name for ApplyRecord to match.
      if (d == nullptr || (d->getKind() != i_ddoKVariableDef && d->getKind() != i_ddoKArrayDef)) continue;
      if (const auto* item = dynamic_cast<const CDDObjectVariable*>(object)) item->WriteObjectData(stream);
    }
    CDDVariable().WriteObjectData(stream);  // closing record
  }
  m_Modified = false;
}

// A failure is kept rather than passed on at once, so that the records applied before it still get
// their unit texts and the modified flag is cleared; then it is reported and rethrown.
void CDataSet::ReadStream(std::istream& stream) {
  std::exception_ptr failure;
  CStrPP failureText;
  int32_t version = 0;
  try {
    version = ReadInt32(stream);
    // This leaves the method at once: the bytes after the version stay unread, and the items and
    // m_Modified stay as they were.
    if (version > m_StreamVersion) return;  // written by a newer engine: ignored as a whole
    if (version < 1) ThrowSerializeError("data-set stream: unknown version");
    if (IsOnline(m_Access)) {
      SetDynamicAvailability(ReadInt32(stream));
      SetStaticAvailability(ReadInt32(stream));
    } else {
      ReadStreamRecords(stream, version);
    }
  } catch (const ECommonException& e) {
    failure = std::current_exception();
    failureText = e.getErrorDescription();
  }
  // Runs after a failure too, provided the version was read: it stays 0 when that read throws.
  if (!IsOnline(m_Access) && version == kStreamVersion) UpdateUnitTexts();
  m_Modified = false;
  if (failure) {
    ReportStreamError(failureText);
    std::rethrow_exception(failure);
  }
}

void CDataSet::ReadStreamRecords(std::istream& stream, int32_t version) {
  for (;;) {
    const int64_t left = StreamBytesLeft(stream);
    if (left == 0) return;
    // A negative count is taken as a length that cannot be told, so peek looks for the end
    // instead. A peek at the end sets eofbit; clear removes it, so a normal end leaves no error
    // state on the stream.
    if (left < 0 && stream.peek() == std::char_traits<char>::eof()) {
      stream.clear();
      return;
    }
    const int32_t signature = ReadInt32(stream);
    std::unique_ptr<CDDObject> record;
    if (version >= 2) {
      std::unique_ptr<CDDObjectVariable> item;
      if (signature == i_enumDDVariableSign)
        item = std::make_unique<CDDVariable>();
      else if (signature == i_enumDDArraySign)
        item = std::make_unique<CDDArray>();
      else
        ThrowSerializeError("data-set stream: unknown record");
      // The signature is already consumed, so reading goes on behind it. The record is filled as a
      // separate object first: if this throws, the stored item is untouched.
      item->ReadObjectData(stream);
      record = std::move(item);
    } else {
      if (signature != i_enumDDObjectPtrSign) ThrowSerializeError("data-set stream: unknown record");
      CDDObjectPtr pointer;
      pointer.Deserialize(stream);
      record.reset(pointer.Detach());
    }
    if (record) ApplyRecord(*record);
  }
}

// Matching goes by name, not id, and a record that finds no partner is dropped without an error:
// no definition, an unknown name, or a stored item of another class type, such as an array where
// the record holds a variable.
void CDataSet::ApplyRecord(const CDDObject& record) {
  const CDDDefinition* d = record.getcDefinition();
  if (d == nullptr || d->getName().str() == kOnlineStateName) return;
  CDDObject* stored = FindStoredObjectByName(d->getName());
  if (stored == nullptr || stored->getClassType() != record.getClassType()) return;
  auto* target = dynamic_cast<CDDObjectVariable*>(stored);
  auto* source = dynamic_cast<CDDObjectVariable*>(const_cast<CDDObject*>(&record));
  if (target == nullptr || source == nullptr) return;
  target->putToBeWritten(source->getToBeWritten());
  target->putVariableUnit(source->getVariableUnit());
  target->putErrorCode(source->getErrorCode());
  if (auto* variable = dynamic_cast<CDDVariable*>(target)) {
    *variable->getValuePlain() = *static_cast<CDDVariable*>(source)->getcValuePlain();
  } else if (auto* array = dynamic_cast<CDDArray*>(target)) {
    const auto* from = static_cast<const CDDArray*>(source);
    const int32_t count = from->getNumberOfElements();
    // The size is set before the items so that each index has its place: with a count of 3, items
    // 0 to 2 are put. A null element is passed over.
    array->putNumberOfElements(count);
    for (int32_t i = 0; i < count; ++i) {
      if (const CDDCommonVariant* value = from->getcItem(i)) array->putItem(i, *value);
    }
  }
  target->putAvailable(RecordAvailable(*source));
  target->putAvailablePlain(source->getAvailablePlain());
  target->putLastSetTime(source->getLastSetTime());
}

// This runs after the records because they come in id order: variable 10 may take its unit from
// variable 20, whose value is applied later.
void CDataSet::UpdateUnitTexts() {
  std::vector<int32_t> ids;
  for (const auto& entry : *m_Objects) {
    const CDDObject* object = entry.second.getcPtr();
    const CDDDefinition* d = object != nullptr ? object->getcDefinition() : nullptr;
    if (d != nullptr && d->getKind() == i_ddoKVariableDef) ids.push_back(entry.first);
  }
  // StoreObject can change the object set, which would upset an iteration over it; hence the ids
  // gathered first and the fresh lookup for each.
  for (int32_t id : ids) {
    CDDObject* stored = FindStoredObjectById(id);
    CDDVariable* variable = stored != nullptr ? stored->CastToVariable() : nullptr;
    if (variable == nullptr || variable->getcUnitVariable() == nullptr) continue;
    CDDObject* unitObject = FindStoredObject(*variable->getcUnitVariable());
    CDDVariable* unit = unitObject != nullptr ? unitObject->CastToVariable() : nullptr;
    if (unit == nullptr) continue;
    std::unique_ptr<CDDObject> copy(variable->GetObjectCopy());
    static_cast<CDDVariable*>(copy.get())->putVariableUnit(VariableUnitText(*unit));
    // The change goes through a copy and a definition lock. Without a token the copy is dropped
    // and the stored variable keeps the unit text it had.
    DefinitionLockPtr token(LockDefinition(*copy->getcDefinition()));
    if (token) StoreObject(token.get(), copy.get());
  }
}

void CDataSet::ReportStreamError(const CStrPP& text) {
  if (m_Context == nullptr) return;
  try {
    if (IBRVTracer* tracer = m_Context->GetTracer())
      tracer->RuntimeError(static_cast<int32_t>(DD_E_SERIALIZE_SIGNATURE), CStrPP(kDdEngineErrorSource), text);
  } catch (...) {
    // The tracer's own errors never replace the stream's.
    kv::IgnoreFailure();
  }
}

// ---- object-set form ---------------------------------------------------------------------------

void CDataSet::WriteObjectSet(std::ostream& stream) {
  WriteInt32(stream, kObjectSetFormVersion);
  if (m_Objects)
    m_Objects->Serialize(stream);
  else
    WriteAbsentObjectMarker(stream, i_enumDDObjectSetSign);
  WriteInt32(stream, m_DynamicAvailability);
  WriteInt32(stream, m_StaticAvailability);
  m_Modified = false;
}

void CDataSet::ReadObjectSet(std::istream& stream) {
  ReadInt32(stream);  // form version, not used
  // Three outcomes: the plain signature brings a new set, the signature plus 0x1000 leaves the
  // held items as they are, and any other throws before the availabilities are read.
  const int32_t signature = ReadClassSignature(stream);
  if (signature == i_enumDDObjectSetSign) {
    auto objects = std::make_unique<CDDObjectSet>();
    // Reading into a new set first keeps the current items whole if this throws. After the swap,
    // objects holds the former set, which lives until the block ends, past the rebuild of the name
    // index.
    objects->Deserialize(stream);
    m_Objects.swap(objects);
    ItemsChanged();
    RebuildNameIndex();
  } else if (signature != 0x1000 + i_enumDDObjectSetSign) {
    ThrowUnexpectedSignature();
  }
  SetDynamicAvailability(ReadInt32(stream));
  SetStaticAvailability(ReadInt32(stream));
  m_Modified = false;
}
