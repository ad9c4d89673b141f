#pragma once
// Collections and sub-types.
//
//  CDDSubType      what the member items of a collection are: an item kind and optionally a
//                  nested sub-type, so that sub-types form a chain (an Array holding Variables)
//  CDDCollection   the COLLECTION item (kind 9): label, help, members keyed by member name, an
//                  optional sub-type and, at run time, the kind of the member items
//
// A chain read from a stream is bounded by the nesting limit of Deserialize (kMaxDeserializeDepth):
// a deeper chain fails with ESerializeException.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDMemberSet;

// ---- CDDSubType ---------------------------------------------------------------------------------
class CDDSubType : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDSubTypeSign;

  // Kind -1 (undefined), no nested sub-type.
  CDDSubType();
  // The kind, no nested sub-type.
  explicit CDDSubType(enumDDObjectKind kind);
  // Kind and the whole nested chain.
  CDDSubType(const CDDSubType& other);
  ~CDDSubType() override;
  // Kind, then the nested sub-type as an owned optional sub-object.
  CDDSubType& operator=(const CDDSubType& other);

  // Kinds equal and nested sub-types both absent or equal, along the chain.
  bool operator==(const CDDSubType& other) const;
  bool operator!=(const CDDSubType& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator.
  bool operator<(const CDDSubType& other) const;

  enumDDObjectKind getKind() const { return m_Kind; }
  void putKind(enumDDObjectKind kind) { m_Kind = kind; }

  // The nested sub-type, null when there is none.
  CDDSubType* getSubType() { return m_SubType.get(); }
  const CDDSubType* getcSubType() const { return m_SubType.get(); }
  void putSubType(const CDDSubType& subType);
  // Takes ownership; the pointer already held changes nothing.
  void setSubType(CDDSubType* subType);

  // Empty at level <= 0; "SUBTYPE{Kind:" + kind, ", SubType:" + nested at level - 1 when one is
  // held, "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDSubType.FromString".
  void FromString(const CStrPP& text) override;
  // <SUB_TYPE OBJECT_TYPE = "ARRAY"/>, or with the nested sub-type as content.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Name of an item kind in the OBJECT_TYPE attribute ("VARIABLE" … "PROGRAM"); kinds outside
  // 0 to 16 give "UNDEFINED".
  static const char* KindName(enumDDObjectKind kind);

  static bool TestObject(std::ostream& out);

protected:
  // int32 kind, nested sub-type (full form or 0x1016).
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  std::unique_ptr<CDDSubType> m_SubType;
  enumDDObjectKind m_Kind = i_ddoKUndefined;
};

// ---- CDDCollection ------------------------------------------------------------------------------
class CDDCollection : public CDDObject {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDCollectionSign;

  // A new definition of kind Collection (id -1, name "unknown"), an empty member set.
  CDDCollection();
  // A copy of the definition, an empty member set.
  explicit CDDCollection(const CDDDefinition& definition);
  // Everything but ItemsType, which starts undefined.
  CDDCollection(const CDDCollection& other);
  ~CDDCollection() override;
  // Definition, sub-type, member set, label and help; ItemsType, change levels and flag of the
  // target stay.
  CDDCollection& operator=(const CDDCollection& other);

  // Sub-types, member sets (both absent or equal), definitions, labels, helps. ItemsType takes
  // no part.
  bool operator==(const CDDCollection& other) const;
  bool operator!=(const CDDCollection& other) const { return !(*this == other); }
  // Always true. Not an ordering: never use it as a comparator.
  bool operator<(const CDDCollection& other) const;

  CDDObject* GetObjectCopy() const override;
  CDDCollection* CastToCollection() override;

  // Kind of the member items: run-time state, undefined (-1) until setItemsType gives one; never
  // copied, assigned, compared or written.
  enumDDObjectKind getItemsType() const { return m_ItemsType; }
  void setItemsType(enumDDObjectKind kind) { m_ItemsType = kind; }

  CDDMemberSet* getMemberSet() { return m_MemberSet.get(); }
  const CDDMemberSet* getcMemberSet() const { return m_MemberSet.get(); }
  void putMemberSet(const CDDMemberSet& memberSet);
  // Takes ownership; the pointer already held changes nothing.
  void setMemberSet(CDDMemberSet* memberSet);

  CStrPP getLabel() const { return m_Label; }
  void putLabel(const CStrPP& label) { m_Label = label; }
  CStrPP getHelp() const { return m_Help; }
  void putHelp(const CStrPP& help) { m_Help = help; }

  CDDSubType* getSubType() { return m_SubType.get(); }
  const CDDSubType* getcSubType() const { return m_SubType.get(); }
  void putSubType(const CDDSubType& subType);
  // Takes ownership; the pointer already held changes nothing.
  void setSubType(CDDSubType* subType);

  // Empty at level <= 0; "COLLECTION{Definition:" + definition at the same level; from level 2
  // ", SubType:" (when held), ", Label:", ", Help", ", Members:" (sub-objects at level - 1); "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDCollection.FromString".
  void FromString(const CStrPP& text) override;
  // <COLLECTION LABEL = "…" HELP = "…">, the sub-type, the member set, </COLLECTION>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check; also writes the item as an XML document "Collection_test_xml.xml" into folder.
  static bool TestObject(std::ostream& out, const CStrPP& folder);

protected:
  // Label, help, sub-type (full form or 0x1016), member set (full form or 0x1205).
  void WriteObject(std::ostream& stream) const override;
  void ReadObject(std::istream& stream) override;
  enumDDObjectKind getTopObjectType() const override { return i_ddoKCollectionDef; }
  // False unless other's definition has kind Collection and other is a CDDCollection; then ==.
  bool CompareTo(const CDDObject& other) const override;

private:
  enumDDObjectKind m_ItemsType = i_ddoKUndefined;
  std::unique_ptr<CDDMemberSet> m_MemberSet;
  CStrPP m_Label;
  CStrPP m_Help;
  std::unique_ptr<CDDSubType> m_SubType;
};
