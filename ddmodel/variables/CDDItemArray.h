#pragma once
// Item arrays: the device-description item that maps small integer indexes to other items.
//
//  CDDElement      one element: index, the definition of the item it stands for, description, help
//  CDDElementSet   elements keyed by index, ascending (XML: the elements alone)
//  CDDElementList  elements in list order (XML: <ITEM_ARRAY_ELEMENTS>)
//  CDDItemArray    the ITEM_ARRAY item (kind 10): label, help and the element set
//
// The key under which an element is stored need not be its own index: putItem stores under the
// index it is given.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDCommonSet.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

// ---- CDDElement ---------------------------------------------------------------------------------
class CDDElement : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDElementSign;

  // Index 0, empty texts, an empty definition.
  CDDElement();
  // The index and a copy of the definition.
  CDDElement(int32_t index, const CDDDefinition& definition);
  CDDElement(const CDDElement& other);
  ~CDDElement() override;
  CDDElement& operator=(const CDDElement& other);

  // Definitions (both absent or equal), indexes, descriptions, helps.
  bool operator==(const CDDElement& other) const;
  bool operator!=(const CDDElement& other) const { return !(*this == other); }
  // This index below the other's (signed).
  bool operator<(const CDDElement& other) const { return m_Index < other.m_Index; }

  int32_t getValue() const { return m_Index; }
  void putValue(int32_t index) { m_Index = index; }
  CStrPP getDescription() const { return m_Description; }
  void putDescription(const CStrPP& description) { m_Description = description; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }

  CDDDefinition* getDefinition() { return m_Definition.get(); }
  const CDDDefinition* getcDefinition() const { return m_Definition.get(); }
  void putDefinition(const CDDDefinition& definition);
  // Takes ownership; the pointer already held changes nothing.
  void setDefinition(CDDDefinition* definition);

  // Empty at level <= 0; "ELEMENT{Definition:…}" at 1; index, description and help from 2.
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDElement.FromString".
  void FromString(const CStrPP& text) override;
  // <ITEM_ARRAY_ELEMENT id = "name" index = "i" [DESCRIPTION = "…"] [HELP = "…"]/>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  static bool TestObject(std::ostream& out);

protected:
  // int32 index, definition (full form or 0x1007), description, help.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  int32_t m_Index = 0;
  CStrPP m_Description;
  CStrPP m_Help;
  std::unique_ptr<CDDDefinition> m_Definition;
};

// Key of an element in a set: its index.
class CDDElement_makeKey {
public:
  static int32_t make_key(const CDDElement& item) { return item.getValue(); }
  int32_t operator()(const CDDElement& item) const { return make_key(item); }
};

class CDDElementSet : public CDDSetClass<CDDElement, int32_t, CDDElement_makeKey, i_enumDDElementSetSign> {};

class CDDElementList : public CDDListClass<CDDElement, i_enumDDElementListSign, "ITEM_ARRAY_ELEMENTS"> {};

// ---- CDDItemArray -------------------------------------------------------------------------------
class CDDItemArray : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDItemArraySign;

  // A new definition of kind ItemArrayDef, an empty set.
  CDDItemArray();
  // A copy of the definition, an empty set.
  explicit CDDItemArray(const CDDDefinition& definition);
  CDDItemArray(const CDDItemArray& other);
  ~CDDItemArray() override;
  // Definition, element set, help and label; change levels and flag of the target stay.
  CDDItemArray& operator=(const CDDItemArray& other);

  // Definitions, element sets (both absent or equal), helps and labels.
  bool operator==(const CDDItemArray& other) const;
  bool operator!=(const CDDItemArray& other) const { return !(*this == other); }

  CDDObject* GetObjectCopy() const override;
  CDDItemArray* CastToItemArray() override;

  CStrPP getLabel() const { return m_Label; }
  void putLabel(const CStrPP& label) { m_Label = label; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }

  CDDElementSet* getElementSet() { return m_ElementSet.get(); }
  const CDDElementSet* getcElementSet() const { return m_ElementSet.get(); }
  void putElementSet(const CDDElementSet& set);
  // Takes ownership; the pointer already held changes nothing.
  void setElementSet(CDDElementSet* set);

  // Number of elements (0 without a set).
  int32_t getCount() const;
  // The element stored under index, null when there is none.
  CDDElement* getItem(int32_t index);
  const CDDElement* getcItem(int32_t index) const;
  // Adds a copy under index (a set is created when none is held); an index already present
  // throws E_INVALIDARG "Set Required unique key value!" and the element stored before stays.
  void putItem(int32_t index, const CDDElement& element);

  // Empty at level <= 0; "ITEM_ARRAY{Definition:…}" (definition at the same level) at 1;
  // label, help and the elements at level - 1 from 2.
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDItemArray.FromString".
  void FromString(const CStrPP& text) override;
  // <ITEM_ARRAY LABEL = "…" [HELP = "…"]>, the elements, </ITEM_ARRAY>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "itemarray_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Label, help, the element set in full form (or 0x1216).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKItemArrayDef; }
  // False unless other's definition has kind ItemArrayDef and other is a CDDItemArray; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  CStrPP m_Label;
  CStrPP m_Help;
  std::unique_ptr<CDDElementSet> m_ElementSet;
};
