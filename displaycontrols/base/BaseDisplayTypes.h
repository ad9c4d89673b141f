#pragma once
// The types the display dialog, the header and the value display controls share: the
// interfaces through which owners drive value controls (IBaseDisplayCtrl, IBaseRange,
// IBaseAttributes) and value controls call their owner back (IBaseDisplayDlg), two callback
// interfaces nobody calls, the enumerations, and the base's layout constants.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

class QWidget;
class Variant;

namespace kv::gui {
class FrameCommandSink;
}

// Handling of a variable (bits; 3 = read and write).
enum enHandling : int32_t { HANDLING_READ = 1, HANDLING_WRITE = 2 };

// Per menu item (bits).
enum enMenuItemsExt : int32_t { MENUITEM_READONLY = 1, MENUITEM_REVIEW = 2, MENUITEM_HIDDEN = 4 };

enum enCtrlType : int32_t {
  CONTROL_UNKNOWN = 0,
  CONTROL_EDIT = 1,
  CONTROL_STATIC = 2,
  CONTROL_BUTTON = 3,
  CONTROL_LIST = 4,
  CONTROL_COMBO = 5,
  CONTROL_RADIO = 6,
  CONTROL_IMAGE = 7,
  CONTROL_NEWCOLUMN = 8,
  CONTROL_EMPTYFIELD = 9,
  CONTROL_CHECKBOX = 10,
  CONTROL_READONLY = 11,
  CONTROL_LED = 12,
  CONTROL_LED_HANDLING = 13,
  CONTROL_HEADLINE = 14,
  CONTROL_MODULE = 15,
};

enum enStatePosition : int32_t { DISPLAY_RIGHT = 0, DISPLAY_LEFT = 1, DISPLAY_CENTER = 2 };

// The base's layout constants (the generic frame has its own, other GUI_CONST).
namespace KVBASEDISPLAYLib {
enum GUI_CONST : int32_t {
  SPACING_LEFT = 5,
  SPACING_RIGHT = 5,
  HEIGHT_HEADER = 70,
  HEIGHT_TOOLBAR = 32,
  HEIGHT_NAVIBAR = 24,
  HEIGHT_MENU = 20,
  DELTA_STATIC = 150,
  DISTANCE_LABELCONTROL = 20,
  DISTANCE_CONTROLICON = 10,
  DISTANCE_ICONUNIT = 1,
};
}  // namespace KVBASEDISPLAYLib

// Implemented by every value display control; called by the display dialog and the header.
// Windows are widgets, the command window is the frame's command sink.
struct IBaseDisplayCtrl : IUnknown {
  KV_INTERFACE_ID("{F41D3F0D-8DE5-4544-99A1-05705A5669EC}");
  virtual HRESULT SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                                  int32_t displayCondition, const std::string& alignment,
                                  const std::string& formatControl, IUnknown* presentation, IUnknown* sdkManager,
                                  IUnknown* sdkProcessing, int32_t status) = 0;
  virtual HRESULT GetDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) = 0;
  virtual HRESULT SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) = 0;
  virtual HRESULT CalculateLayout(int32_t labelDx, int32_t controlDx, int32_t unitDx, int32_t* xPosControl,
                                  int32_t* xPosUnit, int32_t* dx) = 0;
  virtual HRESULT SetLabel(const std::string& label) = 0;
  virtual HRESULT SetText(const std::string& text) = 0;
  virtual HRESULT SetState(const Variant& state) = 0;
  virtual HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) = 0;
  virtual HRESULT GetSize(int32_t* dx, int32_t* dy) = 0;
  virtual HRESULT SetSize(int32_t dx, int32_t dy) = 0;
  virtual HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT SetUnit(const std::string& unit) = 0;
  virtual HRESULT EnableObservers(int32_t status) = 0;
  virtual HRESULT SetDDMenuID(IUnknown* ddMenuId, const std::string& menuId, int32_t status) = 0;
  virtual HRESULT SetIsDeviceStatus(int32_t isDeviceStatus) = 0;
  virtual HRESULT Display() = 0;
  virtual HRESULT SetCmdHandler(kv::gui::FrameCommandSink* commands) = 0;
  virtual HRESULT OnLanguageIDChange(IUnknown* presentation) = 0;
  virtual HRESULT SetHandlingType(const Variant& handlingType) = 0;
  virtual HRESULT GetIsDeviceStatus(int32_t* isDeviceStatus) = 0;
  virtual HRESULT SetBaseDisplayDlg(IUnknown* baseDisplayDlg) = 0;
  virtual HRESULT SetFormat(const std::string& format) = 0;
  virtual HRESULT SetLabelRef(const std::string& labelRef) = 0;
  virtual HRESULT SetHandlingByDisplay() = 0;
  virtual HRESULT SetDisplayConfirmation(bool displayConfirmation) = 0;
  virtual HRESULT GetPossibleCursorWindow(QWidget** cursorWindow) = 0;
  virtual HRESULT SetDisplayStyle(int32_t displayStyle) = 0;
  virtual HRESULT SetFontInfo(const Variant& fontName, const Variant& fontColorNormal, const Variant& fontColorVisited,
                              const Variant& fontHeight, const Variant& fontWeight, const Variant& fontItalic,
                              const Variant& fontUnderline) = 0;
  virtual HRESULT OnConnectionStatusChange(const std::string& busId, int32_t status) = 0;
  virtual HRESULT SetFunctionID(int32_t functionId) = 0;
  virtual HRESULT SetValidity(int32_t validity) = 0;
  virtual HRESULT SetTransparentObserver(int32_t callbackId, const Variant& observerValue) = 0;
  virtual HRESULT SetModuleID(const std::string& moduleId) = 0;
  virtual HRESULT LockGUI() = 0;
  virtual HRESULT UnlockGUI() = 0;
};

// The valid ranges: an array of (minimum, maximum) pairs.
struct IBaseRange : IUnknown {
  KV_INTERFACE_ID("{AEA39989-A58B-4F2E-A085-7A94B1C14441}");
  virtual HRESULT SetRange(const Variant& ranges) = 0;
};

struct IBaseAttributes : IUnknown {
  KV_INTERFACE_ID("{F94615F5-47AC-4F03-81A9-E795B04D6DB1}");
  virtual HRESULT SetValidEnumItems(const Variant& validItems) = 0;
  virtual HRESULT SetExtValidEnumItems(const Variant& extValidItems) = 0;
};

// Implemented by the display dialog and the header; called by their value controls and the
// static callback objects.
struct IBaseDisplayDlg : IUnknown {
  KV_INTERFACE_ID("{A376EA11-8CA0-440E-AC1C-BB87CD8DD5B4}");
  virtual HRESULT SetValidity(const std::string& varId, const Variant& valid) = 0;
  virtual HRESULT UpdateMenuItems(const Variant& menu) = 0;
  virtual HRESULT SetHandling(const std::string& varId, const Variant& handling) = 0;
  virtual HRESULT LayoutDisplay() = 0;
  // Non-null: remember the window that took the focus; null: give the focus back to it.
  virtual HRESULT RestoreFocus(QWidget* fromWindow) = 0;
  virtual HRESULT SetMenuItemsExt(const Variant& menuItemsExt) = 0;
  virtual HRESULT SetType(int32_t varType, int32_t index) = 0;
};

// Declared for the placeholder classes; no component calls them.
struct IBaseCallback : IUnknown {
  KV_INTERFACE_ID("{75251A90-F3BC-4717-94A2-768A545F84DD}");
  virtual HRESULT SetControl(IUnknown* control) = 0;
};

struct IStatusCallback : IUnknown {
  KV_INTERFACE_ID("{F8BBD2C6-720B-447E-ABDF-FBDA8EB159AF}");
  virtual HRESULT SetStatusWindow(IUnknown* statusControl) = 0;
};

// The placeholder classes KvBaseDisplay registers.
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_CBaseDisplayCtrl =
    kv::MakeGuid("{513A8EA8-445D-4DC5-812F-81863AB95941}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_CBaseCallback =
    kv::MakeGuid("{E11E8480-E8D0-4C2C-B313-A48C8BDF2DF3}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_CStatusCallback =
    kv::MakeGuid("{F860D713-DCCE-46E2-BBEC-DBEE5C30426E}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_CBaseDisplayDlg =
    kv::MakeGuid("{EDB3F005-B750-451B-AF50-6BBFEE45458B}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_CBaseRange =
    kv::MakeGuid("{4E34FC69-3F51-4A0E-BC3D-F259CCB55DB9}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_CBaseAttributes =
    kv::MakeGuid("{C21D0C98-EA80-4DA3-80D3-820653A7D840}");
