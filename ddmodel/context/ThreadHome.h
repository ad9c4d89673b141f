#pragma once
// The thread an object of the context server lives on, for the members that other threads may
// call (the blob faces, the context's members a proxy forwards, the proxies' call-throughs): a
// member called on another thread runs on its home thread's loop (kv::Invoke) while the caller
// waits, serving its own loop. The wait is bounded by MarshalTimeout (DWORD, ms, under
// HKEY_LOCAL_MACHINE\SOFTWARE\Brantovaler\EDD, 60000 when missing); a home thread that has ended,
// or that does not answer in time, gives E_FAIL with an error record, and a late answer is
// dropped.
//
// An object made on a thread that serves no endpoint (kv::LoopEndpoint) runs every call where it
// is made, as objects do with MarshalMode 1.

#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/ComBase.h"
#include "platform/loop/CrossThread.h"

namespace kv::context {

inline constexpr uint32_t kDefaultMarshalTimeout = 60000;
// MarshalTimeout from the registry.
uint32_t MarshalTimeout();

class CThreadHome {
public:
  // The calling thread (MarshalTimeout is read once, when the thread serves an endpoint).
  CThreadHome() : m_Endpoint(kv::LoopEndpoint::Current()), m_Timeout(m_Endpoint ? MarshalTimeout() : 0) {}

  bool IsHere() const { return !m_Endpoint || m_Endpoint->IsHere(); }
  // Runs call at home and waits for it: S_OK when it ran, else E_FAIL with an error record.
  HRESULT Invoke(std::function<void()> call) const;
  // E_FAIL with the error record of a call that did not finish.
  HRESULT Failure(kv::InvokeResult how) const;
  const std::shared_ptr<kv::LoopEndpoint>& Endpoint() const { return m_Endpoint; }
  uint32_t Timeout() const { return m_Timeout; }

private:
  std::shared_ptr<kv::LoopEndpoint> m_Endpoint;
  uint32_t m_Timeout;
};

// How one parameter of a member crosses: a value or an interface pointer as it is (copied into
// the call), a reference to const as a copy, any other pointer as a result slot: a copy of what it
// points to travels in and is written back when the call finished in time.
template <class T>
struct HomeSlot {
  using Stored = std::decay_t<T>;
  static Stored Keep(T value) { return Stored(value); }
  static T Pass(Stored& stored) { return stored; }
  static void Back(T, Stored&) {}
};
template <class U>
requires(!std::is_base_of_v<IUnknown, U> && !std::is_const_v<U>) struct HomeSlot<U*> {
  using Stored = std::optional<U>;
  static Stored Keep(U* slot) { return slot ? Stored(*slot) : std::nullopt; }
  static U* Pass(Stored& stored) { return stored ? &*stored : nullptr; }
  static void Back(U* slot, Stored& stored) {
    if (slot && stored) *slot = std::move(*stored);
  }
};

// Calls self->*member(args...) on the home thread (see above); self is kept alive by the call.
template <class Itf, class... T>
HRESULT CallAtHome(const CThreadHome& home, Itf* self, HRESULT (Itf::*member)(T...), std::type_identity_t<T>... args) {
  auto stored = std::make_shared<std::tuple<typename HomeSlot<T>::Stored...>>(HomeSlot<T>::Keep(args)...);
  auto answer = std::make_shared<HRESULT>(E_FAIL);
  kv::ComPtr<Itf> keep(self);
  const HRESULT hr = home.Invoke([keep, member, stored, answer] {
    *answer = std::apply([&](auto&... cells) { return (keep.Get()->*member)(HomeSlot<T>::Pass(cells)...); }, *stored);
  });
  if (FAILED(hr)) return hr;
  [&]<size_t... I>(std::index_sequence<I...>) { (HomeSlot<T>::Back(args, std::get<I>(*stored)), ...); }
  (std::index_sequence_for<T...>{});
  return *answer;
}

// Runs work(cells...) at home while `keep` holds the object: the work gets copies of the result
// cells (taken before the call) and fills them; they are copied back when it finished in time.
// The work must own what it uses (capture by value).
template <class Work, class... Outs>
HRESULT RunAtHome(const CThreadHome& home, kv::ComPtr<IUnknown> keep, Work work, Outs*... outs) {
  kv::InvokeResult how = kv::InvokeResult::Done;
  const HRESULT hr = kv::InvokeWithResults(
      home.Endpoint(), home.Timeout(), E_FAIL, &how,
      [keep = std::move(keep), work = std::move(work)](Outs&... cells) mutable { return work(cells...); }, outs...);
  return how == kv::InvokeResult::Done ? hr : home.Failure(how);
}

}  // namespace kv::context

// First line of a member that other threads may call: on another thread, the member runs at home.
#define KV_AT_HOME(home, Itf, member, ...)                                                                      \
  do {                                                                                                          \
    if (!(home).IsHere())                                                                                       \
      return kv::context::CallAtHome((home), static_cast<Itf*>(this), &Itf::member __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)
