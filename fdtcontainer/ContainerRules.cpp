/*
 * Answers the container's questions about texts, pages, bars, indicator frames and the status bar
 * from the values passed in, keeping no state of its own between calls. The text rules rest on
 * SplitOff, which shortens the caller's string as it goes, and PagesOfFunction takes a menu name
 * and a bracketed ProgID from the same entry. Both bars place their right end through ArrangeRight
 * and then add their left buttons. The animation steps keep frames and ticks in an IndicatorState
 * that the caller must pass again each time. StatusAutoProgress advances the position that
 * StatusBlock turns into a rectangle.
 */
#include "fdtcontainer/ContainerRules.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "platform/com/ComBase.h"
#include "platform/text/Trim.h"
#include "platform/trace/Discard.h"

namespace kv::fdtcontainer {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The leading decimal number of a text (after blanks, with an optional sign), clamped to 32 bits.
int32_t LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping just past 2^32 keeps the int64_t from overflowing on long digit runs; the value is
    // already outside 32 bits, so the clamp below gives the same answer.
    if (value > int64_t{1} << 32) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Floor, not a plain cast, so negative values round down too: -0.5 gives -1. Callers add 0.5 first
// to round to the nearest pixel.
int32_t IntPart(double v) { return static_cast<int32_t>(std::floor(v)); }

}  // namespace

// trim touches the returned part only; what stays in text keeps its blanks. An empty separator
// counts as not found, so the whole text is taken and a loop over the rest still ends.
std::string SplitOff(std::string& text, std::string_view separator, std::string* found, bool trim) {
  const std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
  std::string result;
  if (at == std::string::npos) {
    result = std::move(text);
    // A moved-from string has an unspecified value, and callers loop until text is empty, so it is
    // cleared explicitly.
    text.clear();
    if (found) found->clear();
  } else {
    result = text.substr(0, at);
    text.erase(0, at + separator.size());
    if (found) *found = std::string(separator);
  }
  return trim ? kv::Trim(result, kv::kBlankOrTab) : result;
}

std::string GetBracketText(std::string_view entry, std::string_view defaultText) {
  const std::size_t open = entry.find('[');
  if (open == std::string_view::npos) return kv::Trim(defaultText, kv::kBlankOrTab);
  // The search for "]" starts after the "[", so an earlier one has no effect. "Trend [ A.B ] x"
  // gives "A.B", and "Trend []" gives an empty text, not the default.
  std::string rest = kv::Trim(entry.substr(open + 1), kv::kBlankOrTab);
  const std::size_t close = rest.find(']');
  if (close != std::string::npos) rest.erase(close);
  return kv::Trim(rest, kv::kBlankOrTab);
}

std::string BuildPageKey(std::string_view menuName, std::string_view progId) {
  std::string key(menuName);
  const std::size_t dot = progId.find('.');
  if (dot == std::string_view::npos) {
    key += "_";
    key += progId;
  } else {
    key += "_";
    // Only the first dot is replaced: "Menu" with "A.B.C" becomes "Menu_A_B.C".
    key += progId.substr(0, dot);
    key += "_";
    key += progId.substr(dot + 1);
  }
  std::size_t lead = 0;
  while (lead < key.size() && key[lead] == '_') ++lead;
  return key.substr(lead);
}

std::optional<int32_t> ParseFunctionId(std::string_view functionCall) {
  std::string work(functionCall);
  // When a marker is missing, SplitOff empties work, so the later splits yield nothing and the
  // result is nullopt.
  kv::Discard(SplitOff(work, "func:functionId"));
  kv::Discard(SplitOff(work, "="));
  for (char& c : work)
    if (c == '\'') c = '"';
  kv::Discard(SplitOff(work, "\""));
  const std::string id = SplitOff(work, "\"");
  if (id.empty()) return std::nullopt;
  return LeadingNumber(id);
}

std::string GuidWordsText(const uint8_t (&bytes)[16]) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    uint32_t word = 0;
    std::memcpy(&word, bytes + 4 * i, 4);
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%X", word);
    if (i) text += "-";
    text += buffer;
  }
  return text;
}

std::string NewGuidString() {
  const GUID guid = kv::NewGuid();
  uint8_t bytes[16];
  std::memcpy(bytes, &guid.Data1, 4);
  std::memcpy(bytes + 4, &guid.Data2, 2);
  // Data2 and Data3 share the second word. On a little-endian machine Data2 0x1234 and Data3
  // 0x4ABC come out as "4ABC1234".
  std::memcpy(bytes + 6, &guid.Data3, 2);
  std::memcpy(bytes + 8, guid.Data4, 8);
  return GuidWordsText(bytes);
}

std::string FunctionCallDocument(int32_t functionId) {
  return "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" "
         "xmlns:func=\"x-schema:DTMFunctionsSchema.xml\"  xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\" "
         "xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\" ><FDTFunctionCall func:functionId=\"" +
         std::to_string(functionId) + "\"/></FDT>";
}

FunctionPages PagesOfFunction(int32_t functionId, std::string_view entry, const std::string& communicationMenu,
                              bool useConnectionMenu, const std::function<std::string(int32_t, bool)>& stdString) {
  namespace res = kv::fdtbusiness::modStdResources;
  const std::string menu = res::StripBracketSuffix(entry);
  // The default ProgID applies only when entry has no "["; empty brackets give an empty ProgID
  // even where a default is passed.
  auto page = [&](int32_t access, std::string caption, int32_t action, std::string_view defaultProgId) {
    return PageSpec{access, menu, std::move(caption), action, GetBracketText(entry, defaultProgId)};
  };
  FunctionPages result;
  constexpr const char* kCompare = "KvFdtContainer.ctrlCompare";
  switch (functionId) {
    case 2:
      result.onlineRequired = true;
      result.pages.push_back(page(0, stdString(4003, false), 3, ""));
      break;
    case 3:
      result.onlineRequired = true;
      result.pages.push_back(page(0, stdString(4004, false), 0, kCompare));
      break;
    case 4:
      // Either page, both or none may result. onlineRequired stays unset here, as in case 5,
      // because these pages read the offline data set.
      if (useConnectionMenu) result.pages.push_back(PageSpec{1, communicationMenu, stdString(1500, true), 7, ""});
      if (!menu.empty()) result.pages.push_back(page(1, stdString(4005, false), 7, ""));
      break;
    case 5: result.pages.push_back(page(1, stdString(4006, false), 0, kCompare)); break;
    case 6:
      result.onlineRequired = true;
      result.pages.push_back(page(0, stdString(4007, false), 0, ""));
      break;
    case 10001:
    case 10002:
    case 10003:
    case 10004:
    case 10005:
    case 10006: {
      // "Simulation", "Status", "Reset", "Lock/Unlock", "Alarm Status", "Device Status" with their translations.
      static constexpr int32_t kCaptions[] = {1514, 1806, 4017, 4020, 4018, 4019};
      result.onlineRequired = true;
      // The case labels keep the index within 0 to 5; 10004 takes kCaptions[3], which is 4020. A
      // further label needs its own table entry.
      result.pages.push_back(page(0, stdString(kCaptions[functionId - 10001], false), 3, ""));
      break;
    }
    case 10007:
      result.onlineRequired = true;
      result.pages.push_back(page(0, stdString(4016, false), 0, "KvStdControls.ctrlStdTrend"));
      break;
    default:
      // 7 to 13 take captions 4008 to 4014. Other identifiers get no pages and leave
      // onlineRequired unset.
      if (functionId >= 7 && functionId <= 13) {
        result.onlineRequired = true;
        result.pages.push_back(page(0, stdString(4001 + functionId, false), 3, ""));
      }
      break;
  }
  return result;
}

bool IsPrintFunction(int32_t functionId, bool disablePrint) {
  if (disablePrint) return false;
  return (functionId >= 2 && functionId <= 13) || (functionId >= 10001 && functionId <= 10007);
}

bool PrintDisabledForFunction(std::string_view list, int32_t functionId) {
  std::string work(list);
  while (!work.empty()) {
    const std::string item = SplitOff(work, ";", nullptr, true);
    // A leading minus is skipped only if something follows it, so "-" alone is rejected. "7a"
    // fails too, although LeadingNumber would read it as 7. An empty item, as in "3;;5", also
    // gives npos and therefore needs its own check.
    const std::size_t digits = item.find_first_not_of("0123456789", item.size() > 1 && item[0] == '-' ? 1 : 0);
    if (!item.empty() && digits == std::string::npos && LeadingNumber(item) == functionId) return true;
  }
  return false;
}

std::vector<std::string> HelpCandidates(const std::string& base, const std::string& language) {
  std::vector<std::string> candidates{base + "_" + language};
  // Comparing in upper case keeps "en" from adding a second English candidate.
  if (Upper(language) != "EN") candidates.push_back(base + "_EN");
  candidates.push_back(base);
  return candidates;
}

bool PlainKeyName(std::string_view name) { return !name.empty() && fdtbusiness::RegUtil::IsPlainKeyName(name); }

BarStates EnableDisable(const BarInputs& in) {
  BarStates s;
  s.uploadEnabled = s.downloadEnabled = in.online;
  s.helpEnabled = in.helpAvailable;
  s.setDefaultEnabled = !in.onlineRequired;
  s.refreshEnabled = in.online;
  s.reconnectEnabled = !in.online;
  s.printVisible = in.printShown;
  s.printEnabled = in.printShown && (in.online || !in.onlineRequired) && !in.printDisabledForFunction;
  // The two online flags act differently while offline: requiresOnline hides the tabs,
  // onlineRequired hides the selected page, and either one brings up the pane.
  s.tabsVisible = in.tabCount >= 2 && (in.online || !in.requiresOnline);
  s.onlinePaneVisible = !in.online && (in.requiresOnline || in.onlineRequired);
  s.selectedPageVisible = in.online || !in.onlineRequired;
  return s;
}

namespace {
// Help at the right end, print left of it when shown, the indicator left of those.
void ArrangeRight(BarArrangement& a, const BarMetrics& m, bool printShown) {
  a.barHeight = m.buttonHeight;
  const int32_t slack = m.buttonHeight - m.indicatorHeight;
  // With barWidth 400, rightButtonWidth 24, buttonHeight 40 and a 38 by 38 indicator, help starts
  // at 375, print at 351 and the indicator at 311 with top 1. Without print the indicator starts
  // at 335.
  a.help = Rect{m.barWidth - 1 - m.rightButtonWidth, 0, m.rightButtonWidth, m.rightButtonWidth};
  const Rect* anchor = &a.help;
  if (printShown) {
    a.print = Rect{a.help.left - m.rightButtonWidth, 0, m.rightButtonWidth, m.rightButtonWidth};
    anchor = &a.print;
  }
  a.indicator = Rect{anchor->left - m.indicatorWidth - slack, slack / 2, m.indicatorWidth, m.indicatorHeight};
}
}  // namespace

BarArrangement ArrangeBigBar(const BarMetrics& m, bool printShown, bool onlineRequired,
                             std::optional<int32_t> onlineState) {
  BarArrangement a;
  ArrangeRight(a, m, printShown);
  const Rect left{0, 0, m.buttonWidth, m.buttonHeight};
  // The three buttons share one rectangle, so only one may be visible at a time; the flags below
  // select exactly one.
  a.setDefault = a.refresh = a.reconnect = left;
  a.setDefaultVisible = !onlineRequired;
  int32_t w = a.setDefaultVisible ? m.buttonWidth + 1 : 0;
  if (onlineRequired) {
    a.refreshVisible = !onlineState || *onlineState == 100;
    a.reconnectVisible = !a.refreshVisible;
    w += m.buttonWidth + 1;
  }
  a.leftWidth = w;
  return a;
}

BarArrangement ArrangeSmallBar(const BarMetrics& m, bool printShown, bool onlineRequired) {
  BarArrangement a;
  ArrangeRight(a, m, printShown);
  a.setDefault = a.refresh = Rect{0, 0, m.buttonWidth, m.buttonHeight};
  a.reconnect = Rect{m.buttonWidth + 1, 0, m.buttonWidth, m.buttonHeight};
  a.setDefaultVisible = !onlineRequired;
  a.refreshVisible = a.reconnectVisible = onlineRequired;
  // With buttonWidth 80, reconnect starts at 81 and the pair takes 162; set default alone takes
  // 81.
  a.leftWidth = onlineRequired ? 2 * (m.buttonWidth + 1) : m.buttonWidth + 1;
  return a;
}

int32_t StatusIconOfOnlineState(int32_t state, bool onlineRequired) {
  switch (state) {
    case 0: return onlineRequired ? 1 : 0;
    case 20: return 1;
    case 10:
    case 11:
    case 21:
    case 100: return 3;
    default: return 2;
  }
}

IndicatorPictures IndicatorStep(IndicatorState& s, int32_t signal, int32_t style, uint32_t now) {
  IndicatorPictures p;
  auto smallStep = [&] {
    s.busyFrame = (s.busyFrame + 1) % 8;
    p.smallLeft = -16;
    p.smallTop = -16 * s.busyFrame;
  };
  if (signal == 0) {
    // Radar frames are 38 pixels apart in a vertical strip: frame 3 puts the top at -114, and
    // frame 19 is followed by 0.
    s.radarFrame = (s.radarFrame + 1) % 20;
    if (style == 2) p.radarTop = -38 * s.radarFrame;
    if (style == 1) smallStep();
  } else if (signal == 1) {
    // At most one step per 250 ms. A tick below the stored one, as after the counter wraps, allows
    // the step at once.
    if (now < s.lastBusyTick || now - s.lastBusyTick > 250) {
      if (style == 2) {
        s.busyFrame = (s.busyFrame + 1) % 8;
        p.manTop = -38 * s.busyFrame;
      }
      if (style == 1) smallStep();
      s.lastBusyTick = now;
    }
  }
  return p;
}

std::optional<int32_t> ChannelOfSetupName(const std::string& name) {
  constexpr std::string_view kPrefix = "_BRVGSD_ChannelSetup";
  if (name.size() != kPrefix.size() + 2 || name.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  // Endings "07" and " 7" both give 7, while two blanks give -1. With at most two digits left,
  // stoi cannot overflow.
  const std::string digits = kv::Trim(std::string_view(name).substr(kPrefix.size()), kv::kBlankOrTab);
  if (digits.empty()) return -1;
  for (char c : digits)
    if (c < '0' || c > '9') return -1;
  return std::stoi(digits);
}

// busyFrame is shared with IndicatorStep, so each function continues from the frame the other
// left. The show tick is separate from the busy tick, so the two sources do not throttle each
// other.
IndicatorPictures ActivityStep(IndicatorState& s, Activity activity, int32_t style, uint32_t now, bool refreshPending) {
  IndicatorPictures p;
  auto small = [&](bool rightColumn) {
    p.smallLeft = rightColumn ? -16 : 0;
    p.smallTop = -16 * s.busyFrame;
  };
  switch (activity) {
    case Activity::ShownObject:
      if (!(now < s.lastShowTick || now - s.lastShowTick > 250)) break;
      if (style == 2 || style == 1) s.busyFrame = (s.busyFrame + 1) % 8;
      if (style == 2) p.manTop = -38 * s.busyFrame;
      if (style == 1) small(refreshPending);
      s.lastShowTick = now;
      break;
    case Activity::RefreshStart:
      if (style == 2) {
        s.radarFrame = (s.radarFrame + 1) % 20;
        p.radarTop = -38 * s.radarFrame;
      } else if (style == 1) {
        s.busyFrame = (s.busyFrame + 1) % 8;
        small(true);
      }
      break;
    case Activity::RefreshIdle:
      // The frame is kept and only the column changes: busyFrame 3 gives left 0 and top -48.
      if (style == 1) small(false);
      break;
  }
  return p;
}

StatusGeometry StatusLayout(int32_t controlWidth, bool doubleHeight) {
  StatusGeometry g;
  g.height = doubleHeight ? 44 : 22;
  if (doubleHeight) {
    // At width 300 this bar is 298 wide, and the single-height one below is 262 wide. In a control
    // that is too narrow the width is zero or negative, so check barVisible before using the
    // rectangle.
    g.bar = Rect{1, 23, controlWidth - 2, 20};
    g.barVisible = controlWidth > 2;
  } else {
    g.bar = Rect{38, 1, controlWidth - 38, 20};
    g.barVisible = controlWidth > 38;
  }
  return g;
}

std::optional<int32_t> StatusFillWidth(int32_t barWidth, double value, bool enabled) {
  // Written as !(value > 0) so that NaN is hidden as well. Below 100 the width is rounded: 33
  // percent of 262 is 86.46, giving 86.
  if (!enabled || barWidth < 0 || !(value > 0)) return std::nullopt;
  if (value >= 100) return barWidth;
  return IntPart(barWidth * value / 100 + 0.5);
}

std::optional<Rect> StatusBlock(int32_t barWidth, double value, double position) {
  if (!(value < 0) || position < 0) return std::nullopt;
  // Positions up to 100 move the block right, later ones bring it back. On a 262 wide bar,
  // position 50 gives left 105 and position 150 gives left 123, then with top -16.
  if (position <= 100) return Rect{IntPart(position * barWidth / 100 + 0.5) - 26, 0, 32, 32};
  return Rect{IntPart(barWidth * (200 - position) / 100 + 0.5) - 8, -16, 32, 32};
}

double StatusAutoProgress(double position, double value, std::optional<bool> stepIsEmpty) {
  if (value >= 0) return position;
  if (position < 0) position = 0;
  // No argument steps by 1, an empty one by 5, and any other by 0, which holds the position.
  const double step = !stepIsEmpty ? 1 : (*stepIsEmpty ? 5 : 0);
  position += step;
  // Wrapping at 200 joins the end of StatusBlock's way back to its start: 198 plus 5 continues at
  // 3.
  if (position >= 200) position -= 200;
  return position;
}

}  // namespace kv::fdtcontainer
