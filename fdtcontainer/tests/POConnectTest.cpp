/*
 * Drives clsPOConnect against a recording DTM and follows a sink from GetContext to Disconnect.
 * The connected tests give the DTM a context, register the sink, broadcast a status change through
 * that context and count what the sink recorded. A second broadcast after Disconnect must leave
 * the count at one. Registration is tried both directly and through the marshaller, where the loop
 * has to run before the sink is looked at.
 */
#include <gtest/gtest.h>

#include "ddmodel/context/Context.h"
#include "ddmodel/context/GUIMarshaler.h"
#include "fdtcontainer/POConnect.h"
#include "fdtcontainer/tests/ContainerRig.h"

namespace kv::fdtcontainer::test {
namespace {

using contexttest::RecordingGUISink;

int Count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// The assertions leave only this helper when they fail; the calling test is marked failed but
// carries on.
void Broadcast(IDDContext* context) {
  kv::ComPtr<IDDGUI> broadcaster;
  ASSERT_EQ(context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(broadcaster->NotifyConnectionStatusChange(true), S_OK);
}

TEST(POConnect, DisconnectWithoutGetContextDoesNothing) {
  clsPOConnect connect;
  connect.Disconnect();
  connect.Disconnect();
}

TEST(POConnect, DtmWithoutContextProviderInitialisesTheSinkEmpty) {
  ContainerRig rig;
  auto sink = kv::MakeCom<RecordingGUISink>();
  clsPOConnect connect;
  kv::ComPtr<IDDContext> context;
  auto plain = kv::MakeCom<RecordingFrame>();
  (void)connect.GetContext(static_cast<IDtmEvents*>(plain.Get()), sink.Get(), &context);
  EXPECT_EQ(context, nullptr);
  ASSERT_FALSE(sink->calls.empty());
  // rfind at position 0 is a prefix test, so the arguments after Initialize are left open.
  EXPECT_EQ(sink->calls.front().rfind("Initialize", 0), 0u);
}

TEST(POConnect, DirectRegistration) {
  ContainerRig rig;
  rig.dtm->context = rig.context.context;
  auto sink = kv::MakeCom<RecordingGUISink>();
  clsPOConnect connect;
  kv::ComPtr<IDDContext> context;
  ASSERT_EQ(connect.GetContext(rig.dtm->Unknown(), sink.Get(), &context), S_OK);
  EXPECT_EQ(context, rig.context.context);
  EXPECT_FALSE(connect.ThroughMarshaler());
  Broadcast(rig.context.context.Get());
  EXPECT_EQ(Count(sink->calls, "NotifyConnectionStatusChange(1)"), 1);
  connect.Disconnect();
  Broadcast(rig.context.context.Get());
  EXPECT_EQ(Count(sink->calls, "NotifyConnectionStatusChange(1)"), 1);
}

TEST(POConnect, ThroughTheMarshalerInMarshalMode2) {
  ContainerRig rig;
  rig.context.registry.SetValue(HKEY_LOCAL_MACHINE, kEddKey, "MarshalMode", kv::RegValue::Dword(2));
  kv::ComPtr<IDDContext> base;
  ASSERT_EQ(CreateContext(nullptr, IDDContext::kIid, base.ReleaseAndGetVoidAddressOf()), S_OK);
  ASSERT_EQ(base->Init(rig.context.Package()), S_OK);
  ASSERT_EQ(base->InitProcessingModel(), S_OK);
  rig.dtm->context = base;
  const kv::ComClassInfo marshaler[] = {
      {CLSID_DDGUIMarshaler, nullptr, "KvDdModel.DDGUIMarshaler", "marshaler", &CreateDDGUIMarshaler, {}}};
  kv::stdpages::test::ClassesInProcess classes(marshaler);
  auto sink = kv::MakeCom<RecordingGUISink>();
  {
    clsPOConnect connect;
    kv::ComPtr<IDDContext> context;
    ASSERT_EQ(connect.GetContext(rig.dtm->Unknown(), sink.Get(), &context), S_OK);
    ASSERT_NE(context, nullptr);
    // A context other than the DTM's own shows that the caller did not get the original object.
    EXPECT_NE(context, base);
    EXPECT_TRUE(connect.ThroughMarshaler());
    Broadcast(base.Get());
    rig.loop.RunPending();
    EXPECT_EQ(Count(sink->calls, "NotifyConnectionStatusChange(1)"), 1);
    connect.Disconnect();
  }
  Broadcast(base.Get());
  rig.loop.RunPending();
  EXPECT_EQ(Count(sink->calls, "NotifyConnectionStatusChange(1)"), 1);
  // Both references are dropped here, while classes is still alive; by scope order alone classes
  // would be destroyed before base and rig.
  rig.dtm->context = nullptr;
  base = nullptr;
}

}  // namespace
}  // namespace kv::fdtcontainer::test
