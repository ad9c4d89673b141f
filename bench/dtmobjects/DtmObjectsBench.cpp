// One value notification: the value callback formats the value with the parameter's rules and
// updates the navigation control. Baseline: the control's update with a ready text.

#include <benchmark/benchmark.h>

#include <memory>

#include "genericframe/FrameCallbacks.h"
#include "genericframe/testsupport/FrameClasses.h"
#include "genericframe/testsupport/FrameFixture.h"
#include "genericframe/testsupport/NavigationFakes.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/com/ComCreate.h"
#include "platform/variant/Variant.h"

namespace {

// Member order matters: the classes are set up before the constructor body creates the model by
// its ProgId, and are destroyed last, after the model and the control are released.
struct Setup {
  kv::gftest::FrameClasses classes;
  kv::gftest::FrameFixtureFiles files;
  kv::ComPtr<kv::guixml::IGuiXmlModel> model;
  kv::ComPtr<kv::gftest::RecordingNavigationCtrl> nav = kv::MakeCom<kv::gftest::RecordingNavigationCtrl>(nullptr);
  Setup() {
    (void)kv::CreateInstance(kv::guixml::kGuiXmlModelProgId, &model);
    (void)model->Initialize(files.Directory(), kv::gftest::FrameFixtureFiles::kDescription,
                            kv::gftest::FrameFixtureFiles::kLocalized, "en", 20000, nullptr);
  }
  // Makes a new callback per call, bound to the shared model and control. The position 0, 1 is the
  // one the baseline passes to UpdateVariable.
  kv::ComPtr<ISDKObserverCallback> ValueCallback(const char* variable) {
    kv::ComPtr<kv::gframe::IVQObserverCallbackGui> value;
    (void)kv::CreateInstance(kv::gframe::kObserverCallbackGuiProgId, &value);
    (void)value->SetEntry(variable, kv::guixml::ITEM_VARIABLE, 0, 1, model.Get());
    (void)value->SetNavCtrlPtr(nav.Get());
    return kv::QueryAs<ISDKObserverCallback>(value.Get());
  }
};

// Built on first use, which falls before the caller's timed loop; later benchmarks reuse the same
// model and control.
Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_ControlUpdateAlone(benchmark::State& state) {
  auto& nav = *Shared().nav.Get();
  for (auto _ : state) benchmark::DoNotOptimize(nav.UpdateVariable(0, 1, "3.14"));
}
BENCHMARK(BM_ControlUpdateAlone);

// The callback is created and bound ahead of the loop, so only the notifications are timed. Each
// one passes the same value.
void Notify(benchmark::State& state, const char* variable, const Variant& value) {
  kv::ComPtr<ISDKObserverCallback> callback = Shared().ValueCallback(variable);
  for (auto _ : state) benchmark::DoNotOptimize(callback->ObserverNotify(0, value));
}

// The variable's name selects the formatting rules and the Variant supplies only the raw value: a
// double here, plain 32-bit integers in the next two.
void BM_NotifyFloat(benchmark::State& state) { Notify(state, "PV", Variant(3.14159)); }
void BM_NotifyEnumeration(benchmark::State& state) { Notify(state, "MODE", Variant(int32_t{2})); }
void BM_NotifyHexInteger(benchmark::State& state) { Notify(state, "CNT", Variant(int32_t{255})); }
BENCHMARK(BM_NotifyFloat);
BENCHMARK(BM_NotifyEnumeration);
BENCHMARK(BM_NotifyHexInteger);

}  // namespace

BENCHMARK_MAIN();
