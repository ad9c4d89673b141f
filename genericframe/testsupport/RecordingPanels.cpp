/*
 * Records the calls a panel manager makes and answers them from public fields or with fixed
 * values. A recorded call becomes one text line whose prefix (Window, Menu, Tool, Display, Navbar)
 * names the panel it was meant for, since one object plays all of them. The display methods also
 * keep a small model: CreateDisplay adds an id, ActivateDisplay accepts only an id that was added,
 * and DestroyDisplay takes it out again. ClientSize and DisplayWindow are plain queries here and
 * leave no line in the log.
 */
#include "genericframe/testsupport/RecordingPanels.h"

#include <algorithm>

#include "platform/variant/Variant.h"

namespace kv::gftest {

namespace {
// Keeps flags short in the log, so Place with the menu bar on and a height of 24 gives
// "Window.Place(menu=1,navbar=24)". Tests compare this text, so a change here alters many expected
// lines.
std::string Bit(bool on) { return on ? "1" : "0"; }
}  // namespace

// Writes through both pointers unchecked, so they must not be null.
bool RecordingPanels::ClientSize(int32_t* width, int32_t* height) const {
  *width = clientWidth;
  *height = clientHeight;
  return true;
}

// The log line leaves out the layout itself; a test reads it from placed, which holds only the
// latest one.
void RecordingPanels::Place(const kv::gframe::PanelLayout& layout, bool menuBarEnabled, int32_t navbarHeight) {
  placed = layout;
  Log("Window.Place(menu=" + Bit(menuBarEnabled) + ",navbar=" + std::to_string(navbarHeight) + ")");
}

void RecordingPanels::ShowTreePane(bool shown) {
  treePane = shown;
  Log("Window.ShowTreePane(" + Bit(shown) + ")");
}

void RecordingPanels::SetDisconnected(bool value, bool treeShown) {
  disconnected = value;
  Log("Window.SetDisconnected(" + Bit(value) + "," + Bit(treeShown) + ")");
}

// Null tells the caller that no widget took the focus.
QWidget* RecordingPanels::FocusNavigation() {
  Log("Window.FocusNavigation");
  return nullptr;
}

// The line is logged before the scripted answer is returned, so a refused creation shows up in the
// log as well.
bool RecordingPanels::Create() {
  Log("Menu.Create");
  return menuCreates;
}

// Succeeds whatever the two pointers are, null included; only the status can be checked through
// the log.
HRESULT RecordingPanels::Initialize(IUnknown*, IUnknown*, int32_t status) {
  Log("Menu.Initialize(" + std::to_string(status) + ")");
  return S_OK;
}

bool RecordingPanels::LoadDtmMenu(IUnknown*, int32_t* height) {
  Log("Menu.LoadDtmMenu");
  *height = menuHeight;
  return true;
}

// Only the display id reaches the log, so a test cannot see which model or command sink was
// passed.
bool RecordingPanels::LoadModuleMenu(IUnknown*, const std::string& displayId, kv::gui::FrameCommandSink*) {
  Log("Menu.LoadModuleMenu(" + displayId + ")");
  return true;
}

bool RecordingPanels::Disconnect() {
  Log("Menu.Disconnect");
  return true;
}

bool RecordingPanels::TranslateAccelerator(QKeyEvent*) {
  Log("Menu.TranslateAccelerator");
  return true;
}

// This one-argument overload belongs to the tool bars; the menu's Initialize takes three
// arguments. The log tells only whether a model was given, and a null model makes the call fail.
bool RecordingPanels::Initialize(IUnknown* model) {
  Log(std::string("Tool.Initialize(") + (model ? "model" : "null") + ")");
  return model != nullptr;
}

HRESULT RecordingPanels::ResetModuleToolbar() {
  Log("Tool.ResetModuleToolbar");
  return S_OK;
}

void RecordingPanels::AddUIHelpButton(int32_t imageIndex) {
  Log("Tool.AddUIHelpButton(" + std::to_string(imageIndex) + ")");
}

void RecordingPanels::SetWriteHandling(bool writable) { Log("Tool.SetWriteHandling(" + Bit(writable) + ")"); }

void RecordingPanels::SetDisabledFunctionIds(const std::string& ids) {
  Log("Tool.SetDisabledFunctionIds(" + ids + ")");
}

void RecordingPanels::OnConnectionStatusChange(const std::string& busId, int32_t state) {
  Log("Tool.OnConnectionStatusChange(" + busId + "," + std::to_string(state) + ")");
}

void RecordingPanels::EnableButton(int32_t commandId, bool enabled) {
  Log("Tool.EnableButton(" + std::to_string(commandId) + "," + Bit(enabled) + ")");
}

void RecordingPanels::CheckButton(int32_t commandId, bool checked) {
  Log("Tool.CheckButton(" + std::to_string(commandId) + "," + Bit(checked) + ")");
}

HRESULT RecordingPanels::CreateDisplay(const kv::gframe::DisplayRequest& request, bool external) {
  Log("Display.Create(" + request.displayId + "," + request.moduleId + ",external=" + Bit(external) + ")");
  // Stored before the result is looked at, so a failed creation can still be inspected. With
  // createResult set to E_FAIL, requests holds "pA" while HasDisplay("pA") stays false.
  requests[request.displayId] = request;
  if (SUCCEEDED(createResult)) displays.insert(request.displayId);
  return createResult;
}

HRESULT RecordingPanels::ActivateDisplay(const std::string& displayId) {
  Log("Display.Activate(" + displayId + ")");
  // An unknown id leaves current as it was. S_FALSE passes SUCCEEDED, so a caller has to compare
  // with S_OK to notice the refusal.
  if (!HasDisplay(displayId)) return S_FALSE;
  current = displayId;
  return S_OK;
}

void RecordingPanels::DestroyDisplay(const std::string& displayId) {
  Log("Display.Destroy(" + displayId + ")");
  displays.erase(displayId);
  // Destroying the shown display leaves none shown; destroying another one, or an id that does not
  // exist, keeps current.
  if (current == displayId) current.clear();
}

void RecordingPanels::SetDisplayStyle(int32_t style) { Log("Display.SetDisplayStyle(" + std::to_string(style) + ")"); }

void RecordingPanels::SetModuleStatus(const std::string& id, int32_t status, const std::string& busId, int32_t state) {
  Log("Display.SetModuleStatus(" + id + "," + std::to_string(status) + "," + busId + "," + std::to_string(state) + ")");
}

// One method yields two names in the log: Lock(true, false) gives "Display.Lock(0)" and
// Lock(false, true) gives "Display.Unlock(1)".
void RecordingPanels::Lock(bool lock, bool wholeFrame) {
  Log(std::string("Display.") + (lock ? "Lock(" : "Unlock(") + Bit(wholeFrame) + ")");
}

// Merges the scripted answers: a 1 wins at once, even over a 0, and otherwise the smallest value
// counts, starting from 4. Answers 3 and 2 give 2, answers 0 and 1 give 1, and an empty map gives
// 4. The moduleId changes only the log text, where null appears as "disconnect".
int32_t RecordingPanels::QueryRelease(const std::string* moduleId) {
  Log(std::string("Display.QueryRelease(") + (moduleId ? *moduleId : "disconnect") + ")");
  int32_t state = 4;
  for (const auto& [name, answer] : releaseAnswers) {
    if (answer == 1) return 1;
    state = std::min(state, answer);
  }
  return state;
}

// The output argument is left untouched, so a caller must not read it after this failure.
HRESULT RecordingPanels::GetHostedModules(Variant*) {
  Log("Display.GetHostedModules");
  return E_FAIL;
}

void RecordingPanels::Relay(int32_t first, int32_t second) {
  Log("Display.Relay(" + std::to_string(first) + "," + std::to_string(second) + ")");
}

void RecordingPanels::SetGuiWritable(bool writable) { Log("Display.SetGuiWritable(" + Bit(writable) + ")"); }

void RecordingPanels::MouseWheel(int32_t delta) { Log("Display.MouseWheel(" + std::to_string(delta) + ")"); }

QWidget* RecordingPanels::DisplayWindow(bool* isModule) const {
  // The caller may pass null when it does not care about the kind of window.
  if (isModule) *isModule = false;
  return nullptr;
}

void RecordingPanels::SetNavigationOptions(ISDKManager*, IUnknown*, const std::string& moduleId) {
  Log("Display.SetNavigationOptions(" + moduleId + ")");
}

void RecordingPanels::SetServices(ISDKManager*, const std::string& moduleId) {
  Log("Navbar.SetServices(" + moduleId + ")");
}

void RecordingPanels::EnableButtons(const std::array<bool, 5>& enabled) {
  navbarButtons = enabled;
  std::string flags;
  // One digit per button in array order, so with only the first and third enabled the line reads
  // "Navbar.EnableButtons(10100)".
  for (bool on : enabled) flags += Bit(on);
  Log("Navbar.EnableButtons(" + flags + ")");
}

}  // namespace kv::gftest
