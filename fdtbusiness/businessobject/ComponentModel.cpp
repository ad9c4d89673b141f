// ComponentModel: the object-model context of the DTM, created on first use on the device package
// that the DTM registry names, configured once for the FDT environment, and the DTM settings read
// with it. Every failure takes one path: a message, the context dropped, error 0x80045002.

#include <algorithm>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/BusMasterPart.h"
#include "fdtbusiness/businessobject/BusinessFace.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/FdtDialogProvider.h"
#include "fdtbusiness/businessobject/LazyModalMessage.h"
#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/jobs/JobCommunication.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/com/ComCreate.h"
#include "platform/dynlib/DynLib.h"
#include "platform/notify/MessageNotifier.h"
#include "platform/registry/Registry.h"
#include "platform/sdk/SdkManagerCfg.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtbusiness {

namespace {

constexpr const char* kContextProgId = "KvDdModel.Context";
constexpr const char* kModalMessageProgId = "KvFdtContainer.clsModalMessage";
// The DTM key below the machine hive.

// A switch read from the registry: true when not 0; a text that is no number raises.
bool Switch(Variant value) {
  Check(value.ChangeType(VT_I4));
  return value.I4() != 0;
}

int32_t Long(Variant value) {
  Check(value.ChangeType(VT_I4));
  return value.I4();
}

// The value read as text; nullopt when the value is missing.
std::optional<std::string> TextValue(const std::string& key, const char* name) {
  Variant value = RegUtil::GetKeyValue(key, name, Variant());
  if (value.IsEmpty()) return std::nullopt;
  Check(value.ChangeType(VT_BSTR));
  return value.Bstr();
}

// The device packages that information documents of this process opened, held loaded until a
// DTM's model context has loaded its package: an information document's context unloads the
// package when it is done (often with a business object made only for the document), and loading
// it anew for the DTM costs as much as the first time.
std::vector<DynLib>& KeptInformationPackages() {
  static std::vector<DynLib> packages;
  return packages;
}

std::string LanguageCode(int32_t language) {
  switch (language) {
    case 1031: return "de";
    case 1033: return "en";
    case 1036: return "fr";
    default: return {};
  }
}

}  // namespace

bool clsFDT12BusinessObject::DeviceNameIsPlain() const { return RegUtil::IsPlainKeyName(deviceName_); }

Variant clsFDT12BusinessObject::GetDtmSetting(const std::string& name, const Variant& fallback) const {
  if (!DeviceNameIsPlain()) return RegUtil::GetKeyValue(RegUtil::kDtmKey, name, fallback);
  return RegUtil::ReadDeviceValue(deviceName_, name, fallback);
}

void clsFDT12BusinessObject::ReadDtmSettings() {
  if (!DeviceNameIsPlain())
    throw AutomationError(E_INVALIDARG, kBusinessObjectSource, "The device name is no plain registry key name.");
  if (packagePath_.empty()) {
    const std::string key = std::string(RegUtil::kDtmKey) + "\\" + deviceName_;
    communicationMode_ = 3;
    if (!deviceName_.empty() && CurrentRegistry().KeyExists(HKEY_LOCAL_MACHINE, kDtmSubPath + ("\\" + deviceName_))) {
      auto missing = [](const char* name) {
        return AutomationError(E_INVALIDARG, kBusinessObjectSource,
                               std::string("The DTM registry value ") + name + " is missing.");
      };
      const auto dllPath = TextValue(key, "DLLPATH");
      if (!dllPath) throw missing("DLLPATH");
      packagePath_ = *dllPath;
      if (packagePath_.empty()) {
        const auto dll = TextValue(key, "DLL");
        if (!dll) throw missing("DLL");
        packagePath_ = *dll;
      }
      try {
        communicationMode_ = Long(RegUtil::GetKeyValue(key, "CommunicationMode", Variant(int32_t{3})));
      } catch (const AutomationError&) {
        communicationMode_ = 3;
      }
    }
  }
  switches_.multipleInstancesEnabled = Switch(GetDtmSetting("EnableMultipleInstances", Variant(int32_t{1})));
  switches_.showInvalidVariables = Switch(GetDtmSetting("ShowInvalidVariables", Variant(int32_t{0})));
  switches_.compareShowWrongVariables = Switch(GetDtmSetting("CompareShowWrongVariables", Variant(int32_t{0})));
  switches_.verifyMode = Long(GetDtmSetting("VerifyMode", Variant(int32_t{1})));
  switches_.auditTrailEnabled = Switch(GetDtmSetting("AuditTrailEnabled", Variant(int32_t{0})));
}

IDDInformation* clsFDT12BusinessObject::GetContextObject() {
  KV_CHECK_THREAD(thread_, kBusinessObjectThreadName);
  if (!context_) {
    ReadDtmSettings();
    ComPtr<IDDContext> context;
    Check(CreateInstance(kContextProgId, &context));
    context_ = context;
    if (!information_) {
      Check(context_->Init(packagePath_));
      Check(context_->get_Information(information_.ReleaseAndGetAddressOf()));
    }
    KeptInformationPackages().clear();
    converter_ = std::make_unique<clsXmlConverter>();
    converter_->ComponentModel(context_.Get());
  }
  return information_.Get();
}

ComPtr<IDDContext> clsFDT12BusinessObject::ComponentModel() {
  try {
    GetContextObject();
    if (!modelConfigured_) Configure();
    HandOverSystemTag();
    return context_;
  } catch (const AutomationError& e) {
    NotifyMessage(NotifyIcon::Error, kInstantiationErrorTitle,
                  "Component Model: Library " + packagePath_ + " load failed!\n(Error = " + std::to_string(e.Number()) +
                      " - " + e.Description() + ")");
    // A context that is not both initialised and configured is never handed out: the failure
    // drops everything the creation made, and the next call repeats the whole creation.
    DropContext();
    throw AutomationError(kErrComponentModel, kBusinessObjectSource,
                          "Component Model: Library " + packagePath_ + " load failed!");
  }
}

void clsFDT12BusinessObject::DropContext() {
  DropModelObjects(/*keepHandler=*/true);
  if (context_) kv::IgnoreFailed(context_->Disconnect(), "Disconnect");
  context_ = nullptr;
  information_ = nullptr;
  modelConfigured_ = false;
  systemTagHandedOver_ = false;
}

void clsFDT12BusinessObject::Configure() {
  modelConfigured_ = true;
  // 2: the frame dialog provider, and the modal message provider of the container library when
  // it is registered (without it the engine keeps its own message display). A stand-in takes its
  // place until a message has to be shown: creating the provider loads the container library and
  // Qt's widgets, which a DTM that shows no message never needs.
  ComPtr<IFdtDialogProvider> dialogProvider;
  Check(MakeFdtDialogProvider(nullptr, IFdtDialogProvider::kIid, dialogProvider.ReleaseAndGetVoidAddressOf()));
  Check(dialogProvider->Initialize(face_.Get()));
  dialogProvider_ = dialogProvider;
  ComPtr<IFdtModalMessage> modalMessage;
  if (CLSID registered; SUCCEEDED(CLSIDFromProgID(kModalMessageProgId, &registered))) {
    ComPtr<IDDTracer> tracer;
    kv::IgnoreFailed(context_->get_Tracer(tracer.ReleaseAndGetAddressOf()), "get_Tracer");
    Check(MakeLazyModalMessage(kModalMessageProgId, tracer.Get(), IFdtModalMessage::kIid,
                               modalMessage.ReleaseAndGetVoidAddressOf()));
    Check(modalMessage->putref_FdtDialogProvider(dialogProvider.Get()));
    Check(modalMessage->put_DTMTitle(deviceName_));
    Check(modalMessage->put_TopmostWindow(VARIANT_TRUE));
    modalMessage_ = modalMessage;
  }
  // 3: the engine's user messages go to the modal message provider.
  ComPtr<IDDGUI> gui;
  Check(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()));
  if (ComPtr<IDDGUI> control = QueryAs<IDDGUI>(modalMessage_.Get())) {
    ComPtr<IDDGUIManage> manage = QueryAs<IDDGUIManage>(gui.Get());
    if (!manage) throw AutomationError(E_NOINTERFACE, kBusinessObjectSource, "The context's GUI cannot be managed.");
    Check(manage->put_MessageControl(control.Get()));
  }
  // 4: the SDK manager serves this DTM.
  ComPtr<ISDK2StdCode> sdk;
  Check(context_->get_SDKManager(sdk.ReleaseAndGetAddressOf()));
  if (sdk) {
    ComPtr<ISDKManagerCfg> config = QueryAs<ISDKManagerCfg>(sdk.Get());
    if (!config) throw AutomationError(E_NOINTERFACE, kBusinessObjectSource, "The SDK manager cannot be configured.");
    Check(config->SetDtm(face_.Get()));
  }
  // 5, 6
  Check(context_->InitProcessingModel());
  if (const std::string code = LanguageCode(language_); !code.empty()) {
    kv::SetApartmentLanguage(code);
    Check(context_->put_LanguageIdentifier(code));
  }
  // 7, 8: the communication wrapper is the main communication object.
  wrapper_ = MakeCom<CDDCommWrapper>();
  wrapper_->SetBusinessObject(face_->GetUnknown());
  wrapper_->AttachContext(context_.Get());
  Check(context_->SetMainCommunicationObject(wrapper_.Get()));
  ComPtr<IDDCommunication> communication;
  Check(context_->get_Communication(communication.ReleaseAndGetAddressOf()));
  if (communication)
    Check(communication->put_CommunicationMode(static_cast<i_enumCommunicationMode>(communicationMode_)));
  // 9: the job handler works on this context through the wrapper.
  handler_->Connect(systemTag_, face_.Get(), context_.Get(), FrameEvents().Get());
  wrapperFace_ = std::make_shared<WrapperJobFace>(wrapper_.Get());
  handler_->SetCommWrapper(wrapperFace_);
  // 10 - 16
  // A part that cannot be built stays empty (traced), so that a stored DTM still opens.
  kv::IgnoreFailed(kv::fdtbusiness::BuildBusMasterConfigurationPart(context_.Get(), &busMasterConfigurationPart_),
                   "BuildBusMasterConfigurationPart");
  SetOnlineState(0);
  SetReservedVariable("__BRV__PRIVATEDIALOGENABLED", Variant(static_cast<int16_t>(privateDialogsEnabled_ ? 1 : 0)));
  UpdateReconnectRetryNo();
  CopySetting("__BRV__StaticAvailability", "StaticAvailable");
  CopySetting("__BRV__DynAvailability", "DynAvailable");
  SetHostLocale(context_.Get());
  SetDataSetState(dataSetState_);
  SetStorageState(storageState_);
  // The engine and the channel code read the FDT state from the model.
  Check(put_FDTDTMState(fdtState_));
}

void clsFDT12BusinessObject::HandOverSystemTag() {
  if (systemTagHandedOver_ || systemTag_.empty() || !wrapper_) return;
  wrapper_->SetSystemTag(systemTag_);
  systemTagHandedOver_ = true;
  // A model configured before the frame gave the tag left the job handler unbound (it binds to a
  // DTM by its tag); it is bound now.
  if (handler_ && !handler_->Bound()) handler_->Connect(systemTag_, face_.Get(), context_.Get(), FrameEvents().Get());
}

ComPtr<IDDContext> clsFDT12BusinessObject::GetInformation(const std::string& packagePath) {
  ComPtr<IDDContext> context;
  if (FAILED(CreateInstance(kContextProgId, &context)) || !context) return nullptr;
  if (FAILED(context->Init(packagePath))) {
    kv::IgnoreFailed(context->Disconnect(), "Disconnect");
    return nullptr;
  }
  // Loaded already: this only counts one more user of the package until a model takes it.
  std::vector<DynLib>& kept = KeptInformationPackages();
  if (std::none_of(kept.begin(), kept.end(), [&](const DynLib& p) { return p.Path() == packagePath; })) {
    DynLib package;
    if (package.Open(packagePath)) kept.push_back(std::move(package));
  }
  return context;
}

}  // namespace kv::fdtbusiness
