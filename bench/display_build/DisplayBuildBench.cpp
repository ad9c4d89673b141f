// The description's largest display ("PD_Page_diagnosis_general" of the module "View": nine
// variables as static texts, combo boxes and edit fields) built by the display dialog with the
// real value controls, each bound through the real SDK manager and the description reader to the
// device package's offline data set, laid out on an offscreen page, then disconnected.
// - Display/Build: one build of the dialog (create, Initialize, Disconnect, release). Goal: at
//   most 100 ms per build.
// - Display/Walk: the baseline, the bare walk of the same display through the presentation model
//   (its rows and each row's parameter type), without controls.
// The counter "rows" is the display's row count.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/Require.h"
#include "displaycontrols/dtmobjects/VariantTable.h"
#include "displaycontrols/testsupport/DeviceDisplayRig.h"
#include "framecontrols/displaydlg/DisplayDlgControl.h"
#include "framecontrols/displaydlg/tests/RealControlClasses.h"
#include "platform/gui/InProcessClasses.h"
#include "platform/gui/WidgetDisposal.h"

namespace {

constexpr const char* kModule = "View";
constexpr const char* kMenu = "Page_diagnosis_general";
constexpr const char* kDisplay = "PD_Page_diagnosis_general";

struct Setup {
  kv::display::test::DeviceDisplayRig rig;
  std::vector<kv::ComClassInfo> classList = kv::fparts::test::RealControlClasses();
  kv::gui::InProcessClasses classes{classList};
  kv::ComPtr<ISDKDDObjectID> menu = rig.OfflineId(kMenu);
};

Setup* g_setup = nullptr;  // made by main for the run
Setup& Shared() { return *g_setup; }

void DisplayBuild(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.rig.Ready() || !s.menu) {
    state.SkipWithError("the rig could not be set up");
    return;
  }
  size_t rows = 0;
  for (auto _ : state) {
    auto dlg = kv::MakeCom<kv::fparts::CDisplayDlgControl>();
    QWidget* page = nullptr;
    kv::bench::Require(dlg->GetControlWindow(&page), "GetControlWindow");
    page->resize(800, 400);
    const HRESULT hr = dlg->Initialize(kModule, kMenu, kDisplay, s.rig.Model(), s.rig.ManagerUnknown(),
                                       s.rig.Processing(), s.menu.Get(), nullptr, nullptr, 0);
    if (hr != S_OK) {
      state.SkipWithError("the display was not built");
      break;
    }
    rows = dlg->Items().size();
    for (kv::fparts::CDisplayControl* item : dlg->Items())
      if (!item || !item->Control()) {
        state.SkipWithError("a row without a value control");
        break;
      }
    kv::bench::Require(dlg->Disconnect(), "Disconnect");
    dlg.Reset();
    kv::gui::FlushDeferredDeletes();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void DisplayWalk(benchmark::State& state) {
  Setup& s = Shared();
  kv::guixml::IGuiXmlModel* model = s.rig.Model();
  int32_t rows = 0;
  for (auto _ : state) {
    std::string imagePath;
    Variant items;
    int32_t condition = 0;
    kv::bench::Require(model->GetDisplayItems(kModule, kDisplay, &imagePath, &items, &condition), "GetDisplayItems");
    rows = kv::dtm::TableRows(items);
    for (int32_t r = 0; r < rows; ++r) {
      Variant id, parType;
      kv::dtm::TableCell(items, r, 0, &id);
      kv::dtm::TableCell(items, r, 6, &parType);
      kv::guixml::VarType type = kv::guixml::TYPE_UNKNOWN;
      kv::guixml::HandlingType handling = kv::guixml::kREADWRITE;
      kv::bench::Require(
          model->GetParameterType(kv::dtm::VariantText(id),
                                  static_cast<kv::guixml::ParType>(kv::dtm::VariantInt32(parType)), &type, &handling),
          "GetParameterType");
      benchmark::DoNotOptimize(type);
    }
  }
  state.counters["rows"] = rows;
}

}  // namespace

BENCHMARK(DisplayWalk)->Name("Display/Walk")->Unit(benchmark::kMillisecond);
BENCHMARK(DisplayBuild)->Name("Display/Build")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    Setup setup;
    g_setup = &setup;
    benchmark::RunSpecifiedBenchmarks();
    g_setup = nullptr;
  }
  kv::gui::FlushDeferredDeletes();
  benchmark::Shutdown();
  return 0;
}
