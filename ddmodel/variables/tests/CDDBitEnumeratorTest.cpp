// Bit enumerators, status classes and output status classes with their sets: defaults, equality,
// ownership of sub-objects, keys, text and XML forms, binary forms with absent sub-objects and
// damaged streams.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDBitEnumerator.h"

namespace {

// Checks bit enumerators, status classes and output status classes, and the keyed sets of
// enumerators and outputs, against literal texts, XML and bytes. The classes nest: an enumerator
// holds a method definition, a variable class and a status class, which holds sixteen flags and a
// set of outputs with two mode bits each. Expected streams are therefore composed from the inside
// out. A present part starts with signature and version; an absent one is just its signature plus
// 0x1000. Texts are stored as a length without the terminator, the characters and a zero byte, or
// as a lone zero length when empty.
std::string TextBytes(const std::string& text) {
  return text.empty() ? Int32Bytes(0) : Int32Bytes(static_cast<int32_t>(text.size())) + text + std::string(1, '\0');
}

// The two mode flags are independent bits, good at index 0 and bad at index 1, so both or neither
// may be set. Reliability stays at its default, and a kind outside the four valid ones throws
// here.
CDDOutputStatusClass MakeOutput(enumDDOutputStatusClass kind, int32_t range, bool good = false, bool bad = false) {
  CDDOutputStatusClass output;
  output.putKind(kind);
  output.putRange(range);
  output.putMode(ddosGood, good);
  output.putMode(ddosBad, bad);
  return output;
}

// The mode part of an output: a bit array of two bits, which still takes a whole byte.
const std::string kTwoClearModeBits = Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(2) + Bytes({0});
// The flag part of a status class: sixteen bits in two bytes.
const std::string kSixteenClearBits = Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(16) + Bytes({0, 0});
// Signature, version and an element count of 0, with nothing after it.
const std::string kEmptyOutputSet = Int32Bytes(0x207) + Int32Bytes(1) + Int32Bytes(0);

}  // namespace

// ---- CDDOutputStatusClass ------------------------------------------------------------------------

TEST(CDDOutputStatusClassTest, NewObjectHasDefinedDefaults) {
  const CDDOutputStatusClass output;
  EXPECT_EQ(output.getKind(), ddosCDV);
  EXPECT_EQ(output.getRange(), 0);
  EXPECT_EQ(output.getReliability(), ddosrAuto);
  EXPECT_FALSE(output.getMode(ddosGood));
  EXPECT_FALSE(output.getMode(ddosBad));
  ASSERT_NE(output.getcModeObject(), nullptr);
  EXPECT_EQ(output.getcModeObject()->GetArraySize(), 2);
  // The key is the letter I, the kind's number and the range, here 0 and 0.
  EXPECT_STREQ(CDDOutputStatusClass_makeKey::make_key(output).ptr(), "I00");
}

TEST(CDDOutputStatusClassTest, KeyIsIKindRange) {
  // Kind and range are joined without a separator, and the range keeps its sign: kind 1 with range
  // -5 gives "I1-5". The key stays unambiguous because a kind is a single digit from 0 to 3, so
  // the range starts at the third character.
  struct Case {
    enumDDOutputStatusClass kind;
    int32_t range;
    const char* key;
  } cases[] = {
      {ddosCAO, 2000, "I22000"},
      {ddosCDV, 0, "I00"},
      {ddosCTV, -5, "I1-5"},
      {ddosCALL, 7, "I37"},
  };
  for (const Case& c : cases) {
    const CDDOutputStatusClass output = MakeOutput(c.kind, c.range);
    EXPECT_STREQ(CDDOutputStatusClass_makeKey::make_key(output).ptr(), c.key);
    // The function object has to yield the same key as the static call.
    EXPECT_STREQ(CDDOutputStatusClass_makeKey()(output).ptr(), c.key);
  }
}

TEST(CDDOutputStatusClassTest, PutKindAcceptsOnlyTheFourKinds) {
  // Kinds run from 0 to 3, so 4 is the first one refused. The check also keeps the kind to one
  // digit in the key.
  for (int32_t bad : {-1, 4, 100}) {
    SCOPED_TRACE(bad);
    CDDOutputStatusClass output = MakeOutput(ddosCTV, 1);
    ExpectModelError([&] { output.putKind(static_cast<enumDDOutputStatusClass>(bad)); }, DD_E_INVALIDARG,
                     "COutputStatusClass.Kind", "Index is out of range!");
    // The refused value must not have been stored before the check.
    EXPECT_EQ(output.getKind(), ddosCTV);
  }
  CDDOutputStatusClass output;
  output.putKind(ddosCALL);
  EXPECT_EQ(output.getKind(), ddosCALL);
}

TEST(CDDOutputStatusClassTest, ModeOutsideGoodAndBadIsRefused) {
  CDDOutputStatusClass output;
  // Only 0 and 1 are modes, matching the two bits of the mode object.
  for (int32_t bad : {-1, 2, 31}) {
    const auto mode = static_cast<enumDDOutputStatusClassMode>(bad);
    ExpectModelError([&] { (void)output.getMode(mode); }, DD_E_INVALIDARG, "CDDOutputStatusClass.Mode",
                     "Index is out of range!");
    ExpectModelError([&] { output.putMode(mode, true); }, DD_E_INVALIDARG, "CDDOutputStatusClass.Mode",
                     "Index is out of range!");
  }
  EXPECT_EQ(output, CDDOutputStatusClass());
}

TEST(CDDOutputStatusClassTest, ReliabilityIsNeitherCopiedNorCompared) {
  CDDOutputStatusClass manual = MakeOutput(ddosCAO, 3, true, false);
  manual.putReliability(ddosrManual);
  // The copy starts with the default reliability instead of the source's, and still compares equal
  // because operator== leaves reliability out.
  const CDDOutputStatusClass copy(manual);
  EXPECT_EQ(copy.getReliability(), ddosrAuto);
  EXPECT_TRUE(copy == manual);

  CDDOutputStatusClass target;
  target.putReliability(ddosrManual);
  CDDOutputStatusClass autoSource = MakeOutput(ddosCTV, 9);
  // Assignment likewise skips reliability: the target keeps its own Manual although the source is
  // Auto, while kind and range are taken over.
  target = autoSource;
  EXPECT_EQ(target.getReliability(), ddosrManual);
  EXPECT_EQ(target.getKind(), ddosCTV);
  EXPECT_EQ(target.getRange(), 9);
}

TEST(CDDOutputStatusClassTest, EqualityComparesModeKindAndRange) {
  const CDDOutputStatusClass base = MakeOutput(ddosCAO, 5, true, false);
  EXPECT_TRUE(base == MakeOutput(ddosCAO, 5, true, false));
  EXPECT_FALSE(base == MakeOutput(ddosCAO, 5, false, false));
  EXPECT_FALSE(base == MakeOutput(ddosCTV, 5, true, false));
  EXPECT_FALSE(base == MakeOutput(ddosCAO, 6, true, false));
  // The copy owns its mode object, so dropping it here leaves base intact. Both orders are
  // compared next because the missing object may be on either side.
  CDDOutputStatusClass noMode = base;
  noMode.setModeObject(nullptr);
  EXPECT_FALSE(noMode == base);
  EXPECT_FALSE(base == noMode);
  EXPECT_TRUE(base < base);  // kept as the model has it
}

TEST(CDDOutputStatusClassTest, XmlShowsBadOnlyFromTheBadBit) {
  // STATUS_MODE depends on the bad bit alone: with both bits set it is BAD, with neither it is
  // GOOD. INITNUMBER is the range, and the kind does not appear in the XML.
  struct Case {
    bool good, bad;
    enumDDOutputStatusReliability reliability;
    const char* xml;
  } cases[] = {
      {true, true, ddosrAuto, "<OUPUT_CODE INITNUMBER = \"12\" STATUS_MODE = \"BAD\" RELIABILITY = \"AUTO\"/>"},
      {false, false, ddosrAuto, "<OUPUT_CODE INITNUMBER = \"12\" STATUS_MODE = \"GOOD\" RELIABILITY = \"AUTO\"/>"},
      {true, false, ddosrManual, "<OUPUT_CODE INITNUMBER = \"12\" STATUS_MODE = \"GOOD\" RELIABILITY = \"MANUAL\"/>"},
      {false, true, ddosrManual, "<OUPUT_CODE INITNUMBER = \"12\" STATUS_MODE = \"BAD\" RELIABILITY = \"MANUAL\"/>"},
  };
  for (const Case& c : cases) {
    CDDOutputStatusClass output = MakeOutput(ddosCAO, 12, c.good, c.bad);
    output.putReliability(c.reliability);
    EXPECT_EQ(Xml(output), c.xml);
  }
}

TEST(CDDOutputStatusClassTest, TextFormByLevel) {
  CDDOutputStatusClass output = MakeOutput(ddosCAO, 5, true, false);
  EXPECT_STREQ(output.ToString(0).ptr(), "");
  // Level 0 gives nothing, level 1 the mode bits, and level 2 adds kind and range. The mask 10
  // means good set and bad clear.
  EXPECT_STREQ(output.ToString(1).ptr(), "OutputStatusClass{Mode:10}");
  EXPECT_STREQ(output.ToString(2).ptr(), "OutputStatusClass{Mode:10, Kind:2, Range:5}");
  output.setModeObject(nullptr);
  // Without a mode object its text is left out, but the separator before Kind remains.
  EXPECT_STREQ(output.ToString(2).ptr(), "OutputStatusClass{, Kind:2, Range:5}");
}

TEST(CDDOutputStatusClassTest, ExactBinaryFormWithoutReliability) {
  CDDOutputStatusClass output = MakeOutput(ddosCTV, -5, false, true);
  output.putReliability(ddosrManual);
  const std::string bytes = SerializeToBytes(output);
  // After signature 57 and version 1 come kind, range and the mode bits, where 0x02 is the bad bit
  // at index 1. Reliability is not written, so the fresh reader below still has Auto although the
  // source was Manual.
  EXPECT_EQ(bytes, Int32Bytes(57) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(-5) + Int32Bytes(2) + Int32Bytes(1) +
                       Int32Bytes(2) + Bytes({0x02}));
  CDDOutputStatusClass read;
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read, output);
  EXPECT_EQ(read.getReliability(), ddosrAuto);

  output.setModeObject(nullptr);
  const std::string absent = SerializeToBytes(output);
  // The marker 0x1002 stands in for the whole mode part; no version, count or bytes follow it.
  EXPECT_EQ(absent, Int32Bytes(57) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(-5) + Int32Bytes(0x1002));
  // The reader still holds mode bits from the previous read, and the absent marker has to remove
  // them.
  DeserializeFromBytes(absent, read);
  EXPECT_EQ(read.getcModeObject(), nullptr);
  // Asking for a mode without a mode object gives false instead of failing.
  EXPECT_FALSE(read.getMode(ddosBad));
  read.putMode(ddosBad, true);  // makes the mode bits again
  EXPECT_TRUE(read.getMode(ddosBad));
}

TEST(CDDOutputStatusClassTest, DamagedStreamsAreRefused) {
  // In the two kind cases the rest of the stream is well formed, so only the kind can be at fault.
  // In the others the mode part starts with signature 5 instead of 2, or ends right after its
  // signature.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"kind 4", Int32Bytes(57) + Int32Bytes(1) + Int32Bytes(4) + Int32Bytes(0) + kTwoClearModeBits},
      {"kind -1", Int32Bytes(57) + Int32Bytes(1) + Int32Bytes(-1) + Int32Bytes(0) + kTwoClearModeBits},
      {"mode of another class", Int32Bytes(57) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(0) + Int32Bytes(5)},
      {"mode cut short", Int32Bytes(57) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(0) + Int32Bytes(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDDOutputStatusClass read;
    try {
      DeserializeFromBytes(c.bytes, read);
      ADD_FAILURE() << "no exception";
    } catch (const ESerializeException& e) {
      // A bad kind in a stream is reported as a signature error, whereas putKind reports an
      // invalid argument.
      EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
    }
  }
}

// ---- CDDOutputStatusClassSet ----------------------------------------------------------------------

TEST(CDDOutputStatusClassSetTest, SameKindAndRangeGiveTheSameKey) {
  CDDOutputStatusClassSet set;
  set.Add(MakeOutput(ddosCAO, 1, true, false));
  // The mode is not part of the key, so kind 2 with range 1 collides under "I21" even though the
  // two objects differ.
  ExpectModelError([&] { set.Add(MakeOutput(ddosCAO, 1, false, true)); }, DD_E_INVALIDARG, "DDCommonSet.Add",
                   "Set Required unique key value!");
  // The refused Add leaves the first element in place; Insert is the call that replaces an element
  // with the same key.
  EXPECT_TRUE(set.getItem("I21")->getMode(ddosGood));
  set.Insert(MakeOutput(ddosCAO, 1, false, true));
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_TRUE(set.getItem("I21")->getMode(ddosBad));
  set.Add(MakeOutput(ddosCAO, 11));  // "I211": a different key
  EXPECT_EQ(set.getCount(), 2);
}

TEST(CDDOutputStatusClassSetTest, UnionReplacesUnderTheKeyRule) {
  CDDOutputStatusClassSet set;
  set.Add(MakeOutput(ddosCDV, 0));
  // An explicit key overrides the computed one, which would have been "I13".
  set.Add(CStrPP("3"), MakeOutput(ddosCTV, 3));
  CDDOutputStatusClassSet other;
  other.Add(MakeOutput(ddosCDV, 0, false, true));
  other.Add(CStrPP("3"), MakeOutput(ddosCAO, 4));
  // Union files each element under its computed key and disregards the key it had in the other
  // set. The first replaces the one at "I00"; the second, stored there as "3", arrives as "I24"
  // and leaves this set's own "3" untouched.
  set.Union(other);
  EXPECT_EQ(set.getCount(), 3);
  EXPECT_TRUE(set.getItem("I00")->getMode(ddosBad));
  EXPECT_EQ(set.getItem("3")->getKind(), ddosCTV);
  ASSERT_NE(set.getItem("I24"), nullptr);
}

TEST(CDDOutputStatusClassSetTest, XmlIsTheElementsAloneAndKeysSurviveARoundTrip) {
  CDDOutputStatusClassSet set;
  // Stored under "0" although its computed key would be "I27". The round trip below must bring
  // back "0", so keys are written to the stream and not worked out again.
  set.Add(CStrPP("0"), MakeOutput(ddosCAO, 7));
  set.Add(MakeOutput(ddosCTV, 2));
  std::string xml = Xml(set);
  // Position 0 means there is no enclosing element around the set.
  EXPECT_EQ(xml.find("<OUPUT_CODE"), 0u);
  EXPECT_NE(xml.find("INITNUMBER = \"7\""), std::string::npos);
  EXPECT_NE(xml.find("INITNUMBER = \"2\""), std::string::npos);

  CDDOutputStatusClassSet read;
  DeserializeFromBytes(SerializeToBytes(set), read);
  EXPECT_EQ(read, set);
  ASSERT_NE(read.getItem("0"), nullptr);
  EXPECT_EQ(read.getItem("0")->getRange(), 7);
  ASSERT_NE(read.getItem("I12"), nullptr);
}

// ---- CDDStatusClass ------------------------------------------------------------------------------

TEST(CDDStatusClassTest, NewStatusClassHasSixteenClearFlagsAndNoOutputs) {
  const CDDStatusClass status;
  ASSERT_NE(status.getcOtherObject(), nullptr);
  ASSERT_NE(status.getcOutput(), nullptr);
  EXPECT_STREQ(status.getcOtherObject()->GetStringMask().ptr(), "00000000 00000000");
  EXPECT_EQ(status.getcOutput()->getCount(), 0);
  // The sixteen flags have the numbers 0 to 15.
  for (int32_t t = 0; t < 16; ++t) EXPECT_FALSE(status.getOther(static_cast<enumDDStatusOtherType>(t)));
  EXPECT_FALSE(status < status);
}

TEST(CDDStatusClassTest, IgnoreInHandheldSurvivesCopyAssignmentAndStreams) {
  CDDStatusClass status;
  // This is flag 15, the last one, so any step that handled fewer than sixteen bits would lose it.
  status.putOther(ddsoTIgnoreInHandheld, true);
  EXPECT_STREQ(status.getcOtherObject()->GetStringMask().ptr(), "00000000 00000001");
  EXPECT_FALSE(status == CDDStatusClass());

  const CDDStatusClass copy(status);
  CDDStatusClass assigned;
  assigned = status;
  CDDStatusClass read;
  DeserializeFromBytes(SerializeToBytes(status), read);
  // The two casts give all three entries the type const CDDStatusClass*, which the braced list
  // needs for its element type to be deduced.
  for (const CDDStatusClass* s :
       {&copy, static_cast<const CDDStatusClass*>(&assigned), static_cast<const CDDStatusClass*>(&read)}) {
    EXPECT_TRUE(s->getOther(ddsoTIgnoreInHandheld));
    EXPECT_TRUE(*s == status);
  }
}

TEST(CDDStatusClassTest, StatusTypesOutsideTheTableAreRefused) {
  CDDStatusClass status;
  // 16 and 17 have XML names, but they are not flags, so they are refused here like any other
  // value outside 0 to 15.
  for (int32_t bad : {-1, 16, 17}) {
    const auto t = static_cast<enumDDStatusOtherType>(bad);
    ExpectModelError([&] { (void)status.getOther(t); }, DD_E_INVALIDARG, "CDDStatusClass.Other",
                     "Index is out of range!");
    ExpectModelError([&] { status.putOther(t, true); }, DD_E_INVALIDARG, "CDDStatusClass.Other",
                     "Index is out of range!");
  }
  EXPECT_EQ(status, CDDStatusClass());
}

TEST(CDDStatusClassTest, XmlListsOutputsByStatusTypeKeyThenFlags) {
  CDDStatusClass status;
  status.getOutput()->Add(MakeOutput(ddosCAO, 1));  // under its own key: not shown
  // The key chooses the row in the XML: "0" is HARDWARE and "17" further down is BAD. A computed
  // key such as "I21" is no row number.
  status.getOutput()->Add(CStrPP("0"), MakeOutput(ddosCAO, 2));
  status.getOutput()->Add(CStrPP("17"), MakeOutput(ddosCTV, 3, false, true));
  status.putOther(ddsoTSoftware, true);
  status.putOther(ddsoTCommError, true);
  // Rows with outputs come first, in row order, then the set flags in ascending order. A flag
  // gives an empty element, while an output is nested inside its row's element.
  const std::string expected =
      "<BIT_STATUSES>"
      "<BIT_STATUS STATUS_CLASS = \"HARDWARE\"><OUPUT_CODE INITNUMBER = \"2\" STATUS_MODE = \"GOOD\" RELIABILITY = "
      "\"AUTO\"/></BIT_STATUS>"
      "<BIT_STATUS STATUS_CLASS = \"BAD\"><OUPUT_CODE INITNUMBER = \"3\" STATUS_MODE = \"BAD\" RELIABILITY = "
      "\"AUTO\"/></BIT_STATUS>"
      "<BIT_STATUS STATUS_CLASS = \"SOFTWARE\"/>"
      "<BIT_STATUS STATUS_CLASS = \"COMM_ERROR\"/>"
      "</BIT_STATUSES>";
  EXPECT_EQ(Xml(status), expected);

  CDDStatusClass read;
  DeserializeFromBytes(SerializeToBytes(status), read);
  EXPECT_EQ(Xml(read), expected);
  // The output that the XML leaves out is still in the set and goes through the stream, so three
  // come back.
  EXPECT_EQ(read.getcOutput()->getCount(), 3);
}

TEST(CDDStatusClassTest, XmlNamesOfAllRows) {
  // A name's position is its row number. Rows 0 to 15 double as flag numbers; the last two have no
  // flag and appear only through an output stored under "16" or "17".
  const char* names[] = {"HARDWARE",
                         "SOFTWARE",
                         "PROCESS",
                         "MODE",
                         "DATA",
                         "MISC",
                         "EVENT",
                         "STATE",
                         "SELF_CORRECTING",
                         "CORRECTABLE",
                         "UNCORRECTABLE",
                         "SUMMARY",
                         "DETAIL",
                         "MORE",
                         "COMM_ERROR",
                         "IGNORE_IN_HANDHELD",
                         "IGNORE_TEMPORARY_MASTER",
                         "BAD"};
  for (int32_t i = 0; i < 18; ++i) EXPECT_STREQ(CDDStatusClass::StatusXmlName(i), names[i]);
  // A row outside the table gives a null pointer rather than an exception, so callers have to test
  // the result.
  EXPECT_EQ(CDDStatusClass::StatusXmlName(18), nullptr);
  EXPECT_EQ(CDDStatusClass::StatusXmlName(-1), nullptr);
  for (int32_t t = 0; t < 16; ++t) {
    CDDStatusClass status;
    status.putOther(static_cast<enumDDStatusOtherType>(t), true);
    EXPECT_EQ(Xml(status),
              std::string("<BIT_STATUSES><BIT_STATUS STATUS_CLASS = \"") + names[t] + "\"/></BIT_STATUSES>");
  }
}

TEST(CDDStatusClassTest, TextFormByLevel) {
  CDDStatusClass status;
  status.putOther(ddsoTHardware, true);
  status.getOutput()->Add(MakeOutput(ddosCDV, 4));
  EXPECT_STREQ(status.ToString(0).ptr(), "");
  // Level 1 prints only the empty frame, even though a flag and an output are present.
  EXPECT_STREQ(status.ToString(1).ptr(), "STATUSCLASS{}");
  EXPECT_STREQ(status.ToString(2).ptr(), "STATUSCLASS{Other:10000000 00000000, Output:SET{Count:1}}");
  // Level 3 adds the elements of the set, each in its level 1 form, so kind and range are still
  // missing.
  EXPECT_STREQ(status.ToString(3).ptr(),
               "STATUSCLASS{Other:10000000 00000000, Output:SET{Count:1, Items:map{OutputStatusClass{Mode:00}}}}");
}

TEST(CDDStatusClassTest, ExactBinaryFormsWithPresentAndAbsentParts) {
  CDDStatusClass status;
  EXPECT_EQ(SerializeToBytes(status), Int32Bytes(5) + Int32Bytes(1) + kSixteenClearBits + kEmptyOutputSet);

  status.setOtherObject(nullptr);
  status.setOutput(nullptr);
  const std::string absent = SerializeToBytes(status);
  // Each missing part is reduced to its own marker, 0x1002 for the flags and 0x1207 for the set,
  // in the same order as when present.
  EXPECT_EQ(absent, Int32Bytes(5) + Int32Bytes(1) + Int32Bytes(0x1002) + Int32Bytes(0x1207));
  CDDStatusClass read;
  // The reader was built with both parts, so reading has to take them away.
  DeserializeFromBytes(absent, read);
  EXPECT_EQ(read.getcOtherObject(), nullptr);
  EXPECT_EQ(read.getcOutput(), nullptr);
  EXPECT_EQ(read, status);
  // An absent part is not equal to an empty one, although both give the same answers when queried.
  EXPECT_FALSE(read == CDDStatusClass());
  // Absent parts read as empty everywhere.
  EXPECT_FALSE(read.getOther(ddsoTMore));
  EXPECT_STREQ(read.ToString(2).ptr(), "STATUSCLASS{}");
  EXPECT_EQ(Xml(read), "<BIT_STATUSES></BIT_STATUSES>");
  // Setting a flag with no flag object creates one at the full size of sixteen bits.
  read.putOther(ddsoTMore, true);
  EXPECT_EQ(read.getcOtherObject()->GetArraySize(), 16);
  EXPECT_TRUE(read.getOther(ddsoTMore));
}

TEST(CDDStatusClassTest, UnexpectedSubObjectSignatureIsRefused) {
  CDDStatusClass read;
  // The first part starts with 6, a variable class, where the flag bits with signature 2 belong.
  ExpectModelError([&] { DeserializeFromBytes(Int32Bytes(5) + Int32Bytes(1) + Int32Bytes(6) + kEmptyOutputSet, read); },
                   DD_E_SERIALIZE_SIGNATURE, "Deserialize", "Deserialize_Object");
  // An output set whose element is not an output status class.
  const std::string badSet = Int32Bytes(0x207) + Int32Bytes(1) + Int32Bytes(1) + TextBytes("I00") + Int32Bytes(8) +
                             Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(0) + kTwoClearModeBits;
  ExpectModelError([&] { DeserializeFromBytes(Int32Bytes(5) + Int32Bytes(1) + kSixteenClearBits + badSet, read); },
                   DD_E_SERIALIZE_SIGNATURE, "Deserialize", "CDDCommonSet::Read(istream& stream)");
}

TEST(CDDStatusClassTest, SubObjectOwnership) {
  CDDStatusClass status;
  CDDBitArray* held = status.getOtherObject();
  // Freeing the old object before comparing pointers would leave the status class holding a
  // deleted one.
  status.setOtherObject(held);  // the very pointer already held: nothing changes
  EXPECT_EQ(status.getOtherObject(), held);
  // Ownership passes with setOtherObject below, so the test does not delete this object; the
  // previous one belongs to the status class too.
  auto* fresh = new CDDBitArray();
  fresh->SetArraySize(16);
  fresh->SetAt(2, true);
  status.setOtherObject(fresh);
  EXPECT_TRUE(status.getOther(ddsoTProcess));

  CDDBitArray bits;
  bits.SetArraySize(16);
  bits.SetAt(3, true);
  // The put call copies the value, so the caller keeps its own object. Flag 3 shows that the new
  // contents arrived.
  status.putOtherObject(bits);
  EXPECT_EQ(status.getOtherObject(), fresh);  // assigned into the held object
  EXPECT_TRUE(status.getOther(ddsoTMode));
  // A later change to the caller's object must not reach the stored copy.
  bits.SetAt(3, false);
  EXPECT_TRUE(status.getOther(ddsoTMode));

  CDDOutputStatusClassSet outputs;
  outputs.Add(MakeOutput(ddosCAO, 1));
  // With no set to assign into, the put that follows has to create one.
  status.setOutput(nullptr);
  status.putOutput(outputs);
  ASSERT_NE(status.getcOutput(), nullptr);
  EXPECT_EQ(*status.getcOutput(), outputs);
}

// ---- CDDBitEnumerator ----------------------------------------------------------------------------

TEST(CDDBitEnumeratorTest, NewBitEnumeratorHoldsDefaultSubObjects) {
  const CDDBitEnumerator bit(4);
  EXPECT_EQ(bit.getValue(), 4);
  EXPECT_STREQ(bit.getDescription().ptr(), "");
  EXPECT_STREQ(bit.getHelp().ptr(), "");
  ASSERT_NE(bit.getcMethod(), nullptr);
  // The parts exist from the start and equal default-built objects; they are null only after being
  // removed or read as absent.
  EXPECT_EQ(*bit.getcMethod(), CDDDefinition());
  ASSERT_NE(bit.getcStatusClass(), nullptr);
  EXPECT_EQ(*bit.getcStatusClass(), CDDStatusClass());
  ASSERT_NE(bit.getcVariableClass(), nullptr);
  EXPECT_EQ(*bit.getcVariableClass(), CDDVariableClass());
  EXPECT_STREQ(bit.ToString(1).ptr(), "BITENUMERATOR{Description:}");
  EXPECT_EQ(CDDBitEnumerator().getValue(), 0);
}

TEST(CDDBitEnumeratorTest, TextFormByLevel) {
  CDDBitEnumerator bit(8);
  bit.putDescription("Overload");
  bit.putHelp("Pressure too high");
  bit.putMethod(CDDDefinition(3, "reset", i_ddoKMethodDef));
  EXPECT_STREQ(bit.ToString(0).ptr(), "");
  EXPECT_STREQ(bit.ToString(1).ptr(), "BITENUMERATOR{Description:Overload}");
  // At level 2 the parts print in their level 1 form, which is why the status shows an empty
  // frame.
  EXPECT_STREQ(bit.ToString(2).ptr(),
               "BITENUMERATOR{Description:Overload, Value:8, Help:Pressure too high, "
               "Class:VariableClass{Type:00000000 00000000 000}, Status:STATUSCLASS{}, Method:DEFINITION{Name:reset}}");
  bit.setMethod(nullptr);
  bit.setStatusClass(nullptr);
  bit.setVariableClass(nullptr);
  // A missing part keeps its label with nothing behind the colon.
  EXPECT_STREQ(bit.ToString(2).ptr(),
               "BITENUMERATOR{Description:Overload, Value:8, Help:Pressure too high, Class:, Status:, Method:}");
}

TEST(CDDBitEnumeratorTest, EqualityLooksAtEveryField) {
  // Builds the same enumerator on each call, so a changed object differs from base in just the
  // field its case touches.
  auto make = [] {
    CDDBitEnumerator bit(2);
    bit.putDescription("Fault");
    bit.putHelp("h");
    bit.putMethod(CDDDefinition(5, "m", i_ddoKMethodDef));
    return bit;
  };
  const CDDBitEnumerator base = make();
  struct Case {
    const char* name;
    // Alters one field, so the traced case name tells which field equality overlooks.
    std::function<void(CDDBitEnumerator&)> change;
  } cases[] = {
      {"help", [](CDDBitEnumerator& b) { b.putHelp("other"); }},
      {"description", [](CDDBitEnumerator& b) { b.putDescription("other"); }},
      {"value",
       [](CDDBitEnumerator& b) {
         // The value is given to the constructor, so this case assigns a whole new enumerator with
         // value 3 and repeats the other fields unchanged.
         b = [&] {
           CDDBitEnumerator o(3);
           o.putDescription("Fault");
           o.putHelp("h");
           o.putMethod(CDDDefinition(5, "m", i_ddoKMethodDef));
           return o;
         }();
       }},
      {"method", [](CDDBitEnumerator& b) { b.putMethod(CDDDefinition(6, "n", i_ddoKMethodDef)); }},
      {"method absent", [](CDDBitEnumerator& b) { b.setMethod(nullptr); }},
      {"status flag", [](CDDBitEnumerator& b) { b.getStatusClass()->putOther(ddsoTData, true); }},
      {"status absent", [](CDDBitEnumerator& b) { b.setStatusClass(nullptr); }},
      {"class flag", [](CDDBitEnumerator& b) { b.getVariableClass()->putClassInfo(ddvCAlarm, true); }},
      {"class absent", [](CDDBitEnumerator& b) { b.setVariableClass(nullptr); }},
  };
  EXPECT_TRUE(make() == base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDDBitEnumerator changed = make();
    c.change(changed);
    // Both orders are checked because in the absent cases the null part may be on the left or the
    // right.
    EXPECT_FALSE(changed == base);
    EXPECT_FALSE(base == changed);
  }
}

TEST(CDDBitEnumeratorTest, OrderComparesValuesAsSignedNumbers) {
  // As a signed number this is -2147483648 and sorts before 1; compared as unsigned it would sort
  // after it.
  const CDDBitEnumerator high(static_cast<int32_t>(0x80000000u));
  const CDDBitEnumerator one(1);
  EXPECT_TRUE(high < one);
  EXPECT_FALSE(one < high);
  EXPECT_FALSE(one < CDDBitEnumerator(1));
}

TEST(CDDBitEnumeratorTest, CopiesAndAssignmentAreDeep) {
  CDDBitEnumerator source(16);
  source.putDescription("Drift");
  source.getStatusClass()->putOther(ddsoTProcess, true);
  const CDDBitEnumerator copy(source);
  CDDBitEnumerator assigned(1);
  // Remembered to show that a pointer to a part stays valid through an assignment when both sides
  // have that part.
  CDDStatusClass* targetStatus = assigned.getStatusClass();
  assigned = source;
  EXPECT_EQ(assigned.getStatusClass(), targetStatus);  // assigned into, not replaced
  // The source is changed after both copies were made; a shared status or variable class would
  // show it in them.
  source.getStatusClass()->putOther(ddsoTProcess, false);
  source.getVariableClass()->putClassInfo(ddvCInput, true);
  EXPECT_TRUE(copy.getcStatusClass()->getOther(ddsoTProcess));
  EXPECT_TRUE(assigned.getcStatusClass()->getOther(ddsoTProcess));
  EXPECT_FALSE(assigned.getcVariableClass()->getClassInfo(ddvCInput));
  EXPECT_EQ(assigned.getValue(), 16);
  EXPECT_EQ(copy, assigned);

  CDDBitEnumerator withoutParts(3);
  withoutParts.setMethod(nullptr);
  withoutParts.setVariableClass(nullptr);
  const CDDBitEnumerator copyWithout(withoutParts);
  EXPECT_EQ(copyWithout.getcMethod(), nullptr);
  EXPECT_EQ(copyWithout.getcVariableClass(), nullptr);
  // A part missing in the source is removed from the target as well, not left with its old
  // contents.
  assigned = withoutParts;
  EXPECT_EQ(assigned.getcMethod(), nullptr);
  EXPECT_EQ(assigned, withoutParts);
}

TEST(CDDBitEnumeratorTest, SetTakesOwnershipAndPutStoresACopy) {
  CDDBitEnumerator bit(1);
  // The enumerator owns this object once it is passed to setMethod, so the test must not delete
  // it.
  auto* method = new CDDDefinition(9, "calibrate", i_ddoKMethodDef);
  bit.setMethod(method);
  EXPECT_EQ(bit.getMethod(), method);
  bit.setMethod(method);  // the very pointer again: kept, not freed
  EXPECT_STREQ(bit.getcMethod()->getName().ptr(), "calibrate");

  CDDVariableClass classes;
  classes.putClassInfo(ddvCDiagnostic, true);
  // The slot is emptied first, so the put has to create a new object, and changing the original
  // afterwards must not affect it.
  bit.setVariableClass(nullptr);
  bit.putVariableClass(classes);
  classes.putClassInfo(ddvCDiagnostic, false);
  EXPECT_TRUE(bit.getcVariableClass()->getClassInfo(ddvCDiagnostic));

  CDDStatusClass status;
  status.putOther(ddsoTSummary, true);
  bit.putStatusClass(status);
  EXPECT_TRUE(bit.getcStatusClass()->getOther(ddsoTSummary));
}

TEST(CDDBitEnumeratorTest, XmlForm) {
  CDDBitEnumerator bit(4);
  bit.putDescription("Low/High");
  // The method appears only by name, in an attribute. Reserved characters become decimal
  // references: 47 for the slash, 60 and 62 for the angle brackets, and 61 for the equals sign in
  // the help text below.
  bit.putMethod(CDDDefinition(1, "fix<it>", i_ddoKMethodDef));
  bit.getVariableClass()->putClassInfo(ddvCDiagnostic, true);
  bit.getStatusClass()->putOther(ddsoTHardware, true);
  // The HELP attribute is left out while the help text is empty.
  EXPECT_EQ(Xml(bit),
            "<BIT_ENUMERATED_ELEMENT INTNUMBER = \"4\" LABEL = \"Low&#47;High\" METHOD_REF = \"fix&#60;it&#62;\">"
            "<VARIABLE_CLASS><CLASS_TYPES CLASS_TYPE = \"DIAGNOSTIC\"/></VARIABLE_CLASS>"
            "<BIT_STATUSES><BIT_STATUS STATUS_CLASS = \"HARDWARE\"/></BIT_STATUSES>"
            "</BIT_ENUMERATED_ELEMENT>");
  bit.putHelp("a=b");
  // Once set, the help text takes its place between the label and the method.
  EXPECT_NE(Xml(bit).find(" LABEL = \"Low&#47;High\" HELP = \"a&#61;b\" METHOD_REF"), std::string::npos);
  bit.setMethod(nullptr);
  bit.setVariableClass(nullptr);
  bit.setStatusClass(nullptr);
  // Missing parts leave neither an attribute nor an empty element, but the enclosing element is
  // still closed by its own tag.
  EXPECT_EQ(Xml(bit),
            "<BIT_ENUMERATED_ELEMENT INTNUMBER = \"4\" LABEL = \"Low&#47;High\" HELP = "
            "\"a&#61;b\"></BIT_ENUMERATED_ELEMENT>");
}

TEST(CDDBitEnumeratorTest, ExactBinaryFormPutsMethodThenClassThenStatus) {
  CDDBitEnumerator bit(0x40);
  bit.putDescription("D");
  bit.putMethod(CDDDefinition(2, "m", i_ddoKMethodDef));
  const std::string bytes = SerializeToBytes(bit);
  // The order in the stream is method, variable class, status class, whereas the text form prints
  // class, status, method. Existing streams depend on it, so the two orders must not be aligned.
  EXPECT_EQ(bytes, Int32Bytes(8) + Int32Bytes(1) + Int32Bytes(0x40) + TextBytes("D") + TextBytes("") +
                       SerializeToBytes(*bit.getcMethod()) + SerializeToBytes(*bit.getcVariableClass()) +
                       SerializeToBytes(*bit.getcStatusClass()));
  CDDBitEnumerator read;
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read, bit);

  bit.setMethod(nullptr);
  bit.setVariableClass(nullptr);
  bit.setStatusClass(nullptr);
  const std::string absent = SerializeToBytes(bit);
  // The markers keep that order: signatures 7, 6 and 5, each plus 0x1000.
  EXPECT_EQ(absent, Int32Bytes(8) + Int32Bytes(1) + Int32Bytes(0x40) + TextBytes("D") + TextBytes("") +
                        Int32Bytes(0x1007) + Int32Bytes(0x1006) + Int32Bytes(0x1005));
  DeserializeFromBytes(absent, read);
  EXPECT_EQ(read.getcMethod(), nullptr);
  EXPECT_EQ(read.getcVariableClass(), nullptr);
  EXPECT_EQ(read.getcStatusClass(), nullptr);
  EXPECT_EQ(read, bit);
}

TEST(CDDBitEnumeratorTest, SubObjectsInTheWrongOrderAreRefused) {
  CDDBitEnumerator bit(1);
  const std::string head = Int32Bytes(8) + Int32Bytes(1) + Int32Bytes(1) + TextBytes("") + TextBytes("");
  // Status class where the method belongs.
  const std::string bytes = head + SerializeToBytes(*bit.getcStatusClass()) +
                            SerializeToBytes(*bit.getcVariableClass()) + SerializeToBytes(*bit.getcMethod());
  CDDBitEnumerator read;
  ExpectModelError([&] { DeserializeFromBytes(bytes, read); }, DD_E_SERIALIZE_SIGNATURE, "Deserialize",
                   "Deserialize_Object");
  // The method is validly absent, but the stream ends before the variable class, which may not
  // simply be left out.
  EXPECT_THROW(DeserializeFromBytes(head + Int32Bytes(0x1007), read), ESerializeException);
}

TEST(CDDBitEnumeratorTest, FromStringIsNotImplementedAnywhere) {
  CDDBitEnumerator bit;
  CDDStatusClass status;
  CDDOutputStatusClass output;
  CDDBitEnumeratorSet bits;
  CDDOutputStatusClassSet outputs;
  // Calling through the common base pointer lets one loop reach every class. The two sets report
  // the same source name, since they share the set's implementation.
  struct Case {
    CDDPersistent* object;
    const char* source;
  } cases[] = {
      {&bit, "CDDBitEnumerator.FromString"},        {&status, "CDDStatusClass.FromString"},
      {&output, "CDDOutputStatusClass.FromString"}, {&bits, "CDDCommonSet.FromString"},
      {&outputs, "CDDCommonSet.FromString"},
  };
  for (const Case& c : cases)
    ExpectModelError([&] { c.object->FromString("x"); }, DD_E_NOTIMPL, c.source, "Method not yet implemented!");
}

TEST(CDDBitEnumeratorTest, SelfChecksPass) {
  // One stream collects the output of the three checks, which run from the innermost class
  // outwards.
  std::ostringstream out;
  EXPECT_TRUE(CDDOutputStatusClass::TestObject(out));
  EXPECT_TRUE(CDDStatusClass::TestObject(out));
  EXPECT_TRUE(CDDBitEnumerator::TestObject(out));
  EXPECT_NE(out.str().find("<BIT_ENUMERATED_ELEMENT INTNUMBER = \"4\""), std::string::npos);
}

// ---- CDDBitEnumeratorSet -------------------------------------------------------------------------

TEST(CDDBitEnumeratorSetTest, OneElementPerValueInSignedOrder) {
  CDDBitEnumeratorSet set;
  CDDBitEnumerator first(2);
  first.putDescription("first");
  set.Add(first);
  // The elements go in as 2, -2147483648 and 1, so the sorted keys at the end cannot come from the
  // order of insertion.
  set.Add(CDDBitEnumerator(static_cast<int32_t>(0x80000000u)));
  set.Add(CDDBitEnumerator(1));
  CDDBitEnumerator second(2);
  second.putDescription("second");
  // The value alone is the key, so a different description does not help; Add refuses and the
  // first element stays.
  ExpectModelError([&] { set.Add(second); }, DD_E_INVALIDARG, "DDCommonSet.Add", "Set Required unique key value!");
  EXPECT_STREQ(set.getItem(2)->getDescription().ptr(), "first");
  set.Insert(second);
  EXPECT_STREQ(set.getItem(2)->getDescription().ptr(), "second");
  EXPECT_TRUE(set.IsInSet(CDDBitEnumerator(1)));
  std::vector<int32_t> keys;
  for (const auto& pair : set) keys.push_back(pair.first);
  EXPECT_EQ(keys, (std::vector<int32_t>{static_cast<int32_t>(0x80000000u), 1, 2}));
}

TEST(CDDBitEnumeratorSetTest, XmlAndBinaryRoundTrip) {
  CDDBitEnumeratorSet set;
  CDDBitEnumerator bit(4);
  bit.putDescription("Four");
  // The key "2" puts this output into the PROCESS row of the status XML.
  bit.getStatusClass()->getOutput()->Add(CStrPP("2"), MakeOutput(ddosCAO, 1, false, true));
  set.Add(bit);
  // Added last but written first, since elements are ordered by value.
  set.Add(CDDBitEnumerator(1));
  const std::string xml = Xml(set);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(xml.rfind("<BIT_ENUMERATORS><BIT_ENUMERATED_ELEMENT INTNUMBER = \"1\"", 0), 0u);
  EXPECT_NE(xml.find("<BIT_STATUS STATUS_CLASS = \"PROCESS\"><OUPUT_CODE"), std::string::npos);
  // 18 is the length of the closing tag, so nothing may follow it.
  EXPECT_EQ(xml.substr(xml.size() - 18), "</BIT_ENUMERATORS>");

  const std::string bytes = SerializeToBytes(set);
  // Sixteen bytes are four integers: signature, version, element count 2, and the key 1 of the
  // first element, which stands in front of the element itself.
  EXPECT_EQ(bytes.substr(0, 16), Int32Bytes(0x201) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(1));
  CDDBitEnumeratorSet read;
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read, set);
  ASSERT_NE(read.getItem(4), nullptr);
  EXPECT_EQ(read.getItem(4)->getcStatusClass()->getcOutput()->getItem("2")->getRange(), 1);
}

TEST(CDDBitEnumeratorSetTest, ElementOfAnotherClassIsRefused) {
  // The set's header and the key 1 are valid, but the element begins with signature 57 where a bit
  // enumerator's 8 is needed.
  const std::string bytes =
      Int32Bytes(0x201) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(1) + SerializeToBytes(CDDOutputStatusClass());
  CDDBitEnumeratorSet read;
  ExpectModelError([&] { DeserializeFromBytes(bytes, read); }, DD_E_SERIALIZE_SIGNATURE, "Deserialize",
                   "CDDCommonSet::Read(istream& stream)");
}
