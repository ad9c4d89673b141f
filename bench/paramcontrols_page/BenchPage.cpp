// Adding and laying out a parameter page with as many rows as the device's largest menu, against
// the page budget of 100 ms ("budget_share" below 1 is inside it). The layout pass of the full
// page alone is measured as the baseline.

#include <benchmark/benchmark.h>

#include <QWidget>

#include <chrono>
#include <string>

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

kv::ComPtr<IBRVDisplay> MakePage(kv::gui::ControlCollection& controls) {
  kv::gui::ControlHost* host = controls.Add(kProgIdBRVDisplay, "page");
  host->As<IPersistPropertyBag>()->InitNew();
  host->Move(0, 0, 600, 460);
  host->SetVisible(true);
  auto page = host->As<IBRVDisplay>();
  page->put_Redraw(true);
  return page;
}

void FillPage(IBRVDisplay* page) {
  kv::ComPtr<IBRVCollection> items;
  page->get_Items(items.ReleaseAndGetAddressOf());
  const int32_t types[] = {brvTypeString, brvTypeInteger, brvTypeDouble,
                           brvTypeList,   brvTypeBoolean, brvTypeHexadecimal};
  for (int32_t i = 0; i < kLargestMenuRows; ++i) {
    kv::ComPtr<IBRVParam> p;
    const int32_t type = types[i % 6];
    items->AddParameter("", type, Variant(), p.ReleaseAndGetAddressOf());
    kv::gui::ControlHost* h = nullptr;
    p->get_Control(&h);
    auto row = h->As<IBRVEdit>();
    row->put_LabelText("Parameter " + std::to_string(i));
    row->put_UnitText("mbar");
    if (type == brvTypeList)
      for (const char* t : {"Linear", "Square root", "Table"}) row->put_ValueNames(99, Variant(t));
    p->put_ParamValue(type == brvTypeList      ? Variant(int32_t(1))
                      : type == brvTypeBoolean ? Variant(true)
                                               : Variant(int32_t(i)));
    p->put_ParamState(i % 3 == 0 ? brvStateDynamic : brvStateNormal);
    h->SetVisible(true);
  }
  page->SetColumnLayout(0, 1, 0, 0.1f);
}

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
    spacing = spacing == 4 ? 5 : 4;
    page->put_HorizontalSpacing(spacing);
    page->LayoutControls(false);
  }
  Report(state, std::chrono::steady_clock::now() - start);
}

}  // namespace

BENCHMARK(BM_AddAndLayOutLargestPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutPassAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
