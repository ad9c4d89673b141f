// Adding and laying out a parameter page with as many rows as the device's largest menu, against
// the page budget of 100 ms ("budget_share" below 1 is inside it). The layout pass of the full
// page alone is measured as the baseline.

#include <benchmark/benchmark.h>

#include <QWidget>

#include <chrono>
#include <string>

#include "bench/common/Require.h"
#include "paramcontrols/PageControls.h"
#include "paramcontrols/testsupport/ProgramRig.h"
#include "platform/com/Persist.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/variant/Variant.h"

namespace {

// Rows of the largest menu a page shows.
constexpr int32_t kLargestMenuRows = 60;
constexpr double kPageBudgetSeconds = 0.100;

using Ground = kv::brv::ProgramRig;

// Hands back the page's interface, while its control host sits in the caller's collection under
// the name "page". The collection therefore has to outlive every use of the page, and both
// benchmarks declare it first.
kv::ComPtr<IBRVDisplay> MakePage(kv::gui::ControlCollection& controls) {
  kv::gui::ControlHost* host = controls.Add(kProgIdBRVDisplay, "page");
  kv::bench::Require(host->As<IPersistPropertyBag>()->InitNew(), "InitNew");
  host->Move(0, 0, 600, 460);
  host->SetVisible(true);
  auto page = host->As<IBRVDisplay>();
  // Redraw stays on while FillPage adds its rows, so whatever the page does for each added row
  // counts in the measured build.
  kv::bench::Require(page->put_Redraw(true), "put_Redraw");
  return page;
}

void FillPage(IBRVDisplay* page) {
  kv::ComPtr<IBRVCollection> items;
  kv::bench::Require(page->get_Items(items.ReleaseAndGetAddressOf()), "get_Items");
  const int32_t types[] = {brvTypeString, brvTypeInteger, brvTypeDouble,
                           brvTypeList,   brvTypeBoolean, brvTypeHexadecimal};
  for (int32_t i = 0; i < kLargestMenuRows; ++i) {
    kv::ComPtr<IBRVParam> p;
    // The six types take turns, which gives ten rows of each: row 7 is 7 % 6 = 1, an integer row.
    const int32_t type = types[i % 6];
    kv::bench::Require(items->AddParameter("", type, Variant(), p.ReleaseAndGetAddressOf()), "AddParameter");
    kv::gui::ControlHost* h = nullptr;
    kv::bench::Require(p->get_Control(&h), "get_Control");
    auto row = h->As<IBRVEdit>();
    kv::bench::Require(row->put_LabelText("Parameter " + std::to_string(i)), "put_LabelText");
    kv::bench::Require(row->put_UnitText("mbar"), "put_UnitText");
    // A list row gets its names before its value is written below.
    if (type == brvTypeList)
      for (const char* t : {"Linear", "Square root", "Table"})
        kv::bench::Require(row->put_ValueNames(99, Variant(t)), "put_ValueNames");
    // Rows other than list and boolean get their own index as an integer, string rows included:
    // row 6 is a string row and receives 6.
    kv::bench::Require(p->put_ParamValue(type == brvTypeList      ? Variant(int32_t(1))
                                         : type == brvTypeBoolean ? Variant(true)
                                                                  : Variant(int32_t(i))),
                       "put_ParamValue");
    // Every third row is dynamic, 20 of the 60. As 3 divides the cycle of six types, these are
    // always string and list rows.
    kv::bench::Require(p->put_ParamState(i % 3 == 0 ? brvStateDynamic : brvStateNormal), "put_ParamState");
    h->SetVisible(true);
  }
  kv::bench::Require(page->SetColumnLayout(0, 1, 0, 0.1f), "SetColumnLayout");
}

// Divides the total by the iterations, taken as at least 1 so that a run without any cannot divide
// by zero. A mean of 0.05 s per page gives a share of 0.5.
void Report(benchmark::State& state, std::chrono::steady_clock::duration measured) {
  const double perPage =
      std::chrono::duration<double>(measured).count() / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["budget_share"] = perPage / kPageBudgetSeconds;
  state.counters["rows"] = kLargestMenuRows;
}

void BM_AddAndLayOutLargestPage(benchmark::State& state) {
  Ground& g = Ground::Get();
  std::chrono::steady_clock::duration measured{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      kv::gui::ControlCollection controls(&g.host, &g.loop);
      FillPage(MakePage(controls).Get());
      measured += std::chrono::steady_clock::now() - start;
      // The pause comes before the closing brace, so destroying the collection stays out of both
      // times. The pending work and deferred deletes are then run off on the shared loop before
      // the next page starts.
      state.PauseTiming();
    }
    g.loop.RunPending();
    kv::gui::FlushDeferredDeletes();
    state.ResumeTiming();
  }
  Report(state, measured);
}

// Baseline: the layout pass of the full page that exists already.
void BM_LayoutPassAlone(benchmark::State& state) {
  Ground& g = Ground::Get();
  kv::gui::ControlCollection controls(&g.host, &g.loop);
  auto page = MakePage(controls);
  FillPage(page.Get());
  int32_t spacing = 4;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Alternates 5, 4, 5 and so on, so each pass writes a spacing that differs from the last.
    spacing = spacing == 4 ? 5 : 4;
    kv::bench::Require(page->put_HorizontalSpacing(spacing), "put_HorizontalSpacing");
    kv::bench::Require(page->LayoutControls(false), "LayoutControls");
  }
  Report(state, std::chrono::steady_clock::now() - start);
}

}  // namespace

BENCHMARK(BM_AddAndLayOutLargestPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutPassAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
