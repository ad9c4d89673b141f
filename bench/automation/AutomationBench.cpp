// The automation layer on the road of every device transaction: making and releasing the wrapper
// of a part (with owner counting), and a value round trip through ValueAsVariant. Baselines: the
// model accessor alone, one bare allocation, and the conversions without a wrapper.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/Require.h"
#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/VariantConversion.h"
#include "ddmodel/automation/WrapCreators.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/foundation/CDDCollections.h"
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
    kv::bench::Require(owned.wrapper->get_Definition(definition.ReleaseAndGetAddressOf()), "get_Definition");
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
    kv::bench::Require(owned.wrapper->get_Definition(definition.ReleaseAndGetAddressOf()), "get_Definition");
    benchmark::DoNotOptimize(definition.Get());
  }
}
BENCHMARK(BM_PartWrapper_MakeAndRelease_ManyOwners);

// A member from a member list: the label of a variable through ICDDVariable, against the model
// accessor and the same text copy without the wrapper.
void BM_Baseline_TextAccessor(benchmark::State& state) {
  CDDVariable variable(CDDDefinition(1, CStrPP("PRESSURE"), i_ddoKVariableDef));
  variable.putLabel(CStrPP("Pressure|de|Druck"));
  for (auto _ : state) {
    std::string label = kv::automation::TextOut(variable.getLabel());
    benchmark::DoNotOptimize(label);
  }
}
BENCHMARK(BM_Baseline_TextAccessor);

void BM_MemberForm_TextGet(benchmark::State& state) {
  kv::ComPtr<CWrapperRegistry> registry = CWrapperRegistry::Create();
  auto* variable = new CDDVariable(CDDDefinition(1, CStrPP("PRESSURE"), i_ddoKVariableDef));
  variable->putLabel(CStrPP("Pressure|de|Druck"));
  kv::ComPtr<ICDDVariable> wrapper = WrapCDDVariable(variable, registry.Get(), variable);
  for (auto _ : state) {
    std::string label;
    kv::bench::Require(wrapper->get_Label(&label), "get_Label");
    benchmark::DoNotOptimize(label);
  }
}
BENCHMARK(BM_MemberForm_TextGet);

// A part two levels down: an element view of a list (one guard more than a plain part).
void BM_ElementWrapper_MakeAndRelease(benchmark::State& state) {
  kv::ComPtr<CWrapperRegistry> registry = CWrapperRegistry::Create();
  auto* variable = new CDDVariable(CDDDefinition(1, CStrPP("PRESSURE"), i_ddoKVariableDef));
  CDDDefinitionList actions;
  actions.Add(CDDDefinition(2, CStrPP("APPEND_A"), i_ddoKMethodDef));
  variable->putPreReadActions(actions);
  kv::ComPtr<ICDDVariable> wrapper = WrapCDDVariable(variable, registry.Get(), variable);
  kv::ComPtr<ICDDDefinitionList> list;
  kv::bench::Require(wrapper->get_PreReadActions(list.ReleaseAndGetAddressOf()), "get_PreReadActions");
  for (auto _ : state) {
    kv::ComPtr<ICDDDefinition> element;
    kv::bench::Require(list->get_Item(0, element.ReleaseAndGetAddressOf()), "get_Item");
    benchmark::DoNotOptimize(element.Get());
  }
}
BENCHMARK(BM_ElementWrapper_MakeAndRelease);

void BM_Baseline_ValueConversions(benchmark::State& state) {
  CDDCommonVariant value(1.5);
  double x = 0;
  for (auto _ : state) {
    Variant read = CDDCommonVariantToVariant(value);
    CDDCommonVariant written;
    kv::bench::Require(VariantToCDDCommonVariant(Variant(read.R8() + 1.0), value.getVariantType(), written),
                       "VariantToCDDCommonVariant");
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
    kv::bench::Require(view->get_ValueAsVariant(&read), "get_ValueAsVariant");
    kv::bench::Require(view->put_ValueAsVariant(Variant(read.R8() + 1.0)), "put_ValueAsVariant");
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_ValueAsVariant_RoundTrip);

}  // namespace

BENCHMARK_MAIN();
