#pragma once
// The DTM's function document as the frame reads it: the functions it lists, and the frame's own
// names of the FDT standard functions.

#include <cstdint>
#include <string>
#include <vector>

namespace kv::frame {

// One function of the DTM's function document.
struct FrameFunction {
  std::string id;
  std::string name;
  std::string progId;  // the control's ProgID; empty: the function has no control
};

// The functions of a GetFunctions document: every element with a functionId attribute that is no
// separator (separator="1"), in document order (name: its name attribute, else its first
// descendant's name or text).
std::vector<FrameFunction> ParseFunctions(const std::string& document);

// The frame's own name of an FDT standard function (2 "Online Parameterize", 3 "Online Compare"
// … 13 "Adjust Set Value"); empty for any other id. The frame starts some of them itself (the
// online compare), whether or not the DTM lists them.
std::string StandardFunctionName(int32_t functionId);

}  // namespace kv::frame
