#pragma once
#include <memory>
#include <utility>

#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/SmallBlockPool.h"

// SharedOwned<T> holds an optional owned sub-object that copies of its owner share until one of
// them asks for write access: large parts that stay as they were built (a unit's enumerator set)
// are then copied by reference, since the engine copies variables on every read and store.
// Write access (get, ->, *) first gives the holder an object of its own and marks it handed out:
// whoever got the pointer may change the object later, so it is never shared again, and copies of
// it are deep, until the writer says it keeps no pointer (Share). An object taken by reset()
// counts as handed out; one adopted from a unique_ptr does not. Assigning into a holder whose object nobody shares
// assigns in place (keeps its identity), as AssignOwnedCopy does for the holders of CDDPersistent.h.
template <class T>
class SharedOwned {
public:
  SharedOwned() = default;
  SharedOwned(const SharedOwned&) = delete;  // copied by AssignOwnedCopy
  SharedOwned& operator=(const SharedOwned&) = delete;
  SharedOwned& operator=(std::unique_ptr<T> object) {
    if (object) {
      m_Object = Counted(object.release());
    } else {
      m_Object.reset();
    }
    m_HandedOut = false;
    return *this;
  }

  explicit operator bool() const { return m_Object != nullptr; }
  const T* get() const { return m_Object.get(); }
  T* get() {
    if (m_Object && m_Object.use_count() > 1) m_Object = NewCopy(*m_Object);
    m_HandedOut = m_Object != nullptr;
    return m_Object.get();
  }
  const T* operator->() const { return get(); }
  T* operator->() { return get(); }
  const T& operator*() const { return *get(); }
  T& operator*() { return *get(); }

  // The writer keeps no pointer to the object any more: copies may share it again.
  void Share() { m_HandedOut = false; }
  // As Share, but a handed-out object is first replaced by a copy that the calling code makes: it
  // may have been made by another library (a device package may be unloaded while copies that
  // share the object live on).
  void ShareCopy() {
    if (m_HandedOut && m_Object) m_Object = NewCopy(std::as_const(*m_Object));
    m_HandedOut = false;
  }
  // Whether an object is held that nobody else shares (assignments go into it in place).
  bool HoldsOwn() const { return m_Object && m_Object.use_count() == 1; }

  // Shares `object` with its other holders, none of whom writes to it: write access here first
  // makes a copy of it.
  void Adopt(std::shared_ptr<T> object) {
    m_Object = std::move(object);
    m_HandedOut = false;
  }
  // The object, for the caller to share it with other holders (Adopt); nobody writes to it any more.
  std::shared_ptr<T> ShareOut() {
    m_HandedOut = false;
    return m_Object;
  }

  void reset(T* object = nullptr) {
    if (object != nullptr) {
      m_Object = Counted(object);
    } else {
      m_Object.reset();  // a null pointer taken would still get a control block
    }
    m_HandedOut = object != nullptr;
  }

  // Copy of `source`: shared when its object was never handed out, else a deep copy.
  void Assign(const SharedOwned& source) {
    if (m_Object == source.m_Object) return;
    if (!source.m_Object) {
      reset();
    } else if (HoldsOwn()) {
      *m_Object = *source.m_Object;
    } else if (source.m_HandedOut) {
      MakeCopy(*source.m_Object);
    } else {
      m_Object = source.m_Object;
      m_HandedOut = false;
    }
  }
  // Copy of an object from elsewhere: in place when nobody shares the one held, else a new copy.
  void Assign(const T* source) {
    if (source == m_Object.get()) return;
    if (!source) {
      reset();
    } else if (HoldsOwn()) {
      *m_Object = *source;
    } else {
      MakeCopy(*source);
    }
  }

private:
  // The object and its shared count in one block of SmallBlockPool.
  static std::shared_ptr<T> NewCopy(const T& source) { return std::allocate_shared<T>(PoolAllocator<T>(), source); }
  // Shares an object made elsewhere, its count in a block of SmallBlockPool too: every copy of the
  // owner writes the count, which should lie beside the model's objects, not somewhere on the heap.
  // Deletes the object when the count cannot be made.
  static std::shared_ptr<T> Counted(T* object) {
    return std::shared_ptr<T>(object, std::default_delete<T>(), PoolAllocator<T>());
  }
  void MakeCopy(const T& source) {
    m_Object = NewCopy(source);
    m_HandedOut = false;
  }

  std::shared_ptr<T> m_Object;
  bool m_HandedOut = false;
};

template <class T>
void AssignOwnedCopy(SharedOwned<T>& held, const SharedOwned<T>& source) {
  held.Assign(source);
}

template <class T>
void AssignOwnedCopy(SharedOwned<T>& held, const T* source) {
  held.Assign(source);
}

template <class T>
void TakeOwned(SharedOwned<T>& held, T* object) {
  if (object != std::as_const(held).get()) held.reset(object);
}

template <class T>
void WriteOptionalObject(std::ostream& stream, const SharedOwned<T>& object) {
  WriteOptionalObject(stream, object.get(), T::ClassType);
}

template <class T>
void ReadOptionalObject(std::istream& stream, SharedOwned<T>& held) {
  held.reset();
  std::unique_ptr<T> object;
  ReadOptionalObject(stream, object, T::ClassType);
  if (object) held = std::move(object);
}

// SharedDefaultOwned<T>: a SharedOwned part that starts out default as a DefaultOwned one does: it
// reads as DefaultOwned<T>::DefaultInstance() without allocating, and write access first gives it an
// object of its own. Copies of a default holder are default; other copies share as SharedOwned ones.
template <class T>
class SharedDefaultOwned : private SharedOwned<T> {  // the flag sits in the holder's padding
public:
  struct DefaultTag {};
  static constexpr DefaultTag kDefault{};

  SharedDefaultOwned() = default;  // absent
  explicit SharedDefaultOwned(DefaultTag) : m_Default(true) {}
  SharedDefaultOwned(const SharedDefaultOwned&) = delete;  // copied by AssignOwnedCopy
  SharedDefaultOwned& operator=(const SharedDefaultOwned&) = delete;

  explicit operator bool() const { return m_Default || static_cast<bool>(held()); }
  const T* get() const { return m_Default ? &DefaultOwned<T>::DefaultInstance() : held().get(); }
  T* get() {
    if (m_Default) {
      held() = std::make_unique<T>();
      m_Default = false;
    }
    return held().get();
  }
  const T* operator->() const { return get(); }
  T* operator->() { return get(); }

  bool IsDefault() const { return m_Default; }
  bool HoldsObject() const { return static_cast<bool>(held()); }
  void SetDefault() {
    if (held()) held().reset();
    m_Default = true;
  }
  void reset(T* object = nullptr) {
    held().reset(object);
    m_Default = false;
  }
  SharedDefaultOwned& operator=(std::unique_ptr<T> object) {
    held() = std::move(object);
    m_Default = false;
    return *this;
  }
  // See SharedOwned::ShareCopy.
  void ShareCopy() { held().ShareCopy(); }

  void Assign(const SharedDefaultOwned& source) {
    if (source.m_Default) {
      if (held().HoldsOwn()) {
        held().Assign(&DefaultOwned<T>::DefaultInstance());
      } else {
        SetDefault();
      }
    } else {
      m_Default = false;
      held().Assign(source.held());
    }
  }
  // As with a pointer: a held object nobody shares is assigned in place (keeps its identity).
  void Assign(const T* source) {
    if (source == &DefaultOwned<T>::DefaultInstance() && !held().HoldsOwn()) {
      SetDefault();
    } else if (source != std::as_const(*this).get()) {
      m_Default = false;
      held().Assign(source);
    }
  }

private:
  SharedOwned<T>& held() { return *this; }
  const SharedOwned<T>& held() const { return *this; }

  bool m_Default = false;
};

// Inlined: an item copy passes here for every such part, nearly always with the default one.
template <class T>
[[gnu::always_inline]] inline void AssignOwnedCopy(SharedDefaultOwned<T>& held, const SharedDefaultOwned<T>& source) {
  // The common case of an item copy: a default part into one that holds no object.
  if (source.IsDefault() && !held.HoldsObject()) {
    held.SetDefault();
  } else {
    held.Assign(source);
  }
}

template <class T>
void AssignOwnedCopy(SharedDefaultOwned<T>& held, const T* source) {
  held.Assign(source);
}

template <class T>
void TakeOwned(SharedDefaultOwned<T>& held, T* object) {
  if (held.IsDefault() || object != std::as_const(held).get()) held.reset(object);
}

template <class T>
void WriteOptionalObject(std::ostream& stream, const SharedDefaultOwned<T>& object) {
  WriteOptionalObject(stream, object.get(), T::ClassType);
}

template <class T>
void ReadOptionalObject(std::istream& stream, SharedDefaultOwned<T>& held) {
  held.reset();
  std::unique_ptr<T> object;
  ReadOptionalObject(stream, object, T::ClassType);
  if (object) held = std::move(object);
}
