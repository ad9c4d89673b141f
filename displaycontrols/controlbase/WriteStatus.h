#pragma once
// The outcome of a value control's write, as the DD processing reports it through the control's own
// status object, and the plain store behind that status object. The enumeration, button and edit
// controls forward their ISDKAsyncStatus members to one WriteStatusRecord each.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"
#include "platform/variant/Variant.h"

namespace kv::display {

// What a status code means for a pending write: 1 resets the record; 3, 4 and -1 fail; 5 and 6
// have written when the result flag is set, else failed; any other code asks for no action.
enum class WriteOutcome { None, Reset, Failed, Written };

WriteOutcome ClassifyWriteStatus(int32_t code, bool resultFlag);

// The values of a status object: worker data, status code, error text, user data and the result
// flag that SetValue delivers (the value read as a boolean: non-zero is true, a value that has no
// boolean reading is false). Getters hand out copies; a null out pointer gives E_POINTER.
class WriteStatusRecord {
public:
  HRESULT PutWorkerData(const Variant& value);
  HRESULT GetWorkerData(Variant* value) const;
  // Records the code (1 also clears the result flag) and returns what it means for the write.
  WriteOutcome PutStatus(int32_t code);
  HRESULT GetStatus(int32_t* code) const;
  HRESULT SetErrorText(const std::string& text);
  HRESULT GetErrorText(std::string* text) const;
  HRESULT PutUserData(const Variant& value);
  HRESULT GetUserData(Variant* value) const;
  // Takes the value as the result flag.
  HRESULT SetValue(const Variant& value);
  // The result flag as VT_BOOL.
  HRESULT GetValue(Variant* value) const;

  int32_t Status() const { return status_; }
  bool Result() const { return result_; }

private:
  Variant workerData_;
  int32_t status_ = 0;
  std::string errorText_;
  Variant userData_;
  bool result_ = false;
};

}  // namespace kv::display
