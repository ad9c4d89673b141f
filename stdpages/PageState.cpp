#include "stdpages/PageState.h"

#include <map>

#include "ddmodel/context/ContextInterfaces.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/ToolsModule.h"

namespace kv::stdpages::datasetlock {
namespace {

struct Entry {
  int32_t pages = 0;
  bool locked = false;
};
std::map<IUnknown*, Entry>& Entries() {
  thread_local std::map<IUnknown*, Entry> entries;
  return entries;
}
IUnknown* Identity(IDDContext* context) { return context ? kv::QueryAs<IUnknown>(context).Get() : nullptr; }

bool InitialState(IDDContext* context) {
  bool locked = false;
  Ignore([&] {
    ComPtr<IDDStatus> status = Get<IDDStatus>(context, &IDDContext::get_Status, kOffline);
    ComPtr<ICDDDefinition> definition =
        Get<ICDDDefinition>(NotNull(status), &IDDStatus::get_Definition, std::string("__BRV__DATASETLOCKSTATE"));
    if (!definition) return;
    ComPtr<ICDDObject> object = Get<ICDDObject>(status, &IDDStatus::ReadObject, definition.Get());
    ComPtr<ICDDVariable> variable = Get<ICDDVariable>(NotNull(object), &ICDDObject::get_CastToVariable);
    ComPtr<ICDDCommonVariant> value = Get<ICDDCommonVariant>(NotNull(variable), &ICDDVariable::get_Value);
    locked = Val<int32_t>(NotNull(value), &ICDDCommonVariant::get_Long) == 1;
  });
  return locked;
}

}  // namespace

void Attach(IDDContext* context) {
  IUnknown* key = Identity(context);
  if (!key) return;
  auto [it, inserted] = Entries().try_emplace(key);
  if (inserted) it->second.locked = InitialState(context);
  ++it->second.pages;
}

void Detach(IDDContext* context) {
  auto it = Entries().find(Identity(context));
  if (it == Entries().end()) return;
  if (--it->second.pages <= 0) Entries().erase(it);
}

bool IsLocked(IDDContext* context) {
  auto it = Entries().find(Identity(context));
  return it != Entries().end() && it->second.locked;
}

void MarkLocked(IDDContext* context) {
  auto it = Entries().find(Identity(context));
  if (it != Entries().end()) it->second.locked = true;
}

void MarkUnlocked(IDDContext* context) {
  auto it = Entries().find(Identity(context));
  if (it != Entries().end()) it->second.locked = false;
}

}  // namespace kv::stdpages::datasetlock
