#pragma once
// The device-description processing object's set-up: context, manager, lock and connection state
// and the audit-trail switch. Requests are queued and carried out later ("SDK manager II"); until
// then every request member answers E_FAIL without a context and E_NOTIMPL with one.

#include "ddmodel/context/ContextInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkDD.h"

namespace kv::sdk {

class CSDKManager;

class CSDKDDProcessing final : public kv::ComObject<CSDKDDProcessing, ISDKDDProcessing> {
public:
  // Only the first call counts (the context is not counted: the manager keeps it alive).
  void SetContext(IDDContext* context);
  // Keeps the manager (not counted: it owns this object) and reads AuditTrailEnabled.
  void SetManager(CSDKManager* manager);
  void SetLocked(bool locked) { m_Locked = locked; }
  void SetConnectionState(int32_t state) { m_ConnectionState = state; }
  void ForgetManager() { m_Manager = nullptr; }

  bool Locked() const { return m_Locked; }
  int32_t ConnectionState() const { return m_ConnectionState; }
  bool AuditTrail() const { return m_AuditTrail; }

  HRESULT EditDisplay(Id, Sink) override { return Pending(); }
  HRESULT EditDisplayObject(Id, Id, Sink) override { return Pending(); }
  HRESULT ExecuteEditDisplayObject(Id, Id, const Variant&, Sink) override { return Pending(); }
  HRESULT ExitEditDisplayObject(Id, Id, Sink) override { return Pending(); }
  HRESULT ExitEditDisplay(Id, Sink) override { return Pending(); }
  HRESULT StartMenu(Id menu, Sink) override { return menu ? Pending() : E_FAIL; }
  HRESULT EnterMenuObject(Id, Id, Sink) override { return Pending(); }
  HRESULT ExecuteMenuObject(Id, Id, const Variant&, Sink) override { return Pending(); }
  HRESULT ExitMenuObject(Id, Id, Sink) override { return Pending(); }
  HRESULT ExitMenu(Id, Sink) override { return Pending(); }
  HRESULT StartWriteAsOne(Id, Sink) override { return Pending(); }
  HRESULT EnterWriteAsOneObject(Id, Id, Sink) override { return Pending(); }
  HRESULT ExecuteWriteAsOneObject(Id, Id, const Variant&, Sink) override { return Pending(); }
  HRESULT ExitWriteAsOneObject(Id, Id, Sink) override { return Pending(); }
  HRESULT ExitWriteAsOne(Id, Sink) override { return Pending(); }
  HRESULT StartRecord(Id, Sink) override { return Pending(); }
  HRESULT EnterRecordObject(Id, Id, Sink) override { return Pending(); }
  HRESULT ExecuteRecordObject(Id, Id, const Variant&, Sink) override { return Pending(); }
  HRESULT ExitRecordObject(Id, Id, Sink) override { return Pending(); }
  HRESULT ExitRecord(Id, Sink) override { return Pending(); }

private:
  HRESULT Pending() const { return m_Context ? E_NOTIMPL : E_FAIL; }

  IDDContext* m_Context = nullptr;
  CSDKManager* m_Manager = nullptr;
  bool m_Locked = false;
  int32_t m_ConnectionState = 2;
  bool m_AuditTrail = false;
};

}  // namespace kv::sdk
