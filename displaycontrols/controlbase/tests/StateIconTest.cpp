// State icon pictures and name, the delivered state with its tool-tip text, the escape rule.

#include <gtest/gtest.h>

#include <QImage>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "displaycontrols/controlbase/StateIcon.h"
#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "displaycontrols/controlbase/testsupport/PaintCounter.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::display;

// The literals are themselves escaped: the first input holds a backslash and an "n", which become
// a line break. A doubled backslash becomes one and shields the "n" after it. Other escapes such
// as "\t", and a backslash at the end, are left alone.
TEST(ToolTipEscapes, BackslashRules) {
  EXPECT_EQ(EscapeToolTipText("a\\nb"), "a\nb");
  EXPECT_EQ(EscapeToolTipText("a\\\\nb"), "a\\nb");  // the doubled backslash first
  EXPECT_EQ(EscapeToolTipText("a\\tb"), "a\\tb");
  EXPECT_EQ(EscapeToolTipText("end\\"), "end\\");
}

// Builds the array form of a delivered state. The order is fixed: state, error code, error text.
Variant StateArray(Variant state, Variant code, Variant text) {
  SafeArray array(VT_VARIANT, 3);
  EXPECT_EQ(array.PutElement(0, state), S_OK);
  EXPECT_EQ(array.PutElement(1, code), S_OK);
  EXPECT_EQ(array.PutElement(2, text), S_OK);
  return Variant(std::move(array));
}

// A plain integer sets only the state. A three-element array also brings a tool-tip text, and only
// then is tipChanged true.
TEST(DeliveredStates, IntegerArrayAndOthers) {
  CBaseDisplayCtrl ctrl;
  DeliveredState s = ReadDeliveredState(Variant(int32_t{6}), ctrl, nullptr);
  EXPECT_EQ(s.state, 6);
  EXPECT_FALSE(s.tipChanged);

  s = ReadDeliveredState(Variant(std::string("6")), ctrl, nullptr);
  // State 1 is the fallback for a value that is neither an integer nor a full array. The text "6"
  // is not converted.
  EXPECT_EQ(s.state, 1);
  EXPECT_FALSE(s.tipChanged);

  SafeArray two(VT_VARIANT, 2);
  s = ReadDeliveredState(Variant(std::move(two)), ctrl, nullptr);
  EXPECT_EQ(s.state, 1);

  // tipChanged with an empty text is a delivery of its own: the caller has to clear the old tool
  // tip, not keep it.
  s = ReadDeliveredState(StateArray(Variant(int32_t{8}), Variant(int32_t{0}), Variant("x")), ctrl, nullptr);
  EXPECT_EQ(s.state, 8);
  EXPECT_TRUE(s.tipChanged);
  EXPECT_EQ(s.tipText, "");

  auto model = kv::MakeCom<kv::display::test::FakeGuiModel>();
  model->guiLabels["toolInfoStateErrorText"] = "Error: ";
  model->guiLabels["toolInfoStateErrorCode"] = "Error code: ";
  ctrl.SetPresentationModel(model.Get());
  CDisplayVariable variable;
  // The error text holds a default followed by language and text pairs. With "de" the reader picks
  // "Zeitablauf"; with no variable there is no language and the default "Timeout" is used.
  variable.language = "de";
  s = ReadDeliveredState(StateArray(Variant(int32_t{1}), Variant(int32_t{-3}), Variant("Timeout|de|Zeitablauf")), ctrl,
                         &variable);
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(s.tipText, "Error: Zeitablauf\r\nError code: -3");
  s = ReadDeliveredState(StateArray(Variant(int32_t{1}), Variant(int32_t{5}), Variant("Timeout|de|Zeitablauf")), ctrl,
                         nullptr);
  EXPECT_EQ(s.tipText, "Error: Timeout\r\nError code: 5");
}

TEST(StateIconWindow, PicturesAndAccessibleName) {
  for (int32_t i = 0; i < kStatePictureCount; ++i) {
    const QImage& picture = StatePicture(i);
    ASSERT_EQ(picture.size(), QSize(16, 16)) << i;
    // Any pixel that is not fully transparent counts as ink, and both loops stop at the first one
    // found.
    bool anyInk = false;
    for (int y = 0; y < 16 && !anyInk; ++y)
      for (int x = 0; x < 16 && !anyInk; ++x) anyInk = qAlpha(picture.pixel(x, y)) != 0;
    EXPECT_EQ(anyInk, i != 10) << i;  // 10 is the empty picture
  }
  // An index outside the table gives a null image. That differs from picture 10, which is a real
  // 16 by 16 image with nothing drawn on it.
  EXPECT_TRUE(StatePicture(-1).isNull());
  EXPECT_TRUE(StatePicture(18).isNull());

  CStateIconWnd icon;
  EXPECT_EQ(icon.accessibleName().toStdString(), "state(-1)");
  icon.SetStateIndex(12);
  EXPECT_EQ(icon.accessibleName().toStdString(), "state(12)");
  QWidget row;
  row.resize(18 * 18, 18);
  for (int32_t i = 0; i < kStatePictureCount; ++i) {
    // The row is the Qt parent and deletes the cells, so they are not deleted here.
    auto* cell = new CStateIconWnd(&row);
    cell->move(i * 18, 1);
    cell->SetStateIndex(i);
  }
  EXPECT_FALSE(kv::gui::test::GrabPng(&row, "state-icons").empty());
}

TEST(StateIconWindow, RepaintsOnlyWhenThePictureChanges) {
  QWidget row;
  row.resize(40, 20);
  auto* icon = new CStateIconWnd(&row);
  row.show();
  kv::display::test::PaintCounter paints({icon});
  // Showing the row may already have painted the icon, so the count starts afresh before the first
  // change.
  paints.Reset();
  icon->SetStateIndex(3);
  EXPECT_EQ(paints.Paints(icon), 1);
  EXPECT_EQ(icon->accessibleName().toStdString(), "state(3)");
  paints.Reset();
  // Setting the same index again must not paint, or each repeated delivery of a state would redraw
  // the icon.
  icon->SetStateIndex(3);
  EXPECT_EQ(paints.Paints(icon), 0);
  icon->SetStateIndex(4);
  EXPECT_EQ(paints.Paints(icon), 1);
  EXPECT_EQ(icon->StateIndex(), 4);
}

}  // namespace
