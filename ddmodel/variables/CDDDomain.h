#pragma once
// The two item kinds that carry no value of their own:
//
//  CDDDomain   the DOMAIN item (kind 14): its handling (may it be written, read) and its
//              response codes
//  CDDProgram  the PROGRAM item (kind 16): its argument list and its response codes

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDBitArray;
class CDDResponseCodeSpecifier;
class CDDArgumentList;
enum enumDDVariableHandlingType : int32_t;  // CDDType.h: Write 0, Read 1

// ---- CDDDomain ----------------------------------------------------------------------------------
class CDDDomain : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDDomainSign;

  // A new definition of kind Domain (id -1, name "unknown"), a default specifier, handling of
  // 2 bits, both set (may be written and read).
  CDDDomain();
  // The same with a copy of the definition.
  explicit CDDDomain(const CDDDefinition& definition);
  CDDDomain(const CDDDomain& other);
  ~CDDDomain() override;
  // Definition, handling and response codes become copies of the other's (absent there: absent
  // here); change levels and flag of the target stay.
  CDDDomain& operator=(const CDDDomain& other);

  // Handlings, definitions, response codes (each both absent or equal), in that order.
  bool operator==(const CDDDomain& other) const;
  bool operator!=(const CDDDomain& other) const { return !(*this == other); }

  CDDObject* GetObjectCopy() const override;
  CDDDomain* CastToDomain() override;

  CDDResponseCodeSpecifier* getResponseCodes() { return m_ResponseCodes.get(); }
  const CDDResponseCodeSpecifier* getcResponseCodes() const { return m_ResponseCodes.get(); }
  void putResponseCodes(const CDDResponseCodeSpecifier& codes);
  // Takes ownership; the pointer already held changes nothing.
  void setResponseCodes(CDDResponseCodeSpecifier* codes);

  // The handling bit of that type; false when the bit array does not hold it.
  bool getHandling(enumDDVariableHandlingType type) const;
  // Sets or clears the bit (a 2-bit array is created when none is held). A negative type throws
  // the bit array's range error.
  void putHandling(enumDDVariableHandlingType type, bool value);
  // Stores a copy of a whole bit array.
  void putHandlingObj(const CDDBitArray& handling);
  // Takes ownership; the pointer already held changes nothing.
  void setHandlingObj(CDDBitArray* handling);

  // Empty at level <= 0; "DOMAIN{" + definition at the same level; from level 2 ", Handling:"
  // + mask and ", ResponseCodes:" + specifier at level - 1; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDDomain.FromString".
  void FromString(const CStrPP& text) override;
  // <DOMAIN [READ = "1"] [WRITE = "1"]>, the specifier, </DOMAIN>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "Domain_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Handling (full form or 0x1002), specifier (full form or 0x1054).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKDomainDef; }
  // False unless other's definition has kind Domain and other is a CDDDomain; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  std::unique_ptr<CDDResponseCodeSpecifier> m_ResponseCodes;
  std::unique_ptr<CDDBitArray> m_Handling;
};

// ---- CDDProgram ---------------------------------------------------------------------------------
class CDDProgram : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDProgramSign;

  // A new definition of kind Program (id -1, name "unknown"), no arguments, a default specifier.
  CDDProgram();
  // The same with a copy of the definition.
  explicit CDDProgram(const CDDDefinition& definition);
  CDDProgram(const CDDProgram& other);
  ~CDDProgram() override;
  // Definition, response codes and arguments as owned optional sub-objects (absent in the
  // source: dropped here); change levels and flag of the target stay.
  CDDProgram& operator=(const CDDProgram& other);

  // Argument lists, response codes, definitions (each both absent or equal), in that order.
  bool operator==(const CDDProgram& other) const;
  bool operator!=(const CDDProgram& other) const { return !(*this == other); }
  // The other's definition id is below this one's: programs sort by descending id. False when
  // either has no definition.
  bool operator<(const CDDProgram& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDProgram* CastToProgram() override;

  // Null until an argument list is put or set.
  CDDArgumentList* getArguments() { return m_Arguments.get(); }
  const CDDArgumentList* getcArguments() const { return m_Arguments.get(); }
  void putArguments(const CDDArgumentList& arguments);
  // Takes ownership; the pointer already held changes nothing.
  void setArguments(CDDArgumentList* arguments);

  CDDResponseCodeSpecifier* getResponseCodes() { return m_ResponseCodes.get(); }
  const CDDResponseCodeSpecifier* getcResponseCodes() const { return m_ResponseCodes.get(); }
  void putResponseCodes(const CDDResponseCodeSpecifier& codes);
  // Takes ownership; the pointer already held changes nothing.
  void setResponseCodes(CDDResponseCodeSpecifier* codes);

  // At every level "PROGRAM{Definition:" + definition at the same level; from level 1
  // ", Arguments:" (when held) and ", ResponseCodes:", both at level - 1; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDProgram.FromString".
  void FromString(const CStrPP& text) override;
  // <PROGRAM>, the arguments (when at least one), <RESPONSE_CODES>, the specifier,
  // </RESPONSE_CODES>, </PROGRAM>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "program_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Arguments (full form or 0x1109), specifier (full form or 0x1054).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKProgramDef; }
  // False unless other's definition has kind Program and other is a CDDProgram; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  std::unique_ptr<CDDArgumentList> m_Arguments;
  std::unique_ptr<CDDResponseCodeSpecifier> m_ResponseCodes;
};
