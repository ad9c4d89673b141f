/*
 * Gives a test two places to script and read back: the shared world for the controls, and a model
 * object for the description data. The dialog creates the controls itself through the registered
 * classes, so a test reaches them through the world rather than by constructing them. Set up
 * sizes, failures and the hook before the dialog makes the call that reads them.
 */
#pragma once
// Doubles for the display dialog's tests: value controls registered under the ProgIDs the type
// converter names (each a labelled box of scripted size that records its calls), and a
// presentation model that serves one display, its menu and its parameters from tables.

#include <QLabel>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "guixml/testsupport/UnimplementedGuiModel.h"
#include "platform/com/ComServer.h"
#include "platform/gui/WidgetControl.h"
#include "platform/variant/Variant.h"

namespace kv::fparts::test {

class FakeValueCtrl;

// Without a script a control asks for 80 + 100 + 0 = 180 in width and 22 in height.
struct FakeDimension {
  int32_t label = 80, value = 100, unit = 0, height = 22;
};

// What every fake control shares in one test (reset by the fixture).
struct FakeWorld {
  std::map<std::string, FakeDimension> dimensions;  // by variable id
  std::map<std::string, HRESULT> failVariableInfo;  // by variable id
  // Does not own the controls: the constructor appends and the destructor removes, so the order is
  // that of creation.
  std::vector<FakeValueCtrl*> live;
  // Counts constructions and does not fall when a control dies. After three creations and one
  // release it is 3 while live holds 2, which tells a rebuilt control from a kept one.
  int32_t created = 0;
  // Shared by the controls, so it shows the order of calls between them, which the separate calls
  // lists cannot.
  std::vector<std::string> log;  // "<varId>.<call>"
  // Runs inside every recorded call (after it is logged), for controls that call back.
  std::function<void(FakeValueCtrl&, const std::string&)> hook;
  // The pointer carries no reference; it is good for as long as something else keeps the control
  // alive.
  FakeValueCtrl* Live(const std::string& varId) const;  // the newest live control of a variable
};
FakeWorld& World();

// The methods answer in three ways: some record the call, some succeed without a trace, and some
// return E_NOTIMPL. Moving a method into the recording group adds lines to the log and runs the
// hook for it, which can upset tests that compare whole call lists.
class FakeValueCtrl final : public kv::ComObject<FakeValueCtrl, IBaseDisplayCtrl, IWidgetControl> {
public:
  explicit FakeValueCtrl(std::string progId);
  ~FakeValueCtrl() override;

  // progId tells which registered class made the control; varId stays empty until SetVariableInfo.
  std::string progId, varId;
  // Written by SetType and handed back by GetType; zero until then.
  int32_t parType = 0, varType = 0, controlType = 0;
  uint32_t handling = 0;
  // Starts at -1 so that a style of 0 can be told from no style set at all.
  int32_t displayStyle = -1;
  // Set by SetBaseDisplayDlg and not cleared by Disconnect, which just records. It gives hooks a
  // way back into the dialog.
  kv::ComPtr<IBaseDisplayDlg> owner;
  std::vector<std::string> calls;
  // A QPointer because the widget may be deleted by its Qt parent before the control is released.
  QPointer<QLabel> label;

  HRESULT SetVariableInfo(const std::string& id, const std::string&, const std::string&, int32_t, const std::string&,
                          const std::string&, IUnknown*, IUnknown*, IUnknown*, int32_t) override;
  HRESULT GetDimension(int32_t* l, int32_t* v, int32_t* u, int32_t* h) override;
  HRESULT SetLayout(int32_t l, int32_t v, int32_t u) override;
  // Leaves its outputs unwritten, so a caller must check the result before using them.
  HRESULT CalculateLayout(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
  // Neither recorded nor stored, so a test cannot tell from calls or the log whether this was
  // called.
  HRESULT SetLabel(const std::string&) override { return S_OK; }
  HRESULT SetText(const std::string&) override { return S_OK; }
  HRESULT SetState(const Variant&) override { return S_OK; }
  HRESULT GetType(int32_t* p, int32_t* v, int32_t* c) override;
  HRESULT GetSize(int32_t*, int32_t*) override { return E_NOTIMPL; }
  HRESULT SetSize(int32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT SetType(int32_t p, int32_t v, int32_t c) override;
  HRESULT Disconnect() override { return Record("Disconnect"); }
  HRESULT SetUnit(const std::string&) override { return S_OK; }
  HRESULT EnableObservers(int32_t status) override { return Record("EnableObservers(" + std::to_string(status) + ")"); }
  HRESULT SetDDMenuID(IUnknown*, const std::string& menu, int32_t) override {
    return Record("SetDDMenuID(" + menu + ")");
  }
  HRESULT SetIsDeviceStatus(int32_t) override { return S_OK; }
  HRESULT Display() override { return S_OK; }
  HRESULT SetCmdHandler(kv::gui::FrameCommandSink*) override { return Record("SetCmdHandler"); }
  HRESULT OnLanguageIDChange(IUnknown*) override { return Record("OnLanguageIDChange"); }
  HRESULT SetHandlingType(const Variant& v) override;
  // Reports 0 whatever SetIsDeviceStatus was given, since that method drops its argument.
  HRESULT GetIsDeviceStatus(int32_t* v) override {
    *v = 0;
    return S_OK;
  }
  HRESULT SetBaseDisplayDlg(IUnknown* dlg) override;
  HRESULT SetFormat(const std::string&) override { return S_OK; }
  HRESULT SetLabelRef(const std::string&) override { return S_OK; }
  HRESULT SetHandlingByDisplay() override { return Record("SetHandlingByDisplay"); }
  HRESULT SetDisplayConfirmation(bool c) override {
    // The flag is written as a digit: true gives "SetDisplayConfirmation(1)".
    return Record(std::string("SetDisplayConfirmation(") + (c ? "1" : "0") + ")");
  }
  HRESULT GetPossibleCursorWindow(QWidget**) override { return E_NOTIMPL; }
  HRESULT SetDisplayStyle(int32_t style) override;
  // Only the fact of the call is recorded; the font values are dropped.
  HRESULT SetFontInfo(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
                      const Variant&) override {
    return Record("SetFontInfo");
  }
  HRESULT OnConnectionStatusChange(const std::string& bus, int32_t s) override {
    return Record("OnConnectionStatusChange(" + bus + "," + std::to_string(s) + ")");
  }
  HRESULT SetFunctionID(int32_t id) override { return Record("SetFunctionID(" + std::to_string(id) + ")"); }
  HRESULT SetValidity(int32_t) override { return S_OK; }
  HRESULT SetTransparentObserver(int32_t, const Variant&) override { return S_OK; }
  HRESULT SetModuleID(const std::string& m) override { return Record("SetModuleID(" + m + ")"); }
  HRESULT LockGUI() override { return Record("LockGUI"); }
  HRESULT UnlockGUI() override { return Record("UnlockGUI"); }

  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

private:
  // Private, but reached by a test through the hook and the two call lists.
  HRESULT Record(const std::string& call);
};

// The fake controls under the converter's ProgIDs.
std::vector<kv::ComClassInfo> FakeControlClasses();

// One line of the display served by GetDisplayItems. The id alone is enough: DisplayRow("a") has
// parameter type 2, style 1 and an empty label reference.
struct DisplayRow {
  DisplayRow(std::string id, int32_t parType = 2, int32_t style = 1, std::string labelRef = {})
      : id(std::move(id)), parType(parType), style(style), labelRef(std::move(labelRef)) {}
  std::string id;
  int32_t parType;
  int32_t style;
  std::string labelRef;
};

// The base class stands in for the rest of the model interface. The tables are public and are read
// at the time of each call, so a test can change them between two calls. Module, menu and display
// names are logged but do not choose the answer.
class DisplayModel final : public kv::guixml::test::UnimplementedGuiModel<DisplayModel> {
public:
  using Text = kv::guixml::Text;
  using OptText = kv::guixml::OptText;
  // Keyed by feature name alone, so a feature has the same value for any module.
  std::map<std::string, std::string> features;
  std::vector<std::pair<std::string, std::string>> menuItems;  // (item id, display reference)
  std::map<std::string, kv::guixml::ItemType> itemTypes;       // default ITEM_VARIABLE
  // Served in this order, one table row per entry, for any display asked for.
  std::vector<DisplayRow> rows;
  std::map<std::string, std::pair<kv::guixml::VarType, kv::guixml::HandlingType>> parameters;
  // Returned by GetDisplayItems next to the rows, as a property of the whole display.
  int32_t rwCondition = 0;
  std::map<std::string, HRESULT> fail;  // by member name
  // Holds the member with its arguments, for example "GetMenuItems(m,n)", including calls that
  // were scripted to fail.
  std::vector<std::string> calls;

  HRESULT GetModuleFeature(const Text& module, const Text& name, OptText* value) override;
  HRESULT GetMenuItems(const Text& module, const Text& menu, Variant* items) override;
  HRESULT GetItemInfo(const Text& module, const Text& menu, const Text& item, Text* label, int32_t* conditional,
                      int32_t* icon, Text* display, kv::guixml::ItemType* type) override;
  HRESULT GetDisplayItems(const Text& module, const Text& display, Text* imagePath, Variant* items,
                          int32_t* rwroCond) override;
  HRESULT GetParameterType(const Text& id, kv::guixml::ParType, kv::guixml::VarType* type,
                           kv::guixml::HandlingType* handling) override;

private:
  HRESULT Log(const std::string& member, const std::string& arguments);
};

// A menu-items-ext value: rows of (item id, flags, kind).
Variant MenuItemsExt(const std::vector<std::tuple<std::string, int32_t, int32_t>>& rows);

}  // namespace kv::fparts::test
