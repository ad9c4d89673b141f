#pragma once
// The component face of the display controls that show an item without observing a value (the
// image and the module control): beyond the members of every display control (CDisplayCtrlFace),
// their status (EnableObservers) and the value, state and unit members that do nothing here.
//
// A control derives as
//   class CFooCtrl final : public CItemDisplayCtrl<CFooCtrl, IFooCtrl, ExtraInterfaces...> { … };
// and provides, publicly, QWidget* Widget() const. It overrides any member here whose behaviour
// is its own.

#include <cstdint>
#include <string>

#include "displaycontrols/controlbase/CDisplayCtrlFace.h"
#include "displaycontrols/dtmobjects/DtmObject.h"

namespace kv::display {

template <class Derived, class OwnInterface, class... Extra>
class CItemDisplayCtrl
    : public CDisplayCtrlFace<Derived, CBaseDisplayCtrl, OwnInterface, IBaseDisplayCtrl, Extra..., IWidgetControl>,
      public kv::dtm::QXStatus {
public:
  HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) override {
    return CBaseDisplayCtrl::SetType(parType, varType, controlType);
  }
  HRESULT EnableObservers(int32_t status) override {
    SetStatus(status);
    return S_OK;
  }
  HRESULT GetPossibleCursorWindow(QWidget** cursorWindow) override {
    if (cursorWindow) *cursorWindow = nullptr;
    return S_OK;
  }

  // Members that have nothing to show or keep here.
  HRESULT SetLabel(const std::string&) override { return S_OK; }
  HRESULT SetText(const std::string&) override { return S_OK; }
  HRESULT SetState(const Variant&) override { return S_OK; }
  HRESULT SetUnit(const std::string&) override { return S_OK; }
  HRESULT SetDDMenuID(IUnknown*, const std::string&, int32_t) override { return S_OK; }
  HRESULT SetHandlingType(const Variant&) override { return S_OK; }
  HRESULT SetFormat(const std::string&) override { return E_FAIL; }
  HRESULT SetLabelRef(const std::string&) override { return E_FAIL; }
  HRESULT SetDisplayConfirmation(bool) override { return S_OK; }
  HRESULT OnLanguageIDChange(IUnknown*) override { return S_OK; }
};

}  // namespace kv::display
