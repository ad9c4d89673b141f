// The upload job: every item of the upload menu is read from the device into the online data set,
// one asynchronous read at a time; without errors the values become the offline values.

#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/jobs/JobModel.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

using namespace jobmodel;

namespace {

// Carries an upload through three steps that share one job record: the start prepares the online
// data set and lists the menu's items, the trigger starts device reads from that list, and the end
// decides whether the values are taken over. The trigger answers true to be called again and false
// when the job is to end, and CurrentIndex carries its place in the list from call to call.
// Between start and end one online variable holds a substitute value and the GUI's updates are
// locked, so an upload that got that far must pass through DoEndUpload, which undoes both. A
// failure noted in JobErrors during any step keeps the values from being taken over.
constexpr const char kStaticAvailability[] = "__BRV__StaticAvailability";

// startRead asks this after success has been ruled out, so there the answer is yes: unless uploads
// continue after errors, one read that cannot be started fails the job.
bool IsFatalStart(i_enumDDBuiltinResponses result) {
  return result != i_BI_SUCCESS;  // every failed start counts, not only -2, -3 and -4
}

}  // namespace

// Puts -1000 into the online variable for the time of the upload and remembers its former value
// for RestoreStaticAvailability. Must not run twice without a restore between: the second call
// would remember -1000 as the former value. Without the definition or the variable nothing changes
// and the flag stays unset, so the restore has nothing to do.
void CAsnycDataHandler::SuspendStaticAvailability() {
  ComPtr<ICDDDefinition> definition;
  Check(Status(kOffline)->get_Definition(kStaticAvailability, definition.ReleaseAndGetAddressOf()));
  if (!definition) return;
  ComPtr<IDDProcessingModel> model = Model();
  ComPtr<ICDDVariable> variable = nullptr;
  Check(model->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
  if (!variable) return;
  ComPtr<ICDDCommonVariant> value = Object(variable.Get(), &ICDDVariable::get_Value);
  savedStaticAvailability_ = value ? Value(value.Get(), &ICDDCommonVariant::get_Long) : 0;
  // Set before the value is changed, so that a failure in one of the next calls still leaves the
  // restore due.
  staticAvailabilitySuspended_ = true;
  Check(variable->put_ValueAsVariant(Variant(int16_t{-1000})));
  // Fetched again after the put, since the object read above was taken for the old value; the
  // write must carry the new one.
  value = Object(variable.Get(), &ICDDVariable::get_Value);
  i_enumDDBuiltinResponses result{};
  Check(model->WriteVariableValue(kOnline, definition.Get(), value.Get(), &result));
}

// Harmless to call when nothing was suspended, which DoEndUpload relies on: it also runs for
// uploads that ended before the suspension, such as one with the wrong device or without a menu.
void CAsnycDataHandler::RestoreStaticAvailability() {
  if (!staticAvailabilitySuspended_) return;
  ComPtr<ICDDDefinition> definition;
  Check(Status(kOffline)->get_Definition(kStaticAvailability, definition.ReleaseAndGetAddressOf()));
  if (definition) {
    ComPtr<IDDProcessingModel> model = Model();
    ComPtr<ICDDVariable> variable;
    Check(model->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
    if (variable) {
      Check(variable->put_ValueAsVariant(Variant(savedStaticAvailability_)));
      ComPtr<ICDDCommonVariant> value = Object(variable.Get(), &ICDDVariable::get_Value);
      i_enumDDBuiltinResponses result{};
      Check(model->WriteVariableValue(kOnline, definition.Get(), value.Get(), &result));
    }
  }
  // Cleared even when the definition or the variable is no longer found, so a later upload does
  // not write back a value remembered by this one.
  staticAvailabilitySuspended_ = false;
}

// Leaves the job in one of four ways: untouched, to be started again later; failed, for the
// trigger to report; already ended through DoEndUpload; or running, with its item list ready.
void CAsnycDataHandler::DoStartUpload(CJobStatusClass& job) {
  const int32_t state = DTMOnlineState();
  // The connection is still moving. The job's status is left as it is, so that a later call can
  // make the start.
  if (state == DTMOnlineStateConnecting || state == DTMOnlineStateDisconnecting ||
      state == DTMOnlineStateCheckConnection)
    return;
  // Ended here directly, before anything is prepared: WorkingObject is still empty, so DoEndUpload
  // runs no post-read actions and takes no values.
  if (state == DTMOnlineStateWrongDevice) {
    job.JobErrors = true;
    DoEndUpload(job);
    return;
  }
  // The steps below can run the device description's actions. A call that comes in while an
  // earlier start is still at work must not prepare the upload a second time.
  if (job.JobStatus == jobStarting) return;
  job.JobStatus = jobStarting;
  if (commWrapper_ && commWrapper_->IsExclusiveCommunication()) {
    job.JobErrors = true;
    job.JobStatus = jobFailed;
    return;
  }
  if (!BeginOnlineAction(job)) return;
  kv::Discard(RestoreOwedItems());
  ComPtr<IDDStatus> online = Status(kOnline);
  ClearWriteMarks(online.Get());
  Check(online->SetVariableAvailable(nullptr, false));
  ComPtr<ICDDDefinition> menuDefinition = StandardMenuDefinition(i_brvsMUpload);
  ComPtr<IDDProcessingModel> model = Model();
  ComPtr<ICDDMenu> menu;
  if (menuDefinition) Check(model->get_Menu(kOnline, menuDefinition.Get(), menu.ReleaseAndGetAddressOf()));
  // The status is still jobStarting here, so it is JobErrors that marks this upload as
  // unsuccessful.
  if (!menu) {
    job.JobErrors = true;
    DoEndUpload(job);
    return;
  }
  // Checked before the suspension and the GUI lock, so this way out leaves neither behind. The
  // trigger then turns the failed status into the job's error once the connection has settled.
  if (!IsOnline()) {
    job.JobStatus = jobFailed;
    return;
  }
  Check(model->StopUserEdit());
  SuspendStaticAvailability();
  ComPtr<ICDDDefinitionList> preRead = Object(menu.Get(), &ICDDMenu::get_PreReadActions);
  // An abort ends the upload before WorkingObject is set, so the post-read actions do not run for
  // it, while DoEndUpload still puts the suspended value back.
  if (RunActions(model.Get(), Value(menu.Get(), &ICDDMenu::get_Access), preRead.Get(), menu.Get()) == i_BI_ABORT) {
    job.JobErrors = true;
    DoEndUpload(job);
    return;
  }
  ComPtr<IDDGUI> gui = Broadcaster();
  Check(gui->put_LockUpdate(true));
  // Read anew after the pre-read actions, so that the list below is made from the menu as it
  // stands once they have run.
  Check(model->get_Menu(kOnline, menuDefinition.Get(), menu.ReleaseAndGetAddressOf()));
  auto items = std::make_shared<std::vector<CJobStatusClass::UploadItem>>();
  for (ComPtr<ICDDMenuItem>& item : MenuItems(menu.Get())) {
    ComPtr<ICDDDefinition> definition = Object(item.Get(), &ICDDMenuItem::get_Definition);
    // An item without a definition is listed too, with the undefined kind, so that positions in
    // the list match the menu's. It fits none of the trigger's kind branches, and FindFailedReads
    // passes over it.
    items->push_back({item, definition, i_ddoKUndefined});
    if (!definition) continue;
    const i_enumDDObjectKind kind = KindOf(definition.Get());
    items->back().kind = kind;
    const bool valueItem = kind == i_ddoKVariableDef || kind == i_ddoKArrayDef;
    // Marks the item's value (a variable's, an array's) and its attributes unavailable; a data set
    // without the item changes nothing.
    const auto markUnavailable = [&] {
      if (valueItem) Check(online->SetVariableAvailable(definition.Get(), false));
      Check(online->SetAttributesAvailable(definition.Get(), false));
    };
    ComPtr<ICDDObject> object;
    bool done = false;
    if (kind == i_ddoKRecordDef) {
      // Each member's variable is cleared and stored into the online data set, which the item's
      // object is read from below.
      Check(online->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
      ComPtr<ICDDRecord> record = object ? Object(object.Get(), &ICDDObject::get_CastToRecord) : nullptr;
      for (const ComPtr<ICDDMember>& member :
           record ? RecordMembers(record.Get()) : std::vector<ComPtr<ICDDMember>>{}) {
        ComPtr<ICDDDefinition> memberDefinition = Object(member.Get(), &ICDDMember::get_Definition);
        if (!memberDefinition) continue;
        ComPtr<ICDDObject> memberObject;
        Check(online->ReadObject(memberDefinition.Get(), memberObject.ReleaseAndGetAddressOf()));
        ComPtr<ICDDVariable> variable =
            memberObject ? Object(memberObject.Get(), &ICDDObject::get_CastToVariable) : nullptr;
        // Stored only if there was an error to clear. The unavailable mark must come after the
        // store, because storing the object brings its own marks into the data set again.
        if (variable && ClearError(variable.Get())) Check(online->WriteObject(memberObject.Get(), &done));
        Check(online->SetVariableAvailable(memberDefinition.Get(), false));
      }
      markUnavailable();
      Check(online->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    } else {
      // Marked first and read once: the object read then is what the item's object becomes, unless
      // a failure left in it is cleared and stored, which takes the marks once more.
      markUnavailable();
      Check(online->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
      bool cleared = false;
      if (object && kind == i_ddoKVariableDef) {
        ComPtr<ICDDVariable> variable = Object(object.Get(), &ICDDObject::get_CastToVariable);
        cleared = variable && ClearError(variable.Get());
      } else if (object && kind == i_ddoKArrayDef) {
        ComPtr<ICDDArray> array = Object(object.Get(), &ICDDObject::get_CastToArray);
        cleared = array && ClearError(array.Get());
      }
      if (cleared) {
        Check(online->WriteObject(object.Get(), &done));
        markUnavailable();
        Check(online->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
      }
    }
    if (object) Check(item->put_Object(object.Get()));
  }
  ComPtr<IDDGUIManage> manage = QueryAs<IDDGUIManage>(gui.Get());
  if (manage) Check(manage->GetLockObject(job.LockObject.ReleaseAndGetAddressOf()));
  // No read is outstanding yet. The trigger waits while this is false, so without it the first
  // read would never be started.
  job.TransactionDone = true;
  // A cancel asked while the start waited for the device stays asked.
  if (job.JobStatus != jobCancelRequested) job.JobStatus = jobRunning;
  // Set last, once the preparation is complete: DoEndUpload takes a working object as the sign
  // that post-read actions and the taking over of values are due.
  job.WorkingObject = menu;
  job.WorkingItems = std::move(items);
}

// Starts at most one read that stays outstanding per call. Items that need no asynchronous read
// are settled on the way, so one call can pass several items before it stops.
bool CAsnycDataHandler::DoTriggerUpload(CJobStatusClass& job) {
  if (job.JobStatus == jobCancelRequested) return false;
  // A transfer failed with its connection reports once the connection has settled, so that the
  // frame's next request finds the DTM ready for it.
  if (job.JobStatus == jobFailed && ConnectionMoving()) return true;
  const auto errorExit = [&] {
    job.TransactionDone = true;
    job.JobErrors = true;
    return false;
  };
  // A lost connection overrides a running status, so the job ends with an error even if its last
  // read is still outstanding.
  if (!IsOnline()) job.JobStatus = jobFailed;
  if (job.JobStatus != jobRunning) return errorExit();
  // The outstanding read has not finished yet; the job waits without moving on in the list.
  if (!job.TransactionDone) return true;
  job.TransactionDone = false;
  ComPtr<ICDDMenu> menu = job.WorkingObject ? Object(job.WorkingObject.Get(), &ICDDObject::get_CastToMenu) : nullptr;
  if (!menu) return errorExit();
  // Held here: a cancel from inside a start below drops the job's list.
  const std::shared_ptr<const std::vector<CJobStatusClass::UploadItem>> held = job.WorkingItems;
  const auto count = held ? static_cast<int32_t>(held->size()) : 0;
  if (count == 0) return false;
  const std::vector<CJobStatusClass::UploadItem>& items = *held;
  job.CurrentTransaction = nullptr;
  // Declared outside the try block, so that the handler below knows which item was being worked
  // on.
  int32_t i = job.CurrentIndex;
  try {
    ComPtr<IDDProcessingModel> model = Model();
    ComPtr<IDDStatus> online = Status(kOnline);
    // Starts the item's read command; false when the job must end now.
    const auto startRead = [&](ICDDTransactionDef* command) {
      i_enumDDBuiltinResponses result{};
      Check(model->AsyncExecuteTransactionStart(kOnline, command, &result));
      if (result == i_BI_SUCCESS) {
        job.CurrentTransaction = command;
        return true;
      }
      job.CurrentTransaction = nullptr;
      if (continueUploadAfterError_) {
        job.JobErrors = true;
      } else if (IsFatalStart(result)) {
        job.JobStatus = jobFailed;
        return false;
      }
      return true;
    };
    for (; i < count; ++i) {
      const CJobStatusClass::UploadItem& entry = items[static_cast<std::size_t>(i)];
      ICDDMenuItem* item = entry.item.Get();
      const ComPtr<ICDDDefinition>& definition = entry.definition;
      const i_enumDDObjectKind kind = entry.kind;
      ComPtr<ICDDObject> itemObject = Object(item, &ICDDMenuItem::get_Object);
      // An item whose object is already available is not read again; it drops through to the end
      // of the loop, where just its object is renewed.
      const auto alreadyAvailable = [&] {
        ComPtr<ICDDObjectVariable> v =
            itemObject ? Object(itemObject.Get(), &ICDDObject::get_CastToObjectVariable) : nullptr;
        return v && Flag(v.Get(), &ICDDObjectVariable::get_AvailablePlain);
      };
      if (kind == i_ddoKVariableDef && !alreadyAvailable()) {
        ComPtr<ICDDVariable> variable;
        Check(model->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
        if (variable) Check(item->put_Object(variable.Get()));
        // A variable with an error, already available or not valid is not asked of the device. An
        // abort among these ends the upload unless errors are tolerated; the others are passed
        // over.
        if (variable && Value(variable.Get(), &ICDDVariable::get_ErrorCode) == 0 &&
            !Flag(variable.Get(), &ICDDVariable::get_AvailablePlain) &&
            Flag(variable.Get(), &ICDDVariable::get_Validity)) {
          if (FlagOf(variable.Get(), &ICDDVariable::get_Handling, i_ddvhTRead) && !IsLocal(variable.Get())) {
            ComPtr<ICDDTransactionDef> command;
            Check(model->FindReadCommand(kOnline, definition.Get(), nullptr, command.ReleaseAndGetAddressOf()));
            // Without a read command there is no transaction to wait for: the model reads the
            // variable within this call and the loop goes on.
            if (!command) {
              Check(model->ReadVariable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
            } else {
              if (!startRead(command.Get())) return false;
              if (job.CurrentTransaction) break;
            }
          } else {
            // A local variable, or one without read handling, has nothing to fetch, so the value
            // it holds is declared available as it is.
            Check(online->SetVariableAvailable(definition.Get(), true));
            Check(model->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
          }
        } else if (variable && !continueUploadAfterError_ &&
                   Value(variable.Get(), &ICDDVariable::get_ErrorCode) == i_BI_ABORT) {
          job.JobStatus = jobFailed;
          return false;
        }
      } else if (kind == i_ddoKArrayDef && !alreadyAvailable()) {
        ComPtr<ICDDArray> array;
        Check(model->get_Array(kOnline, definition.Get(), array.ReleaseAndGetAddressOf()));
        if (array) Check(item->put_Object(array.Get()));
        // Unlike a variable, an array is not asked for read handling, and an abort in its error
        // code does not end the upload here.
        if (array && Value(array.Get(), &ICDDArray::get_ErrorCode) == 0 &&
            !Flag(array.Get(), &ICDDArray::get_AvailablePlain) && Flag(array.Get(), &ICDDArray::get_Validity)) {
          if (!IsLocal(array.Get())) {
            ComPtr<ICDDTransactionDef> command;
            Check(model->FindReadCommand(kOnline, definition.Get(), nullptr, command.ReleaseAndGetAddressOf()));
            if (command) {
              job.CurrentTransaction = command;  // a Stopped signal from inside the start matches it
              if (!startRead(command.Get())) return false;
              if (job.CurrentTransaction) break;
            } else {
              Check(model->get_ReadArray(kOnline, definition.Get(), array.ReleaseAndGetAddressOf()));
            }
          } else {
            Check(online->SetVariableAvailable(definition.Get(), true));
            Check(model->get_Array(kOnline, definition.Get(), array.ReleaseAndGetAddressOf()));
          }
        }
      } else if (kind == i_ddoKRecordDef) {
        ComPtr<ICDDRecord> record;
        Check(model->get_Record(kOnline, definition.Get(), record.ReleaseAndGetAddressOf()));
        ComPtr<ICDDTransactionDef> command;
        Check(model->FindReadCommand(kOnline, definition.Get(), nullptr, command.ReleaseAndGetAddressOf()));
        if (command) {
          job.CurrentTransaction = command;
          if (!startRead(command.Get())) return false;
          if (job.CurrentTransaction) break;
        }
      }
      // The item's object is the online data set's current one.
      ComPtr<ICDDObject> current;
      Check(online->ReadObject(definition.Get(), current.ReleaseAndGetAddressOf()));
      if (current) Check(item->put_Object(current.Get()));
    }
  } catch (const std::exception&) {
    kv::IgnoreFailure();
    // Any exception ends the upload with an error, whether or not errors are otherwise tolerated.
    job.CurrentIndex = i + 1;
    return errorExit();
  }
  // The list ran out with no read outstanding, so the upload is complete.
  if (!job.CurrentTransaction) return false;
  // Integer percentage that stays below 100, since i is at most count - 1. With 8 items, i = 3
  // gives 301 / 8 = 37, and the last item, i = 7, gives 701 / 8 = 87.
  ReportProgress(StdText(5010), (i * 100 + 1) / count, true);
  // The next call goes on behind the item whose read was just started. That item's object is not
  // renewed here, as the break skips the end of the loop.
  job.CurrentIndex = i + 1;
  return true;
}

void CAsnycDataHandler::DoEndUpload(CJobStatusClass& job) {
  // Remembered before BeginTransferEnd works on the job, so that the choice below rests on how the
  // run itself ended.
  const bool failedRun = job.JobStatus == jobFailed;
  if (!BeginTransferEnd(job)) return;
  ComPtr<IDDProcessingModel> model = Model();
  if (job.WorkingObject) {
    ComPtr<ICDDMenu> menu = Object(job.WorkingObject.Get(), &ICDDObject::get_CastToMenu);
    ComPtr<ICDDDefinitionList> postRead = Object(menu.Get(), &ICDDMenu::get_PostReadActions);
    // Run for a failed upload as well. An abort counts as an error and so keeps the offline values
    // unchanged.
    if (RunActions(model.Get(), kOnline, postRead.Get(), menu.Get()) == i_BI_ABORT) job.JobErrors = true;
    // The failed reads are found before anything is copied: a failed upload changes no offline value.
    if (!failedRun) FindFailedReads(job);
    if (!job.JobErrors) TakeUploadedValues();
  }
  // Comes after the post-read actions and the taking over of values, which therefore still see the
  // substitute value, and before the GUI may update again.
  RestoreStaticAvailability();
  Check(Broadcaster()->put_LockUpdate(false));
  FinishTransfer(job);
}

// Looks through the online data set for read errors and sets JobErrors. When errors are tolerated
// no text is kept and the scan covers the whole list; otherwise the text goes to ErrorText and the
// first failed variable or array ends the scan.
void CAsnycDataHandler::FindFailedReads(CJobStatusClass& job) {
  ComPtr<IDDStatus> online = Status(kOnline);
  // The menu's items as the upload took them, with their definitions and kinds.
  const std::shared_ptr<const std::vector<CJobStatusClass::UploadItem>> items = job.WorkingItems;
  if (!items) return;
  // Answers whether the scan goes on.
  const auto visit = [&](ComPtr<ICDDObject>& object, i_enumDDObjectKind kind) {
    // The error text is looked at first: nearly every item has none, and the class (IsLocal) costs
    // an object of its own. `text` takes it.
    const auto readFailed = [](ICDDVariable* v, std::string& text) {
      text = Text(v, &ICDDVariable::get_ErrorText);
      return !text.empty() && Flag(v, &ICDDVariable::get_Validity) &&
             FlagOf(v, &ICDDVariable::get_Handling, i_ddvhTRead) && !IsLocal(v);
    };
    std::string hit;
    bool found = false;
    if (kind == i_ddoKArrayDef) {
      ComPtr<ICDDArray> array = Object(object.Get(), &ICDDObject::get_CastToArray);
      if (array) {
        hit = Text(array.Get(), &ICDDArray::get_ErrorText);
        found = !hit.empty() && Flag(array.Get(), &ICDDArray::get_Validity) && !IsLocal(array.Get());
      }
    } else if (kind == i_ddoKVariableDef) {
      ComPtr<ICDDVariable> variable = Object(object.Get(), &ICDDObject::get_CastToVariable);
      found = variable && readFailed(variable.Get(), hit);
    } else if (kind == i_ddoKRecordDef) {
      ComPtr<ICDDRecord> record = Object(object.Get(), &ICDDObject::get_CastToRecord);
      for (const ComPtr<ICDDMember>& member :
           record ? RecordMembers(record.Get()) : std::vector<ComPtr<ICDDMember>>{}) {
        ComPtr<ICDDVariable> variable = Object(member.Get(), &ICDDMember::get_Variable);
        // The member brings no variable of its own, so its value is looked up in the online data
        // set by its definition.
        if (!variable) {
          ComPtr<ICDDDefinition> memberDefinition = Object(member.Get(), &ICDDMember::get_Definition);
          ComPtr<ICDDObject> memberObject;
          if (memberDefinition)
            Check(online->ReadObject(memberDefinition.Get(), memberObject.ReleaseAndGetAddressOf()));
          if (memberObject) variable = Object(memberObject.Get(), &ICDDObject::get_CastToVariable);
        }
        std::string text;
        // One failed member is enough for the record, so its remaining members are skipped. The
        // scan itself goes on to the next item, and a later failure replaces the text stored here.
        if (variable && readFailed(variable.Get(), text)) {
          job.JobErrors = true;
          if (!continueUploadAfterError_) job.ErrorText = text;
          break;
        }
      }
      return true;
    }
    if (found) {
      job.JobErrors = true;
      if (!continueUploadAfterError_) {
        job.ErrorText = hit;
        return false;
      }
    }
    return true;
  };
  for (const CJobStatusClass::UploadItem& entry : *items) {
    if (!entry.definition) continue;
    // Only a variable or an array with an error text can have failed: the others (nearly every one)
    // are passed over without their objects.
    bool failedText = true;
    if (entry.kind == i_ddoKVariableDef || entry.kind == i_ddoKArrayDef)
      Check(online->HoldsErrorText(entry.definition.Get(), &failedText));
    if (!failedText) continue;
    ComPtr<ICDDObject> object;
    Check(online->ReadObject(entry.definition.Get(), object.ReleaseAndGetAddressOf()));
    if (object && !visit(object, entry.kind)) return;
  }
}

}  // namespace kv::fdtbusiness
