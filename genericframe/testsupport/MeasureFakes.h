#pragma once
// A text measurer for layout tests: every character is 10 pixels wide (an exact width can be
// scripted per text), and each call is counted.

#include <map>
#include <string>

#include "displaycontrols/dtmobjects/TextMeasure.h"

namespace kv::gftest {

class FakeMeasurer final : public kv::dtm::TextMeasurer {
public:
  std::map<std::string, int32_t> widths;  // scripted widths by text
  int32_t calls = 0;
  int32_t MeasureText(int32_t* width, int32_t* height, const std::string& text) override {
    ++calls;
    auto it = widths.find(text);
    *width = it != widths.end() ? it->second : static_cast<int32_t>(text.size()) * 10;
    if (height) *height = 16;
    return 0;
  }
};

}  // namespace kv::gftest
