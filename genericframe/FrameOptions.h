#pragma once
// The frame's configuration: values of its init text (bar-enclosed "key=value" entries) and the
// interpretation of every init key and module option, as pure functions with their defaults.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::gframe {

// The value of key in the init text; empty for a missing key or an empty value (both mean default).
std::string GetInitValue(std::string_view initString, std::string_view key);

inline constexpr const char* kDefaultDescriptionFile = "duvove.xml";
inline constexpr const char* kDefaultLocalizedFile = "dianavloc.xml";
inline constexpr int32_t kDefaultMaxMruDisplays = 10;
inline constexpr int32_t kMostMruDisplays = 20;
inline constexpr int32_t kDefaultUIHelpIconIndex = 7;
inline constexpr uint32_t kSystemHeaderColor = 0x1000000;

// Trailing white space, then every trailing separator removed, and one separator appended ("/"
// when the path holds one, else "\").
std::string NormaliseDataPath(std::string_view path);

// `DuvoveName`, `DuvoveLocName`: the file name, or the default when empty.
std::string DescriptionFileName(std::string_view value);
std::string LocalizedFileName(std::string_view value);
// `LockGui`: "all" in any case (no blanks) locks the whole frame.
bool LockGuiAll(std::string_view value);
// `EnableMenuBar`: "disabled" in any case creates no menu bar.
bool MenuBarEnabled(std::string_view value);
// `RequiresOnline`: empty → online; otherwise the leading decimal integer equal to 1.
bool RequiresOnline(std::string_view value);
// `InitialShow…`, `EnableButton…`, `Header…LogoOnTop`: anything but "Disabled" (exact) is on.
bool OptionOn(std::string_view value);
// `MaxMRUdisplays`: one or two digits, above 20 → 20, below 1 → default; otherwise the default.
int32_t MaxMruDisplays(std::string_view value);
// `EnableUIHelpButton`: "enabled" in any case.
bool UIHelpButtonEnabled(std::string_view value);
// `UIHelpButtonIconIndex`: one to four characters read as a decimal integer (no number → 0);
// other lengths → 7.
int32_t UIHelpButtonIconIndex(std::string_view value);
// `HeaderBackgroundColor`: "SYSTEM" (exact) → 0x1000000; hexadecimal first, then decimal; no
// number → 0x1000000.
uint32_t HeaderBackgroundColor(std::string_view value);

}  // namespace kv::gframe
