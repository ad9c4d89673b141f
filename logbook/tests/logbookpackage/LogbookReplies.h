#pragma once
// What a device behind the logbook test package answers for its message texts, and what the
// logbook page makes of the package's entries with those answers: the listed rows and the
// documentation fragment of function 10008. Shared by the page's tests and the container's.

#include <cstdio>
#include <string>
#include <vector>

#include "ddmodel/context/tests/ContextFakes.h"
#include "logbook/tests/logbookpackage/LogbookPackage.h"

namespace logbookpackage {

// A text as the device sends it: padded with blanks to the variable's size, as hex bytes.
inline std::string Reply(const std::string& text) {
  std::string padded = text;
  padded.resize(kMessageSize, ' ');
  std::string hex;
  for (unsigned char c : padded) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X ", c);
    hex += byte;
  }
  hex.pop_back();
  return hex;
}

// The answers to the read commands of messages 7, 12 and -3 (one with XML's special characters).
inline std::vector<contexttest::FakeCommunication::Frame> MessageFrames() {
  return {{107, Reply("High pressure")}, {112, Reply("Sensor \"B\" <2>")}, {97, Reply("Low battery")}};
}

// The rows listed from those answers (number, time, status, message number, text).
inline const std::vector<std::vector<std::string>> kListedRows = {{"1", "2:05", "ON", "7", "High pressure   "},
                                                                  {"2", "4:16", "OFF", "-3", "Low battery     "},
                                                                  {"3", "1000:00", "ON", "12", "Sensor \"B\" <2>  "}};

// The documentation fragment of function 10008 from those answers.
inline constexpr const char kDocumentation[] =
    "<DocumentVariables fdt:name=\"Logbook\">"
    "<DocumentVariable fdt:name=\"Entries\" fdt:display=\"3\" fdt:descriptor=\"Latest entries on top\"/>"
    "<DocumentVariable fdt:name=\"Turn number\" fdt:display=\"2\"/>"
    "<DocumentVariable fdt:name=\"EntryNo_1\" fdt:display=\"7\" "
    "fdt:descriptor=\"Time: 2:05, Status: ON, MessageText:High pressure   \"/>"
    "<DocumentVariable fdt:name=\"EntryNo_2\" fdt:display=\"-3\" "
    "fdt:descriptor=\"Time: 4:16, Status: OFF, MessageText:Low battery     \"/>"
    "<DocumentVariable fdt:name=\"EntryNo_3\" fdt:display=\"12\" "
    "fdt:descriptor=\"Time: 1000:00, Status: ON, MessageText:Sensor &quot;B&quot; &lt;2&gt;  \"/>"
    "</DocumentVariables>";

}  // namespace logbookpackage
