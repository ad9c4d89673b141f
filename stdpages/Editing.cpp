// Beginning, committing and leaving the edit of a row through the processing engine, closing a
// page, starting an action and the item help.
#include <QPushButton>

#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

#include "paramcontrols/BRVControls.h"
#include "platform/gui/ControlHost.h"
#include "platform/loop/Fiber.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/Discard.h"
#include "platform/vbrt/VbRuntime.h"
#include "stdpages/ItemTags.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/StdTexts.h"
#include "stdpages/ToolsModule.h"
#include "stdpages/ValueForms.h"

namespace kv::stdpages {

// The model is fetched from the context on each call and not kept. A missing model raises an error
// here, so callers can use the result without a check.
ComPtr<IDDProcessingModel> EditSession::Model() const {
  return ComPtr<IDDProcessingModel>(NotNull(Get<IDDProcessingModel>(context, &IDDContext::get_ProcessingModel)));
}

namespace {

bool IsReadOnly(IUnknown* row) { return (RowState(row) & brvStateReadOnly) != 0; }

// The page's model object as menu or edit display (null for the other kind).
ComPtr<ICDDMenu> PageMenu(IBRVDisplay* page) {
  // A page without an object and a page of another kind both give null, so callers find the kind
  // of page by trying this and PageEditDisplay in turn.
  ComPtr<ICDDObject> model = PageObject(page);
  return model && KindOf(model.Get()) == i_ddoKMenuDef ? Get<ICDDMenu>(model, &ICDDObject::get_CastToMenu) : nullptr;
}
ComPtr<ICDDEditDisplay> PageEditDisplay(IBRVDisplay* page) {
  ComPtr<ICDDObject> model = PageObject(page);
  return model && KindOf(model.Get()) == i_ddoKEditDisplayDef
             ? Get<ICDDEditDisplay>(model, &ICDDObject::get_CastToEditDisplay)
             : nullptr;
}

// Follows a menu entry to its object and on to its record. Each link is checked, so a missing one
// raises an error and the caller never receives null.
ComPtr<ICDDRecord> RecordOfEntry(ICDDMenu* menu, int32_t index) {
  ComPtr<ICDDMenuItemList> entries = Get<ICDDMenuItemList>(menu, &ICDDMenu::get_MenuItems);
  ComPtr<ICDDMenuItem> entry = Get<ICDDMenuItem>(NotNull(entries), &ICDDMenuItemList::get_Item, index);
  ComPtr<ICDDObject> object = Get<ICDDObject>(NotNull(entry), &ICDDMenuItem::get_Object);
  return ComPtr<ICDDRecord>(NotNull(Get<ICDDRecord>(NotNull(object), &ICDDObject::get_CastToRecord)));
}

ComPtr<ICDDObject> EditItemObject(ICDDEditDisplay* editDisplay, int32_t index) {
  ComPtr<ICDDEditDisplayItemList> items = Get<ICDDEditDisplayItemList>(editDisplay, &ICDDEditDisplay::get_EditItems);
  ComPtr<ICDDEditDisplayItem> item =
      Get<ICDDEditDisplayItem>(NotNull(items), &ICDDEditDisplayItemList::get_Item, index);
  return ComPtr<ICDDObject>(NotNull(Get<ICDDObject>(NotNull(item), &ICDDEditDisplayItem::get_Object)));
}

// Makes sure the row still stands on its page (raises "Object not in collection." otherwise).
void RequireOnPage(IBRVDisplay* page, const std::string& name) {
  ComPtr<IBRVCollection> items = Get<IBRVCollection>(page, &IBRVDisplay::get_Items);
  kv::Discard(Val<int32_t>(NotNull(items), &IBRVCollection::GetIndexOf, Variant(name)));
}

// Tries the row as an edit first, then as a menu item. A row that is neither keeps its state
// without an error.
void SetRowEnabled(IUnknown* row, bool enabled) {
  kv::gui::ControlHost* host = RowHost(row);
  if (ComPtr<IBRVEdit> edit = host->As<IBRVEdit>()) {
    Check(edit->put_Enabled(enabled));
  } else if (ComPtr<IBRVMenuItem> item = host->As<IBRVMenuItem>()) {
    Check(item->put_Enabled(enabled));
  }
}

// The engine's present state of a write-as-one group (the page holds a copy taken at its build).
struct GroupState {
  bool inProgress = false;
  bool complete = false;
};
// The engine is asked for the group by its definition. If it fails or has none, the passed group
// answers instead, so the state may then be that of the page's copy.
GroupState StateOfGroup(const EditSession& session, i_enumDDAccessType access, ICDDWriteAsOne* group) {
  GroupState state;
  ComPtr<ICDDWriteAsOne> current;
  Ignore([&] {
    current =
        Get<ICDDWriteAsOne>(session.Model(), &IDDProcessingModel::get_WriteAsOne, access, DefinitionOf(group).Get());
  });
  ICDDWriteAsOne* source = current ? current.Get() : group;
  state.inProgress = Val<bool>(source, &ICDDWriteAsOne::get_InProgress);
  state.complete = Val<bool>(source, &ICDDWriteAsOne::get_IsComplete);
  return state;
}

Variant ControlValue(IBRVEdit* edit) {
  Variant value;
  Check(edit->get_Value(&value));
  return value;
}

// v / scaling for a non-zero scaling factor; the value itself when that fails.
Variant Unscaled(const Variant& value, double scaling) {
  // A factor of 0 counts as no scaling, which also avoids the division by zero. With a factor of
  // 10, an edited 25 is stored as 2.5.
  if (scaling == 0) return value;
  Variant number = value;
  if (FAILED(number.ChangeType(VT_R8))) return value;
  return Variant(number.R8() / scaling);
}

// The octets of a date or time kind with the editor's value written in (the other bytes stay);
// nullopt when the value is no date of the allowed years or no number.
std::optional<double> TimeKindOctets(int32_t kind, const Variant& edited, double current) {
  // The double serves as a container of eight octets, not as a number. Starting from the current
  // value keeps those octets that the editor's value does not cover.
  ByteBuffer octets = ByteBuffer::FromDouble(current);
  Variant value = edited;
  if (kind == i_ddvTTime || kind == i_ddvTDuration) {
    if (FAILED(value.ChangeType(VT_I4))) return std::nullopt;
    // A time or duration replaces the four octets from offset 0; the other four stay as they were.
    octets.Put(0, 4, static_cast<uint32_t>(value.I4()));
    return octets.ToDouble();
  }
  if (FAILED(value.ChangeType(VT_DATE))) return std::nullopt;
  const bool ok = kind == i_ddvTDate ? DateToOctets(value.Date(), octets) : DateAndTimeToOctets(value.Date(), octets);
  if (!ok) return std::nullopt;
  return octets.ToDouble();
}

// An unreadable value counts as 0, whose octets are all zero, so the edited part is then written
// into an empty buffer.
double CurrentDouble(ICDDCommonVariant* value) {
  double current = 0;
  Ignore([&] { current = Val<double>(value, &ICDDCommonVariant::get_Double); });
  return current;
}

}  // namespace

// ---- keys

std::string GetItemKey(IBRVDisplay* page, IUnknown* row) {
  // A key is the row's occurrence number among the rows of the same definition, plus the name. It
  // finds a row again after the page has been rebuilt, when pointers and positions no longer hold.
  // The second row of one definition gets occurrence 1. An unreadable object or a row that is not
  // on the page gives an empty key.
  ComPtr<ICDDDefinition> definition;
  if (!Ignore([&] { definition = DefinitionOf(RowObject(row).Get()); })) return {};
  kv::gui::ControlHost* host = RowHost(row);
  const int32_t count = RowCount(page);
  int32_t occurrence = 0;
  for (int32_t r = 1; r <= count; ++r) {
    ComPtr<IUnknown> other = RowAt(page, Variant(r));
    ComPtr<ICDDDefinition> otherDefinition;
    if (!Ignore([&] { otherDefinition = DefinitionOf(RowObject(other.Get()).Get()); })) continue;
    if (!Val<bool>(otherDefinition, &ICDDDefinition::CompareToCDDDefinition, definition.Get())) continue;
    // Rows are recognised by their host, not by the interface pointer that RowAt returns.
    if (RowHost(other.Get()) == host)
      return MakeRowKey(occurrence, Val<std::string>(definition, &ICDDDefinition::get_Name));
    ++occurrence;
  }
  return {};
}

// Returns a row number counted from 1, or -1 for a malformed key or a missing row. Rows that
// cannot be read are passed over without being counted. For occurrence 1 of P in the rows P, Q, P
// the result is 3.
int32_t FindItemByKey(IBRVDisplay* page, const std::string& key) {
  int32_t wanted = 0;
  std::string name;
  if (!ParseRowKey(key, wanted, name)) return -1;
  const int32_t count = RowCount(page);
  int32_t occurrence = 0;
  for (int32_t r = 1; r <= count; ++r) {
    std::string rowName;
    if (!Ignore([&] { rowName = NameOf(RowObject(RowAt(page, Variant(r)).Get()).Get()); })) continue;
    if (rowName != name) continue;
    if (occurrence == wanted) return r;
    ++occurrence;
  }
  return -1;
}

// A missing row and any error on the way both end as null, which callers treat as a row that has
// left the page.
ComPtr<IUnknown> GetItemByKey(IBRVDisplay* page, const std::string& key) {
  ComPtr<IUnknown> row;
  Ignore([&] {
    const int32_t at = FindItemByKey(page, key);
    if (at > 0) row = RowAt(page, Variant(at));
  });
  return row;
}

// A row without an object, with an invalid one or with one that raises an error is passed over, so
// one bad row does not end the search.
ComPtr<IUnknown> FirstValidItem(IBRVDisplay* page) {
  const int32_t count = RowCount(page);
  for (int32_t r = 1; r <= count; ++r) {
    ComPtr<IUnknown> row = RowAt(page, Variant(r));
    bool counts = false;
    Ignore([&] {
      ComPtr<ICDDObject> object = RowObject(row.Get());
      counts = object && ValidityOf(object.Get());
    });
    if (counts) return row;
  }
  return nullptr;
}

// The index counts from 0, unlike page rows, which count from 1. Items are compared by the ID of
// their definition and the first match wins. The result is -1 if nothing matches or the container
// is neither a menu nor an edit display.
int32_t GetItemIndex(ICDDObject* container, ICDDObject* item) {
  const int32_t id = Val<int32_t>(DefinitionOf(item), &ICDDDefinition::get_ID);
  const i_enumDDObjectKind kind = KindOf(container);
  if (kind == i_ddoKMenuDef) {
    ComPtr<ICDDMenu> menu = Get<ICDDMenu>(container, &ICDDObject::get_CastToMenu);
    ComPtr<ICDDMenuItemList> entries = Get<ICDDMenuItemList>(NotNull(menu), &ICDDMenu::get_MenuItems);
    const int32_t count = Val<int32_t>(NotNull(entries), &ICDDMenuItemList::get_Count);
    for (int32_t i = 0; i < count; ++i) {
      ComPtr<ICDDMenuItem> entry = Get<ICDDMenuItem>(entries, &ICDDMenuItemList::get_Item, i);
      ComPtr<ICDDDefinition> d = Get<ICDDDefinition>(NotNull(entry), &ICDDMenuItem::get_Definition);
      if (Val<int32_t>(NotNull(d), &ICDDDefinition::get_ID) == id) return i;
    }
  } else if (kind == i_ddoKEditDisplayDef) {
    ComPtr<ICDDEditDisplay> display = Get<ICDDEditDisplay>(container, &ICDDObject::get_CastToEditDisplay);
    ComPtr<ICDDEditDisplayItemList> items =
        Get<ICDDEditDisplayItemList>(NotNull(display), &ICDDEditDisplay::get_EditItems);
    const int32_t count = Val<int32_t>(NotNull(items), &ICDDEditDisplayItemList::get_Count);
    for (int32_t i = 0; i < count; ++i) {
      ComPtr<ICDDEditDisplayItem> entry = Get<ICDDEditDisplayItem>(items, &ICDDEditDisplayItemList::get_Item, i);
      ComPtr<ICDDDefinition> d = Get<ICDDDefinition>(NotNull(entry), &ICDDEditDisplayItem::get_Definition);
      if (Val<int32_t>(NotNull(d), &ICDDDefinition::get_ID) == id) return i;
    }
  }
  return -1;
}

// ---- begin and leave

void BeginEdit(EditSession& session, IBRVDisplayStack* stack, int32_t pageIndex, int32_t itemIndex) {
  ComPtr<IBRVDisplay> page = StackPage(stack, pageIndex);
  // The key is taken before EndEdit, because leaving the old row runs engine calls that may change
  // the page. After it, page and row are fetched anew and earlier pointers are not used.
  const std::string key = GetItemKey(page.Get(), RowAt(page.Get(), Variant(itemIndex)).Get());
  EndEdit(session);
  page = StackPage(stack, pageIndex);
  ComPtr<IUnknown> row = GetItemByKey(page.Get(), key);
  if (!row) {
    session.activeRow.Reset();
    return;
  }
  const int32_t position = FindItemByKey(page.Get(), key);
  ComPtr<ICDDObject> object = CopyOf(RowObject(row.Get()).Get());
  const i_enumDDObjectKind kind = KindOf(object.Get());
  if (kind == i_ddoKVariableDef) {
    if (!ValidityOf(object.Get())) {
      session.activeRow.Reset();
      return;
    }
    // A read-only variable becomes the active row without an Enter call to the engine. EndEdit and
    // CommitEdit test the same state and return early, so no Exit or Execute is sent for it
    // either.
    if (IsReadOnly(row.Get())) {
      session.activeRow = {row, page};
      return;
    }
  }
  const std::string tag = RowName(row.Get());
  const int32_t index = GetTagIndex(tag);
  // No row counts as active until the engine has accepted the entry. If an Enter call raises an
  // error, a later EndEdit finds nothing to leave.
  session.activeRow.Reset();
  if (kind != i_ddoKVariableDef && kind != i_ddoKArrayDef) return;
  ComPtr<IDDProcessingModel> model = session.Model();
  if (ComPtr<ICDDEditDisplay> display = PageEditDisplay(page.Get())) {
    // Rows that are edit items themselves are entered here. Members of a write-as-one group are
    // entered through HandleWriteAsOne, which also ends open groups when the new row lies outside
    // them.
    if (IsEditItemTag(tag))
      (void)Val<bool>(model, &IDDProcessingModel::EnterEditDisplayObject, session.access, display.Get(), index);
    HandleWriteAsOne(session, page.Get(), RowAt(page.Get(), Variant(position)).Get(), true, session.access);
  } else if (ComPtr<ICDDMenu> menu = PageMenu(page.Get())) {
    // On a menu page the menu's own access type applies; edit displays use the session's. EndEdit
    // and CommitEdit make the same distinction.
    const auto access = Val<i_enumDDAccessType>(menu, &ICDDMenu::get_Access);
    if (IsRecordTag(tag)) {
      kv::Discard(Val<bool>(model, &IDDProcessingModel::EnterRecordObject, access,
                            RecordOfEntry(menu.Get(), index).Get(), GetTagSubIndex(tag)));
    } else {
      kv::Discard(Val<bool>(model, &IDDProcessingModel::EnterMenuObject, access, menu.Get(), index));
    }
  } else {
    return;
  }
  // Entering may have changed the page, so the row is looked up once more by its key. It becomes
  // active only if it is still there and is a parameter.
  ComPtr<IUnknown> found = GetItemByKey(page.Get(), key);
  if (found && kv::QueryAs<IBRVParam>(found.Get())) session.activeRow = {found, page};
  if (session.activeRow) Check(NotNull(RowEdit(session.activeRow.row.Get()))->SetSelection(0, -1));
}

// Leaves the active row with the Exit call that matches the Enter call of BeginEdit. The row moves
// to rowInProgress before the engine is called, so a nested EndEdit finds no active row and does
// not send the Exit twice.
void EndEdit(EditSession& session) {
  if (session.activeRow) {
    session.rowInProgress = session.activeRow;
    session.activeRow.Reset();
    IUnknown* row = session.rowInProgress.row.Get();
    if (IsReadOnly(row)) return;
    IBRVDisplay* page = session.rowInProgress.page.Get();
    const std::string tag = RowName(row);
    const int32_t index = GetTagIndex(tag);
    // Raises an error before the engine is called if the row has left its page in the meantime.
    RequireOnPage(page, tag);
    ComPtr<IDDProcessingModel> model = session.Model();
    if (ComPtr<ICDDEditDisplay> display = PageEditDisplay(page)) {
      if (IsEditItemTag(tag))
        (void)Val<bool>(model, &IDDProcessingModel::ExitEditDisplayObject, session.access, display.Get(), index);
      HandleWriteAsOne(session, page, row, false, session.access);
    } else if (ComPtr<ICDDMenu> menu = PageMenu(page)) {
      const auto access = Val<i_enumDDAccessType>(menu, &ICDDMenu::get_Access);
      if (IsRecordTag(tag)) {
        // Record and member are worked out before the work starts, and the lambda captures them by
        // value, so it does not depend on the page or the row while it runs.
        ComPtr<ICDDRecord> record = RecordOfEntry(menu.Get(), index);
        const int32_t member = GetTagSubIndex(tag);
        RunOffThreadStack(session, [=] {
          kv::Discard(Val<bool>(model, &IDDProcessingModel::ExitRecordObject, access, record.Get(), member));
        });
      } else {
        RunOffThreadStack(session, [=] {
          kv::Discard(Val<bool>(model, &IDDProcessingModel::ExitMenuObject, access, menu.Get(), index));
        });
      }
    }
  }
  session.rowInProgress.Reset();
}

// Works in two ways. A row inside a write-as-one group starts the group if needed, enters the
// member and locks the rest of the page while the group is open. A row outside ends each group
// still in progress. A page that is not an edit display raises an error.
void HandleWriteAsOne(EditSession& session, IBRVDisplay* page, IUnknown* row, bool entering,
                      i_enumDDAccessType access) {
  ComPtr<ICDDEditDisplay> display = PageEditDisplay(page);
  NotNull(display);
  ComPtr<IDDProcessingModel> model = session.Model();
  const std::string tag = RowName(row);
  if (IsWriteAsOneTag(tag)) {
    // In a group row the sub-index is the group's place in the edit display and the main index is
    // the member. Record rows are the other way round: main index for the entry, sub-index for the
    // member.
    const int32_t groupIndex = GetTagSubIndex(tag);
    ComPtr<ICDDObject> groupObject = EditItemObject(display.Get(), groupIndex);
    ComPtr<ICDDWriteAsOne> group = Get<ICDDWriteAsOne>(groupObject, &ICDDObject::get_CastToWriteAsOne);
    NotNull(group);
    // A group is started once. Moving to another member of a group already in progress must not
    // execute it again.
    if (entering && !StateOfGroup(session, access, group.Get()).inProgress) {
      kv::Discard(Val<bool>(model, &IDDProcessingModel::EnterEditDisplayObject, access, display.Get(), groupIndex));
      kv::Discard(Val<bool>(model, &IDDProcessingModel::ExecuteEditDisplayObject, access, display.Get(),
                            groupObject.Get(), groupIndex));
    }
    kv::Discard(Val<bool>(model, &IDDProcessingModel::EnterWriteAsOneObject, access, group.Get(), GetTagIndex(tag)));
    // Read again after the call above, because entering a member may itself change the group's
    // state.
    const GroupState state = StateOfGroup(session, access, group.Get());
    const bool open = state.inProgress && !state.complete;
    const int32_t count = RowCount(page);
    for (int32_t r = 1; r <= count; ++r) {
      ComPtr<IUnknown> other = RowAt(page, Variant(r));
      const std::string name = RowName(other.Get());
      // While the group is open, its own rows alone stay enabled. With the group at item 3 open,
      // rows with sub-index 3 can be edited and the others cannot; once it is complete, all are
      // enabled again.
      SetRowEnabled(other.Get(), !open || (IsWriteAsOneTag(name) && GetTagSubIndex(name) == groupIndex));
    }
    ComPtr<IBRVButtons> buttons = Get<IBRVButtons>(page, &IBRVDisplay::get_Buttons);
    if (buttons && Val<int32_t>(buttons, &IBRVButtons::Count) >= 1) {
      ComPtr<IBRVButton> ok;
      // Buttons count from 1. The first one is disabled while the group is open, so the page
      // cannot be confirmed with a half-written group.
      Check(buttons->Item(Variant(int32_t(1)), ok.ReleaseAndGetAddressOf()));
      QPushButton* control = nullptr;
      Check(NotNull(ok)->get_Control(&control));
      if (control) control->setEnabled(!open);
    }
    return;
  }
  ComPtr<ICDDEditDisplayItemList> items = Get<ICDDEditDisplayItemList>(display, &ICDDEditDisplay::get_EditItems);
  const int32_t count = Val<int32_t>(NotNull(items), &ICDDEditDisplayItemList::get_Count);
  for (int32_t i = 0; i < count; ++i) {
    ComPtr<ICDDObject> object = EditItemObject(display.Get(), i);
    if (KindOf(object.Get()) != i_ddoKWriteAsOneDef) continue;
    ComPtr<ICDDWriteAsOne> group = Get<ICDDWriteAsOne>(object, &ICDDObject::get_CastToWriteAsOne);
    if (!StateOfGroup(session, access, NotNull(group)).inProgress) continue;
    // Ending a group takes two calls: the first leaves its item in the edit display, the second
    // ends the group itself, which the engine finds by its definition.
    kv::Discard(Val<bool>(model, &IDDProcessingModel::ExitEditDisplayObject, access, display.Get(),
                          GetItemIndex(display.Get(), object.Get())));
    kv::Discard(Val<bool>(model, &IDDProcessingModel::ExitWriteAsOne, access, DefinitionOf(object.Get()).Get()));
  }
}

// ---- commit

void ReadControlValue(IUnknown* row) {
  // Moves the editor's value into the model object of the row. CommitEdit does this before its
  // Execute call, which hands the same object to the engine. Which conversion applies depends on
  // the kind of the variable's type.
  ComPtr<ICDDObject> object = RowObject(NotNull(row));
  NotNull(object);
  ComPtr<IBRVEdit> edit = RowEdit(row);
  NotNull(edit);
  const i_enumDDObjectKind kind = KindOf(object.Get());
  if (kind == i_ddoKVariableDef) {
    ComPtr<ICDDVariable> variable = Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable);
    ComPtr<ICDDType> type = Get<ICDDType>(NotNull(variable), &ICDDVariable::get_TypeInfo);
    const int32_t typeKind = static_cast<int32_t>(Val<i_enumDDVariableType>(NotNull(type), &ICDDType::get_Kind));
    Variant v;
    switch (typeKind) {
      case i_ddvTFloat:
      case i_ddvTDouble:
      case i_ddvTInt:
      case i_ddvTUnsigned:
        v = Unscaled(ControlValue(edit.Get()), Val<double>(type, &ICDDType::get_ScalingFactor));
        break;
      case i_ddvTEnumerator:
      case i_ddvTIndex: {
        // The editor holds a position in its list, not the value, so the position has to be turned
        // into the value belonging to it. Text that is no number raises a type mismatch.
        Variant position = ControlValue(edit.Get());
        if (FAILED(position.ChangeType(VT_I2))) kv::brv::RaiseError(kv::brv::kErrTypeMismatch);
        Check(edit->get_ValueItems(position.I2(), &v));
        break;
      }
      case i_ddvTBitEnumerator: {
        Variant text = ControlValue(edit.Get());
        if (FAILED(text.ChangeType(VT_BSTR))) kv::brv::RaiseError(kv::brv::kErrTypeMismatch);
        const std::string& s = text.Bstr();
        int32_t bits = 0;
        const auto entries =
            Elements<ICDDBitEnumerator>(Get<ICDDBitEnumeratorSet>(type, &ICDDType::get_BitEnumeratorSet).Get());
        for (std::size_t i = 0; i < entries.size(); ++i) {
          // The rightmost character belongs to the first entry of the set. With entry values 1, 2
          // and 4 the text "101" gives 1 | 4 = 5. Entries beyond the length of the text count as
          // not set.
          if (s.size() > i && s[s.size() - 1 - i] == '1')
            bits |= Val<int32_t>(entries[i], &ICDDBitEnumerator::get_Value);
        }
        v = Variant(bits);
        break;
      }
      case i_ddvTASCII:
      case i_ddvTPackedASCII:
      case i_ddvTPassword:
      case i_ddvTBitString:
      case i_ddvTTimeValue: v = ControlValue(edit.Get()); break;
      case i_ddvTDate:
      case i_ddvTDateAndTime:
      case i_ddvTTime:
      case i_ddvTDuration: {
        // The current value supplies the octets that the editor does not show.
        ComPtr<ICDDCommonVariant> current = Get<ICDDCommonVariant>(variable, &ICDDVariable::get_Value);
        const auto octets = TimeKindOctets(typeKind, ControlValue(edit.Get()), CurrentDouble(current.Get()));
        if (!octets) return;  // outside the editor's date rule: nothing is stored
        v = Variant(*octets);
        break;
      }
      default: return;  // EUC, Octet, Visible, ObjectRef: shown read-only, nothing to store
    }
    Check(variable->put_ValueAsVariant(v));
    return;
  }
  if (kind != i_ddoKArrayDef) return;
  ComPtr<ICDDArray> array = Get<ICDDArray>(object, &ICDDObject::get_CastToArray);
  // The elements share one type, so kind and scaling are read once from the type variable and not
  // for each element.
  ComPtr<ICDDVariable> typeVariable = Get<ICDDVariable>(NotNull(array), &ICDDArray::get_TypeVariable);
  ComPtr<ICDDType> type = Get<ICDDType>(NotNull(typeVariable), &ICDDVariable::get_TypeInfo);
  const int32_t typeKind = static_cast<int32_t>(Val<i_enumDDVariableType>(NotNull(type), &ICDDType::get_Kind));
  const double scaling = Val<double>(type, &ICDDType::get_ScalingFactor);
  const int32_t count = Val<int32_t>(array, &ICDDArray::get_NumberOfElements);
  for (int32_t e = 0; e < count; ++e) {
    Variant edited;
    Check(edit->get_ArrayValue(e, &edited));
    ComPtr<ICDDCommonVariant> element = Get<ICDDCommonVariant>(array, &ICDDArray::get_Item, e);
    NotNull(element);
    Variant v;
    switch (typeKind) {
      case i_ddvTFloat:
      case i_ddvTDouble:
      case i_ddvTInt:
      case i_ddvTUnsigned: v = Unscaled(edited, scaling); break;
      case i_ddvTASCII:
      case i_ddvTPackedASCII:
      case i_ddvTPassword:
      case i_ddvTBitString: v = edited; break;
      case i_ddvTDate:
      case i_ddvTDateAndTime:
      case i_ddvTTime:
      case i_ddvTDuration: {
        const auto octets = TimeKindOctets(typeKind, edited, CurrentDouble(element.Get()));
        // Just this element is skipped; the ones after it are still stored. For a single variable
        // the same failure ends the whole call.
        if (!octets) continue;
        v = Variant(*octets);
        break;
      }
      default: continue;  // kinds without an editor value keep their element
    }
    Check(element->put_ValueAsVariant(v));
  }
}

// Runs device work on the session's worker instead of the caller's stack. The wrapper holds a
// reference to the session's owner, so the owner stays alive until the work is done. Errors come
// back to the caller as exceptions, which skip the code after the call.
void RunOffThreadStack(EditSession& session, std::function<void()> work) {
  kv::Discard(
      session.deviceWork.RunOrThrow([owner = ComPtr<IUnknown>(session.owner), work = std::move(work)] { work(); }));
}

// Stores the edited value, has the engine execute it and then checks whether the row is still the
// same one. Without an active row, or with a read-only one, nothing is sent.
void CommitEdit(EditSession& session, i_enumDDAccessType commitAccess) {
  if (!session.activeRow) return;
  session.rowInProgress = session.activeRow;
  // A copy, because session.activeRow may change while the work runs; its references also keep row
  // and page alive until the end.
  const RowRef committed = session.activeRow;
  IUnknown* row = committed.row.Get();
  if (IsReadOnly(row)) return;
  IBRVDisplay* page = committed.page.Get();
  const std::string tag = RowName(row);
  const int32_t index = GetTagIndex(tag);
  RequireOnPage(page, tag);
  ComPtr<ICDDObject> object = RowObject(row);
  const i_enumDDObjectKind kind = KindOf(NotNull(object));
  if (kind == i_ddoKVariableDef || kind == i_ddoKArrayDef) ReadControlValue(row);
  // Key and host are noted before the engine runs. The key finds the row afterwards, and the host
  // tells whether it is still the same control. The host pointer is just compared later, so it
  // does no harm if the control is gone by then.
  const std::string key = GetItemKey(page, row);
  kv::gui::ControlHost* host = RowHost(row);
  ComPtr<IDDProcessingModel> model = session.Model();
  if (ComPtr<ICDDEditDisplay> display = PageEditDisplay(page)) {
    if (IsEditItemTag(tag))
      RunOffThreadStack(session, [=] {
        kv::Discard(Val<bool>(model, &IDDProcessingModel::ExecuteEditDisplayObject, commitAccess, display.Get(),
                              object.Get(), index));
      });
    // Follows the Execute call, so the state of the groups is read with the new value taken into
    // account. For a row outside the groups this ends those still in progress.
    HandleWriteAsOne(session, page, row, false, commitAccess);
  } else if (ComPtr<ICDDMenu> menu = PageMenu(page)) {
    const auto access = Val<i_enumDDAccessType>(menu, &ICDDMenu::get_Access);
    if (IsRecordTag(tag)) {
      ComPtr<ICDDRecord> record = RecordOfEntry(menu.Get(), index);
      const int32_t member = GetTagSubIndex(tag);
      RunOffThreadStack(session, [=] {
        kv::Discard(
            Val<bool>(model, &IDDProcessingModel::ExecuteRecordObject, access, record.Get(), object.Get(), member));
      });
    } else {
      RunOffThreadStack(session, [=] {
        kv::Discard(Val<bool>(model, &IDDProcessingModel::ExecuteMenuObject, access, menu.Get(), object.Get(), index));
      });
    }
  }
  ComPtr<IUnknown> found = GetItemByKey(page, key);
  bool same = false;
  Ignore([&] { same = found && RowHost(found.Get()) == host; });
  // If the control was replaced or the row is gone, the edit is over and no row stays active.
  // Otherwise the row just found takes the place of the old reference.
  if (!same) {
    session.activeRow.Reset();
  } else if (kv::QueryAs<IBRVParam>(found.Get())) {
    session.activeRow = {found, committed.page};
  }
}

// Leaves the page at pageIndex and returns to the access type of the menu below. The active row is
// left first, so its Exit reaches the engine before that of the page.
void ClosePage(EditSession& session, IBRVDisplayStack* stack, int32_t pageIndex, bool cancel) {
  EndEdit(session);
  session.rowInProgress.Reset();
  // Pages count from 1, and the lowest one cannot be closed because there is no menu below to
  // return to. With three pages, 2 and 3 are accepted.
  if (pageIndex > PageCount(stack) || pageIndex < 2) return;
  ComPtr<IBRVDisplay> lower = StackPage(stack, pageIndex - 1);
  ComPtr<ICDDObject> lowerObject = PageObject(lower.Get());
  ComPtr<ICDDMenu> lowerMenu = Get<ICDDMenu>(NotNull(lowerObject), &ICDDObject::get_CastToMenu);
  NotNull(lowerMenu);
  ComPtr<ICDDObject> closing = PageObject(StackPage(stack, pageIndex).Get());
  NotNull(closing);
  int32_t entry = 0;
  Ignore([&] { entry = GetItemIndex(lowerObject.Get(), closing.Get()); });
  const auto lowerAccess = Val<i_enumDDAccessType>(lowerMenu, &ICDDMenu::get_Access);
  ComPtr<IDDProcessingModel> model = session.Model();
  const i_enumDDObjectKind kind = KindOf(closing.Get());
  // Copied for the work, which still needs the access type of the closing page; the session
  // changes to the lower one afterwards.
  const i_enumDDAccessType access = session.access;
  ComPtr<ICDDDefinition> closed = DefinitionOf(closing.Get());
  RunOffThreadStack(session, [=] {
    // GetItemIndex gives -1 if the lower menu has no entry for this page. There is then no entry
    // to leave, and just the page itself is ended.
    if (entry >= 0)
      kv::Discard(Val<bool>(model, &IDDProcessingModel::ExitMenuObject, lowerAccess, lowerMenu.Get(), entry));
    if (kind == i_ddoKEditDisplayDef) {
      // The last argument is true when the page is closed without cancelling. A menu has no such
      // choice.
      kv::Discard(Val<bool>(model, &IDDProcessingModel::ExitEditDisplay, access, closed.Get(), !cancel));
    } else if (kind == i_ddoKMenuDef) {
      kv::Discard(Val<bool>(model, &IDDProcessingModel::ExitMenu, access, closed.Get()));
    }
  });
  // Changed only after the work has succeeded: an exception leaves the session with the access
  // type of the page that was to be closed.
  session.access = lowerAccess;
}

// ---- actions and help

void StartAction(EditSession& session, IBRVDisplayStack* stack, int32_t pageIndex, int32_t itemIndex) {
  ComPtr<IBRVDisplay> page = StackPage(stack, pageIndex);
  ComPtr<IUnknown> row = RowAt(page.Get(), Variant(itemIndex));
  ComPtr<ICDDObject> object = CopyOf(RowObject(row.Get()).Get());
  const int32_t index = GetTagIndex(RowName(row.Get()));
  const i_enumDDObjectKind kind = KindOf(object.Get());
  // Menus, edit displays and methods can be started; other rows raise E_NOTIMPL before the engine
  // is called. An action on a page that is not a menu is dropped without an error.
  if (kind != i_ddoKMenuDef && kind != i_ddoKEditDisplayDef && kind != i_ddoKMethodDef)
    kv::brv::RaiseError(E_NOTIMPL, std::string(), std::string());
  ComPtr<ICDDMenu> menu = PageMenu(page.Get());
  if (!menu) return;
  ComPtr<IDDProcessingModel> model = session.Model();
  ComPtr<ICDDMenuItemList> entries = Get<ICDDMenuItemList>(menu, &ICDDMenu::get_MenuItems);
  ComPtr<ICDDMenuItem> entry = Get<ICDDMenuItem>(NotNull(entries), &ICDDMenuItemList::get_Item, index);
  ComPtr<ICDDObject> entryObject = Get<ICDDObject>(NotNull(entry), &ICDDMenuItem::get_Object);
  const i_enumDDAccessType access = session.access;
  // The entry has to be entered before it is executed, so both calls go into one piece of work, in
  // this order. For a page opened this way, ClosePage later sends the ExitMenuObject call.
  RunOffThreadStack(session, [=] {
    kv::Discard(Val<bool>(model, &IDDProcessingModel::EnterMenuObject, access, menu.Get(), index));
    kv::Discard(Val<bool>(model, &IDDProcessingModel::ExecuteMenuObject, access, menu.Get(), entryObject.Get(), index));
  });
}

void ParameterChanged(IBRVDisplayStack* stack, int32_t pageIndex, int32_t itemIndex) {
  ComPtr<IUnknown> row = RowAt(StackPage(stack, pageIndex).Get(), Variant(itemIndex));
  // Menu items have no parameter state, so rows of that kind are left alone.
  if (kv::QueryAs<IBRVParam>(row.Get())) SetStateToolTip(row.Get());
}

// Builds the tool tip step by step. Font and paragraph settings apply to the text added after
// them, so each setting has to come before its text and be taken back before the next section.
void ShowItemHelp(IBRVDisplayStack* stack, int32_t pageIndex, int32_t itemIndex) {
  static constexpr uint32_t kWindowText = 0x80000008;
  static constexpr uint32_t kRed = 255;
  static const std::string kLine = "\r\n";
  ComPtr<IBRVDisplay> page = StackPage(stack, pageIndex);
  ComPtr<IBRVToolTip> tip;
  Check(page->DisplayToolTip(Variant(itemIndex), 9.0f, tip.ReleaseAndGetAddressOf()));
  NotNull(tip);
  ComPtr<IUnknown> row = RowAt(page.Get(), Variant(itemIndex));
  ComPtr<ICDDObject> object = RowObject(row.Get());
  NotNull(object);
  const bool isParam = kv::QueryAs<IBRVParam>(row.Get()) != nullptr;
  auto add = [&](const std::string& text) { Check(tip->AddText(text, Variant())); };
  Check(tip->put_ParagraphAlignment(Variant(int32_t(0))));
  Check(tip->put_FontName(Variant("Arial")));
  Check(tip->put_FontSize(Variant(int32_t(10))));
  Check(tip->put_FontBold(Variant(true)));
  add(GetStdString(isParam ? 1357 : 1356) + " '" + NameOf(object.Get()) + "'");
  Check(tip->put_FontBold(Variant(false)));
  add(kLine);
  Check(tip->put_ParagraphBullet(Variant(true)));
  Check(tip->put_ParagraphHangingIndent(Variant(int32_t(240))));
  const i_enumDDObjectKind kind = KindOf(object.Get());
  if (isParam) {
    ComPtr<IBRVEdit> edit = RowEdit(row.Get());
    NotNull(edit);
    const std::string valueText = Val<std::string>(edit, &IBRVEdit::get_ValueText);
    if (Val<int32_t>(edit, &IBRVEdit::get_ValueType) == brvTypeHexadecimal) {
      char hex[16];
      // The text goes through a number, which drops leading zeros: "00FF" is shown as 0xFF. The
      // cast to unsigned prints values with the top bit set as eight digits, which fit the buffer
      // with their terminating zero.
      std::snprintf(hex, sizeof hex, "%X", static_cast<uint32_t>(kv::vbrt::HexToLong(valueText)));
      add(GetStdString(1358) + ": 0x" + hex);
    } else {
      add(GetStdString(1358) + ": " + valueText);
    }
    add(kLine + GetStdString(1359) + ": ");
    Check(tip->put_FontItalic(Variant(true)));
    Check(tip->put_FontColor(Variant(Val<uint32_t>(edit, &IBRVEdit::get_ValueForeColor))));
    const std::string status = Val<std::string>(edit, &IBRVEdit::get_Icon2ToolTip);
    add(status == GetStdString(1304) ? GetStdString(1360) : status);
    Check(tip->put_FontItalic(Variant(false)));
    Check(tip->put_FontColor(Variant(kWindowText)));
    if (kind == i_ddoKVariableDef || kind == i_ddoKArrayDef) {
      ComPtr<ICDDObjectVariable> variable = Get<ICDDObjectVariable>(object, &ICDDObject::get_CastToObjectVariable);
      const std::string error =
          FilterLanguageText(Val<std::string>(NotNull(variable), &ICDDObjectVariable::get_ErrorText));
      ComPtr<ICDDResponseCode> code = Get<ICDDResponseCode>(variable, &ICDDObjectVariable::get_LastResponseCode);
      // The object's error text takes precedence; a response code is shown only without one, and
      // only if it is not 0.
      if (!error.empty()) {
        add(kLine + GetStdString(1364) + ": ");
        Check(tip->put_FontItalic(Variant(true)));
        Check(tip->put_FontColor(Variant(kRed)));
        add(error);
      } else if (code && Val<int32_t>(code, &ICDDResponseCode::get_Value) != 0) {
        // Kinds from 3 upwards count as errors: they get a different heading and the red colour.
        // Lower kinds keep the normal text colour.
        const bool isError = Val<i_enumDDResponseCodeType>(code, &ICDDResponseCode::get_Kind) >= 3;
        add(kLine + GetStdString(isError ? 11010 : 11011) + ": ");
        Check(tip->put_FontItalic(Variant(true)));
        if (isError) Check(tip->put_FontColor(Variant(kRed)));
        add(FilterLanguageText(Val<std::string>(code, &ICDDResponseCode::get_Description)));
      }
    }
    // Taken back for all the branches above, because some of them leave italic or red switched on.
    Check(tip->put_FontItalic(Variant(false)));
    Check(tip->put_FontColor(Variant(kWindowText)));
    add(kLine);
  }
  std::string help;
  switch (kind) {
    case i_ddoKVariableDef:
      help = Val<std::string>(Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable), &ICDDVariable::get_Help);
      break;
    case i_ddoKMenuDef:
      help = Val<std::string>(Get<ICDDMenu>(object, &ICDDObject::get_CastToMenu), &ICDDMenu::get_Help);
      break;
    case i_ddoKMethodDef:
      help = Val<std::string>(Get<ICDDMethod>(object, &ICDDObject::get_CastToMethod), &ICDDMethod::get_Help);
      break;
    case i_ddoKArrayDef:
      help = Val<std::string>(Get<ICDDArray>(object, &ICDDObject::get_CastToArray), &ICDDArray::get_Help);
      break;
    // Edit displays and the remaining kinds supply no help, so the help section is left out for
    // them.
    default: break;
  }
  // Filtered before the test for emptiness, so a text with nothing left for the present language
  // adds no heading.
  help = FilterLanguageText(help);
  if (!help.empty()) {
    add(GetStdString(1361) + ":" + kLine);
    Check(tip->put_ParagraphBullet(Variant(false)));
    Check(tip->put_FontSize(Variant(int32_t(8))));
    Check(tip->put_ParagraphIndent(Variant(int32_t(480))));
    Check(tip->put_ParagraphHangingIndent(Variant(int32_t(0))));
    add(help + kLine);
  }
  // Set whether or not help was added, so the list of enumeration entries starts with the same
  // layout in both cases.
  Check(tip->put_ParagraphBullet(Variant(false)));
  Check(tip->put_ParagraphIndent(Variant(int32_t(240))));
  Check(tip->put_ParagraphHangingIndent(Variant(int32_t(240))));
  if (kind != i_ddoKVariableDef) return;
  // The entries of an enumeration; an error here only ends the list.
  Ignore([&] {
    ComPtr<ICDDVariable> variable = Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable);
    ComPtr<ICDDType> type = Get<ICDDType>(NotNull(variable), &ICDDVariable::get_TypeInfo);
    const int32_t typeKind = static_cast<int32_t>(Val<i_enumDDVariableType>(NotNull(type), &ICDDType::get_Kind));
    // Writes one entry as value, tab and description, such as "1:", a tab and "On". Help, if there
    // is some, follows in italics on a line of its own behind a tab.
    auto entry = [&](int32_t value, const std::string& description, const std::string& entryHelp) {
      add(std::to_string(value) + ":\t" + FilterLanguageText(description));
      Check(tip->put_FontItalic(Variant(true)));
      const std::string h = FilterLanguageText(entryHelp);
      if (!h.empty()) add(kLine + "\t" + h);
      Check(tip->put_FontItalic(Variant(false)));
      add(kLine);
    };
    // Single-bit entries and plain enumerators come from different sets of the type, but both go
    // through the same lambda. Other kinds add nothing, not even the empty line.
    if (typeKind == i_ddvTBitEnumerator) {
      add(kLine);
      for (const auto& e :
           Elements<ICDDBitEnumerator>(Get<ICDDBitEnumeratorSet>(type, &ICDDType::get_BitEnumeratorSet).Get()))
        entry(Val<int32_t>(e, &ICDDBitEnumerator::get_Value), Val<std::string>(e, &ICDDBitEnumerator::get_Description),
              Val<std::string>(e, &ICDDBitEnumerator::get_Help));
    } else if (typeKind == i_ddvTEnumerator) {
      add(kLine);
      for (const auto& e : Elements<ICDDEnumerator>(Get<ICDDEnumeratorSet>(type, &ICDDType::get_EnumeratorSet).Get()))
        entry(Val<int32_t>(e, &ICDDEnumerator::get_Value), Val<std::string>(e, &ICDDEnumerator::get_Description),
              Val<std::string>(e, &ICDDEnumerator::get_Help));
    }
  });
}

}  // namespace kv::stdpages
