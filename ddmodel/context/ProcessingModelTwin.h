#pragma once
// The two ends of IDDProcessingModelMarshal's rule (internal to the context server): how each
// parameter of a direct member crosses, on the engine side (EngineTwin) and on the proxy side
// (ProxyTwin). Plain parameters pass as they are. A model-object argument travels as a blob: the
// object-pointer form for ICDDObject, the typed form of its class otherwise, the absent marker for
// null. A result slot travels as a blob slot, the absent marker standing for a null result.

#include <memory>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/WrapperCore.h"
#include "ddmodel/context/Blobs.h"
#include "ddmodel/context/ContextObjects.h"
#include "ddmodel/context/ProcessingModelMarshal.h"
#include "ddmodel/context/TwinModels.h"
#include "ddmodel/foundation/Exceptions.h"

namespace kv::context::twin {

template <class Itf>
inline constexpr bool kObjectPointerForm = std::is_same_v<Itf, ICDDObject>;

template <class T>
inline constexpr bool kIsInterface = std::is_class_v<T>;  // the model interfaces (forward-declared)

// The blob of a model object (the absent marker for null).
template <class Itf>
DDBlob WriteBlob(const kv::automation::ModelOf<Itf>* model) {
  if constexpr (kObjectPointerForm<Itf>) {
    return WriteObjectPtrBlob(model);
  } else {
    CMarshalBuffer buffer;
    buffer.Write(model);
    return buffer.Release();
  }
}

// ---- engine side ------------------------------------------------------------------------------------

template <class D>
struct EngineSlot {
  D value;
  EngineSlot(TwinParam<D> twin, const kv::automation::WrapperLink&) : value(twin) {}
  bool Missing() const { return false; }
  D Direct() { return value; }
  void Finish() {}
};

// An argument: the object rebuilt from its blob, lent to the direct member in a wrapper that fails
// once the call is over.
template <class Itf>
requires kIsInterface<Itf>
struct EngineSlot<Itf*> {
  using Holder = std::conditional_t<kObjectPointerForm<Itf>, std::unique_ptr<CDDObject>,
                                    CMarshalObject<kv::automation::ModelOf<Itf>>>;
  Holder holder;
  kv::ComPtr<Itf> wrapper;

  EngineSlot(const DDBlob& blob, const kv::automation::WrapperLink& lent) {
    if (IsAbsentObjectBlob(blob)) return;
    kv::automation::ModelOf<Itf>* model = nullptr;
    if constexpr (kObjectPointerForm<Itf>) {
      holder = ReadObjectPtrBlob(blob);
      model = holder.get();
    } else {
      holder.Read(blob);
      model = holder.Get();
    }
    if (!model) return;
    wrapper = kv::automation::Wrap<Itf>(model, lent);
    if (!wrapper) throw std::runtime_error("no wrapper for a marshalled argument");
  }
  bool Missing() const { return false; }
  Itf* Direct() { return wrapper.Get(); }
  void Finish() {}
};

// A result: the wrapper the direct member gives, written into the caller's blob.
template <class Itf>
requires kIsInterface<Itf>
struct EngineSlot<Itf**> {
  DDBlob* out;
  kv::ComPtr<Itf> result;

  EngineSlot(DDBlob* slot, const kv::automation::WrapperLink&) : out(slot) {}
  bool Missing() const { return out == nullptr; }
  Itf** Direct() { return result.ReleaseAndGetAddressOf(); }
  void Finish() {
    if (!result) {
      *out = AbsentObjectBlob();
      return;
    }
    auto* model = kv::automation::ArgumentModel(result.Get());
    if (!model) throw std::runtime_error("a result without model object");
    *out = WriteBlob<Itf>(model);
  }
};

// An in/out argument: lent like an argument, written back after the call.
template <class Itf>
struct EngineSlot<Returned<Itf>> {
  DDBlob* inout;
  EngineSlot<Itf*> argument;

  EngineSlot(DDBlob* slot, const kv::automation::WrapperLink& lent)
      : inout(slot), argument(slot ? *slot : AbsentObjectBlob(), lent) {}
  bool Missing() const { return inout == nullptr; }
  Itf* Direct() { return argument.Direct(); }
  void Finish() {
    if (argument.Direct()) *inout = WriteBlob<Itf>(argument.holder.Get());
  }
};

// ---- proxy side -------------------------------------------------------------------------------------

template <class D>
struct ProxySlot {
  D value;
  explicit ProxySlot(D direct) : value(direct) {}
  bool Missing() const { return false; }
  bool Foreign() const { return false; }
  TwinParam<D> Twin() { return value; }
  HRESULT Finish(CWrapperRegistry*) { return S_OK; }
};

template <class Itf>
requires kIsInterface<Itf>
struct ProxySlot<Itf*> {
  DDBlob blob;
  bool foreign = false;

  explicit ProxySlot(Itf* argument) {
    if (!argument) {
      blob = AbsentObjectBlob();
      return;
    }
    auto* model = kv::automation::ArgumentModel(argument);
    if (!model) {
      foreign = true;
      return;
    }
    blob = WriteBlob<Itf>(model);
  }
  bool Missing() const { return false; }
  bool Foreign() const { return foreign; }
  const DDBlob& Twin() { return blob; }
  HRESULT Finish(CWrapperRegistry*) { return S_OK; }
};

// An in/out argument: what comes back is copied into the caller's object.
template <class Itf>
struct ProxySlot<Returned<Itf>> {
  Itf* caller;
  ProxySlot<Itf*> argument;

  explicit ProxySlot(Itf* object) : caller(object), argument(object) {}
  bool Missing() const { return false; }
  bool Foreign() const { return argument.Foreign(); }
  DDBlob* Twin() { return &argument.blob; }
  HRESULT Finish(CWrapperRegistry*) {
    CMarshalObject<kv::automation::ModelOf<Itf>> back;
    if (caller && back.Read(argument.blob)) *kv::automation::ArgumentModel(caller) = *back.Get();
    return S_OK;
  }
};

template <class Itf>
requires kIsInterface<Itf>
struct ProxySlot<Itf**> {
  Itf** out;
  DDBlob blob;

  explicit ProxySlot(Itf** slot) : out(slot) {}
  bool Missing() const { return out == nullptr; }
  bool Foreign() const { return false; }
  DDBlob* Twin() { return &blob; }
  // A copy of the result, owned by its wrapper through the registry (null for the absent marker).
  HRESULT Finish(CWrapperRegistry* registry) {
    if (blob.empty() || IsAbsentObjectBlob(blob)) {
      *out = nullptr;
      return S_OK;
    }
    if constexpr (kObjectPointerForm<Itf>) {
      return HandOut<ICDDObject>(ReadObjectPtrBlob(blob).release(), registry, out);
    } else {
      CMarshalObject<kv::automation::ModelOf<Itf>> holder;
      holder.Read(blob);
      return HandOut<Itf>(holder.Take().release(), registry, out);
    }
  }
};

}  // namespace kv::context::twin

namespace kv::context {

template <class... D>
HRESULT EngineTwin(IDDProcessingModel* direct, CWrapperRegistry* registry,
                   HRESULT (IDDProcessingModel::*member)(DirectParam<D>...), TwinParam<D>... args) {
  try {
    kv::ComPtr<CWrapperGuard> lending = CWrapperGuard::Token();
    const kv::automation::WrapperLink lent{kv::ComPtr<CWrapperRegistry>(registry), nullptr, lending};
    std::tuple<twin::EngineSlot<D>...> cells{twin::EngineSlot<D>(args, lent)...};
    if (std::apply([](auto&... s) { return (s.Missing() || ...); }, cells)) return E_POINTER;
    const HRESULT hr = std::apply([&](auto&... s) { return (direct->*member)(s.Direct()...); }, cells);
    lending->Revoke();
    if (SUCCEEDED(hr)) std::apply([](auto&... s) { (s.Finish(), ...); }, cells);
    return hr;
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

template <class... D>
HRESULT ProxyTwin(IDDProcessingModelMarshal* engineSide, CWrapperRegistry* registry,
                  HRESULT (IDDProcessingModelMarshal::*member)(TwinParam<D>...), DirectParam<D>... args) {
  if (!engineSide) return E_FAIL;
  try {
    std::tuple<twin::ProxySlot<D>...> cells{twin::ProxySlot<D>(args)...};
    if (std::apply([](auto&... s) { return (s.Missing() || ...); }, cells)) return E_POINTER;
    if (std::apply([](auto&... s) { return (s.Foreign() || ...); }, cells)) return E_INVALIDARG;
    const HRESULT hr = std::apply([&](auto&... s) { return (engineSide->*member)(s.Twin()...); }, cells);
    if (FAILED(hr)) return hr;
    HRESULT finished = S_OK;
    std::apply([&](auto&... s) { ((finished = SUCCEEDED(finished) ? s.Finish(registry) : finished), ...); }, cells);
    return finished;
  } catch (...) {
    TraceCaughtFailure();
    return E_FAIL;
  }
}

}  // namespace kv::context
