// The six placeholder classes the library registers. They carry no behaviour: the display
// controls and the display dialog implement the interfaces for real.
#include "displaycontrols/base/BaseDisplayTypes.h"
#include "platform/com/ComServer.h"
#include "platform/variant/Variant.h"

namespace {

// Stands in for a value control without keeping any state. Calls that would set or report its
// variable, texts, type, size or layout answer E_FAIL, so a caller can tell that nothing took
// effect. Notifications and optional settings, such as locking, fonts, menus and connection
// changes, answer S_OK, so an owner that passes them to its controls sees no error from this one.
class CBaseDisplayCtrl final : public kv::ComObject<CBaseDisplayCtrl, IBaseDisplayCtrl> {
public:
  HRESULT SetVariableInfo(const std::string&, const std::string&, const std::string&, int32_t, const std::string&,
                          const std::string&, IUnknown*, IUnknown*, IUnknown*, int32_t) override {
    return E_FAIL;
  }
  // Fails without writing the four outputs, so a caller must check the result before it reads
  // them; the other getters that answer E_FAIL behave the same way.
  HRESULT GetDimension(int32_t*, int32_t*, int32_t*, int32_t*) override { return E_FAIL; }
  HRESULT SetLayout(int32_t, int32_t, int32_t) override { return E_FAIL; }
  HRESULT CalculateLayout(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*) override { return E_FAIL; }
  HRESULT SetLabel(const std::string&) override { return E_FAIL; }
  HRESULT SetText(const std::string&) override { return E_FAIL; }
  HRESULT SetState(const Variant&) override { return E_FAIL; }
  HRESULT GetType(int32_t*, int32_t*, int32_t*) override { return E_FAIL; }
  HRESULT GetSize(int32_t*, int32_t*) override { return E_FAIL; }
  HRESULT SetSize(int32_t, int32_t) override { return E_FAIL; }
  HRESULT SetType(int32_t, int32_t, int32_t) override { return E_FAIL; }
  // Succeeds at any time and any number of times, since there is no connection or observer to
  // release.
  HRESULT Disconnect() override { return S_OK; }
  HRESULT SetUnit(const std::string&) override { return E_FAIL; }
  HRESULT EnableObservers(int32_t) override { return S_OK; }
  HRESULT SetDDMenuID(IUnknown*, const std::string&, int32_t) override { return S_OK; }
  HRESULT SetIsDeviceStatus(int32_t) override { return E_FAIL; }
  HRESULT Display() override { return S_OK; }
  HRESULT SetCmdHandler(kv::gui::FrameCommandSink*) override { return S_OK; }
  HRESULT OnLanguageIDChange(IUnknown*) override { return S_OK; }
  HRESULT SetHandlingType(const Variant&) override { return S_OK; }
  HRESULT GetIsDeviceStatus(int32_t*) override { return E_FAIL; }
  HRESULT SetBaseDisplayDlg(IUnknown*) override { return S_OK; }
  HRESULT SetFormat(const std::string&) override { return E_FAIL; }
  HRESULT SetLabelRef(const std::string&) override { return E_FAIL; }
  HRESULT SetHandlingByDisplay() override { return S_OK; }
  HRESULT SetDisplayConfirmation(bool) override { return S_OK; }
  // Reports success but leaves *cursorWindow as it was, so the caller's own starting value decides
  // what it sees afterwards.
  HRESULT GetPossibleCursorWindow(QWidget**) override { return S_OK; }
  HRESULT SetDisplayStyle(int32_t) override { return S_OK; }
  HRESULT SetFontInfo(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
                      const Variant&) override {
    return S_OK;
  }
  HRESULT OnConnectionStatusChange(const std::string&, int32_t) override { return S_OK; }
  HRESULT SetFunctionID(int32_t) override { return S_OK; }
  HRESULT SetValidity(int32_t) override { return S_OK; }
  HRESULT SetTransparentObserver(int32_t, const Variant&) override { return S_OK; }
  HRESULT SetModuleID(const std::string&) override { return S_OK; }
  HRESULT LockGUI() override { return S_OK; }
  HRESULT UnlockGUI() override { return S_OK; }
};

// Stores the control it is given and does nothing more with it; no method here reads it back.
class CBaseCallback final : public kv::ComObject<CBaseCallback, IBaseCallback> {
public:
  HRESULT SetControl(IUnknown* control) override {
    // The smart pointer keeps the control referenced until another call replaces it or this object
    // goes away; passing null lets go of the earlier one.
    control_ = control;
    return S_OK;
  }

private:
  kv::ComPtr<IUnknown> control_;
};

// Keeps the status control under its IBaseDisplayCtrl interface rather than as a plain IUnknown,
// so what it holds is either a display control or nothing.
class CStatusCallback final : public kv::ComObject<CStatusCallback, IStatusCallback> {
public:
  HRESULT SetStatusWindow(IUnknown* statusControl) override {
    // The old control is released first, so after a null, an unsuitable object or a failed query
    // the member is empty and does not still point to the previous window.
    control_.Reset();
    if (!statusControl) return S_OK;
    // QueryInterface hands back a reference that is already counted, and control_ takes it over
    // without adding another.
    const HRESULT hr = statusControl->QueryInterface(IBaseDisplayCtrl::kIid, control_.ReleaseAndGetVoidAddressOf());
    // An object that is no display control is accepted and simply not kept; any other failure goes
    // back to the caller.
    return hr == E_NOINTERFACE ? S_OK : hr;
  }

private:
  kv::ComPtr<IBaseDisplayCtrl> control_;
};

// Accepts each callback a value control can make to its owner and ignores the arguments, so
// validity, handling, menu and focus changes sent here have no effect.
class CBaseDisplayDlg final : public kv::ComObject<CBaseDisplayDlg, IBaseDisplayDlg> {
public:
  HRESULT SetValidity(const std::string&, const Variant&) override { return S_OK; }
  HRESULT UpdateMenuItems(const Variant&) override { return S_OK; }
  HRESULT SetHandling(const std::string&, const Variant&) override { return S_OK; }
  HRESULT LayoutDisplay() override { return S_OK; }
  HRESULT RestoreFocus(QWidget*) override { return S_OK; }
  HRESULT SetMenuItemsExt(const Variant&) override { return S_OK; }
  HRESULT SetType(int32_t, int32_t) override { return S_OK; }
};

// Accepts ranges without checking or storing them, so S_OK does not mean that the array held valid
// pairs.
class CBaseRange final : public kv::ComObject<CBaseRange, IBaseRange> {
public:
  HRESULT SetRange(const Variant&) override { return S_OK; }
};

// Both item lists are dropped in the same way, whatever the variants contain.
class CBaseAttributes final : public kv::ComObject<CBaseAttributes, IBaseAttributes> {
public:
  HRESULT SetValidEnumItems(const Variant&) override { return S_OK; }
  HRESULT SetExtValidEnumItems(const Variant&) override { return S_OK; }
};

// One row per class: its CLSID, the ProgID with version, the ProgID without version, a description
// and the function that creates an instance. The prefixes differ from row to row and between
// ProgID and description, so copy them exactly: a client that looks a class up by ProgID depends
// on the precise text. A new placeholder needs its own row here besides its CLSID in the types
// header.
const kv::ComClassInfo kClasses[] = {
    {CLSID_CBaseDisplayCtrl,
     "ORVGui.BaseDisplayCtrl.1",
     "ORVGui.BaseDisplayCtrl",
     "DAVUZA.BaseDisplayCtrl Class",
     &kv::CreateComInstance<CBaseDisplayCtrl>,
     {}},
    {CLSID_CBaseCallback,
     "ORVGui.BaseCallback.1",
     "ORVGui.BaseCallback",
     "DAVUZA.BaseCallback Class",
     &kv::CreateComInstance<CBaseCallback>,
     {}},
    {CLSID_CStatusCallback,
     "ORVGui.StatusCallback.1",
     "ORVGui.StatusCallback",
     "VQ.StatusCallback Class",
     &kv::CreateComInstance<CStatusCallback>,
     {}},
    {CLSID_CBaseDisplayDlg,
     "DAVUZA.BaseDisplayDlg.1",
     "DAVUZA.BaseDisplayDlg",
     "ORVGui.BaseDisplayDlg Class",
     &kv::CreateComInstance<CBaseDisplayDlg>,
     {}},
    {CLSID_CBaseRange,
     "ORVGui.BaseRange.1",
     "ORVGui.BaseRange",
     "DAVUZA.BaseRange Class",
     &kv::CreateComInstance<CBaseRange>,
     {}},
    {CLSID_CBaseAttributes,
     "KvBaseDisplay.BaseAttributes.1",
     "KvBaseDisplay.BaseAttributes",
     "BaseAttributes Class",
     &kv::CreateComInstance<CBaseAttributes>,
     {}},
};

}  // namespace

// Hands the table to the COM server code of this library; it has to follow kClasses, which is
// visible in this source only.
KV_COM_SERVER(kClasses)
