#pragma once
// The rules that decide what a static display row shows: which state picture, which lamp, where
// the four children go for the column widths given, how texts are prepared, how a header field's
// background colour and menu name are read, and when a new measurement counts as unchanged.

#include <cstdint>
#include <optional>
#include <string>

namespace kv::display {

// Pictures of the state image list the static control chooses itself.
enum StaticStateIndex : int32_t {
  kStateArrowsGrey = 5,
  kStateExclamation = 8,
  kStateNone = 10,
  kLampGrey = 11,
  kLampGreen = 12,
  kLampYellow = 13,
  kLampRed = 14,
  kStateOutOfRange = 15,
  kStateShowLast = 99,  // input of the state selection: show the last state again
};

// Lamp picture of a value: 0 grey, 1 green, 2 yellow, 3 red, any other none.
int32_t LampForValue(uint32_t value);
// Lamp picture of handling bits: read and write yellow, read red, write green, neither none.
int32_t LampForHandling(int32_t handlingBits);
// Lamp of a status-reference value: green for 0 or an empty text, else red.
int32_t LampForStatusValue(bool isText, const std::string& text, uint32_t number);

// The modes and memory the state selection works with.
struct StateSelection {
  bool lampMode = false;
  bool headline = false;
  bool inHeader = false;
  bool isDeviceStatus = false;
  bool offline = false;  // access type 0
  bool outOfRange = false;
  bool showCommunicationStatus = false;
  bool communicationError = false;
  int32_t lastState = 0;

  // Result of one selection: the picture to show (none: nothing changes) and whether the
  // state icon is to be shown or hidden (header mode only).
  struct Result {
    std::optional<int32_t> picture;
    std::optional<bool> iconVisible;
  };
  Result Select(int32_t index);
};

// Horizontal extents (left, right) of the four children in client pixels.
struct Extent {
  int32_t left = 0;
  int32_t right = 0;
  friend bool operator==(const Extent&, const Extent&) = default;
};
struct StaticLayout {
  Extent label, stateIcon, value, unit;
};
struct StaticLayoutMode {
  bool lampMode = false;
  bool headline = false;
  bool isDeviceStatus = false;
  bool inHeader = false;
  bool unitLeft = false;
  int32_t measuredValueWidth = 0;
};
StaticLayout ComputeStaticLayout(const StaticLayoutMode& mode, int32_t labelWidth, int32_t valueWidth,
                                 int32_t unitWidth);

// The label text: ": " appended to a text (not for lamps and headlines); an empty label is a
// blank at binding and stays empty otherwise.
std::string StaticLabelText(const std::string& label, bool lampOrHeadline, bool atBinding);
// The value text: leading white space removed, one blank put before a text that is not empty.
std::string StaticValueText(const std::string& text);

// "HeaderBackgroundColor": hexadecimal, else decimal; none (nullopt) for "", "SYSTEM", no
// number or a number above 0xFFFFFF. The colour is 0x00BBGGRR.
std::optional<uint32_t> HeaderBackgroundColour(const std::optional<std::string>& feature);
// "HeaderLabelFontWeightPercent": the percentage when it is 1 to 11 characters of a decimal
// number other than 100.
std::optional<int32_t> HeaderLabelWeightPercent(const std::optional<std::string>& feature);
// The header field's menu name from "PseudoHeaderMenuName" and
// "AddFunctionIdToPseudoHeaderMenu".
std::string PseudoHeaderMenuName(const std::optional<std::string>& nameFeature,
                                 const std::optional<std::string>& addFunctionFeature, int32_t functionId);

// Widths and height a row asks for.
struct StaticDimension {
  int32_t label = 0;
  int32_t value = 0;
  int32_t unit = 0;
  int32_t height = 0;
};
// Whether a new measurement needs no new layout of the display (laid out: the widths of the last
// SetLayout; the height compares with the previous measurement).
bool DimensionUnchanged(const StaticDimension& previous, const StaticDimension& next, int32_t laidOutLabel,
                        int32_t laidOutValue, int32_t laidOutUnit, bool headerUnitLeftGrew);

}  // namespace kv::display
