// The automation layer on the road of every device transaction: making and releasing the wrapper
// of a part (with owner counting), and a value round trip through ValueAsVariant. Baselines: the
// model accessor alone, one bare allocation, and the conversions without a wrapper.
#include <benchmark/benchmark.h>

#include <memory>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/VariantConversion.h"
#include "ddmodel/automation/WrapCreators.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/variant/Variant.h"

namespace {

struct OwnedVariable {
  kv::ComPtr<CWrapperRegistry> registry = CWrapperRegistry::Create();
  CDDVariable* variable = new CDDVariable(CDDDefinition(1, CStrPP("PRESSURE"), i_ddoKVariableDef));
  kv::ComPtr<ICDDObject> wrapper = WrapCDDObject(variable, registry.Get(), variable);
};

void BM_Baseline_ModelAccessor(benchmark::State& state) {
  CDDVariable variable(CDDDefinition(1, CStrPP("PRESSURE"), i_ddoKVariableDef));
  for (auto _ : state) benchmark::DoNotOptimize(variable.getDefinition());
}
BENCHMARK(BM_Baseline_ModelAccessor);

void BM_Baseline_SmallAllocation(benchmark::State& state) {
  for (auto _ : state) {
    auto block = std::make_unique<char[]>(96);
    benchmark::DoNotOptimize(block.get());
  }
}
BENCHMARK(BM_Baseline_SmallAllocation);

// ICDDObject::Definition: a new wrapper of the variable's definition, counted under the
// variable's owner, then released.
void BM_PartWrapper_MakeAndRelease(benchmark::State& state) {
  OwnedVariable owned;
  for (auto _ : state) {
    kv::ComPtr<ICDDDefinition> definition;
    owned.wrapper->get_Definition(definition.ReleaseAndGetAddressOf());
    benchmark::DoNotOptimize(definition.Get());
  }
}
BENCHMARK(BM_PartWrapper_MakeAndRelease);

// The same with 100 other owners in the registry (the lookup is logarithmic in the owners).
void BM_PartWrapper_MakeAndRelease_ManyOwners(benchmark::State& state) {
  OwnedVariable owned;
  std::vector<kv::ComPtr<ICDDDefinition>> others;
  for (int i = 0; i < 100; ++i) {
    auto* definition = new CDDDefinition();
    others.push_back(WrapCDDDefinition(definition, owned.registry.Get(), definition));
  }
  for (auto _ : state) {
    kv::ComPtr<ICDDDefinition> definition;
    owned.wrapper->get_Definition(definition.ReleaseAndGetAddressOf());
    benchmark::DoNotOptimize(definition.Get());
  }
}
BENCHMARK(BM_PartWrapper_MakeAndRelease_ManyOwners);

void BM_Baseline_ValueConversions(benchmark::State& state) {
  CDDCommonVariant value(1.5);
  double x = 0;
  for (auto _ : state) {
    Variant read = CDDCommonVariantToVariant(value);
    CDDCommonVariant written;
    VariantToCDDCommonVariant(Variant(read.R8() + 1.0), value.getVariantType(), written);
    value = written;
    benchmark::DoNotOptimize(x += value.getDouble());
  }
}
BENCHMARK(BM_Baseline_ValueConversions);

// ValueAsVariant get, then put of the next value, through the view of a variable's value.
void BM_ValueAsVariant_RoundTrip(benchmark::State& state) {
  kv::ComPtr<CWrapperRegistry> registry = CWrapperRegistry::Create();
  auto* value = new CDDCommonVariant(1.5);
  kv::ComPtr<ICDDCommonVariant> view = WrapCDDCommonVariant(value, registry.Get(), value);
  for (auto _ : state) {
    Variant read;
    view->get_ValueAsVariant(&read);
    view->put_ValueAsVariant(Variant(read.R8() + 1.0));
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_ValueAsVariant_RoundTrip);

}  // namespace

BENCHMARK_MAIN();
