// Fifty value controls on one panel, shown offscreen: edit fields for floats, static texts for
// unsigned numbers (and the floats left over), combo boxes for enumerations with at least two
// entries, each bound through the real SDK manager to a variable of the device package's offline
// data set. The panel runs on Qt's event loop in real time, with the manager's observer timer as
// in the frame.
// - Panel/Changing: every variable gets a new value in the data set ten times a second (the
//   engine's write); the manager's observers pick the changes up, the controls show them and Qt
//   paints the panel.
// - Panel/Unchanged: the baseline, the same panel on the same loop with no changes.
// - Panel/WritesOnly: the same writes with no control bound and no panel: what the device's
//   stand-in costs by itself. The goal (at most 10 % of one core) is the changing panel's
//   core_percent with the engine's writes counted; Changing minus WritesOnly is the display's share.
// - Panel/ChangingInFrame: the changing panel as a display inside the generic frame, built on the
//   package's description (function 20001) with its tree, tool bars and header around it.
// Each iteration is one second of the loop; the CPU column is the process's CPU time (every
// thread) per iteration. Counters: "core_percent", the process's CPU time per second of wall time
// in percent of one core; "change_hz", the changes made per second (10 when the loop keeps up);
// "writes_core_percent", the CPU time of the data-set writes, with what the engine's broadcast
// runs at once (the SDK manager's observers and the controls); "edit_texts_per_s", the texts the
// edit fields showed; "paints_per_s", the paint events of the panel's widgets.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/ProcessMeasures.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "displaycontrols/edit/CEditDisplayCtrl.h"
#include "displaycontrols/enum/CEnumDisplayCtrl.h"
#include "displaycontrols/static/CStaticDisplayCtrl.h"
#include "genericframe/FrameControl.h"
#include "genericframe/FramePanels.h"
#include "guixml/DescriptionParser.h"
#include "guixml/GuiXmlModel.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/qtloop/QtLoop.h"
#include "sdkmanager/SDKManager.h"

namespace {

using kv::ComPtr;
using kv::bench::CpuSeconds;

constexpr int32_t kControls = 50;
constexpr size_t kEditRows = 17;    // floats
constexpr size_t kStaticRows = 16;  // unsigned numbers, then the floats left over
// The rest of the fifty: enumerations.
constexpr int32_t kRowsPerColumn = 25;
constexpr int32_t kChangeIntervalMs = 100;  // 10 Hz
constexpr int32_t kIterationMs = 1000;
constexpr int32_t kOfflineIndex = 0;  // the controls' access index of the offline data set

// Registers a linked deliverable's classes into the current registry, as its installation does.
bool RegisterServer(const char* library) {
  void* handle = ::dlopen(library, RTLD_NOW);
  auto registerServer = handle ? reinterpret_cast<std::int32_t (*)()>(::dlsym(handle, "DllRegisterServer")) : nullptr;
  const bool done = registerServer && SUCCEEDED(registerServer());
  if (handle) ::dlclose(handle);  // stays loaded: the program links it
  return done;
}

// The package's data folder: its library's path without the extension.
std::string PackageDataPath() {
  std::string path = KV_DEVICE_PACKAGE_PATH;
  return path.substr(0, path.rfind('.'));
}

class PaintCounter final : public QObject {
public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int64_t paints = 0;
};

// A float alternates between its package value and one a little above it. The package's limits lie
// inside its scales and the scales come first in the panel's order, so the engine accepts every
// write (a refused one fails the run).
float FloatStep(float initial, int32_t tick) {
  return tick % 2 == 0 ? initial : initial + std::max(std::abs(initial) * 0.01f, 0.5f);
}

enum class RowKind { Edit, Static, Enumeration };

struct Row {
  RowKind kind;
  kv::guixml::VarType type;
  std::string name;
  ComPtr<ICDDDefinition> definition;
  std::vector<int32_t> entries;  // the enumeration's values
  float initial = 0;             // a float's value in the package
  ComPtr<IBaseDisplayCtrl> control;
};

class Panel {
public:
  // bound: the fifty controls stand on the panel; else the panel is empty and only the data set
  // changes (the writes that stand in for the device, measured on their own). inFrame: the panel
  // is a display inside the generic frame.
  explicit Panel(bool bound, bool inFrame = false) : bound_(bound) {
    if (const char* why = Start(inFrame))
      error_ = why;
    else
      ok_ = true;
  }
  ~Panel() {
    changes_.stop();
    if (frame_) {
      window_->setParent(nullptr);
      (void)frame_->Disconnect();
      frame_ = nullptr;
      kv::gui::FlushDeferredDeletes();
    }
    qApp->removeEventFilter(&paintCounter_);
    for (Row& row : rows_)
      if (row.control) (void)row.control->Disconnect();
    rows_.clear();
    kv::gui::FlushDeferredDeletes();
    window_.reset();
    manager_ = nullptr;
    if (rig_.context) (void)rig_.context->Disconnect();
  }
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  int64_t Paints() const { return paintCounter_.paints; }
  int32_t FailedWrites() const { return failedWrites_; }
  int32_t Changes() const { return tick_; }
  double WriteSeconds() const { return writeSeconds_; }

  // Every variable changes at 10 Hz from now on (across runs of the loop).
  void StartChanges() {
    changes_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&changes_, &QTimer::timeout, [this] { ChangeAll(); });
    changes_.start(kChangeIntervalMs);
  }
  // Runs the loop for ms milliseconds of real time.
  void Run(int32_t ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  }

  // Texts the edit fields have shown since the panel stood.
  int64_t EditTexts() const { return editTexts_; }

private:
  // Null when the panel stands, else why not.
  const char* Start(bool inFrame) {
    if (!RegisterServer(KV_STATIC_DISPLAY_LIBRARY)) return "the static control's classes are not registered";
    offline_ = rig_.Status(i_ddmaTOffline);
    ComPtr<ISDKManager> made;
    if (!rig_.model || !offline_ ||
        FAILED(kv::sdk::CreateSDKManager(nullptr, ISDKManager::kIid, made.ReleaseAndGetVoidAddressOf())))
      return "no context on the device package";
    manager_ = static_cast<kv::sdk::CSDKManager*>(made.Get());
    bool initialised = false;
    (void)manager_->Initialize(rig_.context.Get(), &initialised);
    if (!initialised || !manager_->DynActivate()) return "the SDK manager does not start";
    if (model_->Initialize(PackageDataPath(), "duvove.xml", "dianavloc.xml", "en", 20001, nullptr) != S_OK)
      return "the user-interface description cannot be read";
    ChooseVariables();
    if (static_cast<int32_t>(rows_.size()) != kControls) return "the package has too few variables of the kinds";
    if (bound_ && !BuildPanel()) return "a control has no widget";
    if (inFrame) {
      if (const char* why = PutIntoFrame()) return why;
    }
    qApp->installEventFilter(&paintCounter_);
    Run(2 * kIterationMs);  // every control has its first values and is painted
    return nullptr;
  }

  void ChooseVariables() {
    std::vector<Row> edits, statics, enumerations, leftOver;
    for (int32_t id = 1; id < 100000; ++id) {
      ComPtr<ICDDDefinition> definition;
      i_enumDDObjectKind kind{};
      std::string name;
      if (FAILED(offline_->get_DefinitionById(id, definition.ReleaseAndGetAddressOf())) || !definition ||
          FAILED(definition->get_Kind(&kind)) || kind != i_ddoKVariableDef || FAILED(definition->get_Name(&name)))
        continue;
      kv::guixml::VarType type{};
      int32_t bits = 0, conditional = 0;
      std::string storage, handling;
      if (model_->GetParameterDatatype(name, kv::guixml::PAR_VARIABLE, &type, &bits, &conditional, &storage,
                                       &handling) != S_OK)
        continue;
      Row row{RowKind::Edit, type, name, definition, {}, 0.0f, nullptr};
      if (type == kv::guixml::TYPE_DD_FLOAT) {
        const Variant stored = contexttest::StoredValue(rig_.context.Get(), name, i_ddmaTOffline);
        row.initial = stored.Type() == VT_R4   ? stored.R4()
                      : stored.Type() == VT_R8 ? static_cast<float>(stored.R8())
                                               : 0.0f;
      }
      switch (type) {
        case kv::guixml::TYPE_DD_FLOAT: (edits.size() < kEditRows ? edits : leftOver).push_back(row); break;
        case kv::guixml::TYPE_DD_UINT8:
        case kv::guixml::TYPE_DD_UINT16:
        case kv::guixml::TYPE_DD_UINT32:
          row.kind = RowKind::Static;
          statics.push_back(row);
          break;
        case kv::guixml::TYPE_DD_ENUM8:
        case kv::guixml::TYPE_DD_ENUM16: {
          std::vector<const kv::guixml::EnumerationItem*> items;
          (void)model_->Store().GetParameterEnumItems(name, items);
          if (items.size() < 2) break;
          row.kind = RowKind::Enumeration;
          for (const auto* item : items) row.entries.push_back(item->numericValue);
          enumerations.push_back(row);
          break;
        }
        default: break;
      }
    }
    for (Row& row : leftOver) {
      row.kind = RowKind::Static;
      statics.push_back(row);
    }
    auto take = [this](std::vector<Row>& from, size_t count) {
      for (size_t i = 0; i < std::min(count, from.size()); ++i) rows_.push_back(from[i]);
    };
    take(edits, kEditRows);
    take(statics, kStaticRows);
    take(enumerations, static_cast<size_t>(kControls) - rows_.size());
  }

  // False when a control has no widget.
  bool BuildPanel() {
    window_ = std::make_unique<QWidget>();
    std::vector<QWidget*> widgets;
    int32_t width = 0, height = 0;
    for (Row& row : rows_) {
      ComPtr<IUnknown> made;
      int32_t type = CONTROL_EDIT;
      switch (row.kind) {
        case RowKind::Edit: made = kv::MakeCom<kv::display::CEditDisplayCtrl>()->GetUnknown(); break;
        case RowKind::Static:
          made = kv::MakeCom<kv::display::CStaticDisplayCtrl>()->GetUnknown();
          type = CONTROL_STATIC;
          break;
        case RowKind::Enumeration:
          made = kv::MakeCom<kv::display::CEnumDisplayCtrl>()->GetUnknown();
          type = CONTROL_COMBO;
          break;
      }
      row.control = kv::QueryAs<IBaseDisplayCtrl>(made.Get());
      IBaseDisplayCtrl* control = row.control.Get();
      (void)control->SetType(kv::guixml::PAR_VARIABLE, row.type, type);
      (void)control->SetVariableInfo(row.name, "", "", 0, "", "", model_->GetUnknown(), manager_->GetUnknown(), nullptr,
                                     kOfflineIndex);
      int32_t label = 0, value = 0, unit = 0, dy = 0;
      (void)control->GetDimension(&label, &value, &unit, &dy);
      (void)control->SetLayout(std::max(label, 100), std::max(value, 80), std::max(unit, 40));
      (void)control->EnableObservers(kOfflineIndex);
      QWidget* widget = nullptr;
      if (auto hosted = kv::QueryAs<IWidgetControl>(made.Get())) (void)hosted->GetWidget(&widget);
      if (!widget) return false;
      width = std::max(width, widget->width());
      height = std::max(height, widget->height());
      if (row.kind == RowKind::Edit)
        QObject::connect(static_cast<kv::display::CEditDisplayCtrl*>(row.control.Get())->InputField(),
                         &QLineEdit::textChanged, [this] { ++editTexts_; });
      widget->setParent(window_.get());
      widgets.push_back(widget);
    }
    for (size_t i = 0; i < widgets.size(); ++i) {
      const auto row = static_cast<int32_t>(i);
      widgets[i]->move((row / kRowsPerColumn) * width, (row % kRowsPerColumn) * height);
      widgets[i]->show();
    }
    window_->resize(2 * width, kRowsPerColumn * height);
    window_->show();
    return true;
  }

  // The generic frame, built on the package's description, with the panel as its display.
  const char* PutIntoFrame() {
    for (const char* library : {KV_GENERIC_FRAME_LIBRARY, KV_GUIXML_LIBRARY, KV_NAVIGATION_LIBRARY, KV_MENU_LIBRARY})
      if (!RegisterServer(library)) return "the frame's classes are not registered";
    frame_ = kv::MakeCom<kv::gframe::CVQGenericDtmGui>();
    QWidget* frameWidget = nullptr;
    (void)frame_->GetWidget(&frameWidget);
    frameWidget->resize(1200, 900);
    frameWidget->show();
    (void)frame_->Initialize("bench", 20001, "|DuvoveName=duvove.xml|DuvoveLocName=dianavloc.xml|", manager_.Get());
    Run(200);
    if (!frame_->State().Built()) return "the generic frame was not built";
    window_->setParent(frame_->Panels().DisplayArea());
    window_->move(0, 0);
    window_->show();
    return nullptr;
  }

  // One new value for every variable, written into the offline data set by the engine.
  void ChangeAll() {
    const double start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    ++tick_;
    ComPtr<IDDProcessingModel>& model = rig_.model;
    for (size_t i = 0; i < rows_.size(); ++i) {
      const Row& row = rows_[i];
      const int32_t step = tick_ + static_cast<int32_t>(i);
      Variant value;
      switch (row.kind) {
        case RowKind::Edit:
        case RowKind::Static:
          value = row.type == kv::guixml::TYPE_DD_FLOAT ? Variant(FloatStep(row.initial, tick_))
                                                        : Variant(static_cast<int32_t>(step % 200));
          break;
        case RowKind::Enumeration: value = Variant(row.entries[static_cast<size_t>(step) % row.entries.size()]); break;
      }
      ComPtr<ICDDObject> object;
      ComPtr<ICDDVariable> variable;
      ComPtr<ICDDCommonVariant> plain;
      i_enumDDBuiltinResponses response = i_BI_ERROR;
      if (FAILED(offline_->ReadObject(row.definition.Get(), object.ReleaseAndGetAddressOf())) || !object ||
          FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) || !variable ||
          FAILED(variable->put_ValueAsVariant(value)) ||
          FAILED(variable->get_ValuePlain(plain.ReleaseAndGetAddressOf())) ||
          FAILED(model->WriteVariableValue(i_ddmaTOffline, row.definition.Get(), plain.Get(), &response)) ||
          response != i_BI_SUCCESS)
        ++failedWrites_;
    }
    writeSeconds_ += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
  }

  kv::QtLoop loop_;
  kv::ScopedCurrentLoop current_{loop_};
  contexttest::ContextRig rig_{KV_DEVICE_PACKAGE_PATH};
  ComPtr<IDDStatus> offline_;
  ComPtr<kv::sdk::CSDKManager> manager_;
  ComPtr<kv::guixml::GuiXmlModel> model_ = kv::MakeCom<kv::guixml::GuiXmlModel>();
  std::vector<Row> rows_;
  std::unique_ptr<QWidget> window_;
  ComPtr<kv::gframe::CVQGenericDtmGui> frame_;  // the frame around the panel (ChangingInFrame)
  PaintCounter paintCounter_;
  QTimer changes_;
  int32_t tick_ = 0;
  int32_t failedWrites_ = 0;
  int64_t editTexts_ = 0;
  double writeSeconds_ = 0;  // CPU time of the data-set writes (with what the engine's broadcast runs at once)
  bool bound_ = true;
  bool ok_ = false;
  std::string error_;
};

enum class Case { Unchanged, Changing, WritesOnly, ChangingInFrame };

void PanelBench(benchmark::State& state, Case which) {
  const bool changing = which != Case::Unchanged;
  Panel panel(which != Case::WritesOnly, which == Case::ChangingInFrame);
  if (!panel.Ok()) {
    state.SkipWithError(panel.Error().c_str());
    return;
  }
  if (changing) {
    panel.StartChanges();
    panel.Run(kIterationMs);  // the changes under way
  }
  // Writes refused before the measured runs do not count: without bound controls the engine reads
  // an enumeration's item on its first write.
  const int32_t failedBefore = panel.FailedWrites();
  const int64_t textsBefore = panel.EditTexts();
  const int64_t paintsBefore = panel.Paints();
  const int32_t changesBefore = panel.Changes();
  const double writesBefore = panel.WriteSeconds();
  const double cpuBefore = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) panel.Run(kIterationMs);
  const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t texts = panel.EditTexts() - textsBefore;
  if (changing && (panel.FailedWrites() != failedBefore || (which == Case::Changing && texts == 0)))
    state.SkipWithError("the changes did not reach the data set or the panel");
  if (!changing && texts != 0) state.SkipWithError("the unchanged panel changed");
  state.counters["controls"] = kControls;
  state.counters["core_percent"] = 100.0 * cpu / seconds;
  state.counters["writes_core_percent"] = 100.0 * (panel.WriteSeconds() - writesBefore) / seconds;
  state.counters["change_hz"] = (panel.Changes() - changesBefore) / seconds;
  state.counters["paints_per_s"] = static_cast<double>(panel.Paints() - paintsBefore) / seconds;
  state.counters["edit_texts_per_s"] = static_cast<double>(texts) / seconds;
  state.counters["goal_percent"] = 10;
}
BENCHMARK_CAPTURE(PanelBench, Unchanged, Case::Unchanged)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PanelBench, Changing, Case::Changing)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// The same writes with no control bound: the device's stand-in alone, beside PanelBench/Changing
// (whose core_percent, writes included, is the figure the goal holds).
BENCHMARK_CAPTURE(PanelBench, WritesOnly, Case::WritesOnly)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PanelBench, ChangingInFrame, Case::ChangingInFrame)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
