/*
 * Works out which menus to leave and enter when the tree selection changes, and makes those calls
 * on the DD processing. Select climbs the parents to find the innermost menu and the nearest item
 * already entered; ActivateMenu then leaves the old branch and enters the new one. The state
 * between calls is current_ plus the menuObject flag on the tree items. Without DD processing from
 * SetServices no menu is started or left.
 */
#include "genericframe/MenuChain.h"

#include <vector>

#include "genericframe/GuiRecords.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/trace/Discard.h"

namespace kv::gframe {

MenuChain::MenuChain(TreeItemLookup lookup) : lookup_(std::move(lookup)) {}
MenuChain::~MenuChain() = default;

void MenuChain::SetServices(ISDKDDProcessing* processing, ISDKManager* manager) {
  processing_ = processing;
  manager_ = manager;
}

bool MenuChain::IsMenu(const CGuiTreeItem& item) { return item.type == kItemRootMenu || item.type == kItemMenu; }

void MenuChain::ExitMenuObjects(CGuiTreeItem& item, int32_t module, int32_t /*handle*/, int32_t stop) {
  item.menuObject = false;
  if (!processing_) return;
  // Innermost first: the item, then its parents up to stop.
  CGuiTreeItem* at = &item;
  // The guard ends the climb if the parent handles form a loop.
  for (int32_t guard = 0; at && guard < 4096; ++guard) {
    at->menuObject = false;
    if (ISDKDDObjectID* id = at->objectIds[accessMode_ & 1].Get())
      kv::IgnoreFailed(processing_->ExitMenu(id, nullptr), "ExitMenu");
    const int32_t parent = at->parentHandle;
    if (parent < 0 || parent == stop) break;
    at = lookup_(module, parent);
  }
}

void MenuChain::EnterMenuObjects(CGuiTreeItem& item, int32_t module, int32_t handle, int32_t stop) {
  if (!processing_) return;
  // Outermost first: collect the chain up to stop, then enter it from the top.
  std::vector<CGuiTreeItem*> chain{&item};
  for (CGuiTreeItem* at = &item; chain.size() < 4096;) {
    const int32_t parent = at->parentHandle;
    if (parent < 0 || parent == stop) break;
    at = lookup_(module, parent);
    if (!at) break;
    chain.push_back(at);
  }
  kv::Discard(handle);
  // Ids are fetched anew for the access mode on each entry, but a menu whose flag is set isn't
  // started again. So a chain that runs past an entered menu does no harm.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    CGuiTreeItem& entry = **it;
    if (!manager_) continue;
    auto& slot = entry.objectIds[accessMode_ & 1];
    slot.Reset();
    kv::IgnoreFailed(manager_->GetObjectID(accessMode_ == 0 ? 1 : 0, entry.itemId, slot.ReleaseAndGetAddressOf()),
                     "GetObjectID");
    if (!slot) {
      entry.menuObject = false;
    } else if (!entry.menuObject) {
      kv::IgnoreFailed(processing_->StartMenu(slot.Get(), nullptr), "StartMenu");
      entry.menuObject = true;
    }
  }
}

int32_t MenuChain::ActivateMenu(CGuiTreeItem* item, int32_t module, int32_t handle, int32_t stop) {
  if (!processing_) return 1;
  // When stop is the current menu itself, the selection lies inside it and nothing is left.
  if (current_.second >= 0 && current_.second != stop) {
    CGuiTreeItem* old = lookup_(current_.first, current_.second);
    if (old && IsMenu(*old)) ExitMenuObjects(*old, current_.first, current_.second, stop);
  }
  if (handle >= 0) {
    if (!item) return 0;
    if (IsMenu(*item)) {
      EnterMenuObjects(*item, module, handle, stop);
      current_ = {module, handle};
      return 0;
    }
  }
  current_ = {-1, -1};
  return 0;
}

int32_t MenuChain::ChangeMenuAccess(int32_t accessMode) {
  if (processing_ && current_.second >= 0) {
    if (CGuiTreeItem* item = lookup_(current_.first, current_.second); item && IsMenu(*item)) {
      // Leave before switching the mode: the exit takes its ids from the slot of accessMode_, so
      // the old mode must still be set.
      ExitMenuObjects(*item, current_.first, current_.second, -1);
      accessMode_ = accessMode;
      EnterMenuObjects(*item, current_.first, current_.second, -1);
    }
  }
  accessMode_ = accessMode;
  return processing_ ? 0 : 1;
}

bool MenuChain::Select(int32_t module, int32_t handle) {
  if (handle < 0) {
    ActivateMenu(nullptr, module, handle, -1);
    return true;
  }
  CGuiTreeItem* item = lookup_(module, handle);
  if (!item) return false;
  if (item->type == kItemModule) {
    ActivateMenu(nullptr, -1, -1, -1);
    return true;
  }
  // Example: menus 1 > 2 > 3 are entered and 4, also under 2, is selected. The climb gives menu 4
  // and stop 2, so 3 is left, 4 is started, and 1 and 2 stay untouched.
  int32_t stop = -1;
  CGuiTreeItem* menu = nullptr;
  int32_t menuHandle = -1;
  CGuiTreeItem* at = item;
  int32_t atHandle = handle;
  for (int32_t guard = 0; guard < 4096; ++guard) {
    if (stop < 0 && at->menuObject) stop = atHandle;
    if (!menu && IsMenu(*at)) {
      menu = at;
      menuHandle = atHandle;
    }
    if (at->parentHandle < 0) break;
    atHandle = at->parentHandle;
    at = lookup_(module, atHandle);
    if (!at) return false;
  }
  // No menu above the item: the topmost item is passed on, which ActivateMenu doesn't enter, so
  // current_ is cleared.
  if (!menu) {
    menu = at;
    menuHandle = atHandle;
  }
  ActivateMenu(menu, module, menuHandle, stop);
  return true;
}

}  // namespace kv::gframe
