// The logbook page on the real context with the logbook test package, its message texts answered
// by a fake main communication object: the entries listed and documented, the methods run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <string>
#include <vector>

#include "ddmodel/context/tests/ContextFakes.h"
#include "logbook/Logbook.h"
#include "logbook/tests/logbookpackage/LogbookPackage.h"
#include "logbook/tests/logbookpackage/LogbookReplies.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::logbook::test {
namespace {

using contexttest::FakeCommunication;
using Rows = std::vector<std::vector<std::string>>;

class LogbookPackageTest : public testing::Test {
protected:
  // The replies are loaded and the context is online before the page is added. EXPECT is used
  // because a fatal gtest assertion cannot return from a constructor.
  LogbookPackageTest() {
    main->frames = logbookpackage::MessageFrames();
    rig.context.Install(main.Get(), i_brvMCommunicate);
    rig.context.SetOnline();
    EXPECT_EQ(rig.host->AddPage(kProgIdLogbook, "Page_logbook", static_cast<i_enumDDAccessType>(0), "Page_logbook"),
              S_OK);
    page = rig.host->Find("Page_logbook");
    (void)kv::QueryAs<IWidgetControl>(page->gui.Get())->GetWidget(&widget);
  }

  Rows Listed() {
    Rows rows;
    auto* list = widget->findChild<QTableWidget*>("lstEvents");
    for (int r = 0; r < list->rowCount(); ++r) {
      rows.emplace_back();
      for (int c = 0; c < list->columnCount(); ++c)
        rows.back().push_back(list->item(r, c) ? list->item(r, c)->text().toStdString() : "<none>");
    }
    return rows;
  }
  std::string Caption(const char* label) { return widget->findChild<QLabel*>(label)->text().toStdString(); }

  kv::ComPtr<FakeCommunication> main{new FakeCommunication()};
  kv::stdpages::test::StdPagesRig rig{KV_LOGBOOK_PACKAGE_PATH};
  // As a member it is constructed before the constructor's body, so the logbook classes are in
  // place when AddPage asks for kProgIdLogbook.
  kv::stdpages::test::ClassesInProcess classes{LogbookClasses()};
  kv::stdpages::test::PageHost::Page* page = nullptr;
  QWidget* widget = nullptr;
};

// Menu 11 is the one standard menu for which the package's Information returns a text.
TEST_F(LogbookPackageTest, ThePackageNamesThePageInItsStandardMenuEntry) {
  kv::ComPtr<IDDInformation> information;
  ASSERT_EQ(rig.context.context->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
  std::string entry;
  ASSERT_EQ(information->get_StandardMenuEntry(static_cast<i_enumStandardMenu>(11), &entry), S_OK);
  EXPECT_EQ(entry, "Page_logbook [KvStdControlsExt.ctrlLogbook]");
}

// Adding the page already fills the header with the device name; the rows come only when the timer
// fires after 100 ms.
TEST_F(LogbookPackageTest, TheEntriesAreListedAfterTheRefreshTimer) {
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Caption("lblLogbook"), std::string("Logbook:   ") + logbookpackage::kDeviceName);
  EXPECT_TRUE(Listed().empty());
  rig.loop.AdvanceTime(100);
  EXPECT_EQ(Listed(), logbookpackage::kListedRows);
  EXPECT_EQ(Caption("lblEntriesNumber"), "3 Entries, latest entries on top");
  EXPECT_EQ(Caption("lblTurnNumberVal"), "2");
  kv::gui::test::GrabPng(&rig.window, "logbook_package");
}

// The package's reset method sets the entry count to 0 and adds one to the turn number, here 2 to
// 3. The page reads nothing back after a method, so Refresh has to be clicked to show it, and that
// click reads at once without the timer.
TEST_F(LogbookPackageTest, ResetEmptiesTheLogbookAndCountsTheTurn) {
  rig.loop.AdvanceTime(100);
  widget->findChild<QPushButton*>("btReset")->click();
  EXPECT_EQ(Listed().size(), 3u);  // rows stay until the next reading
  widget->findChild<QPushButton*>("btRefresh")->click();
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(Caption("lblEntriesNumber"), "0 Entries, latest entries on top");
  EXPECT_EQ(Caption("lblTurnNumberVal"), "3");
}

// No time is advanced here: the fragment comes from a reading of its own and does not depend on
// rows being listed first.
TEST_F(LogbookPackageTest, TheDocumentationFragment) {
  kv::ComPtr<IDDPrint> print = kv::QueryAs<IDDPrint>(page->gui.Get());
  std::string data;
  bool result = false;
  ASSERT_EQ(print->GetDocumentation(10008, "", &data, &result), S_OK);
  EXPECT_TRUE(result);
  EXPECT_EQ(data, logbookpackage::kDocumentation);
}

TEST_F(LogbookPackageTest, AMessageTextTheDeviceDoesNotAnswerKeepsTheDataSetsText) {
  // The engine answers a failed device read with the value the data set holds (empty here); the
  // reading goes on.
  main->frames.erase(main->frames.begin() + 1);  // no answer for message 12
  rig.loop.AdvanceTime(100);
  const Rows listed = Listed();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2][4], "");
  EXPECT_EQ(listed[1][4], "Low battery     ");
}

}  // namespace
}  // namespace kv::logbook::test
