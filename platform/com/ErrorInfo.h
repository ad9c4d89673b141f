// The per-thread error record that interface methods leave behind on failure,
// and ISupportErrorInfo, by which an object says which interfaces set it.
#pragma once

#include <optional>
#include <string>

#include "platform/com/ComBase.h"

struct ISupportErrorInfo : IUnknown {
  KV_INTERFACE_ID("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  // S_OK when methods of the interface iid set the error record, else S_FALSE.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

namespace kv {

struct ErrorRecord {
  std::string source;
  std::string description;
  GUID iid{};  // interface whose method failed, GUID_NULL when unknown
};

// Replaces the calling thread's record.
void SetErrorInfo(std::string source, std::string description, const GUID& iid = GUID_NULL);
// Takes the calling thread's record and clears it, as a caller does after a
// failed call. Empty when no record was left.
std::optional<ErrorRecord> GetErrorInfo();
// Reads the record and leaves it in place.
std::optional<ErrorRecord> PeekErrorInfo();
void ClearErrorInfo();

// Sets the record and returns hr, for `return ReportError(E_FAIL, "X", "why");`.
HRESULT ReportError(HRESULT hr, std::string source, std::string description, const GUID& iid = GUID_NULL);

}  // namespace kv
