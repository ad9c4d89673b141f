/*
 * Walks the label once, taking a doubled ampersand as one step, so that "&&&File" shows "&File".
 */
#include "platform/text/Mnemonics.h"

namespace kv {

std::string StripMnemonics(const std::string& label) {
  std::string shown;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] != '&') {
      shown += label[i];
    } else if (i + 1 < label.size() && label[i + 1] == '&') {
      shown += '&';
      ++i;
    }
  }
  return shown;
}

}  // namespace kv
