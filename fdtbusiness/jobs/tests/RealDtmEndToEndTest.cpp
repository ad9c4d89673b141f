// The frame stand-in drives "KvFdtMainOem.CFDT12BO" with the real business object behind it, the
// real engine and device package, the wrapper and the job handler, against the simulated
// transmitter: start, upload, parameters out and in, download, release of the channel and the
// release of the DTM. Every wait is bounded in virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "devicesim/Transmitter.h"
#include "platform/fdt/DtmCallbacks.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "frame/FrameProject.h"

namespace {

using kv::frame::FrameProject;
using kv::frame::ProjectSettings;

struct RealDtmEndToEnd : kv::realdtm::testing::RealDtmTest {};

TEST_F(RealDtmEndToEnd, StartsUploadsExchangesParametersDownloadsAndReleases) {
  FrameProject project(loop, transmitter, Settings());
  const auto started = project.CreateNew();
  ASSERT_TRUE(started) << started.message << "\n" << project.Log().Text();
  kv::ComPtr<IDDContext> context = ContextOf(project);
  ASSERT_TRUE(context) << "the main object hands out no model";
  EXPECT_EQ(FdtState(context.Get()), 10);

  const auto& log = project.Log();
  const std::size_t beforeUpload = log.Size();
  const auto uploaded = project.Upload();
  ASSERT_TRUE(uploaded) << uploaded.message << "\n" << log.Text(beforeUpload);
  EXPECT_EQ(Offline(context.Get(), "func1_pv_upper_range_value"), Variant(10.0f));
  EXPECT_EQ(Offline(context.Get(), "func1_hi_lim"), Variant(9.0f));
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
  {
    kv::ComPtr<IDDStatus> status;
    ASSERT_EQ(context->get_Status(i_ddmaTOffline, status.ReleaseAndGetAddressOf()), S_OK);
    kv::ComPtr<ICDDDefinition> definition;
    ASSERT_EQ(status->get_Definition("func1_hi_lim", definition.ReleaseAndGetAddressOf()), S_OK);
    kv::ComPtr<IDDProcessingModel> model;
    ASSERT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
    kv::ComPtr<ICDDVariable> variable;
    ASSERT_EQ(model->get_Variable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(variable->put_ValueAsVariant(Variant(8.5f)), S_OK);
    kv::ComPtr<ICDDCommonVariant> stored;
    ASSERT_EQ(variable->get_Value(stored.ReleaseAndGetAddressOf()), S_OK);
    i_enumDDBuiltinResponses result{};
    ASSERT_EQ(model->WriteVariableValue(i_ddmaTOffline, definition.Get(), stored.Get(), &result), S_OK);
  }
  const std::size_t beforeDownload = log.Size();
  const auto downloaded = project.Download();
  ASSERT_TRUE(downloaded) << downloaded.message << "\n" << log.Text(beforeDownload);
  EXPECT_EQ(transmitter->GetMemory().Peek(kv::devicesim::BlockType::Function, 1, 23),
            (std::vector<uint8_t>{0x41, 0x08, 0x00, 0x00}));

  ASSERT_TRUE(project.Invoke(10010)) << log.Text(beforeDownload);

  const std::size_t beforeRelease = log.Size();
  const auto released = project.ReleaseCommunication();
  ASSERT_TRUE(released) << released.message << "\n" << log.Text(beforeRelease);
  EXPECT_EQ(FdtState(context.Get()), 5);
  context = nullptr;

  const auto down = project.Teardown();
  EXPECT_TRUE(down) << down.message << "\n" << log.Text(beforeRelease);
  EXPECT_TRUE(log.Find("OnPreparedToRelease", beforeRelease)) << log.Text(beforeRelease);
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
    const bool reading = std::any_of(transmitter->Log().begin(), transmitter->Log().end(),
                                     [](const std::string& line) { return line.find("<ReadRequest ") != std::string::npos; });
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
  EXPECT_EQ(Offline(context.Get(), "func1_hi_lim"), Variant(9.0f));
  context = nullptr;
  EXPECT_TRUE(project.ReleaseCommunication());
  EXPECT_TRUE(project.Teardown());
}

}  // namespace
