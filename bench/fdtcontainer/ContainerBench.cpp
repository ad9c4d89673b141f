// One transaction's user-interface calls (Started, InProgress, ShowObject of a variable, Finished)
// through the user-interface container to its one page, against the 80 us budget
// ("budget_share" below 1 is inside it): made on the container, and made on the context's
// broadcaster with the container as its sink, as the engine makes them. Baseline in the same run:
// the same calls on the context's broadcaster with no sink registered.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>

#include "fdtcontainer/tests/ContainerRig.h"

namespace {

using kv::ComPtr;
using kv::fdtcontainer::test::ContainerRig;
using kv::fdtcontainer::test::Script;
constexpr double kBudgetSeconds = 80e-6;

// A variable of the package, as the engine shows it.
ComPtr<ICDDObject> SomeVariable(contexttest::ContextRig& context) {
  ComPtr<IDDStatus> status = context.Status(i_ddmaTOffline);
  ComPtr<ICDDDefinitionSet> all;
  if (FAILED(status->get_DefinitionSet(i_ddoKVariableDef, all.ReleaseAndGetAddressOf()))) return nullptr;
  for (auto& d : kv::CollectionElements<ICDDDefinition>(all.Get(), [](HRESULT) {})) {
    ComPtr<ICDDVariable> variable;
    if (SUCCEEDED(context.model->ReadVariable(i_ddmaTOffline, d.Get(), variable.ReleaseAndGetAddressOf())) && variable)
      return kv::QueryAs<ICDDObject>(variable.Get());
  }
  return nullptr;
}

void Transaction(benchmark::State& state, IDDGUI* gui, ICDDObject* object, bool clearLog) {
  int64_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    (void)gui->CommunicationSignal(i_csStarted, nullptr);
    (void)gui->CommunicationSignal(i_csInProgress, nullptr);
    (void)gui->ShowObject(i_ddmaTOnline, object);
    (void)gui->CommunicationSignal(i_csFinished, nullptr);
    if (clearLog && (++n & 1023) == 0) Script().log.clear();
  }
  const double perTransaction = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                                double(std::max<int64_t>(state.iterations(), 1));
  state.counters["budget_share"] = perTransaction / kBudgetSeconds;
}

// broadcaster 0: the calls made on the container; 1: on the context's broadcaster, with the
// container as its sink.
void BM_ContainerToOnePage(benchmark::State& state) {
  ContainerRig rig;
  if (!rig.Init(4)) {
    state.SkipWithError("the container did not start");
    return;
  }
  ComPtr<ICDDObject> object = SomeVariable(rig.context);
  ComPtr<IDDGUI> gui = kv::QueryAs<IDDGUI>(rig.control.Get());
  if (state.range(0) != 0 && FAILED(rig.context.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()))) gui = nullptr;
  if (!object || !gui) {
    state.SkipWithError("no variable or no broadcaster");
    return;
  }
  const std::size_t before = Script().log.size();
  (void)gui->CommunicationSignal(i_csStarted, nullptr);
  if (Script().log.size() == before) {
    state.SkipWithError("the calls do not reach the container's page");
    return;
  }
  Transaction(state, gui.Get(), object.Get(), true);
  Script().log.clear();
}
BENCHMARK(BM_ContainerToOnePage)->ArgName("broadcaster")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BroadcasterWithoutSinks(benchmark::State& state) {
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current(loop);
  contexttest::ContextRig context(KV_DEVICE_PACKAGE_PATH);
  ComPtr<ICDDObject> object = SomeVariable(context);
  ComPtr<IDDGUI> gui;
  if (!object || FAILED(context.context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) || !gui) {
    state.SkipWithError("no broadcaster");
    return;
  }
  Transaction(state, gui.Get(), object.Get(), false);
}
BENCHMARK(BM_BroadcasterWithoutSinks)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
