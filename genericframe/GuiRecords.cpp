/*
 * Fills and tears down the records of the navigation tree. An item gets its icon and value
 * observer kind from its type, its observers can be suspended and resumed as a group, and
 * ReleaseObservers ends their use when the access mode is 0. Copies of an item share callback
 * objects, so releasing one copy also clears the back pointers the others rely on.
 */
#include "genericframe/GuiRecords.h"

#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::gframe {

CGuiNumberedChild CGuiNumberedChild::Make(const std::string& itemId, int32_t moduleNumber, int32_t itemHandle) {
  CGuiNumberedChild child;
  int32_t number = -1;
  child.numbered = kv::dtm::ParseUnderscoreNumber(itemId, &number);
  // The number is taken over only after a successful parse; otherwise it is -1.
  child.number = child.numbered ? number : -1;
  child.itemId = itemId;
  child.moduleNumber = moduleNumber;
  child.itemHandle = itemHandle;
  return child;
}

CGuiTreeItem::CGuiTreeItem(std::string itemId, int32_t parentHandle)
    : itemId(std::move(itemId)), parentHandle(parentHandle) {}

void CGuiTreeItem::SetType(int32_t newType) {
  using namespace kv::guixml;
  type = newType;
  // An icon set beforehand also keeps the value observer kind as it is; only the type is stored.
  if (iconId != -1) return;
  struct Choice {
    int32_t type, icon, kind;
  };
  static constexpr Choice kChoices[] = {
      {ITEM_ROOTMENU, ICON_ROOTMENU, 12}, {ITEM_MENU, ICON_MENU, 12},    {ITEM_VARIABLE, ICON_VARIABLE, 1},
      {ITEM_METHOD, ICON_METHOD, 1},      {ITEM_MODULE, ICON_METHOD, 1}, {ITEM_EDITDISPLAY, ICON_EDITDISPLAY, 12},
  };
  // A type not in the table keeps icon -1 and gets kind 1, so a later SetType can still choose an
  // icon. ITEM_MENU, for example, gets ICON_MENU and kind 12.
  int32_t kind = 1;
  for (const Choice& c : kChoices)
    if (c.type == newType) {
      iconId = c.icon;
      kind = c.kind;
    }
  value.object.SetObserverKind(kind);
}

void CGuiTreeItem::SuspendObservers(int32_t /*accessMode*/) {
  for (kv::dtm::CTreeDtmObject* o : {&icon.object, &displayValidity.object, &condEnum.object, &value.object,
                                     &unit.object, &validity.object, &menu.object, &labelRef.object})
    kv::IgnoreFailed(o->SuspendObservers(), "SuspendObservers");
}

void CGuiTreeItem::ResumeObservers(int32_t accessMode) {
  for (kv::dtm::CTreeDtmObject* o : {&icon.object, &displayValidity.object, &value.object, &unit.object,
                                     &validity.object, &menu.object, &labelRef.object, &condEnum.object})
    kv::IgnoreFailed(o->ResumeObserver(accessMode), "ResumeObserver");
}

namespace {
template <class Callback>
void LetGo(kv::ComPtr<Callback>& callback) {
  // The back pointer is cleared before the reference is dropped, because the callback may live on
  // through another reference and must not call into the navigation control any more.
  if (callback) kv::IgnoreFailed(callback->SetNavCtrlPtr(nullptr), "SetNavCtrlPtr");
  callback.Reset();
}
}  // namespace

void CGuiTreeItem::ReleaseObservers(int32_t accessMode) {
  SuspendObservers(accessMode);
  // With any other access mode the observers stay attached and the callbacks are kept, so
  // ResumeObservers can still bring them back.
  if (accessMode != 0) return;
  for (kv::dtm::CTreeDtmObject* o : {&icon.object, &displayValidity.object, &condEnum.object, &value.object,
                                     &unit.object, &validity.object, &menu.object, &labelRef.object})
    kv::IgnoreFailed(o->DetachObservers(), "DetachObservers");
  // The label callback holds two back pointers, the module and the navigation control, and both
  // are cleared before it is let go.
  if (labelCallback) {
    kv::IgnoreFailed(labelCallback->SetLabelModule(nullptr), "SetLabelModule");
    kv::IgnoreFailed(labelCallback->SetNavCtrlPtr(nullptr), "SetNavCtrlPtr");
    labelCallback.Reset();
  }
  LetGo(icon.callback);
  LetGo(displayValidity.callback);
  // This callback's back pointer has a different setter, so LetGo does not fit it.
  if (condEnum.callback) kv::IgnoreFailed(condEnum.callback->SetOCBGuiPtr(nullptr), "SetOCBGuiPtr");
  condEnum.callback.Reset();
  LetGo(value.callback);
  LetGo(unit.callback);
  LetGo(validity.callback);
  LetGo(menu.callback);
  LetGo(labelRef.callback);
  for (auto& id : objectIds) id.Reset();
}

}  // namespace kv::gframe
