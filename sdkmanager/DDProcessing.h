#pragma once
// The device-description processing object (class id {318A52D9-9564-4103-B4EF-C6A4DBA2F6B0}):
// modules run edit displays, menus (with their methods and variable writes), write-as-one groups
// and records through it. Each of the twenty request members only queues a request; the requests
// are carried out one at a time, in order, on the manager's thread from a posted call and a 300 ms
// timer of the thread's message loop, whenever no other step holds the manager's busy lock, the
// data set is not locked, no module holds exclusive communication and the loop is not inside a
// nested dispatch. Each result goes to the request's status sink: SetValue with a VT_I2 result
// (TRUE -1, FALSE 0), then putStatus.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/loop/FiberQueue.h"
#include "platform/loop/MessageLoop.h"
#include "platform/sdk/SdkDD.h"
#include "platform/variant/Variant.h"

struct ICDDDefinition;
struct ICDDObject;
struct ICDDMenu;
struct ICDDVariable;
struct IDDStatus;

namespace kv::sdk {

class CSDKManager;

inline constexpr CLSID kSdkDDProcessingClassId = kv::MakeGuid("{318A52D9-9564-4103-B4EF-C6A4DBA2F6B0}");
// The status every report ends with, and the one of a failed method run without a menu.
inline constexpr int32_t kProcessingDone = 5;
inline constexpr int32_t kProcessingMethodFailed = -1;
inline constexpr uint32_t kProcessingTimerInterval = 300;
inline constexpr char kMenuNotValid[] = "SDKManager: Menu is currently not valid";
inline constexpr char kStartMenuFailed[] = "SDKManager: StartMenu call failed";

// One queued request: its code (1 to 20, the member's position), the construct's and the item's
// ids, the status sink and the value (VT_ERROR holding the copy's HRESULT when it did not copy).
struct CSDKDDRequest {
  int32_t code = 0;
  kv::ComPtr<ISDKDDObjectID> first;
  kv::ComPtr<ISDKDDObjectID> second;
  kv::ComPtr<ISDKAsyncStatus> status;
  Variant value;
};

// The value a module asks to write into a variable, as it is stored: divided by the type's scaling
// factor when the type is numeric (float, double, integer, unsigned). False when the quotient does
// not fit the value's type.
bool ValueToStore(ICDDVariable* variable, const Variant& shown, Variant* stored);

class CSDKDDProcessing final : public kv::ComObject<CSDKDDProcessing, ISDKDDProcessing> {
public:
  CSDKDDProcessing();
  ~CSDKDDProcessing() override;

  // Only the first call counts: keeps the context (not counted: the manager keeps it alive), its
  // processing model and its two data sets.
  void SetContext(IDDContext* context);
  // Keeps the manager (not counted: it owns this object), reads AuditTrailEnabled and starts the
  // 300 ms timer on the thread's message loop.
  void SetManager(CSDKManager* manager);
  void SetLocked(bool locked) { m_Locked = locked; }
  void SetConnectionState(int32_t state) { m_ConnectionState = state; }
  void ForgetManager() { m_Manager = nullptr; }

  // One step: carries out the oldest request when nothing stands in the way.
  void OnRequest();
  // The step OnRequest runs: the first queued request, carried out.
  void RunStep();

  bool Locked() const { return m_Locked; }
  int32_t ConnectionState() const { return m_ConnectionState; }
  bool AuditTrail() const { return m_AuditTrail; }
  std::size_t QueuedRequests() const { return m_Queue.size(); }
  // The use count and object of an open construct (0 and null when none is open under the handle).
  int32_t UseCount(int32_t handle) const;
  ICDDObject* OpenObject(int32_t handle) const;

  HRESULT EditDisplay(Id editDisplay, Sink status) override;
  HRESULT EditDisplayObject(Id editDisplay, Id item, Sink status) override;
  HRESULT ExecuteEditDisplayObject(Id editDisplay, Id item, const Variant& value, Sink status) override;
  HRESULT ExitEditDisplayObject(Id editDisplay, Id item, Sink status) override;
  HRESULT ExitEditDisplay(Id editDisplay, Sink status) override;
  HRESULT StartMenu(Id menu, Sink status) override;
  HRESULT EnterMenuObject(Id menu, Id item, Sink status) override;
  HRESULT ExecuteMenuObject(Id menu, Id item, const Variant& value, Sink status) override;
  HRESULT ExitMenuObject(Id menu, Id item, Sink status) override;
  HRESULT ExitMenu(Id menu, Sink status) override;
  HRESULT StartWriteAsOne(Id writeAsOne, Sink status) override;
  HRESULT EnterWriteAsOneObject(Id writeAsOne, Id item, Sink status) override;
  HRESULT ExecuteWriteAsOneObject(Id writeAsOne, Id item, const Variant& value, Sink status) override;
  HRESULT ExitWriteAsOneObject(Id writeAsOne, Id item, Sink status) override;
  HRESULT ExitWriteAsOne(Id writeAsOne, Sink status) override;
  HRESULT StartRecord(Id record, Sink status) override;
  HRESULT EnterRecordObject(Id record, Id member, Sink status) override;
  HRESULT ExecuteRecordObject(Id record, Id member, const Variant& value, Sink status) override;
  HRESULT ExitRecordObject(Id record, Id member, Sink status) override;
  HRESULT ExitRecord(Id record, Sink status) override;

  // What an object id stands for: access 1 for any access type but 0; access -1, no definition
  // and handle -1 for a missing id.
  struct Resolved {
    int32_t access = -1;
    kv::ComPtr<ICDDDefinition> definition;
    int32_t handle = -1;
  };

private:
  struct OpenConstruct {
    kv::ComPtr<ICDDObject> object;
    int32_t uses = 0;
  };
  struct Step;

  HRESULT QueueRequest(int32_t code, Id first, Id second, Sink status, const Variant* value);
  void PostRequest();
  Resolved Resolve(ISDKDDObjectID* id);
  IDDStatus* StatusOf(int32_t access) const;
  void Carry(const Step& step);
  void Start(const Step& step);
  void StartMenuRequest(const Step& step);
  void ItemRequest(const Step& step);
  void EnterMenuItem(const Step& step);
  void ExecuteMenuItem(const Step& step);
  void ExecuteWithoutMenu(const Step& step);
  void Exit(const Step& step);
  // Enters a started construct under the first id's handle (or counts one more use).
  void Open(int32_t handle, ICDDObject* construct);

  IDDContext* m_Context = nullptr;
  kv::ComPtr<IDDProcessingModel> m_Model;
  kv::ComPtr<IDDStatus> m_Online;
  kv::ComPtr<IDDStatus> m_Offline;
  CSDKManager* m_Manager = nullptr;
  kv::MessageLoop* m_Loop = nullptr;
  kv::TimerId m_Timer = 0;
  std::shared_ptr<int> m_Alive = std::make_shared<int>(0);
  bool m_Locked = false;
  int32_t m_ConnectionState = 2;
  bool m_AuditTrail = false;
  std::deque<CSDKDDRequest> m_Queue;
  std::map<int32_t, OpenConstruct> m_Open;
  // The steps' device work runs on a fiber, one step at a time (see OnRequest).
  kv::FiberQueue m_Steps;
};

}  // namespace kv::sdk
