// The download job: the offline values of the download menu are prepared in the online data set
// and written to the device one write command at a time; the end reports to the frame and its
// audit trail.

#include "fdtbusiness/comm/CommInterfaces.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/jobs/JobModel.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

using namespace jobmodel;

namespace {

// Strips spaces only, at both ends; tabs and line breaks stay. Text of nothing but spaces gives an
// empty string, which the display name methods take as "no label". For " Low  " the first kept
// position is 1 and the last is 3, so 3 - 1 + 1 = 3 characters are taken.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What the write rule of the download's start asks of a variable (or record member) and of an
// array: how it is cast, whether version 1 fetches it again from the engine (a variable without
// its attributes, an array not plainly available), and whether its handling allows the write
// (arrays have none to test).
template <class T>
struct WriteRuleOf;
// The members are compile-time pointers to the matching getters, so the one body of DecideWrite
// serves variables and arrays. The primary template is only declared: a type without a
// specialization does not compile.
template <>
struct WriteRuleOf<ICDDVariable> {
  static constexpr auto kCast = &ICDDObject::get_CastToVariable;
  static constexpr auto kFetch = &IDDProcessingModel::get_Variable;
  static bool NeedsFetch(ICDDVariable* variable) { return !Flag(variable, &ICDDObject::get_AttributesAvailable); }
  static bool Writable(ICDDVariable* variable) { return FlagOf(variable, &ICDDVariable::get_Handling, i_ddvhTWrite); }
};
template <>
struct WriteRuleOf<ICDDArray> {
  static constexpr auto kCast = &ICDDObject::get_CastToArray;
  static constexpr auto kFetch = &IDDProcessingModel::get_Array;
  static bool NeedsFetch(ICDDArray* array) { return !Flag(array, &ICDDArray::get_AvailablePlain); }
  static bool Writable(ICDDArray*) { return true; }
};

// The download's start prepares the menu's items for the writes: each object's ToBeWritten is
// decided, the object becomes the menu item's and is stored in the online data set, and the writes
// the download means to do are noted with the definitions whose offline mark they settle. Items are
// read from `source`: the offline data set, or (version 1) the online one after the copy.
class DownloadPreparation {
public:
  using PlannedWrites = std::map<int32_t, CJobStatusClass::PlannedWrite>;

  // The model and both data sets are held as plain pointers without a reference of their own, so
  // the caller must keep them alive until PrepareItems has returned.
  DownloadPreparation(IDDProcessingModel* model, IDDStatus* online, IDDStatus* source, i_enumDDAccessType access,
                      bool version1, bool writeNotAvailable)
      : model_(model),
        online_(online),
        source_(source),
        access_(access),
        version1_(version1),
        writeNotAvailable_(writeNotAvailable) {}

  // Starts a new plan under the item's definition ID. An item gets an entry only when something of
  // it is to be written; for a record the entry lists the marked members, under the record's ID.
  // The prepared object must reach both the menu item and the online data set, because
  // DoTriggerDownload decides from what the online data set holds.
  void PrepareItems(ICDDMenu* menu, PlannedWrites& planned) {
    planned.clear();
    const auto prepare = [&](ICDDMenuItem* item, const ComPtr<ICDDDefinition>& definition, ComPtr<ICDDObject>& object,
                             i_enumDDObjectKind kind) {
      std::vector<ComPtr<ICDDDefinition>> marked = PrepareObject(object, definition, kind);
      if (!marked.empty()) planned[Value(definition.Get(), &ICDDDefinition::get_ID)].marked = std::move(marked);
      Check(item->put_Object(object.Get()));
      Store(object.Get());
      return true;
    };
    ForEachItemObject(menu, source_, true, prepare);
  }

private:
  // Decides ToBeWritten of a variable, record member or array prepared for the write and returns
  // the decision; the object may be replaced by the engine's own or the online data set's copy.
  template <class T>
  bool DecideWrite(ComPtr<T>& object, ICDDDefinition* definition) {
    using Rule = WriteRuleOf<T>;
    // An error code left from earlier would make DoTriggerDownload pass the variable or array
    // over, as it looks at the code before it looks at the write mark.
    ClearError(object.Get());
    if (version1_ && Rule::NeedsFetch(object.Get()))
      Check((model_->*Rule::kFetch)(access_, definition, object.ReleaseAndGetAddressOf()));
    const bool writable = Rule::Writable(object.Get());
    const bool valid = Flag(object.Get(), &T::get_Validity);
    const bool available = Flag(object.Get(), &T::get_Available);
    const bool local = IsLocal(object.Get());
    // An ordinary write needs all four conditions. With the setting on, a missing availability is
    // enough by itself for the mark: an unavailable item gives write = false and writeUnavailable
    // = true. Handling (for variables), validity and locality are tested again in
    // DoTriggerDownload before a variable or array is sent.
    if (!version1_) {
      const bool write = writable && valid && available && !local;
      const bool writeUnavailable = !write && writeNotAvailable_ && !available;
      Check(object->put_ToBeWritten(write || writeUnavailable));
      if (writeUnavailable) MarkAvailable(definition);
      return write || writeUnavailable;
    }
    // In version 1 availability is no condition for the mark: an item that is valid, writable and
    // not local is marked even when it is not available. Without the setting, DoTriggerDownload
    // then passes an unavailable one over.
    if (local || !valid || !writable) {
      Check(object->put_ToBeWritten(false));
      return false;
    }
    Check(object->put_ToBeWritten(true));
    // Both marks go into the online data set before the object is read again, so the object stored
    // later comes from the data set as it stands with them. When nothing can be read back, the
    // earlier object is kept.
    if (!available && writeNotAvailable_) {
      Check(online_->SetVariableAvailable(definition, true));
      Check(online_->SetVariableToBeWritten(definition, true));
      ComPtr<ICDDObject> reread;
      Check(online_->ReadObject(definition, reread.ReleaseAndGetAddressOf()));
      if (ComPtr<T> fresh = reread ? Object(reread.Get(), Rule::kCast) : nullptr) object = fresh;
    }
    return true;
  }

  // Prepares a menu item's object, which a variable's or array's prepared object replaces; returns
  // the definitions whose offline write mark the item's write settles (none when it is not written).
  std::vector<ComPtr<ICDDDefinition>> PrepareObject(ComPtr<ICDDObject>& object,
                                                    const ComPtr<ICDDDefinition>& definition, i_enumDDObjectKind kind) {
    std::vector<ComPtr<ICDDDefinition>> marked;
    if (kind == i_ddoKVariableDef) {
      if (ComPtr<ICDDVariable> variable = Object(object.Get(), &ICDDObject::get_CastToVariable)) {
        DecideWrite(variable, definition.Get());
        // DecideWrite may have exchanged the variable for one read again, so the mark is taken
        // from the object that is about to be stored and not from the returned decision.
        if (Flag(variable.Get(), &ICDDVariable::get_ToBeWritten)) marked.push_back(definition);
        object = variable;
      }
    } else if (kind == i_ddoKArrayDef) {
      if (ComPtr<ICDDArray> array = Object(object.Get(), &ICDDObject::get_CastToArray)) {
        if (DecideWrite(array, definition.Get())) marked.push_back(definition);
        object = array;
      }
    } else if (kind == i_ddoKRecordDef) {
      // The record object itself is not exchanged; its members are prepared one by one and changed
      // inside it. A failed cast gives null, which PrepareMembers treats as a record without
      // members.
      marked = PrepareMembers(Object(object.Get(), &ICDDObject::get_CastToRecord).Get());
    }
    return marked;
  }

  // Each member's prepared variable goes into the record object, which is stored whole; returns
  // the members to be written.
  std::vector<ComPtr<ICDDDefinition>> PrepareMembers(ICDDRecord* record) {
    std::vector<ComPtr<ICDDDefinition>> marked;
    for (const ComPtr<ICDDMember>& member : record ? RecordMembers(record) : std::vector<ComPtr<ICDDMember>>{}) {
      ComPtr<ICDDDefinition> memberDefinition = Object(member.Get(), &ICDDMember::get_Definition);
      if (!memberDefinition) continue;
      ComPtr<ICDDObject> memberObject;
      // The value comes from the source data set and not from the variable the record holds, which
      // may differ from it. Members without a definition, or whose object is no variable, are
      // passed over and stay out of the plan.
      Check(source_->ReadObject(memberDefinition.Get(), memberObject.ReleaseAndGetAddressOf()));
      ComPtr<ICDDVariable> variable =
          memberObject ? Object(memberObject.Get(), &ICDDObject::get_CastToVariable) : nullptr;
      if (!variable) continue;
      DecideWrite(variable, memberDefinition.Get());
      if (Flag(variable.Get(), &ICDDVariable::get_ToBeWritten)) marked.push_back(memberDefinition);
      // PrepareItems stores the whole record after its members, so the variable held in it must
      // carry the same value and mark as the one stored singly. A value it refuses is ignored and
      // does not end the preparation; a failure to set the mark does.
      if (ComPtr<ICDDVariable> held = Object(member.Get(), &ICDDMember::get_Variable)) {
        kv::IgnoreFailed(held->put_ValueAsVariant(VariableValue(variable.Get())), "put_ValueAsVariant");
        Check(held->put_ToBeWritten(Flag(variable.Get(), &ICDDVariable::get_ToBeWritten)));
      }
      Store(variable.Get());
    }
    return marked;
  }

  // The online data set marks the definition available once the prepared object is stored there
  // (storing the object read from the offline data set would take the mark away again).
  void MarkAvailable(ICDDDefinition* definition) {
    // The mark is set at once and the definition is also queued, because the object is stored only
    // later and Store has to repeat the mark after that.
    Check(online_->SetVariableAvailable(definition, true));
    madeAvailable_.emplace_back(definition);
  }
  void Store(ICDDObject* object) {
    bool done = false;
    Check(online_->WriteObject(object, &done));
    // Example: for an unavailable variable with the setting on, MarkAvailable queues the
    // definition, WriteObject stores the offline object without the mark, and this loop sets it
    // again. Clearing the queue afterwards keeps the next object's Store from marking this
    // definition once more.
    for (const ComPtr<ICDDDefinition>& definition : madeAvailable_)
      Check(online_->SetVariableAvailable(definition.Get(), true));
    madeAvailable_.clear();
  }

  IDDProcessingModel* model_;
  IDDStatus* online_;
  IDDStatus* source_;
  // Used only when version 1 fetches an object again from the engine; the online and source data
  // sets are reached through their own pointers.
  i_enumDDAccessType access_;
  bool version1_;
  bool writeNotAvailable_;
  std::vector<ComPtr<ICDDDefinition>> madeAvailable_;
};

}  // namespace

// While the connection is still moving this returns without touching the job, so a later call
// finds it unchanged and decides anew. A wrong device ends the job at once with an error.
// Otherwise the audit trail is opened before the download itself starts, so that events of the
// start can already be recorded.
void CAsnycDataHandler::DoStartDownloadWhenStable(CJobStatusClass& job) {
  const int32_t state = DTMOnlineState();
  if (state == DTMOnlineStateDisconnecting || state == DTMOnlineStateConnecting ||
      state == DTMOnlineStateCheckConnection)
    return;
  if (state == DTMOnlineStateConnected && commWrapper_) {
    // The online state can already read connected while the wrapper is still checking the
    // connection, so the check has to be finished too.
    const int32_t check = commWrapper_->ConnectionCheckState();
    if (check == ccsConnecting || check == ccsCheckRequest || check == ccsCheckInProgress) return;
  }
  if (state == DTMOnlineStateWrongDevice) {
    job.JobErrors = true;
    DoEndDownload(job);
    return;
  }
  job.JobStatus = jobStarting;
  if (auditTrail_) {
    AuditTrailOpen();
    if (auditTrailOpen_) AuditTrailFunctionEvent("Download started");
  }
  if (commWrapper_ && commWrapper_->IsExclusiveCommunication()) return;
  // Any value other than 1 takes the path that reads the items from the offline data set.
  DoStartDownload(job, downloadVersion_ == 1);
}

// The order matters: the offline values are copied first, then the pre-write actions run, then the
// items are prepared, and only then is the job set running. Version 1 marks the copied values
// available and prepares from the online data set. The other path marks them not available and
// prepares from the offline one.
void CAsnycDataHandler::DoStartDownload(CJobStatusClass& job, bool version1) {
  if (!BeginOnlineAction(job)) return;
  ReportProgress(StdText(5011), 0, true);
  ComPtr<IDDStatus> online = Status(kOnline);
  // Marks and availability left from earlier use are taken off the whole online data set first.
  // What is available there afterwards comes from the objects the preparation stores, and
  // DoTriggerDownload skips unavailable variables and arrays unless the setting allows them.
  if (!version1) {
    ClearWriteMarks(online.Get());
    Check(online->SetVariableAvailable(nullptr, false));
  }
  ComPtr<ICDDDefinition> menuDefinition = StandardMenuDefinition(i_brvsMDownload);
  ComPtr<IDDProcessingModel> model = Model();
  ComPtr<ICDDMenu> menu;
  if (menuDefinition) {
    TakeOfflineValues(version1);
    Check(model->get_Menu(kOnline, menuDefinition.Get(), menu.ReleaseAndGetAddressOf()));
  }
  // Covers a missing menu definition as well as a menu the model does not give. No pre-write
  // action has started yet, so the job has no ActionMenu and RunPostWriteActions returns without
  // doing anything.
  if (!menu) {
    job.JobErrors = true;
    DoEndDownload(job);
    return;
  }
  const i_enumDDAccessType access = Value(menu.Get(), &ICDDMenu::get_Access);
  // After an abort the job is already jobFailed and WorkingObject is not set. DoTriggerDownload
  // then starts no write, and RunPostWriteActions falls back to ActionMenu to find what must be
  // put back.
  if (!RunPreWriteActions(job, model.Get(), access, menu.Get())) return;
  // The menu is fetched again because the pre-write actions have run since the first fetch, and
  // this time with the access the menu itself names instead of kOnline.
  Check(model->get_Menu(access, menuDefinition.Get(), menu.ReleaseAndGetAddressOf()));
  const bool writeNotAvailable = registrySettings_ && registrySettings_->WriteNotAvailableVariablesToDevice();
  ComPtr<IDDStatus> source = version1 ? online : Status(kOffline);
  DownloadPreparation preparation(model.Get(), online.Get(), source.Get(), access, version1, writeNotAvailable);
  preparation.PrepareItems(menu.Get(), job.PlannedWrites);
  LockForDownload(job, menu.Get());
}

// User editing is stopped before the copy reads the offline values. Version 1 clears the online
// write marks after the copy, so the marks that count are those DecideWrite sets; the other path
// has cleared them before it.
void CAsnycDataHandler::TakeOfflineValues(bool version1) {
  Check(Model()->StopUserEdit());
  CopyDataSet(kOffline, kOnline, version1);
  if (version1) ClearWriteMarks(Status(kOnline).Get());
}

// The update lock taken here is released in DoEndDownload. The lock object is fetched only when
// the broadcaster offers IDDGUIManage, and the job holds it.
void CAsnycDataHandler::LockForDownload(CJobStatusClass& job, ICDDMenu* menu) {
  ComPtr<IDDGUI> gui = Broadcaster();
  if (ComPtr<IDDGUIManage> manage = QueryAs<IDDGUIManage>(gui.Get()))
    Check(manage->GetLockObject(job.LockObject.ReleaseAndGetAddressOf()));
  Check(gui->put_LockUpdate(true));
  // No transaction is under way yet, but DoTriggerDownload only waits while this is false, so it
  // must be true for the first write to start.
  job.TransactionDone = true;
  // A cancel asked while the pre-write actions waited for the device stays asked.
  if (job.JobStatus != jobCancelRequested) job.JobStatus = jobRunning;
  job.WorkingObject = menu;
}

// Runs at the next DoTriggerDownload, once the transaction has ended and before CurrentTransaction
// is cleared. The last write is covered too: its end leads to one more call, which records it
// before finding no further item. Local variables and those with an error code or error text are
// left out.
void CAsnycDataHandler::RecordWrittenVariables(CJobStatusClass& job) {
  if (!auditTrailEnabled_ || !auditTrail_ || !job.CurrentTransaction) return;
  ComPtr<IDDStatus> online = Status(kOnline);
  for (const ComPtr<ICDDDataItem>& item : WrittenReferenceItems(job.CurrentTransaction.Get())) {
    ComPtr<ICDDReference> reference = Object(item.Get(), &ICDDDataItem::get_Reference);
    ComPtr<ICDDDefinition> definition = reference ? Object(reference.Get(), &ICDDReference::get_Definition) : nullptr;
    if (KindOf(definition.Get()) != i_ddoKVariableDef) continue;
    const std::string name = Text(definition.Get(), &ICDDDefinition::get_Name);
    if (name == "device_status" || name == "response_code") continue;
    ComPtr<ICDDObject> object;
    Check(online->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> variable = object ? Object(object.Get(), &ICDDObject::get_CastToVariable) : nullptr;
    if (!variable || IsLocal(variable.Get())) continue;
    if (Value(variable.Get(), &ICDDVariable::get_ErrorCode) != 0 ||
        !Text(variable.Get(), &ICDDVariable::get_ErrorText).empty())
      continue;
    try {
      const Variant v = VariableValue(variable.Get());
      const std::string label = FDT12Utils::GetVariableBlockLabel(context_.Get(), variable.Get());
      kv::IgnoreFailed(auditTrail_->AuditTrailEvent(
                           systemTag_, clsXmlConverter::xmlAUTAuditTrailVariableEvents(variable.Get(), label, v)),
                       "AuditTrailEvent");
    } catch (const std::exception&) {
      // A failed variable event does not stop the download.
      kv::IgnoreFailure();
    }
  }
}

// Starts at most one write per call and goes on from CurrentIndex at the next. True means the job
// still waits, for a write or for the connection; false means nothing more will be started.
// Example: of five items the first two need no write and the third starts one at index 2; progress
// is (200 + 1) / 5 = 40 and the next call begins at 3.
bool CAsnycDataHandler::DoTriggerDownload(CJobStatusClass& job) {
  // As the upload: a transfer failed with its connection reports once the connection has settled.
  if (job.JobStatus == jobFailed && ConnectionMoving()) return true;
  if (job.JobStatus == jobFailed || job.JobStatus == jobCancelRequested) return false;
  if (!IsOnline()) {
    job.JobStatus = jobFailed;
    return false;
  }
  int32_t index = job.CurrentIndex;
  // Leaves JobStatus as it is and records the failure in JobErrors, which DoEndDownload turns into
  // the error result and the settling of single marks.
  const auto failureExit = [&](int32_t at) {
    job.CurrentIndex = at + 1;
    job.TransactionDone = true;
    job.JobErrors = true;
    return false;
  };
  if (job.JobStatus != jobRunning) return failureExit(0);
  if (!job.TransactionDone) return true;
  job.TransactionDone = false;
  ComPtr<ICDDMenu> menu = job.WorkingObject ? Object(job.WorkingObject.Get(), &ICDDObject::get_CastToMenu) : nullptr;
  if (!menu) return failureExit(0);
  std::vector<ComPtr<ICDDMenuItem>> items = MenuItems(menu.Get());
  const auto count = static_cast<int32_t>(items.size());
  // This also keeps the progress calculation below from dividing by zero.
  if (count == 0) return false;
  RecordWrittenVariables(job);
  job.CurrentTransaction = nullptr;
  try {
    ComPtr<IDDProcessingModel> model = Model();
    ComPtr<IDDStatus> online = Status(kOnline);
    ComPtr<IDDStatus> offline = Status(kOffline);
    const bool writeNotAvailable = registrySettings_ && registrySettings_->WriteNotAvailableVariablesToDevice();
    // Integer division: item 1 of 4 gives 101 / 4 = 25. The last index stays below 100 for any
    // count, so full progress is not reported from here.
    const auto progress = [&](int32_t at) { ReportProgress(StdText(5011), (at * 100 + 1) / count, true); };
    // Starts the item's write command; false when the job must end now.
    bool endNow = false;
    // False also comes back when the item has no write command or when a failed start is
    // tolerated. Only endNow tells the caller to leave, so it must be tested after each false.
    const auto startWrite = [&](ICDDDefinition* definition) {
      ComPtr<ICDDTransactionDef> command;
      Check(model->FindWriteCommand(kOnline, definition, nullptr, command.ReleaseAndGetAddressOf()));
      if (!command) return false;
      // The transaction and its item are noted before the start, so they are already in place if
      // the transaction ends during the call. A failed start takes both back; otherwise the check
      // after the loop would take the write for one in flight.
      job.CurrentTransaction = command;
      job.WriteInFlight = Value(definition, &ICDDDefinition::get_ID);
      i_enumDDBuiltinResponses result{};
      Check(model->AsyncExecuteTransactionStart(kOnline, command.Get(), &result));
      if (result == i_BI_SUCCESS) return true;
      job.CurrentTransaction = nullptr;
      job.WriteInFlight.reset();
      // Every failed start counts as a communication failure.
      if (result == i_BI_COMM_ERR && continueDownloadAfterError_) {
        job.JobErrors = true;
      } else if (!continueDownloadAfterError_ || result != i_BI_COMM_ERR) {
        // With the setting on, an abort or a missing device still ends the job as failed, while
        // other results only set JobErrors and the loop goes on. With the setting off, every
        // result but success ends it, a communication error included.
        if (continueDownloadAfterError_ && result != i_BI_ABORT && result != i_BI_NO_DEVICE) {
          job.JobErrors = true;
        } else {
          job.JobStatus = jobFailed;
          endNow = true;
        }
      }
      return false;
    };
    for (; index < count; ++index) {
      ICDDMenuItem* item = items[static_cast<std::size_t>(index)].Get();
      ComPtr<ICDDDefinition> definition = Object(item, &ICDDMenuItem::get_Definition);
      const i_enumDDObjectKind kind = KindOf(definition.Get());
      const bool readOnly = IsReadOnly(item);
      ComPtr<ICDDObject> object;
      if (kind == i_ddoKArrayDef) {
        ComPtr<ICDDArray> array;
        Check(model->get_Array(kOnline, definition.Get(), array.ReleaseAndGetAddressOf()));
        if (array) Check(item->put_Object(array.Get()));
        // The offline mark goes as soon as the item's turn comes, even if it is then skipped. When
        // the download ends with errors, SettleOfflineWriteMarks sets it again for planned items
        // that were not written.
        Check(offline->SetVariableToBeWritten(definition.Get(), false));
        if (!array || (!Flag(array.Get(), &ICDDArray::get_AvailablePlain) && !writeNotAvailable)) {
          progress(index);
          continue;
        }
        const int32_t code = Value(array.Get(), &ICDDArray::get_ErrorCode);
        // An abort code ends the whole download as failed; any other code only takes this array
        // out of the writes and the loop goes on.
        if (code != 0) {
          if (code == i_BI_ABORT) {
            job.JobStatus = jobFailed;
            return false;
          }
          Check(online->SetVariableToBeWritten(definition.Get(), false));
        } else if (Flag(array.Get(), &ICDDArray::get_ToBeWritten)) {
          if (!readOnly && Flag(array.Get(), &ICDDArray::get_Validity)) {
            if (IsLocal(array.Get())) {
              Check(online->SetVariableToBeWritten(definition.Get(), false));
            } else if (startWrite(definition.Get())) {
              // Leaving the loop keeps index on this item, which the progress and CurrentIndex
              // below rely on, and skips the refresh of the item's object while its write is in
              // flight.
              break;
            } else if (endNow) {
              return false;
            }
          }
        } else if (!Flag(array.Get(), &ICDDArray::get_AvailablePlain) && IsLocal(array.Get())) {
          Check(online->SetVariableAvailable(definition.Get(), true));
        }
      } else if (kind == i_ddoKRecordDef) {
        ComPtr<ICDDRecord> record;
        Check(model->get_Record(kOnline, definition.Get(), record.ReleaseAndGetAddressOf()));
        if (record) Check(item->put_Object(record.Get()));
        // A record is sent whole, with no test of availability, error code or member marks. One
        // without a write command is passed over like an item that needs no write.
        if (startWrite(definition.Get())) break;
        if (endNow) return false;
      } else if (kind == i_ddoKVariableDef) {
        ComPtr<ICDDVariable> variable;
        Check(model->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
        Check(offline->SetVariableToBeWritten(definition.Get(), false));
        if (!variable || (!Flag(variable.Get(), &ICDDVariable::get_AvailablePlain) && !writeNotAvailable)) {
          progress(index);
          continue;
        }
        if (Value(variable.Get(), &ICDDVariable::get_ErrorCode) != 0) {
          Check(online->SetVariableToBeWritten(definition.Get(), false));
        } else if (Flag(variable.Get(), &ICDDVariable::get_ToBeWritten)) {
          if (!readOnly && Flag(variable.Get(), &ICDDVariable::get_Validity)) {
            const bool writable = FlagOf(variable.Get(), &ICDDVariable::get_Handling, i_ddvhTWrite);
            if (writable && !IsLocal(variable.Get())) {
              ComPtr<ICDDTransactionDef> command;
              Check(model->FindWriteCommand(kOnline, definition.Get(), nullptr, command.ReleaseAndGetAddressOf()));
              // Without a write command the value is handed to the model directly. No transaction
              // will end for it, so a success is confirmed here at once and the loop moves on; any
              // other result leaves the write unconfirmed.
              if (!command) {
                ComPtr<ICDDCommonVariant> value = Object(variable.Get(), &ICDDVariable::get_Value);
                i_enumDDBuiltinResponses result{};
                Check(model->WriteVariableValue(kOnline, definition.Get(), value.Get(), &result));
                if (result == i_BI_SUCCESS) job.ConfirmWrite(Value(definition.Get(), &ICDDDefinition::get_ID));
              } else if (startWrite(definition.Get())) {
                break;
              } else if (endNow) {
                return false;
              }
            } else {
              Check(online->SetVariableToBeWritten(definition.Get(), false));
            }
          }
        } else if (!Flag(variable.Get(), &ICDDVariable::get_AvailablePlain) &&
                   (IsLocal(variable.Get()) || !FlagOf(variable.Get(), &ICDDVariable::get_Handling, i_ddvhTRead))) {
          // Reached unavailable only with the setting on, since the test above skips such
          // variables otherwise. A local variable, or one whose handling does not allow reading,
          // is marked available here without any transfer.
          Check(online->SetVariableAvailable(definition.Get(), true));
        }
      }
      // Handled without a write in flight: the item shows the online data set's object.
      if (definition) {
        Check(online->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
        if (object) Check(item->put_Object(object.Get()));
      }
    }
    // CurrentTransaction was cleared before the loop and only a successful startWrite leaves it
    // set, so null means that all remaining items were handled and no answer is awaited.
    if (!job.CurrentTransaction) return false;
    progress(index);
    job.CurrentIndex = index + 1;
    return true;
  } catch (const std::exception&) {
    kv::IgnoreFailure();
    return failureExit(index);
  }
}

// The post-write actions come first because they may still set JobErrors, on which the audit
// result, the error text and the settling of the marks all depend. The status becomes jobEnded
// only after everything else is done.
void CAsnycDataHandler::DoEndDownload(CJobStatusClass& job) {
  if (!BeginTransferEnd(job)) return;
  Check(Broadcaster()->put_LockUpdate(false));
  RunPostWriteActions(job);
  // The result as the post-write actions (and the writes they made) leave it.
  const std::string result = std::string("Download finished (") + (job.JobErrors ? "error" : "success") + ")";
  // Must run before the online write marks are cleared: a mark still set is how NotWrittenList
  // recognizes an item that was not written.
  if (continueDownloadAfterError_ && job.JobErrors) job.ErrorText = NotWrittenList(job, 1);
  SettleOfflineWriteMarks(job, !job.JobErrors);
  ClearWriteMarks(Status(kOnline).Get());
  FinishTransfer(job);
  if (auditTrail_ && auditTrailOpen_) {
    AuditTrailFunctionEvent(result);
    AuditTrailClose();
  }
  job.JobStatus = jobEnded;
}

// A complete download clears every offline mark, also those outside the menu. Otherwise only
// planned definitions are touched: with A written and B not, A's mark is cleared and B's is set
// again. The members of a record share one written flag and so are settled together.
void CAsnycDataHandler::SettleOfflineWriteMarks(CJobStatusClass& job, bool complete) {
  ComPtr<IDDStatus> offline = Status(kOffline);
  if (complete) {
    ClearWriteMarks(offline.Get());
    return;
  }
  for (const auto& [item, planned] : job.PlannedWrites)
    for (const ComPtr<ICDDDefinition>& definition : planned.marked)
      Check(offline->SetVariableToBeWritten(definition.Get(), !planned.written));
}

std::string CAsnycDataHandler::VariableDisplayName(ICDDVariable* variable) {
  ComPtr<ICDDVariable> shown(variable);
  ComPtr<ICDDDefinition> definition = Object(variable, &ICDDObject::get_Definition);
  // A variable without its attributes may have no usable label, so the offline one is fetched to
  // name it. If that gives no variable, or the label is blank, the definition's name is used;
  // without a definition the result is empty.
  if (!Flag(variable, &ICDDObject::get_AttributesAvailable) && definition)
    Check(Model()->get_Variable(kOffline, definition.Get(), shown.ReleaseAndGetAddressOf()));
  std::string label =
      shown ? Trimmed(modStdResources::FilterLanguageText(Text(shown.Get(), &ICDDVariable::get_Label))) : std::string();
  if (label.empty() && definition) label = Text(definition.Get(), &ICDDDefinition::get_Name);
  return label;
}

std::string CAsnycDataHandler::ArrayDisplayName(ICDDArray* array) {
  ComPtr<ICDDArray> shown(array);
  ComPtr<ICDDDefinition> definition = Object(array, &ICDDObject::get_Definition);
  // As for variables, the offline array stands in when the attributes are missing, and the
  // definition's name when the label is blank.
  if (!Flag(array, &ICDDObject::get_AttributesAvailable) && definition)
    Check(Model()->get_Array(kOffline, definition.Get(), shown.ReleaseAndGetAddressOf()));
  std::string label =
      shown ? Trimmed(modStdResources::FilterLanguageText(Text(shown.Get(), &ICDDArray::get_Label))) : std::string();
  if (label.empty() && definition) label = Text(definition.Get(), &ICDDDefinition::get_Name);
  return label;
}

// Builds its text from the state of the online data set. Reason 3 names the user's cancel and any
// other value a communication error. Without a working menu, as when the pre-write actions were
// aborted, the result is empty.
std::string CAsnycDataHandler::NotWrittenList(CJobStatusClass& job, int32_t reason) {
  std::string list;
  ComPtr<ICDDMenu> menu = job.WorkingObject ? Object(job.WorkingObject.Get(), &ICDDObject::get_CastToMenu) : nullptr;
  if (!menu) return list;
  const std::string why = reason == 3 ? ", Cancel by User" : ", Communication Error";
  ComPtr<IDDStatus> online = Status(kOnline);
  const auto entry = [&](auto* object, const std::string& name) {
    using V = std::remove_pointer_t<decltype(object)>;
    // An error on the object goes before the general reason. Example with reason 1: "Damping"
    // without error but still marked gives "Damping, Communication Error"; with an error text,
    // that text follows the name instead. An object with neither error nor mark is not listed.
    const std::string errorText = Text(object, &V::get_ErrorText);
    if (Value(object, &V::get_ErrorCode) != 0 || !errorText.empty())
      list += "\r\n" + name + ", " + modStdResources::FilterLanguageText(errorText);
    else if (Flag(object, &V::get_ToBeWritten))
      list += "\r\n" + name + why;
  };
  ForEachItemObject(
      menu.Get(), online.Get(), true,
      [&](ICDDMenuItem*, const ComPtr<ICDDDefinition>&, ComPtr<ICDDObject>& object, i_enumDDObjectKind kind) {
        if (kind == i_ddoKVariableDef) {
          if (ComPtr<ICDDVariable> v = Object(object.Get(), &ICDDObject::get_CastToVariable))
            entry(v.Get(), VariableDisplayName(v.Get()));
        } else if (kind == i_ddoKArrayDef) {
          if (ComPtr<ICDDArray> a = Object(object.Get(), &ICDDObject::get_CastToArray))
            entry(a.Get(), ArrayDisplayName(a.Get()));
        } else if (kind == i_ddoKRecordDef) {
          ComPtr<ICDDRecord> record = Object(object.Get(), &ICDDObject::get_CastToRecord);
          for (const ComPtr<ICDDMember>& member :
               record ? RecordMembers(record.Get()) : std::vector<ComPtr<ICDDMember>>{}) {
            ComPtr<ICDDDefinition> memberDefinition = Object(member.Get(), &ICDDMember::get_Definition);
            ComPtr<ICDDObject> memberObject;
            // Members are read singly from the online data set, where PrepareMembers stored each
            // of them, and not from the variables the record holds.
            if (memberDefinition)
              Check(online->ReadObject(memberDefinition.Get(), memberObject.ReleaseAndGetAddressOf()));
            if (ComPtr<ICDDVariable> v =
                    memberObject ? Object(memberObject.Get(), &ICDDObject::get_CastToVariable) : nullptr)
              entry(v.Get(), VariableDisplayName(v.Get()));
          }
        }
        return true;
      });
  if (list.empty()) return list;
  return "One or more parameter values were not written to the device:\r\nParameter Name, Reason\r\n\r\n" + list +
         "\r\n\r\nThe device might be in a non-consistent state;\r\nplease repeat the download.";
}

}  // namespace kv::fdtbusiness
