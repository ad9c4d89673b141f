/*
 * Checks the small value rules that controls build on: colours, fonts and dialog units, property
 * bags, pictures and tip placement. Most cases compare results with fixed numbers, while the
 * system colours are compared with the running application's palette. The tests need a
 * QApplication to exist, since they use its palette and create a label.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include "platform/gui/Appearance.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/PropertyBags.h"
#include "platform/gui/TrackingTip.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::gui;

TEST(AppearanceTest, OleColoursAreRgbOrSystemColoursByPaletteRole) {
  // Red sits in the lowest byte and blue in the third, the reverse of the usual RGB notation; so
  // the channels 1, 2, 3 become 0x030201 below.
  EXPECT_EQ(OleColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(OleColor(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(ToOleColor(QColor(1, 2, 3)), 0x030201u);
  const QPalette p = QApplication::palette();
  EXPECT_EQ(OleColor(SystemOleColor(COLOR_BTNFACE)), p.color(QPalette::Active, QPalette::Button));
  // The high bit marks a system colour and the low bits carry its index, here 0x12 for the button
  // text.
  EXPECT_EQ(OleColor(0x80000012), p.color(QPalette::Active, QPalette::ButtonText));
  EXPECT_EQ(OleColor(0x80000005), p.color(QPalette::Active, QPalette::Base));
  EXPECT_EQ(OleColor(0x80000011), p.color(QPalette::Disabled, QPalette::Text));
  // An index without a palette role gives black.
  EXPECT_EQ(OleColor(0x800000FE), QColor(Qt::black));
}

TEST(AppearanceTest, FontsTravelAsText) {
  QFont f("DejaVu Sans");
  f.setPointSize(14);
  f.setBold(true);
  const QFont back = FontFromText(FontToText(f), QFont());
  EXPECT_EQ(back, f);
  const QFont fallback("DejaVu Serif");
  EXPECT_EQ(FontFromText("", fallback), fallback);
  // Only the family is compared, so the test leaves open whether the other attributes also come
  // from the fallback.
  EXPECT_EQ(FontFromText("not a font,,,x", fallback).family(), fallback.family());
}

TEST(AppearanceTest, DialogUnitsBecomePixels) {
  // The numbers fit 6/4 pixels per unit across and 13/8 down, rounded to nearest with halves away
  // from zero: 4 units down are 6.5, giving 7, and -4 give -7.
  const struct { int32_t units, x, y; } cases[] = {{0, 0, 0}, {4, 6, 7}, {8, 12, 13}, {1, 2, 2}, {-4, -6, -7}};
  for (const auto& c : cases) {
    EXPECT_EQ(DialogUnitsToPixelsX(c.units), c.x) << c.units;
    EXPECT_EQ(DialogUnitsToPixelsY(c.units), c.y) << c.units;
  }
}

TEST(PropertyBagTest, MissingKeysReadAsDefaultAndDefaultsAreNotWritten) {
  auto bag = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(WriteBagProperty(bag.Get(), "Caption", Variant("Menu"), Variant("Menu")), S_OK);
  ASSERT_EQ(WriteBagProperty(bag.Get(), "Margin", Variant(int32_t(8)), Variant(int32_t(6))), S_OK);
  // A string and a number are not compared by value, so this one is stored.
  ASSERT_EQ(WriteBagProperty(bag.Get(), "Width", Variant("wide"), Variant(int32_t(0))), S_OK);
  ASSERT_EQ(WriteBagProperty(bag.Get(), "Spacing", Variant(int32_t(4)), Variant(int16_t(4))), S_OK);
  // A float and a short integer both convert to 100.0, so nothing is written.
  ASSERT_EQ(WriteBagProperty(bag.Get(), "LabelWidth", Variant(100.0f), Variant(int16_t(100))), S_OK);
  std::vector<std::string> names;
  EXPECT_EQ(kv::QueryAs<IPropertyBagContents>(bag.Get())->Names(&names), S_OK);
  // Three of the five writes equalled their defaults; the two left keep the order of writing.
  EXPECT_EQ(names, (std::vector<std::string>{"Margin", "Width"}));

  Variant v;
  // Caption was never stored, so this value comes from the default passed here.
  ASSERT_EQ(ReadBagProperty(bag.Get(), "Caption", Variant("Menu"), VT_BSTR, v), S_OK);
  EXPECT_EQ(v, Variant("Menu"));
  // VT_EMPTY asks for no conversion: the stored 32-bit type comes back, not the default's 16-bit
  // one.
  ASSERT_EQ(ReadBagProperty(bag.Get(), "Margin", Variant(int16_t(6)), VT_EMPTY, v), S_OK);
  EXPECT_EQ(v, Variant(int32_t(8)));
  ASSERT_EQ(ReadBagProperty(bag.Get(), "Margin", Variant(int16_t(6)), VT_R4, v), S_OK);
  EXPECT_EQ(v, Variant(8.0f));
  // A marker value, to show that the failed conversion of "wide" leaves the output untouched.
  v = Variant(int32_t(5));
  EXPECT_EQ(ReadBagProperty(bag.Get(), "Width", Variant(int32_t(0)), VT_I4, v), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(v, Variant(int32_t(5)));
}

QImage TwoColours() {
  QImage image(8, 4, QImage::Format_ARGB32);
  image.fill(QColor(255, 0, 255));
  // The temporary painter ends with this statement, before the image is returned. It fills x 2 to
  // 4 and y 1 to 2, so the corners keep the first colour.
  QPainter(&image).fillRect(2, 1, 3, 2, QColor(0, 0, 128));
  return image;
}

TEST(PictureTest, KeyColourOfTheBottomLeftPixelBecomesTransparent) {
  const QImage out = ApplyCornerKeyColour(TwoColours());
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(out.pixel(7, 3)), 0);
  EXPECT_EQ(out.pixel(2, 1), QColor(0, 0, 128).rgba());
}

TEST(PictureTest, StripHandsOutImageZeroForAMissingIndex) {
  QImage strip(12, 4, QImage::Format_ARGB32);
  strip.fill(Qt::white);
  QPainter p(&strip);
  // The blocks are 3 high in a strip of 4, which leaves the bottom row white and makes white the
  // key colour.
  p.fillRect(0, 0, 4, 3, Qt::red);
  p.fillRect(4, 0, 4, 3, Qt::green);
  p.fillRect(8, 0, 4, 3, Qt::blue);
  // The painter must let go of the strip before its pixels are read.
  p.end();
  const ImageStrip images(strip, 4, true);
  ASSERT_EQ(images.Count(), 3);
  EXPECT_EQ(images.Image(1).pixel(0, 0), QColor(Qt::green).rgba());
  EXPECT_EQ(images.Image(7).pixel(0, 0), QColor(Qt::red).rgba());
  EXPECT_EQ(images.Image(-1).pixel(0, 0), QColor(Qt::red).rgba());
  EXPECT_EQ(qAlpha(images.Image(2).pixel(0, 3)), 0);  // the white key colour
  EXPECT_TRUE(ImageStrip().Image(0).isNull());
}

TEST(PictureTest, PicturesPersistAsPngBytes) {
  const Picture p = Picture::FromImage(TwoColours());
  const auto back = Picture::FromVariant(p.ToVariant());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Width(), 8);
  EXPECT_EQ(back->Image()->convertToFormat(QImage::Format_ARGB32).pixel(3, 2), QColor(0, 0, 128).rgba());
  EXPECT_TRUE(Picture::FromVariant(Variant())->IsNone());
  EXPECT_FALSE(Picture::FromVariant(Variant("png")));
  EXPECT_FALSE(Picture::FromPng({1, 2, 3}));
  // FromImage accepts the oversized image and ToPng encodes it; the refusal comes when the bytes
  // are read back, as the width of 2049 is one too many.
  const Picture huge = Picture::FromImage(QImage(kMaxPictureSide + 1, 1, QImage::Format_ARGB32));
  EXPECT_FALSE(Picture::FromPng(huge.ToPng()));
}

TEST(PictureTest, ResourceModulesDrawTheirPicturesOnce) {
  ResourceModule module("KvTest");
  int drawn = 0;
  module.AddPicture(4200, [&] {
    ++drawn;
    return TwoColours();
  });
  module.AddString(7, "Text");
  const Picture a = module.LoadPicture(4200);
  const Picture b = module.LoadPicture(4200);
  EXPECT_EQ(drawn, 1);
  // Equality compares the shared image pointer, so this holds only because the second load
  // returned the cached picture. Two separate drawings with equal pixels would differ.
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(module.LoadPicture(1).IsNone());
  EXPECT_EQ(module.LoadString(7), "Text");
  EXPECT_FALSE(module.LoadString(8));
}

TEST(TrackingTipTest, TipsAreMovedOntoTheScreen) {
  const QRect screen(0, 0, 800, 600);
  // The cases cover no move, each far edge alone, both together, a start beyond the near edges,
  // and a tip larger than the screen. For the second, 750 + 100 passes 800, so x becomes 700.
  const struct {
    QPoint wanted;
    QSize size;
    QPoint expected;
  } cases[] = {
      {{10, 10}, {100, 20}, {10, 10}},     {{750, 10}, {100, 20}, {700, 10}}, {{10, 590}, {100, 20}, {10, 580}},
      {{790, 595}, {100, 20}, {700, 580}}, {{-5, -5}, {100, 20}, {0, 0}},     {{10, 10}, {900, 700}, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceOnScreen(c.wanted, c.size, screen), c.expected);
}

TEST(TrackingTipTest, TextWrapsAtTheMaximumWidth) {
  TrackingTip tip;
  tip.SetMaxWidth(120);
  tip.SetText("a rather long tool tip text that needs more than one line to be shown");
  tip.ShowAt(QPoint(5, 5));
  EXPECT_TRUE(tip.IsVisible());
  EXPECT_LE(tip.Widget()->width(), 120);
  // A height above two text lines shows that the text really wrapped and was not merely cut off at
  // 120 pixels.
  EXPECT_GT(tip.Widget()->height(), 2 * QFontMetrics(tip.Widget()->font()).height());
  tip.Hide();
  EXPECT_FALSE(tip.IsVisible());
}

}  // namespace
