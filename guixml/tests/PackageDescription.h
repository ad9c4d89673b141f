#pragma once
// The device's user-interface description and localized file as the device package gives them:
// the modules of the online (20000) and offline (20001) parameter functions, one menu declaration
// per package menu and one parameter display per page, the declarations of what they name, the
// header, and the package's English (and, where it has them, German) texts. data/KvDevicePackage/
// holds what this writes; the data test checks the files against it and against the package.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kv::guixml::testing {

struct PackageModule {
  const char* id;
  int32_t function;
  std::vector<int32_t> roots;  // the package menus shown as its root menus
  const char* icon;
};

// The modules and the package menus left out of them.
const std::vector<PackageModule>& PackageModules();
const std::set<int32_t>& LeftOutItems();

std::string PackageDescriptionText();
std::string PackageLocalizedText();

// The text of one language of a multilingual package text ("English  |de|German  |fr|..."):
// the default part for "", else the part of that code; blanks at the end dropped. Empty when the
// text has no part for the code.
std::string LanguagePart(const char* text, const std::string& code);

// The display declared for a page menu.
std::string DisplayIdOf(const std::string& menuName);

}  // namespace kv::guixml::testing
