#pragma once
// The user-interface broadcaster: the engine's one user-interface sink, which passes every call on
// to every registered user interface.
//
// Direct sinks (IDDGUI, on the context's thread) receive the engine's own objects as wrappers that
// are lent for the call: made with the context's wrapper registry, they answer E_FAIL once the
// call has returned. Without a registry direct sinks receive none of the object-carrying calls.
// Marshalled sinks (IDDGUIMarshal, one per user-interface thread) receive the objects as blobs.
// Both tables share one advise counter (ids from 1) and are walked in advising order over a
// snapshot of their ids: a sink advised during a walk is not called by it, one un-advised is not
// called afterwards. Which table comes first, per operation:
//   marshalled first: ShowObject, the Start…/Update… calls, CommunicationSignal,
//     NotifyConnectionStatusChange, SetLanguageIdentifier, OnLockDataSet, OnUnlockDataSet, locks
//   direct first: StopEditItem, SetLockUpdate; direct only: RefreshView
// A sink's failure code is ignored.
//
// ShowUserMessage asks the marshalled sinks (the input variable travels as a blob and comes back
// with the value a user entered), then the direct sinks, each writing the answer in turn; while a
// message control is set, it alone is asked instead of any sink. QueryDisconnect asks the direct
// sinks, the marshalled sinks, then the message control, and stops at the first refusal;
// Disconnect tells all of them and drops the message control and the kept context.
//
// Locks: while any lock (an engine-side CGUILock or a lock object) lives, the user interfaces have
// been told LockGUI; releasing the last one tells them UnlockGUI. Locks share their count with the
// broadcaster and may outlive it: releasing one afterwards tells nobody.

#include <cstdint>
#include <map>
#include <memory>

#include "ddmodel/context/Blobs.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ThreadHome.h"
#include "ddmodel/engine/EngineParts.h"

class CWrapperRegistry;

// The fan-out, as the engine sees it.
class CGUIBroadcast final : public IBRVGUISink {
public:
  CGUIBroadcast();
  // Releases every sink, the message control and the context without calling them.
  ~CGUIBroadcast() override;
  CGUIBroadcast(const CGUIBroadcast&) = delete;
  CGUIBroadcast& operator=(const CGUIBroadcast&) = delete;

  // The registry of the direct sinks' wrappers (null: direct sinks get no object calls).
  void SetWrapperRegistry(CWrapperRegistry* registry);
  // The object kept alive while the broadcast calls out (its COM face; none for GetComGUI).
  void SetOwner(IUnknown* owner) { m_Owner = owner; }

  int32_t AdviseDirect(IDDGUI* sink);
  int32_t AdviseMarshal(IDDGUIMarshal* sink);
  // False for an id that is not in that table.
  bool UnAdviseDirect(int32_t adviseId);
  bool UnAdviseMarshal(int32_t adviseId);
  void SetMessageControl(IDDGUI* control) { m_MessageControl = control; }
  void SetContext(IDDContext* context) { m_Context = context; }
  IDDContext* Context() const { return m_Context.Get(); }
  // A new lock object holding one lock; null when it cannot be made (no lock then).
  kv::ComPtr<IUnknown> NewLockObject();
  // IDDPrint::GetDocumentation over the direct sinks: the last answer, false when none answered.
  bool GetDocumentation(int32_t functionId, const std::string& printType, std::string& printData);

  // IBRVGUISink
  void AttachContext(IEngineContext*) override {}
  bool QueryDisconnect() override;
  void Disconnect() override;
  void ShowObject(int32_t access, CDDObject* object) override;
  void StartMenu(int32_t access, CDDMenu* menu) override;
  void StartEditDisplay(int32_t access, CDDEditDisplay* editDisplay) override;
  void StartRecord(int32_t access, CDDRecord* record) override;
  void StartWriteAsOne(int32_t access, CDDWriteAsOne* writeAsOne) override;
  void Reserved(int32_t, CDDObject*) override {}
  void UpdateMenu(int32_t access, CDDMenu* menu) override;
  void UpdateEditDisplay(int32_t access, CDDEditDisplay* editDisplay) override;
  void StopEditItem(CDDDefinition* context, int32_t item, CDDDefinition* itemDefinition) override;
  CGUILock* Lock() override;
  bool IsLocked() override;
  int32_t ShowUserMessage(int32_t icon, const CStrPP& title, const CStrPP& prompt, CDDVariable* inputVariable,
                          const CStrPP& help, int32_t delay) override;
  void CommunicationSignal(int32_t signal, CDDTransactionDef* transaction) override;
  void NotifyConnectionStatusChange(bool deviceOnline) override;
  void SetLanguageIdentifier(const CStrPP& language) override;
  void SetLockUpdate(bool lockUpdate) override;
  bool GetLockUpdate() override { return m_LockUpdate; }
  void RefreshView() override;
  void OnLockDataSet(const CStrPP& userName) override;
  void OnUnlockDataSet(const CStrPP& userName) override;

  // The lock count shared with the locks.
  struct LockState;
  // The wrappers kept for the next showing of an object and the next communication signal.
  struct Lenders;

private:
  template <class Model, class MarshalCall, class DirectCall>
  void SendObject(Model* object, bool objectPointerForm, MarshalCall marshalCall, DirectCall directCall);
  template <class MarshalCall, class DirectCall>
  void SendText(const CStrPP& text, MarshalCall marshalCall, DirectCall directCall);

  std::map<int32_t, kv::ComPtr<IDDGUI>> m_Direct;
  std::map<int32_t, kv::ComPtr<IDDGUIMarshal>> m_Marshalled;
  int32_t m_AdviseCounter = 0;
  std::shared_ptr<LockState> m_Locks;
  bool m_LockUpdate = false;
  kv::ComPtr<IDDGUI> m_MessageControl;
  kv::ComPtr<IDDContext> m_Context;
  kv::ComPtr<CWrapperRegistry> m_Registry;
  IUnknown* m_Owner = nullptr;
  std::unique_ptr<Lenders> m_Lenders;
};

// The broadcaster's COM object (no class factory): the faces through which clients call it, user
// interfaces register (IDDGUIManage, also its identity), other threads send their calls back
// (IDDGUIMarshal) and documentation is gathered (IDDPrint). Its IDDGUIMarshal face, and the IDDGUI
// members a proxy forwards, run on the thread the object was made on (ThreadHome.h).
//
// Wrapper arguments must be this library's own; a null or foreign one gives E_INVALIDARG, except
// a null input variable of ShowUserMessage (none) and a null transaction of CommunicationSignal
// (an empty one); StopEditItem needs both definitions (E_POINTER). Blobs that cannot be read, or
// that hold no object where one is needed, give E_FAIL and reach nobody. LockGUI and UnlockGUI
// answer E_ACCESSDENIED: locks come from GetLockObject or the engine.
class ComGUI final : public kv::ComObject<ComGUI, IDDGUIManage, IDDGUI, IDDGUIMarshal, IDDPrint> {
public:
  ComGUI();

  // The engine-side face; it lives as long as this object.
  IBRVGUISink* EngineSink() { return m_Broadcast.get(); }
  CGUIBroadcast& Broadcast() { return *m_Broadcast; }

  // IDDGUIManage
  HRESULT AdviseMarshal(IDDGUIMarshal* sink, int32_t* adviseId) override;
  HRESULT AdviseDirect(IDDGUI* sink, int32_t* adviseId) override;
  HRESULT UnAdviseMarshal(int32_t adviseId) override;
  HRESULT UnAdviseDirect(int32_t adviseId) override;
  HRESULT put_MessageControl(IDDGUI* control) override;
  HRESULT GetLockObject(IUnknown** lockObject) override;
  HRESULT IsLocked(bool* locked) override;

  // IDDGUI
  HRESULT Initialize(IDDContext* context) override;
  HRESULT QueryDisconnect(bool* result) override;
  HRESULT Disconnect(bool* result) override;
  HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) override;
  HRESULT StartMenu(i_enumDDAccessType access, ICDDMenu* menu) override;
  HRESULT StartEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* editDisplay) override;
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          ICDDVariable* inputVariable, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override;
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) override;
  HRESULT put_LanguageIdentifier(const std::string& language) override;
  HRESULT StopEditItem(ICDDDefinition* context, int32_t item, ICDDDefinition* itemDefinition) override;
  HRESULT StartRecord(i_enumDDAccessType access, ICDDRecord* record) override;
  HRESULT StartWriteAsOne(i_enumDDAccessType access, ICDDWriteAsOne* writeAsOne) override;
  HRESULT UpdateMenu(i_enumDDAccessType access, ICDDMenu* menu) override;
  HRESULT UpdateEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* editDisplay) override;

  // IDDGUI and IDDGUIMarshal alike
  HRESULT LockGUI() override { return E_ACCESSDENIED; }
  HRESULT UnlockGUI() override { return E_ACCESSDENIED; }
  HRESULT NotifyConnectionStatusChange(bool deviceOnline) override;
  HRESULT put_LockUpdate(bool value) override;
  HRESULT get_LockUpdate(bool* value) override;
  HRESULT RefreshView(bool* result) override;
  HRESULT OnLockDataSet(const std::string& userName) override;
  HRESULT OnUnlockDataSet(const std::string& userName) override;

  // IDDGUIMarshal
  HRESULT QueryGUIDisconnect(bool* result) override { return QueryDisconnect(result); }
  HRESULT GUIDisconnect(bool* result) override { return Disconnect(result); }
  HRESULT ShowObject(i_enumDDAccessType access, const DDBlob& object) override;
  HRESULT StartMenu(i_enumDDAccessType access, const DDBlob& menu) override;
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          DDBlob* inputVariable, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override;
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, const DDBlob& transaction) override;
  HRESULT StartEditDisplay(i_enumDDAccessType access, const DDBlob& editDisplay) override;
  HRESULT StartRecord(i_enumDDAccessType access, const DDBlob& record) override;
  HRESULT StartWriteAsOne(i_enumDDAccessType access, const DDBlob& writeAsOne) override;
  HRESULT UpdateMenu(i_enumDDAccessType access, const DDBlob& menu) override;
  HRESULT UpdateEditDisplay(i_enumDDAccessType access, const DDBlob& editDisplay) override;
  HRESULT put_GUILanguageIdentifier(const std::string& language) override { return put_LanguageIdentifier(language); }
  HRESULT StopEditItem(const DDBlob& context, int32_t item, const DDBlob& itemDefinition) override;

  // IDDPrint
  HRESULT GetDocumentation(int32_t functionId, const std::string& printType, std::string* printData,
                           bool* result) override;

private:
  ~ComGUI() override;

  std::unique_ptr<CGUIBroadcast> m_Broadcast;
  kv::context::CThreadHome m_Home;  // where calls of other threads run
};

// A broadcaster without COM face and without wrapper registry, owned by the caller (delete it
// through the sink); null when it cannot be made.
extern "C" IBRVGUISink* GetComGUI();
