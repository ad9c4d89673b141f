#pragma once
// Recording stand-ins of the controls the frame's panels host, made by their ProgIDs:
//   menu bar       "ORVGui.MenuBarCtrl", logs "MenuBar.<member>(...)", translates the keys of
//                  HostParts().accelerators
//   display dialog "ORVGui.DisplayDlgControl", logs "Display.<member>(...)", shows its display id
//   navigation     "ORVGui.NavigationCtrl": the RecordingNavigationCtrl as a widget control
//   tool bar       "ORVGui.ToolbarControl" (RecordingToolbarClasses), logs "Toolbar.<member>(...)"
//   external SDK modules (kExternalModuleProgId with the resource faces, kPlainModuleProgId
//                  without, kNoModuleProgId a control that is no module); their ISDKModule is
//                  kv::sdktest::RecordingModule named "Module" logging into FramePartLog()
// Every fake logs into FramePartLog(); HostParts().fail makes a member ("MenuBar.Initialize")
// answer a failure code. They are listed with the header in FramePartClassInfos();
// HostPartClasses makes that list creatable for its life together with the extra classes given
// (the real tool bar with GenericFrameClasses(), or the recording one).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "genericframe/testsupport/NavigationFakes.h"
#include "platform/com/ComServer.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/tests/SdkFakes.h"

namespace kv::gui {
class InProcessClasses;
}

namespace kv::gftest {

inline constexpr const char* kExternalModuleProgId = "KvFrameTest.ExternalModule";
inline constexpr const char* kPlainModuleProgId = "KvFrameTest.PlainModule";
inline constexpr const char* kNoModuleProgId = "KvFrameTest.NoModule";

struct HostPartScript {
  std::map<std::string, HRESULT> fail;  // "<Fake>.<member>": the answer
  int32_t menuHeight = 22;
  std::set<int32_t> accelerators;  // key combinations the menu bar translates
  int32_t toolbarWidth = 96, toolbarHeight = 24;
  // The external module's resource faces.
  std::string resourceLibrary = "/modules/res-";  // the language id is appended
  HRESULT resourceLibraryResult = S_OK;
  int32_t menuId = 301, toolbarId = 302, acceleratorId = 303;
  // The navigation control and the external module's recording ISDKModule made last (scripted
  // after creation: queryDisconnect, queryModuleRelease).
  kv::ComPtr<RecordingNavigationCtrl> navigation;
  kv::ComPtr<kv::sdktest::RecordingModule> module;
  void Reset() { *this = HostPartScript(); }
};
HostPartScript& HostParts();

std::span<const kv::ComClassInfo> RecordingToolbarClasses();

// The class factories of the fakes (listed in FramePartClassInfos()).
HRESULT CreateRecordingMenuBar(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateRecordingDisplayDialog(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateHostedNavigationCtrl(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateExternalModule(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreatePlainModule(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateNoModule(IUnknown* outer, REFIID iid, void** ppv);

// The frame's side of the command window in the hosts' tests.
using FrameEventRecorder = kv::gui::test::RecordingFrameWindow;

class HostPartClasses {
public:
  explicit HostPartClasses(std::span<const kv::ComClassInfo> extra = {});
  ~HostPartClasses();

private:
  std::vector<kv::ComClassInfo> classes_;
  std::unique_ptr<kv::gui::InProcessClasses> inProcess_;
};

}  // namespace kv::gftest
