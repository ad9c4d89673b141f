#pragma once
// An SDK module as a display field hosts it (target KvDisplayTestSupport): a widget control whose
// ISDKModule calls are those of kv::sdktest::RecordingModule (logged as "Module.<member>(...)"
// into HostedModules().log), with the optional layout and navigation faces that log their calls
// too and keep the call-backs they get until they are detached.
//   kLayoutModuleProgId  a module with both faces
//   kPlainModuleProgId   a module with neither
//   kNoModuleProgId      a widget control that is no SDK module
// Create the classes with kv::gui::InProcessClasses(HostedModuleClasses()).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <QPointer>
#include <QWidget>

#include "platform/com/ComServer.h"
#include "platform/gui/WidgetControl.h"
#include "platform/sdk/SdkModule.h"
#include "platform/sdk/tests/SdkFakes.h"

namespace kv::display::test {

inline constexpr const char* kLayoutModuleProgId = "KvDisplayTest.LayoutModule";
inline constexpr const char* kPlainModuleProgId = "KvDisplayTest.PlainModule";
inline constexpr const char* kNoModuleProgId = "KvDisplayTest.NoModule";

class RecordingHostedModule;

// What the hosted modules answer and where they log. Reset() before and after each test: it holds
// the last module, which must go while the application still exists.
struct HostedModuleScript {
  std::shared_ptr<kv::sdktest::CallLog> log = std::make_shared<kv::sdktest::CallLog>();
  // GetModuleDimension's answer: label, value, unit width, height.
  std::array<int32_t, 4> dimension{40, 120, 30, 60};
  HRESULT dimensionResult = S_OK;
  HRESULT layoutResult = S_OK;
  // The last module made.
  kv::ComPtr<RecordingHostedModule> last;
  void Reset() { *this = HostedModuleScript(); }
};
HostedModuleScript& HostedModules();

std::span<const kv::ComClassInfo> HostedModuleClasses();

class RecordingHostedModule final : public kv::ComObject<RecordingHostedModule, ISDKModule, ISTDGUIModuleLayout,
                                                         ISTDGUIModuleNavigate, IWidgetControl> {
public:
  explicit RecordingHostedModule(bool withFaces = true);
  ~RecordingHostedModule() override;

  // The call-backs held (null once detached).
  kv::ComPtr<ISTDGUIModuleLayoutCB> layoutCallback;
  kv::ComPtr<ISTDGUIModuleNavigateCB> navigateCallback;
  // The module as the control sees it: its size changed, it asks to navigate.
  void ReportSizeChanged();
  void RequestNavigation(const std::string& path);
  QWidget* Widget() const { return widget_.data(); }

  // ISDKModule: kv::sdktest::RecordingModule's
  HRESULT Initialize(const std::string& moduleId, int32_t functionId, const std::string& initText,
                     ISDKManager* manager) override;
  HRESULT OnConnectionStatusChange(const std::string& protocol, int32_t state) override;
  HRESULT Reserved3(int32_t first, int32_t second) override;
  HRESULT QueryModuleRelease(const std::string& moduleId, int32_t* answer) override;
  HRESULT QueryDisconnect(int32_t* answer) override;
  HRESULT Disconnect() override;
  HRESULT LockGUI() override;
  HRESULT UnlockGUI() override;
  HRESULT OnLanguageIDChange(const std::string& language) override;
  HRESULT Reserved10(int32_t first, int32_t second) override;
  HRESULT Reserved11(int32_t first, int32_t second, int32_t third) override;
  HRESULT GetPersistentData(Variant* data) override;
  HRESULT SetPersistentData(const Variant& data) override;
  HRESULT Reserved14(int32_t value) override;

  // ISTDGUIModuleLayout
  HRESULT DetachLayout() override;
  HRESULT GetModuleDimension(int32_t* labelDx, int32_t* valueDx, int32_t* unitDx, int32_t* dy) override;
  HRESULT SetModuleLayout(int32_t labelDx, int32_t valueDx, int32_t unitDx) override;
  HRESULT SetLayoutCallback(ISTDGUIModuleLayoutCB* callback) override;
  // ISTDGUIModuleNavigate
  HRESULT DetachNavigate() override;
  HRESULT SetNavigateCallback(ISTDGUIModuleNavigateCB* callback) override;

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override;

private:
  void Log(const std::string& call);

  bool withFaces_;
  kv::ComPtr<kv::sdktest::RecordingModule> inner_;
  QPointer<QWidget> widget_;
};

}  // namespace kv::display::test
