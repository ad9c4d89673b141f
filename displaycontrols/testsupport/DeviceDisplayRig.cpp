/*
 * Builds a working SDK manager and description model around an offline device context, and drives
 * them on virtual time. The constructor creates, initialises and activates the manager before
 * asking it for its processing object, then loads the model. Writes go through that processing
 * object, while values are read back from the context's own model, so a test sees whether a write
 * really arrived. Nothing posted to the loop happens until Run is called.
 */
#include "displaycontrols/testsupport/DeviceDisplayRig.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include "displaycontrols/static/StaticClasses.h"
#include "guixml/GuiXmlModel.h"
#include "platform/gui/InProcessClasses.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "sdkmanager/SDKManager.h"

namespace kv::display::test {

namespace {
constexpr int32_t kSdkOffline = 1;
}  // namespace

// sendEvent delivers at once and leaves ownership with the caller, so the event can live on the
// stack.
void PressKey(QWidget* widget, int key, const std::string& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromStdString(text));
  QApplication::sendEvent(widget, &press);
}

// The key code is 0, so a widget sees only the text of each press.
void TypeText(QWidget* widget, const std::string& text) {
  for (const QChar c : QString::fromStdString(text)) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
  }
}

void SendFocus(QWidget* widget, bool in) {
  QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(widget, &event);
}

DeviceDisplayRig::DeviceDisplayRig(int32_t function, const std::string& language)
    : context(KV_DEVICE_PACKAGE_PATH),
      classes_(std::make_unique<kv::gui::InProcessClasses>(StaticDisplayClasses())),
      current_(loop) {
  kv::ComPtr<ISDKManager> made;
  // EXPECT failures do not stop the constructor, so a test should assert Ready() before using the
  // rig.
  EXPECT_EQ(kv::sdk::CreateSDKManager(nullptr, ISDKManager::kIid, made.ReleaseAndGetVoidAddressOf()), S_OK);
  auto* manager = static_cast<kv::sdk::CSDKManager*>(made.Get());
  bool initialised = false;
  EXPECT_EQ(manager->Initialize(context.context.Get(), &initialised), S_OK);
  EXPECT_TRUE(manager->DynActivate());
  manager_ = made;
  EXPECT_EQ(manager_->get_DDProcessing(processing_.ReleaseAndGetAddressOf()), S_OK);

  auto model = kv::MakeCom<kv::guixml::GuiXmlModel>();
  EXPECT_EQ(model->Initialize(KV_GUIXML_DATA_DIR, "duvove.xml", "dianavloc.xml", language, function, nullptr), S_OK);
  model_ = model;
  // Handles work posted during the set-up without moving the clock.
  Run(0);
}

DeviceDisplayRig::~DeviceDisplayRig() {
  // The processing object goes before the manager it came from. The loop then runs once more while
  // it and the context still exist, as members are destroyed only after this body.
  processing_ = nullptr;
  manager_ = nullptr;
  model_ = nullptr;
  loop.RunPending();
}

IUnknown* DeviceDisplayRig::ManagerUnknown() const { return manager_.Get(); }

kv::ComPtr<ISDKDDObjectID> DeviceDisplayRig::OfflineId(const std::string& name) const {
  kv::ComPtr<ISDKDDObjectID> id;
  if (manager_ && FAILED(manager_->GetObjectID(kSdkOffline, name, id.ReleaseAndGetAddressOf()))) id = nullptr;
  return id;
}

std::pair<int32_t, Variant> DeviceDisplayRig::Write(const std::string& name, const Variant& value) {
  auto sink = kv::MakeCom<kv::sdktest::RecordingAsyncStatus>();
  const kv::ComPtr<ISDKDDObjectID> id = OfflineId(name);
  if (!id || !processing_ || FAILED(processing_->ExecuteMenuObject(nullptr, id.Get(), value, sink.Get())))
    return {-1, Variant()};
  // Waits at most 100 steps of 100 ms of virtual time. A request that never reaches 5 returns its
  // last status instead of hanging the test.
  for (int32_t i = 0; i < 100 && sink->status != 5; ++i) Run(100);
  return {sink->status, sink->value};
}

Variant DeviceDisplayRig::OfflineValue(const std::string& name) {
  kv::ComPtr<ICDDVariable> variable;
  Variant out;
  kv::ComPtr<ICDDDefinition> definition = context.Definition(name.c_str());
  if (!definition ||
      FAILED(context.model->get_Variable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf())))
    return out;
  kv::ComPtr<ICDDCommonVariant> value;
  if (variable && SUCCEEDED(variable->get_Value(value.ReleaseAndGetAddressOf())) && value)
    (void)value->get_ValueAsVariant(&out);
  return out;
}

void DeviceDisplayRig::Run(uint32_t ms) {
  // Pending work runs before the clock moves, and again afterwards for whatever the elapsed time
  // has posted.
  loop.RunPending();
  if (ms > 0) loop.AdvanceTime(ms);
  loop.RunPending();
}

}  // namespace kv::display::test
