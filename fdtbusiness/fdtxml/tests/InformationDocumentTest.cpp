// The information document from an in-memory registry of the DTM family, with the device package
// (a copy whose data folder the test fills) and the engine's test package, each opened in a
// context of its own.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "ddmodel/context/Context.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "devicepackage/tests/PackagePath.h"
#include "fdtbusiness/fdtxml/DeviceTypeFiles.h"
#include "fdtbusiness/fdtxml/InformationDocument.h"
#include "fdtbusiness/fdtxml/tests/TestFiles.h"
#include "fdtmain/tests/FakeBusinessObject.h"
#include "platform/registry/Registry.h"
#include "platform/xml/XmlDocument.h"

using namespace kv;
using namespace kv::fdtbusiness;

namespace {

constexpr const char* kFamily = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";
constexpr const char* kLanguages =
    "<fdt:SupportedLanguages><fdt:LanguageId languageId=\"1033\"/></fdt:SupportedLanguages>";

// Resolves the build's package path to an absolute one without symbolic links, so the same string
// can be registered and later compared with what the opener noted. If the path can't be resolved,
// the result is an empty string.
std::string TestPackagePath() {
  char resolved[PATH_MAX];
  return ::realpath(KV_TEST_PACKAGE_PATH, resolved) ? std::string(resolved) : std::string();
}

// Gives each test its own registry, frame and builder. Members are built in the order they are
// declared: the scope needs the registry, and the builder needs the opener and the languages
// callback, so these must stay above their users.
class InformationDocumentTest : public ::testing::Test {
protected:
  Registry registry;
  ScopedRegistry scope{registry};
  std::vector<std::string> opened;
  ComPtr<kv::fdtmain::testing::FakeFrameContainer> frame = MakeCom<kv::fdtmain::testing::FakeFrameContainer>();

  // Opens a package as the DTM does, noting the path.
  DtmInformationDocument::PackageOpener opener = [this](const std::string& path) -> ComPtr<IDDContext> {
    // The path is noted before the attempt, so packages that fail to open also appear in the list.
    opened.push_back(path);
    ComPtr<IDDContext> context;
    if (FAILED(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf()))) return nullptr;
    // A context that was created but can't load its package is disconnected before its last
    // reference goes, and the null result tells the builder to leave this package out.
    if (FAILED(context->Init(path))) {
      (void)context->Disconnect();
      return nullptr;
    }
    return context;
  };
  // The argument is ignored: both test packages get the same language element, so one English
  // entry is expected whatever the package supports.
  DtmInformationDocument::LanguagesElement languages = [](IDDInformation*) { return std::string(kLanguages); };
  DtmInformationDocument builder{opener, languages};

  // Writes a string value below the family key, so each distinct subKey stands for one installed
  // package. A second call with the same subKey adds another value to that package, as with
  // DLLPATH and DLL under A_Pressure.
  void Register(const std::string& subKey, const char* name, const std::string& value) {
    registry.SetValue(RegRoot::LocalMachine, std::string(kFamily) + "\\" + subKey, name, RegValue::Sz(value));
  }
  // State 5 is one the builder accepts, so tests that are not about states can leave it out.
  std::string Build(int32_t state = 5) {
    return builder.GetInformation(state, static_cast<IFdtContainer*>(frame.Get()), "TAG 1");
  }
};

}  // namespace

TEST_F(InformationDocumentTest, OneEntryPerUsablePackageInTheKeysOrder) {
  fdtxmltest::PackageCopy pressure(packagetest::PackageLibraryPath(), "Pressure");
  pressure.Put("Device.ico", "icon");
  // The bytes E4 and B0 are not valid UTF-8 where they stand, so the text must be taken as
  // Windows-1252. In the expected attribute they become C3 A4 and C2 B0, and each CR LF pair ends
  // up as a single blank.
  pressure.Put("Device_1.gsd", "#Profibus_DP\r\nVendor_Name = \"Br\xE4ntovaler \xB0\"\r\n");
  pressure.Put("identdata.dat", "ID 0x1234");
  pressure.Put("DtmSupportedBusCategories.xml",
               "<fdt:BusCategories><fdt:BusCategory busCategory=\"OWN\" busCategoryName=\"Own\"/></fdt:BusCategories>");
  Register("A_Pressure", "DLLPATH", pressure.Path());
  Register("A_Pressure", "DLL", "/no/such/package.so");  // DLLPATH comes first
  Register("B_Test", "DLL", TestPackagePath());          // DLL when there is no DLLPATH
  Register("C_Nothing", "Description", "no package path");
  // The path is there but opening it fails, so it is seen by the opener yet yields no entry.
  // C_Nothing has neither path value and never reaches the opener.
  Register("D_Broken", "DLLPATH", "/no/such/package.so");

  const std::string document = Build();
  // Three opens for four keys, in key order. The DLL value of A_Pressure is missing from the list
  // because its DLLPATH was taken instead.
  EXPECT_EQ(opened, (std::vector<std::string>{pressure.Path(), TestPackagePath(), "/no/such/package.so"}));
  std::string error;
  const auto doc = xml::Document::Parse(document, &error);
  ASSERT_TRUE(doc) << error << "\n" << document;
  // Two packages were usable, so the broken one is passed over without a message to the frame.
  EXPECT_TRUE(frame->events.empty());

  EXPECT_EQ(doc->AttributeAt("FDT/DtmInfo/fdt:VersionInformation/name"), "KvFdtBusiness");
  EXPECT_EQ(doc->AttributeAt("FDT/DtmInfo/fdt:VersionInformation/vendor"), "Brantovaler");
  EXPECT_EQ(doc->AttributeAt("FDT/DtmInfo/fdt:VersionInformation/version"), "1.0.0");
  const auto entries = doc->SelectAll("FDT/DtmDeviceTypes/fdt:DtmDeviceType");
  ASSERT_EQ(entries.size(), 2u) << document;
  // A remaining "$(" would mean that a placeholder was left unfilled in an entry.
  EXPECT_EQ(document.find("$("), std::string::npos) << document;
  EXPECT_NE(document.find("</fdt:DtmDeviceType><fdt:DtmDeviceType"), std::string::npos) << "no separator";

  // The device package: icon, GSD text (Windows-1252) and ident data, its own bus categories.
  const xml::Element& first = *entries[0];
  EXPECT_EQ(first.Select("fdt:DeviceIcon")->AttributeOr("path"), pressure.DataPath() + "/Device.ico");
  EXPECT_EQ(first.AttributeOr("deviceTypeInformation"),
            "#Profibus_DP Vendor_Name = \"Br\xC3\xA4ntovaler \xC2\xB0\" ID 0x1234")
      << "line ends read as blanks";
  EXPECT_EQ(first.Select("fdt:BusCategories/fdt:BusCategory")->AttributeOr("busCategory"), "OWN");
  EXPECT_EQ(first.Select("fdt:SupportedLanguages/fdt:LanguageId")->AttributeOr("languageId"), "1033");
  EXPECT_EQ(first.AttributeOr("classification"), "pressure");

  // The engine's test package has no data folder: no icon, the device-type text falls back to
  // name, description and description version; the template's PROFIBUS category stays.
  const xml::Element& second = *entries[1];
  EXPECT_EQ(second.Select("fdt:DeviceIcon"), nullptr);
  // The name is read from the entry itself, so the check below fixes how the fallback text is put
  // together without tying the test to the package's device name.
  const std::string name = second.AttributeOr("subDeviceType");
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(second.AttributeOr("deviceTypeInformation"), name + ":Pressure DD-Vers.:1.0");
  EXPECT_EQ(second.Select("fdt:BusCategories/fdt:BusCategory")->AttributeOr("busCategory"), kProfibusCategoryId);
  EXPECT_EQ(second.Select("fdt:VersionInformation")->AttributeOr("vendor"), "KvTest");
}

TEST_F(InformationDocumentTest, AnEmptyIconFileGivesNoIconElement) {
  fdtxmltest::PackageCopy pressure(packagetest::PackageLibraryPath(), "Pressure");
  // The file exists with zero bytes, so its presence alone must not be enough for an icon element.
  pressure.Put("Device.ico", "");
  Register("Pressure", "DLLPATH", pressure.Path());
  const std::string document = Build();
  ASSERT_FALSE(document.empty());
  EXPECT_EQ(document.find("fdt:DeviceIcon"), std::string::npos) << document;
}

TEST_F(InformationDocumentTest, WithoutAUsablePackageTheFrameHearsWhy) {
  Register("C_Nothing", "Description", "no package path");
  Register("D_Broken", "DLLPATH", "/no/such/package.so");
  EXPECT_EQ(Build(), "");
  // Comparing the whole list proves there is exactly one message for the whole request, not one
  // per unusable package, and that it carries the caller's tag.
  EXPECT_EQ(frame->events, (std::vector<std::string>{std::string("OnErrorMessage(TAG 1,") +
                                                     DtmInformationDocument::kNoDeviceSupport + ")"}));

  frame->events.clear();
  frame->withEvents = false;
  EXPECT_EQ(Build(), "");
  EXPECT_TRUE(frame->events.empty()) << "no IDtmEvents, no message";
}

// The DTMs of a process share their packages' entries: a second DTM's builder opens no context,
// and its document is the first one's; a package that could not be opened is tried again.
TEST_F(InformationDocumentTest, BuildersSharingACacheOpenEachPackageOnce) {
  Register("B_Test", "DLLPATH", TestPackagePath());
  Register("D_Broken", "DLLPATH", "/no/such/package.so");
  // Declared before the two builders, which receive only its address, so it is destroyed after
  // them.
  InformationEntryCache cache;
  DtmInformationDocument first(opener, languages, &cache), second(opener, languages, &cache);
  const std::string document = first.GetInformation(5, static_cast<IFdtContainer*>(frame.Get()), "TAG 1");
  ASSERT_FALSE(document.empty());
  EXPECT_EQ(opened, (std::vector<std::string>{TestPackagePath(), "/no/such/package.so"}));
  opened.clear();
  // The tag differs but the document must not: the tag serves for messages to the frame and is not
  // part of the text.
  EXPECT_EQ(second.GetInformation(5, static_cast<IFdtContainer*>(frame.Get()), "TAG 2"), document);
  // Only successful entries are kept. The good package is answered from the cache, while the
  // failed one is opened again, so a package repaired later can still be picked up.
  EXPECT_EQ(opened, (std::vector<std::string>{"/no/such/package.so"}));
  EXPECT_EQ(Build(), document) << "a builder without the cache builds the same";
}

TEST_F(InformationDocumentTest, RefusedStatesAndAMissingKeyAnswerEmptyWithoutMessage) {
  // With no family key the answer is empty and silent, unlike the case where keys exist but none
  // gives a usable package, which is reported.
  EXPECT_EQ(Build(), "") << "no DTM key";
  Register("B_Test", "DLLPATH", TestPackagePath());
  // A usable package is now registered, so only the state can cause the empty answer. The opener's
  // list staying empty shows that the state is checked before any package is opened.
  for (int32_t state : {0, 9, 11}) EXPECT_EQ(Build(state), "") << state;
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(frame->events.empty());
  // State 4 is accepted here although IsDiagnosisAllowed refuses it, so the two checks must not
  // share one list of states.
  for (int32_t state : {1, 4, 7, 10}) EXPECT_FALSE(Build(state).empty()) << state;
}

TEST(DeviceTypeFiles, TextsDatesAndBusCategoryBlocks) {
  EXPECT_EQ(TextFromFileBytes("plain \xC3\xA4"), "plain \xC3\xA4") << "UTF-8 stays";
  // Bytes 80 and 9F tell Windows-1252 from Latin-1, where they are control characters. Here 80
  // becomes the euro sign, three bytes in UTF-8, and 9F becomes a capital Y with diaeresis.
  EXPECT_EQ(TextFromFileBytes("\x80 \xE4 \x9F"), "\xE2\x82\xAC \xC3\xA4 \xC5\xB8") << "else Windows-1252";
  EXPECT_FALSE(FileDate("/no/such/file"));
  const std::optional<std::string> date = FileDate(TestPackagePath());
  ASSERT_TRUE(date);
  // Ten characters with a dash at index 4 fit the form YYYY-MM-DD. The value itself depends on the
  // file and can't be fixed here.
  EXPECT_EQ(date->size(), 10u);
  EXPECT_EQ((*date)[4], '-');

  // The block keeps its own tags, so before, block and after joined together give the input again.
  const BusCategoriesSplit split = SplitBusCategories("a<fdt:BusCategories>x</fdt:BusCategories>b");
  EXPECT_EQ(split.before, "a");
  EXPECT_EQ(split.block, "<fdt:BusCategories>x</fdt:BusCategories>");
  EXPECT_EQ(split.after, "b");
  // Without the closing tag nothing is cut out, and the whole input is returned in before.
  EXPECT_EQ(SplitBusCategories("a<fdt:BusCategories>x").before, "a<fdt:BusCategories>x") << "no whole block";

  const LibraryIdentity library = BusinessLibrary();
  EXPECT_EQ(library.company, "Brantovaler");
  EXPECT_FALSE(library.description.empty());
  EXPECT_TRUE(library.date);
}
