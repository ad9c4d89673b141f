// Opening the generic frame's description: GuiXmlModel::Initialize with the device's description
// and localized file (validated against their schemas) and a change of language, against the
// 100 ms opening budget; the baseline is a plain parse of the same description text.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "bench/common/Require.h"
#include "guixml/GuiXmlModel.h"
#include "platform/xml/XmlDocument.h"

using namespace kv::guixml;

namespace {

const std::string kData = KV_GUIXML_DATA_DIR;

std::string DescriptionText() {
  std::ifstream f(kData + "/duvove.xml", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The budget beside the time column, for the reader of the output.
void ReportBudget(benchmark::State& state) { state.counters["budget_ms"] = 100; }

// Baseline: parsing the description text alone, without schema or walk.
void BM_ParseDescriptionText(benchmark::State& state) {
  const std::string text = DescriptionText();
  for (auto _ : state) benchmark::DoNotOptimize(kv::xml::Document::Parse(text));
  ReportBudget(state);
}
BENCHMARK(BM_ParseDescriptionText)->Unit(benchmark::kMillisecond);

void BM_InitializeOnlineFunction(benchmark::State& state) {
  for (auto _ : state) {
    auto model = kv::MakeCom<GuiXmlModel>();
    if (model->Initialize(kData, "duvove.xml", "dianavloc.xml", "en", 20000, nullptr) != S_OK)
      state.SkipWithError("the data files did not read");
  }
  ReportBudget(state);
}
BENCHMARK(BM_InitializeOnlineFunction)->Unit(benchmark::kMillisecond);

void BM_LanguageChange(benchmark::State& state) {
  auto model = kv::MakeCom<GuiXmlModel>();
  kv::bench::Require(model->Initialize(kData, "duvove.xml", "dianavloc.xml", "en", 20000, nullptr), "Initialize");
  bool german = false;
  for (auto _ : state) {
    german = !german;
    if (model->OnLanguageIDChange(german ? "de" : "en", nullptr) != S_OK) state.SkipWithError("no re-read");
  }
  ReportBudget(state);
}
BENCHMARK(BM_LanguageChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
