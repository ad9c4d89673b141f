// Component model core: result codes, GUIDs, IUnknown, ComPtr and the
// reference-counting base that concrete objects derive from.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/com/HResult.h"
#include "platform/trace/IgnoreFailed.h"

// ---------------------------------------------------------------- results

#define SUCCEEDED(hr) (static_cast<int32_t>(hr) >= 0)
#define FAILED(hr) (static_cast<int32_t>(hr) < 0)

// The codes are hidden in every library: copying an HRESULT binds the code to a reference, and an
// inline variable used so would otherwise be exported as a process-wide unique symbol, which stops
// the loader from ever unloading the library.
#pragma GCC visibility push(hidden)
inline constexpr HRESULT kvMakeHr(uint32_t v) { return static_cast<int32_t>(v); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = kvMakeHr(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = kvMakeHr(0x80004002u);
inline constexpr HRESULT E_POINTER = kvMakeHr(0x80004003u);
inline constexpr HRESULT E_ABORT = kvMakeHr(0x80004004u);
inline constexpr HRESULT E_FAIL = kvMakeHr(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = kvMakeHr(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = kvMakeHr(0x80070005u);
inline constexpr HRESULT E_HANDLE = kvMakeHr(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = kvMakeHr(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = kvMakeHr(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = kvMakeHr(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = kvMakeHr(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = kvMakeHr(0x80040154u);
inline constexpr HRESULT REGDB_E_READREGDB = kvMakeHr(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = kvMakeHr(0x80040151u);
inline constexpr HRESULT CO_E_CLASSSTRING = kvMakeHr(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = kvMakeHr(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = kvMakeHr(0x800401F9u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = kvMakeHr(0x80020005u);
inline constexpr HRESULT DISP_E_OVERFLOW = kvMakeHr(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = kvMakeHr(0x8002000Bu);
inline constexpr HRESULT SELFREG_E_CLASS = kvMakeHr(0x80040201u);
inline constexpr HRESULT STG_E_FILENOTFOUND = kvMakeHr(0x80030002u);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = kvMakeHr(0x80030001u);
inline constexpr HRESULT STG_E_READFAULT = kvMakeHr(0x8003001Eu);
inline constexpr HRESULT STG_E_WRITEFAULT = kvMakeHr(0x8003001Du);
inline constexpr HRESULT STG_E_MEDIUMFULL = kvMakeHr(0x80030070u);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = kvMakeHr(0x80030050u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = kvMakeHr(0x80030009u);
inline constexpr HRESULT STG_E_INVALIDNAME = kvMakeHr(0x800300FCu);
#pragma GCC visibility pop

// ---------------------------------------------------------------- GUID

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
  // Orders by the fields in declaration order, so maps of GUIDs are deterministic.
  friend constexpr bool operator<(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
    return false;
  }
};

using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

[[gnu::visibility("hidden")]] inline constexpr GUID GUID_NULL{};
[[gnu::visibility("hidden")]] inline constexpr GUID IID_NULL{};
[[gnu::visibility("hidden")]] inline constexpr GUID CLSID_NULL{};

namespace kv {

namespace detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace detail

// Parses the braced form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (hex digits in
// either case). Anything else, including surrounding blanks, is refused.
constexpr std::optional<GUID> GuidFromString(std::string_view s) {
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return std::nullopt;
  uint8_t bytes[16] = {};
  int n = 0;
  for (std::size_t i = 1; i < 37;) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (s[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = detail::HexDigit(s[i]);
    const int lo = detail::HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  GUID g;
  g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}

// For fixed ids in headers: a malformed text fails to compile.
consteval GUID MakeGuid(std::string_view s) {
  const auto g = GuidFromString(s);
  if (!g) throw "malformed GUID text";
  return *g;
}

// Braced, upper-case form as Windows prints it.
std::string GuidToString(const GUID& g);

// A random (version 4, RFC 4122 variant) GUID.
GUID NewGuid();
// A new GUID as 36 upper-case characters without braces, the form of FDT invoke ids.
std::string NewGuidText();

std::size_t HashGuid(const GUID& g) noexcept;

}  // namespace kv

template <>
struct std::hash<GUID> {
  std::size_t operator()(const GUID& g) const noexcept { return kv::HashGuid(g); }
};

// ---------------------------------------------------------------- IUnknown

// Every interface declares its id as `static constexpr GUID kIid`, best with
// KV_INTERFACE_ID("{...}"): hidden visibility keeps the id out of the dynamic
// symbol table, where it would become a process-wide unique symbol that stops
// the loader from ever unloading the library.
#define KV_INTERFACE_ID(text) [[gnu::visibility("hidden")]] static constexpr GUID kIid = ::kv::MakeGuid(text)

struct IUnknown {
  KV_INTERFACE_ID("{00000000-0000-0000-C000-000000000046}");

  // On success *ppv holds an added reference; on failure *ppv is null.
  virtual HRESULT QueryInterface(REFIID iid, void** ppv) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

protected:
  ~IUnknown() = default;
};

[[gnu::visibility("hidden")]] inline constexpr GUID IID_IUnknown = IUnknown::kIid;

namespace kv {

template <class T>
constexpr const GUID& IidOf() {
  return T::kIid;
}

// ---------------------------------------------------------------- ComPtr

template <class T>
class ComPtr {
public:
  using InterfaceType = T;

  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Takes its own reference to p.
  ComPtr(T* p) noexcept : p_(p) { AddRefIf(); }
  ComPtr(const ComPtr& o) noexcept : p_(o.p_) { AddRefIf(); }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) noexcept : p_(o.Get()) {
    AddRefIf();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(ComPtr<U>&& o) noexcept : p_(o.Detach()) {}
  ~ComPtr() { ReleaseIf(); }

  ComPtr& operator=(const ComPtr& o) noexcept {
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) noexcept {
    ComPtr(p).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // For out-parameters: releases what is held and hands out the slot.
  T** ReleaseAndGetAddressOf() noexcept {
    Reset();
    return &p_;
  }
  // Slot for out-parameters typed void** (QueryInterface and friends).
  void** ReleaseAndGetVoidAddressOf() noexcept {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }
  T* const* GetAddressOf() const noexcept { return &p_; }

  // Adopts p without adding a reference.
  void Attach(T* p) noexcept {
    ReleaseIf();
    p_ = p;
  }
  // Gives up the reference without releasing it.
  T* Detach() noexcept { return std::exchange(p_, nullptr); }
  void Reset() noexcept {
    ReleaseIf();
    p_ = nullptr;
  }
  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  // Hands out an added reference.
  HRESULT CopyTo(T** out) const noexcept {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

  // QueryInterface for U's id.
  template <class U>
  HRESULT As(ComPtr<U>* out) const noexcept {
    if (!out) return E_POINTER;
    if (!p_) {
      out->Reset();
      return E_POINTER;
    }
    return p_->QueryInterface(IidOf<U>(), out->ReleaseAndGetVoidAddressOf());
  }
  template <class U>
  ComPtr<U> As() const noexcept {
    ComPtr<U> r;
    kv::IgnoreFailed(As(&r), "As");
    return r;
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
  void AddRefIf() const noexcept {
    if (p_) p_->AddRef();
  }
  void ReleaseIf() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

  T* p_ = nullptr;
};

// Queries p for T; null result when p is null or refuses.
template <class T>
ComPtr<T> QueryAs(IUnknown* p) noexcept {
  ComPtr<T> r;
  if (!p || FAILED(p->QueryInterface(IidOf<T>(), r.ReleaseAndGetVoidAddressOf()))) return nullptr;
  return r;
}

// ---------------------------------------------------------------- module counts

// Live objects and server locks of the library (or program) the code is linked
// into. Hidden visibility gives every shared library its own counter, which is
// what DllCanUnloadNow reports on.
namespace detail {
[[gnu::visibility("hidden")]] inline std::atomic<int32_t> g_moduleObjects{0};
[[gnu::visibility("hidden")]] inline std::atomic<int32_t> g_moduleLocks{0};
}  // namespace detail

[[gnu::visibility("hidden")]] inline void ModuleLock() noexcept { ++detail::g_moduleLocks; }
[[gnu::visibility("hidden")]] inline void ModuleUnlock() noexcept { --detail::g_moduleLocks; }
[[gnu::visibility("hidden")]] inline int32_t ModuleObjectCount() noexcept { return detail::g_moduleObjects.load(); }
[[gnu::visibility("hidden")]] inline int32_t ModuleLockCount() noexcept { return detail::g_moduleLocks.load(); }
[[gnu::visibility("hidden")]] inline bool ModuleCanUnload() noexcept {
  return detail::g_moduleObjects.load() == 0 && detail::g_moduleLocks.load() == 0;
}

// ---------------------------------------------------------------- ComObject

// Entry for an interface that is reached through another base, e.g. IUnknown
// or a base interface inherited along more than one path:
//   ComObject<Foo, IFoo, IBar, ComVia<IUnknown, IFoo>>.
template <class I, class Path>
struct ComVia {};

namespace detail {
template <class Entry>
struct ComEntry {
  using Interface = Entry;
  using Path = Entry;
};
template <class I, class Path_>
struct ComEntry<ComVia<I, Path_>> {
  using Interface = I;
  using Path = Path_;
};
// What a list entry adds as a base: the interface itself, or an empty tag for a ComVia.
template <class Entry>
struct ComBaseFor {
  using Type = Entry;
};
template <class I, class P>
struct ViaTag {};
template <class I, class P>
struct ComBaseFor<ComVia<I, P>> {
  using Type = ViaTag<I, P>;
};
template <class First, class... Rest>
struct FirstOf {
  using Type = First;
};
}  // namespace detail

// Base of concrete objects: reference counting and QueryInterface from the list
// of interfaces. Derived is the concrete class (so every class instantiates its
// own code inside its own library). IUnknown is answered through the first
// listed interface. The count starts at 0; hold new objects in a ComPtr at once
// (MakeCom does that). A class adjusts QueryInterface by overriding
// OnQueryInterface: answer (return S_OK with *ppv set and a reference added),
// refuse (E_NOINTERFACE), forward (return another object's QueryInterface), or
// return S_FALSE to fall back to the list.
template <class Derived, class... Entries>
class ComObject : public detail::ComBaseFor<Entries>::Type... {
  static_assert(sizeof...(Entries) > 0, "ComObject needs at least one interface");

public:
  ComObject() noexcept { ++detail::g_moduleObjects; }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    const HRESULT hook = OnQueryInterface(iid, ppv);
    if (hook != S_FALSE) {
      if (FAILED(hook)) *ppv = nullptr;
      return hook;
    }
    *ppv = nullptr;
    if (FindInList(iid, ppv)) {
      AddRef();
      return S_OK;
    }
    if (iid == IUnknown::kIid) {
      *ppv = GetUnknown();
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t n = --refs_;
    if (n == 0) FinalRelease();
    return n;
  }

  IUnknown* GetUnknown() noexcept {
    using First = typename detail::ComEntry<typename detail::FirstOf<Entries...>::Type>::Path;
    return static_cast<IUnknown*>(static_cast<First*>(this));
  }
  uint32_t RefCount() const noexcept { return refs_.load(); }

protected:
  virtual ~ComObject() { --detail::g_moduleObjects; }

  virtual HRESULT OnQueryInterface(REFIID /*iid*/, void** /*ppv*/) { return S_FALSE; }
  // Called when the last reference goes; the default deletes the object.
  virtual void FinalRelease() { delete this; }

private:
  bool FindInList(REFIID iid, void** ppv) noexcept { return (TryEntry<Entries>(iid, ppv) || ...); }
  template <class Entry>
  bool TryEntry(REFIID iid, void** ppv) noexcept {
    using E = detail::ComEntry<Entry>;
    if (iid != E::Interface::kIid) return false;
    *ppv = static_cast<typename E::Interface*>(static_cast<typename E::Path*>(this));
    return true;
  }

  std::atomic<uint32_t> refs_{0};
};

// Creates a ComObject-derived object held by a ComPtr (count 1).
template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace kv
