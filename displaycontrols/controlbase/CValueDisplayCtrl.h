#pragma once
// The component face the writing value controls (enumeration, button, edit) share: their own
// interface's common members, the IBaseDisplayCtrl members they answer alike (beyond those of
// every display control, CDisplayCtrlFace) and the status object of their writes.
//
// A control derives as
//   class CFooDisplayCtrl final
//       : public CValueDisplayCtrl<CFooDisplayCtrl, CBaseDisplayCtrl, IFooDisplayCtrl, IBaseRange> { … };
// and provides, publicly: QWidget* Widget() const, CDisplayVariable& Variable(), and the row's size
// in the dialog template, kTemplateWidthDlu and kTemplateHeightDlu. It overrides any member here
// whose behaviour is its own.

#include <cstdint>
#include <string>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "displaycontrols/controlbase/CDisplayCtrlFace.h"
#include "displaycontrols/controlbase/WriteStatus.h"
#include "platform/gui/Appearance.h"
#include "platform/sdk/SdkComm.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::display {

// The members each value control's own interface has; they behave as the IBaseDisplayCtrl
// members of the same name.
struct IValueDisplayCtrl : IUnknown {
  virtual HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) = 0;
  virtual HRESULT GetSize(int32_t* dx, int32_t* dy) = 0;
  virtual HRESULT SetSize(int32_t dx, int32_t dy) = 0;
  virtual HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT EnableObservers(int32_t status) = 0;
  virtual HRESULT OnLanguageIDChange(IUnknown* presentation) = 0;
};

template <class Derived, class CtrlBase, class OwnInterface, class... Extra>
class CValueDisplayCtrl : public CDisplayCtrlFace<Derived, CtrlBase, OwnInterface, IBaseDisplayCtrl, Extra...,
                                                  ISDKObserverCallback, ISDKAsyncStatus, IWidgetControl> {
  using Face = CDisplayCtrlFace<Derived, CtrlBase, OwnInterface, IBaseDisplayCtrl, Extra..., ISDKObserverCallback,
                                ISDKAsyncStatus, IWidgetControl>;

public:
  // IBaseDisplayCtrl members every such control answers alike.
  // The widths the control wants (label, value, unit) and its height, as it last measured them.
  HRESULT GetDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) override {
    if (labelDx) *labelDx = this->wantedWidths_[0];
    if (controlDx) *controlDx = this->wantedWidths_[1];
    if (unitDx) *unitDx = this->wantedWidths_[2];
    if (dy) *dy = this->wantedWidths_[3];
    return S_OK;
  }
  HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) override {
    kv::IgnoreFailed(CtrlBase::SetType(parType, varType, controlType), "SetType");
    CtrlBase::RepaintWindow(Self().Widget());
    return S_OK;
  }
  // The row's size in the dialog template.
  HRESULT GetSize(int32_t* dx, int32_t* dy) override {
    if (dx) *dx = kv::gui::DialogUnitsToPixelsX(Derived::kTemplateWidthDlu);
    if (dy) *dy = kv::gui::DialogUnitsToPixelsY(Derived::kTemplateHeightDlu);
    return S_OK;
  }
  HRESULT SetSize(int32_t, int32_t) override { return S_OK; }
  // The menu object the variable's edits use.
  HRESULT SetDDMenuID(IUnknown* ddMenuId, const std::string& menuId, int32_t status) override {
    try {
      CtrlBase::AttachEditMenuObject(Self().Variable(), ddMenuId, menuId, status);
    } catch (const kv::dtm::ComCallError& e) {
      return e.Code();
    }
    return S_OK;
  }
  HRESULT SetHandlingType(const Variant& handlingType) override { return CtrlBase::SetHandlingType(handlingType); }
  // The state the owner delivers, shown by the control (ShowDeliveredState).
  HRESULT SetState(const Variant& state) override {
    try {
      ShowDeliveredState(ReadDeliveredState(state, *this, &Self().Variable()));
    } catch (const kv::dtm::ComCallError& e) {
      return e.Code();
    }
    return S_OK;
  }
  HRESULT SetDisplayConfirmation(bool confirmation) override {
    confirmation_ = confirmation;
    return S_OK;
  }

  // ISDKAsyncStatus: the status object of the control's own writes and requests.
  HRESULT put_WorkerData(const Variant& value) override { return writeStatus_.PutWorkerData(value); }
  HRESULT get_WorkerData(Variant* value) override { return writeStatus_.GetWorkerData(value); }
  // A pending write that has written or failed ends: OnWriteEnded runs while it still counts as
  // pending, then it no longer does.
  HRESULT putStatus(int32_t status) override {
    const WriteOutcome outcome = writeStatus_.PutStatus(status);
    if (!writePending_ || (outcome != WriteOutcome::Failed && outcome != WriteOutcome::Written)) return S_OK;
    OnWriteEnded(outcome == WriteOutcome::Written);
    writePending_ = false;
    return S_OK;
  }
  HRESULT getStatus(int32_t* status) override { return writeStatus_.GetStatus(status); }
  HRESULT SetErrorText(const std::string& text) override { return writeStatus_.SetErrorText(text); }
  HRESULT GetErrorText(std::string* text) override { return writeStatus_.GetErrorText(text); }
  HRESULT put_UserData(const Variant& value) override { return writeStatus_.PutUserData(value); }
  HRESULT get_UserData(Variant* value) override { return writeStatus_.GetUserData(value); }
  HRESULT SetValue(const Variant& value) override { return writeStatus_.SetValue(value); }
  HRESULT GetValue(Variant* value) override { return writeStatus_.GetValue(value); }

  bool WritePending() const { return writePending_; }
  bool Confirmation() const { return confirmation_; }

protected:
  using Face::Self;

  // The state of a SetState call (a failing model call while reading it is SetState's result).
  virtual void ShowDeliveredState(const DeliveredState& delivered) = 0;
  // The variable's edit (its menu object's enter and exit) on the control's access path.
  void BeginEdit() { kv::IgnoreFailed(Self().Variable().BeginEdit(access_), "BeginEdit"); }
  void EndEdit() { kv::IgnoreFailed(Self().Variable().EndEdit(access_), "EndEdit"); }

  // A pending write has written (true) or failed (false); it still counts as pending unless the
  // control ends that itself.
  virtual void OnWriteEnded(bool /*written*/) {}

  int32_t access_ = 0;  // the access path of the variable (the status of SetVariableInfo)
  WriteStatusRecord writeStatus_;
  bool writePending_ = false;  // a write waits for its outcome
  bool confirmation_ = true;   // a chosen or typed value waits for Enter
};

}  // namespace kv::display
