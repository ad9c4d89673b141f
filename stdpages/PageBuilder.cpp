// Menu and edit-display pages: one page per menu or edit display on the stack, one row per item,
// named by its item tag; the rows' contents come from UpdateItemRow.
#include <QPushButton>

#include "paramcontrols/BRVControls.h"
#include "platform/gui/ControlHost.h"
#include "stdpages/ItemTags.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/StdTexts.h"
#include "stdpages/ToolsModule.h"
#include "stdpages/ValueForms.h"

namespace kv::stdpages {
namespace {

// Turns menus and edit displays of the device model into pages of rows on a display stack, and
// refreshes those rows when a single object changes. ShowObjectOnPages is the dispatcher: a menu
// or edit display gets its page built or rebuilt, while a variable or method is looked up among
// the rows already on the stack. Builders work in one order: find or add the page, store a copy of
// the model object on it, add tagged rows, let UpdateItemRow fill them, then set the columns. The
// row tags are the link between the two halves, since the refresh finds its rows by the name at
// their start.
ComPtr<IBRVCollection> ItemsOf(IBRVDisplay* page) { return Get<IBRVCollection>(page, &IBRVDisplay::get_Items); }

ComPtr<IUnknown> AddParameter(IBRVDisplay* page, const std::string& name, int32_t type) {
  ComPtr<IBRVParam> param;
  Check(NotNull(ItemsOf(page))->AddParameter(name, type, Variant(), param.ReleaseAndGetAddressOf()));
  return ComPtr<IUnknown>(NotNull(param));
}

ComPtr<IUnknown> AddAction(IBRVDisplay* page, const std::string& name, int32_t type) {
  ComPtr<IBRVAction> action;
  Check(NotNull(ItemsOf(page))->AddAction(name, type, Variant(), action.ReleaseAndGetAddressOf()));
  return ComPtr<IUnknown>(NotNull(action));
}

// The bits are added to the row's present state, so other flags survive. The row must be a
// parameter row, as the queried interface is used without a test. Callers mark a row before they
// pass it to UpdateItemRow.
void MarkReadOnly(IUnknown* row) {
  ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(row);
  Check(param->put_ParamState(RowState(row) | brvStateReadOnly | kReadOnlyMark));
}

// The page keeps a copy of the object, not the caller's own, as its extra data.
void SetModel(IBRVDisplay* page, ICDDObject* object) {
  Check(page->put_ExtraData(Variant(static_cast<IUnknown*>(CopyOf(object).Get()))));
}

void SetButtonShown(QPushButton* button, bool isDefault) {
  if (!button) return;
  if (isDefault) button->setDefault(true);
  button->setVisible(true);
}

void ApplyColumns(IBRVDisplay* page) { Check(page->SetColumnLayout(-1, 1, -1, 8.05f)); }

std::string LabelOf(ICDDMenu* menu) { return FilterLanguageText(Val<std::string>(menu, &ICDDMenu::get_Label)); }

// The rows of a menu's entries, in entry order; entries of other kinds take their number too.
void MakeMenuRows(IBRVDisplay* page, ICDDMenu* menu, const RowScope& scope, bool force) {
  ComPtr<ICDDMenuItemList> entries = Get<ICDDMenuItemList>(menu, &ICDDMenu::get_MenuItems);
  const int32_t count = Val<int32_t>(NotNull(entries), &ICDDMenuItemList::get_Count);
  for (int32_t position = 0; position < count; ++position) {
    ComPtr<ICDDMenuItem> entry = Get<ICDDMenuItem>(entries, &ICDDMenuItemList::get_Item, position);
    ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(NotNull(entry), &ICDDMenuItem::get_Definition);
    const auto kind = Val<i_enumDDObjectKind>(NotNull(definition), &ICDDDefinition::get_Kind);
    const std::string name = Val<std::string>(definition, &ICDDDefinition::get_Name);
    const std::string tag = MakeMenuItemTag(name, position);
    // Only variables and records are asked for the read-only qualification; entries of other kinds
    // never get the mark here.
    const bool readOnly = (kind == i_ddoKVariableDef || kind == i_ddoKRecordDef) &&
                          Val<bool>(entry, &ICDDMenuItem::get_Qualification, i_ddmiqTReadOnly);
    ComPtr<IUnknown> row;
    switch (kind) {
      case i_ddoKVariableDef:
        row = AddParameter(page, tag, brvTypeDouble);
        if (readOnly) MarkReadOnly(row.Get());
        break;
      case i_ddoKMenuDef: row = AddAction(page, tag, ddtypeMenu); break;
      case i_ddoKEditDisplayDef: row = AddAction(page, tag, ddtypeEditBox); break;
      case i_ddoKMethodDef: row = AddAction(page, tag, ddtypeMethod); break;
      case i_ddoKArrayDef: row = AddParameter(page, tag, brvTypeArray); break;
      // A record has no row of its own: each member gets one, tagged with the record's name, the
      // entry's position and the member's index. A record at position 4 gives its third member the
      // arguments (name, 4, 2). The continue at the end skips the shared update below, which needs
      // the single row that was not made.
      case i_ddoKRecordDef: {
        ComPtr<ICDDObject> object = Get<ICDDObject>(entry, &ICDDMenuItem::get_Object);
        ComPtr<ICDDRecord> record = Get<ICDDRecord>(NotNull(object), &ICDDObject::get_CastToRecord);
        const auto members = Elements<ICDDMember>(Get<ICDDMemberList>(NotNull(record), &ICDDRecord::get_Members).Get());
        int32_t member = 0;
        for (const ComPtr<ICDDMember>& m : members) {
          ComPtr<IUnknown> memberRow = AddParameter(page, MakeRecordTag(name, position, member), brvTypeDouble);
          if (readOnly) MarkReadOnly(memberRow.Get());
          ComPtr<ICDDVariable> variable = Get<ICDDVariable>(m, &ICDDMember::get_Variable);
          UpdateItemRow(memberRow.Get(), NotNull(variable), page, scope, entry.Get(), false);
          ++member;
        }
        continue;
      }
      default: continue;
    }
    ComPtr<ICDDObject> object = Get<ICDDObject>(entry, &ICDDMenuItem::get_Object);
    UpdateItemRow(row.Get(), NotNull(object), page, scope, entry.Get(), force);
  }
}

}  // namespace

void BuildMenuPage(IBRVDisplayStack* stack, ICDDMenu* menu, const RowScope& scope) {
  NotNull(stack);
  const std::string name = NameOf(NotNull(menu));
  kv::gui::ControlHost* host = nullptr;
  // AddPage gives a host only for a new page. A null host leads to the search below, and the later
  // SetVisible is then not needed.
  Check(stack->AddPage(name, LabelOf(menu), false, &host));
  ComPtr<IBRVDisplay> page;
  if (host) {
    page = host->As<IBRVDisplay>();
  } else {
    // A page of this name is on the stack already: rebuilt in place where it stands.
    const int32_t count = PageCount(stack);
    // Searched from the top of the stack down, so the uppermost page of that name is taken.
    for (int32_t i = count; i >= 1 && !page; --i) {
      if (kv::gui::SameControlName(PageName(stack, i), name)) page = StackPage(stack, i);
    }
    NotNull(page);
    // The old rows must go first, or the rebuilt ones would be added behind them under the same
    // tags.
    Check(ItemsOf(page.Get())->RemoveAll());
  }
  NotNull(page);
  SetModel(page.Get(), menu);
  MakeMenuRows(page.Get(), menu, scope, false);
  ApplyColumns(page.Get());
  if (host) host->SetVisible(true);
  Check(page->put_Redraw(true));
  const int32_t count = PageCount(stack);
  // The bottom page shows a title only while other pages lie above it: with one page it has none,
  // with two or more it gets the standard one. It is set after every menu build because a new page
  // can change the count.
  if (count >= 1) Check(StackPage(stack, 1)->put_TitleStyle(count == 1 ? brvTitleNone : brvTitleStandard));
}

void BuildEditDisplayPage(IBRVDisplayStack* stack, ICDDEditDisplay* editDisplay, const RowScope& scope) {
  NotNull(stack);
  const std::string name = NameOf(NotNull(editDisplay));
  const std::string title = FilterLanguageText(Val<std::string>(editDisplay, &ICDDEditDisplay::get_Label));
  kv::gui::ControlHost* host = nullptr;
  Check(stack->AddPage(name, title, true, &host));
  ComPtr<IBRVDisplay> page;
  if (host) {
    page = host->As<IBRVDisplay>();
  } else {
    // A page of this name is on the stack already: rebuilt in place where it stands.
    for (int32_t i = PageCount(stack); i >= 1 && !page; --i)
      if (kv::gui::SameControlName(PageName(stack, i), name)) page = StackPage(stack, i);
    NotNull(page);
    Check(ItemsOf(page.Get())->RemoveAll());
    // Unlike a menu page, this one carries buttons, and they are added anew below. Without this a
    // rebuilt page would have them twice.
    ComPtr<IBRVButtons> buttons = Get<IBRVButtons>(page, &IBRVDisplay::get_Buttons);
    Check(NotNull(buttons)->RemoveAll());
  }
  NotNull(page);
  Check(page->put_Enabled(true));
  SetModel(page.Get(), editDisplay);
  ComPtr<IBRVDisplay> p = page;
  ComPtr<ICDDEditDisplayItemList> edits = Get<ICDDEditDisplayItemList>(editDisplay, &ICDDEditDisplay::get_EditItems);
  const int32_t editCount = Val<int32_t>(NotNull(edits), &ICDDEditDisplayItemList::get_Count);
  // The index counts items of all kinds, so an item that gets no row still uses up its number and
  // the tags of later items keep to their place in the list.
  for (int32_t i = 0; i < editCount; ++i) {
    ComPtr<ICDDEditDisplayItem> item = Get<ICDDEditDisplayItem>(edits, &ICDDEditDisplayItemList::get_Item, i);
    ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(NotNull(item), &ICDDEditDisplayItem::get_Definition);
    const auto kind = Val<i_enumDDObjectKind>(NotNull(definition), &ICDDDefinition::get_Kind);
    if (kind == i_ddoKVariableDef) {
      ComPtr<IUnknown> row = AddParameter(
          p.Get(), MakeEditItemTag(Val<std::string>(definition, &ICDDDefinition::get_Name), i), brvTypeDouble);
      ComPtr<ICDDObject> object = Get<ICDDObject>(item, &ICDDEditDisplayItem::get_Object);
      UpdateItemRow(row.Get(), NotNull(object), p.Get(), scope, nullptr, false);
    } else if (kind == i_ddoKWriteAsOneDef) {
      ComPtr<ICDDObject> object = Get<ICDDObject>(item, &ICDDEditDisplayItem::get_Object);
      ComPtr<ICDDWriteAsOne> group = Get<ICDDWriteAsOne>(NotNull(object), &ICDDObject::get_CastToWriteAsOne);
      ComPtr<ICDDVariableItemList> variables = Get<ICDDVariableItemList>(NotNull(group), &ICDDWriteAsOne::get_Modified);
      const int32_t count = Val<int32_t>(NotNull(variables), &ICDDVariableItemList::get_Count);
      for (int32_t j = 0; j < count; ++j) {
        ComPtr<ICDDVariableItem> v = Get<ICDDVariableItem>(variables, &ICDDVariableItemList::get_Item, j);
        ComPtr<ICDDDefinition> vd = Get<ICDDDefinition>(NotNull(v), &ICDDVariableItem::get_Definition);
        // The inner index comes first here, the other way round from MakeRecordTag: the third
        // variable of the group at edit item 1 is tagged with (name, 2, 1).
        ComPtr<IUnknown> row = AddParameter(
            p.Get(), MakeWriteAsOneTag(Val<std::string>(NotNull(vd), &ICDDDefinition::get_Name), j, i), brvTypeDouble);
        ComPtr<ICDDVariable> variable = Get<ICDDVariable>(v, &ICDDVariableItem::get_Variable);
        UpdateItemRow(row.Get(), NotNull(variable), p.Get(), scope, nullptr, false);
      }
    }
  }
  ComPtr<ICDDEditDisplayItemList> displays =
      Get<ICDDEditDisplayItemList>(editDisplay, &ICDDEditDisplay::get_DisplayItems);
  const int32_t displayCount = Val<int32_t>(NotNull(displays), &ICDDEditDisplayItemList::get_Count);
  // Display items come after the edit items and are always read-only. They have their own tag
  // maker because both lists count from 0 and the same variable can stand in both.
  for (int32_t i = 0; i < displayCount; ++i) {
    ComPtr<ICDDEditDisplayItem> item = Get<ICDDEditDisplayItem>(displays, &ICDDEditDisplayItemList::get_Item, i);
    ComPtr<ICDDDefinition> definition = Get<ICDDDefinition>(NotNull(item), &ICDDEditDisplayItem::get_Definition);
    if (Val<i_enumDDObjectKind>(NotNull(definition), &ICDDDefinition::get_Kind) != i_ddoKVariableDef) continue;
    ComPtr<IUnknown> row = AddParameter(
        p.Get(), MakeDisplayItemTag(Val<std::string>(definition, &ICDDDefinition::get_Name), i), brvTypeDouble);
    MarkReadOnly(row.Get());
    ComPtr<ICDDObject> object = Get<ICDDObject>(item, &ICDDEditDisplayItem::get_Object);
    UpdateItemRow(row.Get(), NotNull(object), p.Get(), scope, nullptr, false);
  }
  ComPtr<IBRVButtons> buttons = Get<IBRVButtons>(p, &IBRVDisplay::get_Buttons);
  // Both buttons get tag 1, so the tag does not tell them apart; their names do.
  for (const char* buttonName : {"bOk", "bCancel"}) {
    const bool ok = std::string(buttonName) == "bOk";
    ComPtr<IBRVButton> button;
    Check(NotNull(buttons)->AddButton(buttonName, GetStdString(ok ? 1362 : 1363), Variant(),
                                      button.ReleaseAndGetAddressOf()));
    Check(NotNull(button)->put_Tag(Variant(int32_t(1))));
    QPushButton* control = nullptr;
    Check(button->get_Control(&control));
    SetButtonShown(control, ok);
  }
  ApplyColumns(p.Get());
  if (host) host->SetVisible(true);
  Check(p->put_Redraw(true));
  // A page without rows has nothing to focus, so a failure here must not fail the build.
  Ignore([&] { Check(p->SetItemFocus(Variant(int32_t(1)))); });
}

void UpdateMenuPage(IBRVDisplayStack* stack, ICDDMenu* menu, const RowScope& scope) {
  ComPtr<IBRVDisplay> page;
  std::string topName;
  // An empty stack or a failing call leaves page or topName unset, and the test below then ends
  // the update quietly. The rows are rebuilt only if the menu's page is the top one; a menu
  // further down is left alone.
  Ignore([&] {
    const int32_t count = PageCount(stack);
    page = StackPage(stack, count);
    topName = PageName(stack, count);
  });
  if (!page || !kv::gui::SameControlName(topName, NameOf(NotNull(menu)))) return;
  SetModel(page.Get(), menu);
  Ignore([&] { Check(page->put_Enabled(false)); });
  Check(ItemsOf(page.Get())->RemoveAll());
  Check(page->put_Enabled(true));
  // The rows are updated with force on, while BuildMenuPage passes false.
  MakeMenuRows(page.Get(), menu, scope, true);
  ApplyColumns(page.Get());
}

void ShowObjectOnPages(i_enumDDAccessType access, IBRVDisplayStack* stack, ICDDObject* object, const RowScope& scope,
                       bool force) {
  const i_enumDDObjectKind kind = KindOf(NotNull(object));
  if (kind == i_ddoKMenuDef) {
    BuildMenuPage(stack, NotNull(Get<ICDDMenu>(object, &ICDDObject::get_CastToMenu)), scope);
    return;
  }
  if (kind == i_ddoKEditDisplayDef) {
    BuildEditDisplayPage(stack, NotNull(Get<ICDDEditDisplay>(object, &ICDDObject::get_CastToEditDisplay)), scope);
    return;
  }
  if (kind != i_ddoKVariableDef && kind != i_ddoKMethodDef) return;
  ComPtr<ICDDDefinition> definition = DefinitionOf(object);
  // The caret ends the name, so that a variable P matches the row "P^..." but not the row
  // "PV^...".
  const std::string prefix = Val<std::string>(definition, &ICDDDefinition::get_Name) + "^";
  // Carried from page to page: a menu page sets it, and a page without a menu, such as an edit
  // display, keeps the access of the nearest menu below it. Pages beneath the first menu count as
  // matching.
  i_enumDDAccessType pageAccess = access;
  const int32_t count = PageCount(stack);
  for (int32_t i = 1; i <= count; ++i) {
    ComPtr<IBRVDisplay> page = StackPage(stack, i);
    ComPtr<ICDDObject> model = PageObject(page.Get());
    ComPtr<ICDDMenu> menu = model ? Get<ICDDMenu>(model, &ICDDObject::get_CastToMenu) : nullptr;
    if (menu) pageAccess = Val<i_enumDDAccessType>(menu, &ICDDMenu::get_Access);
    if (pageAccess != access) continue;
    const int32_t rows = RowCount(page.Get());
    bool relayout = false;
    for (int32_t r = 1; r <= rows; ++r) {
      ComPtr<IUnknown> row = RowAt(page.Get(), Variant(r));
      kv::gui::ControlHost* host = RowHost(row.Get());
      if (host->Name().rfind(prefix, 0) != 0) continue;
      const bool visible = host->Visible();
      // A menu page needs the entry that belongs to the object, and the first one with an equal
      // definition is taken. On other pages it stays null, just as when BuildEditDisplayPage fills
      // its rows.
      ComPtr<ICDDMenuItem> entry;
      if (menu) {
        ComPtr<ICDDMenuItemList> entries = Get<ICDDMenuItemList>(menu, &ICDDMenu::get_MenuItems);
        const int32_t n = Val<int32_t>(NotNull(entries), &ICDDMenuItemList::get_Count);
        for (int32_t e = 0; e < n && !entry; ++e) {
          ComPtr<ICDDMenuItem> candidate = Get<ICDDMenuItem>(entries, &ICDDMenuItemList::get_Item, e);
          ComPtr<ICDDDefinition> cd = Get<ICDDDefinition>(NotNull(candidate), &ICDDMenuItem::get_Definition);
          if (cd && Val<bool>(cd, &ICDDDefinition::CompareToCDDDefinition, definition.Get())) entry = candidate;
        }
      }
      UpdateItemRow(row.Get(), object, page.Get(), scope, entry.Get(), force);
      // An update can show or hide a row. The page is laid out again only if that happened, and
      // once after all its rows instead of once per row.
      if (host->Visible() != visible) relayout = true;
    }
    if (relayout) Check(page->LayoutControls(false));
  }
}

}  // namespace kv::stdpages
