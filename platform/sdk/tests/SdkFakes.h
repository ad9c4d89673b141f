#pragma once
// Test doubles of the SDK type library's caller-side objects: a status object that records every
// call in order, and a protocol data object that keeps what is put into it.

#include <string>
#include <vector>

#include "platform/com/ComBase.h"
#include "platform/sdk/SdkComm.h"
#include "platform/variant/Variant.h"

namespace kv::sdktest {

class RecordingAsyncStatus final : public kv::ComObject<RecordingAsyncStatus, ISDKAsyncStatus> {
public:
  int32_t status = 0;
  std::vector<int32_t> statusHistory;  // every putStatus in order
  std::string errorText;
  Variant workerData, userData, value;
  // Every member called, in order ("putStatus(5)", "SetValue", "SetErrorText(...)", ...).
  std::vector<std::string> calls;

  HRESULT put_WorkerData(const Variant& v) override {
    calls.push_back("put_WorkerData");
    workerData = v;
    return S_OK;
  }
  HRESULT get_WorkerData(Variant* v) override {
    if (!v) return E_POINTER;
    *v = workerData;
    return S_OK;
  }
  HRESULT putStatus(int32_t s) override {
    calls.push_back("putStatus(" + std::to_string(s) + ")");
    status = s;
    statusHistory.push_back(s);
    return S_OK;
  }
  HRESULT getStatus(int32_t* s) override {
    if (!s) return E_POINTER;
    *s = status;
    return S_OK;
  }
  HRESULT SetErrorText(const std::string& t) override {
    calls.push_back("SetErrorText(" + t + ")");
    errorText = t;
    return S_OK;
  }
  HRESULT GetErrorText(std::string* t) override {
    if (!t) return E_POINTER;
    *t = errorText;
    return S_OK;
  }
  HRESULT put_UserData(const Variant& v) override {
    userData = v;
    return S_OK;
  }
  HRESULT get_UserData(Variant* v) override {
    if (!v) return E_POINTER;
    *v = userData;
    return S_OK;
  }
  HRESULT SetValue(const Variant& v) override {
    calls.push_back("SetValue");
    value = v;
    return S_OK;
  }
  HRESULT GetValue(Variant* v) override {
    if (!v) return E_POINTER;
    *v = value;
    return S_OK;
  }
};

class FakeProtocolData final : public kv::ComObject<FakeProtocolData, ISDKProtocolData> {
public:
  int32_t protocolType = 0, slot = 0, index = 0;
  Variant data, responseData, errorCode;

  HRESULT get_ProtocolType(int32_t* v) override { return Get(v, protocolType); }
  HRESULT put_ProtocolType(int32_t v) override { return Put(protocolType, v); }
  HRESULT get_Slot(int32_t* v) override { return Get(v, slot); }
  HRESULT put_Slot(int32_t v) override { return Put(slot, v); }
  HRESULT get_Index(int32_t* v) override { return Get(v, index); }
  HRESULT put_Index(int32_t v) override { return Put(index, v); }
  HRESULT get_Data(Variant* v) override { return Get(v, data); }
  HRESULT put_Data(const Variant& v) override { return Put(data, v); }
  HRESULT get_ResponseData(Variant* v) override { return Get(v, responseData); }
  HRESULT put_ResponseData(const Variant& v) override { return Put(responseData, v); }
  HRESULT get_ErrorCode(Variant* v) override { return Get(v, errorCode); }
  HRESULT put_ErrorCode(const Variant& v) override { return Put(errorCode, v); }

private:
  template <class T>
  static HRESULT Get(T* out, const T& field) {
    if (!out) return E_POINTER;
    *out = field;
    return S_OK;
  }
  template <class T>
  static HRESULT Put(T& field, const T& v) {
    field = v;
    return S_OK;
  }
};

}  // namespace kv::sdktest
