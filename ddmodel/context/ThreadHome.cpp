/*
 * Reads the wait limit for cross-thread calls and runs a call on an object's home thread,
 * translating each outcome other than Done into E_FAIL with an error record.
 */
#include "ddmodel/context/ThreadHome.h"

#include "ddmodel/context/Context.h"
#include "platform/com/ErrorInfo.h"
#include "platform/registry/Registry.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::context {

namespace {
constexpr const char kSource[] = "KvDdModel";
}  // namespace

uint32_t MarshalTimeout() {
  try {
    // A missing value and a throwing registry read both fall through to the default; a stored 0 is
    // returned as it is.
    if (auto ms = kv::CurrentRegistry().GetDword(HKEY_LOCAL_MACHINE, kEddKey, "MarshalTimeout")) return *ms;
  } catch (...) {
    kv::IgnoreFailure();
  }
  return kDefaultMarshalTimeout;
}

HRESULT CThreadHome::Invoke(std::function<void()> call) const {
  const kv::InvokeResult how = kv::Invoke(m_Endpoint, std::move(call), m_Timeout);
  return how == kv::InvokeResult::Done ? S_OK : Failure(how);
}

HRESULT CThreadHome::Failure(kv::InvokeResult how) const {
  // The HRESULT is the same either way; only the record's text tells a timeout from an ended
  // thread.
  if (how == kv::InvokeResult::TimedOut)
    return kv::ReportError(
        E_FAIL, kSource, "The thread of the called object did not answer within " + std::to_string(m_Timeout) + " ms.");
  return kv::ReportError(E_FAIL, kSource, "The thread of the called object has ended.");
}

}  // namespace kv::context
