#pragma once
// Value controls end to end (target KvDisplayEndToEnd): the device package's offline data set in
// an object-model context, the real SDK manager initialised and activated on it, and the
// user-interface description reader on the package's description, all on a virtual loop; the
// static callback objects the controls create by ProgID are creatable in process. A
// control binds with Model(), ManagerUnknown() and Processing() as the display dialog passes
// them; the rig writes and reads the data set and runs the manager's update cycles. The free
// functions below drive a control's widgets as the user does.

#include <cstdint>
#include <memory>
#include <string>

#include "ddmodel/context/tests/ContextRig.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/loop/MessageLoop.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/variant/Variant.h"

class QWidget;

namespace kv::gui {
class InProcessClasses;
}

namespace kv::display::test {

// A key press (key code, typed text) sent to widget.
void PressKey(QWidget* widget, int key, const std::string& text = std::string());
// Each character of text typed into widget, one key press apiece.
void TypeText(QWidget* widget, const std::string& text);
// The focus entering (in) or leaving widget by the Tab key.
void SendFocus(QWidget* widget, bool in);

class DeviceDisplayRig {
public:
  // function: the description's function whose view the reader serves (20000: specialist).
  explicit DeviceDisplayRig(int32_t function = 20000, const std::string& language = "en");
  ~DeviceDisplayRig();
  DeviceDisplayRig(const DeviceDisplayRig&) = delete;
  DeviceDisplayRig& operator=(const DeviceDisplayRig&) = delete;

  kv::guixml::IGuiXmlModel* Model() const { return model_.Get(); }
  ISDKManager* Manager() const { return manager_.Get(); }
  IUnknown* ManagerUnknown() const;
  ISDKDDProcessing* Processing() const { return processing_.Get(); }
  bool Ready() const { return model_ && manager_ && processing_; }

  // The manager's identifier of an offline item (null when the package has none).
  kv::ComPtr<ISDKDDObjectID> OfflineId(const std::string& name) const;
  // Writes value into the offline data set as a control does (no menu open) and runs the loop
  // until the request ended; the request's last status (5 when it ended) and its result value.
  std::pair<int32_t, Variant> Write(const std::string& name, const Variant& value);
  // The offline data set's value of a variable (Empty when there is none).
  Variant OfflineValue(const std::string& name);
  // Runs posted work and ms of the manager's update cycles.
  void Run(uint32_t ms = 500);

  kv::VirtualLoop loop;
  contexttest::ContextRig context;

private:
  std::unique_ptr<kv::gui::InProcessClasses> classes_;
  kv::ScopedCurrentLoop current_;
  kv::ComPtr<ISDKManager> manager_;
  kv::ComPtr<ISDKDDProcessing> processing_;
  kv::ComPtr<kv::guixml::IGuiXmlModel> model_;
};

}  // namespace kv::display::test
