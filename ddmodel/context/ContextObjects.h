#pragma once
// What the context's automation objects share (internal to the context server): running a member
// against the engine guard, and handing new model objects out in owning wrappers.

#include <memory>
#include <utility>

#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/foundation/Exceptions.h"
#include "platform/com/ComBase.h"

namespace kv::context {

// Runs a member: E_FAIL once the guard failed (the engine is gone) and for any exception.
template <class Work>
HRESULT Guarded(const kv::ComPtr<CWrapperGuard>& alive, Work&& work) noexcept {
  if (alive && !alive->Valid()) return E_FAIL;
  try {
    return work();
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

// Hands a new model object (owned by the caller until now) out in a wrapper that owns it through
// the registry; a null object gives a null result.
template <class Itf>
HRESULT HandOut(kv::automation::ModelOf<Itf>* object, CWrapperRegistry* registry, Itf** out) {
  std::unique_ptr<kv::automation::ModelOf<Itf>> owned(object);
  if (!owned) {
    *out = nullptr;
    return S_OK;
  }
  kv::ComPtr<Itf> wrapper = kv::automation::Wrap<Itf>(
      owned.get(), kv::automation::WrapperLink{kv::ComPtr<CWrapperRegistry>(registry), owned.get(), nullptr});
  if (!wrapper) return E_FAIL;
  owned.release();
  *out = wrapper.Detach();
  return S_OK;
}

}  // namespace kv::context
