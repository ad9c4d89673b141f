// The shared procedures: printable functions, the SDK configuration's printable flags, the
// supported-languages element, UseConnectionMenu and the menu lookup, on a copy of the device
// package whose data folder the test fills.

#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/fdtxml/tests/TestFiles.h"

namespace botest {
namespace {

// Checks what the business object answers about printable functions, supported languages, the
// connection menu flag and menu objects when package files and registry values change. The fixture
// copies the device package and points DLLPATH at the copy before a test body runs, so files
// written with Put stay out of the original package. Each test then creates its own business
// object and compares the answers with tables or with the menu entries the package really has.
constexpr const char* kDefaultLanguages =
    "<fdt:SupportedLanguages><fdt:LanguageId languageId=\"1031\"/><fdt:LanguageId languageId=\"1033\"/>"
    "<fdt:LanguageId languageId=\"1036\"/></fdt:SupportedLanguages>";

struct SupportProcedures : BusinessRig {
  std::unique_ptr<fdtxmltest::PackageCopy> package;

  void SetUp() override {
    BusinessRig::SetUp();
    package = std::make_unique<fdtxmltest::PackageCopy>(*registry.GetString(HKEY_LOCAL_MACHINE, kDeviceKey, "DLLPATH"),
                                                        "package");
    // DLLPATH is the source of the copy above, so it can be redirected only once the copy exists.
    SetDeviceValue("DLLPATH", kv::RegValue::Sz(package->Path()));
  }

  // Returns the package's entry for a standard menu, empty when it names none. A failed call is
  // recorded but does not stop the test.
  std::string MenuEntry(clsFDT12BusinessObject& bo, int32_t id) {
    std::string entry;
    EXPECT_EQ(bo.GetContextObject()->get_StandardMenuEntry(static_cast<i_enumStandardMenu>(id), &entry), S_OK);
    return entry;
  }
};

TEST_F(SupportProcedures, SdkConfPrintableTakesTheLastMatchingGuiNode) {
  package->Put("SDKConf.xml",
               "<SDKConf>"
               "<GUI functionID=\"20001\"><IsPrintable value=\"1\"/></GUI><GUI functionID=\"20001\"/>"
               "<GUI functionID=\"20002\"><IsPrintable value=\"1\"/></GUI>"
               "<GUI functionID=\"20003\"><IsPrintable value=\"0\"/></GUI>"
               "<GUI functionID=\"24000\"><IsPrintable value=\"1\"/></GUI>"
               "<Other><GUI functionID=\"20004\"><IsPrintable value=\"1\"/></GUI></Other>"
               "</SDKConf>");
  auto bo = NewBusinessObject();
  ASSERT_TRUE(bo->ComponentModel());
  struct Case {
    int32_t id;
    bool found;
    bool printable;
  };
  // 20001 has two nodes and the last, without IsPrintable, decides: found but not printable. 20004
  // lies below Other rather than directly under SDKConf, and 24000 has a proper node yet must
  // still be reported as not found.
  const Case cases[] = {{20001, true, false},  {20002, true, true},   {20003, true, false},
                        {20004, false, false}, {24000, false, false}, {19999, false, false}};
  for (const Case& c : cases) {
    const auto [found, printable] = bo->GetSdkConfPrintable(c.id);
    EXPECT_EQ(found, c.found) << c.id;
    EXPECT_EQ(printable, c.printable) << c.id;
    EXPECT_EQ(bo->IsFunctionPrintable(static_cast<int16_t>(c.id)), c.found && c.printable) << c.id;
  }
}

TEST_F(SupportProcedures, PrintableFunctionsFollowStateMenusAndTheModalFunction) {
  auto bo = NewBusinessObject();
  ASSERT_TRUE(bo->ComponentModel());
  // The expectations follow the package's own menus, so the test holds whether or not entries 3
  // and 4 exist.
  const bool has3 = !MenuEntry(*bo, 3).empty();
  const bool has4 = !MenuEntry(*bo, 4).empty();
  // Offline (online state 0): offline functions only.
  EXPECT_EQ(bo->IsFunctionPrintable(4), has4);
  // False whatever has3 says, because the object is still offline; the same id follows has3 once
  // it counts as online.
  EXPECT_FALSE(bo->IsFunctionPrintable(3));
  EXPECT_FALSE(bo->IsFunctionPrintable(5));
  EXPECT_FALSE(bo->IsFunctionPrintable(10003));
  // Communication set and not connected counts as online.
  ASSERT_EQ(bo->put_FDTDTMState(10), S_OK);
  bo->SetOnlineState(1);
  EXPECT_EQ(bo->IsFunctionPrintable(3), has3);
  // No device or a wrong device: not online.
  bo->SetOnlineState(2);
  EXPECT_FALSE(bo->IsFunctionPrintable(3));
  // While a modal function is open nothing is printable.
  TestAccess(bo).SetActiveModalFunction(10007);
  EXPECT_FALSE(bo->IsFunctionPrintable(4));
}

TEST_F(SupportProcedures, SupportedLanguagesFromTheDataFolderElseTheDefault) {
  auto bo = NewBusinessObject();
  EXPECT_EQ(bo->GetSupportedLanguagesXml(nullptr), kDefaultLanguages);
  IDDInformation* information = bo->GetContextObject();
  ASSERT_TRUE(information);
  struct Case {
    const char* file;  // null: no file
    std::string expected;
  };
  // Without a readable document the default list is returned. In a readable one, entries with the
  // id "x", no id or 0 are dropped, leaving 1031 and 1036. A prefixed LanguageId does not match,
  // and the result is then an empty list, not the default.
  const Case cases[] = {
      {nullptr, kDefaultLanguages},
      {"", kDefaultLanguages},
      {"<Languages><LanguageId", kDefaultLanguages},
      {"<Languages><LanguageId languageId=\"1031\"/><LanguageId languageId=\"x\"/><LanguageId/>"
       "<LanguageId languageId=\"0\"/><LanguageId languageId=\"1036\"/></Languages>",
       "<fdt:SupportedLanguages><fdt:LanguageId languageId=\"1031\"/><fdt:LanguageId languageId=\"1036\"/>"
       "</fdt:SupportedLanguages>"},
      {"<Languages><fdt:LanguageId languageId=\"1031\"/></Languages>",
       "<fdt:SupportedLanguages></fdt:SupportedLanguages>"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's file, so that the null case really runs without one; removing a
    // missing file is no error.
    std::filesystem::remove(package->DataPath() + "/DtmSupportedLanguages.xml");
    if (c.file) package->Put("DtmSupportedLanguages.xml", c.file);
    // One business object serves all cases, so the file has to be read again on each call.
    EXPECT_EQ(bo->GetSupportedLanguagesXml(information), c.expected) << (c.file ? c.file : "(none)");
  }
}

TEST_F(SupportProcedures, UseConnectionMenuIsReadFromTheDeviceKeyAlone) {
  auto bo = NewBusinessObject();
  EXPECT_FALSE(bo->ReadUseConnectionMenu());
  SetDtmValue("UseConnectionMenu", kv::RegValue::Dword(1));
  // The value under the DTM key alone must not switch the menu on.
  EXPECT_FALSE(bo->ReadUseConnectionMenu());
  SetDeviceValue("UseConnectionMenu", kv::RegValue::Dword(1));
  EXPECT_TRUE(bo->ReadUseConnectionMenu());
  // Text that is no number counts as off, even though the value exists.
  SetDeviceValue("UseConnectionMenu", kv::RegValue::Sz("no number"));
  EXPECT_FALSE(bo->ReadUseConnectionMenu());
}

TEST_F(SupportProcedures, MenuObjectByNameOrNothing) {
  auto bo = NewBusinessObject();
  EXPECT_FALSE(bo->GetMenuObject(1, ""));
  EXPECT_FALSE(bo->GetMenuObject(1, "NO_SUCH_MENU"));
  const std::string name = MenuEntry(*bo, 4);
  if (name.empty()) GTEST_SKIP() << "the package names no offline menu";
  // The lookup takes the part before '[', so an entry "NAME[x]" is looked up as "NAME"; without a
  // bracket, find gives npos and substr keeps the whole entry.
  EXPECT_TRUE(bo->GetMenuObject(1, name.substr(0, name.find('['))));
}

}  // namespace
}  // namespace botest
