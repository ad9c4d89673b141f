#pragma once
// The frame's own texts (its GUI labels) as the reader registers them before it reads the localized
// file, in this order: identifier and English text. A localized file's SDKSTDGUI scope gives a
// language's text for an identifier.

#include <array>
#include <utility>

namespace kv::guixml {

inline constexpr std::array<std::pair<const char*, const char*>, 25> kBuiltInGuiLabels{{
    {"naviColumnHeadLabel", "Label"},
    {"naviColumnHeadValue", "Value"},
    {"naviColumnHeadUnit", "Unit"},
    {"toolInfoRanges", "Ranges:"},
    {"toolInfoRange", "Range:"},
    {"toolInfoRangeTo", "up to "},
    {"toolInfoRangeRest", " characters allowed"},
    {"toolInfoPressEnter", "Press Enter to confirm"},
    {"toolInfoOutOfRange", "Out of range."},
    {"toolInfoInvalidCharacter", "Invalid character"},
    {"toolInfoCharactersAllowed", "0..9, A..Z are allowed"},
    {"toolInfoDateFormat", "Format: DD.MM.YYYY (Year 1900 .. 2155)"},
    {"toolInfoStateErrorText", "Error: "},
    {"toolInfoStateErrorCode", "Error code: "},
    {"toolBarToggleTree", "toggle the tree window"},
    {"toolBarToggleHeader", "toggle the header window"},
    {"toolBarTogglePictures", "toggle pictures in display"},
    {"toolBarDtmHelp", "start DTM help"},
    {"toolBarUIHelp", "start user interface help"},
    {"navBarGoHome", "Go home"},
    {"navBarGoStart", "goto start"},
    {"navBarGoBack", "one step back"},
    {"navBarGoForward", "one step forward"},
    {"navBarGoLast", "goto last step"},
    {"navBarCloseButton", "Close"},
}};

}  // namespace kv::guixml
