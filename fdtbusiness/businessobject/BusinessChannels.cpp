// IDtmChannel: the business object's channel collection, built anew on every call.

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/fdtxml/ChannelSetup.h"
#include "fdtbusiness/fdtxml/Channels.h"
#include "fdtbusiness/shared/Utilities.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

HRESULT clsFDT12BusinessObject::GetChannels(ChannelCollectionFdtView** channels) {
  if (!channels) return E_POINTER;
  *channels = nullptr;
  // In any other state the frame gets S_OK and a null collection.
  switch (fdtState_) {
    case fdtRunning:
    case fdtConfigured:
    case fdtOnline:
    case fdtGoingOnline:
    case fdtCommunicationSet: break;
    default: return S_OK;
  }
  // The call succeeds even when the model cannot be made: the frame then gets no collection.
  try {
    // The held collection is dropped before the setup is read, so a failure on the way leaves none
    // behind. Afterwards only a dummy setup's collection is held; another one goes to the caller
    // alone.
    channels_ = nullptr;
    ComPtr<IDDContext> context = ComponentModel();
    ChannelSetup setup = ReadChannelConfiguration(context.Get(), systemTag_, FDT12Utils::DataFolder());
    if (setup.dummy) channels_ = setup.collection;
    ComPtr<ChannelCollectionFdtView> view = QueryAs<ChannelCollectionFdtView>(setup.collection.Get());
    *channels = view.Detach();
  } catch (const std::exception&) {
    kv::IgnoreFailure();
  }
  return S_OK;
}

ComPtr<IChannelCollection> clsFDT12BusinessObject::ChannelCollectionToHold(bool holdAnySetup) {
  // A collection already held wins, whatever holdAnySetup says. Otherwise the configuration is
  // read anew, and null comes back for a setup that is not a dummy unless the caller accepts any.
  // Errors pass through to the caller.
  if (channels_) return channels_;
  ChannelSetup setup = ReadChannelConfiguration(ComponentModel().Get(), systemTag_, FDT12Utils::DataFolder());
  return setup.dummy || holdAnySetup ? setup.collection : nullptr;
}

// The member may still be null afterwards, namely when the setup is no dummy and holdAnySetup is
// false.
void clsFDT12BusinessObject::EnsureChannelCollection(bool holdAnySetup) {
  channels_ = ChannelCollectionToHold(holdAnySetup);
}

std::vector<clsFDT12BusinessObject::ChannelProtectionEntry> clsFDT12BusinessObject::HeldChannelProtections() const {
  return ChannelProtections(channels_.Get());
}

std::vector<clsFDT12BusinessObject::ChannelProtectionEntry> clsFDT12BusinessObject::ChannelProtections(
    IChannelCollection* channels) {
  std::vector<ChannelProtectionEntry> entries;
  int32_t count = 0;
  if (!channels || FAILED(channels->get_Count(&count))) return entries;
  // Positions start at 1. Channels that cannot be fetched or keep no flag are left out, so the
  // list can be shorter than the count. The setter holds its own reference, which keeps the
  // channel alive after the collection is gone.
  for (int32_t position = 1; position <= count; ++position) {
    ComPtr<IFdtChannel> channel;
    if (FAILED(channels->get_Item(Variant(position), channel.ReleaseAndGetAddressOf())) || !channel) continue;
    // Only the simple and the dummy channel keep a protection flag in the data set.
    if (auto protection = QueryAs<IChannelProtection>(channel.Get()))
      entries.push_back({protection->ChannelId(), protection->ChannelProtected(),
                         [protection](bool value) { protection->SetChannelProtected(value); }});
  }
  return entries;
}

}  // namespace kv::fdtbusiness
