/*
 * Keeps a set of variables to refresh and has them read from the device one at a time. ReadOldest
 * picks a variable, marks it unavailable and starts an asynchronous read; Finished looks for the
 * variable to be available again and then arms the next step. The state, the set, the item and the
 * countdown are shared by both timers' steps, so their order matters: BeginStep comes before
 * ReadOldest, and Begin before either.
 */
#include "fdtcontainer/RefreshCycle.h"

#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/EnumVariant.h"

namespace kv::fdtcontainer {
namespace {

// A null object, one that is no variable and a failed query all count as not available.
bool IsAvailable(ICDDObject* object) {
  kv::ComPtr<ICDDVariable> variable;
  bool available = false;
  if (object && SUCCEEDED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) && variable)
    kv::IgnoreFailed(variable->get_Available(&available), "get_Available");
  return available;
}

}  // namespace

bool RefreshCycle::Begin(IDDContext* context) {
  kv::ComPtr<IBRVPBTypesFactory> factory;
  return SUCCEEDED(context->get_TypesFactory(factory.ReleaseAndGetAddressOf())) && factory &&
         SUCCEEDED(factory->NewCDDDefinitionSet(set_.ReleaseAndGetAddressOf())) &&
         SUCCEEDED(factory->NewCDDDefinition(item_.ReleaseAndGetAddressOf()));
}

void RefreshCycle::Release() {
  set_ = nullptr;
  item_ = nullptr;
}

bool RefreshCycle::Pending() const {
  int32_t count = 0;
  // A count that can't be read is taken as an empty set.
  return set_ && SUCCEEDED(set_->get_Count(&count)) && count > 0;
}

void RefreshCycle::Shown(ICDDObject* object, ICDDDefinition* definition) {
  bool inSet = false;
  // An object shown while its variable is still unavailable stays in the set, so it will yet be
  // read.
  if (definition && Pending() && SUCCEEDED(set_->IsInSet(definition, &inSet)) && inSet && IsAvailable(object))
    kv::IgnoreFailed(set_->Remove(definition), "Remove");
}

void RefreshCycle::Arm() {
  item_ = nullptr;
  state_ = State::Armed;
}

void RefreshCycle::BeginStep() {
  // A holding state only: ReadOldest moves on to Reading, or back to Armed when no read was
  // started.
  state_ = State::Waiting;
  countdown_ = kReadTicks;
}

void RefreshCycle::ReadOldest(IDDContext* context) {
  // The least recently set of the variables not yet available. The set's element views go stale
  // once the set changes, so candidates and removals are the objects' own definitions, and the
  // available ones leave the set after the walk.
  kv::ComPtr<IDDStatus> online;
  kv::ComPtr<ICDDDefinition> candidate;
  std::vector<kv::ComPtr<ICDDDefinition>> availableOnes;
  int32_t oldest = 0;
  if (SUCCEEDED(context->get_Status(i_ddmaTOnline, online.ReleaseAndGetAddressOf())) && online) {
    // Its own reference makes sure that the removals below go to the set that was walked, even if
    // set_ is replaced in between.
    const kv::ComPtr<ICDDDefinitionSet> set = set_;
    for (const kv::ComPtr<ICDDDefinition>& entry : kv::CollectionElements<ICDDDefinition>(set.Get(), [](HRESULT) {})) {
      kv::ComPtr<ICDDObject> object;
      kv::ComPtr<ICDDDefinition> definition;
      if (FAILED(online->ReadObject(entry.Get(), object.ReleaseAndGetAddressOf())) || !object ||
          FAILED(object->get_Definition(definition.ReleaseAndGetAddressOf())) || !definition)
        continue;
      if (IsAvailable(object.Get())) {
        availableOnes.push_back(definition);
        continue;
      }
      kv::ComPtr<ICDDVariable> variable;
      int32_t setTime = 0;
      if (SUCCEEDED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) && variable)
        kv::IgnoreFailed(variable->get_LastSetTime(&setTime), "get_LastSetTime");
      // With times 500, 200 and 200 the first 200 wins, since an equal time doesn't replace the
      // candidate. A time that can't be read stays 0 and so goes ahead of any positive one.
      if (!candidate || setTime < oldest) {
        candidate = definition;
        oldest = setTime;
      }
    }
    for (const kv::ComPtr<ICDDDefinition>& definition : availableOnes)
      kv::IgnoreFailed(set->Remove(definition.Get()), "Remove");
  }
  if (!candidate) {
    // With nothing to read, the set is swapped for an empty one, which makes the next trigger tick
    // ask the pages for their variables again.
    Renew(context);
    countdown_ = 0;
    Arm();
    return;
  }
  // Cleared before the read starts, so that availability seen later by Finished or Shown stems
  // from a newer value and not from the old one.
  kv::IgnoreFailed(online->SetVariableAvailable(candidate.Get(), false), "SetVariableAvailable");
  kv::ComPtr<IDDProcessingModel> model;
  i_enumDDBuiltinResponses response = i_BI_SUCCESS;
  HRESULT hr = context->get_ProcessingModel(model.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && model) hr = model->AsyncReadVariable(i_ddmaTOnline, candidate.Get(), &response);
  // A failed call, a missing model and a response other than i_BI_SUCCESS are all treated as a
  // refusal.
  if (FAILED(hr) || !model || response != i_BI_SUCCESS) {
    // A refused start leaves the set, so that one variable cannot block the cycle.
    if (set_) kv::IgnoreFailed(set_->Remove(candidate.Get()), "Remove");
    Arm();
    return;
  }
  item_ = candidate;
  state_ = State::Reading;
}

void RefreshCycle::Renew(IDDContext* context) {
  kv::ComPtr<IBRVPBTypesFactory> factory;
  kv::ComPtr<ICDDDefinitionSet> fresh;
  if (SUCCEEDED(context->get_TypesFactory(factory.ReleaseAndGetAddressOf())) && factory &&
      SUCCEEDED(factory->NewCDDDefinitionSet(fresh.ReleaseAndGetAddressOf())) && fresh)
    set_ = fresh;
}

void RefreshCycle::DropItem() {
  countdown_ = 0;
  item_ = nullptr;
  // Armed is left alone, so dropping the item doesn't cancel a step that is already due.
  if (state_ == State::Reading) state_ = State::Waiting;
}

bool RefreshCycle::CountDown() {
  // From 1 the call returns true and leaves 0; the next one returns false.
  if (countdown_ <= 0) return false;
  --countdown_;
  return true;
}

void RefreshCycle::Finished(IDDContext* context) {
  if (item_) {
    kv::ComPtr<IDDStatus> status;
    kv::ComPtr<ICDDObject> object;
    kv::ComPtr<ICDDDefinition> definition;
    i_enumDDObjectKind kind = static_cast<i_enumDDObjectKind>(0);
    // The item is dropped only if the whole chain succeeds. After any failure it stays, and the
    // cycle waits for another signal or for the countdown to run out.
    if (SUCCEEDED(context->get_Status(i_ddmaTOnline, status.ReleaseAndGetAddressOf())) && status &&
        SUCCEEDED(status->ReadObject(item_.Get(), object.ReleaseAndGetAddressOf())) && object &&
        SUCCEEDED(object->get_Definition(definition.ReleaseAndGetAddressOf())) && definition &&
        SUCCEEDED(definition->get_Kind(&kind)) && (kind != 0 || IsAvailable(object.Get())))
      item_ = nullptr;
  }
  if (item_) return;
  countdown_ = 0;
  Arm();
}

}  // namespace kv::fdtcontainer
