#pragma once
// clsDiagnosis ("KvFdtBusiness.clsDiagnosis"): the offline compare of two DTMs' data sets. It
// holds both object-model contexts and one compare menu of each from InitCompare to
// ReleaseCompare, and compares the variables of each menu with the other model's, in both
// directions; the first difference ends the compare and, when an event sink is set, is reported
// to the frame. The container's compare page reads both models and menus from it.
//
// Verify: whether every variable of a DTM's upload menu holds a legal value.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/ComBase.h"

struct IDDContext;
struct IDDInformation;
struct ICDDMenu;
struct IDtmEvents;

namespace kv::fdtbusiness {

struct IDiagnosisComponent : IUnknown {
  KV_INTERFACE_ID("{5E2B9C41-7D3A-4F86-9B12-C4A0E8D37F65}");
  virtual HRESULT get_SystemTag(std::string* tag) = 0;
  // *equal: both data sets agree.
  virtual HRESULT Compare(bool* equal) = 0;
  virtual HRESULT InitCompare(const std::string& systemTag, IDDContext* model1, IDDContext* model2, ICDDMenu* menu1,
                              ICDDMenu* menu2) = 0;
  virtual HRESULT ReleaseCompare() = 0;
  // Index 0 the first model or menu, 1 the second, any other index null.
  virtual HRESULT get_ComponentModel(int32_t index, IDDContext** model) = 0;
  virtual HRESULT get_UploadMenu(int32_t index, ICDDMenu** menu) = 0;
  // The frame's sink for difference messages; null: no messages.
  virtual HRESULT putref_DtmEvents(IDtmEvents* events) = 0;

protected:
  ~IDiagnosisComponent() = default;
};

[[gnu::visibility("hidden")]] inline constexpr CLSID kDiagnosisClassId =
    MakeGuid("{A3C6D0E2-58B1-4E7F-8D29-6F1B4C93E0A7}");
inline constexpr const char* kDiagnosisProgId = "KvFdtBusiness.clsDiagnosis";

HRESULT CreateDiagnosis(IUnknown* outer, REFIID iid, void** ppv);

// The compare menu of a model: standard menu 5, else 0, from the offline data set; null when
// neither resolves to a menu. Model failures raise AutomationError.
ComPtr<ICDDMenu> OfflineCompareMenu(IDDContext* context, IDDInformation* information);

struct VerifySettings {
  int32_t verifyMode = 1;
  // Report each failing variable and go on; otherwise stop at the first.
  bool showInvalidVariables = false;
};
// The verify of a model's upload menu (standard menu 0): false when the menu does not resolve or
// a checked variable holds an illegal value; `report` gets "VERIFY FAILED: VARIABLE " + name
// for each failing variable while showInvalidVariables is set. Model failures raise
// AutomationError.
bool VerifyDataSet(IDDContext* context, IDDInformation* information, const VerifySettings& settings,
                   const std::function<void(const std::string&)>& report);

}  // namespace kv::fdtbusiness
