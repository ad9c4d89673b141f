/*
 * Gives commands and their transactions value semantics: deep copying, comparison, text, XML and
 * binary output, and binary input. A command is mostly a bundle of owned sub-objects, of which the
 * transaction set, the response codes and the connection may be absent. Its address is a tagged
 * choice: m_AddressKind says whether the slot, the block or the number counts, and copying,
 * comparing, XML and streaming all branch on it. The setters therefore change the address and the
 * kind together. Binary reading mirrors binary writing field by field, so the two must be changed
 * as a pair.
 */
#include "ddmodel/items/CDDCommand.h"

#include <istream>
#include <ostream>
#include <typeinfo>

#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"
#include "ddmodel/foundation/XmlText.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/variables/CDDResponseCode.h"

namespace {

// Nothing here refers to this object again; it exists for what its construction does, so it is not
// a leftover constant.
const CDDObjectClassRegistrar<CDDCommand> s_registerCommand;

// Shared by the block and slot getters. As it does not return, the return statement after each
// kind check is reached only under the matching kind.
[[noreturn]] void ThrowWrongAddressKind() { ThrowWrongKind("DDCommand.getBlock()", DD_E_INVALIDARG); }

// The XML word of an operation, null outside 0..3.
const char* OperationWord(enumDDCommandOperationType operation) {
  // There is no default case: a value outside the four leaves the switch and gives null.
  // ReadObject can store such a value, so a caller has to test the result.
  switch (operation) {
    case i_ddcoTCommand: return "COMMAND";
    case i_ddcoTDataExchange: return "DATA_EXCHANGE";
    case i_ddcoTRead: return "READ";
    case i_ddcoTWrite: return "WRITE";
  }
  return nullptr;
}

// The connection a new command holds: no CONNECTION item yet, so no name.
std::unique_ptr<CDDDefinition> NoConnection() {
  return std::make_unique<CDDDefinition>(0, CStrPP(""), i_ddoKUndefined);
}

}  // namespace

// ---- CDDTransaction -------------------------------------------------------------------------------

CDDTransaction::CDDTransaction() : CDDTransaction(-1) {}

// All three sub-objects are allocated at once, so a fresh transaction can be filled straight
// through its getters, as TestObject does with getRequest()->Add. They can become null later
// through the set methods.
CDDTransaction::CDDTransaction(int32_t number)
    : m_Number(number),
      m_Request(std::make_unique<CDDDataItemList>()),
      m_Reply(std::make_unique<CDDDataItemList>()),
      m_ResponseCodes(std::make_unique<CDDResponseCodeSpecifier>()) {}

// The three pointers start out null and receive copies of the source's sub-objects, so neither
// transaction holds a part of the other.
CDDTransaction::CDDTransaction(const CDDTransaction& other) : CDDPersistent(other), m_Number(other.m_Number) {
  AssignOwnedCopy(m_Request, other.m_Request);
  AssignOwnedCopy(m_Reply, other.m_Reply);
  AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
}

// Defined here and not in the header, because unique_ptr needs the complete types to delete them
// and the header only forward-declares the list and the response codes.
CDDTransaction::~CDDTransaction() = default;

CDDTransaction& CDDTransaction::operator=(const CDDTransaction& other) {
  // Self-assignment is skipped so that no sub-object is copied onto itself.
  if (this != &other) {
    CDDPersistent::operator=(other);
    m_Number = other.m_Number;
    AssignOwnedCopy(m_Request, other.m_Request);
    AssignOwnedCopy(m_Reply, other.m_Reply);
    AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
  }
  return *this;
}

// Stricter than operator<, which looks at the number alone: two transactions numbered 5 with
// different replies are unequal, yet neither is less than the other.
bool CDDTransaction::operator==(const CDDTransaction& other) const {
  return m_Number == other.m_Number && SameOptional(m_Request.get(), other.m_Request.get()) &&
         SameOptional(m_Reply.get(), other.m_Reply.get()) &&
         SameOptional(m_ResponseCodes.get(), other.m_ResponseCodes.get());
}

// The put methods copy the caller's object, which stays the caller's. The set methods take the
// pointer over, so it must be a heap object that the caller no longer deletes. Only a set method
// can make a part absent, by passing null; the matching getter then returns null.
void CDDTransaction::putRequest(const CDDDataItemList& list) { AssignOwnedCopy(m_Request, &list); }
void CDDTransaction::setRequest(CDDDataItemList* list) { TakeOwned(m_Request, list); }
void CDDTransaction::putReply(const CDDDataItemList& list) { AssignOwnedCopy(m_Reply, &list); }
void CDDTransaction::setReply(CDDDataItemList* list) { TakeOwned(m_Reply, list); }
void CDDTransaction::putResponseCodes(const CDDResponseCodeSpecifier& codes) {
  AssignOwnedCopy(m_ResponseCodes, &codes);
}
void CDDTransaction::setResponseCodes(CDDResponseCodeSpecifier* codes) { TakeOwned(m_ResponseCodes, codes); }

// The level is a depth budget that shrinks by one for each nesting step. For transaction 5, level
// 1 gives "TRANSACTION{TNo:5}", and level 2 adds the parts, each printed at level 1.
CStrPP CDDTransaction::ToString(int32_t level) const {
  if (level < 1) {
    return CStrPP();
  }
  CStrPP text("TRANSACTION{TNo:");
  text << m_Number;
  if (level > 1) {
    if (m_Request) {
      text << ", Request:" << m_Request->ToString(level - 1);
    }
    if (m_Reply) {
      text << ", Reply:" << m_Reply->ToString(level - 1);
    }
    if (m_ResponseCodes) {
      text << ", ResponseCodes:" << m_ResponseCodes->ToString(level - 1);
    }
  }
  text << "}";
  return text;
}

void CDDTransaction::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDTransaction.FromString"); }

void CDDTransaction::ToXML(std::ostream& stream) const {
  stream << "<TRANSACTION INTNUMBER = \"" << m_Number << "\"><REQUEST>";
  // An empty list is treated like an absent one: the REQUEST element is still written, with
  // nothing inside. The reply below follows the same rule.
  if (m_Request && m_Request->getCount() > 0) {
    m_Request->ToXML(stream);
  }
  stream << "</REQUEST><REPLY>";
  if (m_Reply && m_Reply->getCount() > 0) {
    m_Reply->ToXML(stream);
  }
  stream << "</REPLY>";
  // Unlike the lists, the response codes have no enclosing element written here and no emptiness
  // test: if the object is held, it writes itself.
  if (m_ResponseCodes) {
    m_ResponseCodes->ToXML(stream);
  }
  stream << "</TRANSACTION>";
}

// The fields carry no names, only their position, so Read has to take them in exactly this order.
void CDDTransaction::Write(std::ostream& stream) const {
  WriteInt32(stream, m_Number);
  WriteOptionalObject(stream, m_Request);
  WriteOptionalObject(stream, m_Reply);
  WriteOptionalObject(stream, m_ResponseCodes);
}

void CDDTransaction::Read(std::istream& stream) {
  m_Number = ReadInt32(stream);
  ReadOptionalObject(stream, m_Request);
  ReadOptionalObject(stream, m_Reply);
  ReadOptionalObject(stream, m_ResponseCodes);
}

// Copy construction and assignment are checked separately because each has its own code. The round
// trip goes into a transaction that starts with number -1, so the number 1 has to come from the
// stream.
bool CDDTransaction::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDTransaction ...");
  CDDTransaction transaction(1);
  SelfCheckStep(out, "Trans1.getRequest()->Add(Item)", [&] {
    CDDDataItem item;
    item.putReference(CDDReference(CDDDefinition(10, "transaction_variable", i_ddoKVariableDef)));
    transaction.getRequest()->Add(item, -1, -1);
    transaction.getReply()->Add(item, -1, -1);
  });
  CDDTransaction copy(transaction);
  SelfCheckRequireEqual(copy == transaction);
  SelfCheckStep(out, "Trans2 = Trans1", [&] { copy = transaction; });
  SelfCheckRequireEqual(copy == transaction);
  CDDTransaction fresh;
  SelfCheckSerialization(out, transaction, fresh);
  return true;
}

// ---- CDDCommand -----------------------------------------------------------------------------------

CDDCommand::CDDCommand()
    : CDDObject(i_ddoKCommandDef),
      m_Index(DefaultOwned<CDDIndex>::kDefault),
      m_TransactionSet(DefaultOwned<CDDTransactionSet>::kDefault),
      m_Connection(NoConnection()),
      m_ResponseCodes(DefaultOwned<CDDResponseCodeSpecifier>::kDefault) {}

// The number is 0 here but -1 after the default constructor. Either way the address kind stays
// unknown, so the number reaches neither the XML nor the binary form until putNumber is called.
CDDCommand::CDDCommand(const CDDDefinition& definition)
    : CDDObject(definition),
      m_Number(0),
      m_Index(DefaultOwned<CDDIndex>::kDefault),
      m_TransactionSet(DefaultOwned<CDDTransactionSet>::kDefault),
      m_Connection(NoConnection()),
      m_ResponseCodes(DefaultOwned<CDDResponseCodeSpecifier>::kDefault) {}

// The number is copied whatever the address kind, which assignment does not do.
CDDCommand::CDDCommand(const CDDCommand& other)
    : CDDObject(other),
      m_AddressKind(other.m_AddressKind),
      m_Number(other.m_Number),
      m_Operation(other.m_Operation),
      m_Module(other.m_Module) {
  AssignOwnedCopy(m_Connection, other.m_Connection);
  AssignOwnedCopy(m_Index, other.m_Index);
  // Only the part that matches the kind is copied; the other pointer stays null, which keeps the
  // rule that a block or slot is held only under its own kind.
  if (m_AddressKind == i_ddcTSlot) {
    AssignOwnedCopy(m_Slot, other.m_Slot);
  } else if (m_AddressKind == i_ddcTBlock) {
    AssignOwnedCopy(m_Block, other.m_Block);
  }
  AssignOwnedCopy(m_TransactionSet, other.m_TransactionSet);
  AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
}

// Moving the base first leaves the source's own members untouched, so they can still be read
// afterwards. The source keeps its kind, number and operation, but its slot or block pointer
// becomes null. The class has no move assignment, so assigning from a temporary makes a full copy.
CDDCommand::CDDCommand(CDDCommand&& other) noexcept
    : CDDObject(std::move(other)),
      m_AddressKind(other.m_AddressKind),
      m_Number(other.m_Number),
      m_Index(std::move(other.m_Index)),
      m_TransactionSet(std::move(other.m_TransactionSet)),
      m_Operation(other.m_Operation),
      m_Connection(std::move(other.m_Connection)),
      m_Module(std::move(other.m_Module)),
      m_ResponseCodes(std::move(other.m_ResponseCodes)) {
  if (m_AddressKind == i_ddcTSlot) {
    m_Slot = std::move(other.m_Slot);
  } else if (m_AddressKind == i_ddcTBlock) {
    m_Block = std::move(other.m_Block);
  }
}

CDDCommand::~CDDCommand() = default;

// The target's number changes only if the source is addressed by number. A target holding 7 that
// is assigned a slot command still returns 7 from getNumber, and the two compare equal all the
// same, since operator== ignores the number under other kinds.
CDDCommand& CDDCommand::operator=(const CDDCommand& other) {
  if (this == &other) {
    return *this;
  }
  AssignDefinition(other);
  AssignOwnedCopy(m_Connection, other.m_Connection);
  m_AddressKind = other.m_AddressKind;
  if (m_AddressKind == i_ddcTSlot) {
    AssignOwnedCopy(m_Slot, other.m_Slot);
    m_Block.reset();
  } else if (m_AddressKind == i_ddcTBlock) {
    AssignOwnedCopy(m_Block, other.m_Block);
    m_Slot.reset();
  } else {
    // A block or slot is held only under its own address kind.
    releaseAddress();
    if (m_AddressKind == i_ddcTNumber) {
      m_Number = other.m_Number;
    }
  }
  AssignOwnedCopy(m_Index, other.m_Index);
  AssignOwnedCopy(m_TransactionSet, other.m_TransactionSet);
  AssignOwnedCopy(m_ResponseCodes, other.m_ResponseCodes);
  m_Operation = other.m_Operation;
  m_Module = other.m_Module;
  return *this;
}

// The kinds are compared first, so that one switch can serve both sides and only the address in
// use is looked at.
bool CDDCommand::operator==(const CDDCommand& other) const {
  if (m_AddressKind != other.m_AddressKind) {
    return false;
  }
  switch (m_AddressKind) {
    case i_ddcTSlot:
      if (!SameOptional(m_Slot.get(), other.m_Slot.get())) {
        return false;
      }
      break;
    case i_ddcTBlock:
      if (!SameOptional(m_Block.get(), other.m_Block.get())) {
        return false;
      }
      break;
    case i_ddcTNumber:
      if (m_Number != other.m_Number) {
        return false;
      }
      break;
    // An unknown kind has no address to compare: the numbers -1 and 0 left by the two constructors
    // do not make commands differ.
    default: break;
  }
  return m_Operation == other.m_Operation && SameOptional(getcDefinition(), other.getcDefinition()) &&
         SameOptional(m_TransactionSet.get(), other.m_TransactionSet.get()) &&
         SameOptional(m_Connection.get(), other.m_Connection.get()) &&
         SameOptional(m_Index.get(), other.m_Index.get()) &&
         SameOptional(m_ResponseCodes.get(), other.m_ResponseCodes.get());
}

// The caller owns the returned copy.
CDDObject* CDDCommand::GetObjectCopy() const { return new CDDCommand(*this); }

CDDCommand* CDDCommand::CastToCommand() { return IsOfKind(i_ddoKCommandDef) ? this : nullptr; }

// The typeid test makes the static_cast valid and also turns away classes derived from this one. A
// command without a definition never matches here, whereas operator== accepts two absent
// definitions as equal.
bool CDDCommand::CompareTo(const CDDObject& other) const {
  const CDDDefinition* definition = other.getcDefinition();
  if (definition == nullptr || definition->getKind() != i_ddoKCommandDef || typeid(other) != typeid(*this)) {
    return false;
  }
  return *this == static_cast<const CDDCommand&>(other);
}

// The check comes before the assignment, so a rejected value such as 4 leaves the old operation in
// place. A further operation needs i_ddcoTMax raised as well as a word in OperationWord.
void CDDCommand::putOperation(enumDDCommandOperationType operation) {
  if (operation < i_ddcoTCommand || operation > i_ddcoTMax) {
    throw ECommonException(DD_E_INVALIDARG, "CCommand.Operation", " is out of range!");
  }
  m_Operation = operation;
}

// Leaves the kind and the number alone, so each caller sets the kind itself: putNumber just
// afterwards, assignment and ReadObject beforehand.
void CDDCommand::releaseAddress() {
  m_Block.reset();
  m_Slot.reset();
}

void CDDCommand::putNumber(int32_t number) {
  releaseAddress();
  m_AddressKind = i_ddcTNumber;
  m_Number = number;
}

// The result can be null even under the block kind, for instance after setBlock was given null.
// The slot getters work the same way.
CDDBlock* CDDCommand::getBlock() {
  if (m_AddressKind != i_ddcTBlock) {
    ThrowWrongAddressKind();
  }
  return m_Block.get();
}

const CDDBlock* CDDCommand::getcBlock() const {
  if (m_AddressKind != i_ddcTBlock) {
    ThrowWrongAddressKind();
  }
  return m_Block.get();
}

CDDSlot* CDDCommand::getSlot() {
  if (m_AddressKind != i_ddcTSlot) {
    ThrowWrongAddressKind();
  }
  return m_Slot.get();
}

const CDDSlot* CDDCommand::getcSlot() const {
  if (m_AddressKind != i_ddcTSlot) {
    ThrowWrongAddressKind();
  }
  return m_Slot.get();
}

// The copy is made first, so if it throws, the slot and the address kind are still the old ones.
void CDDCommand::putBlock(const CDDBlock& block) {
  AssignOwnedCopy(m_Block, &block);
  m_Slot.reset();
  m_AddressKind = i_ddcTBlock;
}

// The number is not cleared: after putNumber(7) and then setBlock, getNumber still returns 7, but
// the XML and the binary form carry the block instead.
void CDDCommand::setBlock(CDDBlock* block) {
  TakeOwned(m_Block, block);
  m_Slot.reset();
  m_AddressKind = i_ddcTBlock;
}

void CDDCommand::putSlot(const CDDSlot& slot) {
  AssignOwnedCopy(m_Slot, &slot);
  m_Block.reset();
  m_AddressKind = i_ddcTSlot;
}

// Null is accepted and leaves the slot kind without a slot; ToXML then writes no address at all.
void CDDCommand::setSlot(CDDSlot* slot) {
  TakeOwned(m_Slot, slot);
  m_Block.reset();
  m_AddressKind = i_ddcTSlot;
}

// The index and response code getters are defined here, where those classes are complete; the
// header only forward-declares them. The transaction set is defined in the header, so its getters
// can be inline.
CDDIndex* CDDCommand::getIndex() { return m_Index.get(); }
const CDDIndex* CDDCommand::getcIndex() const { return m_Index.get(); }
CDDResponseCodeSpecifier* CDDCommand::getResponseCodes() { return m_ResponseCodes.get(); }
const CDDResponseCodeSpecifier* CDDCommand::getcResponseCodes() const { return m_ResponseCodes.get(); }
void CDDCommand::putIndex(const CDDIndex& index) { AssignOwnedCopy(m_Index, &index); }
void CDDCommand::setIndex(CDDIndex* index) { TakeOwned(m_Index, index); }
void CDDCommand::putTransactionSet(const CDDTransactionSet& set) { AssignOwnedCopy(m_TransactionSet, &set); }
void CDDCommand::setTransactionSet(CDDTransactionSet* set) { TakeOwned(m_TransactionSet, set); }
void CDDCommand::putConnection(const CDDDefinition& connection) { AssignOwnedCopy(m_Connection, &connection); }
void CDDCommand::setConnection(CDDDefinition* connection) { TakeOwned(m_Connection, connection); }
void CDDCommand::putResponseCodes(const CDDResponseCodeSpecifier& codes) { AssignOwnedCopy(m_ResponseCodes, &codes); }
void CDDCommand::setResponseCodes(CDDResponseCodeSpecifier* codes) { TakeOwned(m_ResponseCodes, codes); }

// The definition is printed at the full level, not one less. Levels 1 and 2 show nothing but the
// definition; at level 3 the other parts appear, each printed at level 2.
CStrPP CDDCommand::ToString(int32_t level) const {
  if (level < 1) {
    return CStrPP();
  }
  CStrPP text("COMMAND{Definition:");
  if (getcDefinition()) {
    text << getcDefinition()->ToString(level);
  }
  if (level > 2) {
    // An absent sub-object shows its label with an empty text.
    text << ", Number:" << m_Number;
    text << ", Transactions:";
    if (m_TransactionSet) {
      text << m_TransactionSet->ToString(level - 1);
    }
    text << ", ResponseCodes:";
    if (m_ResponseCodes) {
      text << m_ResponseCodes->ToString(level - 1);
    }
    text << ", Connection:";
    if (m_Connection) {
      text << m_Connection->ToString(level - 1);
    }
    text << ", Index:";
    if (m_Index) {
      text << m_Index->ToString(level - 1);
    }
    // Block and slot are chosen by pointer and not by address kind, and unlike the parts above
    // they lose their label too when absent.
    if (m_Block) {
      text << ", Block:" << m_Block->ToString(level - 1);
    }
    if (m_Slot) {
      text << ", Slot:" << m_Slot->ToString(level - 1);
    }
    text << ", Module:" << m_Module;
  }
  text << "}";
  return text;
}

void CDDCommand::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDCommand.FromString"); }

// The index and the module are not part of the XML; only the binary form carries them from one
// command to another.
void CDDCommand::ToXML(std::ostream& stream) const {
  stream << "<COMMAND OPERATION =";
  if (const char* word = OperationWord(m_Operation)) {
    stream << '"' << word << '"';
  }
  // What counts is whether a connection object is held, not whether it has a name, so a newly
  // built command writes the attribute too. After setConnection(nullptr) it is left out.
  if (m_Connection) {
    stream << " CONNECTION_REF = \"";
    WriteXMLText(stream, m_Connection->getName());
    stream << "\">";
  } else {
    stream << ">";
  }
  switch (m_AddressKind) {
    case i_ddcTSlot:
      if (m_Slot) {
        m_Slot->ToXML(stream);
      }
      break;
    case i_ddcTBlock:
      if (m_Block) {
        // A block is written only as a reference by its number, whereas a slot writes itself in
        // full.
        stream << "<BLOCKINDEX BLOCK_NUMBER_INDEX = \"" << m_Block->getNumber() << "\"/>";
      }
      break;
    case i_ddcTNumber: stream << "<INTNUMBER>" << m_Number << "</INTNUMBER>"; break;
    default: break;
  }
  if (m_TransactionSet) {
    m_TransactionSet->ToXML(stream);
  }
  if (m_ResponseCodes) {
    m_ResponseCodes->ToXML(stream);
  }
  stream << "</COMMAND>";
}

// The address kind goes out ahead of the address because the reader needs it to know what follows.
// For an unknown kind nothing follows, and the module comes next.
void CDDCommand::WriteObject(std::ostream& stream) const {
  WriteInt32(stream, m_Operation);
  WriteOptionalObject(stream, m_TransactionSet);
  WriteOptionalObject(stream, m_ResponseCodes);
  WriteOptionalObject(stream, m_Connection);
  WriteOptionalObject(stream, m_Index);
  WriteInt32(stream, m_AddressKind);
  switch (m_AddressKind) {
    case i_ddcTSlot: WriteOptionalObject(stream, m_Slot); break;
    case i_ddcTBlock: WriteOptionalObject(stream, m_Block); break;
    case i_ddcTNumber: WriteInt32(stream, m_Number); break;
    default: break;
  }
  m_Module.Serialize(stream);
}

void CDDCommand::ReadObject(std::istream& stream) {
  // The operation is taken as written, without the range check of putOperation.
  m_Operation = static_cast<enumDDCommandOperationType>(ReadInt32(stream));
  ReadOptionalObject(stream, m_TransactionSet);
  ReadOptionalObject(stream, m_ResponseCodes);
  ReadOptionalObject(stream, m_Connection);
  ReadOptionalObject(stream, m_Index);
  m_AddressKind = static_cast<enumDDCommandClassType>(ReadInt32(stream));
  // A command may be read into more than once, so an old block or slot has to go first. Without
  // this, a command that held a block and then reads a number record would keep the block under
  // the number kind.
  releaseAddress();
  // The cases must match those in WriteObject, or the module would be read from the wrong
  // position. A slot or block record does not touch m_Number, which keeps its earlier value.
  switch (m_AddressKind) {
    case i_ddcTSlot: ReadOptionalObject(stream, m_Slot); break;
    case i_ddcTBlock: ReadOptionalObject(stream, m_Block); break;
    case i_ddcTNumber: m_Number = ReadInt32(stream); break;
    default: break;
  }
  m_Module.Deserialize(stream);
}

// The command is built with a number address, so the slot and block branches are not exercised by
// this check.
bool CDDCommand::TestObject(std::ostream& out, const CStrPP& folder) {
  SelfCheckTitle(out, "Testing CDDCommand ...");
  const CStrPP fileName = SelfCheckFilePath(folder, "Command_test_xml.xml");
  std::unique_ptr<CDDCommand> command;
  std::unique_ptr<CDDCommand> copy;
  SelfCheckStep(out, "Cmd1 = new CDDCommand(Def)", [&] {
    command = std::make_unique<CDDCommand>(CDDDefinition(200, "read_command", i_ddoKCommandDef));
    command->putOperation(i_ddcoTRead);
    command->putNumber(7);
    // The command takes the new index over, so there is no matching delete here.
    command->setIndex(new CDDIndex(3));
    CDDTransaction transaction(0);
    CDDDataItem item;
    item.putReference(CDDReference(CDDDefinition(10, "command_variable", i_ddoKVariableDef)));
    transaction.getReply()->Add(item, -1, -1);
    command->getTransactionSet()->Insert(transaction);
  });
  SelfCheckStep(out, "Cmd2 = new CDDCommand(Cmd1)", [&] { copy = std::make_unique<CDDCommand>(*command); });
  SelfCheckRequireEqual(*copy == *command);
  SelfCheckStep(out, "*Cmd2 = *Cmd1", [&] { *copy = *command; });
  SelfCheckRequireEqual(*copy == *command);
  CDDCommand fresh;
  SelfCheckSerialization(out, *command, fresh);
  WriteTestXMLDocument(*command, fileName);
  // Destroying both commands one after the other works only if the copy owns its own parts and
  // shares none with the first.
  SelfCheckStep(out, "delete Cmd1, Cmd2", [&] {
    command.reset();
    copy.reset();
  });
  return true;
}
