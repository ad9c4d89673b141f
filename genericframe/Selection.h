#pragma once
// Which tree selections the frame acts on, and where a menu's selection goes when the displays
// right below it were reported invalid.

#include <cstdint>
#include <utility>

#include "genericframe/MenuChain.h"

namespace kv::gframe {

// A repeated selection of the same item is dropped unless the connection status or the tree
// changed since; nothing is processed while a language change relabels the tree.
class SelectionFilter {
public:
  // True when the selection is to be processed (and becomes the last one).
  bool Accept(int32_t module, int32_t handle);
  void StatusChanged() { statusChanged_ = true; }
  void TreeChanged() { treeChanged_ = true; }
  void SetLanguageBusy(bool busy) { languageBusy_ = busy; }
  std::pair<int32_t, int32_t> Last() const { return last_; }

private:
  std::pair<int32_t, int32_t> last_{-1, -1};
  bool statusChanged_ = true;
  bool treeChanged_ = true;
  bool languageBusy_ = false;
};

// A menu item followed by items whose displays are invalid: the first following valid
// non-menu item, when at least one was passed over; otherwise the handle itself.
int32_t RedirectOverInvalid(const TreeItemLookup& lookup, int32_t module, int32_t handle);

}  // namespace kv::gframe
