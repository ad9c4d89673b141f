/*
 * Test and fields meet in one process-wide script: a test fills it, the fields read it when they
 * are asked, and they count themselves in it. A field finds its entries by the variable id that
 * SetVariableInfo stored, so that call has to come before GetDimension or EnableObservers for a
 * scripted answer to apply. What the caller did is read back afterwards from the field's call
 * list, layout and owner.
 */
#pragma once
// A field control for the header's tests, hosted by the ProgIDs of the static display control and
// the module control: it records every call it gets ("SetState(13)"), answers the dimension the
// script gives its variable, and refuses what the script makes it refuse. HeaderFieldClasses()
// makes it creatable under both ProgIDs while the object lives.

#include <QLabel>
#include <QPointer>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "displaycontrols/module/CModuleCtrl.h"
#include "displaycontrols/static/CStaticDisplayCtrl.h"
#include "platform/gui/InProcessClasses.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/variant/Variant.h"

namespace kv::fparts::test {

struct FieldDimension {
  int32_t label = 60, value = 80, unit = 0, height = 20;
};

// Holds both the test's settings and the fields' counters. Nothing here resets it, so entries
// carry over to the next test in the same process unless that test assigns a fresh one. Assigning
// it while a field still lives sets alive to 0, and that field's destructor then takes it to -1.
struct FieldScript {
  std::map<std::string, FieldDimension> dimensions;  // by variable; others get the default
  std::set<std::string> refuseVariableInfo;          // SetVariableInfo fails for these variables
  std::set<std::string> refuseObservers;             // EnableObservers answers S_FALSE for these
  // created only grows, while alive falls with each destructor, so alive back at its starting
  // value shows that no field was leaked.
  int32_t created = 0, alive = 0;
};
// A static inside an inline function is one object for all translation units, made on first use.
inline FieldScript& Fields() {
  static FieldScript script;
  return script;
}

class RecordingField final
    : public kv::ComObject<RecordingField, IBaseDisplayCtrl, kv::display::IStaticDisplayCtrl, IWidgetControl> {
public:
  RecordingField() : widget_(new QLabel) {
    ++Fields().created;
    ++Fields().alive;
    widget_->setFrameStyle(QFrame::Box);
  }
  ~RecordingField() override {
    --Fields().alive;
    // The QPointer is null here if a Qt parent has already deleted the label, so no dangling
    // pointer is passed on.
    kv::gui::DisposeWidget(widget_.data());
  }

  std::vector<std::string> calls;
  std::string varId;
  kv::ComPtr<IUnknown> owner;  // what SetInHeader or SetBaseDisplayDlg gave

  // Calls whose name starts with prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    // The match is on plain text from position 0: "SetState" also finds "SetStatePosition(1)",
    // while "SetState(" finds only the state calls.
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  // IStaticDisplayCtrl
  HRESULT SetStatePosition(int32_t p) override { return Add("SetStatePosition(" + std::to_string(p) + ")"); }
  HRESULT ModifyStyleStatic(int32_t add, int32_t remove, int32_t) override {
    return Add("ModifyStyleStatic(" + std::to_string(add) + "," + std::to_string(remove) + ")");
  }
  HRESULT SetInHeader(int32_t inHeader, IUnknown* header) override {
    owner = header;
    return Add("SetInHeader(" + std::to_string(inHeader) + ")");
  }
  HRESULT SetStatusVarRef(const std::string& ref) override { return Add("SetStatusVarRef(" + ref + ")"); }

  // IBaseDisplayCtrl
  HRESULT SetVariableInfo(const std::string& id, const std::string& labelRef, const std::string& legend, int32_t,
                          const std::string&, const std::string&, IUnknown*, IUnknown*, IUnknown*,
                          int32_t status) override {
    // Stored before the refusal below, so a refused field still knows its id and has the call on
    // record.
    varId = id;
    widget_->setText(QString::fromStdString(id));
    Note("SetVariableInfo(" + id + "," + labelRef + "," + legend + "," + std::to_string(status) + ")");
    return Fields().refuseVariableInfo.count(id) ? E_FAIL : S_OK;
  }
  HRESULT GetDimension(int32_t* l, int32_t* v, int32_t* u, int32_t* d) override {
    // Looked up anew on each call, so a script changed later counts from the next GetDimension.
    const auto it = Fields().dimensions.find(varId);
    const FieldDimension dim = it == Fields().dimensions.end() ? FieldDimension{} : it->second;
    *l = dim.label;
    *v = dim.value;
    *u = dim.unit;
    *d = dim.height;
    return S_OK;
  }
  // Kept apart from the call list: only the latest widths remain, in the order label, value, unit.
  HRESULT SetLayout(int32_t l, int32_t v, int32_t u) override {
    layout = {l, v, u};
    return S_OK;
  }
  // Empty until the first SetLayout, so check its size before indexing.
  std::vector<int32_t> layout;
  // The out parameters stay as the caller set them, although the answer is S_OK.
  HRESULT CalculateLayout(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*) override { return S_OK; }
  HRESULT SetLabel(const std::string&) override { return S_OK; }
  HRESULT SetText(const std::string&) override { return S_OK; }
  HRESULT SetState(const Variant& v) override { return Add("SetState(" + std::to_string(v.I4()) + ")"); }
  HRESULT GetType(int32_t*, int32_t*, int32_t*) override { return S_OK; }
  HRESULT GetSize(int32_t*, int32_t*) override { return S_OK; }
  HRESULT SetSize(int32_t, int32_t) override { return S_OK; }
  HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) override {
    return Add("SetType(" + std::to_string(parType) + "," + std::to_string(varType) + "," +
               std::to_string(controlType) + ")");
  }
  HRESULT Disconnect() override {
    // Releases the owner; if the owner also holds this field, the two would otherwise keep each
    // other alive.
    owner = nullptr;
    return Add("Disconnect");
  }
  HRESULT SetUnit(const std::string&) override { return S_OK; }
  HRESULT EnableObservers(int32_t status) override {
    Note("EnableObservers(" + std::to_string(status) + ")");
    // S_FALSE is a success code: SUCCEEDED() accepts it, and only a comparison with S_OK notices
    // the refusal.
    return Fields().refuseObservers.count(varId) ? S_FALSE : S_OK;
  }
  HRESULT SetDDMenuID(IUnknown*, const std::string&, int32_t) override { return S_OK; }
  HRESULT SetIsDeviceStatus(int32_t v) override { return Add("SetIsDeviceStatus(" + std::to_string(v) + ")"); }
  HRESULT Display() override { return S_OK; }
  HRESULT SetCmdHandler(kv::gui::FrameCommandSink*) override { return S_OK; }
  HRESULT OnLanguageIDChange(IUnknown* model) override {
    return Add(std::string("OnLanguageIDChange(") + (model ? "model" : "null") + ")");
  }
  HRESULT SetHandlingType(const Variant&) override { return S_OK; }
  HRESULT GetIsDeviceStatus(int32_t*) override { return S_OK; }
  HRESULT SetBaseDisplayDlg(IUnknown* dlg) override {
    // Shares the member with SetInHeader, so the later of the two calls wins.
    owner = dlg;
    return Add("SetBaseDisplayDlg");
  }
  HRESULT SetFormat(const std::string&) override { return S_OK; }
  HRESULT SetLabelRef(const std::string&) override { return S_OK; }
  HRESULT SetHandlingByDisplay() override { return S_OK; }
  HRESULT SetDisplayConfirmation(bool) override { return S_OK; }
  HRESULT GetPossibleCursorWindow(QWidget**) override { return S_OK; }
  HRESULT SetDisplayStyle(int32_t) override { return S_OK; }
  HRESULT SetFontInfo(const Variant& name, const Variant&, const Variant&, const Variant& height, const Variant& weight,
                      const Variant&, const Variant&) override {
    // An empty name with height 13 and weight 700 is recorded as "SetFontInfo(1,13,700)"; the
    // other arguments are dropped.
    return Add("SetFontInfo(" + std::to_string(name.IsEmpty()) + "," + std::to_string(height.I4()) + "," +
               std::to_string(weight.I4()) + ")");
  }
  HRESULT OnConnectionStatusChange(const std::string&, int32_t) override { return S_OK; }
  HRESULT SetFunctionID(int32_t id) override { return Add("SetFunctionID(" + std::to_string(id) + ")"); }
  HRESULT SetValidity(int32_t) override { return S_OK; }
  HRESULT SetTransparentObserver(int32_t, const Variant&) override { return S_OK; }
  HRESULT SetModuleID(const std::string& id) override { return Add("SetModuleID(" + id + ")"); }
  HRESULT LockGUI() override { return Add("LockGUI"); }
  HRESULT UnlockGUI() override { return Add("UnlockGUI"); }

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override {
    *widget = widget_;
    return S_OK;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

private:
  void Note(std::string call) { calls.push_back(std::move(call)); }
  // For methods that always succeed; those that can refuse call Note and choose their own result.
  HRESULT Add(std::string call) {
    Note(std::move(call));
    return S_OK;
  }
  QPointer<QLabel> widget_;
};

// Both entries use the same factory under different class ids, so a field cannot tell which ProgID
// made it.
inline const kv::ComClassInfo kHeaderFieldClasses[] = {
    {kv::MakeGuid("{3f0c2a71-8d4e-4b5a-9c61-2e7d8f9a0b14}"),
     "ORVGui.StaticDisplayCtrl.1",
     kv::display::kStaticDisplayCtrlProgId,
     "Recording field",
     &kv::CreateComInstance<RecordingField>,
     {}},
    {kv::MakeGuid("{3f0c2a71-8d4e-4b5a-9c61-2e7d8f9a0b15}"),
     "ORVGui.ModuleCtrl.1",
     kv::display::kModuleCtrlProgId,
     "Recording module field",
     &kv::CreateComInstance<RecordingField>,
     {}},
};

}  // namespace kv::fparts::test
