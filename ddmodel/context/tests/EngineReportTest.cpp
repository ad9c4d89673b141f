// The context's parts around the real engine and the engine's test device package: an error that
// the engine raises reaches the tracer's viewer and, as a critical message, the user interfaces.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/context/ComGUI.h"
#include "ddmodel/context/ErrorReporter.h"
#include "ddmodel/context/TraceConnector.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/builtins/IBRVBuiltinLibrary.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "platform/registry/Registry.h"

using contexttest::RecordingGUISink;
using contexttest::RecordingTraceViewer;
using kv::ComPtr;

TEST(EngineReportTest, AnEvaluationErrorOfTheEngineReachesTheTracerAndTheUserInterfaces) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  // Both values are written before the connector is created, so they are in place whenever it
  // reads them.
  registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceLevel", kv::RegValue::Dword(0x41));
  registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceInfoLevel", kv::RegValue::Dword(1));

  ComPtr<CWrapperRegistry> wrappers = CWrapperRegistry::Create();
  ComPtr<CTraceConnector> tracer(new CTraceConnector());
  ComPtr<RecordingTraceViewer> viewer(new RecordingTraceViewer());
  ASSERT_TRUE(tracer->ConnectViewer(viewer));
  ComPtr<ComGUI> gui(new ComGUI());
  gui->Broadcast().SetWrapperRegistry(wrappers.Get());
  ComPtr<RecordingGUISink> sink(new RecordingGUISink());
  int32_t adviseId = 0;
  ASSERT_EQ(gui->AdviseDirect(sink.Get(), &adviseId), S_OK);

  FakeCommunicationBridge bridge;
  // The hub is handed raw pointers. These locals own the parts and are declared before the hub, so
  // that they outlive it if a failed assertion ends the test early.
  std::unique_ptr<IBRVErrorReporter> reporter(CreateErrorReporter());
  std::unique_ptr<IDataSet> offline(CreateOfflineDataSet());
  std::unique_ptr<IDataSet> online(CreateOnlineDataSet());
  std::unique_ptr<CProcessingModel> model(new CProcessingModel());
  std::unique_ptr<IEngineContextControl> hub(CreateEngineContext());
  hub->SetCommunication(&bridge);
  hub->SetErrorReporter(reporter.get());
  hub->SetDataSet(DD_ACCESS_OFFLINE, offline.get());
  hub->SetDataSet(DD_ACCESS_ONLINE, online.get());
  hub->SetProcessingModel(model.get());
  hub->SetTracer(tracer->EngineTracer());
  hub->SetGUI(gui->EngineSink());
  hub->SetDeviceLibrary(KV_TEST_PACKAGE_PATH);
  ASSERT_TRUE(hub->InitProcessingModel());
  // Initialisation may already have traced or notified something. Clearing leaves what AssignStr
  // causes, and the check of sink->calls[0] depends on that.
  viewer->lines.clear();
  sink->calls.clear();

  {
    // The caller owns the library, and the block destroys it before the hub is disconnected.
    std::unique_ptr<IBRVBuiltinLibrary> library(hub->GetBuiltinLibrary(DD_ACCESS_OFFLINE));
    ASSERT_TRUE(library);
    library->Initialize(DD_ACCESS_OFFLINE, hub.get(), nullptr, nullptr);
    // The refused assignment raises an evaluation error that leaves the engine on two paths:
    // through the tracer to its viewer, and through the error reporter to the GUI sink.
    EXPECT_FALSE(library->AssignStr("TAG", CStrPP(std::string(40, 'x'))));  // TAG holds 32 characters
  }

  const std::string stack = "[BuiltinMethod AssignStr\n";
  bool traced = false;
  // Other trace lines may surround the error, so it is searched for, while the user message has to
  // be the first call at the sink.
  for (const std::string& line : viewer->lines) {
    if (line ==
        "EvaluationError: Evaluation Error: Value length more then VARIABLE size.\n Stack Information \n" + stack)
      traced = true;
  }
  EXPECT_TRUE(traced);
  ASSERT_FALSE(sink->calls.empty());
  // The help text repeats the stack of the trace line under a heading of its own.
  EXPECT_EQ(sink->calls[0],
            "ShowUserMessage(16,DD - Evaluation Error,Value length more then VARIABLE size.,<none>,"
            "Call Stack Information:" +
                stack + ",-1)");

  hub->Disconnect();
  EXPECT_FALSE(tracer->EngineTracer()->IsConnected());  // the hub's Disconnect released the viewer
  model.reset();  // the model before the hub: each releases the package module it loaded
  hub.reset();
  // The broadcaster was given a plain pointer to the wrapper registry; it is cleared before Close
  // so that no closed registry stays attached.
  gui->Broadcast().SetWrapperRegistry(nullptr);
  wrappers->Close();
}
