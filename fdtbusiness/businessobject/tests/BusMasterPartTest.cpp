// The bus master configuration part: building and parsing over GSD variables held in memory, and
// on the device package's own variables through a real context.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ddmodel/context/tests/ContextRig.h"
#include "devicepackage/tests/PackagePath.h"
#include "fdtbusiness/businessobject/BusMasterPart.h"
#include "fdtbusiness/businessobject/tests/BusinessPartsFixture.h"
#include "platform/com/ErrorInfo.h"

using namespace kv::fdtbusiness;
using businessparts::FakeGsdVariables;

namespace {

// Gives S_OK when the action raises nothing, so a test that expects a refusal also fails when the
// refusal does not come. Exceptions other than AutomationError pass through and are reported by
// the test framework.
HRESULT ErrorOf(const std::function<void()>& action) {
  try {
    action();
    return S_OK;
  } catch (const AutomationError& e) {
    return e.Number();
  }
}

// The configuration data field (length and bytes) of a built part whose parameter data has no
// user parameters: it follows the 2 + 1 + 1 + 12 + 9 bytes before it.
std::string ModuleField(const std::string& part) { return part.substr(2 * 25); }

}  // namespace

// A value fits when either its signed or its unsigned form fits the byte count: one byte takes
// -128 to 255, so 256 and -129 are refused. Wider fields are filled by sign, which makes -1 in
// five bytes FFFFFFFFFF and 7 in five bytes 0000000007. Byte counts of 0 and 0x10000 are refused
// whatever the value.
TEST(BusMasterPartTest, ToHexBytesPadsAndWritesNegativeValuesInTwosComplement) {
  struct Case {
    int32_t value, bytes;
    const char* hex;  // null: refused
  };
  const Case cases[] = {
      {5, 1, "05"},      {0x85, 1, "85"},    {0x7401, 2, "7401"},   {1, 3, "000001"},      {-1, 1, "FF"},
      {-128, 1, "80"},   {-2, 2, "FFFE"},    {-1, 4, "FFFFFFFF"},   {-1, 5, "FFFFFFFFFF"}, {7, 5, "0000000007"},
      {256, 1, nullptr}, {-129, 1, nullptr}, {0x10000, 2, nullptr}, {0, 0, nullptr},       {1, 0x10000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.bytes));
    if (c.hex) {
      EXPECT_EQ(BusMasterPart::ToHexBytes(c.value, c.bytes), c.hex);
    } else {
      EXPECT_EQ(ErrorOf([&] { (void)BusMasterPart::ToHexBytes(c.value, c.bytes); }), E_INVALIDARG);
    }
  }
}

// Each length field counts its own two bytes: the parameter data has 7 bytes and says 0009, the
// additional table has 6 and says 0008, and an empty field says 0002. The total adds up as 16 + 9
// + 2 + 8 + 2 = 37, which is 0x25.
TEST(BusMasterPartTest, BuildsTheFieldsInOrderWithTheStationFlagsBit7Set) {
  FakeGsdVariables v = FakeGsdVariables::Complete();
  EXPECT_EQ(BusMasterPart::Build(v),
            "0025"                      // total: 35 bytes + 2
            "85"                        // 0x05 with bit 7
            "00"                        // slave type
            "000000000000000000000000"  // reserved octets
            "0009"
            "08"
            "7401"
            "0B"
            "4862"
            "00"    // parameter data, no user parameters
            "0002"  // no module plugged
            "0008"
            "050000000000"  // additional table
            "0002");        // slave user data
  // Bit 7 is already set here and the byte stays 85, so the bit is set and not added. The flags
  // are the third byte of the part, hence the two digits at offset 4.
  v.Number("_BRVGSD_SIFlag", 0x85);
  EXPECT_EQ(BusMasterPart::Build(v).substr(4, 2), "85");
  v.Number("_BRVGSD_SIFlag", -1);
  EXPECT_EQ(BusMasterPart::Build(v).substr(4, 2), "FF");
}

// An empty slot is written as 00 as long as a plugged one follows it, because a module's place in
// the field tells its slot. In the first case 9F, 00 and 9F remain, 3 bytes + 2 = 0005. One slot
// may also supply several bytes, as 42840805 does with 4 + 2 = 0006.
TEST(BusMasterPartTest, ModuleConfigurationLeavesOutTrailingEmptySlotsOnly) {
  struct Case {
    std::vector<std::string> slots;
    const char* field;
  };
  const Case cases[] = {
      {{"9F", "00", "9F", "00", "00"},
       "0005"
       "9F009F"},
      {{"00", "00", "00"}, "0002"},
      {{"00", "9F"},
       "0004"
       "009F"},
      {{"42840805"},
       "0006"
       "42840805"},
      {{}, "0002"},
  };
  for (const Case& c : cases) {
    FakeGsdVariables v = FakeGsdVariables::Complete();
    v.Slots(c.slots);
    const std::string part = BusMasterPart::Build(v);
    // Comparing the beginning is enough, since the expected text starts with the length: 0002
    // alone already proves that no module byte follows.
    EXPECT_EQ(ModuleField(part).substr(0, std::string(c.field).size()), c.field);
  }
}

// A part without station flags is given up as a whole and comes back as an empty text, without an
// exception. Callers must therefore tell an empty part from a failed build.
TEST(BusMasterPartTest, WithoutStationFlagsThePartIsEmpty) {
  FakeGsdVariables v = FakeGsdVariables::Complete();
  v.items.erase("_BRVGSD_SIFlag");
  EXPECT_EQ(BusMasterPart::Build(v), "");
  v.Text("_BRVGSD_SIFlag", "85");  // an ascii variable gives its text
  EXPECT_EQ(BusMasterPart::Build(v).substr(4, 2), "85");
  v.items["_BRVGSD_SIFlag"].kind = 4;  // any other kind gives nothing
  EXPECT_EQ(BusMasterPart::Build(v), "");
}

TEST(BusMasterPartTest, AMissingSlotVariableIsReportedAndSkipped) {
  FakeGsdVariables v = FakeGsdVariables::Complete();
  v.Slots({"9F", "A1", "9F"});
  v.items.erase("_BRVGSD_ChannelSetup02");
  // The slot after the missing one moves up: 9F and 9F remain, 2 bytes + 2 = 0004. A00-style
  // filler is not written for the gap, and the build still succeeds with one message.
  EXPECT_EQ(ModuleField(BusMasterPart::Build(v)).substr(0, 8), "00049F9F");
  EXPECT_EQ(v.messages,
            std::vector<std::string>{"Channel Module Error: Channel Variable not exists: _BRVGSD_ChannelSetup02"});
}

// Each case spoils one variable of a complete set, so the error can only come from that one. The
// value 300 does not fit the single byte of the slave type. A missing slot count ends the build
// with E_FAIL, whereas a single missing slot variable is merely reported.
TEST(BusMasterPartTest, BuildFailuresReachTheCaller) {
  FakeGsdVariables tooLarge = FakeGsdVariables::Complete();
  tooLarge.Number("_BRVGSD_SlaveType", 300);
  EXPECT_EQ(ErrorOf([&] { (void)BusMasterPart::Build(tooLarge); }), E_INVALIDARG);
  FakeGsdVariables noModule = FakeGsdVariables::Complete();
  noModule.items["_BRVGSD_ChannelSetup01"].value = Variant(int32_t{9});
  EXPECT_EQ(ErrorOf([&] { (void)BusMasterPart::Build(noModule); }), E_INVALIDARG);
  FakeGsdVariables noSlotCount = FakeGsdVariables::Complete();
  noSlotCount.items.erase("_BRVGSD_MaxModule");
  EXPECT_EQ(ErrorOf([&] { (void)BusMasterPart::Build(noSlotCount); }), E_FAIL);
}

TEST(BusMasterPartTest, TheDpV1OctetsStandInForTheReservedOctetsText) {
  FakeGsdVariables v = FakeGsdVariables::Complete();
  v.items.erase("_BRVGSD_OctetReserved");
  const char* octets[] = {"_BRVGSD_Max_Diag_Data_Len", "_BRVGSD_Max_Alarm_Len", "_BRVGSD_Max_Channel_Data_Len",
                          "_BRVGSD_Diag_Upd_Delay",    "_BRVGSD_Alarm_Mode",    "_BRVGSD_Add_SI_Flag"};
  for (int i = 0; i < 6; ++i) v.Number(octets[i], i + 1);
  v.Text("_BRVGSD_1_6_OctetReserverd", "AABBCCDDEEFF");
  const std::string part = BusMasterPart::Build(v);
  // The field is 12 bytes long and starts after 4 bytes, at digit 8. The six numbers fill one byte
  // each, 01 to 06, and the text supplies the other six.
  EXPECT_EQ(part.substr(8, 24), "010203040506AABBCCDDEEFF");

  // Cleared first, so that the values found afterwards can only come from Parse.
  for (int i = 0; i < 6; ++i) v.Number(octets[i], 0);
  v.Text("_BRVGSD_1_6_OctetReserverd", "");
  BusMasterPart::Parse(v, part);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v.LongValue(octets[i]), i + 1) << octets[i];
  EXPECT_EQ(v.TextValue("_BRVGSD_1_6_OctetReserverd"), "AABBCCDDEEFF");
}

// Parse takes in the module configuration but does not plug modules from it, so the target keeps
// its own slots 42 and 43. The other variables start from different values in the source and must
// arrive unchanged.
TEST(BusMasterPartTest, ParsingABuiltPartRestoresEveryVariableButTheSlots) {
  FakeGsdVariables source = FakeGsdVariables::Complete();
  source.Number("_BRVGSD_SIFlag", 0x85).Number("_BRVGSD_SlaveType", 3).Number("_BRVGSD_groupIdent", 0x21);
  source.Text("_BRVGSD_userPrm", "0A0B0C").Text("_BRVGSD_SlaveUserData", "CAFE").Slots({"9F", "00"});
  const std::string part = BusMasterPart::Build(source);

  FakeGsdVariables target = FakeGsdVariables::Complete();
  target.Slots({"42", "43"});
  BusMasterPart::Parse(target, part);
  for (const auto& [name, item] : source.items) {
    // The slots and their number belong to the target and may differ from the source.
    if (name.rfind("_BRVGSD_ChannelSetup", 0) == 0 || name == "_BRVGSD_MaxModule") continue;
    EXPECT_EQ(target.TextValue(name), source.TextValue(name)) << name;
  }
  EXPECT_EQ(target.SelectedEnumeratorHelp("_BRVGSD_ChannelSetup01"), "42");
  // Everything before the module configuration (which starts after 28 bytes) is built alike again.
  EXPECT_EQ(BusMasterPart::Build(target).substr(4, 2 * 28 - 4), part.substr(4, 2 * 28 - 4));
}

TEST(BusMasterPartTest, ParsingReadsHexOfEitherCaseAndShortParameterData) {
  FakeGsdVariables v = FakeGsdVariables::Complete();
  // A value is put in first so that clearing it can be seen: absent user parameters empty the
  // variable and do not leave the old text.
  v.Text("_BRVGSD_userPrm", "FF");
  BusMasterPart::Parse(v,
                       "  0025"
                       "8f"
                       "00"
                       "000000000000000000000000"
                       "0009"
                       "08"
                       "abcd"
                       "0b"
                       "4862"
                       "00"
                       "0002"
                       "0008"
                       "050000000000"
                       "0002  ");
  EXPECT_EQ(v.LongValue("_BRVGSD_SIFlag"), 0x8F);
  EXPECT_EQ(v.LongValue("_BRVGSD_WatchDogZeit"), 0xABCD);
  EXPECT_EQ(v.TextValue("_BRVGSD_userPrm"), "");  // a parameter length of 9: no user parameters
}

// The empty list of writes shows that the whole text is checked before the first variable is
// changed, so a refusal needs no undoing.
TEST(BusMasterPartTest, RefusedTextsChangeNothing) {
  FakeGsdVariables complete = FakeGsdVariables::Complete();
  const std::string good = BusMasterPart::Build(complete);
  struct Case {
    const char* what;
    std::string text;
  };
  // The texts are made so that the named defect is the one that counts. The cut text announces
  // 0014 and does have 20 bytes, but its parameter data ends after 4 of 9. The text with a surplus
  // byte announces 0026 and does have 38. The parameter length stands at digit 32, the
  // configuration length at digit 50.
  const Case cases[] = {
      {"no hexadecimal digit", "00G9" + good.substr(4)},
      {"odd length", good + "0"},
      {"total length too large", "0026" + good.substr(4)},
      {"text ends inside a field", "0014" + good.substr(4, 36)},
      {"parameter length below 9", good.substr(0, 32) + "0008" + good.substr(36)},
      {"configuration length below 2", good.substr(0, 50) + "0001" + good.substr(54)},
      {"bytes after the slave user data", "0026" + good.substr(4) + "00"},
      {"inner blank", good.substr(0, 10) + " " + good.substr(11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGsdVariables v = FakeGsdVariables::Complete();
    EXPECT_EQ(ErrorOf([&] { BusMasterPart::Parse(v, c.text); }), E_INVALIDARG);
    EXPECT_TRUE(v.writes.empty());
  }
  FakeGsdVariables blank = FakeGsdVariables::Complete();
  // A text of blanks alone is accepted as nothing to do: no exception and no write.
  BusMasterPart::Parse(blank, "   ");
  EXPECT_TRUE(blank.writes.empty());
}

TEST(BusMasterPartTest, ATextFieldThatDoesNotFitItsIntegerVariableIsRefused) {
  FakeGsdVariables source = FakeGsdVariables::Complete();
  source.Text("_BRVGSD_userPrm", "0102030405");  // five bytes, more than a 32-bit number holds
  const std::string part = BusMasterPart::Build(source);
  FakeGsdVariables target = FakeGsdVariables::Complete();
  target.Number("_BRVGSD_userPrm", 0, 3);
  EXPECT_EQ(ErrorOf([&] { BusMasterPart::Parse(target, part); }), E_INVALIDARG);
  // The user parameters come after several other fields, and none of those may have been written
  // before the misfit is noticed.
  EXPECT_TRUE(target.writes.empty());
}

// ---- the device package's variables

namespace {

class ContextBusMasterPartTest : public ::testing::Test {
protected:
  // Must stay declared before the variables, whose initializer uses its context. Members are built
  // in this order and destroyed in reverse.
  contexttest::ContextRig rig{packagetest::PackageLibraryPath()};
  std::unique_ptr<GsdVariables> variables = MakeContextGsdVariables(rig.context.Get());

  std::string Built() {
    // Filled beforehand so that a build that does not touch its output shows up as a wrong part.
    std::string part = "stale";
    EXPECT_EQ(BuildBusMasterConfigurationPart(rig.context.Get(), &part), S_OK);
    return part;
  }
  std::map<std::string, std::string> Values() {
    std::map<std::string, std::string> values;
    for (const char* name : kNames) {
      // A new reader for each name takes the value from the context, so nothing kept by an earlier
      // instance can pass for it. Each name must exist, because the result of Find is used without
      // a test.
      auto fresh = MakeContextGsdVariables(rig.context.Get());
      values[name] = fresh->Find(name)->kind == 2 ? std::to_string(fresh->LongValue(name)) : fresh->TextValue(name);
    }
    return values;
  }

  // The slot variables and their number are left out, because parsing a part does not restore
  // them.
  static constexpr const char* kNames[] = {"_BRVGSD_SIFlag",      "_BRVGSD_SlaveType",    "_BRVGSD_OctetReserved",
                                           "_BRVGSD_ParamFlags",  "_BRVGSD_WatchDogZeit", "_BRVGSD_minTsdr",
                                           "_BRVGSD_identNumber", "_BRVGSD_groupIdent",   "_BRVGSD_userPrm",
                                           "_BRVGSD_AddTab",      "_BRVGSD_SlaveUserData"};
};

}  // namespace

// The user parameters are three bytes here, so the parameter length is 9 + 3 = 000C. With 6 bytes
// of modules, 8 of additional table and 2 of slave user data, the total is 16 + 12 + 6 + 8 + 2 =
// 44, which is 0x2C.
TEST_F(ContextBusMasterPartTest, BuildsThePackagesDefaults) {
  EXPECT_EQ(Built(),
            "002C"
            "80"
            "00"
            "000000000000000000000000"
            "000C"
            "08"
            "7401"
            "0B"
            "4862"
            "00"
            "000000"
            "0006"
            "42840805"
            "0008"
            "050000000000"
            "0002");
}

TEST_F(ContextBusMasterPartTest, ABuiltPartParsedBackRestoresTheVariables) {
  // The station flags have bit 7 set from the start. Building sets that bit anyway, so a value
  // such as 5 would come back as 0x85 and the comparison would fail.
  const std::pair<const char*, Variant> values[] = {{"_BRVGSD_SIFlag", Variant(int32_t{0x85})},
                                                    {"_BRVGSD_SlaveType", Variant(int32_t{3})},
                                                    {"_BRVGSD_OctetReserved", Variant("0102030405060708090A0B0C")},
                                                    {"_BRVGSD_ParamFlags", Variant(int32_t{0x48})},
                                                    {"_BRVGSD_WatchDogZeit", Variant(int32_t{0x1234})},
                                                    {"_BRVGSD_minTsdr", Variant(int32_t{0x21})},
                                                    {"_BRVGSD_groupIdent", Variant(int32_t{2})},
                                                    {"_BRVGSD_userPrm", Variant(int32_t{0x0A0B0C})},
                                                    {"_BRVGSD_AddTab", Variant("0A0B")},
                                                    {"_BRVGSD_SlaveUserData", Variant("CAFE")}};
  for (const auto& [name, value] : values) variables->Write(name, value);
  const auto written = Values();
  const std::string part = Built();

  auto reset = MakeContextGsdVariables(rig.context.Get());
  for (const auto& [name, value] : values)
    reset->Write(name, value.Type() == VT_BSTR ? Variant("00") : Variant(int32_t{0}));
  // Guards the test itself: if the reset changed nothing, the comparison after parsing would prove
  // nothing.
  ASSERT_NE(Values(), written);
  EXPECT_EQ(ParseBusMasterConfigurationPart(rig.context.Get(), part), S_OK);
  EXPECT_EQ(Values(), written);
  // The whole part can be compared here, since the slots were not touched between the two builds.
  EXPECT_EQ(Built(), part);
}

TEST_F(ContextBusMasterPartTest, ARefusedPartChangesNoVariable) {
  const auto before = Values();
  const std::string part = Built();
  // One byte is cut off the end, so the announced total is one more than the text holds.
  EXPECT_EQ(ParseBusMasterConfigurationPart(rig.context.Get(), part.substr(0, part.size() - 2)), E_INVALIDARG);
  // The total of 4 bytes is right, which leaves the ZZ as the reason for the refusal.
  EXPECT_EQ(ParseBusMasterConfigurationPart(rig.context.Get(), "0004ZZ00"), E_INVALIDARG);
  EXPECT_EQ(Values(), before);
}

// The exported function turns the exception into an HRESULT. The caller must find an empty part,
// not the old text, and the error information set for it.
TEST_F(ContextBusMasterPartTest, AFailingBuildLeavesThePartEmpty) {
  variables->Write("_BRVGSD_identNumber", Variant(int32_t{0x12345}));  // more than its two bytes
  std::string part = "stale";
  EXPECT_EQ(BuildBusMasterConfigurationPart(rig.context.Get(), &part), E_INVALIDARG);
  EXPECT_EQ(part, "");
  EXPECT_TRUE(kv::GetErrorInfo().has_value());
}
