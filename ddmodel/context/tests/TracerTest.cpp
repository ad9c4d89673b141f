/*
 * Checks the trace connector by driving its engine side and its automation side, and comparing the
 * text lines that a recording viewer collects. Calls pass through the tracer, which keeps its own
 * call stack whether or not a viewer is linked, and forwards to the viewer only what the depth
 * limit and trace level let through. Most tests call Connect first, which links the viewer and
 * forgets the lines of the linking itself. The others cover refused links, the choice of a viewer
 * through the registry, and a standalone tracer that works without the fixture.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/WrapCreators.h"
#include "ddmodel/automation/WrapperRegistry.h"
#include "ddmodel/context/TraceConnector.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/registry/Registry.h"

using contexttest::RecordingTraceViewer;
using kv::ComPtr;

namespace {

// Member order counts: the scoped registry is in place before the tracer is made, and the engine
// reference points into the tracer that is held just above it.
class TracerTest : public ::testing::Test {
protected:
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  ComPtr<CTraceConnector> tracer{new CTraceConnector()};
  IBRVTracer& engine = *tracer->EngineTracer();
  ComPtr<RecordingTraceViewer> viewer{new RecordingTraceViewer()};

  void Connect() {
    ASSERT_TRUE(tracer->ConnectViewer(viewer));
    // Linking records a line of its own; dropping it lets the tests count and index lines from
    // their first call.
    viewer->lines.clear();
  }
  // The link is cut while tracer and viewer both still exist, as the body runs before the members
  // are destroyed.
  ~TracerTest() override { engine.Disconnect(); }
};

// A password variable named `name` holding `secret`.
std::unique_ptr<CDDVariable> PasswordVariable(const char* name, const char* secret) {
  // The password kind in the type is what marks the value as one that must not be shown.
  auto variable = std::make_unique<CDDVariable>(CDDDefinition(1, CStrPP(name), i_ddoKVariableDef));
  CDDType type;
  type.putKind(ddvTPassword);
  type.putSize(8);
  variable->putTypeInfo(type);
  variable->putValue(CDDCommonVariant(secret));
  return variable;
}

}  // namespace

// Each line of the stack text starts with one dot for each level open at that time: A opens at
// depth 0, so B and C get one dot. A release removes the innermost level with what was traced
// inside it, whatever text it is given: releasing C leaves .B, which belongs to A.
TEST_F(TracerTest, KeepsTheStackWithoutAViewer) {
  EXPECT_FALSE(engine.IsConnected());
  engine.AddStack("A");
  engine.TraceStack("B");
  engine.AddStack("C");
  EXPECT_EQ(engine.StackInformation().str(), "[A\n.B\n.[C\n");
  engine.ReleaseStack("C: Exit(1)");
  EXPECT_EQ(engine.StackInformation().str(), "[A\n.B\n");
  engine.TraceStack("D");
  EXPECT_EQ(engine.StackInformation().str(), "[A\n.B\n.D\n");
  engine.ReleaseStack("");
  engine.ReleaseStack("");  // at depth 0: nothing changes
  EXPECT_EQ(engine.StackInformation().str(), "");
  engine.TraceStack("at depth 0 nothing is kept");
  engine.AddStack("E");
  EXPECT_EQ(engine.StackInformation().str(), "[E\n");
}

// The expected lines rest on the starting limits: depth 2 and level 1. C is at depth 3, so its
// add, trace and release are all held back, while the trace in B after it is sent again at depth
// 2. The depth limits what is sent, not what is kept.
TEST_F(TracerTest, SendsStackCallsUpToTheDepthLimitAndTextsUpToTheLevel) {
  Connect();
  engine.AddStack("A");
  engine.AddStack("B");
  engine.AddStack("C");  // depth 3 > limit 2
  engine.TraceStack("in C");
  engine.ReleaseStack("C");
  engine.TraceStack("in B");
  engine.ReleaseStack("B");
  engine.TraceText(2, "too detailed");
  engine.TraceText(1, "shown");
  engine.SetTraceLevel(2);
  engine.TraceText(2, "now shown");
  EXPECT_EQ(viewer->lines,
            (std::vector<std::string>{"AddStack 1: [A", "AddStack 2: [B", "TraceStack 2: in B", "ReleaseStack 2: ]B",
                                      "TraceText 1: shown", "TraceText 2: now shown"}));
  EXPECT_EQ(engine.StackInformation().str(), "[A\n");
}

// The switch answers what TraceText would show: nothing without a viewer, with one the texts up
// to the trace level.
TEST_F(TracerTest, TheSwitchTellsWhetherATextWouldBeShown) {
  const auto shows = [&](int32_t level) {
    // Starts as true, so that a false answer must have been written by the call.
    bool shown = true;
    EXPECT_EQ(kv::QueryAs<IDDTraceSwitch>(static_cast<IDDTracer*>(tracer.Get()))->get_ShowsText(level, &shown), S_OK);
    return shown;
  };
  EXPECT_FALSE(shows(0));
  Connect();
  EXPECT_TRUE(shows(1));
  EXPECT_FALSE(shows(2));
  engine.SetTraceLevel(2);
  EXPECT_TRUE(shows(2));
  EXPECT_EQ(tracer->get_ShowsText(0, nullptr), E_POINTER);
}

TEST_F(TracerTest, ErrorReportsCarryTheirExactTexts) {
  Connect();
  engine.RuntimeError(5, "S", "D");
  engine.RuntimeError(-1, "S", "D");
  engine.AddStack("A");
  engine.EvaluationError("bad");
  EXPECT_EQ(viewer->lines[0], "TraceText -1: Runtime Error #5 in S:\nD\n Stack Information \n");
  // The error number is printed as unsigned 32-bit: -1 becomes 4294967295.
  EXPECT_EQ(viewer->lines[1], "TraceText -1: Runtime Error #4294967295 in S:\nD\n Stack Information \n");
  // Index 3, because AddStack put a line of its own at index 2. With A open, the stack part is no
  // longer empty as it was in the first two reports.
  EXPECT_EQ(viewer->lines[3], "EvaluationError: Evaluation Error: bad\n Stack Information \n[A\n");
  viewer->lines.clear();
  CDDVariable variable(CDDDefinition(1, CStrPP("PRESSURE"), i_ddoKVariableDef));
  engine.ObjectError(&variable, 7, "msg");
  ASSERT_EQ(viewer->lines.size(), 1u);
  EXPECT_EQ(viewer->lines[0], "ObjectError: Object Error: \nmsg\n for Object \n" + variable.ToString(1).str() +
                                  "\n Stack Information \n[A\n");
}

TEST_F(TracerTest, NoPasswordReachesTheViewer) {
  Connect();
  // Raised well above the starting level of 1, so that the level cannot be what keeps the password
  // out of the lines.
  engine.SetTraceLevel(12);
  auto secret = PasswordVariable("PIN", "s3cret");
  engine.ObjectError(secret.get(), 0, "m");
  // A transaction whose reply refers to the password variable.
  CDDTransactionDef transaction;
  CDDTransaction reply(0);
  CDDDataItemList items;
  CDDDataItem item;
  // The password is reachable only through a chain here: transaction, reply, data item, referenced
  // variable. A report that prints the transaction must hide the value at the end of it too.
  item.putReferencedObject(*secret);
  items.Add(item);
  reply.putReply(items);
  transaction.getTransactionSet()->Insert(reply);
  CDDResponseCode code;
  engine.ResponseCodeError(&transaction, &code);
  // Both reports must have arrived, or the search below would pass for want of lines.
  ASSERT_EQ(viewer->lines.size(), 2u);
  for (const std::string& line : viewer->lines) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
  // Only the value is withheld; the variable's name still identifies it.
  EXPECT_NE(viewer->lines[0].find("PIN"), std::string::npos);
}

// The viewer records the failing call, then gets one Disconnect and nothing more: the level 0 text
// would otherwise pass the limit. The stack goes on being kept without it.
TEST_F(TracerTest, AViewerThatFailsIsDroppedForGood) {
  viewer->failOn = {"AddStack"};
  Connect();
  engine.AddStack("A");
  EXPECT_FALSE(engine.IsConnected());
  engine.TraceText(0, "after");
  EXPECT_EQ(viewer->lines, (std::vector<std::string>{"AddStack 1: [A", "Disconnect: "}));
  EXPECT_EQ(engine.StackInformation().str(), "[A\n");
  engine.AttachContext(nullptr);  // a tracer that lost its viewer does not reconnect
  EXPECT_FALSE(engine.IsConnected());
}

TEST_F(TracerTest, AViewerThatRefusesTheConnectionIsNotKept) {
  viewer->failOn = {"Connect"};
  // Called directly, since Connect asserts success and clears the lines. A viewer that refuses
  // still gets a Disconnect after its failed Connect.
  EXPECT_FALSE(tracer->ConnectViewer(viewer));
  EXPECT_EQ(viewer->lines, (std::vector<std::string>{"Connect: ", "Disconnect: "}));
}

TEST_F(TracerTest, TheViewerMayEndTheLinkThroughItsSink) {
  // Set before connecting, because the viewer is handed its sink while the link is made.
  viewer->keepSink = true;
  Connect();
  ASSERT_TRUE(viewer->sink);
  int32_t value = 0;
  EXPECT_EQ(viewer->sink->put_StackDepth(5), S_OK);
  EXPECT_EQ(viewer->sink->get_StackDepth(&value), S_OK);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(viewer->sink->put_TraceLevel(3), S_OK);
  EXPECT_EQ(engine.GetTraceLevel(), 3);
  // A re-entrant path: the viewer calls the sink, which calls the viewer's Disconnect, where the
  // viewer lets go of that same sink. The fixture's own reference keeps the tracer alive
  // throughout.
  EXPECT_EQ(viewer->sink->Disconnect(), S_OK);  // the viewer drops the sink inside its own Disconnect
  EXPECT_FALSE(engine.IsConnected());
  EXPECT_FALSE(viewer->sink);
}

TEST_F(TracerTest, TheViewerIsChosenByItsRegistryNameOnly) {
  // The process id keeps test runs at the same time out of each other's directory.
  const auto root = std::filesystem::temp_directory_path() / ("kv-tracer-test-" + std::to_string(::getpid()));
  const char* oldState = std::getenv("XDG_STATE_HOME");
  // Copied, because the text getenv points to may change or vanish once setenv replaces the
  // variable.
  const std::string saved = oldState ? oldState : "";
  ::setenv("XDG_STATE_HOME", root.c_str(), 1);
  struct Case {
    const char* name;  // null: no value
    bool connected;
  };
  // Only the names stderr and File give a viewer. No value, an empty one, an unknown class name
  // and a library path all leave the tracer unconnected.
  for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"KvTraceViewer.Viewer", false},
                        Case{"./libevil.so", false}, Case{"stderr", true}, Case{"File", true}}) {
    // Each case gets an empty registry of its own, put in front of the fixture's, so no name
    // carries over from the case before.
    kv::Registry local;
    kv::ScopedRegistry localScope(local);
    if (c.name) local.SetValue(HKEY_LOCAL_MACHINE, kTracerKey, "ClassName", kv::RegValue::Sz(c.name));
    ComPtr<CTraceConnector> fresh(new CTraceConnector());
    CEngineContext hub;
    // Attaching a context is the step that reads the registry and links the viewer.
    fresh->EngineTracer()->AttachContext(&hub);
    EXPECT_EQ(fresh->EngineTracer()->IsConnected(), c.connected) << (c.name ? c.name : "<none>");
    // The hub is declared after the tracer and so is destroyed first; the tracer must let go
    // before that.
    fresh->EngineTracer()->Disconnect();
    if (!c.name) {
      EXPECT_FALSE(local.KeyExists(HKEY_LOCAL_MACHINE, kTracerKey));  // only read, never created
    }
  }
  // Left by the File case, which shows that the trace goes below the redirected state directory.
  EXPECT_TRUE(std::filesystem::exists(root / "kv" / kv::kTraceFileName));
  std::filesystem::remove_all(root);
  // The pointer serves only as a flag here: a variable that was set but empty is put back as
  // empty, and one that was not set is removed again.
  if (oldState)
    ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_STATE_HOME");
}

TEST_F(TracerTest, AutomationFaceForwardsAndChecksItsArguments) {
  Connect();
  // Starts as a value the call should not give, so the check proves that the result was written.
  i_enumHandlerResult result = i_ddhrAbort;
  EXPECT_EQ(tracer->AddStack("A", &result), S_OK);
  EXPECT_EQ(result, i_ddhrStandard);
  EXPECT_EQ(tracer->TraceStack("B", nullptr), E_POINTER);
  EXPECT_EQ(tracer->ObjectError(nullptr, 0, "m", &result), E_FAIL);
  EXPECT_EQ(tracer->ResponseCodeError(nullptr, nullptr, &result), E_FAIL);
  EXPECT_EQ(tracer->put_TraceInfoLevel(3), S_OK);
  int32_t level = 0;
  EXPECT_EQ(tracer->get_TraceInfoLevel(&level), S_OK);
  EXPECT_EQ(level, 3);
  std::string stack;
  EXPECT_EQ(tracer->get_StackInformation(&stack), S_OK);
  // B is absent: the call refused for its null result pointer did not touch the stack.
  EXPECT_EQ(stack, "[A\n");

  auto registryObject = CWrapperRegistry::Create();
  CDDVariable variable(CDDDefinition(1, CStrPP("PRESSURE"), i_ddoKVariableDef));
  CWrapperLoan loan;
  // The wrapper refers to a local variable and is valid only during the loan. After End it may
  // still be held, but calls that are given it fail.
  ComPtr<ICDDVariable> wrapper = WrapCDDVariable(&variable, registryObject.Get(), loan);
  EXPECT_EQ(tracer->ObjectError(wrapper.Get(), 0, "m", &result), S_OK);
  // Searching backwards from position 0 tests for a prefix, so the rest of the variable's text is
  // left open.
  EXPECT_EQ(viewer->lines.back().rfind("ObjectError: Object Error: \nm\n for Object \nVARIABLE{", 0), 0u);
  loan.End();
  EXPECT_EQ(tracer->ObjectError(wrapper.Get(), 0, "m", &result), E_FAIL);  // a revoked wrapper

  EXPECT_TRUE(kv::QueryAs<IDDTracer>(tracer->GetUnknown()));
  EXPECT_TRUE(kv::QueryAs<ITraceViewerSink>(tracer->GetUnknown()));
  auto errorInfo = kv::QueryAs<ISupportErrorInfo>(tracer->GetUnknown());
  ASSERT_TRUE(errorInfo);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IDDTracer::kIid), S_OK);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IResourceProvider::kIid), S_FALSE);
}

// GetTracer gives a raw pointer whose ownership passes to the caller. Without a viewer it may be
// disconnected even while a stack level is still open.
TEST(GetTracerTest, MakesAStandaloneTracerThatTheCallerDeletes) {
  std::unique_ptr<IBRVTracer> tracer(GetTracer());
  ASSERT_TRUE(tracer);
  tracer->AddStack("A");
  EXPECT_EQ(tracer->StackInformation().str(), "[A\n");
  EXPECT_FALSE(tracer->IsConnected());
  EXPECT_TRUE(tracer->QueryDisconnect());
}
