#pragma once
// Transaction definitions and references:
//
//  CDDTransactionDef     one run of one transaction: a copy of the command, the number of the
//                        transaction to run, the results that come back (communication result,
//                        command response code, device status, communication status) and the
//                        response-code objects that apply to the run
//  CDDTransactionDefSet  transaction definitions keyed by "<definition id>_<command number>"
//  CDDTransactionRef     a transaction number and the definition of its command
//
// A transaction reference writes the signature of the transaction definition; a reader that
// meets that signature without knowing the class makes a transaction definition.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/items/BuiltinResponses.h"
#include "ddmodel/items/CDDCommand.h"

class CDDObjectSet;

// ---- CDDTransactionDef ----------------------------------------------------------------------------
class CDDTransactionDef : public CDDCommand {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDTransactionDefSign;

  // A default command, transaction number -1 (or the given one), result, code and statuses 0,
  // an empty set of response-code objects.
  CDDTransactionDef();
  explicit CDDTransactionDef(int32_t transNumber);
  // A copy of the command (as it is at this moment) and the transaction number.
  CDDTransactionDef(const CDDCommand& command, int32_t transNumber);
  // The same with the command's parts taken over instead of copied.
  CDDTransactionDef(CDDCommand&& command, int32_t transNumber);
  // The command part, all five numbers and the response-code objects.
  CDDTransactionDef(const CDDTransactionDef& other);
  // The same, with the command's parts and the response-code objects taken over instead of copied;
  // the other keeps its numbers and is left without those parts.
  CDDTransactionDef(CDDTransactionDef&& other) noexcept;
  ~CDDTransactionDef() override;
  CDDTransactionDef& operator=(const CDDTransactionDef& other);

  // Response-code objects, command response codes, statuses, results and transaction numbers
  // equal, then the command parts.
  bool operator==(const CDDTransactionDef& other) const;
  bool operator!=(const CDDTransactionDef& other) const { return !(*this == other); }
  // By transaction number.
  bool operator<(const CDDTransactionDef& other) const { return m_TransNumber < other.m_TransNumber; }

  // A new CDDTransactionDef copy (with number, results and response-code objects).
  CDDObject* GetObjectCopy() const override;
  CDDTransactionDef* CastToTransactionDef() override;

  // The number comes from the constructors, the assignment or the binary form.
  int32_t getTransNumber() const { return m_TransNumber; }

  enumDDBuiltinResponses getCommunicationResult() const { return m_CommunicationResult; }
  void putCommunicationResult(enumDDBuiltinResponses result) { m_CommunicationResult = result; }
  int32_t getCommandResponseCode() const { return m_CommandResponseCode; }
  void putCommandResponseCode(int32_t code) { m_CommandResponseCode = code; }
  int32_t getDeviceStatus() const { return m_DeviceStatus; }
  void putDeviceStatus(int32_t status) { m_DeviceStatus = status; }
  int32_t getCommunicationStatus() const { return m_CommunicationStatus; }
  void putCommunicationStatus(int32_t status) { m_CommunicationStatus = status; }

  CDDObjectSet* getResponseCodesObjects() { return m_ResponseCodesObjects.get(); }
  const CDDObjectSet* getcResponseCodesObjects() const { return m_ResponseCodesObjects.get(); }
  void putResponseCodesObjects(const CDDObjectSet& objects);
  // Takes ownership (the pointer already held changes nothing; null leaves it absent).
  void setVariableResponseCodes(CDDObjectSet* objects);

  // Empty at level <= 0; "TRANSACTIONDEF{Number:n", from level 2 ", Command:" and the command
  // part at level - 1; then "RESPONSECODE{Number:", "DEVICESTATUS{Number:",
  // "COMMUNICATIONSTATUS{Number:" with their numbers and one "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDTransactionDef.FromString".
  void FromString(const CStrPP& text) override;
  // <TRANSACTION_DEF INTNUMBER="n"><COMMAND_REF>name</COMMAND_REF></TRANSACTION_DEF>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check: builds, copies, compares, round-trips and prints transaction definitions.
  static bool TestObject(std::ostream& out);

protected:
  // int32 transaction number, response code, device status, communication status, then the
  // command's fields. The communication result and the response-code objects are not written;
  // reading leaves them as they were.
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  // False unless other is a CDDTransactionDef; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  int32_t m_TransNumber = -1;
  enumDDBuiltinResponses m_CommunicationResult = BI_SUCCESS;
  int32_t m_CommandResponseCode = 0;
  int32_t m_DeviceStatus = 0;
  int32_t m_CommunicationStatus = 0;
  std::unique_ptr<CDDObjectSet> m_ResponseCodesObjects;
};

// Key of a transaction definition: the decimal id of its definition (0 without one), "_" and the
// decimal command number (not the transaction number).
class CDDTransactionDef_makeKey {
public:
  static CStrPP make_key(const CDDTransactionDef& item);
  CStrPP operator()(const CDDTransactionDef& item) const { return make_key(item); }
};

// ---- CDDTransactionDefSet -------------------------------------------------------------------------
// XML: <TRANSACTIONDEFS>, the definitions in the set's order, </TRANSACTIONDEFS>.
class CDDTransactionDefSet : public CDDSetClass<CDDTransactionDef, CStrPP, CDDTransactionDef_makeKey,
                                                i_enumDDTransactionDefSetSign, "TRANSACTIONDEFS"> {};

// ---- CDDTransactionRef ----------------------------------------------------------------------------
class CDDTransactionRef : public CDDPersistent {
public:
  // No signature of its own: the transaction definition's.
  static constexpr enumSignatureClassType ClassType = i_enumDDTransactionDefSign;

  // Number -1, an empty command definition.
  CDDTransactionRef();
  CDDTransactionRef(int32_t number, const CDDDefinition& commandDef);
  CDDTransactionRef(const CDDTransactionRef& other);
  ~CDDTransactionRef() override;
  CDDTransactionRef& operator=(const CDDTransactionRef& other);

  // Numbers equal and definitions both absent or both equal.
  bool operator==(const CDDTransactionRef& other) const;
  bool operator!=(const CDDTransactionRef& other) const { return !(*this == other); }
  // By number.
  bool operator<(const CDDTransactionRef& other) const { return m_Number < other.m_Number; }

  int32_t getNumber() const { return m_Number; }
  CDDDefinition* getCommandDef() { return m_CommandDef.get(); }
  const CDDDefinition* getcCommandDef() const { return m_CommandDef.get(); }

  // Empty at level <= 0; "TRANSACTIONDEF{Number:n", from level 2 ", Command:" and the
  // definition at level - 1; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDTransactionRef.FromString".
  void FromString(const CStrPP& text) override;
  // <TRANSACTION_DEF INTNUMBER="n"><COMMAND_DEF>name</COMMAND_DEF></TRANSACTION_DEF>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check: builds, copies, compares, round-trips and prints transaction references.
  static bool TestObject(std::ostream& out);

protected:
  // int32 number, the command definition (or 0x1007).
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  int32_t m_Number = -1;
  std::unique_ptr<CDDDefinition> m_CommandDef;
};
