#pragma once
// Labels of the description mark an access key with "&" (menus underline the letter after it);
// "&&" stands for one ampersand. What a label shows where no access key is taken.

#include <string>

namespace kv {

// A label without its mnemonics: single ampersands removed, doubled ones made single.
std::string StripMnemonics(const std::string& label);

}  // namespace kv
