// The logbook page on the real context with the logbook test package, its message texts answered
// by a fake main communication object: the entries listed and documented, the methods run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>
#include <string>
#include <vector>

#include "ddmodel/context/tests/ContextFakes.h"
#include "logbook/Logbook.h"
#include "logbook/tests/logbookpackage/LogbookPackage.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::logbook::test {
namespace {

using contexttest::FakeCommunication;
using Rows = std::vector<std::vector<std::string>>;

// A text as the device sends it: padded with blanks to the variable's size, as hex bytes.
std::string Reply(const std::string& text) {
  std::string padded = text;
  padded.resize(logbookpackage::kMessageSize, ' ');
  std::string hex;
  for (unsigned char c : padded) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X ", c);
    hex += byte;
  }
  hex.pop_back();
  return hex;
}

class LogbookPackageTest : public testing::Test {
protected:
  LogbookPackageTest() {
    main->frames = {{107, Reply("High pressure")}, {112, Reply("Sensor \"B\" <2>")}, {97, Reply("Low battery")}};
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
  kv::stdpages::test::ClassesInProcess classes{LogbookClasses()};
  kv::stdpages::test::PageHost::Page* page = nullptr;
  QWidget* widget = nullptr;
};

TEST_F(LogbookPackageTest, ThePackageNamesThePageInItsStandardMenuEntry) {
  kv::ComPtr<IDDInformation> information;
  ASSERT_EQ(rig.context.context->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
  std::string entry;
  ASSERT_EQ(information->get_StandardMenuEntry(static_cast<i_enumStandardMenu>(11), &entry), S_OK);
  EXPECT_EQ(entry, "Page_logbook [KvStdControlsExt.ctrlLogbook]");
}

TEST_F(LogbookPackageTest, TheEntriesAreListedAfterTheRefreshTimer) {
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Caption("lblLogbook"), std::string("Logbook:   ") + logbookpackage::kDeviceName);
  EXPECT_TRUE(Listed().empty());
  rig.loop.AdvanceTime(100);
  const Rows expected = {{"1", "2:05", "ON", "7", "High pressure   "},
                         {"2", "4:16", "OFF", "-3", "Low battery     "},
                         {"3", "1000:00", "ON", "12", "Sensor \"B\" <2>  "}};
  EXPECT_EQ(Listed(), expected);
  EXPECT_EQ(Caption("lblEntriesNumber"), "3 Entries, latest entries on top");
  EXPECT_EQ(Caption("lblTurnNumberVal"), "2");
  kv::gui::test::GrabPng(&rig.window, "logbook_package");
}

TEST_F(LogbookPackageTest, ResetEmptiesTheLogbookAndCountsTheTurn) {
  rig.loop.AdvanceTime(100);
  widget->findChild<QPushButton*>("btReset")->click();
  EXPECT_EQ(Listed().size(), 3u);  // rows stay until the next reading
  widget->findChild<QPushButton*>("btRefresh")->click();
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(Caption("lblEntriesNumber"), "0 Entries, latest entries on top");
  EXPECT_EQ(Caption("lblTurnNumberVal"), "3");
}

TEST_F(LogbookPackageTest, TheDocumentationFragment) {
  kv::ComPtr<IDDPrint> print = kv::QueryAs<IDDPrint>(page->gui.Get());
  std::string data;
  bool result = false;
  ASSERT_EQ(print->GetDocumentation(10008, "", &data, &result), S_OK);
  EXPECT_TRUE(result);
  EXPECT_EQ(data,
            "<DocumentVariables fdt:name=\"Logbook\">"
            "<DocumentVariable fdt:name=\"Entries\" fdt:display=\"3\" fdt:descriptor=\"Latest entries on top\"/>"
            "<DocumentVariable fdt:name=\"Turn number\" fdt:display=\"2\"/>"
            "<DocumentVariable fdt:name=\"EntryNo_1\" fdt:display=\"7\" "
            "fdt:descriptor=\"Time: 2:05, Status: ON, MessageText:High pressure   \"/>"
            "<DocumentVariable fdt:name=\"EntryNo_2\" fdt:display=\"-3\" "
            "fdt:descriptor=\"Time: 4:16, Status: OFF, MessageText:Low battery     \"/>"
            "<DocumentVariable fdt:name=\"EntryNo_3\" fdt:display=\"12\" "
            "fdt:descriptor=\"Time: 1000:00, Status: ON, MessageText:Sensor &quot;B&quot; &lt;2&gt;  \"/>"
            "</DocumentVariables>");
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
