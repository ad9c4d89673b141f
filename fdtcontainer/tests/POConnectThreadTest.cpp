// clsPOConnect on a user-interface thread of its own: the context lives on the test's thread, the
// sink on a QThread serving its own loop, and the registration goes through a marshaller.

#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "ddmodel/context/Context.h"
#include "ddmodel/context/GUIMarshaler.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "fdtcontainer/POConnect.h"
#include "fdtcontainer/testsupport/ContainerFakes.h"
#include "platform/loop/CrossThread.h"
#include "platform/qtloop/QtLoop.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::fdtcontainer::test {
namespace {

using contexttest::RecordingGUISink;

// A thread serving its own Qt loop and endpoint until it ends.
class UiThread {
public:
  // The loop, its endpoint and the event loop live on the new thread's stack, and the members only
  // point at them. The constructor waits for ready_, so neither Run nor the destructor can meet a
  // null events_ or endpoint_.
  UiThread() {
    thread_.reset(QThread::create([this] {
      kv::QtLoop loop;
      kv::ScopedCurrentLoop current(loop);
      kv::ScopedEndpoint endpoint(loop);
      QEventLoop events;
      events_ = &events;
      endpoint_ = endpoint.Endpoint();
      ready_ = true;
      events.exec();
    }));
    thread_->start();
    while (!ready_) QThread::msleep(1);
  }
  // The quit is posted so that it runs on the thread that owns the event loop. Waiting afterwards
  // keeps this object alive until the thread's lambda, which captured it, has ended.
  ~UiThread() {
    endpoint_->Post([this] { events_->quit(); });
    thread_->wait();
  }
  // Callers pass lambdas that capture their locals by reference, so the work has to be finished
  // when Run returns; a result other than Done fails the test.
  void Run(std::function<void()> work) {
    ASSERT_EQ(kv::Invoke(endpoint_, std::move(work), 30000), kv::InvokeResult::Done);
  }

private:
  std::unique_ptr<QThread> thread_;
  QEventLoop* events_ = nullptr;
  std::shared_ptr<kv::LoopEndpoint> endpoint_;
  // Set last by the thread: the atomic write is what makes the plain members events_ and endpoint_
  // visible to the constructor's thread.
  std::atomic<bool> ready_{false};
};

TEST(POConnect, TwoThreads) {
  kv::QtLoop loop;
  kv::ScopedCurrentLoop current(loop);
  kv::ScopedEndpoint home(loop);
  contexttest::ContextRig rig(KV_DEVICE_PACKAGE_PATH, false);
  rig.registry.SetValue(HKEY_LOCAL_MACHINE, kEddKey, "MarshalMode", kv::RegValue::Dword(3));
  const kv::ComClassInfo marshaler[] = {
      {CLSID_DDGUIMarshaler, nullptr, "KvDdModel.DDGUIMarshaler", "marshaler", &CreateDDGUIMarshaler, {}}};
  kv::stdpages::test::ClassesInProcess classes(marshaler);
  kv::ComPtr<IDDContext> context;
  ASSERT_EQ(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf()), S_OK);
  ASSERT_EQ(context->Init(rig.Package()), S_OK);
  ASSERT_EQ(context->InitProcessingModel(), S_OK);
  auto dtm = kv::MakeCom<RecordingDtm>();
  dtm->context = context;
  {
    UiThread ui;
    kv::ComPtr<RecordingGUISink> sink;
    std::unique_ptr<clsPOConnect> connect;
    bool throughMarshaler = false, proxy = false;
    ui.Run([&] {
      sink = kv::MakeCom<RecordingGUISink>();
      connect = std::make_unique<clsPOConnect>();
      kv::ComPtr<IDDContext> mine;
      EXPECT_EQ(connect->GetContext(dtm->Unknown(), sink.Get(), &mine), S_OK);
      throughMarshaler = connect->ThroughMarshaler();
      // The proxy is compared and released within this lambda, on the thread that obtained it;
      // only the two flags go back to the test's thread.
      proxy = mine && mine != context;
    });
    EXPECT_TRUE(throughMarshaler);
    EXPECT_TRUE(proxy);
    kv::ComPtr<IDDGUI> broadcaster;
    ASSERT_EQ(context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(broadcaster->NotifyConnectionStatusChange(true), S_OK);
    int notified = 0;
    ui.Run([&] {
      notified =
          static_cast<int>(std::count(sink->calls.begin(), sink->calls.end(), "NotifyConnectionStatusChange(1)"));
    });
    EXPECT_EQ(notified, 1);
    // Connection and sink were made on the ui thread and are let go there too. Left to the end of
    // the scope, they would be destroyed on the test's thread, since ui is declared before them
    // and outlives them.
    ui.Run([&] {
      connect->Disconnect();
      connect.reset();
    });
    // Sending false this time records as (0), which cannot be confused with the earlier (1), so a
    // count of zero shows that Disconnect ended the registration.
    ASSERT_EQ(broadcaster->NotifyConnectionStatusChange(false), S_OK);
    ui.Run([&] {
      EXPECT_EQ(std::count(sink->calls.begin(), sink->calls.end(), "NotifyConnectionStatusChange(0)"), 0);
      sink = nullptr;
    });
  }
  dtm->context = nullptr;
  context = nullptr;
}

}  // namespace
}  // namespace kv::fdtcontainer::test
