// The download menu's actions and what they owe the device. The pre-write actions may change the
// device for the time of the writes (this device's take its blocks out of service), and the
// post-write actions change it back; so once the pre-write actions have started, the post-write
// actions run at the download's end whatever happened in between (an aborted pre-write action, a
// failed write, a cancel). What the post-write actions could not do stays owed: the actions keep
// it in local variables of the offline data set marked to be written (a local variable never goes
// to the device, so its mark is free for this), which the write-mark clears of the transfers leave
// alone and the DTM's saved data keeps. While something is owed, the post-write actions run first
// on the next connection and before an upload (a download's own actions take the owed state
// over), and the frame is told which blocks may be left in which mode.

#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/jobs/JobModel.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtbusiness {

using namespace jobmodel;

namespace {

constexpr const char kNotPutBack[] = "Not every block of the device could be put back into its mode.";
constexpr const char kKeptForNextConnection[] =
    "The modes to put back are kept with the DTM and written to the device first on the next connection.";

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

std::shared_ptr<const std::vector<ComPtr<ICDDDefinition>>> CAsnycDataHandler::VariableDefinitions() {
  if (!variableDefinitions_) {
    ComPtr<ICDDDefinitionSet> variables;
    Check(Status(kOffline)->get_DefinitionSet(i_ddoKVariableDef, variables.ReleaseAndGetAddressOf()));
    variableDefinitions_ =
        std::make_shared<const std::vector<ComPtr<ICDDDefinition>>>(Elements<ICDDDefinition>(variables.Get()));
  }
  return variableDefinitions_;
}

std::vector<ComPtr<ICDDDefinition>> CAsnycDataHandler::OwedByActions(IDDStatus* status) {
  std::vector<ComPtr<ICDDDefinition>> owed;
  // Mostly nothing is marked: one look at the whole data set spares a call per variable.
  bool anyMarked = true;
  if (SUCCEEDED(status->GetVariableToBeWritten(nullptr, &anyMarked)) && !anyMarked) return owed;
  // Held here: a binding that changes while the data set is read drops the handler's list.
  const std::shared_ptr<const std::vector<ComPtr<ICDDDefinition>>> variables = VariableDefinitions();
  for (const ComPtr<ICDDDefinition>& definition : *variables) {
    bool marked = false;
    Check(status->GetVariableToBeWritten(definition.Get(), &marked));
    if (!marked) continue;
    ComPtr<ICDDObject> object;
    Check(status->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> variable = object ? Object(object.Get(), &ICDDObject::get_CastToVariable) : nullptr;
    if (variable && IsLocal(variable.Get())) owed.push_back(definition);
  }
  return owed;
}

void CAsnycDataHandler::ClearWriteMarks(IDDStatus* status) {
  const std::vector<ComPtr<ICDDDefinition>> owed = OwedByActions(status);
  Check(status->SetVariableToBeWritten(nullptr, false));
  for (const ComPtr<ICDDDefinition>& definition : owed) Check(status->SetVariableToBeWritten(definition.Get(), true));
}

bool CAsnycDataHandler::RunPreWriteActions(CJobStatusClass& job, IDDProcessingModel* model, i_enumDDAccessType access,
                                           ICDDMenu* menu) {
  job.ActionMenu = menu;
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
  TellOwedModes();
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

bool CAsnycDataHandler::RestoreOwedModes() {
  if (OwedByActions(Status(kOffline).Get()).empty()) {
    actionWrites_.clear();
    return false;
  }
  ComPtr<ICDDDefinition> definition = StandardMenuDefinition(i_brvsMDownload);
  ComPtr<IDDProcessingModel> model = Model();
  ComPtr<ICDDMenu> menu;
  if (definition) Check(model->get_Menu(kOnline, definition.Get(), menu.ReleaseAndGetAddressOf()));
  if (!menu) return false;
  Trace("putting back what an earlier download owes the device");
  ComPtr<ICDDDefinitionList> postWrite = Object(menu.Get(), &ICDDMenu::get_PostWriteActions);
  {
    ActionRunScope scope(actionRun_, ActionRun::owedRestore);
    (void)RunActions(model.Get(), Value(menu.Get(), &ICDDMenu::get_Access), postWrite.Get(), menu.Get());
  }
  TellOwedModes();
  return true;
}

void CAsnycDataHandler::NoteActionWrite(ICDDTransactionDef* transaction, bool failed) {
  ComPtr<IDDProcessingModel> model = Model();
  for (const ComPtr<ICDDDataItem>& item : WrittenReferenceItems(transaction)) {
    ComPtr<ICDDObject> referenced = Object(item.Get(), &ICDDDataItem::get_ReferencedObject);
    ComPtr<ICDDVariable> sent = referenced ? Object(referenced.Get(), &ICDDObject::get_CastToVariable) : nullptr;
    ComPtr<ICDDDefinition> definition = sent ? Object(sent.Get(), &ICDDObject::get_Definition) : nullptr;
    if (!definition) continue;
    Variant value;
    if (ComPtr<ICDDCommonVariant> v = Object(sent.Get(), &ICDDVariable::get_Value))
      Check(v->get_ValueAsVariant(&value));
    ActionWrite& write = actionWrites_[Value(definition.Get(), &ICDDDefinition::get_ID)];
    if (write.label.empty()) {
      ComPtr<ICDDVariable> shown;
      Check(model->get_Variable(kOnline, definition.Get(), shown.ReleaseAndGetAddressOf()));
      write.label = shown ? FDT12Utils::GetVariableBlockLabel(context_.Get(), shown.Get())
                          : Text(definition.Get(), &ICDDDefinition::get_Name);
    }
    const std::string text = ShownValue(model.Get(), definition.Get(), value);
    if (failed) {
      // The device may have taken a write whose answer it never gave: a block the pre-write
      // actions could not be sure to have changed may be left so.
      if (actionRun_ == ActionRun::preWrite && write.taken.empty()) write.attempted = text;
      write.putBack = false;
    } else {
      write.taken = text;
      write.attempted.clear();
      write.putBack = actionRun_ != ActionRun::preWrite;
    }
  }
}

void CAsnycDataHandler::TellOwedModes() {
  const std::vector<ComPtr<ICDDDefinition>> owed = OwedByActions(Status(kOffline).Get());
  if (owed.empty()) {
    actionWrites_.clear();
    return;
  }
  std::string lines;
  for (auto it = actionWrites_.begin(); it != actionWrites_.end();) {
    const ActionWrite& write = it->second;
    if (write.putBack) {
      it = actionWrites_.erase(it);
      continue;
    }
    const std::string& mode = write.taken.empty() ? write.attempted : write.taken;
    if (!mode.empty()) lines += "\r\n" + write.label + ": " + mode;
    ++it;
  }
  std::string text = kNotPutBack;
  if (!lines.empty()) {
    text += " These blocks may be left in another mode:" + lines + "\r\n";
  } else {
    // Nothing seen of what the device holds (the DTM was saved and loaded since): the modes to
    // put back are named.
    std::string names;
    for (const ComPtr<ICDDDefinition>& definition : owed) {
      ComPtr<ICDDVariable> variable;
      Check(Model()->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
      std::string label =
          variable ? modStdResources::FilterLanguageText(Text(variable.Get(), &ICDDVariable::get_Label)) : "";
      if (label.empty()) label = Text(definition.Get(), &ICDDDefinition::get_Name);
      names += (names.empty() ? "" : ", ") + label;
    }
    text += " Still to be put back: " + names + ".\r\n";
  }
  text += kKeptForNextConnection;
  Trace(text);
  // As the wrapper's messages: the frame shows them to the person; without a frame the user
  // interfaces do.
  if (dtmEvents_) {
    Check(dtmEvents_->OnErrorMessage(systemTag_, text));
  } else if (context_) {
    i_enumDDBuiltinResponses answer{};
    kv::IgnoreFailed(Broadcaster()->ShowUserMessage(i_ddmIExclamation, "Block modes", text, nullptr, "", -1, &answer),
                     "ShowUserMessage");
  }
}

}  // namespace kv::fdtbusiness
