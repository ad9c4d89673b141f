#pragma once
// Test doubles of the parameter controls (target KvParamControlsTestSupport): event sinks that
// record what a row or an action button raised, and a rig that makes the library's classes
// creatable in process, runs a virtual-clock loop and hosts controls in a shown window.

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/Module.h"
#include "platform/com/Persist.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/loop/MessageLoop.h"

namespace kv::brv::test {

// Records each event as text: "Change", "ItemCheck(2)", "EndEdit(1)", "KeyDown(121,1)", ...
class RecordingEditEvents final : public kv::ComObject<RecordingEditEvents, IBRVEditEvents> {
public:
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
  HRESULT Add(std::string e) {
    events.push_back(e);
    if (onEvent) onEvent(e);
    return S_OK;
  }
};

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
    events.push_back(std::move(e));
    return S_OK;
  }
};

// The library's classes creatable by ProgID, a virtual loop made current, and a shown host
// window whose control collection adds the controls.
class ParamControlsRig {
public:
  ParamControlsRig() : classes_(ParamControlClasses()), current_(loop) {
    host.setGeometry(0, 0, 640, 200);
    host.show();
    controls = std::make_unique<kv::gui::ControlCollection>(&host, &loop);
    controls->SetPropertyChangedHandler([this](std::string_view control, std::string_view property) {
      changes.push_back(std::string(control) + "." + std::string(property));
    });
  }
  ~ParamControlsRig() {
    controls.reset();
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }

  // Adds a control (new instance when initNew), shown at the given place.
  kv::gui::ControlHost* Add(const char* progId, const char* name, QRect place = QRect(0, 0, 400, 24),
                            bool initNew = true) {
    kv::gui::ControlHost* h = controls->Add(progId, name);
    if (!h) return nullptr;
    if (auto persist = h->As<IPersistPropertyBag>(); initNew && persist) (void)persist->InitNew();
    h->Move(place.x(), place.y(), place.width(), place.height());
    h->SetVisible(true);
    return h;
  }
  // Sets the ambient user mode of every control (false: a designer hosts them).
  void SetUserMode(bool on) {
    kv::gui::AmbientProperties a;
    a.userMode = on;
    controls->SetAmbient(a);
  }

  kv::VirtualLoop loop;
  QWidget host;
  std::unique_ptr<kv::gui::ControlCollection> controls;
  std::vector<std::string> changes;  // "control.Property" of every change note

private:
  kv::gui::test::InProcessClasses classes_;
  kv::ScopedCurrentLoop current_;
};

}  // namespace kv::brv::test
