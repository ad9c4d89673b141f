/*
 * Gives each test its own registry, loop and notifier, which scoped members install as the current
 * ones for the test's lifetime. SetUp fills the registry, and the Set and Delete helpers then
 * change single values in it before a test creates or drives an object. After RecordContexts,
 * contexts created by ProgID write their calls into the rig's `calls` and refuse the members that
 * were in `failing` when they were made.
 */
#pragma once
// The business object's tests: a copy of the build tree's registry (the device package, the
// context, the SDK manager and the business object registered as installed), the virtual-clock
// loop, a recording notifier, and a recording context that stands for "KvDdModel.Context": it
// forwards to a real context and records the members called, failing those it is told to.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ddmodel/context/Context.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/testsupport/BusinessObjectTestAccess.h"
#include "fdtmain/tests/BuildRegistry.h"
#include "platform/com/ComBase.h"
#include "platform/loop/MessageLoop.h"
#include "platform/notify/MessageNotifier.h"
#include "platform/registry/Registry.h"

namespace botest {

using kv::ComPtr;
using kv::fdtbusiness::clsFDT12BusinessObject;
using kv::fdtbusiness::TestAccess;

inline constexpr const char kDevice[] = "4862C ProfiBus V01.01";
inline constexpr const char kDtmKey[] = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";
// Lies directly below the DTM key, so SetDeviceValue and SetDtmValue write one level apart.
inline const std::string kDeviceKey = std::string(kDtmKey) + "\\" + kDevice;

struct Message {
  kv::NotifyIcon icon;
  std::string title;
  std::string text;
};

// Keeps the messages in the order they were sent, so that a test can compare icon, title and text.
class RecordingNotifier final : public kv::MessageNotifier {
public:
  std::vector<Message> messages;
  void Notify(kv::NotifyIcon icon, const std::string& title, const std::string& text) override {
    messages.push_back({icon, title, text});
  }
};

// A context that records each member called and fails those named in `failing` with E_FAIL.
class RecordingContext final : public kv::ComObject<RecordingContext, IDDContext> {
public:
  // The journal belongs to the caller and must outlive this context, while `failing` is a copy
  // that later changes do not reach. The inner context comes from CreateContext and not from the
  // ProgID, which may lead back to this class.
  explicit RecordingContext(std::vector<std::string>* journal, std::set<std::string> failing)
      : journal_(journal), failing_(std::move(failing)) {
    (void)CreateContext(nullptr, IDDContext::kIid, inner_.ReleaseAndGetVoidAddressOf());
  }
  IDDContext* Inner() const { return inner_.Get(); }

  HRESULT Init(const std::string& name) override {
    return Call("Init", [&] { return inner_->Init(name); });
  }
  HRESULT InitProcessingModel() override {
    return Call("InitProcessingModel", [&] { return inner_->InitProcessingModel(); });
  }
  // Members that forward directly, like this one, leave no entry in the journal and cannot be made
  // to fail.
  HRESULT QueryDisconnect(bool* r) override { return inner_->QueryDisconnect(r); }
  HRESULT Disconnect() override {
    return Call("Disconnect", [&] { return inner_->Disconnect(); });
  }
  HRESULT SetMainCommunicationObject(IDDCommunication* c) override {
    // Clearing the object gets a journal name of its own, but both forms are refused under the
    // bare name SetMainCommunicationObject.
    return Call(c ? "SetMainCommunicationObject" : "SetMainCommunicationObject(null)",
                [&] { return inner_->SetMainCommunicationObject(c); });
  }
  HRESULT get_TypesFactory(IBRVPBTypesFactory** v) override { return inner_->get_TypesFactory(v); }
  HRESULT get_ProcessingModel(IDDProcessingModel** v) override { return inner_->get_ProcessingModel(v); }
  HRESULT get_DDDTMGUI(IDDGUI** v) override {
    return Call("DDDTMGUI", [&] { return inner_->get_DDDTMGUI(v); });
  }
  HRESULT get_ErrorHandler(IDDError** v) override { return inner_->get_ErrorHandler(v); }
  HRESULT get_Information(IDDInformation** v) override {
    return Call("Information", [&] { return inner_->get_Information(v); });
  }
  HRESULT get_Status(i_enumDDAccessType a, IDDStatus** v) override { return inner_->get_Status(a, v); }
  HRESULT get_Tracer(IDDTracer** v) override { return inner_->get_Tracer(v); }
  HRESULT get_Communication(IDDCommunication** v) override {
    return Call("Communication", [&] { return inner_->get_Communication(v); });
  }
  HRESULT put_LanguageIdentifier(const std::string& l) override {
    return Call("LanguageIdentifier(" + l + ")", [&] { return inner_->put_LanguageIdentifier(l); });
  }
  HRESULT get_LanguageIdentifier(std::string* l) override { return inner_->get_LanguageIdentifier(l); }
  HRESULT get_SDKManager(ISDK2StdCode** v) override {
    return Call("SDKManager", [&] { return inner_->get_SDKManager(v); });
  }

protected:
  // Queries for the context itself stay with this object, so its calls go on being recorded. Other
  // interfaces come straight from the inner context, and calls made through them bypass the
  // journal.
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    if (iid == IDDContext::kIid || iid == IUnknown::kIid) return S_FALSE;
    return inner_->QueryInterface(iid, ppv);
  }

private:
  template <class F>
  HRESULT Call(const std::string& name, F&& f) {
    // Recorded before the check, so a refused call appears in the journal as well.
    journal_->push_back(name);
    // "LanguageIdentifier(en)" is looked up as "LanguageIdentifier". Without a parenthesis find
    // gives npos and substr keeps the whole name.
    const std::string bare = name.substr(0, name.find('('));
    if (failing_.count(bare)) return kv::ReportError(E_FAIL, "RecordingContext", name + " refused");
    return f();
  }

  std::vector<std::string>* journal_;
  std::set<std::string> failing_;
  ComPtr<IDDContext> inner_;
};

// The order of the members matters: each scoped installer stands after the object it installs and
// is therefore destroyed first. `recording` comes after `calls` and `failing`, which its factory
// uses. A derived SetUp has to run this one before it relies on registered classes.
struct BusinessRig : ::testing::Test {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop scopedLoop{loop};
  RecordingNotifier notifier;
  kv::ScopedMessageNotifier scopedNotifier{&notifier};
  std::vector<std::string> calls;  // of the recording contexts
  std::set<std::string> failing;   // members the recording contexts refuse
  std::unique_ptr<contexttest::ScopedClass> recording;
  int contextsMade = 0;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(kv::fdtmain::testing::LoadBuildRegistry(registry, KV_BUILD_REGISTRY, error)) << error;
  }

  // "KvDdModel.Context" gives recording contexts from now on.
  void RecordContexts() {
    // The factory runs once per created context and copies `failing` at that moment, so names
    // added later affect only contexts made after that.
    recording = std::make_unique<contexttest::ScopedClass>(
        "KvDdModel.Context", "{0D6B3E27-91C4-4A8F-B5E2-7C3A18F94D60}", [this] {
          ++contextsMade;
          // The returned pointer takes its own reference before the temporary from MakeCom gives
          // up the first one at the end of the statement.
          return ComPtr<IUnknown>(static_cast<IDDContext*>(kv::MakeCom<RecordingContext>(&calls, failing).Get()));
        });
  }

  // Sets nothing but the device name; bringing the object into a state is left to the test.
  static ComPtr<clsFDT12BusinessObject> NewBusinessObject(const std::string& device = kDevice) {
    auto bo = kv::MakeCom<clsFDT12BusinessObject>();
    TestAccess(bo).SetDeviceName(device);
    return bo;
  }

  void SetDeviceValue(const std::string& name, const kv::RegValue& value) {
    registry.SetValue(HKEY_LOCAL_MACHINE, kDeviceKey, name, value);
  }
  void SetDtmValue(const std::string& name, const kv::RegValue& value) {
    registry.SetValue(HKEY_LOCAL_MACHINE, kDtmKey, name, value);
  }
  // The result is dropped, so deleting a value that is not there passes silently.
  void DeleteDeviceValue(const std::string& name) { (void)registry.DeleteValue(HKEY_LOCAL_MACHINE, kDeviceKey, name); }

  // A variable's value in a data set (0 online, 1 offline); Empty when the model lacks it.
  static Variant ValueOf(IDDContext* context, const std::string& name, int access = 1) {
    return contexttest::StoredValue(context, name, static_cast<i_enumDDAccessType>(access));
  }
  static int32_t LongOf(IDDContext* context, const std::string& name, int access = 1) {
    Variant v = ValueOf(context, name, access);
    // -99999 stands both for a variable that the model lacks and for a value that cannot become a
    // number, so a comparison fails visibly instead of stopping the test.
    if (v.IsEmpty() || FAILED(v.ChangeType(VT_I4))) return -99999;
    return v.I4();
  }
};

}  // namespace botest
