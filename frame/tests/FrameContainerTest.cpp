/*
 * Checks the frame's side of the DTM interfaces by calling a FrameContainer directly, with no DTM
 * or device involved. The container shares a virtual loop and an event log with the fixture: calls
 * leave entries stamped with the loop's tick, and a requested save waits in the loop until the
 * test runs it. Answers are steered through Settings(), the list of dialog answers and the table
 * of DTMs, so a refusal is usually S_OK with a False result rather than a failed HRESULT. The last
 * test covers the XML document builders, which need neither loop nor container.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/FrameContainer.h"
#include "frame/FrameDocuments.h"
#include "platform/com/ErrorInfo.h"
#include "platform/xml/XmlDocument.h"

namespace kv::frame {
namespace {

struct ContainerFixture : ::testing::Test {
  // The clock starts at 1000, so an expected tick is 1000 plus the time advanced. The members are
  // declared in order of need: the log reads the loop and the container uses both, and destruction
  // runs the other way round.
  VirtualLoop loop{1000};
  EventLog log{loop};
  ComPtr<FrameContainer> container = MakeCom<FrameContainer>(loop, log);
};

// COM identity demands that a query for IUnknown gives the same pointer from whichever interface
// it is asked. Each face is therefore queried back to IUnknown and compared, which a separately
// counted helper object would fail.
TEST_F(ContainerFixture, EveryFrameInterfaceIsTheOneObject) {
  ComPtr<IUnknown> unknown = QueryAs<IUnknown>(static_cast<IDtmEvents*>(container.Get()));
  for (const GUID& iid : {IDtmEvents::kIid, IFdtContainer::kIid, IDtmDialog::kIid, IFdtTopology::kIid,
                          IFdtBulkData::kIid, IFdtActiveX::kIid, IFdtAuditTrail::kIid}) {
    ComPtr<IUnknown> face;
    ASSERT_EQ(unknown->QueryInterface(iid, face.ReleaseAndGetVoidAddressOf()), S_OK) << GuidToString(iid);
    EXPECT_EQ(QueryAs<IUnknown>(face.Get()), unknown);
  }
  ComPtr<IUnknown> none;
  // IDtm belongs to the DTM's side, so the container has to refuse it.
  EXPECT_EQ(unknown->QueryInterface(IDtm::kIid, none.ReleaseAndGetVoidAddressOf()), E_NOINTERFACE);
}

TEST_F(ContainerFixture, EventsAreLoggedWithArgumentsAndTick) {
  loop.AdvanceTime(5);
  // The -1 is VARIANT_TRUE, which the log writes as True; the 0 in the next call becomes False.
  EXPECT_EQ(container->OnProgress("T", "Read \"x\"", 40, -1), S_OK);
  EXPECT_EQ(container->OnUploadFinished("ID-1", 0), S_OK);
  EXPECT_EQ(container->OnErrorMessage("T", "line1\r\nline2"), S_OK);
  ASSERT_EQ(log.Size(), 3u);
  const LogEntry& e = log.Entries()[0];
  EXPECT_EQ(e.tick, 1005u);
  EXPECT_EQ(e.interfaceName, "IDtmEvents");
  EXPECT_EQ(e.member, "OnProgress");
  // The argument list keeps the raw text, while the printed line below quotes and escapes it.
  // Numbers and booleans are printed without quotes.
  EXPECT_EQ(e.arguments, (std::vector<std::string>{"T", "Read \"x\"", "40", "True"}));
  EXPECT_EQ(e.text, "      1005 <- IDtmEvents.OnProgress(\"T\", \"Read \\\"x\\\"\", 40, True)");
  EXPECT_EQ(log.Entries()[2].text, "      1005 <- IDtmEvents.OnErrorMessage(\"T\", \"line1\\r\\nline2\")");
  // Find returns the index of the entry, here 1 for the second call, and compares the arguments
  // given with the leading ones of the entry. An id that was not logged gives an empty result.
  EXPECT_EQ(log.Find("OnUploadFinished", 0, {"ID-1", "False"}), 1u);
  EXPECT_FALSE(log.Find("OnUploadFinished", 0, {"ID-2"}));
}

// SaveRequest answers True at once and only posts the save to the loop. The DTM is still inside
// its own call at that moment, so saving there would re-enter it; the count stays 0 until
// RunPending.
TEST_F(ContainerFixture, SaveRequestSavesLaterNeverInsideTheCall) {
  int saves = 0;
  container->SetSaveHandler([&](const std::string& tag) {
    EXPECT_EQ(tag, "T");
    ++saves;
  });
  VARIANT_BOOL b = 0;
  ASSERT_EQ(container->SaveRequest("T", &b), S_OK);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(saves, 0);
  loop.RunPending();
  EXPECT_EQ(saves, 1);
  // A container gone before the posted save runs saves nothing.
  EXPECT_EQ(container->SaveRequest("T", &b), S_OK);
  // Dropping the last reference with a save still posted shows that the posted work does not keep
  // the container alive or touch it afterwards; the count stays at 1.
  container = nullptr;
  loop.RunPending();
  EXPECT_EQ(saves, 1);
}

// A refused lock is an ordinary answer: S_OK with False, and the data set stays unlocked. Only a
// missing result pointer is an error.
TEST_F(ContainerFixture, TheLockFollowsItsPolicy) {
  VARIANT_BOOL b = 0;
  EXPECT_EQ(container->LockDataSet("T", &b), S_OK);
  EXPECT_EQ(b, -1);
  EXPECT_TRUE(container->DataSetLocked());
  EXPECT_EQ(container->UnlockDataSet("T", &b), S_OK);
  EXPECT_EQ(b, -1);
  EXPECT_FALSE(container->DataSetLocked());
  // Naming another holder is enough to turn the next lock request down; the earlier lock was
  // already given back.
  container->Settings().lockHeldBy = "another user";
  EXPECT_EQ(container->LockDataSet("T", &b), S_OK);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(container->DataSetLocked());
  EXPECT_EQ(container->LockDataSet("T", nullptr), E_POINTER);
  std::string path;
  EXPECT_EQ(container->GetXmlSchemaPath(&path), S_OK);
  EXPECT_EQ(path, "data/fdt/schemas");
}

// Without a scripted answer the reply is buttonOk and carries the question's variant back, so
// float 1.5 returns as float 1.5. In the reply the variant sits directly under FDTUserMessage,
// without the Variable element around it.
TEST_F(ContainerFixture, DialogsAnswerAsScriptedElseOkWithTheQuestionsValue) {
  const std::string question =
      "<FDT xmlns:fdt=\"x\"><FDTUserMessage messageType=\"messageQuestion\"><TextLine fdt:string=\"Value?\"/>"
      "<fdt:Variable><fdt:Variant dataType=\"float\"><fdt:Value number=\"1.5\"/></fdt:Variant></fdt:Variable>"
      "</FDTUserMessage></FDT>";
  std::string answer;
  ASSERT_EQ(container->UserDialog("T", question, &answer), S_OK);
  const auto doc = xml::Document::Parse(answer);
  ASSERT_TRUE(doc) << answer;
  EXPECT_EQ(doc->Select("//FDTUserMessage")->AttributeOr("resultMessage"), "buttonOk");
  EXPECT_EQ(doc->AttributeAt("FDT/FDTUserMessage/fdt:Variant/dataType"), "float");
  EXPECT_EQ(doc->AttributeAt("FDT/FDTUserMessage/fdt:Variant/fdt:Value/number"), "1.5");

  // A scripted answer is returned word for word and used up by one call, which is why the question
  // after it gets the default again, even though its text is not XML.
  container->DialogAnswers().push_back("<FDT><FDTUserMessage resultMessage=\"buttonCancel\"/></FDT>");
  EXPECT_EQ(container->UserDialog("T", question, &answer), S_OK);
  EXPECT_EQ(answer, "<FDT><FDTUserMessage resultMessage=\"buttonCancel\"/></FDT>");
  EXPECT_EQ(container->UserDialog("T", "not xml", &answer), S_OK);
  EXPECT_EQ(xml::Document::Parse(answer)->AttributeAt("FDT/FDTUserMessage/resultMessage"), "buttonOk");
  EXPECT_EQ(log.Count("UserDialog"), 3u);
}

TEST_F(ContainerFixture, TopologyAnswersTheProjectsDtms) {
  // Any COM object will do as the registered DTM, since the container only hands it back; a second
  // container serves here. The reference taken by QueryAs keeps it alive after the temporary is
  // gone.
  ComPtr<IUnknown> other = QueryAs<IUnknown>(static_cast<IDtmEvents*>(MakeCom<FrameContainer>(loop, log).Get()));
  container->AddDtm("OTHER", other.Get());
  ComPtr<IUnknown> dtm;
  ASSERT_EQ(container->GetDtmForSystemTag("OTHER", dtm.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(dtm, other);
  // An unknown tag must also clear the output pointer, which still held the DTM from the call
  // before.
  EXPECT_EQ(container->GetDtmForSystemTag("NONE", dtm.ReleaseAndGetAddressOf()), E_INVALIDARG);
  EXPECT_EQ(dtm, nullptr);
  VARIANT_BOOL b = 0;
  // Releasing answers True while the tag is known and does not remove it. After RemoveDtm the same
  // call still returns S_OK, but with False.
  EXPECT_EQ(container->ReleaseDtmForSystemTag("OTHER", &b), S_OK);
  EXPECT_EQ(b, -1);
  container->RemoveDtm("OTHER");
  EXPECT_EQ(container->ReleaseDtmForSystemTag("OTHER", &b), S_OK);
  EXPECT_EQ(b, 0);
}

TEST_F(ContainerFixture, BulkDataFoldersArePerProjectAndPerTag) {
  const std::string project = ::testing::TempDir() + "kvframe-bulk";
  // Folders left by an earlier run would let the directory checks pass without the container
  // creating anything.
  std::filesystem::remove_all(project);
  container->Settings().projectFolder = project;
  std::string path;
  ASSERT_EQ(container->GetProjectRelatedPath("T", &path), S_OK);
  EXPECT_EQ(path, project + "/");
  ASSERT_EQ(container->GetInstanceRelatedPath("KV_DTM_1", &path), S_OK);
  EXPECT_EQ(path, project + "/KV_DTM_1/");
  EXPECT_TRUE(std::filesystem::is_directory(project + "/KV_DTM_1"));
  // The tag becomes a folder name, so an empty one, dots, either kind of slash and control
  // characters are refused. The path from the last good call must be cleared as well, so a caller
  // ignoring the HRESULT does not use it.
  for (const char* bad : {"", ".", "..", "a/b", "..\\x", "tab\there"}) {
    EXPECT_EQ(container->GetInstanceRelatedPath(bad, &path), E_INVALIDARG) << bad;
    EXPECT_EQ(path, "");
  }
  // The tag a/b must be refused before any folder is made, not after its first part was created.
  EXPECT_FALSE(std::filesystem::exists(project + "/a"));
}

TEST_F(ContainerFixture, ControlAndAuditAnswersAreConfigurable) {
  VARIANT_BOOL b = 0;
  EXPECT_EQ(container->OpenActiveXControlRequest("T", FunctionCallDocument(7), &b), S_OK);
  EXPECT_EQ(b, -1);
  container->Settings().closeControlAnswer = false;
  EXPECT_EQ(container->CloseActiveXControlRequest("ID", &b), S_OK);
  EXPECT_EQ(b, 0);
  // Only the start of a transaction is set to False; the end keeps its own answer, True, and the
  // log shows that result after the equals sign.
  container->Settings().auditStartAnswer = false;
  EXPECT_EQ(container->StartTransaction("T", &b), S_OK);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(container->AuditTrailEvent("T", "<FDT/>"), S_OK);
  EXPECT_EQ(container->EndTransaction("T", &b), S_OK);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(log.Entries().back().text.find("<- IFdtAuditTrail.EndTransaction(\"T\") = True") != std::string::npos,
            true);
}

// The function call document is compared as exact text. The others are parsed again, so that
// markup characters in names prove to be escaped: P<1> has to come back as P<1>.
TEST(FrameDocuments, DocumentsAreWrittenWithOutsideTextsEscaped) {
  EXPECT_EQ(FunctionCallDocument(10009),
            "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" "
            "xmlns:func=\"x-schema:DTMFunctionsSchema.xml\" xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\" "
            "xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\" ><FDTFunctionCall func:functionId=\"10009\"/></FDT>");
  const auto user = xml::Document::Parse(UserInformationDocument(fdt::UserRole::Maintenance, "P<1>", "a\"b&c"));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->AttributeAt("FDT/FDTUserInformation/userLevel"), "maintenance");
  EXPECT_EQ(user->AttributeAt("FDT/FDTUserInformation/projectName"), "P<1>");
  EXPECT_EQ(user->AttributeAt("FDT/FDTUserInformation/userName"), "a\"b&c");
  const auto state = xml::Document::Parse(OperationStateDocument());
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->Root()->AttributeOr("operationPhase").empty());
  const auto made = xml::Document::Parse(DeviceTypeDocument("X'<"));
  EXPECT_EQ(made->AttributeAt("FDT/fdt:DtmDeviceType/subDeviceType"), "X'<");

  const std::string info =
      "<FDT><DtmInfo><fdt:DtmDeviceTypes><fdt:DtmDeviceType subDeviceType=\"A\" n=\"&amp;\"><x/></fdt:DtmDeviceType>"
      "<fdt:DtmDeviceType subDeviceType=\"B\"/></fdt:DtmDeviceTypes></DtmInfo></FDT>";
  // The first device type of the list is taken, with its attributes and child elements. The
  // escaped ampersand must survive being read and written again, neither lost nor escaped twice. A
  // document without device types, with another root or with no text gives no result.
  const auto type = DeviceTypeFromInformation(info);
  ASSERT_TRUE(type);
  const auto doc = xml::Document::Parse(*type);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->AttributeAt("FDT/fdt:DtmDeviceType/subDeviceType"), "A");
  EXPECT_EQ(doc->AttributeAt("FDT/fdt:DtmDeviceType/n"), "&");
  EXPECT_NE(doc->Select("FDT/fdt:DtmDeviceType/x"), nullptr);
  EXPECT_FALSE(DeviceTypeFromInformation("<FDT/>"));
  EXPECT_FALSE(DeviceTypeFromInformation("<Other><fdt:DtmDeviceType/></Other>"));
  EXPECT_FALSE(DeviceTypeFromInformation(""));
}

}  // namespace
}  // namespace kv::frame
