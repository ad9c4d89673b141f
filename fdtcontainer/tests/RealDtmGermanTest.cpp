// A German (and a French) session: the frame gives the real DTM the language 1031 (1036) once it
// has its channel; the about page, the compare page, the container's bottom bar and the trend page
// then read German (French) wherever their texts carry a German (French) part.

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

// Each test gets a fresh project in the session's language, opens one function into host and reads
// the texts from the control. A test that needs device data connects for itself; the fixture only
// creates the project.
struct RealDtmGerman : kv::realdtm::testing::RealDtmTest {
  virtual int32_t Language() const { return 1031; }
  // Language() is virtual and is asked during SetUp, when the object is fully built, so a derived
  // fixture's language is the one that reaches the project.
  kv::frame::ProjectSettings Session() const {
    kv::frame::ProjectSettings s = Settings();
    s.language = Language();
    return s;
  }
  void SetUp() override {
    RealDtmTest::SetUp();
    window.setGeometry(0, 0, 800, 600);
    window.show();
    project = std::make_unique<FrameProject>(loop, transmitter, Session());
    // If this fails, the test body is skipped but TearDown still runs, so the cleanup has to cope
    // with a host that was never created.
    ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
  }
  // The order matters: the scripted dialog answer goes first, then the control while the project
  // it was initialised with still exists, and the project after that. The last loop run and flush
  // take care of widgets whose deletion was put off until then.
  void TearDown() override {
    Fakes().ui.Reset();
    Close();
    EndOnlineProject(project);
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }
  // The control is told of its release before it is destroyed. Its answer is ignored because the
  // host goes in any case, and with no host only the loop and the deferred deletes are run.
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
    // The function number makes the invoke id, so 10007 runs as DE-10007. The control itself ends
    // up in host, which is how the about and compare tests reach their pages without using the
    // returned container.
    return OpenFunction(*project, functionId, "DE-" + std::to_string(functionId), &window, host, ready);
  }
  // A missing button yields a text such as (no cmdHelp), so the comparison fails with a readable
  // message and no null pointer is followed.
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
  // The page belongs to the control in host, so this pointer is good only until Close resets the
  // host.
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
    // The text is measured in the label's own font as a single line, because a translation can be
    // wider than the text the place was laid out for.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->objectName().toStdString();
  }
  kv::gui::test::GrabPng(host->Widget(), "fdtcontainer_german_about");
}

// The compare page's own texts in the session's language: the opening question, the captions and
// the tool tips; the parameters' labels as the package gives them.
struct ComparePageTexts {
  int32_t language;
  const char* title;  // of the opening question
  // In the order of the grid's columns, 0 to 2.
  const char* captions[3];
  // The first is the tip of Button(true), the second that of Button(false).
  const char* tips[2];
  // Compared exactly, so blanks at the end of a label, as in "Anfangswert  ", count.
  const char* labels[3];  // of func1_pv_lower_range_value, func1_out_upper_range_value, phys_descriptor
};

// Adding the parameter here and not in RealDtmGerman lets the German-only tests stay plain TEST_F
// tests, while SetUp and TearDown are shared.
struct RealDtmSession : RealDtmGerman, testing::WithParamInterface<ComparePageTexts> {
  int32_t Language() const override { return GetParam().language; }
};

TEST_P(RealDtmSession, TheComparePageReadsTheSessionsLanguage) {
  const ComparePageTexts& expected = GetParam();
  ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // connect
  ASSERT_TRUE(project->Upload()) << project->Log().Text();
  std::string asked;  // the question dialog's title
  // The answer has to be in place before Open, because the page asks its question while it is
  // being opened and the modal dialog would otherwise find no reply.
  Fakes().ui.AnswerModal([&](QDialog& dialog) {
    asked = dialog.windowTitle().toStdString();  // the frame's name and the question's title
    return kv::gui::test::ClickButton(dialog, "OK", [&] { loop.RunPending(); });
  });
  bool ready = false;
  Open(3, &ready);
  ASSERT_TRUE(ready) << project->Log().Text();
  Fakes().ui.Reset();
  // This also proves that the question came up: without a dialog, asked stays empty and the title
  // is not found.
  EXPECT_NE(asked.find(expected.title), std::string::npos) << asked;
  ComparePage* page = host->As<IComparePageSelf>()->Self();
  page->CompareWithDevice();
  // The comparison goes on after CompareWithDevice returns, so the loop is run until the page
  // reports that it has finished; only then is the grid read.
  ASSERT_TRUE(RunUntil([&] { return !page->Comparing(); }, 30000));
  CompareGrid* grid = page->Grid();
  ASSERT_GT(grid->RowCount(), 0u);
  for (int32_t column = 0; column < 3; ++column) EXPECT_EQ(grid->Caption(column), expected.captions[column]);
  EXPECT_EQ(page->Button(true)->toolTip().toStdString(), expected.tips[0]);
  EXPECT_EQ(page->Button(false)->toolTip().toStdString(), expected.tips[1]);
  // Names and grid rows share their index, so the position of a name leads to its row. An unknown
  // parameter gives a text such as (no phys_descriptor), which matches no expected label.
  auto label = [&](const std::string& name) {
    std::string text = "(no " + name + ")";
    for (std::size_t i = 0; i < page->Names().size(); ++i) {
      if (page->Names()[i] == name) {
        EXPECT_EQ(grid->Row(i)->Editor(1)->get_LabelText(&text), S_OK);
      }
    }
    return text;
  };
  EXPECT_EQ(label("func1_pv_lower_range_value"), expected.labels[0]);
  EXPECT_EQ(label("func1_out_upper_range_value"), expected.labels[1]);
  EXPECT_EQ(label("phys_descriptor"), expected.labels[2]);
  kv::gui::test::GrabPng(page->Root(), "fdtcontainer_compare_" + std::to_string(expected.language));
}

// The test runs once for each set, with German or French as the last part of its name.
INSTANTIATE_TEST_SUITE_P(GermanAndFrench, RealDtmSession,
                         testing::Values(ComparePageTexts{1031,
                                                          "DD-Vergleichswerkzeug",
                                                          {"Parameter", "Alter Wert", "Gerätewert"},
                                                          {"Mit den Gerätedaten vergleichen",
                                                           "Alle Änderungen ins Gerät schreiben"},
                                                          {"Anfangswert  ", "Endwert  ", "Beschreibung"}},
                                         ComparePageTexts{1036,
                                                          "Outil de comparaison DD",
                                                          {"Paramètre", "Ancienne valeur", "Valeur de l'appareil"},
                                                          {"Comparer avec les données de l'appareil",
                                                           "Écrire toutes les modifications dans l'appareil"},
                                                          {"Valeur initiale  ", "Valeur finale  ", "Description"}}),
                         [](const testing::TestParamInfo<ComparePageTexts>& info) {
                           // Names must be unique within the suite. Anything but 1031 is called
                           // French here, so a third language needs a name of its own.
                           return std::string(info.param.language == 1031 ? "German" : "French");
                         });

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
  EXPECT_EQ(Tip("cmdRefresh"), "Aktualisieren");
  EXPECT_EQ(Tip("cmdReconnect"), "Neu verbinden");
  // The second bar's buttons carry the same names with an S added, cmdHelp and cmdHelpS for
  // instance. Two missing buttons do not pass as equal, since Tip puts the name asked for into its
  // answer.
  for (const char* name : {"cmdSetDefault", "cmdHelp", "cmdPrint", "cmdRefresh", "cmdReconnect"})
    EXPECT_EQ(Tip(std::string(name) + "S"), Tip(name)) << name;
  // The trend: the viewer in German, the time axis and the value axes titled in German.
  ASSERT_EQ(container->StandardPages().size(), 1u);
  kv::stdpages::TrendViewer* viewer = nullptr;
  auto trend = container->StandardPages().front().host->As<IStdTrendPage>();
  ASSERT_TRUE(trend);
  ASSERT_EQ(trend->get_Viewer(&viewer), S_OK);
  // 1031 is 0x0407, whose low ten bits hold the primary language: 7, German without its region.
  EXPECT_EQ(viewer->UserLanguage(), 7);
  EXPECT_EQ(viewer->XScText(), "Zeit");
  // A value axis takes its variable's German label.
  bool german = false;
  // One axis that starts with the German label is enough, since not every axis need carry such a
  // variable; the prefix test leaves room for further text after the label.
  for (int axis = 1; axis <= 6; ++axis) german = german || viewer->YScText(axis).rfind("Meßwert", 0) == 0;
  EXPECT_TRUE(german);
  kv::gui::test::GrabPng(host->Widget(), "fdtcontainer_german_trend");
}

}  // namespace
}  // namespace kv::fdtcontainer::test
