// The context as a client reaches it: KvDdModel registered by kvregsvr into a registry file, the
// test package registered as a device, the context created by its ProgID, a read of PRESSURE
// through the facade, the bridge and the frame codec against a fake main communication object,
// and a short reply that ends as a traced error and a critical message in German.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ddmodel/context/TraceConnector.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "ddmodel/engine/EngineOptions.h"
#include "platform/com/ComCreate.h"
#include "platform/trace/TraceViewer.h"

// Takes one device read through the whole stack, starting with a child process that registers the
// server into a registry file. The test then opens that file as its current registry, adds the
// device and tracer settings, and creates the context by ProgID. A complete reply must arrive as a
// value; a truncated one must appear both in the GUI sink and in the trace file. All COM
// references live in an inner block, so that the unload check after it sees them released.
extern "C" [[nodiscard]] std::int32_t DllCanUnloadNow();
extern char** environ;

using contexttest::FakeCommunication;
using contexttest::RecordingGUISink;
using kv::ComPtr;
namespace fs = std::filesystem;

namespace {

// Runs a program with an argument list and one more environment entry; its exit status.
int RunProgram(std::vector<std::string> args, const std::string& extraEnvironment) {
  // posix_spawn needs null-terminated pointer arrays and does not search PATH, so the first
  // argument must be a usable path. The pointers refer into args, which lives until the function
  // returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // All strings are collected before any pointer is taken, since a growing vector moves its
  // strings and would leave earlier pointers dangling.
  std::vector<std::string> text;
  for (char** e = environ; *e; ++e) text.push_back(*e);
  text.push_back(extraEnvironment);
  std::vector<char*> envp;
  for (auto& e : text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal gives -1, like a failed spawn or wait, so 0 means a normal exit with
  // status 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Redirects XDG_STATE_HOME for its lifetime, which places the trace file under the test's folder.
// The old value is copied because setenv may invalidate the pointer from getenv; an empty copy
// leads to unsetting the variable at the end.
class ScopedStateHome {
public:
  explicit ScopedStateHome(const fs::path& folder) {
    if (const char* old = std::getenv("XDG_STATE_HOME")) m_Old = old;
    ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
  }
  ~ScopedStateHome() {
    if (m_Old.empty())
      ::unsetenv("XDG_STATE_HOME");
    else
      ::setenv("XDG_STATE_HOME", m_Old.c_str(), 1);
  }

private:
  std::string m_Old;
};

}  // namespace

TEST(ContextEndToEndTest, AReadThroughTheRegisteredServerAndAShortReply) {
  // The process id keeps parallel runs apart, and clearing the folder first removes leftovers of
  // an earlier process with the same id.
  const fs::path folder = fs::temp_directory_path() / ("kv-context-e2e-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path registryFile = folder / "registry.reg";
  ScopedStateHome stateHome(folder / "state");
  // The child must have finished before the registry is opened below, because the ProgID lookup
  // relies on the entries it wrote to the file.
  ASSERT_EQ(RunProgram({KV_REGSVR_PATH, KV_DDMODEL_LIBRARY}, "KV_REGISTRY=" + registryFile.string()), 0);
  {
    kv::Registry registry(registryFile.string());
    kv::ScopedRegistry scope(registry);
    const std::string package = KV_TEST_PACKAGE_PATH;
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kRegisteredPackagesKey) + "\\TestDevice", "DLLPATH",
                      kv::RegValue::Sz(package));
    // The tracer settings are in place before the context exists, so it can find them whenever it
    // sets up its tracer.
    registry.SetValue(HKEY_LOCAL_MACHINE, kTracerKey, "ClassName", kv::RegValue::Sz("file"));
    registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceLevel", kv::RegValue::Dword(0x41));
    registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceInfoLevel", kv::RegValue::Dword(1));

    ComPtr<IDDContext> context;
    ASSERT_EQ(kv::CreateInstance("KvDdModel.Context", &context), S_OK);
    ASSERT_EQ(context->Init(package), S_OK);
    ASSERT_EQ(context->InitProcessingModel(), S_OK);
    ASSERT_EQ(context->put_LanguageIdentifier("de"), S_OK);
    ComPtr<IDDTracer> tracer;
    ASSERT_EQ(context->get_Tracer(tracer.ReleaseAndGetAddressOf()), S_OK);

    ComPtr<FakeCommunication> main(new FakeCommunication());
    // Any request of command 1 gets this reply; its first four bytes are the big-endian float 1.0
    // (0x3F800000).
    main->frames = {{1, "3F 80 00 00 04"}};
    ASSERT_EQ(context->SetMainCommunicationObject(main.Get()), S_OK);
    ComPtr<IDDCommunication> communication;
    ASSERT_EQ(context->get_Communication(communication.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(communication->put_CommunicationMode(i_brvMCommunicate), S_OK);

    ComPtr<IDDGUI> gui;
    ASSERT_EQ(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<RecordingGUISink> sink(new RecordingGUISink());
    int32_t adviseId = 0;
    ASSERT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->AdviseDirect(sink.Get(), &adviseId), S_OK);

    // The engine talks to the device in the FDT state 7.
    kv::ComPtr<IDDContextPointer> pointer = kv::QueryAs<IDDContextPointer>(context.Get());
    IEngineContext* hub = nullptr;
    ASSERT_EQ(pointer->GetContextPtr(&hub), S_OK);
    // This helper returns silently when the data set lacks the state variable, so such a package
    // would show up only in the reads below.
    contexttest::SetFdtState(hub, 7);

    ComPtr<IDDProcessingModel> model;
    ASSERT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IDDStatus> status;
    ASSERT_EQ(context->get_Status(i_ddmaTOnline, status.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDDefinition> pressure;
    ASSERT_EQ(status->get_Definition("PRESSURE", pressure.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDVariable> read;
    ASSERT_EQ(model->ReadVariable(i_ddmaTOnline, pressure.Get(), read.ReleaseAndGetAddressOf()), S_OK);
    // The fake records the request frame between the parentheses, so this expects an empty one. A
    // frame that could not be built would look the same; the value 1.0 below rules that out.
    EXPECT_NE(std::find(main->calls.begin(), main->calls.end(), "ExecuteTransaction()"), main->calls.end());
    ComPtr<ICDDCommonVariant> value;
    ASSERT_EQ(model->ReadVariableValue(i_ddmaTOnline, pressure.Get(), value.ReleaseAndGetAddressOf()), S_OK);
    float number = 0;
    EXPECT_EQ(value->get_Float(&number), S_OK);
    EXPECT_EQ(number, 1.0f);
    ComPtr<ICDDDefinition> unit;
    ASSERT_EQ(status->get_Definition("PRESSURE_UNIT", unit.ReleaseAndGetAddressOf()), S_OK);
    bool available = false;
    // The unit is checked without a read of its own, after the read of PRESSURE alone.
    EXPECT_EQ(status->GetVariableAvailable(unit.Get(), &available), S_OK);
    EXPECT_TRUE(available);
    bool signalled = false;
    for (const std::string& call : sink->calls) {
      if (call.rfind("CommunicationSignal(0,", 0) == 0) signalled = true;
    }
    EXPECT_TRUE(signalled);

    // A reply too short for its items.
    main->frames = {{1, "3F 80"}};
    // Clears the calls of the good read, so the message found below must come from the short
    // reply.
    sink->calls.clear();
    // Marks the stored 1.0 as unavailable so that the next read goes to the device again.
    ASSERT_EQ(status->SetVariableAvailable(pressure.Get(), false), S_OK);
    // The short reply does not fail this call: it still returns S_OK, and the error shows in the
    // message and the trace.
    ASSERT_EQ(model->ReadVariable(i_ddmaTOnline, pressure.Get(), read.ReleaseAndGetAddressOf()), S_OK);
    const std::string message = "DD Syntax Error: Variable \"PRESSURE\" not enough bytes received!";
    bool shown = false;
    for (const std::string& call : sink->calls) {
      // Compares a prefix up to the absent input variable, so the help text and delay that follow
      // stay open.
      if (call.rfind("ShowUserMessage(16,DD - Evaluierungsfehler," + message + ",<none>,", 0) == 0) shown = true;
    }
    EXPECT_TRUE(shown) << (sink->calls.empty() ? std::string("no calls") : sink->calls.back());
    // Read while the context still lives, so the entry has to be in the file before the tracer is
    // released.
    std::ifstream trace(folder / "state" / "kv" / kv::kTraceFileName);
    std::stringstream text;
    text << trace.rdbuf();
    EXPECT_NE(text.str().find("EvaluationError: Evaluation Error: " + message), std::string::npos);

    EXPECT_EQ(kv::QueryAs<IDDGUIManage>(gui.Get())->UnAdviseDirect(adviseId), S_OK);
  }
  // Only possible after the block, whose end releases the context and the objects obtained from
  // it.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  fs::remove_all(folder);
}
