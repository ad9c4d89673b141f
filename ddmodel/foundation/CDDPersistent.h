// Root of every serialisable class of the object model and the binary object format.
//
// An object in the binary object stream is: int32 signature, int32 class version, the class's
// fields (all little-endian). A reader reads the signature itself (to check it or to pick the
// class) and then calls Deserialize, which reads the version and the fields.
//
// Conventions for derived classes:
//  - each concrete class has `static constexpr enumSignatureClassType ClassType = ...;`
//    equal to what its getClassType returns, and getClassVersion returns 1;
//  - Write/Read handle the class's own fields in a fixed order; an optional owned sub-object
//    is written with WriteOptionalObject and read with ReadOptionalObject;
//  - FromString throws through ThrowMethodNotImplemented("<Class>.FromString");
//  - ToString/ToXML follow the text-form conventions of XmlText.h.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <utility>

#include "ddmodel/foundation/SmallBlockPool.h"

class CStrPP;

// Class signatures of the binary object stream. Items and values below 0x100, lists from 0x100,
// sets from 0x200. 0x1000 + signature marks an absent optional sub-object of that class.
enum enumSignatureClassType : int32_t {
  i_enumDDArraySign = 0x01,
  i_enumDDBitArraySign = 0x02,
  i_enumDDArgumentSign = 0x03,
  i_enumDDStatusClassSign = 0x05,
  i_enumDDVariableClassSign = 0x06,
  i_enumDDDefinitionSign = 0x07,
  i_enumDDBitEnumeratorSign = 0x08,
  i_enumDDCollectionSign = 0x10,
  i_enumDDConnectionSign = 0x11,
  i_enumDDCommandSign = 0x12,
  i_enumDDBlockSign = 0x13,
  i_enumDDIndexSign = 0x14,
  i_enumDDSlotSign = 0x15,
  i_enumDDSubTypeSign = 0x16,
  i_enumDDVariableSign = 0x17,
  i_enumDDMenuSign = 0x18,
  i_enumDDReferenceSign = 0x20,
  i_enumDDReferencePathSign = 0x21,
  i_enumDDDataItemSign = 0x22,
  i_enumDDTransactionDefSign = 0x23,  // written by CDDTransactionDef and CDDTransactionRef
  i_enumDDDomainSign = 0x24,
  i_enumDDEditDisplaySign = 0x25,
  i_enumDDElementSign = 0x26,
  i_enumDDEnumeratorSign = 0x27,
  i_enumDDItemArraySign = 0x28,
  i_enumDDResponseCodeSign = 0x29,
  i_enumDDUnitSign = 0x30,
  i_enumDDVariantSign = 0x31,
  i_enumDDTypeSign = 0x32,
  i_enumDDMemberSign = 0x33,
  i_enumDDTransactionSign = 0x34,
  i_enumDDMethodSign = 0x35,
  i_enumDDMethodClassSign = 0x36,
  i_enumDDParameterSign = 0x37,
  i_enumDDProgramSign = 0x38,
  i_enumDDOutputStatusClassSign = 0x39,
  i_enumDDRecordSign = 0x40,
  i_enumDDRefreshSign = 0x41,
  i_enumDDWriteAsOneSign = 0x42,
  i_enumDDVariableItemSign = 0x43,
  i_enumDDVariableListItemSign = 0x44,  // declared, written by no class
  i_enumDDEditDisplayItemSign = 0x45,
  i_enumDDMenuItemSign = 0x46,
  i_enumDDObjectPtrSign = 0x47,
  i_enumDDTimeSign = 0x48,      // declared, written by no class
  i_enumDDDateSign = 0x49,      // declared, written by no class
  i_enumDDDateTimeSign = 0x50,  // declared, written by no class
  i_enumDDNamedVariantSign = 0x51,
  i_enumDDUntypedPtrSign = 0x52,  // declared, written by no class
  i_enumDDResponseCodesSign = 0x53,
  i_enumDDResponseCodeSpecifierSign = 0x54,
  i_enumDDStringOptionSign = 0x55,
  i_enumDDDedicatedValueSign = 0x56,
  i_enumDDObjectVariableSign = 0x57,  // declared; the abstract variable base writes none
  i_enumDDValueListSign = 0x100,
  i_enumDDDefinitionListSign = 0x101,
  i_enumDDParameterListSign = 0x102,
  i_enumDDDataItemListSign = 0x103,
  i_enumDDMenuItemListSign = 0x104,
  i_enumDDElementListSign = 0x105,
  i_enumDDVariableListSign = 0x106,
  i_enumDDVariableItemListSign = 0x107,
  i_enumDDEditDisplayItemListSign = 0x108,
  i_enumDDArgumentListSign = 0x109,
  i_enumDDUntypedListSign = 0x110,  // declared, written by no class
  i_enumDDMemberListSign = 0x111,
  i_enumDDNamedVariantListSign = 0x112,
  i_enumDDBitEnumeratorSetSign = 0x201,
  i_enumDDTransactionSetSign = 0x202,
  i_enumDDResponseCodeSetSign = 0x203,
  i_enumDDEnumeratorSetSign = 0x204,
  i_enumDDMemberSetSign = 0x205,
  i_enumDDVariableDefinitionSetSign = 0x206,
  i_enumDDOutputStatusClassSetSign = 0x207,
  i_enumDDValueSetSign = 0x208,  // declared, written by no class
  i_enumDDObjectSetSign = 0x209,
  i_enumDDDefinitionSetSign = 0x210,
  i_enumVBCollectionSign = 0x211,
  i_enumDDNamedVariantSetSign = 0x212,
  i_enumDDDefinitionSetSetSign = 0x213,
  i_enumDDUntypedSetSign = 0x214,  // declared, written by no class
  i_enumDDDefinitionSetSetSetSign = 0x215,
  i_enumDDElementSetSign = 0x216,
  i_enumDDStringOptionSetSign = 0x217,
  i_enumDDDedicatedValueSetSign = 0x218,
  i_enumDDTransactionDefSetSign = 0x219,
  i_enumNullSign = 0x1000,  // base of the absent-object marker
};

// The absent-object marker of a class: 0x1000 + its signature.
constexpr int32_t AbsentObjectMarker(int32_t signature) { return i_enumNullSign + signature; }

// Deepest nesting of objects that Deserialize accepts before refusing the stream.
constexpr int32_t kMaxDeserializeDepth = 256;

// Its objects (and those of every class derived from it) take their memory from SmallBlockPool.
class CDDPersistent : public PoolAllocated {
public:
  CDDPersistent() = default;
  CDDPersistent(const CDDPersistent&) = default;
  CDDPersistent& operator=(const CDDPersistent&) = default;
  virtual ~CDDPersistent();

  // Writes int32 signature, int32 class version, then the fields (Write). Records the version.
  virtual void Serialize(std::ostream& stream) const;
  // Reads int32 version (the caller has read the signature) and, unless the version is newer
  // than the class's, the fields (Read). A newer version throws ESerializeException 0x80005001
  // "Deserialize" with an empty description; nesting deeper than kMaxDeserializeDepth throws
  // 0x80005000 "Deserialize".
  virtual void Deserialize(std::istream& stream);
  // One-line text: empty at level <= 0, short at 1, all fields from 2 (nested objects at level-1).
  virtual CStrPP ToString(int32_t level) const = 0;
  // No class parses its text form: implementations call ThrowMethodNotImplemented.
  virtual void FromString(const CStrPP& text) = 0;
  // XML fragment for diagnostics.
  virtual void ToXML(std::ostream& stream) const = 0;

  virtual enumSignatureClassType getClassType() const = 0;
  virtual int32_t getClassVersion() const = 0;

protected:
  // The class's own fields, in their fixed order.
  virtual void Write(std::ostream& stream) const = 0;
  virtual void Read(std::istream& stream) = 0;

  // Version of the object as last written or read (0 before either).
  int32_t GetCurrentStreamObjectVersion() const { return m_StreamObjectVersion; }

private:
  mutable int32_t m_StreamObjectVersion = 0;
};

// ECommonException E_NOTIMPL (0x80004001) with the given source and "Method not yet implemented!".
[[noreturn]] void ThrowMethodNotImplemented(const char* source);
// ECommonException `number` (E_UNEXPECTED unless given) with the given source and
// "The Object has the wrong kind for that action!".
[[noreturn]] void ThrowWrongKind(const char* source, uint32_t number = 0x8000FFFFu);

// Reads the int32 signature that precedes an object (ESerializeException on a short stream).
int32_t ReadClassSignature(std::istream& stream);
// Writes the absent-object marker 0x1000 + signature.
void WriteAbsentObjectMarker(std::ostream& stream, int32_t signature);
// ESerializeException 0x80005000, source "Deserialize", description "Deserialize_Object".
[[noreturn]] void ThrowUnexpectedSignature();

// ---- Optional owned sub-objects -----------------------------------------------------------------
// Works with a raw owning pointer (T*&) or a std::unique_ptr<T>.

// Copies an owned optional sub-object from a source: no source -> held one deleted; nothing
// held -> new copy; otherwise the held object is assigned from the source (keeps its identity).
template <class T>
void AssignOwnedCopy(T*& held, const T* source) {
  if (source == nullptr) {
    delete held;
    held = nullptr;
  } else if (held == nullptr) {
    held = new T(*source);
  } else if (held != source) {
    *held = *source;
  }
}

template <class T>
void AssignOwnedCopy(std::unique_ptr<T>& held, const T* source) {
  if (source == nullptr) {
    held.reset();
  } else if (!held) {
    held = std::make_unique<T>(*source);
  } else if (held.get() != source) {
    *held = *source;
  }
}

template <class T>
void AssignOwnedCopy(std::unique_ptr<T>& held, const std::unique_ptr<T>& source) {
  AssignOwnedCopy(held, source.get());
}

// A set… accessor's ownership rule: takes `object` and deletes the one held before, unless it
// is the very object already held (then nothing changes).
template <class T>
void TakeOwned(std::unique_ptr<T>& held, T* object) {
  if (object != held.get()) {
    held.reset(object);
  }
}

// Equality of optional sub-objects: both absent, or both present and equal.
template <class T>
bool SameOptional(const T* a, const T* b) {
  return (a == nullptr || b == nullptr) ? a == b : *a == *b;
}

// Writes an optional sub-object: its full form when present, else the marker of `signature`.
inline void WriteOptionalObject(std::ostream& stream, const CDDPersistent* object, int32_t signature) {
  if (object != nullptr) {
    object->Serialize(stream);
  } else {
    WriteAbsentObjectMarker(stream, signature);
  }
}

template <class T>
void WriteOptionalObject(std::ostream& stream, const T* object) {
  WriteOptionalObject(stream, object, T::ClassType);
}

template <class T>
void WriteOptionalObject(std::ostream& stream, const std::unique_ptr<T>& object) {
  WriteOptionalObject(stream, object.get(), T::ClassType);
}

// The signature of an optional sub-object: true for `expected` (the object follows), false for its
// absent marker; anything else throws ESerializeException 0x80005000 "Deserialize_Object".
bool ReadOptionalSignature(std::istream& stream, int32_t expected);

// Reads an optional sub-object written by WriteOptionalObject. The held object is deleted first.
// The signature `expected` gives a new default-constructed T read with Deserialize; its marker
// gives nothing; anything else throws ESerializeException 0x80005000 "Deserialize_Object" with
// nothing held. When the sub-object's own read fails, nothing is held either.
template <class T>
void ReadOptionalObject(std::istream& stream, std::unique_ptr<T>& held, int32_t expected) {
  held.reset();
  if (ReadOptionalSignature(stream, expected)) {
    auto object = std::make_unique<T>();
    object->Deserialize(stream);
    held = std::move(object);
  }
}

template <class T>
void ReadOptionalObject(std::istream& stream, std::unique_ptr<T>& held) {
  ReadOptionalObject(stream, held, T::ClassType);
}

template <class T>
void ReadOptionalObject(std::istream& stream, T*& held, int32_t expected) {
  delete held;
  held = nullptr;
  std::unique_ptr<T> object;
  ReadOptionalObject(stream, object, expected);
  held = object.release();
}

template <class T>
void ReadOptionalObject(std::istream& stream, T*& held) {
  ReadOptionalObject(stream, held, T::ClassType);
}

// ---- Owned sub-objects that start out default ---------------------------------------------------
// DefaultOwned<T> holds an optional owned sub-object that starts as a default-constructed T
// without allocating one: most sub-objects of a model stay as they were built (empty lists and
// sets, no response code), and copying them then costs nothing. Three states: absent (null),
// default (reads as T()), held. Read access of a const holder sees the default through one shared
// immutable instance; non-const access (get, ->, *) first gives the holder a T of its own. The
// binary form, equality and the text forms are those of a held default T.
template <class T>
class DefaultOwned {
public:
  struct DefaultTag {};
  static constexpr DefaultTag kDefault{};

  DefaultOwned() = default;  // absent
  explicit DefaultOwned(DefaultTag) : m_Default(true) {}
  DefaultOwned(const DefaultOwned&) = delete;  // copied by AssignOwnedCopy
  DefaultOwned& operator=(const DefaultOwned&) = delete;
  // Take the source's state; the source is left absent.
  DefaultOwned(DefaultOwned&& other) noexcept
      : m_Held(std::move(other.m_Held)), m_Default(std::exchange(other.m_Default, false)) {}
  DefaultOwned& operator=(DefaultOwned&& other) noexcept {
    m_Held = std::move(other.m_Held);
    m_Default = std::exchange(other.m_Default, false);
    return *this;
  }
  DefaultOwned& operator=(std::unique_ptr<T> object) {
    m_Held = std::move(object);
    m_Default = false;
    return *this;
  }

  // The shared default instance every default holder reads as.
  static const T& DefaultInstance() {
    static const T instance;
    return instance;
  }

  bool IsDefault() const { return m_Default; }
  bool Holds() const { return m_Held != nullptr; }
  explicit operator bool() const { return m_Default || m_Held != nullptr; }
  const T* get() const { return m_Default ? &DefaultInstance() : m_Held.get(); }
  T* get() {
    Materialize();
    return m_Held.get();
  }
  const T* operator->() const { return get(); }
  T* operator->() { return get(); }
  const T& operator*() const { return *get(); }
  T& operator*() { return *get(); }

  void reset(T* object = nullptr) {
    m_Held.reset(object);
    m_Default = false;
  }
  void SetDefault() {
    m_Held.reset();
    m_Default = true;
  }

private:
  void Materialize() {
    if (m_Default) {
      m_Held = std::make_unique<T>();
      m_Default = false;
    }
  }

  std::unique_ptr<T> m_Held;
  bool m_Default = false;
};

// As with a pointer: a held object is assigned in place (keeps its identity); an absent or
// default holder copies the source, and stays default (nothing allocated) for a default source.
template <class T>
void AssignOwnedCopy(DefaultOwned<T>& held, const T* source) {
  if (source == nullptr) {
    held.reset();
  } else if (held.Holds()) {
    if (std::as_const(held).get() != source) *held = *source;
  } else if (source == &DefaultOwned<T>::DefaultInstance()) {
    held.SetDefault();
  } else {
    held = std::make_unique<T>(*source);
  }
}

template <class T>
void AssignOwnedCopy(DefaultOwned<T>& held, const DefaultOwned<T>& source) {
  // The common case of an item copy, decided without reaching for the default instance.
  if (source.IsDefault() && !held.Holds()) {
    held.SetDefault();
  } else {
    AssignOwnedCopy(held, source.get());
  }
}

template <class T>
void TakeOwned(DefaultOwned<T>& held, T* object) {
  if (held.IsDefault() || object != std::as_const(held).get()) {
    held.reset(object);
  }
}

template <class T>
void WriteOptionalObject(std::ostream& stream, const DefaultOwned<T>& object) {
  WriteOptionalObject(stream, object.get(), T::ClassType);
}

template <class T>
void ReadOptionalObject(std::istream& stream, DefaultOwned<T>& held) {
  held.reset();
  std::unique_ptr<T> object;
  ReadOptionalObject(stream, object, T::ClassType);
  if (object) held = std::move(object);
}

// ---- Optional sub-objects held in place ---------------------------------------------------------
// InlineOwned<T> holds an optional sub-object inside its owner, without a heap block of its own:
// for a small part that its owner nearly always has and that is copied with it on every copy of
// the owner (an item's definition). get() points into the holder, or is null when it is absent;
// the address stays the same for the holder's life, whatever is assigned into it.
template <class T>
class InlineOwned {
public:
  InlineOwned() = default;  // absent
  template <class... Args>
  explicit InlineOwned(std::in_place_t, Args&&... args) : m_Object(std::in_place, std::forward<Args>(args)...) {}
  InlineOwned(const InlineOwned&) = delete;  // copied by AssignOwnedCopy
  InlineOwned& operator=(const InlineOwned&) = delete;
  // Takes the source's object; the source is left absent.
  InlineOwned(InlineOwned&& other) noexcept : m_Object(std::move(other.m_Object)) { other.m_Object.reset(); }

  explicit operator bool() const { return m_Object.has_value(); }
  const T* get() const { return m_Object ? &*m_Object : nullptr; }
  T* get() { return m_Object ? &*m_Object : nullptr; }
  const T* operator->() const { return get(); }
  T* operator->() { return get(); }
  const T& operator*() const { return *m_Object; }
  T& operator*() { return *m_Object; }

  template <class... Args>
  T& emplace(Args&&... args) {
    return m_Object.emplace(std::forward<Args>(args)...);
  }
  void reset() { m_Object.reset(); }

private:
  std::optional<T> m_Object;
};

// As with a pointer: a held object is assigned in place; an absent holder copy-constructs one.
template <class T>
void AssignOwnedCopy(InlineOwned<T>& held, const T* source) {
  if (source == nullptr) {
    held.reset();
  } else if (!held) {
    held.emplace(*source);
  } else if (held.get() != source) {
    *held = *source;
  }
}

template <class T>
void AssignOwnedCopy(InlineOwned<T>& held, const InlineOwned<T>& source) {
  AssignOwnedCopy(held, source.get());
}

// A set… accessor's ownership rule for an object held in place: the holder's own object changes
// nothing; null leaves the holder absent; any other object gives its contents (moved) to the
// holder and is deleted.
template <class T>
void TakeOwned(InlineOwned<T>& held, T* object) {
  if (object == held.get()) return;
  const std::unique_ptr<T> taken(object);
  if (!taken) {
    held.reset();
  } else if (held) {
    *held = std::move(*taken);
  } else {
    held.emplace(std::move(*taken));
  }
}

template <class T>
void WriteOptionalObject(std::ostream& stream, const InlineOwned<T>& object) {
  WriteOptionalObject(stream, object.get(), T::ClassType);
}

// As for a pointer: absent first; absent again when the sub-object's own read fails.
template <class T>
void ReadOptionalObject(std::istream& stream, InlineOwned<T>& held) {
  held.reset();
  if (ReadOptionalSignature(stream, T::ClassType)) {
    try {
      held.emplace().Deserialize(stream);
    } catch (...) {
      held.reset();
      throw;
    }
  }
}
