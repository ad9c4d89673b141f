/*
 * Turns the frame's textual settings into typed values. GetInitValue first cuts one entry out of
 * the bar-separated init text through the guixml lookup, and the other functions each interpret
 * one such value. They share two helpers, a comparison that ignores case and a tolerant integer
 * reader. Nothing here keeps state, so the calls can come in any order.
 */
#include "genericframe/FrameOptions.h"

#include <cctype>
#include <cstdlib>

#include "guixml/IGuiXmlModel.h"

namespace kv::gframe {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // a plain char can hold.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The C run-time's reading of a leading integer: white space, an optional sign, digits; 0 when none.
// Saturates instead of overflowing.
int64_t LeadingInteger(std::string_view text, int base, bool* read) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The prefix is skipped only when a hexadecimal digit follows it. "0x1F" gives 31, while a bare
  // "0x" stops at the x and still counts as a number read, 0.
  if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
    i += 2;
  }
  int64_t value = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int digit = -1;
    if (std::isdigit(c))
      digit = c - '0';
    else if (base == 16 && std::isxdigit(c))
      digit = std::tolower(c) - 'a' + 10;
    if (digit < 0 || digit >= base) break;
    any = true;
    // Once the value reaches 2^40, further digits are consumed but not added. In base 16 the
    // result thus stays below 2^44, and negating it cannot overflow.
    if (value < (int64_t{1} << 40)) value = value * base + digit;
  }
  if (read) *read = any;
  return negative ? -value : value;
}

}  // namespace

std::string GetInitValue(std::string_view initString, std::string_view key) {
  // The text's own closing bar (an odd run of bars at its end) is the enclosing bar that the
  // lookup adds anyway; left in, it would join it into a literal bar at the end of the last value.
  std::size_t run = 0;
  while (run < initString.size() && initString[initString.size() - 1 - run] == '|') ++run;
  // With "|a=x|" the run is 1 and the bar goes; with "|a=x||" the run is 2, a literal bar, and
  // stays.
  if (run % 2 == 1) initString.remove_suffix(1);
  return kv::guixml::InitStringValue(initString, key);
}

std::string NormaliseDataPath(std::string_view path) {
  while (!path.empty() && IsSpace(path.back())) path.remove_suffix(1);
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  // Chosen from what is left after trimming: "a/b\" becomes "a/b/", and an empty path becomes "\".
  const char separator = path.find('/') != std::string_view::npos ? '/' : '\\';
  return std::string(path) + separator;
}

std::string DescriptionFileName(std::string_view value) {
  return value.empty() ? kDefaultDescriptionFile : std::string(value);
}

std::string LocalizedFileName(std::string_view value) {
  return value.empty() ? kDefaultLocalizedFile : std::string(value);
}

bool LockGuiAll(std::string_view value) { return EqualsIgnoringCase(value, "all"); }

bool MenuBarEnabled(std::string_view value) { return !EqualsIgnoringCase(value, "disabled"); }

// Text without a number reads as 0 and so means offline; "1x" still means online.
bool RequiresOnline(std::string_view value) { return value.empty() || LeadingInteger(value, 10, nullptr) == 1; }

bool OptionOn(std::string_view value) { return value != "Disabled"; }

int32_t MaxMruDisplays(std::string_view value) {
  // The length is checked before the number, so "25" is capped to 20 but "100" falls back to 10.
  if (value.empty() || value.size() > 2) return kDefaultMaxMruDisplays;
  bool read = false;
  const int64_t n = LeadingInteger(value, 10, &read);
  if (!read || n < 1) return kDefaultMaxMruDisplays;
  return n > kMostMruDisplays ? kMostMruDisplays : static_cast<int32_t>(n);
}

bool UIHelpButtonEnabled(std::string_view value) { return EqualsIgnoringCase(value, "enabled"); }

int32_t UIHelpButtonIconIndex(std::string_view value) {
  if (value.empty() || value.size() > 4) return kDefaultUIHelpIconIndex;
  return static_cast<int32_t>(LeadingInteger(value, 10, nullptr));
}

uint32_t HeaderBackgroundColor(std::string_view value) {
  if (value.empty() || value == "SYSTEM") return kSystemHeaderColor;
  bool read = false;
  // Plain digits are hexadecimal too: "100" gives 256. The final cast keeps the low 32 bits, so
  // "-1" becomes 0xFFFFFFFF.
  int64_t n = LeadingInteger(value, 16, &read);
  if (!read) n = LeadingInteger(value, 10, &read);
  if (!read) return kSystemHeaderColor;
  return static_cast<uint32_t>(n);
}

}  // namespace kv::gframe
