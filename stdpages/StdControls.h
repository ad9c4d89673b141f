#pragma once
// The public face of KvStdControls: the standard parameter page ("KvStdControls.ctrlStdParam",
// IDDGUI, IGUICtrl and IStdParamPage) and the in-page message box ("KvStdControls.clsMsgBox",
// IMsgBox with its ButtonClick event), and the optional interfaces their hosts offer.

#include <cstdint>
#include <string>

#include "ddmodel/automation/AutomationClasses.h"
#include "ddmodel/engine/EngineParts.h"
#include "platform/com/ComBase.h"

class Variant;
struct IBRVButton;
struct IBRVDisplayStack;
namespace kv::gui {
class ControlCollection;
}

// The standard parameter page's own members.
struct IStdParamPage : IUnknown {
  KV_INTERFACE_ID("{C6A1F0D2-4B7E-4E21-9A35-7D0E5B1C2A01}");
  // The control's enabled state. Put while the message loop is nested only enables; the value
  // also sets whether a row that loses the focus ends its edit.
  virtual HRESULT get_Enabled(bool* enabled) = 0;
  virtual HRESULT put_Enabled(bool enabled) = 0;
  // The control that hosts the page (null: none). When it offers IActiveCtrlHost, the page
  // clears the host's active control before it ends an edit, starts one or runs an action.
  virtual HRESULT SetParentControl(IUnknown* parent) = 0;
  // The page stack (the control "StackObj").
  virtual HRESULT get_StackObj(IBRVDisplayStack** stack) = 0;
};

// Offered by a container that keeps the control the user works in (its ActiveCtrl).
struct IActiveCtrlHost : IUnknown {
  KV_INTERFACE_ID("{C6A1F0D2-4B7E-4E21-9A35-7D0E5B1C2A02}");
  virtual HRESULT ClearActiveCtrl() = 0;
};

// Offered by a message box's host that wants the box to use a client area of its own (width,
// height and line height in pixels) instead of its container's size and text height.
struct IClientAreaInfo : IUnknown {
  KV_INTERFACE_ID("{C6A1F0D2-4B7E-4E21-9A35-7D0E5B1C2A03}");
  virtual HRESULT GetClientAreaInfo(float* width, float* height, float* lineHeight) = 0;
};

struct IMsgBoxEvents : IUnknown {
  KV_INTERFACE_ID("{C6A1F0D2-4B7E-4E21-9A35-7D0E5B1C2A04}");
  // 1: OK (button, Enter); 2: Cancel (button, Escape, the close icon before any press).
  virtual HRESULT ButtonClick(int32_t buttonCode) = 0;
};

// A message shown inside a host's window: a page laid over the host's client area with the
// prompt, an optional input row bound to a device variable, OK and Cancel.
struct IMsgBox : IUnknown {
  KV_INTERFACE_ID("{C6A1F0D2-4B7E-4E21-9A35-7D0E5B1C2A05}");
  virtual HRESULT get_OkButton(IBRVButton** button) = 0;
  virtual HRESULT putref_OkButton(IBRVButton* button) = 0;
  virtual HRESULT DisableControls(kv::gui::ControlCollection* controls) = 0;
  virtual HRESULT EnableControls(kv::gui::ControlCollection* controls) = 0;
  // helpString (in and out): empty with an input variable takes the variable's help. delay > 0
  // disables the OK button (its caller enables it through OkButton).
  virtual HRESULT CreateMsgBox(kv::gui::ControlCollection* controls, i_enumDDMessageIcons icon,
                               const std::string& title, const std::string& prompt, std::string* helpString,
                               int32_t delay, ICDDVariable* inputVariable, bool inplace) = 0;
  virtual HRESULT oldCreateMsgBox(kv::gui::ControlCollection* controls, const std::string& message,
                                  const std::string& title, int32_t buttons, const Variant& task) = 0;
  virtual HRESULT RemoveMsgBox(kv::gui::ControlCollection* controls) = 0;
  virtual HRESULT SizeToParent() = 0;
  virtual HRESULT SetPosition() = 0;
  virtual HRESULT IsActive(bool* active) = 0;
  virtual HRESULT get_Handle(int32_t* handle) = 0;
  // The event sink (counted; null: none) and the host whose IClientAreaInfo is asked (uncounted).
  virtual HRESULT SetEventSink(IMsgBoxEvents* sink) = 0;
  virtual HRESULT SetHost(IUnknown* host) = 0;
};

[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_ctrlStdParam =
    kv::MakeGuid("{C6A1F0D2-4B7E-4E21-9A35-7D0E5B1C2B01}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_clsMsgBox =
    kv::MakeGuid("{C6A1F0D2-4B7E-4E21-9A35-7D0E5B1C2B02}");
inline constexpr const char* kProgIdStdParam = "KvStdControls.ctrlStdParam";
inline constexpr const char* kProgIdMsgBox = "KvStdControls.clsMsgBox";
