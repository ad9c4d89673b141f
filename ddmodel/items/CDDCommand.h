#pragma once
// Commands and their transactions:
//
//  CDDCommand         the item object of a COMMAND: its operation, its address on the device
//                     (a slot, a block or a plain number, with an index), its connection and
//                     module, its response codes and its transactions
//  CDDTransaction     one transaction: its number, the data items of the request and of the reply,
//                     and its own response codes
//  CDDTransactionSet  the transactions of a command keyed by their numbers, ascending
//
// A command holds at most one of block and slot; storing one address form releases the other.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDBlock;
class CDDSlot;
class CDDIndex;
class CDDDataItemList;
class CDDResponseCodeSpecifier;

// What a command does (values as the automation type library publishes them).
enum enumDDCommandOperationType : int32_t {
  i_ddcoTCommand = 0,
  i_ddcoTDataExchange = 1,
  i_ddcoTRead = 2,
  i_ddcoTWrite = 3,
  i_ddcoTMax = 3,
};

// How a command addresses the device.
enum enumDDCommandClassType : int32_t {
  i_ddcTUnknown = -1,
  i_ddcTSlot = 0,
  i_ddcTBlock = 1,
  i_ddcTNumber = 2,
  i_ddcTMax = 2,
};

// ---- CDDTransaction -------------------------------------------------------------------------------
class CDDTransaction : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDTransactionSign;

  // Number -1 (or the given number), empty request and reply lists, new response codes.
  CDDTransaction();
  explicit CDDTransaction(int32_t number);
  CDDTransaction(const CDDTransaction& other);
  ~CDDTransaction() override;
  // Number and the three sub-objects (assigned into those held).
  CDDTransaction& operator=(const CDDTransaction& other);

  // Numbers, requests, replies and response codes equal (sub-objects both absent or both equal).
  bool operator==(const CDDTransaction& other) const;
  bool operator!=(const CDDTransaction& other) const { return !(*this == other); }
  // By number.
  bool operator<(const CDDTransaction& other) const { return m_Number < other.m_Number; }

  // The number comes from the constructor, the assignment or the binary form.
  int32_t getTNo() const { return m_Number; }

  CDDDataItemList* getRequest() { return m_Request.get(); }
  const CDDDataItemList* getcRequest() const { return m_Request.get(); }
  void putRequest(const CDDDataItemList& list);
  // Takes ownership (the pointer already held changes nothing; null leaves it absent).
  void setRequest(CDDDataItemList* list);

  CDDDataItemList* getReply() { return m_Reply.get(); }
  const CDDDataItemList* getcReply() const { return m_Reply.get(); }
  void putReply(const CDDDataItemList& list);
  void setReply(CDDDataItemList* list);

  CDDResponseCodeSpecifier* getResponseCodes() { return m_ResponseCodes.get(); }
  const CDDResponseCodeSpecifier* getcResponseCodes() const { return m_ResponseCodes.get(); }
  void putResponseCodes(const CDDResponseCodeSpecifier& codes);
  void setResponseCodes(CDDResponseCodeSpecifier* codes);

  // Empty at level <= 0; "TRANSACTION{TNo:n"; from level 2 request, reply and response codes at
  // level - 1 (each left out when absent); "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDTransaction.FromString".
  void FromString(const CStrPP& text) override;
  // <TRANSACTION INTNUMBER = "n"><REQUEST>…</REQUEST><REPLY>…</REPLY>codes</TRANSACTION>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check: builds, copies, compares, round-trips and prints transactions on `out`.
  static bool TestObject(std::ostream& out);

protected:
  // int32 number, request (or 0x1103), reply (or 0x1103), response codes (or 0x1054).
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  int32_t m_Number = -1;
  std::unique_ptr<CDDDataItemList> m_Request;
  std::unique_ptr<CDDDataItemList> m_Reply;
  std::unique_ptr<CDDResponseCodeSpecifier> m_ResponseCodes;
};

// Key of a transaction in a set: its number.
class CDDTransaction_makeKey {
public:
  static int32_t make_key(const CDDTransaction& item) { return item.getTNo(); }
  int32_t operator()(const CDDTransaction& item) const { return make_key(item); }
};

// ---- CDDTransactionSet ----------------------------------------------------------------------------
// XML: <TRANSACTIONS>, the transactions in ascending key order, </TRANSACTIONS>.
class CDDTransactionSet
    : public CDDSetClass<CDDTransaction, int32_t, CDDTransaction_makeKey, i_enumDDTransactionSetSign, "TRANSACTIONS"> {
};

// ---- CDDCommand -----------------------------------------------------------------------------------
class CDDCommand : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDCommandSign;

  // An item of kind Command with a new definition; address kind -1, number -1, no block or slot,
  // a new index, transaction set, response codes and connection definition, empty module,
  // operation COMMAND.
  CDDCommand();
  // A copy of the definition; as above but number 0.
  explicit CDDCommand(const CDDDefinition& definition);
  // The CDDObject part, the address (by its kind; the number always), connection, index,
  // transactions, response codes, operation and module.
  CDDCommand(const CDDCommand& other);
  // Takes over the other's parts as the copy would have copied them; the other is left empty.
  CDDCommand(CDDCommand&& other) noexcept;
  ~CDDCommand() override;
  // The definition (change levels and flag of the target stay), connection, address (by the
  // source's kind), index, transactions, response codes, operation and module.
  CDDCommand& operator=(const CDDCommand& other);

  // Address kinds, then the address of the kind, operations, definitions, transaction sets,
  // connections, indexes and response codes equal. The module is not compared.
  bool operator==(const CDDCommand& other) const;
  bool operator!=(const CDDCommand& other) const { return !(*this == other); }
  // By number.
  bool operator<(const CDDCommand& other) const { return m_Number < other.m_Number; }

  CDDObject* GetObjectCopy() const override;
  CDDCommand* CastToCommand() override;

  enumDDCommandOperationType getOperation() const { return m_Operation; }
  // Accepts 0..3; any other value throws E_INVALIDARG, source "CCommand.Operation", and keeps
  // the operation held.
  void putOperation(enumDDCommandOperationType operation);

  enumDDCommandClassType getAddressKind() const { return m_AddressKind; }

  // The number, whatever the address kind.
  int32_t getNumber() const { return m_Number; }
  // Releases block and slot, address kind 2, stores the number.
  void putNumber(int32_t number);

  // Throw E_INVALIDARG, source "DDCommand.getBlock()", unless the address kind is 1 (block)
  // or 0 (slot) respectively.
  CDDBlock* getBlock();
  const CDDBlock* getcBlock() const;
  CDDSlot* getSlot();
  const CDDSlot* getcSlot() const;
  // Release the slot, store a copy of (or take over) the block, address kind 1.
  void putBlock(const CDDBlock& block);
  void setBlock(CDDBlock* block);
  // Release the block, store a copy of (or take over) the slot, address kind 0.
  void putSlot(const CDDSlot& slot);
  void setSlot(CDDSlot* slot);

  CDDIndex* getIndex();
  const CDDIndex* getcIndex() const;
  void putIndex(const CDDIndex& index);
  void setIndex(CDDIndex* index);

  CDDTransactionSet* getTransactionSet() { return m_TransactionSet.get(); }
  const CDDTransactionSet* getcTransactionSet() const { return m_TransactionSet.get(); }
  void putTransactionSet(const CDDTransactionSet& set);
  void setTransactionSet(CDDTransactionSet* set);

  // The definition of the CONNECTION item the command belongs to.
  CDDDefinition* getConnection() { return m_Connection.get(); }
  const CDDDefinition* getcConnection() const { return m_Connection.get(); }
  void putConnection(const CDDDefinition& connection);
  void setConnection(CDDDefinition* connection);

  CDDResponseCodeSpecifier* getResponseCodes();
  const CDDResponseCodeSpecifier* getcResponseCodes() const;
  void putResponseCodes(const CDDResponseCodeSpecifier& codes);
  void setResponseCodes(CDDResponseCodeSpecifier* codes);

  CStrPP getModule() const { return m_Module; }
  void setModule(const CStrPP& module) { m_Module = module; }

  // Empty at level <= 0; "COMMAND{Definition:" and the definition; from level 3 number,
  // transactions, response codes, connection, index, block, slot and module; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDCommand.FromString".
  void FromString(const CStrPP& text) override;
  // <COMMAND OPERATION ="…" CONNECTION_REF = "…">, the address, transactions, response codes,
  // </COMMAND>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "Command_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Operation, transaction set, response codes, connection, index, address kind, the address of
  // the kind (slot, block or number), module.
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKCommandDef; }
  // False unless other's definition has kind Command and other is of this very class; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  void releaseAddress();

  enumDDCommandClassType m_AddressKind = i_ddcTUnknown;
  std::unique_ptr<CDDBlock> m_Block;
  std::unique_ptr<CDDSlot> m_Slot;
  int32_t m_Number = -1;
  // The index, the transactions and the response codes start out empty without allocating (see
  // DefaultOwned): the catalog's commands and their offline copies are filled only when evaluated.
  DefaultOwned<CDDIndex> m_Index;
  DefaultOwned<CDDTransactionSet> m_TransactionSet;
  enumDDCommandOperationType m_Operation = i_ddcoTCommand;
  std::unique_ptr<CDDDefinition> m_Connection;
  CStrPP m_Module;
  DefaultOwned<CDDResponseCodeSpecifier> m_ResponseCodes;
};
