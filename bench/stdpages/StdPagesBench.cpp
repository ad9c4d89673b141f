// The standard parameter page showing the device's largest menu (found by walking the package's
// menus): a new page control given the context, SetStartMenu and RefreshView, which has the engine
// start the menu and the page build and lay out its rows, offline, against the page budget of
// 100 ms ("budget_share" below 1 is inside it). Baseline in the same run: the engine's StartMenu
// of that menu alone, with no page listening.
//
// Online parameterization (function 2) of the real DTM under the frame stand-in, online with the
// simulated transmitter at latency 0: the container the DTM names, created and given Init, until
// its page shows the online start menu with the device's values read, against the same 100 ms.
// Baseline in the same run: the page alone, given the DTM's context and the start menu.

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
#include "fdtcontainer/GUIContainer.h"
#include "frame/FrameDocuments.h"
#include "frame/tests/FrameHarness.h"
#include "paramcontrols/Module.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/fdt/DtmCallbacks.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/ProgramApplication.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"
#include "platform/variant/EnumVariant.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/Module.h"
#include "stdpages/StdControls.h"

namespace {

using kv::ComPtr;
constexpr double kPageBudgetSeconds = 0.100;
const auto kOffline = static_cast<i_enumDDAccessType>(1);
const auto kOnline = static_cast<i_enumDDAccessType>(0);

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
    for (const ComPtr<ICDDDefinition>& definition :
         kv::CollectionElements<ICDDDefinition>(menus.Get(), [](HRESULT) {})) {
      ComPtr<ICDDMenu> menu;
      ComPtr<ICDDMenuItemList> entries;
      int32_t count = 0;
      if (FAILED(model->get_Menu(kOffline, definition.Get(), menu.ReleaseAndGetAddressOf())) || !menu ||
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

// The share of the page budget per iteration; `largest`: the measure is of the largest menu.
void Report(benchmark::State& state, std::chrono::steady_clock::duration measured, bool largest = true) {
  const double perPage =
      std::chrono::duration<double>(measured).count() / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["budget_share"] = perPage / kPageBudgetSeconds;
  if (largest) state.counters["entries"] = Ground::Get().largestItems;
}

// A standard page control in a host widget, told of the engine's user-interface calls; it is
// disconnected and released when this goes.
class ShownPage {
public:
  ShownPage(QWidget& host, kv::MessageLoop& loop, IDDGUIManage* manage) : controls_(&host, &loop), manage_(manage) {}
  ~ShownPage() {
    bool result = false;
    if (gui_) (void)gui_->Disconnect(&result);
    if (manage_ && advise_ >= 0) (void)manage_->UnAdviseDirect(advise_);
  }
  // Initialises the page with the context and shows the menu; false when a step fails.
  bool Show(IDDContext* context, i_enumDDAccessType access, const std::string& menu) {
    kv::gui::ControlHost* host = controls_.Add(kProgIdStdParam, "page");
    if (!host || !manage_) return false;
    host->Move(0, 0, 640, 480);
    host->SetVisible(true);
    gui_ = host->As<IDDGUI>();
    auto ctrl = host->As<IGUICtrl>();
    bool result = false;
    return gui_ && ctrl && SUCCEEDED(manage_->AdviseDirect(gui_.Get(), &advise_)) &&
           SUCCEEDED(gui_->Initialize(context)) && SUCCEEDED(ctrl->SetStartMenu(access, menu)) &&
           SUCCEEDED(gui_->RefreshView(&result));
  }

private:
  kv::gui::ControlCollection controls_;
  IDDGUIManage* manage_;
  ComPtr<IDDGUI> gui_;
  int32_t advise_ = -1;
};

// Shows the menu on a new page in each iteration: the time from the page's creation to the menu
// shown (with what the loop has due then run, when `settle`: the device's answers), the page's
// release outside it.
void MeasurePages(benchmark::State& state, kv::VirtualLoop& loop, IDDGUIManage* manage, IDDContext* context,
                  i_enumDDAccessType access, const std::string& menu, bool settle) {
  Ground& g = Ground::Get();
  std::chrono::steady_clock::duration measured{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      ShownPage page(g.host, loop, manage);
      if (!page.Show(context, access, menu)) state.SkipWithError("the page could not show the menu");
      if (settle) loop.RunPending();
      measured += std::chrono::steady_clock::now() - start;
      state.PauseTiming();
    }
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
    state.ResumeTiming();
  }
  Report(state, measured, access == kOffline);
}

void BM_PageOfLargestMenu(benchmark::State& state) {
  Ground& g = Ground::Get();
  if (!g.largest) return state.SkipWithError("no menu found");
  std::string name;
  (void)g.largest->get_Name(&name);
  ComPtr<IDDGUI> broadcaster;
  (void)g.context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf());
  auto manage = kv::QueryAs<IDDGUIManage>(broadcaster.Get());
  MeasurePages(state, g.loop, manage.Get(), g.context.Get(), kOffline, name, false);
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

// The real DTM under the frame stand-in, online with the simulated transmitter at latency 0, on
// the build tree's registry (nested inside the ground's while it lives).
struct OnlineDtm : kv::frame::testing::BasicFrameHarness<kv::VirtualLoop> {
  ComPtr<IDDContext> context;
  ComPtr<IDDGUIManage> manage;
  std::string startMenu;
  std::string progId;  // the control of function 2
  bool ready = false;

  OnlineDtm() {
    std::string error;
    if (!UseBuildRegistry(KV_BUILD_REGISTRY, error)) return;
    kv::frame::ProjectSettings settings;
    settings.timeoutMs = 60000;
    settings.channel.latency = 0;
    project = std::make_unique<kv::frame::FrameProject>(loop, device, settings);
    if (!project->CreateNew() || !project->Invoke(10009)) return;
    if (auto provider = kv::QueryAs<IContextProvider>(project->Dtm()))
      (void)provider->get_ContextObject(context.ReleaseAndGetAddressOf());
    ComPtr<IDDInformation> information;
    ComPtr<IDDGUI> broadcaster;
    if (!context || FAILED(context->get_Information(information.ReleaseAndGetAddressOf())) || !information ||
        FAILED(information->get_StandardMenuEntry(i_brvsMOnlineParameterize, &startMenu)) ||
        FAILED(context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf())))
      return;
    manage = kv::QueryAs<IDDGUIManage>(broadcaster.Get());
    auto activeX = kv::QueryAs<IDtmActiveXInformation>(project->Dtm());
    ready = manage && activeX && SUCCEEDED(activeX->GetActiveXProgId(kv::frame::FunctionCallDocument(2), &progId)) &&
            !progId.empty();
  }
  ~OnlineDtm() {
    context = nullptr;
    manage = nullptr;
    if (project) {
      (void)project->ReleaseCommunication();
      (void)project->Teardown();
    }
    project.reset();
  }
};

// Whether the container shows one standard page with the menu on top.
bool ShowsMenu(kv::gui::ControlHost* host, const std::string& menu) {
  auto self = host->As<kv::fdtcontainer::IGUIContainerSelf>();
  kv::fdtcontainer::GUIContainer* container = self ? self->Self() : nullptr;
  if (!container || container->StandardPages().size() != 1) return false;
  const auto& page = container->StandardPages().front();
  ComPtr<IBRVDisplayStack> stack;
  if (auto own = page.host ? page.host->As<IStdParamPage>() : nullptr)
    (void)own->get_StackObj(stack.ReleaseAndGetAddressOf());
  return stack && kv::stdpages::PageCount(stack.Get()) == 1 && kv::stdpages::PageName(stack.Get(), 1) == menu;
}

void BM_OnlineParameterizeFromInit(benchmark::State& state) {
  Ground& g = Ground::Get();
  OnlineDtm dtm;
  if (!dtm.ready) return state.SkipWithError("the real DTM did not come online");
  const std::string call = kv::frame::FunctionCallDocument(2);
  std::chrono::steady_clock::duration measured{};
  int32_t invoke = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HRESULT hr = S_OK;
    auto host = kv::gui::ControlHost::Create(dtm.progId, &g.host, &hr);
    if (!host) {
      state.SkipWithError("the container cannot be created");
      break;
    }
    host->Move(0, 0, 640, 480);
    host->SetVisible(true);
    auto control = host->As<IDtmActiveXControl>();
    const std::string invokeId = "BENCH-" + std::to_string(++invoke);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    VARIANT_BOOL shown = VARIANT_FALSE;
    hr = control ? control->Init(invokeId, call, dtm.project->Dtm(), &shown) : E_NOINTERFACE;
    dtm.loop.RunPending();  // the device's answers at latency 0
    measured += std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    if (FAILED(hr) || !shown || !ShowsMenu(host.get(), dtm.startMenu))
      state.SkipWithError("the container did not show the function's menu");
    const std::size_t from = dtm.project->Log().Size();
    VARIANT_BOOL agreed = VARIANT_FALSE;
    if (control && SUCCEEDED(control->PrepareToRelease(&agreed)) && agreed)
      (void)dtm.project->RunUntil(
          [&](const kv::frame::EventLog& log) { return log.Find("OnApplicationClosed", from, {invokeId}).has_value(); },
          dtm.project->Timeout());
    control = nullptr;
    host.reset();
    dtm.loop.RunPending();
    kv::gui::FlushDeferredDeletes();
    state.ResumeTiming();
  }
  Report(state, measured, false);
}

// Baseline: the page alone, given the DTM's context and the online start menu.
void BM_OnlinePageAlone(benchmark::State& state) {
  (void)Ground::Get();  // the application, and the registry the DTM's nests in
  OnlineDtm dtm;
  if (!dtm.ready) return state.SkipWithError("the real DTM did not come online");
  MeasurePages(state, dtm.loop, dtm.manage.Get(), dtm.context.Get(), kOnline, dtm.startMenu, true);
}

}  // namespace

BENCHMARK(BM_PageOfLargestMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineStartMenuAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnlineParameterizeFromInit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnlinePageAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
