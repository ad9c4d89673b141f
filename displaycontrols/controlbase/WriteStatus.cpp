/*
 * Translates write status codes into outcomes and stores the values of one status object. Codes 5
 * and 6 depend on the stored result flag, so SetValue has to come before PutStatus: SetValue with
 * 1 and then code 5 gives Written, but after code 1 has cleared the flag, code 5 gives Failed.
 */
#include "displaycontrols/controlbase/WriteStatus.h"

namespace kv::display {

WriteOutcome ClassifyWriteStatus(int32_t code, bool resultFlag) {
  switch (code) {
    case 1: return WriteOutcome::Reset;
    case -1:
    case 3:
    case 4: return WriteOutcome::Failed;
    case 5:
    case 6: return resultFlag ? WriteOutcome::Written : WriteOutcome::Failed;
    default: return WriteOutcome::None;
  }
}

namespace {

template <class T>
HRESULT CopyOut(const T& from, T* to) {
  if (!to) return E_POINTER;
  *to = from;
  return S_OK;
}

}  // namespace

HRESULT WriteStatusRecord::PutWorkerData(const Variant& value) {
  workerData_ = value;
  return S_OK;
}

HRESULT WriteStatusRecord::GetWorkerData(Variant* value) const { return CopyOut(workerData_, value); }

WriteOutcome WriteStatusRecord::PutStatus(int32_t code) {
  status_ = code;
  const WriteOutcome outcome = ClassifyWriteStatus(code, result_);
  if (outcome == WriteOutcome::Reset) result_ = false;
  return outcome;
}

HRESULT WriteStatusRecord::GetStatus(int32_t* code) const { return CopyOut(status_, code); }

HRESULT WriteStatusRecord::SetErrorText(const std::string& text) {
  errorText_ = text;
  return S_OK;
}

HRESULT WriteStatusRecord::GetErrorText(std::string* text) const { return CopyOut(errorText_, text); }

HRESULT WriteStatusRecord::PutUserData(const Variant& value) {
  userData_ = value;
  return S_OK;
}

HRESULT WriteStatusRecord::GetUserData(Variant* value) const { return CopyOut(userData_, value); }

HRESULT WriteStatusRecord::SetValue(const Variant& value) {
  // Works on a copy because ChangeType converts in place. A failed conversion stores false and
  // still returns S_OK.
  Variant flag = value;
  result_ = SUCCEEDED(flag.ChangeType(VT_BOOL)) && flag.Bool();
  return S_OK;
}

HRESULT WriteStatusRecord::GetValue(Variant* value) const {
  // CopyOut needs the same type on both sides, and here a bool becomes a Variant.
  if (!value) return E_POINTER;
  *value = Variant(result_);
  return S_OK;
}

}  // namespace kv::display
