// The frame stand-in drives "KvFdtMainOem.CFDT12BO" with the real business object behind it, the
// real engine and device package, the wrapper and the job handler, against the simulated
// transmitter: the whole start, functions and channels, upload, parameters out and in, download,
// documentation, online compare, release of the channel, save and restore into a new main object,
// and the release of the DTM. Every wait is bounded in virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/items/CDDMethod.h"
#include "devicesim/Transmitter.h"
#include "fdtbusiness/jobs/tests/OfflineWrite.h"
#include "fdtbusiness/shared/BusinessObject.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameDocuments.h"
#include "frame/FrameProject.h"
#include "platform/fdt/DtmCallbacks.h"
#include "platform/xml/XmlDocument.h"

namespace {

using kv::devicesim::BlockType;
using kv::frame::FrameProject;
using kv::frame::ProjectSettings;

struct RealDtmEndToEnd : kv::realdtm::testing::RealDtmTest {
  static std::optional<kv::xml::Document> Parse(const std::string& text) {
    std::string error;
    std::optional<kv::xml::Document> document = kv::xml::Document::Parse(text, &error);
    EXPECT_TRUE(document) << error << "\n" << text;
    return document;
  }
  // The result attribute of the DTM's online compare ("equal", "notEqual", "communicationError"),
  // a call that reads the device (on a fiber) before it answers.
  std::string OnlineCompare(FrameProject& project) {
    std::string text;
    EXPECT_EQ(kv::QueryAs<IDtmOnlineDiagnosis>(project.Dtm())->Compare(&text), S_OK);
    std::optional<kv::xml::Document> document = Parse(text);
    const kv::xml::Element* result = document ? document->Select("/FDT/CompareResult") : nullptr;
    return result ? result->AttributeOr("result") : "no result in: " + text;
  }
};

TEST_F(RealDtmEndToEnd, RunsTheWholeLifeOfADtmAgainstTheTransmitter) {
  // Each difference the online compare finds is also reported to the frame.
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV\\4862C ProfiBus V01.01",
                    "CompareShowWrongVariables", kv::RegValue::Dword(1));
  FrameProject project(loop, transmitter, Settings());
  const auto& log = project.Log();
  ASSERT_TRUE(project.Create(project.Settings().dtm)) << log.Text();
  ASSERT_TRUE(project.Environment()) << log.Text();
  ASSERT_TRUE(project.InitNew()) << log.Text();
  ASSERT_TRUE(project.Config()) << log.Text();
  kv::ComPtr<IDDContext> context = ContextOf(project);
  ASSERT_TRUE(context) << "the main object hands out no model";
  EXPECT_EQ(FdtState(context.Get()), 5);

  // The function list: function 4 (offline parameters) is there and enabled, and no entry keeps a
  // placeholder.
  const auto functions = project.GetFunctions();
  ASSERT_TRUE(functions) << functions.message;
  EXPECT_EQ(functions.document.find("$("), std::string::npos);
  {
    std::optional<kv::xml::Document> document = Parse(functions.document);
    ASSERT_TRUE(document);
    EXPECT_GT(document->SelectAll("//Function").size(), 5u);
    const std::vector<const kv::xml::Element*> entries = document->SelectAll("//StandardFunction");
    const auto four = std::find_if(entries.begin(), entries.end(),
                                   [](const kv::xml::Element* e) { return e->AttributeOr("functionId") == "4"; });
    ASSERT_NE(four, entries.end()) << functions.document;
    EXPECT_EQ((*four)->AttributeOr("enabled"), "1");
  }

  // The channels: every one answers its path.
  {
    kv::ComPtr<ChannelCollectionFdtView> channels;
    ASSERT_EQ(kv::QueryAs<IDtmChannel>(project.Dtm())->GetChannels(channels.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_TRUE(channels);
    int32_t count = 0;
    ASSERT_EQ(channels->get_Count(&count), S_OK);
    EXPECT_GT(count, 0);
    for (int32_t i = 1; i <= count; ++i) {
      kv::ComPtr<IFdtChannel> channel;
      ASSERT_EQ(channels->get_Item(Variant(i), channel.ReleaseAndGetAddressOf()), S_OK) << i;
      std::string path;
      EXPECT_EQ(channel->GetChannelPath(&path), S_OK);
      EXPECT_FALSE(path.empty()) << i;
    }
  }

  ASSERT_TRUE(project.SetCommunication()) << log.Text();
  EXPECT_EQ(FdtState(context.Get()), 10);

  const std::size_t beforeUpload = log.Size();
  const auto uploaded = project.Upload();
  ASSERT_TRUE(uploaded) << uploaded.message << "\n" << log.Text(beforeUpload);
  EXPECT_EQ(Offline(context.Get(), "func1_pv_upper_range_value"), Variant(10.0f));
  EXPECT_EQ(Offline(context.Get(), "func1_hi_lim"), Variant(90.0f));
  EXPECT_EQ(Variant(*kv::realdtm::testing::PeekFloat(*transmitter, BlockType::Function, 1, 23)),
            Offline(context.Get(), "func1_hi_lim"));
  EXPECT_EQ(FdtState(context.Get()), 7);
  // The upload held the frame's lock and gave it back.
  EXPECT_TRUE(log.Find("LockDataSet", beforeUpload));
  EXPECT_TRUE(log.Find("UnlockDataSet", beforeUpload));
  EXPECT_FALSE(project.Container().DataSetLocked());

  const auto parameters = project.GetParameters();
  ASSERT_TRUE(parameters) << parameters.message;
  EXPECT_NE(parameters.document.find("<FDT"), std::string::npos);
  const auto taken = project.SetParameters(parameters.document);
  EXPECT_TRUE(taken) << taken.message << "\n" << log.Text(beforeUpload);

  // A changed limit goes to the device with the download.
  jobstest::SetOffline(context.Get(), "func1_hi_lim", Variant(8.5f));
  const std::size_t beforeDownload = log.Size();
  const auto downloaded = project.Download();
  ASSERT_TRUE(downloaded) << downloaded.message << "\n" << log.Text(beforeDownload);
  EXPECT_EQ(transmitter->GetMemory().Peek(kv::devicesim::BlockType::Function, 1, 23),
            (std::vector<uint8_t>{0x41, 0x08, 0x00, 0x00}));
  // Straight after the download the device holds what the data set holds: a text shorter than
  // its field (the install date, downloaded empty) reads back blank-padded and still compares equal.
  {
    const std::size_t beforeCompare = log.Size();
    EXPECT_EQ(OnlineCompare(project), "equal") << log.Text(beforeCompare);
    EXPECT_FALSE(log.Find("OnErrorMessage", beforeCompare)) << log.Text(beforeCompare);
  }

  ASSERT_TRUE(project.Invoke(10010)) << log.Text(beforeDownload);

  // The documentation of the offline parameters (function 4) holds the downloaded limit.
  {
    std::string text;
    ASSERT_EQ(
        kv::QueryAs<IDtmDocumentation>(project.Dtm())->GetDocumentation(kv::frame::FunctionCallDocument(4), &text),
        S_OK);
    std::optional<kv::xml::Document> document = Parse(text);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->SelectAll("/FDT/Documentation/DocumentVariables").empty()) << text;
    EXPECT_FALSE(document->SelectAll("//DocumentVariable").empty()) << text;
    EXPECT_NE(text.find("8.5"), std::string::npos) << text;
    EXPECT_EQ(text.find("$("), std::string::npos);
  }

  // Online compare: equal after an upload, not equal once the transmitter's memory changes.
  ASSERT_TRUE(project.Upload()) << log.Text(beforeDownload);
  std::size_t beforeCompare = log.Size();
  EXPECT_EQ(OnlineCompare(project), "equal") << log.Text(beforeCompare);
  EXPECT_FALSE(log.Find("OnErrorMessage", beforeCompare)) << log.Text(beforeCompare);
  // The compare reads the device itself: no refresh is needed to see the change.
  ASSERT_TRUE(kv::realdtm::testing::PokeFloat(*transmitter, BlockType::Function, 1, 23, 7.25f));
  beforeCompare = log.Size();
  EXPECT_EQ(OnlineCompare(project), "notEqual");
  EXPECT_TRUE(log.Find("OnErrorMessage", beforeCompare,
                       {project.Settings().tag, "COMPARE FAILED (VALUE): VARIABLE func1_hi_lim"}))
      << log.Text(beforeCompare);
  EXPECT_EQ(Offline(context.Get(), "func1_hi_lim"), Variant(8.5f));  // the compare changes no data set

  const std::size_t beforeRelease = log.Size();
  const auto released = project.ReleaseCommunication();
  ASSERT_TRUE(released) << released.message << "\n" << log.Text(beforeRelease);
  EXPECT_EQ(FdtState(context.Get()), 5);

  // Saved into a project file's text and read back from it, then opened in a new main object:
  // the new DTM hands out the same parameters.
  kv::frame::ProjectFile saved;
  ASSERT_TRUE(project.Save(kv::frame::PersistKind::Bag, saved)) << log.Text(beforeRelease);
  std::string text, error;
  ASSERT_TRUE(saved.ToText(text, error)) << error;
  kv::frame::ProjectFile file;
  ASSERT_TRUE(kv::frame::ProjectFile::Parse(text, "saved", file, error)) << error;
  const auto before = project.GetParameters();
  ASSERT_TRUE(before) << before.message;
  {
    FrameProject restored(loop, transmitter, Settings());
    const auto opened = restored.Open(file);
    ASSERT_TRUE(opened) << opened.message << "\n" << restored.Log().Text();
    const auto after = restored.GetParameters();
    ASSERT_TRUE(after) << after.message;
    EXPECT_EQ(after.document, before.document);
    kv::ComPtr<IDDContext> restoredContext = ContextOf(restored);
    ASSERT_TRUE(restoredContext);
    EXPECT_EQ(Offline(restoredContext.Get(), "func1_hi_lim"), Variant(8.5f));
    restoredContext = nullptr;
    EXPECT_TRUE(restored.Teardown()) << restored.Log().Text();
  }

  // The release ends in Zombie and with OnPreparedToRelease for the DTM's tag.
  const std::size_t beforeTeardown = log.Size();
  kv::ComPtr<kv::fdtbusiness::IFdtBusinessObject> business =
      kv::QueryAs<kv::fdtbusiness::IFdtBusinessObject>(project.Dtm());
  ASSERT_TRUE(business);
  const auto down = project.Teardown();
  EXPECT_TRUE(down) << down.message << "\n" << log.Text(beforeTeardown);
  EXPECT_TRUE(log.Find("OnPreparedToRelease", beforeTeardown, {project.Settings().tag})) << log.Text(beforeTeardown);
  int32_t state = -1;
  EXPECT_EQ(business->get_FDTDTMState(&state), S_OK);
  EXPECT_EQ(state, 11);
  business = nullptr;
  context = nullptr;
}

// A DTM saved before its first upload, whatever the size of its private data, opens again in a new
// main object with the same parameters.
TEST_F(RealDtmEndToEnd, AConfiguredDtmSavedBeforeAnyUploadOpensAgain) {
  FrameProject project(loop, transmitter, Settings());
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  ASSERT_TRUE(project.ReleaseCommunication());
  kv::frame::ProjectFile file;
  ASSERT_TRUE(project.Save(kv::frame::PersistKind::Bag, file));
  const auto before = project.GetParameters();
  ASSERT_TRUE(before) << before.message;
  ASSERT_TRUE(project.Teardown());

  FrameProject restored(loop, transmitter, Settings());
  const auto opened = restored.Open(file);
  ASSERT_TRUE(opened) << opened.message << "\n" << restored.Log().Text();
  EXPECT_FALSE(restored.Log().Find("OnErrorMessage")) << restored.Log().Text();
  const auto after = restored.GetParameters();
  ASSERT_TRUE(after) << after.message;
  EXPECT_EQ(after.document, before.document);
  EXPECT_TRUE(restored.Teardown());
}

// Frame calls that arrive while the upload's transactions wait for the device run in the nested
// dispatch; both uploads end, and the lock and the state are as after one.
TEST_F(RealDtmEndToEnd, FrameCallsDuringAnUploadCompleteAndLeaveTheStateConsistent) {
  FrameProject project(loop, transmitter, Settings());
  ASSERT_TRUE(project.CreateNew()) << project.Log().Text();
  const auto& log = project.Log();
  std::string first;
  ASSERT_TRUE(project.StartUpload(first));
  std::string document;
  VARIANT_BOOL second = VARIANT_FALSE;
  bool ran = false;
  std::function<void()> during = [&] {
    const bool reading = std::any_of(transmitter->Log().begin(), transmitter->Log().end(), [](const std::string& line) {
      return line.find("<ReadRequest ") != std::string::npos;
    });
    if (!reading) return loop.Post(during);
    ran = true;
    (void)kv::QueryAs<IDtmParameter>(project.Dtm())->GetParameters("", &document);
    (void)kv::QueryAs<IDtmOnlineParameter>(project.Dtm())->UploadRequest("SECOND", "", &second);
  };
  loop.Post(during);
  ASSERT_TRUE(project.RunUntil(
      [&](const kv::frame::EventLog& l) {
        return l.Find("OnUploadFinished", 0, {first}) && l.Find("OnUploadFinished", 0, {"SECOND"});
      },
      20000))
      << log.Text();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(document.empty());
  EXPECT_NE(second, VARIANT_FALSE);
  EXPECT_EQ(log.Entries()[*log.Find("OnUploadFinished", 0, {first})].arguments.back(), "True");
  EXPECT_EQ(log.Entries()[*log.Find("OnUploadFinished", 0, {"SECOND"})].arguments.back(), "True");
  EXPECT_FALSE(project.Container().DataSetLocked());
  kv::ComPtr<IDDContext> context = ContextOf(project);
  ASSERT_TRUE(context);
  EXPECT_EQ(FdtState(context.Get()), 7);
  EXPECT_EQ(Offline(context.Get(), "func1_hi_lim"), Variant(90.0f));
  context = nullptr;
  EXPECT_TRUE(project.ReleaseCommunication());
  EXPECT_TRUE(project.Teardown());
}

}  // namespace
