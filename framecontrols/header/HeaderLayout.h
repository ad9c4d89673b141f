#pragma once
// The arithmetic of the header band: three rows by three columns of fields between an optional
// device logo at the left and the vendor logo at the right. One pure function decides column
// widths, the widths each field is told, where each field goes, which fields and logos are shown
// and the height the band needs.

#include <array>
#include <cstdint>

namespace kv::fparts {

inline constexpr int32_t kHeaderRows = 3;
inline constexpr int32_t kHeaderColumns = 3;
inline constexpr int32_t kHeaderCells = kHeaderRows * kHeaderColumns;
// Room a lamp takes before its label.
inline constexpr int32_t kHeaderLampWidth = 21;

// Cells are row-major: index = row * 3 + column.
constexpr int32_t HeaderCell(int32_t row, int32_t column) { return row * kHeaderColumns + column; }

// One position as the field measured itself (GetDimension); a position without field is all 0.
struct HeaderCellMeasure {
  bool created = false;
  bool spans = false;  // may use more than its column's value width
  bool lamp = false;
  int32_t label = 0, value = 0, unit = 0, height = 0;
};

struct HeaderLogoInput {
  bool present = false;
  bool onTop = false;
  int32_t width = 0;
};

struct HeaderLayoutInput {
  std::array<HeaderCellMeasure, kHeaderCells> cells{};
  HeaderLogoInput vendor;  // right
  HeaderLogoInput device;  // left
  int32_t right = 0;       // right edge of the band's rectangle
};

struct HeaderCellPlacement {
  // What the field's SetLayout gets.
  int32_t labelWidth = 0, valueWidth = 0, unitWidth = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
};

struct HeaderLayoutResult {
  std::array<HeaderCellPlacement, kHeaderCells> cells{};
  std::array<int32_t, kHeaderColumns> labelWidths{}, valueWidths{};
  int32_t available = 0;   // width the fields may use
  int32_t fieldsLeft = 0;  // x of the first column
  bool deviceLogoShown = false;
  bool vendorLogoShown = false;
  int32_t vendorLeft = 0;    // the vendor logo's x (at the right edge)
  int32_t neededHeight = 0;  // three rows of the tallest field
  // The smallest right edge at which every field and logo is shown, the vendor logo a column gap
  // clear of the fields; 0 for an empty band.
  int32_t neededWidth = 0;
};

// Narrowing the band hides first the logos that are not on top, then, column by column from the
// right, the fields whose right edge would pass the available width. A vendor logo on top keeps
// its width from the fields.
HeaderLayoutResult Layout(const HeaderLayoutInput& input);

}  // namespace kv::fparts
