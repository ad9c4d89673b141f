#pragma once
// The language the texts of an apartment are shown in. An apartment is a thread with its own
// message loop (the frame's thread, the SDK module apartment); every library that shows texts on
// it reads this one state, so that the business object, its pages and its container speak the
// same language.

#include <string>

namespace kv {

// A language code as the resource texts know it ("en", "de", "fr"); "en" until set on the thread.
const std::string& ApartmentLanguage();
void SetApartmentLanguage(std::string language);

}  // namespace kv
