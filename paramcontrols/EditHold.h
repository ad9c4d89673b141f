#pragma once
// The page's bookkeeping of the edit in progress: a row's start and end of edit become the
// page's ParameterStartEdit and ParameterEndEdit, except that while a tool tip is shown (it has
// taken the focus from the row) an end of edit is held and delivered later.

#include <cstdint>
#include <vector>

namespace kv::brv {

class EditHold {
public:
  struct Event {
    bool start;    // ParameterStartEdit, else ParameterEndEdit
    int32_t item;  // 1-based item index
    bool changed;  // ParameterEndEdit: the row's ValueChanged
    friend bool operator==(const Event&, const Event&) = default;
  };

  // The events to raise, in order, for a row's StartEdit and EndEdit.
  std::vector<Event> Start(int32_t item);
  std::vector<Event> End(int32_t item, bool changed);
  // The application lost the focus while a tool tip was shown: the held end is delivered.
  std::vector<Event> DeliverHeld();
  void SetToolTipShown(bool shown) { toolTipShown_ = shown; }
  bool Editing() const { return editing_; }
  int32_t Item() const { return item_; }

private:
  bool editing_ = false;
  int32_t item_ = 0;
  bool heldChanged_ = false;
  bool toolTipShown_ = false;
};

}  // namespace kv::brv
