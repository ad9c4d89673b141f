#pragma once
// The frame's commands (menu bar, tool bars, navigation bar) and what each one does, with the
// result its handler answers.

#include <cstdint>

namespace kv::gframe {

enum class CommandAction {
  NotHandled,
  ShowModule,      // 1225: a temporary module item with the text as its id
  SetLanguage,     // 1226, 1236
  CallFunction,    // 1024, 1228: RequestModule of the text
  MenuHeight,      // 1238
  Nothing,         // 32769, 57607
  ToggleTree,      // 32771, 32772
  ToggleHeader,    // 32783
  TogglePictures,  // 32784
  NavigationStep,  // 32778 to 32782
  DeviceHelp,      // 57670
  InterfaceHelp,   // 32785
};

// Which target of the active item's display navigation a step goes to.
enum class NavigationTarget { None, Home, First, Previous, Next, Last };

struct FrameCommand {
  CommandAction action = CommandAction::NotHandled;
  int32_t result = 0;  // the handler's answer (a step answers 1 once the tree selected its target)
  NavigationTarget target = NavigationTarget::None;
  int32_t direction = 0;  // for SelectTreeItem: 1 forwards, 0 backwards
};

FrameCommand ClassifyCommand(int32_t id);

}  // namespace kv::gframe
