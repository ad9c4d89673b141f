/*
 * Gives the tests of the parameter controls their recording sinks and their host. Each handler of
 * a sink turns its arguments into a short text, appends it to a list and returns S_OK, so a test
 * can compare a whole run of events, order included, and empty the list with Take between steps.
 * The edit, page and stack sinks can also run a hook inside an event. ParamControlsRig sets up the
 * loop, the host window and the control collection in the order they depend on each other, and
 * takes them down in reverse.
 */
#pragma once
// Test doubles of the parameter controls (target KvParamControlsTestSupport): event sinks that
// record what a row or an action button raised, and a rig that makes the library's classes
// creatable in process, runs a virtual-clock loop and hosts controls in a shown window.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/Module.h"
#include "paramcontrols/PageControls.h"
#include "platform/com/Persist.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace kv::brv::test {

// Records each event as text: "Change", "ItemCheck(2)", "EndEdit(1)", "KeyDown(121,1)", ...
class RecordingEditEvents final : public kv::ComObject<RecordingEditEvents, IBRVEditEvents> {
public:
  // Events without arguments are recorded here by the bare name, unlike in the page and stack
  // sinks, which write "Click()". Expected lists must follow the sink in use.
  HRESULT Change() override { return Add("Change"); }
  HRESULT ItemCheck(int16_t item) override { return Add("ItemCheck(" + std::to_string(item) + ")"); }
  HRESULT BackgroundClick() override { return Add("BackgroundClick"); }
  HRESULT LabelClick() override { return Add("LabelClick"); }
  HRESULT UnitClick() override { return Add("UnitClick"); }
  HRESULT Icon1Click() override { return Add("Icon1Click"); }
  HRESULT Icon2Click() override { return Add("Icon2Click"); }
  HRESULT MenuClick(int16_t index) override { return Add("MenuClick(" + std::to_string(index) + ")"); }
  HRESULT Click() override { return Add("Click"); }
  HRESULT StartEdit() override { return Add("StartEdit"); }
  // The flag is written as a digit: an edit that changed something gives "EndEdit(1)", one that
  // did not gives "EndEdit(0)".
  HRESULT EndEdit(bool changed) override { return Add(std::string("EndEdit(") + (changed ? "1" : "0") + ")"); }
  HRESULT KeyDown(int16_t code, int16_t shift) override {
    return Add("KeyDown(" + std::to_string(code) + "," + std::to_string(shift) + ")");
  }
  HRESULT KeyPress(int16_t ascii) override { return Add("KeyPress(" + std::to_string(ascii) + ")"); }
  HRESULT KeyUp(int16_t code, int16_t shift) override {
    return Add("KeyUp(" + std::to_string(code) + "," + std::to_string(shift) + ")");
  }
  HRESULT StatusChange() override { return Add("StatusChange"); }

  // The events recorded so far, then forgotten.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
  std::vector<std::string> events;
  // Runs inside every event, after it is recorded (a host reacting in its handler).
  std::function<void(const std::string&)> onEvent;

private:
  // The text is copied into the list because the hook still needs it afterwards. The hook thus
  // gets a string that stays valid even if it calls Take or causes further events, both of which
  // change the list. An unset hook is skipped, as calling an empty std::function would throw.
  HRESULT Add(std::string e) {
    events.push_back(e);
    if (onEvent) onEvent(e);
    return S_OK;
  }
};

// Does for menu items what the edit sink does for rows, but without a hook, so a test can only
// look at the events afterwards.
class RecordingMenuItemEvents final : public kv::ComObject<RecordingMenuItemEvents, IBRVMenuItemEvents> {
public:
  HRESULT Click() override { return Add("Click"); }
  HRESULT MenuClick(int16_t index) override { return Add("MenuClick(" + std::to_string(index) + ")"); }
  HRESULT KeyDown(int16_t code, int16_t shift) override {
    return Add("KeyDown(" + std::to_string(code) + "," + std::to_string(shift) + ")");
  }
  HRESULT KeyPress(int16_t ascii) override { return Add("KeyPress(" + std::to_string(ascii) + ")"); }
  HRESULT KeyUp(int16_t code, int16_t shift) override {
    return Add("KeyUp(" + std::to_string(code) + "," + std::to_string(shift) + ")");
  }
  std::vector<std::string> Take() { return std::exchange(events, {}); }
  std::vector<std::string> events;

private:
  HRESULT Add(std::string e) {
    // Nothing reads the text after this, so it can be moved into the list instead of copied.
    events.push_back(std::move(e));
    return S_OK;
  }
};

// Builds the text the page and stack sinks record, with commas between the arguments and no
// blanks: "KeyDown" with 27 and 0 becomes "KeyDown(27,0)". An empty list still gets its brackets,
// as in "Click()". The 16-bit key codes widen to int32_t without loss.
inline std::string EventText(const std::string& name, std::initializer_list<int32_t> args) {
  std::string s = name + "(";
  bool first = true;
  for (const int32_t a : args) {
    if (!first) s += ',';
    s += std::to_string(a);
    first = false;
  }
  return s + ")";
}

// Records a page's events as text: "ParameterLayout(1)", "KeyDown(27,0)", "Click()", ...
class RecordingDisplayEvents final : public kv::ComObject<RecordingDisplayEvents, IBRVDisplayEvents> {
public:
  HRESULT ItemGotFocus(int32_t i) override { return Add("ItemGotFocus", {i}); }
  HRESULT ItemLostFocus(int32_t i) override { return Add("ItemLostFocus", {i}); }
  HRESULT ItemMenuClick(int32_t i, int32_t m) override { return Add("ItemMenuClick", {i, m}); }
  // The first argument of the handlers that have an index is written first, so events of different
  // rows can be told apart in one list.
  HRESULT ItemKeyDown(int32_t i, int16_t c, int16_t s) override { return Add("ItemKeyDown", {i, c, s}); }
  HRESULT ItemKeyPress(int32_t i, int16_t a) override { return Add("ItemKeyPress", {i, a}); }
  HRESULT ItemKeyUp(int32_t i, int16_t c, int16_t s) override { return Add("ItemKeyUp", {i, c, s}); }
  HRESULT ActionLayout(int32_t i) override { return Add("ActionLayout", {i}); }
  HRESULT ActionClick(int32_t i) override { return Add("ActionClick", {i}); }
  HRESULT ParameterLayout(int32_t i) override { return Add("ParameterLayout", {i}); }
  HRESULT ParameterChange(int32_t i) override { return Add("ParameterChange", {i}); }
  HRESULT ParameterItemCheck(int32_t i, int16_t e) override { return Add("ParameterItemCheck", {i, e}); }
  HRESULT ParameterIcon1Click(int32_t i) override { return Add("ParameterIcon1Click", {i}); }
  HRESULT ParameterIcon2Click(int32_t i) override { return Add("ParameterIcon2Click", {i}); }
  HRESULT ParameterClick(int32_t i) override { return Add("ParameterClick", {i}); }
  HRESULT ParameterStartEdit(int32_t i) override { return Add("ParameterStartEdit", {i}); }
  // The bool becomes 1 or 0, so the text has the same form as the edit sink's EndEdit.
  HRESULT ParameterEndEdit(int32_t i, bool c) override { return Add("ParameterEndEdit", {i, c ? 1 : 0}); }
  HRESULT ParameterStatusChange(int32_t i) override { return Add("ParameterStatusChange", {i}); }
  HRESULT ButtonLayout(int32_t b) override { return Add("ButtonLayout", {b}); }
  HRESULT ButtonClick(int32_t b) override { return Add("ButtonClick", {b}); }
  // The codes come by reference, so a handler could change them; this sink records them and leaves
  // them as they are, like a host that lets keys through.
  HRESULT KeyDown(int16_t& c, int16_t& s) override { return Add("KeyDown", {c, s}); }
  HRESULT KeyPress(int16_t& a) override { return Add("KeyPress", {a}); }
  HRESULT KeyUp(int16_t& c, int16_t& s) override { return Add("KeyUp", {c, s}); }
  HRESULT Click() override { return Add("Click", {}); }
  HRESULT DisplayClose() override { return Add("DisplayClose", {}); }
  HRESULT DisplayRestore() override { return Add("DisplayRestore", {}); }
  HRESULT DisplayMaximize() override { return Add("DisplayMaximize", {}); }

  // Moves the list out and leaves an empty one, so the next call returns just what happened in
  // between. Calling it after the setup drops the events the setup caused.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
  std::vector<std::string> events;
  std::function<void(const std::string&)> onEvent;

private:
  // Records first and runs the hook second, so a hook that looks at the list already finds the
  // event it is reacting to.
  void Note(const std::string& name, std::initializer_list<int32_t> args) {
    events.push_back(EventText(name, args));
    if (onEvent) onEvent(events.back());
  }
  // Covers the handlers that have nothing to answer: record, then report success.
  HRESULT Add(const std::string& name, std::initializer_list<int32_t> args) {
    Note(name, args);
    return S_OK;
  }
};

// Records a stack's events; the host's answers are scripted: pages whose close it refuses, and
// a key code it writes back.
class RecordingStackEvents final : public kv::ComObject<RecordingStackEvents, IBRVDisplayStackEvents> {
public:
  // These handlers match those of the page sink with one more argument in front, which is also
  // recorded first: ItemGotFocus with 1 and 4 becomes "ItemGotFocus(1,4)".
  HRESULT ItemGotFocus(int32_t p, int32_t i) override { return Add("ItemGotFocus", {p, i}); }
  HRESULT ItemLostFocus(int32_t p, int32_t i) override { return Add("ItemLostFocus", {p, i}); }
  HRESULT ItemMenuClick(int32_t p, int32_t i, int32_t m) override { return Add("ItemMenuClick", {p, i, m}); }
  HRESULT ItemKeyDown(int32_t p, int32_t i, int16_t c, int16_t s) override { return Add("ItemKeyDown", {p, i, c, s}); }
  HRESULT ItemKeyPress(int32_t p, int32_t i, int16_t a) override { return Add("ItemKeyPress", {p, i, a}); }
  HRESULT ItemKeyUp(int32_t p, int32_t i, int16_t c, int16_t s) override { return Add("ItemKeyUp", {p, i, c, s}); }
  HRESULT ActionLayout(int32_t p, int32_t i) override { return Add("ActionLayout", {p, i}); }
  HRESULT ActionClick(int32_t p, int32_t i) override { return Add("ActionClick", {p, i}); }
  HRESULT ParameterLayout(int32_t p, int32_t i) override { return Add("ParameterLayout", {p, i}); }
  HRESULT ParameterChange(int32_t p, int32_t i) override { return Add("ParameterChange", {p, i}); }
  HRESULT ParameterItemCheck(int32_t p, int32_t i, int16_t e) override { return Add("ParameterItemCheck", {p, i, e}); }
  HRESULT ParameterIcon1Click(int32_t p, int32_t i) override { return Add("ParameterIcon1Click", {p, i}); }
  HRESULT ParameterIcon2Click(int32_t p, int32_t i) override { return Add("ParameterIcon2Click", {p, i}); }
  HRESULT ParameterClick(int32_t p, int32_t i) override { return Add("ParameterClick", {p, i}); }
  HRESULT ParameterStartEdit(int32_t p, int32_t i) override { return Add("ParameterStartEdit", {p, i}); }
  HRESULT ParameterEndEdit(int32_t p, int32_t i, bool c) override { return Add("ParameterEndEdit", {p, i, c ? 1 : 0}); }
  HRESULT ParameterStatusChange(int32_t p, int32_t i) override { return Add("ParameterStatusChange", {p, i}); }
  HRESULT ButtonLayout(int32_t p, int32_t b) override { return Add("ButtonLayout", {p, b}); }
  HRESULT ButtonClick(int32_t p, int32_t b) override { return Add("ButtonClick", {p, b}); }
  HRESULT KeyDown(int32_t p, int16_t& c, int16_t& s) override {
    // The code is recorded before it is replaced, so the list shows what the stack sent and not
    // what the host answered.
    Note("KeyDown", {p, c, s});
    // Writes through the reference, which is how the answer reaches the caller; the shift state is
    // left alone.
    if (rewriteKey) c = *rewriteKey;
    return S_OK;
  }
  HRESULT KeyPress(int32_t p, int16_t& a) override {
    Note("KeyPress", {p, a});
    // Uses the same scripted value as KeyDown, so while it is set both events of a keystroke are
    // rewritten to the same number.
    if (rewriteKey) a = *rewriteKey;
    return S_OK;
  }
  // Unlike the other two key events, this one is recorded without a rewrite.
  HRESULT KeyUp(int32_t p, int16_t& c, int16_t& s) override { return Add("KeyUp", {p, c, s}); }
  HRESULT PageLayout(int32_t p) override { return Add("PageLayout", {p}); }
  HRESULT PageActivate(int32_t p) override { return Add("PageActivate", {p}); }
  HRESULT PageDeactivate(int32_t p) override { return Add("PageDeactivate", {p}); }
  HRESULT PageClose(int32_t p, bool& cancel) override {
    // The attempt is recorded whether or not it is refused, so a test can tell a refused close
    // from one that was not asked for.
    Note("PageClose", {p});
    // The answer is written in both cases and replaces whatever value cancel came in with. With
    // refuseClose holding 2, closing 2 sets it to true and closing 1 sets it to false.
    cancel = refuseClose.count(p) > 0;
    return S_OK;
  }

  std::vector<std::string> Take() { return std::exchange(events, {}); }
  std::vector<std::string> events;
  // Page numbers as they arrive in PageClose. The set starts empty, so closes go through until a
  // test adds a number, and a number stays refused until it is taken out.
  std::set<int32_t> refuseClose;
  // Without a value the codes pass unchanged; 0 is a value like any other and is written back. It
  // is not used up, so it applies to each key until a test resets it.
  std::optional<int16_t> rewriteKey;
  // Runs before KeyDown, KeyPress and PageClose write their answers, so a hook may still change
  // rewriteKey or refuseClose for the very event it is told about.
  std::function<void(const std::string&)> onEvent;

private:
  // Kept apart from Add for the handlers that have to write an answer between recording the event
  // and returning.
  void Note(const std::string& name, std::initializer_list<int32_t> args) {
    events.push_back(EventText(name, args));
    if (onEvent) onEvent(events.back());
  }
  HRESULT Add(const std::string& name, std::initializer_list<int32_t> args) {
    Note(name, args);
    return S_OK;
  }
};

// A button of another implementation, as a caller may hand one to a page's button collection.
class ForeignButton final : public kv::ComObject<ForeignButton, IBRVButton> {
public:
  // Like the other members here, this fails with E_NOTIMPL and leaves the output as it was. Code
  // that is handed such a button must check results and cannot count on the library's own button
  // class behind the interface.
  HRESULT get_Tag(Variant*) override { return E_NOTIMPL; }
  HRESULT put_Tag(const Variant&) override { return E_NOTIMPL; }
  HRESULT get_AutoFireDelay(int32_t*) override { return E_NOTIMPL; }
  HRESULT put_AutoFireDelay(int32_t) override { return E_NOTIMPL; }
  HRESULT get_MinWidth(int32_t*) override { return E_NOTIMPL; }
  HRESULT put_MinWidth(int32_t) override { return E_NOTIMPL; }
  HRESULT get_StdWidth(int32_t*) override { return E_NOTIMPL; }
  HRESULT put_StdWidth(int32_t) override { return E_NOTIMPL; }
  HRESULT Callback(const Variant&) override { return E_NOTIMPL; }
  HRESULT get_Control(QPushButton** button) override {
    // The output is set to null even though the call fails, so a caller that looks at the pointer
    // finds no button instead of a leftover value. The output pointer itself may be null.
    if (button) *button = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetDefaultLayout(const std::string&) override { return E_NOTIMPL; }
};

// The library's classes creatable by ProgID, a virtual loop made current, and a shown host
// window whose control collection adds the controls.
class ParamControlsRig {
public:
  // Members are built in the order of their declaration, not of this list: loop comes first, so it
  // already exists when current_ makes it the current one. By the time the body runs, the classes
  // can be created and the loop is current.
  ParamControlsRig() : classes_(ParamControlClasses()), current_(loop) {
    host.setGeometry(0, 0, 640, 200);
    // The host is shown before it gets controls, since a Qt child widget is not visible until its
    // ancestors are.
    host.show();
    controls = std::make_unique<kv::gui::ControlCollection>(&host, &loop);
    // The names arrive as views and are copied into a string, so an entry stays valid after the
    // notification. The handler keeps a pointer to the rig, which therefore must stay at its
    // address; the class can be neither copied nor moved.
    controls->SetPropertyChangedHandler([this](std::string_view control, std::string_view property) {
      changes.push_back(std::string(control) + "." + std::string(property));
    });
  }
  ~ParamControlsRig() {
    // The controls go first, while host window, loop and class registration are still there. Calls
    // they left pending then run on the loop, and widgets marked for later deletion are freed
    // last. Left to the member destructors alone, this pending work would not be carried out here.
    controls.reset();
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }

  // Adds a control (new instance when initNew), shown at the given place.
  kv::gui::ControlHost* Add(const char* progId, const char* name, QRect place = QRect(0, 0, 400, 24),
                            bool initNew = true) {
    kv::gui::ControlHost* h = controls->Add(progId, name);
    // A control that could not be added comes back as null, so tests should assert on the result
    // before using it.
    if (!h) return nullptr;
    // InitNew comes before the control is placed and shown, so it is initialised by its first
    // show. It is skipped when initNew is false or the control lacks IPersistPropertyBag, and its
    // result is dropped on purpose.
    if (auto persist = h->As<IPersistPropertyBag>(); initNew && persist) (void)persist->InitNew();
    h->Move(place.x(), place.y(), place.width(), place.height());
    h->SetVisible(true);
    return h;
  }
  // Sets the ambient user mode of every control (false: a designer hosts them).
  void SetUserMode(bool on) {
    // Starts from a new set of properties, so a call also puts the other ambient values back to
    // their defaults.
    kv::gui::AmbientProperties a;
    a.userMode = on;
    controls->SetAmbient(a);
  }

  // Declared first, so it outlives the controls, which hold its address, and current_, which
  // refers to it. Posted calls wait until a test runs the loop.
  kv::VirtualLoop loop;
  QWidget host;
  // Held by pointer so that the destructor can end the controls before it runs the loop one last
  // time.
  std::unique_ptr<kv::gui::ControlCollection> controls;
  std::vector<std::string> changes;  // "control.Property" of every change note

private:
  kv::gui::test::InProcessClasses classes_;
  // Declared last and so destroyed first among the members; the loop stays current through the
  // whole body of the destructor, where the final RunPending needs it.
  kv::ScopedCurrentLoop current_;
};

}  // namespace kv::brv::test
