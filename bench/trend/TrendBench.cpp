// Drawing the trend into a 640×480 bitmap (the documentation's printout size) with six curves
// full to the point cap, against the same drawing of an empty trend (the baseline: axes, grid and
// texts only); and appending one point to a full curve (the oldest dropped).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "stdpages/TrendViewer.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "trend_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

void Fill(kv::stdpages::TrendViewer& viewer, size_t points) {
  for (int k = 0; k < 6; ++k) {
    viewer.SetCurveScale(k, k + 1);
    viewer.SetCurveName(k, "curve " + std::to_string(k + 1));
    viewer.SetYScText(k + 1, "Value [mbar]");
    for (size_t i = 0; i < points; ++i) {
      viewer.SetCurveValue(k, 25 + 20 * std::sin(static_cast<double>(i) / 50 + k));
      if (i % 500 == 499) viewer.SetCurveInvalid(k, -1);
      viewer.SetCurveTime(k, 45000 + static_cast<double>(i) / 86400);
    }
  }
  viewer.SetXScActualRangeMin(45000);
  viewer.SetXScActualRangeMax(45000 + static_cast<double>(points) / 86400);
}

void Draw(benchmark::State& state, size_t points) {
  App();
  kv::stdpages::TrendViewer viewer;
  viewer.SetLockUpdate(true);
  Fill(viewer, points);
  QImage image(640, 480, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    viewer.DrawTo(painter, QRect(0, 0, 640, 480));
  }
}

void BM_DrawEmptyTrend(benchmark::State& state) { Draw(state, 0); }
void BM_DrawSixFullCurves(benchmark::State& state) { Draw(state, kv::stdpages::kTrendPointCap); }

void BM_AppendToFullCurve(benchmark::State& state) {
  App();
  kv::stdpages::TrendViewer viewer;
  viewer.SetLockUpdate(true);
  Fill(viewer, kv::stdpages::kTrendPointCap);
  double t = 46000;
  for (auto _ : state) {
    viewer.SetCurveValue(0, 1);
    viewer.SetCurveTime(0, t += 1.0 / 86400);
  }
}

}  // namespace

BENCHMARK(BM_DrawEmptyTrend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSixFullCurves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendToFullCurve)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
