/*
 * Drives the tool tip control through its COM interface inside a ParamControlsRig: text pieces,
 * character and paragraph formats, file reading, the Escape key, redraw and loss of the
 * application. The fixture builds a fresh control for each test, attaches a recording sink and
 * fetches the QTextEdit behind the control. A test can therefore set something through the
 * interface and check it on the widget or in the sink's list of events. The RTF replacement test
 * works on plain strings and needs no fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <filesystem>
#include <fstream>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/ToolTipControl.h"
#include "paramcontrols/testsupport/ParamFakes.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::brv;
using kv::brv::test::ParamControlsRig;

// Keeps the event names in order of arrival. Tests compare the whole list, so an extra or repeated
// event fails as surely as a lacking one.
class RecordingTipEvents final : public kv::ComObject<RecordingTipEvents, IBRVToolTipEvents> {
public:
  HRESULT AppLostFocus() override {
    events.push_back("AppLostFocus");
    return S_OK;
  }
  HRESULT TTClose() override {
    events.push_back("TTClose");
    return S_OK;
  }
  std::vector<std::string> events;
};

class ToolTipTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_ = rig_.Add(kProgIdBRVToolTip, "ctlToolTip", QRect(10, 10, 240, 80));
    tip_ = host_->As<IBRVToolTip>();
    EXPECT_EQ(tip_->SetEventSink(sink_.Get()), S_OK);
    EXPECT_EQ(tip_->get_RichTextControl(&box_), S_OK);
  }
  // The sink is detached while the control still exists. Members then go in reverse order of
  // declaration, the fixture's sink reference first and the rig last, so tip_ is released before
  // the rig tears its controls down.
  void TearDown() override { EXPECT_EQ(tip_->SetEventSink(nullptr), S_OK); }
  std::string Text() {
    std::string t;
    EXPECT_EQ(tip_->get_Text(&t), S_OK);
    return t;
  }
  // The bold flag of the character at pos.
  bool BoldAt(int pos) {
    QTextCursor c(box_->document());
    // QTextCursor::charFormat describes the character before the cursor, so the cursor goes one
    // past pos: BoldAt(0) puts it at 1 to read the first character.
    c.setPosition(pos + 1);
    return c.charFormat().fontWeight() >= QFont::Bold;
  }

  ParamControlsRig rig_;
  kv::gui::ControlHost* host_ = nullptr;
  kv::ComPtr<IBRVToolTip> tip_;
  QTextEdit* box_ = nullptr;
  kv::ComPtr<RecordingTipEvents> sink_ = kv::MakeCom<RecordingTipEvents>();
};

TEST_F(ToolTipTest, PiecesAppendInOrderOrGoInFront) {
  EXPECT_EQ(tip_->AddText("Range: ", Variant()), S_OK);
  EXPECT_EQ(tip_->AddText("0..100", Variant()), S_OK);
  EXPECT_EQ(Text(), "Range: 0..100");
  // The second argument chooses the place: an empty Variant appends, while 0 puts the piece in
  // front of the text already there.
  EXPECT_EQ(tip_->AddText("> ", Variant(int32_t(0))), S_OK);
  EXPECT_EQ(Text(), "> Range: 0..100");
}

TEST_F(ToolTipTest, FormatsApplyToTheTextInsertedNext) {
  EXPECT_EQ(tip_->put_FontBold(Variant(true)), S_OK);
  EXPECT_EQ(tip_->AddText("Label:", Variant()), S_OK);
  EXPECT_EQ(tip_->put_FontBold(Variant(false)), S_OK);
  EXPECT_EQ(tip_->AddText(" value", Variant()), S_OK);
  // "Label:" fills positions 0 to 5 and " value" begins at 6, so checking 5 and 6 pins the exact
  // border between the two formats.
  EXPECT_TRUE(BoldAt(0));
  EXPECT_TRUE(BoldAt(5));
  EXPECT_FALSE(BoldAt(6));
  EXPECT_FALSE(BoldAt(8));
  Variant bold;
  EXPECT_EQ(tip_->get_FontBold(&bold), S_OK);
  EXPECT_EQ(bold, Variant(false));
  QTextCursor all(box_->document());
  all.select(QTextCursor::Document);
  box_->setTextCursor(all);
  EXPECT_EQ(tip_->get_FontBold(&bold), S_OK);
  EXPECT_TRUE(bold.IsNull());                            // a mixed selection
  EXPECT_EQ(tip_->put_FontItalic(Variant(true)), S_OK);  // with a selection: applied to it
  Variant italic;
  EXPECT_EQ(tip_->get_FontItalic(&italic), S_OK);
  EXPECT_EQ(italic, Variant(true));
}

TEST_F(ToolTipTest, LengthsAreTwipsAndColoursOleColours) {
  // A character offset set in twips must read back as the same number, so the conversion to the
  // widget's unit and back may not lose anything here.
  EXPECT_EQ(tip_->put_FontCharOffset(Variant(int32_t(30))), S_OK);
  EXPECT_EQ(tip_->put_FontColor(Variant(int32_t(0x0000FF))), S_OK);
  EXPECT_EQ(tip_->put_FontSize(Variant(14.0)), S_OK);
  EXPECT_EQ(tip_->AddText("x", Variant()), S_OK);
  Variant v;
  EXPECT_EQ(tip_->get_FontCharOffset(&v), S_OK);
  EXPECT_EQ(v, Variant(int32_t(30)));
  EXPECT_EQ(tip_->get_FontColor(&v), S_OK);
  EXPECT_EQ(v, Variant(int32_t(0x0000FF)));
  EXPECT_EQ(tip_->get_FontSize(&v), S_OK);
  EXPECT_EQ(v, Variant(14.0));
  // A text that is no number is refused with run-time error 13, carried as an HRESULT.
  EXPECT_EQ(tip_->put_FontSize(Variant("big")), HResultOfError(13));
  EXPECT_EQ(tip_->put_ParagraphIndent(Variant(int32_t(300))), S_OK);
  EXPECT_EQ(tip_->put_ParagraphHangingIndent(Variant(int32_t(150))), S_OK);
  EXPECT_EQ(tip_->put_ParagraphAlignment(Variant(int32_t(2))), S_OK);
  EXPECT_EQ(tip_->put_ParagraphBullet(Variant(true)), S_OK);
  EXPECT_EQ(tip_->get_ParagraphIndent(&v), S_OK);
  EXPECT_EQ(v, Variant(int32_t(300)));
  // The widget's own value shows the scale: 300 twips become a margin of 20.0 pixels, which is 15
  // twips to a pixel.
  EXPECT_DOUBLE_EQ(box_->document()->lastBlock().blockFormat().leftMargin(), 20.0);
  EXPECT_EQ(tip_->get_ParagraphHangingIndent(&v), S_OK);
  EXPECT_EQ(v, Variant(int32_t(150)));
  EXPECT_EQ(tip_->get_ParagraphAlignment(&v), S_OK);
  EXPECT_EQ(v, Variant(int32_t(2)));
  EXPECT_EQ(tip_->get_ParagraphBullet(&v), S_OK);
  EXPECT_EQ(v, Variant(true));
  EXPECT_EQ(tip_->put_ParagraphBullet(Variant(false)), S_OK);
  EXPECT_EQ(tip_->get_ParagraphBullet(&v), S_OK);
  EXPECT_EQ(v, Variant(false));
}

TEST(RTFReplaceTest, EscapesPlaceholderAndValue) {
  std::string rtf = "{\\rtf1 Value: %VAL%}";
  // Braces and backslashes in the value are RTF syntax, so each one gets a backslash in front;
  // otherwise the value would open or close groups.
  RTFReplace(rtf, "%VAL%", "a{b}\\c");
  EXPECT_EQ(rtf, "{\\rtf1 Value: a\\{b\\}\\\\c}");
  // The placeholder is escaped in the same way before the search: "{x}" is looked for as "\{x\}",
  // so the real RTF group at the start stays untouched.
  std::string groups = "{x} and \\{x\\}";
  RTFReplace(groups, "{x}", "y");
  EXPECT_EQ(groups, "{x} and y");
  // Inserted text is not searched again. A value that contains its own placeholder is put in once
  // per original occurrence, and the replacement comes to an end.
  std::string twice = "%A% %A%";
  RTFReplace(twice, "%A%", "%A%%A%");
  EXPECT_EQ(twice, "%A%%A% %A%%A%");
  std::string unchanged = "text";
  // An empty placeholder would match everywhere, so it has to leave the text as it is.
  RTFReplace(unchanged, "", "x");
  EXPECT_EQ(unchanged, "text");
}

TEST_F(ToolTipTest, FilesAreReadWholeOrNotAtAll) {
  // The text starts as "x" to prove that a file that cannot be read empties it, although the call
  // still returns S_OK.
  std::string text = "x";
  EXPECT_EQ(tip_->GetFileAsString("/nonexistent/template.rtf", &text), S_OK);
  EXPECT_EQ(text, "");
  // The process id in the name keeps test runs going on at the same time from sharing the file.
  const auto path = std::filesystem::temp_directory_path() / ("kv-tip-" + std::to_string(::getpid()) + ".txt");
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // it is read; binary mode stops the line end from being translated.
  std::ofstream(path, std::ios::binary) << "Druck: \xC3\xBC\n%VAL%";
  EXPECT_EQ(tip_->GetFileAsString(path.string(), &text), S_OK);
  EXPECT_EQ(text, "Druck: \xC3\xBC\n%VAL%");
  std::filesystem::remove(path);
}

TEST_F(ToolTipTest, EscapeAloneClosesAndTheBoxNeverSeesIt) {
  QKeyEvent shiftEsc(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
  QApplication::sendEvent(box_, &shiftEsc);
  EXPECT_TRUE(sink_->events.empty());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  esc.setAccepted(false);
  EXPECT_TRUE(QApplication::sendEvent(box_, &esc));  // taken by the preview
  EXPECT_EQ(sink_->events, std::vector<std::string>{"TTClose"});
}

TEST_F(ToolTipTest, RedrawShowsTheTextAndIsARunTimeProperty) {
  bool redraw = false;
  EXPECT_EQ(tip_->get_Redraw(&redraw), S_OK);
  EXPECT_TRUE(redraw);  // the first show
  EXPECT_FALSE(box_->isHidden());
  EXPECT_EQ(tip_->put_Redraw(false), S_OK);
  EXPECT_TRUE(box_->isHidden());
  EXPECT_EQ(tip_->put_Redraw(true), S_OK);
  EXPECT_FALSE(box_->isHidden());
  // With user mode off the property answers with different numbers for reading and writing, 394
  // and 383.
  rig_.SetUserMode(false);
  EXPECT_EQ(tip_->get_Redraw(&redraw), HResultOfError(394));
  EXPECT_EQ(tip_->put_Redraw(true), HResultOfError(383));
}

TEST_F(ToolTipTest, LosingTheApplicationWhileFocusedReportsIt) {
  rig_.host.activateWindow();
  QApplication::setActiveWindow(&rig_.host);
  // The focus comes first because the loss is reported only while the box has it; once the focus
  // is cleared, the same signal adds no second event.
  box_->setFocus();
  // The signal is emitted by hand, as a test cannot rely on the desktop to take the application
  // out of the foreground.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(sink_->events, std::vector<std::string>{"AppLostFocus"});
  box_->clearFocus();
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(sink_->events.size(), 1u);
  Variant related(int32_t(7));
  EXPECT_EQ(tip_->put_RelatedControl(related), S_OK);
  Variant back;
  EXPECT_EQ(tip_->get_RelatedControl(&back), S_OK);
  EXPECT_EQ(back, related);
}

TEST_F(ToolTipTest, GrabOfAComposedTip) {
  // Redraw is off while the pieces and formats go in and on again before the grab, because
  // put_Redraw(false) hides the box. The check asks for a non-empty image and does not compare its
  // pixels.
  EXPECT_EQ(tip_->put_Redraw(false), S_OK);
  EXPECT_EQ(tip_->put_FontBold(Variant(true)), S_OK);
  EXPECT_EQ(tip_->AddText("Upper range value\n", Variant()), S_OK);
  EXPECT_EQ(tip_->put_FontBold(Variant(false)), S_OK);
  EXPECT_EQ(tip_->put_ParagraphIndent(Variant(int32_t(150))), S_OK);
  EXPECT_EQ(tip_->AddText("Range 0 ... 100 mbar", Variant()), S_OK);
  EXPECT_EQ(tip_->put_Redraw(true), S_OK);
  EXPECT_FALSE(kv::gui::test::GrabPng(host_->Widget(), "brvtooltip-composed").empty());
}

}  // namespace
