#pragma once
// The FDT PROFIBUS DP/V1 read request document (byte-exact template; the reference escaped).

#include <cstdint>
#include <string>

namespace kv::fdtbusiness {

// "<ReadRequest slot=... index=... communicationReference=.../>" in the FDT frame; CR LF after
// the first three lines, none after "</FDT>".
std::string BuildReadRequest(int32_t slot, int32_t index, const std::string& communicationReference);

}  // namespace kv::fdtbusiness

#include <optional>
#include <string_view>
#include <vector>

namespace kv::fdtbusiness {

// A read response as the directory service reads it: the error code of "FDT/ReadResponse"
// (trimmed; hexadecimal, -1 when unreadable, 0 when absent) and the bytes of its
// fdt:CommunicationData (nullopt when the document does not parse, has no data element or holds
// no hexadecimal bytes).
struct ReadResponse {
  int32_t errorCode = 0;
  std::optional<std::vector<uint8_t>> data;
};
ReadResponse ParseReadResponse(std::string_view document);

}  // namespace kv::fdtbusiness
