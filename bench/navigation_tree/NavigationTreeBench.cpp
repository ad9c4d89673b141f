// A tree of 8 top items, each with 8 children of 8 children of 8 leaves (4680 items), as the frame
// builds it. Baseline: building it (top rows only). Measured: building it, opening everything
// with one all-levels expand per top item, hiding and showing one middle item, and closing all.

#include <benchmark/benchmark.h>

#include <string>

#include "framecontrols/navigation/TreeListCtrl.h"

namespace {

using kv::fparts::CTreeListCtrl;

void Build(CTreeListCtrl& tree) {
  for (int a = 0; a < 8; ++a) {
    const int32_t top = tree.InsertItem("t" + std::to_string(a), "Top", 0, 1, -1);
    for (int b = 0; b < 8; ++b) {
      const int32_t mid = tree.InsertItem("m" + std::to_string(b), "Menu", 0, 1, top);
      for (int c = 0; c < 8; ++c) {
        const int32_t sub = tree.InsertItem("s" + std::to_string(c), "Sub", 0, 1, mid);
        for (int d = 0; d < 8; ++d) tree.InsertItem("v" + std::to_string(d), "Variable", 2, 3, sub);
      }
    }
  }
}

void BM_BuildOnly(benchmark::State& state) {
  for (auto _ : state) {
    CTreeListCtrl tree;
    Build(tree);
    benchmark::DoNotOptimize(tree.RowCount());
  }
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMicrosecond);

void BM_BuildOpenHideShowClose(benchmark::State& state) {
  for (auto _ : state) {
    CTreeListCtrl tree;
    Build(tree);
    for (int32_t h = 0; h < tree.ItemCount(); ++h)
      if (tree.Item(h).parent < 0) tree.Expand(h, true);
    tree.SetItemValidity(2, false);
    tree.SetItemValidity(2, true);
    for (int32_t h = 0; h < tree.ItemCount(); ++h)
      if (tree.Item(h).parent < 0) tree.Collapse(h);
    benchmark::DoNotOptimize(tree.RowCount());
  }
}
BENCHMARK(BM_BuildOpenHideShowClose)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
