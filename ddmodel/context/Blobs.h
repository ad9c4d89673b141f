#pragma once
// Byte blobs: model objects in the binary object format, the only form in which they cross
// between threads. The receiving side always rebuilds its own copy.
//
// Typed form: exactly what the object's Serialize writes (int32 class signature, int32 version,
// its fields), for a parameter that names one class. Object-pointer form: what a CDDObjectPtr
// holding the item writes (71, 1, then the item's typed form, or 4096 for no item), for a
// parameter that can be an item of any class.
//
// An absent object travels as the 12-byte object-pointer form of no item (71, 1, 4096); every
// reader, typed or not, takes it as "no object". Anything else a reader checks whole: a typed blob
// must carry its class's signature and be consumed exactly; an object-pointer blob must hold an
// item of a class the model can rebuild (or none) and nothing after it. A blob that fails a check
// raises ESerializeException 0x80005000 (source "Deserialize"); the interface member that read
// it answers E_FAIL. All lengths inside a blob are checked by the stream readers of the format.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CDDObject;
class CDDPersistent;

using DDBlob = std::vector<uint8_t>;

// The absent-object marker.
const DDBlob& AbsentObjectBlob();
bool IsAbsentObjectBlob(std::span<const uint8_t> blob);

// The writing side: the typed form of an object (the absent marker for null).
class CMarshalBuffer {
public:
  void Write(const CDDPersistent* object);
  const DDBlob& Bytes() const { return m_Bytes; }
  // Hands the blob on; the buffer is empty afterwards.
  DDBlob Release() { return std::move(m_Bytes); }

private:
  DDBlob m_Bytes;
};

// Rebuilds `object` (default-constructed, of the blob's class) from a typed blob. False, and
// `object` untouched, for the absent marker.
bool ReadTypedBlob(std::span<const uint8_t> blob, CDDPersistent& object);

// The receiving side of one class T (default-constructible, copyable): Read rebuilds a new T.
template <class T>
class CMarshalObject {
public:
  // False for the absent marker (Get() is null then); raises on a damaged blob (Get() is null).
  bool Read(std::span<const uint8_t> blob) {
    m_Object.reset();
    auto object = std::make_unique<T>();
    if (!ReadTypedBlob(blob, *object)) return false;
    m_Object = std::move(object);
    return true;
  }
  // The rebuilt object, living as long as this receiver; null when none.
  T* Get() const { return m_Object.get(); }
  // A copy owned by the caller; null when none.
  std::unique_ptr<T> Copy() const { return m_Object ? std::make_unique<T>(*m_Object) : nullptr; }
  // The rebuilt object itself, handed over.
  std::unique_ptr<T> Take() { return std::move(m_Object); }

private:
  std::unique_ptr<T> m_Object;
};

// The object-pointer form of an item (the absent marker for null). The item stays the caller's.
DDBlob WriteObjectPtrBlob(const CDDObject* item);
// The item an object-pointer blob holds, owned by the caller; null for no item. Raises on a
// damaged blob or an item of a class the model cannot rebuild.
std::unique_ptr<CDDObject> ReadObjectPtrBlob(std::span<const uint8_t> blob);
