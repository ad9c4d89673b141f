#pragma once
// What every automation wrapper of this library is made of, for the code that makes or receives
// wrappers (the wrapper classes, the types factory and the context's objects).
//
// A wrapper holds its model object (never owned), its link (the registry it counts its owner in,
// the owner and its guard) and answers E_FAIL from every member once its guard fails. A member
// that hands out a part of the object gives the new wrapper the same link (PartLink).
//
// Arguments that are wrappers reach their model objects through ArgumentModel: it finds this
// library's wrapper by its type (dynamic_cast to the wrapper base), never by memory position, and
// gives null for a null argument, another implementation of the interface or a wrapper whose
// object it may no longer touch.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>

#include "ddmodel/automation/AutomationClasses.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/SmallBlockPool.h"
#include "platform/com/ComBase.h"

class CDDObject;

namespace kv::automation {

// The model class that an interface shows.
template <class Itf>
struct ModelOfInterface;
#define KV_MODEL_OF_INTERFACE(Name)     \
  template <>                           \
  struct ModelOfInterface<ICDD##Name> { \
    using type = CDD##Name;             \
  };
KV_AUTOMATION_CLASSES(KV_MODEL_OF_INTERFACE)
#undef KV_MODEL_OF_INTERFACE
template <class Itf>
using ModelOf = typename ModelOfInterface<Itf>::type;

// What a wrapper is made with.
struct WrapperLink {
  kv::ComPtr<CWrapperRegistry> registry;
  CDDPersistent* owner = nullptr;   // counted in the registry while the wrapper lives
  kv::ComPtr<CWrapperGuard> guard;  // null: always valid
};

// Wrappers are made and released by the dozen for every device transaction: their memory comes
// from the model's pool of small blocks.
class WrapperCore : public PoolAllocated {
public:
  WrapperCore(const WrapperCore&) = delete;
  WrapperCore& operator=(const WrapperCore&) = delete;

  bool Valid() const { return !m_Link.guard || m_Link.guard->Valid(); }
  const WrapperLink& Link() const { return m_Link; }
  // The link of the wrappers this one hands out for parts of its object: its own link unless it
  // watches its parts (WrapPart copies it straight into the part's wrapper then).
  WrapperLink PartLink() const;
  bool WatchesParts() const { return m_PartsCounter != nullptr; }
  // From now on the parts handed out also fail once *counter changes after they were made
  // (the counter lives as long as this wrapper's object).
  void WatchPartsBy(const uint32_t* counter) { m_PartsCounter = counter; }

protected:
  // Counts the owner in the registry.
  explicit WrapperCore(const WrapperLink& link);
  explicit WrapperCore(WrapperLink&& link);
  // Releases the owner (the registry deletes it with its last wrapper).
  virtual ~WrapperCore();

private:
  WrapperLink m_Link;
  const uint32_t* m_PartsCounter = nullptr;
};

template <class M>
class ModelWrapperCore : public WrapperCore {
public:
  using Model = M;
  M* Object() const { return m_Object; }
  // Shows another object from now on: only for a wrapper that nobody but its maker has seen
  // (KeptLoanLender).
  void Repoint(M* object) { m_Object = object; }

protected:
  template <class Link>
  ModelWrapperCore(M* object, Link&& link) : WrapperCore(std::forward<Link>(link)), m_Object(object) {}

private:
  M* m_Object;
};

// The internal face of item wrappers: the wrapped model object, null once the wrapper may no
// longer touch it. Not reachable through QueryInterface.
class IWrappedObject {
public:
  virtual CDDObject* GetWrappedObject() = 0;

protected:
  ~IWrappedObject() = default;
};

// True when `type` is a class of this library: its identity cannot pass to another class while
// this library is loaded (a library unloaded and another loaded could reuse the address).
bool IsTypeOfThisLibrary(const std::type_info* type);

// The remembered answers of one cross cast: which dynamic types it met and where Target lies in
// each. Shared by every thread, without a lock on the common path: an entry is written whole
// before the count that makes readers look at it grows (Remember).
struct CrossCastTable {
  // A cast meets few dynamic types (the wrappers of one model class); past the table's end it
  // casts as dynamic_cast does.
  static constexpr std::size_t kMaxKnown = 16;
  struct Known {
    const std::type_info* type;
    std::ptrdiff_t offset;  // of Target from the start of the whole object
  };
  Known known[kMaxKnown]{};
  std::atomic<std::size_t> count{0};

  // The offset of a remembered type; false when the table does not know it.
  bool Find(const std::type_info* type, std::ptrdiff_t& offset) const {
    const std::size_t n = count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
      if (known[i].type == type) {
        offset = known[i].offset;
        return true;
      }
    }
    return false;
  }
  // Remembers a type of this library (others are not: their identity may pass to another class).
  void Remember(const std::type_info* type, std::ptrdiff_t offset);
};

// dynamic_cast<Target*>(source) for a cast across bases. Such a cast searches the class hierarchy
// on every call, yet where Target lies in an object depends only on the object's dynamic type: for
// this library's classes the answer is remembered per type.
template <class Target, class Source>
Target* CrossCast(Source* source) {
  if (!source) return nullptr;
  constinit static CrossCastTable table;
  const std::type_info* type = &typeid(*source);
  char* whole = static_cast<char*>(dynamic_cast<void*>(source));
  std::ptrdiff_t offset = 0;
  if (table.Find(type, offset)) return reinterpret_cast<Target*>(whole + offset);
  Target* target = dynamic_cast<Target*>(source);
  if (target) table.Remember(type, reinterpret_cast<char*>(target) - whole);
  return target;
}

template <class Itf>
ModelOf<Itf>* ArgumentModel(Itf* argument) {
  auto* core = CrossCast<ModelWrapperCore<ModelOf<Itf>>>(argument);
  return core && core->Valid() ? core->Object() : nullptr;
}
// Any item wrapper passes as an ICDDObject.
CDDObject* ArgumentModel(ICDDObject* argument);

// The wrapper of each interface over `object` with `link`, with one reference; null for a null
// object or when no wrapper can be made. Defined beside each wrapper class. A link made for the
// call moves into the wrapper, any other is copied straight into it.
#define KV_DECLARE_NEW_WRAPPER(Name)                                                          \
  kv::ComPtr<ICDD##Name> NewWrapper(ICDD##Name*, CDD##Name* object, const WrapperLink& link); \
  kv::ComPtr<ICDD##Name> NewWrapper(ICDD##Name*, CDD##Name* object, WrapperLink&& link);
KV_AUTOMATION_CLASSES(KV_DECLARE_NEW_WRAPPER)
#undef KV_DECLARE_NEW_WRAPPER

// The part link of `self`, whose wrappers also fail once *counter changes (a container's change
// stamp or a held object's change counter, living as long as self's object).
inline WrapperLink WatchedPartLink(const WrapperCore& self, const uint32_t* counter) {
  WrapperLink link = self.PartLink();
  link.guard = CWrapperGuard::Watch(std::move(link.guard), counter);
  return link;
}

template <class Itf>
kv::ComPtr<Itf> Wrap(ModelOf<Itf>* object, const WrapperLink& link) {
  return NewWrapper(static_cast<Itf*>(nullptr), object, link);
}
template <class Itf>
kv::ComPtr<Itf> Wrap(ModelOf<Itf>* object, WrapperLink&& link) {
  return NewWrapper(static_cast<Itf*>(nullptr), object, std::move(link));
}

// A new wrapper of a part of self's object, with self's part link.
template <class Itf>
kv::ComPtr<Itf> WrapPart(ModelOf<Itf>* part, const WrapperCore& self) {
  if (!self.WatchesParts()) return Wrap<Itf>(part, self.Link());
  return Wrap<Itf>(part, self.PartLink());
}

// Lends one model object at a time to the calls of a broadcast. A loan that ends while nothing but
// the lender holds its wrapper and its token (no one kept the wrapper, another face of it, or a
// wrapper made from it) leaves the wrapper for the next loan, which points it at its own object: no
// one can tell it from a new one, and a showing costs no wrapper. Otherwise the token is revoked, as
// the end of a CWrapperLoan does, and the next loan makes a new wrapper. A loan taken while the kept
// wrapper is lent (a broadcast inside a broadcast) is an ordinary CWrapperLoan.
template <class Itf>
class KeptLoanLender {
public:
  using Model = ModelOf<Itf>;

  KeptLoanLender() = default;
  ~KeptLoanLender() { Drop(); }
  // Lets the kept wrapper go (with it its registry), unless it is lent now.
  void Forget() {
    if (!m_Lent) Drop();
  }
  KeptLoanLender(const KeptLoanLender&) = delete;
  KeptLoanLender& operator=(const KeptLoanLender&) = delete;

  // The loan of one object for the length of a scope; Get is null for a null object or registry,
  // or when no wrapper could be made (a failure to make one is traced, as the wrapper creators
  // trace theirs).
  class Loan {
  public:
    Loan(KeptLoanLender& lender, Model* object, CWrapperRegistry* registry) {
      if (!object || !registry) return;
      try {
        if (!lender.m_Lent) {
          m_Wrapper = lender.Take(object, registry);
          if (m_Wrapper) m_Lender = &lender;
          return;
        }
        m_Own = std::make_unique<CWrapperLoan>();
        m_OwnWrapper = Wrap<Itf>(object, WrapperLink{registry, nullptr, m_Own->Guard()});
        m_Wrapper = m_OwnWrapper.Get();
      } catch (...) {
        TraceCaughtFailure();
        m_OwnWrapper = nullptr;
        m_Wrapper = nullptr;
      }
    }
    ~Loan() {
      if (m_Lender) m_Lender->Give();
      m_OwnWrapper = nullptr;  // before its loan ends, as with a CWrapperLoan
    }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;
    Itf* Get() const { return m_Wrapper; }

  private:
    KeptLoanLender* m_Lender = nullptr;  // set while this is the kept wrapper's loan
    std::unique_ptr<CWrapperLoan> m_Own;
    kv::ComPtr<Itf> m_OwnWrapper;
    Itf* m_Wrapper = nullptr;
  };

private:
  Itf* Take(Model* object, CWrapperRegistry* registry) {
    if (m_Kept && m_Registry == registry) {
      m_Core->Repoint(object);
    } else {
      Drop();
      m_Token = CWrapperGuard::Token();
      m_Kept = Wrap<Itf>(object, WrapperLink{registry, nullptr, m_Token});
      m_Core = CrossCast<ModelWrapperCore<Model>>(m_Kept.Get());
      if (!m_Core) {
        Drop();
        return nullptr;
      }
      m_Registry = registry;
    }
    m_Lent = true;
    return m_Kept.Get();
  }
  void Give() {
    m_Lent = false;
    m_Kept->AddRef();
    const bool unseen = m_Kept->Release() == 1 && m_Token->References() == 2 && !m_Core->WatchesParts();
    if (!unseen) Drop();
  }
  void Drop() {
    if (m_Token) m_Token->Revoke();
    m_Kept = nullptr;
    m_Token = nullptr;
    m_Core = nullptr;
    m_Registry = nullptr;
  }

  kv::ComPtr<Itf> m_Kept;
  kv::ComPtr<CWrapperGuard> m_Token;  // held here and by the kept wrapper's link
  ModelWrapperCore<Model>* m_Core = nullptr;
  const CWrapperRegistry* m_Registry = nullptr;
  bool m_Lent = false;
};

// The number of live component objects of this library (what its DllCanUnloadNow consults):
// every wrapper counts.
int32_t LiveObjectCount();

}  // namespace kv::automation
