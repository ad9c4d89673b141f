#pragma once
// clsRegitrySettings (the class name is spelled so): two per-device switches, read when the
// object is initialised or refreshed. A key or value that cannot be read leaves its switch false.

#include <string>

#include "fdtbusiness/shared/RegUtil.h"

namespace kv::fdtbusiness {

class clsRegitrySettings {
public:
  void Initialize(std::string deviceName) {
    deviceName_ = std::move(deviceName);
    RefreshValues();
  }
  void RefreshValues() {
    getExportedVariables_ = ReadSwitch(std::string(RegUtil::kBaseKey) + "Settings", "GetExportedVariables");
    writeNotAvailableVariablesToDevice_ =
        ReadSwitch(std::string(RegUtil::kDtmKey) + "\\" + deviceName_, "WriteNotAvailableVariablesToDevice");
  }
  // Under the device's own key only.
  bool WriteNotAvailableVariablesToDevice() const { return writeNotAvailableVariablesToDevice_; }
  // Under the settings key only.
  bool GetExportedVariables() const { return getExportedVariables_; }

private:
  static bool ReadSwitch(const std::string& keyPath, const std::string& name) {
    Variant value = RegUtil::GetKeyValue(keyPath, name, Variant(int32_t{0}));
    return SUCCEEDED(value.ChangeType(VT_I4)) && value.I4() != 0;
  }

  std::string deviceName_;
  bool writeNotAvailableVariablesToDevice_ = false;
  bool getExportedVariables_ = false;
};

}  // namespace kv::fdtbusiness
