#pragma once
// The logbook page's pure rules: the 16-bit conversions of the values it reads, the text of an
// entry's time, the layout of the page in twips, the width the last list column fills and the
// elements of the documentation fragment.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kv::logbook {

// A value that does not fit (a 16-bit conversion or the time arithmetic).
class OverflowError : public std::runtime_error {
public:
  OverflowError() : std::runtime_error("Overflow") {}
};

// The value as a signed 16-bit integer; OverflowError outside -32768..32767.
int16_t ToInt16(int32_t value);

// The four time parts of an entry, index 0 to 3.
using EntryTime = std::array<int16_t, 4>;

// total = (p3 * 60 + p2) * 60000 + p0 * 256 + p1 in checked 32-bit arithmetic (OverflowError),
// shown as total / 60 (truncated), ":" and the remainder with at least two digits ("-05" when
// negative): 0, 125, 0, 0 gives "2:05".
std::string FormatEntryTime(const EntryTime& parts);

// Twips per pixel of the page's form.
inline constexpr int kTwipsPerPixel = 15;
int TwipsToPixels(float twips);
float PixelsToTwips(int pixels);

// Designed places and sizes in twips.
inline constexpr float kMinimumWidth = 4815;    // picLogbook's width as designed
inline constexpr float kMargin = 60;            // picHeader's and lstEvents' left
inline constexpr float kButtonBoxWidth = 1095;  // picButtons
inline constexpr float kListTop = 1260;         // lstEvents
inline constexpr float kRefreshWidth = 915, kRefreshHeight = 255;

// Where the resizable parts go for a control of width x height (twips).
struct LogbookLayout {
  float controlWidth = 0;                 // widened to the minimum width
  float pageWidth = 0, pageHeight = 0;    // picLogbook
  float buttonBoxLeft = 0;                // picButtons
  float headerWidth = 0;                  // picHeader
  float listWidth = 0, listHeight = 0;    // lstEvents
  bool listHeightSet = false;             // false: the list keeps its height (a negative one is refused)
  float refreshLeft = 0, refreshTop = 0;  // btRefresh
};
// currentListHeight: the list's height now, kept when the new one would be negative.
LogbookLayout LayoutLogbook(float width, float height, float currentListHeight);

// The width the last column gets when it fills the list: the rest of the list's width beside the
// other columns, never less than its header needs.
int FitLastColumnWidth(int listWidth, int otherColumns, int headerWidth);

// One element of the documentation fragment: <DocumentVariable fdt:name="N" fdt:display="D"
// fdt:descriptor="S"/>, the descriptor only when it is not empty; every value escaped.
std::string DocumentVariableElement(std::string_view name, std::string_view display, std::string_view descriptor);

// The fragment's frame and its fixed texts.
inline constexpr std::string_view kDocumentOpen = "<DocumentVariables fdt:name=\"Logbook\">";
inline constexpr std::string_view kDocumentClose = "</DocumentVariables>";
inline constexpr std::string_view kEntriesDescriptor = "Latest entries on top";

// The descriptor of one entry: "Time: <time>, Status: <ON|OFF>, MessageText:<text>".
std::string EntryDescriptor(std::string_view time, std::string_view status, std::string_view messageText);
// "ON" for any active flag but 0, which is "OFF".
inline const char* StatusText(int32_t active) { return active != 0 ? "ON" : "OFF"; }

}  // namespace kv::logbook
