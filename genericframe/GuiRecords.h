#pragma once
// The presentation model's records: one CGuiModuleInfo per navigation module, holding one
// CGuiTreeItem per tree item with the DTM objects and callback objects that keep it current,
// its display navigation and the numbered rows of its menu.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "displaycontrols/dtmobjects/DtmObject.h"
#include "genericframe/FrameCallbacks.h"

namespace kv::gframe {

class CGuiDisplayNav {
public:
  explicit CGuiDisplayNav(std::string displayId = {}) : displayId(std::move(displayId)) {}
  bool HasHome() const { return Has(home); }
  bool HasFirst() const { return Has(first); }
  bool HasPrevious() const { return Has(previous); }
  bool HasNext() const { return Has(next); }
  bool HasLast() const { return Has(last); }
  bool IsLoaded() const { return loaded; }

  std::string displayId;
  std::optional<std::string> home, first, previous, next, last;
  bool loaded = false;

private:
  static bool Has(const std::optional<std::string>& t) { return t && !t->empty(); }
};

// One row of an item's menu: numbered when its id is "__" followed by digits.
struct CGuiNumberedChild {
  static CGuiNumberedChild Make(const std::string& itemId, int32_t moduleNumber, int32_t itemHandle);
  bool numbered = false;
  int32_t number = -1;
  std::string itemId;
  int32_t moduleNumber = -1;
  int32_t itemHandle = -1;  // -1: the row got no tree item
};

// A DTM object and the callback object it delivers to.
template <class Callback>
struct ObserverPair {
  explicit ObserverPair(int32_t kind) : object(kind) {}
  kv::dtm::CTreeDtmObject object;
  kv::ComPtr<Callback> callback;
};

class CGuiTreeItem {
public:
  CGuiTreeItem(std::string itemId, int32_t parentHandle);
  // Copies share the callback objects and object ids (one more reference each).
  CGuiTreeItem(const CGuiTreeItem&) = default;
  CGuiTreeItem& operator=(const CGuiTreeItem&) = default;

  // Stores the type; an item without icon (-1) gets the type's icon and value observer kind.
  void SetType(int32_t type);
  // Disables every observer, remembering what was enabled (the access mode is not looked at).
  void SuspendObservers(int32_t accessMode);
  void ResumeObservers(int32_t accessMode);
  // Suspends; with access mode 0 also detaches every observer and lets go of the callbacks and ids.
  void ReleaseObservers(int32_t accessMode);

  std::string itemId;
  int32_t iconId = -1;
  int32_t parentHandle;
  bool conditionalLabel = false;
  int32_t conditionalAttribute = 0;
  bool observersAttached = false;
  int32_t rowIndex = -1;
  int32_t type = 0;
  std::array<kv::ComPtr<ISDKDDObjectID>, 2> objectIds;
  bool menuObject = false;
  ObserverPair<IVQObserverCallbackGui> value{1};
  ObserverPair<IVQUnitCallback> unit{15};
  ObserverPair<IVQValidityCallback> validity{5};
  ObserverPair<IVQMenuCallback> menu{12};
  ObserverPair<IVQLabelRefCallback> labelRef{11};
  ObserverPair<IVQCondEnumCallback> condEnum{9};
  ObserverPair<IVQIconCallback> icon{22};  // never notifies: no object observer offers kind 22
  kv::ComPtr<IVQLabelCallback> labelCallback;
  std::optional<std::vector<CGuiNumberedChild>> numberedChildren;
  std::string displayValidityId;
  ObserverPair<IVQValidityCallback> displayValidity{5};  // notifies with callback id 1
  bool displayValid = true;
  CGuiDisplayNav displayNav;
};

class CGuiModuleInfo {
public:
  explicit CGuiModuleInfo(std::string moduleId) : moduleId(std::move(moduleId)) {}

  std::string moduleId;
  std::string iconPath;
  std::string treeIconPath;
  int32_t imageListId = 0;
  uint32_t maskColour = 0x808000;
  std::map<int32_t, CGuiTreeItem> items;
  std::map<std::string, int32_t> itemIdIndex;     // the last item of an id
  std::map<std::string, int32_t> displayIdIndex;  // the first item of a display id
  std::string name;
};

}  // namespace kv::gframe
