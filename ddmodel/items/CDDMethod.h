#pragma once
// Methods and what goes with them:
//
//  CDDMethodClass    the CLASS attribute of a METHOD: 19 flags indexed by enumDDMethodClass
//  CDDMethod         the METHOD item (kind 4): label, help, validity, UID, access and class
//  CDDArgument, CDDArgumentList (CDDArgument.h, also used by programs and connections)
//  CDDParameter      a named block parameter: name, description, help and the item it stands for
//  CDDParameterList  parameters in order (XML: <PARAMETER_LIST>)
//
// A method's body is not part of the object; the engine runs it through the attribute
// calculation.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <utility>

#include "ddmodel/foundation/AccessType.h"
#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/variables/CDDArgument.h"

class CDDBitArray;

// Flag numbers of a method's class.
enum enumDDMethodClass : int32_t {
  i_ddmCCorrection = 0,
  i_ddmCComputation = 1,
  i_ddmCInput = 2,
  i_ddmCLocalDisplay = 3,
  i_ddmCAnalogOutput = 4,
  i_ddmCFrequency = 5,
  i_ddmCDiscrete = 6,
  i_ddmCHart = 7,
  i_ddmCDevice = 8,
  i_ddmCDynamic = 9,
  i_ddmCDiagnostic = 10,
  i_ddmCService = 11,
  i_ddmCLocal = 12,
  i_ddmCAlarm = 13,
  i_ddmCContained = 14,
  i_ddmCOutput = 15,
  i_ddmCOperate = 16,
  i_ddmCSensorCorrection = 17,
  i_ddmCTune = 18,
  i_ddmCMax = 18,
};

// ---- CDDMethodClass -----------------------------------------------------------------------------
class CDDMethodClass : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDMethodClassSign;
  static constexpr int32_t kFlagCount = i_ddmCMax + 1;

  // A bit array of 19 clear flags.
  CDDMethodClass();
  // A copy of the other's bit array (none when it holds none).
  CDDMethodClass(const CDDMethodClass& other);
  ~CDDMethodClass() override;
  CDDMethodClass& operator=(const CDDMethodClass& other);

  // The bit arrays' masks (GetStringMask; the empty text when absent) are equal.
  bool operator==(const CDDMethodClass& other) const;
  bool operator!=(const CDDMethodClass& other) const { return !(*this == other); }
  // Always false.
  bool operator<(const CDDMethodClass& other) const;

  // Flag `bit`; a flag the bit array does not hold (or no bit array) reads as clear. A bit outside
  // 0 .. i_ddmCMax throws ECommonException E_INVALIDARG, source "CDDMethodClass.ClassInfo",
  // "Index is out of range!".
  bool getClassInfo(int32_t bit) const;
  // Sets or clears flag `bit`, creating or widening the bit array as needed; same range check.
  void putClassInfo(int32_t bit, bool value);

  // The whole bit array (null after setClassInfoObject(nullptr) or a read of its absent marker).
  const CDDBitArray* getcClassInfoObject() const { return m_ClassInfo.get(); }
  // Stores a copy.
  void putClassInfoObject(const CDDBitArray& bits);
  // Takes ownership; the pointer already held changes nothing.
  void setClassInfoObject(CDDBitArray* bits);

  // Empty at level <= 0; otherwise "MethodClass{Type:<mask>}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDMethodClass.FromString".
  void FromString(const CStrPP& text) override;
  // <METHOD_CLASS>, <CLASS_TYPES CLASS_TYPE = "NAME"/> per set flag in ascending order,
  // </METHOD_CLASS>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // The bit array in full form, or 0x1002.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  std::unique_ptr<CDDBitArray> m_ClassInfo;
};

// ---- CDDMethod ----------------------------------------------------------------------------------
class CDDMethod : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDMethodSign;

  // A new definition of kind Method (id -1, name "unknown"), a class with no flag set, validity
  // true, empty texts, UID 0, access offline.
  CDDMethod();
  // The same with a copy of the definition.
  explicit CDDMethod(const CDDDefinition& definition);
  CDDMethod(const CDDMethod& other);
  ~CDDMethod() override;
  // Class, definition, validity, label, help, UID and access; change levels and flag of the
  // target stay.
  CDDMethod& operator=(const CDDMethod& other);

  // Classes (both absent or equal), definitions, validity, label, help, UID. The access takes
  // no part.
  bool operator==(const CDDMethod& other) const;
  bool operator!=(const CDDMethod& other) const { return !(*this == other); }
  // Always false.
  bool operator<(const CDDMethod& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDMethod* CastToMethod() override;

  CStrPP getLabel() const { return m_Label; }
  void putLabel(const CStrPP& label) { m_Label = label; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }
  bool getValidity() const { return m_Validity; }
  void putValidity(bool validity) { m_Validity = validity; }
  int32_t getUID() const { return m_UID; }
  void putUID(int32_t uid) { m_UID = uid; }
  enumDDAccessType getAccess() const { return m_Access; }
  void putAccess(enumDDAccessType access) { m_Access = access; }

  CDDMethodClass* getClass() { return m_Class.get(); }
  const CDDMethodClass* getcClass() const { return m_Class.get(); }
  // Assigns into the held class (a copy when none is held).
  void putClass(const CDDMethodClass& methodClass);
  // Takes ownership; the pointer already held changes nothing.
  void setClass(CDDMethodClass* methodClass);

  // Empty at level <= 0; "METHOD{Definition:" + definition at the same level; from level 2
  // ", Label:", ", Help:", ", Validity:", ", UID:" and ", Class:" (at level - 1); "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDMethod.FromString".
  void FromString(const CStrPP& text) override;
  // <METHOD  LABEL = "…" VALIDITY = "1" ACCESS = "OFFLINE" [HELP = "…"]>, the class, </METHOD>.
  // ACCESS is left out for an access other than online or offline.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "method_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Label, help, validity byte, int32 UID, int32 access, the class (full form or 0x1036).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKMethodDef; }
  // False unless other's definition has kind Method and other is a CDDMethod; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  std::unique_ptr<CDDMethodClass> m_Class;
  CStrPP m_Label;
  CStrPP m_Help;
  bool m_Validity = true;
  int32_t m_UID = 0;
  enumDDAccessType m_Access = i_ddmaTOffline;
};

// ---- CDDParameter -------------------------------------------------------------------------------
class CDDParameter : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDParameterSign;

  // Name "unknown", empty description and help, no item.
  CDDParameter();
  CDDParameter(const CDDParameter& other);
  ~CDDParameter() override;
  // Help, name, description; the item copied, or dropped when the other has none.
  CDDParameter& operator=(const CDDParameter& other);

  // Items (both absent or equal), help, name, description.
  bool operator==(const CDDParameter& other) const;
  bool operator!=(const CDDParameter& other) const { return !(*this == other); }

  CStrPP getName() const { return m_Name; }
  void putName(CStrPP name) { m_Name = std::move(name); }
  CStrPP getDescription() const { return m_Description; }
  void putDescription(const CStrPP& description) { m_Description = description; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }

  CDDDefinition* getItem() { return m_Item.get(); }
  const CDDDefinition* getcItem() const { return m_Item.get(); }

  // Empty at level <= 0; "PARAMETER{Name:<name>"; from level 2 ", Description:", ", Help:" and,
  // with an item, ", Item:" (at level - 1); "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDParameter.FromString".
  void FromString(const CStrPP& text) override;
  // <PARAMETER NAME = "…" [idref = "item name"] [HELP = "…"] [DESCRIPTION = "…"]/>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Stores a copy of the item.
  virtual void putItem(const CDDDefinition& item);
  // Takes ownership; the pointer already held changes nothing.
  virtual void setItem(CDDDefinition* item);

  static bool TestObject(std::ostream& out);

protected:
  // Name, description, help, the item in full form or 0x1007.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  CStrPP m_Name;
  CStrPP m_Description;
  CStrPP m_Help;
  std::unique_ptr<CDDDefinition> m_Item;
};

// Key of a parameter: its name. No set of the library uses it.
class CDDParameter_makeKey {
public:
  static CStrPP make_key(const CDDParameter& item) { return item.getName(); }
  CStrPP operator()(const CDDParameter& item) const { return make_key(item); }
};

// The parameters of a block.
class CDDParameterList : public CDDListClass<CDDParameter, i_enumDDParameterListSign, "PARAMETER_LIST"> {};
