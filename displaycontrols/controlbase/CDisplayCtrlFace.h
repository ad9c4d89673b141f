#pragma once
// The IBaseDisplayCtrl members that every display control built on it answers alike (the value
// controls and the item controls): those that only forward to the control base, those that keep
// a setting or do nothing, and the widget host's members.
//
// Derived provides, publicly, QWidget* Widget() const; Interfaces are the component's interfaces
// (IBaseDisplayCtrl and IWidgetControl among them).

#include <cstdint>
#include <string>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "platform/gui/WidgetControl.h"
#include "platform/variant/Variant.h"

namespace kv::display {

template <class Derived, class CtrlBase, class... Interfaces>
class CDisplayCtrlFace : public kv::ComObject<Derived, Interfaces...>, public CtrlBase {
public:
  HRESULT CalculateLayout(int32_t labelDx, int32_t controlDx, int32_t unitDx, int32_t* xPosControl, int32_t* xPosUnit,
                          int32_t* dx) override {
    return CtrlBase::CalculateLayout(labelDx, controlDx, unitDx, xPosControl, xPosUnit, dx);
  }
  HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) override {
    return CtrlBase::GetType(parType, varType, controlType);
  }
  HRESULT Display() override { return CtrlBase::Display(Self().Widget()); }
  HRESULT SetCmdHandler(kv::gui::FrameCommandSink* commands) override { return CtrlBase::SetCmdHandler(commands); }
  HRESULT SetBaseDisplayDlg(IUnknown* baseDisplayDlg) override { return CtrlBase::SetBaseDisplayDlg(baseDisplayDlg); }
  HRESULT GetIsDeviceStatus(int32_t* isDeviceStatus) override {
    if (!isDeviceStatus) return E_POINTER;
    *isDeviceStatus = 0;
    return S_OK;
  }
  HRESULT SetModuleID(const std::string& moduleId) override {
    moduleId_ = moduleId;
    return S_OK;
  }

  // Members that have nothing to show or keep here.
  HRESULT SetIsDeviceStatus(int32_t) override { return S_OK; }
  HRESULT SetHandlingByDisplay() override { return S_OK; }
  HRESULT SetDisplayStyle(int32_t) override { return S_OK; }
  HRESULT SetFontInfo(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
                      const Variant&) override {
    return S_OK;
  }
  HRESULT OnConnectionStatusChange(const std::string&, int32_t) override { return S_OK; }
  HRESULT SetFunctionID(int32_t) override { return S_OK; }
  HRESULT SetValidity(int32_t) override { return S_OK; }
  HRESULT SetTransparentObserver(int32_t, const Variant&) override { return S_OK; }
  HRESULT LockGUI() override { return S_OK; }
  HRESULT UnlockGUI() override { return S_OK; }

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override {
    if (!widget) return E_POINTER;
    *widget = Self().Widget();
    return *widget ? S_OK : E_UNEXPECTED;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

protected:
  Derived& Self() { return static_cast<Derived&>(*this); }

  std::string moduleId_;
};

}  // namespace kv::display
