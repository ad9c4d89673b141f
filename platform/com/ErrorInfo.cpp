/*
 * Keeps at most one error record per thread; a new report replaces the old one, and a reader
 * either takes the record or copies it.
 */
#include "platform/com/ErrorInfo.h"

namespace kv {
namespace {
thread_local std::optional<ErrorRecord> t_record;
}

void SetErrorInfo(std::string source, std::string description, const GUID& iid) {
  t_record = ErrorRecord{std::move(source), std::move(description), iid};
}

std::optional<ErrorRecord> GetErrorInfo() {
  std::optional<ErrorRecord> r = std::move(t_record);
  // A moved-from optional still holds a value, so without the reset a second read would return an
  // emptied record.
  t_record.reset();
  return r;
}

std::optional<ErrorRecord> PeekErrorInfo() { return t_record; }

void ClearErrorInfo() { t_record.reset(); }

HRESULT ReportError(HRESULT hr, std::string source, std::string description, const GUID& iid) {
  SetErrorInfo(std::move(source), std::move(description), iid);
  return hr;
}

}  // namespace kv
