#pragma once
#include <memory>
#include <utility>

#include "ddmodel/foundation/CDDPersistent.h"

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
    m_Object = std::move(object);
    m_HandedOut = false;
    return *this;
  }

  explicit operator bool() const { return m_Object != nullptr; }
  const T* get() const { return m_Object.get(); }
  T* get() {
    if (m_Object && m_Object.use_count() > 1) m_Object = std::make_shared<T>(*m_Object);
    m_HandedOut = m_Object != nullptr;
    return m_Object.get();
  }
  const T* operator->() const { return get(); }
  T* operator->() { return get(); }
  const T& operator*() const { return *get(); }
  T& operator*() { return *get(); }

  // The writer keeps no pointer to the object any more: copies may share it again.
  void Share() { m_HandedOut = false; }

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
    m_Object.reset(object);
    m_HandedOut = object != nullptr;
  }

  // Copy of `source`: shared when its object was never handed out, else a deep copy.
  void Assign(const SharedOwned& source) {
    if (m_Object == source.m_Object) return;
    if (!source.m_Object) {
      reset();
    } else if (m_Object && m_Object.use_count() == 1) {
      *m_Object = *source.m_Object;
    } else if (source.m_HandedOut) {
      *this = std::make_unique<T>(*source.m_Object);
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
    } else if (m_Object && m_Object.use_count() == 1) {
      *m_Object = *source;
    } else {
      *this = std::make_unique<T>(*source);
    }
  }

private:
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
