// The display dialog's arithmetic without widgets: the type converter's table, the column layout,
// the scroll bars and what bar actions, keys and the wheel do, the module features, the mapping of
// description rows and of type notification codes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "framecontrols/displaydlg/DisplayLayout.h"
#include "framecontrols/displaydlg/TypeConverter.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/gui/Keys.h"

namespace kv::fparts {
namespace {

using namespace kv::guixml;

TEST(TypeConverter, NamesTheControlOfTheFirstMatchingRule) {
  struct Case {
    int32_t varType, handling;
    const char* progId;
  } cases[] = {
      {TYPE_DD_EMPTYFIELD, kREADWRITE, ""},
      {TYPE_DD_NEWCOLUMN, kREADONLY, ""},
      {TYPE_UNKNOWN, kREADONLY, ""},
      {TYPE_DD_BUTTON, kREADONLY, "ORVGui.ButtonDisplayCtrl"},
      {TYPE_DD_IMAGE, kREADONLY, "ORVGui.ImageCtrl"},
      {TYPE_DD_MODULE, kREADONLY, "ORVGui.ModuleCtrl"},
      {TYPE_DD_FLOAT, kREADONLY, "ORVGui.StaticDisplayCtrl"},
      {TYPE_DD_ENUM8, kREADONLY, "ORVGui.StaticDisplayCtrl"},
      {TYPE_DD_VISIBLE_STR, kREADONLY, "ORVGui.StaticDisplayCtrl"},
      {TYPE_DD_ENUM8, kREADWRITE, "ORVGui.EnumDisplayCtrl"},
      {TYPE_DD_BIT_ENUM32, kCONDITIONAL, "ORVGui.EnumDisplayCtrl"},
      {TYPE_DD_UINT32, kREADWRITE, "ORVGui.EditDisplayCtrl"},
      {TYPE_DD_DATE, kWRITEONLY, "ORVGui.EditDisplayCtrl"},
      {TYPE_DD_PASSWORD, kCONDITIONAL, "ORVGui.EditDisplayCtrl"},
  };
  auto converter = kv::MakeCom<CVQTypeConverter>();
  for (const Case& c : cases) {
    std::string text = "x";
    EXPECT_EQ(converter->GetControlProgID(c.varType, c.handling, &text), S_OK);
    EXPECT_EQ(text, c.progId) << c.varType << "/" << c.handling;
  }
  EXPECT_EQ(converter->GetControlProgID(1, 1, nullptr), E_POINTER);
}

// An item of the layout with scripted answers; SetLayout changes what it measures.
struct FakeItem final : ILayoutItem {
  int32_t type = CONTROL_EDIT;
  int32_t label = 0, value = 0, unit = 0, height = 0;
  HRESULT typeResult = S_OK;
  std::vector<std::vector<int32_t>> layouts;
  ItemRect rect{-1, -1, -1, -1};
  bool placed = false;

  HRESULT LayoutType(int32_t* t) override {
    *t = type;
    return typeResult;
  }
  HRESULT LayoutDimension(int32_t* l, int32_t* v, int32_t* u, int32_t* h) override {
    *l = label, *v = value, *u = unit, *h = height;
    return S_OK;
  }
  HRESULT LayoutSet(int32_t l, int32_t v, int32_t u) override {
    layouts.push_back({l, v, u});
    return S_OK;
  }
  void SetRect(const ItemRect& r) override {
    rect = r;
    placed = true;
  }
};

FakeItem Edit(int32_t label, int32_t value, int32_t unit, int32_t height = 20) {
  FakeItem item;
  item.label = label, item.value = value, item.unit = unit, item.height = height;
  return item;
}
FakeItem OfType(int32_t type, int32_t label = 0, int32_t value = 0, int32_t height = 0) {
  FakeItem item;
  item.type = type, item.label = label, item.value = value, item.height = height;
  return item;
}

ColumnLayout Lay(std::vector<FakeItem>& items, int32_t maxWidth = 2147483647, int32_t h = 0, int32_t v = 0) {
  std::vector<ILayoutItem*> list;
  for (FakeItem& item : items) list.push_back(&item);
  return ComputeColumns(list, maxWidth, h, v);
}

TEST(ComputeColumns, ItemsShareTheWidestLabelAndValueWithTheirUnitsInside) {
  std::vector<FakeItem> items{Edit(60, 100, 0), Edit(90, 80, 20)};
  const ColumnLayout layout = Lay(items);
  EXPECT_EQ(layout.result, S_OK);
  EXPECT_EQ(layout.labelWidth, 90);
  EXPECT_EQ(layout.valueWidth, 105);
  EXPECT_EQ(layout.itemWidth, 241);
  EXPECT_EQ(items[0].layouts, (std::vector<std::vector<int32_t>>{{90, 105, 0}}));
  EXPECT_EQ(items[1].layouts, (std::vector<std::vector<int32_t>>{{90, 80, 20}}));
  EXPECT_EQ(items[0].rect, (ItemRect{5, 10, 246, 30}));
  EXPECT_EQ(items[1].rect, (ItemRect{5, 30, 246, 50}));
  EXPECT_EQ(layout.contentWidth, 246);
  EXPECT_EQ(layout.contentHeight, 50);
}

TEST(ComputeColumns, NewColumnsEmptyFieldsAndScrollPositions) {
  std::vector<FakeItem> items{OfType(CONTROL_EMPTYFIELD), Edit(50, 50, 0),    OfType(CONTROL_EMPTYFIELD),
                              OfType(CONTROL_EMPTYFIELD), Edit(50, 50, 0),    OfType(CONTROL_NEWCOLUMN),
                              OfType(CONTROL_EMPTYFIELD), Edit(50, 50, 0, 30)};
  const ColumnLayout layout = Lay(items, 2147483647, 7, 3);
  const int32_t W = 50 + 50 + 46;
  // The empty field at the top adds nothing; two in a row add 10 once.
  EXPECT_EQ(items[1].rect, (ItemRect{5 - 7, 10 - 3, 5 + W - 7, 30 - 3}));
  EXPECT_EQ(items[4].rect, (ItemRect{5 - 7, 50 - 3, 5 + W - 7, 70 - 3})) << "rows advance by the tallest, 30";
  // The new column starts 20 right of the widest item, at the top; its empty field adds nothing.
  const int32_t x2 = 5 + W + 20;
  EXPECT_EQ(items[7].rect, (ItemRect{x2 - 7, 10 - 3, x2 + W - 7, 40 - 3}));
  EXPECT_FALSE(items[0].placed);
  EXPECT_FALSE(items[5].placed);
  EXPECT_EQ(layout.contentWidth, x2 + W);
  EXPECT_EQ(layout.contentHeight, 80);
}

// The page needs its content with the same margins after it as before it; scrolled or not.
TEST(ComputeColumns, ThePageNeedsItsContentWithItsMargins) {
  std::vector<FakeItem> items{Edit(60, 100, 0), Edit(90, 80, 20)};
  EXPECT_EQ(DisplayNeededSize(Lay(items)), (PageSize{246 + 5, 50 + 10}));
  EXPECT_EQ(DisplayNeededSize(Lay(items, 2147483647, 40, 20)), (PageSize{246 + 5, 50 + 10}));
  EXPECT_EQ(DisplayNeededSize(ColumnLayout{}), (PageSize{}));
}

TEST(ComputeColumns, HeadlinesWidenBothColumnsAndListsKeepTheRowHeight) {
  std::vector<FakeItem> items{Edit(60, 100, 0), OfType(CONTROL_HEADLINE, 0, 60 + 100 + 26 + 40, 16),
                              OfType(CONTROL_LIST, 10, 10, 90), Edit(60, 100, 0)};
  items[2].unit = 0;
  const ColumnLayout layout = Lay(items);
  EXPECT_EQ(layout.labelWidth, 80);
  EXPECT_EQ(layout.valueWidth, 120);
  // The list is 90 high and takes its own height; the edits' rows stay 20 high.
  EXPECT_EQ(items[2].rect.bottom - items[2].rect.top, 90);
  EXPECT_EQ(items[3].rect.top, items[2].rect.top + 90);
  EXPECT_EQ(items[1].rect.top, 30) << "the headline follows the first row of 20";
}

TEST(ComputeColumns, TheMaximumValueAndUnitWidthCapsValuesAndUnits) {
  std::vector<FakeItem> items{Edit(40, 200, 0), Edit(40, 50, 20), Edit(40, 50, 150)};
  const ColumnLayout layout = Lay(items, 120);
  EXPECT_EQ(layout.valueWidth, 120);
  EXPECT_EQ(items[0].layouts.front(), (std::vector<int32_t>{40, 120, 0}));
  EXPECT_EQ(items[1].layouts.front(), (std::vector<int32_t>{40, 95, 20}));
  EXPECT_EQ(items[2].layouts.front(), (std::vector<int32_t>{40, 120, 120})) << "unit + 5 reaches the maximum";
}

TEST(ComputeColumns, ImagesArePlacedByTheirOwnWidthAndSizelessItemsTakeNoRoom) {
  std::vector<FakeItem> items{OfType(CONTROL_UNKNOWN, 0, 300, 50), Edit(0, 0, 0, 0), Edit(30, 30, 0)};
  const ColumnLayout layout = Lay(items);
  EXPECT_EQ(items[0].rect, (ItemRect{5, 10, 305, 60}));
  EXPECT_EQ(items[1].rect, (ItemRect{5, 60, 5 + 30 + 30 + 46, 60}));
  EXPECT_EQ(items[2].rect.top, 60);
  EXPECT_EQ(layout.contentWidth, 305);
}

TEST(ComputeColumns, AnEmptyListFailsAndAFailingControlEndsTheLayout) {
  std::vector<FakeItem> none;
  EXPECT_EQ(Lay(none).result, E_FAIL);
  std::vector<FakeItem> items{Edit(10, 10, 0), Edit(10, 10, 0)};
  items[1].typeResult = E_UNEXPECTED;
  const ColumnLayout layout = Lay(items);
  EXPECT_EQ(layout.result, E_UNEXPECTED);
  EXPECT_FALSE(items[0].placed);
}

TEST(ScrollBars, BarsFollowTheContentAndAVanishingBarResetsItsPosition) {
  ScrollState s;
  s.contentWidth = 500;
  s.contentHeight = 900;
  EXPECT_FALSE(UpdateScrollBars(s, 400, 300));
  EXPECT_TRUE(s.horizontal.shown);
  EXPECT_TRUE(s.vertical.shown);
  EXPECT_EQ(s.horizontal.max, 530);
  EXPECT_EQ(s.vertical.max, 930);
  EXPECT_EQ(s.vertical.page, 300);
  s.vertical.pos = 200;
  s.horizontal.pos = 50;
  EXPECT_TRUE(UpdateScrollBars(s, 600, 1000));
  EXPECT_FALSE(s.vertical.shown);
  EXPECT_EQ(s.vertical.pos, 0);
  EXPECT_EQ(s.horizontal.pos, 0);
}

TEST(ScrollBars, VerticalTable) {
  const int32_t H = 400;  // step 4, quarter 100; maximum 1030, last page 630
  ScrollBarState bar{true, 0, 0, 1030, H};
  struct Case {
    int32_t code, pos, thumb, expected;
  } cases[] = {
      {SB_LINEDOWN, 0, 0, 100}, {SB_LINEDOWN, 103, 0, 200},   {SB_LINEDOWN, 626, 0, 630},   {SB_LINEUP, 99, 0, 0},
      {SB_LINEUP, 250, 0, 148}, {SB_PAGEDOWN, 0, 0, 400},     {SB_PAGEDOWN, 500, 0, 630},   {SB_PAGEUP, 399, 0, 0},
      {SB_PAGEUP, 500, 0, 100}, {SB_THUMBTRACK, 0, 333, 332}, {SB_THUMBTRACK, 0, -5, 0},    {SB_TOP, 300, 0, 0},
      {SB_BOTTOM, 0, 0, 630},   {SB_ENDSCROLL, 301, 0, 300},  {SB_THUMBPOSITION, 7, 99, 4},
  };
  for (const Case& c : cases) {
    bar.pos = c.pos;
    EXPECT_EQ(VerticalScrollTo(c.code, c.thumb, bar, H), c.expected) << c.code << " from " << c.pos;
  }
  bar.shown = false;
  bar.pos = 200;
  EXPECT_EQ(VerticalScrollTo(SB_LINEDOWN, 0, bar, H), 0) << "a hidden bar scrolls to 0";
}

TEST(ScrollBars, HorizontalTable) {
  const int32_t W = 300;  // step 3; maximum 1000, last page 700
  ScrollBarState bar{true, 0, 0, 1000, W};
  struct Case {
    int32_t code, pos, thumb, expected;
  } cases[] = {
      {SB_LINERIGHT, 0, 0, 300},  {SB_LINERIGHT, 500, 0, 700}, {SB_LINELEFT, 301, 0, 0}, {SB_LINELEFT, 200, 0, 0},
      {SB_LINELEFT, 602, 0, 300}, {SB_PAGERIGHT, 100, 0, 399}, {SB_PAGELEFT, 0, 0, 0},   {SB_PAGELEFT, 200, 0, 0},
      {SB_PAGELEFT, 650, 0, 348}, {SB_THUMBTRACK, 0, 100, 99}, {SB_LEFT, 400, 0, 0},     {SB_RIGHT, 0, 0, 700},
  };
  for (const Case& c : cases) {
    bar.pos = c.pos;
    EXPECT_EQ(HorizontalScrollTo(c.code, c.thumb, bar, W), c.expected) << c.code << " from " << c.pos;
  }
}

TEST(ScrollBars, KeysAndWheel) {
  using namespace kv::gui;
  struct Case {
    int32_t key;
    bool ctrl, h, v;
    KeyScroll expected;
  } cases[] = {
      {VK_DOWN, true, false, true, {2, SB_LINEDOWN}},
      {VK_UP, true, false, true, {2, SB_LINEUP}},
      {VK_DOWN, true, true, false, {0, 0}},
      {VK_LEFT, true, true, false, {1, SB_LINELEFT}},
      {VK_RIGHT, true, true, true, {1, SB_LINERIGHT}},
      {VK_RIGHT, true, false, true, {0, 0}},
      {VK_NEXT, false, false, true, {2, SB_PAGEDOWN}},
      {VK_PRIOR, false, false, true, {2, SB_PAGEUP}},
      {VK_NEXT, false, false, false, {0, 0}},
      {VK_DOWN, false, true, true, {0, 0}},
      {VK_NEXT, true, true, true, {0, 0}},
  };
  for (const Case& c : cases) {
    const KeyScroll k = ScrollForKey(c.key, c.ctrl, c.h, c.v);
    EXPECT_EQ(k.bar, c.expected.bar) << c.key << " ctrl " << c.ctrl;
    if (k.bar) {
      EXPECT_EQ(k.code, c.expected.code) << c.key;
    }
  }
  EXPECT_EQ(WheelScrollCode(-120), SB_LINEDOWN);
  EXPECT_EQ(WheelScrollCode(120), SB_LINEUP);
}

TEST(Features, MaxValueUnitWidthAndConfirmation) {
  const int32_t unset = 2147483647;
  struct Case {
    std::optional<std::string> value;
    int32_t expected;
  } cases[] = {
      {"12", 30},  {"120", 120},          {"120px", 120}, {"abc", 30}, {"123456789", 123456789}, {"1234567890", unset},
      {"", unset}, {std::nullopt, unset},
  };
  for (const Case& c : cases) EXPECT_EQ(MaxValueUnitWidthFeature(c.value, unset), c.expected) << c.value.value_or("-");
  EXPECT_TRUE(DisplayConfirmationFeature(std::nullopt));
  EXPECT_TRUE(DisplayConfirmationFeature(std::string("disabled")));
  EXPECT_TRUE(DisplayConfirmationFeature(std::string("Enabled")));
  EXPECT_FALSE(DisplayConfirmationFeature(std::string("Disabled")));
}

TEST(RowMapping, ParameterTypeAndStyleGiveControlAndHandling) {
  struct Case {
    int32_t parType, style, modelType, modelHandling;
    RowMapping expected;
  } cases[] = {
      {PAR_VARIABLE, CTRL_VAR_EDIT, TYPE_DD_FLOAT, kCONDITIONAL, {TYPE_DD_FLOAT, CONTROL_EDIT, kCONDITIONAL, S_OK}},
      {PAR_VARIABLE, CTRL_VAR_EDIT, TYPE_DD_BIT_ENUM16, 1, {TYPE_DD_BIT_ENUM16, CONTROL_CHECKBOX, 1, S_OK}},
      {PAR_VARIABLE, CTRL_VAR_STATIC, 7, 0, {7, CONTROL_STATIC, 0, S_OK}},
      {PAR_VARIABLE, CTRL_VAR_RADIO, 12, 1, {12, CONTROL_RADIO, 1, S_OK}},
      {PAR_VARIABLE, CTRL_VAR_CHECKBOX, 12, 1, {12, CONTROL_CHECKBOX, 1, S_OK}},
      {PAR_VARIABLE, CTRL_VAR_LIST, 12, 1, {12, CONTROL_LIST, 1, S_OK}},
      {PAR_VARIABLE, CTRL_VAR_COMBO, 12, 1, {12, CONTROL_COMBO, 1, S_OK}},
      {PAR_VARIABLE, CTRL_VAR_LED, 12, 0, {12, CONTROL_LED, 0, S_OK}},
      {PAR_VARIABLE, CTRL_MET_BUTTON, 1, 1, {1, CONTROL_UNKNOWN, 1, S_FALSE}},
      {PAR_METHODE, CTRL_MET_BUTTON, 0, 1, {TYPE_DD_BUTTON, CONTROL_BUTTON, 1, S_OK}},
      {PAR_METHODE, CTRL_VAR_EDIT, 5, 1, {5, CONTROL_UNKNOWN, 1, S_FALSE}},
      {PAR_MODULE, CTRL_MOD_BUTTON, 0, 0, {TYPE_DD_MODULE, CONTROL_MODULE, 1, S_OK}},
      {PAR_IMAGE, 0, 0, 0, {TYPE_DD_IMAGE, CONTROL_UNKNOWN, 1, S_OK}},
      {PAR_EMPTYELEMENT, CTRL_EMPTYFIELD, 0, 0, {TYPE_DD_EMPTYFIELD, CONTROL_EMPTYFIELD, 1, S_OK}},
      {PAR_EMPTYELEMENT, CTRL_NEWCOLUMN, 0, 0, {TYPE_DD_NEWCOLUMN, CONTROL_NEWCOLUMN, 1, S_OK}},
      {PAR_EMPTYELEMENT, CTRL_VAR_EDIT, 0, 0, {0, CONTROL_UNKNOWN, 1, S_FALSE}},
      {PAR_HEADLINE, CTRL_VAR_HEADLINE, 0, 1, {TYPE_DD_VISIBLE_STR, CONTROL_HEADLINE, kREADONLY, S_OK}},
      {PAR_META, 1, 3, 0, {0, CONTROL_UNKNOWN, 1, S_OK}},
  };
  for (const Case& c : cases) {
    const RowMapping m = MapDisplayRow(c.parType, c.style, c.modelType, c.modelHandling);
    EXPECT_EQ(m.varType, c.expected.varType) << c.parType << "/" << c.style;
    EXPECT_EQ(m.controlType, c.expected.controlType) << c.parType << "/" << c.style;
    EXPECT_EQ(m.handlingType, c.expected.handlingType) << c.parType << "/" << c.style;
    EXPECT_EQ(m.result, c.expected.result) << c.parType << "/" << c.style;
  }
}

TEST(TypeCodes, FixedPointAndPasswordCodesMoveBySeven) {
  const std::map<int32_t, int32_t> cases{{0, 0}, {1, 1}, {26, 26}, {27, 34}, {28, 35}, {35, 42}, {36, 0}, {-1, 0}};
  for (const auto& [code, type] : cases) EXPECT_EQ(VarTypeOfTypeCode(code), type) << code;
}

}  // namespace
}  // namespace kv::fparts
