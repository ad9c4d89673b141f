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
    tip_->SetEventSink(sink_.Get());
    tip_->get_RichTextControl(&box_);
  }
  void TearDown() override { tip_->SetEventSink(nullptr); }
  std::string Text() {
    std::string t;
    tip_->get_Text(&t);
    return t;
  }
  // The bold flag of the character at pos.
  bool BoldAt(int pos) {
    QTextCursor c(box_->document());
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
  tip_->AddText("Range: ", Variant());
  tip_->AddText("0..100", Variant());
  EXPECT_EQ(Text(), "Range: 0..100");
  tip_->AddText("> ", Variant(int32_t(0)));
  EXPECT_EQ(Text(), "> Range: 0..100");
}

TEST_F(ToolTipTest, FormatsApplyToTheTextInsertedNext) {
  tip_->put_FontBold(Variant(true));
  tip_->AddText("Label:", Variant());
  tip_->put_FontBold(Variant(false));
  tip_->AddText(" value", Variant());
  EXPECT_TRUE(BoldAt(0));
  EXPECT_TRUE(BoldAt(5));
  EXPECT_FALSE(BoldAt(6));
  EXPECT_FALSE(BoldAt(8));
  Variant bold;
  tip_->get_FontBold(&bold);
  EXPECT_EQ(bold, Variant(false));
  QTextCursor all(box_->document());
  all.select(QTextCursor::Document);
  box_->setTextCursor(all);
  tip_->get_FontBold(&bold);
  EXPECT_TRUE(bold.IsNull());           // a mixed selection
  tip_->put_FontItalic(Variant(true));  // with a selection: applied to it
  Variant italic;
  tip_->get_FontItalic(&italic);
  EXPECT_EQ(italic, Variant(true));
}

TEST_F(ToolTipTest, LengthsAreTwipsAndColoursOleColours) {
  tip_->put_FontCharOffset(Variant(int32_t(30)));
  tip_->put_FontColor(Variant(int32_t(0x0000FF)));
  tip_->put_FontSize(Variant(14.0));
  tip_->AddText("x", Variant());
  Variant v;
  tip_->get_FontCharOffset(&v);
  EXPECT_EQ(v, Variant(int32_t(30)));
  tip_->get_FontColor(&v);
  EXPECT_EQ(v, Variant(int32_t(0x0000FF)));
  tip_->get_FontSize(&v);
  EXPECT_EQ(v, Variant(14.0));
  EXPECT_EQ(tip_->put_FontSize(Variant("big")), HResultOfError(13));
  tip_->put_ParagraphIndent(Variant(int32_t(300)));
  tip_->put_ParagraphHangingIndent(Variant(int32_t(150)));
  tip_->put_ParagraphAlignment(Variant(int32_t(2)));
  tip_->put_ParagraphBullet(Variant(true));
  tip_->get_ParagraphIndent(&v);
  EXPECT_EQ(v, Variant(int32_t(300)));
  EXPECT_DOUBLE_EQ(box_->document()->lastBlock().blockFormat().leftMargin(), 20.0);
  tip_->get_ParagraphHangingIndent(&v);
  EXPECT_EQ(v, Variant(int32_t(150)));
  tip_->get_ParagraphAlignment(&v);
  EXPECT_EQ(v, Variant(int32_t(2)));
  tip_->get_ParagraphBullet(&v);
  EXPECT_EQ(v, Variant(true));
  tip_->put_ParagraphBullet(Variant(false));
  tip_->get_ParagraphBullet(&v);
  EXPECT_EQ(v, Variant(false));
}

TEST(RTFReplaceTest, EscapesPlaceholderAndValue) {
  std::string rtf = "{\\rtf1 Value: %VAL%}";
  RTFReplace(rtf, "%VAL%", "a{b}\\c");
  EXPECT_EQ(rtf, "{\\rtf1 Value: a\\{b\\}\\\\c}");
  std::string groups = "{x} and \\{x\\}";
  RTFReplace(groups, "{x}", "y");
  EXPECT_EQ(groups, "{x} and y");
  std::string twice = "%A% %A%";
  RTFReplace(twice, "%A%", "%A%%A%");
  EXPECT_EQ(twice, "%A%%A% %A%%A%");
  std::string unchanged = "text";
  RTFReplace(unchanged, "", "x");
  EXPECT_EQ(unchanged, "text");
}

TEST_F(ToolTipTest, FilesAreReadWholeOrNotAtAll) {
  std::string text = "x";
  EXPECT_EQ(tip_->GetFileAsString("/nonexistent/template.rtf", &text), S_OK);
  EXPECT_EQ(text, "");
  const auto path = std::filesystem::temp_directory_path() / ("kv-tip-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(path, std::ios::binary) << "Druck: \xC3\xBC\n%VAL%";
  tip_->GetFileAsString(path.string(), &text);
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
  tip_->get_Redraw(&redraw);
  EXPECT_TRUE(redraw);  // the first show
  EXPECT_FALSE(box_->isHidden());
  tip_->put_Redraw(false);
  EXPECT_TRUE(box_->isHidden());
  tip_->put_Redraw(true);
  EXPECT_FALSE(box_->isHidden());
  rig_.SetUserMode(false);
  EXPECT_EQ(tip_->get_Redraw(&redraw), HResultOfError(394));
  EXPECT_EQ(tip_->put_Redraw(true), HResultOfError(383));
}

TEST_F(ToolTipTest, LosingTheApplicationWhileFocusedReportsIt) {
  rig_.host.activateWindow();
  QApplication::setActiveWindow(&rig_.host);
  box_->setFocus();
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(sink_->events, std::vector<std::string>{"AppLostFocus"});
  box_->clearFocus();
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(sink_->events.size(), 1u);
  Variant related(int32_t(7));
  tip_->put_RelatedControl(related);
  Variant back;
  tip_->get_RelatedControl(&back);
  EXPECT_EQ(back, related);
}

TEST_F(ToolTipTest, GrabOfAComposedTip) {
  tip_->put_Redraw(false);
  tip_->put_FontBold(Variant(true));
  tip_->AddText("Upper range value\n", Variant());
  tip_->put_FontBold(Variant(false));
  tip_->put_ParagraphIndent(Variant(int32_t(150)));
  tip_->AddText("Range 0 ... 100 mbar", Variant());
  tip_->put_Redraw(true);
  EXPECT_FALSE(kv::gui::test::GrabPng(host_->Widget(), "brvtooltip-composed").empty());
}

}  // namespace
