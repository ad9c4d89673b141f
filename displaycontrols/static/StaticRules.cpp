/*
 * Computes what a static row displays from plain values, without touching a window: pictures,
 * pixel extents, prepared texts and feature values. The one memory is StateSelection::lastState,
 * which Select updates and reads back when asked to show the last state, so its flags must be up
 * to date before each call. An empty optional in a result means that the caller gets no new
 * setting for that part.
 */
#include "displaycontrols/static/StaticRules.h"

#include <cstdio>
#include <cstdlib>

namespace kv::display {

int32_t LampForValue(uint32_t value) {
  switch (value) {
    case 0: return kLampGrey;
    case 1: return kLampGreen;
    case 2: return kLampYellow;
    case 3: return kLampRed;
    default: return kStateNone;
  }
}

int32_t LampForHandling(int32_t bits) {
  const bool read = (bits & 1) != 0;
  const bool write = (bits & 2) != 0;
  if (read && write) return kLampYellow;
  if (read) return kLampRed;
  if (write) return kLampGreen;
  return kStateNone;
}

int32_t LampForStatusValue(bool isText, const std::string& text, uint32_t number) {
  // Only the argument chosen by isText counts; the text "0" is not empty and therefore gives red.
  const bool good = isText ? text.empty() : number == 0;
  return good ? kLampGreen : kLampRed;
}

StateSelection::Result StateSelection::Select(int32_t index) {
  Result result;
  if (lampMode || headline) return result;
  // In the header only a device status field has a visible icon, and it accepts just 0, the green,
  // yellow and red lamps, or a request for the last one; other states change nothing.
  if (inHeader) {
    if (!isDeviceStatus) {
      result.iconVisible = false;
    } else {
      if (index == kStateShowLast)
        index = lastState;
      else if (index == 0 || index == kLampGreen || index == kLampYellow || index == kLampRed)
        lastState = index;
      else
        return result;
      result.iconVisible = true;
    }
  }
  // Taken before the update below, so that the offline check compares with the state before this
  // one.
  const int32_t previous = lastState;
  // Pictures 15 to 17 are shown but not remembered, so showing the last state returns to what
  // preceded them.
  if (!inHeader) {
    if (index == kStateShowLast)
      index = lastState;
    else if (index < kStateOutOfRange || index > 17)
      lastState = index;
  }
  // Offline, 6 and 7 both show as the grey arrows, so a change from 6 to 7 needs no new picture.
  if ((index == 6 || index == 7) && offline) {
    index = kStateArrowsGrey;
    if (previous == 6 || previous == 7) return result;
  }
  if (outOfRange) {
    // Out of range, 1, 8 and 9 keep their picture; other known states such as 2 become 15, and an
    // unknown one such as 18 becomes 14.
    const bool stays = index == 1 || index == 8 || index == 9;
    const bool known =
        index == 0 || (index >= 2 && index <= 7) || (index >= 10 && index <= 17) || index == kStateShowLast;
    if (!stays) index = known ? kStateOutOfRange : kLampRed;
  }
  result.picture = showCommunicationStatus && communicationError ? kStateExclamation : index;
  return result;
}

StaticLayout ComputeStaticLayout(const StaticLayoutMode& mode, int32_t a, int32_t b, int32_t c) {
  StaticLayout l;
  if (mode.lampMode) {
    // 26 is the icon's 16 pixels plus two gaps of 5. For widths 100, 80 and 40 the icon takes 0 to
    // 16, the label 21 to 201, and value and unit collapse to nothing at 206.
    const int32_t end = a + b + 26;
    l.label = {21, a + b + 21};
    l.stateIcon = {0, 16};
    l.value = {end, end};
    l.unit = {end, end};
  } else if (mode.headline) {
    const int32_t end = a + b + 26;
    l.label = {0, end};
    l.stateIcon = {end, end};
    l.value = {end, end};
    l.unit = {end, end};
  } else if (mode.isDeviceStatus) {
    l.label = {0, a};
    l.stateIcon = {a + 5, a + 21};
    l.value = {a + 26, a + b + 26};
    l.unit = {a + b + 31, a + b + c + 31};
  } else {
    int32_t w = b;
    // Here the unit follows the measured text instead of the column edge; the test on b keeps the
    // value inside its column.
    if (mode.inHeader && mode.unitLeft && mode.measuredValueWidth > 0 && b >= mode.measuredValueWidth)
      w = mode.measuredValueWidth;
    l.label = {0, a};
    l.value = {a + 5, a + 5 + w};
    // Without a unit its gap goes too: widths 100, 80 and 0 put the icon at 190, with a unit of 40
    // at 235.
    const int32_t unitLeft = a + 5 + w + (c > 0 ? 5 : 0);
    l.unit = {unitLeft, unitLeft + c};
    l.stateIcon = {l.unit.right + 5, l.unit.right + 21};
  }
  return l;
}

std::string StaticLabelText(const std::string& label, bool lampOrHeadline, bool atBinding) {
  if (label.empty()) return atBinding ? " " : "";
  return lampOrHeadline ? label : label + ": ";
}

std::string StaticValueText(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n\v\f");
  // Text of blanks alone gives an empty result, without the leading blank.
  if (start == std::string::npos) return {};
  return " " + text.substr(start);
}

std::optional<uint32_t> HeaderBackgroundColour(const std::optional<std::string>& feature) {
  if (!feature || feature->empty() || *feature == "SYSTEM") return std::nullopt;
  unsigned long long value = 0;
  // "%x" then "%d": a leading number is enough, as the run time's scanner reads it.
  unsigned int hex = 0;
  int dec = 0;
  // A value such as "12" is read as hexadecimal and gives 18; "C0E0FF" gives blue C0, green E0 and
  // red FF.
  if (std::sscanf(feature->c_str(), "%x", &hex) == 1)
    value = hex;
  else if (std::sscanf(feature->c_str(), "%d", &dec) == 1)
    value = static_cast<uint32_t>(dec);
  else
    return std::nullopt;
  if (value > 0xFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<int32_t> HeaderLabelWeightPercent(const std::optional<std::string>& feature) {
  if (!feature || feature->empty() || feature->size() > 11) return std::nullopt;
  int percent = 0;
  // 100 percent counts as no setting. Text after the number is ignored, so "120%" gives 120.
  if (std::sscanf(feature->c_str(), "%d", &percent) != 1 || percent == 100) return std::nullopt;
  return percent;
}

std::string PseudoHeaderMenuName(const std::optional<std::string>& nameFeature,
                                 const std::optional<std::string>& addFunctionFeature, int32_t functionId) {
  std::string name = nameFeature && !nameFeature->empty() ? *nameFeature : std::string("PseudoHeaderMenu");
  if (addFunctionFeature && *addFunctionFeature == "Enabled") name += std::to_string(functionId);
  return name;
}

bool DimensionUnchanged(const StaticDimension& previous, const StaticDimension& next, int32_t laidOutLabel,
                        int32_t laidOutValue, int32_t laidOutUnit, bool headerUnitLeftGrew) {
  // Shrinking needs no new layout, and the value may use spare unit width: laid out with 80 and
  // 40, a value of 95 with a unit of 20 fits, as 120 is at least 115.
  return next.label <= laidOutLabel && next.height == previous.height && laidOutUnit >= next.unit &&
         laidOutValue + laidOutUnit >= next.value + next.unit && !headerUnitLeftGrew;
}

}  // namespace kv::display
