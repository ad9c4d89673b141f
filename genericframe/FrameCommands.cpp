/*
 * Looks up a command id in a fixed table and returns what the frame does for it and what its
 * handler answers.
 */
#include "genericframe/FrameCommands.h"

namespace kv::gframe {

namespace {

struct Row {
  int32_t id;
  FrameCommand command;
};

// Rows that name no target leave it at None and the direction at 0. Id 32779, for one, gives a
// step to Last with direction 1 and result 0.
constexpr Row kCommands[] = {
    {1024, {CommandAction::CallFunction, 1}},
    {1225, {CommandAction::ShowModule, 1}},
    {1226, {CommandAction::SetLanguage, 1}},
    {1236, {CommandAction::SetLanguage, 1}},
    {1228, {CommandAction::CallFunction, 1}},
    {1238, {CommandAction::MenuHeight, 0}},
    {32769, {CommandAction::Nothing, 1}},
    {57607, {CommandAction::Nothing, 1}},
    {32771, {CommandAction::ToggleTree, 0}},
    {32772, {CommandAction::ToggleTree, 0}},
    {32783, {CommandAction::ToggleHeader, 0}},
    {32784, {CommandAction::TogglePictures, 0}},
    {32778, {CommandAction::NavigationStep, 0, NavigationTarget::Previous, 0}},
    {32779, {CommandAction::NavigationStep, 0, NavigationTarget::Last, 1}},
    {32780, {CommandAction::NavigationStep, 0, NavigationTarget::Next, 1}},
    {32781, {CommandAction::NavigationStep, 0, NavigationTarget::First, 0}},
    {32782, {CommandAction::NavigationStep, 0, NavigationTarget::Home, 0}},
    {57670, {CommandAction::DeviceHelp, 1}},
    {32785, {CommandAction::InterfaceHelp, 1}},
};

}  // namespace

FrameCommand ClassifyCommand(int32_t id) {
  for (const Row& row : kCommands)
    if (row.id == id) return row.command;
  // An id without a row yields the default command: NotHandled with result 0.
  return {};
}

}  // namespace kv::gframe
