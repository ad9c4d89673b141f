/*
 * Implements the client-thread proxy by two routes. Members listed in the twin table get generated
 * bodies that hand the arguments to ProxyTwin, which works through the blob interface. The rest
 * query the engine side for the direct interface and forward their arguments unconverted. Both
 * routes ask EngineSide() afresh on each call, so nothing is cached here.
 */
#include "ddmodel/context/ProcessingModelMarshal.h"

#include "ddmodel/context/ProcessingModelTwin.h"
#include "platform/variant/Variant.h"

// The parentheses around types complete the macro call: for get_Array, n = 3 pastes to
// KV_TWIN_DIRECT_3(...), giving p1 to p3. ProxyTwin gets the unmapped types, since only Returned<>
// tells ExecuteTransaction's in/out transaction from a plain argument.
#define KV_DEFINE_PROXY_TWIN(twin, direct, n, types)                                                        \
  HRESULT CProcessingModelProxy::direct(KV_TWIN_DIRECT_##n types) {                                         \
    return kv::context::ProxyTwin<KV_TWIN_TYPES types>(EngineSide(), ProxyRegistry(),                       \
                                                       &IDDProcessingModelMarshal::twin, KV_TWIN_ARGS_##n); \
  }
KV_IDDProcessingModelMarshal_MEMBERS(KV_DEFINE_PROXY_TWIN)

    kv::ComPtr<IDDProcessingModel> CProcessingModelProxy::DirectEngineSide() {
  // Null until an engine side exists; the callers turn a null result into E_FAIL.
  IDDProcessingModelMarshal* side = EngineSide();
  return side ? kv::QueryAs<IDDProcessingModel>(side) : nullptr;
}

HRESULT CProcessingModelProxy::get_Modified(bool* modified) {
  // The local ComPtr holds its reference until the forwarded call has returned.
  kv::ComPtr<IDDProcessingModel> side = DirectEngineSide();
  return side ? side->get_Modified(modified) : E_FAIL;
}

HRESULT CProcessingModelProxy::put_Modified(bool modified) {
  kv::ComPtr<IDDProcessingModel> side = DirectEngineSide();
  return side ? side->put_Modified(modified) : E_FAIL;
}

HRESULT CProcessingModelProxy::SerializePersistentData(Variant* buffer) {
  kv::ComPtr<IDDProcessingModel> side = DirectEngineSide();
  return side ? side->SerializePersistentData(buffer) : E_FAIL;
}

// The buffer crosses as the caller's own Variant, by reference, not as a blob.
HRESULT CProcessingModelProxy::DeSerializePersistentData(const Variant& buffer) {
  kv::ComPtr<IDDProcessingModel> side = DirectEngineSide();
  return side ? side->DeSerializePersistentData(buffer) : E_FAIL;
}

HRESULT CProcessingModelProxy::StopUserEdit() {
  kv::ComPtr<IDDProcessingModel> side = DirectEngineSide();
  return side ? side->StopUserEdit() : E_FAIL;
}
