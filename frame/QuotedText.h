#pragma once
// A text in double quotes, as the event log prints it and the project file stores it: a quote or
// a backslash escaped with a backslash, \r \n \t, other control bytes as \xHH; every other byte
// as it is.

#include <optional>
#include <string>
#include <string_view>

namespace kv::frame {

std::string QuoteText(std::string_view text);
// Reads a quoted text from the start of `in` and removes it from `in`; nullopt (in unchanged) for
// a missing quote, an unknown escape or a control byte that is not escaped.
std::optional<std::string> TakeQuotedText(std::string_view& in);

}  // namespace kv::frame
