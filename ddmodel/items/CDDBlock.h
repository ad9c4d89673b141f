#pragma once
// Where on the device a command's data lives:
//
//  CDDBlock       the item BLOCK: a PROFIBUS block (kind PB: type and number) or a
//                 fieldbus-foundation block (kind FF: also label, help and four lists)
//  CDDSlot        a slot, given by number or by a variable whose value gives the number
//  CDDIndex       an index, given the same two ways
//  CDDConnection  the item CONNECTION with its application-instance arguments
//
// A block whose kind is neither PB nor FF (a default block has kind -1) is an empty block: it
// copies, assigns, compares, writes and shows only its definition and kind.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDDefinitionList;
class CDDParameterList;
class CDDArgumentList;

// Kind of a block (values as the automation type library publishes them).
enum enumDDBlockKind : int32_t {
  i_ddbKUndefined = -1,
  i_ddbKPB = 0,  // PROFIBUS block
  i_ddbKFF = 1,  // fieldbus-foundation block
};

// Type of a block.
enum enumDDBlockType : int32_t {
  i_ddbTUndefined = -1,
  i_ddbTPhysical = 0,
  i_ddbTTransducer = 1,
  i_ddbTFunction = 2,
};

// How a slot or an index is given.
enum enumDDSlotIndexType : int32_t {
  i_ddiTUnknown = -1,
  i_ddiTIndex = 0,  // by number
  i_ddiTName = 1,   // by variable
};

// ---- CDDBlock ------------------------------------------------------------------------------------
class CDDBlock : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDBlockSign;

  // Item of kind Block (definition id -1, name "unknown"); block kind -1, type -1, number 0,
  // empty label and help, no lists.
  CDDBlock();
  // A copy of the definition and the given kind; type -1, number -1, empty label and help, no
  // lists (an FF block gets its lists from putBlockKind or the list accessors).
  CDDBlock(const CDDDefinition& definition, enumDDBlockKind kind);
  // The CDDObject part and the kind; PB: number and type; FF: also copies of the four lists,
  // label and help; any other kind nothing more.
  CDDBlock(const CDDBlock& other);
  ~CDDBlock() override;
  // Assigns the definition, releases the four lists and takes the kind; then PB: number and
  // type (label and help stay); FF: lists, number, type, help and label. Self-assignment
  // changes nothing.
  CDDBlock& operator=(const CDDBlock& other);

  // Equal definitions and kinds, then PB: number and type; FF: the four lists (absent equals
  // absent only), number, help, label (CStrPP::strCompare) and type; any other kind: equal.
  bool operator==(const CDDBlock& other) const;
  bool operator!=(const CDDBlock& other) const { return !(*this == other); }
  // By number.
  bool operator<(const CDDBlock& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDBlock* CastToBlock() override;

  enumDDBlockKind getBlockKind() const { return m_Kind; }
  // PB: releases the four lists; FF: four new empty lists in place of those held; any other
  // kind but -1: only the kind. Kind -1 throws ECommonException 0x80070008 "The Object has the
  // wrong kind for that action!" and leaves the block unchanged.
  void putBlockKind(enumDDBlockKind kind);

  enumDDBlockType getType() const { return m_Type; }
  void putType(enumDDBlockType type) { m_Type = type; }
  int32_t getNumber() const { return m_Number; }
  void putNumber(int32_t number) { m_Number = number; }
  CStrPP getLabel() const { return m_Label; }
  void putLabel(const CStrPP& label) { m_Label = label; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }

  // The lists: get/getc a pointer into the block (null when none), put a copy, set takes
  // ownership (the pointer already held changes nothing; null drops the list).
  CDDDefinitionList* getCharacteristics() { return m_Characteristics.get(); }
  const CDDDefinitionList* getcCharacteristics() const { return m_Characteristics.get(); }
  void putCharacteristics(const CDDDefinitionList& list);
  void setCharacteristics(CDDDefinitionList* list);

  CDDParameterList* getParameters() { return m_Parameters.get(); }
  const CDDParameterList* getcParameters() const { return m_Parameters.get(); }
  void putParameters(const CDDParameterList& list);
  void setParameters(CDDParameterList* list);

  CDDDefinitionList* getItemList() { return m_ItemList.get(); }
  const CDDDefinitionList* getcItemList() const { return m_ItemList.get(); }
  void putItemList(const CDDDefinitionList& list);
  void setItemList(CDDDefinitionList* list);

  CDDDefinitionList* getParameterLists() { return m_ParameterLists.get(); }
  const CDDDefinitionList* getcParameterLists() const { return m_ParameterLists.get(); }
  void putParameterLists(const CDDDefinitionList& list);
  void setParameterLists(CDDDefinitionList* list);

  // PB: "BLOCK_PB{Number:n, Type:t}". FF: "BLOCK_FF{Label:l, Number:n}, Type:t, Help:h", then
  // from level 1 each list held at level - 1 (", Characteristics:", ", Parameters:",
  // ", ItemList:", ", ParameterLists:"), then "}". Any other kind: "BLOCK{Kind:k}".
  CStrPP ToString(int32_t level = 1) const override;
  // Throws E_NOTIMPL, source "CDDBlock.FromString".
  void FromString(const CStrPP& text) override;
  // <BLOCK>, the PB_BLOCK or FF_BLOCK element, </BLOCK>; nothing inside for any other kind.
  // A PB or FF block whose type is not 0, 1 or 2 throws E_INVALIDARG "Wrong block type" before
  // writing anything. Writing an FF block trims its help at both ends.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "Block_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // int32 kind; PB and FF: int32 number, int32 type; FF: label, help, characteristics,
  // parameters, item list, parameter lists (each list in full form or its absent marker).
  void WriteObject(std::ostream& stream) const override;
  // Reads what WriteObject writes; a kind other than FF leaves the block without lists.
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKBlockDef; }
  // False unless other's definition has kind 12 and other is a CDDBlock; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  void ReleaseLists();
  void CopyFields(const CDDBlock& other);

  std::unique_ptr<CDDDefinitionList> m_Characteristics;
  std::unique_ptr<CDDParameterList> m_Parameters;
  enumDDBlockType m_Type = i_ddbTUndefined;
  std::unique_ptr<CDDDefinitionList> m_ParameterLists;
  std::unique_ptr<CDDDefinitionList> m_ItemList;
  int32_t m_Number = -1;
  mutable CStrPP m_Help;  // ToXML trims it
  CStrPP m_Label;
  enumDDBlockKind m_Kind = i_ddbKUndefined;
};

// ---- CDDSlot and CDDIndex ------------------------------------------------------------------------
// What slots and indexes share: a number (type 0) or a variable definition (type 1).
class CDDSlotIndexBase : public CDDPersistent {
public:
  ~CDDSlotIndexBase() override;

  enumDDSlotIndexType getType() const { return m_Type; }
  int32_t getNumber() const { return m_Number; }
  // Type 0 with the number; the variable is released.
  void putNumber(int32_t number);
  // The variable when the type is 1, else null.
  CDDDefinition* getVariable() { return m_Type == i_ddiTName ? m_Variable.get() : nullptr; }
  const CDDDefinition* getcVariable() const { return m_Type == i_ddiTName ? m_Variable.get() : nullptr; }
  // Type 1, takes ownership (the pointer already held changes nothing; null: type 1 without
  // a variable).
  void setVariable(CDDDefinition* variable);

  // Types equal; type 0: numbers equal; type 1: variables both absent or both equal.
  bool operator==(const CDDSlotIndexBase& other) const;
  bool operator!=(const CDDSlotIndexBase& other) const { return !(*this == other); }
  // By number (signed).
  bool operator<(const CDDSlotIndexBase& other) const { return m_Number < other.m_Number; }

protected:
  CDDSlotIndexBase();
  explicit CDDSlotIndexBase(int32_t number);
  explicit CDDSlotIndexBase(const CDDDefinition& variable);
  // The type; type 0 the number, type 1 a copy of the variable; the rest as after the default
  // constructor.
  CDDSlotIndexBase(const CDDSlotIndexBase& other);
  CDDSlotIndexBase& operator=(const CDDSlotIndexBase& other);

  // Type 1 with a copy of the definition.
  void StoreVariable(const CDDDefinition& variable);
  // Name of the held variable, empty when none.
  CStrPP VariableName() const;

  // int32 type; type 0: int32 number; type 1: the variable or the marker 0x1007.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  int32_t m_Number = -1;
  std::unique_ptr<CDDDefinition> m_Variable;
  enumDDSlotIndexType m_Type = i_ddiTUnknown;
};

class CDDSlot : public CDDSlotIndexBase {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDSlotSign;

  // Type -1, number -1, no variable.
  CDDSlot();
  // Type 0 with the number.
  explicit CDDSlot(int32_t number);
  // Type 1 with a copy of the definition; number -1.
  explicit CDDSlot(const CDDDefinition& variable);
  CDDSlot(const CDDSlot& other);
  ~CDDSlot() override;
  CDDSlot& operator=(const CDDSlot& other);

  // Type 1 with a copy of the definition; a definition whose kind is not Variable changes
  // nothing.
  void putVariable(const CDDDefinition& variable);

  // Empty at level 0; "SLOT{Number:n}", "SLOT{Name:name}", or "}" for any other type.
  CStrPP ToString(int32_t level = 1) const override;
  // Throws E_NOTIMPL, source "CDDSlot.FromString".
  void FromString(const CStrPP& text) override;
  // <SLOT><SLOT_NUMBER_INDEX SLOT_NUMBER = "n"/></SLOT> or
  // <SLOT><SLOT_NAME_INDEX SLOT_NAME = "name"/></SLOT>; <SLOT></SLOT> for any other type.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);
};

class CDDIndex : public CDDSlotIndexBase {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDIndexSign;

  // Type -1, number -1, no variable.
  CDDIndex();
  // Type 0 with the number.
  explicit CDDIndex(int32_t number);
  // Type 1 with a copy of the definition; number -1.
  explicit CDDIndex(const CDDDefinition& variable);
  CDDIndex(const CDDIndex& other);
  ~CDDIndex() override;
  CDDIndex& operator=(const CDDIndex& other);

  // Type 1 with a copy of the definition (of any kind).
  void putVariable(const CDDDefinition& variable);

  // At every level: "INDEX{Number:n}", "INDEX{Name:name}", or empty for any other type.
  CStrPP ToString(int32_t level = 1) const override;
  // Throws E_NOTIMPL, source "CDDIndex.FromString".
  void FromString(const CStrPP& text) override;
  // <BLOCKINDEX BLOCK_NUMBER ="n"/> or <BLOCKINDEX BLOCK_NAME ="name"/>; nothing for any other
  // type.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);
};

// ---- CDDConnection -------------------------------------------------------------------------------
class CDDConnection : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDConnectionSign;

  // Item of kind Connection (definition id -1, name "unknown"), an empty argument list.
  CDDConnection();
  // A copy of the definition, an empty argument list.
  explicit CDDConnection(const CDDDefinition& definition);
  // The CDDObject part and a copy of the list.
  CDDConnection(const CDDConnection& other);
  ~CDDConnection() override;
  // The definition and the list (released when the other has none); self-assignment changes
  // nothing.
  CDDConnection& operator=(const CDDConnection& other);

  // Equal definitions and lists (absent equals absent only).
  bool operator==(const CDDConnection& other) const;
  bool operator!=(const CDDConnection& other) const { return !(*this == other); }
  // By the ids of the definitions (an item without definition comes first).
  bool operator<(const CDDConnection& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDConnection* CastToConnection() override;

  CDDArgumentList* getAppInstances() { return m_AppInstances.get(); }
  const CDDArgumentList* getcAppInstances() const { return m_AppInstances.get(); }
  void putAppInstances(const CDDArgumentList& list);
  // Takes ownership (the pointer already held changes nothing; null drops the list).
  void setAppInstances(CDDArgumentList* list);

  // Empty below level 0; "CONNECTION{Definition:" and the definition's text at the same level,
  // from level 2 ", AppInstance:" and the list at level - 1, then "}".
  CStrPP ToString(int32_t level = 1) const override;
  // Throws E_NOTIMPL, source "CDDConnection.FromString".
  void FromString(const CStrPP& text) override;
  // <CONNECTION>, the list's XML when it has entries, </CONNECTION>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "Connection_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // The list in full form, or the marker 0x1109.
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKConnectionDef; }
  // False unless other's definition has kind 11 and other is a CDDConnection; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  std::unique_ptr<CDDArgumentList> m_AppInstances;
};
