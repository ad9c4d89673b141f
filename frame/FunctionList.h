#pragma once
// The DTM's function document as the frame reads it: the functions it lists with their flags, what
// a frame offers of them, and the frame's own names of the FDT standard functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::frame {

// One entry of the DTM's function document.
struct FrameFunction {
  std::string id;
  std::string name;
  std::string progId;      // the control's ProgID; empty: the function has no control
  bool hidden = false;     // hidden="1": a frame does not offer it
  bool enabled = true;     // enabled="0": offered, but it cannot start now
  bool separator = false;  // separator="1": a divider of the list, no function
  bool hasGui = true;      // hasGUI="0": no user interface; a frame invokes it
};

// Every element of a GetFunctions document with a functionId attribute, separators included, in
// document order. name: its name attribute, else its first descendant's name or text. The flags
// read "1" or "true" as set and "0" or "false" as clear; a missing or other value keeps the
// default (shown, enabled, no separator, with a user interface).
std::vector<FrameFunction> ParseFunctions(const std::string& document);

// What a frame offers of them: every entry that is neither hidden nor a separator, disabled ones
// included (a frame lists them disabled).
std::vector<FrameFunction> OfferedFunctions(const std::vector<FrameFunction>& functions);

// The entry of a function id: its first entry that is no separator, else its separator; null when
// the list does not name it.
const FrameFunction* FindFunction(const std::vector<FrameFunction>& functions, const std::string& id);

// Why a person may not start the function now by its id: hidden, disabled, a separator, or not in
// the list at all (but for the FDT standard functions 2 to 13, which the frame starts itself, such
// as the online compare); nullopt when it may start. An id listed more than once counts by its
// first entry that is no separator.
std::optional<std::string> WhyNotStartable(const std::vector<FrameFunction>& functions, const std::string& id);

// The functions a frame offers, one a line ("  10007  Trend", disabled ones with "  (disabled)"
// after the name), under a heading, and a last line naming the hidden ones ("hidden: 10001
// Simulation, …") when there are any: kvframe's summary of a function document.
std::string OfferedFunctionsText(const std::vector<FrameFunction>& functions);

// How a person sees a function: its name and id ("Online Parameterize (2)"); the id alone when
// it has no name.
std::string FunctionLabel(const std::string& name, const std::string& id);

// The frame's own name of an FDT standard function (2 "Online Parameterize", 3 "Online Compare"
// … 13 "Adjust Set Value"); empty for any other id. The frame starts some of them itself (the
// online compare), whether or not the DTM lists them.
std::string StandardFunctionName(int32_t functionId);

}  // namespace kv::frame
