/*
 * Keeps a process-wide call log and a script for the header control, and supplies the table of COM
 * classes whose objects write to that log. The header control turns calls such as Initialize or
 * Connect into a line of text and then answers, so a test sets the script, runs its code and
 * compares the log. The table joins this control with the creation functions of HostFakes.h, and a
 * FramePartClasses object holds its registration. Log and script last until the process ends, so
 * entries and changed answers carry over to the next test unless it resets them.
 */
#include "genericframe/testsupport/FramePartFakes.h"

#include <QLabel>
#include <QPointer>

#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "genericframe/testsupport/HostFakes.h"
#include "platform/com/ComServer.h"
#include "platform/gui/InProcessClasses.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"

namespace kv::gftest {

CallLog& FramePartLog() {
  static CallLog log;
  return log;
}

// The script is read at the time of the call, so a change also reaches controls that were created
// earlier.
HeaderScript& HeaderControlScript() {
  static HeaderScript script;
  return script;
}

namespace {

class RecordingHeaderControl final
    : public kv::ComObject<RecordingHeaderControl, kv::dtm::IHeaderControl, IWidgetControl> {
public:
  RecordingHeaderControl() : widget_(new QLabel("Header")) {}
  ~RecordingHeaderControl() override { kv::gui::DisposeWidget(widget_); }

  HRESULT GetWidget(QWidget** out) override {
    if (!out) return E_POINTER;
    *out = widget_;
    return widget_ ? S_OK : E_UNEXPECTED;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  HRESULT Initialize(IUnknown*, IUnknown*, IUnknown*, int32_t status, QWidget*, bool left, bool right, int32_t colour,
                     const std::string& moduleId, int32_t functionId) override {
    // The two flags stand side by side without a comma: status 2, left true, right false, colour
    // 5, module "m" and function 7 give "Header.Initialize(2,10,5,m,7)". The note precedes the
    // scripted answer, so a failing Initialize is logged too.
    Note("Initialize(" + std::to_string(status) + "," + (left ? "1" : "0") + (right ? "1" : "0") + "," +
         std::to_string(colour) + "," + moduleId + "," + std::to_string(functionId) + ")");
    return HeaderControlScript().initialize;
  }
  HRESULT SetOnline() override { return Log("SetOnline()"); }
  HRESULT SetOffline() override { return Log("SetOffline()"); }
  HRESULT Disconnect(bool reconnect) override {
    return Log(std::string("Disconnect(") + (reconnect ? "1" : "0") + ")");
  }
  HRESULT SetResourceInstance(const kv::gui::ResourceModule*, kv::gui::FrameCommandSink*, int32_t id) override {
    return Log("SetResourceInstance(" + std::to_string(id) + ")");
  }
  HRESULT OnLanguageIDChange(IUnknown*) override { return Log("OnLanguageIDChange()"); }
  HRESULT Connect(int32_t status) override { return Log("Connect(" + std::to_string(status) + ")"); }
  // Asking for the height leaves no log entry, so layout queries do not disturb an expected call
  // sequence.
  HRESULT GetNeededHeight(int32_t* height) override {
    if (!height) return E_POINTER;
    *height = HeaderControlScript().neededHeight;
    return S_OK;
  }
  HRESULT LockGUI() override { return Log("LockGUI()"); }
  HRESULT UnlockGUI() override { return Log("UnlockGUI()"); }

private:
  static void Note(const std::string& call) { FramePartLog().Add("Header." + call); }
  static HRESULT Log(const std::string& call) {
    Note(call);
    return S_OK;
  }
  // Turns null when Qt deletes the label first, for example through a parent widget; GetWidget
  // then hands out null with E_UNEXPECTED.
  QPointer<QLabel> widget_;
};

// The GUIDs must differ from that of the recording tool bar in HostFakes.cpp, which ends in 27,
// because both tables can be registered together.
const kv::ComClassInfo kPartClasses[] = {
    {kv::MakeGuid("{7d5b8a31-2f64-4c1e-9b0a-6e3c5d7f9a12}"),
     "ORVGui.HeaderControl.1",
     kv::dtm::kHeaderControlProgId,
     "Recording header control",
     &kv::CreateComInstance<RecordingHeaderControl>,
     {}},
    // The controls of the other panels and the external modules (HostFakes.h).
    {kv::MakeGuid("{7d5b8a31-2f64-4c1e-9b0a-6e3c5d7f9a21}"),
     nullptr,
     kv::dtm::kMenuBarCtrlProgId,
     "Recording menu bar",
     &CreateRecordingMenuBar,
     {}},
    {kv::MakeGuid("{7d5b8a31-2f64-4c1e-9b0a-6e3c5d7f9a22}"),
     nullptr,
     kv::dtm::kDisplayDlgControlProgId,
     "Recording display dialog",
     &CreateRecordingDisplayDialog,
     {}},
    {kv::MakeGuid("{7d5b8a31-2f64-4c1e-9b0a-6e3c5d7f9a23}"),
     nullptr,
     kv::dtm::kNavigationCtrlProgId,
     "Recording navigation control",
     &CreateHostedNavigationCtrl,
     {}},
    {kv::MakeGuid("{7d5b8a31-2f64-4c1e-9b0a-6e3c5d7f9a24}"),
     nullptr,
     kExternalModuleProgId,
     "External module",
     &CreateExternalModule,
     {}},
    {kv::MakeGuid("{7d5b8a31-2f64-4c1e-9b0a-6e3c5d7f9a25}"),
     nullptr,
     kPlainModuleProgId,
     "Plain module",
     &CreatePlainModule,
     {}},
    {kv::MakeGuid("{7d5b8a31-2f64-4c1e-9b0a-6e3c5d7f9a26}"),
     nullptr,
     kNoModuleProgId,
     "No module",
     &CreateNoModule,
     {}},
};

}  // namespace

FramePartClasses::FramePartClasses() : classes_(std::make_unique<kv::gui::InProcessClasses>(kPartClasses)) {}
// Defined here because the header merely declares InProcessClasses, and unique_ptr needs the
// complete type to delete it.
FramePartClasses::~FramePartClasses() = default;

std::span<const kv::ComClassInfo> FramePartClassInfos() { return kPartClasses; }

}  // namespace kv::gftest
