#pragma once
// The DTM's SDK functions as SDKConf.xml declares them, and the function document's pieces.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::fdtbusiness {

// One GUI entry of SDKConf.xml.
struct clsDTMFunction {
  int32_t FunctionID = 0;
  std::string ID;
  std::string FuncLabel;  // multilingual: English, then "|code|translation" pairs
  bool Printable = false;
  bool RequiresOnline = false;
  std::string Help;
  bool Resizable = true;
  bool Modal = false;
};

// The records of SDKConf.xml's GUI elements (children of the document element), in file order;
// a second record with the same function identifier is dropped. Never fails: a text that does
// not parse gives the records read so far (none).
std::vector<clsDTMFunction> ReadSdkFunctions(std::string_view sdkConf);

// Basic's Val for a flag value: the leading digits (after blanks and a sign) as a number.
bool FlagValue(std::string_view text);

// The text of the function-call document that asks the frame to start a function.
std::string FunctionCallDocument(int32_t functionId);

}  // namespace kv::fdtbusiness
