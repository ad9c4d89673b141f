// The connection side of the communication wrapper: the state tables as data, the online-state
// transitions with their reports on the real context, and connects, checks, losses, disconnects
// and aborts against the simulated transmitter on the virtual-clock loop.

#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "fdtbusiness/tests/WrapperRig.h"

namespace {

using kv::ComPtr;
using namespace kv::fdtbusiness;
using businesstest::WrapperRig;
using kv::devicesim::FaultAction;
using kv::devicesim::RequestKind;

// ---- the tables

TEST(ConnectionStatesTest, CheckStateMoves) {
  // requested -> the states it may be reached from (the others refuse it).
  const std::map<int32_t, std::set<int32_t>> allowed = {
      {ccsNotActive, {ccsInitial, ccsConnecting, ccsCheckRequest, ccsChecked, ccsWrongDevice, ccsNoDevice}},
      {ccsConnecting, {ccsNotActive, ccsWrongDevice, ccsNoDevice}},
      {ccsCheckRequest, {ccsConnecting, ccsChecked}},
      {ccsCheckInProgress, {ccsCheckRequest}},
      {ccsChecked, {ccsCheckInProgress}},
      {ccsWrongDevice, {ccsCheckInProgress}},
      {ccsNoDevice, {ccsConnecting, ccsCheckRequest, ccsChecked}},
      {ccsInitial, {}},
      {7, {}},
  };
  for (const auto& [requested, from] : allowed)
    for (int32_t current = ccsInitial; current <= ccsNoDevice; ++current)
      EXPECT_EQ(CheckStateMoveAllowed(current, requested), from.count(current) == 1) << current << "->" << requested;
}

TEST(ConnectionStatesTest, OnlineChangeReports) {
  struct Case {
    int32_t newState, oldState;
    bool normal, recovering;
  } cases[] = {
      {1, 11, true, true},  {1, 21, true, true},    {1, 100, true, true},   {1, 20, false, true},
      {20, 1, true, false}, {100, 21, false, true}, {2, 20, true, false},   {2, 21, true, false},
      {2, 100, true, true}, {1, 0, false, false},   {1, 1, false, false},   {21, 20, false, false},
      {0, 1, false, false}, {3, 21, false, false},  {11, 10, false, false}, {100, 11, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MustReportOnlineChange(c.newState, c.oldState, false), c.normal) << c.oldState << "->" << c.newState;
    EXPECT_EQ(MustReportOnlineChange(c.newState, c.oldState, true), c.recovering) << c.oldState << "->" << c.newState;
  }
}

TEST(ConnectionStatesTest, TransitionsExistOnlyWhereTheTableHasThem) {
  const int32_t states[] = {0, 1, 2, 3, 10, 11, 20, 21, 100, 5};
  const std::set<std::pair<int32_t, int32_t>> rows = {
      {0, 1},   {1, 0},  {1, 11}, {1, 20},  {1, 21},   {1, 100}, {2, 20}, {2, 21},  {2, 100},  {3, 21},
      {10, 20}, {10, 2}, {10, 3}, {10, 21}, {10, 100}, {11, 10}, {20, 1}, {21, 20}, {100, 21}, {100, 11},
  };
  for (int32_t requested : states)
    for (int32_t current : states)
      EXPECT_EQ(FindOnlineTransition(requested, current) != nullptr, rows.count({requested, current}) == 1)
          << current << "->" << requested;
}

TEST(ConnectionStatesTest, PatternRule) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"A1X", "A1*", true},
      {"C3", "A1*", false},
      {"C3", "B2", false},
      {"B2", "B2", true},
      {"1.02", "1.0#", true},
      {"1.0a", "1.0#", false},
      {"AB", "A?", true},
      {"A", "A?", false},
      {"x", "[xyz]", true},
      {"w", "[xyz]", false},
      {"w", "[!xyz]", true},
      {"x", "[!xyz]", false},
      {"abc", "a*c", true},
      {"abcd", "a*c", false},
      {"", "*", true},
      {"ab", "*b*", true},
      {"a", "A", false},
      {"Gerät", "Ger?t", true},
      {"Gerät", "Ger??t", false},
      {"[", "[", true},
      // An overlong form is no character: its bytes stand for themselves, never for "#" or "*".
      {"\xC0\xA3", "\xC0\xA3", true},
      {"1", "\xC0\xA3", false},
      {"abc", "\xC0\xAA", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

// ---- transitions on the real context

// The rig with the channel set (state NotConnected) but not connected; the check state is moved
// along a path of allowed moves and the online state written directly.
struct TransitionRig : WrapperRig {
  TransitionRig() : WrapperRig(5000, -1, 0, false) {}
  void Put(int32_t online, std::initializer_list<int32_t> checkPath) {
    for (int32_t check : checkPath) EXPECT_TRUE(wrapper->CheckConnectionState(check)) << check;
    wrapper->WriteOnlineStateVariable(1, online);
    wrapper->WriteOnlineStateVariable(0, online);
    container->events.clear();
    gui->calls.clear();
    business->calls.clear();
  }
};

TEST(ConnectionTest, OnlineStateRowsWithTheirReports) {
  struct Case {
    const char* name;
    int32_t from;
    std::initializer_list<int32_t> checkPath;
    int32_t requested;
    bool result;
    int32_t after;
    const char* frameReports;  // OnOnlineStateChanged flags in order
    const char* guiNotifies;   // NotifyConnectionStatusChange flags in order
    const char* businessCalls;
  } cases[] = {
      {"0 -> 1 notifies True without the frame", 0, {}, 1, true, 1, "", "1", ""},
      {"1 -> 0", 1, {}, 0, true, 0, "", "", ""},
      {"1 -> 1 is refused silently", 1, {}, 1, false, 1, "", "", ""},
      {"20 -> 100 skipping the check is refused", 20, {ccsConnecting}, 100, false, 20, "", "", ""},
      {"20 -> 21", 20, {ccsConnecting}, 21, true, 21, "", "", "FDTDTMState(7)"},
      {"21 -> 100 outside a recovery reports nothing",
       21,
       {ccsConnecting, ccsCheckRequest},
       100,
       true,
       100,
       "",
       "",
       ""},
      {"100 -> 1", 100, {}, 1, true, 1, "0", "00", ""},
      {"100 -> 2 (loss)", 100, {ccsConnecting, ccsCheckRequest}, 2, true, 2, "0", "00", ""},
      {"100 -> 2 refused by the check state", 100, {}, 2, false, 100, "", "", ""},
      {"11 -> 1", 11, {}, 1, true, 1, "0", "00", "FDTDTMState(10)"},
      {"11 -> 100", 11, {}, 100, true, 100, "", "", ""},
      {"20 -> 1 reports to the frame only in a recovery", 20, {}, 1, true, 1, "", "0", ""},
      {"3 -> 1 has no row", 3, {}, 1, false, 3, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransitionRig rig;
    rig.Put(c.from, c.checkPath);
    EXPECT_EQ(rig.wrapper->ProcessOnlineState(c.requested), c.result);
    EXPECT_EQ(rig.State(), c.after);
    EXPECT_EQ(rig.wrapper->DTMOnlineState(1), c.after);
    EXPECT_EQ(rig.container->OnlineReports(), c.frameReports);
    std::string notifies;
    for (const std::string& call : rig.gui->calls)
      if (call.rfind("NotifyConnectionStatusChange(", 0) == 0) notifies += call[call.size() - 2];
    EXPECT_EQ(notifies, c.guiNotifies);
    std::string calls;
    for (const std::string& call : rig.business->calls) calls += call;
    EXPECT_EQ(calls, c.businessCalls);
  }
}

TEST(ConnectionTest, IsOnlineAndIsConnecting) {
  TransitionRig rig;
  bool online = true;
  VARIANT_BOOL connecting = VARIANT_TRUE;
  // NotConnected before any connection: no retries counted yet.
  ASSERT_EQ(rig.wrapper->IsOnline(&online), S_OK);
  EXPECT_FALSE(online);
  ASSERT_EQ(rig.wrapper->get_IsConnecting(&connecting), S_OK);
  EXPECT_EQ(connecting, VARIANT_FALSE);
  rig.Put(100, {ccsConnecting, ccsCheckRequest});
  ASSERT_EQ(rig.wrapper->get_IsConnecting(&connecting), S_OK);
  EXPECT_EQ(connecting, VARIANT_TRUE);  // ccsCheckRequest (the check cannot start: no connect answer yet)
  rig.wrapper->SetAbort(true);
  ASSERT_EQ(rig.wrapper->get_IsConnecting(&connecting), S_OK);
  EXPECT_EQ(connecting, VARIANT_FALSE);
  ASSERT_EQ(rig.wrapper->IsOnline(&online), S_OK);
  EXPECT_FALSE(online);  // 100 without ccsChecked
}

// ---- connects against the simulated transmitter

TEST(ConnectionTest, ConnectRunsToConnectedWithTheFrameTold) {
  WrapperRig rig(5000, -1, 0, false);
  EXPECT_EQ(rig.container->OnlineReports(), "");
  EXPECT_TRUE(rig.Connect());
  EXPECT_EQ(rig.State(), DTMOnlineStateConnected);
  EXPECT_EQ(rig.wrapper->ConnectionCheckState(), ccsChecked);
  EXPECT_TRUE(rig.wrapper->DeviceAccepted());
  EXPECT_EQ(rig.wrapper->CommunicationReference(), rig.transmitter->Reference());
  EXPECT_EQ(rig.container->OnlineReports(), "1");  // at the start of the connect, once
  EXPECT_EQ(rig.Requests("ConnectRequest"), 1u);
  EXPECT_EQ(rig.Requests("ReadRequest"), 3u);  // the directory and the manufacturer identifier
  // FDT states: GoingOnline when the request leaves, Online at the answer.
  std::vector<std::string> states;
  for (const std::string& call : rig.business->calls)
    if (call.rfind("FDTDTMState(", 0) == 0) states.push_back(call);
  EXPECT_EQ(states, (std::vector<std::string>{"FDTDTMState(8)", "FDTDTMState(7)"}));
  // The identity read brought the device's manufacturer identifier.
  ComPtr<ICDDDefinition> read = rig.model.Definition("__BRV__phys_device_man_id", i_ddmaTOnline);
  bool available = false;
  ASSERT_EQ(rig.model.Status(i_ddmaTOnline)->GetVariableAvailable(read.Get(), &available), S_OK);
  bool online = false;
  ASSERT_EQ(rig.wrapper->IsOnline(&online), S_OK);
  EXPECT_TRUE(online);
  // A second connect while connected sends nothing.
  EXPECT_FALSE(rig.Connect());
  EXPECT_EQ(rig.Requests("ConnectRequest"), 1u);
}

// Sets a variable's value in a data set and marks it available there.
void Hold(WrapperRig& rig, const char* name, i_enumDDAccessType access, const Variant& value) {
  ComPtr<ICDDDefinition> definition = rig.model.Definition(name, access);
  ASSERT_TRUE(definition) << name;
  ComPtr<ICDDVariable> variable;
  ASSERT_EQ(rig.model.model->get_Variable(access, definition.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(variable->put_ValueAsVariant(value), S_OK);
  ComPtr<ICDDCommonVariant> stored;
  ASSERT_EQ(variable->get_Value(stored.ReleaseAndGetAddressOf()), S_OK);
  i_enumDDBuiltinResponses response{};
  ASSERT_EQ(rig.model.model->WriteVariableValue(access, definition.Get(), stored.Get(), &response), S_OK);
  ASSERT_EQ(rig.model.Status(access)->SetVariableAvailable(definition.Get(), true), S_OK);
}

// Unless __BRV__RefreshOnConnect is valid and not 1, a connect marks the online values
// unavailable, so the check reads the manufacturer identifier from the device.
TEST(ConnectionTest, RefreshOnConnect) {
  std::size_t reads[2] = {};
  for (const int32_t refresh : {0, 1}) {
    WrapperRig rig(5000, -1, 0, false);
    Hold(rig, "__BRV__RefreshOnConnect", i_ddmaTOffline, Variant(int32_t{refresh}));
    ComPtr<ICDDCommonVariant> expected;
    ASSERT_EQ(rig.model.model->ReadVariableValue(i_ddmaTOnline, rig.model.Definition("__BRV__device_man_id").Get(),
                                                 expected.ReleaseAndGetAddressOf()),
              S_OK);
    int32_t manufacturer = 0;
    ASSERT_EQ(expected->get_Long(&manufacturer), S_OK);
    Hold(rig, "__BRV__phys_device_man_id", i_ddmaTOnline, Variant(manufacturer));
    rig.Connect();
    EXPECT_EQ(rig.State(), DTMOnlineStateConnected) << refresh;
    reads[refresh] = rig.Requests("ReadRequest");
  }
  // The transmitter's package has no INTERFACEVERSION, so its __BRV__RefreshOnConnect is never
  // valid, which counts as "refresh": the held identifier is read from the device in both cases.
  EXPECT_EQ(reads[0], reads[1]);
  EXPECT_EQ(reads[1], 3u);  // directory header, directory list, manufacturer identifier
}

// Connects with a device variable held available; answers whether it still was when the check
// began (the online state written with CheckConnection), that is whether the connect kept the
// online values.
bool OnlineValueKept(WrapperRig& rig, const char* name) {
  ComPtr<ICDDDefinition> definition = rig.model.Definition(name, i_ddmaTOnline);
  EXPECT_TRUE(definition) << name;
  if (!definition) return false;
  EXPECT_EQ(rig.model.Status(i_ddmaTOnline)->SetVariableAvailable(definition.Get(), true), S_OK);
  std::optional<bool> kept;
  bool inside = false;  // reading the state shows it again
  rig.gui->onCall = [&](const std::string& call) {
    if (kept || inside || call != "ShowObject(0,__BRV__DTMOnlineState)") return;
    inside = true;
    const int32_t state = rig.State();
    inside = false;
    if (state != DTMOnlineStateCheckConnection) return;
    bool available = false;
    EXPECT_EQ(rig.model.Status(i_ddmaTOnline)->GetVariableAvailable(definition.Get(), &available), S_OK);
    kept = available;
  };
  rig.Connect();
  rig.gui->onCall = nullptr;
  EXPECT_EQ(rig.State(), DTMOnlineStateConnected);
  EXPECT_TRUE(kept.has_value());
  return kept.value_or(false);
}

// __BRV__RefreshOnConnect counts where the package has INTERFACEVERSION 1: the setting 0 keeps the
// online values through a connect, 1 and the default refresh them. Without INTERFACEVERSION (the
// transmitter's package) the setting is not valid and every connect refreshes.
TEST(ConnectionTest, RefreshOnConnectSettingDecidesWhereValid) {
  struct Case {
    bool testPackage;
    std::optional<int32_t> setting;
    bool kept;
  } cases[] = {
      {true, 0, true}, {true, 1, false}, {true, std::nullopt, false}, {false, 0, false}, {false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.testPackage << " " << c.setting.value_or(-1));
    WrapperRig rig(5000, -1, 0, false,
                   c.testPackage ? businesstest::BlockPackagePath() : packagetest::PackageLibraryPath());
    if (c.setting) Hold(rig, "__BRV__RefreshOnConnect", i_ddmaTOffline, Variant(*c.setting));
    EXPECT_EQ(OnlineValueKept(rig, c.testPackage ? "ONLINE_VALUE" : "phys_diagnosis"), c.kept);
  }
}

// The manufacturer identifier the package expects, set in the online data set.
void ExpectManufacturer(WrapperRig& rig, int32_t value) {
  Hold(rig, "__BRV__device_man_id", i_ddmaTOnline, Variant(value));
}

TEST(ConnectionTest, WrongDeviceIsDisconnected) {
  WrapperRig rig(5000, -1, 0, false);
  ExpectManufacturer(rig, 0x7FFF);
  rig.Connect();
  EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
  EXPECT_FALSE(rig.wrapper->DeviceAccepted());
  EXPECT_TRUE(rig.wrapper->ForceDisconnect());
  EXPECT_EQ(rig.wrapper->ConnectionResult(), -4);
  EXPECT_EQ(rig.Requests("DisconnectRequest"), 1u);
  EXPECT_TRUE(rig.wrapper->CommunicationReference().empty());
  const auto message = std::find_if(rig.gui->calls.begin(), rig.gui->calls.end(),
                                    [](const std::string& call) { return call.rfind("ShowUserMessage(16,", 0) == 0; });
  ASSERT_NE(message, rig.gui->calls.end());
  EXPECT_NE(message->find("DTM(expected): 32767"), std::string::npos) << *message;
  EXPECT_NE(message->find("is not correct."), std::string::npos) << *message;
  EXPECT_EQ(rig.container->OnlineReports(), "10");
  // A transaction now does not connect again (the disconnect is forced).
  const std::size_t connects = rig.Requests("ConnectRequest");
  rig.ReadDiagnosis();
  EXPECT_EQ(rig.Requests("ConnectRequest"), connects);
}

// Whether a text holds the line (ended by a line break).
bool HasLine(const std::string& text, const std::string& line) {
  const std::size_t at = text.find(line);
  return at != std::string::npos && at + line.size() < text.size() &&
         (text[at + line.size()] == '\r' || text[at + line.size()] == '\n');
}

// The identity pairs on the test package, whose expected and read values all lie in the data set:
// one read value changed per case. Pairs 1-5 reject whatever the user answers; the software
// revision asks, and only the refusal (-2) rejects.
TEST(ConnectionTest, IdentityPairs) {
  struct Case {
    const char* read;
    Variant value;
    i_enumDDBuiltinResponses answer;
    bool accepted;
    const char* message;  // icon and title, empty when none is shown
    const char* expected;
    const char* readText;
  } cases[] = {
      {nullptr, Variant(), i_BI_SUCCESS, true, "", "", ""},
      {"__BRV__phys_device_id", Variant("B2"), i_BI_SUCCESS, true, "", "", ""},
      {"__BRV__phys_device_id", Variant("C3"), i_BI_SUCCESS, false, "16,Wrong \"DEVICE_ID\"", "A1*, B2", "C3"},
      // The read variable's label replaces the placeholder word.
      {"__BRV__phys_profile_rev", Variant(int32_t{0x301}), i_BI_SUCCESS, false, "16,Wrong Profile Revision", "770",
       "769"},
      {"__BRV__phys_ident_number", Variant(int32_t{1}), i_BI_SUCCESS, false, "16,Wrong \"DEVICE_IDENT_NUMBER\"",
       "18194", "1"},
      {"__BRV__phys_hardware_rev", Variant("HWX"), i_BI_SUCCESS, false, "16,Wrong \"HARDWARE_REVISION\"", "HW#", "HWX"},
      {"__BRV__phys_software_rev", Variant("V2.0"), i_BI_SUCCESS, true, "48,Wrong \"SOFTWARE_REVISION\"", "V1.#",
       "V2.0"},
      {"__BRV__phys_software_rev", Variant("V2.0"), i_BI_ABORT, false, "48,Wrong \"SOFTWARE_REVISION\"", "V1.#",
       "V2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read ? c.read : "all match");
    WrapperRig rig(5000, -1, 0, false, businesstest::BlockPackagePath());
    if (c.read) Hold(rig, c.read, i_ddmaTOnline, c.value);
    rig.gui->messageAnswer = c.answer;
    rig.Connect();
    EXPECT_EQ(rig.State(), c.accepted ? DTMOnlineStateConnected : DTMOnlineStateNotConnected);
    EXPECT_EQ(rig.wrapper->DeviceAccepted(), c.accepted);
    EXPECT_EQ(rig.Requests("DisconnectRequest"), c.accepted ? 0u : 1u);
    EXPECT_FALSE(rig.wrapper->ConnectionLocked());
    std::vector<std::string> messages;
    for (const std::string& call : rig.gui->calls)
      if (call.rfind("ShowUserMessage(", 0) == 0) messages.push_back(call);
    if (!*c.message) {
      EXPECT_TRUE(messages.empty()) << messages.front();
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(std::string("ShowUserMessage(") + c.message + ",", 0), 0u) << messages[0];
    EXPECT_TRUE(HasLine(messages[0], std::string("DTM(expected): ") + c.expected)) << messages[0];
    EXPECT_TRUE(HasLine(messages[0], std::string("Device(read): ") + c.readText)) << messages[0];
  }
}

// __BRV__ValidateDevice vetoes a device by writing another online state than CheckConnection: the
// device is rejected without a message, disconnected and locked against automatic reconnects.
TEST(ConnectionTest, ValidateDeviceVeto) {
  for (const int32_t result : {DTMOnlineStateCheckConnection, DTMOnlineStateWrongDevice}) {
    SCOPED_TRACE(result);
    WrapperRig rig(5000, -1, 0, false, businesstest::BlockPackagePath());
    Hold(rig, "VALIDATE_RESULT", i_ddmaTOnline, Variant(result));
    rig.Connect();
    const bool vetoed = result != DTMOnlineStateCheckConnection;
    EXPECT_EQ(rig.State(), vetoed ? DTMOnlineStateNotConnected : DTMOnlineStateConnected);
    EXPECT_EQ(rig.wrapper->DeviceAccepted(), !vetoed);
    EXPECT_EQ(rig.wrapper->ConnectionLocked(), vetoed);
    EXPECT_EQ(rig.wrapper->ForceDisconnect(), vetoed);
    EXPECT_EQ(rig.Requests("DisconnectRequest"), vetoed ? 1u : 0u);
    EXPECT_EQ(std::count_if(rig.gui->calls.begin(), rig.gui->calls.end(),
                            [](const std::string& call) { return call.rfind("ShowUserMessage(", 0) == 0; }),
              0);
    if (!vetoed) continue;
    // Locked: a transaction does not connect again.
    const std::size_t connects = rig.Requests("ConnectRequest");
    EXPECT_FALSE(rig.wrapper->ConnectIfNotLocked());
    rig.loop.AdvanceTime(10000);
    EXPECT_EQ(rig.Requests("ConnectRequest"), connects);
  }
}

TEST(ConnectionTest, FailedConnectsEndInNotConnected) {
  struct Case {
    FaultAction action;
    const char* text;
  } cases[] = {
      // The queue answers a refused or failed request with an error document.
      {FaultAction::Refuse, ""},      {FaultAction::FailHresult, ""},
      {FaultAction::ErrorCode, "1F"}, {FaultAction::CommunicationError, "Busy"},
      {FaultAction::EmptyAnswer, ""}, {FaultAction::NoAnswer, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    WrapperRig rig(5000, -1, 0, false);
    auto jobs = kv::MakeCom<businesstest::FakeTransferJobs>();
    rig.business->asyncDataHandler = static_cast<kv::fdtbusiness::ITransferJobs*>(jobs.Get());
    rig.transmitter->Faults().Add({RequestKind::Connect, {}, {}, 1, c.action, c.text, 0});
    rig.Connect();
    rig.loop.AdvanceTime(10000);
    EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
    EXPECT_EQ(rig.wrapper->ConnectionCheckState(), ccsNoDevice);
    EXPECT_EQ(jobs->failed, 1);
    EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
    const bool shown = std::any_of(rig.container->events.begin(), rig.container->events.end(),
                                   [](const std::string& e) { return e.rfind("OnErrorMessage(", 0) == 0; });
    EXPECT_TRUE(shown);
    // Online when the connect starts, offline at NoDevice and again at NotConnected.
    EXPECT_EQ(rig.container->OnlineReports(), "100");
  }
}

// Without a frame container the connection side's error goes to the user interfaces, with the
// prompt.
TEST(ConnectionTest, WithoutAFrameTheUserInterfacesShowTheError) {
  WrapperRig rig(5000, -1, 0, false);
  ASSERT_EQ(rig.wrapper->putref_FDTContainer(nullptr), S_OK);
  rig.transmitter->Faults().Add({RequestKind::Connect, {}, {}, 1, FaultAction::ErrorCode, "1F", 0});
  rig.Connect();
  EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
  EXPECT_EQ(rig.GuiCalls("ShowUserMessage(48,Cannot establish a connection|de|Die Verbindung konnte nicht "
                         "aufgebaut werden,No Device,<none>,,-1)"),
            1u);
}

// A loss: two silent reconnect attempts 5000 ms apart, then NotConnected for good.
TEST(ConnectionTest, ALossIsRecoveredSilentlyTwice) {
  WrapperRig rig;
  rig.container->events.clear();
  rig.transmitter->Faults().Add({RequestKind::Connect, {}, {}, 0, FaultAction::ErrorCode, "1F", 0});
  ASSERT_EQ(rig.business->OnAbort(rig.transmitter->Reference()), S_OK);
  EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
  EXPECT_TRUE(rig.wrapper->InRecoverConnection());
  EXPECT_TRUE(rig.wrapper->ReconnectTimerRunning());
  EXPECT_EQ(rig.Requests("ConnectRequest"), 1u);
  rig.loop.AdvanceTime(4900);
  EXPECT_EQ(rig.Requests("ConnectRequest"), 1u);
  rig.loop.AdvanceTime(200);
  EXPECT_EQ(rig.Requests("ConnectRequest"), 2u);
  rig.loop.AdvanceTime(5100);
  EXPECT_EQ(rig.Requests("ConnectRequest"), 3u);
  rig.loop.AdvanceTime(20000);
  EXPECT_EQ(rig.Requests("ConnectRequest"), 3u);
  EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
  EXPECT_FALSE(rig.wrapper->InRecoverConnection());
  EXPECT_FALSE(rig.wrapper->ReconnectTimerRunning());
  for (const std::string& event : rig.container->events) EXPECT_EQ(event.find("OnErrorMessage"), std::string::npos);
  // Offline for the loss and again whenever a failed attempt comes back to NotConnected.
  EXPECT_EQ(rig.container->OnlineReports(), "000");
}

TEST(ConnectionTest, ARecoveredLossReportsOnlineWhenChecked) {
  WrapperRig rig;
  rig.container->events.clear();
  ASSERT_EQ(rig.business->OnAbort(""), S_OK);  // any reference aborts
  rig.loop.AdvanceTime(30000);
  EXPECT_EQ(rig.State(), DTMOnlineStateConnected);
  EXPECT_FALSE(rig.wrapper->InRecoverConnection());
  EXPECT_EQ(rig.Requests("ConnectRequest"), 2u);
  EXPECT_EQ(rig.container->OnlineReports(), "01");
  EXPECT_EQ(rig.wrapper->ReconnectRetriesLeft(), 2);
}

TEST(ConnectionTest, DisconnectWithTheStoredReference) {
  WrapperRig rig;
  const std::string reference = rig.wrapper->CommunicationReference();
  rig.business->calls.clear();
  rig.container->events.clear();
  bool done = false;
  ASSERT_EQ(rig.wrapper->DisestablishConnection(&done), S_OK);
  EXPECT_TRUE(done);
  rig.loop.AdvanceTime(1000);
  EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
  EXPECT_EQ(rig.wrapper->ConnectionCheckState(), ccsNotActive);
  EXPECT_TRUE(rig.wrapper->CommunicationReference().empty());
  EXPECT_FALSE(rig.transmitter->Connected());
  const auto request =
      std::find_if(rig.transmitter->Log().begin(), rig.transmitter->Log().end(),
                   [](const std::string& line) { return line.find("<DisconnectRequest ") != std::string::npos; });
  ASSERT_NE(request, rig.transmitter->Log().end());
  EXPECT_NE(request->find("communicationReference=\"" + reference + "\""), std::string::npos) << *request;
  EXPECT_EQ(rig.business->calls, (std::vector<std::string>{"FDTDTMState(6)", "FDTDTMState(10)"}));
  EXPECT_EQ(rig.container->OnlineReports(), "0");
  rig.loop.AdvanceTime(20000);
  EXPECT_FALSE(rig.wrapper->ReconnectTimerRunning());
  EXPECT_EQ(rig.Requests("ConnectRequest"), 1u);
  // Disconnecting while NotConnected is refused and sends nothing.
  ASSERT_EQ(rig.wrapper->DisestablishConnection(&done), S_OK);
  EXPECT_FALSE(done);
  EXPECT_EQ(rig.Requests("DisconnectRequest"), 1u);
}

// An error code in the disconnect answer, or a channel that refuses the request (the queue
// answers it with an error document): the error is shown, and the disconnect completes.
TEST(ConnectionTest, DisconnectAnswerWithAnErrorCodeShowsItAndCompletes) {
  for (const FaultAction action : {FaultAction::ErrorCode, FaultAction::Refuse}) {
    WrapperRig rig;
    rig.transmitter->Faults().Add({RequestKind::Disconnect, {}, {}, 1, action, "B5", 0});
    rig.container->events.clear();
    bool done = false;
    ASSERT_EQ(rig.wrapper->DisestablishConnection(&done), S_OK);
    rig.loop.AdvanceTime(1000);
    EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
    ASSERT_FALSE(rig.container->events.empty());
    EXPECT_EQ(
        rig.container->events.front(),
        "OnErrorMessage(PT<1>,Communication error|de|Kommunikationsfehler|fr|Erreur de communication|it|Errore di "
        "comunicazione|es|Error de comunicaciones)");
    EXPECT_TRUE(rig.wrapper->CommunicationReference().empty());
    EXPECT_FALSE(rig.wrapper->DeviceAccepted());
  }
}

TEST(ConnectionTest, AbortMidTransaction) {
  WrapperRig rig;
  rig.transmitter->Faults().Add({RequestKind::Read, {}, {}, 0, FaultAction::NoAnswer, "", 0});
  rig.SetDeviceDiagnosis(0x33);
  const int32_t held = rig.EngineDiagnosis();
  rig.AsyncReadDiagnosis();
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 1u);
  rig.wrapper->SetAbort(false);
  ASSERT_EQ(rig.wrapper->OnAbort("stale"), S_OK);
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
  EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
  EXPECT_EQ(rig.wrapper->ConnectionResult(), -2);
  EXPECT_EQ(rig.EngineDiagnosis(), held);
  VARIANT_BOOL connecting = VARIANT_TRUE;
  ASSERT_EQ(rig.wrapper->get_IsConnecting(&connecting), S_OK);
  EXPECT_EQ(connecting, VARIANT_FALSE);
}

TEST(ConnectionTest, ChannelRemovedWhileConnected) {
  WrapperRig rig;
  rig.container->events.clear();
  ASSERT_EQ(rig.wrapper->putref_FDTCommunication(nullptr), S_OK);
  EXPECT_EQ(rig.State(), DTMOnlineStateNoConnection);
  EXPECT_EQ(rig.container->OnlineReports(), "0");
  rig.loop.AdvanceTime(20000);
  EXPECT_FALSE(rig.wrapper->ReconnectTimerRunning());
  EXPECT_EQ(rig.Requests("ConnectRequest"), 1u);
  // A transaction now fails without a channel.
  rig.SetDeviceDiagnosis(0x44);
  rig.ReadDiagnosis();
  EXPECT_NE(rig.EngineDiagnosis(), 0x44);
}

// A device that never answers: every nested wait ends in virtual time.
TEST(ConnectionTest, ADeviceThatNeverAnswersEndsEveryWait) {
  WrapperRig rig(5000, -1, 0, false);
  rig.transmitter->Faults().Add({RequestKind::Any, {}, {}, 0, FaultAction::NoAnswer, "", 0});
  const uint32_t start = rig.loop.GetTickCount();
  rig.ReadDiagnosis();  // connects on demand; the connect times out
  EXPECT_LE(kv::TickDiff(start, rig.loop.GetTickCount()), 4u * 5000u + 100u);
  EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
  EXPECT_EQ(rig.wrapper->CommunicationLoopDepth(), 0);
  // Connected, then the device falls silent with a transaction pending: the disconnect waits at
  // most Timeout + 4000 ms and then ends the commands as an abort does.
  rig.transmitter->Faults().Clear();
  rig.wrapper->SetConnectionLocked(false);
  rig.Connect();
  ASSERT_EQ(rig.State(), DTMOnlineStateConnected);
  rig.transmitter->Faults().Add({RequestKind::Any, {}, {}, 0, FaultAction::NoAnswer, "", 0});
  rig.AsyncReadDiagnosis();
  bool done = false;
  const uint32_t before = rig.loop.GetTickCount();
  ASSERT_EQ(rig.wrapper->DisestablishConnection(&done), S_OK);
  rig.loop.AdvanceTime(20000);
  EXPECT_LE(kv::TickDiff(before, rig.loop.GetTickCount()), 9000u + 20000u);
  EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
  EXPECT_EQ(rig.wrapper->CommandsInProgressCount(), 0u);
}

TEST(ConnectionTest, EmulatorModeConnectsAndDisconnectsWithoutDocuments) {
  WrapperRig rig(5000, 1);
  EXPECT_EQ(rig.State(), DTMOnlineStateConnected);
  EXPECT_EQ(rig.Requests("ConnectRequest"), 0u);
  bool done = false;
  ASSERT_EQ(rig.wrapper->DisestablishConnection(&done), S_OK);
  EXPECT_EQ(rig.State(), DTMOnlineStateNotConnected);
  EXPECT_EQ(rig.Requests("DisconnectRequest"), 0u);
}

}  // namespace
