// The trend page against the real context and engine with the device package: set-up from the
// start menu, points, refresh data, commands, the curve assignment and the printout.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <climits>
#include <cmath>
#include <cstdlib>

#include "devicepackage/tests/PackagePath.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/StdTrend.h"
#include "stdpages/ToolsModule.h"
#include "stdpages/TrendViewer.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::stdpages {
namespace {

// Drives a real trend page through its COM interfaces and reads the outcome from the viewer and
// its model. Fixture tests start with the page already added and its start menu applied. A
// measured value travels one path: Fresh writes it into the online data set, ShowObject hands the
// object to the page, and the page appends a point to the matching curve, but only after a
// connection was reported. Modal dialogs are answered by a callback that must be registered before
// the call that opens them.
constexpr const char* kTrendMenu = "DTM_Observe_Trend";

// Members are destroyed in reverse order of declaration, so trend is released while the rig and
// its host still exist. Page and viewer are plain pointers that own nothing.
class TrendPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    const HRESULT hr = rig.host->AddPage(kProgIdStdTrend, "trend", kOnline, kTrendMenu);
    auto record = kv::GetErrorInfo();
    ASSERT_EQ(hr, S_OK) << (record ? record->description : "");
    page = rig.host->Find("trend");
    ASSERT_TRUE(page);
    trend = page->host->As<IStdTrendPage>();
    ASSERT_TRUE(trend);
    ASSERT_EQ(trend->get_Viewer(&viewer), S_OK);
    (void)trend->SetWallClock([this] { return base + std::chrono::milliseconds(rig.loop.GetTickCount()); });
  }

  // The variable object of menu entry i of the trend menu in the online data set.
  ComPtr<ICDDObject> EntryObject(int32_t i) {
    // The menu name leads to the object in steps: the status gives the menu's definition, the
    // model gives the menu for it, and the item's own definition is what the status reads the
    // variable object by.
    ComPtr<IDDStatus> status = Get<IDDStatus>(rig.pageContext, &IDDContext::get_Status, kOnline);
    ComPtr<ICDDDefinition> def = Get<ICDDDefinition>(status, &IDDStatus::get_Definition, std::string(kTrendMenu));
    ComPtr<ICDDMenu> menu = Get<ICDDMenu>(rig.context.model, &IDDProcessingModel::get_Menu, kOnline, def.Get());
    ComPtr<ICDDMenuItemList> items = Get<ICDDMenuItemList>(menu, &ICDDMenu::get_MenuItems);
    ComPtr<ICDDMenuItem> item = Get<ICDDMenuItem>(items, &ICDDMenuItemList::get_Item, i);
    ComPtr<ICDDDefinition> itemDef = Get<ICDDDefinition>(item, &ICDDMenuItem::get_Definition);
    ComPtr<ICDDObject> object = Get<ICDDObject>(status, &IDDStatus::ReadObject, itemDef.Get());
    return object;
  }
  // Sets the online value and availability of entry i's variable and returns its object.
  ComPtr<ICDDObject> Fresh(int32_t i, double value) {
    ComPtr<ICDDObject> object = EntryObject(i);
    ComPtr<ICDDVariable> v = Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable);
    EXPECT_EQ(v->put_ValueAsVariant(Variant(value)), S_OK);
    ComPtr<IDDStatus> status = Get<IDDStatus>(rig.pageContext, &IDDContext::get_Status, kOnline);
    EXPECT_EQ(status->WriteObject(object.Get(), &written), S_OK);
    EXPECT_EQ(status->SetVariableAvailable(DefinitionOf(object.Get()).Get(), true), S_OK);
    return Get<ICDDObject>(status, &IDDStatus::ReadObject, DefinitionOf(object.Get()).Get());
  }
  QAbstractButton* Button(const char* name) { return page->host->Widget()->findChild<QAbstractButton*>(name); }

  test::StdPagesRig rig{packagetest::PackageLibraryPath()};
  test::PageHost::Page* page = nullptr;
  ComPtr<IStdTrendPage> trend;
  TrendViewer* viewer = nullptr;
  // The page's clock is this fixed instant plus the loop's tick count, so a test spaces its points
  // by advancing the loop: 3000 ticks put three seconds between two points.
  std::chrono::system_clock::time_point base = std::chrono::system_clock::from_time_t(1700000000);
  bool written = false;
};

TEST_F(TrendPageTest, SetUpTakesTheVariablesOfTheStartMenuOnce) {
  // The three variables of the menu go to curves 0 to 2 in order, each on the axis with the next
  // higher number. The curves after them get scale 0, which is no axis.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(viewer->CurveScale(k), k + 1) << k;
    EXPECT_FALSE(viewer->YScText(k + 1).empty()) << k;
    EXPECT_EQ(viewer->Model().Axis(k + 1).limits.min, -1000000);
    EXPECT_EQ(viewer->Model().Axis(k + 1).limits.max, 1000000);
    EXPECT_EQ(viewer->YScActualRangeMin(k + 1), 0);
    EXPECT_EQ(viewer->YScActualRangeMax(k + 1), 50);
  }
  for (int k = 3; k < 6; ++k) EXPECT_EQ(viewer->CurveScale(k), 0);
  // Starts as true so that the false below proves the call wrote it: the set-up was done already
  // and there is nothing left to refresh.
  bool result = true;
  ASSERT_EQ(page->gui->RefreshView(&result), S_OK);
  EXPECT_FALSE(result);
  std::string title;
  ASSERT_EQ(page->ctrl->get_Title(&title), S_OK);
  EXPECT_EQ(title, "Trend");
  double nan = std::nan("");
  ASSERT_EQ(trend->IsNaN(nan, &result), S_OK);
  EXPECT_TRUE(result);
  // Same name again: no new set-up; an unknown name raises and keeps the page's menu.
  ASSERT_EQ(page->ctrl->SetStartMenu(kOnline, kTrendMenu), S_OK);
  EXPECT_EQ(page->ctrl->SetStartMenu(kOnline, "NO_SUCH_MENU"), E_NOTIMPL);
  auto record = kv::GetErrorInfo();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->source, "KvHartControls.OCX");
  EXPECT_EQ(record->description, "DD-Object NO_SUCH_MENU not found");
  EXPECT_EQ(page->ctrl->put_Title("x"), E_NOTIMPL);
  kv::gui::test::GrabPng(page->host->Widget(), "stdpages_trend_setup");
}

TEST_F(TrendPageTest, ShowObjectTakesPointsOnlyOnlineUnlockedAndForCurveVariables) {
  ComPtr<ICDDObject> object = Fresh(0, 12.5);
  ASSERT_EQ(page->gui->ShowObject(kOnline, object.Get()), S_OK);
  EXPECT_TRUE(viewer->Model().Curve(0).points.empty());  // the page is offline
  ASSERT_EQ(page->gui->NotifyConnectionStatusChange(true), S_OK);
  // The rows build on each other, since they all feed the same curve: the offline access and the
  // locked page must leave it empty for the last row to count exactly one point.
  const struct {
    i_enumDDAccessType access;
    bool lock;
    size_t points;
  } cases[] = {{kOffline, false, 0}, {kOnline, true, 0}, {kOnline, false, 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(page->gui->put_LockUpdate(c.lock), S_OK);
    ASSERT_EQ(page->gui->ShowObject(c.access, object.Get()), S_OK);
    EXPECT_EQ(viewer->Model().Curve(0).points.size(), c.points);
  }
  const TrendPoint& p = viewer->Model().Curve(0).points.back();
  EXPECT_TRUE(p.valid);
  EXPECT_DOUBLE_EQ(p.value, 12.5);  // scaling factor 1
  // The time is unchanged by rounding to the nearest second, which shows that the point was
  // stamped on a whole second.
  EXPECT_DOUBLE_EQ(p.time, std::floor(p.time * 86400 + 0.5) / 86400);
  // A menu object is no variable: nothing.
  ComPtr<IDDStatus> status = Get<IDDStatus>(rig.pageContext, &IDDContext::get_Status, kOnline);
  ComPtr<ICDDObject> menu =
      Get<ICDDObject>(status, &IDDStatus::ReadObject,
                      Get<ICDDDefinition>(status, &IDDStatus::get_Definition, std::string(kTrendMenu)).Get());
  ASSERT_EQ(page->gui->ShowObject(kOnline, menu.Get()), S_OK);
  EXPECT_EQ(viewer->Model().Curve(0).points.size(), 1u);
}

TEST_F(TrendPageTest, RetitledCurveIsClearedAndReset) {
  ASSERT_EQ(page->gui->NotifyConnectionStatusChange(true), S_OK);
  ASSERT_EQ(page->gui->ShowObject(kOnline, Fresh(1, 3).Get()), S_OK);
  viewer->SetYScActualRangeMax(2, 80);
  // A title that differs from the variable's own makes the next shown value start the curve anew:
  // the old point is dropped, the range maximum goes from 80 back to 50, and then the new value is
  // added, hence one point and not two.
  viewer->SetYScText(2, "old title");
  ASSERT_EQ(page->gui->ShowObject(kOnline, Fresh(1, 4).Get()), S_OK);
  EXPECT_EQ(viewer->Model().Curve(1).points.size(), 1u);
  EXPECT_EQ(viewer->YScActualRangeMax(2), 50);
  EXPECT_NE(viewer->YScText(2), "old title");
}

// A variable shown while it waits for its read carries no value: it neither retitles nor clears
// the curve, however its title reads meanwhile.
TEST_F(TrendPageTest, AVariableWithoutItsValueLeavesTheCurveAlone) {
  ASSERT_EQ(page->gui->NotifyConnectionStatusChange(true), S_OK);
  ComPtr<ICDDObject> shown = Fresh(1, 3);
  ASSERT_EQ(page->gui->ShowObject(kOnline, shown.Get()), S_OK);
  ASSERT_EQ(viewer->Model().Curve(1).points.size(), 1u);
  const std::string title = viewer->YScText(2);
  // With a value, this foreign title would clear the curve as in the test before, so an unchanged
  // title and point count show that the page took nothing from the object.
  viewer->SetYScText(2, "title while the unit is read");
  ComPtr<IDDStatus> status = Get<IDDStatus>(rig.pageContext, &IDDContext::get_Status, kOnline);
  ASSERT_EQ(status->SetVariableAvailable(DefinitionOf(shown.Get()).Get(), false), S_OK);
  // The object is read again after the variable was marked unavailable, because the one already
  // held was read while it still had its value.
  ComPtr<ICDDObject> waiting = Get<ICDDObject>(status, &IDDStatus::ReadObject, DefinitionOf(shown.Get()).Get());
  ASSERT_EQ(page->gui->ShowObject(kOnline, waiting.Get()), S_OK);
  EXPECT_EQ(viewer->Model().Curve(1).points.size(), 1u);
  EXPECT_EQ(viewer->YScText(2), "title while the unit is read");
  // The value's arrival retitles (and so clears) as before, then takes the point.
  ASSERT_EQ(page->gui->ShowObject(kOnline, Fresh(1, 4).Get()), S_OK);
  EXPECT_EQ(viewer->YScText(2), title);
  EXPECT_EQ(viewer->Model().Curve(1).points.size(), 1u);
}

// A curve's title given before its unit variable was read names no unit; when the unit is read
// after the first point, the title names it and the first point stays (every curve keeps the
// point of the first refresh). A unit changed later clears the curve as any retitle does.
TEST_F(TrendPageTest, ACurveTitledBeforeItsUnitWasReadKeepsItsFirstPointWhenTheUnitArrives) {
  ASSERT_EQ(page->gui->NotifyConnectionStatusChange(true), S_OK);
  rig.loop.AdvanceTime(1000);  // values set from now on carry a set time
  ComPtr<IDDStatus> status = Get<IDDStatus>(rig.pageContext, &IDDContext::get_Status, kOnline);
  // Takes the first of the three curves whose unit variable exists and has not been set; -1 means
  // none was found, and the rest of the test needs one.
  int curve = -1;
  ComPtr<ICDDDefinition> unit;
  for (int k = 0; k < 3 && curve < 0; ++k) {
    unit = Get<ICDDDefinition>(Get<ICDDVariable>(EntryObject(k), &ICDDObject::get_CastToVariable),
                               &ICDDVariable::get_UnitVariable);
    if (unit && !kv::context::UnitVariableSet(status.Get(), unit.Get())) curve = k;
  }
  ASSERT_GE(curve, 0) << "no curve of the trend menu has a unit variable still unread";
  EXPECT_EQ(viewer->YScText(curve + 1).find('['), std::string::npos) << viewer->YScText(curve + 1);
  ASSERT_EQ(page->gui->ShowObject(kOnline, Fresh(curve, 3).Get()), S_OK);
  ASSERT_EQ(viewer->Model().Curve(curve).points.size(), 1u);
  EXPECT_EQ(viewer->YScText(curve + 1).find('['), std::string::npos) << "no unit while it is unread";

  // The unit is read from the device, and the value names it.
  const auto readUnit = [&](const char* text) {
    ComPtr<ICDDObject> unitObject = Get<ICDDObject>(status, &IDDStatus::ReadObject, unit.Get());
    ComPtr<ICDDVariable> unitVariable = Get<ICDDVariable>(unitObject, &ICDDObject::get_CastToVariable);
    Variant value;
    ASSERT_EQ(Get<ICDDCommonVariant>(unitVariable, &ICDDVariable::get_Value)->get_ValueAsVariant(&value), S_OK);
    ASSERT_EQ(unitVariable->put_ValueAsVariant(value), S_OK);  // stamps its set time
    ASSERT_EQ(status->WriteObject(unitObject.Get(), &written), S_OK);
    ComPtr<ICDDObject> valueObject = EntryObject(curve);
    ASSERT_EQ(Get<ICDDVariable>(valueObject, &ICDDObject::get_CastToVariable)->put_VariableUnit(text), S_OK);
    ASSERT_EQ(status->WriteObject(valueObject.Get(), &written), S_OK);
  };
  readUnit("bar");
  ASSERT_EQ(page->gui->ShowObject(kOnline, Fresh(curve, 4).Get()), S_OK);
  // The title changes from no unit to [bar] and still both points are there, 3 and 4, since
  // gaining the first unit is not treated as a retitle.
  EXPECT_EQ(viewer->Model().Curve(curve).points.size(), 2u);
  EXPECT_NE(viewer->YScText(curve + 1).find("[bar]"), std::string::npos) << viewer->YScText(curve + 1);

  readUnit("psi");
  ASSERT_EQ(page->gui->ShowObject(kOnline, Fresh(curve, 5).Get()), S_OK);
  // Going from bar to psi would mix two units in one curve, so the points 3 and 4 are dropped and
  // only 5 remains.
  EXPECT_EQ(viewer->Model().Curve(curve).points.size(), 1u);
  EXPECT_NE(viewer->YScText(curve + 1).find("[psi]"), std::string::npos) << viewer->YScText(curve + 1);
}

TEST_F(TrendPageTest, CollectRefreshDataOnlineAndOffline) {
  // Offline: one gap per shown curve, and no second one until a valid point followed.
  for (int round = 0; round < 2; ++round) ASSERT_EQ(page->ctrl->CollectRefreshData(nullptr), S_OK);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(viewer->Model().Curve(k).points.size(), 1u) << k;
    EXPECT_FALSE(viewer->Model().Curve(k).points[0].valid);
  }
  // Online: the valid variables whose value has lapsed.
  ASSERT_EQ(page->gui->NotifyConnectionStatusChange(true), S_OK);
  const std::vector<std::string> read = rig.host->RefreshCycle(kOnline);
  EXPECT_GE(read.size(), 1u);
}

TEST_F(TrendPageTest, ZoomAndFitCommands) {
  // The range of 100 to 200 has centre 150, so halving its width gives 125 to 175, and the default
  // 0 to 50 of the value axes becomes 12.5 to 37.5. The cmdZoomM2 click then doubles the width and
  // restores both.
  viewer->SetXScActualRangeMin(100);
  viewer->SetXScActualRangeMax(200);
  Button("cmdZoomP2")->click();
  EXPECT_DOUBLE_EQ(viewer->XScActualRangeMin(), 125);
  EXPECT_DOUBLE_EQ(viewer->YScActualRangeMax(4), 37.5);  // every axis, in use or not
  Button("cmdZoomM2")->click();
  EXPECT_DOUBLE_EQ(viewer->XScActualRangeMax(), 200);
  EXPECT_DOUBLE_EQ(viewer->YScActualRangeMax(1), 50);
  ASSERT_EQ(page->gui->NotifyConnectionStatusChange(true), S_OK);
  rig.loop.AdvanceTime(1000);
  ASSERT_EQ(page->gui->ShowObject(kOnline, Fresh(0, 10).Get()), S_OK);
  rig.loop.AdvanceTime(3000);
  ASSERT_EQ(page->gui->ShowObject(kOnline, Fresh(0, 30).Get()), S_OK);
  // Fits the time axis and the used value axis to the bare data range, 10 to 30 on axis 1, whereas
  // cmdYScOpti afterwards widens the same data to the full decade of 0 to 100.
  Button("cmdVHOptimize")->click();
  EXPECT_EQ(viewer->YScActualRangeMin(1), 10);
  EXPECT_EQ(viewer->YScActualRangeMax(1), 30);
  EXPECT_EQ(viewer->YScActualRangeMax(4), 50);  // not in use: kept
  // Times are in days, so the factor 86400 turns the width into seconds. A double of this size
  // resolves a date to just under a microsecond, which is why the tolerance is not tighter.
  EXPECT_NEAR((viewer->XScActualRangeMax() - viewer->XScActualRangeMin()) * 86400, 3, 1e-6);
  Button("cmdYScOpti")->click();
  EXPECT_EQ(viewer->YScActualRangeMin(1), 0);
  EXPECT_EQ(viewer->YScActualRangeMax(1), 100);
  kv::gui::test::GrabPng(page->host->Widget(), "stdpages_trend_before_zoom");
  Button("cmdZoomP5")->click();
  kv::gui::test::GrabPng(page->host->Widget(), "stdpages_trend_zoomed");
  Button("chkLoop")->click();
  EXPECT_TRUE(viewer->ZoomEnabled());
  const QRect plot = viewer->PlotArea(viewer->rect());
  viewer->LoupeZoom(QRect(plot.left(), plot.top(), plot.width() / 2, plot.height() / 2));
  EXPECT_LT(viewer->YScActualRangeMax(1) - viewer->YScActualRangeMin(1), 21);
  kv::gui::test::GrabPng(page->host->Widget(), "stdpages_trend_loupe");
}

TEST_F(TrendPageTest, CurveAssignmentOkAppliesCancelKeeps) {
  auto& ui = kv::gui::test::Fakes().ui;
  std::vector<std::string> entries;
  // The callback runs while the click below is still inside the modal dialog, and its return value
  // becomes the dialog's result. It fills entries by reference, so the list has to live until
  // then.
  ui.AnswerModal([&](QDialog& dialog) {
    auto* combo = dialog.findChild<QComboBox*>("cmbCurve0");
    for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->itemText(i).toStdString());
    return static_cast<int32_t>(QDialog::Rejected);
  });
  Button("cmdAssignment")->click();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], " - not assigned - ");
  EXPECT_EQ(viewer->CurveScale(2), 3);
  ui.AnswerModal([](QDialog& dialog) {
    dialog.findChild<QComboBox*>("cmbCurve0")->setCurrentIndex(3);  // curve 1 shows the third variable
    dialog.findChild<QComboBox*>("cmbCurve2")->setCurrentIndex(0);  // curve 3 unassigned
    return static_cast<int32_t>(QDialog::Accepted);
  });
  Button("cmdAssignment")->click();
  // The axis number stays with the curve's position: curve 0 remains on axis 1 although it now
  // shows the third variable.
  EXPECT_EQ(viewer->CurveScale(0), 1);
  EXPECT_EQ(viewer->CurveScale(2), 0);
  EXPECT_EQ(viewer->XScText(), "Time");
  EXPECT_EQ(Button("cmdHOptimize")->toolTip().toStdString(), "set  X scales to fit the current data range");
  EXPECT_EQ(viewer->YScText(1), viewer->Model().Axis(3).text);
  EXPECT_TRUE(ui.ScriptUsed());
  kv::gui::test::GrabPng(page->host->Widget(), "stdpages_trend_assigned");
}

TEST_F(TrendPageTest, PrintoutsAreReadableFilesRemovedWithThePage) {
  std::string bmp, pdf, untouched = "keep";
  bool result = false;
  viewer->SetCurveMarker(0, -1);
  const int16_t before = viewer->Model().View().borderStyle;
  ComPtr<IDDPrint> print = page->host->As<IDDPrint>();
  ASSERT_EQ(print->GetDocumentation(10007, "BMP,640,480", &bmp, &result), S_OK);
  ASSERT_TRUE(result);
  QImage image(QString::fromStdString(bmp));
  EXPECT_EQ(image.size(), QSize(640, 480));
  EXPECT_NE(bmp.find("/BRV"), std::string::npos);
  EXPECT_EQ(bmp.substr(bmp.size() - 4), ".BMP");
  // The type is accepted in lower case, and an EMF request delivers a PDF file, as its first four
  // bytes show.
  ASSERT_EQ(print->GetDocumentation(10007, "emf,640,480", &pdf, &result), S_OK);
  ASSERT_TRUE(result);
  QFile file(QString::fromStdString(pdf));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.read(4), QByteArray("%PDF"));
  // The screen view comes back as it was.
  EXPECT_EQ(viewer->Model().View().borderStyle, before);
  EXPECT_EQ(viewer->CurveMarker(0), -1);
  EXPECT_TRUE(viewer->Model().View().ruler);
  EXPECT_FALSE(viewer->LockUpdate());
  // A refused request leaves the caller's text as it was, hence the unchanged keep. The type TXT
  // has a valid size, so it counts as answered, but with an empty text.
  const struct {
    int32_t function;
    const char* type;
    bool result;
    const char* data;
  } cases[] = {{10008, "BMP,640,480", false, "keep"},
               {10007, "BMP,640", false, "keep"},
               {10007, "BMP,0,480", false, "keep"},
               {10007, "TXT,10,10", true, ""}};
  for (const auto& c : cases) {
    std::string data = untouched;
    ASSERT_EQ(print->GetDocumentation(c.function, c.type, &data, &result), S_OK) << c.type;
    EXPECT_EQ(result, c.result) << c.type;
    EXPECT_EQ(data, c.data) << c.type;
  }
  std::string data;
  // A width that is no number is an error for the caller, unlike a size out of range, which only
  // gives a false result.
  EXPECT_TRUE(FAILED(print->GetDocumentation(10007, "BMP,wide,480", &data, &result)));
  std::string folder;
  ASSERT_EQ(trend->get_PrintFolder(&folder), S_OK);
  // Searching backwards from position 0 can match only at the start, so this checks that the path
  // begins with the page's print folder.
  EXPECT_EQ(bmp.rfind(folder, 0), 0u);
  // The order matters: the host lets go of the page, then the test drops its own two references,
  // and the flush runs the deletions that were deferred. The files go with the page, so a
  // reference still held could keep them.
  rig.host->Detach();
  trend = nullptr;
  print = nullptr;
  kv::gui::FlushDeferredDeletes();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(bmp)));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

TEST(TrendPageSetUp, AStartMenuThatCannotBeReadIsTriedAgain) {
  test::StdPagesRig rig{packagetest::PackageLibraryPath()};
  // A context without a processing model: the start menu cannot be read.
  auto broken = kv::MakeCom<test::RecordingContext>(rig.context.context, kv::ComPtr<test::RecordingModel>());
  ComPtr<IDDGUI> gui;
  ASSERT_EQ(CreateStdTrendPage(nullptr, IDDGUI::kIid, gui.ReleaseAndGetVoidAddressOf()), S_OK);
  auto ctrl = kv::QueryAs<IGUICtrl>(gui.Get());
  auto trend = kv::QueryAs<IStdTrendPage>(gui.Get());
  TrendViewer* viewer = nullptr;
  ASSERT_EQ(trend->get_Viewer(&viewer), S_OK);
  ASSERT_EQ(gui->Initialize(broken.Get()), S_OK);
  // The call succeeds although the menu cannot be read yet. The failure shows up at RefreshView,
  // which leaves the curves unassigned and the set-up open for a later refresh.
  ASSERT_EQ(ctrl->SetStartMenu(kOnline, kTrendMenu), S_OK);  // the page stays
  bool result = false;
  EXPECT_TRUE(FAILED(gui->RefreshView(&result)));
  EXPECT_EQ(viewer->CurveScale(0), 0);
  // A second Initialize swaps in the working context. SetStartMenu is not repeated, so the refresh
  // must use the name kept from before; it reports true for the new set-up and false once nothing
  // is left to do.
  ASSERT_EQ(gui->Initialize(rig.pageContext.Get()), S_OK);
  ASSERT_EQ(gui->RefreshView(&result), S_OK);
  EXPECT_TRUE(result);
  EXPECT_EQ(viewer->CurveScale(0), 1);
  ASSERT_EQ(gui->RefreshView(&result), S_OK);
  EXPECT_FALSE(result);
  ASSERT_EQ(gui->Disconnect(&result), S_OK);
}

}  // namespace
}  // namespace kv::stdpages

namespace kv::stdpages {
namespace {

TEST_F(TrendPageTest, CurveAssignmentDialogEntriesAndResults) {
  ComPtr<IDDStatus> status = Get<IDDStatus>(rig.pageContext, &IDDContext::get_Status, kOnline);
  ComPtr<ICDDDefinition> def = Get<ICDDDefinition>(status, &IDDStatus::get_Definition, std::string(kTrendMenu));
  ComPtr<ICDDMenu> menu = Get<ICDDMenu>(rig.context.model, &IDDProcessingModel::get_Menu, kOnline, def.Get());
  menu = Get<ICDDMenu>(rig.context.model, &IDDProcessingModel::RecalcMenuObjects, kOnline, menu.Get());
  ComPtr<ICDDVariable> second = Get<ICDDVariable>(EntryObject(1), &ICDDObject::get_CastToVariable);
  CurveAssignment dialog;
  dialog.SetMenu(menu.Get());
  ComPtr<ICDDVariable> out;
  // Fields run from 0 to 5. The cast is needed because the hexadecimal literal is too large for a
  // signed 32-bit HRESULT and is therefore unsigned.
  EXPECT_EQ(dialog.SetVarField(6, second.Get()), static_cast<HRESULT>(0x80070057));
  EXPECT_EQ(dialog.GetVarField(-1, out.ReleaseAndGetAddressOf()), static_cast<HRESULT>(0x80070057));
  // Set before Load, which turns the fields into list selections; Ok does the reverse and writes
  // the selections back to the fields.
  ASSERT_EQ(dialog.SetVarField(4, second.Get()), S_OK);
  dialog.Load();
  ASSERT_EQ(dialog.Entries().size(), 4u);
  // The unassigned entry and the first variable both carry 0, so the item data alone does not tell
  // them apart: the four values are 0, 0, 1 and 2.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(dialog.Entries()[i].itemData, i == 0 ? 0 : i - 1);
  EXPECT_EQ(dialog.Selected(4), 2);
  EXPECT_EQ(dialog.Selected(0), 0);
  dialog.Select(0, 3);
  dialog.Select(4, 0);
  dialog.Ok();
  EXPECT_TRUE(dialog.OkPressed());
  ASSERT_EQ(dialog.GetVarField(4, out.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(out);
  ASSERT_EQ(dialog.GetVarField(0, out.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(out);
  EXPECT_EQ(NameOf(out.Get()), NameOf(EntryObject(2).Get()));
  // Cancel keeps what the caller put in; German texts.
  ASSERT_EQ(page->gui->put_LanguageIdentifier("de"), S_OK);
  CurveAssignment cancelled;
  cancelled.SetMenu(menu.Get());
  ASSERT_EQ(cancelled.SetVarField(1, second.Get()), S_OK);
  std::vector<std::string> texts;
  // The texts are copied out while the dialog is open. Control names count from 0 and labels from
  // 1, so lblCurve2 reads as the third curve.
  kv::gui::test::Fakes().ui.AnswerModal([&](QDialog& d) {
    texts = {d.windowTitle().toStdString(), d.findChild<QLabel*>("lblCurve2")->text().toStdString(),
             d.findChild<QComboBox*>("cmbCurve0")->itemText(0).toStdString(),
             d.findChild<QPushButton*>("cmdOk")->text().toStdString(),
             d.findChild<QPushButton*>("cmdCancel")->text().toStdString()};
    return static_cast<int32_t>(QDialog::Rejected);
  });
  cancelled.Show(nullptr);
  EXPECT_FALSE(cancelled.OkPressed());
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Kurvenzuordnung", "&3. Kurve", " - nicht zugeordnet - ", "Ok", "Abbruch"}));
  ASSERT_EQ(cancelled.GetVarField(1, out.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(out.Get(), second.Get());
  ASSERT_EQ(page->gui->put_LanguageIdentifier("en"), S_OK);
}

// The time axis reads the viewer's own title in its user language until the page puts one.
TEST_F(TrendPageTest, TimeAxisTitleFollowsTheViewerLanguageUntilOneIsPut) {
  const struct {
    const char* code;
    const char* title;
  } cases[] = {{"de", "Zeit"}, {"fr", "Temps"}, {"en", "Time"}};
  for (const auto& c : cases) {
    ASSERT_EQ(page->gui->put_LanguageIdentifier(c.code), S_OK);
    EXPECT_EQ(viewer->XScText(), c.title) << c.code;
  }
  // German is chosen first because in English the put title and the viewer's own would both read
  // Time and prove nothing.
  ASSERT_EQ(page->gui->put_LanguageIdentifier("de"), S_OK);
  viewer->SetXScText("Time");
  EXPECT_EQ(viewer->XScText(), "Time");
  ASSERT_EQ(page->gui->put_LanguageIdentifier("en"), S_OK);
}

TEST_F(TrendPageTest, ViewerLanguageAndConfigurationDialog) {
  // Codes are matched by their exact case: DE does not count as de and gives 9, the same number as
  // en. Both es and sp give 10.
  const struct {
    const char* code;
    int32_t number;
  } cases[] = {{"de", 7}, {"fr", 12}, {"it", 16}, {"es", 10}, {"sp", 10}, {"kn", 4}, {"jp", 17}, {"DE", 9}, {"en", 9}};
  for (const auto& c : cases) {
    ASSERT_EQ(page->gui->put_LanguageIdentifier(c.code), S_OK);
    EXPECT_EQ(viewer->UserLanguage(), c.number) << c.code;
  }
  ASSERT_EQ(page->gui->put_LanguageIdentifier("en"), S_OK);
  // The configuration hides curve 2 and keeps the others.
  kv::gui::test::Fakes().ui.AnswerModal([](QDialog& d) {
    // The check boxes count from 0, so visible1 belongs to the second curve. No other curve is on
    // axis 2, which is why hiding it also takes that axis out of use.
    d.findChild<QCheckBox*>("visible1")->setChecked(false);
    return static_cast<int32_t>(QDialog::Accepted);
  });
  Button("cmdConfig")->click();
  EXPECT_FALSE(viewer->Model().Curve(1).visible);
  EXPECT_TRUE(viewer->Model().Curve(0).visible);
  EXPECT_FALSE(viewer->YScInUse(2));
  EXPECT_TRUE(kv::gui::test::Fakes().ui.ScriptUsed());
}

}  // namespace
}  // namespace kv::stdpages
