/*
 * Puts one object behind six panel interfaces, so calls to different panels land in one log in the
 * order they were made. A test sets the scripted fields, hands the result of Set() to the code it
 * checks, and afterwards reads the log and the state fields. The const queries,
 * AutoPositionTreeSplitter and Repaint write no line, so a test cannot tell from the log whether
 * they were called.
 */
#pragma once
// Recording panels for the panel manager's tests: the frame window, menu bar, tool bars, display
// area and navigation bar as the panel manager sees them (PanelHosts.h). Every call becomes one
// line of a shared CallLog ("Display.Create(pA,modA,external=0)"); the display area keeps which
// displays exist and which one is shown. Answers can be scripted.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "genericframe/PanelHosts.h"
#include "genericframe/testsupport/ObserverFakes.h"

namespace kv::gftest {

class RecordingPanels final : public kv::gframe::FrameWindowPanels,
                              public kv::gframe::MenuPanel,
                              public kv::gframe::ToolPanel,
                              public kv::gframe::DisplayPanel,
                              public kv::gframe::NavbarPanel,
                              public kv::gframe::FrameSide {
public:
  // Inside the initialiser the argument names the parameter, not the member. The pointer must not
  // be null, because Log() dereferences it without a check.
  explicit RecordingPanels(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  // Shared ownership lets other fakes write to the same log, which keeps the order between them
  // visible.
  std::shared_ptr<CallLog> log;

  // Scripted answers.
  int32_t clientWidth = 800, clientHeight = 600;
  bool menuCreates = true;
  int32_t menuHeight = 26;
  HRESULT createResult = S_OK;
  // Only the values count towards the result of QueryRelease; the names are there for the reader
  // of the test.
  std::map<std::string, int32_t> releaseAnswers;  // hosted module: its QueryDisconnect answer
  // State the tests read.
  std::set<std::string> displays;
  // Empty while no display is shown. ActivateDisplay sets it and DestroyDisplay clears it, whereas
  // HideCurrent and ReleaseCurrent are only logged and do not change it.
  std::string current;
  kv::gframe::PanelLayout placed;
  bool treePane = false, disconnected = false;
  std::array<bool, 5> navbarButtons{};
  // Holds the latest request for each display id; a second creation overwrites the first, and
  // DestroyDisplay does not remove the entry.
  std::map<std::string, kv::gframe::DisplayRequest> requests;

  // The values are matched to the members of PanelSet by position, and each "this" converts to the
  // interface its slot expects, so the order must follow that struct. The set points back at this
  // object, which therefore has to outlive its use.
  kv::gframe::PanelSet Set(kv::dtm::INavigationCtrl* navigation, kv::gframe::CGuiHeaderHost* header) {
    return {this, this, this, this, this, navigation, header, this, nullptr};
  }

  // FrameWindowPanels
  bool ClientSize(int32_t* width, int32_t* height) const override;
  void Place(const kv::gframe::PanelLayout& layout, bool menuBarEnabled, int32_t navbarHeight) override;
  void ShowTreePane(bool shown) override;
  // Empty on purpose of the interface only: the call changes no state and leaves no line.
  void AutoPositionTreeSplitter() override {}
  void SetDisconnected(bool disconnected, bool treeShown) override;
  QWidget* FocusNavigation() override;
  void Repaint() override {}
  void DestroyPanels() override { Log("Window.DestroyPanels"); }
  // MenuPanel
  bool Create() override;
  HRESULT Initialize(IUnknown* model, IUnknown* sdkManager, int32_t status) override;
  bool LoadDtmMenu(IUnknown* model, int32_t* menuHeight) override;
  bool LoadModuleMenu(IUnknown* model, const std::string& displayId, kv::gui::FrameCommandSink* window) override;
  bool Disconnect() override;
  bool TranslateAccelerator(QKeyEvent* key) override;
  // ToolPanel
  bool Initialize(IUnknown* model) override;
  HRESULT ResetModuleToolbar() override;
  void AddUIHelpButton(int32_t imageIndex) override;
  void SetWriteHandling(bool writable) override;
  void SetDisabledFunctionIds(const std::string& ids) override;
  void OnConnectionStatusChange(const std::string& busId, int32_t state) override;
  void EnableButton(int32_t commandId, bool enabled) override;
  void CheckButton(int32_t commandId, bool checked) override;
  // DisplayPanel
  bool HasDisplay(const std::string& displayId) const override { return displays.count(displayId) != 0; }
  HRESULT CreateDisplay(const kv::gframe::DisplayRequest& request, bool external) override;
  HRESULT ActivateDisplay(const std::string& displayId) override;
  void DestroyDisplay(const std::string& displayId) override;
  std::string CurrentDisplay() const override { return current; }
  void HideCurrent() override { Log("Display.HideCurrent"); }
  void ReleaseCurrent() override { Log("Display.ReleaseCurrent"); }
  // Null for every id: no display here offers a window that takes commands.
  kv::gui::FrameCommandSink* CommandWindow(const std::string&) override { return nullptr; }
  void SetDisplayStyle(int32_t style) override;
  void SetModuleStatus(const std::string& id, int32_t status, const std::string& busId, int32_t state) override;
  void SetConnectionStatus(const std::string& busId, int32_t state) override {
    Log("Display.SetConnectionStatus(" + busId + "," + std::to_string(state) + ")");
  }
  void DisconnectDisplays() override { Log("Display.Disconnect"); }
  void Lock(bool lock, bool wholeFrame) override;
  int32_t QueryRelease(const std::string* moduleId) override;
  HRESULT GetHostedModules(Variant* modules) override;
  void Relay(int32_t first, int32_t second) override;
  void SetGuiWritable(bool writable) override;
  void OnLanguageIDChange(IUnknown*, const std::string&) override { Log("Display.OnLanguageIDChange"); }
  void MouseWheel(int32_t delta) override;
  QWidget* DisplayWindow(bool* isModule) const override;
  void SetNavigationOptions(ISDKManager*, IUnknown*, const std::string& moduleId) override;
  // NavbarPanel
  void SetServices(ISDKManager*, const std::string& moduleId) override;
  void EnableButtons(const std::array<bool, 5>& enabled) override;
  // A fixed height, so layout results in tests depend only on the scripted client size and menu
  // height as far as this class is concerned.
  int32_t NeededHeight() const override { return 24; }
  // FrameSide
  void ActivateEnclosingChild() override { Log("Frame.ActivateEnclosingChild"); }
  void MoveFocus(QWidget*, QWidget*) override { Log("Frame.MoveFocus"); }

private:
  // Can be const because only the log behind the pointer changes, not the pointer itself.
  void Log(const std::string& line) const { log->Add(line); }
};

}  // namespace kv::gftest
