// The generic frame end to end: the real DTM under the frame stand-in, with its device package
// and the simulated transmitter; the container starts the SDK configuration's functions 20000
// (online) and 20001 (offline data set) through the SDK manager, which opens the generic frame.
// The tree shows "-----" until the transmitter's value arrives; the language relabels; a value
// typed into a display reaches the transmitter once the frame's user may write; closing the
// function disconnects the frame and leaves no observer behind. Displays are whatever display
// dialog control is registered.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/GUIContainer.h"
#include "fdtcontainer/testsupport/OpenFunction.h"
#include "frame/FrameDocuments.h"
#include "framecontrols/navigation/NavigationCtrl.h"
#include "framecontrols/navigation/TreeListCtrl.h"
#include "genericframe/DisplayHost.h"
#include "genericframe/FrameControl.h"
#include "genericframe/FramePanels.h"
#include "genericframe/NavigationHost.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "sdkmanager/ObserverManager.h"
#include "sdkmanager/SDKManager.h"

namespace {

// The function block's high limit (relative index).
constexpr int32_t kLimitIndex = 23;

using kv::devicesim::BlockType;
using kv::frame::FrameProject;
using kv::gframe::CVQGenericDtmGui;
using kv::realdtm::testing::PeekFloat;

struct FrameEndToEnd : kv::realdtm::testing::RealDtmTest {
  void TearDown() override {
    frame.Reset();
    host.reset();
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }

  // The container of the function, made by the ProgID the DTM names; the frame it started.
  CVQGenericDtmGui* Open(FrameProject& project, int32_t functionId, const std::string& invokeId) {
    kv::fdtcontainer::GUIContainer* container =
        kv::fdtcontainer::test::OpenFunction(project, functionId, invokeId, &window, host);
    if (!container || container->SdkPages().empty()) return nullptr;
    frame = kv::QueryAs<kv::gframe::IVQGenericDtmGui>(container->SdkPages().front().host->Object());
    if (!frame) return nullptr;
    // The only class answering the frame's own interface.
    auto* control = static_cast<CVQGenericDtmGui*>(frame.Get());
    EXPECT_TRUE(RunUntil([&] { return control->State().Built(); }, 10000));
    return control;
  }
  // Closes the function; the widgets of the released controls go before the project may unload
  // their libraries.
  bool Close() {
    VARIANT_BOOL agreed = VARIANT_FALSE;
    const bool closed = host->As<IDtmActiveXControl>()->PrepareToRelease(&agreed) == S_OK && agreed != VARIANT_FALSE &&
                        RunUntil([] { return true; }, 100);
    kv::gui::FlushDeferredDeletes();
    return closed;
  }
  // The observers attached to the SDK manager of the project's DTM, both data sets; 0 while the
  // context has no SDK manager or it observes nothing yet.
  static int32_t AttachedObservers(FrameProject& project) {
    const kv::ComPtr<IDDContext> context = ContextOf(project);
    if (!context) return -1;
    kv::ComPtr<ISDK2StdCode> sdk;
    if (FAILED(context->get_SDKManager(sdk.ReleaseAndGetAddressOf())) || !sdk) return 0;
    // The context's SDK manager is always this class.
    auto* manager = static_cast<kv::sdk::CSDKManager*>(sdk.Get());
    if (!manager->ObserverManager()) return 0;
    int32_t count = 0;
    for (const auto& [id, entry] : manager->ObserverManager()->Queue().Entries())
      count += entry.attachCount[0] + entry.attachCount[1];
    return count;
  }
  // The first variable item of the first module and the tree that shows it.
  static std::pair<int32_t, kv::fparts::CTreeListCtrl*> FirstVariable(CVQGenericDtmGui& control) {
    const auto& modules = control.Manager().Model().Modules();
    auto* navigation = static_cast<kv::fparts::NavigationCtrl*>(control.Panels().Navigation().Control());
    if (modules.empty() || !navigation) return {-1, nullptr};
    for (const auto& [handle, item] : modules.begin()->second.items)
      if (item.type == kv::guixml::ITEM_VARIABLE) return {handle, navigation->Tree(modules.begin()->first)};
    return {-1, nullptr};
  }

  // The state pictures the value fields below a widget show (their icons name themselves
  // "state(<index>)"; -1 is none).
  static std::vector<int32_t> StateIndexes(const QWidget& root) {
    std::vector<int32_t> out;
    for (const QWidget* w : root.findChildren<QWidget*>()) {
      const QString name = w->accessibleName();
      if (w->isVisible() && name.startsWith("state(") && name.endsWith(")"))
        out.push_back(name.mid(6, name.size() - 7).toInt());
    }
    return out;
  }
  // Those that show a value not read (0), a failure (1, 8, 9) or one out of range (15).
  static std::vector<int32_t> UnhealthyStates(const QWidget& root) {
    std::vector<int32_t> out;
    for (int32_t s : StateIndexes(root))
      if (s == 0 || s == 1 || s == 8 || s == 9 || s == 15) out.push_back(s);
    return out;
  }

  QWidget window;
  std::unique_ptr<kv::gui::ControlHost> host;
  kv::ComPtr<kv::gframe::IVQGenericDtmGui> frame;
};

TEST_F(FrameEndToEnd, SpecialistFunctionShowsTheTransmittersValues) {
  window.setGeometry(0, 0, 1000, 700);
  window.show();
  FrameProject project(loop, transmitter, Settings());
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  ASSERT_TRUE(project.Invoke(10009)) << project.Log().Text();  // connect
  const int32_t observersBefore = AttachedObservers(project);
  ASSERT_GE(observersBefore, 0);
  CVQGenericDtmGui* control = Open(project, 20000, "E2E-FRAME");
  ASSERT_NE(control, nullptr) << project.Log().Text();
  EXPECT_EQ(control->Manager().GetStatus(), 1);  // the online data set
  EXPECT_TRUE(control->Manager().TreeShown());

  const auto [handle, tree] = FirstVariable(*control);
  ASSERT_GE(handle, 0);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->ShownText(handle, 1), "-----");
  control->Manager().CreateCallbackObjects(0, handle);  // what expanding its branch does
  control->Manager().OnSelChanged(0, handle);
  EXPECT_NE(control->Manager().GetDisplayWindow(nullptr), nullptr);  // the item's display dialog
  EXPECT_TRUE(RunUntil([&, h = handle, t = tree] { return t->ShownText(h, 1) != "-----"; }, 20000))
      << tree->ShownText(handle, 1);
  // Every value of the display arrives from the healthy transmitter: no field stays unread ("?")
  // or shows an error.
  EXPECT_TRUE(RunUntil([&] { return !StateIndexes(window).empty() && UnhealthyStates(window).empty(); }, 20000))
      << ::testing::PrintToString(UnhealthyStates(window));
  // The modules' tabs all show in the tree pane (none behind the strip's scroll buttons).
  for (const QTabBar* bar : window.findChildren<QTabBar*>()) {
    if (bar->shape() != QTabBar::RoundedSouth) continue;
    ASSERT_GE(bar->count(), 3);
    for (int i = 0; i < bar->count(); ++i) EXPECT_LE(bar->tabRect(i).right(), bar->width()) << i;
  }
  EXPECT_FALSE(kv::gui::test::GrabPng(&window, "genericframe-e2e-online").empty());
  const int32_t observersWhileOpen = AttachedObservers(project);

  // "de" relabels the tree: some labels of the first module change.
  const auto labels = [&, t = tree] {
    std::vector<std::string> texts;
    for (const auto& [h, item] : control->Manager().Model().Modules().begin()->second.items)
      texts.push_back(t->ShownText(h, 0));
    return texts;
  };
  const std::vector<std::string> english = labels();
  EXPECT_EQ(control->OnLanguageIDChange("de"), S_OK);
  EXPECT_EQ(control->Manager().LanguageId(), "de");
  EXPECT_NE(labels(), english);
  EXPECT_FALSE(kv::gui::test::GrabPng(&window, "genericframe-e2e-de").empty());

  ASSERT_TRUE(Close());
  EXPECT_TRUE(control->IsDisconnected());
  EXPECT_TRUE(control->Manager().Model().Modules().empty());  // every observer released with the tree
  EXPECT_GT(observersWhileOpen, observersBefore);
  EXPECT_EQ(AttachedObservers(project), observersBefore);  // none left behind by the frame
}

TEST_F(FrameEndToEnd, AValueTypedIntoADisplayReachesTheTransmitter) {
  window.setGeometry(0, 0, 1000, 700);
  window.show();
  FrameProject project(loop, transmitter, Settings());
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  ASSERT_TRUE(project.Invoke(10009)) << project.Log().Text();
  // Opened before the DTM was asked for its functions: the user's role is not published yet, so
  // the frame sees an observer and its displays are read-only.
  CVQGenericDtmGui* control = Open(project, 20000, "E2E-WRITE");
  ASSERT_NE(control, nullptr) << project.Log().Text();
  EXPECT_FALSE(control->State().IsGuiWritable());

  // The output limits of the parameter module.
  int32_t module = -1;
  for (const auto& [number, info] : control->Manager().Model().Modules())
    if (info.moduleId == "Parameter") module = number;
  ASSERT_GE(module, 0);
  const int32_t item = control->Manager().Model().FindItemByDisplay(module, 0, "PD_Tab_s_output_limits");
  ASSERT_GE(item, 0);
  control->Manager().OnSelChanged(module, item);
  QWidget* display = control->Manager().GetDisplayWindow(nullptr);
  ASSERT_NE(display, nullptr);
  // The limit's edit field; the display makes the control anew when its handling changes (the old
  // one, hidden, waits for its deferred deletion).
  const auto limitField = [display]() -> QLineEdit* {
    for (QWidget* row : display->findChildren<QWidget*>("func1_hi_lim"))
      if (row->isVisible()) return row->findChild<QLineEdit*>();
    return nullptr;
  };
  const auto open = [&] {
    QLineEdit* field = limitField();
    return field && field->isEnabled() && !field->isReadOnly() && !field->text().isEmpty();
  };
  RunUntil([] { return false; }, 1000);
  ASSERT_NE(limitField(), nullptr);
  EXPECT_TRUE(!limitField()->isEnabled() || limitField()->isReadOnly());
  // Asking for the functions publishes the frame's user (a planning engineer): the field opens.
  ASSERT_TRUE(project.GetFunctions()) << project.Log().Text();
  EXPECT_TRUE(RunUntil([&] { return control->State().IsGuiWritable(); }, 5000));
  ASSERT_TRUE(RunUntil(open, 5000));
  QLineEdit* field = limitField();

  field->setFocus();
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(field, &focusIn);
  field->selectAll();
  for (const QChar c : QStringLiteral("42.5")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
  }
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(field, &enter);
  EXPECT_TRUE(RunUntil([&] { return PeekFloat(*transmitter, BlockType::Function, 1, kLimitIndex) == 42.5f; }, 10000))
      << field->text().toStdString() << " " << *PeekFloat(*transmitter, BlockType::Function, 1, kLimitIndex);
  EXPECT_FALSE(kv::gui::test::GrabPng(&window, "genericframe-e2e-written").empty());
  ASSERT_TRUE(Close());
}

TEST_F(FrameEndToEnd, ParameterFunctionShowsTheOfflineDataSet) {
  window.setGeometry(0, 0, 1000, 700);
  window.show();
  FrameProject project(loop, transmitter, Settings());
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  CVQGenericDtmGui* control = Open(project, 20001, "E2E-OFFLINE");
  ASSERT_NE(control, nullptr) << project.Log().Text();
  EXPECT_EQ(control->Manager().GetStatus(), 0);
  const auto [handle, tree] = FirstVariable(*control);
  ASSERT_GE(handle, 0);
  control->Manager().CreateCallbackObjects(0, handle);
  EXPECT_TRUE(RunUntil([&, h = handle, t = tree] { return t->ShownText(h, 1) != "-----"; }, 5000));
  EXPECT_FALSE(kv::gui::test::GrabPng(&window, "genericframe-e2e-offline").empty());
  ASSERT_TRUE(Close());
  EXPECT_TRUE(control->IsDisconnected());
}

}  // namespace
