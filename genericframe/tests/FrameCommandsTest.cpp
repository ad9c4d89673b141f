// The frame's command table.

#include <gtest/gtest.h>

#include "genericframe/FrameCommands.h"

namespace {

using namespace kv::gframe;

// Compares all four fields ClassifyCommand returns, because none identifies a command alone:
// result 0 is shared by the toggles, the navigation steps and NotHandled, and direction 0 by
// Previous, First and Home.
TEST(FrameCommands, Table) {
  struct Case {
    int32_t id;
    CommandAction action;
    int32_t result;
    NavigationTarget target;
    int32_t direction;
  };
  using A = CommandAction;
  using T = NavigationTarget;
  // Two ids may share one action, as 32771 and 32772 both give ToggleTree. The last two rows cover
  // unknown ids: 32768 sits right below 32769, yet gives NotHandled with 0 instead of Nothing with
  // 1.
  const Case cases[] = {
      {1024, A::CallFunction, 1, T::None, 0},
      {1228, A::CallFunction, 1, T::None, 0},
      {1225, A::ShowModule, 1, T::None, 0},
      {1226, A::SetLanguage, 1, T::None, 0},
      {1236, A::SetLanguage, 1, T::None, 0},
      {1238, A::MenuHeight, 0, T::None, 0},
      {32769, A::Nothing, 1, T::None, 0},
      {57607, A::Nothing, 1, T::None, 0},
      {32771, A::ToggleTree, 0, T::None, 0},
      {32772, A::ToggleTree, 0, T::None, 0},
      {32783, A::ToggleHeader, 0, T::None, 0},
      {32784, A::TogglePictures, 0, T::None, 0},
      {32778, A::NavigationStep, 0, T::Previous, 0},
      {32779, A::NavigationStep, 0, T::Last, 1},
      {32780, A::NavigationStep, 0, T::Next, 1},
      {32781, A::NavigationStep, 0, T::First, 0},
      {32782, A::NavigationStep, 0, T::Home, 0},
      {57670, A::DeviceHelp, 1, T::None, 0},
      {32785, A::InterfaceHelp, 1, T::None, 0},
      {32768, A::NotHandled, 0, T::None, 0},
      {0, A::NotHandled, 0, T::None, 0},
  };
  // EXPECT keeps the loop going after a mismatch, and the streamed id names the failing row.
  for (const Case& c : cases) {
    const FrameCommand command = ClassifyCommand(c.id);
    EXPECT_EQ(command.action, c.action) << c.id;
    EXPECT_EQ(command.result, c.result) << c.id;
    EXPECT_EQ(command.target, c.target) << c.id;
    EXPECT_EQ(command.direction, c.direction) << c.id;
  }
}

}  // namespace
