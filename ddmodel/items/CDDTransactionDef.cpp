/*
 * Implements two persistent types: a transaction definition, which extends a command with a
 * transaction number, four result values and an owned set of response-code objects, and a
 * transaction reference, which pairs a number with an owned command definition. Copies get their
 * own owned parts, so changing one object does not reach the other. The binary forms are
 * positional, so the write and read functions of a type must list the same fields in the same
 * order. The self-checks at the end fill an object, copy, assign and compare it, and round-trip it
 * into a fresh one.
 */
#include "ddmodel/items/CDDTransactionDef.h"

#include <istream>
#include <ostream>
#include <utility>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/items/CDDDataItem.h"

namespace {

// CDDTransactionRef has no registrar beside this one because it reports the same ClassType; the
// signature can stand for one class, and that is the definition.
const CDDObjectClassRegistrar<CDDTransactionDef> s_registerTransactionDef;

// Name of a definition for the XML forms, empty when there is none.
CStrPP NameOf(const CDDDefinition* definition) { return definition ? definition->getName() : CStrPP(); }

}  // namespace

// ---- CDDTransactionDef ----------------------------------------------------------------------------

CDDTransactionDef::CDDTransactionDef() : CDDTransactionDef(-1) {}

// The results keep their in-class defaults. The set is created at once, so
// getResponseCodesObjects() returns null only after a move or a null set or copy.
CDDTransactionDef::CDDTransactionDef(int32_t transNumber)
    : m_TransNumber(transNumber), m_ResponseCodesObjects(std::make_unique<CDDObjectSet>()) {}

// Passing a CDDTransactionDef as the command copies just its command part: the results start again
// from their defaults and its response-code objects are not taken along.
CDDTransactionDef::CDDTransactionDef(const CDDCommand& command, int32_t transNumber)
    : CDDCommand(command), m_TransNumber(transNumber), m_ResponseCodesObjects(std::make_unique<CDDObjectSet>()) {}

// Allocating the set may throw after the command has been moved in, so this constructor is not
// noexcept, unlike the move constructor.
CDDTransactionDef::CDDTransactionDef(CDDCommand&& command, int32_t transNumber)
    : CDDCommand(std::move(command)),
      m_TransNumber(transNumber),
      m_ResponseCodesObjects(std::make_unique<CDDObjectSet>()) {}

CDDTransactionDef::CDDTransactionDef(const CDDTransactionDef& other)
    : CDDCommand(other),
      m_TransNumber(other.m_TransNumber),
      m_CommunicationResult(other.m_CommunicationResult),
      m_CommandResponseCode(other.m_CommandResponseCode),
      m_DeviceStatus(other.m_DeviceStatus),
      m_CommunicationStatus(other.m_CommunicationStatus) {
  // A unique_ptr cannot be copied in the initializer list, so the member starts null and gets its
  // own set here.
  AssignOwnedCopy(m_ResponseCodesObjects, other.m_ResponseCodesObjects);
}

// The base constructor takes only the command part of other, so the members read after
// std::move(other) are still intact. No move assignment is declared; assigning from a temporary
// copies.
CDDTransactionDef::CDDTransactionDef(CDDTransactionDef&& other) noexcept
    : CDDCommand(std::move(other)),
      m_TransNumber(other.m_TransNumber),
      m_CommunicationResult(other.m_CommunicationResult),
      m_CommandResponseCode(other.m_CommandResponseCode),
      m_DeviceStatus(other.m_DeviceStatus),
      m_CommunicationStatus(other.m_CommunicationStatus),
      m_ResponseCodesObjects(std::move(other.m_ResponseCodesObjects)) {}

// Defined here because the header only forward-declares CDDObjectSet, and destroying the
// unique_ptr needs the complete type.
CDDTransactionDef::~CDDTransactionDef() = default;

CDDTransactionDef& CDDTransactionDef::operator=(const CDDTransactionDef& other) {
  if (this == &other) {
    return *this;
  }
  m_CommandResponseCode = other.m_CommandResponseCode;
  m_DeviceStatus = other.m_DeviceStatus;
  m_CommunicationStatus = other.m_CommunicationStatus;
  m_CommunicationResult = other.m_CommunicationResult;
  m_TransNumber = other.m_TransNumber;
  AssignOwnedCopy(m_ResponseCodesObjects, other.m_ResponseCodesObjects);
  CDDCommand::operator=(other);
  return *this;
}

// The communication result counts here although the binary form omits it: a definition holding
// another result than BI_SUCCESS is unequal to what a fresh object reads back.
bool CDDTransactionDef::operator==(const CDDTransactionDef& other) const {
  return SameOptional(m_ResponseCodesObjects.get(), other.m_ResponseCodesObjects.get()) &&
         m_CommandResponseCode == other.m_CommandResponseCode && m_DeviceStatus == other.m_DeviceStatus &&
         m_CommunicationStatus == other.m_CommunicationStatus && m_CommunicationResult == other.m_CommunicationResult &&
         m_TransNumber == other.m_TransNumber && CDDCommand::operator==(other);
}

CDDObject* CDDTransactionDef::GetObjectCopy() const { return new CDDTransactionDef(*this); }

// The kind of the definition decides, not the C++ class, so an object built from a command of kind
// i_ddoKCommandDef gets null.
CDDTransactionDef* CDDTransactionDef::CastToTransactionDef() {
  return IsOfKind(i_ddoKTransactionDefDef) ? this : nullptr;
}

// Two transaction definitions are compared by content, whatever the kind of their definitions
// (those made from commands have the kind Command).
bool CDDTransactionDef::CompareTo(const CDDObject& other) const {
  // The pointer form of dynamic_cast yields null for another class, which becomes false instead of
  // an exception.
  const auto* definition = dynamic_cast<const CDDTransactionDef*>(&other);
  return definition != nullptr && *this == *definition;
}

void CDDTransactionDef::putResponseCodesObjects(const CDDObjectSet& objects) {
  AssignOwnedCopy(m_ResponseCodesObjects, &objects);
}

void CDDTransactionDef::setVariableResponseCodes(CDDObjectSet* objects) {
  // Resetting to the pointer already held would delete the set and keep a dangling pointer. With a
  // different pointer the old set is deleted, so pointers obtained earlier become invalid.
  if (objects != m_ResponseCodesObjects.get()) {
    m_ResponseCodesObjects.reset(objects);
  }
}

CStrPP CDDTransactionDef::ToString(int32_t level) const {
  if (level < 1) {
    return CStrPP();
  }
  CStrPP text("TRANSACTIONDEF{Number:");
  text << m_TransNumber;
  if (level > 1) {
    text << ", Command:" << CDDCommand::ToString(level - 1);
  }
  text << "RESPONSECODE{Number:" << m_CommandResponseCode << "DEVICESTATUS{Number:" << m_DeviceStatus
       << "COMMUNICATIONSTATUS{Number:" << m_CommunicationStatus << "}";
  return text;
}

void CDDTransactionDef::FromString(const CStrPP& /*text*/) {
  ThrowMethodNotImplemented("CDDTransactionDef.FromString");
}

void CDDTransactionDef::ToXML(std::ostream& stream) const {
  stream << "<TRANSACTION_DEF INTNUMBER=\"" << m_TransNumber << "\"><COMMAND_REF>";
  WriteXMLText(stream, NameOf(getcDefinition()));
  stream << "</COMMAND_REF></TRANSACTION_DEF>";
}

void CDDTransactionDef::WriteObject(std::ostream& stream) const {
  // The fields carry no tags; ReadObject must consume them in exactly this order, with the
  // command's fields last.
  WriteInt32(stream, m_TransNumber);
  WriteInt32(stream, m_CommandResponseCode);
  WriteInt32(stream, m_DeviceStatus);
  WriteInt32(stream, m_CommunicationStatus);
  CDDCommand::WriteObject(stream);
}

void CDDTransactionDef::ReadObject(std::istream& stream) {
  m_TransNumber = ReadInt32(stream);
  m_CommandResponseCode = ReadInt32(stream);
  m_DeviceStatus = ReadInt32(stream);
  m_CommunicationStatus = ReadInt32(stream);
  CDDCommand::ReadObject(stream);
}

CStrPP CDDTransactionDef_makeKey::make_key(const CDDTransactionDef& item) {
  // For definition 210 and command number 7 the key is "210_7". Two runs of that command with
  // transaction numbers 1 and 2 therefore share one key.
  const CDDDefinition* definition = item.getcDefinition();
  CStrPP key;
  key << (definition ? definition->getID() : 0) << "_" << item.getNumber();
  return key;
}

// ---- CDDTransactionRef ----------------------------------------------------------------------------

CDDTransactionRef::CDDTransactionRef() : m_CommandDef(std::make_unique<CDDDefinition>()) {}

CDDTransactionRef::CDDTransactionRef(int32_t number, const CDDDefinition& commandDef)
    : m_Number(number), m_CommandDef(std::make_unique<CDDDefinition>(commandDef)) {}

CDDTransactionRef::CDDTransactionRef(const CDDTransactionRef& other) : CDDPersistent(other), m_Number(other.m_Number) {
  AssignOwnedCopy(m_CommandDef, other.m_CommandDef);
}

CDDTransactionRef::~CDDTransactionRef() = default;

CDDTransactionRef& CDDTransactionRef::operator=(const CDDTransactionRef& other) {
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Number = other.m_Number;
    AssignOwnedCopy(m_CommandDef, other.m_CommandDef);
  }
  return *this;
}

bool CDDTransactionRef::operator==(const CDDTransactionRef& other) const {
  return m_Number == other.m_Number && SameOptional(m_CommandDef.get(), other.m_CommandDef.get());
}

CStrPP CDDTransactionRef::ToString(int32_t level) const {
  if (level < 1) {
    return CStrPP();
  }
  CStrPP text("TRANSACTIONDEF{Number:");
  text << m_Number;
  // The definition can be absent, for instance after Read met the marker for a missing one.
  if (level > 1 && m_CommandDef) {
    text << ", Command:" << m_CommandDef->ToString(level - 1);
  }
  text << "}";
  return text;
}

void CDDTransactionRef::FromString(const CStrPP& /*text*/) {
  ThrowMethodNotImplemented("CDDTransactionRef.FromString");
}

void CDDTransactionRef::ToXML(std::ostream& stream) const {
  stream << "<TRANSACTION_DEF INTNUMBER=\"" << m_Number << "\"><COMMAND_DEF>";
  WriteXMLText(stream, NameOf(m_CommandDef.get()));
  stream << "</COMMAND_DEF></TRANSACTION_DEF>";
}

void CDDTransactionRef::Write(std::ostream& stream) const {
  WriteInt32(stream, m_Number);
  WriteOptionalObject(stream, m_CommandDef);
}

void CDDTransactionRef::Read(std::istream& stream) {
  m_Number = ReadInt32(stream);
  // May leave m_CommandDef null, so callers of getCommandDef() must check it.
  ReadOptionalObject(stream, m_CommandDef);
}

bool CDDTransactionDef::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDTransactionDef ...");
  // The command is filled before the definition is built, because the constructor takes a copy and
  // later changes to the command would not arrive.
  CDDCommand command(CDDDefinition(210, "transaction_command", i_ddoKCommandDef));
  SelfCheckStep(out, "Cmd.putNumber(7)", [&] {
    command.putOperation(i_ddcoTWrite);
    command.putNumber(7);
    command.getTransactionSet()->Insert(CDDTransaction(1));
  });
  CDDTransactionDef definition(command, 1);
  // The values 3, 4 and 5 differ so that fields swapped in only one of WriteObject and ReadObject
  // show up in the round trip.
  SelfCheckStep(out, "TransDef.putCommandResponseCode(3)", [&] {
    definition.putCommandResponseCode(3);
    definition.putDeviceStatus(4);
    definition.putCommunicationStatus(5);
  });
  CDDTransactionDef copy(definition);
  SelfCheckRequireEqual(copy == definition);
  SelfCheckStep(out, "TransDef2 = TransDef1", [&] { copy = definition; });
  SelfCheckRequireEqual(copy == definition);
  CDDTransactionDef fresh;
  SelfCheckSerialization(out, definition, fresh);
  return true;
}

bool CDDTransactionRef::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDTransactionRef ...");
  const CDDTransactionRef reference(2, CDDDefinition(220, "referenced_command", i_ddoKCommandDef));
  CDDTransactionRef copy;
  SelfCheckStep(out, "TransRef2 = TransRef1", [&] { copy = reference; });
  SelfCheckRequireEqual(copy == reference);
  CDDTransactionRef fresh;
  SelfCheckSerialization(out, reference, fresh);
  return true;
}
