#pragma once
// CJobStatusClass: the record of one job of the job handler. A plain record; a new one has
// CurrentIndex 0 and every other field empty.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "platform/com/ComBase.h"

namespace kv::fdtbusiness {

// Job kinds.
enum JobKind : int32_t {
  jobUpload = 0,
  jobDownload = 1,
  jobRelease = 2,
  jobConnect = 3,
  jobRefresh = 4,
  jobReconnect = 5,
  jobPrepareToReleaseCommunication = 6,
};

// Job states.
enum JobState : int32_t {
  jobQueued = 0,
  jobStarting = 1,
  jobRunning = 2,
  jobEnded = 3,
  jobFailed = -1,
  jobCancelRequested = -2,
};

class CJobStatusClass {
public:
  std::string InvokeID;
  int32_t Kind = 0;
  int32_t JobStatus = 0;
  bool JobErrors = false;
  int32_t CurrentIndex = 0;
  ComPtr<ICDDObject> WorkingObject;
  // An upload's menu items in order with their definitions and kinds, taken once as the upload
  // starts: the menu in WorkingObject is the job's own copy, whose item list nothing changes while
  // the job runs, and an item keeps its definition (an object of another definition is refused).
  // Shared: a step holds the list while a cancel from inside the step drops the job's.
  struct UploadItem {
    ComPtr<ICDDMenuItem> item;
    ComPtr<ICDDDefinition> definition;  // null for an item without one
    i_enumDDObjectKind kind = i_ddoKUndefined;
  };
  std::shared_ptr<const std::vector<UploadItem>> WorkingItems;
  ComPtr<IUnknown> LockObject;
  ComPtr<ICDDTransactionDef> CurrentTransaction;
  bool TransactionDone = false;
  std::string ErrorText;
  // The tick at which the release job began to wait for the frame or the model (0: not waiting).
  uint32_t WaitSince = 0;
  bool Waiting = false;
  // The release asked the frame to save: it goes on once the loop has run what the frame posted
  // from that call.
  bool FrameSavePending = false;
  // A reconnect that ends the current connection before it connects again.
  bool EndConnectionFirst = false;

  // A download's writes, by the definition id of the menu item: the definitions that carry its
  // write mark (a record's: its members') and whether the device took the write.
  struct PlannedWrite {
    std::vector<ComPtr<ICDDDefinition>> marked;
    bool written = false;
  };
  std::map<int32_t, PlannedWrite> PlannedWrites;
  std::optional<int32_t> WriteInFlight;  // the item whose write transaction is in flight
  // The download menu once its pre-write actions have started: its post-write actions are then
  // owed to the device, whatever happens after.
  ComPtr<ICDDMenu> ActionMenu;
  // The device took the item's write.
  void ConfirmWrite(int32_t item) {
    if (auto it = PlannedWrites.find(item); it != PlannedWrites.end()) it->second.written = true;
  }
};

}  // namespace kv::fdtbusiness
