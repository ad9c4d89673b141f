/*
 * Stands in for the observer side of the SDK manager, so a test can play attribute changes into
 * the code under test. That code asks for an identifier, exchanges it for an object observer,
 * takes an attribute observer by kind, then attaches and enables a call-back. The test reaches the
 * same attribute observer through FakeObserverManager::Observer and fires Notify on it. This works
 * because observers are created once per key and cached, whichever side asks first. The log
 * pointer is passed down at creation, so the lines of all levels land in one sequence.
 */
#include "genericframe/testsupport/ObserverFakes.h"

namespace kv::gftest {

std::string IdText(int32_t offline, const std::string& name) {
  return "id(" + std::to_string(offline) + "," + name + ")";
}

std::string IdText(ISDKDDObjectID* id) {
  if (!id) return "null";
  // The text follows the identifier's present state: one made as (0, "Temp") reads "id(1,Temp)"
  // after put_AccessType(1).
  auto* fake = dynamic_cast<FakeObjectId*>(id);
  return fake ? fake->Text() : "?";
}

HRESULT RecordingObserver::Attach(int32_t callbackId, ISDKObserverCallback* callback, int32_t* handle) {
  if (!handle) return E_POINTER;
  // Handles are not reused after Detach, so a stale one fails with E_INVALIDARG instead of
  // reaching a newer client.
  const int32_t h = nextHandle_++;
  // A new client starts disabled and gets nothing from Notify until Enable is called with its
  // handle.
  clients[h] = Client{callbackId, callback, false};
  *handle = h;
  if (log) log->Add(prefix + ".Attach(" + std::to_string(callbackId) + ")=" + std::to_string(h));
  return S_OK;
}

HRESULT RecordingObserver::Enable(int32_t handle) {
  // Logged before the lookup, so a call with an unknown handle is visible in the log as well.
  // Disable and Detach do the same.
  if (log) log->Add(prefix + ".Enable(" + std::to_string(handle) + ")");
  auto it = clients.find(handle);
  if (it == clients.end()) return E_INVALIDARG;
  it->second.enabled = true;
  return S_OK;
}

HRESULT RecordingObserver::Disable(int32_t handle) {
  if (log) log->Add(prefix + ".Disable(" + std::to_string(handle) + ")");
  auto it = clients.find(handle);
  if (it == clients.end()) return E_INVALIDARG;
  it->second.enabled = false;
  return S_OK;
}

HRESULT RecordingObserver::Detach(int32_t handle) {
  if (log) log->Add(prefix + ".Detach(" + std::to_string(handle) + ")");
  return clients.erase(handle) ? S_OK : E_INVALIDARG;
}

void RecordingObserver::Notify(const Variant& value) {
  // Copy first: a client may detach inside its call-back.
  std::vector<std::pair<int32_t, kv::ComPtr<ISDKObserverCallback>>> targets;
  // The copies hold references, so a call-back stays alive when its client detaches during the
  // round. The list is fixed here: a client detached or disabled meanwhile is still called this
  // time, and one attached meanwhile waits for the next Notify. Clients are called in ascending
  // handle order.
  for (const auto& [handle, client] : clients)
    if (client.enabled) targets.emplace_back(client.callbackId, client.callback);
  for (const auto& [id, callback] : targets) (void)callback->ObserverNotify(id, value);
}

int32_t RecordingObserver::EnabledClients() const {
  int32_t n = 0;
  for (const auto& entry : clients) n += entry.second.enabled ? 1 : 0;
  return n;
}

HRESULT FakeObjectObserver::GetObserver(int32_t kind, ISDKObserver** observer) {
  if (!observer) return E_POINTER;
  if (log) log->Add(idText + ".GetObserver(" + std::to_string(kind) + ")");
  *observer = nullptr;
  // A scripted failure leaves the result null and creates no observer.
  if (FAILED(failGetObserver)) return failGetObserver;
  // The map keeps its own reference, and Detach passes this one to the caller, who has to release
  // it.
  kv::ComPtr<ISDKObserver> made(Observer(kind));
  *observer = made.Detach();
  return S_OK;
}

// Returns a borrowed pointer that the map keeps alive. Asking twice for kind 2 of "id(0,Temp)"
// gives the same observer, whose lines begin with "id(0,Temp).2".
RecordingObserver* FakeObjectObserver::Observer(int32_t kind) {
  kv::ComPtr<RecordingObserver>& slot = observers[kind];
  if (!slot) slot = kv::MakeCom<RecordingObserver>(log, idText + "." + std::to_string(kind));
  return slot.Get();
}

HRESULT FakeObserverManager::GetObjectID(int32_t offline, const std::string& name, ISDKDDObjectID** id) {
  if (!id) return E_POINTER;
  if (log) log->Add("Manager.GetObjectID(" + std::to_string(offline) + "," + name + ")");
  *id = nullptr;
  if (FAILED(failGetObjectID)) return failGetObjectID;
  // Checked after the failure code, so failGetObjectID wins when both are set. The caller sees
  // success with a null identifier.
  if (objectIdWithoutResult) return S_OK;
  // Each call makes a new identifier, but equal offline flag and name still lead to the same
  // object observer.
  kv::ComPtr<ISDKDDObjectID> made = kv::MakeCom<FakeObjectId>(offline, name);
  *id = made.Detach();
  return S_OK;
}

HRESULT FakeObserverManager::GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer) {
  if (!observer) return E_POINTER;
  if (log) log->Add("Manager.GetObjectObserver(" + IdText(objectId) + ")");
  *observer = nullptr;
  if (FAILED(failGetObjectObserver)) return failGetObjectObserver;
  auto* fake = dynamic_cast<FakeObjectId*>(objectId);
  // Null and identifiers of another class both end here, after being logged as "null" or "?".
  if (!fake) return E_INVALIDARG;
  kv::ComPtr<ISDKObjectObserver> made(ObjectObserver(fake->offline, fake->name));
  *observer = made.Detach();
  return S_OK;
}

HRESULT FakeObserverManager::get_DDProcessing(ISDKDDProcessing** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  // Without a processing object set by the test this fails with E_FAIL; the request is not logged
  // either way.
  if (!processing) return E_FAIL;
  kv::ComPtr<ISDKDDProcessing> copy = processing;
  *value = copy.Detach();
  return S_OK;
}

// Creates the entry if needed, so a test can script failGetObserver on it before the code under
// test asks for it.
FakeObjectObserver* FakeObserverManager::ObjectObserver(int32_t offline, const std::string& name) {
  kv::ComPtr<FakeObjectObserver>& slot = objectObservers_[{offline, name}];
  if (!slot) slot = kv::MakeCom<FakeObjectObserver>(log, IdText(offline, name));
  return slot.Get();
}

RecordingObserver* FakeObserverManager::Observer(int32_t offline, const std::string& name, int32_t kind) {
  return ObjectObserver(offline, name)->Observer(kind);
}

HRESULT RecordingProcessing::ExecuteMenuObject(Id menu, Id item, const Variant& value, Sink status) {
  values.push_back(value);
  // ChangeType converts in place, so it works on a copy and value keeps its type for the log. A
  // VT_I4 holding 5 is logged as "3:5"; a value with no text form shows "?" after its type.
  Variant text = value;
  const std::string shown = SUCCEEDED(text.ChangeType(VT_BSTR)) ? text.Bstr() : "?";
  return Log("ExecuteMenuObject(" + IdText(menu) + "," + IdText(item) + "," + std::to_string(value.Type()) + ":" +
             shown + "," + (status ? "status" : "null") + ")");
}

}  // namespace kv::gftest
