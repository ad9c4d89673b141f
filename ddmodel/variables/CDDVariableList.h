#pragma once
// Groupings of variables:
//
//  CDDVariableList      the VARIABLE_LIST item (kind 15): member variables keyed by member name,
//                       response codes, a label and a help text
//  CDDVariableItem      one entry of a write-as-one's modified list: the definition of a variable
//                       and, once the write-as-one starts, an owned copy of that variable
//  CDDVariableItemList  such entries in order (XML: the entries alone)
//
// A variable list's label and help have no accessors: they arrive by reading and by copying.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDMemberSet;
class CDDResponseCodeSpecifier;
class CDDVariable;

// ---- CDDVariableList ----------------------------------------------------------------------------
class CDDVariableList : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDVariableListSign;

  // A new definition of kind VariableList (id -1, name "unknown"), an empty member set, a default
  // specifier, empty label and help.
  CDDVariableList();
  // The same with a copy of the definition.
  explicit CDDVariableList(const CDDDefinition& definition);
  CDDVariableList(const CDDVariableList& other);
  ~CDDVariableList() override;
  // Definition, specifier and member set as owned optional sub-objects (absent in the source:
  // dropped here), then label and help; change levels and flag of the target stay.
  CDDVariableList& operator=(const CDDVariableList& other);

  // Definitions, response codes, member sets (each both absent or equal), label, help (the string
  // class's comparison), in that order.
  bool operator==(const CDDVariableList& other) const;
  bool operator!=(const CDDVariableList& other) const { return !(*this == other); }

  CDDObject* GetObjectCopy() const override;
  CDDVariableList* CastToVariableList() override;

  CDDMemberSet* getMembers() { return m_Members.get(); }
  const CDDMemberSet* getcMembers() const { return m_Members.get(); }
  void putMembers(const CDDMemberSet& members);
  // Takes ownership; the pointer already held changes nothing.
  void setMembers(CDDMemberSet* members);

  CDDResponseCodeSpecifier* getResponseCodes() { return m_ResponseCodes.get(); }
  const CDDResponseCodeSpecifier* getcResponseCodes() const { return m_ResponseCodes.get(); }
  void putResponseCodes(const CDDResponseCodeSpecifier& codes);
  // Takes ownership; the pointer already held changes nothing.
  void setResponseCodes(CDDResponseCodeSpecifier* codes);

  // Empty at level <= 0; "VARIABLE_LIST_ITEM{Label:<label>, Help:<help>"; from level 2
  // ", Members:" and ", ResponseCode:" at level - 1; "}". The definition does not appear.
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDVariableList.FromString".
  void FromString(const CStrPP& text) override;
  // <VARIABLE_LIST LABEL = "…" [HELP = "…"]>, the members, the specifier, </VARIABLE_LIST>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // Label, help, member set (full form or 0x1205), specifier (full form or 0x1054).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKVariableListDef; }
  // False unless other's definition has kind VariableList and other is a CDDVariableList; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  std::unique_ptr<CDDMemberSet> m_Members;
  std::unique_ptr<CDDResponseCodeSpecifier> m_ResponseCodes;
  CStrPP m_Label;
  CStrPP m_Help;
};

// ---- CDDVariableItem ----------------------------------------------------------------------------
class CDDVariableItem : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDVariableItemSign;

  // Neither definition nor variable.
  CDDVariableItem();
  CDDVariableItem(const CDDVariableItem& other);
  ~CDDVariableItem() override;
  // Definition, then variable, as owned optional sub-objects (absent in the source: dropped here).
  CDDVariableItem& operator=(const CDDVariableItem& other);

  // Definitions, then variables: both absent or both present and equal.
  bool operator==(const CDDVariableItem& other) const;
  bool operator!=(const CDDVariableItem& other) const { return !(*this == other); }
  // Ascending by definition id; an item without definition comes first.
  bool operator<(const CDDVariableItem& other) const;

  CDDDefinition* getDefinition() { return m_Definition.get(); }
  const CDDDefinition* getcDefinition() const { return m_Definition.get(); }
  void putDefinition(const CDDDefinition& definition);
  // Takes ownership; the pointer already held changes nothing.
  void setDefinition(CDDDefinition* definition);

  CDDVariable* getVariable() { return m_Variable.get(); }
  const CDDVariable* getcVariable() const { return m_Variable.get(); }
  void putVariable(const CDDVariable& variable);
  // Takes ownership; the pointer already held changes nothing.
  void setVariable(CDDVariable* variable);
  // Counts the changes of the variable (put, set, assigned, read), so that views of its parts
  // notice them; the address stays valid for the life of the item.
  const uint32_t* getVariableChangeCounter() const { return &m_VariableChanges; }

  // Empty at level <= 0; "VARIABLEITEM{Definition:" + definition at the same level (or
  // "unknown"); from level 2 with a variable ", Variable:" + variable at the same level; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDVariableItem.FromString".
  void FromString(const CStrPP& text) override;
  // <VARIABLE_MENU_ITEM idref = "name" [DISPLAY_VALUE = "label"] [READ_ONLY = "1"]/>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // Definition (full form or 0x1007), variable (full form or 0x1017).
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  std::unique_ptr<CDDDefinition> m_Definition;
  std::unique_ptr<CDDVariable> m_Variable;
  uint32_t m_VariableChanges = 0;
};

class CDDVariableItemList : public CDDListClass<CDDVariableItem, i_enumDDVariableItemListSign> {};
