/*
 * Tracks one edit at a time and returns the events for the caller to raise, holding back an end
 * while a tool tip is shown.
 */
#include "paramcontrols/EditHold.h"

namespace kv::brv {

std::vector<EditHold::Event> EditHold::Start(int32_t item) {
  std::vector<Event> events;
  // Starting item 2 while item 1 is edited yields end 1, start 2; under a tool tip it yields
  // neither.
  if (editing_ && item_ != item) events = End(item_, heldChanged_);
  if (toolTipShown_ || editing_) return events;
  editing_ = true;
  item_ = item;
  heldChanged_ = false;
  events.push_back({true, item, false});
  return events;
}

std::vector<EditHold::Event> EditHold::End(int32_t item, bool changed) {
  if (item != item_) return {};
  if (toolTipShown_) {
    heldChanged_ = changed;
    return {};
  }
  editing_ = false;
  return {{false, item, changed}};
}

std::vector<EditHold::Event> EditHold::DeliverHeld() {
  toolTipShown_ = false;
  if (!editing_) return {};
  return End(item_, heldChanged_);
}

}  // namespace kv::brv
