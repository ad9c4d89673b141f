#pragma once
// Calls of the model's automation wrappers and of the parameter controls inside the library: a
// failed HRESULT becomes a BRVError carrying the callee's error record (so that it reaches the
// library's caller as the failure of the member that made the call); a missing object raises the
// run time's 91 ("object variable not set"). Ignore() runs a step whose errors the page ignores.

#include <cstdint>
#include <string>
#include <vector>

#include "ddmodel/automation/ModelAccess.h"
#include "ddmodel/context/ShownUnit.h"
#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BRVTypes.h"
#include "paramcontrols/PageControls.h"
#include "platform/com/ComBase.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::gui {
class ControlHost;
}
struct IBRVEdit;
struct IDDContext;

namespace kv::stdpages {

using kv::ComPtr;

// A failed call raises the callee's error as a BRVError; a missing object the run time's 91.
struct PageFailure {
  static void Raise(HRESULT hr) { kv::brv::ThrowIfFailed(hr); }
  static void RaiseMissing() { kv::brv::RaiseError(kv::brv::kErrObjectNotSet); }
};
using PageCalls = kv::automation::ModelCalls<PageFailure>;

// The calls by their short names inside the library (ComCalls.h describes them).
inline void Check(HRESULT hr) { PageCalls::Check(hr); }
template <class T>
T* NotNull(T* object) {
  return PageCalls::NotNull(object);
}
template <class T>
T* NotNull(const ComPtr<T>& object) {
  return PageCalls::NotNull(object.Get());
}
template <class R, class Obj, class Member, class... A>
R Val(Obj&& object, Member member, A&&... args) {
  return PageCalls::Val<R>(std::forward<Obj>(object), member, std::forward<A>(args)...);
}
template <class R, class Obj, class Member, class... A>
ComPtr<R> Get(Obj&& object, Member member, A&&... args) {
  return PageCalls::Get<R>(std::forward<Obj>(object), member, std::forward<A>(args)...);
}
template <class Itf, class Container>
std::vector<ComPtr<Itf>> Elements(Container* container) {
  return PageCalls::Elements<Itf>(container);
}

// Runs a step whose errors the page ignores (each is traced); true when it ran through.
template <class Fn>
bool Ignore(Fn&& fn, kv::SourcePlace where = kv::SourcePlace::current()) noexcept {
  return kv::RunIgnoringFailure(std::forward<Fn>(fn), where);
}

// ---- items

inline ComPtr<ICDDDefinition> DefinitionOf(ICDDObject* object) { return PageCalls::DefinitionOf(object); }
inline i_enumDDObjectKind KindOf(ICDDObject* object) { return PageCalls::KindOf(object); }
inline std::string NameOf(ICDDObject* object) { return PageCalls::NameOf(object); }
ComPtr<ICDDObject> CopyOf(ICDDObject* object);
// The item as ICDDObject (null for none or an object of another kind).
ComPtr<ICDDObject> AsObject(IUnknown* object);
// The validity of a variable, menu, method or array; true for every other kind.
bool ValidityOf(ICDDObject* object);

// ---- units

// The unit a variable or an array shows (kv::context::ShownUnit): given the context of an online
// page, the variable unit only once its unit variable holds a value from the device.
template <class Itf>
std::string ShownUnit(Itf* item, IDDContext* onlineContext = nullptr) {
  return kv::context::ShownUnit(NotNull(item), kv::context::OnlineStatus(onlineContext).Get());
}

// ---- rows

// A page's row by 1-based position or name (IBRVParam or IBRVAction); raises when there is none.
ComPtr<IUnknown> RowAt(IBRVDisplay* page, const Variant& selector);
int32_t RowCount(IBRVDisplay* page);
kv::gui::ControlHost* RowHost(IUnknown* row);  // the row's extender; raises for a non-row
std::string RowName(IUnknown* row);            // its control's name (the item tag)
ComPtr<IBRVEdit> RowEdit(IUnknown* row);       // null for an action row
Variant RowTag(IUnknown* row);
void SetRowTag(IUnknown* row, const Variant& tag);
ComPtr<ICDDObject> RowObject(IUnknown* row);  // the model object of its Tag, null when none
// ParamState of a parameter row; raises for an action row.
int32_t RowState(IUnknown* row);
// The page's model object (its ExtraData), null when none.
ComPtr<ICDDObject> PageObject(IBRVDisplay* page);
ComPtr<IBRVDisplay> StackPage(IBRVDisplayStack* stack, int32_t index);
int32_t PageCount(IBRVDisplayStack* stack);
std::string PageName(IBRVDisplayStack* stack, int32_t index);
// Same control object (extender identity).
bool SameControl(IUnknown* a, IUnknown* b);

}  // namespace kv::stdpages
