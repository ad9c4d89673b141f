#pragma once
// The two readers behind ParseRequest, for its tests and fuzz target: ParseRequest tries the
// canonical form first and reads every other document with the XML parser.

#include <optional>
#include <string>
#include <string_view>

#include "devicesim/Transmitter.h"

namespace kv::devicesim::detail {

// A request in exactly the form the DTM writes (WriteRequest's, optionally ending with CR LF),
// recognised by plain text matching: numbers in digits only, the communication reference of
// letters, digits and "-_.:" only, byteArray of hex digits only. Anything else is nullopt (no
// reason given), and so is every document the XML reader would refuse.
std::optional<Request> ParseCanonicalRequest(std::string_view document);
// ParseRequest through the XML parser, for every document.
std::optional<Request> ParseRequestXml(std::string_view document, std::string& why);

}  // namespace kv::devicesim::detail
