// A German session: the frame gives the real DTM the language 1031 once it has its channel; the
// about page, the compare page, the container's bottom bar and the trend page then read German
// wherever their texts carry a German part.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "fdtcontainer/AboutPage.h"
#include "fdtcontainer/CompareGrid.h"
#include "fdtcontainer/ComparePage.h"
#include "fdtcontainer/GUIContainer.h"
#include "fdtcontainer/testsupport/OpenFunction.h"
#include "paramcontrols/BRVControls.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/StdTrend.h"
#include "stdpages/TrendViewer.h"

namespace kv::fdtcontainer::test {
namespace {

using kv::frame::FrameProject;
using kv::gui::test::Fakes;

struct RealDtmGerman : kv::realdtm::testing::RealDtmTest {
  RealDtmGerman() { noNestedDeviceWaits.Tolerate("the compare page reads the device synchronously from its call"); }
  static kv::frame::ProjectSettings German() {
    kv::frame::ProjectSettings s = Settings();
    s.language = 1031;
    return s;
  }
  void SetUp() override {
    RealDtmTest::SetUp();
    window.setGeometry(0, 0, 800, 600);
    window.show();
    project = std::make_unique<FrameProject>(loop, transmitter, German());
    ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
  }
  void TearDown() override {
    Fakes().ui.Reset();
    Close();
    EndOnlineProject(project);
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }
  void Close() {
    if (host) {
      VARIANT_BOOL agreed = VARIANT_FALSE;
      (void)host->As<IDtmActiveXControl>()->PrepareToRelease(&agreed);
    }
    host.reset();
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }
  // Opens the function as the frame does; the container it opened in, if any.
  GUIContainer* Open(int32_t functionId, bool* ready) {
    return OpenFunction(*project, functionId, "DE-" + std::to_string(functionId), &window, host, ready);
  }
  std::string Tip(const std::string& name) const {
    auto* button = host->Widget()->findChild<QToolButton*>(QString::fromStdString(name));
    return button ? button->toolTip().toStdString() : "(no " + name + ")";
  }

  QWidget window;
  std::unique_ptr<FrameProject> project;
  std::unique_ptr<kv::gui::ControlHost> host;
};

TEST_F(RealDtmGerman, TheAboutPageReadsGerman) {
  bool ready = false;
  Open(10000, &ready);
  ASSERT_TRUE(ready) << project->Log().Text();
  AboutPage* page = host->As<IAboutPageSelf>()->Self();
  EXPECT_EQ(page->Language(), "de");
  const struct {
    const char* label;
    const char* text;
  } labels[] = {
      {"lblDevice", "Geräte:"},
      {"lblManufacturer", "Hersteller:"},
      {"lblVersion", "Version:"},
      {"lblDDVersion", "Gerätebeschreibungsversion:"},
      {"lblInstallPathHead", "Installationspfad:"},
      {"lblStandardCode", "Standardcode:"},
      {"lblDevCode", "Gerätecode:"},
      {"lblGenerated", "Dieser DTM wurde automatisch erzeugt mit"},
  };
  for (const auto& l : labels) EXPECT_EQ(page->Text(l.label), l.text) << l.label;
  // Every label still fits its place.
  for (QLabel* label : host->Widget()->findChildren<QLabel*>()) {
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->objectName().toStdString();
  }
  kv::gui::test::GrabPng(host->Widget(), "fdtcontainer_german_about");
}

TEST_F(RealDtmGerman, TheComparePageShowsTheParametersInGerman) {
  ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // connect
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  Fakes().ui.AnswerModal(
      [&](QDialog& dialog) { return kv::gui::test::ClickButton(dialog, "OK", [&] { loop.RunPending(); }); });
  bool ready = false;
  Open(3, &ready);
  ASSERT_TRUE(ready) << project->Log().Text();
  Fakes().ui.Reset();
  ComparePage* page = host->As<IComparePageSelf>()->Self();
  page->CompareWithDevice();
  CompareGrid* grid = page->Grid();
  ASSERT_GT(grid->RowCount(), 0u);
  auto label = [&](const std::string& name) {
    std::string text = "(no " + name + ")";
    for (std::size_t i = 0; i < page->Names().size(); ++i) {
      if (page->Names()[i] == name) {
        EXPECT_EQ(grid->Row(i)->Editor(1)->get_LabelText(&text), S_OK);
      }
    }
    return text;
  };
  // The parameters' labels in German, as the package gives them.
  EXPECT_EQ(label("func1_pv_lower_range_value"), "Anfangswert  ");
  EXPECT_EQ(label("func1_out_upper_range_value"), "Endwert  ");
  EXPECT_EQ(label("phys_descriptor"), "Beschreibung");
  // The page's own captions have no German.
  EXPECT_EQ(grid->Caption(1), "Old value");
  kv::gui::test::GrabPng(page->Root(), "fdtcontainer_german_compare");
}

TEST_F(RealDtmGerman, TheContainersBarAndTheTrendReadGerman) {
  ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // connect
  bool ready = false;
  GUIContainer* container = Open(10007, &ready);
  ASSERT_TRUE(ready && container) << project->Log().Text();
  loop.AdvanceTime(100);
  // The bottom bar's tips, on both bars.
  EXPECT_EQ(Tip("cmdSetDefault"), "alle persistenten Variablen auf ihren Standardwert setzen");
  EXPECT_EQ(Tip("cmdHelp"), "DTM-Handbuch öffnen");
  EXPECT_EQ(Tip("cmdPrint"), "die Daten des aktuellen Dialogs drucken");
  for (const char* name : {"cmdSetDefault", "cmdHelp", "cmdPrint"})
    EXPECT_EQ(Tip(std::string(name) + "S"), Tip(name)) << name;
  // The trend: the viewer in German, the time axis and the value axes titled in German.
  ASSERT_EQ(container->StandardPages().size(), 1u);
  kv::stdpages::TrendViewer* viewer = nullptr;
  auto trend = container->StandardPages().front().host->As<IStdTrendPage>();
  ASSERT_TRUE(trend);
  ASSERT_EQ(trend->get_Viewer(&viewer), S_OK);
  EXPECT_EQ(viewer->UserLanguage(), 7);
  EXPECT_EQ(viewer->XScText(), "Zeit");
  // A value axis takes its variable's German label.
  bool german = false;
  for (int axis = 1; axis <= 6; ++axis) german = german || viewer->YScText(axis).rfind("Meßwert", 0) == 0;
  EXPECT_TRUE(german);
  kv::gui::test::GrabPng(host->Widget(), "fdtcontainer_german_trend");
}

}  // namespace
}  // namespace kv::fdtcontainer::test
