// The logbook page over a recording fake engine: header, timer, readings, method runs, the
// documentation fragment, failures and re-entry by nested dispatch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "logbook/Logbook.h"
#include "logbook/tests/FakeLogbookEngine.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace kv::logbook::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Entry = FakeLogbookEngine::Entry;

// Enabled() reports its flags in this order, and the language test expects the captions in it too.
// A button added here also changes the length of allEnabled and allDisabled.
constexpr const char* kButtons[] = {"btRefresh", "btStart", "btStop", "btResume", "btReset"};

// Entry 1: message 7, ON, 2:05; entry 2: message -3, OFF, 4:16; entry 3: message 12, ON, 1000:00.
const std::vector<Entry> kThree = {{{0, 125, 0, 0}, 1, 7}, {{1, 0, 0, 0}, 0, -3}, {{0, 0, 1, 0}, 2, 12}};

// Drives the page through its interfaces with a fake engine and a virtual clock, so timers fire
// only when a test advances the loop.
class LogbookPageTest : public testing::Test {
protected:
  // The engine has to be set before a test calls Initialize, because Initialize asks it for the
  // device name. Initialize itself is left to the tests, so that they can look at the page before
  // it or make it fail.
  void SetUp() override {
    ASSERT_EQ(LogbookClasses()[0].create(nullptr, IDDGUI::kIid, gui.ReleaseAndGetVoidAddressOf()), S_OK);
    ctrl = kv::QueryAs<IGUICtrl>(gui.Get());
    print = kv::QueryAs<IDDPrint>(gui.Get());
    ASSERT_EQ(kv::QueryAs<ILogbookPage>(gui.Get())->UseEngine(engine), S_OK);
    ASSERT_EQ(kv::QueryAs<IWidgetControl>(gui.Get())->GetWidget(&page), S_OK);
    window.resize(500, 450);
    // The page gets a visible parent window, so that resizing, clicking and grabbing work as on a
    // shown page.
    page->setParent(&window);
    page->resize(480, 420);
    window.show();
    // The keys carry the message number as printed, including the minus sign of -3. A number
    // without a key makes the fake's ReadText fail.
    engine->device = {{"trans_alarm_bm_7_text", "Seven"},
                      {"trans_alarm_bm_-3_text", "Minus three"},
                      {"trans_alarm_bm_12_text", "Twelve"}};
    engine->SetLogbook(kThree);
  }
  // The references go first, then the pending events and deferred deletes run while the loop and
  // the window still exist; both are members and are destroyed only after TearDown.
  void TearDown() override {
    ctrl = nullptr;
    print = nullptr;
    gui = nullptr;
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }

  // Initialize and RefreshView as the container calls them, then the timer's event.
  void Open() {
    ASSERT_EQ(gui->Initialize(nullptr), S_OK);
    Refresh();
    // The timer is due exactly 100 ms after RefreshView armed it, so this runs one complete
    // reading before returning.
    loop.AdvanceTime(100);
  }
  // The result starts as true, so the check proves that the page wrote false. The call only arms
  // the timer and reads no entries itself.
  void Refresh() {
    bool result = true;
    EXPECT_EQ(gui->RefreshView(&result), S_OK);
    EXPECT_FALSE(result);
  }
  QTableWidget* List() { return page->findChild<QTableWidget*>("lstEvents"); }
  std::string Caption(const char* label) { return page->findChild<QLabel*>(label)->text().toStdString(); }
  QPushButton* Button(const char* name) { return page->findChild<QPushButton*>(name); }
  Rows Listed() {
    Rows rows;
    QTableWidget* list = List();
    for (int r = 0; r < list->rowCount(); ++r) {
      rows.emplace_back();
      for (int c = 0; c < list->columnCount(); ++c) {
        QTableWidgetItem* item = list->item(r, c);
        rows.back().push_back(item ? item->text().toStdString() : "<none>");
      }
    }
    return rows;
  }
  std::vector<bool> Enabled() {
    std::vector<bool> enabled;
    for (const char* name : kButtons) enabled.push_back(Button(name)->isEnabled());
    return enabled;
  }
  // The text is preset, so a caller can tell "not written" from "written as empty". The page's yes
  // or no goes to answer only when the caller passes a pointer.
  std::string Documentation(int32_t functionId, std::string printData = "untouched", bool* answer = nullptr) {
    bool result = false;
    EXPECT_EQ(print->GetDocumentation(functionId, "", &printData, &result), S_OK);
    if (answer) *answer = result;
    return printData;
  }

  kv::VirtualLoop loop;
  // Declared after the loop it refers to and therefore destroyed before it.
  kv::ScopedCurrentLoop current{loop};
  QWidget window;
  // Shared with the page, so the recorded calls can still be read after a test has released the
  // page.
  std::shared_ptr<FakeLogbookEngine> engine = std::make_shared<FakeLogbookEngine>();
  kv::ComPtr<IDDGUI> gui;
  kv::ComPtr<IGUICtrl> ctrl;
  kv::ComPtr<IDDPrint> print;
  QWidget* page = nullptr;
  // Five flags, one for each name in kButtons.
  const std::vector<bool> allEnabled = std::vector<bool>(5, true);
  const std::vector<bool> allDisabled = std::vector<bool>(5, false);
  // The columns are entry, time, status, message ID and message text. The times come from kThree:
  // 125 s is 2:05, 1 * 256 s is 4:16 and 1 * 60000 s is 1000:00. The third entry's active value 2
  // shows as ON, since only 0 is OFF.
  const Rows threeRows = {{"1", "2:05", "ON", "7", "Seven"},
                          {"2", "4:16", "OFF", "-3", "Minus three"},
                          {"3", "1000:00", "ON", "12", "Twelve"}};
};

// Until Initialize has run, the header is the bare caption; the device name is appended by it.
TEST_F(LogbookPageTest, HeaderNamesTheDevice) {
  EXPECT_EQ(Caption("lblLogbook"), "Logbook");
  ASSERT_EQ(gui->Initialize(nullptr), S_OK);
  EXPECT_EQ(Caption("lblLogbook"), "Logbook:   XY");
}

// The fake throws a LogbookFailure made with E_FAIL. Initialize has to turn it into its return
// code and leave the header as it was.
TEST_F(LogbookPageTest, InitializeFailsWhenTheDeviceNameCannotBeRead) {
  engine->failOn = {"DeviceName"};
  EXPECT_EQ(gui->Initialize(nullptr), E_FAIL);
  EXPECT_EQ(Caption("lblLogbook"), "Logbook");
}

TEST_F(LogbookPageTest, ReadingListsEveryEntryAndFillsTheLabels) {
  Open();
  EXPECT_EQ(Listed(), threeRows);
  EXPECT_EQ(Caption("lblEntriesNumber"), "3 Entries, latest entries on top");
  EXPECT_EQ(Caption("lblTurnNumberVal"), "5");
  EXPECT_EQ(Enabled(), allEnabled);
  // The message text of -3 is looked up with its minus sign, through the engine's device read.
  EXPECT_EQ(engine->Count("Read(trans_alarm_bm_-3_text)"), 1);
  // One cursor reset for the whole reading and one method run for each entry; a second reset would
  // hand out the first entry again.
  EXPECT_EQ(engine->Count("Run(reset_actual_pr_number)"), 1);
  EXPECT_EQ(engine->Count("Run(method_logbook_single)"), 3);
  kv::gui::test::GrabPng(&window, "logbook_three_entries");
}

// The cursor is reset before anything else, so the first single run yields entry 1. Each single
// run overwrites the same post_read variables, so all of them have to be read before the next run.
// The message value is fetched twice, as text and as an integer, before the device is asked for
// its text. The comparison is exact: one additional engine call fails the test.
TEST_F(LogbookPageTest, TheFirstCallsOfAReadingInOrder) {
  engine->SetLogbook({{{0, 125, 0, 0}, 1, 7}});
  Open();
  const std::vector<std::string> expected = {"DeviceName",
                                             "Run(reset_actual_pr_number)",
                                             "Int(func1_LB_number_of_entries)",
                                             "Text(func1_LB_number_of_entries)",
                                             "Text(func1_LB_turn_number)",
                                             "Run(method_logbook_single)",
                                             "Int(func1_LB_post_read_entry_time_1)",
                                             "Int(func1_LB_post_read_entry_time_2)",
                                             "Int(func1_LB_post_read_entry_time_3)",
                                             "Int(func1_LB_post_read_entry_time_4)",
                                             "Int(func1_LB_post_read_entry_active)",
                                             "Text(func1_LB_post_read_entry_value)",
                                             "Int(func1_LB_post_read_entry_value)",
                                             "Read(trans_alarm_bm_7_text)"};
  EXPECT_EQ(engine->Take(), expected);
}

// With no entries the reading still completes: the label shows the zero and the buttons come back.
TEST_F(LogbookPageTest, AnEmptyLogbook) {
  engine->SetLogbook({});
  Open();
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(Caption("lblEntriesNumber"), "0 Entries, latest entries on top");
  EXPECT_EQ(Enabled(), allEnabled);
}

// The timer is armed at 0 ms, and the refresh at 50 ms must not restart it: nothing has run at 99
// ms and one reading has at 100 ms, where a restart would have moved it to 150 ms. It fires once
// per arming, so another 1000 ms bring nothing until RefreshView is called again.
TEST_F(LogbookPageTest, OneReadingPerArmedTimer) {
  ASSERT_EQ(gui->Initialize(nullptr), S_OK);
  Refresh();
  loop.AdvanceTime(50);
  Refresh();  // while armed: no second reading
  loop.AdvanceTime(49);
  EXPECT_EQ(engine->Count("Run(reset_actual_pr_number)"), 0);
  loop.AdvanceTime(1);
  EXPECT_EQ(engine->Count("Run(reset_actual_pr_number)"), 1);
  loop.AdvanceTime(1000);
  EXPECT_EQ(engine->Count("Run(reset_actual_pr_number)"), 1);
  Refresh();  // after the event: one more
  loop.AdvanceTime(100);
  EXPECT_EQ(engine->Count("Run(reset_actual_pr_number)"), 2);
  EXPECT_EQ(Listed(), threeRows);
}

// Each click reads at once, without the timer. The list has to be emptied before each reading, or
// three readings of three entries would show nine rows.
TEST_F(LogbookPageTest, RefreshTwiceShowsTheRowsOnce) {
  Open();
  Button("btRefresh")->click();
  Button("btRefresh")->click();
  EXPECT_EQ(Listed(), threeRows);
}

// The text is the last cell of a row, so the first four cells of row 3 are already written when
// the read fails. Finished rows stay, and the buttons must be enabled again on the failure path
// too.
TEST_F(LogbookPageTest, AFailingMessageTextEndsTheReadingInTheThirdRow) {
  engine->failOn = {"Read(trans_alarm_bm_12_text)"};
  Open();
  Rows expected = threeRows;
  expected[2][4] = "<none>";
  EXPECT_EQ(Listed(), expected);
  EXPECT_EQ(Enabled(), allEnabled);
}

// The key missing from the fake's map fails through the same exception as a call in failOn. It
// happens in the second entry, so the third one never gets a row.
TEST_F(LogbookPageTest, AnUndefinedMessageTextFailsLikeAnyCall) {
  engine->device.erase("trans_alarm_bm_-3_text");
  Open();
  EXPECT_EQ(Listed().size(), 2u);
  EXPECT_EQ(Listed()[1][4], "<none>");
}

// 40000 does not fit into 16 bits. By the time the count is converted the old rows are gone, but
// the labels have not been written, so they still show 3 and 5 and not the new turn number 9.
TEST_F(LogbookPageTest, TooManyEntriesOverflowBeforeAnyRowOrLabel) {
  Open();
  engine->ints["func1_LB_number_of_entries"] = 40000;
  engine->ints["func1_LB_turn_number"] = 9;
  Button("btRefresh")->click();
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(Caption("lblEntriesNumber"), "3 Entries, latest entries on top");
  EXPECT_EQ(Caption("lblTurnNumberVal"), "5");
  EXPECT_EQ(Enabled(), allEnabled);
}

// The entry number is written before the time is worked out. 70000 is outside the 16-bit range, so
// row 2 stops after its first cell while row 1 stays complete.
TEST_F(LogbookPageTest, AnOverflowingTimePartEndsTheReadingAfterTheEntryColumn) {
  engine->SetLogbook({{{0, 125, 0, 0}, 1, 7}, {{0, 70000, 0, 0}, 1, 7}});
  Open();
  EXPECT_EQ(Listed(), (Rows{{"1", "2:05", "ON", "7", "Seven"}, {"2", "<none>", "<none>", "<none>", "<none>"}}));
}

TEST_F(LogbookPageTest, ButtonsRunTheirMethodsAndLeaveTheRows) {
  Open();
  const struct {
    const char* button;
    const char* call;
  } cases[] = {{"btStart", "Run(start_logbook)"},
               {"btStop", "Run(stop_logbook)"},
               {"btResume", "Run(resume_logbook)"},
               {"btReset", "Run(reset_logbook)"}};
  for (const auto& c : cases) {
    // Forgets the calls of the opening reading or of the previous button, so that Take() returns
    // just what this click caused.
    engine->calls.clear();
    // Starts empty: if the click reached no engine call, the comparison with allDisabled would
    // fail as well.
    std::vector<bool> enabledDuring;
    engine->during = [&](const std::string&) { enabledDuring = Enabled(); };
    Button(c.button)->click();
    EXPECT_EQ(engine->Take(), std::vector<std::string>{c.call}) << c.button;
    EXPECT_EQ(enabledDuring, allDisabled) << c.button;
    EXPECT_EQ(Enabled(), allEnabled) << c.button;
    // A method run is not followed by a reading; the rows stay until the next refresh.
    EXPECT_EQ(Listed(), threeRows) << c.button;
  }
}

// The handler ends the failure itself: no message box, no change to the rows, and the buttons
// usable again.
TEST_F(LogbookPageTest, AFailingStartShowsNothingAndEnablesTheButtons) {
  Open();
  engine->failOn = {"Run(start_logbook)"};
  Button("btStart")->click();
  EXPECT_EQ(Listed(), threeRows);
  EXPECT_EQ(Enabled(), allEnabled);
  EXPECT_TRUE(kv::gui::test::Fakes().ui.messages.empty());
}

// The virtual clock runs past the timer while the start method is still in progress. The reading
// must neither begin inside that method nor get lost. After the method the page arms the timer
// anew, so the reading follows 100 ms later.
TEST_F(LogbookPageTest, ATimerEventDuringAnActionWaitsUntilItsEnd) {
  Open();
  engine->calls.clear();
  bool nested = false;
  engine->during = [&](const std::string& call) {
    // The hook runs inside every engine call. The flag lets its body run once only, and only for
    // the start method.
    if (nested || call != "Run(start_logbook)") return;
    nested = true;
    Refresh();                     // arms the timer inside the running method
    loop.Sleep(150);               // the device takes its time ...
    (void)loop.ProcessPending();   // ... and the timer's event arrives in the nested dispatch
    Button("btRefresh")->click();  // disabled: nothing
    bool agree = true;
    // The page refuses to be disconnected while an engine call is in progress and agrees again at
    // the end of the test. Each time the variable starts with the opposite value, so the answer
    // must have been written.
    EXPECT_EQ(gui->QueryDisconnect(&agree), S_OK);
    EXPECT_FALSE(agree);
  };
  Button("btStart")->click();
  engine->during = nullptr;
  // The recorded calls contain nothing but the start method, so neither the timer's event nor the
  // click on the disabled button reached the engine.
  EXPECT_EQ(engine->Take(), std::vector<std::string>{"Run(start_logbook)"});
  loop.AdvanceTime(100);  // the dropped event, armed again after the method
  EXPECT_EQ(engine->Count("Run(reset_actual_pr_number)"), 1);
  EXPECT_EQ(Listed(), threeRows);
  bool agree = false;
  EXPECT_EQ(gui->QueryDisconnect(&agree), S_OK);
  EXPECT_TRUE(agree);
}

// The test drops its last references in the middle of the first entry. The page has to keep itself
// alive until the timer's handler is done, which shows in all three entries being read. After that
// only the engine is looked at, since the page pointer may no longer be valid.
TEST_F(LogbookPageTest, ThePageOutlivesItsReleaseDuringAReading) {
  ASSERT_EQ(gui->Initialize(nullptr), S_OK);
  engine->during = [&](const std::string& call) {
    // The check on gui makes the release happen once; later entries find it already null.
    if (call == "Run(method_logbook_single)" && gui) {
      ctrl = nullptr;
      print = nullptr;
      gui = nullptr;
    }
  };
  kv::ComPtr<IDDGUI> keep = gui;
  bool ignored = false;
  ASSERT_EQ(keep->RefreshView(&ignored), S_OK);
  keep = nullptr;
  loop.AdvanceTime(100);
  EXPECT_EQ(engine->Count("Run(method_logbook_single)"), 3);
}

// put_Title succeeds but ignores its argument: the title becomes the page's own caption,
// "Logbook", and follows the language, "Journal" in French. The action type behaves alike: 3 is
// accepted and 0 is read back. Output variables are preset to other values than the expected ones,
// so an unwritten result would show.
TEST_F(LogbookPageTest, TitleSetStartMenuLanguageAndTheOtherMembers) {
  std::string title = "x";
  EXPECT_EQ(ctrl->get_Title(&title), S_OK);
  EXPECT_EQ(title, "");
  EXPECT_EQ(ctrl->put_Title("Trend"), S_OK);
  EXPECT_EQ(ctrl->get_Title(&title), S_OK);
  EXPECT_EQ(title, "Logbook");
  EXPECT_EQ(ctrl->SetStartMenu(static_cast<i_enumDDAccessType>(1), "MAIN_MENU"), S_OK);
  EXPECT_EQ(gui->put_LanguageIdentifier("fr"), S_OK);
  EXPECT_EQ(ctrl->get_Title(&title), S_OK);
  EXPECT_EQ(title, "Journal");
  Open();
  Button("btStart")->click();
  EXPECT_EQ(engine->Count("Run(start_logbook)"), 1);
  EXPECT_EQ(Button("btStart")->text().toStdString(), "&Démarrer");
  bool flag = true;
  EXPECT_EQ(ctrl->get_IsOnline(&flag), S_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(gui->get_LockUpdate(&flag), S_OK);
  EXPECT_FALSE(flag);
  int32_t action = 5;
  EXPECT_EQ(ctrl->put_ActionType(3), S_OK);
  EXPECT_EQ(ctrl->get_ActionType(&action), S_OK);
  EXPECT_EQ(action, 0);
  i_enumDDBuiltinResponses response = i_BI_ABORT;
  EXPECT_EQ(gui->ShowUserMessage({}, "t", "p", nullptr, "", 0, &response), S_OK);
  EXPECT_EQ(response, i_BI_SUCCESS);
}

// Every text of the page reads in the language LanguageIdentifier gives, before and after a
// reading, and back in English.
TEST_F(LogbookPageTest, TextsFollowTheLanguage) {
  // Gathers 13 texts: three labels, five button captions and five column headings, in the order of
  // the lists below.
  const auto texts = [this] {
    std::vector<std::string> shown{Caption("lblLogbook"), Caption("lblTurnNumber"), Caption("lblEntriesNumber")};
    for (const char* name : kButtons) shown.push_back(Button(name)->text().toStdString());
    for (int c = 0; c < List()->columnCount(); ++c)
      shown.push_back(List()->horizontalHeaderItem(c)->text().toStdString());
    return shown;
  };
  const std::vector<std::string> english{"Logbook",     "Turn Number:", "Entries, latest entries on top",
                                         "Re&fresh",    "&Start",       "S&top",
                                         "&Resume",     "R&eset",       "Entry",
                                         "Time",        "Status",       "Message ID",
                                         "Message text"};
  EXPECT_EQ(texts(), english);
  // Before Initialize and the first reading the labels hold no device name and no count, so only
  // the captions change here.
  EXPECT_EQ(gui->put_LanguageIdentifier("de"), S_OK);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Logbuch", "Umlaufnummer:", "Einträge, neueste oben", "A&ktualisieren",
                                               "&Start", "S&topp", "&Fortsetzen", "&Zurücksetzen", "Eintrag", "Zeit",
                                               "Status", "Meldungs-ID", "Meldungstext"}));
  Open();
  EXPECT_EQ(Caption("lblLogbook"), "Logbuch:   XY");
  EXPECT_EQ(Caption("lblEntriesNumber"), "3 Einträge, neueste oben");
  // Changing the language after a reading must rebuild the header and the entries label around the
  // values already shown, the device name XY and the count 3. The rows, including ON and OFF, are
  // not translated.
  EXPECT_EQ(gui->put_LanguageIdentifier("fr"), S_OK);
  EXPECT_EQ(Caption("lblLogbook"), "Journal :   XY");
  EXPECT_EQ(Caption("lblTurnNumber"), "Numéro de cycle :");
  EXPECT_EQ(Caption("lblEntriesNumber"), "3 entrées, les plus récentes en haut");
  EXPECT_EQ(List()->horizontalHeaderItem(4)->text().toStdString(), "Texte du message");
  EXPECT_EQ(Listed(), threeRows);
  kv::gui::test::GrabPng(&window, "logbook_french");
  EXPECT_EQ(gui->put_LanguageIdentifier("en"), S_OK);
  EXPECT_EQ(Caption("lblLogbook"), "Logbook:   XY");
  EXPECT_EQ(Caption("lblEntriesNumber"), "3 Entries, latest entries on top");
}

// For a function id other than 10008 the page answers false, leaves the caller's text alone and
// asks the engine for nothing beyond the device name read by Initialize.
TEST_F(LogbookPageTest, DocumentationOnlyForTheLogbookFunction) {
  ASSERT_EQ(gui->Initialize(nullptr), S_OK);
  bool answer = true;
  EXPECT_EQ(Documentation(10007, "untouched", &answer), "untouched");
  EXPECT_FALSE(answer);
  EXPECT_TRUE(engine->calls.empty() || engine->calls == std::vector<std::string>{"DeviceName"});
  EXPECT_NE(Documentation(10008, "untouched", &answer), "untouched");
  EXPECT_TRUE(answer);
}

TEST_F(LogbookPageTest, DocumentationOfAnEmptyLogbook) {
  engine->SetLogbook({}, 4);
  // The integer is 4, but the text value is empty. The fragment shows the text form, so the
  // display attribute is empty and not "4".
  engine->texts["func1_LB_turn_number"] = "";
  ASSERT_EQ(gui->Initialize(nullptr), S_OK);
  EXPECT_EQ(Documentation(10008),
            "<DocumentVariables fdt:name=\"Logbook\">"
            "<DocumentVariable fdt:name=\"Entries\" fdt:display=\"0\" fdt:descriptor=\"Latest entries on top\"/>"
            "<DocumentVariable fdt:name=\"Turn number\" fdt:display=\"\"/>"
            "</DocumentVariables>");
  // Building the fragment also updates the page's entries label.
  EXPECT_EQ(Caption("lblEntriesNumber"), "0 Entries, latest entries on top");
}

// Each entry's message number becomes the display value, and time, status and text go into the
// descriptor. Quotes, ampersands and angle brackets from the device must be escaped, or they would
// end the attribute early.
TEST_F(LogbookPageTest, DocumentationOfEveryEntryWithItsTextsEscaped) {
  engine->SetLogbook({{{0, 125, 0, 0}, 1, 7}, {{1, 0, 0, 0}, 0, -3}}, 2);
  engine->device["trans_alarm_bm_7_text"] = "say \"hi\" & <go>";
  ASSERT_EQ(gui->Initialize(nullptr), S_OK);
  std::vector<bool> enabledDuring;
  // Overwritten by each call, so the check sees the buttons as they were during the last one.
  engine->during = [&](const std::string&) { enabledDuring = Enabled(); };
  EXPECT_EQ(Documentation(10008),
            "<DocumentVariables fdt:name=\"Logbook\">"
            "<DocumentVariable fdt:name=\"Entries\" fdt:display=\"2\" fdt:descriptor=\"Latest entries on top\"/>"
            "<DocumentVariable fdt:name=\"Turn number\" fdt:display=\"2\"/>"
            "<DocumentVariable fdt:name=\"EntryNo_1\" fdt:display=\"7\" fdt:descriptor=\"Time: 2:05, Status: ON, "
            "MessageText:say &quot;hi&quot; &amp; &lt;go&gt;\"/>"
            "<DocumentVariable fdt:name=\"EntryNo_2\" fdt:display=\"-3\" fdt:descriptor=\"Time: 4:16, Status: OFF, "
            "MessageText:Minus three\"/>"
            "</DocumentVariables>");
  EXPECT_EQ(enabledDuring, allDisabled);
  EXPECT_EQ(Enabled(), allEnabled);
  EXPECT_TRUE(Listed().empty());  // the list is not touched
}

// Entries 1 to 4 succeed and the fifth has no text. The parts already built are dropped, so the
// caller gets an empty text and not a cut-off fragment, yet the answer is still true. The label
// was written before the entries were read and keeps the 5.
TEST_F(LogbookPageTest, AFailureInTheFifthEntryGivesTheEmptyText) {
  std::vector<Entry> five(5, Entry{{0, 1, 0, 0}, 1, 7});
  five[4].message = 99;  // no text for it
  engine->SetLogbook(five);
  ASSERT_EQ(gui->Initialize(nullptr), S_OK);
  bool answer = false;
  EXPECT_EQ(Documentation(10008, "untouched", &answer), "");
  EXPECT_TRUE(answer);
  EXPECT_EQ(Enabled(), allEnabled);
  EXPECT_EQ(Caption("lblEntriesNumber"), "5 Entries, latest entries on top");
}

// The pixel values are the layout rules divided by 15: the minimum width 4815 gives 321, the
// list's margins 120 and 1635 give 8 and 109, the Refresh offsets 975 and 315 give 65 and 21, and
// the button box offset 1215 gives 81.
TEST_F(LogbookPageTest, TheControlNeverLaysOutBelowItsMinimumWidth) {
  page->resize(200, 400);
  // Lets Qt deliver the pending resize events before the geometry is read.
  QApplication::processEvents();
  EXPECT_EQ(page->width(), 321);
  EXPECT_EQ(List()->width(), 321 - 8);
  EXPECT_EQ(List()->height(), 400 - 109);
  page->resize(600, 500);
  QApplication::processEvents();
  EXPECT_EQ(Button("btRefresh")->geometry().topLeft(), QPoint(600 - 65, 500 - 21));
  EXPECT_EQ(page->findChild<QWidget*>("picButtons")->x(), 600 - 81);
  // The last column fills the list.
  QTableWidget* list = List();
  // The widths of all columns together must reach the viewport's width, or a gap would remain to
  // the right of the last column.
  int total = 0;
  for (int c = 0; c < list->columnCount(); ++c) total += list->columnWidth(c);
  EXPECT_GE(total, list->viewport()->width());
}

}  // namespace
}  // namespace kv::logbook::test
