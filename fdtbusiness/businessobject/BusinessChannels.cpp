// IDtmChannel: the business object's channel collection, built anew on every call.

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/fdtxml/ChannelSetup.h"
#include "fdtbusiness/shared/Utilities.h"

namespace kv::fdtbusiness {

HRESULT clsFDT12BusinessObject::GetChannels(ChannelCollectionFdtView** channels) {
  if (!channels) return E_POINTER;
  *channels = nullptr;
  switch (fdtState_) {
    case fdtRunning:
    case fdtConfigured:
    case fdtOnline:
    case fdtGoingOnline:
    case fdtCommunicationSet:
      break;
    default:
      return S_OK;
  }
  // The call succeeds even when the model cannot be made: the frame then gets no collection.
  try {
    channels_ = nullptr;
    ComPtr<IDDContext> context = ComponentModel();
    ChannelSetup setup = ReadChannelConfiguration(context.Get(), systemTag_, FDT12Utils::DataFolder());
    if (setup.dummy) channels_ = setup.collection;
    ComPtr<ChannelCollectionFdtView> view = QueryAs<ChannelCollectionFdtView>(setup.collection.Get());
    *channels = view.Detach();
  } catch (const std::exception&) {
  }
  return S_OK;
}

}  // namespace kv::fdtbusiness
