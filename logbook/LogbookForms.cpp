// The logbook page's pure rules.
#include "logbook/LogbookForms.h"

#include <algorithm>
#include <cmath>

#include "fdttools/FdtXmlWriter.h"

namespace kv::logbook {

// Turns device values into the page's texts and computes where its parts go, holding no state and
// touching no widget. Values are narrowed to 16 bits first, and the time arithmetic then runs in
// checked 32-bit steps, so a value that is too large ends in OverflowError instead of a wrong
// text. Layout works in twips, and the caller converts to and from pixels.
int16_t ToInt16(int32_t value) {
  if (value < INT16_MIN || value > INT16_MAX) throw OverflowError();
  return static_cast<int16_t>(value);
}

namespace {

int32_t Mul(int32_t a, int32_t b) {
  int32_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw OverflowError();
  return r;
}
int32_t Add(int32_t a, int32_t b) {
  int32_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw OverflowError();
  return r;
}

}  // namespace

std::string FormatEntryTime(const EntryTime& parts) {
  const int32_t minutes = Add(Mul(parts[3], 60), parts[2]);
  // With the other parts 0, parts[3] = 596 still fits (35760 * 60000), while 597 overflows and
  // throws.
  const int32_t total = Add(Add(Mul(minutes, 60000), Mul(parts[0], 256)), parts[1]);
  const int32_t q = total / 60;
  const int32_t r = total - q * 60;
  std::string text = std::to_string(q) + ":";
  // The remainder carries its own sign: a total of -125 gives "-2:-05", and -5 gives "0:-05".
  if (r < 0) text += "-";
  const int32_t digits = r < 0 ? -r : r;
  if (digits < 10) text += "0";
  text += std::to_string(digits);
  return text;
}

// Rounds to the nearest pixel: 1130 twips are 75.33 pixels and become 75.
int TwipsToPixels(float twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
float PixelsToTwips(int pixels) { return static_cast<float>(pixels) * kTwipsPerPixel; }

LogbookLayout LayoutLogbook(float width, float height, float currentListHeight) {
  LogbookLayout l;
  l.controlWidth = std::max(width, kMinimumWidth);
  l.pageWidth = l.controlWidth;
  l.pageHeight = height;
  l.buttonBoxLeft = l.pageWidth - kButtonBoxWidth - 2 * kMargin;
  l.headerWidth = l.pageWidth - 3 * kMargin - kButtonBoxWidth;
  // A height of 5655 leaves 4020 for the list; below 1635 the result is negative and the current
  // height stays.
  const float listHeight = l.pageHeight - kListTop - kRefreshHeight - 2 * kMargin;
  l.listHeightSet = listHeight >= 0;
  l.listHeight = l.listHeightSet ? listHeight : currentListHeight;
  l.listWidth = l.pageWidth - 2 * kMargin;
  l.refreshLeft = l.pageWidth - kRefreshWidth - kMargin;
  l.refreshTop = kListTop + l.listHeight + kMargin;
  return l;
}

int FitLastColumnWidth(int listWidth, int otherColumns, int headerWidth) {
  // A list 300 wide with 250 taken leaves 50, but a header needing 80 gets 80.
  return std::max(listWidth - otherColumns, headerWidth);
}

std::string DocumentVariableElement(std::string_view name, std::string_view display, std::string_view descriptor) {
  std::string out = "<DocumentVariable fdt:name=\"";
  kv::fdttools::AppendEscaped(out, name);
  out += "\" fdt:display=\"";
  kv::fdttools::AppendEscaped(out, display);
  out += "\"";
  if (!descriptor.empty()) {
    out += " fdt:descriptor=\"";
    kv::fdttools::AppendEscaped(out, descriptor);
    out += "\"";
  }
  out += "/>";
  return out;
}

std::string EntryDescriptor(std::string_view time, std::string_view status, std::string_view messageText) {
  std::string out = "Time: ";
  out.append(time).append(", Status: ").append(status).append(", MessageText:").append(messageText);
  return out;
}

}  // namespace kv::logbook
