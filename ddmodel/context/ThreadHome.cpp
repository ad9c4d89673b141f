#include "ddmodel/context/ThreadHome.h"

#include "ddmodel/context/Context.h"
#include "platform/com/ErrorInfo.h"
#include "platform/registry/Registry.h"

namespace kv::context {

namespace {
constexpr const char kSource[] = "KvDdModel";
}  // namespace

uint32_t MarshalTimeout() {
  try {
    if (auto ms = kv::CurrentRegistry().GetDword(HKEY_LOCAL_MACHINE, kEddKey, "MarshalTimeout")) return *ms;
  } catch (...) {
  }
  return kDefaultMarshalTimeout;
}

HRESULT CThreadHome::Invoke(std::function<void()> call) const {
  const uint32_t timeout = m_Timeout;
  switch (kv::Invoke(m_Endpoint, std::move(call), timeout)) {
    case kv::InvokeResult::Done:
      return S_OK;
    case kv::InvokeResult::Ended:
      return kv::ReportError(E_FAIL, kSource, "The thread of the called object has ended.");
    case kv::InvokeResult::TimedOut:
      break;
  }
  return kv::ReportError(E_FAIL, kSource,
                         "The thread of the called object did not answer within " + std::to_string(timeout) + " ms.");
}

}  // namespace kv::context
