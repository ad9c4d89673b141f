#pragma once
// The page builder of the standard parameter page: rows made and refreshed from model items,
// menu and edit-display pages, beginning, committing and leaving an edit through the processing
// engine, actions and item help. Errors raise BRVError; the page's handlers decide which to end.

#include <cstdint>
#include <functional>
#include <string>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "paramcontrols/PageControls.h"
#include "platform/com/ComBase.h"
#include "platform/loop/FiberQueue.h"

struct IBRVEdit;
struct IGUICtrl;

namespace kv::stdpages {

inline constexpr auto kOnline = static_cast<i_enumDDAccessType>(0);
inline constexpr auto kOffline = static_cast<i_enumDDAccessType>(1);
inline constexpr auto kAccessUnknown = static_cast<i_enumDDAccessType>(-1);

// A row together with the page that holds it (rows do not name their page).
struct RowRef {
  kv::ComPtr<IUnknown> row;
  kv::ComPtr<IBRVDisplay> page;
  explicit operator bool() const { return row != nullptr; }
  void Reset() {
    row = nullptr;
    page = nullptr;
  }
};

// Who a row is refreshed for: the page control (its IsOnline) and whether the pages' data set is
// locked (every refreshed row is then read-only).
struct RowScope {
  IGUICtrl* pageControl = nullptr;
  bool dataSetLocked = false;
  IDDContext* onlineContext = nullptr;  // the context of an online page (ShownUnit)
};

// What a page's edit routines share: the context, the active row (the edit in progress, owned by
// the page control), the row whose commit or leave runs, and the page's current access.
struct EditSession {
  kv::ComPtr<IDDContext> context;
  RowRef activeRow;
  RowRef rowInProgress;
  i_enumDDAccessType access = kAccessUnknown;
  IUnknown* owner = nullptr;  // the page: held by each piece of device work while it runs
  kv::FiberQueue deviceWork;  // the page's device work, off the thread's stack and in call order
  kv::ComPtr<IDDProcessingModel> Model() const;
};

// Runs a page's device work (a menu's start, the page's own reads and writes) on a fiber, one
// piece at a time in call order, so that its waits for the device never nest under the page's
// caller (a frame waiting nested on the DTM would hold them until its own time-out). The piece
// holds the page while it runs; a failure it raises before this call returns reaches the caller,
// a later one is traced (the page learns the outcome from the objects the model shows).
void RunOffThreadStack(EditSession& session, std::function<void()> work);

// ---- rows

// Makes the row show the item (page: the row's page, null for the message box; menuItem: the
// entry the item is shown through, or null).
void UpdateItemRow(IUnknown* row, ICDDObject* item, IBRVDisplay* page, const RowScope& scope, ICDDMenuItem* menuItem,
                   bool force);
void ShowVariableValue(IUnknown* row, IBRVEdit* edit, ICDDVariable* variable, ICDDCommonVariant* value,
                       ICDDObject* previous);
bool IsHexDisplayFormat(ICDDVariable* variable);
std::string CleanLabel(const std::string& text);
void SetRangeRule(IBRVEdit* edit, ICDDVariable* variable);
void SetStateToolTip(IUnknown* row);

// ---- pages

void BuildMenuPage(IBRVDisplayStack* stack, ICDDMenu* menu, const RowScope& scope);
void BuildEditDisplayPage(IBRVDisplayStack* stack, ICDDEditDisplay* editDisplay, const RowScope& scope);
void UpdateMenuPage(IBRVDisplayStack* stack, ICDDMenu* menu, const RowScope& scope);
void ShowObjectOnPages(i_enumDDAccessType access, IBRVDisplayStack* stack, ICDDObject* object, const RowScope& scope,
                       bool force);

// ---- editing

void BeginEdit(EditSession& session, IBRVDisplayStack* stack, int32_t pageIndex, int32_t itemIndex);
void EndEdit(EditSession& session);
void HandleWriteAsOne(EditSession& session, IBRVDisplay* page, IUnknown* row, bool entering, i_enumDDAccessType access);
std::string GetItemKey(IBRVDisplay* page, IUnknown* row);
int32_t FindItemByKey(IBRVDisplay* page, const std::string& key);
kv::ComPtr<IUnknown> GetItemByKey(IBRVDisplay* page, const std::string& key);
kv::ComPtr<IUnknown> FirstValidItem(IBRVDisplay* page);
int32_t GetItemIndex(ICDDObject* container, ICDDObject* item);
// The editor's value written back into the row's item object.
void ReadControlValue(IUnknown* row);
void CommitEdit(EditSession& session, i_enumDDAccessType commitAccess);
void ClosePage(EditSession& session, IBRVDisplayStack* stack, int32_t pageIndex, bool cancel);

// ---- actions and help

void StartAction(EditSession& session, IBRVDisplayStack* stack, int32_t pageIndex, int32_t itemIndex);
void ParameterChanged(IBRVDisplayStack* stack, int32_t pageIndex, int32_t itemIndex);
void ShowItemHelp(IBRVDisplayStack* stack, int32_t pageIndex, int32_t itemIndex);

}  // namespace kv::stdpages
