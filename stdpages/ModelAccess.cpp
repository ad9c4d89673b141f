/*
 * Helpers through which page code reaches rows, pages and model objects without handling HRESULTs
 * itself. Calls go through Check, Val or Get, and NotNull guards the pointers, so failures leave
 * as raised errors. A row is either a parameter or an action, two unrelated interfaces, so the row
 * helpers query for the first and then the second. Model objects travel in a row's Tag or a page's
 * ExtraData and are read back from there.
 */
#include "stdpages/ModelAccess.h"

#include "ddmodel/context/ContextInterfaces.h"
#include "paramcontrols/BRVControls.h"
#include "platform/gui/ControlHost.h"

namespace kv::stdpages {

ComPtr<ICDDObject> CopyOf(ICDDObject* object) {
  ComPtr<ICDDObject> copy;
  Check(NotNull(object)->GetCopy(copy.ReleaseAndGetAddressOf()));
  return copy;
}

ComPtr<ICDDObject> AsObject(IUnknown* object) { return object ? kv::QueryAs<ICDDObject>(object) : nullptr; }

bool ValidityOf(ICDDObject* object) {
  // Validity is read from the kind's own interface, so the object is first cast to the one that
  // matches its kind.
  switch (KindOf(object)) {
    case i_ddoKVariableDef:
      return Val<bool>(Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable), &ICDDVariable::get_Validity);
    case i_ddoKMenuDef: return Val<bool>(Get<ICDDMenu>(object, &ICDDObject::get_CastToMenu), &ICDDMenu::get_Validity);
    case i_ddoKMethodDef:
      return Val<bool>(Get<ICDDMethod>(object, &ICDDObject::get_CastToMethod), &ICDDMethod::get_Validity);
    case i_ddoKArrayDef:
      return Val<bool>(Get<ICDDArray>(object, &ICDDObject::get_CastToArray), &ICDDArray::get_Validity);
    default: return true;
  }
}

ComPtr<IUnknown> RowAt(IBRVDisplay* page, const Variant& selector) {
  ComPtr<IBRVCollection> items = Get<IBRVCollection>(page, &IBRVDisplay::get_Items);
  ComPtr<IUnknown> row;
  Check(NotNull(items)->Item(selector, row.ReleaseAndGetAddressOf()));
  // A lookup that succeeds but hands back no row still raises, so callers never receive null.
  return ComPtr<IUnknown>(NotNull(row));
}

int32_t RowCount(IBRVDisplay* page) {
  ComPtr<IBRVCollection> items = Get<IBRVCollection>(page, &IBRVDisplay::get_Items);
  return Val<int32_t>(items, &IBRVCollection::Count);
}

kv::gui::ControlHost* RowHost(IUnknown* row) {
  kv::gui::ControlHost* host = nullptr;
  // NotNull in this first test also covers the action branch: a null row has already raised before
  // the second query.
  if (ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(NotNull(row))) {
    Check(param->get_Control(&host));
  } else if (ComPtr<IBRVAction> action = kv::QueryAs<IBRVAction>(row)) {
    Check(action->get_Control(&host));
  } else {
    kv::brv::RaiseError(kv::brv::kErrTypeMismatch);
  }
  return NotNull(host);
}

std::string RowName(IUnknown* row) { return RowHost(row)->Name(); }

ComPtr<IBRVEdit> RowEdit(IUnknown* row) {
  // This test comes first because RowHost also accepts action rows; without it an action would go
  // on to the edit query instead of returning null here.
  if (!kv::QueryAs<IBRVParam>(NotNull(row))) return nullptr;
  return RowHost(row)->As<IBRVEdit>();
}

// Unlike RowHost, an object that is neither kind of row raises nothing here and yields the Variant
// as it was constructed.
Variant RowTag(IUnknown* row) {
  Variant tag;
  if (ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(NotNull(row))) {
    Check(param->get_Tag(&tag));
  } else if (ComPtr<IBRVAction> action = kv::QueryAs<IBRVAction>(row)) {
    Check(action->get_Tag(&tag));
  }
  return tag;
}

// An object that is neither kind of row is left alone without an error.
void SetRowTag(IUnknown* row, const Variant& tag) {
  if (ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(NotNull(row))) {
    Check(param->put_Tag(tag));
  } else if (ComPtr<IBRVAction> action = kv::QueryAs<IBRVAction>(row)) {
    Check(action->put_Tag(tag));
  }
}

ComPtr<ICDDObject> RowObject(IUnknown* row) {
  const Variant tag = RowTag(row);
  // The type is checked before the pointer is taken out, so a Tag holding text, a number or
  // nothing gives null rather than an error.
  return tag.Type() == VT_UNKNOWN ? AsObject(tag.Unknown()) : nullptr;
}

int32_t RowState(IUnknown* row) {
  ComPtr<IBRVParam> param = kv::QueryAs<IBRVParam>(NotNull(row));
  // For an action row the query gives null, and NotNull turns that into error 91.
  return Val<int32_t>(NotNull(param), &IBRVParam::get_ParamState);
}

ComPtr<ICDDObject> PageObject(IBRVDisplay* page) {
  Variant data;
  Check(NotNull(page)->get_ExtraData(&data));
  return data.Type() == VT_UNKNOWN ? AsObject(data.Unknown()) : nullptr;
}

ComPtr<IBRVDisplay> StackPage(IBRVDisplayStack* stack, int32_t index) {
  kv::gui::ControlHost* host = nullptr;
  Check(NotNull(stack)->Pages(Variant(index), &host));
  // Two separate checks: the stack must return a host, and that host's control must be a display
  // page. PageName needs only the first.
  return ComPtr<IBRVDisplay>(NotNull(NotNull(host)->As<IBRVDisplay>()));
}

int32_t PageCount(IBRVDisplayStack* stack) { return Val<int32_t>(stack, &IBRVDisplayStack::Count); }

std::string PageName(IBRVDisplayStack* stack, int32_t index) {
  kv::gui::ControlHost* host = nullptr;
  Check(NotNull(stack)->Pages(Variant(index), &host));
  return NotNull(host)->Name();
}

bool SameControl(IUnknown* a, IUnknown* b) {
  if (!a || !b) return false;
  // COM guarantees one IUnknown pointer per object, while its other interface pointers may differ,
  // so both sides are queried for IUnknown before comparing. Two nulls do not count as the same
  // control.
  return kv::QueryAs<IUnknown>(a).Get() == kv::QueryAs<IUnknown>(b).Get();
}

}  // namespace kv::stdpages
