// The trend page on the real DTM: the page of function 10007 fed by refresh cycles while the
// simulated transmitter's process value changes behind a slow link, on the virtual loop. The
// curve holds each device value (times the variable's scaling factor, 1 here) at the virtual time
// it was read; the page is grabbed before and after zoom, loupe and a curve assignment; its
// printouts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "frame/FrameDocuments.h"
#include "platform/fdt/FdtInterfaces.h"
#include "stdpages/StdTrend.h"
#include "stdpages/TrendViewer.h"
#include "stdpages/tests/RealDtmPageRig.h"

namespace kv::stdpages {
namespace {

using kv::devicesim::BlockType;
using kv::realdtm::testing::PokeFloat;

// OLE dates of the page's wall clock, which the test ties to the loop's virtual time.
constexpr double kBaseDate = 45000.0;  // days since 1899-12-30
constexpr double kMsPerDay = 86400000.0;

struct RealDtmTrend : test::RealDtmPageRig {
  RealDtmTrend() { latency = 150; }

  void SetUp() override {
    RealDtmPageRig::SetUp();
    if (HasFatalFailure()) return;
    const std::string menu = StartMenu(static_cast<i_enumStandardMenu>(10007));
    ASSERT_EQ(menu, "DTM_Observe_Trend");
    const HRESULT hr = host->AddPage(kProgIdStdTrend, "trend", kOnline, menu);
    auto record = kv::GetErrorInfo();
    ASSERT_EQ(hr, S_OK) << (record ? record->description : "");
    page = host->Find("trend");
    ASSERT_TRUE(page);
    trend = page->host->As<IStdTrendPage>();
    ASSERT_TRUE(trend);
    ASSERT_EQ(trend->get_Viewer(&viewer), S_OK);
    const auto epoch = std::chrono::system_clock::from_time_t(0);
    // OLE date 25569 is the Unix epoch.
    const auto base = epoch + std::chrono::milliseconds(static_cast<int64_t>((kBaseDate - 25569.0) * kMsPerDay));
    ASSERT_EQ(trend->SetWallClock([this, base] { return base + std::chrono::milliseconds(loop.Elapsed()); }), S_OK);
  }
  void TearDown() override {
    trend = nullptr;
    page = nullptr;
    RealDtmPageRig::TearDown();
  }
  double DateNow() const { return kBaseDate + static_cast<double>(loop.Elapsed()) / kMsPerDay; }
  QAbstractButton* Button(const char* name) { return page->host->Widget()->findChild<QAbstractButton*>(name); }

  test::PageHost::Page* page = nullptr;
  kv::ComPtr<IStdTrendPage> trend;
  TrendViewer* viewer = nullptr;
};

TEST_F(RealDtmTrend, RefreshCyclesDrawTheDevicesChangingValueAtTheTimesItWasRead) {
  // The primary value's curve: the one whose variable the transducer block's value feeds.
  std::vector<std::string> read;
  int curve = -1;
  const float values[] = {1.5f, 2.75f, -0.5f, 6.25f};
  struct Taken {
    float value;
    double from, to;  // the cycle's start and the moment its answers were in
  };
  std::vector<Taken> taken;
  for (float value : values) {
    ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Transducer, 1, 19, value));
    loop.AdvanceTime(6000);  // longer than the dynamic availability time: the values have lapsed
    const double from = DateNow();
    read = host->RefreshCycle(kOnline);
    ASSERT_NE(std::find(read.begin(), read.end(), "trans1_primary_value"), read.end())
        << ::testing::PrintToString(read);
    const std::size_t before = curve < 0 ? 0 : viewer->Model().Curve(curve).points.size();
    ASSERT_TRUE(RunUntil(
        [&] {
          if (curve < 0) {
            for (int k = 0; k < 6; ++k) {
              const auto& points = viewer->Model().Curve(k).points;
              if (!points.empty() && points.back().valid && points.back().value == value) curve = k;
            }
          }
          return curve >= 0 && viewer->Model().Curve(curve).points.size() > before &&
                 viewer->Model().Curve(curve).points.back().value == value;
        },
        5000))
        << value;
    taken.push_back({value, from, DateNow()});
    if (taken.size() == 1) {
      // Every assigned curve has its first point from the first refresh on (the reads answer one
      // after the other, a value whose unit is unread after that unit's read).
      auto everyCurveDrawn = [&] {
        for (int k = 0; k < 6; ++k)
          if (viewer->CurveScale(k) > 0 && viewer->Model().Curve(k).points.empty()) return false;
        return true;
      };
      EXPECT_TRUE(RunUntil(everyCurveDrawn, 5000));
    }
  }
  // The read went over the link: at least one latency after the cycle started.
  const auto& points = viewer->Model().Curve(curve).points;
  std::vector<double> shown;
  for (const TrendPoint& p : points)
    if (p.valid) shown.push_back(p.value);
  std::vector<double> expected(std::begin(values), std::end(values));
  ASSERT_GE(shown.size(), expected.size());
  EXPECT_EQ(std::vector<double>(shown.end() - expected.size(), shown.end()), expected);
  std::size_t i = points.size() - taken.size();
  const double second = 1.0 / 86400;  // points are stamped to the second
  for (const Taken& t : taken) {
    const TrendPoint& p = points[i++];
    EXPECT_EQ(p.value, t.value);
    EXPECT_GE(p.time, t.from - second) << t.value;
    EXPECT_LE(p.time, t.to + second) << t.value;
  }
  EXPECT_GT(taken.back().to - taken.back().from, 0.0);
  // The auxiliary value, read in the same cycles together with its unit, keeps a point per cycle,
  // the first included: the unit read with it names the axis and keeps the point taken before it.
  loop.AdvanceTime(1000);
  int aux = -1;
  for (int k = 0; k < 6; ++k)
    if (viewer->CurveScale(k) > 0 && viewer->YScText(viewer->CurveScale(k)).rfind("Auxiliary Value", 0) == 0) aux = k;
  ASSERT_GE(aux, 0);
  std::size_t auxPoints = 0;
  for (const TrendPoint& p : viewer->Model().Curve(aux).points) auxPoints += p.valid && p.value == 21.5;
  EXPECT_GE(auxPoints, taken.size());
  EXPECT_NE(viewer->YScText(viewer->CurveScale(aux)).find('['), std::string::npos) << "the axis names its unit";

  // The page before and after zoom, loupe and an assignment, once the output value's post-read
  // action (three reads of the device, the page locked meanwhile) has ended.
  ASSERT_TRUE(RunUntil([&] { return page->host->Widget()->isEnabled(); }, 5000));
  Button("cmdVHOptimize")->click();
  kv::gui::test::GrabPng(page->host->Widget(), "stdpages_real_dtm_trend_before_zoom");
  const double span = viewer->XScActualRangeMax() - viewer->XScActualRangeMin();
  Button("cmdZoomP2")->click();
  EXPECT_NEAR(viewer->XScActualRangeMax() - viewer->XScActualRangeMin(), span / 2, span * 1e-6);
  kv::gui::test::GrabPng(page->host->Widget(), "stdpages_real_dtm_trend_zoomed");
  Button("chkLoop")->click();
  ASSERT_TRUE(viewer->ZoomEnabled());
  const QRect plot = viewer->PlotArea(viewer->rect());
  const double xSpan = viewer->XScActualRangeMax() - viewer->XScActualRangeMin();
  viewer->LoupeZoom(QRect(plot.left(), plot.top(), plot.width() / 2, plot.height() / 2));
  EXPECT_LT(viewer->XScActualRangeMax() - viewer->XScActualRangeMin(), xSpan);
  kv::gui::test::GrabPng(page->host->Widget(), "stdpages_real_dtm_trend_loupe");
  const int32_t scaleBefore = viewer->CurveScale(curve);
  kv::gui::test::Fakes().ui.AnswerModal([&](QDialog& dialog) {
    auto* combo = dialog.findChild<QComboBox*>(QString("cmbCurve%1").arg(curve));
    combo->setCurrentIndex(0);  // the primary value's curve unassigned
    return static_cast<int32_t>(QDialog::Accepted);
  });
  Button("cmdAssignment")->click();
  EXPECT_TRUE(kv::gui::test::Fakes().ui.ScriptUsed());
  EXPECT_NE(scaleBefore, 0);
  EXPECT_EQ(viewer->CurveScale(curve), 0);
  kv::gui::test::GrabPng(page->host->Widget(), "stdpages_real_dtm_trend_assigned");
}

// The trend's printout on the real DTM. The DTM's own documentation of function 10007 is the
// empty text (the trend is not among its printable functions); the printout comes from the page
// through the context's broadcaster, as the business object asks for printed functions, with
// "BMP,640,480" (the page is advised there as a container would be). The bitmap and a PDF
// printout go when the page ends.
TEST_F(RealDtmTrend, ThePagesPrintoutThroughTheBroadcasterAndNoneFromTheDtm) {
  ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Transducer, 1, 19, 3.0f));
  loop.AdvanceTime(6000);
  (void)host->RefreshCycle(kOnline);
  loop.AdvanceTime(1000);
  std::string none = "untouched";
  ASSERT_EQ(
      kv::QueryAs<IDtmDocumentation>(project->Dtm())->GetDocumentation(kv::frame::FunctionCallDocument(10007), &none),
      S_OK);
  EXPECT_EQ(none, "");
  kv::ComPtr<IDDGUI> broadcaster;
  ASSERT_EQ(context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf()), S_OK);
  auto manage = kv::QueryAs<IDDGUIManage>(broadcaster.Get());
  auto print = kv::QueryAs<IDDPrint>(broadcaster.Get());
  ASSERT_TRUE(manage && print);
  int32_t advise = -1;
  ASSERT_EQ(manage->AdviseDirect(page->gui.Get(), &advise), S_OK);
  std::string bmp;
  bool printed = false;
  const HRESULT hr = print->GetDocumentation(10007, "BMP,640,480", &bmp, &printed);
  EXPECT_EQ(manage->UnAdviseDirect(advise), S_OK);
  ASSERT_EQ(hr, S_OK);
  EXPECT_TRUE(printed);
  QImage image(QString::fromStdString(bmp));
  EXPECT_EQ(image.size(), QSize(640, 480)) << bmp;
  EXPECT_EQ(bmp.substr(bmp.size() > 4 ? bmp.size() - 4 : 0), ".BMP") << bmp;
  std::string pdf;
  ASSERT_EQ(page->host->As<IDDPrint>()->GetDocumentation(10007, "EMF,640,480", &pdf, &printed), S_OK);
  ASSERT_TRUE(printed);
  QFile file(QString::fromStdString(pdf));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << pdf;
  EXPECT_EQ(file.read(4), QByteArray("%PDF"));
  file.close();
  trend = nullptr;
  page = nullptr;
  host->Detach();
  kv::gui::FlushDeferredDeletes();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(bmp)));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

}  // namespace
}  // namespace kv::stdpages
