// The frame's online parameter requests (upload, download, cancel), the bookkeeping of running
// online actions, and the frame's data-set lock: the DTM's own requests for it and the frame's
// notices that another user locked or unlocked the data set.

#include <algorithm>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/MemberAnswers.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

constexpr int32_t kAllDataLoaded = 3;
constexpr int32_t kTransient = 0;

constexpr const char* kDataSetLocked = "The DataSet is locked";

// Returns null when there is no context or the context has no GUI, so callers test the pointer
// before using it. A failed get_DDDTMGUI raises through Check.
ComPtr<IDDGUI> Broadcaster(IDDContext* context) {
  ComPtr<IDDGUI> gui;
  if (context) Check(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()));
  return gui;
}

}  // namespace

// The count tells the lock code whether a control still needs the data set. Without a collection
// it is 0, and a negative count is raised to 0 because the cast to size_t would turn -1 into a
// huge number that looks like open controls.
std::size_t clsFDT12BusinessObject::OpenControlCount() const {
  int32_t count = 0;
  if (openControls_) kv::IgnoreFailed(openControls_->get_Count(&count), "get_Count");
  return static_cast<std::size_t>(std::max(count, 0));
}

// ---- IDtmOnlineParameter

HRESULT clsFDT12BusinessObject::UploadRequest(const std::string& invokeId, const std::string&, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // The preconditions are tested before the handler is touched; a refusal is S_OK with
  // VARIANT_FALSE, not an error code.
  if (!IsCommunicationAvailable() || activeModalFunction_ != 0) return S_OK;
  return Guarded([&] {
    // In the state fdtCommunicationSet a CONNECT job is started ahead of the transfer, under its
    // own id. In any other state the upload job is started alone.
    if (fdtState_ == fdtCommunicationSet) handler_->StartJob("CONNECT", jobConnect);
    handler_->StartJob(invokeId, jobUpload);
    // True means that the job was handed to the handler, not that the upload succeeded; the
    // outcome arrives later through EndOnlineAction.
    return Answer(result, true);
  });
}

HRESULT clsFDT12BusinessObject::DownloadRequest(const std::string& invokeId, const std::string&, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!IsCommunicationAvailable()) return S_OK;
  return Guarded([&] {
    // The order of the tests decides what the user sees: a foreign lock is reported even while a
    // modal function is active, the modal function refuses silently, and the observer role is
    // reported last. The answer stays VARIANT_FALSE in all three cases.
    if (lock_.LockedByOther()) {
      kv::Discard(SendErrorMessage(kDataSetLocked));
      return S_OK;
    }
    if (activeModalFunction_ != 0) return S_OK;
    if (IsObserverRole()) {
      kv::Discard(SendErrorMessage(kRoleTooLow));
      return S_OK;
    }
    if (fdtState_ == fdtCommunicationSet) handler_->StartJob("CONNECT", jobConnect);
    handler_->StartJob(invokeId, jobDownload);
    return Answer(result, true);
  });
}

HRESULT clsFDT12BusinessObject::CancelAction(const std::string& invokeId, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!IsCommunicationAvailable() || !handler_->JobExists(invokeId)) return S_OK;
  return Guarded([&] {
    handler_->CancelAction(invokeId);
    // After the job is cancelled, a GUI that still holds its updates back is released, so that the
    // display does not stay frozen.
    if (ComPtr<IDDGUI> gui = Broadcaster(context_.Get())) {
      bool locked = false;
      Check(gui->get_LockUpdate(&locked));
      if (locked) Check(gui->put_LockUpdate(false));
    }
    return Answer(result, true);
  });
}

// ---- online actions (the job handler reports the start and end of uploads and downloads)

HRESULT clsFDT12BusinessObject::StartOnlineAction(const std::string& invokeId, int32_t kind, bool* started) {
  if (!started) return E_POINTER;
  *started = false;
  if (kind != jobUpload && kind != jobDownload) return S_OK;
  return Guarded([&] {
    // The lock is requested before the action is recorded. LockDataSetForOperation takes a
    // non-empty action list as proof that the lock is held, so recording first would skip the
    // question to the frame.
    if (!LockDataSetForOperation()) return S_OK;
    lock_.ActionStarted(invokeId);
    SetOnlineActionState(0);
    *started = true;
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::EndOnlineAction(const std::string& invokeId, int32_t kind, bool success) {
  return Guarded([&] {
    // The id is removed for every kind of job and before the unlock below, because
    // UnlockDataSetAfterOperation refuses while an action is still listed.
    lock_.Forget(invokeId);
    if (kind != jobUpload && kind != jobDownload) return S_OK;
    lock_.ActionStopped();
    // State 1 stands for no transfer running, 0 for one that has started. Both this and the data
    // set state are set before the lock is given back.
    SetOnlineActionState(1);
    if (success) SetDataSetState(kAllDataLoaded);
    kv::Discard(UnlockDataSetAfterOperation());
    return S_OK;
  });
}

// A model without this variable is accepted: a missing definition or variable ends the method
// quietly, while other failing calls raise.
void clsFDT12BusinessObject::SetOnlineActionState(int16_t value) {
  if (!context_) return;
  ComPtr<IDDStatus> status;
  Check(context_->get_Status(kOnline, status.ReleaseAndGetAddressOf()));
  ComPtr<ICDDDefinition> definition;
  if (FAILED(status->get_Definition("__BRV__ONLINEACTIONSTATE", definition.ReleaseAndGetAddressOf())) || !definition)
    return;
  ComPtr<IDDProcessingModel> model;
  Check(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
  ComPtr<ICDDVariable> variable;
  if (FAILED(model->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf())) || !variable) return;
  // WriteVariableValue takes the model's own variant object, so the number is first put into the
  // variable and then read back in that form.
  Check(variable->put_ValueAsVariant(Variant(value)));
  ComPtr<ICDDCommonVariant> stored;
  Check(variable->get_Value(stored.ReleaseAndGetAddressOf()));
  i_enumDDBuiltinResponses answer{};
  Check(model->WriteVariableValue(kOnline, definition.Get(), stored.Get(), &answer));
}

// ---- the frame's data-set lock

bool clsFDT12BusinessObject::LockDataSetForOperation() {
  if (lock_.LockedByOther()) return false;
  // A running action or an open control means that the frame has already granted the lock, so it
  // is not asked again.
  if (!lock_.Actions().empty() || OpenControlCount() != 0) return true;
  if (!container_) return false;
  VARIANT_BOOL granted = VARIANT_FALSE;
  if (Ask(container_->LockDataSet(systemTag_, &granted), granted)) return true;
  // A refusal by the frame is handled like its notice of a foreign lock: the data set is marked
  // and the user informed. The name is empty because LockDataSet answers with just a Boolean.
  Check(OnLockDataSet(systemTag_, std::string()));
  return false;
}

bool clsFDT12BusinessObject::UnlockDataSetAfterOperation() {
  // The lock is shared by all actions and controls, and the last one gives it back. With two
  // uploads running, the end of the first finds one id left and returns false; the end of the
  // second reaches the frame.
  if (lock_.LockedByOther() || !lock_.Actions().empty() || OpenControlCount() != 0) return false;
  if (!container_) return false;
  ComPtr<IFdtContainer> container = container_;
  // Unsaved data is offered to the frame for saving while the lock is still held. A refused save
  // does not stop the unlock.
  if (StorageState() == kTransient) {
    VARIANT_BOOL saved = VARIANT_FALSE;
    kv::Discard(Ask(container->SaveRequest(systemTag_, &saved), saved));
  }
  VARIANT_BOOL unlocked = VARIANT_FALSE;
  return Ask(container->UnlockDataSet(systemTag_, &unlocked), unlocked);
}

clsFDT12BusinessObject::DataSetLockScope::~DataSetLockScope() {
  if (!held_) return;
  // Destructors are noexcept by default, so an exception leaving this one would end the process.
  try {
    kv::Discard(owner_.UnlockDataSetAfterOperation());
  } catch (const std::exception&) {
    // The frame refused to give the lock back; nothing more to do here.
    kv::IgnoreFailure();
  }
}

void clsFDT12BusinessObject::SetDataSetLockState(int16_t value) {
  if (!context_) return;
  ComPtr<IDDStatus> offline;
  Check(context_->get_Status(kOffline, offline.ReleaseAndGetAddressOf()));
  ComPtr<ICDDDefinition> definition;
  if (FAILED(offline->get_Definition("__BRV__DATASETLOCKSTATE", definition.ReleaseAndGetAddressOf())) || !definition)
    return;
  ComPtr<ICDDObject> object;
  Check(offline->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
  ComPtr<ICDDVariable> variable;
  if (object) Check(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()));
  ComPtr<IDDProcessingModel> model;
  Check(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
  // The object read from the offline status is used if it has a type with a kind other than -1.
  // Otherwise the processing model's variable replaces it, and if the model has none, the one read
  // is kept.
  bool fromModel = !variable;
  if (variable) {
    ComPtr<ICDDType> type;
    Check(variable->get_TypeInfo(type.ReleaseAndGetAddressOf()));
    i_enumDDVariableType kind{};
    if (type) Check(type->get_Kind(&kind));
    fromModel = !type || static_cast<int32_t>(kind) == -1;
  }
  if (fromModel) {
    ComPtr<ICDDVariable> modelVariable;
    if (SUCCEEDED(model->get_Variable(kOffline, definition.Get(), modelVariable.ReleaseAndGetAddressOf())) &&
        modelVariable)
      variable = modelVariable;
  }
  if (!variable) return;
  ComPtr<ICDDCommonVariant> current;
  Check(variable->get_Value(current.ReleaseAndGetAddressOf()));
  int32_t stored = 0;
  if (current) Check(current->get_Int(&stored));
  // An unchanged value ends here, which spares the write and the redraw of both views.
  if (current && static_cast<int16_t>(stored) == value) return;
  Check(variable->put_ValueAsVariant(Variant(value)));
  ComPtr<ICDDObject> asObject = QueryAs<ICDDObject>(variable.Get());
  bool done = false;
  Check(offline->WriteObject(asObject.Get(), &done));
  ComPtr<IDDGUI> gui = Broadcaster(context_.Get());
  ComPtr<IDDStatus> online;
  Check(context_->get_Status(kOnline, online.ReleaseAndGetAddressOf()));
  // The new value is flagged as available and not waiting to be written in both statuses, then
  // shown for each access.
  for (auto [status, access] : {std::pair{offline.Get(), kOffline}, std::pair{online.Get(), kOnline}}) {
    Check(status->SetVariableAvailable(definition.Get(), true));
    Check(status->SetVariableToBeWritten(definition.Get(), false));
    if (gui) Check(gui->ShowObject(access, asObject.Get()));
  }
}

// ---- IFdtEvents: another user's lock

HRESULT clsFDT12BusinessObject::OnLockDataSet(const std::string&, const std::string& userName) {
  // While a mark stands, a further notice is ignored and the first user's name is kept.
  if (lock_.LockedByOther()) return S_OK;
  return Guarded([&] {
    lock_.MarkLockedBy(userName);
    if (ComPtr<IDDGUI> gui = Broadcaster(context_.Get())) Check(gui->OnLockDataSet(userName));
    SetDataSetLockState(1);
    if (ComPtr<IDtmEvents> events = FrameEvents()) {
      Check(events->OnErrorMessage(systemTag_, "Database is locked by the user " + userName + "\r\nPlease wait."));
      Check(events->OnFunctionChanged(systemTag_));
    }
    return S_OK;
  });
}

// Undoes OnLockDataSet. The mark is cleared first, so that a frame reacting to OnFunctionChanged
// finds the data set free.
void clsFDT12BusinessObject::ReleaseLockMark(const std::string& userName) {
  lock_.ClearMark();
  SetDataSetLockState(0);
  if (ComPtr<IDDGUI> gui = Broadcaster(context_.Get())) Check(gui->OnUnlockDataSet(userName));
  if (ComPtr<IDtmEvents> events = FrameEvents()) Check(events->OnFunctionChanged(systemTag_));
}

HRESULT clsFDT12BusinessObject::OnUnlockDataSet(const std::string&, const std::string& userName, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!lock_.LockedByOther()) return S_OK;
  return Guarded([&] {
    // Nothing in the DTM needs the data set, so the mark is removed without requesting the lock.
    if (OpenControlCount() == 0 && lock_.Actions().empty()) {
      ReleaseLockMark(userName);
      return S_OK;
    }
    // The DTM's controls or online actions need the lock: the mark goes when the frame grants it.
    VARIANT_BOOL granted = VARIANT_FALSE;
    // If the frame refuses, the mark stays and the controls remain locked until a later notice.
    if (container_ && Ask(container_->LockDataSet(systemTag_, &granted), granted)) ReleaseLockMark(userName);
    return S_OK;
  });
}

}  // namespace kv::fdtbusiness
