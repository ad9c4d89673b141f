/*
 * Plays the SDK manager for tests by recording requests in the shared log and handing observer and
 * object id calls on to a FakeObserverManager. The processing object is shared with that observer
 * fake, so both record through the same one.
 */
#include "genericframe/testsupport/FrameManagerFake.h"

#include <string>

namespace kv::gftest {

FrameManagerFake::FrameManagerFake(std::shared_ptr<CallLog> log)
    : log(log),
      observers(kv::MakeCom<FakeObserverManager>(log)),
      processing(kv::MakeCom<RecordingProcessing>(log)),
      information(kv::MakeCom<FakeDDInformation>()) {
  // Without this link the observer fake would not use the processing object that get_DDProcessing
  // hands out.
  observers->processing = processing;
}

HRESULT FrameManagerFake::RequestModule(const std::string& moduleId, ISDKAsyncStatus* status) {
  log->Add("Manager.RequestModule(" + moduleId + "," + (status ? "status" : "null") + ")");
  return S_OK;
}

HRESULT FrameManagerFake::GetObjectID(int32_t offline, const std::string& name, ISDKDDObjectID** id) {
  // The hook is taken out before it runs, so a nested GetObjectID does not start it again. A
  // moved-from function has no defined content, hence the explicit null.
  if (auto nested = std::move(duringGetObjectID)) {
    duringGetObjectID = nullptr;
    nested();
  }
  return observers->GetObjectID(offline, name, id);
}

HRESULT FrameManagerFake::DestroyModule(const std::string& moduleId, int32_t* state) {
  log->Add("Manager.DestroyModule(" + moduleId + "," + std::to_string(state ? *state : -1) + ")");
  if (state) *state = 4;
  return S_OK;
}

HRESULT FrameManagerFake::get_DDInformation(ISDKDDInformation** value) {
  if (!value) return E_POINTER;
  *value = information.Get();
  // The caller receives a reference of its own and has to release it.
  if (information) information->AddRef();
  return information ? S_OK : E_FAIL;
}

HRESULT FrameManagerFake::get_DDProcessing(ISDKDDProcessing** value) {
  if (!value) return E_POINTER;
  *value = processing.Get();
  if (processing) processing->AddRef();
  return processing ? S_OK : E_FAIL;
}

HRESULT FrameManagerFake::PrivateDialogEnabled(bool* enabled) {
  log->Add("Manager.PrivateDialogEnabled");
  // On a scripted failure the caller's flag stays untouched.
  if (SUCCEEDED(dialogAnswer)) *enabled = dialogEnabled;
  return dialogAnswer;
}

}  // namespace kv::gftest
