// The DTM's life cycle as the frame drives it (Environment, InitNew, Config, PrivateDialogEnabled,
// the release members, PrepareToDelete), the communication channel (SetCommunication,
// ReleaseCommunication), the publication of the frame's user information and the detection of
// the hosting frame application.

#include <algorithm>
#include <cctype>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/businessobject/BusinessFace.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/MemberAnswers.h"
#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/Process.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

// The executable-name patterns of the frame applications that treat SDK functions apart.
const std::string kSettingsSubPath = "SOFTWARE\\Brantovaler\\PB\\Settings";
constexpr const char* kNoDeviceSupport =
    "There is currently no device support installed for the Kelvarion runtime environment!";

// The comparison is case-sensitive, and an unknown or empty level gets 0, the same role as
// "observer".
int32_t RoleOf(const std::string& level) {
  if (level == "observer") return 0;
  if (level == "operator") return 1;
  if (level == "maintenance") return 2;
  if (level == "planningEngineer") return 3;
  return 0;
}

// A Boolean attribute as the run time converts it; a text that does not convert leaves False.
bool BoolOf(const std::string& text) {
  if (text.empty()) return false;
  Variant value(text);
  if (FAILED(value.ChangeType(VT_BOOL))) return false;
  return value.Bool();
}

// The first element of that local name anywhere below `element` (itself included).
const xml::Element* FindByLocalName(const xml::Element* element, std::string_view name) {
  // Depth first, parents before children, so the first match in document order wins. The prefix is
  // ignored: "fdt:FDTUserInformation" and "FDTUserInformation" both match "FDTUserInformation".
  if (!element) return nullptr;
  std::string_view qualified = element->Name();
  const auto colon = qualified.find(':');
  if ((colon == std::string_view::npos ? qualified : qualified.substr(colon + 1)) == name) return element;
  for (const auto& child : element->Children())
    if (const xml::Element* found = FindByLocalName(child.get(), name)) return found;
  return nullptr;
}

// A pattern matches anywhere in the executable name. The name comes in upper case and the patterns
// are compared as stored, so they have to be upper case in the registry. A missing value means no
// match.
bool HostMatches(const std::string& exeUpper, const char* listName) {
  RegValue value;
  if (CurrentRegistry().GetValue(HKEY_LOCAL_MACHINE, kSettingsSubPath, listName, value) != ERROR_SUCCESS) return false;
  std::vector<std::string> patterns = value.strings;
  // A plain string value is taken as a list of one pattern.
  if (value.type != REG_MULTI_SZ) patterns = {value.text};
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    // An empty pattern is skipped because find would report it in every name.
    return !pattern.empty() && exeUpper.find(pattern) != std::string::npos;
  });
}

}  // namespace

void clsFDT12BusinessObject::SendFunctionChanged() {
  if (ComPtr<IDtmEvents> events = FrameEvents())
    kv::IgnoreFailed(events->OnFunctionChanged(systemTag_), "OnFunctionChanged");
}

// The answer says whether the frame had an event interface to send to, not whether it handled the
// message.
bool clsFDT12BusinessObject::SendErrorMessage(const std::string& message) {
  ComPtr<IDtmEvents> events = FrameEvents();
  if (!events) return false;
  kv::IgnoreFailed(events->OnErrorMessage(systemTag_, message), "OnErrorMessage");
  return true;
}

// ---- IDtm: life cycle

HRESULT clsFDT12BusinessObject::Environment(const std::string& systemTag, IFdtContainer* container,
                                            VARIANT_BOOL* result) {
  KV_CHECK_THREAD(thread_, kBusinessObjectThreadName);
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return Guarded([&] {
    // A new DTM goes to NewEnabled and still needs InitNew; an existing one goes straight to
    // Running. In any other state the call answers False and changes nothing, so a repeated call
    // does not replace the tag or the container.
    if (fdtState_ == fdtNewCreated)
      Check(put_FDTDTMState(fdtNewEnabled));
    else if (fdtState_ == fdtExistingCreated)
      Check(put_FDTDTMState(fdtRunning));
    else
      return S_OK;
    systemTag_ = systemTag;
    container_ = container;
    // Cleared first, so that a container that gives no path does not leave an older one in use.
    // InitNew and Config hand this path to their documents.
    schemaPath_.clear();
    if (container) kv::IgnoreFailed(container->GetXmlSchemaPath(&schemaPath_), "GetXmlSchemaPath");
    handler_->SetBusinessObject(face_.Get());
    // Tag and container are already stored here, because the handler is connected with the tag and
    // the frame's events.
    if (context_) {
      handler_->Connect(systemTag_, face_.Get(), context_.Get(), FrameEvents().Get());
      HandOverSystemTag();
    }
    std::vector<std::string> devices;
    // At least one registry subkey must exist below the DTM path. Otherwise the frame gets an
    // error message and the answer False, while the HRESULT stays S_OK.
    if (CurrentRegistry().SubKeys(HKEY_LOCAL_MACHINE, kDtmSubPath, devices) == ERROR_SUCCESS && !devices.empty())
      return Answer(result, true);
    kv::Discard(SendErrorMessage(kNoDeviceSupport));
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::InitNew(const std::string& deviceType, VARIANT_BOOL* result) {
  KV_CHECK_THREAD(thread_, kBusinessObjectThreadName);
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // Only a DTM that Environment left in NewEnabled can be initialised.
  if (fdtState_ != fdtNewEnabled) return S_OK;
  if (FAILED(put_FDTDTMState(fdtRunning))) return S_OK;
  try {
    clsXml document;
    document.SetSchemaPath(schemaPath_);
    document.SetXmlStream(deviceType);
    std::string name = document.GetInformation("FDT/fdt:DtmDeviceType/subDeviceType");
    // The device name joins registry keys: a name with separators is refused.
    const std::string previous = deviceName_;
    // DeviceNameIsPlain takes no argument and judges the member, so the new name is stored first
    // and the old one put back if it is refused.
    deviceName_ = name;
    if (!DeviceNameIsPlain()) {
      deviceName_ = previous;
      return S_OK;
    }
    // Called for its effect, with the result unused. It has to follow the name check, as the model
    // must not be set up under a refused name.
    kv::Discard(ComponentModel());
    useConnectionMenu_ = ReadUseConnectionMenu();
  } catch (const std::exception&) {
    // A document that cannot be read ends in the answer False, not in an error HRESULT, and the
    // frame gets no event.
    kv::IgnoreFailure();
    return S_OK;
  }
  SendFunctionChanged();
  return Answer(result, true);
}

HRESULT clsFDT12BusinessObject::Config(const std::string& userInformation, VARIANT_BOOL* result) {
  KV_CHECK_THREAD(thread_, kBusinessObjectThreadName);
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // Config is accepted in Running alone; success leaves the DTM in Configured, the state
  // SetCommunication asks for.
  if (fdtState_ != fdtRunning) return S_OK;
  return Guarded([&] {
    // A refused document returns the DTM to Running, nothing pending, and still fails the call.
    struct BackToRunning {
      clsFDT12BusinessObject* self;
      bool armed = true;
      // Runs on every way out of the block, by return or by exception, and acts only while armed.
      ~BackToRunning() {
        if (!armed) return;
        self->userInfoPending_ = false;
        kv::IgnoreFailed(self->put_FDTDTMState(fdtRunning), "put_FDTDTMState");
      }
    } back{this};
    // The guard already exists here, so a failing change of state also ends in Running.
    Check(put_FDTDTMState(fdtConfigured));
    clsXml document;
    document.SetSchemaPath(schemaPath_);
    document.SetXmlStream(userInformation);
    // Reset before the search, so a document without user information leaves role 0 and not that
    // of an earlier call.
    userRole_ = 0;
    const xml::Element* info = FindByLocalName(document.Document().Root(), "FDTUserInformation");
    if (!info) return S_OK;
    auto attribute = [&](const char* name) { return clsXml::GetInformationByElement(info, name); };
    UserInformation user;
    user.role = RoleOf(attribute("userLevel"));
    userRole_ = user.role;
    // Only the presence of the two attributes is demanded; an empty projectName="" passes. The
    // attributes read further down are optional.
    if (!info->FindAttribute("projectName") || !info->FindAttribute("userName"))
      throw AutomationError(E_INVALIDARG, kBusinessObjectSource,
                            "The user information lacks the attribute projectName or userName.");
    user.projectName = attribute("projectName");
    user.userName = attribute("userName");
    user.administrator = BoolOf(attribute("administrator"));
    user.oemService = BoolOf(attribute("oemService"));
    user.loginLocation = attribute("loginLocation");
    user.sessionDescription = attribute("sessionDescription");
    // Filled in a local first and moved over as a whole, so a refused document leaves the stored
    // user information as it was.
    userInfo_ = std::move(user);
    // Marks the data for PublishUserInformation, which writes it to the reserved variables.
    userInfoPending_ = true;
    // Disarmed only now that everything is accepted; from here on the DTM stays Configured.
    back.armed = false;
    SendFunctionChanged();
    return Answer(result, true);
  });
}

// Passes on what Config stored, once per accepted document; without new data it does nothing. The
// role goes out as its number, so "maintenance" arrives as 2.
void clsFDT12BusinessObject::PublishUserInformation() {
  if (!userInfoPending_) return;
  SetReservedVariable("__BRV__FDTUserLevel", Variant(userInfo_.role));
  SetReservedVariable("__BRV__FDTUserName", Variant(userInfo_.userName));
  SetReservedVariable("__BRV__FDTAdministrator", Variant(userInfo_.administrator));
  SetReservedVariable("__BRV__FDTOEMService", Variant(userInfo_.oemService));
  SetReservedVariable("__BRV__FDTLoginLocation", Variant(userInfo_.loginLocation));
  SetReservedVariable("__BRV__FDTProjectName", Variant(userInfo_.projectName));
  SetReservedVariable("__BRV__FDTSessionDescription", Variant(userInfo_.sessionDescription));
  // Cleared last: if one of the writes throws, the data stays pending and the next call writes all
  // of it again.
  userInfoPending_ = false;
}

HRESULT clsFDT12BusinessObject::PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) {
  KV_CHECK_THREAD(thread_, kBusinessObjectThreadName);
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (fdtState_ != fdtConfigured && fdtState_ != fdtGoingOnline && fdtState_ != fdtOnline &&
      fdtState_ != fdtGoingOffline && fdtState_ != fdtCommunicationSet)
    return S_OK;
  return Guarded([&] {
    // The setting is remembered even without a model; the reserved variable is written only when a
    // context exists.
    privateDialogsEnabled_ = enabled != VARIANT_FALSE;
    if (context_)
      SetReservedVariable("__BRV__PRIVATEDIALOGENABLED", Variant(static_cast<int16_t>(privateDialogsEnabled_ ? 1 : 0)));
    return Answer(result, true);
  });
}

HRESULT clsFDT12BusinessObject::PrepareToRelease(VARIANT_BOOL* result) {
  KV_CHECK_THREAD(thread_, kBusinessObjectThreadName);
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // Allowed before InitNew, while Configured, or after PrepareToDelete has set Destroyed. True
  // only means that the release has begun; its end is reported by a later event.
  if (fdtState_ != fdtNewEnabled && fdtState_ != fdtConfigured && fdtState_ != fdtDestroyed) return S_OK;
  return Guarded([&] {
    *result = VARIANT_TRUE;
    if (!context_) {
      // Before the model exists (NewEnabled) the job handler is not bound and never runs a job:
      // the release ends here as the job ends it, after the call has returned.
      ComPtr<IDtmEvents> frame = FrameEvents();
      // The events interface was fetched above, before the container is dropped, so the closing
      // event can still be sent.
      container_ = nullptr;
      ComPtr<clsFDT12BusinessObject> self(this);
      // The captured ComPtr keeps this object alive until the posted function runs, and the tag is
      // captured by value. The event comes last, when the state is Zombie and the frame references
      // are gone.
      MessageLoop::Current()->Post([self, frame, tag = systemTag_] {
        // The object may have become Zombie between posting and running; then nothing is released
        // or reported twice.
        if (self->fdtState_ == fdtZombie) return;
        kv::IgnoreFailed(self->put_FDTDTMState(fdtZombie), "put_FDTDTMState");
        kv::IgnoreFailed(self->ReleaseFrameReferences(), "ReleaseFrameReferences");
        if (frame) kv::IgnoreFailed(frame->OnPreparedToRelease(tag), "OnPreparedToRelease");
      });
      return S_OK;
    }
    // The job handler keeps its own frame reference for the end event; the wrapper stays with
    // the model until the release job disconnects it.
    container_ = nullptr;
    handler_->StartJob("PrepareToRelease", jobRelease);
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::PrepareToReleaseCommunication(VARIANT_BOOL* result) {
  KV_CHECK_THREAD(thread_, kBusinessObjectThreadName);
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // GoingOffline is accepted as well, so a frame can ask for the channel while the DTM is already
  // on its way offline.
  if (!IsCommunicationAvailable() && fdtState_ != fdtGoingOffline) return S_OK;
  return Guarded([&] {
    if (context_) {
      ComPtr<ISDK2StdCode> sdk;
      // The SDK is told before transfers are cancelled and the job starts. It is optional, and its
      // failure does not stop the release.
      if (SUCCEEDED(context_->get_SDKManager(sdk.ReleaseAndGetAddressOf())) && sdk)
        kv::IgnoreFailed(sdk->Disconnecting(), "Disconnecting");
    }
    // The frame takes the channel back soon: a transfer under way is cancelled (a download puts
    // back what it changed for a while) instead of holding the release until its end.
    handler_->CancelTransfers();
    ++releaseRequests_;  // an online compare under way ends before its next read
    // Started after the cancelling and the counter, so that running work is already on its way to
    // ending. True means the job was handed over, not that the channel is free.
    handler_->StartJob("PREPARETORELEASECOMMUNICATION", jobPrepareToReleaseCommunication);
    return Answer(result, true);
  });
}

HRESULT clsFDT12BusinessObject::PrepareToDelete(VARIANT_BOOL* result) {
  KV_CHECK_THREAD(thread_, kBusinessObjectThreadName);
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // Deletion is refused while a modal function is active, a lock action is held or a control is
  // open.
  if (activeModalFunction_ != 0 || !lock_.Actions().empty() || OpenControlCount() != 0) return S_OK;
  if (fdtState_ != fdtConfigured) return S_OK;
  return Guarded([&] {
    // Destroyed is one of the states in which PrepareToRelease is accepted, so the release can
    // follow.
    Check(put_FDTDTMState(fdtDestroyed));
    return Answer(result, true);
  });
}

// ---- IDtm: communication

HRESULT clsFDT12BusinessObject::SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) {
  KV_CHECK_THREAD(thread_, kBusinessObjectThreadName);
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // A null channel is no way to take the channel back; it is refused with False.
  // ReleaseCommunication does that.
  if (!communication || fdtState_ != fdtConfigured) return S_OK;
  return Guarded([&] {
    int16_t busAddress = 0;
    try {
      kv::Discard(ComponentModel());
      // The state changes before the address is read, so the handler below has to set it back to
      // Configured when a read fails.
      Check(put_FDTDTMState(fdtCommunicationSet));
      SetOnlineState(0);
      // Read before the channel is taken, so that a refusal leaves no channel behind.
      ComPtr<IDDStatus> status;
      // Follows the offline data from status to definition, variable and value to get the bus
      // address the user has set. A failed step throws and ends in the refusal below.
      Check(context_->get_Status(kOffline, status.ReleaseAndGetAddressOf()));
      ComPtr<ICDDDefinition> definition;
      Check(status->get_Definition("__BRV__BusAddress", definition.ReleaseAndGetAddressOf()));
      ComPtr<IDDProcessingModel> model;
      Check(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
      ComPtr<ICDDVariable> variable;
      Check(model->get_Variable(kOffline, definition.Get(), variable.ReleaseAndGetAddressOf()));
      ComPtr<ICDDCommonVariant> value;
      Check(variable->get_Value(value.ReleaseAndGetAddressOf()));
      int32_t address = 0;
      Check(value->get_Int(&address));
      busAddress = static_cast<int16_t>(address);
    } catch (const AutomationError&) {
      // Nothing taken: the DTM stays Configured without a channel.
      if (fdtState_ == fdtCommunicationSet) kv::IgnoreFailed(put_FDTDTMState(fdtConfigured), "put_FDTDTMState");
      return S_OK;
    }
    communication_ = communication;
    // Only in this mode does the wrapper get the channel and the container; in the others it is
    // left alone. The connection lock is lifted before the new channel goes in.
    if (wrapper_ && communicationMode_ == 3) {
      wrapper_->SetConnectionLocked(false);
      Check(wrapper_->putref_FDTCommunication(communication));
      Check(wrapper_->putref_FDTContainer(container_.Get()));
    }
    channelSet_ = true;
    ComPtr<IDDCommunication> link;
    ComPtr<ICDDNamedVariantSet> addresses;
    // A model without a communication link or address description is accepted; the address step is
    // then skipped.
    if (SUCCEEDED(context_->get_Communication(link.ReleaseAndGetAddressOf())) && link)
      kv::IgnoreFailed(link->get_AddressDescription(addresses.ReleaseAndGetAddressOf()), "get_AddressDescription");
    if (addresses) {
      bool present = false;
      Check(addresses->IsInSet("BusAddress", &present));
      if (present) {
        ComPtr<ICDDNamedVariant> entry;
        Check(addresses->get_Item("BusAddress", entry.ReleaseAndGetAddressOf()));
        ComPtr<ICDDCommonVariant> value;
        Check(entry->get_Value(value.ReleaseAndGetAddressOf()));
        int32_t current = 0;
        Check(value->get_Long(&current));
        // The offline address wins: with 5 offline and 126 in the set, the entry becomes 5. Equal
        // values are not written again.
        if (current != busAddress) Check(value->put_ValueAsVariant(Variant(busAddress)));
      }
      // Handed back even when the entry did not change or the set has no BusAddress.
      Check(link->put_AddressDescription(addresses.Get()));
    }
    ComPtr<IDDStatus> online;
    Check(context_->get_Status(kOnline, online.ReleaseAndGetAddressOf()));
    Check(online->SetVariableAvailable(nullptr, false));
    SendFunctionChanged();
    return Answer(result, true);
  });
}

HRESULT clsFDT12BusinessObject::ReleaseCommunication(VARIANT_BOOL* result) {
  KV_CHECK_THREAD(thread_, kBusinessObjectThreadName);
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // While the wrapper is recovering a connection, the channel may be released in states other than
  // CommunicationSet.
  const bool recovering = wrapper_ && wrapper_->InRecoverConnection();
  if (fdtState_ != fdtCommunicationSet && !recovering) return S_OK;
  return Guarded([&] {
    // Configured is the state SetCommunication demands, so the frame can hand over a channel again
    // afterwards.
    Check(put_FDTDTMState(fdtConfigured));
    communication_ = nullptr;
    // The wrapper may hold the channel from SetCommunication, so it has to let go of it besides
    // the member above. A failure does not stop the release.
    if (wrapper_) kv::IgnoreFailed(wrapper_->putref_FDTCommunication(nullptr), "putref_FDTCommunication");
    SendFunctionChanged();
    channelSet_ = false;
    return Answer(result, true);
  });
}

// ---- hosting frame

void clsFDT12BusinessObject::DetectHostFrame() {
  // The detection runs once per object; later changes to the registry lists are not noticed by it.
  if (hostDetected_) return;
  hostDetected_ = true;
  std::string exe = Process::GetProcessExeName(Process::CurrentThreadId());
  // The unsigned char parameter matters: toupper is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(exe.begin(), exe.end(), exe.begin(), [](unsigned char c) { return std::toupper(c); });
  hostInFirstList_ = HostMatches(exe, "HostFrameList1");
  // A host counts for one list at most; if both match, the first wins and the second is not read.
  hostInSecondList_ = !hostInFirstList_ && HostMatches(exe, "HostFrameList2");
}

bool clsFDT12BusinessObject::IsHostInFirstFrameList() {
  DetectHostFrame();
  return hostInFirstList_;
}

bool clsFDT12BusinessObject::IsHostInSecondFrameList() {
  DetectHostFrame();
  return hostInSecondList_;
}

// Three cases by host: function 21000 is hidden only in hosts of the first list; 21200 is hidden
// there and in hosts of neither list, but shown in those of the second; 21100 lies between the
// ranges and is hidden nowhere.
bool clsFDT12BusinessObject::IsFunctionHiddenInHost(int32_t id) {
  DetectHostFrame();
  const bool upper = id >= 21150 && id <= 21349;
  if (hostInFirstList_) return (id >= 20900 && id <= 21049) || upper;
  if (hostInSecondList_) return false;
  return upper;
}

}  // namespace kv::fdtbusiness
