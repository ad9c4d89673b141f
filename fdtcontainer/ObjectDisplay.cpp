// The container's object display: reserved variables become the status bar and channel events,
// every shown object reaches the pages, and two timers keep the pages' dynamic values fresh.
#include <QLabel>
#include <QWidget>

#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtcontainer/ContainerTexts.h"
#include "fdtcontainer/GUIContainer.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "platform/loop/MessageLoop.h"
#include "platform/variant/EnumVariant.h"
#include "platform/variant/Variant.h"

namespace kv::fdtcontainer {
namespace {

bool IsAvailable(ICDDObject* object) {
  kv::ComPtr<ICDDVariable> variable;
  bool available = false;
  if (object && SUCCEEDED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) && variable)
    (void)variable->get_Available(&available);
  return available;
}

kv::ComPtr<ICDDCommonVariant> ValueOf(ICDDObject* object) {
  kv::ComPtr<ICDDVariable> variable;
  kv::ComPtr<ICDDCommonVariant> value;
  if (!object || FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) || !variable ||
      FAILED(variable->get_Value(value.ReleaseAndGetAddressOf())))
    return nullptr;
  return value;
}

std::vector<kv::ComPtr<ICDDDefinition>> Definitions(ICDDDefinitionSet* set) {
  return kv::CollectionElements<ICDDDefinition>(set, [](HRESULT) {});
}

}  // namespace

void GUIContainer::ApplyActivity(Activity activity) {
  int32_t count = 0;
  if (refreshSet_) (void)refreshSet_->get_Count(&count);
  ApplyIndicator(ActivityStep(indicator_, activity, bottomBarStyle_, loop_ ? loop_->GetTickCount() : 0, count > 0));
}

HRESULT GUIContainer::ShowObject(i_enumDDAccessType access, ICDDObject* object) {
  if (!HasProcessingModel()) return S_OK;
  kv::ComPtr<ICDDDefinition> definition;
  if (object) (void)object->get_Definition(definition.ReleaseAndGetAddressOf());
  if (!lockUpdate_) {
    ApplyActivity(Activity::ShownObject);
    int32_t count = 0;
    bool inSet = false;
    if (refreshSet_ && definition && SUCCEEDED(refreshSet_->get_Count(&count)) && count > 0 &&
        SUCCEEDED(refreshSet_->IsInSet(definition.Get(), &inSet)) && inSet && IsAvailable(object))
      (void)refreshSet_->Remove(definition.Get());
  }
  std::string name;
  i_enumDDObjectKind kind = static_cast<i_enumDDObjectKind>(-1);
  if (definition) {
    (void)definition->get_Name(&name);
    (void)definition->get_Kind(&kind);
  }
  if (name == "__BRV__DTMOnlineState") ShowOnlineStateObject(object);
  if (kind == 0) {
    if (name == "__BRV__ProgressValue") {
      double value = 0;
      if (auto v = ValueOf(object); v && SUCCEEDED(v->get_Double(&value)) && statusBar_)
        (void)statusBar_->put_Value(value);
    } else if (name == "__BRV__ProgressTitle" && statusBar_) {
      std::string title;
      if (auto v = ValueOf(object)) (void)v->get_String(&title);
      if (!title.empty()) {
        (void)statusBar_->put_AltText(FilterLanguageText(title));
      } else {
        (void)statusBar_->put_AltText("");
        QWidget* w = statusHost_ ? statusHost_->Widget() : nullptr;
        (void)statusBar_->put_Text(w ? w->toolTip().toStdString() : std::string());
      }
    }
  }
  if (!channelNotifyBusy_) NotifyChannelSetupChange(name, object);
  return EachPage([&](IDDGUI* page) { return page->ShowObject(access, object); });
}

void GUIContainer::ShowOnlineStateObject(ICDDObject* object) {
  kv::ComPtr<ICDDVariable> variable;
  if (!object || FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) || !variable) return;
  onlineStateVar_ = variable;
  int32_t state = 0;
  if (auto v = ValueOf(object)) (void)v->get_Int(&state);
  const int32_t icon = StatusIconOfOnlineState(static_cast<int16_t>(state), onlineRequired_);
  std::string text;
  if (icon != 0)
    (void)variable->get_DisplayString(&text);
  else
    text = GetStdStringRaw(1808);
  text = FilterLanguageText(text);
  if (statusBar_) {
    (void)statusBar_->put_StatusIcon(icon);
    (void)statusBar_->put_Text(text);
  }
  if (QWidget* w = statusHost_ ? statusHost_->Widget() : nullptr) w->setToolTip(QString::fromStdString(text));
  EnableDisableManagement();
  if (big_.bar->isVisible())
    ArrangeBar(big_);
  else if (small_.bar->isVisible())
    ArrangeBar(small_);
}

void GUIContainer::NotifyChannelSetupChange(const std::string& name, ICDDObject* object) {
  const std::optional<int32_t> channel = ChannelOfSetupName(name);
  // A channel number outside 0..100, or none, is no channel set-up variable of ours.
  if (!channel || *channel < 0 || *channel >= static_cast<int32_t>(channelSetup_.size())) return;
  int32_t value = 0;
  if (auto v = ValueOf(object)) (void)v->get_Long(&value);
  if (channelSetup_[*channel] == value) return;
  channelNotifyBusy_ = true;
  channelSetup_[*channel] = value;
  kv::ComPtr<IDtmChannel> dtmChannel = kv::QueryAs<IDtmChannel>(dtm_.Get());
  kv::ComPtr<ChannelCollectionFdtView> channels;
  if (dtmChannel && dtmEvents_ && SUCCEEDED(dtmChannel->GetChannels(channels.ReleaseAndGetAddressOf())) && channels) {
    kv::ComPtr<IUnknown> unknown;
    if (SUCCEEDED(channels->get_NewEnum(unknown.ReleaseAndGetAddressOf())))
      if (auto enumerator = kv::QueryAs<IEnumVARIANT>(unknown.Get())) {
        for (;;) {
          Variant item;
          uint32_t fetched = 0;
          if (enumerator->Next(1, &item, &fetched) != S_OK || fetched == 0) break;
          if (item.Type() != VT_UNKNOWN) continue;
          auto fdtChannel = kv::QueryAs<IFdtChannel>(item.Unknown());
          std::string path;
          if (!fdtChannel || FAILED(fdtChannel->GetChannelPath(&path))) continue;
          kv::ComPtr<IDtmEvents> events = dtmEvents_;
          if (!events || FAILED(events->OnChannelFunctionChanged(systemTag_, path))) break;
        }
      }
  }
  channelNotifyBusy_ = false;
}

void GUIContainer::AsynchronizerTick() {
  if (releaseRetry_ != 0) {
    VARIANT_BOOL ignored = 0;
    (void)PrepareToRelease(&ignored);
    return;
  }
  if (guiLocked_) {
    ShowOnlineState();
    return;
  }
  if (!HasProcessingModel()) return;
  if (!refreshIdle_) {
    ApplyActivity(Activity::RefreshIdle);
    return;
  }
  int32_t count = 0;
  if (!refreshSet_ || FAILED(refreshSet_->get_Count(&count)) || count < 1 || !DeviceOnline() ||
      (loop_ && kv::gui::NestedLoopDepth(*loop_) >= 1))
    return;
  refreshIdle_ = false;
  ApplyActivity(Activity::RefreshStart);
  refreshCountdown_ = 20;
  ShowOnlineState();
  // The least recently set of the variables not yet available. The set's element views go stale
  // once the set changes, so candidates and removals are the objects' own definitions, and the
  // available ones leave the set after the walk.
  kv::ComPtr<IDDStatus> online;
  kv::ComPtr<ICDDDefinition> candidate;
  std::vector<kv::ComPtr<ICDDDefinition>> availableOnes;
  int32_t oldest = 0;
  if (SUCCEEDED(context_->get_Status(i_ddmaTOnline, online.ReleaseAndGetAddressOf())) && online) {
    const kv::ComPtr<ICDDDefinitionSet> set = refreshSet_;
    for (const kv::ComPtr<ICDDDefinition>& entry : Definitions(set.Get())) {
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
        (void)variable->get_LastSetTime(&setTime);
      if (!candidate || setTime < oldest) {
        candidate = definition;
        oldest = setTime;
      }
    }
    for (const kv::ComPtr<ICDDDefinition>& definition : availableOnes) (void)set->Remove(definition.Get());
  }
  if (!candidate) {
    kv::ComPtr<IBRVPBTypesFactory> factory;
    kv::ComPtr<ICDDDefinitionSet> fresh;
    if (SUCCEEDED(context_->get_TypesFactory(factory.ReleaseAndGetAddressOf())) && factory &&
        SUCCEEDED(factory->NewCDDDefinitionSet(fresh.ReleaseAndGetAddressOf())) && fresh)
      refreshSet_ = fresh;
    refreshCountdown_ = 0;
    refreshDef_ = nullptr;
    refreshIdle_ = true;
    return;
  }
  (void)online->SetVariableAvailable(candidate.Get(), false);
  kv::ComPtr<IDDProcessingModel> model;
  i_enumDDBuiltinResponses response = i_BI_SUCCESS;
  HRESULT hr = context_->get_ProcessingModel(model.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && model) hr = model->AsyncReadVariable(i_ddmaTOnline, candidate.Get(), &response);
  if (FAILED(hr) || !model || response != i_BI_SUCCESS) {
    if (refreshSet_) (void)refreshSet_->Remove(candidate.Get());
    refreshDef_ = nullptr;
    refreshIdle_ = true;
  } else {
    refreshDef_ = candidate;
  }
}

void GUIContainer::RefreshTriggerTick() {
  if (!HasProcessingModel()) return;
  int32_t count = 0;
  if (refreshSet_) (void)refreshSet_->get_Count(&count);
  if (count == 0) {
    kv::ComPtr<IBRVPBTypesFactory> factory;
    kv::ComPtr<ICDDDefinitionSet> fresh;
    if (SUCCEEDED(context_->get_TypesFactory(factory.ReleaseAndGetAddressOf())) && factory &&
        SUCCEEDED(factory->NewCDDDefinitionSet(fresh.ReleaseAndGetAddressOf())) && fresh)
      refreshSet_ = fresh;
    if (refreshSet_ && DeviceOnline() && !guiLocked_)
      for (const PageEntry& page : std::vector<PageEntry>(pages_))
        if (auto ctrl = page.host ? page.host->As<IGUICtrl>() : nullptr)
          (void)ctrl->CollectRefreshData(refreshSet_.Get());
    refreshCountdown_ = 0;
    refreshDef_ = nullptr;
  } else if (refreshCountdown_ > 0) {
    --refreshCountdown_;
  } else {
    refreshCountdown_ = 0;
    refreshDef_ = nullptr;
    (void)CommunicationSignal(i_csFinished, nullptr);
  }
}

}  // namespace kv::fdtcontainer
