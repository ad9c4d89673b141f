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

using FrameSide = kv::gui::test::RecordingFrameWindow;

TEST(FrameCommandSink, FrameCommandsAreQueuedInOrder) {
  kv::VirtualLoop loop;
  FrameSide frame;
  kv::gui::PostingFrameCommandSink posting(frame, loop);
  posting.ExecuteCommand(32783, true);
  std::string language = "de";
  posting.LanguageChanged(language);
  // Overwritten while the call is still queued. The "de" expected below shows that the queued call
  // holds its own copy of the text.
  language = "changed";
  posting.MouseWheel(-120);
  posting.ExecuteCommand(FrameCommandSink::kDtmHelpCommand, false);
  EXPECT_TRUE(frame.commands.empty());
  loop.RunPending();
  // LanguageChanged reaches the frame as SetLanguage, in its place between the two neighbours. The
  // flags true and false are recorded as 1 and 0.
  EXPECT_EQ(frame.commands, (std::vector<std::string>{"ExecuteCommand(32783,1)", "SetLanguage(de)", "MouseWheel(-120)",
                                                      "ExecuteCommand(57670,0)"}));
}

TEST(FrameCommandSink, CallsQueuedForAGoneSinkAreDropped) {
  kv::VirtualLoop loop;
  FrameSide frame;
  {
    // Lives only in this inner block, so it is destroyed with two calls still queued, while the
    // frame and the loop outlive it.
    kv::gui::PostingFrameCommandSink posting(frame, loop);
    posting.ExecuteCommand(32780, false);
    posting.MouseWheel(120);
  }
  loop.RunPending();
  EXPECT_TRUE(frame.commands.empty());
}

TEST(FrameCommandSink, SinksThatAreNoFrameIgnoreFrameCommands) {
  kv::gui::test::RecordingFrameCommandSink control;
  // The recorder overrides neither ExecuteCommand nor MouseWheel, so these calls run the defaults
  // of the base class.
  FrameCommandSink& sink = control;
  sink.ExecuteCommand(32771, true);
  sink.MouseWheel(120);
  EXPECT_TRUE(control.commands.empty());
  sink.LanguageChanged("fr");  // the language change is the same command as 1236
  EXPECT_EQ(control.commands, std::vector<std::string>{"SetLanguage(fr)"});
}

TEST(FrameCommandSink, FrameCommandIds) {
  // Both edges of the range are probed: 32769 and 32785 belong to it, 32768 and 32786 do not.
  for (int32_t id : {32769, 32775, 32785, 57607, 57670}) EXPECT_TRUE(FrameCommandSink::IsFrameCommand(id)) << id;
  for (int32_t id : {32768, 32786, 1226, 1546, 57608}) EXPECT_FALSE(FrameCommandSink::IsFrameCommand(id)) << id;
}

}  // namespace
