/*
 * Drives the compare page through CompareRig in its two modes: a snapshot of the offline data set
 * against the device, and the offline data sets of two DTMs. In the first mode Init asks the user
 * through the context's user interface, and after a yes CompareWithDevice fills the grid. In the
 * second a diagnosis object handed over before Init supplies both sides. Copies and the download
 * are started by clicking the page's buttons, and the effects are read back from the data sets,
 * the rows and the call lists of the recording fakes.
 */
#include <gtest/gtest.h>

#include <QToolButton>

#include "fdtcontainer/tests/CompareRig.h"
#include "paramcontrols/BRVControls.h"
#include "platform/com/ApartmentLanguage.h"

namespace kv::fdtcontainer::test {
namespace {

// The whole call as the sink records it, so the style number, title, text and remaining arguments
// are compared together.
const std::string kQuestionCall =
    "ShowUserMessage(32,DD Comparison tool,Comparison with other DTM was not initiated, do you want to compare "
    "current data set with device data?,<none>,,-1)";

// Asks through the grid's _ctrlGrid interface, whose rows count from 0. The flag starts as true,
// so a call that leaves it alone shows up where a difference is expected.
bool RowEqual(ComparePage* page, int32_t row) {
  bool equal = true;
  EXPECT_EQ(kv::QueryAs<_ctrlGrid>(static_cast<_ctrlGrid*>(page->Grid()))->get_Equal(row, &equal), S_OK);
  return equal;
}

// Side 1 is the old or own value, side 2 the device's or the other DTM's.
std::string EditorText(CompareRow* row, int32_t side) {
  std::string text;
  EXPECT_EQ(row->Editor(side)->get_ValueText(&text), S_OK);
  return text;
}

// Of the three answers i_BI_SUCCESS alone counts as yes; an abort and an error both make Init
// answer false. Each answer gets its own rig, and the message list must hold the question exactly
// once.
TEST(ComparePage, OpeningAsksTheQuestionAndOnlyYesOpens) {
  struct Case {
    i_enumDDBuiltinResponses answer;
    bool opened;
  } cases[] = {{i_BI_SUCCESS, true}, {i_BI_ABORT, false}, {i_BI_ERROR, false}};
  for (const Case& c : cases) {
    CompareRig rig;
    rig.sink->messageAnswer = c.answer;
    ASSERT_NE(rig.Create(), nullptr);
    EXPECT_EQ(rig.Init(rig.dtm->Unknown()), c.opened) << c.answer;
    EXPECT_EQ(rig.Messages(), std::vector<std::string>{kQuestionCall});
  }
  // Without a context nobody can be asked.
  CompareRig rig;
  rig.dtm->provideContext = false;
  ASSERT_NE(rig.Create(), nullptr);
  EXPECT_FALSE(rig.Init(rig.dtm->Unknown()));
  EXPECT_TRUE(rig.Messages().empty());
}

// The question comes first and is accepted, then the device can't be reached. The page stays in
// compare mode without rows, and a second message follows the question.
TEST(ComparePage, AnOfflineDeviceIsReportedAndLeavesTheGridEmpty) {
  CompareRig rig;
  rig.main->online = false;
  ComparePage* page = rig.Compared();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->CompareMode());
  EXPECT_EQ(page->Grid()->RowCount(), 0u);
  const std::vector<std::string> messages = rig.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].find("Device is not connected"), std::string::npos) << messages[1];
  EXPECT_EQ(messages[1].rfind("ShowUserMessage(16,", 0), 0u) << messages[1];
}

TEST(ComparePage, TheQuestionAndTheMessageReadInTheSessionsLanguage) {
  struct Case {
    const char* language;
    const char* question;
    const char* notConnected;
  } cases[] = {
      {"de",
       "ShowUserMessage(32,DD-Vergleichswerkzeug,Ein Vergleich mit einem anderen DTM wurde nicht gestartet. Möchten "
       "Sie den aktuellen Datensatz mit den Daten des Geräts vergleichen?,<none>,,-1)",
       "Gerät ist nicht verbunden"},
      {"fr",
       "ShowUserMessage(32,Outil de comparaison DD,Aucune comparaison avec un autre DTM n'a été lancée. Voulez-vous "
       "comparer le jeu de données actuel avec les données de l'appareil ?,<none>,,-1)",
       "L'appareil n'est pas connecté"},
  };
  // The session's language is the thread's: the English of the other tests comes back whatever happens.
  struct EnglishAfterwards {
    // ASSERT macros return from the test at once, so the reset sits in a destructor, which runs on
    // that way out too.
    ~EnglishAfterwards() { kv::SetApartmentLanguage("en"); }
  } english;
  for (const Case& c : cases) {
    CompareRig rig;
    rig.main->online = false;
    // Set before the page is created and opened, because the question is already asked within
    // Init.
    ASSERT_EQ(rig.context.context->put_LanguageIdentifier(c.language), S_OK);
    ComparePage* page = rig.Compared();
    ASSERT_NE(page, nullptr) << c.language;
    const std::vector<std::string> messages = rig.Messages();
    ASSERT_EQ(messages.size(), 2u) << c.language;
    EXPECT_EQ(messages[0], c.question);
    EXPECT_NE(messages[1].find(c.notConnected), std::string::npos) << messages[1];
  }
}

// The offline data set holds 2.5 for PRESSURE and the device answers 1.0, so row 0 must differ.
// The read changes the online data set but has to leave the offline one alone, the unit included.
TEST(ComparePage, RowsHoldTheSnapshotAndTheDeviceValues) {
  CompareRig rig;
  rig.WriteOffline("PRESSURE", Variant(2.5f));
  const Variant unitBefore = rig.Stored("PRESSURE_UNIT", i_ddmaTOffline);
  ComparePage* page = rig.Compared();
  ASSERT_NE(page, nullptr);
  // The method APPEND_A of the menu gets no row.
  EXPECT_EQ(page->Names(), (std::vector<std::string>{"PRESSURE", "PRESSURE_UNIT", "TAG"}));
  CompareGrid* grid = page->Grid();
  ASSERT_EQ(grid->RowCount(), 3u);
  EXPECT_EQ(grid->Caption(1), "Old value");
  EXPECT_EQ(grid->Caption(2), "Device Value");
  // The device was asked; its answer is in the online data set, the offline one is as it was.
  EXPECT_NE(std::find(rig.main->calls.begin(), rig.main->calls.end(), "ExecuteTransaction()"), rig.main->calls.end());
  EXPECT_EQ(rig.Stored("PRESSURE", i_ddmaTOnline), Variant(1.0f));
  EXPECT_EQ(rig.Stored("PRESSURE", i_ddmaTOffline), Variant(2.5f));
  EXPECT_EQ(rig.Stored("PRESSURE_UNIT", i_ddmaTOffline), unitBefore);
  // PRESSURE differs: blue on both sides, both copy buttons on.
  CompareRow* pressure = grid->Row(0);
  EXPECT_FALSE(RowEqual(page, 0));
  EXPECT_EQ(pressure->ParameterName(), "PRESSURE");
  for (int32_t side = 1; side <= 2; ++side) {
    uint32_t colour = 0;
    EXPECT_EQ(pressure->Editor(side)->get_ForeColor(&colour), S_OK);
    EXPECT_EQ(colour, 0xFF0000u) << side;
  }
  EXPECT_TRUE(pressure->CopyButton(true)->isEnabled());
  EXPECT_TRUE(pressure->CopyButton(false)->isEnabled());
  EXPECT_NE(EditorText(pressure, 1), EditorText(pressure, 2));
  kv::gui::test::GrabPng(page->Root(), "fdtcontainer_compare_differences");
}

// StoreOffline goes past the engine's checks, unlike WriteOffline, and leaves PRESSURE without a
// to-be-written mark. The last check relies on that: a mark found there could come from the copy
// alone.
TEST(ComparePage, EqualValuesGiveBlackRowsWithoutCopyButtons) {
  CompareRig rig;
  // What the device answers (TAG has no read command: the online data set's value stays).
  rig.StoreOffline("PRESSURE", Variant(1.0f));
  rig.StoreOffline("PRESSURE_UNIT", Variant(int32_t(4)));
  rig.StoreOffline("TAG", Variant(std::string("PT-100")));
  ComparePage* page = rig.Compared();
  ASSERT_NE(page, nullptr);
  CompareGrid* grid = page->Grid();
  ASSERT_EQ(grid->RowCount(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    CompareRow* row = grid->Row(i);
    EXPECT_TRUE(RowEqual(page, static_cast<int32_t>(i))) << row->ParameterName();
    // Starts at a value other than the expected 0, so a call that leaves it untouched fails the
    // test.
    uint32_t colour = 1;
    EXPECT_EQ(row->Editor(2)->get_ForeColor(&colour), S_OK);
    EXPECT_EQ(colour, 0u);
    EXPECT_FALSE(row->CopyButton(true)->isEnabled());
    EXPECT_FALSE(row->CopyButton(false)->isEnabled());
  }
  // A copy from an equal row does nothing.
  page->CopyRow(0, true);
  EXPECT_FALSE(rig.ToBeWritten("PRESSURE", i_ddmaTOffline));
  kv::gui::test::GrabPng(page->Root(), "fdtcontainer_compare_equal");
}

// Runs the same start once per direction. The mark of the offline variable is cleared before the
// page is created, so the mark seen after a copy from the first side to the second comes from the
// copy.
TEST(ComparePage, CopiesBothWays) {
  for (bool firstToSecond : {true, false}) {
    CompareRig rig;
    rig.WriteOffline("PRESSURE", Variant(2.5f));
    ASSERT_EQ(rig.context.Status(i_ddmaTOffline)->SetVariableToBeWritten(rig.Definition("PRESSURE").Get(), false),
              S_OK);
    ComparePage* page = rig.Compared();
    ASSERT_NE(page, nullptr);
    CompareRow* row = page->Grid()->Row(0);
    row->CopyButton(firstToSecond)->click();
    if (firstToSecond) {
      // The snapshot's value stands in the offline data set, to be written by the download.
      EXPECT_EQ(rig.Stored("PRESSURE", i_ddmaTOffline), Variant(2.5f));
      EXPECT_TRUE(rig.ToBeWritten("PRESSURE", i_ddmaTOffline));
    } else {
      // The device's value replaces the snapshot and the offline data set's value.
      EXPECT_EQ(rig.Stored("PRESSURE", i_ddmaTOffline), Variant(1.0f));
      kv::ComPtr<ICDDCommonVariant> old;
      ASSERT_EQ(page->OldValue(0)->get_Value(old.ReleaseAndGetAddressOf()), S_OK);
      Variant v;
      ASSERT_EQ(old->get_ValueAsVariant(&v), S_OK);
      EXPECT_EQ(v, Variant(1.0f));
    }
    // Neither direction touches the online data set.
    EXPECT_EQ(rig.Stored("PRESSURE", i_ddmaTOnline), Variant(1.0f)) << firstToSecond;
    // The row shows one value on both sides; the buttons are off although the row is not equal.
    EXPECT_EQ(EditorText(row, 1), EditorText(row, 2)) << firstToSecond;
    EXPECT_FALSE(row->CopyButton(true)->isEnabled());
    EXPECT_FALSE(row->CopyButton(false)->isEnabled());
    EXPECT_FALSE(RowEqual(page, 0));
    kv::gui::Picture shown, changed;
    ASSERT_NE(row->Images(), nullptr);
    // The changed image stands at the side that received the value: the second editor after a copy
    // from first to second, the first editor after the opposite one.
    EXPECT_EQ(row->Editor(firstToSecond ? 2 : 1)->get_Icon2Picture(&shown), S_OK);
    EXPECT_EQ(row->Images()->get_Image(brvImageChanged, &changed), S_OK);
    EXPECT_EQ(shown, changed) << firstToSecond;
  }
}

// The button sends one download request to the DTM, whose answer decides the icon. If it accepts,
// the second editor's changed image becomes the info image; if it refuses, the changed image
// stays.
TEST(ComparePage, DownloadClearsTheChangedMarksOnlyWhenTheDtmTakesIt) {
  for (bool accepted : {true, false}) {
    CompareRig rig;
    rig.WriteOffline("PRESSURE", Variant(2.5f));
    rig.dtm->downloadAnswer = accepted;
    ComparePage* page = rig.Compared();
    ASSERT_NE(page, nullptr);
    CompareRow* row = page->Grid()->Row(0);
    row->CopyButton(true)->click();
    // Drops what opening and comparing recorded, so the list can be compared with the one request.
    rig.dtm->calls.clear();
    page->Button(false)->click();
    EXPECT_EQ(rig.dtm->calls, std::vector<std::string>{"DownloadRequest(WriteChanges,FDT)"});
    kv::gui::Picture shown, expected;
    EXPECT_EQ(row->Editor(2)->get_Icon2Picture(&shown), S_OK);
    EXPECT_EQ(row->Images()->get_Image(accepted ? brvImageInfo : brvImageChanged, &expected), S_OK);
    EXPECT_EQ(shown, expected) << accepted;
  }
}

// Releasing an opened page answers true, sends the DTM ReleaseCompare and reports the close to the
// frame under the id given to Init, here INV5.
TEST(ComparePage, ReleaseEndsTheDiagnosisAndTellsTheFrame) {
  CompareRig rig;
  ASSERT_NE(rig.Create(), nullptr);
  ASSERT_TRUE(rig.Init(rig.dtm->Unknown(), "INV5"));
  VARIANT_BOOL released = 0;
  ASSERT_EQ(kv::QueryAs<IDtmActiveXControl>(rig.page.Get())->PrepareToRelease(&released), S_OK);
  EXPECT_TRUE(released);
  EXPECT_EQ(rig.dtm->calls, std::vector<std::string>{"ReleaseCompare"});
  EXPECT_EQ(rig.dtm->frame->calls, std::vector<std::string>{"OnApplicationClosed(INV5)"});
}

// The standard menu of a context on the test package.
kv::ComPtr<ICDDMenu> MainMenu(contexttest::ContextRig& rig) {
  kv::ComPtr<ICDDMenu> menu;
  EXPECT_EQ(rig.model->get_Menu(i_ddmaTOffline, rig.Definition("MAIN_MENU").Get(), menu.ReleaseAndGetAddressOf()),
            S_OK);
  return menu;
}

// Both contexts stand on the same package, so PRESSURE is equal, while TAG differs by the values
// stored here. CompareWithDevice isn't called: Init alone fills the grid. A copy writes the
// receiving DTM's offline data set, after which both hold the same text.
TEST(ComparePage, TwoDtmsCompareTheirOfflineDataSetsAndCopyEitherWay) {
  for (bool firstToSecond : {true, false}) {
    // Declared before the rig and so destroyed after it, which keeps the second context alive as
    // long as the page.
    contexttest::ContextRig other(KV_TEST_PACKAGE_PATH);  // the second DTM
    CompareRig rig;
    rig.StoreOffline("TAG", Variant(std::string("FIRST")));
    StoreOfflineValue(other, "TAG", Variant(std::string("SECOND")));
    kv::ComPtr<_clsDiagnosis> diagnosis;
    ASSERT_EQ(CreateDiagnosis(nullptr, _clsDiagnosis::kIid, diagnosis.ReleaseAndGetVoidAddressOf()), S_OK);
    ASSERT_EQ(diagnosis->InitCompare("DTM1", rig.context.context.Get(), other.context.Get(),
                                     MainMenu(rig.context).Get(), MainMenu(other).Get()),
              S_OK);
    ComparePage* page = rig.Create();
    ASSERT_NE(page, nullptr);
    // Has to come before Init, which picks the mode by it.
    page->SetDiagnosis(diagnosis.Get());
    ASSERT_TRUE(rig.Init(rig.dtm->Unknown()));
    EXPECT_TRUE(rig.Messages().empty());  // no question in this mode
    EXPECT_EQ(page->Names(), (std::vector<std::string>{"PRESSURE", "PRESSURE_UNIT", "TAG"}));
    EXPECT_EQ(page->Grid()->Caption(1), "Own value");
    EXPECT_TRUE(RowEqual(page, 0));
    EXPECT_FALSE(RowEqual(page, 2));
    page->Grid()->Row(2)->CopyButton(firstToSecond)->click();
    const std::string expected = firstToSecond ? "FIRST" : "SECOND";
    EXPECT_EQ(contexttest::StoredValue(rig.context.context.Get(), "TAG", i_ddmaTOffline), Variant(expected));
    EXPECT_EQ(contexttest::StoredValue(other.context.Get(), "TAG", i_ddmaTOffline), Variant(expected));
    // Lets the page go while the diagnosis and both contexts still exist.
    rig.page = nullptr;
  }
}

// InitCompare accepts a null second side. The refusal comes from the page's Init, with one message
// and without the question.
TEST(ComparePage, TwoDtmModeWithoutBothSidesIsRefused) {
  CompareRig rig;
  kv::ComPtr<_clsDiagnosis> diagnosis;
  ASSERT_EQ(CreateDiagnosis(nullptr, _clsDiagnosis::kIid, diagnosis.ReleaseAndGetVoidAddressOf()), S_OK);
  ASSERT_EQ(diagnosis->InitCompare("DTM1", rig.context.context.Get(), nullptr, MainMenu(rig.context).Get(), nullptr),
            S_OK);
  ComparePage* page = rig.Create();
  ASSERT_NE(page, nullptr);
  page->SetDiagnosis(diagnosis.Get());
  EXPECT_FALSE(rig.Init(rig.dtm->Unknown()));
  const std::vector<std::string> messages = rig.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Comparison is not initiated, aborting..."), std::string::npos) << messages[0];
}

}  // namespace
}  // namespace kv::fdtcontainer::test
