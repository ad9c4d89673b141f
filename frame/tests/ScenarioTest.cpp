// The frame's end-to-end scenario, written against the FDT interfaces only: a DTM (by ProgID) on
// the simulated transmitter (by device image) is created, uploads, downloads, gives its channel
// back, and is saved and restored; then the faults. It runs on the fake DTM now; the real DTM
// runs it with a parameter set of its own.

#include "devicesim/Hex.h"
#include "devicesim/Transmitter.h"
#include "frame/tests/FrameRig.h"

namespace kv::frame::testing {
namespace {

using devicesim::FaultAction;
using devicesim::RequestKind;
using Address = std::pair<int32_t, int32_t>;

// What the tests need to know about one DTM. They are written once and run for each value of this
// type; the flags switch off expectations that a DTM does not meet, and `values` hides the form of
// its parameter document.
struct DtmScenario {
  std::string name;
  std::string dtm;           // ProgID
  std::string imageText;     // the transmitter's image
  bool readsDirectory;       // the upload reads the directory (slot 1, index 0, then 1) after connecting
  bool checksIdentity;       // a device of another manufacturer is refused
  bool continuesAfterError;  // with ContinueUploadAfterError 1 the reads after a failed one go on
  // The device values in the DTM's parameter document, by DP/V1 address, as byteArray hex.
  std::function<std::map<Address, std::string>(const std::string&)> values;
  // A parameter document that changes one writable parameter, the address it is written to and
  // the bytes expected there.
  std::string changeDocument;
  // Slot and index, in this order, as in the keys of the map that `values` returns.
  Address changed;
  std::string changedBytes;
};

// A document with one parameter: the test sends just the change, not the full set it read before.
std::string TagDocument(const std::string& hex) {
  return "<FDT><FakeDtmParameters><Parameter name=\"tag\" byteArray=\"" + hex + "\"/></FakeDtmParameters></FDT>";
}

// 32 bytes, so 64 hex digits. The length must match the stored tag, because the test compares the
// whole content of that address after the download.
const std::string kNewTag = devicesim::ToHex(std::vector<uint8_t>(32, 'N'));

// The three flags are false, so the directory order, the identity check and the reads after an
// error are not expected of the fake DTM.
DtmScenario FakeDtmScenario() {
  return {"FakeDtm", kFakeDtmProgId, devicesim::DefaultImageText(), false,   false,
          false,     FakeValues,     TagDocument(kNewTag),          {0, 18}, kNewTag};
}

class Scenario : public FrameRig, public ::testing::WithParamInterface<DtmScenario> {
protected:
  // Runs before each test and puts a new transmitter into `device`, so bytes poked and faults
  // added by one test cannot reach the next. The image has to be in place before Started opens the
  // project.
  void SetUp() override {
    FrameRig::SetUp();
    devicesim::Image image;
    std::string error;
    ASSERT_TRUE(devicesim::Image::Parse(GetParam().imageText, "image", image, error)) << error;
    device = std::make_shared<devicesim::Transmitter>(std::move(image));
  }
  ProjectSettings ScenarioSettings() {
    ProjectSettings s = Settings();
    s.dtm = GetParam().dtm;
    s.timeoutMs = 30000;
    return s;
  }
  // The requests the transmitter received, in order (their log lines).
  std::vector<std::string> Requests() const {
    // Sent lines start with "> " and a request document with "<", so the longer prefix picks out
    // the documents.
    std::vector<std::string> out;
    for (const std::string& line : device->Log())
      if (line.rfind("> <", 0) == 0) out.push_back(line);
    return out;
  }
  void ExpectValuesEqualMemory(const std::string& document) {
    const auto values = GetParam().values(document);
    // Without this check a document that cannot be parsed would pass: its map is empty and the
    // loop below would compare nothing.
    EXPECT_FALSE(values.empty());
    for (const auto& [address, hex] : values)
      EXPECT_EQ(hex, devicesim::ToHex(device->GetMemory().Read(address.first, address.second).bytes))
          << "slot " << address.first << " index " << address.second;
  }
};

// One long run, because each stage needs the state the one before it left: the download needs the
// uploaded parameters, the release an open connection, and the saved file the downloaded value.
// `from` is set anew before each stage so that searches do not find events of an earlier one.
TEST_P(Scenario, CreateUploadDownloadReleaseSaveAndLoad) {
  const DtmScenario& sc = GetParam();
  FrameProject& p = Started(ScenarioSettings());
  // These calls made during creation must have been answered with True. A call missing from the
  // log would leave Find empty here.
  for (const char* member : {"Environment", "InitNew", "Config", "SetCommunication"})
    EXPECT_EQ(p.Log().Entries()[*p.Log().Find(member)].result, "True") << member;

  // Upload.
  std::size_t from = p.Log().Size();
  StepResult r = p.Upload();
  ASSERT_TRUE(r) << r.message << p.Log().Text(from);
  const auto requests = Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests[0].find("<ConnectRequest "), std::string::npos) << "connect first";
  if (sc.readsDirectory) {
    ASSERT_GE(requests.size(), 3u);
    EXPECT_NE(requests[1].find("<ReadRequest slot=\"1\" index=\"0\""), std::string::npos);
    EXPECT_NE(requests[2].find("<ReadRequest slot=\"1\" index=\"1\""), std::string::npos);
  }
  const auto online = p.Log().Find("OnOnlineStateChanged", from, {p.Settings().tag, "True"});
  const auto finished = p.Log().Find("OnUploadFinished", from);
  ASSERT_TRUE(online && finished);
  // The DTM has to report that it is online before it reports the end of the upload.
  EXPECT_LT(*online, *finished);
  EXPECT_EQ(p.Log().Entries()[*finished].arguments[1], "True");
  // `outstanding` goes up with a sent line and down with an answer. A second request before the
  // first answer would make it 2 and fail.
  int outstanding = 0, last = -1;
  for (const std::string& line : device->Log()) {
    if (line.rfind("> ", 0) == 0) {
      EXPECT_EQ(++outstanding, 1) << "one request at a time: " << line;
    } else if (line.rfind("< ", 0) == 0) {
      --outstanding;
    }
  }
  // Looks at the valid progress reports before the end of the upload. `last` starts at -1 so that
  // a first report of 0 passes; the check after the loop then asks for a value above 0.
  for (std::size_t i = from; i < *finished; ++i) {
    const LogEntry& e = p.Log().Entries()[i];
    if (e.member != "OnProgress" || e.arguments[3] != "True") continue;
    EXPECT_GE(std::stoi(e.arguments[2]), last);
    last = std::stoi(e.arguments[2]);
  }
  EXPECT_GT(last, 0) << "the progress rises";
  // The upload is proved by content: the values in the document must equal the bytes in the
  // transmitter's memory.
  StepResult parameters = p.GetParameters();
  ASSERT_TRUE(parameters);
  ExpectValuesEqualMemory(parameters.document);

  // Download.
  ASSERT_TRUE(p.SetParameters(sc.changeDocument));
  from = p.Log().Size();
  // The device keeps its own log, which still holds the upload, so it needs a mark of its own
  // beside `from`.
  const std::size_t sent = device->Log().size();
  r = p.Download();
  ASSERT_TRUE(r) << r.message << p.Log().Text(from);
  // Address and bytes must stand in the same line; the right address with old bytes, or the
  // reverse, does not count.
  bool written = false;
  for (std::size_t i = sent; i < device->Log().size(); ++i)
    written |= device->Log()[i].find("<WriteRequest slot=\"" + std::to_string(sc.changed.first) + "\" index=\"" +
                                     std::to_string(sc.changed.second) + "\"") != std::string::npos &&
               device->Log()[i].find("byteArray=\"" + sc.changedBytes + "\"") != std::string::npos;
  EXPECT_TRUE(written);
  // The request shows what was sent, the memory shows that the transmitter took it.
  EXPECT_EQ(devicesim::ToHex(device->GetMemory().Read(sc.changed.first, sc.changed.second).bytes), sc.changedBytes);
  EXPECT_EQ(p.Log().Entries()[*p.Log().Find("OnDownloadFinished", from)].arguments[1], "True");

  // Release of communication: a disconnect with the connection's reference.
  const std::string reference = device->Reference();
  ASSERT_FALSE(reference.empty());
  from = p.Log().Size();
  ASSERT_TRUE(p.ReleaseCommunication()) << p.Log().Text(from);
  // The disconnect has to be the last request: after it the DTM may send nothing more.
  const std::string disconnect = Requests().back();
  EXPECT_NE(disconnect.find("<DisconnectRequest "), std::string::npos);
  EXPECT_NE(disconnect.find("communicationReference=\"" + reference + "\""), std::string::npos);
  const auto offline = p.Log().Find("OnOnlineStateChanged", from, {p.Settings().tag, "False"});
  const auto prepared = p.Log().Find("OnPreparedToReleaseCommunication", from);
  ASSERT_TRUE(offline && prepared);
  EXPECT_LT(*offline, *prepared);
  EXPECT_FALSE(device->Connected());

  // Save, a new object, load: equal parameters.
  parameters = p.GetParameters();
  ProjectFile file;
  ASSERT_TRUE(p.Save(PersistKind::Bag, file));
  project.reset();
  Open(ScenarioSettings());
  r = project->Open(file);
  ASSERT_TRUE(r) << r.message << project->Log().Text();
  EXPECT_EQ(GetParam().values(project->GetParameters().document), GetParam().values(parameters.document));
}

// Runs twice, with the registry value 0 and 1. The upload must fail either way and tell the user;
// the setting may change how much is read, not the outcome.
TEST_P(Scenario, AnErrorAnswerFailsTheUpload) {
  for (const uint32_t continueAfterError : {0u, 1u}) {
    registry.SetValue(RegRoot::LocalMachine, "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV", "ContinueUploadAfterError",
                      RegValue::Dword(continueAfterError));
    // A new transmitter with the same layout, so the second round does not meet the first round's
    // fault as well.
    device = std::make_shared<devicesim::Transmitter>(device->GetMemory().Layout());
    device->Faults().Add({RequestKind::Read, {}, {}, 2, FaultAction::ErrorCode, "80B000"});
    FrameProject& p = Started(ScenarioSettings());
    const StepResult r = p.Upload();
    EXPECT_EQ(r.outcome, Outcome::Failed) << continueAfterError;
    EXPECT_TRUE(p.Log().Find("OnErrorMessage"));
    // With reading continued, more than one value must have arrived in spite of the failed read.
    if (continueAfterError == 1 && GetParam().continuesAfterError) {
      const auto values = GetParam().values(p.GetParameters().document);
      EXPECT_GT(values.size(), 1u);
    }
    // The project ends inside the loop, before the next round replaces the transmitter it works
    // on.
    project.reset();
  }
}

TEST_P(Scenario, AWrongDeviceIsRefused) {
  if (!GetParam().checksIdentity) GTEST_SKIP() << "this DTM checks no identity";
  // The foreign identity goes in before the project starts, so the DTM meets it at its first
  // connection.
  device->GetMemory().Poke(devicesim::BlockType::Physical, 1, 10, {0x00, 0x27});
  FrameProject& p = Started(ScenarioSettings());
  EXPECT_EQ(p.Upload().outcome, Outcome::Failed);
  EXPECT_FALSE(p.Log().Find("OnUploadFinished", 0, {"", "True"}));
}

// The device breaks the connection in the middle of the upload. The DTM must notice, report itself
// offline and leave no connection behind.
TEST_P(Scenario, AnAbortEndsTheUpload) {
  device->Faults().Add({RequestKind::Read, {}, {}, 2, FaultAction::AbortCurrent});
  FrameProject& p = Started(ScenarioSettings());
  const StepResult r = p.Upload();
  EXPECT_EQ(r.outcome, Outcome::Failed) << r.message;
  EXPECT_TRUE(p.Log().Find("OnOnlineStateChanged", 0, {p.Settings().tag, "False"}));
  EXPECT_FALSE(device->Connected());
}

// Uses StartUpload, which returns while the upload is still running, because Upload would come
// back too late to cancel anything.
TEST_P(Scenario, CancelStopsTheUpload) {
  FrameProject& p = Started(ScenarioSettings());
  std::string id;
  ASSERT_TRUE(p.StartUpload(id));
  // Waits for the first progress report, so the cancel meets an upload that is under way.
  ASSERT_TRUE(p.RunUntil([](const EventLog& log) { return log.Count("OnProgress") > 0; }, 30000));
  ASSERT_TRUE(p.Cancel(id));
  EXPECT_TRUE(p.RunUntil(
      [](const EventLog& log) {
        // The lambda captures nothing, so the tag is written out; it must be the tag of the rig's
        // settings.
        return log.Find("OnProgress", 0, {"KV_DTM_1", ""}).has_value();
      },
      30000));
  // Lets more time pass, so that an upload which went on in spite of the cancel would show its end
  // in the log.
  loop.AdvanceTime(2000);
  EXPECT_FALSE(p.Log().Find("OnUploadFinished", 0, {id}));
}

// The DTM is left waiting for an answer. The project's own limit of 4000 ms, shorter than the
// scenario's 30000, has to end the step, and the outcome must be TimedOut rather than Failed.
TEST_P(Scenario, NoAnswerEndsInTheTimeOut) {
  device->Faults().Add({RequestKind::Read, {}, {}, 1, FaultAction::NoAnswer});
  ProjectSettings s = ScenarioSettings();
  s.timeoutMs = 4000;
  FrameProject& p = Started(s);
  EXPECT_EQ(p.Upload().outcome, Outcome::TimedOut);
}

// A further DTM is one more value here. Its name becomes part of the test's name, so it may hold
// only letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(FrameStandIn, Scenario, ::testing::Values(FakeDtmScenario()),
                         [](const ::testing::TestParamInfo<DtmScenario>& info) { return info.param.name; });

}  // namespace
}  // namespace kv::frame::testing
