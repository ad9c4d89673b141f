/*
 * Checks the container's rules as functions that take plain values and return plain values, so no
 * DTM, frame or widget is needed. The first tests cover texts: page keys, function call documents,
 * splitting and GUID texts. The next ones decide which pages, print states and help files belong
 * to a function, and the last ones check the pixel arithmetic of the tool bars, the indicator and
 * the status bar. Tables of cases print the case on failure. Where a rule carries state from call
 * to call, as the indicator and the progress sweep do, the order of the calls in the test is part
 * of the check.
 */
#include <gtest/gtest.h>

#include <map>

#include "fdtcontainer/ContainerRules.h"

namespace kv::fdtcontainer {
namespace {

// Menu and ProgID are joined with an underscore and the dot of the ProgID becomes one too.
// Underscores at the front are dropped: "__menu" with "A.B" gives "menu_A_B", and an empty menu
// leaves no underscore before the ProgID.
TEST(ContainerRules, BuildPageKey) {
  struct Case {
    const char* menu;
    const char* progId;
    const char* key;
  } cases[] = {
      {"device_root_menu", "KvStdControls.ctrlStdParam", "device_root_menu_KvStdControls_ctrlStdParam"},
      {"", "KvStdControls.ctrlStdParam", "KvStdControls_ctrlStdParam"},
      {"menu", "NoDot", "menu_NoDot"},
      {"__menu", "A.B", "menu_A_B"},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildPageKey(c.menu, c.progId), c.key) << c.menu << " " << c.progId;
}

// Leading digits are enough, so "12abc" gives 12, and a value without any digit gives 0. An empty
// value or a missing attribute gives no id at all, which callers can tell from 0. The last case
// has no FDT root and has blanks around the equals sign, yet its id is found.
TEST(ContainerRules, FunctionIdFromTheFunctionCall) {
  // Stops before the quote, so that each case can bring its own kind of quote.
  const std::string head = R"(<FDT><FDTFunctionCall func:functionId=)";
  struct Case {
    std::string document;
    std::optional<int32_t> id;
  } cases[] = {
      {head + R"("2"/></FDT>)", 2},
      {head + R"('10007'/></FDT>)", 10007},
      {head + R"("12abc"/></FDT>)", 12},
      {head + R"(""/></FDT>)", std::nullopt},
      {"<FDT><FDTFunctionCall/></FDT>", std::nullopt},
      {"", std::nullopt},
      {head + R"("abc"/></FDT>)", 0},
      {R"(<x func:functionId = "4" />)", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFunctionId(c.document), c.id) << c.document;
  // Round trip: the parser must read the id out of the document the container itself writes.
  EXPECT_EQ(ParseFunctionId(FunctionCallDocument(10010)), 10010);
}

// Compares the text, not the XML: the two blanks before xmlns:appId and the one before the closing
// bracket belong to the expected result, and a document that is merely equal as XML fails here.
TEST(ContainerRules, FunctionCallDocumentIsByteForByte) {
  EXPECT_EQ(FunctionCallDocument(10009),
            "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" "
            "xmlns:func=\"x-schema:DTMFunctionsSchema.xml\"  xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\" "
            "xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\" ><FDTFunctionCall func:functionId=\"10009\"/></FDT>");
}

// SplitOff returns the part before the first separator and shortens its argument to the part after
// it, so repeated calls walk through a list. "a=>b=>c" gives "a" and leaves "b=>c".
TEST(ContainerRules, SplitOffAndBracketText) {
  std::string text = ",rest";
  std::string found;
  EXPECT_EQ(SplitOff(text, ",", &found), "");
  EXPECT_EQ(text, "rest");
  EXPECT_EQ(found, ",");
  text = "a=>b=>c";
  EXPECT_EQ(SplitOff(text, "=>"), "a");
  EXPECT_EQ(text, "b=>c");
  // Without a separator in the text the whole text is the result, trimmed here by the last
  // argument, and nothing remains. The found separator must be cleared as well: it still holds ","
  // from the first call.
  text = "  none  ";
  EXPECT_EQ(SplitOff(text, ";", &found, true), "none");
  EXPECT_EQ(text, "");
  EXPECT_EQ(found, "");

  // The second argument counts only if there is no opening bracket. A missing closing bracket
  // still yields the name, and empty brackets yield an empty text, not the default "x".
  EXPECT_EQ(GetBracketText("menu [ Kv.Page ]", ""), "Kv.Page");
  EXPECT_EQ(GetBracketText("menu", "  Kv.Default "), "Kv.Default");
  EXPECT_EQ(GetBracketText("menu [ Kv.Open ", ""), "Kv.Open");
  EXPECT_EQ(GetBracketText("menu [] ", "x"), "");
}

TEST(ContainerRules, NewGuidStringNeverPads) {
  // Four 32-bit words, low byte first: CD AB 00 00 is 0000ABCD and prints as "ABCD", 01 00 00 00
  // prints as "1", and 00 00 00 80 prints as "80000000".
  const uint8_t bytes[16] = {0xCD, 0xAB, 0, 0, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80};
  EXPECT_EQ(GuidWordsText(bytes), "ABCD-1-FFFFFFFF-80000000");
  const std::string a = NewGuidString(), b = NewGuidString();
  EXPECT_NE(a, b);
  // Three dashes join the four words. The length is not checked, because words without leading
  // zeros make it vary.
  EXPECT_EQ(std::count(a.begin(), a.end(), '-'), 3);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
}

// Caption source for PagesOfFunction that makes the request visible in the result: id 4005 asked
// as a standard text becomes "std4005", id 1500 asked as a raw text becomes "raw1500".
std::string Std(int32_t id, bool raw) { return (raw ? "raw" : "std") + std::to_string(id); }

// Function 4 can give two pages: one for the connection menu, which comes first, and one for its
// own entry. Each is left out if its menu is off or empty, so " [Kv.X]" without the connection
// menu gives no page. Functions 1 and 14 give none either.
TEST(ContainerRules, PagesOfFunction) {
  struct Case {
    const char* name;
    int32_t function;
    // A menu name, with an optional ProgID in brackets: "m [ Kv.Own ]" gives the menu "m" and the
    // page control Kv.Own.
    const char* entry;
    bool connectionMenu;
    // In this table the cases whose pages have access 0 expect true, and those with access 1 or
    // without pages expect no value.
    std::optional<bool> online;
    std::vector<std::string> pages;  // access|menu|caption|action|progId
  } cases[] = {
      {"2", 2, "online_menu", true, true, {"0|online_menu|std4003|3|"}},
      {"3 compare", 3, "cmp", true, true, {"0|cmp|std4004|0|KvFdtContainer.ctrlCompare"}},
      {"4 with menu", 4, "offline_menu", true, std::nullopt, {"1|comm|raw1500|7|", "1|offline_menu|std4005|7|"}},
      {"4 without", 4, "offline_menu", false, std::nullopt, {"1|offline_menu|std4005|7|"}},
      {"4 empty menu", 4, "", true, std::nullopt, {"1|comm|raw1500|7|"}},
      {"4 empty, none", 4, " [Kv.X]", false, std::nullopt, {}},
      {"5", 5, "m [ Kv.Own ]", false, std::nullopt, {"1|m|std4006|0|Kv.Own"}},
      {"6", 6, "obs", true, true, {"0|obs|std4007|0|"}},
      {"9", 9, "diag", true, true, {"0|diag|std4010|3|"}},
      {"13", 13, "adj", true, true, {"0|adj|std4014|3|"}},
      {"10004", 10004, "lock", true, true, {"0|lock|std4020|3|"}},
      {"10001", 10001, "sim", true, true, {"0|sim|std1514|3|"}},
      {"10006", 10006, "status", true, true, {"0|status|std4019|3|"}},
      {"10007", 10007, "trend", true, true, {"0|trend|std4016|0|KvStdControls.ctrlStdTrend"}},
      {"1", 1, "x", true, std::nullopt, {}},
      {"14", 14, "x", true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const FunctionPages p = PagesOfFunction(c.function, c.entry, "comm", c.connectionMenu, Std);
    EXPECT_EQ(p.onlineRequired, c.online) << c.name;
    std::vector<std::string> pages;
    // Each page becomes one text, so that a single comparison covers number, order and fields of
    // the pages, and a failure prints them readably.
    for (const PageSpec& s : p.pages)
      pages.push_back(std::to_string(s.access) + "|" + s.menuName + "|" + s.caption + "|" +
                      std::to_string(s.actionType) + "|" + s.progId);
    EXPECT_EQ(pages, c.pages) << c.name;
  }
}

// PrintDisabledForFunction compares whole entries of the list after trimming them: " 2 ; 7 " names
// 2, but "7x" does not name 7, unlike the id parser above, which takes leading digits. An empty
// list must not count as an entry 0.
TEST(ContainerRules, PrintFlags) {
  EXPECT_TRUE(IsPrintFunction(2, false));
  EXPECT_TRUE(IsPrintFunction(13, false));
  EXPECT_TRUE(IsPrintFunction(10007, false));
  EXPECT_FALSE(IsPrintFunction(14, false));
  EXPECT_FALSE(IsPrintFunction(1, false));
  EXPECT_FALSE(IsPrintFunction(10008, false));
  EXPECT_FALSE(IsPrintFunction(7, true));
  EXPECT_TRUE(PrintDisabledForFunction("2;7", 7));
  EXPECT_TRUE(PrintDisabledForFunction(" 2 ; 7 ", 2));
  EXPECT_FALSE(PrintDisabledForFunction("2;7", 4));
  EXPECT_FALSE(PrintDisabledForFunction("", 0));
  EXPECT_FALSE(PrintDisabledForFunction("7x", 7));
}

// The wanted language comes first, then English, then the bare name. The English step drops out if
// the language is English already, in either spelling, so "en" is not followed by "b_EN". An empty
// language still gives its own candidate "b_".
TEST(ContainerRules, HelpCandidates) {
  EXPECT_EQ(HelpCandidates("b", "de"), (std::vector<std::string>{"b_de", "b_EN", "b"}));
  EXPECT_EQ(HelpCandidates("b", "EN"), (std::vector<std::string>{"b_EN", "b"}));
  EXPECT_EQ(HelpCandidates("b", "en"), (std::vector<std::string>{"b_en", "b"}));
  EXPECT_EQ(HelpCandidates("b", ""), (std::vector<std::string>{"b_", "b_EN", "b"}));
}

// A plain name is a single level: with a slash, a backslash or ".." it would lead elsewhere once
// it is joined into a path.
TEST(ContainerRules, PlainKeyName) {
  EXPECT_TRUE(PlainKeyName("TestDevice"));
  EXPECT_FALSE(PlainKeyName(""));
  EXPECT_FALSE(PlainKeyName("a\\b"));
  EXPECT_FALSE(PlainKeyName("a/b"));
  EXPECT_FALSE(PlainKeyName(".."));
}

// The first two cases differ in one input, the connection. Offline, reconnect is enabled, refresh
// and print are not, and the pane takes the place of the page; online it is the other way round.
// In the last case pane and page are visible together.
TEST(ContainerRules, EnableDisable) {
  struct Case {
    const char* name;
    // The braces of a case fill the inputs by position, so the values depend on the order of the
    // fields in BarInputs.
    BarInputs in;
    // setDefault, refresh, reconnect, printVisible, printEnabled, tabs, pane, page
    std::array<bool, 8> out;
  } cases[] = {
      {"online required, offline", {false, true, false, true, true, false, 2}, {0, 0, 1, 1, 0, 1, 1, 0}},
      {"online required, online", {true, true, false, true, true, false, 2}, {0, 1, 0, 1, 1, 1, 0, 1}},
      {"offline function", {false, false, false, false, true, false, 1}, {1, 0, 1, 1, 1, 0, 0, 1}},
      {"print disabled for function", {true, false, false, false, true, true, 2}, {1, 1, 0, 1, 0, 1, 0, 1}},
      {"no print", {true, false, false, false, false, false, 2}, {1, 1, 0, 0, 0, 1, 0, 1}},
      {"SDK requires online, offline", {false, false, true, false, false, false, 3}, {1, 0, 1, 0, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const BarStates s = EnableDisable(c.in);
    // Must list the states in the order given at the expected values, because the arrays are
    // compared element by element.
    const std::array<bool, 8> got{s.setDefaultEnabled, s.refreshEnabled, s.reconnectEnabled,  s.printVisible,
                                  s.printEnabled,      s.tabsVisible,    s.onlinePaneVisible, s.selectedPageVisible};
    EXPECT_EQ(got, c.out) << c.name;
    EXPECT_FALSE(s.uploadVisible);
    EXPECT_FALSE(s.downloadVisible);
  }
  BarInputs help;
  help.helpAvailable = true;
  EXPECT_TRUE(EnableDisable(help).helpEnabled);
}

// The right side is laid out from the right edge inwards: help at 441 - 1 - 44 = 396, print at 396
// - 44 = 352, indicator at 352 - 124 - 2 = 226. The indicator's top of 1 centres its 42 pixels in
// 44. The left side takes one button and a margin, 44 + 1 = 45.
TEST(ContainerRules, BigBarArrangement) {
  const BarMetrics m{441, 44, 44, 44, 124, 42};
  BarArrangement a = ArrangeBigBar(m, true, false, std::nullopt);
  EXPECT_EQ(a.help, (Rect{441 - 1 - 44, 0, 44, 44}));
  EXPECT_EQ(a.print, (Rect{396 - 44, 0, 44, 44}));
  EXPECT_EQ(a.indicator, (Rect{352 - 124 - 2, 1, 124, 42}));
  EXPECT_TRUE(a.setDefaultVisible);
  EXPECT_FALSE(a.refreshVisible || a.reconnectVisible);
  EXPECT_EQ(a.leftWidth, 45);
  // Without print the indicator moves up to the help button, 396 - 124 - 2 = 270. Refresh and
  // reconnect share one place, so the width stays 45: the value 20 shows reconnect, while 100 or
  // no value shows refresh.
  a = ArrangeBigBar(m, false, true, 20);
  EXPECT_EQ(a.indicator.left, 396 - 124 - 2);
  EXPECT_FALSE(a.setDefaultVisible);
  EXPECT_TRUE(a.reconnectVisible);
  EXPECT_FALSE(a.refreshVisible);
  EXPECT_EQ(a.leftWidth, 45);
  a = ArrangeBigBar(m, false, true, 100);
  EXPECT_TRUE(a.refreshVisible);
  a = ArrangeBigBar(m, false, true, std::nullopt);
  EXPECT_TRUE(a.refreshVisible);
}

// Here refresh and reconnect stand side by side, each 46 wide with a margin of 1: the second
// starts at 47 and both take 94. The single set-default button takes 47. The indicator is centred
// with (22 - 16) / 2 = 3.
TEST(ContainerRules, SmallBarArrangement) {
  const BarMetrics m{425, 46, 22, 22, 16, 16};
  BarArrangement a = ArrangeSmallBar(m, true, true);
  EXPECT_EQ(a.help.left, 425 - 1 - 22);
  EXPECT_EQ(a.print.left, 402 - 22);
  EXPECT_EQ(a.indicator, (Rect{380 - 16 - 6, 3, 16, 16}));
  EXPECT_EQ(a.reconnect.left, 47);
  EXPECT_EQ(a.leftWidth, 94);
  EXPECT_TRUE(a.refreshVisible && a.reconnectVisible);
  a = ArrangeSmallBar(m, false, false);
  EXPECT_EQ(a.indicator.left, 402 - 16 - 6);
  EXPECT_EQ(a.leftWidth, 47);
  EXPECT_TRUE(a.setDefaultVisible);
}

TEST(ContainerRules, StatusIconOfOnlineState) {
  const std::map<int32_t, int32_t> required{{0, 1},  {1, 2},  {2, 2},  {3, 2},  {10, 3}, {11, 3},
                                            {12, 2}, {20, 1}, {21, 3}, {99, 2}, {100, 3}};
  for (auto [state, icon] : required) EXPECT_EQ(StatusIconOfOnlineState(state, true), icon) << state;
  // With the flag off, state 0 gives icon 0, where the table above expects 1.
  EXPECT_EQ(StatusIconOfOnlineState(0, false), 0);
}

// IndicatorStep keeps its frames in the state and returns only the offsets that change; an offset
// without a value means the picture stays. A radar frame is 38 pixels high, so frame 1 has the top
// -38. The third argument selects the picture: 2 the large one, 1 the small one, 0 none.
TEST(ContainerRules, IndicatorFrames) {
  IndicatorState s;
  IndicatorPictures p = IndicatorStep(s, 0, 2, 0);
  EXPECT_EQ(p.radarTop, -38);
  EXPECT_FALSE(p.smallTop);
  // With the call above these make 20 steps, after which the frame is 0 again.
  for (int i = 0; i < 19; ++i) p = IndicatorStep(s, 0, 2, 0);
  EXPECT_EQ(s.radarFrame, 0);
  EXPECT_EQ(p.radarTop, 0);
  p = IndicatorStep(s, 0, 1, 0);
  EXPECT_EQ(p.smallLeft, -16);
  EXPECT_EQ(p.smallTop, -16);
  // InProgress moves at most every 250 ms, also across the wrap of the tick count.
  s = IndicatorState{0, 0, 1000};
  EXPECT_FALSE(IndicatorStep(s, 1, 2, 1200).manTop);
  // 251 ms after tick 1000 the frame moves, and 1251 becomes the new reference. At 1400 only 149
  // ms have passed since then.
  EXPECT_EQ(IndicatorStep(s, 1, 2, 1251).manTop, -38);
  EXPECT_FALSE(IndicatorStep(s, 1, 2, 1400).manTop);
  // The unsigned difference 5 - 1251 is a very large number, so a wrapped tick count reads as
  // enough time and frame 2 follows, with the top 2 * -38 = -76.
  EXPECT_EQ(IndicatorStep(s, 1, 2, 5).manTop, -76);
  EXPECT_EQ(s.lastBusyTick, 5u);
  // With no picture selected the tick is still taken over, but the frame stays at 2.
  p = IndicatorStep(s, 1, 0, 1000);
  EXPECT_FALSE(p.manTop || p.smallTop);
  EXPECT_EQ(s.lastBusyTick, 1000u);
  EXPECT_EQ(s.busyFrame, 2);
}

TEST(ContainerRules, StatusBarArithmetic) {
  // Beside the icon the bar gets the width minus 38, so 300 leaves 262, and at 38 nothing is left
  // and the bar is hidden. With double height it has its own row and loses 1 pixel on each side,
  // 300 - 2 = 298.
  EXPECT_EQ(StatusLayout(300, false).bar, (Rect{38, 1, 262, 20}));
  EXPECT_FALSE(StatusLayout(38, false).barVisible);
  EXPECT_TRUE(StatusLayout(39, false).barVisible);
  EXPECT_EQ(StatusLayout(300, true).bar, (Rect{1, 23, 298, 20}));
  EXPECT_EQ(StatusLayout(300, true).height, 44);
  EXPECT_FALSE(StatusLayout(2, true).barVisible);

  // The width is a percentage capped at the full bar. 0 gives no fill at all, not one of width 0.
  // Half of 3 pixels, 1.5, becomes 2.
  EXPECT_EQ(StatusFillWidth(200, 50, true), 100);
  EXPECT_EQ(StatusFillWidth(200, 150, true), 200);
  EXPECT_EQ(StatusFillWidth(200, 0, true), std::nullopt);
  EXPECT_EQ(StatusFillWidth(200, 50, false), std::nullopt);
  EXPECT_EQ(StatusFillWidth(3, 50, true), 2);

  // The block appears only while there is no value (-1) and a sweep position is set. Positions 50
  // and 150 both start from 100 pixels; they differ in the offset, 26 or 8, and in the top, 0 or
  // -16.
  EXPECT_EQ(StatusBlock(200, -1, -1), std::nullopt);
  EXPECT_EQ(StatusBlock(200, 10, 50), std::nullopt);
  EXPECT_EQ(StatusBlock(200, -1, 50), (Rect{100 - 26, 0, 32, 32}));
  EXPECT_EQ(StatusBlock(200, -1, 150), (Rect{100 - 8, -16, 32, 32}));

  // The position runs through a cycle of 200, so 200 calls from the unset -1 end at 0. With true,
  // 198 goes to 3, which is 203 past the end of the cycle. With false the position holds, and an
  // unset one becomes 0. A value of 0 or more switches the sweep off.
  double p = -1;
  for (int i = 0; i < 200; ++i) p = StatusAutoProgress(p, -1, std::nullopt);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(StatusAutoProgress(-1, 10, std::nullopt), -1);
  EXPECT_EQ(StatusAutoProgress(198, -1, true), 3);
  EXPECT_EQ(StatusAutoProgress(7, -1, false), 7);
  EXPECT_EQ(StatusAutoProgress(-1, -1, false), 0);
}

}  // namespace
}  // namespace kv::fdtcontainer
