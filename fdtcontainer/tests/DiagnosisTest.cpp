/*
 * Checks a diagnosis object that compares the data sets of two device contexts through their
 * upload menus. The fixture loads the same package twice, finds each side's menu and hands both
 * pairs to InitCompare, which must happen before a comparison means anything. The tests then
 * compare untouched data, data with one number changed on either side, and the state after
 * ReleaseCompare.
 */
#include <gtest/gtest.h>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/ContainerServer.h"
#include "platform/variant/EnumVariant.h"
#include "platform/variant/Variant.h"

namespace kv::fdtcontainer {
namespace {

// Two DTMs on the device package and their upload menus.
struct CompareRig {
  // Members are destroyed in reverse order, so the diagnosis and the menus let go of their
  // references before the two rigs go away.
  contexttest::ContextRig one{KV_DEVICE_PACKAGE_PATH};
  contexttest::ContextRig two{KV_DEVICE_PACKAGE_PATH};
  kv::ComPtr<ICDDMenu> menus[2];
  kv::ComPtr<_clsDiagnosis> diagnosis;

  CompareRig() {
    contexttest::ContextRig* rigs[2] = {&one, &two};
    for (int i = 0; i < 2; ++i) {
      kv::ComPtr<IDDInformation> information;
      std::string entry;
      EXPECT_EQ(rigs[i]->context->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
      EXPECT_EQ(information->get_StandardMenuEntry(i_brvsMUpload, &entry), S_OK);
      // The definition name is the part of the entry before any bracket: "Menu[1]" gives "Menu".
      // Without a bracket, find returns npos and substr keeps the whole string.
      kv::ComPtr<ICDDDefinition> definition = rigs[i]->Definition(entry.substr(0, entry.find('[')).c_str());
      EXPECT_NE(definition, nullptr) << entry;
      if (definition) {
        EXPECT_EQ(rigs[i]->model->get_Menu(i_ddmaTOffline, definition.Get(), menus[i].ReleaseAndGetAddressOf()), S_OK);
      }
    }
    EXPECT_EQ(CreateDiagnosis(nullptr, _clsDiagnosis::kIid, diagnosis.ReleaseAndGetVoidAddressOf()), S_OK);
    EXPECT_EQ(diagnosis->InitCompare("DTM1", one.context.Get(), two.context.Get(), menus[0].Get(), menus[1].Get()),
              S_OK);
  }
  bool Compare() {
    // Starts false so that a failing call which writes nothing cannot pass for equality.
    bool equal = false;
    EXPECT_EQ(diagnosis->Compare(&equal), S_OK);
    return equal;
  }
};

TEST(Diagnosis, EqualDataSetsCompareEqual) {
  CompareRig rig;
  ASSERT_NE(rig.menus[0], nullptr);
  EXPECT_TRUE(rig.Compare());
  std::string tag;
  EXPECT_EQ(rig.diagnosis->get_SystemTag(&tag), S_OK);
  EXPECT_EQ(tag, "DTM1");
}

TEST(Diagnosis, ADifferentParameterOnEitherSide) {
  // Each pass builds a new rig, so just one side differs from the package data at a time.
  for (int side = 0; side < 2; ++side) {
    CompareRig rig;
    ASSERT_NE(rig.menus[side], nullptr);
    contexttest::ContextRig& changed = side == 0 ? rig.one : rig.two;
    kv::ComPtr<ICDDMenuItemList> items;
    ASSERT_EQ(rig.menus[side]->get_MenuItems(items.ReleaseAndGetAddressOf()), S_OK);
    int32_t count = 0;
    ASSERT_EQ(items->get_Count(&count), S_OK);
    bool done = false;
    for (int32_t i = 0; i < count && !done; ++i) {
      kv::ComPtr<ICDDMenuItem> item;
      kv::ComPtr<ICDDDefinition> definition;
      i_enumDDObjectKind kind{};
      std::string name;
      // The order matters: the null test on the definition must come before get_Kind and get_Name
      // are called through it.
      if (FAILED(items->get_Item(i, item.ReleaseAndGetAddressOf())) ||
          FAILED(item->get_Definition(definition.ReleaseAndGetAddressOf())) || !definition ||
          FAILED(definition->get_Kind(&kind)) || kind != 0 || FAILED(definition->get_Name(&name)) || name == "tag")
        continue;
      kv::ComPtr<ICDDObject> object;
      kv::ComPtr<ICDDVariable> variable;
      kv::ComPtr<ICDDCommonVariant> value;
      Variant v;
      kv::ComPtr<IDDStatus> status = changed.Status(i_ddmaTOffline);
      if (FAILED(status->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf())) || !object ||
          FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) || !variable ||
          FAILED(variable->get_Value(value.ReleaseAndGetAddressOf())) || !value ||
          FAILED(value->get_ValueAsVariant(&v)))
        continue;
      // Only floating-point values qualify. Widening to VT_R8 lets R8() read either width, so 1.5
      // is written back as 4.5.
      if (v.Type() != VT_R4 && v.Type() != VT_R8) continue;
      ASSERT_EQ(v.ChangeType(VT_R8), S_OK);
      ASSERT_EQ(variable->put_ValueAsVariant(Variant(v.R8() + 3.0)), S_OK);
      bool written = false;
      ASSERT_EQ(status->WriteObject(variable.Get(), &written), S_OK);
      done = true;
    }
    // Without a changed value the comparison below would prove nothing, so the test stops here.
    ASSERT_TRUE(done);
    EXPECT_FALSE(rig.Compare()) << side;
  }
}

TEST(Diagnosis, MembersAndRelease) {
  CompareRig rig;
  kv::ComPtr<IDDContext> model;
  kv::ComPtr<ICDDMenu> menu;
  // Index 1 is the second context; index 2 is past the pair and yields S_OK with a null pointer.
  EXPECT_EQ(rig.diagnosis->get_ComponentModel(1, model.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(model, rig.two.context);
  EXPECT_EQ(rig.diagnosis->get_ComponentModel(2, model.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(rig.diagnosis->get_UploadMenu(2, menu.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(menu, nullptr);
  EXPECT_EQ(rig.diagnosis->ReleaseCompare(), S_OK);
  // After the release, Compare still succeeds but reports false, although neither data set was
  // changed.
  EXPECT_FALSE(rig.Compare());
  std::string tag = "x";
  EXPECT_EQ(rig.diagnosis->get_SystemTag(&tag), S_OK);
  EXPECT_EQ(tag, "");
}

}  // namespace
}  // namespace kv::fdtcontainer
