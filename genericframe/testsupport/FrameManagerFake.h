#pragma once
// An SDK manager as the frame and its panels see it: the observer side and the processing requests
// of a FakeObserverManager, plus module requests ("Manager.RequestModule(id)",
// "Manager.DestroyModule(id,state passed)"), the DTM's dialog permission
// (ISDKManagerUI::PrivateDialogEnabled, scripted) and the device information (data path and
// language; none, answered E_FAIL, when information is null).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"

namespace kv::gftest {

class FakeDDInformation final
    : public kv::ComObject<FakeDDInformation, ISDKDDInformation, kv::ComVia<ISDKDDInformationBase, ISDKDDInformation>> {
public:
  std::string dataPath, language = "en";
  HRESULT get_LanguageIdentifier(std::string* value) override {
    *value = language;
    return S_OK;
  }
  HRESULT get_ManufacturerID(int32_t*) override { return E_NOTIMPL; }
  HRESULT get_DeviceID(int32_t*) override { return E_NOTIMPL; }
  HRESULT get_DeviceVersion(int32_t*) override { return E_NOTIMPL; }
  HRESULT get_DDLVersion(std::string*) override { return E_NOTIMPL; }
  HRESULT get_CompilationTime(std::string*) override { return E_NOTIMPL; }
  HRESULT get_DataPath(std::string* value) override {
    *value = dataPath;
    return S_OK;
  }
  HRESULT get_DtmDescription(std::string*) override { return E_NOTIMPL; }
  HRESULT get_SystemTag(std::string*) override { return E_NOTIMPL; }
};

class FrameManagerFake final : public kv::ComObject<FrameManagerFake, ISDKManager, ISDKManagerUI> {
public:
  explicit FrameManagerFake(std::shared_ptr<CallLog> log);
  std::shared_ptr<CallLog> log;
  kv::ComPtr<FakeObserverManager> observers;
  kv::ComPtr<RecordingProcessing> processing;
  HRESULT dialogAnswer = S_OK;  // PrivateDialogEnabled's result
  bool dialogEnabled = true;    // ... and its flag
  kv::ComPtr<FakeDDInformation> information;
  // Runs once at the next GetObjectID (a call arriving by nested dispatch while the caller works).
  std::function<void()> duringGetObjectID;

  // ISDKManager
  HRESULT CreateCommunicationObject(ISDKCommServer**) override { return E_NOTIMPL; }
  HRESULT GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer) override {
    return observers->GetObjectObserver(objectId, observer);
  }
  HRESULT RequestModule(const std::string& moduleId, ISDKAsyncStatus* status) override;
  HRESULT DestroyModule(const std::string& moduleId, int32_t* state) override;
  HRESULT get_DDInformation(ISDKDDInformation** value) override;
  HRESULT get_DDProcessing(ISDKDDProcessing** value) override;
  HRESULT GetObjectID(int32_t offline, const std::string& name, ISDKDDObjectID** id) override;
  HRESULT FdtPrint(const std::string&, ISDKAsyncStatus*) override { return E_NOTIMPL; }
  HRESULT Print() override { return E_NOTIMPL; }
  HRESULT GetInstanceRelatedPath(std::string*) override { return E_NOTIMPL; }
  HRESULT GetProjectRelatedPath(std::string*) override { return E_NOTIMPL; }
  HRESULT LockGUI() override { return E_NOTIMPL; }
  HRESULT UnlockGUI() override { return E_NOTIMPL; }
  // ISDKManagerUI
  HRESULT PrivateDialogEnabled(bool* enabled) override;
  HRESULT ErrorMessage(const std::string&, const std::string&) override { return E_NOTIMPL; }
  HRESULT MessageBox(const std::string&, const std::string&, int32_t, int32_t, int32_t, int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT InputBox(const std::string&, const std::string&, const Variant&, int32_t, int32_t, const std::string&,
                   std::string*, int32_t) override {
    return E_NOTIMPL;
  }
  HRESULT ProgressBar(int32_t, const std::string&, int16_t, bool) override { return E_NOTIMPL; }
};

}  // namespace kv::gftest
