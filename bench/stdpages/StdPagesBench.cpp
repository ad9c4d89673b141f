// The standard parameter page showing the device's largest menu (found by walking the package's
// menus): a new page control given the context, SetStartMenu and RefreshView, which has the engine
// start the menu and the page build and lay out its rows, offline, against the page budget of
// 100 ms ("budget_share" below 1 is inside it). Baseline in the same run: the engine's StartMenu
// of that menu alone, with no page listening.

#include <benchmark/benchmark.h>

#include <QWidget>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/Context.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "paramcontrols/Module.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/ProgramApplication.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"
#include "platform/variant/EnumVariant.h"
#include "stdpages/Module.h"
#include "stdpages/StdControls.h"

namespace {

using kv::ComPtr;
constexpr double kPageBudgetSeconds = 0.100;
const auto kOffline = static_cast<i_enumDDAccessType>(1);

struct ModuleTag {};

struct Ground {
  kv::gui::ProgramApplication app;
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  QWidget host;
  ComPtr<IDDContext> context;
  ComPtr<IDDProcessingModel> model;
  ComPtr<ICDDDefinition> largest;
  int32_t largestItems = 0;

  Ground() {
    char resolved[PATH_MAX];
    const std::string package = ::realpath(KV_DEVICE_PACKAGE_PATH, resolved) ? resolved : KV_DEVICE_PACKAGE_PATH;
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kRegisteredPackagesKey) + "\\Transmitter", "DLLPATH",
                      kv::RegValue::Sz(package));
    for (auto classes : {kv::brv::ParamControlClasses(), kv::stdpages::StdControlClasses()}) {
      (void)kv::RegisterComClasses("/in-process/classes.so", classes);
      for (const kv::ComClassInfo& c : classes) {
        ComPtr<IUnknown> factory(static_cast<IClassFactory*>(new kv::ModuleClassFactory<ModuleTag>(c.create)));
        uint32_t cookie = 0;
        (void)::CoRegisterClassObject(c.clsid, factory.Get(), &cookie);
      }
    }
    host.resize(640, 480);
    host.show();
    if (FAILED(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf())) ||
        FAILED(context->Init(package)) || FAILED(context->InitProcessingModel()) ||
        FAILED(context->get_ProcessingModel(model.ReleaseAndGetAddressOf())))
      return;
    FindLargestMenu();
  }

  // The menu with the most entries among the package's menus, offline.
  void FindLargestMenu() {
    ComPtr<IDDStatus> status;
    ComPtr<ICDDDefinitionSet> menus;
    if (FAILED(context->get_Status(kOffline, status.ReleaseAndGetAddressOf())) ||
        FAILED(status->get_DefinitionSet(i_ddoKMenuDef, menus.ReleaseAndGetAddressOf())) || !menus)
      return;
    ComPtr<IUnknown> unknown;
    if (FAILED(menus->get__NewEnum(unknown.ReleaseAndGetAddressOf()))) return;
    auto enumerator = kv::QueryAs<IEnumVARIANT>(unknown.Get());
    for (;;) {
      Variant item;
      uint32_t fetched = 0;
      if (!enumerator || enumerator->Next(1, &item, &fetched) != S_OK || fetched == 0) break;
      auto definition = kv::QueryAs<ICDDDefinition>(item.Unknown());
      ComPtr<ICDDMenu> menu;
      ComPtr<ICDDMenuItemList> entries;
      int32_t count = 0;
      if (!definition || FAILED(model->get_Menu(kOffline, definition.Get(), menu.ReleaseAndGetAddressOf())) || !menu ||
          FAILED(menu->get_MenuItems(entries.ReleaseAndGetAddressOf())) || !entries ||
          FAILED(entries->get_Count(&count)))
        continue;
      if (count > largestItems) {
        largestItems = count;
        largest = definition;
      }
    }
  }

  static Ground& Get() {
    static Ground ground;
    return ground;
  }
};

void Report(benchmark::State& state, std::chrono::steady_clock::duration measured) {
  const double perPage =
      std::chrono::duration<double>(measured).count() / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["budget_share"] = perPage / kPageBudgetSeconds;
  state.counters["entries"] = Ground::Get().largestItems;
}

void BM_PageOfLargestMenu(benchmark::State& state) {
  Ground& g = Ground::Get();
  if (!g.largest) return state.SkipWithError("no menu found");
  std::string name;
  (void)g.largest->get_Name(&name);
  ComPtr<IDDGUI> broadcaster;
  (void)g.context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf());
  auto manage = kv::QueryAs<IDDGUIManage>(broadcaster.Get());
  std::chrono::steady_clock::duration measured{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      kv::gui::ControlCollection controls(&g.host, &g.loop);
      kv::gui::ControlHost* host = controls.Add(kProgIdStdParam, "page");
      host->Move(0, 0, 640, 480);
      host->SetVisible(true);
      auto gui = host->As<IDDGUI>();
      auto ctrl = host->As<IGUICtrl>();
      int32_t advise = -1;
      bool result = false;
      if (!manage || FAILED(manage->AdviseDirect(gui.Get(), &advise)) || FAILED(gui->Initialize(g.context.Get())) ||
          FAILED(ctrl->SetStartMenu(kOffline, name)) || FAILED(gui->RefreshView(&result)))
        state.SkipWithError("the page could not show the menu");
      measured += std::chrono::steady_clock::now() - start;
      state.PauseTiming();
      (void)gui->Disconnect(&result);
      (void)manage->UnAdviseDirect(advise);
    }
    g.loop.RunPending();
    kv::gui::FlushDeferredDeletes();
    state.ResumeTiming();
  }
  Report(state, measured);
}

// Baseline: the engine starts the same menu with no page listening.
void BM_EngineStartMenuAlone(benchmark::State& state) {
  Ground& g = Ground::Get();
  if (!g.largest) return state.SkipWithError("no menu found");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ComPtr<ICDDMenu> menu;
    if (FAILED(g.model->StartMenu(kOffline, g.largest.Get(), menu.ReleaseAndGetAddressOf())))
      state.SkipWithError("the engine could not start the menu");
    benchmark::DoNotOptimize(menu.Get());
  }
  Report(state, std::chrono::steady_clock::now() - start);
}

}  // namespace

BENCHMARK(BM_PageOfLargestMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineStartMenuAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
