/*
 * Puts a thin layer between a caller and a real package information object. Each getter either
 * passes the call to the inner object or, for the menu entries, the data folder and the device
 * name, first looks into a set of overrides shared with the test. The overrides are consulted at
 * every call and not copied, so a test that keeps its own pointer can change an answer after the
 * object has been installed.
 */
#pragma once
// Test double: an IDDInformation that forwards to a real one and answers differently where a
// test says so: standard menu entries, the data folder (or a failure to give it) and the device
// name. Shared by the business object's tests and the layers above that need a model with other
// package information.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"

namespace kv::fdtbusiness::testsupport {

// Left at its defaults, this changes nothing and every call reaches the inner object.
struct InformationOverrides {
  // Keyed by the standard menu's number. Being present is what counts, so an empty string here is
  // a real answer, unlike in the two text fields below.
  std::map<int32_t, std::string> menuEntries;
  std::string dataPath;            // empty: the package's
  HRESULT dataPathFailure = S_OK;  // a failure get_DataPath answers instead (S_OK: none)
  std::string deviceName;          // empty: the package's
};

class OverridingInformation final : public kv::ComObject<OverridingInformation, IDDInformation> {
public:
  // Both pointers are used without a test and so must not be null.
  OverridingInformation(kv::ComPtr<IDDInformation> inner, std::shared_ptr<const InformationOverrides> overrides)
      : inner_(std::move(inner)), overrides_(std::move(overrides)) {}
  HRESULT get_EDDType(i_enumBusType* v) override { return inner_->get_EDDType(v); }
  HRESULT get_ManufacturerID(int32_t* v) override { return inner_->get_ManufacturerID(v); }
  HRESULT get_ManufacturerIconID(int32_t* v) override { return inner_->get_ManufacturerIconID(v); }
  HRESULT get_ManufacturerLogoID(int32_t* v) override { return inner_->get_ManufacturerLogoID(v); }
  HRESULT get_ManufacturerName(std::string* v) override { return inner_->get_ManufacturerName(v); }
  HRESULT get_DeviceID(int32_t* v) override { return inner_->get_DeviceID(v); }
  HRESULT get_DeviceIconID(int32_t* v) override { return inner_->get_DeviceIconID(v); }
  HRESULT get_DeviceIconImage(int32_t* v) override { return inner_->get_DeviceIconImage(v); }
  HRESULT get_DeviceName(std::string* v) override {
    // An empty override cannot be told from none, so a test cannot use it to simulate a device
    // without a name.
    if (overrides_->deviceName.empty()) return inner_->get_DeviceName(v);
    *v = overrides_->deviceName;
    return S_OK;
  }
  HRESULT get_DeviceDescription(std::string* v) override { return inner_->get_DeviceDescription(v); }
  HRESULT get_DeviceVersion(int32_t* v) override { return inner_->get_DeviceVersion(v); }
  HRESULT get_ExternalHelpFile(std::string* v) override { return inner_->get_ExternalHelpFile(v); }
  HRESULT get_StandardMenuEntry(i_enumStandardMenu m, std::string* v) override {
    // An entry that is found answers alone, and the inner object is not asked.
    if (auto it = overrides_->menuEntries.find(m); it != overrides_->menuEntries.end()) {
      *v = it->second;
      return S_OK;
    }
    return inner_->get_StandardMenuEntry(m, v);
  }
  HRESULT get_AdditionalMenuEntryList(std::string* v) override { return inner_->get_AdditionalMenuEntryList(v); }
  HRESULT get_AdditionalMenuEntry(const std::string& n, std::string* v) override {
    return inner_->get_AdditionalMenuEntry(n, v);
  }
  HRESULT get_StandardAttributeName(i_enumStandardAttributeName n, std::string* v) override {
    return inner_->get_StandardAttributeName(n, v);
  }
  HRESULT get_DataPath(std::string* v) override {
    // The failure takes precedence over a folder that is also set, and the output stays untouched.
    // Only failing codes count; another success code would be ignored.
    if (FAILED(overrides_->dataPathFailure)) return overrides_->dataPathFailure;
    if (overrides_->dataPath.empty()) return inner_->get_DataPath(v);
    *v = overrides_->dataPath;
    return S_OK;
  }
  HRESULT get_ServerName(std::string* v) override { return inner_->get_ServerName(v); }
  HRESULT get_CompilerVersion(std::string* v) override { return inner_->get_CompilerVersion(v); }
  HRESULT get_ProductVersion(std::string* v) override { return inner_->get_ProductVersion(v); }
  HRESULT get_DDLVersion(std::string* v) override { return inner_->get_DDLVersion(v); }
  HRESULT get_CompilationTime(std::string* v) override { return inner_->get_CompilationTime(v); }
  HRESULT get_TechnicalDescription(std::string* v) override { return inner_->get_TechnicalDescription(v); }
  HRESULT get_OwedItems(std::vector<PackageOwedItem>* v) override { return inner_->get_OwedItems(v); }

private:
  kv::ComPtr<IDDInformation> inner_;
  // Const on this side only: the wrapper reads the overrides, and the test may still hold a
  // pointer through which it changes them.
  std::shared_ptr<const InformationOverrides> overrides_;
};

}  // namespace kv::fdtbusiness::testsupport
