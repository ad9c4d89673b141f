/*
 * Runs DllRegisterServer against a registry object of the test's own and checks that each listed
 * ProgID then resolves to its control's CLSID, and that the array control answers its object
 * getters with null.
 */
#include <gtest/gtest.h>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/PageControls.h"
#include "paramcontrols/testsupport/ParamFakes.h"
#include "platform/com/ComCreate.h"
#include "platform/registry/Registry.h"

extern "C" [[nodiscard]] std::int32_t DllRegisterServer();

namespace {

TEST(RegistrationTest, EveryControlIsRegisteredWithItsVersionedProgId) {
  kv::Registry registry;
  kv::ScopedRegistry scope(registry);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const struct {
    const char* progId;
    CLSID clsid;
  } controls[] = {
      {kProgIdBRVEdit, CLSID_BRVEdit},         {"KvParamControls.BRVMenuItem.1", CLSID_BRVMenuItem},
      {kProgIdBRVArray, CLSID_BRVArray},       {kProgIdBRVCheck, CLSID_BRVCheck},
      {kProgIdBRVDropList, CLSID_BRVDropList}, {"KvParamControls.BRVBitList.1", CLSID_BRVBitList},
      {kProgIdBRVToolTip, CLSID_BRVToolTip},   {kProgIdBRVImageList, CLSID_BRVImageList},
      {kProgIdBRVDisplay, CLSID_BRVDisplay},   {"KvParamControls.BRVDisplayStack.1", CLSID_BRVDisplayStack},
  };
  for (const auto& c : controls) {
    CLSID clsid;
    // The assertion ends the test at a ProgID that does not resolve, since clsid would hold
    // nothing to compare; a wrong CLSID is noted and the loop goes on.
    ASSERT_EQ(CLSIDFromProgID(c.progId, &clsid), S_OK) << c.progId;
    EXPECT_EQ(clsid, c.clsid) << c.progId;
  }
}

TEST(RegistrationTest, TheArrayControlIsInert) {
  kv::brv::test::ParamControlsRig rig;
  kv::gui::ControlHost* host = rig.Add(kProgIdBRVArray, "arr", QRect(0, 0, 10, 10), false);
  ASSERT_TRUE(host);
  auto array = host->As<IBRVArray>();
  // Both pointers start at the non-null address 1, which is not dereferenced, so the null checks
  // below pass only if the getters really wrote null.
  IUnknown* grid = reinterpret_cast<IUnknown*>(1);
  IUnknown* box = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(array->get_FlexGrid(&grid), S_OK);
  EXPECT_EQ(array->get_TextBox(&box), S_OK);
  EXPECT_EQ(grid, nullptr);
  EXPECT_EQ(box, nullptr);
}

}  // namespace
