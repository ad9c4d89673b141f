// What the trend viewer draws of few samples: samples too close to make a line (the first one,
// several within a dot's width, one between gaps) are on the plot as a dot, the newest at the
// plot's right edge included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/TrendViewer.h"

namespace kv::stdpages {
namespace {

constexpr double kSecond = 1.0 / 86400;
constexpr double kStart = 45000.0;  // an OLE date

struct Drawn {
  int curvePixels = 0;  // pixels of the curve's colour inside the plot
  QImage image;
};

Drawn Draw(TrendViewer& viewer) {
  Drawn d;
  d.image = QImage(400, 300, QImage::Format_RGB32);
  d.image.fill(Qt::white);
  {
    QPainter painter(&d.image);
    viewer.DrawTo(painter, d.image.rect());
  }
  const QRect plot = viewer.PlotArea(d.image.rect());
  const QColor colour = QColor::fromRgb(viewer.Model().Curve(0).color);
  for (int y = plot.top() + 1; y < plot.bottom(); ++y)
    for (int x = plot.left() + 1; x < plot.right(); ++x) {
      const QColor c = d.image.pixelColor(x, y);
      // the curve's colour, also where the dot's edge blends it with white
      if (c.red() > 150 && c.green() < 120 && c.blue() < 120 && colour.red() > colour.green()) ++d.curvePixels;
    }
  return d;
}

struct TrendViewerDrawing : ::testing::Test {
  void SetUp() override {
    viewer.resize(400, 300);
    viewer.SetCurveScale(0, 1);
    viewer.SetYScText(1, "Pressure [bar]");
  }
  void Sample(double time, double value) {
    viewer.SetCurveValue(0, value);
    viewer.SetCurveTime(0, time);
  }
  void Gap(double time) {
    viewer.SetCurveInvalid(0, -1);
    viewer.SetCurveTime(0, time);
  }
  TrendViewer viewer;
};

TEST_F(TrendViewerDrawing, TheFirstSampleIsADotAtTheNewestEdge) {
  EXPECT_EQ(Draw(viewer).curvePixels, 0);
  Sample(kStart, 25);
  const Drawn one = Draw(viewer);
  EXPECT_GT(one.curvePixels, 4);
  kv::gui::test::GrabPng(&viewer, "stdpages_trend_first_sample");
  // More samples closer than a dot's width stay one dot.
  Sample(kStart, 25);
  Sample(kStart + 0.2 * kSecond, 25);
  EXPECT_EQ(Draw(viewer).curvePixels, one.curvePixels);
}

TEST_F(TrendViewerDrawing, ASampleBetweenGapsIsADotAndJoinedSamplesALine) {
  Sample(kStart, 10);
  Sample(kStart + 10 * kSecond, 40);  // a line across a sixth of the plot
  const int line = Draw(viewer).curvePixels;
  EXPECT_GT(line, 30);
  Gap(kStart + 20 * kSecond);
  Sample(kStart + 30 * kSecond, 25);
  Gap(kStart + 40 * kSecond);
  EXPECT_GT(Draw(viewer).curvePixels, line + 4);  // the lone sample between the gaps shows
}

}  // namespace
// The configuration dialog reads in the user language (English, German 7, French 12); a curve's
// colour is chosen from named-less swatches, so the choice reads the same in every language.
TEST(TrendViewerDialog, ReadsInTheUserLanguageAndTakesASwatch) {
  const struct {
    int32_t language;
    const char *title, *colour, *cancel, *time;
  } cases[] = {{9, "Trend configuration", "Colour", "Cancel", "Time"},
               {7, "Trendkonfiguration", "Farbe", "Abbrechen", "Zeit"},
               {12, "Configuration de la tendance", "Couleur", "Annuler", "Temps"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    TrendViewer viewer;
    viewer.SetCurveScale(0, 1);
    viewer.SetUserLanguage(c.language);
    EXPECT_EQ(viewer.XScText(), c.time);
    std::vector<std::string> labels;
    std::string title, cancel;
    kv::gui::test::Fakes().ui.AnswerModal([&](QDialog& dialog) {
      title = dialog.windowTitle().toStdString();
      for (const QLabel* label : dialog.findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
      cancel = dialog.findChild<QPushButton*>("cancel")->text().toStdString();
      auto* colour = dialog.findChild<QComboBox*>("colour0");
      EXPECT_GT(colour->count(), 12);
      for (int i = 0; i < colour->count(); ++i) EXPECT_TRUE(colour->itemText(i).isEmpty());
      colour->setCurrentIndex(colour->findData(QVariant::fromValue(uint32_t{0x0000FF})));
      dialog.findChild<QCheckBox*>("visible0")->setChecked(false);
      return static_cast<int32_t>(QDialog::Accepted);
    });
    ASSERT_TRUE(viewer.ShowConfigDialog());
    EXPECT_EQ(title, c.title);
    EXPECT_NE(std::find(labels.begin(), labels.end(), c.colour), labels.end());
    EXPECT_EQ(cancel, c.cancel);
    EXPECT_EQ(viewer.Model().Curve(0).color, 0x0000FFu);
    EXPECT_FALSE(viewer.Model().Curve(0).visible);
  }
}

}  // namespace kv::stdpages
