#pragma once
// Relations between variables:
//
//  CDDRefresh  the item REFRESH: when a variable of the changed set has changed, the variables
//              of the reread set are read again
//  CDDUnit     the item UNIT: the unit variable gives the unit of the variables of the reread
//              set; a second set names the modified variables
//
// The sets (and the unit variable) exist from construction on; they are absent only after a
// set… with null or after reading an absent marker, and an absent one is shown and written as
// empty.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDVariableDefinitionSet;

// ---- CDDRefresh ----------------------------------------------------------------------------------
class CDDRefresh : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDRefreshSign;

  // Item of kind Refresh (definition id -1, name "unknown"); two empty sets.
  CDDRefresh();
  // A copy of the definition; two empty sets.
  explicit CDDRefresh(const CDDDefinition& definition);
  // The CDDObject part and copies of the sets.
  CDDRefresh(const CDDRefresh& other);
  ~CDDRefresh() override;
  // The definition and the sets (a set absent on the right is released); self-assignment
  // changes nothing.
  CDDRefresh& operator=(const CDDRefresh& other);

  // Equal definitions, reread sets and changed sets (absent equals absent only).
  bool operator==(const CDDRefresh& other) const;
  bool operator!=(const CDDRefresh& other) const { return !(*this == other); }
  // By the ids of the definitions (an item without definition comes first).
  bool operator<(const CDDRefresh& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDRefresh* CastToRefresh() override;

  // get/getc a pointer into the item (null when none), put a copy, set takes ownership (the
  // pointer already held changes nothing).
  CDDVariableDefinitionSet* getReread() { return m_Reread.get(); }
  const CDDVariableDefinitionSet* getcReread() const { return m_Reread.get(); }
  void putReread(const CDDVariableDefinitionSet& set);
  void setReread(CDDVariableDefinitionSet* set);

  CDDVariableDefinitionSet* getChanged() { return m_Changed.get(); }
  const CDDVariableDefinitionSet* getcChanged() const { return m_Changed.get(); }
  void putChanged(const CDDVariableDefinitionSet& set);
  void setChanged(CDDVariableDefinitionSet* set);

  // Empty below level 1; "REFRESH{Definition:" and the definition's text, from level 2
  // ", Reread:" and ", Changed:" with the sets at level - 1, then "}".
  CStrPP ToString(int32_t level = 1) const override;
  // Throws E_NOTIMPL, source "CDDRefresh.FromString".
  void FromString(const CStrPP& text) override;
  // <REFRESH><REFRESH_LEFT>reread</REFRESH_LEFT><REFRESH_RIGHT>changed</REFRESH_RIGHT></REFRESH>
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "refresh_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Reread set, changed set (each in full form or the marker 0x1206).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKRefreshDef; }
  // False unless other's definition has kind 5 and other is a CDDRefresh; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  std::unique_ptr<CDDVariableDefinitionSet> m_Reread;
  std::unique_ptr<CDDVariableDefinitionSet> m_Changed;
};

// ---- CDDUnit -------------------------------------------------------------------------------------
class CDDUnit : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDUnitSign;

  // Item of kind Unit (definition id -1, name "unknown"); two empty sets; a unit variable
  // definition with id -1, name "unknown" and kind Variable.
  CDDUnit();
  // A copy of the definition; the rest as above.
  explicit CDDUnit(const CDDDefinition& definition);
  // The CDDObject part and copies of the sets and the unit variable.
  CDDUnit(const CDDUnit& other);
  ~CDDUnit() override;
  // The definition, the sets and the unit variable (one absent on the right is released);
  // self-assignment changes nothing.
  CDDUnit& operator=(const CDDUnit& other);

  // Equal definitions, reread sets, modified sets and unit variables (absent equals absent
  // only).
  bool operator==(const CDDUnit& other) const;
  bool operator!=(const CDDUnit& other) const { return !(*this == other); }
  // By the ids of the definitions (an item without definition comes first).
  bool operator<(const CDDUnit& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDUnit* CastToUnit() override;

  CDDVariableDefinitionSet* getReread() { return m_Reread.get(); }
  const CDDVariableDefinitionSet* getcReread() const { return m_Reread.get(); }
  void putReread(const CDDVariableDefinitionSet& set);
  void setReread(CDDVariableDefinitionSet* set);

  CDDVariableDefinitionSet* getModified() { return m_Modified.get(); }
  const CDDVariableDefinitionSet* getcModified() const { return m_Modified.get(); }
  void putModified(const CDDVariableDefinitionSet& set);
  void setModified(CDDVariableDefinitionSet* set);

  // The unit variable.
  CDDDefinition* getUnit() { return m_Unit.get(); }
  const CDDDefinition* getcUnit() const { return m_Unit.get(); }
  void putUnit(const CDDDefinition& unit);
  void setUnit(CDDDefinition* unit);

  // Empty below level 1; "UNIT{Definition" and the definition's text, from level 2
  // ", Reread:", ", Modified:" and ", Unit:" at level - 1, then "}".
  CStrPP ToString(int32_t level = 1) const override;
  // Throws E_NOTIMPL, source "CDDUnit.FromString".
  void FromString(const CStrPP& text) override;
  // <UNIT><REFRESH_LEFT>reread</REFRESH_LEFT><REFRESH_RIGHT>modified (only when it has
  // entries)</REFRESH_RIGHT></UNIT>; the unit variable is not written.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "unit_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Reread set (or 0x1206), unit variable (or 0x1007), modified set (or 0x1206).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKUnitDef; }
  // False unless other's definition has kind 6 and other is a CDDUnit; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  std::unique_ptr<CDDVariableDefinitionSet> m_Reread;
  std::unique_ptr<CDDVariableDefinitionSet> m_Modified;
  std::unique_ptr<CDDDefinition> m_Unit;
};
