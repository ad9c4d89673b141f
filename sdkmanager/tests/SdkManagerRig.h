/*
 * Gives a test a real SDK manager in surroundings it controls. ManagerRig registers the test
 * modules in its own registry, points the fake information's data path at a fresh temporary folder
 * and creates the manager, but leaves it uninitialised. The test can then adjust the fakes or
 * write the configuration before calling Initialize, which hands the manager the RecordingContext.
 * Through that context the manager obtains the information, communication and broadcaster fakes,
 * whose public fields the test sets beforehand or inspects afterwards. Most interface members
 * outside this path answer E_NOTIMPL.
 */
#pragma once
// Test support of the SDK manager, shared with later folders: a recording context as the manager
// sees it (information, communication, language, a broadcaster that keeps its direct sinks), an
// in-memory registry with the manager's and the test modules' classes, and a manager initialised
// on a folder holding a given SDKConf.xml.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "platform/com/ComBase.h"
#include "platform/registry/Registry.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "sdkmanager/SDKManager.h"
#include "sdkmanager/tests/modules/SdkTestModules.h"

namespace sdkmanagertest {

// An SDKConf.xml document around its modules.
inline std::string Conf(const std::string& body) { return "<?xml version=\"1.0\"?><SDKConf>" + body + "</SDKConf>"; }

// The device package's information: every member answers its field.
class FakeInformation final : public kv::ComObject<FakeInformation, IDDInformation> {
public:
  // The getters read these fields when called, so a change made by a test shows in the next
  // answer.
  i_enumBusType eddType = i_brvbTPB;
  int32_t manufacturerId = 0x1A, deviceId = 0x4711, deviceVersion = 3;
  std::string deviceName = "TestDevice", dataPath, ddlVersion = "5.1", compilationTime = "2026-01-01";

  HRESULT get_EDDType(i_enumBusType* v) override { return Put(v, eddType); }
  HRESULT get_ManufacturerID(int32_t* v) override { return Put(v, manufacturerId); }
  // Getters without a field behind them succeed with a fixed 0 or an empty text, so a caller sees
  // a package that lacks the item, not a failing call.
  HRESULT get_ManufacturerIconID(int32_t* v) override { return Put(v, 0); }
  HRESULT get_ManufacturerLogoID(int32_t* v) override { return Put(v, 0); }
  HRESULT get_ManufacturerName(std::string* v) override { return Put(v, std::string()); }
  HRESULT get_DeviceID(int32_t* v) override { return Put(v, deviceId); }
  HRESULT get_DeviceIconID(int32_t* v) override { return Put(v, 0); }
  HRESULT get_DeviceIconImage(int32_t* v) override { return Put(v, 0); }
  HRESULT get_DeviceName(std::string* v) override { return Put(v, deviceName); }
  HRESULT get_DeviceDescription(std::string* v) override { return Put(v, std::string()); }
  HRESULT get_DeviceVersion(int32_t* v) override { return Put(v, deviceVersion); }
  HRESULT get_ExternalHelpFile(std::string* v) override { return Put(v, std::string()); }
  // The requested entry is ignored; whichever one is asked for, the text is empty.
  HRESULT get_StandardMenuEntry(i_enumStandardMenu, std::string* v) override { return Put(v, std::string()); }
  HRESULT get_AdditionalMenuEntryList(std::string* v) override { return Put(v, std::string()); }
  HRESULT get_AdditionalMenuEntry(const std::string&, std::string* v) override { return Put(v, std::string()); }
  HRESULT get_StandardAttributeName(i_enumStandardAttributeName, std::string* v) override {
    return Put(v, std::string());
  }
  HRESULT get_DataPath(std::string* v) override { return Put(v, dataPath); }
  HRESULT get_ServerName(std::string* v) override { return Put(v, std::string()); }
  HRESULT get_CompilerVersion(std::string* v) override { return Put(v, std::string()); }
  HRESULT get_ProductVersion(std::string* v) override { return Put(v, std::string()); }
  HRESULT get_DDLVersion(std::string* v) override { return Put(v, ddlVersion); }
  HRESULT get_CompilationTime(std::string* v) override { return Put(v, compilationTime); }
  HRESULT get_TechnicalDescription(std::string* v) override { return Put(v, std::string()); }
  HRESULT get_OwedItems(std::vector<PackageOwedItem>* v) override { return Put(v, std::vector<PackageOwedItem>()); }

private:
  // Checks the out pointer before writing, so a null one gives E_POINTER. T and V are deduced
  // separately, so the value only has to be assignable to the target.
  template <class T, class V>
  static HRESULT Put(T* out, const V& value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
};

// The context's user-interface broadcaster as far as the manager uses it: it keeps its direct
// sinks (AdviseDirect / UnAdviseDirect); its own IDDGUI members are not called.
class FakeBroadcaster final : public kv::ComObject<FakeBroadcaster, IDDGUI, IDDGUIManage> {
public:
  // Pairs of advise id and sink. The ComPtr holds a reference, so an advised sink stays alive
  // until it is unadvised or the broadcaster goes away.
  std::vector<std::pair<int32_t, kv::ComPtr<IDDGUI>>> sinks;
  // Counts up from 1 and does not go back after an unadvise, so an old id cannot hit a newer sink.
  int32_t nextId = 1;

  HRESULT AdviseMarshal(IDDGUIMarshal*, int32_t*) override { return E_NOTIMPL; }
  // Either pointer being null gives E_FAIL and uses up no id. Otherwise the first sink gets 1, the
  // second 2, even if they are the same object.
  HRESULT AdviseDirect(IDDGUI* sink, int32_t* adviseId) override {
    if (!sink || !adviseId) return E_FAIL;
    *adviseId = nextId++;
    sinks.emplace_back(*adviseId, kv::ComPtr<IDDGUI>(sink));
    return S_OK;
  }
  HRESULT UnAdviseMarshal(int32_t) override { return E_FAIL; }
  HRESULT UnAdviseDirect(int32_t adviseId) override {
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
      if (it->first != adviseId) continue;
      // Erasing invalidates the iterator, so the method returns right away. An unknown id, or one
      // unadvised before, falls out of the loop and gives E_FAIL.
      sinks.erase(it);
      return S_OK;
    }
    return E_FAIL;
  }
  HRESULT put_MessageControl(IDDGUI*) override { return E_NOTIMPL; }
  HRESULT GetLockObject(IUnknown**) override { return E_NOTIMPL; }
  HRESULT IsLocked(bool*) override { return E_NOTIMPL; }
  // The one sink a test reaches (null when none is advised).
  IDDGUI* Sink() const { return sinks.empty() ? nullptr : sinks.front().second.Get(); }

  HRESULT Initialize(IDDContext*) override { return E_NOTIMPL; }
  HRESULT QueryDisconnect(bool*) override { return E_NOTIMPL; }
  HRESULT Disconnect(bool*) override { return E_NOTIMPL; }
  HRESULT ShowObject(i_enumDDAccessType, ICDDObject*) override { return E_NOTIMPL; }
  HRESULT StartMenu(i_enumDDAccessType, ICDDMenu*) override { return E_NOTIMPL; }
  HRESULT StartEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return E_NOTIMPL; }
  HRESULT LockGUI() override { return E_NOTIMPL; }
  HRESULT UnlockGUI() override { return E_NOTIMPL; }
  HRESULT ShowUserMessage(i_enumDDMessageIcons, const std::string&, const std::string&, ICDDVariable*,
                          const std::string&, int32_t, i_enumDDBuiltinResponses*) override {
    return E_NOTIMPL;
  }
  // Signals are counted (type and whether a transaction came along).
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) override {
    // Only whether a transaction was present is kept, not the pointer, so the record neither
    // extends its life nor dangles.
    communicationSignals.emplace_back(signal, transaction != nullptr);
    return S_OK;
  }
  std::vector<std::pair<i_enumCommunicationSignal, bool>> communicationSignals;
  HRESULT NotifyConnectionStatusChange(bool) override { return E_NOTIMPL; }
  HRESULT put_LanguageIdentifier(const std::string&) override { return E_NOTIMPL; }
  HRESULT StopEditItem(ICDDDefinition*, int32_t, ICDDDefinition*) override { return E_NOTIMPL; }
  HRESULT put_LockUpdate(bool) override { return E_NOTIMPL; }
  HRESULT get_LockUpdate(bool*) override { return E_NOTIMPL; }
  HRESULT RefreshView(bool*) override { return E_NOTIMPL; }
  HRESULT StartRecord(i_enumDDAccessType, ICDDRecord*) override { return E_NOTIMPL; }
  HRESULT StartWriteAsOne(i_enumDDAccessType, ICDDWriteAsOne*) override { return E_NOTIMPL; }
  HRESULT UpdateMenu(i_enumDDAccessType, ICDDMenu*) override { return E_NOTIMPL; }
  HRESULT UpdateEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return E_NOTIMPL; }
  HRESULT OnLockDataSet(const std::string&) override { return E_NOTIMPL; }
  HRESULT OnUnlockDataSet(const std::string&) override { return E_NOTIMPL; }
};

// The context as the SDK manager sees it. Records the getters called ("Information", ...).
class RecordingContext final : public kv::ComObject<RecordingContext, IDDContext> {
public:
  // Held by their concrete types, so a test reaches the fakes' fields directly, while the getters
  // below hand out interfaces.
  kv::ComPtr<FakeInformation> information{new FakeInformation()};
  kv::ComPtr<contexttest::FakeCommunication> communication{new contexttest::FakeCommunication()};
  kv::ComPtr<FakeBroadcaster> broadcaster{new FakeBroadcaster()};
  std::string language = "en";
  // Names in call order, repeats included. Only getters that go through Hand add to it; reading or
  // setting the language leaves no trace.
  std::vector<std::string> calls;

  // The context starts offline; a test that needs a connection sets communication->online itself.
  RecordingContext() { communication->online = false; }

  HRESULT Init(const std::string&) override { return E_NOTIMPL; }
  HRESULT InitProcessingModel() override { return E_NOTIMPL; }
  HRESULT QueryDisconnect(bool*) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return E_NOTIMPL; }
  HRESULT SetMainCommunicationObject(IDDCommunication*) override { return E_NOTIMPL; }
  HRESULT get_TypesFactory(IBRVPBTypesFactory**) override { return E_NOTIMPL; }
  HRESULT get_ProcessingModel(IDDProcessingModel**) override { return E_NOTIMPL; }
  HRESULT get_DDDTMGUI(IDDGUI** value) override { return Hand("DDDTMGUI", value, broadcaster.Get()); }
  HRESULT get_ErrorHandler(IDDError**) override { return E_NOTIMPL; }
  HRESULT get_Information(IDDInformation** value) override { return Hand("Information", value, information.Get()); }
  HRESULT get_Status(i_enumDDAccessType, IDDStatus**) override { return E_NOTIMPL; }
  HRESULT get_Tracer(IDDTracer**) override { return E_NOTIMPL; }
  HRESULT get_Communication(IDDCommunication** value) override {
    return Hand("Communication", value, communication.Get());
  }
  HRESULT put_LanguageIdentifier(const std::string& value) override {
    language = value;
    return S_OK;
  }
  HRESULT get_LanguageIdentifier(std::string* value) override {
    if (!value) return E_POINTER;
    *value = language;
    return S_OK;
  }
  HRESULT get_SDKManager(ISDK2StdCode**) override { return E_NOTIMPL; }

private:
  template <class T, class U>
  HRESULT Hand(const char* name, T** out, U* object) {
    // Recorded before the pointer check, so a call with a null out pointer counts as well.
    calls.push_back(name);
    if (!out) return E_POINTER;
    *out = object;
    // The caller receives a reference of its own and must release it, as COM expects of an out
    // parameter. If a test has cleared the fake, the caller gets S_OK with a null object.
    if (object) object->AddRef();
    return S_OK;
  }
};

// An in-memory registry holding the manager's and the test modules' classes, a folder for
// SDKConf.xml, a recording context on it and a manager. Test modules are reset on both ends.
class ManagerRig {
public:
  // By the time this body runs, the members are built and scope is in place, so the registration
  // goes to this rig's registry.
  explicit ManagerRig(const std::string& sdkConf = std::string()) {
    EXPECT_EQ(kv::sdktest::RegisterTestModules(), S_OK);
    // Clears what an earlier test may have left in the modules' shared state.
    kv::sdktest::ResetTestModules();
    // The process id separates parallel runs and the counter separates rigs within one process:
    // the first rig's folder ends in "-1", the next in "-2".
    folder = std::filesystem::temp_directory_path() /
             ("kv-sdk-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter()));
    std::filesystem::create_directories(folder);
    context->information->dataPath = folder.string();
    // Without a text no file is written, so a default rig has a folder with no SDKConf.xml in it.
    if (!sdkConf.empty()) WriteConf(sdkConf);
    // Made by the library (not here), so that its objects count there.
    kv::ComPtr<ISDKManager> made;
    EXPECT_EQ(kv::sdk::CreateSDKManager(nullptr, ISDKManager::kIid, made.ReleaseAndGetVoidAddressOf()), S_OK);
    // The unchecked downcast relies on CreateSDKManager making a CSDKManager. The local made drops
    // its reference when the constructor ends; from then on this member keeps the object alive.
    manager = static_cast<kv::sdk::CSDKManager*>(made.Get());
  }
  // The manager is released first, while its context, folder, registry and modules still exist.
  // The modules are reset last, so whatever they record during that release is cleared too.
  ~ManagerRig() {
    manager = nullptr;
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing, which inside a
    // destructor would end the process.
    std::filesystem::remove_all(folder, ec);
    kv::sdktest::ResetTestModules();
  }
  // A copy would share the folder and delete it under the other rig.
  ManagerRig(const ManagerRig&) = delete;
  ManagerRig& operator=(const ManagerRig&) = delete;

  // Replaces any earlier content; the stream closes with the statement, so the file is complete on
  // return.
  void WriteConf(const std::string& text) { std::ofstream(folder / "SDKConf.xml") << text; }
  // Two outcomes are kept apart: the HRESULT must be S_OK, while the manager's own flag is
  // returned for the test to judge. It starts as false.
  bool Initialize() {
    bool result = false;
    EXPECT_EQ(manager->Initialize(context.Get(), &result), S_OK);
    return result;
  }
  // The log belongs to the test modules, not to this rig, so it has to be read before the
  // destructor resets them.
  std::vector<std::string> Log() const { return kv::sdktest::TestModuleLog()->Calls(); }

  // Declared before scope, which refers to it: built first and destroyed last.
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  std::filesystem::path folder;
  kv::ComPtr<RecordingContext> context{new RecordingContext()};
  kv::ComPtr<kv::sdk::CSDKManager> manager;

private:
  // A static local of an inline member function is one object for the whole program, so test files
  // including this header share the numbering.
  static int& Counter() {
    static int counter = 0;
    return counter;
  }
};

}  // namespace sdkmanagertest
