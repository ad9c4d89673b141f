#pragma once
// The container library's pure rules: texts taken apart (function identifiers, bracketed ProgIDs,
// page keys), the pages of each function, print and help decisions, the bottom bars' button rule
// and arrangement, indicator frames and the status bar's arithmetic. No widgets, no model.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::fdtcontainer {

// ---- texts -----------------------------------------------------------------------------------------

// The part before the first separator (the text keeps what follows it); without one the whole
// text, and the text and *found become empty. trim removes blanks around the result.
std::string SplitOff(std::string& text, std::string_view separator = ",", std::string* found = nullptr,
                     bool trim = false);
// The text between the first "[" and the next "]", trimmed; without "[" the trimmed default; with
// "[" but no "]" the trimmed rest after "[".
std::string GetBracketText(std::string_view entry, std::string_view defaultText);
// M + "_" + L + "_" + C for ProgID "L.C" (without a dot: M + "_" + ProgID), leading "_" removed.
std::string BuildPageKey(std::string_view menuName, std::string_view progId);
// The function identifier of a function-call document: the text between the quotes after
// "func:functionId" and "=" (apostrophes count as quotes). nullopt when that text is empty;
// otherwise its leading decimal number (0 when none).
std::optional<int32_t> ParseFunctionId(std::string_view functionCall);
// Four 32-bit words, each in upper-case hexadecimal without leading zeros, joined by "-".
std::string GuidWordsText(const uint8_t (&bytes)[16]);
// A new GUID written so.
std::string NewGuidString();
// The function-call document that asks the DTM for function functionId.
std::string FunctionCallDocument(int32_t functionId);

// ---- pages of a function -----------------------------------------------------------------------------

struct PageSpec {
  int32_t access = 0;  // 0 online, 1 offline data set
  std::string menuName;
  std::string caption;  // multilingual or plain; translated when the tab is made
  int32_t actionType = 0;
  std::string progId;  // empty: the standard parameter page
};
struct FunctionPages {
  std::optional<bool> onlineRequired;  // nullopt: unchanged
  std::vector<PageSpec> pages;
};
// entry: the function's standard menu entry; communicationMenu: the communication menu's name;
// stdString: the standard strings (current language; raw for 1500).
FunctionPages PagesOfFunction(int32_t functionId, std::string_view entry, const std::string& communicationMenu,
                              bool useConnectionMenu, const std::function<std::string(int32_t, bool raw)>& stdString);

// ---- settings ------------------------------------------------------------------------------------

// 2 to 13 and 10001 to 10007, unless printing is off.
bool IsPrintFunction(int32_t functionId, bool disablePrint);
// functionId is one of the ";"-separated numbers of the list.
bool PrintDisabledForFunction(std::string_view list, int32_t functionId);
// The help file candidates (base path without extension) in order.
std::vector<std::string> HelpCandidates(const std::string& base, const std::string& language);
inline constexpr const char* kHelpExtensions[] = {".html", ".htm", ".pdf", ".chm"};
// A device name fit to be joined to a registry key (no separators, no "..", not empty).
bool PlainKeyName(std::string_view name);

// ---- bars ----------------------------------------------------------------------------------------

struct BarInputs {
  bool online = false;
  bool onlineRequired = false;
  bool requiresOnline = false;  // the SDK entry's flag
  bool helpAvailable = false;   // help path not empty and private dialogs enabled
  bool printShown = false;
  bool printDisabledForFunction = false;
  int32_t tabCount = 0;
};
struct BarStates {
  bool uploadVisible = false, downloadVisible = false, uploadEnabled = false, downloadEnabled = false;
  bool helpEnabled = false;
  bool setDefaultEnabled = false;
  bool refreshEnabled = false;
  bool reconnectEnabled = false;
  bool printVisible = false, printEnabled = false;
  bool tabsVisible = false;
  bool onlinePaneVisible = false;
  bool selectedPageVisible = false;  // the standard page of the selected tab
};
BarStates EnableDisable(const BarInputs& in);

struct Rect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
// One bar's arrangement. Widths and heights of the buttons come from the bar's buttons.
struct BarArrangement {
  Rect setDefault, refresh, reconnect, indicator, print, help;
  bool setDefaultVisible = false, refreshVisible = false, reconnectVisible = false;
  int32_t leftWidth = 0;
  int32_t barHeight = 0;
};
struct BarMetrics {
  int32_t barWidth = 0;
  int32_t buttonWidth = 0, buttonHeight = 0;  // the left buttons
  int32_t rightButtonWidth = 0;               // print and help
  int32_t indicatorWidth = 0, indicatorHeight = 0;
};
// The big bar: one of set default, refresh, reconnect at the left (refresh when the online state
// is unknown or 100); onlineState nullopt: no online-state variable yet.
BarArrangement ArrangeBigBar(const BarMetrics& m, bool printShown, bool onlineRequired,
                             std::optional<int32_t> onlineState);
// The small bar: set default alone, or refresh and reconnect side by side.
BarArrangement ArrangeSmallBar(const BarMetrics& m, bool printShown, bool onlineRequired);

// The channel number of a channel set-up variable's name ("_BRVGSD_ChannelSetup" and exactly two
// more characters, trimmed): -1 when they are no number; nullopt for any other name.
std::optional<int32_t> ChannelOfSetupName(const std::string& name);

// The online-state value's status icon (0 computer, 1 grey, 2 red, 3 green connectors).
int32_t StatusIconOfOnlineState(int32_t state, bool onlineRequired);

// ---- indicator frames ---------------------------------------------------------------------------------

struct IndicatorState {
  int32_t radarFrame = 0;  // 0..19
  int32_t busyFrame = 0;   // 0..7
  uint32_t lastBusyTick = 0;
  uint32_t lastShowTick = 0;  // the last step caused by a shown object
};
// Image offsets (left, top) of the strips after a step.
struct IndicatorPictures {
  std::optional<int32_t> radarTop, manTop;
  std::optional<int32_t> smallLeft, smallTop;
};
// Started (signal 0) and InProgress (1) steps for bottom bar style 0, 1 or 2.
IndicatorPictures IndicatorStep(IndicatorState& s, int32_t signal, int32_t style, uint32_t now);
// The indicator's steps outside communication signals: an object shown (at most every 250 ms;
// the small strip's right column while refreshes are pending), a refresh read started (radar or
// the small strip's right column) and the refresh timer idle (the small strip's left column).
enum class Activity { ShownObject, RefreshStart, RefreshIdle };
IndicatorPictures ActivityStep(IndicatorState& s, Activity activity, int32_t style, uint32_t now, bool refreshPending);

// ---- status bar -------------------------------------------------------------------------------------

struct StatusGeometry {
  int32_t height = 0;  // the control's wanted height
  Rect bar;            // picBar
  bool barVisible = false;
};
StatusGeometry StatusLayout(int32_t controlWidth, bool doubleHeight);
// The fill's width, nullopt when hidden.
std::optional<int32_t> StatusFillWidth(int32_t barWidth, double value, bool enabled);
// The moving block's rectangle, nullopt when hidden.
std::optional<Rect> StatusBlock(int32_t barWidth, double value, double position);
// The next auto-progress position (value below 0 only; otherwise the position stays).
// step: nullopt without argument; true when the argument counts as empty (advance by 5).
double StatusAutoProgress(double position, double value, std::optional<bool> stepIsEmpty);

}  // namespace kv::fdtcontainer
