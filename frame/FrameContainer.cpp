/*
 * Plays the frame application towards a DTM: each callback is logged as an entry from the DTM and
 * answered from the settings or from a little state of its own. Plain events go through `Event`,
 * yes-or-no questions through `Answer`, and folder questions through `Folder`, which keep logging
 * and null checks uniform. A missing result pointer is still logged, as E_POINTER, except in the
 * lookup of a DTM by tag. Saving is the one action put off, by posting it to the message loop.
 */
#include "frame/FrameContainer.h"

#include <cstdlib>
#include <filesystem>

#include "platform/com/ErrorInfo.h"
#include "platform/xml/XmlDocument.h"

namespace kv::frame {

namespace {

using Arg = std::pair<std::string, std::string>;
// Each argument travels as a pair: the raw form that searches compare, then the form printed in
// the line. Only texts differ between the two.
Arg Text(const std::string& s) { return {s, EventLog::Quote(s)}; }
Arg Flag(VARIANT_BOOL v) { return {EventLog::Flag(v), EventLog::Flag(v)}; }
Arg Number(int64_t n) { return {std::to_string(n), std::to_string(n)}; }

// A DTM's tag as a folder name: no separators, no dot names, no control characters.
bool UsableAsFolderName(const std::string& name) {
  // The tag becomes one path component, so a dot name or a separator would lead to a different
  // folder than one named after the tag. Spaces and bytes above 0x7F pass.
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

// Shared block through which a posted task finds the container again. The container owns it and
// tasks hold it weakly, so a task never keeps it alive between runs.
struct FrameContainer::Alive {
  FrameContainer* container;
};

FrameContainer::FrameContainer(MessageLoop& loop, EventLog& log, ContainerSettings settings)
    : loop_(loop), log_(log), settings_(std::move(settings)), alive_(std::make_shared<Alive>(Alive{this})) {}

// A task that has locked the block at this moment still holds it, so the pointer is cleared and
// not just left to expire.
FrameContainer::~FrameContainer() { alive_->container = nullptr; }

// A second DTM with the same tag replaces the first.
void FrameContainer::AddDtm(const std::string& tag, IUnknown* dtm) { dtms_[tag] = dtm; }
void FrameContainer::RemoveDtm(const std::string& tag) { dtms_.erase(tag); }

template <class... Args>
HRESULT FrameContainer::Event(const char* iface, const char* member, Args&&... args) {
  // Takes the pairs apart by moving, which suits the temporaries that Text, Flag and Number
  // return; a named pair passed in would be left emptied. The comma folds run left to right, so
  // the arguments keep their order.
  std::vector<std::string> raw, printed;
  raw.reserve(sizeof...(Args));
  printed.reserve(sizeof...(Args));
  (raw.push_back(std::move(args.first)), ...);
  (printed.push_back(std::move(args.second)), ...);
  log_.Call(LogEntry::Direction::FromDtm, iface, member, std::move(raw), std::move(printed));
  return S_OK;
}

// Logs first and checks `result` afterwards, so a call with a null pointer appears in the log too.
// A yes is stored as -1, the VARIANT_BOOL value for true.
HRESULT FrameContainer::Answer(const char* iface, const char* member, std::vector<Arg> args, bool answer,
                               VARIANT_BOOL* result) {
  std::vector<std::string> raw, printed;
  for (auto& [r, p] : args) {
    raw.push_back(std::move(r));
    printed.push_back(std::move(p));
  }
  log_.Call(LogEntry::Direction::FromDtm, iface, member, std::move(raw), std::move(printed),
            result ? EventLog::Flag(answer) : "E_POINTER");
  if (!result) return E_POINTER;
  *result = answer ? -1 : 0;
  return S_OK;
}

// ---------------------------------------------------------------- IDtmEvents

HRESULT FrameContainer::OnErrorMessage(const std::string& tag, const std::string& message) {
  return Event("IDtmEvents", "OnErrorMessage", Text(tag), Text(message));
}
HRESULT FrameContainer::OnProgress(const std::string& tag, const std::string& title, int16_t percent,
                                   VARIANT_BOOL show) {
  // With tag "a", title "Up", 50 and -1 the line reads IDtmEvents.OnProgress("a", "Up", 50, True).
  return Event("IDtmEvents", "OnProgress", Text(tag), Text(title), Number(percent), Flag(show));
}
HRESULT FrameContainer::OnUploadFinished(const std::string& invokeId, VARIANT_BOOL success) {
  return Event("IDtmEvents", "OnUploadFinished", Text(invokeId), Flag(success));
}
HRESULT FrameContainer::OnDownloadFinished(const std::string& invokeId, VARIANT_BOOL success) {
  return Event("IDtmEvents", "OnDownloadFinished", Text(invokeId), Flag(success));
}
HRESULT FrameContainer::OnFunctionChanged(const std::string& tag) {
  return Event("IDtmEvents", "OnFunctionChanged", Text(tag));
}
HRESULT FrameContainer::OnOnlineStateChanged(const std::string& tag, VARIANT_BOOL online) {
  return Event("IDtmEvents", "OnOnlineStateChanged", Text(tag), Flag(online));
}
HRESULT FrameContainer::OnPreparedToRelease(const std::string& tag) {
  return Event("IDtmEvents", "OnPreparedToRelease", Text(tag));
}
HRESULT FrameContainer::OnPreparedToReleaseCommunication(const std::string& tag) {
  return Event("IDtmEvents", "OnPreparedToReleaseCommunication", Text(tag));
}
HRESULT FrameContainer::OnInvokedFunctionFinished(const std::string& invokeId, VARIANT_BOOL success) {
  return Event("IDtmEvents", "OnInvokedFunctionFinished", Text(invokeId), Flag(success));
}
HRESULT FrameContainer::OnParameterChanged(const std::string& tag, const std::string& parameter) {
  return Event("IDtmEvents", "OnParameterChanged", Text(tag), Text(parameter));
}
HRESULT FrameContainer::OnApplicationClosed(const std::string& invokeId) {
  return Event("IDtmEvents", "OnApplicationClosed", Text(invokeId));
}
HRESULT FrameContainer::OnChannelFunctionChanged(const std::string& tag, const std::string& channelPath) {
  return Event("IDtmEvents", "OnChannelFunctionChanged", Text(tag), Text(channelPath));
}
HRESULT FrameContainer::OnPrint(const std::string& tag, const std::string& functionCall) {
  return Event("IDtmEvents", "OnPrint", Text(tag), Text(functionCall));
}

// ---------------------------------------------------------------- IFdtContainer

HRESULT FrameContainer::SaveRequest(const std::string& tag, VARIANT_BOOL* result) {
  const HRESULT hr = Answer("IFdtContainer", "SaveRequest", {Text(tag)}, true, result);
  // Without a place for the answer the request has failed, and nothing is posted.
  if (SUCCEEDED(hr)) {
    // Saving persists the DTM, which must not happen inside the DTM's own call.
    std::weak_ptr<Alive> alive = alive_;
    // The tag is captured by copy because the caller's string may be gone when the loop runs this.
    // The weak pointer covers a container destroyed in the meantime: the task then does nothing.
    loop_.Post([alive, tag] {
      const auto a = alive.lock();
      if (!a || !a->container) return;
      a->container->log_.Note("frame: saving the data set of " + EventLog::Quote(tag));
      // The callback is optional; without one only the note is left in the log.
      if (a->container->onSave_) a->container->onSave_(tag);
    });
  }
  return hr;
}

HRESULT FrameContainer::LockDataSet(const std::string& tag, VARIANT_BOOL* result) {
  // A non-empty `lockHeldBy` means someone else has the data set, and every request is refused.
  // Otherwise the lock is granted, even if it is already held.
  const bool granted = settings_.lockHeldBy.empty();
  // The state changes only when the caller can learn the answer. There is one flag for the
  // container; the tag is only logged.
  if (granted && result) locked_ = true;
  return Answer("IFdtContainer", "LockDataSet", {Text(tag)}, granted, result);
}

HRESULT FrameContainer::UnlockDataSet(const std::string& tag, VARIANT_BOOL* result) {
  // Read before the flag is cleared, so the first unlock after a lock answers True and a second
  // one False.
  const bool held = locked_;
  if (result) locked_ = false;
  return Answer("IFdtContainer", "UnlockDataSet", {Text(tag)}, held, result);
}

HRESULT FrameContainer::GetXmlSchemaPath(std::string* result) {
  log_.Call(LogEntry::Direction::FromDtm, "IFdtContainer", "GetXmlSchemaPath", {}, {},
            result ? EventLog::Quote(settings_.schemaPath) : "E_POINTER");
  if (!result) return E_POINTER;
  *result = settings_.schemaPath;
  return S_OK;
}

// ---------------------------------------------------------------- IDtmDialog

std::string FrameContainer::DefaultDialogAnswer(const std::string& question) {
  // Answers as if OK had been pressed and sends back the first Variant element found anywhere in
  // the question, unchanged. A question that does not parse or has no such element gets the bare
  // button answer.
  std::string out =
      "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" "
      "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><FDTUserMessage resultMessage=\"buttonOk\">";
  if (const auto doc = xml::Document::Parse(question)) {
    if (const xml::Element* variant = doc->Select("//fdt:Variant")) variant->WriteTo(out);
  }
  out += "</FDTUserMessage></FDT>";
  return out;
}

HRESULT FrameContainer::UserDialog(const std::string& tag, const std::string& userMessage, std::string* answer) {
  std::string reply;
  // Prepared answers are used up in order, one per call, before the default applies. A call with a
  // null `answer` uses one up as well.
  if (!dialogAnswers_.empty()) {
    reply = std::move(dialogAnswers_.front());
    dialogAnswers_.pop_front();
  } else {
    reply = DefaultDialogAnswer(userMessage);
  }
  // Must come before the reply is moved to the caller, since the entry quotes it.
  log_.Call(LogEntry::Direction::FromDtm, "IDtmDialog", "UserDialog", {tag, userMessage},
            {EventLog::Quote(tag), EventLog::Quote(userMessage)}, answer ? EventLog::Quote(reply) : "E_POINTER");
  if (!answer) return E_POINTER;
  *answer = std::move(reply);
  return S_OK;
}

// ---------------------------------------------------------------- IFdtTopology

HRESULT FrameContainer::GetDtmForSystemTag(const std::string& tag, IUnknown** dtm) {
  const auto it = dtms_.find(tag);
  // The entry shows the outcome of the lookup, even if `dtm` is null and the call then fails.
  log_.Call(LogEntry::Direction::FromDtm, "IFdtTopology", "GetDtmForSystemTag", {tag}, {EventLog::Quote(tag)},
            it == dtms_.end() ? "none" : "the DTM");
  // Past this check the output is set to null first, so a caller with an unknown tag does not keep
  // an old pointer.
  if (!dtm) return E_POINTER;
  *dtm = nullptr;
  if (it == dtms_.end())
    return ReportError(E_INVALIDARG, "KvFrame", "No DTM has the tag " + tag + ".", IFdtTopology::kIid);
  return it->second.CopyTo(dtm);
}

HRESULT FrameContainer::ReleaseDtmForSystemTag(const std::string& tag, VARIANT_BOOL* result) {
  // Only reports whether the tag is known; the DTM stays registered until `RemoveDtm`.
  return Answer("IFdtTopology", "ReleaseDtmForSystemTag", {Text(tag)}, dtms_.count(tag) != 0, result);
}

// ---------------------------------------------------------------- bulk data

std::string FrameContainer::ProjectFolder() const {
  // The configured folder wins, then XDG_DATA_HOME, then HOME, then the system's temporary folder.
  // A variable that is set but empty counts as unset.
  if (!settings_.projectFolder.empty()) return settings_.projectFolder;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/kv/frame";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/kv/frame";
  return (std::filesystem::temp_directory_path() / "kv-frame").string();
}

// An empty `folder` is the callers' sign that the tag cannot name one; it ends in E_INVALIDARG and
// creates nothing.
HRESULT FrameContainer::Folder(const char* member, const std::string& tag, const std::string& folder,
                               std::string* path) {
  std::error_code ec;
  // Creates missing parents too. The overload with `ec` reports errors there instead of throwing,
  // and a folder that already exists is no error.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  // The answer ends in a slash, so "/p/PT-1" is returned as "/p/PT-1/" and a file name can be
  // appended directly.
  const std::string answer = folder.empty() ? std::string() : folder + "/";
  log_.Call(LogEntry::Direction::FromDtm, "IFdtBulkData", member, {tag}, {EventLog::Quote(tag)},
            !path            ? "E_POINTER"
            : folder.empty() ? "E_INVALIDARG"
                             : EventLog::Quote(answer));
  if (!path) return E_POINTER;
  // Cleared before the two failure checks, so neither leaves an old path with the caller.
  path->clear();
  if (folder.empty())
    return ReportError(E_INVALIDARG, "KvFrame", "The tag " + tag + " cannot name a folder.", IFdtBulkData::kIid);
  if (ec)
    return ReportError(E_FAIL, "KvFrame", "Cannot make the folder " + folder + ": " + ec.message(), IFdtBulkData::kIid);
  *path = answer;
  return S_OK;
}

HRESULT FrameContainer::GetProjectRelatedPath(const std::string& tag, std::string* path) {
  return Folder("GetProjectRelatedPath", tag, ProjectFolder(), path);
}

HRESULT FrameContainer::GetInstanceRelatedPath(const std::string& tag, std::string* path) {
  // With project folder "/p", the tag "PT-1" leads to "/p/PT-1", while "a/b" yields the empty
  // string that `Folder` refuses.
  return Folder("GetInstanceRelatedPath", tag, UsableAsFolderName(tag) ? ProjectFolder() + "/" + tag : std::string(),
                path);
}

// ---------------------------------------------------------------- IFdtActiveX, audit trail

HRESULT FrameContainer::OpenActiveXControlRequest(const std::string& tag, const std::string& functionCall,
                                                  VARIANT_BOOL* result) {
  // No control is opened here; the reply is whatever the settings say, which lets a caller play a
  // frame that refuses.
  return Answer("IFdtActiveX", "OpenActiveXControlRequest", {Text(tag), Text(functionCall)},
                settings_.openControlAnswer, result);
}
HRESULT FrameContainer::CloseActiveXControlRequest(const std::string& invokeId, VARIANT_BOOL* result) {
  return Answer("IFdtActiveX", "CloseActiveXControlRequest", {Text(invokeId)}, settings_.closeControlAnswer, result);
}
HRESULT FrameContainer::StartTransaction(const std::string& tag, VARIANT_BOOL* result) {
  // Start and end of a transaction have separate settings and no shared state, so an end is
  // answered the same way whether or not a start came before it.
  return Answer("IFdtAuditTrail", "StartTransaction", {Text(tag)}, settings_.auditStartAnswer, result);
}
HRESULT FrameContainer::AuditTrailEvent(const std::string& tag, const std::string& document) {
  return Event("IFdtAuditTrail", "AuditTrailEvent", Text(tag), Text(document));
}
HRESULT FrameContainer::EndTransaction(const std::string& tag, VARIANT_BOOL* result) {
  return Answer("IFdtAuditTrail", "EndTransaction", {Text(tag)}, settings_.auditEndAnswer, result);
}

}  // namespace kv::frame
