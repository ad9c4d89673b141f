// Menu and edit-display editing of the processing model: a user interface starts a menu or an edit
// display, enters one item after another, executes (commits) and exits it, and finally exits the
// menu or edit display. The item being edited is kept in the entered-object record, which ends an
// open edit when another item is entered.

#include <memory>
#include <vector>

#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

// Hands a new object to a menu or edit-display item; a refused object is deleted.
template <typename Item>
void GiveObject(Item& item, CDDObject* object) {
  // Ownership is held here until setObject has returned, so an exception thrown by it still
  // deletes the object.
  std::unique_ptr<CDDObject> owned(object);
  // A null object leaves the item as it is. Callers can therefore pass the result of a read
  // straight in, and the item keeps its present object if the read delivered nothing.
  if (!owned) return;
  item.setObject(owned.get());
  // From here on the item owns the object; without the release it would be deleted twice.
  owned.release();
}

// A menu in the set of menus being recalculated for the lifetime of the guard.
class RecalculationGuard {
public:
  // Keeps the ID rather than a pointer to the definition, so removal does not depend on the
  // definition still existing.
  RecalculationGuard(CDDDefinitionSet& set, const CDDDefinition& menu) : m_Set(set), m_Id(menu.getID()) {
    m_Set.Insert(menu);
  }
  // Runs on every way out of the scope, exceptions included. An ID left in the set would keep
  // RecalcMenuIfChanged from ever updating that menu again.
  ~RecalculationGuard() { m_Set.Remove(m_Id); }
  // A copy would remove the ID when it is destroyed, while the original guard still counts on it
  // being in the set.
  RecalculationGuard(const RecalculationGuard&) = delete;
  RecalculationGuard& operator=(const RecalculationGuard&) = delete;

private:
  // Held by reference, so the set must outlive the guard.
  CDDDefinitionSet& m_Set;
  int32_t m_Id;
};

}  // namespace

// Reports a mismatch between the executed and the entered item as a runtime error. It is a side
// channel: the caller has already decided to refuse the call, so neither fetching the tracer nor
// writing to it may throw out of here.
void CProcessingModel::TraceNotEnteredElement(const char* operation, const CDDObject* executed,
                                              const CDDObject* entered) {
  IBRVTracer* tracer = nullptr;
  try {
    tracer = m_EngineContext ? m_EngineContext->GetTracer() : nullptr;
  } catch (...) {
    TraceCaughtFailure();
    tracer = nullptr;
  }
  if (!tracer) return;
  CStrPP source(kDdEngineErrorSource);
  if (operation) source << ": CProcesingModel::" << operation;
  CStrPP text("The executed item \"");
  // Either object may be null, because IsExecutedElement passes on what it was given; a null one
  // appears as an empty name between the quotes.
  text << (executed ? executed->getDefinitionName() : CStrPP()) << "\" is not the active item \""
       << (entered ? entered->getDefinitionName() : CStrPP()) << "\"!";
  try {
    tracer->RuntimeError(static_cast<int32_t>(DD_ENGINE_E_NOT_ENTERED_ELEMENT), source, text);
  } catch (...) {
    // Tracer errors are swallowed.
    kv::IgnoreFailure();
  }
}

// Common start of the execute and exit methods. It traces the inputs and looks the container up in
// the entered-object record. The index goes in by reference and may come back changed; callers
// treat a negative one as "no longer in the container". The result may point into copy, so the
// caller must keep copy alive as long as it uses the result.
CDDObject* CProcessingModel::FindEnteredElement(CTraceScope& trace, int32_t access, const char* containerLabel,
                                                CDDObject* container, int32_t& index,
                                                std::unique_ptr<CDDObject>& copy) {
  trace.Line("In: Access = ", access);
  trace.Line(containerLabel, container);
  trace.Line("In: Index = ", index);
  CDDObject* entered = container ? m_EnteredObject->FindElement(access, *container, index, copy) : nullptr;
  // On failure the trace is completed here, so callers just return. On success it stays open, and
  // the caller has to write the result and the exit itself.
  if (!entered) {
    trace.Line("Out: result = ", false);
    trace.Exit(1);
  }
  return entered;
}

// Second gate of the execute methods: the object handed in must be the same item as the entered
// one. The null checks come first because IsSameItem needs both objects. The parameter fits lets a
// caller add a condition of its own. A refusal is reported and its trace completed here, so the
// caller only returns false.
bool CProcessingModel::IsExecutedElement(CTraceScope& trace, const char* operation, const CDDObject* executed,
                                         const CDDObject* entered, bool fits) {
  if (entered && executed && entered->IsSameItem(*executed) && fits) return true;
  TraceNotEnteredElement(operation, executed, entered);
  trace.Line("Out: result = ", false);
  trace.Exit(2);
  return false;
}

// ---- menus ------------------------------------------------------------------------------------------

CDDMenu* CProcessingModel::ConstructMenuObjects(int32_t access, CDDDefinition* definition) {
  // Loads the menu by its definition and has the other overload fill in the item objects. The
  // caller owns the returned menu.
  CTraceScope trace(*this, "ConstructMenuObjects(1)");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  std::unique_ptr<CDDMenu> menu(GetMenu(access, definition));
  // The overload returns the pointer it was given, so result and menu name the same object.
  // Ownership stays with the smart pointer until the release below, which covers exceptions on the
  // way.
  CDDMenu* result = ConstructMenuObjects(access, menu.get());
  trace.Line("Out: *pMenu = ", result);
  trace.Exit(1);
  menu.release();
  return result;
}

CDDMenu* CProcessingModel::ConstructMenuObjects(int32_t access, CDDMenu* menu) {
  // Fills the items of an existing menu in place and returns the same pointer; ownership does not
  // change. A null menu, or one without items, passes through untouched.
  CTraceScope trace(*this, "ConstructMenuObjects(2)");
  trace.Line("In: Access = ", access);
  trace.Line("In: *pMenu = ", menu);
  if (menu && menu->getMenuItems()) {
    // The items are loaded with the access of the menu itself, which can differ from the argument;
    // the argument is only traced.
    const int32_t menuAccess = menu->getAccess();
    CCommunicationBridge* bridge = m_EngineContext->GetCommunication();
    for (CDDMenuItem& item : *menu->getMenuItems()) {
      CDDDefinition* itemDefinition = item.getDefinition();
      // Items without a definition keep their place in the list, so indexes still match those used
      // by EnterMenuObject.
      if (!itemDefinition) continue;
      // The getters take a non-const pointer, so they are given a local copy instead of the item's
      // own definition.
      CDDDefinition definition(*itemDefinition);
      switch (definition.getKind()) {
        case i_ddoKVariableDef: GiveObject(item, GetVariable(menuAccess, &definition)); break;
        case i_ddoKMenuDef: GiveObject(item, GetMenu(menuAccess, &definition)); break;
        case i_ddoKEditDisplayDef: GiveObject(item, GetEditDispaly(menuAccess, &definition)); break;
        case i_ddoKMethodDef: {
          // All three conditions must hold. With a null bridge, or one that is not online, an
          // online method in an offline menu is hidden; the same method in an online menu is not.
          // The method object is attached in both cases.
          std::unique_ptr<CDDMethod> method(GetMethod(menuAccess, &definition));
          // An online method cannot run from an offline menu while no device is reached.
          if (method && menuAccess == DD_ACCESS_OFFLINE && method->getAccess() == i_ddmaTOnline &&
              !(bridge && bridge->IsOnline()))
            item.putQualification(ddmiqTHidden, true);
          GiveObject(item, method.release());
          break;
        }
        case i_ddoKArrayDef: {
          // An array needs a second object, the variable describing its type. It is attached
          // before the array is handed over, while this code still owns the array.
          std::unique_ptr<CDDArray> array(GetArray(menuAccess, &definition));
          if (array && array->getType()) {
            CDDDefinition type(*array->getType());
            array->setTypeVariable(GetVariable(menuAccess, &type));
          }
          GiveObject(item, array.release());
          break;
        }
        case i_ddoKRecordDef: GiveObject(item, StartRecord(menuAccess, &definition)); break;
        // Other kinds are left as they are; EnterMenuObject refuses an item that holds no object.
        default: break;
      }
    }
  }
  trace.Line("Out: *pMenu = ", menu);
  trace.Exit(1);
  return menu;
}

void CProcessingModel::InvalidateMenuItems(int32_t access, CDDMenu* menu) {
  // Marks the variables and arrays of a menu as not available in the data set, then shows them
  // again in that state. It works in two passes, with the definitions collected in between.
  CTraceScope trace(*this, "InvalidateMenuItems");
  trace.Line("In: Access = ", access);
  trace.Line("In: *pMenu = ", menu);
  IDataSet& dataSet = DataSetOf(access);
  std::vector<CDDDefinition> invalidated;
  if (menu && menu->getMenuItems()) {
    for (CDDMenuItem& item : *menu->getMenuItems()) {
      const CDDDefinition* definition = item.getcDefinition();
      if (!definition) continue;
      if (definition->getKind() == i_ddoKVariableDef) {
        std::unique_ptr<CDDObject> stored(dataSet.ReadObject(*definition));
        CDDVariable* variable = stored ? stored->CastToVariable() : nullptr;
        if (!variable) continue;
        // Local variables keep their availability and are therefore not shown again either. The
        // class can only be seen on the stored variable, which is why it is read first; arrays
        // skip this test.
        if (variable->HasClass(ddvCLocal)) continue;
      } else if (definition->getKind() != i_ddoKArrayDef) {
        continue;
      }
      dataSet.SetVariableAvailable(false, definition);
      invalidated.push_back(*definition);
    }
  }
  // The display is told only after all items are marked, so a sink that looks at other items
  // during ShowObject finds them unavailable too.
  IBRVGUISink* gui = m_EngineContext->GetGUI();
  for (const CDDDefinition& definition : invalidated) {
    // Read again, because the copy from the first pass was taken before the flag was cleared.
    std::unique_ptr<CDDObject> stored(dataSet.ReadObject(definition));
    if (stored && gui) gui->ShowObject(access, stored.get());
  }
  trace.Exit(1);
}

bool CProcessingModel::MenuItemsChanged(CDDMenu* oldMenu, CDDMenu* newMenu) {
  // Compares two states of a menu by structure and validity: number of items, their definitions in
  // order, and the validity of their objects. Values are not compared, so a variable going from 10
  // to 12 is no change, while one turning from valid to invalid is.
  CTraceScope trace(*this, "MenuItemsChanged");
  trace.Line("In: *pMenu = ", oldMenu);
  trace.Line("In: *pMenu = ", newMenu);
  // Returns whether the object has a validity at all and delivers it through the second parameter.
  // A null object yields false, which the caller counts as a change.
  auto validityOf = [](CDDObject* object, bool& validity) {
    if (!object) return false;
    if (CDDObjectVariable* variable = object->CastToObjectVariable()) {
      validity = variable->getValidity();
      return true;
    }
    if (CDDMenu* menu = object->CastToMenu()) {
      validity = menu->getValidity();
      return true;
    }
    return false;
  };
  // Wrapped in a lambda so that the many early returns share a single trace exit below.
  auto changed = [&]() {
    CDDMenuItemList* oldItems = oldMenu ? oldMenu->getMenuItems() : nullptr;
    CDDMenuItemList* newItems = newMenu ? newMenu->getMenuItems() : nullptr;
    const int32_t oldCount = oldItems ? oldItems->getCount() : 0;
    const int32_t newCount = newItems ? newItems->getCount() : 0;
    // A null menu or a null list counts as zero items, so two empty menus are equal. Equal counts
    // also make the shared index valid for both lists.
    if (oldCount != newCount) return true;
    for (int32_t i = 0; i < oldCount; ++i) {
      CDDMenuItem* oldItem = oldItems->getItem(i);
      CDDMenuItem* newItem = newItems->getItem(i);
      if (!oldItem->getObject()) break;
      const CDDDefinition* oldDefinition = oldItem->getcDefinition();
      const CDDDefinition* newDefinition = newItem->getcDefinition();
      // Items are compared by position, so the same items in another order, such as A, B against
      // B, A, are a change.
      if (!oldDefinition || !newDefinition || !(*oldDefinition == *newDefinition)) return true;
      CDDObject* oldObject = oldItem->getObject();
      CDDObject* newObject = newItem->getObject();
      switch (oldDefinition->getKind()) {
        case i_ddoKVariableDef:
        case i_ddoKMenuDef:
        case i_ddoKArrayDef: {
          bool oldValid = false;
          bool newValid = false;
          if (!validityOf(oldObject, oldValid) || !validityOf(newObject, newValid)) return true;
          if (oldValid != newValid) return true;
          break;
        }
        // A record is judged by its members: same number, and pairwise the same validity.
        case i_ddoKRecordDef: {
          CDDRecord* oldRecord = oldObject->CastToRecord();
          CDDRecord* newRecord = newObject ? newObject->CastToRecord() : nullptr;
          if (!oldRecord || !newRecord) return true;
          CDDMemberList* oldMembers = oldRecord->getMembers();
          CDDMemberList* newMembers = newRecord->getMembers();
          const int32_t oldMemberCount = oldMembers ? oldMembers->getCount() : 0;
          const int32_t newMemberCount = newMembers ? newMembers->getCount() : 0;
          if (oldMemberCount != newMemberCount) return true;
          for (int32_t m = 0; m < oldMemberCount; ++m) {
            const CDDVariable* a = oldMembers->getItem(m)->getcVariable();
            const CDDVariable* b = newMembers->getItem(m)->getcVariable();
            // Two missing variables are equal, one missing is a change. After this line b is
            // non-null whenever a is, which the next line relies on.
            if ((a == nullptr) != (b == nullptr)) return true;
            if (a && a->getValidity() != b->getValidity()) return true;
          }
          break;
        }
        default: break;
      }
    }
    return false;
  };
  const bool result = changed();
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

bool CProcessingModel::RecalcMenuIfChanged(int32_t access, CDDMenu* menu) {
  // Builds the menu afresh from its definition and compares it with the one passed in. True means
  // that the menu differs and the user interface, if there is one, has been given the new state.
  // The caller's menu object is not modified, and the new one is deleted on return.
  CTraceScope trace(*this, "RecalcMenuIfChanged");
  trace.Line("In: Access = ", access);
  trace.Line("In: Menu = ", menu);
  bool result = false;
  CDDDefinition* definition = menu ? menu->getDefinition() : nullptr;
  // While an update of this menu is under way the answer is false. A user interface that calls
  // back from UpdateMenu thus cannot start an endless chain of updates.
  if (definition && !m_MenusBeingRecalculated->IsInSet(definition->getID())) {
    CDDDefinition menuDefinition(*definition);
    std::unique_ptr<CDDMenu> newMenu(ConstructMenuObjects(access, &menuDefinition));
    if (MenuItemsChanged(menu, newMenu.get())) {
      // The guard covers the UpdateMenu call, the point where control leaves the model and may
      // come back for the same menu.
      RecalculationGuard guard(*m_MenusBeingRecalculated, menuDefinition);
      if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->UpdateMenu(access, newMenu.get());
      result = true;
    }
  }
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

CDDMenu* CProcessingModel::RecalcMenuObjects(int32_t access, CDDMenu* menu) {
  // Unlike RecalcMenuIfChanged, this returns the new menu, changed or not, and the caller owns it.
  // The comparison only decides whether the user interface is told.
  RequireAttached("RecalcMenuObjects");
  CTraceScope trace(*this, "RecalcMenuObjects");
  trace.Line("In: Access = ", access);
  trace.Line("In: *pMenu = ", menu);
  // A null menu, or one without a definition, is replaced by an empty definition, so the steps
  // below need no special case.
  CDDDefinition menuDefinition(menu && menu->getDefinition() ? *menu->getDefinition() : CDDDefinition());
  std::unique_ptr<CDDMenu> newMenu(ConstructMenuObjects(access, &menuDefinition));
  // A menu already being recalculated still gets its new objects; only the second notification is
  // suppressed.
  if (!m_MenusBeingRecalculated->IsInSet(menuDefinition.getID()) && MenuItemsChanged(menu, newMenu.get())) {
    RecalculationGuard guard(*m_MenusBeingRecalculated, menuDefinition);
    if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->UpdateMenu(access, newMenu.get());
  }
  trace.Line("Out: *pMenu = ", newMenu.get());
  trace.Exit(1);
  return newMenu.release();
}

int32_t CProcessingModel::ExecutePrePostEdits(int32_t access, CDDDefinitionList* actions, CDDObject* variable) {
  // Runs a list of edit actions, in order, for one variable or array. A null list is a normal case
  // and does nothing.
  CTraceScope trace(*this, "ExecutePrePostEdits");
  trace.Line("In: Access = ", access);
  trace.Line("In: Actions = ", actions);
  trace.Line("In: Variable = ", variable);
  if (actions) {
    // A method may change the object that holds the list: walk a copy.
    const CDDDefinitionList list(*actions);
    for (const CDDDefinition& entry : list) {
      CDDDefinition definition(entry);
      // Each method is fetched right before its turn, not all in advance. Invalid methods are
      // skipped without an error.
      std::unique_ptr<CDDMethod> method(GetMethod(access, &definition));
      if (method && method->getValidity() && m_PackageCalculation)
        m_PackageCalculation->ExecuteMethod(access, method.get(), variable, false);
    }
  }
  // The outcome of the single methods is not passed on: a failed one neither stops the list nor
  // changes the result.
  trace.Line("Out: BI_SUCCESS = ", static_cast<int32_t>(BI_SUCCESS));
  trace.Exit(2);
  return BI_SUCCESS;
}

CDDMenu* CProcessingModel::StartMenu(int32_t access, CDDDefinition* definition) {
  // Opens a menu in a fixed order: the menu's own pre-edit actions, then those of its items with
  // their unit relations, then the item objects, then the display. The caller owns the returned
  // menu.
  RequireAttached("StartMenu");
  CTraceScope trace(*this, "StartMenu");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);

  std::unique_ptr<CDDMenu> menu(GetMenu(access, definition));
  // All further steps use the menu's own access; the argument is needed again only for the
  // invalidation at the end.
  const int32_t menuAccess = menu->getAccess();
  ExecuteActions(menuAccess, menu->getPreEditActions(), menu.get());

  // The values shown come fresh, with their pre-edit actions and units applied.
  if (CDDMenuItemList* items = menu->getMenuItems()) {
    // The objects loaded in this loop are temporary. What counts is what the actions and relations
    // leave behind in the model; the items get their objects afterwards.
    for (const CDDMenuItem& item : *items) {
      if (!item.getcDefinition()) continue;
      CDDDefinition itemDefinition(*item.getcDefinition());
      switch (itemDefinition.getKind()) {
        case i_ddoKVariableDef: {
          std::unique_ptr<CDDVariable> variable(GetVariable(menuAccess, &itemDefinition));
          // Only a valid variable without an available value is read. One that is available, or
          // invalid, is used as GetVariable delivered it. The read may deliver null, hence the
          // check that follows.
          if (variable->getValidity() && !variable->getAvailable())
            variable.reset(ReadVariable(menuAccess, &itemDefinition));
          if (variable) ExecutePrePostEdits(menuAccess, variable->getPreEditActions(), variable.get());
          // Comes after the pre-edit actions, so the relation works on the state they left.
          ExecuteUnitRelation(menuAccess, &itemDefinition);
          break;
        }
        case i_ddoKArrayDef: {
          std::unique_ptr<CDDArray> array(GetArray(menuAccess, &itemDefinition));
          if (array) ExecutePrePostEdits(menuAccess, array->getPreEditActions(), array.get());
          ExecuteUnitRelation(menuAccess, &itemDefinition);
          break;
        }
        case i_ddoKRecordDef: {
          std::unique_ptr<CDDRecord> record(GetRecord(menuAccess, &itemDefinition));
          if (!record || !record->getMembers()) break;
          // A record has no edit actions of its own here; each member is treated like a single
          // variable, but without the read of unavailable values.
          for (CDDMember& member : *record->getMembers()) {
            if (!member.getDefinition()) continue;
            CDDDefinition memberDefinition(*member.getDefinition());
            std::unique_ptr<CDDVariable> variable(GetVariable(menuAccess, &memberDefinition));
            if (variable) ExecutePrePostEdits(menuAccess, variable->getPreEditActions(), variable.get());
            ExecuteUnitRelation(menuAccess, &memberDefinition);
          }
          break;
        }
        default: break;
      }
    }
  }

  // Must follow the loop: objects built earlier would show the state before the actions ran. The
  // result is the same pointer as menu, which is released to the caller below.
  CDDMenu* result = ConstructMenuObjects(menuAccess, menu.get());
  if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->StartMenu(menuAccess, result);
  // Comes after the menu has been started in the user interface, because the invalidation shows
  // single items of it.
  if (access == DD_ACCESS_ONLINE && m_RereadAllItemsInMenu) InvalidateMenuItems(DD_ACCESS_ONLINE, result);
  trace.Line("Out: *pMenu = ", result);
  trace.Exit(1);
  return menu.release();
}

bool CProcessingModel::EnterMenuObject(int32_t access, CDDMenu* menu, int32_t index) {
  // Begins the edit of one item. False means that nothing was entered, either because the item is
  // unknown or because the menu has changed.
  RequireAttached("EnterMenuObject");
  CTraceScope trace(*this, "EnterMenuObject");
  trace.Line("In: Access = ", access);
  trace.Line("In: Menu = ", menu);
  trace.Line("In: Index = ", index);

  // Any edit still open is ended first, even if the new item then turns out to be unknown.
  m_EnteredObject->ExitCurrent();
  bool result = false;
  CDDMenuItem* item = menu && menu->getMenuItems() ? menu->getMenuItems()->getItem(index) : nullptr;
  if (item && item->getObject()) {
    // If the menu has changed, the index may no longer mean the item the user picked. The user
    // interface has received the new menu by then, so the call returns false without reporting an
    // error.
    if (!RecalcMenuIfChanged(access, menu)) {
      m_EnteredObject->Enter(access, *item->getObject(), index, *menu);
      const enumDDObjectKind kind = item->getObject()->getDefinitionKind();
      // Read-only items are entered but not read again, as no value is offered for editing. If a
      // read delivers nothing, GiveObject leaves the old object in place.
      if ((kind == i_ddoKVariableDef || kind == i_ddoKArrayDef) && !item->getQualification(ddmiqTReadOnly)) {
        // The value offered for editing is fresh.
        CDDDefinition definition(*item->getObject()->getcDefinition());
        if (kind == i_ddoKArrayDef)
          GiveObject(*item, ReadArray(access, &definition));
        else
          GiveObject(*item, ReadVariable(access, &definition));
      }
      result = true;
    }
  } else {
    ReportObjectError(m_EngineContext, access, menu, kObjectErrorUnknownMenuItem);
  }
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

bool CProcessingModel::ExecuteMenuObject(int32_t access, CDDMenu* menu, CDDObject* object, int32_t index) {
  // Commits the entered item. What that means depends on its kind: variables and arrays are
  // written, submenus and edit displays are started, methods are run. The edit stays open;
  // ExitMenuObject ends it.
  RequireAttached("ExecuteMenuObject");
  CTraceScope trace(*this, "ExecuteMenuObject");

  // Must live as long as entered is used, since entered may point to this copy.
  std::unique_ptr<CDDObject> enteredCopy;
  CDDObject* entered = FindEnteredElement(trace, access, "In: Menu = ", menu, index, enteredCopy);
  if (!entered) return false;
  if (!IsExecutedElement(trace, "ExecuteMenuObject", object, entered)) return false;

  // The index may have come back negative from the lookup. The item is then null: a value can
  // still be committed, but submenus, edit displays and methods, which need the item's definition,
  // are not started.
  CDDMenuItem* item = index >= 0 && menu->getMenuItems() ? menu->getMenuItems()->getItem(index) : nullptr;
  // Copied, so that the later steps do not depend on the object passed in, which may be replaced
  // when the item is refreshed.
  CDDDefinition definition(*object->getcDefinition());
  IBRVGUISink* gui = m_EngineContext->GetGUI();
  bool result = true;

  // The item's object becomes a fresh stored copy, shown, unless the menu changed meanwhile.
  auto refreshItem = [&]() {
    // After a change the user interface already has a complete new menu, so refreshing a single
    // item is left out.
    if (RecalcMenuIfChanged(access, menu)) return;
    std::unique_ptr<CDDObject> owned(definition.getKind() == i_ddoKArrayDef
                                         ? static_cast<CDDObject*>(GetArray(access, &definition))
                                         : GetVariable(access, &definition));
    // Shown before the ownership moves to the item. Without an item the object is shown and then
    // deleted.
    if (owned && gui) gui->ShowObject(access, owned.get());
    if (item && owned) GiveObject(*item, owned.release());
  };

  switch (definition.getKind()) {
    case i_ddoKVariableDef: {
      CDDVariable* edited = object->CastToVariable();
      if (!edited) {
        result = false;
        break;
      }
      // Read before the new value is stored, because it supplies the old value for the comparisons
      // below.
      std::unique_ptr<CDDObject> storedBefore(DataSetOf(access).ReadObject(definition));
      CDDVariable* before = storedBefore ? storedBefore->CastToVariable() : nullptr;
      if (!before) {
        result = false;
        break;
      }
      // Both values are copied, as the steps below store other values and replace objects.
      const CDDCommonVariant oldValue(*before->getValue());
      const CDDCommonVariant newValue(*edited->getValue());
      writeValueToStatus(access, &definition, newValue);
      // Runs after the new value is in the data set, so that the actions find it there, and before
      // the relations, so that these work on the result of the actions.
      ExecutePrePostEdits(access, before->getPostEditActions(), before);
      // Compares the entered value with the old one. Entering 10 over 10 leaves the other
      // relations alone and refreshes just the unit relation.
      if (!(newValue == oldValue))
        ExecuteRelations(access, &definition);
      else
        ExecuteUnitRelation(access, &definition);

      // Read again, because the actions and relations may have changed the value once more.
      std::unique_ptr<CDDObject> storedNow(DataSetOf(access).ReadObject(definition));
      CDDVariable* current = storedNow ? storedNow->CastToVariable() : nullptr;
      // Example: the old value is 10, 12 is entered and a post-edit action makes it 15. Since 15
      // differs from 10, the data set goes back to 10 and 15 is written. If the value ends at 10
      // again and is not marked to be written, no write takes place.
      if (current && (!(*current->getValue() == oldValue) || current->getToBeWritten())) {
        const CDDCommonVariant currentValue(*current->getValue());
        // Back to the old value first, so that the write sees the change it makes.
        writeValueToStatus(access, &definition, oldValue);
        if (WriteVariableValue(access, &definition, currentValue) != BI_SUCCESS) result = false;
      }
      // Runs after a failed write too, so the item shows what the model now holds.
      refreshItem();
      if (access == DD_ACCESS_ONLINE && m_RereadAllItemsAfterEnter) InvalidateMenuItems(DD_ACCESS_ONLINE, menu);
      break;
    }
    case i_ddoKArrayDef: {
      // The post-edit actions come before the write. WriteArray gets just the definition, not the
      // object passed in.
      CDDArray* array = object->CastToArray();
      if (array) ExecutePrePostEdits(access, array->getPostEditActions(), object);
      if (WriteArray(access, &definition) != BI_SUCCESS) result = false;
      refreshItem();
      if (access == DD_ACCESS_ONLINE && m_RereadAllItemsAfterEnter) InvalidateMenuItems(DD_ACCESS_ONLINE, menu);
      break;
    }
    case i_ddoKMenuDef: {
      if (!item || !item->getDefinition()) break;
      CDDDefinition subDefinition(*item->getDefinition());
      std::unique_ptr<CDDMenu> sub(GetMenu(access, &subDefinition));
      // The review qualification belongs to the item, not to the menu. StartMenu loads the menu by
      // definition and knows nothing of the item, so the flag has to be stored in the data set
      // beforehand.
      sub->putReview(item->getQualification(ddmiqTReview));
      IDataSet& dataSet = DataSetOf(access);
      {
        // The inner scope gives the lock back before StartMenu runs its actions and reads. Without
        // a lock the flag is not stored, but the submenu starts all the same.
        DefinitionLockPtr token(dataSet.LockDefinition(subDefinition));
        if (token) StoreObjectInDataSet(&dataSet, token.get(), sub.get());
      }
      // StartMenu has already passed the menu to the user interface; the returned object belongs
      // to this code and is not needed.
      delete StartMenu(access, &subDefinition);
      break;
    }
    case i_ddoKEditDisplayDef: {
      if (!item || !item->getDefinition()) break;
      CDDDefinition editDefinition(*item->getDefinition());
      // As with a submenu, the returned object is owned here and dropped after the start.
      delete StartEditDisplay(access, &editDefinition);
      break;
    }
    case i_ddoKMethodDef: {
      if (!item || !item->getDefinition()) break;
      CDDDefinition methodDefinition(*item->getDefinition());
      // A method that was aborted or failed is no successful commit (callers report and audit it).
      if (ExecuteMethod(access, &methodDefinition, menu, false) != BI_SUCCESS) result = false;
      // Done after a failed method as well, since it may have changed the validity of items before
      // it stopped.
      RecalcMenuIfChanged(access, menu);
      break;
    }
    default: break;
  }
  trace.Line("Out: result = ", result);
  trace.Exit(2);
  return result;
}

bool CProcessingModel::ExitMenuObject(int32_t access, CDDMenu* menu, int32_t index) {
  // Ends the edit of the entered item without writing anything; the write is the task of
  // ExecuteMenuObject.
  RequireAttached("ExitMenuObject");
  CTraceScope trace(*this, "ExitMenuObject");

  // Saved before the lookup, which may turn index negative. The user interface needs the old
  // position to close the edit.
  const int32_t enteredIndex = m_EnteredObject->getIndex();
  std::unique_ptr<CDDObject> enteredCopy;
  CDDObject* entered = FindEnteredElement(trace, access, "In: Menu = ", menu, index, enteredCopy);
  if (!entered) return false;
  if (index < 0) {
    // The menu no longer holds the entered element: its edit ends here.
    if (IBRVGUISink* gui = m_EngineContext->GetGUI())
      gui->StopEditItem(menu->getDefinition(), enteredIndex, entered->getDefinition());
    m_EnteredObject->Release();
    trace.Line("Out: result = ", true);
    trace.Exit(2);
    return true;
  }

  // The edit is closed before the menu is compared, so a resulting UpdateMenu call already finds
  // no item entered.
  m_EnteredObject->Release();
  const enumDDObjectKind kind = entered->getDefinitionKind();
  // Only variables and arrays are shown afresh. If the menu has changed, the new menu replaces
  // this refresh.
  if ((kind == i_ddoKVariableDef || kind == i_ddoKArrayDef) && !RecalcMenuIfChanged(access, menu)) {
    CDDDefinition definition(*entered->getcDefinition());
    std::unique_ptr<CDDObject> fresh(kind == i_ddoKArrayDef ? static_cast<CDDObject*>(GetArray(access, &definition))
                                                            : GetVariable(access, &definition));
    if (fresh) {
      if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, fresh.get());
      // The menu may have no item list; the fresh object is then just deleted after being shown.
      if (CDDMenuItem* item = menu->getMenuItems() ? menu->getMenuItems()->getItem(index) : nullptr)
        GiveObject(*item, fresh.release());
    }
  }
  trace.Line("Out: result = ", true);
  trace.Exit(2);
  return true;
}

bool CProcessingModel::ExitMenu(int32_t access, CDDDefinition* definition) {
  // Closes the menu by running its post-edit actions. The menu is loaded anew from the definition,
  // so no object from StartMenu is needed, and the actions run with the menu's own access. The
  // outcome of the actions does not affect the result.
  RequireAttached("ExitMenu");
  CTraceScope trace(*this, "ExitMenu");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  std::unique_ptr<CDDMenu> menu(GetMenu(access, definition));
  ExecuteActions(menu->getAccess(), menu->getPostEditActions(), menu.get());
  trace.Line("Out: TRUE = ", true);
  trace.Exit(1);
  return true;
}

// ---- edit displays ----------------------------------------------------------------------------------

CDDEditDisplay* CProcessingModel::StartEditDisplay(int32_t access, CDDDefinition* definition) {
  // Opens an edit display: pre-edit actions first, then an object for each usable item, then the
  // user interface. The caller owns the returned object.
  RequireAttached("StartEditDisplay");
  CTraceScope trace(*this, "StartEditDisplay");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);

  // The pre-edit actions run once, before the items are read, so that the values shown are the
  // ones the actions left.
  {
    // This instance serves the actions only and is dropped. The display is loaded a second time
    // below, so that it reflects what they changed.
    std::unique_ptr<CDDEditDisplay> before(GetEditDispaly(access, definition));
    ExecuteActions(access, before->getPreEditActions(), before.get());
  }
  std::unique_ptr<CDDEditDisplay> editDisplay(GetEditDispaly(access, definition));

  // A valid variable is read; an invalid one gets its object without a read, so the item is still
  // filled. Unlike StartMenu, this reads even if a value is already available.
  auto readVariable = [&](CDDEditDisplayItem& item, CDDDefinition& itemDefinition) {
    if (GetVariableValidity(access, &itemDefinition))
      GiveObject(item, ReadVariable(access, &itemDefinition));
    else
      GiveObject(item, GetVariable(access, &itemDefinition));
  };
  // Display items may only be variables. Any other kind is reported and left without an object,
  // and the loop goes on, so one bad item does not keep the display from opening.
  if (CDDEditDisplayItemList* items = editDisplay->getDisplayItems()) {
    for (CDDEditDisplayItem& item : *items) {
      if (!item.getDefinition()) continue;
      CDDDefinition itemDefinition(*item.getDefinition());
      if (itemDefinition.getKind() == i_ddoKVariableDef)
        readVariable(item, itemDefinition);
      else
        ReportObjectError(m_EngineContext, access, editDisplay.get(), kObjectErrorDisplayItemNotVariable);
    }
  }
  // Edit items may also be write-as-one relations, which StartWriteAsOne turns into objects that
  // EnterEditDisplayObject prepares for editing.
  if (CDDEditDisplayItemList* items = editDisplay->getEditItems()) {
    for (CDDEditDisplayItem& item : *items) {
      if (!item.getDefinition()) continue;
      CDDDefinition itemDefinition(*item.getDefinition());
      if (itemDefinition.getKind() == i_ddoKVariableDef)
        readVariable(item, itemDefinition);
      else if (itemDefinition.getKind() == i_ddoKWriteAsOneDef)
        GiveObject(item, StartWriteAsOne(access, &itemDefinition));
      else
        ReportObjectError(m_EngineContext, access, editDisplay.get(), kObjectErrorEditItemKind);
    }
  }

  if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->StartEditDisplay(access, editDisplay.get());
  trace.Line("Out: *pEdDisp = ", editDisplay.get());
  trace.Exit(1);
  return editDisplay.release();
}

bool CProcessingModel::EnterEditDisplayObject(int32_t access, CDDEditDisplay* editDisplay, int32_t index) {
  // Begins the edit of one edit item. Display items cannot be entered, as the index refers to the
  // edit items alone. Unlike EnterMenuObject, there is no check for a changed layout.
  RequireAttached("EnterEditDisplayObject");
  CTraceScope trace(*this, "EnterEditDisplayObject");
  trace.Line("In: Access = ", access);
  trace.Line("In: EdDis = ", editDisplay);
  trace.Line("In: Index = ", index);

  m_EnteredObject->ExitCurrent();
  CDDEditDisplayItem* item =
      editDisplay && editDisplay->getEditItems() ? editDisplay->getEditItems()->getItem(index) : nullptr;
  if (!item || !item->getObject()) {
    ReportObjectError(m_EngineContext, access, editDisplay, kObjectErrorUnknownMenuItem);
    trace.Line("Out: result = ", false);
    trace.Exit(1);
    return false;
  }

  CDDObject* object = item->getObject();
  if (CDDVariable* variable = object->CastToVariable()) {
    m_EnteredObject->Enter(access, *object, index, *editDisplay);
    // The actions get a copy, because the item's object is replaced further down and must not be
    // in use then.
    std::unique_ptr<CDDObject> held(variable->GetObjectCopy());
    CDDVariable* copy = held->CastToVariable();
    ExecuteActions(access, copy->getPreEditActions(), copy);
    CDDDefinition definition(*copy->getDefinition());
    // Read after the pre-edit actions, so the value offered includes their effect.
    GiveObject(*item, ReadVariable(access, &definition));
  } else if (CDDWriteAsOne* writeAsOne = object->CastToWriteAsOne()) {
    // Every variable of the relation must be checked again before the relation is complete.
    IDataSet& dataSet = DataSetOf(access);
    IBRVGUISink* gui = m_EngineContext->GetGUI();
    // Stays true only if the relation holds no variable. With two variables it becomes false, and
    // ExitEditDisplayObject reports an error unless the relation has been completed by then.
    bool complete = true;
    if (CDDVariableItemList* variables = writeAsOne->getModified()) {
      for (CDDVariableItem& entry : *variables) {
        // The checked flag exists twice, in the data set and in the variable held by the relation;
        // both are cleared to keep them in step.
        if (entry.getDefinition()) dataSet.SetVariableIsChecked(false, entry.getDefinition());
        if (CDDVariable* held = entry.getVariable()) {
          held->putIsChecked(false);
          complete = false;
          if (gui) gui->ShowObject(access, held);
        }
      }
    }
    // Both flags are set before Enter receives the object.
    writeAsOne->putInProgress(true);
    writeAsOne->putIsComplete(complete);
    m_EnteredObject->Enter(access, *object, index, *editDisplay);
  } else {
    m_EnteredObject->Enter(access, *object, index, *editDisplay);
  }
  trace.Line("Out: result = ", true);
  trace.Exit(2);
  return true;
}

bool CProcessingModel::ExecuteEditDisplayObject(int32_t access, CDDEditDisplay* editDisplay, CDDObject* object,
                                                int32_t index) {
  // Takes over the value of the entered edit item. Other kinds than variables have nothing to
  // store here, and the call still returns true.
  RequireAttached("ExecuteEditDisplayObject");
  CTraceScope trace(*this, "ExecuteEditDisplayObject");

  std::unique_ptr<CDDObject> enteredCopy;
  CDDObject* entered = FindEnteredElement(trace, access, "In: EdDis = ", editDisplay, index, enteredCopy);
  if (!entered) return false;
  if (!IsExecutedElement(trace, "ExecuteEditDisplayObject", object, entered)) return false;
  if (entered->getDefinitionKind() == i_ddoKVariableDef) {
    if (CDDVariable* edited = object->CastToVariable()) {
      // The value goes to the data set only (checked, to be written); the device sees it later.
      CDDDefinition definition(*edited->getDefinition());
      writeValueToStatus(access, &definition, *edited->getValue());
      // Loaded again after the store, so the display and the item show the value as the model
      // holds it, not as it was typed.
      std::unique_ptr<CDDVariable> fresh(GetVariable(access, &definition));
      if (fresh) {
        if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, fresh.get());
        CDDEditDisplayItem* item =
            index >= 0 && editDisplay->getEditItems() ? editDisplay->getEditItems()->getItem(index) : nullptr;
        if (item) GiveObject(*item, fresh.release());
      }
    }
  }
  trace.Line("Out: result = ", true);
  trace.Exit(3);
  return true;
}

bool CProcessingModel::ExitEditDisplayObject(int32_t access, CDDEditDisplay* editDisplay, int32_t index) {
  // Ends the edit of one edit item: a variable gets its post-edit actions and relations here, not
  // in ExecuteEditDisplayObject, and a write-as-one relation is closed if complete.
  RequireAttached("ExitEditDisplayObject");
  CTraceScope trace(*this, "ExitEditDisplayObject");

  std::unique_ptr<CDDObject> enteredCopy;
  CDDObject* entered = FindEnteredElement(trace, access, "In: EdDis = ", editDisplay, index, enteredCopy);
  if (!entered) return false;
  if (CDDVariable* variable = entered->CastToVariable()) {
    // The actions work on their own copy: the item's object is replaced below.
    std::unique_ptr<CDDObject> held(variable->GetObjectCopy());
    CDDVariable* copy = held->CastToVariable();
    CDDDefinition definition(*copy->getDefinition());
    // The actions come before the relations, and both before the fresh copy is loaded, so the
    // value shown contains the effect of both. The relations run even if the value did not change,
    // as no old value is compared.
    ExecuteActions(access, copy->getPostEditActions(), copy);
    ExecuteRelations(access, &definition);
    std::unique_ptr<CDDVariable> fresh(GetVariable(access, &definition));
    if (fresh) {
      if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, fresh.get());
      CDDEditDisplayItem* item =
          index >= 0 && editDisplay->getEditItems() ? editDisplay->getEditItems()->getItem(index) : nullptr;
      if (item) GiveObject(*item, fresh.release());
    }
  } else if (CDDWriteAsOne* writeAsOne = entered->CastToWriteAsOne()) {
    // An incomplete relation is reported and stays marked as in progress. The edit ends
    // nevertheless, and the call returns true.
    if (writeAsOne->getIsComplete())
      writeAsOne->putInProgress(false);
    else
      ReportObjectError(m_EngineContext, access, writeAsOne, kObjectErrorNotAllChecked);
  }
  m_EnteredObject->Release();
  trace.Line("Out: result = ", true);
  trace.Exit(2);
  return true;
}

bool CProcessingModel::ExitEditDisplay(int32_t access, CDDDefinition* definition) {
  // Closes the edit display by running its post-edit actions on a newly loaded instance. Their
  // outcome does not affect the result.
  RequireAttached("ExitEditDisplay");
  // The post-edit actions run before the call is traced.
  {
    std::unique_ptr<CDDEditDisplay> editDisplay(GetEditDispaly(access, definition));
    ExecuteActions(access, editDisplay->getPostEditActions(), editDisplay.get());
  }
  CTraceScope trace(*this, "ExitEditDisplay");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  trace.Line("Out: TRUE = ", true);
  trace.Exit(1);
  return true;
}
