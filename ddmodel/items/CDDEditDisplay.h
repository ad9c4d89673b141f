#pragma once
// Edit displays and write-as-one groups:
//
//  CDDEditDisplayItem      one entry of an edit display: the definition of a variable, write-as-one
//                          group or block, and the resolved item object once the engine fills it
//  CDDEditDisplayItemList  entries in order (its ToXML is not available: the edit display writes
//                          its entries itself)
//  CDDEditDisplay          the EDIT_DISPLAY item (kind 3): a label, the display entries, the edit
//                          entries and the methods run before and after editing
//  CDDWriteAsOne           the WRITE_AS_ONE item (kind 7): the variables written together and
//                          the two flags the engine keeps while the group is edited
//
// Sub-objects exist from construction on; they are absent only after a set… with null or after
// reading an absent marker. An absent list is shown and written as an empty one.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDDefinitionList;
class CDDVariableItemList;

// ---- CDDEditDisplayItem -------------------------------------------------------------------------
class CDDEditDisplayItem : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDEditDisplayItemSign;

  // No definition, no object, empty texts.
  CDDEditDisplayItem();
  // A new definition (id, name, kind); no object.
  CDDEditDisplayItem(int32_t id, const CStrPP& name, enumDDObjectKind kind);
  // A copy of the definition; no object.
  explicit CDDEditDisplayItem(const CDDDefinition& definition);
  // Takes ownership of object (setObject): the entry holds it and a copy of its definition.
  // Null gives an empty entry.
  explicit CDDEditDisplayItem(CDDObject* object);
  // Copies of the definition and the object (none where the source has none) and the texts.
  CDDEditDisplayItem(const CDDEditDisplayItem& other);
  ~CDDEditDisplayItem() override;
  // The same as the copy constructor, into this entry; self-assignment changes nothing. No
  // compatibility test is made: the source's definition and object are taken as they are.
  CDDEditDisplayItem& operator=(const CDDEditDisplayItem& other);

  // Definitions equal (absent equals absent only); then the very same object (both none
  // included), or else helps and then descriptions equal. Objects are not compared by value.
  bool operator==(const CDDEditDisplayItem& other) const;
  bool operator!=(const CDDEditDisplayItem& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator; order entries by definition id.
  bool operator<(const CDDEditDisplayItem& other) const;

  CDDDefinition* getDefinition() { return m_Definition.get(); }
  const CDDDefinition* getcDefinition() const { return m_Definition.get(); }
  CDDObject* getObject() { return m_Object.get(); }
  const CDDObject* getcObject() const { return m_Object.get(); }
  CStrPP getHelp() const { return m_Help; }
  CStrPP getcHelp() const { return m_Help; }
  CStrPP getDescription() const { return m_Description; }
  CStrPP getcDescription() const { return m_Description; }

  // Stores the definition (assigned into the held one, or a copy) and replaces the object by a
  // new default object of the kind's class: CDDVariable, CDDWriteAsOne or CDDBlock. Another
  // kind throws ECommonException E_UNEXPECTED, source "CDDEditDisplayItem::putDefinition()",
  // "The Object has the wrong kind for that action!"; the definition stays stored, the object
  // is unchanged.
  void putDefinition(const CDDDefinition& definition);
  // The same, taking ownership of definition. The pointer already held changes nothing; null
  // throws ECommonException E_INVALIDARG and changes nothing.
  void setDefinition(CDDDefinition* definition);

  // Null drops the held object (the definition stays). Otherwise, when a definition of a known
  // kind is held, it must equal the object's definition, else ECommonException E_INVALIDARG,
  // source "CEditDisplayItem.Obj", "No compatible Definition!", and nothing changes; then the
  // definition becomes a copy of the object's (kept when the object has none) and the entry
  // owns the object. After a failure the caller still owns it. The pointer already held changes
  // nothing.
  void setObject(CDDObject* object);
  // The same test, then a copy of the object's definition and of the object.
  void putObject(const CDDObject& object);
  // Counts the changes of the held object (put, set, dropped, made anew, assigned, read), so that
  // a view of it notices when it is gone; the address stays valid for the life of the entry.
  const uint32_t* getObjectChangeCounter() const { return &m_ObjectChanges; }

  // True for the kinds an entry may refer to: Variable, WriteAsOne and Block.
  static bool IsEntryKind(enumDDObjectKind kind);

  // Empty below level 1; "EDITDISPLAYITEM{", "Definition:" and the definition at the same level
  // when one is held, from level 2 ", Object:" and the object at the same level when one is
  // held, "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDEditDisplayItem.FromString".
  void FromString(const CStrPP& text) override;
  // Variable: <VARIABLE_MENU_ITEM idref = "name"/>; WriteAsOne: <WRITE_AS_ONE_REF>name
  // </WRITE_AS_ONE_REF>; Block: <BLOCK_REF>name</BLOCK_REF>; nothing for other kinds or without
  // a definition.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // Definition (full form or 0x1007), object (its own full form or 0x1000), help, description.
  void Write(std::ostream& stream) const override;
  // An object signature other than 19, 23, 66 or 0x1000 throws ECommonException E_UNEXPECTED,
  // source "CDDObjectPtr::Read()", "The Object has the wrong kind for that action!".
  void Read(std::istream& stream) override;

private:
  // Throws "No compatible Definition!" unless object fits the held definition.
  void CheckCompatible(const CDDObject& object) const;
  // Replaces the object by a new default object of the held definition's kind.
  void MakeDefaultObject(const char* source);

  std::unique_ptr<CDDObject> m_Object;
  std::unique_ptr<CDDDefinition> m_Definition;
  CStrPP m_Help;
  CStrPP m_Description;
  uint32_t m_ObjectChanges = 0;
};

// ---- CDDEditDisplayItemList ---------------------------------------------------------------------
class CDDEditDisplayItemList : public CDDCommonList<CDDEditDisplayItem> {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDEditDisplayItemListSign;

  // Not available: throws ECommonException E_NOTIMPL, source
  // "virtual void CDDEditDisplayItemList::ToXML(ostream& stream)". ListToXML writes the entries.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }
};

// ---- CDDEditDisplay -----------------------------------------------------------------------------
class CDDEditDisplay : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDEditDisplaySign;

  // Item of kind EditDisplay (definition id -1, name "unknown"); four empty lists, empty label.
  CDDEditDisplay();
  // A copy of the definition, whatever its kind; otherwise as above.
  explicit CDDEditDisplay(const CDDDefinition& definition);
  // The CDDObject part and copies of every field (absent stays absent).
  CDDEditDisplay(const CDDEditDisplay& other);
  ~CDDEditDisplay() override;
  // Definition and the four lists (absent in the source: dropped here), label. Change levels
  // and flag of the target stay; self-assignment changes nothing.
  CDDEditDisplay& operator=(const CDDEditDisplay& other);

  // Definitions, display entries, edit entries, pre-edit and post-edit lists (absent equals
  // absent only), labels.
  bool operator==(const CDDEditDisplay& other) const;
  bool operator!=(const CDDEditDisplay& other) const { return !(*this == other); }
  // By definition id (an item without definition comes first).
  bool operator<(const CDDEditDisplay& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDEditDisplay* CastToEditDisplay() override;

  CStrPP getLabel() const { return m_Label; }
  void putLabel(const CStrPP& label) { m_Label = label; }

  // get/getc a pointer into the item (null when absent), put a copy, set takes ownership (null
  // allowed; the pointer already held changes nothing).
  CDDEditDisplayItemList* getDisplayItems() { return m_DisplayItems.get(); }
  const CDDEditDisplayItemList* getcDisplayItems() const { return m_DisplayItems.get(); }
  void putDisplayItems(const CDDEditDisplayItemList& list);
  void setDisplayItems(CDDEditDisplayItemList* list);

  CDDEditDisplayItemList* getEditItems() { return m_EditItems.get(); }
  const CDDEditDisplayItemList* getcEditItems() const { return m_EditItems.get(); }
  void putEditItems(const CDDEditDisplayItemList& list);
  void setEditItems(CDDEditDisplayItemList* list);

  CDDDefinitionList* getPreEditActions() { return m_PreEditActions.get(); }
  const CDDDefinitionList* getcPreEditActions() const { return m_PreEditActions.get(); }
  void putPreEditActions(const CDDDefinitionList& list);
  void setPreEditActions(CDDDefinitionList* list);

  CDDDefinitionList* getPostEditActions() { return m_PostEditActions.get(); }
  const CDDDefinitionList* getcPostEditActions() const { return m_PostEditActions.get(); }
  void putPostEditActions(const CDDDefinitionList& list);
  void setPostEditActions(CDDDefinitionList* list);

  // "EDITDISPLAY{Label:<label>, Definition:<definition at the level>"; above level 0
  // ", DisplayItems:" and ", EditItems:" (lists at level - 1), ", PreEditActions:" and
  // ", PostEditActions:" for non-empty action lists; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDEditDisplay.FromString".
  void FromString(const CStrPP& text) override;
  // <EDIT_DISPLAY  LABEL = "…"><DISPLAY_ITEMS>…</DISPLAY_ITEMS><EDIT_ITEMS><EDIT_ITEM>…
  // </EDIT_ITEM>…</EDIT_ITEMS><PRE_EDIT_ACTIONS>…</PRE_EDIT_ACTIONS><POST_EDIT_ACTIONS>…
  // </POST_EDIT_ACTIONS></EDIT_DISPLAY>
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "EditDisplay_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Label, display entries (full form or 0x1108), edit entries (likewise), pre-edit and
  // post-edit lists (full form or 0x1101).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKEditDisplayDef; }
  // False unless other's definition has kind EditDisplay and other is a CDDEditDisplay; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  std::unique_ptr<CDDEditDisplayItemList> m_DisplayItems;
  std::unique_ptr<CDDEditDisplayItemList> m_EditItems;
  std::unique_ptr<CDDDefinitionList> m_PreEditActions;
  std::unique_ptr<CDDDefinitionList> m_PostEditActions;
  CStrPP m_Label;
};

// ---- CDDWriteAsOne ------------------------------------------------------------------------------
class CDDWriteAsOne : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDWriteAsOneSign;

  // Item of kind WriteAsOne (definition id -1, name "unknown"); an empty list, empty texts,
  // both flags false.
  CDDWriteAsOne();
  // A copy of the definition; otherwise as above.
  explicit CDDWriteAsOne(const CDDDefinition& definition);
  // The CDDObject part and copies of every field (absent stays absent).
  CDDWriteAsOne(const CDDWriteAsOne& other);
  ~CDDWriteAsOne() override;
  // Definition and list (absent in the source: dropped here), flags, texts. Change levels and
  // flag of the target stay; self-assignment changes nothing.
  CDDWriteAsOne& operator=(const CDDWriteAsOne& other);

  // Definitions, lists (absent equals absent only), in progress, is complete, help, description.
  bool operator==(const CDDWriteAsOne& other) const;
  bool operator!=(const CDDWriteAsOne& other) const { return !(*this == other); }
  // By definition id (an item without definition comes first).
  bool operator<(const CDDWriteAsOne& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDWriteAsOne* CastToWriteAsOne() override;

  // The variables of the group.
  CDDVariableItemList* getModified() { return m_Modified.get(); }
  const CDDVariableItemList* getcModified() const { return m_Modified.get(); }
  void putModified(const CDDVariableItemList& list);
  // Takes ownership (null allowed; the pointer already held changes nothing).
  void setModified(CDDVariableItemList* list);

  bool getInProgress() const { return m_InProgress; }
  void putInProgress(bool inProgress) { m_InProgress = inProgress; }
  bool getIsComplete() const { return m_IsComplete; }
  void putIsComplete(bool isComplete) { m_IsComplete = isComplete; }

  CStrPP getHelp() const { return m_Help; }
  CStrPP getcHelp() const { return m_Help; }
  CStrPP getDescription() const { return m_Description; }
  CStrPP getcDescription() const { return m_Description; }

  // Empty below level 1; "WRITE_AS_ONE{InProgress:true|false, IsComplete:true|false", from
  // level 2 ", Modified:" and the list at level - 1; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDWriteAsOne.FromString".
  void FromString(const CStrPP& text) override;
  // <WRITE_AS_ONE>, the list's XML, </WRITE_AS_ONE>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "WriteAsOne_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // In-progress byte, is-complete byte, the list (full form or 0x1107), help, description.
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKWriteAsOneDef; }
  // False unless other's definition has kind WriteAsOne and other is a CDDWriteAsOne; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  std::unique_ptr<CDDVariableItemList> m_Modified;
  CStrPP m_Help;
  CStrPP m_Description;
  bool m_InProgress = false;
  bool m_IsComplete = false;
};
