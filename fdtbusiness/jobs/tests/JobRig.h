#pragma once
// The job handler on the real engine and device package, for the handler's tests and the upload
// benchmark: the communication wrapper installed as the context's main object and brought into a
// connected state against the simulated transmitter (EstablishConnection, the device directory and
// the identity check), a business object double that hands out the handler as its AsyncDataHandler,
// and the frame stand-in's container as the recording frame. Settings of the DTM key are written before the handler is
// bound. The rig runs on the virtual-clock loop (JobRig) or on Qt's loop (BasicJobRig<kv::QtLoop>, inside a
// QCoreApplication).

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "devicesim/SimChannel.h"
#include "devicesim/Transmitter.h"
#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/tests/BusinessFakes.h"
#include "frame/EventLog.h"
#include "frame/FrameContainer.h"

namespace jobstest {

using kv::ComPtr;

template <class Loop>
struct BasicJobRig {
  contexttest::ContextRig model{packagetest::PackageLibraryPath()};
  Loop loop;
  kv::ScopedCurrentLoop current{loop};
  std::shared_ptr<kv::devicesim::Transmitter> transmitter = std::make_shared<kv::devicesim::Transmitter>();
  ComPtr<kv::devicesim::SimChannel> channel;
  ComPtr<businesstest::FakeBusinessObject> business = kv::MakeCom<businesstest::FakeBusinessObject>();
  ComPtr<kv::fdtbusiness::CDDCommWrapper> wrapper;
  std::shared_ptr<kv::fdtbusiness::WrapperJobFace> face;
  kv::frame::EventLog log{loop};
  ComPtr<kv::frame::FrameContainer> frame;
  ComPtr<kv::fdtbusiness::CAsnycDataHandler> handler;

  // settings: values of the DTM key and of the device's own key under it (DWORDs); latency: the
  // transmitter's answer time.
  explicit BasicJobRig(const std::map<std::string, uint32_t>& settings = {}, uint32_t latency = 20) {
    std::string device;
    ComPtr<IDDInformation> information;
    if (SUCCEEDED(model.context->get_Information(information.ReleaseAndGetAddressOf())) && information)
      (void)information->get_DeviceName(&device);
    for (const auto& [name, value] : settings)
      for (const std::string& key :
           {std::string("SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV"), "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV\\" + device})
        model.registry.SetValue(HKEY_LOCAL_MACHINE, key, name, kv::RegValue::Dword(value));
    model.registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB", "Timeout", kv::RegValue::Dword(5000));
    kv::devicesim::ChannelOptions options;
    options.latency = latency;
    channel = kv::devicesim::CreateSimChannel(loop, transmitter, options);
    wrapper = kv::MakeCom<kv::fdtbusiness::CDDCommWrapper>(&loop);
    wrapper->SetBusinessObject(static_cast<IFdtCommunicationEvents*>(business.Get()));
    wrapper->AttachContext(model.context.Get());
    model.SetOnline();
    EXPECT_EQ(model.context->SetMainCommunicationObject(wrapper.Get()), S_OK);
    EXPECT_EQ(model.Communication()->put_CommunicationMode(i_brvMCommunicate), S_OK);
    EXPECT_EQ(wrapper->putref_FDTCommunication(channel.Get()), S_OK);
    wrapper->SetSystemTag(business->systemTag);
    bool started = false;
    EXPECT_EQ(wrapper->EstablishConnection(&started), S_OK);
    EXPECT_TRUE(started);
    Run(30000, [&] { return wrapper->DTMOnlineState(0) == kv::fdtbusiness::DTMOnlineStateConnected; });
    EXPECT_EQ(wrapper->DTMOnlineState(0), kv::fdtbusiness::DTMOnlineStateConnected);
    business->fdtState = 7;
    frame = kv::MakeCom<kv::frame::FrameContainer>(loop, log);
    face = std::make_shared<kv::fdtbusiness::WrapperJobFace>(wrapper.Get());
    handler = kv::MakeCom<kv::fdtbusiness::CAsnycDataHandler>(&loop);
    handler->SetCommWrapper(face);
    handler->SetBusinessObject(business.Get());
    business->asyncDataHandler = static_cast<kv::fdtbusiness::ITransferJobs*>(handler.Get());
  }
  ~BasicJobRig() {
    business->asyncDataHandler = nullptr;
    handler->Unbind();
    handler = nullptr;
    (void)model.context->SetMainCommunicationObject(nullptr);
    (void)wrapper->putref_FDTCommunication(nullptr);
    wrapper->ReleaseReferences();
    channel->Close();
  }

  void Bind() { handler->Connect(business->systemTag, business.Get(), model.context.Get(), frame.Get()); }

  // Runs the loop for `ms` milliseconds, or until `done` answers true.
  template <class Done>
  void Run(uint32_t ms, Done done) {
    if constexpr (std::is_same_v<Loop, kv::VirtualLoop>) {
      for (uint32_t spent = 0; !done() && spent < ms; spent += 10) loop.AdvanceTime(10);
    } else {
      const uint32_t start = loop.GetTickCount();
      while (!done() && loop.GetTickCount() - start < ms)
        if (!loop.ProcessPending()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  void Run(uint32_t ms) {
    Run(ms, [] { return false; });
  }
  // Runs the loop until the handler's queue is empty or `limit` ms have passed.
  void RunJobs(uint32_t limit = 120000) {
    Run(limit, [&] { return handler->JobCount() == 0; });
  }

  // The value of a variable of a data set, as a variant.
  Variant ValueOf(const char* name, i_enumDDAccessType access) {
    return contexttest::StoredValue(model.context.Get(), name, access);
  }

  // Sets a variable of a data set through the engine (the DTM online state, …).
  void SetOnlineValue(const char* name, const Variant& value) { SetValue(name, i_ddmaTOnline, value); }
  void SetValue(const char* name, i_enumDDAccessType access, const Variant& value) {
    ComPtr<ICDDDefinition> definition = model.Definition(name, access);
    ASSERT_TRUE(definition) << name;
    ComPtr<ICDDVariable> variable;
    ASSERT_EQ(model.model->get_Variable(access, definition.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(variable->put_ValueAsVariant(value), S_OK);
    ComPtr<ICDDCommonVariant> stored;
    ASSERT_EQ(variable->get_Value(stored.ReleaseAndGetAddressOf()), S_OK);
    i_enumDDBuiltinResponses result{};
    ASSERT_EQ(model.model->WriteVariableValue(access, definition.Get(), stored.Get(), &result), S_OK);
  }

  bool Available(const char* name, i_enumDDAccessType access = i_ddmaTOnline) {
    bool available = false;
    EXPECT_EQ(model.Status(access)->GetVariableAvailable(model.Definition(name).Get(), &available), S_OK);
    return available;
  }

  // The frame's log lines of one member, in order.
  std::vector<std::string> Calls(std::string_view member) const {
    std::vector<std::string> lines;
    for (const kv::frame::LogEntry& e : log.Entries())
      if (e.member == member) lines.push_back(e.text);
    return lines;
  }
  std::vector<const kv::frame::LogEntry*> Entries(std::string_view member) const {
    std::vector<const kv::frame::LogEntry*> entries;
    for (const kv::frame::LogEntry& e : log.Entries())
      if (e.member == member) entries.push_back(&e);
    return entries;
  }
};

using JobRig = BasicJobRig<kv::VirtualLoop>;

}  // namespace jobstest
