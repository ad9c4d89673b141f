// The download menu's actions and what they owe the device. The pre-write actions, and the
// pre-write actions of the variables a download writes, may change the device for a while (this
// device's take its blocks out of service and switch its alarm limits off for the hysteresis
// write); the package names every such device variable once (IDDInformation::get_OwedItems) and
// the method that puts them back. What the device is owed is the engine's own state
// (IDDOwedToDevice), saved with the DTM; every write the device takes settles it (the engine's
// rule). So once the pre-write actions have started, the post-write actions, which put back what
// is owed, run at the download's end whatever happened in between (an aborted pre-write action, a
// failed write, a cancel). While something is owed, the package's put-back method runs first on
// the next connection and before an upload, an upload keeps the offline values of the owed items,
// and the frame is told once which values may be left changed in the device.

#include <algorithm>
#include <cmath>

#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/jobs/JobModel.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtbusiness {

using namespace jobmodel;

namespace {

// The value an alarm limit is switched off with (either sign).
constexpr float kSwitchedOffLimit = 3.4E38f;

// A value of the variable as its display shows it, in the current language.
std::string ShownValue(IDDProcessingModel* model, ICDDDefinition* definition, const Variant& value) {
  ComPtr<ICDDVariable> variable;
  Check(model->get_Variable(kOnline, definition, variable.ReleaseAndGetAddressOf()));
  if (!variable) return {};
  if (FAILED(variable->put_ValueAsVariant(value))) return {};
  std::string shown = modStdResources::FilterLanguageText(Text(variable.Get(), &ICDDVariable::get_DisplayString));
  const auto last = shown.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : shown.substr(0, last + 1);
}

// The action run in progress, for the transactions that end during it.
class ActionRunScope {
public:
  ActionRunScope(CAsnycDataHandler::ActionRun& slot, CAsnycDataHandler::ActionRun run) : slot_(slot), before_(slot) {
    slot_ = run;
  }
  ~ActionRunScope() { slot_ = before_; }
  ActionRunScope(const ActionRunScope&) = delete;
  ActionRunScope& operator=(const ActionRunScope&) = delete;

private:
  CAsnycDataHandler::ActionRun& slot_;
  CAsnycDataHandler::ActionRun before_;
};

}  // namespace

std::shared_ptr<const std::vector<CAsnycDataHandler::OwedItem>> CAsnycDataHandler::DeclaredOwedItems() {
  if (!declaredOwedItems_) {
    auto declared = std::make_shared<std::vector<OwedItem>>();
    ComPtr<IDDInformation> information;
    Check(context_->get_Information(information.ReleaseAndGetAddressOf()));
    std::vector<PackageOwedItem> items;
    if (information) Check(information->get_OwedItems(&items));
    ComPtr<IDDStatus> offline = Status(kOffline);
    for (const PackageOwedItem& item : items) {
      OwedItem definitions;
      Check(offline->get_DefinitionById(item.device, definitions.device.ReleaseAndGetAddressOf()));
      if (!definitions.device) continue;
      definitions.deviceId = item.device;
      declared->push_back(std::move(definitions));
    }
    declaredOwedItems_ = std::move(declared);
  }
  return declaredOwedItems_;
}

ComPtr<IDDOwedToDevice> CAsnycDataHandler::OwedState() {
  ComPtr<IDDInformation> information;
  Check(context_->get_Information(information.ReleaseAndGetAddressOf()));
  return information ? QueryAs<IDDOwedToDevice>(information.Get()) : nullptr;
}

std::vector<CAsnycDataHandler::OwedItem> CAsnycDataHandler::OwedItems() {
  std::vector<OwedItem> owed;
  ComPtr<IDDOwedToDevice> state = OwedState();
  std::vector<OwedDeviceValue> values;
  if (!state || FAILED(state->get_OwedValues(&values)) || values.empty()) return owed;
  // Held here: a binding that changes while the values are read drops the handler's list.
  const std::shared_ptr<const std::vector<OwedItem>> declared = DeclaredOwedItems();
  for (const OwedDeviceValue& value : values) {
    const auto item =
        std::find_if(declared->begin(), declared->end(), [&](const OwedItem& i) { return i.deviceId == value.device; });
    if (item == declared->end()) continue;
    OwedItem found = *item;
    found.value = value.real ? Variant(static_cast<float>(value.value)) : Variant(static_cast<int32_t>(value.value));
    owed.push_back(std::move(found));
  }
  return owed;
}

void CAsnycDataHandler::ClearWriteMarks(IDDStatus* status) { Check(status->SetVariableToBeWritten(nullptr, false)); }

void CAsnycDataHandler::TakeUploadedValues() {
  // What the device holds of an item it is owed is no value of the DTM's own (a limit switched
  // off, a block out of service): the offline data set keeps its object and mark.
  ComPtr<IDDStatus> offline = Status(kOffline);
  struct Kept {
    ComPtr<ICDDDefinition> definition;
    ComPtr<ICDDObject> object;
    bool marked = false;
  };
  std::vector<Kept> kept;
  for (const OwedItem& item : OwedItems()) {
    Kept k{item.device, nullptr, false};
    Check(offline->ReadObject(item.device.Get(), k.object.ReleaseAndGetAddressOf()));
    Check(offline->GetVariableToBeWritten(item.device.Get(), &k.marked));
    if (k.object) kept.push_back(std::move(k));
  }
  CopyDataSet(kOnline, kOffline, false);
  for (const Kept& k : kept) {
    bool done = false;
    Check(offline->WriteObject(k.object.Get(), &done));
    Check(offline->SetVariableToBeWritten(k.definition.Get(), k.marked));
  }
}

bool CAsnycDataHandler::RunPreWriteActions(CJobStatusClass& job, IDDProcessingModel* model, i_enumDDAccessType access,
                                           ICDDMenu* menu) {
  job.ActionMenu = menu;
  // The writes seen from here on tell what this download may leave in the device.
  deviceWrites_.clear();
  lastOwedMessage_.clear();
  ComPtr<ICDDDefinitionList> preWrite = Object(menu, &ICDDMenu::get_PreWriteActions);
  i_enumDDBuiltinResponses result{};
  {
    ActionRunScope scope(actionRun_, ActionRun::preWrite);
    result = RunActions(model, access, preWrite.Get(), menu);
  }
  if (result != i_BI_ABORT) return true;
  job.JobStatus = jobFailed;
  if (dtmEvents_) Check(dtmEvents_->OnErrorMessage(systemTag_, modStdResources::GetStdString(5015)));
  return false;
}

void CAsnycDataHandler::RunPostWriteActions(CJobStatusClass& job) {
  if (!job.ActionMenu) return;  // the pre-write actions never started: this download owes nothing
  ComPtr<ICDDMenu> menu = job.WorkingObject ? Object(job.WorkingObject.Get(), &ICDDObject::get_CastToMenu) : nullptr;
  if (!menu) menu = job.ActionMenu;
  ComPtr<ICDDDefinitionList> postWrite = Object(menu.Get(), &ICDDMenu::get_PostWriteActions);
  {
    ActionRunScope scope(actionRun_, ActionRun::postWrite);
    if (RunActions(Model().Get(), Value(menu.Get(), &ICDDMenu::get_Access), postWrite.Get(), menu.Get()) == i_BI_ABORT)
      job.JobErrors = true;
  }
  TellOwedItems(true);
}

bool CAsnycDataHandler::RestoreDue() {
  if (!restoreDue_ || pumpBusy_ || connectPumpBusy_ || !dtmEvents_) return false;
  // A transfer under way puts back on its own: a download at its end, an upload as it starts.
  for (const JobPtr& job : jobs_.Snapshot())
    if ((job->Kind == jobUpload || job->Kind == jobDownload) && job->JobStatus != jobQueued) return false;
  if (DTMOnlineState() != DTMOnlineStateConnected) return false;
  if (commWrapper_) {
    const int32_t check = commWrapper_->ConnectionCheckState();
    if (check == ccsConnecting || check == ccsCheckRequest || check == ccsCheckInProgress) return false;
    if (commWrapper_->IsExclusiveCommunication()) return false;
  }
  return IsOnline();
}

bool CAsnycDataHandler::RestoreOwedItems() {
  // Once a connection: an upload's start puts back, and the pass after it does not again.
  restoreDue_ = false;
  if (OwedItems().empty()) {
    deviceWrites_.clear();
    return false;
  }
  // The package's put-back method writes everything owed back.
  ComPtr<IDDOwedToDevice> state = OwedState();
  int32_t methodId = 0;
  if (state) Check(state->get_PutBackMethod(&methodId));
  ComPtr<ICDDDefinition> method;
  if (methodId != 0) Check(Status(kOffline)->get_DefinitionById(methodId, method.ReleaseAndGetAddressOf()));
  if (!method) return false;
  Trace("putting back what an earlier download owes the device");
  {
    ActionRunScope scope(actionRun_, ActionRun::owedRestore);
    // What could not be put back stays owed and is told below.
    i_enumDDBuiltinResponses result{};
    Check(Model()->ExecuteMethod(kOnline, method.Get(), nullptr, false, &result));
    if (result == i_BI_ABORT) Trace("putting back stopped at a failed write");
  }
  TellOwedItems(false);
  return true;
}

void CAsnycDataHandler::NoteOwedItemWrite(ICDDTransactionDef* transaction, ICDDCommand* command, bool failed) {
  if (!context_) return;
  const std::vector<ComPtr<ICDDDataItem>> items = WrittenReferenceItems(transaction, command);
  if (items.empty()) return;
  const std::shared_ptr<const std::vector<OwedItem>> declared = DeclaredOwedItems();
  ComPtr<IDDProcessingModel> model;
  for (const ComPtr<ICDDDataItem>& item : items) {
    ComPtr<ICDDObject> referenced = Object(item.Get(), &ICDDDataItem::get_ReferencedObject);
    ComPtr<ICDDVariable> sent = referenced ? Object(referenced.Get(), &ICDDObject::get_CastToVariable) : nullptr;
    ComPtr<ICDDDefinition> definition = sent ? Object(sent.Get(), &ICDDObject::get_Definition) : nullptr;
    if (!definition) continue;
    const int32_t id = Value(definition.Get(), &ICDDDefinition::get_ID);
    if (std::none_of(declared->begin(), declared->end(), [id](const OwedItem& owed) { return owed.deviceId == id; }))
      continue;
    if (!model) model = Model();
    DeviceWrite& write = deviceWrites_[id];
    const std::string text = OwedValueText(model.Get(), definition.Get(), VariableValue(sent.Get()));
    if (Value(transaction, &ICDDTransactionDef::get_CommandResponseCode) != 0) {
      // The device answered with an error: it holds what it held.
      write.refused = text;
    } else if (failed || Value(sent.Get(), &ICDDVariable::get_ErrorCode) != 0) {
      // The device may have taken a write whose answer it never gave.
      write.attempted = text;
      write.refused.clear();
    } else {
      write = DeviceWrite{text, {}, {}};
    }
  }
}

std::string CAsnycDataHandler::OwedValueText(IDDProcessingModel* model, ICDDDefinition* definition,
                                             const Variant& value) {
  // An alarm limit at +-3.4E38 is switched off; the text says so instead of the number.
  if (value.Type() == VT_R4 && std::fabs(value.R4()) == kSwitchedOffLimit) return StdText(idOwedSwitchedOff);
  std::string text = ShownValue(model, definition, value);
  ComPtr<ICDDVariable> variable;
  Check(model->get_Variable(kOnline, definition, variable.ReleaseAndGetAddressOf()));
  if (!variable || text.empty()) return text;
  std::string unit = Text(variable.Get(), &ICDDVariable::get_ConstantUnit);
  if (unit.empty()) unit = Text(variable.Get(), &ICDDVariable::get_VariableUnit);
  unit = modStdResources::FilterLanguageText(unit);
  return unit.empty() ? text : text + " " + unit;
}

void CAsnycDataHandler::TellOwedItems(bool afterTransferResult) {
  const std::vector<OwedItem> owed = OwedItems();
  std::map<int32_t, DeviceWrite> seen;
  ComPtr<IDDProcessingModel> model = Model();
  std::string lines;
  for (const OwedItem& item : owed) {
    const int32_t id = item.deviceId;
    ComPtr<ICDDVariable> device;
    Check(model->get_Variable(kOnline, item.device.Get(), device.ReleaseAndGetAddressOf()));
    const std::string label = device ? FDT12Utils::GetVariableBlockLabel(context_.Get(), device.Get())
                                     : Text(item.device.Get(), &ICDDDefinition::get_Name);
    const std::string owedValue = OwedValueText(model.Get(), item.device.Get(), item.value);
    // What the device may hold: the last value it took, else one whose write it may have taken;
    // nothing when no write was seen (the DTM was saved and loaded since). Each value once: a
    // refused or unanswered write of the owed value itself is said as such.
    std::string line = label + ": ";
    std::string note;
    if (auto write = deviceWrites_.find(id); write != deviceWrites_.end()) {
      const DeviceWrite& w = write->second;
      const std::string left = w.taken.empty() ? w.attempted : w.taken;
      if (!left.empty() && left != owedValue) line += left + ", ";
      if (w.refused == owedValue)
        note = " (" + StdText(idOwedWriteRefused) + ")";
      else if (w.attempted == owedValue)
        note = " (" + StdText(idOwedWriteUnanswered) + ")";
      seen.insert(*write);
    }
    lines += "\r\n" + line + StdText(idOwedToPutBack) + " " + owedValue + note;
  }
  // The writes of items no longer owed are forgotten.
  deviceWrites_ = std::move(seen);
  if (owed.empty()) return;
  const std::string text = StdText(idOwedNotPutBack) + " " + StdText(idOwedMayBeLeftChanged) + lines + "\r\n" +
                           StdText(idOwedKeptForNextConnection);
  // Told once: the same state is not told again until something changes.
  if (text == lastOwedMessage_) return;
  lastOwedMessage_ = text;
  Trace(text);
  if (afterTransferResult) {
    // The transfer's result is told first: it happened before what its end could not put back.
    pendingOwedMessage_ = text;
    return;
  }
  SendOwedMessage(text);
}

void CAsnycDataHandler::SendOwedMessage(const std::string& text) {
  // As the wrapper's messages: the frame shows them to the person; without a frame the user
  // interfaces do.
  if (dtmEvents_) {
    Check(dtmEvents_->OnErrorMessage(systemTag_, text));
  } else if (context_) {
    i_enumDDBuiltinResponses answer{};
    kv::IgnoreFailed(
        Broadcaster()->ShowUserMessage(i_ddmIExclamation, StdText(idOwedTitle), text, nullptr, "", -1, &answer),
        "ShowUserMessage");
  }
}

void CAsnycDataHandler::TellPendingOwedMessage() {
  if (pendingOwedMessage_.empty()) return;
  const std::string text = std::move(pendingOwedMessage_);
  pendingOwedMessage_.clear();
  SendOwedMessage(text);
}

}  // namespace kv::fdtbusiness
