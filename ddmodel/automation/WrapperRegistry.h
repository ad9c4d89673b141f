#pragma once
// What decides how long the model objects behind automation wrappers live, and when a wrapper may
// no longer touch its object.
//
// CWrapperRegistry counts, per owner, the live wrappers that name it: an owner is a model object
// that must stay alive while any wrapper of it or of one of its parts exists (a new object of the
// types factory, a copy, a transaction handed to a communication object). The registry deletes
// the owner with the last such wrapper. The registry itself is reference counted by its holder
// (the context, a communication bridge, a user-interface marshaller, the types factory) and by
// every wrapper made with it, so it outlives all of them whatever order they end in.
//
// CWrapperGuard is a chain of conditions under which a wrapper may still touch its object: a
// loan that has not ended, a container whose elements have not changed since the element was
// handed out, a held object that has not been replaced. A wrapper made from another shares its
// guard (and adds a condition where it reaches into something that can move or go away).
//
// CWrapperLoan lends objects that others own (the engine's objects in a user-interface broadcast,
// a transaction during a communication call): wrappers made with a loan, and every wrapper made
// from them, answer E_FAIL once the loan has ended.
//
// All of this belongs to the thread that made it (single-threaded apartment): the counts are
// plain integers.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ddmodel/foundation/SmallBlockPool.h"
#include "platform/com/ComBase.h"

class CDDPersistent;

class CWrapperRegistry {
public:
  // A new, empty registry held by the returned pointer.
  static kv::ComPtr<CWrapperRegistry> Create();

  CWrapperRegistry(const CWrapperRegistry&) = delete;
  CWrapperRegistry& operator=(const CWrapperRegistry&) = delete;

  uint32_t AddRef() { return ++m_References; }
  uint32_t Release() {
    const uint32_t left = --m_References;
    if (left == 0) Destroy();
    return left;
  }

  // One more wrapper names the owner (null: nothing).
  void AddOwner(CDDPersistent* owner) {
    if (owner) CountOwner(owner);
  }
  // One wrapper less names the owner; the last one deletes it (null or unknown: nothing).
  void ReleaseOwner(CDDPersistent* owner) {
    if (owner) UncountOwner(owner);
  }

  // The holder's end: marks the registry closing. The holder then drops its reference; the
  // registry goes at once when no wrapper is left, else with the last wrapper, after the owners.
  void Close() { m_Closing = true; }
  bool IsClosing() const { return m_Closing; }

  // The number of owners counted now, and how many wrappers name one of them.
  int32_t OwnerCount() const { return static_cast<int32_t>(m_OwnerCount); }
  int32_t OwnerReferences(const CDDPersistent* owner) const;

  // Registries alive in the process (for diagnostics and tests).
  static int32_t LiveCount();

private:
  CWrapperRegistry();
  ~CWrapperRegistry();
  void Destroy();
  void CountOwner(CDDPersistent* owner);
  void UncountOwner(CDDPersistent* owner);

  // The owners' counts live in an open-addressing table (linear probing; a null owner marks a free
  // slot) that is at most half full. It allocates only when it grows, so counting and releasing
  // an owner cost no allocation.
  struct OwnerSlot {
    const CDDPersistent* owner = nullptr;
    int32_t references = 0;
  };
  static constexpr size_t kFirstSlots = 16;
  size_t HomeOf(const CDDPersistent* owner) const;
  size_t SlotOf(const CDDPersistent* owner) const;
  void Grow();
  void Vacate(size_t hole);

  std::vector<OwnerSlot> m_Slots;  // empty or a power of two long
  size_t m_OwnerCount = 0;
  uint32_t m_References = 0;
  bool m_Closing = false;
};

// A part that watches a counter makes a new guard: their memory comes from the model's pool.
class CWrapperGuard : public PoolAllocated {
public:
  // Valid while the counter keeps the value it has now (the change counter of a container, or of
  // a held object), and while `parent` is valid. The counter must live as long as the parent is
  // valid.
  static kv::ComPtr<CWrapperGuard> Watch(kv::ComPtr<CWrapperGuard> parent, const uint32_t* counter);
  // Valid while check(subject, expected) holds, and while `parent` is valid; the subject must live
  // as long as the parent is valid.
  using Check = bool (*)(const void* subject, uintptr_t expected);
  static kv::ComPtr<CWrapperGuard> Condition(kv::ComPtr<CWrapperGuard> parent, Check check, const void* subject,
                                             uintptr_t expected);
  // Valid until Revoke.
  static kv::ComPtr<CWrapperGuard> Token();
  // The end of a token's holder (a loan): the token fails from now on for whatever holds it. Held
  // by nothing else, it is seen by no wrapper and cannot be told from a new token: then it stays
  // valid and serves this thread's next Token, which saves its allocation.
  static void EndToken(kv::ComPtr<CWrapperGuard> token);

  CWrapperGuard(const CWrapperGuard&) = delete;
  CWrapperGuard& operator=(const CWrapperGuard&) = delete;

  uint32_t AddRef() { return ++m_References; }
  uint32_t Release() {
    const uint32_t left = --m_References;
    if (left == 0) Destroy();
    return left;
  }

  // The parents first, outermost first: a condition is only read while its parent holds.
  bool Valid() const {
    return (!m_Parent || m_Parent->Valid()) && !m_Revoked && (!m_Check || m_Check(m_Subject, m_Expected));
  }
  void Revoke() { m_Revoked = true; }
  // The references held to the guard now (the wrappers and guards made with it among them).
  uint32_t References() const { return m_References; }

private:
  CWrapperGuard(kv::ComPtr<CWrapperGuard> parent, Check check, const void* subject, uintptr_t expected);
  ~CWrapperGuard() = default;
  void Destroy();

  kv::ComPtr<CWrapperGuard> m_Parent;
  Check m_Check;
  const void* m_Subject;
  uintptr_t m_Expected;
  uint32_t m_References = 0;
  bool m_Revoked = false;
};

// Lends objects for the length of one call:
//   CWrapperLoan loan;
//   kv::ComPtr<ICDDTransactionDef> w = WrapCDDTransactionDef(transaction, registry, loan);
//   communication->ExecuteTransaction(access, w.Get(), &done);
// Once the loan ends (its destructor or End), every wrapper made with it answers E_FAIL.
class CWrapperLoan {
public:
  CWrapperLoan() : m_Token(CWrapperGuard::Token()) {}
  ~CWrapperLoan() { CWrapperGuard::EndToken(std::move(m_Token)); }
  CWrapperLoan(const CWrapperLoan&) = delete;
  CWrapperLoan& operator=(const CWrapperLoan&) = delete;

  void End() { m_Token->Revoke(); }
  const kv::ComPtr<CWrapperGuard>& Guard() const { return m_Token; }

private:
  kv::ComPtr<CWrapperGuard> m_Token;
};
