#pragma once
// The communication wrapper end to end: the real engine and device package, the bridge, the
// wrapper, the queue, SimChannel and the simulated transmitter on the virtual-clock loop.

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "devicesim/SimChannel.h"
#include "devicesim/SimulatorService.h"
#include "devicesim/Transmitter.h"
#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/comm/ConnectionStates.h"
#include "fdtbusiness/tests/BusinessFakes.h"

namespace businesstest {

// The test package with a block structure, the six identity pairs and a validation method.
inline std::string BlockPackagePath() {
  char resolved[PATH_MAX];
  return ::realpath(KV_BLOCK_PACKAGE_PATH, resolved) ? std::string(resolved) : std::string();
}

using kv::fdtbusiness::CDDCommWrapper;
using kv::fdtbusiness::PBDeviceManagement;

// The wrapper installed as the context's main object with the frame's channel to the simulated
// transmitter, a recording frame container and a recording user interface; connected (through
// EstablishConnection, the directory and the identity check) unless `connect` is false.
struct WrapperRig {
  contexttest::ContextRig model;
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  std::shared_ptr<kv::devicesim::Transmitter> transmitter = std::make_shared<kv::devicesim::Transmitter>();
  ComPtr<kv::devicesim::SimChannel> channel = kv::devicesim::CreateSimChannel(loop, transmitter);
  ComPtr<businesstest::FakeBusinessObject> business = kv::MakeCom<businesstest::FakeBusinessObject>();
  ComPtr<CDDCommWrapper> wrapper;

  ComPtr<RecordingFrameContainer> container = kv::MakeCom<RecordingFrameContainer>();
  ComPtr<contexttest::RecordingGUISink> gui = kv::MakeCom<contexttest::RecordingGUISink>();

  // `package`: the device package's library (the transmitter's package by default).
  explicit WrapperRig(uint32_t timeout = 5000, int emulatorMode = -1, uint32_t startTick = 0, bool connect = true,
                      const std::string& package = packagetest::PackageLibraryPath())
      : model(package), loop(startTick) {
    model.registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB", "Timeout", kv::RegValue::Dword(timeout));
    if (emulatorMode >= 0) {
      model.registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB\\Emulator", "mode",
                              kv::RegValue::Dword(static_cast<uint32_t>(emulatorMode)));
      // The simulator library stays loaded: its objects may outlive the test.
      void* simulator = dlopen(KV_COMMSIM_LIBRARY, RTLD_NOW);
      EXPECT_TRUE(simulator) << dlerror();
      auto registerSimulator = reinterpret_cast<std::int32_t (*)()>(dlsym(simulator, "DllRegisterServer"));
      EXPECT_TRUE(registerSimulator && registerSimulator() == S_OK);
      kv::devicesim::SetCurrentTransmitter(transmitter);
    }
    wrapper = kv::MakeCom<CDDCommWrapper>(&loop);
    EXPECT_EQ(wrapper->Timeout(), timeout);
    wrapper->SetBusinessObject(static_cast<IFdtCommunicationEvents*>(business.Get()));
    wrapper->AttachContext(model.context.Get());
    model.SetOnline();
    EXPECT_EQ(model.context->SetMainCommunicationObject(wrapper.Get()), S_OK);
    EXPECT_EQ(model.Communication()->put_CommunicationMode(i_brvMCommunicate), S_OK);
    wrapper->SetSystemTag(business->systemTag);
    EXPECT_EQ(wrapper->putref_FDTContainer(container.Get()), S_OK);
    ComPtr<IDDGUI> broadcaster;
    EXPECT_EQ(model.context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf()), S_OK);
    int32_t adviseId = 0;
    EXPECT_EQ(kv::QueryAs<IDDGUIManage>(broadcaster.Get())->AdviseDirect(gui.Get(), &adviseId), S_OK);
    EXPECT_EQ(wrapper->putref_FDTCommunication(channel.Get()), S_OK);
    diagnosis = Definition(32);  // phys_diagnosis: physical block 1, relative index 13, 4 bytes
    if (!connect) return;
    Connect();
    EXPECT_EQ(wrapper->DTMOnlineState(0), kv::fdtbusiness::DTMOnlineStateConnected);
    if (emulatorMode != 1) {
      EXPECT_FALSE(wrapper->CommunicationReference().empty());
      EXPECT_EQ(wrapper->DevManBlock()->GetState(), PBDeviceManagement::kLoaded);
    }
  }
  // EstablishConnection and the time the connect and the check take.
  bool Connect() {
    bool started = false;
    EXPECT_EQ(wrapper->EstablishConnection(&started), S_OK);
    loop.AdvanceTime(30000);
    return started;
  }
  int32_t State() { return wrapper->DTMOnlineState(0); }
  // The requests of a kind in the transmitter's log ("ConnectRequest", "DisconnectRequest", ...).
  std::size_t Requests(const std::string& element) const {
    return static_cast<std::size_t>(
        std::count_if(transmitter->Log().begin(), transmitter->Log().end(), [&](const std::string& line) {
          return line.rfind("> ", 0) == 0 && line.find("<" + element + " ") != std::string::npos;
        }));
  }
  // How often the user interfaces heard a call (exactly as recorded).
  std::size_t GuiCalls(const std::string& call) const {
    return static_cast<std::size_t>(std::count(gui->calls.begin(), gui->calls.end(), call));
  }
  ~WrapperRig() {
    kv::devicesim::SetCurrentTransmitter(nullptr);
    diagnosis = nullptr;
    (void)model.context->SetMainCommunicationObject(nullptr);
    (void)wrapper->putref_FDTCommunication(nullptr);
    wrapper->ReleaseReferences();
    channel->Close();
  }

  ComPtr<ICDDDefinition> Definition(int32_t id) {
    ComPtr<ICDDDefinition> definition;
    EXPECT_EQ(model.Status(i_ddmaTOnline)->get_DefinitionById(id, definition.ReleaseAndGetAddressOf()), S_OK);
    return definition;
  }
  // Sets the diagnosis in the device.
  void SetDeviceDiagnosis(int32_t value) {
    const auto byte = [&](int shift) { return static_cast<uint8_t>((static_cast<uint32_t>(value) >> shift) & 0xFF); };
    ASSERT_TRUE(transmitter->GetMemory().Poke(kv::devicesim::BlockType::Physical, 1, 13,
                                              {byte(24), byte(16), byte(8), byte(0)}));
  }
  // The diagnosis as the engine holds it.
  int32_t EngineDiagnosis() {
    ComPtr<ICDDCommonVariant> value;
    EXPECT_EQ(model.model->ReadVariableValue(i_ddmaTOnline, diagnosis.Get(), value.ReleaseAndGetAddressOf()), S_OK);
    int32_t number = -1;
    if (value) {
      EXPECT_EQ(value->get_Long(&number), S_OK);
    }
    return number;
  }
  // Reads of a variable that is not available go to the device.
  void ReadDiagnosis() {
    EXPECT_EQ(model.Status(i_ddmaTOnline)->SetVariableAvailable(diagnosis.Get(), false), S_OK);
    ComPtr<ICDDVariable> read;
    EXPECT_EQ(model.model->ReadVariable(i_ddmaTOnline, diagnosis.Get(), read.ReleaseAndGetAddressOf()), S_OK);
  }
  void AsyncReadDiagnosis() {
    EXPECT_EQ(model.Status(i_ddmaTOnline)->SetVariableAvailable(diagnosis.Get(), false), S_OK);
    i_enumDDBuiltinResponses response{};
    EXPECT_EQ(model.model->AsyncReadVariable(i_ddmaTOnline, diagnosis.Get(), &response), S_OK);
  }
  void Fault(kv::devicesim::FaultAction action, int32_t occurrence = 1, std::string text = {}, int32_t number = 0) {
    transmitter->Faults().Add({kv::devicesim::RequestKind::Read, 0, 29, occurrence, action, std::move(text), number});
  }

  ComPtr<ICDDDefinition> diagnosis;
};

}  // namespace businesstest
