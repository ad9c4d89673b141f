#pragma once
// The device's menu context kept in step with the tree: the menus from the outermost down to
// the innermost selected one are entered (the DD processing starts their menu objects), and
// left again, innermost first, up to the menu that the next selection shares with them.

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/com/ComBase.h"

struct ISDKDDProcessing;
struct ISDKManager;

namespace kv::gframe {

class CGuiTreeItem;

// A tree item by (module number, item handle); null when there is none.
using TreeItemLookup = std::function<CGuiTreeItem*(int32_t module, int32_t handle)>;

inline constexpr int32_t kItemRootMenu = 1;
inline constexpr int32_t kItemMenu = 2;
inline constexpr int32_t kItemModule = 5;

class MenuChain {
public:
  explicit MenuChain(TreeItemLookup lookup);
  ~MenuChain();

  void SetServices(ISDKDDProcessing* processing, ISDKManager* manager);
  void SetAccessMode(int32_t accessMode) { accessMode_ = accessMode; }
  int32_t AccessMode() const { return accessMode_; }
  std::pair<int32_t, int32_t> Current() const { return current_; }

  // Leaves the current chain up to stop, then enters the chain of item (handle ≥ 0, a menu);
  // 1 without DD processing, else 0.
  int32_t ActivateMenu(CGuiTreeItem* item, int32_t module, int32_t handle, int32_t stop);
  // Leaves and re-enters the current chain under the new access mode; 1 without DD processing.
  int32_t ChangeMenuAccess(int32_t accessMode);
  // The menu context of a tree selection; false when the item or one of its parents is missing.
  bool Select(int32_t module, int32_t handle);
  void EnterMenuObjects(CGuiTreeItem& item, int32_t module, int32_t handle, int32_t stop);
  void ExitMenuObjects(CGuiTreeItem& item, int32_t module, int32_t handle, int32_t stop);

private:
  static bool IsMenu(const CGuiTreeItem& item);

  TreeItemLookup lookup_;
  kv::ComPtr<ISDKDDProcessing> processing_;
  kv::ComPtr<ISDKManager> manager_;
  int32_t accessMode_ = 0;
  std::pair<int32_t, int32_t> current_{-1, -1};
};

}  // namespace kv::gframe
