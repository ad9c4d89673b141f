#pragma once
// Data items of a transaction's request or reply:
//
//  CDDDataItem      one element: a constant value sent or expected unchanged, or a reference to
//                   an item (as a rule a variable) whose value is packed into or unpacked from
//                   the transaction's data; with a bit mask and the INDEX and INFO flags
//  CDDDataItemList  the items of one request or one reply, in order
//
// The constant accessors switch the item to kind Constant and the reference accessors to kind
// Reference, each without dropping the other kind's data; only putKind drops it.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "ddmodel/foundation/CDDCommonList.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/CStrPP.h"

class CDDCommonVariant;
class CDDReference;
class CDDDefinition;
class CDDObject;

// Kind of a data item (values as the automation type library publishes them).
enum enumDDDataItemType : int32_t {
  i_dddiTUndefined = -1,
  i_dddiTConstant = 0,
  i_dddiTReference = 1,
  i_dddiTMax = 1,
};

class CDDDataItem : public CDDPersistent {
public:
  static constexpr enumSignatureClassType ClassType = i_enumDDDataItemSign;

  // Both flags false, mask 0, kind -1, an empty reference, no constant value, no referenced object.
  CDDDataItem();
  // Kind, mask, flags and a copy of the reference; then the constant value (kind 0) or a copy of
  // the referenced object (kind 1).
  CDDDataItem(const CDDDataItem& other);
  ~CDDDataItem() override;
  CDDDataItem& operator=(const CDDDataItem& other);

  // Masks, flags and kinds equal; references, referenced objects and constant values each both
  // absent or both present and equal.
  bool operator==(const CDDDataItem& other) const;
  bool operator!=(const CDDDataItem& other) const { return !(*this == other); }

  enumDDDataItemType getKind() const { return m_Kind; }
  // Stores the kind and drops the constant value and the referenced object (the reference stays).
  void putKind(enumDDDataItemType kind);

  int32_t getMask() const { return m_Mask; }
  void putMask(int32_t mask) { m_Mask = mask; }
  bool getIndex() const { return m_Index; }
  void putIndex(bool index) { m_Index = index; }
  bool getInfo() const { return m_Info; }
  void putInfo(bool info) { m_Info = info; }

  CDDCommonVariant* getConstantValue() { return m_ConstantValue.get(); }
  const CDDCommonVariant* getcConstantValue() const { return m_ConstantValue.get(); }
  // Kind 0 and a copy of the value (a referenced object held stays).
  void putConstantValue(const CDDCommonVariant& value);
  // Kind 0; takes ownership (the pointer already held changes nothing).
  void setConstantValue(CDDCommonVariant* value);

  CDDReference* getReference() { return m_Reference.get(); }
  const CDDReference* getcReference() const { return m_Reference.get(); }
  // The definition the reference names; null without reference or definition.
  CDDDefinition* getReferencedDefinition();
  const CDDDefinition* getcReferencedDefinition() const;
  // Kind 1 and a copy of the reference.
  void putReference(const CDDReference& reference);
  // Kind 1; takes ownership (the pointer already held changes nothing).
  void setReference(CDDReference* reference);

  CDDObject* getReferencedObject() { return m_ReferencedObject.get(); }
  const CDDObject* getcReferencedObject() const { return m_ReferencedObject.get(); }
  // Kind 1; takes ownership of object (the object held before is deleted unless it is the same);
  // a non-null object's definition is copied into the reference (created when none is held).
  void setReferencedObject(CDDObject* object);
  // Kind 1; stores a copy of the object (GetObjectCopy) and copies its definition into the
  // reference.
  void putReferencedObject(const CDDObject& object);

  // Empty at level <= 0; "DATAITEM{Reference:" and the reference at the same level; from level 2
  // the kind, the value or referenced object, mask and flags; "}".
  CStrPP ToString(int32_t level) const override;
  // Throws E_NOTIMPL, source "CDDDataItem.FromString".
  void FromString(const CStrPP& text) override;
  // <DATA_ITEM_SPECIFIER MASK = "m" INDEX = "0" INFO = "0">, the reference's definition (kind 1)
  // or <IntegerListEntry>value</IntegerListEntry>, </DATA_ITEM_SPECIFIER>.
  void ToXML(std::ostream& stream) const override;

  enumSignatureClassType getClassType() const override { return ClassType; }
  int32_t getClassVersion() const override { return 1; }

  // Self-check: builds, copies, compares, round-trips and prints data items on `out`.
  static bool TestObject(std::ostream& out);

protected:
  // int32 kind, int32 mask, byte INDEX, byte INFO; kind 0: the constant value (or 0x1031);
  // the reference (or 0x1020); kind 1: an object pointer holding the referenced object.
  void Write(std::ostream& stream) const override;
  void Read(std::istream& stream) override;

private:
  bool m_Index = false;
  bool m_Info = false;
  int32_t m_Mask = 0;
  enumDDDataItemType m_Kind = i_dddiTUndefined;
  std::unique_ptr<CDDCommonVariant> m_ConstantValue;
  std::unique_ptr<CDDReference> m_Reference;
  std::unique_ptr<CDDObject> m_ReferencedObject;
};

// ---- CDDDataItemList ------------------------------------------------------------------------------
// XML: <DATA_ITEM_LIST>, the items in order, </DATA_ITEM_LIST>.
class CDDDataItemList : public CDDListClass<CDDDataItem, i_enumDDDataItemListSign, "DATA_ITEM_LIST"> {};
