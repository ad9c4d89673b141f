// The frame stand-in with the DTM main object and the family's own business object, both as the
// build tree installed them: before a sub device type is known, the main object asks the business
// object of the family key's MainLib for the information of the family's device packages.

#include <gtest/gtest.h>

#include "fdtmain/FdtMainInterfaces.h"
#include "fdtmain/tests/BuildRegistry.h"
#include "frame/FrameProject.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"

namespace {

TEST(RealBusinessObject, AnswersTheInformationOfTheFamilysDevicePackages) {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop scopedLoop{loop};
  std::string error;
  ASSERT_TRUE(kv::fdtmain::testing::LoadBuildRegistry(registry, KV_BUILD_REGISTRY, error)) << error;
  ASSERT_EQ(registry.GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV", "MainLib"),
            "KvFdtBusiness.clsFDT12BusinessObject");

  kv::frame::ProjectSettings settings;
  settings.dtm = kv::GuidToString(kv::fdtmain::kClassId);
  settings.timeoutMs = 5000;
  kv::frame::FrameProject project(loop, nullptr, settings);
  ASSERT_TRUE(project.Create(settings.dtm));
  const auto info = project.GetInformation();
  ASSERT_TRUE(info) << info.message << "\n" << project.Log().Text();
  EXPECT_NE(info.document.find("subDeviceType=\"4862C ProfiBus V01.01\""), std::string::npos) << info.document;
  EXPECT_NE(info.document.find("name=\"KvFdtBusiness\""), std::string::npos) << info.document;
}

}  // namespace
