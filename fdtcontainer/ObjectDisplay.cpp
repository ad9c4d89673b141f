// The container's object display: reserved variables become the status bar and channel events,
// every shown object reaches the pages, and two timers keep the pages' dynamic values fresh.
#include <QLabel>
#include <QWidget>

#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtcontainer/ContainerTexts.h"
#include "fdtcontainer/GUIContainer.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/EnumVariant.h"
#include "platform/variant/Variant.h"

namespace kv::fdtcontainer {
namespace {

// Null stands for a null object, one that is no variable and a value that can't be read, so
// callers need a single test before using the result.
kv::ComPtr<ICDDCommonVariant> ValueOf(ICDDObject* object) {
  kv::ComPtr<ICDDVariable> variable;
  kv::ComPtr<ICDDCommonVariant> value;
  if (!object || FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) || !variable ||
      FAILED(variable->get_Value(value.ReleaseAndGetAddressOf())))
    return nullptr;
  return value;
}

}  // namespace

void GUIContainer::ApplyActivity(Activity activity) {
  ApplyIndicator(
      ActivityStep(indicator_, activity, bottomBarStyle_, loop_ ? loop_->GetTickCount() : 0, refresh_.Pending()));
}

// Every object goes through the same steps: activity and refresh set, the reserved names, the
// channel set-up, then the pages. The reserved variables are not held back from the pages, and
// without a processing model nothing happens and S_OK is returned.
HRESULT GUIContainer::ShowObject(i_enumDDAccessType access, ICDDObject* object) {
  if (!HasProcessingModel()) return S_OK;
  kv::ComPtr<ICDDDefinition> definition;
  if (object) kv::IgnoreFailed(object->get_Definition(definition.ReleaseAndGetAddressOf()), "get_Definition");
  // The lock holds back just the indicator and the refresh set; the status bar, the channels and
  // the pages are still served.
  if (!lockUpdate_) {
    ApplyActivity(Activity::ShownObject);
    refresh_.Shown(object, definition.Get());
  }
  std::string name;
  // -1 keeps an object whose kind is unknown out of the progress branch below, which a start value
  // of 0 would open.
  i_enumDDObjectKind kind = static_cast<i_enumDDObjectKind>(-1);
  if (definition) {
    kv::IgnoreFailed(definition->get_Name(&name), "get_Name");
    kv::IgnoreFailed(definition->get_Kind(&kind), "get_Kind");
  }
  if (name == "__BRV__DTMOnlineState") ShowOnlineStateObject(object);
  if (kind == 0) {
    if (name == "__BRV__ProgressValue") {
      double value = 0;
      if (auto v = ValueOf(object); v && SUCCEEDED(v->get_Double(&value)) && statusBar_)
        kv::IgnoreFailed(statusBar_->put_Value(value), "put_Value");
    } else if (name == "__BRV__ProgressTitle" && statusBar_) {
      std::string title;
      if (auto v = ValueOf(object)) kv::IgnoreFailed(v->get_String(&title), "get_String");
      if (!title.empty()) {
        kv::IgnoreFailed(statusBar_->put_AltText(FilterLanguageText(title)), "put_AltText");
      } else {
        // An empty title ends the progress text. The bar's normal text then comes back from the
        // tooltip, where ShowOnlineStateObject leaves a copy of the online state text.
        kv::IgnoreFailed(statusBar_->put_AltText(""), "put_AltText");
        QWidget* w = statusHost_ ? statusHost_->Widget() : nullptr;
        kv::IgnoreFailed(statusBar_->put_Text(w ? w->toolTip().toStdString() : std::string()), "put_Text");
      }
    }
  }
  // The flag stops a second notification from starting when the calls made during the first one
  // lead back here.
  if (!channelNotifyBusy_) NotifyChannelSetupChange(name, object);
  return EachPage([&](IDDGUI* page) { return page->ShowObject(access, object); });
}

void GUIContainer::ShowOnlineStateObject(ICDDObject* object) {
  kv::ComPtr<ICDDVariable> variable;
  if (!object || FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) || !variable) return;
  onlineStateVar_ = variable;
  int32_t state = 0;
  if (auto v = ValueOf(object)) kv::IgnoreFailed(v->get_Int(&state), "get_Int");
  // An icon of 0 selects the standard text below; with any other icon the variable's own display
  // string is shown.
  const int32_t icon = StatusIconOfOnlineState(static_cast<int16_t>(state), onlineRequired_);
  std::string text;
  if (icon != 0)
    kv::IgnoreFailed(variable->get_DisplayString(&text), "get_DisplayString");
  else
    text = GetStdStringRaw(1808);
  text = FilterLanguageText(text);
  if (statusBar_) {
    kv::IgnoreFailed(statusBar_->put_StatusIcon(icon), "put_StatusIcon");
    kv::IgnoreFailed(statusBar_->put_Text(text), "put_Text");
  }
  // More than a hint for the user: ShowObject reads this text back when a progress title ends.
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
  if (auto v = ValueOf(object)) kv::IgnoreFailed(v->get_Long(&value), "get_Long");
  // Only a change is reported. With 3 stored, another 3 ends here, while 4 is stored and
  // announced. A value that can't be read counts as 0.
  if (channelSetup_[*channel] == value) return;
  channelNotifyBusy_ = true;
  // Stored before the events go out and even if there is no one to receive them, so the same value
  // isn't announced later.
  channelSetup_[*channel] = value;
  kv::ComPtr<IDtmChannel> dtmChannel = kv::QueryAs<IDtmChannel>(dtm_.Get());
  kv::ComPtr<ChannelCollectionFdtView> channels;
  if (dtmChannel && dtmEvents_ && SUCCEEDED(dtmChannel->GetChannels(channels.ReleaseAndGetAddressOf())) && channels) {
    kv::ComPtr<IUnknown> unknown;
    if (SUCCEEDED(channels->get_NewEnum(unknown.ReleaseAndGetAddressOf())))
      if (auto enumerator = kv::QueryAs<IEnumVARIANT>(unknown.Get())) {
        // Each channel with a readable path is reported, not just the one whose set-up changed.
        // Items of another type or without a path are skipped, while a failing event call ends the
        // walk.
        for (;;) {
          Variant item;
          uint32_t fetched = 0;
          if (enumerator->Next(1, &item, &fetched) != S_OK || fetched == 0) break;
          if (item.Type() != VT_UNKNOWN) continue;
          auto fdtChannel = kv::QueryAs<IFdtChannel>(item.Unknown());
          std::string path;
          if (!fdtChannel || FAILED(fdtChannel->GetChannelPath(&path))) continue;
          // Fetched anew for each channel, because the previous call may have cleared dtmEvents_;
          // the local reference keeps the receiver alive during the call.
          kv::ComPtr<IDtmEvents> events = dtmEvents_;
          if (!events || FAILED(events->OnChannelFunctionChanged(systemTag_, path))) break;
        }
      }
  }
  channelNotifyBusy_ = false;
}

// The release retry first; while locked only the online state; otherwise one step of the refresh
// cycle when it is armed.
void GUIContainer::AsynchronizerTick() {
  // A release still to be done takes the whole tick, so no read is started while it is being
  // retried.
  if (releaseRetry_ != 0) {
    VARIANT_BOOL ignored = 0;
    kv::IgnoreFailed(PrepareToRelease(&ignored), "PrepareToRelease");
    return;
  }
  if (guiLocked_) {
    ShowOnlineState();
    return;
  }
  if (!HasProcessingModel()) return;
  if (refresh_.Current() != RefreshCycle::State::Armed) {
    ApplyActivity(Activity::RefreshIdle);
    return;
  }
  // The cycle stays Armed when one of these conditions fails, so the next tick simply tries again.
  // A nested loop, such as that of a modal window, holds reads back until it has ended.
  if (!refresh_.Pending() || !DeviceOnline() || (loop_ && kv::gui::NestedLoopDepth(*loop_) >= 1)) return;
  // Leaves Armed before the calls below, so that a tick arriving during them doesn't find the
  // cycle ready for another read.
  refresh_.BeginStep();
  ApplyActivity(Activity::RefreshStart);
  ShowOnlineState();
  refresh_.ReadOldest(context_.Get());
}

// An empty set is renewed and filled by the pages; otherwise the outstanding read uses up one tick,
// and once none is left the cycle gives up waiting for it and signals itself finished.
void GUIContainer::RefreshTriggerTick() {
  if (!HasProcessingModel()) return;
  if (!refresh_.Pending()) {
    // If the device is offline or the container locked, the new set stays empty and the next
    // trigger tick comes through here again. The pages are walked as a copy, so the list may
    // change while they add their variables.
    refresh_.Renew(context_.Get());
    if (refresh_.Set() && DeviceOnline() && !guiLocked_)
      for (const PageEntry& page : std::vector<PageEntry>(pages_))
        if (auto ctrl = page.host ? page.host->As<IGUICtrl>() : nullptr)
          kv::IgnoreFailed(ctrl->CollectRefreshData(refresh_.Set()), "CollectRefreshData");
    refresh_.DropItem();
  } else if (!refresh_.CountDown()) {
    // With kReadTicks at 20, twenty ticks count down to 0 and the 21st gives up, 40 to 42 seconds
    // after the read step at 2000 ms a tick. The item goes first, so that the signal finds no read
    // outstanding.
    refresh_.DropItem();
    kv::IgnoreFailed(CommunicationSignal(i_csFinished, nullptr), "CommunicationSignal");
  }
}

}  // namespace kv::fdtcontainer
