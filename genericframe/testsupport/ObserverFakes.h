#pragma once
// Recording doubles of the SDK manager's observer side and of its processing requests, for the
// DTM objects and the frame's navigation model: every call becomes a line of one shared CallLog.
//
//   FakeObjectId           an object identifier ("id(<offline>,<name>)")
//   RecordingObserver      an attribute observer: Attach hands out handles 1, 2, ... (per
//                          observer), logs "Attach(<kind>,<callbackId>)=<handle>", Enable(h), ...;
//                          Notify() calls every enabled client as the real one does
//   FakeObjectObserver     answers GetObserver(kind) with one RecordingObserver per kind, or a
//                          scripted failure
//   FakeObserverManager    an SDK manager whose GetObjectID / GetObjectObserver log and answer as
//                          scripted; it keeps the object observer per (offline flag, name)
//   RecordingProcessing    the processing requests: logs Execute/ExitMenuObject with the value
//   RecordingCallback      an observer call-back that keeps (callbackId, value) pairs

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdk/SdkComm.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "platform/variant/Variant.h"

namespace kv::gftest {

using kv::sdktest::CallLog;

// "id(<offline>,<name>)".
std::string IdText(int32_t offline, const std::string& name);

class FakeObjectId final : public kv::ComObject<FakeObjectId, ISDKDDObjectID> {
public:
  FakeObjectId(int32_t offline, std::string name) : offline(offline), name(std::move(name)) {}
  int32_t offline;
  std::string name;
  int32_t handle = 0;
  std::string Text() const { return IdText(offline, name); }

  HRESULT put_AccessType(int32_t v) override {
    offline = v;
    return S_OK;
  }
  HRESULT get_AccessType(int32_t* v) override {
    if (!v) return E_POINTER;
    *v = offline;
    return S_OK;
  }
  HRESULT put_ObjectHandle(int32_t v) override {
    handle = v;
    return S_OK;
  }
  HRESULT get_ObjectHandle(int32_t* v) override {
    if (!v) return E_POINTER;
    *v = handle;
    return S_OK;
  }
};

// The text of an identifier made by the fakes ("null" for none, "?" for another object).
std::string IdText(ISDKDDObjectID* id);

class RecordingObserver final : public kv::ComObject<RecordingObserver, ISDKObserver> {
public:
  RecordingObserver(std::shared_ptr<CallLog> log, std::string prefix)
      : log(std::move(log)), prefix(std::move(prefix)) {}
  std::shared_ptr<CallLog> log;
  std::string prefix;  // "<id text>.<kind>"

  struct Client {
    int32_t callbackId = 0;
    kv::ComPtr<ISDKObserverCallback> callback;
    bool enabled = false;
  };
  std::map<int32_t, Client> clients;

  HRESULT Attach(int32_t callbackId, ISDKObserverCallback* callback, int32_t* handle) override;
  HRESULT Enable(int32_t handle) override;
  HRESULT Disable(int32_t handle) override;
  HRESULT Detach(int32_t handle) override;
  // Calls every enabled client with value, as an attribute observer does on a change.
  void Notify(const Variant& value);
  int32_t EnabledClients() const;

private:
  int32_t nextHandle_ = 1;
};

class FakeObjectObserver final : public kv::ComObject<FakeObjectObserver, ISDKObjectObserver> {
public:
  FakeObjectObserver(std::shared_ptr<CallLog> log, std::string idText)
      : log(std::move(log)), idText(std::move(idText)) {}
  std::shared_ptr<CallLog> log;
  std::string idText;
  HRESULT failGetObserver = S_OK;  // a failure code answers every GetObserver
  std::map<int32_t, kv::ComPtr<RecordingObserver>> observers;

  HRESULT GetObserver(int32_t kind, ISDKObserver** observer) override;
  RecordingObserver* Observer(int32_t kind);
};

class FakeObserverManager final : public kv::sdktest::SdkManagerStub<FakeObserverManager> {
public:
  explicit FakeObserverManager(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  std::shared_ptr<CallLog> log;
  HRESULT failGetObjectID = S_OK;      // answered instead of an identifier
  bool objectIdWithoutResult = false;  // S_OK without an identifier
  HRESULT failGetObjectObserver = S_OK;
  kv::ComPtr<ISDKDDProcessing> processing;  // what get_DDProcessing answers

  HRESULT GetObjectID(int32_t offline, const std::string& name, ISDKDDObjectID** id) override;
  HRESULT GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer) override;
  HRESULT get_DDProcessing(ISDKDDProcessing** value) override;
  // The object observer of (offline flag, name), made on first use.
  FakeObjectObserver* ObjectObserver(int32_t offline, const std::string& name);
  // The attribute observer of kind for (offline flag, name).
  RecordingObserver* Observer(int32_t offline, const std::string& name, int32_t kind);

private:
  std::map<std::pair<int32_t, std::string>, kv::ComPtr<FakeObjectObserver>> objectObservers_;
};

class RecordingProcessing final : public kv::ComObject<RecordingProcessing, ISDKDDProcessing> {
public:
  explicit RecordingProcessing(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  std::shared_ptr<CallLog> log;
  std::vector<Variant> values;  // every value of ExecuteMenuObject
  HRESULT enterResult = S_OK;   // what EnterMenuObject answers after logging

  HRESULT EditDisplay(Id, Sink) override { return Log("EditDisplay"); }
  HRESULT EditDisplayObject(Id, Id, Sink) override { return Log("EditDisplayObject"); }
  HRESULT ExecuteEditDisplayObject(Id, Id, const Variant&, Sink) override { return Log("ExecuteEditDisplayObject"); }
  HRESULT ExitEditDisplayObject(Id, Id, Sink) override { return Log("ExitEditDisplayObject"); }
  HRESULT ExitEditDisplay(Id, Sink) override { return Log("ExitEditDisplay"); }
  HRESULT StartMenu(Id menu, Sink) override { return Log("StartMenu(" + IdText(menu) + ")"); }
  HRESULT EnterMenuObject(Id menu, Id item, Sink) override {
    (void)Log("EnterMenuObject(" + IdText(menu) + "," + IdText(item) + ")");
    return enterResult;
  }
  HRESULT ExecuteMenuObject(Id menu, Id item, const Variant& value, Sink status) override;
  HRESULT ExitMenuObject(Id menu, Id item, Sink status) override {
    return Log("ExitMenuObject(" + IdText(menu) + "," + IdText(item) + "," + (status ? "status" : "null") + ")");
  }
  HRESULT ExitMenu(Id menu, Sink) override { return Log("ExitMenu(" + IdText(menu) + ")"); }
  HRESULT StartWriteAsOne(Id, Sink) override { return Log("StartWriteAsOne"); }
  HRESULT EnterWriteAsOneObject(Id, Id, Sink) override { return Log("EnterWriteAsOneObject"); }
  HRESULT ExecuteWriteAsOneObject(Id, Id, const Variant&, Sink) override { return Log("ExecuteWriteAsOneObject"); }
  HRESULT ExitWriteAsOneObject(Id, Id, Sink) override { return Log("ExitWriteAsOneObject"); }
  HRESULT ExitWriteAsOne(Id, Sink) override { return Log("ExitWriteAsOne"); }
  HRESULT StartRecord(Id, Sink) override { return Log("StartRecord"); }
  HRESULT EnterRecordObject(Id, Id, Sink) override { return Log("EnterRecordObject"); }
  HRESULT ExecuteRecordObject(Id, Id, const Variant&, Sink) override { return Log("ExecuteRecordObject"); }
  HRESULT ExitRecordObject(Id, Id, Sink) override { return Log("ExitRecordObject"); }
  HRESULT ExitRecord(Id, Sink) override { return Log("ExitRecord"); }

private:
  HRESULT Log(const std::string& call) {
    if (log) log->Add("Processing." + call);
    return S_OK;
  }
};

class RecordingCallback final : public kv::ComObject<RecordingCallback, ISDKObserverCallback> {
public:
  std::vector<std::pair<int32_t, Variant>> notifications;
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override {
    notifications.emplace_back(callbackId, value);
    return S_OK;
  }
};

}  // namespace kv::gftest
