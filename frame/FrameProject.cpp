/*
 * Drives one DTM through its life: creates or loads it, gives it its environment, user and
 * channel, runs uploads, downloads and functions, saves it and releases it. A DTM call is usually
 * bracketed by Begin, which logs it, and Finish, which writes the answer into that log entry and
 * makes a StepResult of it. Requests that complete later are awaited by searching the event log,
 * where the container records the DTM's events. CreateNew and Open run the start-up steps in the
 * required order, and Teardown ends what they began.
 */
#include "frame/FrameProject.h"

#include "frame/FrameDocuments.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Persist.h"
#include "platform/registry/Registry.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::frame {

namespace {

constexpr uint32_t kDefaultDeviceTimeout = 60000;

// Reads the COM error record, so it must run before a further call replaces or clears that record.
std::string FailureText(HRESULT hr) {
  std::string text = "failed with " + EventLog::Hresult(hr);
  if (const auto record = GetErrorInfo()) {
    text += ": " + record->description;
    if (!record->source.empty()) text += " (" + record->source + ")";
  }
  return text;
}

StepResult Failed(std::string message) { return {Outcome::Failed, std::move(message), {}}; }

}  // namespace

// The container takes a reference to log_ and reads settings_, as the parameter is already moved
// from. Both members must therefore be initialised before it, which the declaration order in the
// class decides, not this list.
FrameProject::FrameProject(MessageLoop& loop, std::shared_ptr<devicesim::Transmitter> device, ProjectSettings settings)
    : loop_(loop),
      device_(device ? std::move(device) : std::make_shared<devicesim::Transmitter>()),
      settings_(std::move(settings)),
      log_(loop),
      container_(MakeCom<FrameContainer>(loop, log_, settings_.container)) {
  container_->SetSaveHandler([this](const std::string&) {
    // Nothing is saved until SetSaveTarget has given a path, or once the DTM is gone. Save notes a
    // refusal in the log itself, so a failure there is not noted again.
    if (savePath_.empty() || !dtm_) return;
    ProjectFile file;
    std::string error;
    if (!Save(saveKind_, file)) return;
    if (file.Save(savePath_, error))
      log_.Note("frame: saved the project to " + savePath_);
    else
      log_.Note("frame: " + error);
  });
}

void FrameProject::SetSaveTarget(std::string path, PersistKind kind) {
  savePath_ = std::move(path);
  saveKind_ = kind;
}

// Teardown runs while the save handler is still set, because the DTM may ask for a save on its way
// out. Its result is dropped, as a destructor cannot return one.
FrameProject::~FrameProject() {
  if (dtm_) (void)Teardown();
  if (channel_) channel_->Close();
  container_->SetSaveHandler(nullptr);  // the container may outlive the project in a DTM's hands
}

// A non-zero setting is used as it is. Otherwise the wait is twice the device's time-out from the
// registry, looked up as a DWORD first and as text second; with neither, 60000 doubles to 120000
// ms.
uint32_t FrameProject::Timeout() const {
  if (settings_.timeoutMs != 0) return settings_.timeoutMs;
  uint32_t device = kDefaultDeviceTimeout;
  Registry& registry = CurrentRegistry();
  if (const auto dword = registry.GetDword(RegRoot::LocalMachine, "SOFTWARE\\Brantovaler\\PB", "Timeout")) {
    device = *dword;
  } else if (const auto text = registry.GetString(RegRoot::LocalMachine, "SOFTWARE\\Brantovaler\\PB", "Timeout")) {
    try {
      device = static_cast<uint32_t>(std::stoul(*text));
    } catch (...) {
      // A timeout that is no number keeps the default.
      kv::IgnoreFailure();
    }
  }
  // Doubling a value above 0x7FFFFFFF would wrap round in 32 bits: 0x80000000 would become 0. Such
  // values give 0xFFFFFFFE instead, the same as 0x7FFFFFFF doubled.
  return device > 0x7FFFFFFFu ? 0xFFFFFFFEu : 2 * device;
}

bool FrameProject::RunUntil(const std::function<bool(const EventLog&)>& done, uint32_t timeoutMs) {
  // The log changes only through the DTM's calls, which the loop runs: the wait pauses until then.
  return WaitUntil(
             loop_, [&] { return done(log_); }, timeoutMs, {}, WaitPasses::OnWork) == WaitResult::Done;
}

// Clears the error record so that what Finish finds there does not come from an earlier call. The
// two lists may differ in length: an object such as the container has no raw text and appears only
// among the printed arguments.
std::size_t FrameProject::Begin(const char* iface, const char* member, std::vector<std::string> raw,
                                std::vector<std::string> printed) {
  ClearErrorInfo();
  return log_.Call(LogEntry::Direction::ToDtm, iface, member, std::move(raw), std::move(printed));
}

// A success code is not enough when a flag is given: S_OK with False still fails the step. The
// flag and the text come as pointers because callers make the DTM call inside this argument list;
// they are read only here, after that call has filled them.
StepResult FrameProject::Finish(std::size_t entry, HRESULT hr, const VARIANT_BOOL* flag, const std::string* text) {
  std::string result;
  if (FAILED(hr))
    result = EventLog::Hresult(hr);
  else if (flag)
    result = EventLog::Flag(*flag);
  else if (text)
    result = EventLog::Quote(*text);
  else
    result = EventLog::Hresult(hr);
  log_.SetResult(entry, result);
  const LogEntry& e = log_.Entries()[entry];
  const std::string call = e.interfaceName + "." + e.member;
  if (FAILED(hr)) {
    const std::string failure = FailureText(hr);
    log_.Note("frame: the DTM refused " + call + ": " + failure);
    return Failed(call + " " + failure);
  }
  if (flag && !*flag) {
    log_.Note("frame: the DTM refused " + call + " (False)");
    return Failed(call + " answered False");
  }
  StepResult ok;
  if (text) ok.document = *text;
  return ok;
}

StepResult FrameProject::WaitFor(const char* member, const std::string& firstArgument, std::size_t from,
                                 const char* what) {
  // Callers take the start index before making their request, so an event the DTM sends from
  // inside the call is still found: with 12 entries beforehand, the request becomes entry 12, its
  // event 13, and the search starts at 12. The start also keeps out older events that carry the
  // same tag.
  const uint32_t timeout = Timeout();
  std::optional<std::size_t> found;
  const bool done = RunUntil(
      [&](const EventLog& log) {
        found = log.Find(member, from, {firstArgument});
        return found.has_value();
      },
      timeout);
  if (!done) {
    log_.Note("frame: time-out after " + std::to_string(timeout) + " ms waiting for " + what);
    return {Outcome::TimedOut, std::string("time-out waiting for ") + what, {}};
  }
  const LogEntry& e = log_.Entries()[*found];
  // Finish events carry their success flag as second argument. An event with the tag alone, such
  // as OnPreparedToRelease, has none, and its arrival counts as success.
  if (e.arguments.size() >= 2 && e.arguments[1] == "False")
    return Failed(std::string("the DTM reports that ") + what + " failed");
  return {};
}

// ---------------------------------------------------------------- lifecycle

StepResult FrameProject::Create(const std::string& progIdOrClassId) {
  ClearErrorInfo();  // what CreateInstance leaves is this call's
  ComPtr<IDtm> dtm;
  const HRESULT hr = CreateInstance(progIdOrClassId, &dtm);
  if (FAILED(hr)) {
    // For these two codes the class could not be found by the given text, so the message also says
    // which registry was searched.
    const std::string why =
        hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG
            ? " (not registered in " +
                  (CurrentRegistry().InMemory() ? std::string("the registry") : CurrentRegistry().FilePath()) + ")"
            : std::string();
    const std::string failure = "cannot create the DTM " + progIdOrClassId + ": " + FailureText(hr) + why;
    log_.Note("frame: " + failure);
    return Failed(failure);
  }
  dtm_ = std::move(dtm);
  created_ = progIdOrClassId;
  container_->AddDtm(settings_.tag, dtm_.Get());
  log_.Note("frame: created the DTM " + EventLog::Quote(progIdOrClassId));
  return {};
}

// Gives the DTM its tag and the container. The waits for its release events rely on the DTM
// sending this same tag back.
StepResult FrameProject::Environment() {
  if (!dtm_) return Failed("no DTM");
  VARIANT_BOOL b = 0;
  const auto at = Begin("IDtm", "Environment", {settings_.tag}, {EventLog::Quote(settings_.tag), "container"});
  return Finish(at, dtm_->Environment(settings_.tag, container_.Get(), &b), &b);
}

StepResult FrameProject::InitNew() {
  if (!dtm_) return Failed("no DTM");
  std::string deviceType;
  // A sub device type from the settings is used without asking the DTM. Otherwise a failed or
  // empty information document ends the step before InitNew is called.
  if (!settings_.subDeviceType.empty()) {
    deviceType = DeviceTypeDocument(settings_.subDeviceType);
  } else {
    const StepResult info = GetInformation();
    if (!info) return info;
    const auto fromInfo = DeviceTypeFromInformation(info.document);
    if (!fromInfo) {
      log_.Note("frame: the DTM's information document names no fdt:DtmDeviceType");
      return Failed("the DTM's information document names no device type");
    }
    deviceType = *fromInfo;
  }
  VARIANT_BOOL b = 0;
  const auto at = Begin("IDtm", "InitNew", {deviceType}, {EventLog::Quote(deviceType)});
  return Finish(at, dtm_->InitNew(deviceType, &b), &b);
}

StepResult FrameProject::Config() {
  if (!dtm_) return Failed("no DTM");
  const std::string doc = UserInformationDocument(settings_.role, settings_.projectName, settings_.userName);
  VARIANT_BOOL b = 0;
  const auto at = Begin("IDtm", "Config", {doc}, {EventLog::Quote(doc)});
  return Finish(at, dtm_->Config(doc, &b), &b);
}

StepResult FrameProject::SetCommunication() {
  if (!dtm_) return Failed("no DTM");
  // An earlier channel is closed before the new one replaces it. channel_ is set before the DTM
  // answers, so after a refusal it is still there for Teardown to close.
  if (channel_) channel_->Close();
  channel_ = devicesim::CreateSimChannel(loop_, device_, settings_.channel);
  VARIANT_BOOL b = 0;
  const auto at = Begin("IDtm", "SetCommunication", {}, {"channel"});
  return Finish(at, dtm_->SetCommunication(channel_.Get(), &b), &b);
}

StepResult FrameProject::SetLanguage(int32_t languageId) {
  HRESULT hr = S_OK;
  return CallSetLanguage(languageId, hr);
}

// Hands back the HRESULT as well, since a failing code and a False answer both give a failed
// StepResult, yet ApplyLanguage treats them differently.
StepResult FrameProject::CallSetLanguage(int32_t languageId, HRESULT& hr) {
  if (!dtm_) return Failed("no DTM");
  VARIANT_BOOL b = 0;
  const auto at = Begin("IDtm", "SetLanguage", {std::to_string(languageId)}, {std::to_string(languageId)});
  hr = dtm_->SetLanguage(languageId, &b);
  return Finish(at, hr, &b);
}

StepResult FrameProject::ApplyLanguage() {
  // Language 0 means that the DTM is not asked at all. A False answer is only noted and the step
  // succeeds, while a failing HRESULT stops CreateNew or Open.
  if (settings_.language == 0) return {};
  HRESULT hr = S_OK;
  StepResult r = CallSetLanguage(settings_.language, hr);
  if (r || FAILED(hr)) return r;
  log_.Note("frame: the DTM goes on in its own language");
  return {};
}

// Stops at the first failing step and returns its result. A DTM already created is kept; after a
// later failure the DTM stays in dtm_ until Teardown releases it.
StepResult FrameProject::CreateNew() {
  if (!dtm_) {
    if (StepResult r = Create(settings_.dtm); !r) return r;
  }
  for (auto step : {&FrameProject::Environment, &FrameProject::InitNew, &FrameProject::Config,
                    &FrameProject::SetCommunication, &FrameProject::ApplyLanguage})
    if (StepResult r = (this->*step)(); !r) return r;
  return {};
}

// ---------------------------------------------------------------- online requests

StepResult FrameProject::Start(const char* member, const std::string& invokeId, const std::string& parameterPath) {
  if (!dtm_) return Failed("no DTM");
  const auto online = QueryAs<IDtmOnlineParameter>(dtm_.Get());
  if (!online) return Failed("the DTM has no IDtmOnlineParameter");
  VARIANT_BOOL b = 0;
  const auto at = Begin("IDtmOnlineParameter", member, {invokeId, parameterPath},
                        {EventLog::Quote(invokeId), EventLog::Quote(parameterPath)});
  // Every name other than UploadRequest goes out as a download, so the member passed in must be
  // one of the two request names.
  const HRESULT hr = std::string(member) == "UploadRequest" ? online->UploadRequest(invokeId, parameterPath, &b)
                                                            : online->DownloadRequest(invokeId, parameterPath, &b);
  return Finish(at, hr, &b);
}

// Does not wait for the upload to end. The caller gets the invoke id, which Cancel needs to name
// this request.
StepResult FrameProject::StartUpload(std::string& invokeId) {
  invokeId = NewGuidText();
  return Start("UploadRequest", invokeId, "");
}

StepResult FrameProject::Upload() {
  std::string id;
  const std::size_t from = log_.Size();
  if (StepResult r = StartUpload(id); !r) return r;
  return WaitFor("OnUploadFinished", id, from, "the upload");
}

StepResult FrameProject::Download() {
  const std::string id = NewGuidText();
  const std::size_t from = log_.Size();
  if (StepResult r = Start("DownloadRequest", id, ""); !r) return r;
  return WaitFor("OnDownloadFinished", id, from, "the download");
}

StepResult FrameProject::Cancel(const std::string& invokeId) {
  if (!dtm_) return Failed("no DTM");
  const auto online = QueryAs<IDtmOnlineParameter>(dtm_.Get());
  if (!online) return Failed("the DTM has no IDtmOnlineParameter");
  VARIANT_BOOL b = 0;
  const auto at = Begin("IDtmOnlineParameter", "CancelAction", {invokeId}, {EventLog::Quote(invokeId)});
  return Finish(at, online->CancelAction(invokeId, &b), &b);
}

// Success takes two answers: True to the request itself, then a finish event with the same invoke
// id that does not report False.
StepResult FrameProject::Invoke(int32_t functionId) {
  if (!dtm_) return Failed("no DTM");
  const std::string id = NewGuidText();
  const std::string call = FunctionCallDocument(functionId);
  const std::size_t from = log_.Size();
  VARIANT_BOOL b = 0;
  const auto at = Begin("IDtm", "InvokeFunctionRequest", {id, call}, {EventLog::Quote(id), EventLog::Quote(call)});
  if (StepResult r = Finish(at, dtm_->InvokeFunctionRequest(id, call, &b), &b); !r) return r;
  return WaitFor("OnInvokedFunctionFinished", id, from, "the function");
}

StepResult FrameProject::ReleaseCommunication() {
  if (!dtm_) return Failed("no DTM");
  // The DTM is asked to prepare, announces under its tag that it is ready, and only then is told
  // to release. The channel is closed here only after that last call succeeds; on an early return
  // it stays set, and Teardown closes it.
  const std::size_t from = log_.Size();
  VARIANT_BOOL b = 0;
  auto at = Begin("IDtm", "PrepareToReleaseCommunication");
  if (StepResult r = Finish(at, dtm_->PrepareToReleaseCommunication(&b), &b); !r) return r;
  if (StepResult r = WaitFor("OnPreparedToReleaseCommunication", settings_.tag, from, "the release of communication");
      !r)
    return r;
  at = Begin("IDtm", "ReleaseCommunication");
  StepResult r = Finish(at, dtm_->ReleaseCommunication(&b), &b);
  if (r && channel_) {
    channel_->Close();
    channel_ = nullptr;
  }
  return r;
}

StepResult FrameProject::PrepareToDelete() {
  if (!dtm_) return Failed("no DTM");
  VARIANT_BOOL b = 0;
  const auto at = Begin("IDtm", "PrepareToDelete");
  return Finish(at, dtm_->PrepareToDelete(&b), &b);
}

// ---------------------------------------------------------------- documents

StepResult FrameProject::GetParameters() {
  const auto parameter = QueryAs<IDtmParameter>(dtm_.Get());
  if (!parameter) return Failed("the DTM has no IDtmParameter");
  std::string doc;
  const auto at = Begin("IDtmParameter", "GetParameters", {""}, {"\"\""});
  StepResult r = Finish(at, parameter->GetParameters("", &doc), nullptr, &doc);
  // Finish judges a call with a text answer by its HRESULT alone, so an empty document has to be
  // turned into a failure here.
  if (r && doc.empty()) return Failed("IDtmParameter.GetParameters answered an empty document");
  return r;
}

StepResult FrameProject::SetParameters(const std::string& document) {
  const auto parameter = QueryAs<IDtmParameter>(dtm_.Get());
  if (!parameter) return Failed("the DTM has no IDtmParameter");
  VARIANT_BOOL b = 0;
  const auto at = Begin("IDtmParameter", "SetParameters", {"", document}, {"\"\"", EventLog::Quote(document)});
  return Finish(at, parameter->SetParameters("", document, &b), &b);
}

StepResult FrameProject::GetFunctions() {
  if (!dtm_) return Failed("no DTM");
  const std::string state = OperationStateDocument();
  std::string doc;
  const auto at = Begin("IDtm", "GetFunctions", {state}, {EventLog::Quote(state)});
  StepResult r = Finish(at, dtm_->GetFunctions(state, &doc), nullptr, &doc);
  if (r && doc.empty()) return Failed("IDtm.GetFunctions answered an empty document");
  return r;
}

StepResult FrameProject::GetInformation() {
  const auto info = QueryAs<IDtmInformation>(dtm_.Get());
  if (!info) return Failed("the DTM has no IDtmInformation");
  std::string doc;
  const auto at = Begin("IDtmInformation", "GetInformation");
  StepResult r = Finish(at, info->GetInformation(&doc), nullptr, &doc);
  if (r && doc.empty()) return Failed("IDtmInformation.GetInformation answered an empty document");
  return r;
}

// ---------------------------------------------------------------- persistence

StepResult FrameProject::Save(PersistKind kind, ProjectFile& out) {
  if (!dtm_) return Failed("no DTM");
  // Filled locally and moved to the caller's object at the very end, so that object is left
  // untouched when the save fails.
  ProjectFile file;
  file.dtm = created_;
  file.tag = settings_.tag;
  file.kind = kind;
  HRESULT hr = E_NOINTERFACE;
  const char* iface = "";
  std::size_t at = 0;
  CLSID clsid{};
  switch (kind) {
    case PersistKind::Bag: {
      iface = "IPersistPropertyBag";
      const auto persist = QueryAs<IPersistPropertyBag>(dtm_.Get());
      if (!persist) break;
      const auto bag = CreateMemoryPropertyBag();
      at = Begin(iface, "Save");
      hr = persist->Save(bag.Get(), true, true);
      if (SUCCEEDED(hr)) {
        std::vector<std::string> names;
        kv::IgnoreFailed(QueryAs<IPropertyBagContents>(bag.Get())->Names(&names), "Names");
        for (const std::string& name : names) {
          Variant value;
          kv::IgnoreFailed(bag->Read(name, value, nullptr), "Read");
          file.properties.emplace_back(name, std::move(value));
        }
      }
      kv::IgnoreFailed(persist->GetClassID(&clsid), "GetClassID");
      break;
    }
    case PersistKind::Stream: {
      iface = "IPersistStreamInit";
      const auto persist = QueryAs<IPersistStreamInit>(dtm_.Get());
      if (!persist) break;
      const auto stream = CreateMemoryStream();
      at = Begin(iface, "Save");
      hr = persist->Save(stream.Get(), true);
      if (SUCCEEDED(hr)) file.stream = StreamBytes(stream.Get()).value_or(std::vector<uint8_t>{});
      kv::IgnoreFailed(persist->GetClassID(&clsid), "GetClassID");
      break;
    }
    case PersistKind::Storage: {
      iface = "IPersistStorage";
      const auto persist = QueryAs<IPersistStorage>(dtm_.Get());
      if (!persist) break;
      const auto storage = CreateMemoryStorage();
      at = Begin(iface, "Save");
      hr = persist->Save(storage.Get(), true);
      // After Save, a COM object may not write to its storage again until SaveCompleted is called.
      // The save counts as good only when both calls succeed, and the elements are read after
      // that.
      if (SUCCEEDED(hr)) hr = persist->SaveCompleted(nullptr);
      if (SUCCEEDED(hr)) {
        std::vector<std::string> names;
        kv::IgnoreFailed(storage->EnumElements(&names), "EnumElements");
        for (const std::string& name : names) {
          ComPtr<IStream> stream;
          if (SUCCEEDED(storage->OpenStream(name, stream.ReleaseAndGetAddressOf())))
            file.elements.emplace_back(name, StreamBytes(stream.Get()).value_or(std::vector<uint8_t>{}));
        }
      }
      kv::IgnoreFailed(persist->GetClassID(&clsid), "GetClassID");
      break;
    }
  }
  // Must come before Finish. Without the interface no call was logged and the index is still 0, so
  // Finish would write its result into the log's first entry.
  if (hr == E_NOINTERFACE) {
    log_.Note(std::string("frame: the DTM has no ") + iface);
    return Failed(std::string("the DTM has no ") + iface);
  }
  if (StepResult r = Finish(at, hr, nullptr); !r) return r;
  // When the DTM reports no class id, classId stays empty and Open creates the DTM by its stored
  // name instead.
  if (clsid != GUID_NULL) file.classId = GuidToString(clsid);
  out = std::move(file);
  return {};
}

StepResult FrameProject::Open(const ProjectFile& file) {
  if (dtm_) return Failed("the project already holds a DTM");
  // Set before Create, which registers the DTM with the container under this tag.
  settings_.tag = file.tag;
  if (StepResult r = Create(file.classId.empty() ? file.dtm : file.classId); !r) return r;
  // Create has stored the text it was given, which may be the class id. Putting the file's name
  // back keeps it for the next Save.
  created_ = file.dtm;
  HRESULT hr = E_NOINTERFACE;
  const char* iface = "";
  std::size_t at = 0;
  switch (file.kind) {
    case PersistKind::Bag: {
      iface = "IPersistPropertyBag";
      const auto persist = QueryAs<IPersistPropertyBag>(dtm_.Get());
      if (!persist) break;
      const auto bag = CreateMemoryPropertyBag();
      for (const auto& [name, value] : file.properties) kv::IgnoreFailed(bag->Write(name, value), "Write");
      at = Begin(iface, "Load");
      hr = persist->Load(bag.Get(), nullptr);
      break;
    }
    case PersistKind::Stream: {
      iface = "IPersistStreamInit";
      const auto persist = QueryAs<IPersistStreamInit>(dtm_.Get());
      if (!persist) break;
      at = Begin(iface, "Load");
      // The stream is a temporary that lives until Load returns; a DTM that needs it longer must
      // hold its own reference.
      hr = persist->Load(CreateMemoryStream(file.stream).Get());
      break;
    }
    case PersistKind::Storage: {
      iface = "IPersistStorage";
      const auto persist = QueryAs<IPersistStorage>(dtm_.Get());
      if (!persist) break;
      const auto storage = CreateMemoryStorage();
      for (const auto& [name, bytes] : file.elements) {
        ComPtr<IStream> stream;
        if (FAILED(storage->CreateStream(name, true, stream.ReleaseAndGetAddressOf()))) continue;
        kv::IgnoreFailed(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr), "Write");
      }
      at = Begin(iface, "Load");
      hr = persist->Load(storage.Get());
      break;
    }
  }
  if (hr == E_NOINTERFACE) {
    log_.Note(std::string("frame: the DTM has no ") + iface);
    return Failed(std::string("the DTM has no ") + iface);
  }
  if (StepResult r = Finish(at, hr, nullptr); !r) return r;
  // The steps of CreateNew without InitNew, whose place the loaded state takes.
  for (auto step : {&FrameProject::Environment, &FrameProject::Config, &FrameProject::SetCommunication,
                    &FrameProject::ApplyLanguage})
    if (StepResult r = (this->*step)(); !r) return r;
  return {};
}

// ---------------------------------------------------------------- release

StepResult FrameProject::Teardown() {
  // Goes on to the end whatever the DTM answers: refusals and time-outs are noted, and the DTM and
  // the channel are dropped all the same. The returned result covers only the DTM's preparation
  // for release; trouble in giving back the channel shows up in the log alone.
  StepResult result;
  if (dtm_ && channel_) {
    // A DTM gives its channel back before it is released.
    if (StepResult r = ReleaseCommunication(); !r) log_.Note("frame: the channel is taken back anyway");
  }
  if (dtm_) {
    const std::size_t from = log_.Size();
    VARIANT_BOOL b = 0;
    const auto at = Begin("IDtm", "PrepareToRelease");
    result = Finish(at, dtm_->PrepareToRelease(&b), &b);
    if (result) result = WaitFor("OnPreparedToRelease", settings_.tag, from, "the DTM to prepare its release");
    // Save requests are posted on the loop and their handler needs dtm_, so pending work has to
    // run before the DTM is dropped below.
    if (result) loop_.ProcessPending();  // a save the DTM asked for on its way out
    if (!result) log_.Note("frame: the DTM is released anyway");
    // The container keeps its own reference to the DTM, so clearing dtm_ alone would not let the
    // object go.
    container_->RemoveDtm(settings_.tag);
    dtm_ = nullptr;
  }
  if (channel_) {
    channel_->Close();
    channel_ = nullptr;
  }
  // Comes after the references are dropped, because COM unloads only libraries that report
  // themselves no longer in use.
  CoFreeUnusedLibraries();
  log_.Note("frame: released");
  return result;
}

}  // namespace kv::frame
