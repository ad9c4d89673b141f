// Creating, filling and laying out one parameter row per value type, against the page budget:
// the largest menu's page must be built within 100 ms, so one row may take 100 ms divided by
// that menu's row count. Each case reports its time as a share of that per-row budget
// ("budget_share" below 1 is inside it). The layout pass alone is measured as the baseline.

#include <benchmark/benchmark.h>

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/common/Require.h"
#include "paramcontrols/BRVControls.h"
#include "paramcontrols/testsupport/ProgramRig.h"
#include "platform/com/Persist.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/variant/Variant.h"

namespace {

// Rows of the largest menu a page shows (the page budget is spread over them).
constexpr double kLargestMenuRows = 60;
constexpr double kPageBudgetSeconds = 0.100;
constexpr double kRowBudgetSeconds = kPageBudgetSeconds / kLargestMenuRows;

using Ground = kv::brv::ProgramRig;
Ground& TheGround() { return Ground::Get(); }

void Fill(IBRVEdit* row, int32_t type) {
  kv::bench::Require(row->put_Redraw(false), "put_Redraw");
  kv::bench::Require(row->put_ValueType(type), "put_ValueType");
  kv::bench::Require(row->put_LabelText("Upper range value"), "put_LabelText");
  kv::bench::Require(row->put_LabelWidth(140), "put_LabelWidth");
  kv::bench::Require(row->put_UnitText("mbar"), "put_UnitText");
  kv::bench::Require(row->put_UnitWidth(40), "put_UnitWidth");
  // An array row has no value editor to size: it refuses the width (object not set).
  if (type != brvTypeArray) kv::bench::Require(row->put_ValueWidth(120), "put_ValueWidth");
  kv::bench::Require(row->put_Icon1ButtonMode(1), "put_Icon1ButtonMode");
  Variant value(12.5);
  if (type == brvTypeList) {
    for (const char* t : {"Linear", "Square root", "Table"})
      kv::bench::Require(row->put_ValueNames(99, Variant(t)), "put_ValueNames");
    value = Variant(int32_t(1));
  } else if (type == brvTypeBitfield) {
    kv::bench::Require(row->put_ValueCount(8), "put_ValueCount");
    value = Variant("10110010");
  } else if (type == brvTypeArray) {
    kv::bench::Require(row->put_ArraySize(4), "put_ArraySize");
  } else if (type == brvTypeBoolean) {
    value = Variant(true);
  } else if (type == brvTypeDate) {
    value = Variant::FromDate(45000.5);
  }
  kv::bench::Require(row->put_Value(value), "put_Value");
  kv::bench::Require(row->put_Redraw(true), "put_Redraw");
}

// The measured time per row as a share of the per-row budget.
void ReportBudget(benchmark::State& state, std::chrono::steady_clock::duration measured) {
  const double perRow =
      std::chrono::duration<double>(measured).count() / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["budget_share"] = perRow / kRowBudgetSeconds;
  state.counters["budget_ms"] = kRowBudgetSeconds * 1000;
}

void BM_CreateFillLayoutRow(benchmark::State& state) {
  Ground& g = TheGround();
  const auto type = int32_t(state.range(0));
  std::chrono::steady_clock::duration measured{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    kv::gui::ControlCollection controls(&g.host, &g.loop);
    kv::gui::ControlHost* host = controls.Add(kProgIdBRVEdit, "row");
    kv::bench::Require(host->As<IPersistPropertyBag>()->InitNew(), "InitNew");
    host->Move(0, 0, 600, 26);
    host->SetVisible(true);
    Fill(host->As<IBRVEdit>().Get(), type);
    measured += std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    (void)controls.Remove("row");
    g.loop.RunPending();
    kv::gui::FlushDeferredDeletes();
    state.ResumeTiming();
  }
  ReportBudget(state, measured);
}

// Baseline: the layout pass of a row that exists already.
void BM_LayoutPassAlone(benchmark::State& state) {
  Ground& g = TheGround();
  kv::gui::ControlCollection controls(&g.host, &g.loop);
  kv::gui::ControlHost* host = controls.Add(kProgIdBRVEdit, "row");
  kv::bench::Require(host->As<IPersistPropertyBag>()->InitNew(), "InitNew");
  host->Move(0, 0, 600, 26);
  host->SetVisible(true);
  auto row = host->As<IBRVEdit>();
  Fill(row.Get(), brvTypeDouble);
  int32_t spacing = 4;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    spacing = spacing == 4 ? 5 : 4;
    kv::bench::Require(row->put_HorizontalSpacing(spacing), "put_HorizontalSpacing");  // one layout per write
  }
  ReportBudget(state, std::chrono::steady_clock::now() - start);
}

}  // namespace

BENCHMARK(BM_CreateFillLayoutRow)
    ->ArgName("type")
    ->DenseRange(brvTypeString, brvTypeHexadecimal)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutPassAlone)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
