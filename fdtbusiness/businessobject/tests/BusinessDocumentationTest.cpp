// GetDocumentation as the frame calls it on the real transmitter: the menus of a function as
// DocumentVariables, the progress of a build, the status flags of single variables, and the
// printed functions through the user interfaces' printer and the SDK manager.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/businessobject/tests/FrameMembersRig.h"
#include "fdtbusiness/businessobject/tests/InformationOverride.h"
#include "fdtbusiness/businessobject/tests/ModelLookups.h"
#include "fdtbusiness/fdtxml/Documentation.h"
#include "frame/FrameDocuments.h"
#include "platform/xml/XmlDocument.h"

namespace botest {
namespace {

using kv::fdtbusiness::clsDocumentation;

// The helpers work on the rig's current `bo`, so a test may put a new business object there first
// and Document then asks that one.
struct BusinessDocumentation : FrameMembersRig {
  // S_OK is expected even where a test wants a refusal, so a refusal shows only as an empty text.
  // A returned "unset" means that the call never wrote its output.
  std::string Document(int32_t functionId) {
    std::string text = "unset";
    EXPECT_EQ(bo->GetDocumentation(kv::frame::FunctionCallDocument(functionId), &text), S_OK);
    return text;
  }
  // A parse error is reported here together with the text, but the helper still returns, so
  // callers have to ASSERT the optional before they use it.
  static std::optional<kv::xml::Document> Parse(const std::string& text) {
    std::string error;
    std::optional<kv::xml::Document> document = kv::xml::Document::Parse(text, &error);
    EXPECT_TRUE(document) << error << "\n" << text;
    return document;
  }
  // A copy of a variable of the offline data set.
  ComPtr<ICDDVariable> VariableCopy(const char* name) {
    // The tests write error codes and values into the variable. On a copy these stay out of the
    // data set, where the next case looks up the same name again.
    ComPtr<ICDDObject> copy;
    ComPtr<ICDDVariable> variable;
    EXPECT_EQ(VariableOf(Context(), name)->GetCopy(copy.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(copy->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    return variable;
  }
  // Picks the third argument (the percentage) and the fourth (the visible flag) of each OnProgress
  // entry: "100" with "False" becomes "100 hidden". It reads the whole log, so entries of earlier
  // builds in the same test are included.
  std::vector<std::string> Progress() const {
    std::vector<std::string> out;
    for (const kv::frame::LogEntry& entry : log.Entries())
      if (entry.member == "OnProgress" && entry.arguments.size() == 4)
        out.push_back(entry.arguments[2] + (entry.arguments[3] == "True" ? "" : " hidden"));
    return out;
  }
};

TEST_F(BusinessDocumentation, OfflineParametersDocumentOneElementPerMenu) {
  for (const bool connectionMenu : {false, true}) {
    bo = kv::MakeCom<clsFDT12BusinessObject>();
    // Written before Reach, so that the fresh object finds the setting whenever it reads it on its
    // way to fdtConfigured.
    SetDeviceValue("UseConnectionMenu", kv::RegValue::Dword(connectionMenu ? 1 : 0));
    Reach(kv::fdtbusiness::fdtConfigured);
    const std::string text = Document(4);
    std::optional<kv::xml::Document> document = Parse(text);
    ASSERT_TRUE(document);
    const kv::xml::Element* version = document->Select("//fdt:VersionInformation");
    ASSERT_TRUE(version) << text;
    EXPECT_EQ(version->AttributeOr("name"), kDevice);
    // The path counts only the groups directly below Documentation; groups nested in a menu do not
    // add to it. With the connection menu there are two and Offline comes last, without it Offline
    // is the only one, so back() fits both passes.
    const std::vector<const kv::xml::Element*> menus = document->SelectAll("/FDT/Documentation/DocumentVariables");
    ASSERT_EQ(menus.size(), connectionMenu ? 2u : 1u) << text;
    EXPECT_EQ(menus.back()->AttributeOr("fdt:name"), "Offline");
    EXPECT_FALSE(document->SelectAll("//DocumentVariable").empty());
    EXPECT_EQ(text.find("$("), std::string::npos);
    // The log is not cleared between the two passes, so only its last entry is compared.
    EXPECT_EQ(Progress().back(), "100 hidden");
  }
}

// Drives the builder directly with one menu of four items. Each item is worth 100 / 4 = 25
// percent, which gives 0, 25, 50 and 75, then 100, and at last 100 once more with the visible flag
// off.
TEST_F(BusinessDocumentation, ProgressOfFourItems) {
  Reach(kv::fdtbusiness::fdtConfigured);
  clsDocumentation builder;
  builder.ComponentModel(Context());
  // The builder's progress reaches the logged frame by way of this provider; the silent builder of
  // the next test has none and logs nothing.
  builder.ModelProvider(static_cast<IFdtModelProvider*>(bo.Get()));
  const std::string text = builder.GetDocumentation({MenuOf(Context(), "Page_alarm_sum", i_ddmaTOnline)});
  std::optional<kv::xml::Document> document = Parse(text);
  ASSERT_TRUE(document);
  // The comparison covers the whole log, so it also requires that reaching fdtConfigured reported
  // no progress.
  EXPECT_EQ(Progress(), (std::vector<std::string>{"0", "25", "50", "75", "100", "100 hidden"}));
  // The four bit-enumerated variables, each with its bits.
  EXPECT_EQ(document->SelectAll("/FDT/Documentation/DocumentVariables/DocumentVariables").size(), 4u) << text;
}

TEST_F(BusinessDocumentation, WithoutContainerNoProgress) {
  Reach(kv::fdtbusiness::fdtConfigured);
  clsDocumentation withEvents;
  withEvents.ComponentModel(Context());
  withEvents.ModelProvider(static_cast<IFdtModelProvider*>(bo.Get()));
  const std::string expected = withEvents.GetDocumentation({MenuOf(Context(), "Page_alarm_sum", i_ddmaTOnline)});
  log.Note("mark");
  // Taken after the mark, so the entries of the first build do not count.
  const std::size_t before = log.Size();
  clsDocumentation silent;
  silent.ComponentModel(Context());
  const std::string text = silent.GetDocumentation({MenuOf(Context(), "Page_alarm_sum", i_ddmaTOnline)});
  // Compares the number of all entries, not just of OnProgress: the silent build may not cause a
  // single logged call.
  EXPECT_EQ(log.Size(), before);
  // Only the date and time of the version block may differ.
  EXPECT_EQ(text.size(), expected.size());
}

// The error code alone decides index and name, and its sign is dropped: -7 gives "7" and "Error7".
// The flag also depends on the value: 999 in phys_blk_object is "invalid" although its status
// stays 0, SUCCESS.
TEST_F(BusinessDocumentation, StatusFlags) {
  Reach(kv::fdtbusiness::fdtConfigured);
  struct Case {
    const char* variable;
    int32_t errorCode;
    // An empty Variant leaves the value that the copy brought from the data set.
    Variant value;
    const char* flag;
    const char* statusIndex;
    const char* statusName;
  } cases[] = {
      {"phys_tag_desc", 0, Variant(), "ok", "0", "SUCCESS"},
      {"phys_tag_desc", -7, Variant(), "error", "7", "Error7"},
      {"phys_tag_desc", 5, Variant(), "error", "5", "Error5"},
      {"phys_blk_object", 0, Variant(int32_t{999}), "invalid", "0", "SUCCESS"},
  };
  for (const Case& c : cases) {
    ComPtr<ICDDVariable> variable = VariableCopy(c.variable);
    ASSERT_TRUE(variable);
    ASSERT_EQ(variable->put_ErrorCode(c.errorCode), S_OK);
    // Set for code 0 as well, where the descriptor must still come out empty: the text may appear
    // only together with an error code.
    ASSERT_EQ(variable->put_ErrorText("lost"), S_OK);
    if (!c.value.IsEmpty()) ASSERT_EQ(variable->put_ValueAsVariant(c.value), S_OK);
    EXPECT_EQ(clsDocumentation::StatusFlag(variable.Get()), c.flag) << c.variable << " " << c.errorCode;
    clsDocumentation builder;
    builder.ComponentModel(Context());
    // The wrapper gives the fragment a single root element and binds the fdt prefix that its names
    // use.
    const std::string text = "<r xmlns:fdt='x'>" + builder.BuildDocumentVariable(variable.Get(), "  ", "") + "</r>";
    std::optional<kv::xml::Document> document = Parse(text);
    ASSERT_TRUE(document);
    const kv::xml::Element* entry = document->Select("//fdt:StatusInformation/fdt:EnumeratorEntry");
    ASSERT_TRUE(entry) << text;
    EXPECT_EQ(entry->AttributeOr("index"), c.statusIndex);
    EXPECT_EQ(entry->AttributeOr("name"), c.statusName);
    EXPECT_EQ(entry->AttributeOr("descriptor"), c.errorCode != 0 ? "lost" : "");
    EXPECT_EQ(document->Select("//DocumentVariable")->AttributeOr("fdt:statusFlag"), c.flag);
  }
}

TEST_F(BusinessDocumentation, RefusedStatesAndFunctions) {
  // Function 4 gives a document in fdtConfigured, so here it is the state that makes the answer
  // empty.
  Reach(kv::fdtbusiness::fdtRunning);
  EXPECT_EQ(Document(4), "");
  ASSERT_EQ(bo->put_FDTDTMState(kv::fdtbusiness::fdtOnline), S_OK);
  EXPECT_EQ(Document(5), "");
  EXPECT_EQ(Document(10007), "");
  std::string text = "unset";
  // A call that is not well-formed XML is answered like a refused one: S_OK, with the caller's old
  // text replaced by an empty one.
  ASSERT_EQ(bo->GetDocumentation("<not a call", &text), S_OK);
  EXPECT_EQ(text, "");
}

// Adds contexts whose answers a test can override and a printer that takes part only after Advise.
struct PrintedDocumentation : BusinessDocumentation {
  std::unique_ptr<ScopedOverridingContexts> scoped;
  std::shared_ptr<ContextOverrides> overrides;

  // After the build registry is loaded, so that the ProgID leads to the overriding contexts.
  void SetUp() override {
    BusinessDocumentation::SetUp();
    scoped = std::make_unique<ScopedOverridingContexts>();
    // This is the same object that `scoped` holds, not a copy, so a test can still change it after
    // Reach.
    overrides = scoped->overrides;
  }
  ComPtr<contexttest::RecordingGUISink> printer = kv::MakeCom<contexttest::RecordingGUISink>();

  // A data folder whose SDKConf.xml declares the printable function 20001.
  void PrintableSdkFunction() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("kvdoc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a context can read it.
    std::ofstream(folder / "SDKConf.xml")
        << "<SDKConf><GUI id=\"Print\" functionID=\"20001\"><IsPrintable value=\"1\"/></GUI></SDKConf>";
    overrides->dataPath = folder.string();
  }
  void TearDown() override {
    BusinessDocumentation::TearDown();
    // The overriding contexts are unregistered before the folder that their dataPath names is
    // removed. The folder path is empty in tests that never called PrintableSdkFunction, and then
    // nothing is deleted.
    scoped.reset();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;

  // Needs the context, so it comes after Reach. A failed ASSERT leaves only this helper; the
  // calling test goes on.
  void Advise() {
    ComPtr<IDDGUI> gui;
    ASSERT_EQ(Context()->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IDDGUIManage> manage = kv::QueryAs<IDDGUIManage>(gui.Get());
    ASSERT_TRUE(manage);
    int32_t id = 0;
    ASSERT_EQ(manage->AdviseDirect(printer.Get(), &id), S_OK);
  }
};

TEST_F(PrintedDocumentation, LogbookThroughThePrinterIsWrapped) {
  overrides->menuEntries[11] = "DTM_Logbook";
  Reach(kv::fdtbusiness::fdtCommunicationSet);
  bo->SetOnlineState(1);
  Advise();
  printer->printText = "<LogbookEntries count=\"2\"/>";
  const std::string text = Document(11);
  // The frame asks for function 11, but the printer has to be asked for 10008.
  EXPECT_NE(std::find(printer->calls.begin(), printer->calls.end(), "GetDocumentation(10008,BMP,640,480)"),
            printer->calls.end());
  std::optional<kv::xml::Document> document = Parse(text);
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->Select("//fdt:VersionInformation")) << text;
  // The printer's text ends up inside a document that also has the version block, and unlike a
  // menu build it reports no progress.
  ASSERT_TRUE(document->Select("//LogbookEntries")) << text;
  EXPECT_TRUE(Progress().empty());
}

TEST_F(PrintedDocumentation, SdkFunctionPrintedByThePrinterOrTheSdkManager) {
  PrintableSdkFunction();
  Reach(kv::fdtbusiness::fdtConfigured);
  Advise();
  printer->printText = "<printed/>";
  // Here the printed text follows an empty FDT element instead of being placed inside it, so the
  // answer is compared as plain text.
  EXPECT_EQ(Document(20001), "<FDT/><printed/>");

  // The printer declines: the SDK manager does not know the function either.
  printer->printText.clear();
  printer->printAnswer = false;
  // With nothing printed the bare FDT element remains, which differs from the empty text of a
  // refused function.
  EXPECT_EQ(Document(20001), "<FDT/>");
}

TEST_F(PrintedDocumentation, NoPrinterAndNoSdkManager) {
  PrintableSdkFunction();
  Reach(kv::fdtbusiness::fdtConfigured);
  // Set after Reach, so both parts vanish from a context that is already in use. The answer is the
  // same as when they exist but print nothing.
  overrides->noPrinter = true;
  overrides->noSdkManager = true;
  EXPECT_EQ(Document(20001), "<FDT/>");
}

}  // namespace
}  // namespace botest
