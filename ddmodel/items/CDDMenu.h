#pragma once
// Menus:
//
//  CDDMenuItem      one entry of a menu: the definition of the item it shows (a variable, array,
//                   record, method, menu or edit display), the resolved item object once the
//                   engine fills it, four qualification flags, a help and a description text
//  CDDMenuItemList  entries in order (XML: <MENU_ITEMS>)
//  CDDMenu          the MENU item (kind 2): access, style, label, help, review and validity
//                   flags, the entries and six lists of methods run around reading, writing and
//                   editing its values
//
// Sub-objects exist from construction on; they are absent only after a set… with null or after
// reading an absent marker. An absent list is shown and written as an empty one; an absent
// qualification reads as four clear flags.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/items/CDDMethod.h"  // enumDDAccessType

class CDDBitArray;
class CDDDefinitionList;

// How a menu is presented.
enum enumDDMenuStyleType : int32_t {
  ddmsTDialog = 0,
  ddmsTWindow = 1,
  ddmsTUserDefine = 2,
  ddmsTMax = 2,
};

// Flags of a menu entry (bit number = value).
enum enumDDMenuItemQualificationType : int32_t {
  ddmiqTDisplayValue = 0,
  ddmiqTReadOnly = 1,
  ddmiqTReview = 2,
  ddmiqTHidden = 3,
  ddmiqTMax = 3,
};

// ---- CDDMenuItem --------------------------------------------------------------------------------
class CDDMenuItem : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDMenuItemSign;
  static constexpr int32_t kQualificationCount = ddmiqTMax + 1;

  // A default definition (kind -1, id 0, "unknown"), no object, four clear flags, empty texts.
  CDDMenuItem();
  // A copy of the definition, no object, four clear flags. A definition whose kind is not an
  // entry kind throws ECommonException E_UNEXPECTED, source "CDDMenuItem::CDDMenuItem()",
  // "The Object has the wrong kind for that action!".
  explicit CDDMenuItem(const CDDDefinition& definition);
  // Copies of help, description, definition, flags and object (none where the source has none).
  CDDMenuItem(const CDDMenuItem& other);
  ~CDDMenuItem() override;
  // Texts, definition and flags copied; the held object is dropped and, when the source has
  // one, replaced by a copy. A source object whose kind is not an entry kind leaves this entry
  // without object and throws ECommonException E_UNEXPECTED, source "CDDObjectPtr::Read()",
  // "The Object has the wrong kind for that action!". Self-assignment changes nothing.
  CDDMenuItem& operator=(const CDDMenuItem& other);

  // Definitions (absent equals absent only); objects (both none, or both of the same entry
  // kind and equal by their class; an object of another kind throws as operator=); help,
  // description; the flags compared as mask texts.
  bool operator==(const CDDMenuItem& other) const;
  bool operator!=(const CDDMenuItem& other) const { return !(*this == other); }
  // False when either entry has no definition; else by definition id.
  bool operator<(const CDDMenuItem& other) const;

  CDDDefinition* getDefinition() { return m_Definition.get(); }
  const CDDDefinition* getcDefinition() const { return m_Definition.get(); }
  // Assign into the held definition (or store a copy) / take ownership; then a kind that is not
  // an entry kind throws ECommonException E_UNEXPECTED, source "CDDObjectPtr::Read()",
  // "The Object has the wrong kind for that action!" with the definition kept. The object is
  // not touched. setDefinition: the pointer already held changes nothing; null throws
  // ECommonException E_INVALIDARG and changes nothing.
  void putDefinition(const CDDDefinition& definition);
  void setDefinition(CDDDefinition* definition);

  CDDObject* getObject() { return m_Object.get(); }
  const CDDObject* getcObject() const { return m_Object.get(); }
  // Null drops the held object. Otherwise, when a definition of a known kind is held, it must
  // equal the object's definition, else ECommonException E_INVALIDARG, source
  // "CMenuItem.Object", "No compatible Definition!", and nothing changes; then the definition
  // becomes a copy of the object's (kept when the object has none) and the entry owns the
  // object. After a failure the caller still owns it. The pointer already held changes nothing.
  void setObject(CDDObject* object);
  // setObject of a copy of object.
  void putObject(const CDDObject& object);
  // Counts the changes of the held object (put, set, dropped, assigned, read), so that a view of
  // it notices when it is gone; the address stays valid for the life of the entry.
  const uint32_t* getObjectChangeCounter() const { return &m_ObjectChanges; }

  // Flag `kind`. A value outside 0 .. ddmiqTMax throws ECommonException E_INVALIDARG, source
  // "CDDMenuItem.Qualification", "Index is out of range!". Without a flag array every flag is
  // clear; putQualification then creates one.
  bool getQualification(enumDDMenuItemQualificationType kind) const;
  void putQualification(enumDDMenuItemQualificationType kind, bool value);
  CDDBitArray* getQualificationObject() { return m_Qualification.get(); }
  const CDDBitArray* getcQualificationObject() const { return m_Qualification.get(); }

  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }
  CStrPP getDescription() const { return m_Description; }
  void putDescription(const CStrPP& description) { m_Description = description; }

  // True for the kinds an entry may refer to: Variable, Menu, EditDisplay, Method, Array, Record.
  static bool IsEntryKind(enumDDObjectKind kind);

  // "MENUITEM{}" below level 1; else "MENUITEM{", "Definition:" and the definition at the same
  // level when one is held, from level 2 ", Qualification:" and the four-flag mask and, with an
  // object, ", Object:" and the object at level - 1; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDMenuItem.FromString".
  void FromString(const CStrPP& text) override;
  // <MENU_ITEM>, <VARIABLE_MENU_ITEM idref = "name"/> (Variable, EditDisplay, Method, Array,
  // Record) or <MENU_MENU_ITEM idref = "name"/> (Menu), </MENU_ITEM>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // Help, description, definition (full form or 0x1007), flags (full form or 0x1002), object
  // (its own full form or 0x1000).
  void Write(std::ostream& stream) const override;
  // An object signature other than 1, 23, 24, 37, 53, 64 or 0x1000 throws ECommonException
  // E_UNEXPECTED, source "CDDObjectPtr::Read()", "The Object has the wrong kind for that action!".
  void Read(std::istream& stream) override;

private:
  // The four-flag mask; "0000" without a flag array.
  CStrPP QualificationMask() const;

  std::unique_ptr<CDDDefinition> m_Definition;
  std::unique_ptr<CDDObject> m_Object;
  std::unique_ptr<CDDBitArray> m_Qualification;
  CStrPP m_Help;
  CStrPP m_Description;
  uint32_t m_ObjectChanges = 0;
};

// ---- CDDMenuItemList ----------------------------------------------------------------------------
class CDDMenuItemList : public CDDListClass<CDDMenuItem, i_enumDDMenuItemListSign, "MENU_ITEMS"> {};

// ---- CDDMenu ------------------------------------------------------------------------------------
class CDDMenu : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDMenuSign;

  // Item of kind Menu (definition id -1, name "unknown"); access online, style window, review
  // false, validity true, empty texts, seven empty lists.
  CDDMenu();
  // A copy of the definition, whatever its kind; otherwise as above.
  explicit CDDMenu(const CDDDefinition& definition);
  // The CDDObject part and copies of every field (absent stays absent).
  CDDMenu(const CDDMenu& other);
  ~CDDMenu() override;
  // Definition and the seven lists (absent in the source: dropped here), label, help, review,
  // access, style, validity. Change levels and flag of the target stay; self-assignment changes
  // nothing.
  CDDMenu& operator=(const CDDMenu& other);

  // Labels, review, access, validity, style, helps, definitions, entries, then the six action
  // lists in field order (absent equals absent only).
  bool operator==(const CDDMenu& other) const;
  bool operator!=(const CDDMenu& other) const { return !(*this == other); }
  // By definition id (an item without definition comes first).
  bool operator<(const CDDMenu& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDMenu* CastToMenu() override;

  CStrPP getLabel() const { return m_Label; }
  void putLabel(const CStrPP& label) { m_Label = label; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }
  bool getReview() const { return m_Review; }
  void putReview(bool review) { m_Review = review; }
  bool getValidity() const { return m_Validity; }
  void putValidity(bool validity) { m_Validity = validity; }
  enumDDMenuStyleType getStyle() const { return m_Style; }
  void putStyle(enumDDMenuStyleType style) { m_Style = style; }
  enumDDAccessType getAccess() const { return m_Access; }
  void putAccess(enumDDAccessType access) { m_Access = access; }

  // get/getc a pointer into the item (null when absent), put a copy, set takes ownership (null
  // allowed; the pointer already held changes nothing).
  CDDMenuItemList* getMenuItems() { return m_MenuItems.get(); }
  const CDDMenuItemList* getcMenuItems() const { return m_MenuItems.get(); }
  void putMenuItems(const CDDMenuItemList& list);
  void setMenuItems(CDDMenuItemList* list);

  CDDDefinitionList* getPreReadActions();
  const CDDDefinitionList* getcPreReadActions() const;
  void putPreReadActions(const CDDDefinitionList& list);
  void setPreReadActions(CDDDefinitionList* list);

  CDDDefinitionList* getPostReadActions();
  const CDDDefinitionList* getcPostReadActions() const;
  void putPostReadActions(const CDDDefinitionList& list);
  void setPostReadActions(CDDDefinitionList* list);

  CDDDefinitionList* getPreWriteActions();
  const CDDDefinitionList* getcPreWriteActions() const;
  void putPreWriteActions(const CDDDefinitionList& list);
  void setPreWriteActions(CDDDefinitionList* list);

  CDDDefinitionList* getPostWriteActions();
  const CDDDefinitionList* getcPostWriteActions() const;
  void putPostWriteActions(const CDDDefinitionList& list);
  void setPostWriteActions(CDDDefinitionList* list);

  CDDDefinitionList* getPreEditActions();
  const CDDDefinitionList* getcPreEditActions() const;
  void putPreEditActions(const CDDDefinitionList& list);
  void setPreEditActions(CDDDefinitionList* list);

  CDDDefinitionList* getPostEditActions();
  const CDDDefinitionList* getcPostEditActions() const;
  void putPostEditActions(const CDDDefinitionList& list);
  void setPostEditActions(CDDDefinitionList* list);

  // Empty below level 1; "MENU{Definition:" and the definition at the same level; from level 2
  // ", Label:", ", Help:", ", Review:", ", Access:", ", Validity:", ", Style:", ", Items:" (the
  // entries at level - 1, when present) and each non-empty action list at level - 1; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDMenu.FromString".
  void FromString(const CStrPP& text) override;
  // <MENU  LABEL = "…" HELP = "…" REVIEW = "0|1" STYLE = "…" ACCESS = "…" VALIDITY = "0|1">,
  // <MENU_ITEMS>…</MENU_ITEMS>, the six action blocks (pre/post edit, read, write), </MENU>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "Menu_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Label, help, int32 access, int32 style, review byte, validity byte, entries (full form or
  // 0x1104), the six action lists in field order (full form or 0x1101).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKMenuDef; }
  // False unless other's definition has kind Menu and other is a CDDMenu; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  // Places of the six action lists in m_Actions, in field order.
  enum ActionIndex : int { kPreRead, kPostRead, kPreWrite, kPostWrite, kPreEdit, kPostEdit, kActionCount };

  enumDDAccessType m_Access = i_ddmaTOnline;
  // The entries and the action lists start out empty without allocating (see DefaultOwned): most
  // menus of a catalog and their data sets' copies never get any.
  DefaultOwned<CDDMenuItemList> m_MenuItems{DefaultOwned<CDDMenuItemList>::kDefault};
  DefaultOwned<CDDDefinitionList> m_Actions[kActionCount];  // default from the constructors on
  enumDDMenuStyleType m_Style = ddmsTWindow;
  CStrPP m_Label;
  CStrPP m_Help;
  bool m_Review = false;
  bool m_Validity = true;
};
