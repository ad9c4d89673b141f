// Registration, module paths, exports and the information object.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "devicepackage/runtime/PackageInformation.h"
#include "devicepackage/runtime/PackageModule.h"
#include "devicepackage/tests/PackagePath.h"
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/dynlib/DynLib.h"
#include "platform/registry/Registry.h"

namespace {

using namespace devicepackage;

// Tests the package from three sides: its registration, its module paths and the constants and
// functions it answers with. The registration tests put their own registry object in place, run
// the package functions linked into the test and read the result back from that object. The export
// test instead loads the built shared library and reaches it only through bound symbols, so there
// the path answers must name the library's own file. The last test fixes the information object's
// constants and its answers for ids that have no entry.
const std::string kKey = std::string(kFamilyKey) + "\\" + kDeviceName;
constexpr kv::RegRoot HKLM = kv::RegRoot::LocalMachine;

// Registers twice and then unregisters twice, so both operations must also succeed when their work
// is already done.
TEST(PackageRegistration, RoundTripLeavesOtherDevicesAndExtraValues) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  // A second device under the same family key shows whether unregistering reaches further than the
  // package's own subkey.
  registry.SetValue(HKLM, std::string(kFamilyKey) + "\\Other Device", "DLLPATH", kv::RegValue::Sz("/opt/other.so"));

  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(RegisterPackage(), S_OK);
    // A value that the registration does not write itself; the key must still vanish as a whole
    // when the package is unregistered below.
    registry.SetValue(HKLM, kKey, "Extra", kv::RegValue::Dword(7));
    // Compared with ModulePath() and not with the built library's path, because the package code
    // runs inside the test here.
    EXPECT_EQ(registry.GetString(HKLM, kKey, "DLLPATH"), ModulePath());
    EXPECT_EQ(registry.GetString(HKLM, kKey, "Description"), "Pressure");
    EXPECT_EQ(registry.GetDword(HKLM, kKey, "BottomBarStyle"), 1u);
    EXPECT_EQ(registry.GetDword(HKLM, kKey, "WriteNotAvailableVariablesToDevice"), 1u);
    EXPECT_EQ(registry.GetDword(HKLM, kKey, "Extra"), 7u) << "registering again keeps other values";
  }
  // The second round finds the key already gone and must still answer S_OK. The family key stays
  // in both rounds, since the other device lives under it.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(UnregisterPackage(), S_OK);
    EXPECT_FALSE(registry.KeyExists(HKLM, kKey));
    EXPECT_TRUE(registry.KeyExists(HKLM, kFamilyKey));
    EXPECT_EQ(registry.GetString(HKLM, std::string(kFamilyKey) + "\\Other Device", "DLLPATH"), "/opt/other.so");
  }
}

// Drives both functions into a registry whose backing file cannot be parsed; the failure has to
// come back as E_FAIL, with a readable description in the error record.
TEST(PackageRegistration, AFailedWriteIsReportedWithAnErrorRecord) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "kv-package-bad-registry.reg";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the registry object is given the file.
  std::ofstream(file) << "this is no registry export\n";
  kv::Registry registry(file.string());
  kv::ScopedRegistry scope(registry);
  // Cleared first, so that a record found afterwards can only stem from the RegisterPackage call.
  kv::ClearErrorInfo();
  EXPECT_EQ(RegisterPackage(), E_FAIL);
  const auto info = kv::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_NE(info->description.find("could not be registered"), std::string::npos) << info->description;
  EXPECT_EQ(UnregisterPackage(), E_FAIL);
  std::filesystem::remove(file);
}

// Reads the registry file that the build wrote. No scoped registry is needed, because the test
// calls no package function that would look one up.
TEST(PackageRegistration, TheBuildRegistersTheLibraryItBuilt) {
  kv::Registry registry(KV_BUILD_REGISTRY);
  EXPECT_EQ(registry.GetString(HKLM, kKey, "DLLPATH"), packagetest::PackageLibraryPath());
  EXPECT_EQ(registry.GetString(HKLM, kKey, "Description"), "Pressure");
}

// A dot in a directory name does not count: "/opt/kv.d/package" has none in its file name, so
// ".data" is appended, while "/opt/kv.d/lib.v2.so" loses only ".so".
TEST(PackageModule, DataPathCutsAtTheLastDotOfTheFileName) {
  const struct {
    const char* module;
    const char* data;
  } cases[] = {
      {"/opt/kv/libKvDevicePackage.so", "/opt/kv/libKvDevicePackage"},
      {"/opt/kv.d/lib.v2.so", "/opt/kv.d/lib.v2"},
      {"/opt/kv.d/package", "/opt/kv.d/package.data"},
      {"package", "package.data"},
  };
  for (const auto& c : cases) EXPECT_EQ(DataPathOf(c.module), c.data) << c.module;
}

TEST(PackageExports, OnlyTheFiveExportsAndTheirAnswers) {
  kv::DynLib library;
  // Declared ahead of the objects created from it, so it is destroyed after them; their code lives
  // in this library.
  ASSERT_TRUE(library.Open(packagetest::PackageLibraryPath()));
  using CategoryFn = void (*)(uint16_t**, int32_t*);
  CategoryFn categories = nullptr;
  ASSERT_TRUE(library.Bind("GetAttributeCalcDataCategory", categories));
  uint16_t* first = nullptr;
  uint16_t* second = nullptr;
  int32_t count = 0;
  categories(&first, &count);
  // The count pointer may be null, and both calls must return the same array. It is the library's
  // own storage, so the caller does not free it.
  categories(&second, nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(count, 423);
  // What the write actions may owe the device: the kept alarm limits and block modes, each with its
  // device variable, in the order they are put back.
  void (*owedItems)(const PackageOwedItem**, int32_t*) = nullptr;
  ASSERT_TRUE(library.Bind("GetOwedItems", owedItems));
  const PackageOwedItem* owed = nullptr;
  int32_t owedCount = 0;
  owedItems(&owed, &owedCount);
  ASSERT_EQ(owedCount, 5);
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t i = 0; i < owedCount; ++i) pairs.emplace_back(owed[i].kept, owed[i].device);
  // The order matters as well as the pairs, because the items are put back in this sequence.
  EXPECT_EQ(pairs,
            (std::vector<std::pair<int32_t, int32_t>>{{421, 134}, {422, 137}, {269, 19}, {270, 61}, {271, 112}}));
  // The method that puts everything owed back, named beside the items.
  int32_t (*putBack)() = nullptr;
  ASSERT_TRUE(library.Bind("GetPutBackMethod", putBack));
  EXPECT_EQ(putBack(), 273);
  // The bus parameters are one storage that ignores set default.
  for (int32_t id = 0; id < count; ++id) EXPECT_EQ(first[id], id >= 405 && id <= 419 ? 3 : 0) << id;

  IPackageInformation* (*information)() = nullptr;
  ASSERT_TRUE(library.Bind("GetInformation", information));
  // Each call hands out an object that the caller owns, hence the unique_ptr around both results.
  std::unique_ptr<IPackageInformation> a(information());
  std::unique_ptr<IPackageInformation> b(information());
  EXPECT_EQ(a->ServerName().str(), packagetest::PackageLibraryPath());
  EXPECT_EQ(a->DataPath().str(), DataPathOf(packagetest::PackageLibraryPath()));
  EXPECT_EQ(a->ServerName().str(), b->ServerName().str());

  IBRVAttributeCalculation* (*calculation)() = nullptr;
  ASSERT_TRUE(library.Bind("GetAttributeCalculation", calculation));
  std::unique_ptr<IBRVAttributeCalculation> c(calculation());
  EXPECT_TRUE(c->IsReady());
  KvDllRegisterServerFn reg = nullptr;
  // Both registration functions share one signature, so one pointer serves for both. They are
  // bound but not called, which leaves the registry untouched.
  EXPECT_TRUE(library.Bind("DllRegisterServer", reg));
  EXPECT_TRUE(library.Bind("DllUnregisterServer", reg));
  // Everything else stays inside the library.
  EXPECT_EQ(library.Symbol("_ZN13devicepackage10ModulePathEv"), nullptr);
  // An Itanium-mangled name, here devicepackage::Catalog(), in which 13 and 7 are the lengths of
  // the two identifiers. If the function is renamed or moved, the string must follow, or a null
  // answer proves nothing.
  EXPECT_EQ(library.Symbol("_ZN13devicepackage7CatalogEv"), nullptr);
}

TEST(PackageInformationValues, AnswerTheDevicesConstants) {
  PackageInformation info;
  EXPECT_EQ(info.EDDType(), 1);
  EXPECT_EQ(info.ManufacturerID(), 38);
  EXPECT_EQ(info.ManufacturerIconID(), 101);
  EXPECT_EQ(info.ManufacturerLogoID(), 103);
  EXPECT_EQ(info.DeviceID(), 18530);
  EXPECT_EQ(info.DeviceIconID(), 102);
  EXPECT_EQ(info.DeviceIconImage(), 104);
  EXPECT_EQ(info.DeviceVersion(), 11);
  // Accessors as member pointers, so that one loop checks each text. The technical description
  // repeats 38 and 18530 from the ids above, so a changed id has to be changed there too.
  const struct {
    CStrPP (PackageInformation::*accessor)() const;
    const char* text;
  } texts[] = {
      {&PackageInformation::ManufacturerName, "TALVERINE"},
      {&PackageInformation::DeviceName, "4862C ProfiBus V01.01"},
      {&PackageInformation::DeviceDescription, "Pressure"},
      {&PackageInformation::ExternalHelpFile, ""},
      {&PackageInformation::AdditionalMenuEntryList, ""},
      {&PackageInformation::CompilerVersion, "Version:"},
      {&PackageInformation::ProductVersion, "1.5.129.31"},
      {&PackageInformation::DDLVersion, "1.0.1"},
      {&PackageInformation::TechnicalDescription, "1:38;18530,1,1"},
      {&PackageInformation::CompilationTime, "Fri May 29 11:04:04 2009"},
  };
  for (const auto& t : texts) EXPECT_EQ((info.*t.accessor)().str(), t.text);

  const struct {
    int32_t id;
    const char* menu;
  } menus[] = {{0, "download_variables"},
               {1, "upload_variables"},
               {2, "DTM_ONLINE_MENU"},
               {3, ""},
               {4, "DTM_OFFLINE_MENU"},
               {5, ""},
               {6, "DTM_Observe"},
               {7, ""},
               {8, "DTM_Simulation_menu"},
               {9, "DTM_Diagnosis"},
               {10, ""},
               {13, ""},
               {14, "DTM_Observe_Trend"},
               {10001, ""},
               {10006, ""},
               {10007, "DTM_Observe_Trend"},
               {10008, ""},
               {-1, ""}};
  // Ids without a menu, negative ones included, answer an empty text and no error. Ids 14 and
  // 10007 lead to the same menu.
  for (const auto& m : menus) EXPECT_EQ(info.StandardMenuEntry(m.id).str(), m.menu) << m.id;
  const struct {
    int32_t id;
    const char* name;
  } names[] = {{0, "__BRV__CommunicationMenu"}, {1, "__BRV__BusAddress"}, {2, "phys_tag_desc"}, {3, ""}, {-1, ""}};
  for (const auto& n : names) EXPECT_EQ(info.StandardAttributeName(n.id).str(), n.name) << n.id;
  EXPECT_EQ(info.AdditionalMenuEntry(CStrPP("x")).str(), "");
  // A default-constructed name must be accepted just like an unknown one.
  EXPECT_EQ(info.AdditionalMenuEntry(CStrPP()).str(), "");
  EXPECT_EQ(info.DataPath().str(), DataPath());
  EXPECT_EQ(info.ServerName().str(), ModulePath());
}

}  // namespace
