#pragma once
// clsRegitrySettings (the class name is spelled so): the per-device settings of the DTM key that
// are read each time they are needed.

#include <string>

#include "fdtbusiness/shared/RegUtil.h"

namespace kv::fdtbusiness {

class clsRegitrySettings {
public:
  void Initialize(std::string deviceName) { deviceName_ = std::move(deviceName); }
  // The value of that name under the device's key, else the common DTM key, as Boolean (false
  // when missing).
  bool WriteNotAvailableVariablesToDevice() const {
    Variant value = RegUtil::ReadDeviceValue(deviceName_, "WriteNotAvailableVariablesToDevice", Variant(int32_t{0}));
    return SUCCEEDED(value.ChangeType(VT_I4)) && value.I4() != 0;
  }

private:
  std::string deviceName_;
};

}  // namespace kv::fdtbusiness
