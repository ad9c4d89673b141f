#pragma once
// The page controls of the library: the page (IBRVDisplay, KvParamControls.BRVDisplay) with its
// items (IBRVCollection of IBRVParam rows and IBRVAction lines) and its button bar (IBRVButtons
// of IBRVButton), and the page stack (IBRVDisplayStack, KvParamControls.BRVDisplayStack).
//
// Items, buttons and their collections are made only by their page. A selector is a Variant:
// the item object (VT_UNKNOWN), its 1-based index or its key (the control's name, compared
// without regard to case); Empty stands for a missing optional position. An item's or page's
// extender is the kv::gui::ControlHost that places its control; it stays valid while the item
// or page exists. Events go to one typed sink per control, called synchronously; parameters a
// control reads back are passed by reference.

#include <cstdint>
#include <string>

#include "paramcontrols/BRVControls.h"
#include "platform/com/ComBase.h"
#include "platform/variant/Variant.h"

class QPushButton;
class QWidget;

namespace kv::gui {
class ControlCollection;
class ControlHost;
}  // namespace kv::gui

#define BRV_PROPERTY(GetType, PutType, Name)      \
  virtual HRESULT get_##Name(GetType* value) = 0; \
  virtual HRESULT put_##Name(PutType value) = 0;

// A parameter row of a page.
struct IBRVParam : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D10}");
  BRV_PROPERTY(Variant, const Variant&, Tag)
  virtual HRESULT get_Control(kv::gui::ControlHost** extender) = 0;  // its object is the IBRVEdit
  virtual HRESULT SetDefaultLayout(int32_t paramType) = 0;
  BRV_PROPERTY(int32_t, int32_t, ParamState)
  virtual HRESULT get_ParamError(int32_t* error) = 0;
  BRV_PROPERTY(Variant, const Variant&, ParamValue)
  virtual HRESULT get_ParamArrayValue(int32_t index, Variant* value) = 0;
  virtual HRESULT put_ParamArrayValue(int32_t index, const Variant& value) = 0;
};

// An action line of a page.
struct IBRVAction : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D11}");
  BRV_PROPERTY(Variant, const Variant&, Tag)
  virtual HRESULT get_Control(kv::gui::ControlHost** extender) = 0;  // its object is the IBRVMenuItem
  virtual HRESULT SetDefaultLayout(int32_t actionType) = 0;
};

// The items of a page in display order. Lookups of an object, index or key that no item has
// raise "Object not in collection." (-2147221501) from "clsBRVCollection" in GetIndexOf and
// Item with an object; Item and Remove with an index or key raise the run time's 9 or 5.
struct IBRVCollection : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D12}");
  // An empty name gives "Action<n>" / "Parameter<n>"; the position puts the item before the
  // item it designates (appended when it designates none).
  virtual HRESULT AddAction(const std::string& name, int32_t actionType, const Variant& atPosition,
                            IBRVAction** action) = 0;
  virtual HRESULT AddParameter(const std::string& name, int32_t paramType, const Variant& atPosition,
                               IBRVParam** param) = 0;
  virtual HRESULT Remove(const Variant& selector) = 0;
  virtual HRESULT RemoveAll() = 0;
  virtual HRESULT Count(int32_t* count) = 0;
  virtual HRESULT NewEnum(IUnknown** enumerator) = 0;  // an IEnumVARIANT of the item objects
  virtual HRESULT GetIndexOf(const Variant& selector, int32_t* index) = 0;
  virtual HRESULT Item(const Variant& selector, IUnknown** item) = 0;  // IBRVParam or IBRVAction
};

// A command button of a page's button bar.
struct IBRVButton : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D13}");
  BRV_PROPERTY(Variant, const Variant&, Tag)
  // Milliseconds until the button fires by itself; 0 fires now, negative: none.
  BRV_PROPERTY(int32_t, int32_t, AutoFireDelay)
  BRV_PROPERTY(int32_t, int32_t, MinWidth)
  BRV_PROPERTY(int32_t, int32_t, StdWidth)
  virtual HRESULT Callback(const Variant& code) = 0;
  virtual HRESULT get_Control(QPushButton** button) = 0;
  virtual HRESULT SetDefaultLayout(const std::string& caption) = 0;
};

struct IBRVButtons : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D14}");
  virtual HRESULT AddButton(const std::string& name, const std::string& caption, const Variant& atPosition,
                            IBRVButton** button) = 0;
  virtual HRESULT Remove(const Variant& selector) = 0;
  virtual HRESULT RemoveAll() = 0;
  virtual HRESULT Count(int32_t* count) = 0;
  virtual HRESULT NewEnum(IUnknown** enumerator) = 0;
  virtual HRESULT GetIndexOf(const Variant& selector, int32_t* index) = 0;
  virtual HRESULT Item(const Variant& selector, IBRVButton** button) = 0;
};

// The page's events, in their order. Item events carry the item's index in Items, button events
// the button's index in Buttons; the page does not read back what a handler changes, except the
// key arguments of KeyDown, KeyPress and KeyUp (0 swallows the key).
struct IBRVDisplayEvents : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D15}");
  virtual HRESULT ItemGotFocus(int32_t item) = 0;
  virtual HRESULT ItemLostFocus(int32_t item) = 0;
  virtual HRESULT ItemMenuClick(int32_t item, int32_t menuItem) = 0;
  virtual HRESULT ItemKeyDown(int32_t item, int16_t keyCode, int16_t shift) = 0;
  virtual HRESULT ItemKeyPress(int32_t item, int16_t keyAscii) = 0;
  virtual HRESULT ItemKeyUp(int32_t item, int16_t keyCode, int16_t shift) = 0;
  virtual HRESULT ActionLayout(int32_t item) = 0;
  virtual HRESULT ActionClick(int32_t item) = 0;
  virtual HRESULT ParameterLayout(int32_t item) = 0;
  virtual HRESULT ParameterChange(int32_t item) = 0;
  virtual HRESULT ParameterItemCheck(int32_t item, int16_t entry) = 0;
  virtual HRESULT ParameterIcon1Click(int32_t item) = 0;
  virtual HRESULT ParameterIcon2Click(int32_t item) = 0;
  virtual HRESULT ParameterClick(int32_t item) = 0;
  virtual HRESULT ParameterStartEdit(int32_t item) = 0;
  virtual HRESULT ParameterEndEdit(int32_t item, bool changed) = 0;
  virtual HRESULT ParameterStatusChange(int32_t item) = 0;
  virtual HRESULT ButtonLayout(int32_t button) = 0;
  virtual HRESULT ButtonClick(int32_t button) = 0;
  virtual HRESULT KeyDown(int16_t& keyCode, int16_t& shift) = 0;
  virtual HRESULT KeyPress(int16_t& keyAscii) = 0;
  virtual HRESULT KeyUp(int16_t& keyCode, int16_t& shift) = 0;
  virtual HRESULT Click() = 0;
  virtual HRESULT DisplayClose() = 0;
  virtual HRESULT DisplayRestore() = 0;
  virtual HRESULT DisplayMaximize() = 0;
};

// The parameter page (KvParamControls.BRVDisplay). Lengths are pixels.
struct IBRVDisplay : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D16}");
  BRV_PROPERTY(Variant, const Variant&, ExtraData)
  virtual HRESULT get_Items(IBRVCollection** items) = 0;
  virtual HRESULT get_ControlsCollection(kv::gui::ControlCollection** controls) = 0;
  virtual HRESULT get_ControlsContainer(QWidget** container) = 0;
  virtual HRESULT get_ButtonsContainer(QWidget** container) = 0;
  // Reading without a store makes the page's own ("imlImages"); writing null clears it.
  BRV_PROPERTY(IBRVImageList*, IBRVImageList*, ImageList)
  BRV_PROPERTY(std::string, const std::string&, Title)
  BRV_PROPERTY(uint32_t, uint32_t, BackColor)
  BRV_PROPERTY(uint32_t, uint32_t, ForeColor)
  BRV_PROPERTY(std::string, const std::string&, Font)
  BRV_PROPERTY(int32_t, int32_t, BorderStyle)
  BRV_PROPERTY(bool, bool, Enabled)
  BRV_PROPERTY(bool, bool, Maximized)
  BRV_PROPERTY(bool, bool, IconCloseHidden)
  BRV_PROPERTY(bool, bool, IconMaxRstHidden)
  BRV_PROPERTY(int32_t, int32_t, TitleStyle)
  BRV_PROPERTY(bool, bool, Redraw)
  BRV_PROPERTY(std::string, const std::string&, MaxButtonToolTip)
  BRV_PROPERTY(std::string, const std::string&, RstButtonToolTip)
  BRV_PROPERTY(std::string, const std::string&, CloseButtonToolTip)
  BRV_PROPERTY(int32_t, int32_t, LeftMargin)
  BRV_PROPERTY(int32_t, int32_t, TopMargin)
  BRV_PROPERTY(int32_t, int32_t, RightMargin)
  BRV_PROPERTY(int32_t, int32_t, BottomMargin)
  BRV_PROPERTY(int32_t, int32_t, VerticalSpacing)
  BRV_PROPERTY(int32_t, int32_t, HorizontalSpacing)
  BRV_PROPERTY(int32_t, int32_t, MenuItemHeight)
  BRV_PROPERTY(bool, bool, Active)
  virtual HRESULT get_Buttons(IBRVButtons** buttons) = 0;
  BRV_PROPERTY(int32_t, int32_t, ButtonsAlignment)
  virtual HRESULT RemoveControls() = 0;
  virtual HRESULT LayoutControls(bool adjustParamsOnly) = 0;
  virtual HRESULT LayoutButtons() = 0;
  virtual HRESULT SetColumnLayout(int32_t labelWeight, int32_t valueWeight, int32_t unitWeight, float tolerance) = 0;
  virtual HRESULT GetHorizontalSpacing(int32_t* value) = 0;
  virtual HRESULT GetVerticalSpacing(int32_t* value) = 0;
  virtual HRESULT GetMenuItemHeight(int32_t* value) = 0;
  virtual HRESULT RemoveToolTip(bool restoreFocus) = 0;
  // A new tool tip under (or above) the item; null when it cannot be made.
  virtual HRESULT DisplayToolTip(const Variant& relatedItem, float estimatedLines, IBRVToolTip** toolTip) = 0;
  virtual HRESULT SetItemFocus(const Variant& selector) = 0;
  virtual HRESULT GetActiveItem(bool acceptMouseHit, int32_t* item) = 0;
  virtual HRESULT SetEventSink(IBRVDisplayEvents* sink) = 0;
};

// The stack's events: the page events 1 to 22 with the page's index in front (key arguments
// are written back into the page's event), then the stack's own.
struct IBRVDisplayStackEvents : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D17}");
  virtual HRESULT ItemGotFocus(int32_t page, int32_t item) = 0;
  virtual HRESULT ItemLostFocus(int32_t page, int32_t item) = 0;
  virtual HRESULT ItemMenuClick(int32_t page, int32_t item, int32_t menuItem) = 0;
  virtual HRESULT ItemKeyDown(int32_t page, int32_t item, int16_t keyCode, int16_t shift) = 0;
  virtual HRESULT ItemKeyPress(int32_t page, int32_t item, int16_t keyAscii) = 0;
  virtual HRESULT ItemKeyUp(int32_t page, int32_t item, int16_t keyCode, int16_t shift) = 0;
  virtual HRESULT ActionLayout(int32_t page, int32_t item) = 0;
  virtual HRESULT ActionClick(int32_t page, int32_t item) = 0;
  virtual HRESULT ParameterLayout(int32_t page, int32_t item) = 0;
  virtual HRESULT ParameterChange(int32_t page, int32_t item) = 0;
  virtual HRESULT ParameterItemCheck(int32_t page, int32_t item, int16_t entry) = 0;
  virtual HRESULT ParameterIcon1Click(int32_t page, int32_t item) = 0;
  virtual HRESULT ParameterIcon2Click(int32_t page, int32_t item) = 0;
  virtual HRESULT ParameterClick(int32_t page, int32_t item) = 0;
  virtual HRESULT ParameterStartEdit(int32_t page, int32_t item) = 0;
  virtual HRESULT ParameterEndEdit(int32_t page, int32_t item, bool changed) = 0;
  virtual HRESULT ParameterStatusChange(int32_t page, int32_t item) = 0;
  virtual HRESULT ButtonLayout(int32_t page, int32_t button) = 0;
  virtual HRESULT ButtonClick(int32_t page, int32_t button) = 0;
  virtual HRESULT KeyDown(int32_t page, int16_t& keyCode, int16_t& shift) = 0;
  virtual HRESULT KeyPress(int32_t page, int16_t& keyAscii) = 0;
  virtual HRESULT KeyUp(int32_t page, int16_t& keyCode, int16_t& shift) = 0;
  virtual HRESULT PageLayout(int32_t page) = 0;
  virtual HRESULT PageActivate(int32_t page) = 0;
  virtual HRESULT PageDeactivate(int32_t page) = 0;
  virtual HRESULT PageClose(int32_t page, bool& cancel) = 0;
};

// The page stack (KvParamControls.BRVDisplayStack): page 1 at the bottom, the top page active.
struct IBRVDisplayStack : IUnknown {
  KV_INTERFACE_ID("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3D18}");
  BRV_PROPERTY(Variant, const Variant&, ExtraData)
  // The page's extender (its object is the IBRVDisplay) by 1-based index or name.
  virtual HRESULT Pages(const Variant& selector, kv::gui::ControlHost** page) = 0;
  virtual HRESULT Count(int32_t* count) = 0;
  BRV_PROPERTY(int32_t, int32_t, LeftIndent)
  BRV_PROPERTY(int32_t, int32_t, TopIndent)
  BRV_PROPERTY(bool, bool, HideDisabledControls)
  // Closes the pages above pageIndex (each may be refused) and activates the new top page.
  virtual HRESULT ActivatePage(int32_t pageIndex) = 0;
  // The new top page, left hidden for the host to fill; null when it cannot be made.
  virtual HRESULT AddPage(const std::string& name, const std::string& title, bool modal,
                          kv::gui::ControlHost** page) = 0;
  BRV_PROPERTY(bool, bool, Enabled)
  BRV_PROPERTY(std::string, const std::string&, Font)
  BRV_PROPERTY(uint32_t, uint32_t, BackColor)
  virtual HRESULT SetEventSink(IBRVDisplayStackEvents* sink) = 0;
};

#undef BRV_PROPERTY

[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVDisplay =
    kv::MakeGuid("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3C09}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_BRVDisplayStack =
    kv::MakeGuid("{5B0C6F21-8E4A-4D3B-9C71-2A6E0F1B3C0A}");
inline constexpr const char* kProgIdBRVDisplay = "KvParamControls.BRVDisplay";
inline constexpr const char* kProgIdBRVDisplayStack = "KvParamControls.BRVDisplayStack";
