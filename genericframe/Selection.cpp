/*
 * Keeps repeated tree selections from being processed twice, and moves a menu selection past
 * invalid displays by probing consecutive handles.
 */
#include "genericframe/Selection.h"

#include "genericframe/GuiRecords.h"

namespace kv::gframe {

bool SelectionFilter::Accept(int32_t module, int32_t handle) {
  // Returning here leaves the last pair and both flags untouched for later.
  if (languageBusy_) return false;
  if (std::make_pair(module, handle) == last_ && !statusChanged_ && !treeChanged_) return false;
  last_ = {module, handle};
  statusChanged_ = false;
  treeChanged_ = false;
  return true;
}

int32_t RedirectOverInvalid(const TreeItemLookup& lookup, int32_t module, int32_t handle) {
  if (handle < 0) return handle;
  const CGuiTreeItem* item = lookup(module, handle);
  if (!item || item->type != kItemMenu) return handle;
  int32_t passed = 0;
  // With menu 5, invalid 6 and valid display 7, the result is 7; if 6 is valid, 5 stays.
  for (int32_t next = handle + 1; next > handle; ++next) {
    const CGuiTreeItem* following = lookup(module, next);
    if (!following) return handle;
    const bool menu = following->type == kItemMenu;
    if (!menu && !following->displayValid) {
      ++passed;
      continue;
    }
    return !menu && passed > 0 ? next : handle;
  }
  return handle;
}

}  // namespace kv::gframe
