// Bit arrays and variable classes: bit operations and their index checks, mask texts, binary
// forms (exact bytes and damaged streams), text and XML forms.

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDBitArray.h"

namespace {

// Exercises a resizable bit array and the variable class built on it, comparing results with
// literal mask texts and exact bytes. The array tests make their input from a size and a list of
// indexes; the size is applied first, because resizing clears the bits and a set outside the size
// throws. Expected streams are joined from 32-bit integers: signature 2, version 1, bit count,
// then the packed bits. The variable class tests nest that same form behind signature 6 and
// version 1. No state is shared, so the tests can run in any order.
CDDBitArray MakeBits(int32_t count, std::initializer_list<int32_t> set) {
  CDDBitArray bits;
  bits.SetArraySize(count);
  for (int32_t i : set) bits.SetAt(i, true);
  return bits;
}

}  // namespace

// ---- CDDBitArray -------------------------------------------------------------------------------

TEST(CDDBitArrayTest, NewArrayHasEightClearBitsAndItsExactBinaryForm) {
  CDDBitArray bits;
  // A default array is not empty. Later tests rely on this when they use CDDBitArray() as the
  // expected value for a cleared eight-bit array.
  EXPECT_EQ(bits.GetArraySize(), 8);
  EXPECT_STREQ(bits.GetStringMask().ptr(), "00000000");
  EXPECT_EQ(SerializeToBytes(bits), Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(8) + Bytes({0}));
}

TEST(CDDBitArrayTest, SetArraySizeMakesClearBits) {
  struct Case {
    int32_t size;
    // Differs from size only for -3, since a negative size is taken as 0 rather than refused.
    int32_t expectedCount;
    const char* mask;
    // What follows signature and version: the bit count and the packed bytes. The byte count is
    // rounded up, so 9 and 16 bits both take two bytes, and 0 bits take none.
    std::string body;
  } cases[] = {
      {-3, 0, "", Int32Bytes(0)},
      {0, 0, "", Int32Bytes(0)},
      {1, 1, "0", Int32Bytes(1) + Bytes({0})},
      {9, 9, "00000000 0", Int32Bytes(9) + Bytes({0, 0})},
      {16, 16, "00000000 00000000", Int32Bytes(16) + Bytes({0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The first and last bit of the byte are set beforehand, so a resize that kept old contents
    // would show in the mask, even for size 1.
    CDDBitArray bits = MakeBits(8, {0, 7});
    bits.SetArraySize(c.size);
    EXPECT_EQ(bits.GetArraySize(), c.expectedCount);
    EXPECT_STREQ(bits.GetStringMask().ptr(), c.mask);
    EXPECT_EQ(SerializeToBytes(bits), Int32Bytes(2) + Int32Bytes(1) + c.body);
  }
}

TEST(CDDBitArrayTest, SetArraySizeWithTheCurrentSizeClearsAllBits) {
  CDDBitArray bits = MakeBits(8, {1, 3});
  // An equal size must not be treated as nothing to do: SetArraySize also serves to clear.
  bits.SetArraySize(8);
  EXPECT_EQ(bits, CDDBitArray());
}

TEST(CDDBitArrayTest, BitsLieLowBitFirstInTheirBytes) {
  // Index 0 gives 0x01 in the first byte. Indexes 9 and 11 are bits 1 and 3 of the second byte,
  // 0x02 + 0x08 = 0x0A. The mask text runs by ascending index, so that byte reads 0101 there.
  CDDBitArray bits = MakeBits(12, {0, 9, 11});
  EXPECT_TRUE(bits.GetAt(0));
  EXPECT_FALSE(bits.GetAt(1));
  EXPECT_TRUE(bits.GetAt(9));
  EXPECT_STREQ(bits.GetStringMask().ptr(), "10000000 0101");
  EXPECT_EQ(SerializeToBytes(bits), Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(12) + Bytes({0x01, 0x0A}));
  // Bits 9 and 11 share a byte, so clearing one must leave its neighbour alone: 0x0A becomes 0x08.
  bits.SetAt(9, false);
  EXPECT_FALSE(bits.GetAt(9));
  EXPECT_TRUE(bits.GetAt(11));
}

TEST(CDDBitArrayTest, IndexesOutsideTheArrayAreRefusedAndChangeNothing) {
  // 8 is the first index past the end; the extreme values would expose a check that overflows or
  // looks at one bound only.
  const int32_t indexes[] = {-1, 8, 9, 64, INT32_MAX, INT32_MIN};
  for (int32_t i : indexes) {
    SCOPED_TRACE(i);
    CDDBitArray bits = MakeBits(8, {2});
    const CDDBitArray before = bits;
    ExpectModelError([&] { (void)bits.GetAt(i); }, DD_E_INVALIDARG, "CDDBitArray.GetAt", "Index is out of range!");
    ExpectModelError([&] { bits.SetAt(i, true); }, DD_E_INVALIDARG, "CDDBitArray.SetAt", "Index is out of range!");
    // TestAt answers false where GetAt throws, so it can probe an index that may lie beyond the
    // count.
    EXPECT_FALSE(bits.TestAt(i));
    EXPECT_EQ(bits, before);
  }
  CDDBitArray empty;
  empty.SetArraySize(0);
  // With no bits even index 0 is out of range.
  ExpectModelError([&] { empty.SetAt(0, true); }, DD_E_INVALIDARG, nullptr, nullptr);
}

TEST(CDDBitArrayTest, SetStringMaskReadsDigitsAndSkipsOtherCharacters) {
  // In "1 0a1" the digits 1, 0, 1 fill bits 0, 1 and 2, while the blank and the letter take no
  // position. With size 3, "0 0 0 1 1" uses up its three bits on the zeros, so the ones are
  // dropped.
  struct Case {
    int32_t size;
    const char* text;
    const char* mask;
  } cases[] = {
      {8, "1 0a1", "10100000"},
      {8, "", "00000000"},
      {8, "111111111111", "11111111"},  // digits beyond the bit count are ignored
      {3, "0 0 0 1 1", "000"},
      {0, "1", ""},
      {16, "01010101 10101010", "01010101 10101010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CDDBitArray bits = MakeBits(c.size, {});
    // The last bit is set so that a text too short to reach it must still clear it. Size 0 has no
    // last bit, and SetAt would throw there.
    if (c.size > 0) bits.SetAt(c.size - 1, true);  // cleared first
    bits.SetStringMask(c.text);
    EXPECT_STREQ(bits.GetStringMask().ptr(), c.mask);
  }
  CDDBitArray bits = MakeBits(8, {4});
  // A null text acts like an empty one: the bits are cleared and the count stays 8.
  bits.SetStringMask(nullptr);
  EXPECT_EQ(bits, CDDBitArray());
}

TEST(CDDBitArrayTest, MaskTextReadsBackToTheSameBits) {
  const CDDBitArray bits = MakeBits(19, {0, 8, 9, 17, 18});
  CDDBitArray copy;
  // The mask text carries no count, so the size has to be set first. A default array would stop
  // after eight digits and lose bits 8 to 18.
  copy.SetArraySize(19);
  copy.SetStringMask(bits.GetStringMask().ptr());
  EXPECT_EQ(copy, bits);
}

TEST(CDDBitArrayTest, EqualityComparesCountsAndBits) {
  // Both arrays are all clear, so only the differing counts make them unequal.
  EXPECT_FALSE(MakeBits(8, {}) == MakeBits(16, {}));
  EXPECT_TRUE(MakeBits(16, {3, 12}) == MakeBits(16, {3, 12}));
  EXPECT_FALSE(MakeBits(16, {3, 12}) == MakeBits(16, {3}));
  EXPECT_FALSE(MakeBits(0, {}) == MakeBits(1, {}));
}

// Bits beyond the count that a stream left in the last byte: equal by operator==, but not to the byte.
TEST(CDDBitArrayTest, SameBytesAlsoComparesTheBitsBeyondTheCount) {
  EXPECT_TRUE(MakeBits(19, {3, 18}).SameBytes(MakeBits(19, {3, 18})));
  EXPECT_FALSE(MakeBits(19, {3, 18}).SameBytes(MakeBits(19, {3})));
  EXPECT_FALSE(MakeBits(8, {}).SameBytes(MakeBits(16, {})));
  EXPECT_TRUE(MakeBits(0, {}).SameBytes(MakeBits(0, {})));
  CDDBitArray read;
  // Nineteen bits use only bits 0 to 2 of the third byte. 0x84 holds bit 2, which is index 18, and
  // bit 7, which would be index 23 and lies beyond the count. Reading keeps that stray bit, so
  // operator== sees equal arrays while SameBytes compares 0x84 with 0x04.
  DeserializeFromBytes(Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(19) + Bytes({0x08, 0x00, 0x84}), read);
  EXPECT_EQ(read, MakeBits(19, {3, 18}));
  EXPECT_FALSE(read.SameBytes(MakeBits(19, {3, 18})));
  EXPECT_TRUE(read.SameBytes(read));
}

TEST(CDDBitArrayTest, CopiesAreDeepAndSelfAssignmentKeepsTheBits) {
  CDDBitArray source = MakeBits(20, {1, 19});
  CDDBitArray copy(source);
  CDDBitArray assigned;
  // The target starts with eight bits, so assignment has to take over the count as well as the
  // contents.
  assigned = source;
  EXPECT_EQ(copy, source);
  EXPECT_EQ(assigned, source);
  EXPECT_EQ(assigned.GetArraySize(), 20);
  // Changing the source afterwards shows that neither copy shares its storage.
  source.SetAt(1, false);
  EXPECT_TRUE(copy.GetAt(1));
  EXPECT_TRUE(assigned.GetAt(1));
  CDDBitArray& self = assigned;
  // Self-assignment must not clear or release the storage before it has been read.
  assigned = self;
  EXPECT_STREQ(assigned.GetStringMask().ptr(), "01000000 00000000 0001");
}

TEST(CDDBitArrayTest, GrowToKeepsTheBitsAndNeverShrinks) {
  CDDBitArray bits = MakeBits(3, {0, 2});
  bits.GrowTo(10);
  EXPECT_STREQ(bits.GetStringMask().ptr(), "10100000 00");
  // A smaller request is ignored, unlike SetArraySize, which takes any size and clears.
  bits.GrowTo(4);
  EXPECT_EQ(bits.GetArraySize(), 10);
}

// Up to 64 bits are held in the array itself, more on the heap: growing, copying, assigning and
// resizing across that border keep (or clear) the bits as within it.
TEST(CDDBitArrayTest, ArraysAcrossSixtyFourBitsBehaveAlike) {
  CDDBitArray bits = MakeBits(60, {0, 59});
  bits.GrowTo(64);
  bits.SetAt(63, true);
  bits.GrowTo(200);  // onto the heap
  EXPECT_TRUE(bits.GetAt(0));
  EXPECT_TRUE(bits.GetAt(59));
  EXPECT_TRUE(bits.GetAt(63));
  // 64, 65 and 199 are new after growing and must start clear; 1 checks that moving the old bits
  // set nothing extra.
  for (int32_t i : {1, 64, 65, 199}) EXPECT_FALSE(bits.GetAt(i)) << i;
  bits.SetAt(199, true);

  CDDBitArray copy(bits);
  CDDBitArray small = MakeBits(5, {4});
  small = bits;  // inline to heap
  EXPECT_EQ(copy, bits);
  EXPECT_EQ(small, bits);
  // If the heap block were shared, clearing bit 199 here would clear it in both copies too.
  bits.SetAt(199, false);
  EXPECT_TRUE(copy.GetAt(199));
  EXPECT_TRUE(small.GetAt(199));

  small = MakeBits(9, {8});  // heap to inline
  EXPECT_STREQ(small.GetStringMask().ptr(), "00000000 1");
  // This resize stays on the heap, yet must still wipe bits 0, 59 and 63 copied earlier.
  copy.SetArraySize(70);
  EXPECT_EQ(copy, MakeBits(70, {}));
  copy.SetArraySize(3);
  copy.GrowTo(64);  // no bit of the earlier contents comes back
  EXPECT_EQ(copy, MakeBits(64, {}));

  // Sizes 64 and 65 lie on either side of the border. The reader starts with four bits and one
  // set, so both count and contents have to be replaced.
  for (const CDDBitArray& round : {MakeBits(64, {0, 63}), MakeBits(65, {64}), MakeBits(300, {7, 299})}) {
    CDDBitArray read = MakeBits(4, {1});
    DeserializeFromBytes(SerializeToBytes(round), read);
    EXPECT_EQ(read, round);
  }
}

TEST(CDDBitArrayTest, TextFormIsTheSameForEveryLevelAndXmlIsTheMaskAlone) {
  const CDDBitArray bits = MakeBits(10, {1, 8});
  // The level is ignored here, whereas the variable class gives an empty text for level 0 and
  // below.
  for (int32_t level : {-1, 0, 1, 2, 5}) EXPECT_STREQ(bits.ToString(level).ptr(), "BITARRAY{Mask:01000000 10}");
  EXPECT_EQ(Xml(bits), "01000000 10");
  CDDBitArray unchanged = bits;
  // FromString neither throws nor changes anything; SetStringMask is the call that reads a mask.
  unchanged.FromString("11111111");
  EXPECT_EQ(unchanged, bits);
}

TEST(CDDBitArrayTest, BinaryRoundTripsKeepCountAndBits) {
  // The counts cover no bits, a single bit, exactly two full bytes, and one bit into a fifth byte.
  for (const CDDBitArray& bits : {MakeBits(0, {}), MakeBits(1, {0}), MakeBits(16, {0, 15}), MakeBits(33, {32})}) {
    SCOPED_TRACE(bits.GetArraySize());
    CDDBitArray read = MakeBits(4, {1});
    DeserializeFromBytes(SerializeToBytes(bits), read);
    EXPECT_EQ(read, bits);
    EXPECT_EQ(read.GetArraySize(), bits.GetArraySize());
  }
}

TEST(CDDBitArrayTest, ReadingANegativeCountGivesAnEmptyArray) {
  CDDBitArray read;
  // A stored count of -5 is read as 0, so no bit bytes are expected after it and no exception is
  // raised.
  DeserializeFromBytes(Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(-5), read);
  EXPECT_EQ(read.GetArraySize(), 0);
  EXPECT_STREQ(read.GetStringMask().ptr(), "");
}

TEST(CDDBitArrayTest, DamagedStreamsAreRefused) {
  // 17 bits need three bytes but two follow, the huge count has one byte behind it, and the cut
  // count has two of its four bytes. All of these report the signature error; only version 2
  // reports the version error.
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t number;
  } cases[] = {
      {"bytes missing", Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(17) + Bytes({0xFF, 0xFF}), DD_E_SERIALIZE_SIGNATURE},
      {"huge count", Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(INT32_MAX) + Bytes({0}), DD_E_SERIALIZE_SIGNATURE},
      {"count cut short", Int32Bytes(2) + Int32Bytes(1) + Bytes({8, 0}), DD_E_SERIALIZE_SIGNATURE},
      {"newer version", Int32Bytes(2) + Int32Bytes(2) + Int32Bytes(8) + Bytes({0}), DD_E_SERIALIZE_VERSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDDBitArray read;
    try {
      DeserializeFromBytes(c.bytes, read);
      ADD_FAILURE() << "no exception";
    } catch (const ESerializeException& e) {
      EXPECT_EQ(e.getErrorNumber(), c.number);
    }
  }
}

// ---- CDDVariableClass ---------------------------------------------------------------------------

TEST(CDDVariableClassTest, NewClassHasNineteenClearFlags) {
  CDDVariableClass classes;
  EXPECT_EQ(classes.getcBitArray().GetArraySize(), 19);
  EXPECT_STREQ(classes.getcBitArray().GetStringMask().ptr(), "00000000 00000000 000");
  // ddvCMax is the last valid type, not a count, hence the inclusive comparison.
  for (int32_t t = 0; t <= ddvCMax; ++t) EXPECT_FALSE(classes.getClassInfo(static_cast<enumDDVariableClassType>(t)));
}

TEST(CDDVariableClassTest, EachFlagIsItsOwnBitAndWritesItsName) {
  // A name's position is its bit index, so the order here is fixed by the stored format.
  const char* names[] = {
      "CORRECTION", "COMPUTATION", "INPUT",   "LOCAL_DISPLAY",     "ANALOG_OUTPUT", "FREQUENCY", "DISCRETE",
      "HART",       "DEVICE",      "DYNAMIC", "DIAGNOSTIC",        "SERVICE",       "LOCAL",     "ALARM",
      "CONTAINED",  "OUTPUT",      "OPERATE", "SENSOR_CORRECTION", "TUNE"};
  for (int32_t t = 0; t <= ddvCMax; ++t) {
    SCOPED_TRACE(names[t]);
    CDDVariableClass classes;
    classes.putClassInfo(static_cast<enumDDVariableClassType>(t), true);
    EXPECT_TRUE(classes.getcBitArray().GetAt(t));
    EXPECT_EQ(Xml(classes),
              std::string("<VARIABLE_CLASS><CLASS_TYPES CLASS_TYPE = \"") + names[t] + "\"/></VARIABLE_CLASS>");
    classes.putClassInfo(static_cast<enumDDVariableClassType>(t), false);
    EXPECT_EQ(classes, CDDVariableClass());
  }
}

TEST(CDDVariableClassTest, XmlListsSetFlagsInAscendingOrder) {
  CDDVariableClass classes;
  // LOCAL is bit 12 and DYNAMIC bit 9; they are set in reverse to show that XML follows the bit
  // index, not the order of calls.
  classes.putClassInfo(ddvCLocal, true);
  classes.putClassInfo(ddvCDynamic, true);
  EXPECT_EQ(Xml(classes),
            "<VARIABLE_CLASS><CLASS_TYPES CLASS_TYPE = \"DYNAMIC\"/><CLASS_TYPES CLASS_TYPE = \"LOCAL\"/>"
            "</VARIABLE_CLASS>");
  EXPECT_EQ(Xml(CDDVariableClass()), "<VARIABLE_CLASS></VARIABLE_CLASS>");
}

TEST(CDDVariableClassTest, ClassTypesOutsideTheTableAreRefused) {
  CDDVariableClass classes;
  // The check is against the table of 19 types, not the array's present count, so a valid type
  // beyond a short array is not an error.
  for (int32_t t : {-1, 19, 1000}) {
    SCOPED_TRACE(t);
    const auto type = static_cast<enumDDVariableClassType>(t);
    ExpectModelError([&] { (void)classes.getClassInfo(type); }, DD_E_INVALIDARG, "CDDVariableClass.ClassInfo",
                     "Index is out of range!");
    ExpectModelError([&] { classes.putClassInfo(type, true); }, DD_E_INVALIDARG, "CDDVariableClass.ClassInfo",
                     "Index is out of range!");
  }
  // Equality compares counts too, so this also shows that a refused put did not grow the array.
  EXPECT_EQ(classes, CDDVariableClass());
}

TEST(CDDVariableClassTest, TextFormByLevel) {
  CDDVariableClass classes;
  classes.putClassInfo(ddvCInput, true);
  EXPECT_STREQ(classes.ToString(0).ptr(), "");
  EXPECT_STREQ(classes.ToString(-2).ptr(), "");
  EXPECT_STREQ(classes.ToString(1).ptr(), "VariableClass{Type:00100000 00000000 000}");
  EXPECT_STREQ(classes.ToString(3).ptr(), "VariableClass{Type:00100000 00000000 000}");
}

TEST(CDDVariableClassTest, CopiesAndAssignmentAreDeep) {
  CDDVariableClass source;
  source.putClassInfo(ddvCService, true);
  CDDVariableClass copy(source);
  CDDVariableClass assigned;
  // The target holds a flag the source lacks: assignment has to replace the flags, not merge them.
  assigned.putClassInfo(ddvCTune, true);
  assigned = source;
  source.putClassInfo(ddvCService, false);
  EXPECT_TRUE(copy.getClassInfo(ddvCService));
  EXPECT_TRUE(assigned.getClassInfo(ddvCService));
  EXPECT_FALSE(assigned.getClassInfo(ddvCTune));
  EXPECT_FALSE(copy == source);
}

TEST(CDDVariableClassTest, ExactBinaryFormAndRoundTrip) {
  CDDVariableClass classes;
  classes.putClassInfo(ddvCCorrection, true);
  classes.putClassInfo(ddvCDynamic, true);
  classes.putClassInfo(ddvCTune, true);
  const std::string bytes = SerializeToBytes(classes);
  // The types are bits 0, 9 and 18, the last two being bit 1 of the second byte and bit 2 of the
  // third, which gives 0x01, 0x02, 0x04.
  EXPECT_EQ(bytes,
            Int32Bytes(6) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(19) + Bytes({0x01, 0x02, 0x04}));
  CDDVariableClass read;
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read, classes);
}

TEST(CDDVariableClassTest, StoredBitCountIsKeptAndMissingFlagsReadAsClear) {
  CDDVariableClass read;
  // Only eight flags are stored, and 0x81 sets bits 0 and 7, CORRECTION and HART. The object takes
  // over the count 8 in place of its own 19.
  DeserializeFromBytes(Int32Bytes(6) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(8) + Bytes({0x81}),
                       read);
  EXPECT_EQ(read.getcBitArray().GetArraySize(), 8);
  EXPECT_TRUE(read.getClassInfo(ddvCCorrection));
  EXPECT_TRUE(read.getClassInfo(ddvCHart));
  EXPECT_FALSE(read.getClassInfo(ddvCTune));
  // Type 18 lies past the eight stored bits, so the put first grows the array to 19 and must keep
  // the flags already read.
  read.putClassInfo(ddvCTune, true);
  EXPECT_TRUE(read.getClassInfo(ddvCTune));
  EXPECT_TRUE(read.getClassInfo(ddvCHart));
  EXPECT_EQ(read.getcBitArray().GetArraySize(), 19);
}

TEST(CDDVariableClassTest, InnerSignatureOtherThanBitArrayIsRefused) {
  CDDVariableClass read;
  ExpectModelError(
      [&] {
        // The nested part starts with 7 where the bit array's signature 2 belongs; the error names
        // the field.
        DeserializeFromBytes(
            Int32Bytes(6) + Int32Bytes(1) + Int32Bytes(7) + Int32Bytes(1) + Int32Bytes(19) + Bytes({0, 0, 0}), read);
      },
      DD_E_SERIALIZE_SIGNATURE, "CDDVariableClass::Deserialize", "CDDVariableClass::mBitArray");
  ExpectModelError(
      [&] {
        // The nested array is well formed, so only the outer version 2 can cause the refusal.
        DeserializeFromBytes(Int32Bytes(6) + Int32Bytes(2) + Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(0), read);
      },
      DD_E_SERIALIZE_VERSION, nullptr, nullptr);
}

TEST(CDDVariableClassTest, FromStringIsNotImplemented) {
  CDDVariableClass classes;
  // Unlike the bit array, which ignores FromString, the variable class throws.
  ExpectModelError([&] { classes.FromString("x"); }, DD_E_NOTIMPL, "CDDVariableClass.FromString",
                   "Method not yet implemented!");
}

TEST(CDDVariableClassTest, SelfCheckPasses) {
  std::ostringstream out;
  EXPECT_TRUE(CDDVariableClass::TestObject(out));
  EXPECT_NE(out.str().find("Testing CDDVariableClass"), std::string::npos);
  EXPECT_NE(out.str().find("<CLASS_TYPES CLASS_TYPE = \"SERVICE\"/>"), std::string::npos);
}
