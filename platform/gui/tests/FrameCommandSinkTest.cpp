// The frame's side of the command sink: commands, the language change and the wheel, queued in
// order and dropped when the posting sink is gone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace {

using kv::gui::FrameCommandSink;

// Records the frame's own commands; the controls' commands are of no interest here.
class FrameSide final : public FrameCommandSink {
public:
  std::vector<std::string> calls;
  void ShowModule(const std::string&) override {}
  void SetLanguage(const std::string& code) override { calls.push_back("SetLanguage(" + code + ")"); }
  void CallFunction(const std::string&) override {}
  void Help(int64_t) override {}
  void MenuHeightChanged(int32_t) override {}
  void SaveLastActiveWindow(QWidget*) override {}
  void ActivateChildOf(QWidget*) override {}
  void SetFocusWindow(QWidget*, QWidget*) override {}
  void Navigate(int32_t, int32_t, uint64_t) override {}
  void ExecuteCommand(int32_t id, bool checked) override {
    calls.push_back("ExecuteCommand(" + std::to_string(id) + "," + (checked ? "1" : "0") + ")");
  }
  void MouseWheel(int32_t delta) override { calls.push_back("MouseWheel(" + std::to_string(delta) + ")"); }
};

TEST(FrameCommandSink, FrameCommandsAreQueuedInOrder) {
  kv::VirtualLoop loop;
  FrameSide frame;
  kv::gui::PostingFrameCommandSink posting(frame, loop);
  posting.ExecuteCommand(32783, true);
  std::string language = "de";
  posting.LanguageChanged(language);
  language = "changed";
  posting.MouseWheel(-120);
  posting.ExecuteCommand(FrameCommandSink::kDtmHelpCommand, false);
  EXPECT_TRUE(frame.calls.empty());
  loop.RunPending();
  EXPECT_EQ(frame.calls, (std::vector<std::string>{"ExecuteCommand(32783,1)", "SetLanguage(de)", "MouseWheel(-120)",
                                                   "ExecuteCommand(57670,0)"}));
}

TEST(FrameCommandSink, CallsQueuedForAGoneSinkAreDropped) {
  kv::VirtualLoop loop;
  FrameSide frame;
  {
    kv::gui::PostingFrameCommandSink posting(frame, loop);
    posting.ExecuteCommand(32780, false);
    posting.MouseWheel(120);
  }
  loop.RunPending();
  EXPECT_TRUE(frame.calls.empty());
}

TEST(FrameCommandSink, SinksThatAreNoFrameIgnoreFrameCommands) {
  kv::gui::test::RecordingFrameCommandSink control;
  FrameCommandSink& sink = control;
  sink.ExecuteCommand(32771, true);
  sink.MouseWheel(120);
  EXPECT_TRUE(control.commands.empty());
  sink.LanguageChanged("fr");  // the language change is the same command as 1236
  EXPECT_EQ(control.commands, std::vector<std::string>{"SetLanguage(fr)"});
}

TEST(FrameCommandSink, FrameCommandIds) {
  for (int32_t id : {32769, 32775, 32785, 57607, 57670}) EXPECT_TRUE(FrameCommandSink::IsFrameCommand(id)) << id;
  for (int32_t id : {32768, 32786, 1226, 1546, 57608}) EXPECT_FALSE(FrameCommandSink::IsFrameCommand(id)) << id;
}

}  // namespace
