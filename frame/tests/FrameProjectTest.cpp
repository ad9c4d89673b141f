/*
 * Runs whole FrameProject sessions with the fake DTM and the simulated transmitter, and judges
 * them mainly by the order of entries in the event log. A test usually gets a started project,
 * notes the log's size, performs one step and compares the members logged since then; the
 * transmitter's memory and its own traffic log confirm what really reached the device. Time is
 * virtual, so time-outs and latencies are exact and cost no waiting. Settings, and a replaced
 * transmitter, must be in place before the project is opened, because it takes both when it is
 * made.
 */
#include <filesystem>

#include "devicesim/Hex.h"
#include "frame/tests/FrameRig.h"
#include "platform/com/ComCreate.h"

namespace kv::frame::testing {
namespace {

using devicesim::FaultAction;
using devicesim::RequestKind;

std::string Hex(const std::vector<uint8_t>& bytes) { return devicesim::ToHex(bytes); }

TEST_F(FrameRig, TheLifecycleRunsInOrder) {
  FrameProject& p = Started();
  // GetInformation has to come before InitNew, which needs a device type from its document, and
  // SetCommunication comes last, once the DTM is configured. OnFunctionChanged is the DTM's own
  // event in between.
  const std::vector<std::string> expected = {"Environment", "GetInformation",    "InitNew",         "OnFunctionChanged",
                                             "Config",      "OnFunctionChanged", "SetCommunication"};
  EXPECT_EQ(Members(), expected) << p.Log().Text();
  for (const char* member : {"Environment", "InitNew", "Config", "SetCommunication"}) {
    const auto i = p.Log().Find(member);
    ASSERT_TRUE(i);
    EXPECT_EQ(p.Log().Entries()[*i].result, "True") << member;
  }
  // InitNew got the information document's device type.
  const auto initNew = p.Log().Find("InitNew");
  const auto doc = xml::Document::Parse(p.Log().Entries()[*initNew].arguments[0]);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->AttributeAt("FDT/fdt:DtmDeviceType/subDeviceType"), "FAKE_PRESSURE_TRANSMITTER");
  EXPECT_FALSE(p.Device().Connected()) << "the device is connected only for online work";
}

TEST_F(FrameRig, AnUploadReportsItsEventsInOrderAndReadsTheDevice) {
  FrameProject& p = Started();
  // A value is put into the device first, so the check at the end can tell a real read from the
  // DTM's defaults.
  device->GetMemory().Poke(devicesim::BlockType::Physical, 1, 13, {0, 0, 0, 7});
  // Taken after the start, so that the comparison covers the upload's entries only.
  const std::size_t from = p.Log().Size();
  const StepResult r = p.Upload();
  ASSERT_TRUE(r) << r.message << p.Log().Text(from);
  // The data set is locked before the device goes online and unlocked last. Five progress reports
  // come before the finished event; the sixth, after it, removes the display.
  const std::vector<std::string> expected = {"UploadRequest",    "LockDataSet", "OnOnlineStateChanged", "OnProgress",
                                             "OnProgress",       "OnProgress",  "OnProgress",           "OnProgress",
                                             "OnUploadFinished", "OnProgress",  "UnlockDataSet"};
  EXPECT_EQ(Members(from), expected) << p.Log().Text(from);
  // Rising progress, then the progress display removed.
  int last = -1;
  for (const LogEntry& e : p.Log().Entries()) {
    if (e.member != "OnProgress") continue;
    if (e.arguments[3] == "False") {
      EXPECT_EQ(e.arguments[2], "0");
      continue;
    }
    EXPECT_GE(std::stoi(e.arguments[2]), last);
    last = std::stoi(e.arguments[2]);
  }
  EXPECT_EQ(last, 100);
  // The values equal the transmitter's memory.
  const StepResult parameters = p.GetParameters();
  ASSERT_TRUE(parameters);
  // The map is keyed by the pair that the transmitter's Read takes, so each value can be compared
  // with the device directly. The four bytes written to the physical block at index 13 appear here
  // under {0, 29}.
  const auto values = FakeValues(parameters.document);
  ASSERT_EQ(values.size(), 5u);
  for (const auto& [address, hex] : values)
    EXPECT_EQ(hex, Hex(device->GetMemory().Read(address.first, address.second).bytes)) << address.second;
  EXPECT_EQ(values.at({0, 29}), "00000007");
  // Requests went one at a time: each answer came before the next request.
  int outstanding = 0;
  for (const std::string& line : device->Log()) {
    if (line.rfind("> ", 0) == 0) {
      EXPECT_EQ(++outstanding, 1) << line;
    }
    if (line.rfind("< ", 0) == 0) --outstanding;
  }
}

TEST_F(FrameRig, ADownloadWritesTheChangedBytes) {
  FrameProject& p = Started();
  // The upload fills the DTM with the device's values, so the new tag is a change against known
  // data.
  ASSERT_TRUE(p.Upload());
  const std::string tag(32, 'Z');
  const std::string doc = "<FDT><FakeDtmParameters><Parameter name=\"tag\" byteArray=\"" +
                          Hex(std::vector<uint8_t>(tag.begin(), tag.end())) + "\"/></FakeDtmParameters></FDT>";
  ASSERT_TRUE(p.SetParameters(doc));
  // Marks the end of the upload's traffic. Only lines after it count as proof that the download
  // itself sent the new tag.
  const std::size_t from = device->Log().size();
  const StepResult r = p.Download();
  ASSERT_TRUE(r) << r.message << p.Log().Text();
  // The memory shows the outcome, and the search through the traffic below shows that the 32 bytes
  // travelled in a request or answer of this download.
  EXPECT_EQ(device->GetMemory().Peek(devicesim::BlockType::Physical, 1, 2),
            std::vector<uint8_t>(tag.begin(), tag.end()));
  bool wrote = false;
  for (std::size_t i = from; i < device->Log().size(); ++i)
    wrote |= device->Log()[i].find("byteArray=\"" + Hex(std::vector<uint8_t>(tag.begin(), tag.end())) + "\"") !=
             std::string::npos;
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(p.Log().Find("OnDownloadFinished"));
}

// StartUpload returns with the invoke id while the upload is still running. The test runs the loop
// only as far as the first progress report, so that the cancel arrives in the middle of the work;
// an unknown id must be refused.
TEST_F(FrameRig, CancelEndsTheUploadWithoutItsFinishedEvent) {
  FrameProject& p = Started();
  std::string id;
  ASSERT_TRUE(p.StartUpload(id));
  ASSERT_TRUE(p.RunUntil([](const EventLog& log) { return log.Count("OnProgress") > 0; }, 5000));
  ASSERT_TRUE(p.Cancel(id));
  EXPECT_FALSE(p.Cancel("UNKNOWN"));
  EXPECT_TRUE(p.RunUntil([](const EventLog& log) { return log.Count("UnlockDataSet") > 0; }, 5000));
  EXPECT_EQ(p.Log().Count("OnProgress"), 3u) << "one read answered, the next one ends the upload";
  // Another second of virtual time gives a late finished event the chance to show up before its
  // absence is checked.
  loop.AdvanceTime(1000);
  EXPECT_FALSE(p.Log().Find("OnUploadFinished"));
  // Only the first two arguments are compared, the tag and an empty title, which mark the entry
  // that removes the progress display. A cancelled upload has to clean that up too.
  const auto hide = p.Log().Find("OnProgress", 0, {"KV_DTM_1", ""});
  EXPECT_TRUE(hide) << p.Log().Text();
}

TEST_F(FrameRig, ReconnectAndRefreshEndInTheirFinishedEvent) {
  FrameProject& p = Started();
  for (int32_t function : {fdt::function::kReconnect, fdt::function::kRefreshOnlineData}) {
    // Taken anew for each function, so that the search below cannot find the finished event of the
    // previous round.
    const std::size_t from = p.Log().Size();
    const StepResult r = p.Invoke(function);
    ASSERT_TRUE(r) << function << ": " << r.message << p.Log().Text(from);
    const auto end = p.Log().Find("OnInvokedFunctionFinished", from);
    ASSERT_TRUE(end);
    // The entry at the old end of the log is the invoke call itself, and its first argument is the
    // id. The finished event must carry the same id, or the frame could take another call's end
    // for this one.
    EXPECT_EQ(p.Log().Entries()[*end].arguments[0], p.Log().Entries()[from].arguments[0]) << "its own invoke id";
  }
  EXPECT_TRUE(device->Connected());
  EXPECT_FALSE(p.Invoke(2)) << "other functions are refused";
}

// The DTM is asked to prepare, goes offline, reports that it is prepared, and only then does the
// frame call ReleaseCommunication. The same pattern follows for the DTM itself.
TEST_F(FrameRig, CommunicationAndTheDtmAreReleased) {
  FrameProject& p = Started();
  ASSERT_TRUE(p.Upload());
  std::size_t from = p.Log().Size();
  ASSERT_TRUE(p.ReleaseCommunication());
  const std::vector<std::string> comm = {"PrepareToReleaseCommunication", "OnOnlineStateChanged",
                                         "OnPreparedToReleaseCommunication", "ReleaseCommunication"};
  EXPECT_EQ(Members(from), comm) << p.Log().Text(from);
  EXPECT_FALSE(device->Connected());
  EXPECT_EQ(p.Channel(), nullptr);
  from = p.Log().Size();
  ASSERT_TRUE(p.Teardown());
  // With communication already released, Teardown does not repeat those steps. The DTM asks to be
  // saved before it reports that it is prepared.
  const std::vector<std::string> release = {"PrepareToRelease", "SaveRequest", "OnPreparedToRelease"};
  EXPECT_EQ(Members(from), release) << p.Log().Text(from);
  EXPECT_EQ(p.Dtm(), nullptr);
}

TEST_F(FrameRig, ADtmAskingToBeSavedIsSavedAfterItsCall) {
  const std::string path = ::testing::TempDir() + "kvframe-saverequest.kvp";
  // A file from an earlier run would let the load below succeed without any save.
  std::filesystem::remove(path);
  FrameProject& p = Started();
  // Set before the DTM can ask, so that its SaveRequest during Teardown has a file and a
  // persistence form to go to.
  p.SetSaveTarget(path, PersistKind::Stream);
  ASSERT_TRUE(p.Upload());
  ASSERT_TRUE(p.ReleaseCommunication());
  ASSERT_TRUE(p.PrepareToDelete());
  EXPECT_FALSE(p.PrepareToDelete()) << "only once";
  ASSERT_TRUE(p.Teardown()) << p.Log().Text();
  const auto save = p.Log().Find("SaveRequest");
  ASSERT_TRUE(save);
  ProjectFile file;
  std::string error;
  // The save is posted to the loop and not done inside the DTM's call, so loading the file proves
  // that Teardown carried it out before letting the DTM go.
  ASSERT_TRUE(ProjectFile::Load(path, file, error)) << error << p.Log().Text();
  EXPECT_EQ(file.kind, PersistKind::Stream);
  EXPECT_NE(std::string(file.stream.begin(), file.stream.end()).find("FakeDtm 1"), std::string::npos);
}

TEST_F(FrameRig, ADtmThatNeverAnswersEndsInTheTimeOut) {
  ProjectSettings s = Settings();
  s.timeoutMs = 3000;
  FrameProject& p = Started(s);
  // The fault makes the transmitter leave a read without an answer, so the upload can end only
  // through the frame's own limit.
  device->Faults().Add({RequestKind::Read, {}, {}, 2, FaultAction::NoAnswer});
  const uint64_t start = loop.Elapsed();
  const StepResult r = p.Upload();
  EXPECT_EQ(r.outcome, Outcome::TimedOut);
  // The wait must last the full 3000 ms and end soon after; the 100 ms above it leave room for the
  // work before the wait.
  EXPECT_GE(loop.Elapsed() - start, 3000u);
  EXPECT_LT(loop.Elapsed() - start, 3100u);
  EXPECT_NE(p.Log().Text().find("time-out after 3000 ms waiting for the upload"), std::string::npos);
  // The release is bounded too: the fake still waits for its read, so the release of
  // communication is queued behind it and never answered, and an online DTM refuses
  // PrepareToRelease; the DTM is released anyway.
  const StepResult t = p.Teardown();
  EXPECT_FALSE(t);
  EXPECT_NE(p.Log().Text().find("released anyway"), std::string::npos);
  EXPECT_EQ(p.Dtm(), nullptr);
}

// The value is read at each call and not kept: 5000 in the registry gives 10000, and the text
// "7000" gives 14000, so a string is accepted as well as a number. Before the test writes a value
// the result is 120000.
TEST_F(FrameRig, TheTimeOutIsTwiceTheRegistrysTimeout) {
  FrameProject& p = Open(Settings());
  EXPECT_EQ(p.Timeout(), 120000u);
  registry.SetValue(RegRoot::LocalMachine, "SOFTWARE\\Brantovaler\\PB", "Timeout", RegValue::Dword(5000));
  EXPECT_EQ(p.Timeout(), 10000u);
  registry.SetValue(RegRoot::LocalMachine, "SOFTWARE\\Brantovaler\\PB", "Timeout", RegValue::Sz("7000"));
  EXPECT_EQ(p.Timeout(), 14000u);
}

// In one mode answers arrive after the request has returned, in the other inside the request call
// itself, where the DTM is re-entered before its own call is finished. Both must complete the same
// work.
TEST_F(FrameRig, BothDeliveryModesUploadReconnectAndDownload) {
  for (const bool inCall : {false, true}) {
    ProjectSettings s = Settings();
    s.channel.inCall = inCall;
    s.channel.latency = inCall ? 0 : 50;
    // Each mode gets a fresh transmitter, so that values downloaded in the first round cannot
    // affect the second. It must be replaced before Started, which hands it to the project.
    device = std::make_shared<devicesim::Transmitter>();
    FrameProject& p = Started(s);
    const uint64_t start = loop.Elapsed();
    const StepResult r = p.Upload();
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(FakeValues(p.GetParameters().document).at({0, 26}), "0026");
    EXPECT_TRUE(p.Invoke(fdt::function::kReconnect)) << "in-call: " << inCall;
    EXPECT_TRUE(p.Download()) << "in-call: " << inCall << p.Log().Text();
    if (!inCall) {
      // Six exchanges at 50 ms make 300 ms. This is a lower bound only, since the reconnect and
      // the download fall into the same span.
      EXPECT_GE(loop.Elapsed() - start, 6u * 50u) << "a connect and five reads at 50 ms";
    }
    project.reset();
  }
}

// The lock is asked for before any connection is made, so a refusal ends the upload with an error
// message and an empty transmitter log.
TEST_F(FrameRig, ALockHeldByAnotherUserFailsTheUpload) {
  ProjectSettings s = Settings();
  s.container.lockHeldBy = "someone";
  FrameProject& p = Started(s);
  const StepResult r = p.Upload();
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_TRUE(p.Log().Find("OnErrorMessage"));
  const auto lock = p.Log().Find("LockDataSet");
  ASSERT_TRUE(lock);
  EXPECT_EQ(p.Log().Entries()[*lock].result, "False");
  EXPECT_TRUE(device->Log().empty()) << "nothing reached the device";
}

TEST_F(FrameRig, TheThreePersistenceFormsRoundTrip) {
  const std::string dir = ::testing::TempDir() + "kvframe-persist";
  std::filesystem::create_directories(dir);
  for (PersistKind kind : {PersistKind::Bag, PersistKind::Stream, PersistKind::Storage}) {
    device = std::make_shared<devicesim::Transmitter>();
    device->GetMemory().Poke(devicesim::BlockType::Physical, 1, 13, {1, 2, 3, 4});
    FrameProject& p = Started();
    ASSERT_TRUE(p.Upload());
    const std::string before = p.GetParameters().document;
    ProjectFile saved;
    ASSERT_TRUE(p.Save(kind, saved));
    EXPECT_EQ(saved.classId, "{F09CA1CF-15F2-4AA1-839F-C5FE196874EB}");
    const std::string path = dir + "/project-" + PersistKindName(kind) + ".kvp";
    std::string error;
    ASSERT_TRUE(saved.Save(path, error)) << error;
    // The old project is gone from here on, and the reference p with it; the rest of the round
    // uses the project pointer.
    project.reset();

    ProjectFile loaded;
    ASSERT_TRUE(ProjectFile::Load(path, loaded, error)) << error;
    EXPECT_EQ(loaded.kind, kind);
    // The device now differs from the saved data. If the reopened project read its values from the
    // device, the comparison with the earlier document would fail.
    device->GetMemory().Poke(devicesim::BlockType::Physical, 1, 13, {9, 9, 9, 9});
    Open(Settings());
    // The rig's Open only makes the FrameProject; this Open creates the DTM and loads its stored
    // state.
    const StepResult r = project->Open(loaded);
    ASSERT_TRUE(r) << PersistKindName(kind) << ": " << r.message << project->Log().Text();
    EXPECT_EQ(project->GetParameters().document, before) << PersistKindName(kind);
    EXPECT_TRUE(project->Log().Find("Environment"));
    EXPECT_FALSE(project->Log().Find("InitNew")) << "a stored DTM is not made new";
    project.reset();
  }
}

TEST_F(FrameRig, ACorruptProjectIsRefusedWithAClearError) {
  FrameProject& p = Started();
  ASSERT_TRUE(p.Upload());
  ProjectFile saved;
  ASSERT_TRUE(p.Save(PersistKind::Bag, saved));
  std::string text, error;
  ASSERT_TRUE(saved.ToText(text, error));
  // The replacement has the same length, ten characters, so the file still parses and only the DTM
  // notices that its values are missing. Its own error text must reach the message along with the
  // HRESULT.
  text.replace(text.find("FakeValues"), 10, "FakeValuez");
  ProjectFile damaged;
  ASSERT_TRUE(ProjectFile::Parse(text, "p", damaged, error)) << error;
  project.reset();
  Open(Settings());
  const StepResult r = project->Open(damaged);
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_NE(
      r.message.find("IPersistPropertyBag.Load failed with 0x80004005: Fake DTM: the property bag lacks its values."),
      std::string::npos)
      << r.message;

  const size_t cut = text.find("property");
  // Here the text itself is malformed, so the parser refuses it before a DTM is involved, and the
  // error starts with the file name that was passed in.
  EXPECT_FALSE(ProjectFile::Parse(text.substr(0, cut) + "property \"X\" 3 abc\n", "p.kvp", damaged, error));
  EXPECT_EQ(error.rfind("p.kvp:", 0), 0u) << error;
}

TEST_F(FrameRig, AnUnregisteredDtmIsNamedInTheFailure) {
  ProjectSettings s = Settings();
  s.dtm = "KvFdtMainOem.CFDT12BO";
  FrameProject& p = Open(s);
  // Making the project does not create the DTM, so the missing registration comes to light only
  // here. The message must give both the DTM's name and the reason.
  const StepResult r = p.CreateNew();
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_NE(r.message.find("cannot create the DTM KvFdtMainOem.CFDT12BO"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("not registered"), std::string::npos) << r.message;
}

// The role goes to the DTM with its environment. Reading stays allowed, while the download fails
// and the DTM reports it with an error message.
TEST_F(FrameRig, AnObserverMayUploadButNotDownload) {
  ProjectSettings s = Settings();
  s.role = fdt::UserRole::Observer;
  FrameProject& p = Started(s);
  EXPECT_TRUE(p.Upload());
  EXPECT_EQ(p.Download().outcome, Outcome::Failed);
  EXPECT_TRUE(p.Log().Find("OnErrorMessage"));
}

TEST_F(FrameRig, GetFunctionsSendsAnOperationPhase) {
  FrameProject& p = Started();
  const StepResult r = p.GetFunctions();
  ASSERT_TRUE(r) << r.message;
  EXPECT_NE(r.document.find("10009"), std::string::npos);
  const auto call = p.Log().Find("GetFunctions");
  // The request is checked as logged: the DTM must get a document whose root names an operation
  // phase, not an empty text.
  const auto doc = xml::Document::Parse(p.Log().Entries()[*call].arguments[0]);
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->Root()->AttributeOr("operationPhase").empty());
}

// A message the DTM shows a person (in place of a message box) lands in the log while the project
// lives; afterwards the default notifier is back.
TEST_F(FrameRig, TheDtmsMessagesToAPersonAreRecorded) {
  struct Counter final : MessageNotifier {
    int shown = 0;
    void Notify(NotifyIcon, const std::string&, const std::string&) override { ++shown; }
  } outer;
  // Puts the counter in place as the notifier before the project exists, so that there is
  // something to return to. The counter is declared first and so outlives this scope.
  ScopedMessageNotifier scope(&outer);
  {
    FrameProject& p = Started();
    NotifyMessage(NotifyIcon::Error, "KvFdtBusiness", "XML Parser Error\r\nline 1");
    const auto entry = p.Log().Find("Notify");
    ASSERT_TRUE(entry) << p.Log().Text();
    EXPECT_EQ(p.Log().Entries()[*entry].arguments,
              (std::vector<std::string>{"error", "KvFdtBusiness", "XML Parser Error\r\nline 1"}));
    EXPECT_NE(p.Log().Entries()[*entry].text.find("MessageNotifier.Notify(error, \"KvFdtBusiness\""),
              std::string::npos);
    // The project gives the notifier back when it is destroyed, so it has to go before the next
    // message.
    project.reset();
  }
  NotifyMessage(NotifyIcon::Information, "T", "after");
  // Only the second message reached the counter. A total of 2 would mean that the project had
  // recorded the first one and passed it on as well.
  EXPECT_EQ(outer.shown, 1);
}

}  // namespace
}  // namespace kv::frame::testing
