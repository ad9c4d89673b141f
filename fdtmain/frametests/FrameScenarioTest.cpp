// The frame stand-in with the DTM main object as the build tree installed it: created by class id
// from a copy of the build tree's registry (the ORV family, the device package's sub device type),
// with a fake business object under the family's MainLib, saved to the frame's project file and
// loaded again.

#include <gtest/gtest.h>

#include "fdtmain/FdtMainInterfaces.h"
#include "fdtmain/tests/BuildRegistry.h"
#include "fdtmain/tests/FakeBusinessObject.h"
#include "frame/FrameProject.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"

namespace {

using namespace kv::fdtmain::testing;
using kv::frame::FrameProject;
using kv::frame::PersistKind;
using kv::frame::ProjectFile;
using kv::frame::ProjectSettings;

constexpr const char* kFamilyKey = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";
constexpr const char* kDevice = "4862C ProfiBus V01.01";

struct FrameScenario : ::testing::Test {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop scopedLoop{loop};
  std::unique_ptr<FakeBusinessClass> business;

  void SetUp() override {
    // The build tree's registry, copied so that the test changes nothing there.
    std::string error;
    ASSERT_TRUE(LoadBuildRegistry(registry, KV_BUILD_REGISTRY, error)) << error;
    ASSERT_EQ(registry.GetString(HKEY_LOCAL_MACHINE, kFamilyKey, "Family"), "QPB");
    ASSERT_TRUE(registry.KeyExists(HKEY_LOCAL_MACHINE, std::string(kFamilyKey) + "\\" + kDevice));
    const auto mainLib = registry.GetString(HKEY_LOCAL_MACHINE, kFamilyKey, "MainLib");
    ASSERT_TRUE(mainLib);
    business = std::make_unique<FakeBusinessClass>(*mainLib, "fake");
    business->Behaviour().information =
        "<?xml version=\"1.0\"?><FDT xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmInformation><fdt:DtmDeviceTypes>"
        "<fdt:DtmDeviceType subDeviceType=\"" +
        std::string(kDevice) +
        "\"></fdt:DtmDeviceType>"
        "</fdt:DtmDeviceTypes></DtmInformation></FDT>";
    business->Behaviour().privateData = std::vector<uint8_t>{0x00, 0xD8, 0xFF, 0x7F, 0x01, 0xDC, 0x61};
  }

  ProjectSettings Settings() {
    ProjectSettings s;
    s.dtm = kv::GuidToString(kv::fdtmain::kClassId);
    s.timeoutMs = 5000;
    return s;
  }
};

TEST_F(FrameScenario, CreatedByClassIdSavedToItsBagAndLoaded) {
  ProjectFile file;
  {
    FrameProject project(loop, nullptr, Settings());
    const auto started = project.CreateNew();
    ASSERT_TRUE(started) << started.message << "\n" << project.Log().Text();
    EXPECT_EQ(business->Behaviour().Count("InitNew"), 1u);
    const auto saved = project.Save(PersistKind::Bag, file);
    ASSERT_TRUE(saved) << saved.message;
    const auto released = project.Teardown();
    EXPECT_TRUE(released) << released.message << "\n" << project.Log().Text();
  }
  EXPECT_EQ(business->Behaviour().alive, 0);
  EXPECT_EQ(file.classId, kv::GuidToString(kv::fdtmain::kClassId));
  ASSERT_EQ(file.properties.size(), 5u);
  EXPECT_EQ(file.properties[3].first, "SubDeviceType");
  EXPECT_EQ(file.properties[3].second, Variant(std::string(kDevice)));

  // Through the project file's text, as kvframe keeps it.
  std::string text, error;
  ASSERT_TRUE(file.ToText(text, error)) << error;
  ProjectFile reread;
  ASSERT_TRUE(ProjectFile::Parse(text, "project", reread, error)) << error;

  FrameProject project(loop, nullptr, Settings());
  const auto opened = project.Open(reread);
  ASSERT_TRUE(opened) << opened.message << "\n" << project.Log().Text();
  // Odd lengths come back with a padding byte.
  EXPECT_EQ(business->Behaviour().restored, (std::vector<uint8_t>{0x00, 0xD8, 0xFF, 0x7F, 0x01, 0xDC, 0x61, 0x00}));
  EXPECT_EQ(business->Behaviour().Count("SetPersistentData"), 1u);
  EXPECT_EQ(project.Log().Text().find("OnErrorMessage"), std::string::npos);
}

TEST_F(FrameScenario, TheInformationListsTheDeviceTypesOfEveryFamily) {
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB\\DTMs\\QPB2", "MainLib",
                    kv::RegValue::Sz("Second.Lib"));
  FakeBusinessClass second("Second.Lib", "second");
  second.Behaviour().information =
      "<FDT><fdt:DtmDeviceTypes><fdt:DtmDeviceType "
      "subDeviceType=\"Other\"></fdt:DtmDeviceType></fdt:DtmDeviceTypes></FDT>";
  FrameProject project(loop, nullptr, Settings());
  ASSERT_TRUE(project.Create(Settings().dtm));
  const auto info = project.GetInformation();
  ASSERT_TRUE(info) << info.message;
  EXPECT_NE(info.document.find(std::string("subDeviceType=\"") + kDevice + "\""), std::string::npos);
  EXPECT_NE(info.document.find("subDeviceType=\"Other\""), std::string::npos);
  EXPECT_EQ(business->Behaviour().alive + second.Behaviour().alive, 0);
}

}  // namespace
