// IDtmOnlineDiagnosis: the online compare and the device status while communication is available.

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/fdtxml/OnlineCompare.h"
#include "fdtbusiness/fdtxml/OnlineDiagnosis.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/loop/FiberQueue.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtbusiness {

HRESULT clsFDT12BusinessObject::Compare(std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  if (!IsCommunicationAvailable()) return S_OK;
  return Guarded([&] {
    ComPtr<IDDContext> context = ComponentModel();
    OnlineCompareInput input;
    input.context = context.Get();
    input.information = GetContextObject();
    input.systemTag = systemTag_;
    input.releasing = [this, asked = releaseRequests_] { return releaseRequests_ != asked; };
    ComPtr<IDtmEvents> events = FrameEvents();
    if (events && switches_.compareShowWrongVariables)
      input.report = [&](const std::string& message) {
        kv::IgnoreFailed(events->OnErrorMessage(systemTag_, message), "OnErrorMessage");
      };
    // The device's values are read on a fiber, the loop serving its calls until the compare ended:
    // a frame that waits nested on the DTM meanwhile is not held by the reads.
    kv::RunOnFiberAndWait([&] { *result = OnlineCompare(input); });
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::GetDeviceStatus(std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  if (!IsCommunicationAvailable()) return S_OK;
  return Guarded([&] {
    ComPtr<IDDContext> context = ComponentModel();
    kv::RunOnFiberAndWait([&] { *result = GetDeviceStatusDocument(context.Get()); });
    return S_OK;
  });
}

}  // namespace kv::fdtbusiness
