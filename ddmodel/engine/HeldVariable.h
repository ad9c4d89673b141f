#pragma once
// HeldVariable: a variable as the engine's getters find it, without a copy while none is needed.
// It is either the data set's stored variable itself (in place: valid until the data set next
// changes, so it is looked at at once and never kept across a call that can store, erase or reach
// the user interfaces) or a copy of its own, made when the holder must change it or keep it.

#include <memory>

#include "ddmodel/variables/CDDVariable.h"

class HeldVariable {
public:
  // The stored variable, in place.
  static HeldVariable InPlace(CDDVariable& stored) {
    HeldVariable held;
    held.m_Variable = &stored;
    held.m_InPlace = true;
    return held;
  }
  // A copy of the holder's own.
  static HeldVariable Owning(std::unique_ptr<CDDVariable> copy) {
    HeldVariable held;
    held.m_Variable = copy.get();
    held.m_Owned = std::move(copy);
    return held;
  }

  CDDVariable* get() const { return m_Variable; }
  CDDVariable* operator->() const { return m_Variable; }
  CDDVariable& operator*() const { return *m_Variable; }
  // Whether it is the data set's stored variable itself.
  bool IsInPlace() const { return m_InPlace; }

  // The variable as a copy of the holder's own (made now when it is held in place): for a holder
  // that changes it, or keeps it beyond a call that may change the stored one.
  CDDVariable& Own() {
    if (m_InPlace) {
      m_Owned.reset(static_cast<CDDVariable*>(m_Variable->GetObjectCopy()));
      m_Variable = m_Owned.get();
      m_InPlace = false;
    }
    return *m_Variable;
  }
  // For the value's getters, which fill a Null value from the type's default as they answer: the
  // variable itself when its value is set, else a copy (so that a stored variable never changes by
  // being looked at). Its availability is looked at with PeekAvailable, which clears nothing.
  CDDVariable& Readable() {
    const bool fills = m_Variable->getcValuePlain()->getVariantType() == i_vtNull;
    return m_InPlace && fills ? Own() : *m_Variable;
  }
  // The variable for the caller to own: the copy, or a new copy of the stored one. The holder goes
  // on pointing at it (not in place) for as long as the caller keeps it.
  std::unique_ptr<CDDVariable> Take() {
    Own();
    return std::move(m_Owned);
  }

private:
  HeldVariable() = default;

  CDDVariable* m_Variable = nullptr;
  std::unique_ptr<CDDVariable> m_Owned;
  bool m_InPlace = false;
};
