// The business object's persistent data: its property bag (WriteProperties, ReadProperties), the
// bag's bytes for the main object (IInternalFDT12Util), and import and export through a stream.
//
// Bytes come from this implementation's own WriteProperties, so a bag made of them holds exactly
// the keys and types it writes: a key of another name or a value of another type is damage and
// refuses the whole bag before anything is loaded. Which values a key holds cannot be checked
// beyond their range: the bytes carry no checksum.

#include <strings.h>

#include <cstring>
#include <map>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/BagBytes.h"
#include "platform/com/ComCreate.h"
#include "platform/com/Persist.h"
#include "platform/sdk/SdkManager.h"
#include "platform/text/AsciiCase.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

constexpr double kDataVersion = 0.1;
constexpr const char* kLoadFailed = "Failed to load persistent dataset";
constexpr const char* kHoldsItsData = "The DTM holds its data set already.";
// One key per channel whose protection the data set keeps: this prefix and the channel identifier.
const std::string kChannelProtectionKey = "ChannelProtection-";
constexpr int32_t kStorageTransient = 0;
constexpr int32_t kStoragePersistent = 1;
constexpr int32_t kDataSetValidModified = 1;

void Put(IPropertyBag* bag, const std::string& name, const Variant& value) { Check(bag->Write(name, value)); }

// The bag's value, converted to vt; nothing when the bag lacks it or it does not convert.
std::optional<Variant> Get(IPropertyBag* bag, const std::string& name, VARTYPE vt) {
  Variant read;
  if (FAILED(bag->Read(name, read, nullptr))) return std::nullopt;
  if (vt != VT_EMPTY && read.Type() != vt && FAILED(read.ChangeType(vt))) return std::nullopt;
  return read;
}

// The keys WriteProperties writes and the types it writes them with; VT_EMPTY: any type.
struct SavedKey {
  const char* name;
  VARTYPE type;
  bool prefix;  // one key per channel: the name is the key's start
};
constexpr SavedKey kSavedKeys[] = {
    {"DTMDataVersion", VT_R8, false},          {"DTMDevice", VT_BSTR, false},
    {"PROP_DATASETSTATE", VT_I4, false},       {"DTMOfflineStatus", VT_ARRAY | VT_UI1, false},
    {"ChannelProtection-", VT_BOOL, true},     {"BusMasterConfig", VT_BSTR, false},
    {"SDKManagerPersistent", VT_EMPTY, false},
};
constexpr int32_t kLastDataSetState = 4;  // i_dssZombie

const SavedKey* SavedKeyOf(const std::string& name) {
  for (const SavedKey& key : kSavedKeys) {
    const std::size_t length = std::strlen(key.name);
    if (key.prefix ? name.size() > length && strncasecmp(name.c_str(), key.name, length) == 0
                   : strcasecmp(name.c_str(), key.name) == 0)
      return &key;
  }
  return nullptr;
}

// What a saved bag holds, read whole before the DTM changes.
struct SavedState {
  std::optional<std::string> deviceName;
  int32_t dataSetState = kDataSetValidModified;
  std::optional<Variant> modelData;
  std::map<std::string, bool> channelProtections;  // by channel identifier, ASCII-lowered as the bag's keys
  std::string busMasterPart;
  std::optional<Variant> sdkData;
};

// Reads a bag made of saved bytes; refuses one that WriteProperties cannot have written (a key of
// another name or a value of another type) or that names a path.
SavedState ReadSavedState(IPropertyBag* bag) {
  const AutomationError refused(E_FAIL, kBusinessObjectSource, kLoadFailed);
  std::vector<std::string> names;
  const ComPtr<IPropertyBagContents> contents = QueryAs<IPropertyBagContents>(bag);
  if (!contents || FAILED(contents->Names(&names))) throw refused;
  SavedState saved;
  for (const std::string& name : names) {
    const SavedKey* key = SavedKeyOf(name);
    Variant value;
    if (!key || FAILED(bag->Read(name, value, nullptr))) throw refused;
    if (key->type != VT_EMPTY && value.Type() != key->type) throw refused;
    if (key->type == VT_I4 && (value.I4() < 0 || value.I4() > kLastDataSetState)) throw refused;
    if (key->prefix)
      saved.channelProtections[kv::AsciiLowered(name.substr(kChannelProtectionKey.size()))] = value.Bool();
  }
  const std::optional<Variant> version = Get(bag, "DTMDataVersion", VT_R8);
  if (!version || version->R8() != kDataVersion) throw refused;
  if (const std::optional<Variant> device = Get(bag, "DTMDevice", VT_BSTR)) {
    // The device name joins registry keys: a bag cannot name a path.
    if (!RegUtil::IsPlainKeyName(device->Bstr())) throw refused;
    saved.deviceName = device->Bstr();
  }
  if (const std::optional<Variant> state = Get(bag, "PROP_DATASETSTATE", VT_I4)) saved.dataSetState = state->I4();
  saved.modelData = Get(bag, "DTMOfflineStatus", VT_EMPTY);
  if (const std::optional<Variant> busMaster = Get(bag, "BusMasterConfig", VT_BSTR))
    saved.busMasterPart = busMaster->Bstr();
  saved.sdkData = Get(bag, "SDKManagerPersistent", VT_EMPTY);
  return saved;
}

ComPtr<IDDProcessingModel> ProcessingModel(IDDContext* context) {
  ComPtr<IDDProcessingModel> model;
  Check(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
  if (!model) throw AutomationError(E_FAIL, kBusinessObjectSource, "The context has no processing model.");
  return model;
}

ComPtr<ISDK2StdCode> SdkManager(IDDContext* context) {
  ComPtr<ISDK2StdCode> sdk;
  if (FAILED(context->get_SDKManager(sdk.ReleaseAndGetAddressOf()))) return nullptr;
  return sdk;
}

ComPtr<IDDStatus> OfflineStatus(IDDContext* context) {
  ComPtr<IDDStatus> status;
  Check(context->get_Status(kOffline, status.ReleaseAndGetAddressOf()));
  if (!status) throw AutomationError(E_FAIL, kBusinessObjectSource, "The context has no offline data set.");
  return status;
}

ComPtr<IVBIStream> StreamWrapper() {
  ComPtr<IVBIStream> wrapper;
  Check(CreateInstance(fdttools::kVBIStreamProgId, &wrapper));
  return wrapper;
}

}  // namespace

void clsFDT12BusinessObject::WriteProperties(IPropertyBag* bag) {
  if (!bag) throw AutomationError(E_POINTER, kBusinessObjectSource, "No property bag.");
  ComPtr<IDDContext> context = ComponentModel();
  const bool transient = StorageState() == kStorageTransient;
  // What the save itself changes in the data set is done before the data set is written, so that
  // the bytes hold the state the save leaves and the next save of an untouched DTM writes the same
  // bytes: the storage state becomes persistent, and the channel set-up reads the channels'
  // protection, which makes a value never set available. A failed save stays transient.
  if (transient) SetStorageState(kStoragePersistent);
  try {
    EnsureChannelCollection(false);
    Put(bag, "DTMDataVersion", Variant(kDataVersion));
    Put(bag, "DTMDevice", Variant(deviceName_));
    Put(bag, "PROP_DATASETSTATE", Variant(DataSetState()));
    Variant data;
    Check(ProcessingModel(context.Get())->SerializePersistentData(&data));
    Put(bag, "DTMOfflineStatus", data);
    for (const ChannelProtectionEntry& channel : HeldChannelProtections())
      Put(bag, kChannelProtectionKey + channel.id, Variant(channel.isProtected));
    Put(bag, "BusMasterConfig", Variant(busMasterConfigurationPart_));
  } catch (...) {
    if (transient) SetStorageState(kStorageTransient);
    throw;
  }
  if (ComPtr<ISDK2StdCode> sdk = SdkManager(context.Get())) {
    Variant sdkData;
    if (SUCCEEDED(sdk->GetPersistentData(&sdkData)))
      kv::IgnoreFailed(bag->Write("SDKManagerPersistent", sdkData), "Write");
  }
  if (!transient) return;
  if (ComPtr<IDtmEvents> events = FrameEvents()) {
    std::string parameters;
    if (SUCCEEDED(GetParameters("FDT", &parameters)))
      kv::IgnoreFailed(events->OnParameterChanged(systemTag_, parameters), "OnParameterChanged");
  }
}

void clsFDT12BusinessObject::ReadProperties(IPropertyBag* bag) {
  if (!bag) throw AutomationError(E_POINTER, kBusinessObjectSource, "No property bag.");
  const SavedState saved = ReadSavedState(bag);

  // A DTM without its model makes it for the saved device; refused, that model goes again with
  // what its making read or derived. The model reads its part into data sets of its own and takes
  // it only when all of it is accepted, so a refused load leaves a model that was there as it was.
  // The model's part is the last step that can fail.
  const bool madeContext = !context_;
  const ModelMaking making = CurrentModelMaking();
  ComPtr<IDDContext> context;
  ComPtr<IChannelCollection> channels;
  try {
    if (madeContext && saved.deviceName) deviceName_ = *saved.deviceName;
    context = ComponentModel();
    channels = ChannelCollectionToHold(true);
    if (saved.modelData) TakeModelData(context.Get(), *saved.modelData);
  } catch (...) {
    if (madeContext) {
      DropContext();
      GiveBack(making);
    }
    throw;
  }

  // Accepted whole: the DTM takes the rest of the saved state, which cannot fail (the states are
  // written as the model's reserved variables, which tolerate a model without them). A channel's
  // protection writes a variable of the data set, which may build the bus master part anew and
  // leaves the data set changed: the saved part and the states come after it.
  if (saved.deviceName) deviceName_ = *saved.deviceName;
  channels_ = channels;
  for (const ChannelProtectionEntry& channel : HeldChannelProtections())
    if (auto stored = saved.channelProtections.find(kv::AsciiLowered(channel.id));
        stored != saved.channelProtections.end())
      channel.setProtected(stored->second);
  busMasterConfigurationPart_ = saved.busMasterPart;
  if (ComPtr<ISDK2StdCode> sdk = SdkManager(context.Get()); sdk && saved.sdkData)
    kv::IgnoreFailed(sdk->SetPersistentData(*saved.sdkData), "SetPersistentData");
  if (fdtState_ < fdtExistingCreated || fdtState_ == fdtZombie) fdtState_ = fdtExistingCreated;
  SetDataSetState(saved.dataSetState);
  SetStorageState(kStoragePersistent);
}

void clsFDT12BusinessObject::TakeModelData(IDDContext* context, const Variant& data) {
  if (SUCCEEDED(ProcessingModel(context)->DeSerializePersistentData(data))) return;
  // A value the device cannot hold is owed in the saved data: the frame hears why nothing loaded.
  ComPtr<IDDInformation> information;
  bool refusedValue = false;
  if (SUCCEEDED(context->get_Information(information.ReleaseAndGetAddressOf())) && information)
    if (ComPtr<IDDOwedToDevice> owed = QueryAs<IDDOwedToDevice>(information.Get()))
      kv::IgnoreFailed(owed->get_LoadRefusedValue(&refusedValue), "get_LoadRefusedValue");
  if (!refusedValue) throw AutomationError(E_FAIL, kBusinessObjectSource, kLoadFailed);
  const std::string text = modStdResources::GetStdString(idOwedLoadRefused);
  if (ComPtr<IDtmEvents> events = FrameEvents())
    kv::IgnoreFailed(events->OnErrorMessage(systemTag_, text), "OnErrorMessage");
  throw AutomationError(IInternalFDT12Util::kRefusedWithReason, kBusinessObjectSource, text);
}

// ---- IInternalFDT12Util

HRESULT clsFDT12BusinessObject::GetPersistentData(Variant* buffer) {
  if (!buffer) return E_POINTER;
  return Guarded([&] {
    ComPtr<IPropertyBag> bag = CreateMemoryPropertyBag();
    WriteProperties(bag.Get());
    std::vector<uint8_t> bytes;
    Check(BagToBytes(bag.Get(), &bytes));
    *buffer = Variant(SafeArray::FromBytes(bytes));
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::SetPersistentData(const Variant& buffer) {
  return Guarded([&] {
    ComPtr<IPropertyBag> bag;
    if (buffer.Type() != (VT_ARRAY | VT_UI1)) throw AutomationError(E_FAIL, kBusinessObjectSource, kLoadFailed);
    // The main object's text form pads odd-sized data with one byte, which comes back with it.
    const auto bytes = buffer.Array().Bytes();
    if (FAILED(BagFromBytes(bytes, &bag)) &&
        (bytes.empty() || FAILED(BagFromBytes(bytes.first(bytes.size() - 1), &bag))))
      throw AutomationError(E_FAIL, kBusinessObjectSource, kLoadFailed);
    RestoreDataSet(bag.Get());
    return S_OK;
  });
}

clsFDT12BusinessObject::ModelMaking clsFDT12BusinessObject::CurrentModelMaking() const {
  return {deviceName_, packagePath_, communicationMode_, switches_, busMasterConfigurationPart_};
}

void clsFDT12BusinessObject::GiveBack(const ModelMaking& making) {
  deviceName_ = making.deviceName;
  packagePath_ = making.packagePath;
  communicationMode_ = making.communicationMode;
  switches_ = making.switches;
  busMasterConfigurationPart_ = making.busMasterPart;
}

void clsFDT12BusinessObject::RestoreDataSet(IPropertyBag* bag) {
  // A DTM takes its data set once, while it is new: later it would replace the data set of a DTM
  // that was set up, loaded or runs. Refused, nothing changes.
  if (fdtState_ > fdtNewEnabled) throw AutomationError(E_UNEXPECTED, kBusinessObjectSource, kHoldsItsData);
  ReadProperties(bag);
  fdtState_ = fdtExistingCreated;
}

HRESULT clsFDT12BusinessObject::PrepareForcedDestruction() { return S_OK; }

// ---- IDtmImportExport

HRESULT clsFDT12BusinessObject::Export(IStream* stream, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (fdtState_ != fdtConfigured || IsObserverRole()) return S_OK;
  try {
    ComPtr<IDDContext> context = ComponentModel();
    if (!context) return S_OK;
    ComPtr<IDDStatus> status = OfflineStatus(context.Get());
    bool dirty = false;
    Check(status->get_IsDirty(&dirty));
    ComPtr<IPropertyBag> bag = CreateMemoryPropertyBag();
    WriteProperties(bag.Get());
    Check(status->put_IsDirty(dirty));
    std::vector<uint8_t> bytes;
    Check(BagToBytes(bag.Get(), &bytes));
    Check(StreamWrapper()->Write(stream, Variant(SafeArray::FromBytes(bytes))));
    *result = VARIANT_TRUE;
  } catch (const std::exception&) {
    // Any failure answers False; nothing reaches the frame.
    kv::IgnoreFailure();
  }
  return S_OK;
}

HRESULT clsFDT12BusinessObject::Import(IStream* stream, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (fdtState_ != fdtConfigured || IsObserverRole()) return S_OK;
  try {
    Variant buffer;
    Check(StreamWrapper()->Read(stream, &buffer));
    ComPtr<IPropertyBag> bag;
    if (buffer.Type() != (VT_ARRAY | VT_UI1) || FAILED(BagFromBytes(buffer.Array().Bytes(), &bag))) return S_OK;
    // A data set of another device is not taken over.
    const std::optional<Variant> device = Get(bag.Get(), "DTMDevice", VT_BSTR);
    if (device && strcasecmp(device->Bstr().c_str(), deviceName_.c_str()) != 0) return S_OK;
    const std::optional<Variant> version = Get(bag.Get(), "DTMDataVersion", VT_R8);
    if (!version || version->R8() != kDataVersion) return S_OK;
    ReadProperties(bag.Get());
    ComPtr<IDDContext> context = ComponentModel();
    if (!context) return S_OK;
    Check(OfflineStatus(context.Get())->put_IsDirty(true));
    *result = VARIANT_TRUE;
  } catch (const std::exception&) {
    kv::IgnoreFailure();
  }
  return S_OK;
}

}  // namespace kv::fdtbusiness
