/*
 * Holds one element of a data list, either a constant value or a reference to another object, plus
 * a mask and two flags, and converts it to text, XML and a binary stream. The kind decides which
 * payload copying, printing and streaming look at, while the reference is copied and streamed for
 * every kind. The value, reference and object setters change the kind directly and leave the other
 * payload in place; putKind clears both payloads. Write puts the kind ahead of the data because
 * Read branches on it to know what follows. The three owned pointers can be null, so they are
 * tested before use.
 */
#include "ddmodel/items/CDDDataItem.h"

#include <istream>
#include <ostream>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/XmlDocument.h"

// Only the reference is allocated up front; the constant value and the referenced object stay null
// until a setter, an assignment or Read fills them.
CDDDataItem::CDDDataItem() : m_Reference(std::make_unique<CDDReference>()) {}

CDDDataItem::CDDDataItem(const CDDDataItem& other)
    : CDDPersistent(other), m_Index(other.m_Index), m_Info(other.m_Info), m_Mask(other.m_Mask), m_Kind(other.m_Kind) {
  // The reference is copied whatever the kind; the branches below copy only the payload that
  // belongs to the kind. A constant item that still holds an object from earlier gives a copy
  // without that object.
  AssignOwnedCopy(m_Reference, other.m_Reference);
  if (m_Kind == i_dddiTConstant) {
    AssignOwnedCopy(m_ConstantValue, other.m_ConstantValue);
  } else if (m_Kind == i_dddiTReference && other.m_ReferencedObject) {
    m_ReferencedObject.reset(other.m_ReferencedObject->GetObjectCopy());
  }
}

CDDDataItem::~CDDDataItem() = default;

CDDDataItem& CDDDataItem::operator=(const CDDDataItem& other) {
  if (this == &other) {
    return *this;
  }
  CDDPersistent::operator=(other);
  // Copy what can fail first, so that a failed copy leaves this item as it was.
  std::unique_ptr<CDDObject> object;
  if (other.m_Kind == i_dddiTReference && other.m_ReferencedObject) {
    object.reset(other.m_ReferencedObject->GetObjectCopy());
  }
  std::unique_ptr<CDDCommonVariant> value;
  if (other.m_Kind == i_dddiTConstant && other.m_ConstantValue) {
    value = std::make_unique<CDDCommonVariant>(*other.m_ConstantValue);
  }
  // putKind clears both payloads, so the two moves further down must come after it; done earlier,
  // the new value or object would be thrown away here.
  putKind(other.m_Kind);
  m_Mask = other.m_Mask;
  m_Index = other.m_Index;
  m_Info = other.m_Info;
  AssignOwnedCopy(m_Reference, other.m_Reference);
  m_ConstantValue = std::move(value);
  m_ReferencedObject = std::move(object);
  return *this;
}

// Both payloads are compared whatever the kind is, so data left over from another kind counts as a
// difference too.
bool CDDDataItem::operator==(const CDDDataItem& other) const {
  return m_Mask == other.m_Mask && m_Index == other.m_Index && m_Info == other.m_Info && m_Kind == other.m_Kind &&
         SameOptional(m_Reference.get(), other.m_Reference.get()) &&
         SameOptional(m_ReferencedObject.get(), other.m_ReferencedObject.get()) &&
         SameOptional(m_ConstantValue.get(), other.m_ConstantValue.get());
}

void CDDDataItem::putKind(enumDDDataItemType kind) {
  m_Kind = kind;
  m_ConstantValue.reset();
  m_ReferencedObject.reset();
}

void CDDDataItem::putConstantValue(const CDDCommonVariant& value) {
  // The kind is set directly and not through putKind, which would also delete the referenced
  // object.
  m_Kind = i_dddiTConstant;
  AssignOwnedCopy(m_ConstantValue, &value);
}

void CDDDataItem::setConstantValue(CDDCommonVariant* value) {
  m_Kind = i_dddiTConstant;
  // Resetting a unique_ptr to the pointer it already holds would delete the value and keep a
  // dangling pointer, hence the test. Null is accepted: the held value is deleted and the item
  // stays a constant without a value, which ToXML writes as 0.
  if (value != m_ConstantValue.get()) {
    m_ConstantValue.reset(value);
  }
}

CDDDefinition* CDDDataItem::getReferencedDefinition() { return m_Reference ? m_Reference->getDefinition() : nullptr; }

const CDDDefinition* CDDDataItem::getcReferencedDefinition() const {
  return m_Reference ? m_Reference->getcDefinition() : nullptr;
}

void CDDDataItem::putReference(const CDDReference& reference) {
  m_Kind = i_dddiTReference;
  AssignOwnedCopy(m_Reference, &reference);
}

void CDDDataItem::setReference(CDDReference* reference) {
  // Null is accepted and leaves the item without a reference; getReferencedDefinition then returns
  // null, and setReferencedObject creates a new reference when it needs one.
  m_Kind = i_dddiTReference;
  if (reference != m_Reference.get()) {
    m_Reference.reset(reference);
  }
}

void CDDDataItem::setReferencedObject(CDDObject* object) {
  m_Kind = i_dddiTReference;
  // Ownership is taken before the definition is copied, so the object already belongs to this item
  // if a later step throws.
  if (object != m_ReferencedObject.get()) {
    m_ReferencedObject.reset(object);
  }
  // This also runs when the held object is passed in again, which brings the reference up to date
  // with that object's current definition. A null object leaves the reference as it was.
  if (object != nullptr && object->getcDefinition() != nullptr) {
    if (!m_Reference) {
      m_Reference = std::make_unique<CDDReference>();
    }
    m_Reference->putDefinition(*object->getcDefinition());
  }
}

void CDDDataItem::putReferencedObject(const CDDObject& object) {
  // The copy is made before the held object goes: object may be the one held.
  std::unique_ptr<CDDObject> copy(object.GetObjectCopy());
  setReferencedObject(copy.release());
}

// The level goes unchanged to the reference, while the value or object is printed at level 1. At
// level 3, for example, the reference gets 3 and the object gets 1; at level 1 only the reference
// appears.
CStrPP CDDDataItem::ToString(int32_t level) const {
  if (level < 1) {
    return CStrPP();
  }
  CStrPP text("DATAITEM{Reference:");
  if (m_Reference) {
    text << m_Reference->ToString(level);
  }
  if (level > 1) {
    text << ", Kind:" << static_cast<int32_t>(m_Kind);
    if (m_Kind == i_dddiTConstant) {
      text << ", VALUE:";
      text << (m_ConstantValue ? m_ConstantValue->ToString(1) : CStrPP("{NULL}"));
    } else if (m_Kind == i_dddiTReference && m_ReferencedObject) {
      text << ", VARIABLE:" << m_ReferencedObject->ToString(1);
    } else if (!m_ReferencedObject) {
      text << ", VARIABLE:{NULL}";
    }
    text << ", Mask:" << m_Mask << ", Index:" << (m_Index ? 1 : 0) << ", Info:" << (m_Info ? 1 : 0);
  }
  text << "}";
  return text;
}

void CDDDataItem::FromString(const CStrPP& /*text*/) { ThrowMethodNotImplemented("CDDDataItem.FromString"); }

void CDDDataItem::ToXML(std::ostream& stream) const {
  stream << "<DATA_ITEM_SPECIFIER MASK = \"" << m_Mask << "\" INDEX = \"" << (m_Index ? 1 : 0) << "\" INFO = \""
         << (m_Info ? 1 : 0) << "\">";
  if (m_Kind == i_dddiTReference) {
    // A reference item without a definition gives an element with its three attributes and no
    // content.
    if (m_Reference && m_Reference->getcDefinition()) {
      m_Reference->getcDefinition()->ToXML(stream);
    }
  } else {
    // A constant item without a value counts as the value 0.
    stream << "<IntegerListEntry>" << (m_ConstantValue ? m_ConstantValue->getInt() : 0) << "</IntegerListEntry>";
  }
  stream << "</DATA_ITEM_SPECIFIER>";
}

void CDDDataItem::Write(std::ostream& stream) const {
  WriteInt32(stream, m_Kind);
  WriteInt32(stream, m_Mask);
  WriteUInt8(stream, m_Index ? 1 : 0);
  WriteUInt8(stream, m_Info ? 1 : 0);
  if (m_Kind == i_dddiTConstant) {
    // A constant item without a value writes the absent marker, which the reader accepts.
    WriteOptionalObject(stream, m_ConstantValue);
  }
  WriteOptionalObject(stream, m_Reference);
  if (m_Kind == i_dddiTReference) {
    // Through an object pointer that borrows the object for the write and gives it back.
    CDDObjectPtr pointer(const_cast<CDDObject*>(m_ReferencedObject.get()));
    // Locals are destroyed in reverse order, so giveBack detaches the object before the destructor
    // of pointer runs, even when Serialize throws. Declaring it ahead of pointer would break that
    // order.
    struct GiveBack {
      CDDObjectPtr& ptr;
      ~GiveBack() { ptr.Detach(); }
    } giveBack{pointer};
    pointer.Serialize(stream);
  }
}

void CDDDataItem::Read(std::istream& stream) {
  m_Kind = static_cast<enumDDDataItemType>(ReadInt32(stream));
  m_Mask = ReadInt32(stream);
  m_Index = ReadUInt8(stream) != 0;
  m_Info = ReadUInt8(stream) != 0;
  // All three are cleared first because the item may be reused and the stream fills only what its
  // kind calls for. Reading a reference item over a constant one must not leave the old value
  // behind.
  m_ConstantValue.reset();
  m_ReferencedObject.reset();
  m_Reference.reset();
  if (m_Kind == i_dddiTConstant) {
    ReadOptionalObject(stream, m_ConstantValue);
  }
  ReadOptionalObject(stream, m_Reference);
  if (m_Kind == i_dddiTReference) {
    // The object travels inside a CDDObjectPtr that is itself optional in the stream. Detach
    // passes ownership of the object to this item before the temporary pointer goes.
    std::unique_ptr<CDDObjectPtr> pointer;
    ReadOptionalObject(stream, pointer);
    if (pointer) {
      m_ReferencedObject.reset(pointer->Detach());
    }
  }
}

bool CDDDataItem::TestObject(std::ostream& out) {
  SelfCheckTitle(out, "Testing CDDDataItem ...");
  CDDDataItem constant;
  CDDDataItem reference;
  SelfCheckStep(out, "Item1.putConstantValue(5)", [&] {
    constant.putConstantValue(CDDCommonVariant(5));
    constant.putMask(0x0F);
    constant.putIndex(true);
  });
  SelfCheckStep(out, "Item2.putReference(Ref)", [&] {
    reference.putReference(CDDReference(CDDDefinition(10, "data_item_variable", i_ddoKVariableDef)));
    reference.putInfo(true);
  });
  CDDDataItem copy(constant);
  SelfCheckRequireEqual(copy == constant);
  // The target holds a constant here, so this checks a change of kind: the comparison below
  // succeeds only if the old value, mask and INDEX flag are all replaced.
  SelfCheckStep(out, "Item3 = Item2", [&] { copy = reference; });
  SelfCheckRequireEqual(copy == reference);
  CDDDataItem fresh;
  SelfCheckSerialization(out, constant, fresh);
  // The same target is read a second time, now with the other kind, which exercises the clearing
  // at the start of Read.
  SelfCheckSerialization(out, reference, fresh);
  return true;
}
