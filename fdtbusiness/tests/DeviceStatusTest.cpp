// The device status: the classification of a set bit by its status class, and the status of the
// real device package's diagnosis variables in the online data set.

#include <gtest/gtest.h>

#include "ddmodel/context/tests/ContextFakes.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "fdtbusiness/comm/DeviceStatus.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "platform/com/ApartmentLanguage.h"

namespace {

using namespace kv::fdtbusiness;
using kv::ComPtr;

// Checks the device status from two sides: ClassifyStatusFlags gets bit masks directly, and
// PBDeviceStatus is asked through a context for its text and its flag string. The PackageStatus
// fixture writes a value into the online data set first and then reads the status back, so each
// case is a write followed by one evaluation. The written online state and the diagnosis variable
// with id 32 together decide the outcome. Bit turns an enum value n into the mask with bit n set,
// which is the form the classifier takes.
constexpr uint32_t Bit(i_enumDDStatusOtherType type) { return 1u << static_cast<int>(type); }

TEST(DeviceStatusTest, StatusClassesDecideTheLevel) {
  // Most rows carry a single class, so a class moved to another level fails on its own row. The
  // last row joins a Warning class with an Error class and expects Error: the more severe level
  // wins. An empty mask counts as Shown.
  const std::pair<uint32_t, StatusLevel> cases[] = {
      {0, StatusLevel::Shown},
      {Bit(i_ddsoTDetail), StatusLevel::Shown},
      {Bit(i_ddsoTMore), StatusLevel::Shown},
      {Bit(i_ddsoTHardware), StatusLevel::Error},
      {Bit(i_ddsoTSoftware), StatusLevel::Error},
      {Bit(i_ddsoTProcess), StatusLevel::Error},
      {Bit(i_ddsoTData), StatusLevel::Error},
      {Bit(i_ddsoTUncorrectable), StatusLevel::Error},
      {Bit(i_ddsoTCommError), StatusLevel::Error},
      {Bit(i_ddsoTMode), StatusLevel::Warning},
      {Bit(i_ddsoTMisc), StatusLevel::Warning},
      {Bit(i_ddsoTEvent), StatusLevel::Warning},
      {Bit(i_ddsoTState), StatusLevel::Warning},
      {Bit(i_ddsoTSelfCorrecting), StatusLevel::Warning},
      {Bit(i_ddsoTCorrectable), StatusLevel::Warning},
      {Bit(i_ddsoTSummary), StatusLevel::Warning},
      {Bit(i_ddsoTIgnoreInHandheld), StatusLevel::Warning},
      {Bit(i_ddsoTMode) | Bit(i_ddsoTHardware), StatusLevel::Error},
  };
  for (const auto& [flags, level] : cases) EXPECT_EQ(ClassifyStatusFlags(flags), level) << flags;
}

// A model whose every member fails (the fake proxy's): no healthy device.
TEST(DeviceStatusTest, AStatusThatCannotBeMadeIsAnError) {
  auto context = kv::MakeCom<contexttest::FakeThreadProxy>();
  // The start value shows that the call really writes the flag; if it were left alone, the test
  // would still read "unset".
  std::string flag = "unset";
  EXPECT_EQ(PBDeviceStatus().GetCurrentDeviceStatus(context.Get(), flag), "");
  EXPECT_EQ(flag, "error");
}

// The test framework builds a new fixture for every test, so a value written into one rig does not
// reach the next test.
class PackageStatus : public ::testing::Test {
protected:
  contexttest::ContextRig rig{packagetest::PackageLibraryPath()};

  // Resolves the id to a definition and passes it to the overload below. A failed ASSERT leaves
  // just this helper, not the calling test, which then goes on to its own checks.
  void SetOnline(int32_t id, const Variant& value) {
    ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline);
    ComPtr<ICDDDefinition> definition;
    ASSERT_EQ(online->get_DefinitionById(id, definition.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_TRUE(definition);
    SetOnline(definition.Get(), value);
  }
  // Changes the object through its variable view and hands it back with WriteObject. S_OK alone is
  // not taken as success: done must be true as well.
  void SetOnline(ICDDDefinition* definition, const Variant& value) {
    ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline);
    // The engine evaluates an item on its first read; write after it.
    ComPtr<ICDDVariable> evaluated;
    ASSERT_EQ(rig.model->get_Variable(i_ddmaTOnline, definition, evaluated.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDObject> object;
    ASSERT_EQ(online->ReadObject(definition, object.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDVariable> variable;
    ASSERT_EQ(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(variable->put_ValueAsVariant(value), S_OK);
    bool done = false;
    ASSERT_EQ(online->WriteObject(object.Get(), &done), S_OK);
    ASSERT_TRUE(done);
  }
  void SetOnlineState(int32_t state) {
    SetOnline(rig.Definition("__BRV__DTMOnlineState", i_ddmaTOnline).Get(), Variant(state));
  }
  std::string Status(std::string& flag) { return PBDeviceStatus().GetCurrentDeviceStatus(rig.context.Get(), flag); }
};

TEST_F(PackageStatus, NoBitSetIsOk) {
  // The diagnosis variable is not written here, so state 100 with no bit set gives empty text and
  // "ok".
  SetOnlineState(100);
  std::string flag = "unset";
  EXPECT_EQ(Status(flag), "");
  EXPECT_EQ(flag, "ok");
}

TEST_F(PackageStatus, SetBitsWithoutStatusClassAreShown) {
  SetOnlineState(100);
  // 0x3 sets bits 0 and 1. Their entries follow each other from the lowest bit up with no
  // separator, and the blanks at the end of the first name stay in the text.
  SetOnline(32, Variant(int32_t{0x3}));
  std::string flag;
  EXPECT_EQ(Status(flag),
            "<fdt:EnumeratorEntry index=\"1\" name=\"Hardware failure electronics.  \"/>"
            "<fdt:EnumeratorEntry index=\"2\" name=\"Hardware failure mechanics.\"/>");
  EXPECT_EQ(flag, "ok");
}

TEST_F(PackageStatus, AWrongOrMissingDeviceIsAnError) {
  // Both states end in "error" with empty text, without any diagnosis bit having been written.
  for (int32_t state : {2, 3}) {
    SetOnlineState(state);
    std::string flag;
    EXPECT_EQ(Status(flag), "");
    EXPECT_EQ(flag, "error");
  }
}

TEST_F(PackageStatus, TheHighestBitAddsTheExtension) {
  SetOnlineState(100);
  // 0x80000001 does not fit a signed 32-bit number, so it is written as unsigned and cast; the
  // value turns negative but bits 0 and 31 stay set.
  SetOnline(32, Variant(static_cast<int32_t>(0x80000001u)));
  std::string flag;
  const std::string text = Status(flag);
  EXPECT_NE(text.find("<fdt:EnumeratorEntry index=\"1\" name=\"Hardware failure electronics.  \"/>"),
            std::string::npos);
  // The index is the value of the bit, not its position: bit 31 gives 2147483648. It is printed
  // unsigned although the variable was written as a signed number.
  EXPECT_NE(text.find("index=\"2147483648\" name=\"More information available.\""), std::string::npos);
  EXPECT_EQ(flag, "ok");
}

TEST_F(PackageStatus, ABlockAddressedVariableNamesItsBlock) {
  ComPtr<IDDStatus> online = rig.Status(i_ddmaTOnline);
  ComPtr<ICDDDefinition> diagnosis;
  ASSERT_EQ(online->get_DefinitionById(32, diagnosis.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<ICDDVariable> variable;
  // The variable is fetched once, before the language changes, so the label has to follow the
  // language at the time of the call.
  ASSERT_EQ(rig.model->get_Variable(i_ddmaTOnline, diagnosis.Get(), variable.ReleaseAndGetAddressOf()), S_OK);
  // The label and the block kind read in the session's language.
  const std::pair<const char*, const char*> languages[] = {
      {"en", "Diagnosis  (Physical Block 1"},
      {"de", "Diagnose  (Physical Block 1"},
      {"fr", "Diagnostic de l'appareil   (Bloc physique 1"},
  };
  for (const auto& [language, start] : languages) {
    kv::SetApartmentLanguage(language);
    const std::string label = FDT12Utils::GetVariableBlockLabel(rig.context.Get(), variable.Get());
    // rfind with position 0 matches at the start alone, which makes this a prefix check. The text
    // between the prefix and the closing bracket is left open.
    EXPECT_EQ(label.rfind(start, 0), 0u) << language << ": " << label;
    EXPECT_EQ(label.back(), ')');
  }
  // The language was not set through the rig, so without this line the last one of the loop,
  // French, would still apply to the labels below.
  kv::SetApartmentLanguage("en");
  // A variable that no command reads keeps its plain label.
  ComPtr<ICDDVariable> state;
  ASSERT_EQ(rig.model->get_Variable(i_ddmaTOnline, rig.Definition("__BRV__DTMOnlineState", i_ddmaTOnline).Get(),
                                    state.ReleaseAndGetAddressOf()),
            S_OK);
  std::string plain;
  // The raw label goes through FilterLanguageText before the comparison, so the result must be the
  // filtered text with no block part added.
  ASSERT_EQ(state->get_Label(&plain), S_OK);
  EXPECT_EQ(FDT12Utils::GetVariableBlockLabel(rig.context.Get(), state.Get()),
            modStdResources::FilterLanguageText(plain));
}

}  // namespace
